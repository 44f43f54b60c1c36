/*
 * Queues read and write records in a shared memory buffer, has FSUIPC carry them out with one
 * window message, and copies the read results back. open() sets up the buffer and runs its
 * handshake through the same read(), write() and process() that callers use later. read() and
 * write() both take their space from claimRecord(), which moves nextFree forward; process() ends
 * the list, sends it and starts again at the front of the buffer. A non-null bufferStart is what
 * marks the client as open, and close() undoes whatever part of open() succeeded.
 */
#include "links/fsuipc_client.h"

#include "links/bytes.h"

#include <cstdio>
#include <cstring>

FsuipcClient fsuipcClient;

namespace {

constexpr const char* FSUIPC_WINDOW_CLASS = "UIPCMAIN";
constexpr const char* FSUIPC_IPC_MESSAGE = "FsasmLib:IPC";

// FSUIPC's own handshake words, and the value the client announces itself with.
constexpr std::uint32_t HANDSHAKE_WORD_A_OFFSET = 0x3304;
// Word B is read as four bytes from here, so its upper half is the two bytes at 0x330A, the offset
// the client announces itself at.
constexpr std::uint32_t HANDSHAKE_WORD_B_OFFSET = 0x3308;
constexpr std::uint32_t HANDSHAKE_CLIENT_OFFSET = 0x330A;
constexpr std::uint16_t HANDSHAKE_CLIENT_VALUE = 2002;
constexpr std::uint32_t HANDSHAKE_MIN_WORD_A = 0x19980005;
constexpr std::uint32_t HANDSHAKE_WORD_B_HIGH = 0xFADE;

// "FsasmLib:IPC:" + two U32 in hex + ':' + NUL fits easily.
constexpr std::size_t BUFFER_NAME_SIZE = 40;

// memcpy and memset of a few bytes: the one- and two-byte records of the offset block are
// copied by plain stores rather than calls into the library.
void copyBytes(void* to, const void* from, std::uint32_t size) {
    if (size == 1)
        std::memcpy(to, from, 1);
    else if (size == 2)
        std::memcpy(to, from, 2);
    else
        std::memcpy(to, from, size);
}

void zeroBytes(std::uint8_t* at, std::uint32_t size) {
    if (size == 1)
        *at = 0;
    else if (size == 2)
        std::memset(at, 0, 2);
    else
        std::memset(at, 0, size);
}

} // namespace

// Drops back to 0 after process() has taken the queue, since nextFree then equals bufferStart. The
// null test comes first because close() leaves nextFree as it was.
std::uint32_t FsuipcClient::bytesUsed() const {
    if (bufferStart == nullptr) return 0;
    return static_cast<std::uint32_t>(nextFree - bufferStart);
}

