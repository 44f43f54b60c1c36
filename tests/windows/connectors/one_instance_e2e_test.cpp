// One Velmora at a time, end to end: Velmora.exe connected to the stand-in, started again
// (in its own folder and in another), stays the only one, and every command that hardware
// writes into 0x9400 reaches the aircraft once.
#include "app/log_file.h"
#include "velmora_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using e2e::WAIT_MS;

const e2e::Plane PLANE{"737", e2e::SETTINGS_737, nullptr, &winetest::Sim::openAircraft737};

TEST(OneVelmora, TwoStartsOneWindowAndEachCommandExecutedOnce) {
    winetest::Sim sim;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.openAircraft737(1));
    e2e::VelmoraRun first;
    ASSERT_NO_FATAL_FAILURE(e2e::startVelmora(first, PLANE));
    ASSERT_NE(first.waitMainWindow(), nullptr) << e2e::describe(first.lines());
    ASSERT_EQ(first.waitLine(e2e::START_UP_LINES), e2e::LINE_INTERFACE_OK)
        << e2e::describe(first.lines());
    // Its first pass has executed the 0 that the offset held at start.
    ASSERT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
    const std::vector<std::string> firstLines = first.lines();
    const std::size_t before = sim.commandCount();

    // Started again in the same folder, and in another one: each ends at once, with 0.
    winetest::ChildProcess again;
    ASSERT_TRUE(again.start(winetest::velmoraExe(), "", first.folder().path()));
    std::uint32_t code = 99;
    ASSERT_TRUE(again.wait(WAIT_MS, &code)) << "the start in the same folder keeps running";
    EXPECT_EQ(code, 0u);
    e2e::VelmoraRun elsewhere;
    ASSERT_TRUE(elsewhere.start(e2e::SETTINGS_737));
    code = 99;
    ASSERT_TRUE(elsewhere.waitExit(WAIT_MS, &code)) << "the start elsewhere keeps running";
    EXPECT_EQ(code, 0u);

    EXPECT_EQ(winetest::windowsOfClass(winetest::MAIN_WINDOW_CLASS).size(), 1u);
    EXPECT_TRUE(first.running());
    // No command came from the two starts (a second connector would post the 0 it found).
    EXPECT_EQ(sim.commandCount(), before);

    // Hardware writes commands, one after the other: each reaches the aircraft once.
    const std::int16_t commands[] = {1001, 1234, 1001, 42, 1001};
    for (const std::int16_t command : commands) {
        SCOPED_TRACE(command);
        const std::size_t seen = sim.commandCount();
        ASSERT_TRUE(sim.write<std::int16_t>(0x9400, command));
        EXPECT_EQ(e2e::waitOffset(sim, 0x9400, 2, 0xFFFF), 0xFFFFu);
        EXPECT_EQ(e2e::waitCommandsFrom(sim, seen, 1),
                  std::vector<std::string>{"posted " + std::to_string(command) + " 0"});
    }
    // Passes go on: nothing more arrives.
    const std::size_t all = sim.commandCount();
    ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 5));
    EXPECT_EQ(sim.commandCount(), all);
    EXPECT_EQ(all, before + std::size(commands));

    // The first one's window shows what it showed; the log of its folder has the second
    // start's word.
    EXPECT_EQ(first.lines(), firstLines);
    const std::string log = first.folder().read(LOG_FILE_NAME).value_or("");
    EXPECT_NE(log.find("another Velmora is running"), std::string::npos) << log;

    e2e::closeAndExpectCleanExit(first, "737, the one Velmora");
}

} // namespace
