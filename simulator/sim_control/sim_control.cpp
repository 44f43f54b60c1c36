#include "simulator/sim_control/sim_control.h"

#include <windows.h>

#include <string>

namespace simctl {

using namespace sim;

namespace {

constexpr std::uint32_t REQUEST_TIMEOUT_MS = 20000;

// With both window arguments null, FindWindowExA searches message-only windows as well as
// top-level ones. The match is by class alone, so the window found may belong to another process;
// attach() compares the owner's id.
HWND findControlWindow() {
    return FindWindowExA(nullptr, nullptr, SIM_CONTROL_CLASS, nullptr);
}

DWORD windowProcess(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

// WM_COPYDATA must be sent, not posted: `data` has to stay valid only until this call returns.
// Success needs both a delivered message and a reply of 1, so false does not tell a refusal from a
// timeout.
bool sendRequest(HWND window, std::uint32_t kind, const void* data, std::uint32_t size) {
    COPYDATASTRUCT record{};
    record.dwData = kind;
    record.cbData = size;
    record.lpData = const_cast<void*>(data);
    DWORD_PTR reply = 0;
    return SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                               SMTO_BLOCK, REQUEST_TIMEOUT_MS, &reply) != 0 &&
           reply == 1;
}

// A stand-in left behind by an earlier program of this Wine session would take our names.
void endLeftoverStandIn(std::uint32_t waitMs) {
    HWND window = findControlWindow();
    if (window == nullptr) {
        return;
    }
    // Opened before the quit request, since afterwards the window, and with it the way to the
    // process id, may be gone. Waiting needs no more than SYNCHRONIZE; without a handle the
    // request is still sent, but nothing waits for the end.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, windowProcess(window));
    sendRequest(window, REQUEST_QUIT, nullptr, 0);
    if (process != nullptr) {
        WaitForSingleObject(process, waitMs);
        CloseHandle(process);
    }
}

} // namespace

// ---- a child process ----------------------------------------------------------------------

ChildProcess::~ChildProcess() {
    close();
}

bool ChildProcess::start(const std::string& exePath, const std::string& arguments,
                         const std::string& workingDirectory) {
    // A child that has ended still counts until close() drops its handle.
    if (process_ != nullptr) {
        return false;
    }
    // The quotes keep a path with spaces as one argument: C:\my sims\a.exe with --seconds 5
    // becomes "C:\my sims\a.exe" --seconds 5. CreateProcessA takes a writable buffer, hence data()
    // below.
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty()) {
        commandLine += " " + arguments;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                        &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

// Keeps the handle open, so the exit code can be asked for again until close(). `exitCode` is left
// untouched when the result is false.
bool ChildProcess::wait(std::uint32_t waitMs, std::uint32_t* exitCode) {
    if (process_ == nullptr || WaitForSingleObject(process_, waitMs) != WAIT_OBJECT_0) {
        return false;
    }
    if (exitCode != nullptr) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        *exitCode = code;
    }
    return true;
}

bool ChildProcess::running() const {
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void ChildProcess::kill(std::uint32_t waitMs) {
    if (process_ != nullptr) {
        // The exit code 9 keeps a killed child apart from one that ended with 0. TerminateProcess
        // returns before the process is gone, hence the wait after it.
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, waitMs);
    }
}

void ChildProcess::close() {
    if (running()) {
        kill();
    }
    if (process_ != nullptr) {
        CloseHandle(process_);
    }
    process_ = nullptr;
    id_ = 0;
}

// ---- the stand-in ---------------------------------------------------------------------------

std::uint64_t tickMs() {
    // A 64-bit count, so the deadline that waitUntil adds up does not wrap as a 32-bit one would
    // after about 49 days.
    return GetTickCount64();
}
void sleepMs(std::uint32_t ms) {
    Sleep(ms);
}

SimControl::~SimControl() {
    stop();
}

bool SimControl::start(const char* exePath, const char* arguments, std::uint32_t waitMs) {
    // Our own child goes first, then one that another program left behind; only then are the
    // window class and mapping names free for the new child.
    stop();
    endLeftoverStandIn(waitMs);

    if (!process_.start(exePath, arguments != nullptr ? arguments : "")) {
        return false;
    }
    if (!attach(waitMs)) {
        // After a failed attach control_ is still null, so stop() skips the quit request and goes
        // straight to killing.
        stop(0);
        return false;
    }
    return true;
}

// Each poll resumes where the last one got to: a mapping or view once obtained is kept in its
// member, and control_ is set last, when all checks have passed.
bool SimControl::attach(std::uint32_t waitMs) {
    bool ended = false;
    const bool ready = waitUntil(
        [&] {
            if (!process_.running()) {
                // Returning true only ends the polling early; `ended` turns the result into a
                // failure.
                ended = true; // it gave up (another stand-in runs, say): stop waiting
                return true;
            }
            HWND window = findControlWindow();
            if (window == nullptr || windowProcess(window) != process_.id()) {
                return false;
            }
            if (mapping_ == nullptr) {
                mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, SIM_STATE_MAPPING);
            }
            if (mapping_ != nullptr && state_ == nullptr) {
                state_ =
                    static_cast<const SimState*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
            }
            // The magic is checked before the process id is read, and the id must be the child's,
            // so another process's block is not accepted.
            if (state_ == nullptr || loadCounter(state_->magic) != SIM_STATE_MAGIC ||
                state_->processId != process_.id()) {
                return false;
            }
            control_ = window;
            return true;
        },
        waitMs);
    return ready && !ended;
}

