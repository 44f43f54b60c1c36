// The command offset 0x9400 under pressure, over both modes on the loop rig: a second
// client's command that lands while one is handled, and a write-back that fails.
#include "tests/connector737/loop737_rig.h"
#include "tests/connector747/loop747_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using looprig::B737;
using looprig::B747;
using looprig::Commands;
using looprig::reported;
using looprig::Rig;
using looprig::Statuses;

template <class Mode> class CommandOffset : public ::testing::Test {};
struct ModeName {
    template <class Mode> static std::string GetName(int) {
        return std::is_same_v<Mode, B737> ? "B737" : "B747";
    }
};
using Modes = ::testing::Types<B737, B747>;
TYPED_TEST_SUITE(CommandOffset, Modes, ModeName);

// A client command as it reaches the aircraft (value 0).
Commands ran(std::initializer_list<std::int64_t> commands) {
    Commands out;
    for (std::int64_t c : commands)
        out.emplace_back(c, 0);
    return out;
}

} // namespace

TYPED_TEST(CommandOffset, ACommandWrittenWhileOneIsHandledRunsOnceOnTheNextPass) {
    struct Case {
        const char* name;
        // Written by another client after each exchange FSUIPC serves, from the one that
        // reads 1234 on: between a pass's read and its write-back, then after the
        // write-back, and so on. -2: the client leaves the offset alone that time.
        std::vector<std::int16_t> meanwhile;
        Commands ran;
    };
    // clang-format off
    const Case cases[] = {
        {"another number",                 {2222},             ran({1234, 2222})},
        {"the same number: that press",    {1234},             ran({1234})},
        {"a negative number",              {-5},               ran({1234})},
        // The found one runs on the next pass beside the one that pass reads, whose
        // write-back finds the next: none is lost.
        {"a command after every exchange", {2222, 3333, 4444}, ran({1234, 2222, 3333, 4444})},
        // A pass that only ran the found one wrote nothing back: what comes next stays.
        {"after a pass with nothing read", {2222, -2, 3333},   ran({1234, 2222, 3333})},
    };
    // clang-format on
    using R = Rig<TypeParam>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.startEverything();
        rig.fsuipc->setS16(0x9400, -1);
        bool commandRead = false;
        std::size_t next = 0;
        rig.onPassExchange = [&](int count) {
            if (count == 3) rig.fsuipc->setS16(0x9400, 1234); // read by pass 4
            if (count == 4) commandRead = true;
            if (count >= 12) requestStop(R::connector());
        };
        rig.onServe = [&](std::uint8_t*) {
            if (!commandRead || next >= c.meanwhile.size()) return;
            const std::int16_t value = c.meanwhile[next++];
            if (value != -2) rig.fsuipc->setS16(0x9400, value);
        };
        rig.run();
        EXPECT_EQ(next, c.meanwhile.size());
        EXPECT_EQ(rig.commands(), c.ran);
        EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
        EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

TYPED_TEST(CommandOffset, AfterAFailedWriteBackTheSameNumberIsConsumedUnrunAndAnotherRuns) {
    struct Case {
        const char* name;
        std::int16_t next; // 0x9400 as the next good read finds it
        Commands ran;
    };
    const Case cases[] = {
        {"the same number still there", 1234, ran({1234})},
        {"another number", 5555, ran({1234, 5555})},
        {"nothing", -1, ran({1234})},
    };
    using R = Rig<TypeParam>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.startEverything();
        rig.fsuipc->setS16(0x9400, -1);
        bool failed = false;
        rig.onPassExchange = [&](int count) {
            if (count == 2) rig.fsuipc->setS16(0x9400, 1234); // read by pass 3
            // Pass 3 read the command: FSUIPC fails its write-back.
            if (count == 3) rig.fsuipc->mode = fakeos::PeerMode::ReplyZero;
            if (count >= 10) requestStop(R::connector());
        };
        rig.onServe = [&](std::uint8_t*) {
            // The exchange just answered 0 (it carried nothing) was the write-back.
            const bool answeredZero = rig.fsuipc->log.back().records.empty();
            if (rig.fsuipc->mode != fakeos::PeerMode::ReplyZero || !answeredZero || failed) return;
            failed = true;
            rig.fsuipc->mode = fakeos::PeerMode::Serve;
            EXPECT_EQ(rig.fsuipc->s16(0x9400), 1234); // the -1 did not land
            rig.fsuipc->setS16(0x9400, c.next);
        };
        rig.run();
        ASSERT_TRUE(failed);
        EXPECT_EQ(rig.commands(), c.ran);
        EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
        // The 737 ends the connection on any failed exchange; the 747 only on a failed read.
        const Statuses statuses =
            std::is_same_v<TypeParam, B737>
                ? Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_FSUIPC_NOT_OK),
                           reported(STATUS_INTERFACE_OK)}
                : Statuses{reported(STATUS_INTERFACE_OK)};
        EXPECT_EQ(rig.statusMessages(), statuses);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}
