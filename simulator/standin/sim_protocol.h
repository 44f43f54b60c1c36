// The control channel of VelmoraSim.exe, the stand-in that plays FSUIPC and the iFly
// aircraft for the Wine tests and the demo. Shared by the stand-in and its client
// (sim_control.h); nothing of it is part of the product.
//
// Two paths:
// - Requests: WM_COPYDATA to the hidden window of class SIM_CONTROL_CLASS, data word one of
//   the SimRequest numbers, data the request's struct below. The stand-in carries them out
//   on its own threads, so a write of offsets never interleaves with an exchange. The reply
//   is 1 when the request was done, 0 when it was refused (bad area, out-of-range offset).
// - State: the named mapping SIM_STATE_MAPPING (a SimState), written only by the stand-in
//   and read by clients: counters, the log of received commands and exchanges, and the
//   bytes of the last ReadOffsets request.
#pragma once

#include <atomic>
#include <cstdint>

namespace sim {

inline constexpr const char* SIM_CONTROL_CLASS = "VelmoraSimControl";
inline constexpr const char* SIM_STATE_MAPPING = "VelmoraSim:State";
inline constexpr std::uint32_t SIM_STATE_MAGIC = 0x564D5331; // "VMS1"

inline constexpr std::uint32_t OFFSET_TABLE_SIZE = 0x10000;

// FSUIPC's own words, as its reads give them. Client writes never change them. By default
// they are those of FSUIPC 5 under Prepar3D v4: the version 5.151 in the high word of 0x3304,
// and at 0x3308 FSUIPC's mark 0xFADE above the simulator's number, 12 for Prepar3D 64-bit,
// which clients of FSUIPC's user library compare with the simulator they ask for.
inline constexpr std::uint32_t VERSION_WORD_OFFSET = 0x3304;
inline constexpr std::uint32_t VERSION_WORD_VALUE = 0x51510000;
inline constexpr std::uint32_t SIGNATURE_WORD_OFFSET = 0x3308;
inline constexpr std::uint32_t SIGNATURE_WORD_VALUE = 0xFADE000C;
inline constexpr std::uint32_t OWN_WORDS_BEGIN = 0x3304;
inline constexpr std::uint32_t OWN_WORDS_END = 0x330C;

// The four aircraft areas, in the order of links/ifly_sdk.h.
enum SimArea : std::uint32_t { AREA_737 = 0, AREA_737_2 = 1, AREA_744 = 2, AREA_744_2 = 3 };
inline constexpr std::uint32_t AREA_COUNT = 4;

// How the FSUIPC window answers the IPC message.
enum class FsuipcMode : std::uint32_t {
    Serve = 0,     // carry out the records, reply 1
    ReplyZero = 1, // carry out nothing, reply 0
    NoAnswer = 2,  // hang: the window handles no messages until the mode changes; the
                   // requests that piled up meanwhile are then answered 0, unserved
    Vanish = 3,    // the "UIPCMAIN" window is destroyed; any other mode brings it back
};

enum SimRequest : std::uint32_t {
    REQUEST_WRITE_OFFSETS = 1, // WriteOffsets: as a hardware client's write
    REQUEST_READ_OFFSETS = 2,  // ReadOffsets: copies the bytes into SimState::readBack
    REQUEST_FSUIPC_MODE = 3,   // ModeRequest
    REQUEST_OPEN_AREA = 4,     // AreaRequest: create the area, zeroed (no-op when open)
    REQUEST_CLOSE_AREA = 5,    // AreaRequest: the stand-in lets go of the area
    REQUEST_SET_FIELD = 6,     // SetField: bytes into an open area
    REQUEST_SIM_WINDOW = 7,    // FlagRequest: the "FS98MAIN" window exists (1) or not (0)
    REQUEST_OWN_WORDS = 8,     // OwnWords: what the reads of 0x3304 and 0x3308 give
    REQUEST_CLEAR_LOGS = 9,    // no data: forget commands and exchanges (counters to 0)
    REQUEST_QUIT = 10,         // no data: end the stand-in (exit code 0)
    REQUEST_SCRIBBLE = 11,     // FlagRequest: FSUIPC scribbles over each request it serves
                               // (fsuipc_scribble.h) before answering (1) or not (0)