void SimControl::detach() {
    if (state_ != nullptr) {
        UnmapViewOfFile(state_);
        state_ = nullptr;
    }
    if (mapping_ != nullptr) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
    }
    control_ = nullptr;
}

// The exit code alone does not decide the result: a child that had already ended by itself with 0
// cannot take the quit request, so this returns false.
bool SimControl::stop(std::uint32_t waitMs) {
    if (process_.handle() == nullptr) {
        detach();
        return true;
    }
    std::uint32_t exitCode = 1;
    const bool clean = control_ != nullptr &&
                       sendRequest(static_cast<HWND>(control_), REQUEST_QUIT, nullptr, 0) &&
                       process_.wait(waitMs, &exitCode) && exitCode == 0;
    // Also reached when the quit request was accepted but the process outlived `waitMs`.
    if (process_.running()) {
        process_.kill(waitMs);
    }
    detach();
    process_.close();
    return clean;
}

bool SimControl::running() const {
    return process_.running();
}

std::uint32_t SimControl::processId() const {
    return process_.id();
}

bool SimControl::waitExit(std::uint32_t waitMs, std::uint32_t* exitCode) {
    return process_.wait(waitMs, exitCode);
}

bool SimControl::request(std::uint32_t kind, const void* data, std::uint32_t size) {
    return control_ != nullptr && sendRequest(static_cast<HWND>(control_), kind, data, size);
}

bool SimControl::setFsuipcMode(FsuipcMode mode) {
    const ModeRequest request{mode};
    return this->request(REQUEST_FSUIPC_MODE, &request, sizeof request);
}

bool SimControl::setOwnWords(std::uint32_t version, std::uint32_t signature) {
    const OwnWords request{version, signature};
    return this->request(REQUEST_OWN_WORDS, &request, sizeof request);
}

bool SimControl::setScribble(bool on) {
    const FlagRequest request{on ? 1u : 0u};
    return this->request(REQUEST_SCRIBBLE, &request, sizeof request);
}

bool SimControl::requestWrite(std::uint32_t kind, std::uint32_t offset, const void* bytes,
                              std::uint32_t size) {
    if (size > MAX_REQUEST_BYTES) {
        return false;
    }
    // Static, so the buffer is shared by all SimControl objects and calls must not overlap. Only
    // the header and `size` bytes are sent; what an earlier, longer write left behind them stays
    // here.
    static WriteOffsets request;
    request.offset = offset;
    request.size = size;
    std::memcpy(request.bytes, bytes, size);
    return this->request(kind, &request, WRITE_OFFSETS_HEADER + size);
}

bool SimControl::writeOffsets(std::uint32_t offset, const void* bytes, std::uint32_t size) {
    return requestWrite(REQUEST_WRITE_OFFSETS, offset, bytes, size);
}

bool SimControl::writeAtNextWriteBack(std::uint32_t offset, const void* bytes, std::uint32_t size) {
    return requestWrite(REQUEST_WRITE_AT_WRITE_BACK, offset, bytes, size);
}

std::uint32_t SimControl::commandWrites() const {
    return state_ != nullptr ? loadCounter(state_->commandWrites) : 0;
}

sim::SimCommandWrite SimControl::commandWrite(std::uint32_t n) const {
    if (state_ == nullptr) {
        return {};
    }
    // Writes n and n + COMMAND_WRITE_LOG_SIZE share a slot, so an n that is too old gives the
    // newer write's entry.
    const sim::SimCommandWrite& entry = state_->commandWriteLog[n % COMMAND_WRITE_LOG_SIZE];
    const std::uint32_t fate = loadCounter(entry.fate);
    return {entry.value, fate};
}

