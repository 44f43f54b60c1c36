/*
 * Talks to FSUIPC through shared memory: the request's records lie in a named mapping, and the
 * message to the window carries only the atom of that name. open() has to succeed before send(),
 * which uses the window, message and atom unchecked. write() lays one record and its terminator at
 * the start of the buffer, over whatever was there, and sends them. The destructor releases what
 * open() obtained, even when open() got only part of the way.
 */
#include "simulator/standin/ipc_link.h"

#include "simulator/standin/fsuipc_records.h"

#include <cstring>

namespace sim {

namespace {

constexpr const char* FSUIPC_CLASS = "UIPCMAIN";
constexpr const char* IPC_MESSAGE_NAME = "FsasmLib:IPC";
constexpr UINT SEND_TIMEOUT_MS = 2000;

void store32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

bool IpcLink::open(const char* name) {
    window_ = FindWindowExA(nullptr, nullptr, FSUIPC_CLASS, nullptr);
    message_ = RegisterWindowMessageA(IPC_MESSAGE_NAME);
    atom_ = GlobalAddAtomA(name);
    mapping_ =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BUFFER_BYTES, name);
    if (mapping_ != nullptr) {
        buffer_ =
            static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, BUFFER_BYTES));
    }
    return window_ != nullptr && message_ != 0 && atom_ != 0 && buffer_ != nullptr;
}

IpcLink::~IpcLink() {
    if (buffer_ != nullptr) {
        UnmapViewOfFile(buffer_);
    }
    if (mapping_ != nullptr) {
        CloseHandle(mapping_);
    }
    if (atom_ != 0) {
        GlobalDeleteAtom(atom_);
    }
}

bool IpcLink::send() const {
    DWORD_PTR reply = 0;
    return SendMessageTimeoutA(window_, message_, atom_, 0, SMTO_BLOCK, SEND_TIMEOUT_MS, &reply) !=
               0 &&
           reply == 1;
}

bool IpcLink::write(std::uint32_t offset, const void* bytes, std::uint32_t size) {
    // The limit leaves room for the header and the four-byte terminator; nothing is added to size,
    // so a huge one cannot wrap past the check.
    if (buffer_ == nullptr || size > BUFFER_BYTES - WRITE_HEADER - 4) {
        return false;
    }
    store32(buffer_, WRITE_RECORD);
    store32(buffer_ + 4, offset);
    store32(buffer_ + 8, size);
    std::memcpy(buffer_ + WRITE_HEADER, bytes, size);
    store32(buffer_ + WRITE_HEADER + size, END_OF_RECORDS);
    return send();
}

} // namespace sim
