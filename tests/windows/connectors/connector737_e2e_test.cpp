// The 737 connector end to end: Velmora.exe with Plane = 737 under Wine, against the stand-in
// playing FSUIPC and the iFly 737NG in another process. The tests set aircraft fields and
// FSUIPC offsets from outside, as the aircraft and cockpit hardware would, and watch what
// reaches the offsets, the simulator window and the program's own window.
#include "velmora_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using e2e::FieldType;
using e2e::WAIT_MS;
using sim::AREA_737;
using sim::AREA_737_2;
using sim::FsuipcMode;

const e2e::Plane PLANE{"737", e2e::SETTINGS_737, nullptr, &winetest::Sim::openAircraft737};

// The aircraft every connected test flies. Expected offsets below are worked out by hand from
// these fields, not taken from the program.
// clang-format off
const e2e::Field AIRCRAFT[] = {
    // lights
    {AREA_737,   0x018, FieldType::S32, 1},
    {AREA_737,   0x060, FieldType::S32, 1},
    {AREA_737_2, 0x1A64, FieldType::S32, 1},
    {AREA_737,   0x6F8, FieldType::S32, 3},
    {AREA_737,   0x6FC, FieldType::S32, 1},
    {AREA_737,   0x9B4, FieldType::S32, 5},
    {AREA_737,   0x9F0, FieldType::S32, 3},
    {AREA_737,   0xC10, FieldType::S32, 300},
    {AREA_737,   0xC7C, FieldType::S32, 1},
    // display digits
    {AREA_737,   0x08C, FieldType::S32, 1}, {AREA_737, 0x090, FieldType::S32, 2},
    {AREA_737,   0x094, FieldType::S32, 3}, {AREA_737, 0x098, FieldType::S32, 4},
    {AREA_737,   0x09C, FieldType::S32, 5},
    {AREA_737,   0x0A4, FieldType::S32, 8}, {AREA_737, 0x0A8, FieldType::S32, 8},
    {AREA_737,   0x0AC, FieldType::S32, 8}, {AREA_737, 0x0B0, FieldType::S32, 8},
    {AREA_737,   0x0B4, FieldType::S32, 8},
    {AREA_737,   0x1C0, FieldType::S32, 10}, {AREA_737, 0x1C4, FieldType::S32, 7},
    {AREA_737,   0x1C8, FieldType::S32, 8},
    {AREA_737,   0x1E0, FieldType::S32, 3}, {AREA_737, 0x1E4, FieldType::S32, 5},
    {AREA_737,   0x4D8, FieldType::S32, 11}, {AREA_737, 0x4DC, FieldType::S32, 1},
    {AREA_737,   0x4E0, FieldType::S32, 5},
    {AREA_737,   0x9A0, FieldType::S32, 5}, {AREA_737, 0x9A4, FieldType::S32, 4},
    {AREA_737,   0x9A8, FieldType::S32, 3}, {AREA_737, 0x9AC, FieldType::S32, 2},
    {AREA_737,   0x9B0, FieldType::S32, 1},
    // values
    {AREA_737,   0xFAC, FieldType::S32, 0x1234},
    {AREA_737,   0xF88, FieldType::F64, 0.0125},
    {AREA_737,   0xF90, FieldType::F64, -0.0015},
    {AREA_737,   0x100, FieldType::F64, 3276.8},
    {AREA_737,   0x008, FieldType::F64, -7.9},
    {AREA_737,   0x1BC, FieldType::S32, 7},
    // the three-position selector the aircraft reports, read by command 637
    {AREA_737,   0x7BC, FieldType::S32, 1},
};

const e2e::Published PUBLISHED[] = {
    {0x9402, 1, 0x81,   "SDK+0x018 at bit 0, SDK+0x060 at bit 7"},
    {0x9427, 1, 0x80,   "SDK2+0x1A64 at bit 7"},
    {0x9415, 1, 0x0C,   "T(3) = 4 at bits 0-2, SDK+0x6FC at bit 3"},
    {0x948F, 1, 0x35,   "SDK+0x9B4 low nibble, SDK+0x9F0 high nibble"},
    {0x941F, 1, 0x2C,   "SDK+0xC10 = 300, low byte"},
    {0x9422, 1, 0x04,   "SDK+0xC7C at bit 2"},
    {0x948E, 1, 0x02,   "N(SDK+0x1F4 = 0) at bit 1"},
    {0x9430, 2, 12345,  "digits 1 2 3 4 5"},
    {0x9432, 2, 0xFFFE, "88888 shown as all eights"},
    {0x9436, 2, 78,     "blank 7 8"},
    {0x943A, 2, 35000,  "digits 3 5 0 0 0"},
    {0x9448, 2, 0xFFF1, "minus sign, digits 1 5"},
    {0x945A, 2, 12345,  "units first: 5 4 3 2 1"},
    {0x9472, 1, 0x34,   "SDK+0xFAC = 0x1234, low byte"},
    {0x9477, 2, 12,     "0.0125 x 1000 truncated"},
    {0x9479, 2, 0xFFFF, "-0.0015 x 1000 truncated to -1"},
    {0x948A, 2, 0x8000, "3276.8 x 10 wraps to -32768"},
    {0x9480, 2, 0xFFF9, "-7.9 truncated to -7"},
    {0x947C, 1, 0x01,   "SDK+0xC7C whole"},
    {0x942B, 1, 0x07,   "SDK+0x1BC"},
};
// clang-format on

