// Nothing is allocated after start-up: thousands of passes of each connector, with every
// value, input and command changing, and passes that end the connection, run under a
// counter of every operator new in the process (tests/support/allocation_counter.h), which
// must stay at zero; with the monitor closed and open (its feed takes every change and
// command, and a full feed drops them).
#include "benchmarks/pass_rig.h"
#include "connector/command_offset.h"
#include "connector/monitor_feed.h"
#include "connector/status.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using allocations::startCounting;
using allocations::stopCounting;
using passrig::PassRig;
using passrig::Plane;

// A counter that missed allocations would let every test below pass.
TEST(AllocationCounter, SeesAnAllocation) {
    static std::string* volatile escaped = nullptr;
    startCounting();
    escaped = new std::string(100, 'x');
    const std::uint64_t seen = stopCounting();
    delete escaped;
    EXPECT_GE(seen, 1u);
}

struct Mode {
    const char* name;
    Plane plane;
    std::uint32_t fullRequestBytes; // a pass in which every published value changed
    std::size_t commandsPerBusyPass;
    bool monitor; // the monitor open: its feed gets every change and command
};

// 737: 145 write records (46 indicator bytes and 53 one-byte values of 13 bytes, 32 display
// numbers and 14 two-byte values of 14) and the 23 reads (22 + 22 x 21) make 2,415 bytes,
// and the terminator 4 more; the command and each of the 22 inputs, moved one detent, post
// one command each. 747: 32 one-byte writes of 13 bytes, the 22-byte read of 0x9400 and the
// terminator; the command is the only one sent.
const Mode MODES[] = {
    {"737", Plane::B737, 2415 + 4, 1 + 22, false},
    {"747", Plane::B747, 32 * 13 + 22 + 4, 1, false},
    {"737MonitorOpen", Plane::B737, 2415 + 4, 1 + 22, true},
    {"747MonitorOpen", Plane::B747, 32 * 13 + 22 + 4, 1, true},
};

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}

class PassAllocations : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override {
        resetMonitorFeed();
        if (GetParam().monitor) monitorOpenFeed();
    }
    void TearDown() override { resetMonitorFeed(); }

    // The window's side, now and then: between two looks the feed fills up and drops.
    static void drainNowAndThen(int pass, std::uint32_t& taken) {
        if (pass % 256 != 0) return;
        MonitorRecord record;
        while (monitorTake(record))
            ++taken;
    }
};

TEST_P(PassAllocations, BusyAndIdlePassesAllocateNothing) {
    const Mode& m = GetParam();
    PassRig rig(m.plane);
    ASSERT_TRUE(rig.connected());

    // What the counted passes do: a busy pass writes the whole map, reads the command,
    // sends it and writes -1 back in a second exchange.
    for (int i = 0; i < 2; ++i) {
        PassRig::forgetCommands();
        rig.peer.startCounting();
        rig.prepare(true);
        rig.pass();
        ASSERT_TRUE(rig.connected());
        EXPECT_EQ(rig.peer.firstRequestBytes, m.fullRequestBytes);
        EXPECT_EQ(rig.peer.exchanges, 2u);
        EXPECT_EQ(PassRig::commandsSeen(), m.commandsPerBusyPass);
        EXPECT_EQ(rig.peer.s16(0x9400), COMMAND_IDLE);
    }
    PassRig::forgetCommands();
    // The fake OS keeps a copy of every command it delivers, which allocates. Sent to a
    // window that has gone, a command costs the program exactly the same and the fake
    // nothing.
    rig.closeSimWindow();

    constexpr int PASSES = 6000;
    int busyPasses = 0;
    bool stayedConnected = true;
    std::uint32_t taken = 0;
    rig.peer.startCounting();
    startCounting();
    for (int i = 0; i < PASSES; ++i) {
        const bool busy = i % 4 != 3;
        busyPasses += busy ? 1 : 0;
        rig.prepare(busy);
        rig.pass();
        stayedConnected = stayedConnected && rig.connected();
        drainNowAndThen(i, taken);
    }
    const std::uint64_t allocated = stopCounting();

    EXPECT_EQ(allocated, 0u) << "allocations in " << PASSES << " passes";
    EXPECT_TRUE(stayedConnected);
    if (m.monitor) {
        EXPECT_GT(taken, static_cast<std::uint32_t>(busyPasses)); // the feed got the changes
        EXPECT_GT(monitorFeed.dropped.load(), 0u);                // and was full between looks
    } else {
        EXPECT_EQ(taken + monitorWaiting() + monitorFeed.dropped.load(), 0u);
    }
    // Busy passes make two exchanges, idle ones one: the passes really ran.
    EXPECT_EQ(rig.peer.exchanges,
              static_cast<std::uint32_t>(busyPasses * 2 + (PASSES - busyPasses)));
}

TEST_P(PassAllocations, PassesThatEndTheConnectionAllocateNothing) {
    const Mode& m = GetParam();
    PassRig rig(m.plane);
    ASSERT_TRUE(rig.connected());
    rig.closeSimWindow();

    constexpr int PASSES = 1000;
    int endedAsExpected = 0;
    const std::uint32_t reportsBefore = rig.reports;
    startCounting();
    for (int i = 0; i < PASSES; ++i) {
        // Alternately FSUIPC answers 0 and the aircraft says its data are not valid.
        const bool badReply = i % 2 == 0;
        rig.restoreStatus();
        rig.peer.replyZero = badReply;
        rig.setReady(badReply ? 1 : 0);
        rig.prepare(true);
        rig.pass();
        const std::int32_t expected = badReply ? STATUS_FSUIPC_NOT_OK : STATUS_IFLY_NOT_OK;
        endedAsExpected += rig.connector.status == expected ? 1 : 0;
    }
    const std::uint64_t allocated = stopCounting();

    EXPECT_EQ(allocated, 0u) << "allocations in " << PASSES << " passes";
    EXPECT_EQ(endedAsExpected, PASSES);
    EXPECT_EQ(rig.reports - reportsBefore, static_cast<std::uint32_t>(PASSES));
}

INSTANTIATE_TEST_SUITE_P(Connectors, PassAllocations, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string("Plane") + info.param.name;
                         });

} // namespace
