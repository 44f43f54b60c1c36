// The 747 connector end to end: Velmora.exe with Plane = 747 under Wine, against the stand-in
// playing FSUIPC and the iFly 747-400 in another process. The alpha-stage notice is closed
// first, as a user must; then the tests watch the status lines, the indicator offsets, the
// commands that reach the simulator window and a lost FSUIPC.
#include "velmora_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::FieldType;
using sim::AREA_737;
using sim::AREA_737_2;
using sim::AREA_744;
using sim::AREA_744_2;
using sim::FsuipcMode;

// The 747 mode shows its notice first; the connector starts once a user closes it.
const e2e::Plane PLANE{"747", e2e::SETTINGS_747,
                       "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!",
                       &winetest::Sim::openAircraft747};

// ---- the first report of a connect ---------------------------------------------------------

TEST(Connect747, FirstReportNamesWhatIsMissingAndExitIsCleanInEachState) {
    struct Case {
        const char* name;
        FsuipcMode fsuipc;
        std::uint32_t areas; // bit n: stand-in area n open, zeroed
        std::int32_t readyFlag;
        const char* line;
    };
    constexpr std::uint32_t B737 = 1u << AREA_737 | 1u << AREA_737_2;
    constexpr std::uint32_t B747 = 1u << AREA_744 | 1u << AREA_744_2;
    // clang-format off
    const Case cases[] = {
        {"no FSUIPC window",              FsuipcMode::Vanish, B747,             1, e2e::LINE_FSUIPC_NOT_OK},
        {"a 737 loaded, not the 747",     FsuipcMode::Serve,  B737,             1, e2e::LINE_SDK_NOT_OK},
        {"only the 747's SDK area",       FsuipcMode::Serve,  1u << AREA_744,   1, e2e::LINE_CDU_SDK_NOT_OK},
        {"747 areas, ready flag 0",       FsuipcMode::Serve,  B747,             0, e2e::LINE_IFLY_NOT_OK},
        {"everything ready",              FsuipcMode::Serve,  B747,             1, e2e::LINE_INTERFACE_OK},
    };
    // clang-format on
    winetest::Sim sim;
    ASSERT_TRUE(sim.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(e2e::setFsuipcModeAndWait(sim, c.fsuipc));
        for (std::uint32_t area = 0; area < sim::AREA_COUNT; ++area) {
            ASSERT_TRUE(sim.closeArea(static_cast<sim::SimArea>(area)));
            if (c.areas & (1u << area)) {
                ASSERT_TRUE(sim.openArea(static_cast<sim::SimArea>(area)));
            }
        }
        // The ready flags of whichever SDK2 areas are open.
        sim.setS32(AREA_737_2, 0x1A70, c.readyFlag);
        sim.setS32(AREA_744_2, 0x27A8, c.readyFlag);

        ASSERT_NO_FATAL_FAILURE(e2e::expectFirstReportAndCleanExit(PLANE, c.line, c.name));
    }
}

// ---- connected ---------------------------------------------------------------------------

// Expected bytes worked out by hand from the fields, not taken from the program.
// clang-format off
const e2e::Field AIRCRAFT[] = {
    {AREA_744,   0x0E0,  FieldType::S32, 1},
    {AREA_744,   0x108,  FieldType::S32, 1},
    {AREA_744,   0x10C,  FieldType::S32, 3},
    {AREA_744,   0x1B8,  FieldType::S32, -2},
    {AREA_744,   0x774,  FieldType::S32, 2},
    {AREA_744_2, 0x276C, FieldType::S32, 1},
};
const e2e::Published PUBLISHED[] = {
    {0x9402, 1, 0x21, "SDK744+0x0E0 at bit 0, SDK744+0x108 at bit 5"},
    {0x9403, 1, 0x03, "SDK744+0x10C = 3 fills its two-bit slot"},
    {0x9407, 1, 0xC0, "D(-2) = -1 at bit 6: -64"},
    {0x9410, 1, 0x20, "D(2) = 1 at bit 5"},
    {0x9421, 1, 0x08, "SDK744_2+0x276C at bit 3"},
};
// clang-format on

// One pass: the indicator writes and the read of the command offset.
constexpr std::uint32_t READS_PER_PASS = 1;
constexpr std::uint32_t WRITES_OF_THE_WHOLE_MAP = 32;

void expectPublished(winetest::Sim& sim) {
    e2e::expectOffsets(sim, PUBLISHED);
}

class Connected747 : public e2e::ConnectedTest {
  protected:
    // The handshake, the first pass with the write-back of the command 0 it finds, and the
    // next passes. The connector starts only once the notice is closed.
    void SetUp() override { connect(PLANE, AIRCRAFT, 5); }
};

