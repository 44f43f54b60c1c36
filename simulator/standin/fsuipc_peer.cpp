#include "simulator/standin/fsuipc_peer.h"

#include "simulator/standin/fsuipc_records.h"
#include "simulator/standin/fsuipc_scribble.h"
#include "simulator/standin/sim_clock.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace sim {

namespace {

// The protocol as FSUIPC serves it (the records in fsuipc_records.h), written here on its own
// rather than taken from the client's header, so that a wrong constant on either side shows
// up in the Wine tests.
constexpr const char* FSUIPC_CLASS = "UIPCMAIN";
constexpr const char* IPC_MESSAGE_NAME = "FsasmLib:IPC";

struct Peer {
    SimState* state = nullptr;
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;    // manual reset: the mode changed or the thread must end
    HANDLE started = nullptr; // the thread has made (or failed to make) its window
    bool startedOk = false;
    std::atomic<std::uint32_t> mode{static_cast<std::uint32_t>(FsuipcMode::Serve)};
    // Mode changes are numbered; the thread counts the last one it has put in force, so that
    // setFsuipcMode returns only then (after a hang, once the requests that piled up are
    // answered: a request sent after the change is never taken for one of them).
    std::atomic<std::uint32_t> modeChanges{0};
    std::atomic<std::uint32_t> modeChangesApplied{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> scribble{false};
    std::uint32_t scribbleSeed = 1; // FSUIPC thread only

    // FSUIPC thread only.
    HWND window = nullptr;
    UINT ipcMessage = 0;
    bool draining = false;

    // Guards the table, the own words and the exchange log.
    SRWLOCK lock = SRWLOCK_INIT;
    std::uint8_t table[OFFSET_TABLE_SIZE] = {};
    std::uint8_t ownWords[OWN_WORDS_END - OWN_WORDS_BEGIN] = {};
    // The hardware write of 0x9400 that nothing has touched since (the log's last entry).
    bool commandWriteWaiting = false;
    // Armed by writeAtNextWriteBack.
    bool writeBackArmed = false;
    std::uint32_t writeBackOffset = 0;
    std::uint32_t writeBackSize = 0;
    std::uint8_t writeBackBytes[MAX_REQUEST_BYTES] = {};
};
Peer peer;

class TableLock {
  public:
    TableLock() { AcquireSRWLockExclusive(&peer.lock); }
    ~TableLock() { ReleaseSRWLockExclusive(&peer.lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

std::uint32_t load32(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

bool isOwnWord(std::uint32_t offset) {
    return offset >= OWN_WORDS_BEGIN && offset < OWN_WORDS_END;
}

std::uint8_t tableByte(std::uint32_t offset) {
    return isOwnWord(offset) ? peer.ownWords[offset - OWN_WORDS_BEGIN] : peer.table[offset];
}

void setTableByte(std::uint32_t offset, std::uint8_t value) {
    if (!isOwnWord(offset)) {
        peer.table[offset] = value;
    }
}

bool inTable(std::uint32_t offset, std::uint32_t size) {
    return offset <= OFFSET_TABLE_SIZE && size <= OFFSET_TABLE_SIZE - offset;
}

// A write record carried out inside the block goes into the write log, with the time it was
// served: the start of a command's or a detent's way to the aircraft. Caller holds the lock.
void logBlockWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) {
    if (offset < BLOCK_BEGIN || offset >= BLOCK_END) {
        return;
    }
    SimWrite entry{offset, size, 0, clockUs()};
    std::memcpy(&entry.bytes, data, size < 4 ? size : 4);
    SimState& state = *peer.state;
    const std::uint32_t n = state.writeCount;
    state.writeLog[n % WRITE_LOG_SIZE] = entry;
    storeCounter(state.writeCount, n + 1);
}

bool coversCommandOffset(std::uint32_t offset, std::uint32_t size) {
    return offset <= COMMAND_OFFSET_WATCHED && COMMAND_OFFSET_WATCHED - offset < size;
}

// The waiting hardware write of 0x9400 meets its fate. Caller holds the lock.
void settleCommandWrite(CommandWriteFate fate) {
    if (!peer.commandWriteWaiting) {
        return;
    }
    peer.commandWriteWaiting = false;
    SimState& state = *peer.state;
    const std::uint32_t last = state.commandWrites - 1;
    storeCounter(state.commandWriteLog[last % COMMAND_WRITE_LOG_SIZE].fate, fate);
}

// A hardware write that covered 0x9400 has just been carried out. Caller holds the lock.
void logCommandWrite() {
    settleCommandWrite(FATE_OVERWRITTEN);
    SimState& state = *peer.state;
    const std::uint32_t n = state.commandWrites;
    std::int16_t value;
    const std::uint8_t bytes[2] = {peer.table[COMMAND_OFFSET_WATCHED],
                                   peer.table[COMMAND_OFFSET_WATCHED + 1]};
    std::memcpy(&value, bytes, sizeof value);
    SimCommandWrite& entry = state.commandWriteLog[n % COMMAND_WRITE_LOG_SIZE];
    entry.value = value;
    storeCounter(entry.fate, FATE_WAITING);
    storeCounter(state.commandWrites, n + 1);
    peer.commandWriteWaiting = true;
}

// The hardware's write of `size` bytes at `offset`. Caller holds the lock.
void writeAsHardware(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) {
        setTableByte(offset + i, bytes[i]);
    }
    if (coversCommandOffset(offset, size)) {
        logCommandWrite();
    }
}

// Whether the request of `end` bytes (checked) writes 0x9400.
bool writesCommandOffset(const std::uint8_t* buffer, std::uint32_t end) {
    for (std::uint32_t at = 0; at < end;) {
        const std::uint32_t id = load32(buffer + at);
        const std::uint32_t offset = load32(buffer + at + 4);
        const std::uint32_t n = load32(buffer + at + 8);
        if (id == WRITE_RECORD && coversCommandOffset(offset, n)) {
            return true;
        }
        at += (id == WRITE_RECORD ? WRITE_HEADER : READ_HEADER) + n;
    }
    return false;
}

// One request of `size` bytes. Every record is checked before any is carried out: a request
// that runs past the buffer, names an unknown record or leaves the table is refused whole.
// Caller holds the lock.
std::uint32_t serveRequest(std::uint8_t* buffer, std::uint32_t size, SimExchange& outcome) {
    std::uint32_t end = 0;
    for (;;) {
        if (size - end < 4) {
            return 0;
        }
        const std::uint32_t id = load32(buffer + end);
        if (id == END_OF_RECORDS) {
            break;
        }
        std::uint32_t header;
        if (id == WRITE_RECORD) {
            header = WRITE_HEADER;
        } else if (id == READ_RECORD) {
            header = READ_HEADER;
        } else {
            return 0;
        }
        if (size - end < header) {
            return 0;
        }
        const std::uint32_t offset = load32(buffer + end + 4);
        const std::uint32_t n = load32(buffer + end + 8);
        if (n > size - end - header || !inTable(offset, n)) {
            return 0;
        }
        end += header + n;
    }
    outcome.bytes = end + 4;

    if (peer.writeBackArmed && writesCommandOffset(buffer, end)) {
        peer.writeBackArmed = false;
        writeAsHardware(peer.writeBackOffset, peer.writeBackBytes, peer.writeBackSize);
    }
    for (std::uint32_t at = 0; at < end;) {
        const std::uint32_t id = load32(buffer + at);
        const std::uint32_t offset = load32(buffer + at + 4);
        const std::uint32_t n = load32(buffer + at + 8);
        if (id == WRITE_RECORD) {
            for (std::uint32_t i = 0; i < n; ++i) {
                setTableByte(offset + i, buffer[at + WRITE_HEADER + i]);
            }
            logBlockWrite(offset, buffer + at + WRITE_HEADER, n);
            if (coversCommandOffset(offset, n)) {
                settleCommandWrite(FATE_WRITTEN_OVER);
            }
            ++outcome.writes;
            at += WRITE_HEADER + n;
        } else {
            for (std::uint32_t i = 0; i < n; ++i) {
                buffer[at + READ_HEADER + i] = tableByte(offset + i);
            }
            if (n > 0 && offset < BLOCK_END && offset + n > BLOCK_BEGIN) {
                storeCounter(peer.state->blockReads, peer.state->blockReads + 1);
            }
            if (coversCommandOffset(offset, n)) {
                settleCommandWrite(FATE_READ);
            }
            ++outcome.reads;
            at += READ_HEADER + n;
        }
    }
    return 1;
}

// The first parameter names the client's buffer by a global atom.
std::uint32_t serveAtom(WPARAM atom, SimExchange& outcome) {
    char name[256];
    if (GlobalGetAtomNameA(static_cast<ATOM>(atom), name, sizeof name) == 0) {
        return 0;
    }
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (mapping == nullptr) {
        return 0;
    }
    std::uint32_t reply = 0;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (view != nullptr) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(view, &region, sizeof region) == sizeof region) {
            const SIZE_T size = region.RegionSize < 0x100000 ? region.RegionSize : 0x100000;
            TableLock lock;
            reply = serveRequest(static_cast<std::uint8_t*>(view), static_cast<std::uint32_t>(size),
                                 outcome);
            if (reply == 1 && peer.scribble.load()) {
                scribbleServedRequest(static_cast<std::uint8_t*>(view),
                                      static_cast<std::uint32_t>(size), peer.scribbleSeed);
                storeCounter(peer.state->scribbled, peer.state->scribbled + 1);
            }
        }
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return reply;
}

void pumpMessages();

// Hung: no message of this thread is handled until the mode changes, so every exchange
// times out. The requests that piled up meanwhile belong to exchanges whose clients have
// mostly given up; they are then answered 0 without touching the table, so that a stale
// request is never carried out later.
void hang() {
    peer.modeChangesApplied.store(peer.modeChanges.load());
    while (peer.mode.load() == static_cast<std::uint32_t>(FsuipcMode::NoAnswer) &&
           !peer.quit.load()) {
        ResetEvent(peer.wake);
        if (peer.mode.load() != static_cast<std::uint32_t>(FsuipcMode::NoAnswer)) {
            break;
        }
        WaitForSingleObject(peer.wake, INFINITE);
    }
    // Set again: the thread's loop reads the mode that is in force now.
    SetEvent(peer.wake);
    peer.draining = true;
    pumpMessages();
    peer.draining = false;
}

LRESULT handleIpcMessage(WPARAM atom) {
    // A hang that begins while requests are being answered takes this one too: it is not
    // answered before the hang ends, and then as the others that piled up.
    bool stale = false;
    if (!peer.draining && peer.mode.load() == static_cast<std::uint32_t>(FsuipcMode::NoAnswer)) {
        hang();
        stale = true;
    }
    SimExchange outcome{};
    outcome.timeMs = GetTickCount64();
    const bool serving = !stale && !peer.draining &&
                         peer.mode.load() == static_cast<std::uint32_t>(FsuipcMode::Serve);
    std::uint32_t reply = 0;
    if (serving) {
        reply = serveAtom(atom, outcome);
    }
    outcome.reply = reply;

    TableLock lock;
    SimState& state = *peer.state;
    const std::uint32_t n = state.ipcMessages;
    state.exchangeLog[n % EXCHANGE_LOG_SIZE] = outcome;
    if (serving && reply != 1) {
        storeCounter(state.badRequests, state.badRequests + 1);
    }
    if (reply == 1) {
        storeCounter(state.exchanges, state.exchanges + 1);
    }
    storeCounter(state.ipcMessages, n + 1);
    return reply;
}

LRESULT CALLBACK fsuipcWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message != 0 && message == peer.ipcMessage) {
        return handleIpcMessage(first);
    }
    return DefWindowProcA(window, message, first, second);
}

HWND createFsuipcWindow() {
    // Hidden but top-level, so that FindWindowExA finds it (a message-only window is not
    // found); hidden also spares Wine's wait on destroyed visible windows.
    return CreateWindowExA(0, FSUIPC_CLASS, "FSUIPC stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Sent messages are handled inside PeekMessage.
void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

DWORD WINAPI fsuipcThread(void*) {
    storeCounter(peer.state->fsuipcThreadId, GetCurrentThreadId());
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = fsuipcWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = FSUIPC_CLASS;
    RegisterClassA(&windowClass);
    peer.ipcMessage = RegisterWindowMessageA(IPC_MESSAGE_NAME);
    peer.window = peer.ipcMessage != 0 ? createFsuipcWindow() : nullptr;
    peer.startedOk = peer.window != nullptr;
    SetEvent(peer.started);
    if (!peer.startedOk) {
        return 1;
    }

    for (;;) {
        // Reset before reading the mode: a change made after this point sets it again.
        ResetEvent(peer.wake);
        if (peer.quit.load()) {
            break;
        }
        const std::uint32_t change = peer.modeChanges.load();
        const auto mode = static_cast<FsuipcMode>(peer.mode.load());
        if (mode == FsuipcMode::NoAnswer) {
            hang();
            continue;
        }
        if (mode == FsuipcMode::Vanish && peer.window != nullptr) {
            DestroyWindow(peer.window);
            peer.window = nullptr;
        } else if (mode != FsuipcMode::Vanish && peer.window == nullptr) {
            peer.window = createFsuipcWindow();
        }
        peer.modeChangesApplied.store(change);
        MsgWaitForMultipleObjects(1, &peer.wake, FALSE, INFINITE, QS_ALLINPUT);
        pumpMessages();
    }
    if (peer.window != nullptr) {
        DestroyWindow(peer.window);
        peer.window = nullptr;
    }
    return 0;
}

void storeOwnWords(std::uint32_t version, std::uint32_t signature) {
    std::memcpy(peer.ownWords + (VERSION_WORD_OFFSET - OWN_WORDS_BEGIN), &version, 4);
    std::memcpy(peer.ownWords + (SIGNATURE_WORD_OFFSET - OWN_WORDS_BEGIN), &signature, 4);
}

} // namespace

bool startFsuipc(SimState* state, std::uint32_t version, std::uint32_t signature) {
    peer.state = state;
    storeOwnWords(version, signature);
    storeCounter(state->fsuipcMode, peer.mode.load());
    peer.wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    peer.started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (peer.wake == nullptr || peer.started == nullptr) {
        return false;
    }
    peer.thread = CreateThread(nullptr, 0, fsuipcThread, nullptr, 0, nullptr);
    if (peer.thread == nullptr) {
        return false;
    }
    WaitForSingleObject(peer.started, INFINITE);
    return peer.startedOk;
}

void stopFsuipc() {
    if (peer.thread != nullptr) {
        peer.quit.store(true);
        SetEvent(peer.wake);
        WaitForSingleObject(peer.thread, 10000);
        CloseHandle(peer.thread);
        peer.thread = nullptr;
    }
}

void setFsuipcMode(FsuipcMode mode) {
    constexpr ULONGLONG SETTLE_LIMIT_MS = 10000;
    peer.mode.store(static_cast<std::uint32_t>(mode));
    const std::uint32_t change = peer.modeChanges.fetch_add(1) + 1;
    storeCounter(peer.state->fsuipcMode, static_cast<std::uint32_t>(mode));
    SetEvent(peer.wake);
    const ULONGLONG end = GetTickCount64() + SETTLE_LIMIT_MS;
    while (peer.thread != nullptr && peer.modeChangesApplied.load() - change > 0x7FFFFFFFu &&
           GetTickCount64() < end) {
        Sleep(1);
    }
}

void setScribble(bool on) {
    peer.scribble.store(on);
}

void setOwnWords(std::uint32_t version, std::uint32_t signature) {
    TableLock lock;
    storeOwnWords(version, signature);
}

bool writeOffsets(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
    if (!inTable(offset, size)) {
        return false;
    }
    TableLock lock;
    writeAsHardware(offset, bytes, size);
    return true;
}

bool writeAtNextWriteBack(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
    if (!inTable(offset, size) || size > MAX_REQUEST_BYTES) {
        return false;
    }
    TableLock lock;
    std::memcpy(peer.writeBackBytes, bytes, size);
    peer.writeBackOffset = offset;
    peer.writeBackSize = size;
    peer.writeBackArmed = true;
    return true;
}

bool readOffsets(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) {
    if (!inTable(offset, size)) {
        return false;
    }
    TableLock lock;
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = tableByte(offset + i);
    }
    return true;
}

void clearExchangeLog() {
    TableLock lock;
    storeCounter(peer.state->ipcMessages, 0);
    storeCounter(peer.state->exchanges, 0);
    storeCounter(peer.state->badRequests, 0);
    storeCounter(peer.state->blockReads, 0);
    storeCounter(peer.state->writeCount, 0);
}

} // namespace sim
