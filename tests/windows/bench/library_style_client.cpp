/*
 * Carries a client's queued reads and writes to FSUIPC in one shared-memory buffer per connection.
 * Opening finds the window, names a file mapping through a global atom, then runs the handshake
 * through the same queue and send path that callers use later. Queuing appends variable-length
 * records at a running offset, and processing ends the list, sends the atom and copies the answers
 * out of the same buffer. Nothing can be queued until the view is mapped, and each failed open
 * releases whatever it had acquired.
 */
#include "library_style_client.h"

#ifndef UNICODE
#error "built as a Unicode program, as clients of FSUIPC's user library are"
#endif

#include <windows.h>

#include <cstring>

namespace libclient {

namespace {

constexpr DWORD BUFFER_BYTES = 0x7F00;
constexpr std::uint32_t WRITE_ID = 2;
constexpr std::uint32_t READ_ID = 4;
constexpr std::uint32_t WRITE_HEADER = 12; // id, offset, size
constexpr std::uint32_t READ_HEADER = 20;  // id, offset, size, destination
constexpr UINT SEND_TIMEOUT_MS = 2000;
constexpr int SEND_TRIES = 10;

constexpr std::uint32_t VERSION_OFFSET = 0x3304;
constexpr std::uint32_t SIGNATURE_OFFSET = 0x3308;
constexpr std::uint32_t LIBRARY_VERSION_OFFSET = 0x330A;
constexpr std::uint16_t LIBRARY_VERSION = 0x7002; // this client's, as a library announces its own
constexpr std::uint32_t LOWEST_VERSION = 0x19980005;
constexpr std::uint16_t FSUIPC_MARK = 0xFADE;

// Records follow each other unpadded, so a 2-byte write leaves the next one off a 4-byte boundary;
// memcpy makes that access valid.
void put32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}
std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

const char* outcomeName(Outcome outcome) {
    // Indexed by the enum's value, so the order must match Outcome's.
    constexpr const char* NAMES[] = {"ok",        "already open",   "no FSUIPC", "no message",
                                     "no buffer", "not FSUIPC",     "too old",   "wrong simulator",
                                     "not open",  "nothing queued", "no room",   "send failed",
                                     "bad reply"};
    return NAMES[static_cast<int>(outcome)];
}

Outcome Client::open(std::uint16_t simulator) {
    if (view_ != nullptr) {
        return Outcome::AlreadyOpen;
    }
    HWND window = FindWindowEx(nullptr, nullptr, TEXT("UIPCMAIN"), nullptr);
    windowClass_ = "UIPCMAIN";
    if (window == nullptr) {
        window = FindWindowEx(nullptr, nullptr, TEXT("FS98MAIN"), nullptr);
        windowClass_ = "FS98MAIN";
    }
    if (window == nullptr) {
        windowClass_.clear();
        return Outcome::NoFsuipc;
    }
    window_ = window;
    message_ = RegisterWindowMessage(TEXT("FsasmLib:IPC"));
    if (message_ == 0) {
        close();
        return Outcome::NoMessage;
    }
    static unsigned opened = 0;
    TCHAR name[64];
    // The process id separates processes and the counter separates opens within one, so no two
    // live buffers share a name.
    wsprintf(name, TEXT("FsasmLib:IPC:%X:%X"), GetCurrentProcessId(), ++opened);
    atom_ = GlobalAddAtom(name);
    mapping_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 BUFFER_BYTES + 256, name);
    // An existing name still yields a valid handle, so only the last error tells it apart; no
    // other call may come between.
    if (atom_ == 0 || mapping_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        close();
        return Outcome::NoBuffer;
    }
    view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    if (view_ == nullptr) {
        close();
        return Outcome::NoBuffer;
    }
    used_ = 0;