bool FsuipcClient::open(std::uint32_t& result) {
    if (bufferStart != nullptr) {
        result = IPC_ALREADY_OPEN;
        return false;
    }
    // close() keeps the old words, and the loop below takes two non-zero words as an answer: left
    // over from an earlier connection, they would skip the handshake.
    wordA = 0;
    wordB = 0;

    fsuipcWindow = os::findWindow(FSUIPC_WINDOW_CLASS);
    if (fsuipcWindow == nullptr) {
        result = IPC_NO_WINDOW;
        return false;
    }
    ipcMessage = os::registerMessage(FSUIPC_IPC_MESSAGE);
    if (ipcMessage == 0) {
        result = IPC_NO_MESSAGE;
        return false;
    }

    // A fresh number for each open gives each buffer its own name: process 0x1A2C on its third
    // open uses "FsasmLib:IPC:1A2C:3".
    ++openCounter;
    char name[BUFFER_NAME_SIZE];
    std::snprintf(name, sizeof name, "FsasmLib:IPC:%X:%X", static_cast<unsigned>(os::processId()),
                  static_cast<unsigned>(openCounter));

    // The message carries this atom, not the name itself, so the atom has to exist for as long as
    // exchanges are made.
    bufferAtom = os::addGlobalAtom(name);
    if (bufferAtom == 0) {
        result = IPC_NO_ATOM;
        close();
        return false;
    }
    bool alreadyExisted = false;
    bufferMapping = os::createMapping(name, REQUEST_BUFFER_SIZE, alreadyExisted);
    if (bufferMapping == nullptr || alreadyExisted) {
        result = IPC_NO_MAPPING;
        close();
        return false;
    }
    bufferStart = static_cast<std::uint8_t*>(os::mapView(bufferMapping, true, REQUEST_BUFFER_SIZE));
    if (bufferStart == nullptr) {
        result = IPC_NO_VIEW;
        close();
        return false;
    }
    nextFree = bufferStart;
    queuedReadCount = 0;

    // Each pass is a full exchange that fills wordA and wordB as ordinary read destinations. The
    // first one lays out word A's record at 0, word B's at 24 and the announcement at 48, ending
    // at 62. Words still 0 after the wait lead to another pass, without the announcement.
    for (std::uint32_t attempt = 1; attempt <= HANDSHAKE_ATTEMPTS; ++attempt) {
        if (wordA != 0 && wordB != 0) break;
        bool queued = read(HANDSHAKE_WORD_A_OFFSET, sizeof wordA, &wordA, result) &&
                      read(HANDSHAKE_WORD_B_OFFSET, sizeof wordB, &wordB, result);
        if (queued && attempt == 1) {
            std::uint8_t announce[2];
            bytes::storeU16(announce, HANDSHAKE_CLIENT_VALUE);
            queued = write(HANDSHAKE_CLIENT_OFFSET, sizeof announce, announce, result);
        }
        if (!queued || !process(result)) {
            close();
            return false;
        }
        os::sleepMs(HANDSHAKE_WAIT_MS);
    }

    // Also catches words still 0 after the last attempt. Only the upper half of word B counts:
    // 0xFADE0002 passes.
    if (wordA < HANDSHAKE_MIN_WORD_A || (wordB >> 16) != HANDSHAKE_WORD_B_HIGH) {
        result = IPC_HANDSHAKE_FAILED;
        close();
        return false;
    }
    result = IPC_OK;
    return true;
}

// read and write take the members they need first, update them and the result, and only
// then store the record: stores through the buffer's byte pointer may alias anything, and
// would otherwise make the compiler reload the members after each field.
std::uint8_t* FsuipcClient::claimRecord(std::uint64_t recordBytes, std::uint32_t reserved,
                                        bool full, std::uint32_t& result) {
    std::uint8_t* const start = bufferStart;
    if (start == nullptr) {
        result = IPC_NOT_OPEN;
        return nullptr;
    }
    std::uint8_t* const at = nextFree;
    const auto used = static_cast<std::uint32_t>(at - start);
    // The sum is made in 64 bits: a size of 0xFFFFFFF0 plus a 20-byte header would wrap to 4 in 32
    // bits and seem to fit. Ending exactly at REQUEST_LIMIT is allowed.
    if (used + recordBytes + reserved > REQUEST_LIMIT || full) {
        result = IPC_BUFFER_FULL;
        return nullptr;
    }
    nextFree = at + recordBytes;
    result = IPC_OK;
    return at;
}

bool FsuipcClient::read(std::uint32_t offset, std::uint32_t size, void* destination,
                        std::uint32_t& result) {
    const std::uint32_t count = queuedReadCount;
    std::uint8_t* const at =
        claimRecord(std::uint64_t{READ_HEADER_BYTES} + size, 0, count >= MAX_QUEUED_READS, result);
    if (at == nullptr) return false;
    const auto used = static_cast<std::uint32_t>(at - bufferStart);
    // The destination is only noted here and filled by a later process(), so it must stay valid
    // until then. A first read of 4 bytes gets room 20, the next one room 44.
    queuedReads[count] = {used + READ_HEADER_BYTES, size, destination};
    queuedReadCount = count + 1;

    std::uint8_t header[READ_HEADER_BYTES];
    bytes::storeU32(header, RECORD_READ);
    bytes::storeU32(header + 4, offset);
    bytes::storeU32(header + 8, size);
    bytes::storeU64(header + 12, reinterpret_cast<std::uintptr_t>(destination));
    std::memcpy(at, header, sizeof header);
    // Clears what earlier exchanges left in the reused buffer, so a result that is never filled in
    // reads as zeros.
    zeroBytes(at + READ_HEADER_BYTES, size);
    return true;
}

