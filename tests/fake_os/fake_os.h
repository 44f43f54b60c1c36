// The fake OS of the native tests: a complete in-process implementation of platform/os.h
// plus the controls a test uses to play the rest of the machine.
//
// - A virtual clock: sleepMs, waitEvent and the time-outs of sendMessageTimeout advance it
//   and return at once, so a 9 x 2.1 s failed exchange costs no real time.
// - Named mappings shared by name within the process, with the real "already exists" rule;
//   an area that the test created stays alive until the test closes it and the program
//   has released its handles and views.
// - Windows as objects with a handler, found by class.
// - An FSUIPC peer (FakeFsuipc): a "UIPCMAIN" window serving the request-buffer protocol
//   against a 64 KiB offset table, with a log of every exchange and failure modes.
// - Counters of live handles, views and atoms, so tests can prove nothing leaks.
//
// Single-threaded: the tests run the connector loop on the test's own thread.
#pragma once

#include "platform/os.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakeos {

// Back to a freshly booted machine: no windows, mappings, atoms or messages; clock at 0;
// all failure switches off; counters zero. Releases the FSUIPC peer too.
void reset();

// ---- clock ------------------------------------------------------------------------------
std::uint64_t now();            // virtual milliseconds since reset
void advance(std::uint64_t ms); // let time pass
// Called after every virtual wait (sleepMs, waitEvent that timed out, a time-out of
// sendMessageTimeout) with the clock already advanced; tests use it to act "meanwhile".
// An event that the hook signals counts as signalled during the wait: waitEvent then
// returns true (after the whole wait has passed on the clock).
void onWait(std::function<void(std::uint32_t ms)> hook);

// ---- windows ----------------------------------------------------------------------------
using Handler =
    std::function<os::LResult(std::uint32_t message, os::WParam first, os::LParam second)>;
// A destroyed window's handle names nothing from then on: isWindow is false for it, and posts
// and sends to it fail with os::WINDOW_GONE_ERROR, as on Windows.
os::Window createWindow(const std::string& className, Handler handler);
void destroyWindow(os::Window window);
bool windowExists(os::Window window);
// How often findWindow looked for the class since reset: a search of the desktop.
int windowSearches(const std::string& className);

struct PostedMessage {
    os::Window window;
    std::uint32_t message;
    os::WParam first;
    os::LParam second;
};
// Every successful postMessage since reset, in order (a failed one is not there).
const std::vector<PostedMessage>& posted();
void clearPosted();

struct CopyDataMessage {
    os::Window window;
    std::uintptr_t dataWord;
    std::vector<std::uint8_t> bytes;
};
// Every sendCopyData that reached an existing window, in order (the handler also runs, with
// message 0x004A, first parameter 0 and second parameter 0, and its answer is the reply).
const std::vector<CopyDataMessage>& copyData();
void clearCopyData();

// registerMessage gives the same number for the same name, from 0xC000 upward.
std::uint32_t registeredMessage(const std::string& name); // 0 when never registered

// ---- shared memory ----------------------------------------------------------------------
// An area created by the test, the way the aircraft creates its SDK areas. Returns the
// writable bytes; `size` bytes, zeroed.
std::uint8_t* createArea(const std::string& name, std::size_t size);
// The test's side lets go of the area; it disappears by name at once (openMappingReadOnly
// fails from now on), while views the program still holds stay readable until unmapped.
void closeArea(const std::string& name);
// The bytes of any live mapping by name (the program's own FSUIPC buffer included), or null.
std::uint8_t* mappingBytes(const std::string& name);

// ---- failure switches (each stays on until reset or switched off) -----------------------
struct Failures {
    bool registerMessage = false;    // registerMessage returns 0
    bool addGlobalAtom = false;      // addGlobalAtom returns 0
    bool createMapping = false;      // createMapping returns null
    bool mapView = false;            // mapView returns null
    int mapViewFailAfter = -1;       // >= 0: this many more mapView calls succeed, then fail
    std::uint32_t postLastError = 0; // last error reported by a sendMessageTimeout time-out
    // Not 0: postMessage and sendCopyData to an existing window fail with this last error,
    // as with a full message queue (ERROR_NOT_ENOUGH_QUOTA, 1816).
    std::uint32_t messageError = 0;
};
Failures& failures();

// ---- resource counters ------------------------------------------------------------------
struct LiveCounts {
    int handles = 0; // open mapping and event handles held by the program
    int views = 0;   // mapped views held by the program
    int atoms = 0;   // global atoms added and not deleted
    bool operator==(const LiveCounts&) const = default;
};
LiveCounts live();
// Releases of things the program did not hold (a second closeHandle, an unmapView of an
// unknown address, a deleteGlobalAtom of a missing atom) since reset.
int invalidReleases();

// ---- process ----------------------------------------------------------------------------
// The id that processId() reports; reset() restores the default, 0x2A4C.
void setProcessId(std::uint32_t id);
// The local time when the virtual clock reads 0; localTime() adds the clock to it, across
// midnight and month ends. reset() restores the default, 2026-01-01 00:00:00.000.
void setLocalTimeAtZero(const os::LocalTime& time);
// The name of a live global atom, or "" when there is none.
std::string atomName(std::uint16_t atom);

// ---- the FSUIPC peer --------------------------------------------------------------------
struct Record {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint64_t destination;      // reads only
    std::vector<std::uint8_t> data; // writes: the bytes written; reads: the bytes served
};
struct Exchange {
    std::uint64_t time;  // virtual clock when it was served
    std::uint32_t bytes; // bytes of the request, terminator included
    std::vector<Record> records;
};

enum class PeerMode {
    Serve,          // carry out every record, reply 1
    ReplyZero,      // carry out nothing, reply 0
    NoAnswer,       // every try times out after its 2000 ms
    HandshakeZeros, // serve, but 0x3304 and 0x3308 read as zeros
};

class FakeFsuipc {
  public:
    // Creates the "UIPCMAIN" window; the offset table starts zeroed with the handshake
    // words 0x19980005 at 0x3304 and 0xFADE0004 at 0x3308.
    FakeFsuipc();
    ~FakeFsuipc();
    FakeFsuipc(const FakeFsuipc&) = delete;
    FakeFsuipc& operator=(const FakeFsuipc&) = delete;

    PeerMode mode = PeerMode::Serve;

    // The 64 KiB offset table, as hardware clients see it.
    std::uint8_t table[0x10000] = {};
    void set(std::uint32_t offset, const void* bytes, std::uint32_t size);
    void setU8(std::uint32_t offset, std::uint8_t value);
    void setS16(std::uint32_t offset, std::int16_t value);
    std::uint8_t u8(std::uint32_t offset) const;
    std::int16_t s16(std::uint32_t offset) const;
    std::uint16_t u16(std::uint32_t offset) const;

    // Every exchange served (ReplyZero and NoAnswer ones are logged with empty records).
    std::vector<Exchange> log;

    // Called after each exchange has been served and logged, before the reply returns;
    // may change the request buffer (to scribble), the table, the mode, or destroy the peer.
    std::function<void(std::uint8_t* buffer)> afterServe;

    // The window disappears: later tries fail at once, as with a closed simulator.
    void vanish();
    os::Window window() const { return window_; }

  private:
    os::LResult serve(std::uint32_t message, os::WParam first, os::LParam second);
    os::Window window_ = nullptr;
    std::uint32_t ipcMessage_ = 0;
};

} // namespace fakeos