    const std::uint16_t announced = LIBRARY_VERSION;
    read(VERSION_OFFSET, 4, &version_);
    read(SIGNATURE_OFFSET, 4, &signature_);
    write(LIBRARY_VERSION_OFFSET, 2, &announced);
    const Outcome exchanged = process();
    Outcome outcome = exchanged;
    if (exchanged == Outcome::Ok) {
        if ((signature_ >> 16) != FSUIPC_MARK) {
            outcome = Outcome::NotFsuipc;
        } else if (version_ < LOWEST_VERSION) {
            outcome = Outcome::TooOld;
        } else if (simulator != ANY_SIMULATOR && (signature_ & 0xFFFF) != simulator) {
            outcome = Outcome::WrongSimulator;
        }
    }
    // close() leaves version_ and signature_ alone, so a refused caller can still see what FSUIPC
    // answered.
    if (outcome != Outcome::Ok) {
        close();
    }
    return outcome;
}

// Each resource is tested and reset by itself, so this works after a partial open and when called
// twice.
void Client::close() {
    if (view_ != nullptr) {
        UnmapViewOfFile(view_);
        view_ = nullptr;
    }
    if (mapping_ != nullptr) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
    }
    if (atom_ != 0) {
        GlobalDeleteAtom(atom_);
        atom_ = 0;
    }
    window_ = nullptr;
    windowClass_.clear();
    used_ = 0;
}

Outcome Client::read(std::uint32_t offset, std::uint32_t size, void* destination) {
    if (view_ == nullptr) {
        return Outcome::NotOpen;
    }
    // The sum is 64-bit so that a huge size cannot wrap past the check, and the 4 is for the
    // terminator. An empty buffer takes a read of up to 32512 - 24 = 32488 bytes.
    if (std::uint64_t{used_} + READ_HEADER + size + 4 > BUFFER_BYTES) {
        return Outcome::NoRoom;
    }
    std::uint8_t* at = view_ + used_;
    put32(at, READ_ID);
    put32(at + 4, offset);
    put32(at + 8, size);
    const auto address = reinterpret_cast<std::uint64_t>(destination);
    // The raw pointer travels inside the record, so the destination must stay valid until
    // process() returns.
    std::memcpy(at + 12, &address, 8);
    std::memset(at + READ_HEADER, 0, size);
    used_ += READ_HEADER + size;
    return Outcome::Ok;
}

Outcome Client::write(std::uint32_t offset, std::uint32_t size, const void* source) {
    if (view_ == nullptr) {
        return Outcome::NotOpen;
    }
    if (std::uint64_t{used_} + WRITE_HEADER + size + 4 > BUFFER_BYTES) {
        return Outcome::NoRoom;
    }
    std::uint8_t* at = view_ + used_;
    put32(at, WRITE_ID);
    put32(at + 4, offset);
    put32(at + 8, size);
    // Copied now, so the caller may reuse the source at once.
    std::memcpy(at + WRITE_HEADER, source, size);
    used_ += WRITE_HEADER + size;
    return Outcome::Ok;
}

Outcome Client::process() {
    if (view_ == nullptr) {
        return Outcome::NotOpen;
    }
    if (used_ == 0) {
        return Outcome::NothingQueued;
    }
    put32(view_ + used_, 0);
    // The queue is emptied before sending, so after a failure the caller must queue everything
    // again.
    used_ = 0;
    DWORD_PTR reply = 0;
    bool answered = false;
    for (int i = 0; i < SEND_TRIES && !answered; ++i) {
        answered =
            SendMessageTimeout(static_cast<HWND>(window_), message_, static_cast<WPARAM>(atom_), 0,
                               SMTO_BLOCK, SEND_TIMEOUT_MS, &reply) != 0;
        if (!answered) {
            Sleep(100);
        }
    }
    if (!answered) {
        return Outcome::SendFailed;
    }
    if (reply != 1) {
        return Outcome::BadReply;
    }
    for (std::uint32_t at = 0;;) {
        const std::uint32_t id = get32(view_ + at);
        // At the terminator this reads past the queued data, which the mapping's 256 extra bytes
        // cover. The handshake's records start at 0, 24 and 48, with the terminator at 62.
        const std::uint32_t size = get32(view_ + at + 8);
        if (id == WRITE_ID) {
            at += WRITE_HEADER + size;
        } else if (id == READ_ID) {
            std::uint64_t address;
            std::memcpy(&address, view_ + at + 12, 8);
            std::memcpy(reinterpret_cast<void*>(address), view_ + at + READ_HEADER, size);
            at += READ_HEADER + size;
        } else {
            break;
        }
    }
    return Outcome::Ok;
}

} // namespace libclient
