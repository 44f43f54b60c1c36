/*
 * Carries monitor records from a producing thread to a consuming one through a ring indexed by two
 * free-running counters. The hooks build a record and hand it to monitorPush, which writes the
 * slot and then advances head; monitorTake copies the slot and then advances tail. That order
 * matters, because each counter hands slots to the other thread. monitorInput also leaves behind
 * the source that later monitorCommand calls copy into their records.
 */
#include "connector/monitor_feed.h"

#include "platform/os.h"

#include <memory>

MonitorFeedState monitorFeed;

void resetMonitorFeed() {
    // Rebuilding in place keeps the object's address, but no other thread may be using the feed
    // meanwhile.
    std::destroy_at(&monitorFeed);
    std::construct_at(&monitorFeed);
}

void monitorPush(MonitorRecord record) {
    const std::uint32_t head = monitorFeed.head.load(std::memory_order_relaxed);
    const std::uint32_t tail = monitorFeed.tail.load(std::memory_order_acquire);
    // Unsigned subtraction survives the counters' wrap: head 2 and tail 0xFFFFFFFF give 3 waiting.
    if (head - tail >= MonitorFeedState::CAPACITY) {
        monitorCount(monitorFeed.dropped);
        return;
    }
    record.tickMs = os::tickMs();
    monitorFeed.records[head & (MonitorFeedState::CAPACITY - 1)] = record;
    // Release makes the finished record visible to a consumer that acquires this head; storing it
    // earlier would expose a half-written slot.
    monitorFeed.head.store(head + 1u, std::memory_order_release);
}

namespace {

std::uint32_t lowBytes(std::int32_t value, std::uint32_t size) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Size 4 skips the mask, since shifting a 32-bit value by 32 is undefined. For size 1, 0x1FF
    // becomes 0xFF.
    return size >= 4 ? bits : bits & ((1u << (8u * size)) - 1u);
}

MonitorRecord changeRecord(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                           std::int32_t after) {
    MonitorRecord record;
    record.kind = MonitorKind::Change;
    record.size = static_cast<std::uint8_t>(size);
    record.offset = offset;
    record.before = static_cast<std::int32_t>(lowBytes(before, size));
    record.after = static_cast<std::int32_t>(lowBytes(after, size));
    return record;
}

} // namespace

void monitorChange(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                   std::int32_t after) {
    if (lowBytes(before, size) == lowBytes(after, size)) return;
    // Set ahead of the push, so a change counts here even if the full ring drops its record.
    monitorFeed.lastChangeTick.store(os::tickMs(), std::memory_order_relaxed);
    monitorPush(changeRecord(offset, size, before, after));
}

void monitorChangeF64(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                      std::int32_t after, double rawBefore, double rawAfter) {
    // Raw values alone make no record: 1.2 to 1.4 with factor 1 is 1 both times.
    if (lowBytes(before, size) == lowBytes(after, size)) return;
    MonitorRecord record = changeRecord(offset, size, before, after);
    record.hasRaw = true;
    record.rawBefore = rawBefore;
    record.rawAfter = rawAfter;
    monitorFeed.lastChangeTick.store(os::tickMs(), std::memory_order_relaxed);
    monitorPush(record);
}

void monitorInput(std::uint32_t offset, std::int32_t before, std::int32_t after) {
    MonitorRecord record;
    record.kind = MonitorKind::Input;
    record.offset = offset;
    record.before = before;
    record.after = after;
    monitorPush(record);
    // Stored even when the push was dropped, so following commands still name this input.
    monitorFeed.commandSource = offset;
    monitorFeed.commandSourceValue = after;
}

void monitorCommand(std::int32_t command, std::int32_t value, std::int32_t value2, CommandWay way,
                    bool delivered) {
    MonitorRecord record;
    record.kind = MonitorKind::Command;
    record.offset = monitorFeed.commandSource;
    record.before = monitorFeed.commandSourceValue;
    record.after = command;
    record.value = value;
    record.value2 = value2;
    record.way = way;
    record.delivered = delivered;
    monitorPush(record);
}

void monitorOpenFeed() {
    // Only the consumer may call this, as it moves tail; skipping to head before opening discards
    // leftovers without losing new records.
    monitorFeed.tail.store(monitorFeed.head.load(std::memory_order_acquire),
                           std::memory_order_release);
    monitorFeed.open.store(true, std::memory_order_relaxed);
}

void monitorCloseFeed() {
    monitorFeed.open.store(false, std::memory_order_relaxed);
}

bool monitorTake(MonitorRecord& record) {
    const std::uint32_t tail = monitorFeed.tail.load(std::memory_order_relaxed);
    const std::uint32_t head = monitorFeed.head.load(std::memory_order_acquire);
    if (head == tail) return false;
    record = monitorFeed.records[tail & (MonitorFeedState::CAPACITY - 1)];
    // Advanced after the copy, because the producer may overwrite the slot from here on.
    monitorFeed.tail.store(tail + 1u, std::memory_order_release);
    return true;
}

std::uint32_t monitorWaiting() {
    return monitorFeed.head.load(std::memory_order_acquire) -
           monitorFeed.tail.load(std::memory_order_relaxed);
}