bool SimControl::readOffsets(std::uint32_t offset, void* bytes, std::uint32_t size) {
    const ReadOffsets request{offset, size};
    // The request must succeed before the copy, because its reply says that readBack has been
    // filled. On failure `bytes` is left as it was.
    if (state_ == nullptr || size > OFFSET_TABLE_SIZE ||
        !this->request(REQUEST_READ_OFFSETS, &request, sizeof request)) {
        return false;
    }
    std::memcpy(bytes, state_->readBack, size);
    return true;
}

std::uint32_t SimControl::ipcMessages() const {
    return state_ != nullptr ? loadCounter(state_->ipcMessages) : 0;
}

std::uint32_t SimControl::exchanges() const {
    return state_ != nullptr ? loadCounter(state_->exchanges) : 0;
}

std::uint32_t SimControl::badRequests() const {
    return state_ != nullptr ? loadCounter(state_->badRequests) : 0;
}

// `count` is a total, not an increment: to wait for 3 more, pass exchanges() + 3.
bool SimControl::waitExchanges(std::uint32_t count, std::uint32_t waitMs) const {
    return waitUntil([&] { return exchanges() >= count; }, waitMs);
}

std::vector<SimExchange> SimControl::exchangeLog() const {
    std::vector<SimExchange> log;
    const std::uint32_t count = ipcMessages();
    // Were the ring 64 entries long, 100 messages would give first = 36, and entries 36 to 99
    // would be copied from slots 36 to 63, then 0 to 35. Without a state block the count is 0, so
    // the loop never touches state_.
    const std::uint32_t first = count > EXCHANGE_LOG_SIZE ? count - EXCHANGE_LOG_SIZE : 0;
    for (std::uint32_t n = first; n < count; ++n) {
        log.push_back(state_->exchangeLog[n % EXCHANGE_LOG_SIZE]);
    }
    return log;
}

bool SimControl::openArea(SimArea area) {
    const AreaRequest request{area};
    return this->request(REQUEST_OPEN_AREA, &request, sizeof request);
}

bool SimControl::closeArea(SimArea area) {
    const AreaRequest request{area};
    return this->request(REQUEST_CLOSE_AREA, &request, sizeof request);
}

bool SimControl::setField(SimArea area, std::uint32_t offset, const void* bytes,
                          std::uint32_t size) {
    if (size > MAX_REQUEST_BYTES) {
        return false;
    }
    static SetField request;
    request.area = area;
    request.offset = offset;
    request.size = size;
    std::memcpy(request.bytes, bytes, size);
    return this->request(REQUEST_SET_FIELD, &request, SET_FIELD_HEADER + size);
}

bool SimControl::openAircraft737(std::int32_t readyFlag) {
    // The flag lives in the second area, so that area must be open first. Setting it last also
    // means that both areas exist before the aircraft reports ready. A failed step ends the chain
    // but leaves open what was already opened.
    return openArea(AREA_737) && openArea(AREA_737_2) && setS32(AREA_737_2, 0x1A70, readyFlag);
}

bool SimControl::openAircraft747(std::int32_t readyFlag) {
    return openArea(AREA_744) && openArea(AREA_744_2) && setS32(AREA_744_2, 0x27A8, readyFlag);
}

bool SimControl::setSimWindow(bool present) {
    const FlagRequest request{present ? 1u : 0u};
    return this->request(REQUEST_SIM_WINDOW, &request, sizeof request);
}

std::uint32_t SimControl::commandCount() const {
    return state_ != nullptr ? loadCounter(state_->commandCount) : 0;
}

std::vector<SimCommand> SimControl::commands() const {
    std::vector<SimCommand> list;
    const std::uint32_t count = commandCount();
    const std::uint32_t first = count > COMMAND_LOG_SIZE ? count - COMMAND_LOG_SIZE : 0;
    for (std::uint32_t n = first; n < count; ++n) {
        list.push_back(state_->commands[n % COMMAND_LOG_SIZE]);
    }
    return list;
}

bool SimControl::waitCommands(std::uint32_t count, std::uint32_t waitMs) const {
    return waitUntil([&] { return commandCount() >= count; }, waitMs);
}

// Totals noted before this call no longer serve as a base for waitExchanges or waitCommands.
bool SimControl::clearLogs() {
    return request(REQUEST_CLEAR_LOGS, nullptr, 0);
}

} // namespace simctl