// One pass reads the command offset and the 22 input offsets.
constexpr std::uint32_t READS_PER_PASS = 23;
// A pass right after a connect writes the whole map: 46 indicator bytes, 32 display numbers
// and 67 values.
constexpr std::uint32_t WRITES_OF_THE_WHOLE_MAP = 145;

void expectPublished(winetest::Sim& sim) {
    e2e::expectOffsets(sim, PUBLISHED);
}

// ---- the first report of a connect ---------------------------------------------------------

TEST(Connect737, FirstReportNamesWhatIsMissingAndExitIsCleanInEachState) {
    struct Case {
        const char* name;
        FsuipcMode fsuipc;
        bool sdkArea;
        bool sdk2Area;
        std::int32_t readyFlag;
        const char* line;
    };
    // clang-format off
    const Case cases[] = {
        {"no FSUIPC window",          FsuipcMode::Vanish, true,  true,  1, e2e::LINE_FSUIPC_NOT_OK},
        {"no aircraft areas",         FsuipcMode::Serve,  false, false, 1, e2e::LINE_SDK_NOT_OK},
        {"only the SDK area",         FsuipcMode::Serve,  true,  false, 1, e2e::LINE_CDU_SDK_NOT_OK},
        {"areas, ready flag 0",       FsuipcMode::Serve,  true,  true,  0, e2e::LINE_IFLY_NOT_OK},
        {"areas, ready flag 2",       FsuipcMode::Serve,  true,  true,  2, e2e::LINE_IFLY_NOT_OK},
        {"everything ready",          FsuipcMode::Serve,  true,  true,  1, e2e::LINE_INTERFACE_OK},
    };
    // clang-format on
    winetest::Sim sim;
    ASSERT_TRUE(sim.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(e2e::setFsuipcModeAndWait(sim, c.fsuipc));
        ASSERT_TRUE(sim.closeArea(AREA_737));
        ASSERT_TRUE(sim.closeArea(AREA_737_2));
        if (c.sdkArea) {
            ASSERT_TRUE(sim.openArea(AREA_737));
        }
        if (c.sdk2Area) {
            ASSERT_TRUE(sim.openArea(AREA_737_2));
            ASSERT_TRUE(sim.setS32(AREA_737_2, 0x1A70, c.readyFlag));
        }

        ASSERT_NO_FATAL_FAILURE(e2e::expectFirstReportAndCleanExit(PLANE, c.line, c.name));
    }
}

// ---- connected ---------------------------------------------------------------------------

class Connected737 : public e2e::ConnectedTest {
  protected:
    // The handshake, the first pass with the write-back of the command 0 it finds, and the
    // next pass.
    void SetUp() override { connect(PLANE, AIRCRAFT, 6); }
};

TEST_F(Connected737, PublishesLightsDisplaysAndValuesAndTheirChanges) {
    expectPublished(sim);

    // The first pass wrote the whole map in its one exchange; the next, with nothing
    // changed, only read.
    ASSERT_NO_FATAL_FAILURE(
        e2e::expectWholeMapThenNothing(startExchanges, READS_PER_PASS, WRITES_OF_THE_WHOLE_MAP));

    // Changes while connected reach the offsets.
    struct Change {
        e2e::Field field;
        e2e::Published result;
    };
    // clang-format off
    const Change changes[] = {
        {{AREA_737, 0x024, FieldType::S32, 1},    {0x9402, 1, 0x83,  "SDK+0x024 joins bit 1"}},
        {{AREA_737, 0x09C, FieldType::S32, 9},    {0x9430, 2, 12349, "units digit 9"}},
        {{AREA_737, 0x1C0, FieldType::S32, 1},    {0x9436, 2, 178,   "hundreds digit 1"}},
        {{AREA_737, 0x0B4, FieldType::S32, 10},   {0x9432, 2, 0xFFFF, "blank units: blank display"}},
        {{AREA_737, 0xFAC, FieldType::S32, 0x99}, {0x9472, 1, 0x99,  "SDK+0xFAC = 0x99"}},
        {{AREA_737, 0xF88, FieldType::F64, 0.5},  {0x9477, 2, 500,   "0.5 x 1000"}},
    };
    // clang-format on
    for (const Change& change : changes) {
        SCOPED_TRACE(change.result.why);
        ASSERT_TRUE(e2e::setField(sim, change.field));
        EXPECT_EQ(
            e2e::waitOffset(sim, change.result.offset, change.result.size, change.result.expected),
            change.result.expected);
    }

    // Good passes send the window nothing.
    const std::vector<std::string> lines = velmora.lines();
    EXPECT_EQ(lines.size(), e2e::START_UP_LINES + 1) << e2e::describe(lines);
    EXPECT_EQ(velmora.statusBar(), e2e::LINE_INTERFACE_OK);
}