TEST_F(Connected747, PublishesTheLightsAndTheirChanges) {
    expectPublished(sim);

    // Pass 1 wrote all 32 indicator bytes along with its read; its command 0 took a second
    // exchange, the write-back (0x9400 read, then -1 written); pass 2, with nothing changed,
    // only read.
    ASSERT_NO_FATAL_FAILURE(
        e2e::expectWholeMapThenNothing(startExchanges, READS_PER_PASS, WRITES_OF_THE_WHOLE_MAP));

    ASSERT_TRUE(sim.setS32(AREA_744, 0x0E4, 1));
    EXPECT_EQ(e2e::waitOffset(sim, 0x9402, 1, 0x23), 0x23u) << "SDK744+0x0E4 joins bit 1";
    ASSERT_TRUE(sim.setS32(AREA_744, 0x0E0, 256));
    EXPECT_EQ(e2e::waitOffset(sim, 0x9402, 1, 0x22), 0x22u) << "256 at bit 0 carries out";

    const std::vector<std::string> lines = velmora.lines();
    EXPECT_EQ(lines.size(), e2e::START_UP_LINES + 1) << e2e::describe(lines);
}

TEST_F(Connected747, SendsCommandsAsCopyDataAndWritesIdleBack) {
    // The command offset held 0 when the connector first read it: command 0, once. The send
    // is synchronous, so it has arrived when -1 is back in the offset.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::commandsFrom(sim, 0), std::vector<std::string>{"copydata 0 0 0"});

    // clang-format off
    const e2e::CommandStep steps[] = {
        {1234, "copydata 1234 0 0", 0xFFFF},
        {-2,   nullptr,             0xFFFE},  // negative: ignored, left in the offset
        {1234, "copydata 1234 0 0", 0xFFFF},  // the same command again runs again
        {1297, "copydata 1297 0 0", 0xFFFF},  // no selector of the program's own in this mode
    };
    // clang-format on
    e2e::expectCommandSteps(sim, steps);
}

TEST_F(Connected747, ACommandWrittenWhileOneIsHandledReachesTheAircraftToo) {
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    ASSERT_EQ(e2e::commandsFrom(sim, 0), std::vector<std::string>{"copydata 0 0 0"});

    // A second FSUIPC client writes 2222 just before FSUIPC serves Velmora's write-back of
    // 1234: after Velmora read 1234 and before its -1.
    const std::int16_t second = 2222;
    ASSERT_TRUE(sim.writeAtNextWriteBack(0x9400, &second, sizeof second));
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1234));
    EXPECT_EQ(e2e::waitCommandsFrom(sim, 1, 2),
              (std::vector<std::string>{"copydata 1234 0 0", "copydata 2222 0 0"}));
    // Each once: a few more passes bring nothing.
    ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 5));
    EXPECT_EQ(sim.commandCount(), 3u);
    EXPECT_EQ(sim.read<std::uint16_t>(0x9400), 0xFFFFu);
}

TEST_F(Connected747, ReportsALostFsuipcAndRewritesTheLightsWhenItComesBack) {
    expectPublished(sim);
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);

    const std::size_t lostLine = e2e::START_UP_LINES + 1;
    ASSERT_NO_FATAL_FAILURE(e2e::loseFsuipc(sim, velmora, PLANE, lostLine));

    // A restarted FSUIPC knows nothing of the lights.
    std::vector<sim::SimExchange> log;
    ASSERT_NO_FATAL_FAILURE(e2e::restartFsuipc(sim, velmora, PLANE, 0x20, lostLine + 1, log));
    expectPublished(sim);
    ASSERT_NO_FATAL_FAILURE(
        e2e::expectWholeMapThenNothing(log, READS_PER_PASS, WRITES_OF_THE_WHOLE_MAP));
    // 0x9400 held -1 throughout: nothing was sent after the reconnect.
    EXPECT_EQ(sim.commandCount(), 0u);
}

// The next command arrives once, at the window there is now.
void expectTheNextCommandOnce(winetest::Sim& sim) {
    const std::size_t first = sim.commandCount();
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1234));
    // The send is synchronous: it has arrived when -1 is back in the offset.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::commandsFrom(sim, first), std::vector<std::string>{"copydata 1234 0 0"});
    ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 3));
    EXPECT_EQ(e2e::commandsFrom(sim, first), std::vector<std::string>{"copydata 1234 0 0"});
}

TEST_F(Connected747, AReplacedSimulatorWindowGetsTheNextCommandOnce) {
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    ASSERT_TRUE(e2e::replaceSimWindow(sim));
    ASSERT_NO_FATAL_FAILURE(expectTheNextCommandOnce(sim));
    // FSUIPC stayed: no reconnect was needed.
    const std::vector<std::string> lines = velmora.lines();
    EXPECT_EQ(lines.size(), e2e::START_UP_LINES + 1) << e2e::describe(lines);
    EXPECT_EQ(velmora.statusBar(), e2e::LINE_INTERFACE_OK);
}

TEST_F(Connected747, AfterTheWholeSimulatorRestartedTheNextCommandReachesItOnce) {
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    ASSERT_NO_FATAL_FAILURE(e2e::restartSimulator(sim, velmora, PLANE, e2e::START_UP_LINES + 1));
    // The restarted FSUIPC's 0x9400 held 0: command 0, as on any first pass.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::commandsFrom(sim, 0), std::vector<std::string>{"copydata 0 0 0"});
    ASSERT_NO_FATAL_FAILURE(expectTheNextCommandOnce(sim));
}

TEST_F(Connected747, EndsPromptlyWhenClosedWhileConnected) {
    expectPublished(sim);
    ASSERT_NO_FATAL_FAILURE(e2e::closeAndExpectCleanExit(velmora, "747, connected"));
}

} // namespace
