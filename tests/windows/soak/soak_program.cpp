/*
 * Starts Velmora.exe for one plane, follows the status lines it logs, samples the resources it
 * uses and closes it again. start() has to succeed before sample(), because it opens the process
 * handle through which memory, handles and GUI objects are queried; the destructor closes that
 * handle. Threads and windows are counted by process id instead, by walking system-wide lists. The
 * reader of the log keeps its own position and passes it back in on each call, so every complete
 * line is looked at once.
 */
#include "soak_program.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace soakrun {

namespace {

constexpr const char* NOTICE = "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!";
constexpr const char* STATUS_PREFIX = "Status : ";

// The system's list of every open handle (NtQuerySystemInformation, class 64), for counting a
// process's handles where GetProcessHandleCount gives 0 (Wine). Its layout, as the system
// returns it on 64-bit Windows.
constexpr ULONG SYSTEM_EXTENDED_HANDLE_INFORMATION = 64;
// The buffer the system fills is cast to this type, so the order and sizes of the fields must stay
// as they are, the unused ones included.
struct SystemHandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTrace;
    USHORT objectType;
    ULONG attributes;
    ULONG reserved;
};
// `entries` is declared with one element but stands for `count` of them, lying one after another
// in the buffer.
struct SystemHandles {
    ULONG_PTR count;
    ULONG_PTR reserved;
    SystemHandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// Returns 0 when the function is not found or four attempts fail. The buffer is static and keeps
// its grown size, so later samples seldom need to grow it again, but two calls must not overlap.
double handlesFromSystemList(DWORD processId) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    static std::vector<unsigned char> buffer(1 << 20);
    if (query == nullptr) {
        return 0;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(SYSTEM_EXTENDED_HANDLE_INFORMATION, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* list = reinterpret_cast<const SystemHandles*>(buffer.data());
            double count = 0;
            for (ULONG_PTR i = 0; i < list->count; ++i) {
                count += list->entries[i].processId == processId ? 1 : 0;
            }
            return count;
        }
        // Any failure is treated as a buffer that is too small. The spare 4096 bytes leave room
        // for handles opened between two attempts: from 1048576 bytes with 3000000 needed, it
        // grows to 3004096, not to the doubled 2097152.
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
    }
    return 0;
}

double threadsOf(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set. The snapshot holds the threads of the whole
    // system, whatever process id it is given, hence the owner test in the loop.
    entry.dwSize = sizeof entry;
    double count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == processId ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

struct WindowCount {
    DWORD processId;
    double count;
};

BOOL CALLBACK countChild(HWND, LPARAM parameter) {
    ++reinterpret_cast<WindowCount*>(parameter)->count;
    return TRUE;
}

BOOL CALLBACK countTopLevel(HWND window, LPARAM parameter) {
    auto& tally = *reinterpret_cast<WindowCount*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == tally.processId) {
        ++tally.count;
        // EnumChildWindows also visits the children of children, so countChild does not recurse: a
        // window with three controls adds 4 to the tally. Both callbacks return TRUE because FALSE
        // would end the enumeration early.
        EnumChildWindows(window, countChild, parameter);
    }
    return TRUE;
}

double windowsOf(DWORD processId) {
    WindowCount tally{processId, 0};
    EnumWindows(countTopLevel, reinterpret_cast<LPARAM>(&tally));
    return tally.count;
}

} // namespace

SoakProgram::~SoakProgram() {
    if (process_ != nullptr) {
        CloseHandle(process_);
    }
}

// The steps follow the order in which the program shows its windows: in 747 mode the notice has to
// be closed before the main window is waited for. On failure `why` says which step it was.
bool SoakProgram::start(offsetmap::Plane plane, std::string& why) {
    const bool b747 = plane == offsetmap::Plane::B747;
    if (!run_.start(b747 ? e2e::SETTINGS_747 : e2e::SETTINGS_737)) {
        why = "Velmora.exe did not start";
        return false;
    }
    if (b747 && run_.closeNotice() != NOTICE) {
        why = "the 747 notice did not show, or did not close";
        return false;
    }
    if (run_.waitMainWindow() == nullptr) {
        why = "Velmora's window did not show its first lines";
        return false;
    }
    process_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, run_.processId());
    if (process_ == nullptr) {
        why = "Velmora's process cannot be queried";
        return false;
    }
    return true;
}

std::string SoakProgram::lastWindowLine() const {
    const std::vector<std::string> lines = run_.lines();
    return lines.empty() ? "" : lines.back();
}

std::size_t SoakProgram::logSize() const {
    const std::optional<std::string> text = run_.folder().read("Velmora.log");
    return text ? text->size() : 0;
}

std::vector<std::string> SoakProgram::statusLinesFrom(std::size_t& from) const {
    std::vector<std::string> lines;
    const std::optional<std::string> text = run_.folder().read("Velmora.log");
    // Nothing new since the last call; `from` stays, so the next call looks at the same place
    // again.
    if (!text || text->size() <= from) {
        return lines;
    }
    // Whole lines only: a line still being written is read next time.
    const std::size_t end = text->rfind('\n');
    if (end == std::string::npos || end < from) {
        return lines;
    }
    std::size_t at = from;
    // With from = 0 and a log of "a\r\nStatus : X\r\nSta", `end` is 14: the loop skips "a",
    // returns "Status : X", and `from` becomes 15, where the unfinished "Sta" is read once its
    // newline is there.
    while (at <= end) {
        const std::size_t stop = text->find('\n', at);
        std::string line = text->substr(at, stop - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t status = line.find(STATUS_PREFIX);
        if (status != std::string::npos) {
            // Whatever stands before the prefix is dropped, since statusLineBit compares the whole
            // text.
            lines.push_back(line.substr(status));
        }
        at = stop + 1;
    }
    from = end + 1;
    return lines;
}

soak::ResourceSample SoakProgram::sample(double seconds) {
    soak::ResourceSample s{seconds, {}};
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    // When the query fails, both memory values keep the 0 they were initialised with.
    if (GetProcessMemoryInfo(static_cast<HANDLE>(process_),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        s.values[soak::WORKING_SET] = static_cast<double>(memory.WorkingSetSize);
        // Wine leaves PrivateUsage 0; its commit charge is the same thing there.
        s.values[soak::PRIVATE_BYTES] = static_cast<double>(
            memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage);
    }
    DWORD handles = 0;
    if (GetProcessHandleCount(static_cast<HANDLE>(process_), &handles) && handles != 0) {
        s.values[soak::HANDLES] = handles;
    } else {
        s.values[soak::HANDLES] = handlesFromSystemList(run_.processId());
    }
    s.values[soak::THREADS] = threadsOf(run_.processId());
    s.values[soak::WINDOWS] = windowsOf(run_.processId());
    const DWORD gdi = GetGuiResources(static_cast<HANDLE>(process_), GR_GDIOBJECTS);
    const DWORD user = GetGuiResources(static_cast<HANDLE>(process_), GR_USEROBJECTS);
    s.values[soak::GDI_OBJECTS] = gdi;
    s.values[soak::USER_OBJECTS] = user;
    // Stays true once either count has been non-zero, even if later samples read 0.
    guiCounted_ = guiCounted_ || gdi != 0 || user != 0;
    return s;
}

bool SoakProgram::close() {
    if (!run_.running()) {
        return false;
    }
    // Starts at a non-zero value, so only an exit code of 0 that waitExit really delivered within
    // 10 s counts as a good end. A program that is no longer running has already returned false
    // above.
    std::uint32_t exitCode = 99;
    return run_.close() && run_.waitExit(10000, &exitCode) && exitCode == 0;
}

} // namespace soakrun