TEST_F(Connected737, ExecutesEachCommandOnceAndWritesIdleBack) {
    // The command offset held 0 when the connector first read it: command 0, once.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});

    // clang-format off
    const e2e::CommandStep steps[] = {
        {1234, "posted 1234 0", 0xFFFF},
        {1298, "posted 1299 2", 0xFFFF},  // the four-position selector, from 1 to 2
        {637,  "posted 640 0",  0xFFFF},  // the aircraft reports position 1: up to 2
        {-5,   nullptr,         0xFFFB},  // negative: ignored, left in the offset
        {1234, "posted 1234 0", 0xFFFF},  // the same command again runs again
    };
    // clang-format on
    e2e::expectCommandSteps(sim, steps);
}

TEST_F(Connected737, ACommandWrittenWhileOneIsHandledReachesTheAircraftToo) {
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    ASSERT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});

    // A second FSUIPC client writes 2222 just before FSUIPC serves Velmora's write-back of
    // 1234: after Velmora read 1234 and before its -1.
    const std::int16_t second = 2222;
    ASSERT_TRUE(sim.writeAtNextWriteBack(0x9400, &second, sizeof second));
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1234));
    EXPECT_EQ(e2e::waitCommandsFrom(sim, 1, 2),
              (std::vector<std::string>{"posted 1234 0", "posted 2222 0"}));
    // Each once: a few more passes bring nothing.
    ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 5));
    EXPECT_EQ(sim.commandCount(), 3u);
    EXPECT_EQ(sim.read<std::uint16_t>(0x9400), 0xFFFFu);
}

TEST_F(Connected737, TurnsEncoderDetentsAndDirectValuesIntoCommands) {
    ASSERT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});
    struct Step {
        std::uint32_t offset;
        std::uint8_t counter;
        std::vector<std::string> posted;
    };
    // clang-format off
    const Step steps[] = {
        {0x94F8, 1,   {"posted 628 0"}},                               // one detent up
        {0x94F8, 254, {"posted 627 0", "posted 627 0", "posted 627 0"}}, // 1 -> 254: three down
        {0x9470, 2,   {"posted 1301 0", "posted 1301 0"}},             // two up
        {0x94F0, 1,   {"posted 1232 35100"}},   // value encoder: display 35000, one detent of 100
        {0x942F, 2,   {"posted 1296 2"}},       // direct value
    };
    // clang-format on
    std::size_t seen = sim.commandCount();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offset);
        ASSERT_TRUE(sim.write<std::uint8_t>(step.offset, step.counter));
        EXPECT_EQ(e2e::waitCommandsFrom(sim, seen, step.posted.size()), step.posted);
        seen = sim.commandCount();
    }
    // Inputs are never written back.
    EXPECT_EQ(sim.read<std::uint8_t>(0x94F8), 254u);
}

TEST_F(Connected737, ReportsALostFsuipcAndRewritesTheWholeMapWhenItComesBack) {
    expectPublished(sim);
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);

    const std::size_t lostLine = e2e::START_UP_LINES + 1;
    ASSERT_NO_FATAL_FAILURE(e2e::loseFsuipc(sim, velmora, PLANE, lostLine));

    // A restarted FSUIPC knows nothing of what was published: forget it here, and the
    // commands and exchanges seen so far.
    std::vector<sim::SimExchange> log;
    ASSERT_NO_FATAL_FAILURE(
        e2e::restartFsuipc(sim, velmora, PLANE, 0x9500 - 0x9402, lostLine + 1, log));

    // No aircraft field changed, yet everything is there again.
    expectPublished(sim);
    ASSERT_NO_FATAL_FAILURE(
        e2e::expectWholeMapThenNothing(log, READS_PER_PASS, WRITES_OF_THE_WHOLE_MAP));

    // 0x9400 held -1 throughout: nothing to execute after the reconnect. (A wrong post would
    // come before this one.)
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1234));
    EXPECT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 1234 0"});

    const std::vector<std::string> lines = velmora.lines();
    EXPECT_EQ(lines.size(), lostLine + 2) << e2e::describe(lines);
    EXPECT_EQ(velmora.statusBar(), e2e::LINE_INTERFACE_OK);
}

