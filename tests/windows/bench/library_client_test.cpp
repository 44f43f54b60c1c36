// The bench against a client written the way the public FSUIPC C user library works
// (library_style_client.h): it answers the handshake as FSUIPC 5 under Prepar3D v4, so that
// a client asking for Prepar3D 64-bit gets in, and with Velmora running beside it such a
// client reads the whole block, writes a command and reads -1 back once Velmora took it.
#include "../connectors/velmora_run.h"
#include "library_style_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using libclient::Client;
using libclient::Outcome;
using winetest::WAIT_MS;

std::string named(Outcome outcome) {
    return libclient::outcomeName(outcome);
}

TEST(LibraryClient, GetsInAsToFsuipc5UnderPrepar3dV4AndNotToTheLowestWords) {
    struct Case {
        const char* arguments;
        std::uint16_t simulator;
        Outcome outcome;
    };
    const Case cases[] = {
        {"", libclient::PREPAR3D_64, Outcome::Ok},
        {"", libclient::ANY_SIMULATOR, Outcome::Ok},
        // The lowest words the protocol accepts name simulator 4: refused by a client that
        // asks for Prepar3D 64-bit, and accepted by Velmora (the connectors' tests).
        {"--handshake 0x19980005 0xFADE0004", libclient::PREPAR3D_64, Outcome::WrongSimulator},
        {"--handshake 0x19980005 0xFADE0004", libclient::ANY_SIMULATOR, Outcome::Ok},
        {"--handshake 0x19980004 0xFADE000C", libclient::PREPAR3D_64, Outcome::TooOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("bench ") + c.arguments + ", simulator " +
                     std::to_string(c.simulator));
        winetest::Sim bench;
        ASSERT_TRUE(bench.start(c.arguments));
        Client client;
        EXPECT_EQ(named(client.open(c.simulator)), named(c.outcome));
        if (c.outcome == Outcome::Ok && c.arguments[0] == '\0') {
            EXPECT_EQ(client.windowClass(), "UIPCMAIN") << "FSUIPC's own window comes first";
            EXPECT_EQ(client.version() >> 28, 5u) << std::hex << client.version();
            EXPECT_EQ(client.signature(), 0xFADE000Cu);
        }
        client.close();
        EXPECT_TRUE(bench.stop());
    }
}

// Open, read the whole block among reads and writes of other sizes, write a command, and read
// -1 back: Velmora (737 mode) runs beside the bench with the aircraft loaded.
TEST(LibraryClient, ReadsTheBlockAndHasACommandTakenByVelmora) {
    winetest::Sim bench;
    ASSERT_TRUE(bench.start());
    ASSERT_TRUE(bench.openAircraft737(1));
    ASSERT_TRUE(bench.setS32(sim::AREA_737, 0x018, 1)); // 0x9402 bit 0
    e2e::VelmoraRun velmora;
    ASSERT_NO_FATAL_FAILURE(
        e2e::startVelmora(velmora, {"737", e2e::SETTINGS_737, nullptr, nullptr}));
    ASSERT_NE(velmora.waitMainWindow(), nullptr);
    ASSERT_EQ(velmora.waitLine(e2e::START_UP_LINES), e2e::LINE_INTERFACE_OK)
        << e2e::describe(velmora.lines());

    Client client;
    ASSERT_EQ(named(client.open(libclient::PREPAR3D_64)), named(Outcome::Ok));

    // One request of writes and reads of 1, 2, 4, 8 and 256 bytes.
    const std::uint8_t one = 0x5A;
    const std::uint16_t two = 0xBEEF;
    const std::uint32_t four = 0x01020304;
    const double eight = 1234.5;
    std::uint8_t block[0x100] = {};
    std::uint8_t readOne = 0;
    std::uint16_t readTwo = 0;
    std::uint32_t readFour = 0;
    double readEight = 0.0;
    ASSERT_TRUE(simctl::waitUntil(
        [&] {
            return client.write(0xA000, 1, &one) == Outcome::Ok &&
                   client.write(0xA002, 2, &two) == Outcome::Ok &&
                   client.write(0xA004, 4, &four) == Outcome::Ok &&
                   client.write(0xA008, 8, &eight) == Outcome::Ok &&
                   client.read(0x9400, sizeof block, block) == Outcome::Ok &&
                   client.read(0xA000, 1, &readOne) == Outcome::Ok &&
                   client.read(0xA002, 2, &readTwo) == Outcome::Ok &&
                   client.read(0xA004, 4, &readFour) == Outcome::Ok &&
                   client.read(0xA008, 8, &readEight) == Outcome::Ok &&
                   client.process() == Outcome::Ok && (block[2] & 1) != 0;
        },
        WAIT_MS, 20))
        << "0x9402 bit 0 never read as 1";
    std::uint8_t direct[0x100];
    ASSERT_TRUE(bench.readOffsets(0x9400, direct, sizeof direct));
    EXPECT_EQ(std::memcmp(block + 2, direct + 2, 0x2E), 0) << "the lights as the bench holds them";
    EXPECT_EQ(readOne, one);
    EXPECT_EQ(readTwo, two);
    EXPECT_EQ(readFour, four);
    EXPECT_EQ(readEight, eight);

    const std::size_t commandsBefore = bench.commandCount();
    const std::int16_t command = 1001;
    ASSERT_EQ(named(client.write(0x9400, 2, &command)), named(Outcome::Ok));
    ASSERT_EQ(named(client.process()), named(Outcome::Ok));
    std::int16_t word = 0;
    EXPECT_TRUE(simctl::waitUntil(
        [&] {
            return client.read(0x9400, 2, &word) == Outcome::Ok &&
                   client.process() == Outcome::Ok && word == -1;
        },
        WAIT_MS, 20))
        << "0x9400 still reads " << word;
    const std::vector<std::string> received = e2e::waitCommandsFrom(bench, commandsBefore, 1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), "posted 1001 0");
    client.close();
    e2e::closeAndExpectCleanExit(velmora, "beside the library-style client");
}

} // namespace