    // WriteOffsets: once, when FSUIPC next serves a request that writes 0x9400 (a client's
    // write-back), these bytes are written first, as by a second client served just before.
    REQUEST_WRITE_AT_WRITE_BACK = 12,
};

inline constexpr std::uint32_t MAX_REQUEST_BYTES = 0x4000;

struct WriteOffsets {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint8_t bytes[MAX_REQUEST_BYTES];
};
struct ReadOffsets {
    std::uint32_t offset;
    std::uint32_t size;
};
struct ModeRequest {
    FsuipcMode mode;
};
struct AreaRequest {
    std::uint32_t area;
};
struct SetField {
    std::uint32_t area;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint8_t bytes[MAX_REQUEST_BYTES];
};
struct FlagRequest {
    std::uint32_t on;
};
struct OwnWords {
    std::uint32_t version;   // read at 0x3304
    std::uint32_t signature; // read at 0x3308
};
// Requests carry only the used part of their byte arrays.
inline constexpr std::uint32_t WRITE_OFFSETS_HEADER = 8;
inline constexpr std::uint32_t SET_FIELD_HEADER = 12;

// ---- the state mapping --------------------------------------------------------------------

enum CommandKind : std::uint32_t {
    COMMAND_737_POSTED = 1,     // the registered "iFly737NG_MSG_SDK" message: command, value1
    COMMAND_744_COPYDATA = 2,   // WM_COPYDATA with the "iFly744_MSG_GAU" word, 12 bytes
    COMMAND_OTHER_COPYDATA = 3, // any other WM_COPYDATA: command = data word, value1 = length
};

struct SimCommand {
    std::uint32_t kind;
    std::int32_t command;
    std::int32_t value1;
    std::int32_t value2;
    std::uint64_t timeMs; // GetTickCount64 of the stand-in when it arrived
};

// What became of a hardware client's write of 0x9400 (a WriteOffsets request that covers it):
// the first thing that touched the offset after it.
enum CommandWriteFate : std::uint32_t {
    FATE_WAITING = 0,      // nothing yet: the value is still there, unread
    FATE_READ = 1,         // an exchange read it
    FATE_OVERWRITTEN = 2,  // another hardware write replaced it before any exchange read it
    FATE_WRITTEN_OVER = 3, // an exchange wrote 0x9400 before any exchange read it
};
struct SimCommandWrite {
    std::int32_t value; // the two bytes at 0x9400, as signed
    std::uint32_t fate; // CommandWriteFate; loadCounter/storeCounter
};

struct SimExchange {
    std::uint32_t bytes;  // request bytes walked, terminator included
    std::uint32_t writes; // write records carried out
    std::uint32_t reads;  // read records served
    std::uint32_t reply;  // the answer given
    std::uint64_t timeMs;
};

// A write record that the stand-in's FSUIPC carried out inside the block 0x9400..0x94FF:
// hardware's commands and detents as they are served, and the program's own writes.
struct SimWrite {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t bytes;  // the first four bytes written (fewer: the rest 0), little-endian
    std::uint64_t timeUs; // microsecond clock (sim_clock.h) when it was carried out
};
inline constexpr std::uint32_t BLOCK_BEGIN = 0x9400;
inline constexpr std::uint32_t BLOCK_END = 0x9500;

inline constexpr std::uint32_t COMMAND_LOG_SIZE = 4096;
inline constexpr std::uint32_t EXCHANGE_LOG_SIZE = 1024;
inline constexpr std::uint32_t WRITE_LOG_SIZE = 8192;
inline constexpr std::uint32_t COMMAND_WRITE_LOG_SIZE = 8192;
inline constexpr std::uint32_t COMMAND_OFFSET_WATCHED = 0x9400;

// Counters only grow (until REQUEST_CLEAR_LOGS); entry n of a log is at [n % SIZE]. The
// stand-in writes an entry before it counts it, so a client that reads a count first sees
// complete entries below it (as long as it keeps up with the ring).
struct SimState {
    std::uint32_t magic;
    std::uint32_t processId;
    std::uint32_t ipcMessages;   // IPC messages handled by the FSUIPC window, in any mode;
                                 // also the count of exchangeLog entries
    std::uint32_t exchanges;     // of them, the ones answered 1
    std::uint32_t badRequests;   // of them, the malformed ones (answered 0, nothing done)
    std::uint32_t fsuipcMode;    // FsuipcMode now in force
    std::uint32_t areasOpen;     // bit n: area n exists
    std::uint32_t simWindowOpen; // 1 while "FS98MAIN" exists
    std::uint32_t scribbled;     // requests served and then scribbled over
    std::uint32_t blockReads;    // read records served that cover bytes of 0x9400..0x94FF
    std::uint32_t commandCount;
    SimCommand commands[COMMAND_LOG_SIZE];
    SimExchange exchangeLog[EXCHANGE_LOG_SIZE];
    std::uint8_t readBack[OFFSET_TABLE_SIZE];
    // The thread of the "UIPCMAIN" window, which serves every exchange: its CPU time is what
    // the clients cost FSUIPC.
    std::uint32_t fsuipcThreadId;
    std::uint32_t writeCount; // of writeLog, counted like the other logs
    SimWrite writeLog[WRITE_LOG_SIZE];
    // commands[n]'s arrival on the microsecond clock (sim_clock.h), written before it is
    // counted.
    std::uint64_t commandTimesUs[COMMAND_LOG_SIZE];
    // Hardware writes of 0x9400 and their fates; never cleared. Entry n of the log is at
    // [n % SIZE]; a fate changes once, from FATE_WAITING.
    std::uint32_t commandWrites;
    SimCommandWrite commandWriteLog[COMMAND_WRITE_LOG_SIZE];
};

// The counters are shared between processes without locks: stored with release order after
// the entries they count, loaded with acquire order.
inline void storeCounter(std::uint32_t& counter, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(counter).store(value, std::memory_order_release);
}
inline std::uint32_t loadCounter(const std::uint32_t& counter) {
    // A plain atomic load writes nothing, so a read-only view is fine.
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(counter))
        .load(std::memory_order_acquire);
}

} // namespace sim
