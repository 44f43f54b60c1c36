// The 747 connector end to end: Velmora.exe with Plane = 747 under Wine, against the stand-in
// playing FSUIPC and the iFly 747-400 in another process. The alpha-stage notice is closed
// first, as a user must; then the tests watch the status lines, the indicator offsets, the
// commands that reach the simulator window and a lost FSUIPC.
#include "velmora_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using e2e::FieldType;
using e2e::VelmoraRun;
using sim::AREA_737;
using sim::AREA_737_2;
using sim::AREA_744;
using sim::AREA_744_2;
using sim::FsuipcMode;

constexpr const char* NOTICE_TEXT = "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!";

// Starts Velmora.exe in 747 mode and closes its notice, which lets the connector start.
void start747(VelmoraRun& velmora) {
    ASSERT_TRUE(velmora.start(e2e::SETTINGS_747));
    ASSERT_EQ(velmora.closeNotice(), NOTICE_TEXT);
}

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

        VelmoraRun velmora;
        start747(velmora);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(velmora.waitMainWindow(), nullptr) << e2e::describe(velmora.lines());
        EXPECT_EQ(velmora.waitLine(e2e::START_UP_LINES), c.line) << e2e::describe(velmora.lines());
        EXPECT_EQ(velmora.statusBar(), c.line);

        const std::uint64_t closed = e2e::tickMs();
        ASSERT_TRUE(velmora.close());
        std::uint32_t exitCode = 99;
        EXPECT_TRUE(velmora.waitExit(10000, &exitCode)) << "still running 10 s after WM_CLOSE";
        EXPECT_EQ(exitCode, 0u);
        std::printf("[ timing ] 747, %s: ended %llu ms after WM_CLOSE\n", c.name,
                    static_cast<unsigned long long>(e2e::tickMs() - closed));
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

class Connected747 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.openAircraft747(1));
        for (const e2e::Field& field : AIRCRAFT) {
            ASSERT_TRUE(e2e::setField(sim, field)) << std::hex << field.offset;
        }
        start747(velmora);
        if (HasFatalFailure()) {
            return;
        }
        // The handshake, the first pass with the write-back of the command 0 it finds, and
        // the next passes. The connector starts only once the notice is closed.
        startExchanges = e2e::firstExchanges(sim, 5);
        ASSERT_NE(velmora.waitMainWindow(), nullptr) << e2e::describe(velmora.lines());
        ASSERT_EQ(velmora.waitLine(e2e::START_UP_LINES), e2e::LINE_INTERFACE_OK)
            << e2e::describe(velmora.lines());
    }

    winetest::Sim sim;
    VelmoraRun velmora;
    std::vector<sim::SimExchange> startExchanges;
};

TEST_F(Connected747, PublishesTheLightsAndTheirChanges) {
    expectPublished(sim);

    // Pass 1 wrote all 32 indicator bytes along with its read; its command 0 took a second
    // exchange, the write-back alone; pass 2, with nothing changed, only read.
    ASSERT_FALSE(startExchanges.empty()) << "the first exchanges were not caught";
    std::vector<const sim::SimExchange*> passes;
    for (const sim::SimExchange& entry : startExchanges) {
        if (entry.reads == READS_PER_PASS) {
            passes.push_back(&entry);
        }
    }
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[0]->writes, WRITES_OF_THE_WHOLE_MAP);
    EXPECT_EQ(passes[1]->writes, 0u);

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

    struct Step {
        std::int16_t written;
        const char* sent; // null: nothing is sent
        std::uint16_t afterwards;
    };
    // clang-format off
    const Step steps[] = {
        {1234, "copydata 1234 0 0", 0xFFFF},
        {-2,   nullptr,             0xFFFE},  // negative: ignored, left in the offset
        {1234, "copydata 1234 0 0", 0xFFFF},  // the same command again runs again
        {1297, "copydata 1297 0 0", 0xFFFF},  // no selector of the program's own in this mode
    };
    // clang-format on
    std::size_t seen = sim.commandCount();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.written);
        ASSERT_TRUE(sim.write<std::int16_t>(0x9400, step.written));
        if (step.sent == nullptr) {
            ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 3));
            EXPECT_EQ(sim.read<std::uint16_t>(0x9400), step.afterwards);
            EXPECT_EQ(sim.commandCount(), seen);
            continue;
        }
        EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, step.afterwards), step.afterwards);
        EXPECT_EQ(e2e::commandsFrom(sim, seen), std::vector<std::string>{step.sent});
        seen = sim.commandCount();
    }
}

TEST_F(Connected747, ReportsALostFsuipcAndRewritesTheLightsWhenItComesBack) {
    expectPublished(sim);
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);

    const std::uint64_t lost = e2e::tickMs();
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Vanish));
    const std::size_t lostLine = e2e::START_UP_LINES + 1;
    ASSERT_EQ(velmora.waitLine(lostLine), e2e::LINE_FSUIPC_NOT_OK)
        << e2e::describe(velmora.lines());
    std::printf("[ timing ] 747: FSUIPC NOT OK shown %llu ms after FSUIPC vanished\n",
                static_cast<unsigned long long>(e2e::tickMs() - lost));
    EXPECT_EQ(velmora.statusBar(), e2e::LINE_FSUIPC_NOT_OK);

    // A restarted FSUIPC knows nothing of the lights.
    const std::uint8_t zeros[0x20] = {};
    ASSERT_TRUE(sim.writeOffsets(0x9402, zeros, sizeof zeros));
    ASSERT_TRUE(sim.clearLogs());
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    ASSERT_EQ(velmora.waitLine(lostLine + 1), e2e::LINE_INTERFACE_OK)
        << e2e::describe(velmora.lines());
    expectPublished(sim);
    // 0x9400 held -1 throughout: nothing was sent after the reconnect.
    EXPECT_EQ(sim.commandCount(), 0u);
}

TEST_F(Connected747, EndsPromptlyWhenClosedWhileConnected) {
    expectPublished(sim);
    const std::uint64_t closed = e2e::tickMs();
    ASSERT_TRUE(velmora.close());
    std::uint32_t exitCode = 99;
    ASSERT_TRUE(velmora.waitExit(10000, &exitCode)) << "still running 10 s after WM_CLOSE";
    EXPECT_EQ(exitCode, 0u);
    std::printf("[ timing ] 747, connected: ended %llu ms after WM_CLOSE\n",
                static_cast<unsigned long long>(e2e::tickMs() - closed));
}

} // namespace
