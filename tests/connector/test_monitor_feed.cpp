// The monitor's feed: a fixed ring between the connector thread and the window that never
// blocks the producer, and the publication rule's hook, which records only real changes and
// only while the monitor is open.
#include "connector/monitor_feed.h"
#include "connector/publication.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class MonitorFeed : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeos::reset();
        resetMonitorFeed();
    }
    void TearDown() override { resetMonitorFeed(); }
};

MonitorRecord numbered(std::uint32_t n) {
    MonitorRecord record;
    record.kind = MonitorKind::Input;
    record.offset = n;
    return record;
}

TEST_F(MonitorFeed, RecordsComeOutInOrderAcrossTheRingsEndAndTheIndicesWrap) {
    // Both counters just before they wrap: the ring's slots and the counters wrap together.
    monitorFeed.head = monitorFeed.tail = 0xFFFFFFFFu - 100u;
    monitorOpenFeed();
    std::uint32_t next = 0, expected = 0;
    MonitorRecord record;
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t i = 0; i < MonitorFeedState::CAPACITY - 1; ++i)
            monitorPush(numbered(next++));
        EXPECT_EQ(monitorWaiting(), MonitorFeedState::CAPACITY - 1);
        while (monitorTake(record))
            ASSERT_EQ(record.offset, expected++);
    }
    EXPECT_EQ(expected, next);
    EXPECT_EQ(monitorFeed.dropped.load(), 0u);
}

TEST_F(MonitorFeed, AFullRingDropsAndCountsAndKeepsWhatItHolds) {
    monitorOpenFeed();
    for (std::uint32_t i = 0; i < MonitorFeedState::CAPACITY + 5; ++i)
        monitorPush(numbered(i));
    EXPECT_EQ(monitorWaiting(), MonitorFeedState::CAPACITY);
    EXPECT_EQ(monitorFeed.dropped.load(), 5u);
    MonitorRecord record;
    ASSERT_TRUE(monitorTake(record));
    EXPECT_EQ(record.offset, 0u); // the oldest is kept, the newest dropped
    monitorPush(numbered(99999));
    EXPECT_EQ(monitorFeed.dropped.load(), 5u); // room again
    for (std::uint32_t i = 1; i < MonitorFeedState::CAPACITY; ++i) {
        ASSERT_TRUE(monitorTake(record));
        ASSERT_EQ(record.offset, i);
    }
    ASSERT_TRUE(monitorTake(record));
    EXPECT_EQ(record.offset, 99999u);
    EXPECT_FALSE(monitorTake(record));
}

TEST_F(MonitorFeed, TheProducerNeverWaitsForTheConsumer) {
    // A producer thread pushes far more than the ring holds while the consumer takes what it
    // can: everything pushed is either taken, in order, or counted as dropped.
    monitorOpenFeed();
    constexpr std::uint32_t PUSHED = 200000;
    std::thread producer([] {
        for (std::uint32_t i = 0; i < PUSHED; ++i)
            monitorPush(numbered(i));
    });
    std::uint32_t taken = 0, last = 0;
    bool ordered = true;
    MonitorRecord record;
    for (;;) {
        const bool done = monitorFeed.head.load() - monitorFeed.tail.load() == 0 &&
                          monitorFeed.head.load() + monitorFeed.dropped.load() == PUSHED;
        if (monitorTake(record)) {
            ordered = ordered && (taken == 0 || record.offset > last);
            last = record.offset;
            ++taken;
        } else if (done) {
            break;
        }
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(taken + monitorFeed.dropped.load(), PUSHED);
}

TEST_F(MonitorFeed, PublishedChangesAreRecordedOnlyWhileOpenAndOnlyWhenTheBytesChange) {
    ShadowS32 shadow;
    publishIfChanged(0x9402, 1, 5, shadow);
    EXPECT_EQ(monitorWaiting(), 0u); // closed: nothing

    monitorOpenFeed();
    fakeos::advance(1234);
    publishIfChanged(0x9402, 1, 7, shadow);
    shadow.unknown = true;
    publishIfChanged(0x9402, 1, 7, shadow);       // offered again after a connect: no change
    publishIfChanged(0x9402, 1, 7 + 256, shadow); // the same low byte: no change either
    ShadowF64 value;
    value.value = -7.9;
    publishIfChanged(0x9480, 2, -7.2, value); // -7 both times
    publishIfChanged(0x9480, 2, 25.05, value, 10.0);

    MonitorRecord record;
    ASSERT_TRUE(monitorTake(record));
    EXPECT_EQ(record.kind, MonitorKind::Change);
    EXPECT_EQ(record.offset, 0x9402u);
    EXPECT_EQ(record.before, 5);
    EXPECT_EQ(record.after, 7);
    EXPECT_EQ(record.tickMs, 1234u);
    ASSERT_TRUE(monitorTake(record));
    EXPECT_EQ(record.offset, 0x9480u);
    EXPECT_EQ(record.before, 0xFFB8); // -7.2 x 10, as the two bytes written
    EXPECT_EQ(record.after, 250);
    EXPECT_TRUE(record.hasRaw);
    EXPECT_EQ(record.rawBefore, -7.2);
    EXPECT_EQ(record.rawAfter, 25.05);
    EXPECT_FALSE(monitorTake(record));
    EXPECT_EQ(monitorFeed.lastChangeTick.load(), 1234u);

    // Closed again, then opened: what the ring still held is forgotten.
    monitorPush(numbered(1));
    monitorCloseFeed();
    publishIfChanged(0x9402, 1, 9, shadow);
    monitorOpenFeed();
    EXPECT_EQ(monitorWaiting(), 0u);
}

} // namespace