// The next command, then the next detent, each after `change`, and each arriving once.
void expectCommandAndDetentOnceAfter(winetest::Sim& sim, bool (*change)(winetest::Sim&)) {
    const std::size_t first = sim.commandCount();
    ASSERT_TRUE(change(sim));
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1234));
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::waitCommandsFrom(sim, first, 1), std::vector<std::string>{"posted 1234 0"});
    ASSERT_TRUE(change(sim));
    ASSERT_TRUE(sim.write<std::uint8_t>(0x94F8, sim.read<std::uint8_t>(0x94F8) + 1));
    EXPECT_EQ(e2e::waitCommandsFrom(sim, first, 2),
              (std::vector<std::string>{"posted 1234 0", "posted 628 0"}));
    // A few passes later, still nothing more.
    ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 3));
    EXPECT_EQ(e2e::commandsFrom(sim, first),
              (std::vector<std::string>{"posted 1234 0", "posted 628 0"}));
}

TEST_F(Connected737, AReplacedSimulatorWindowGetsTheNextCommandAndDetentOnce) {
    ASSERT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});
    ASSERT_NO_FATAL_FAILURE(expectCommandAndDetentOnceAfter(sim, e2e::replaceSimWindow));
    // FSUIPC stayed: no reconnect was needed, and the window never stopped saying OK.
    const std::vector<std::string> lines = velmora.lines();
    EXPECT_EQ(lines.size(), e2e::START_UP_LINES + 1) << e2e::describe(lines);
    EXPECT_EQ(velmora.statusBar(), e2e::LINE_INTERFACE_OK);
}

TEST_F(Connected737, AfterTheWholeSimulatorRestartedTheNextCommandAndDetentReachItOnce) {
    ASSERT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});
    ASSERT_NO_FATAL_FAILURE(e2e::restartSimulator(sim, velmora, PLANE, e2e::START_UP_LINES + 1));
    // The restarted FSUIPC's 0x9400 held 0: command 0, as on any first pass.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});
    ASSERT_NO_FATAL_FAILURE(
        expectCommandAndDetentOnceAfter(sim, [](winetest::Sim&) { return true; }));
}

// ---- a cap on the pace of passes ------------------------------------------------------------

constexpr const char* SETTINGS_CAPPED =
    "[General]\nPlane=737\n[Screen]\nMinimize=0\n[Connector]\nPassesPerSecond=50\n";
const e2e::Plane CAPPED{"737, 50 passes a second", SETTINGS_CAPPED, nullptr,
                        &winetest::Sim::openAircraft737};

class Capped737 : public e2e::ConnectedTest {
  protected:
    void SetUp() override { connect(CAPPED, {}, 0); }
};

TEST_F(Capped737, FiftyPassesASecondKeepTheirRateAndStillCarryACommand) {
    // The first pass's command 0 and its write-back are behind us: from here on every pass
    // is one idle exchange.
    EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    ASSERT_EQ(e2e::waitCommandsFrom(sim, 0, 1), std::vector<std::string>{"posted 0 0"});
    ASSERT_TRUE(sim.clearLogs());

    // The rate as the stand-in saw it, over 100 passes (about two seconds).
    constexpr std::uint32_t PASSES = 100;
    ASSERT_TRUE(sim.waitExchanges(PASSES + 1));
    const std::vector<sim::SimExchange> log = sim.exchangeLog();
    ASSERT_GT(log.size(), PASSES);
    for (std::uint32_t i = 0; i <= PASSES; ++i) {
        ASSERT_EQ(log[i].reads, READS_PER_PASS) << "exchange " << i;
        ASSERT_EQ(log[i].writes, 0u) << "exchange " << i;
    }
    const double seconds = static_cast<double>(log[PASSES].timeMs - log[0].timeMs) / 1000.0;
    ASSERT_GT(seconds, 0.0);
    EXPECT_NEAR(PASSES / seconds, 50.0, 5.0) << PASSES << " passes in " << seconds << " s";
    std::printf("[ timing ] PassesPerSecond = 50: %.1f passes a second\n", PASSES / seconds);

    const e2e::CommandStep steps[] = {{1234, "posted 1234 0", 0xFFFF}};
    e2e::expectCommandSteps(sim, steps);
}

TEST_F(Connected737, EndsPromptlyWhenClosedWhileConnected) {
    expectPublished(sim);
    ASSERT_NO_FATAL_FAILURE(e2e::closeAndExpectCleanExit(velmora, "737, connected"));
    // The stand-in goes on serving others.
    EXPECT_TRUE(sim.running());
}

} // namespace