bool FsuipcClient::write(std::uint32_t offset, std::uint32_t size, const void* source,
                         std::uint32_t& result) {
    std::uint8_t* const at =
        claimRecord(std::uint64_t{WRITE_HEADER_BYTES} + size, TERMINATOR_BYTES, false, result);
    if (at == nullptr) return false;

    std::uint8_t header[WRITE_HEADER_BYTES];
    bytes::storeU32(header, RECORD_WRITE);
    bytes::storeU32(header + 4, offset);
    bytes::storeU32(header + 8, size);
    std::memcpy(at, header, sizeof header);
    // The data is copied now, so the source may go away before process(). A null source queues
    // zeros.
    if (source != nullptr)
        copyBytes(at + WRITE_HEADER_BYTES, source, size);
    else
        zeroBytes(at + WRITE_HEADER_BYTES, size);
    return true;
}

bool FsuipcClient::process(std::uint32_t& result) {
    if (bufferStart == nullptr) {
        result = IPC_NOT_OPEN;
        return false;
    }
    if (nextFree == bufferStart) {
        result = IPC_NOTHING_QUEUED;
        return false;
    }
    // A zero identifier ends the list. It fits even after a read that ends at REQUEST_LIMIT, as
    // the buffer goes on to 0x8000.
    bytes::storeU32(nextFree, 0);
    nextFree = bufferStart;
    // The queue is empty from here on, whatever the outcome; the list stays readable below.
    const std::uint32_t readCount = queuedReadCount;
    queuedReadCount = 0;

    os::LResult reply = 0;
    std::uint32_t lastError = 0;
    bool answered = false;
    // With every try timing out, this blocks for about 9 × (2000 + 100) ms, or 18.9 seconds. The
    // records are not queued again after a failure.
    for (std::uint32_t attempt = 0; attempt < EXCHANGE_TRIES && !answered; ++attempt) {
        answered = os::sendMessageTimeout(fsuipcWindow, ipcMessage, os::WParam{bufferAtom}, 0,
                                          EXCHANGE_TIMEOUT_MS, reply, lastError);
        if (!answered) os::sleepMs(EXCHANGE_RETRY_WAIT_MS);
    }
    if (!answered) {
        result = lastError != 0 ? IPC_SEND_FAILED : IPC_TIMEOUT;
        return false;
    }
    if (reply != 1) {
        result = IPC_BAD_REPLY;
        return false;
    }

    // The results go where this process asked for them: the destination and size fields
    // of the shared buffer are the peer's to change and are never trusted.
    std::uint8_t* const buffer = bufferStart;
    // Room and size were checked by claimRecord() when queued, so they lie inside the buffer.
    // Destinations are written only after a reply of 1; on failure they keep their old values.
    for (std::uint32_t i = 0; i < readCount; ++i) {
        const QueuedRead& queued = queuedReads[i];
        if (queued.destination != nullptr)
            copyBytes(queued.destination, buffer + queued.room, queued.size);
    }

    // The walk clears an unknown identifier, as FSUIPC's protocol wants; every step is
    // bounds-checked since the peer may have changed any field.
    std::uint64_t at = 0;
    // The 64-bit position cannot wrap on a huge size field, and each step moves at least 12 bytes,
    // so the walk ends. After the first handshake exchange it goes 0, 24, 48, 62 and stops at the
    // zero there.
    while (at + 4 <= REQUEST_BUFFER_SIZE) {
        const std::uint32_t id = bytes::loadU32(buffer + at);
        std::uint64_t header;
        if (id == RECORD_READ) {
            header = READ_HEADER_BYTES;
        } else if (id == RECORD_WRITE) {
            header = WRITE_HEADER_BYTES;
        } else {
            if (id != 0) bytes::storeU32(buffer + at, 0);
            break;
        }
        if (at + header > REQUEST_BUFFER_SIZE) break;
        at += header + bytes::loadU32(buffer + at + 8);
    }

    result = IPC_OK;
    return true;
}

// Each resource is released only if held, so this works after a half-finished open() and when
// called twice. The view goes before its mapping. openCounter stays, so the next buffer name is
// new.
void FsuipcClient::close() {
    fsuipcWindow = nullptr;
    ipcMessage = 0;
    if (bufferAtom != 0) {
        os::deleteGlobalAtom(bufferAtom);
        bufferAtom = 0;
    }
    if (bufferStart != nullptr) {
        os::unmapView(bufferStart);
        bufferStart = nullptr;
    }
    if (bufferMapping != nullptr) {
        os::closeHandle(bufferMapping);
        bufferMapping = nullptr;
    }
    queuedReadCount = 0;
}
