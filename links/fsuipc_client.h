// FsuipcClient: the client side of FSUIPC's inter-process protocol.
//
// Records are queued in a 0x8000-byte shared request buffer that the client owns; one
// window message to FSUIPC's "UIPCMAIN" window (an exchange) has FSUIPC carry them all
// out; the results of the reads are then copied to their destinations.
//
// Every operation but close() returns true on success and leaves one of the IPC_ result
// codes below in the caller's U32. One program-wide instance, `fsuipcClient`; not
// thread-safe: only the running connector uses it.
#pragma once

#include "platform/os.h"

#include <cstdint>

// Result codes. 8 and 14 are not used.
enum : std::uint32_t {
    IPC_OK = 0,
    IPC_ALREADY_OPEN = 1,     // open: already open; nothing changed
    IPC_NO_WINDOW = 2,        // open: no window of class "UIPCMAIN"
    IPC_NO_MESSAGE = 3,       // open: registering "FsasmLib:IPC" failed
    IPC_NO_ATOM = 4,          // open: the buffer name cannot be added as a global atom
    IPC_NO_MAPPING = 5,       // open: no mapping, or one of that name existed already
    IPC_NO_VIEW = 6,          // open: the buffer cannot be mapped
    IPC_HANDSHAKE_FAILED = 7, // open: word A or word B failed the handshake test
    IPC_NOT_OPEN = 9,         // read, write, process: the client is closed
    IPC_NOTHING_QUEUED = 10,  // process: no record queued; nothing sent
    IPC_TIMEOUT = 11,         // process: all tries failed, last system error 0
    IPC_SEND_FAILED = 12,     // process: all tries failed, last system error not 0
    IPC_BAD_REPLY = 13,       // process: FSUIPC answered with a value other than 1
    IPC_BUFFER_FULL = 15,     // read, write: the record does not fit; nothing queued
};

constexpr std::uint32_t REQUEST_BUFFER_SIZE = 0x8000;
// Bound on the bytes in use, from the buffer's start to the next free byte.
constexpr std::uint32_t REQUEST_LIMIT = 0x7F00;

constexpr std::uint32_t RECORD_WRITE = 2; // id, offset, size, data
constexpr std::uint32_t RECORD_READ = 4;  // id, offset, size, U64 destination, room
constexpr std::uint32_t WRITE_HEADER_BYTES = 12;
constexpr std::uint32_t READ_HEADER_BYTES = 20;
constexpr std::uint32_t TERMINATOR_BYTES = 4;

constexpr std::uint32_t EXCHANGE_TRIES = 9;
constexpr std::uint32_t EXCHANGE_TIMEOUT_MS = 2000;
constexpr std::uint32_t EXCHANGE_RETRY_WAIT_MS = 100;
constexpr std::uint32_t HANDSHAKE_ATTEMPTS = 5;
constexpr std::uint32_t HANDSHAKE_WAIT_MS = 100;

class FsuipcClient {
  public:
    bool open(std::uint32_t& result);
    bool read(std::uint32_t offset, std::uint32_t size, void* destination, std::uint32_t& result);
    bool write(std::uint32_t offset, std::uint32_t size, const void* source, std::uint32_t& result);
    bool process(std::uint32_t& result);
    void close();

    bool isOpen() const { return bufferStart != nullptr; }
    // Bytes in use from the buffer's start to the next free byte.
    std::uint32_t bytesUsed() const;

    // State, null or 0 while closed.
    os::Window fsuipcWindow = nullptr;
    std::uint32_t ipcMessage = 0;
    std::uint16_t bufferAtom = 0;
    os::Handle bufferMapping = nullptr;
    std::uint8_t* bufferStart = nullptr;
    std::uint8_t* nextFree = nullptr;
    std::uint32_t openCounter = 0; // numbers the buffers of this process; never reset
    std::uint32_t wordA = 0;       // handshake value of offset 0x3304
    std::uint32_t wordB = 0;       // handshake value of offset 0x3308

    // The reads queued for the next exchange, kept privately: results are copied by this
    // list, never by the destination and size fields of the shared buffer, which the peer
    // process can change.
    struct QueuedRead {
        std::uint32_t room; // position of the result room in the buffer
        std::uint32_t size;
        void* destination;
    };
    static constexpr std::uint32_t MAX_QUEUED_READS = REQUEST_LIMIT / READ_HEADER_BYTES;
    QueuedRead queuedReads[MAX_QUEUED_READS] = {};
    std::uint32_t queuedReadCount = 0;

  private:
    // Claims the next `recordBytes` of the buffer for a record and returns where it goes;
    // null, with the result code, while closed (IPC_NOT_OPEN) or when the record and
    // `reserved` bytes after it would take the bytes in use past REQUEST_LIMIT, or `full`
    // holds (IPC_BUFFER_FULL).
    std::uint8_t* claimRecord(std::uint64_t recordBytes, std::uint32_t reserved, bool full,
                              std::uint32_t& result);
};

extern FsuipcClient fsuipcClient;
