// The monitor's feed: what the connector thread publishes, reads from the hardware and sends
// to the aircraft, handed to the monitor window on the user-interface thread.
//
// One fixed ring of plain records, one producer (the connector thread) and one consumer (the
// window's timer): no lock, no allocation, no window message per record. While the monitor
// is closed every hook is a single load of `open` and a branch. A record that finds the ring
// full is dropped and counted; the producer never waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum class MonitorKind : std::uint8_t {
    Change,  // a published offset changed
    Input,   // an input byte that the hardware writes changed
    Command, // a command went to the aircraft
};

// NotSent: a translated command that had nothing to send (a selector at its end position),
// listed all the same, so that a press that changes nothing still shows it arrived.
enum class CommandWay : std::uint8_t { Posted, CopyData, NotSent };

struct MonitorRecord {
    std::uint64_t tickMs = 0; // os::tickMs() when it happened
    MonitorKind kind = MonitorKind::Change;
    std::uint8_t size = 0; // Change: the bytes written, 1 or 2
    CommandWay way = CommandWay::Posted;
    bool delivered = false;   // Command: the system took the post or the send
    bool hasRaw = false;      // Change: an F64 field, rawBefore and rawAfter hold it
    std::uint32_t offset = 0; // Change, Input: the offset; Command: where it came from
    std::int32_t before = 0;  // Change, Input: the value before; Command: the source's value
    std::int32_t after = 0;   // Change, Input: the value after; Command: the command number
    std::int32_t value = 0;   // Command: the value sent (the 747's first)
    std::int32_t value2 = 0;  // Command: the 747's second value
    double rawBefore = 0.0;
    double rawAfter = 0.0;
};

struct MonitorFeedState {
    static constexpr std::uint32_t CAPACITY = 4096; // records; a power of two
    static_assert((CAPACITY & (CAPACITY - 1)) == 0, "the ring's indices wrap by masking");

    // Set by the window while it shows the feed; the producer's only test.
    std::atomic<bool> open{false};
    // Records written and records taken, counted for ever (wrapping): head - tail are waiting.
    // Each on a cache line of its own, so that the two threads do not take it from each other.
    alignas(64) std::atomic<std::uint32_t> head{0}; // the producer's
    alignas(64) std::atomic<std::uint32_t> tail{0}; // the consumer's
    std::atomic<std::uint32_t> dropped{0};
    MonitorRecord records[CAPACITY] = {};

    // For the status line; each is written by the connector thread only.
    std::atomic<std::int32_t> status{0};    // the last status reported (0: none yet)
    std::atomic<std::uint32_t> connects{0}; // connects that found everything ready
    std::atomic<std::uint32_t> passes{0};   // passes run while open
    std::atomic<std::uint32_t> failedExchanges{0};
    std::atomic<std::uint64_t> lastChangeTick{0}; // 0: no change seen while open

    // The command being forwarded now and where it came from (connector thread only):
    // 0x9400 and the number found there, or an input offset and its byte.
    std::uint32_t commandSource = 0;
    std::int32_t commandSourceValue = 0;
};
extern MonitorFeedState monitorFeed;

// Back to the state of a process that has just started. For tests.
void resetMonitorFeed();

inline bool monitorOpen() {
    return monitorFeed.open.load(std::memory_order_relaxed);
}

// ---- the producer's side (the connector thread) -----------------------------------------
// The hooks below are called only while monitorOpen().

// Appends a record stamped with the time now; a full ring drops it and counts it.
void monitorPush(MonitorRecord record);

// A published offset whose written bytes went from `before` to `after` (only their low `size`
// bytes count: an offer of the bytes it already held is no change).
void monitorChange(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                   std::int32_t after);
// The same for an F64 field, with the field's values before and after.
void monitorChangeF64(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                      std::int32_t after, double rawBefore, double rawAfter);
// An input byte that moved; the commands it causes come from it.
void monitorInput(std::uint32_t offset, std::int32_t before, std::int32_t after);
// A command sent to the aircraft, from the source set last. For NotSent, `command` is the
// command read and `value` the selector position it found.
void monitorCommand(std::int32_t command, std::int32_t value, std::int32_t value2, CommandWay way,
                    bool delivered);

// The source of the commands that follow.
inline void monitorCommandSource(std::uint32_t offset, std::int32_t value) {
    if (!monitorOpen()) return;
    monitorFeed.commandSource = offset;
    monitorFeed.commandSourceValue = value;
}

// One more of a single writer's counters, without a locked instruction.
inline void monitorCount(std::atomic<std::uint32_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
}

inline void monitorPass() {
    if (monitorOpen()) monitorCount(monitorFeed.passes);
}

// ---- the consumer's side (the window) -----------------------------------------------------

// Opens the feed: what the ring still held from an earlier opening is forgotten.
void monitorOpenFeed();
void monitorCloseFeed();
// Takes the oldest waiting record; false when none waits.
bool monitorTake(MonitorRecord& record);
// Records waiting now.
std::uint32_t monitorWaiting();
