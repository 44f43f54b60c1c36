// The program's FsuipcClient, over the real Win32 OS layer, against the stand-in's FSUIPC in
// another process: the handshake, round trips of writes and reads, FSUIPC's own words, and
// what a client sees of a FSUIPC that is missing, replies 0, vanishes or hangs.
#include "links/fsuipc_client.h"

#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using sim::FsuipcMode;
using winetest::WAIT_MS;

class FsuipcLink : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override {
        fsuipcClient.close();
        EXPECT_TRUE(sim.stop()) << "the stand-in did not quit cleanly";
    }
    void open() {
        std::uint32_t result = 99;
        ASSERT_TRUE(fsuipcClient.open(result)) << "result " << result;
        ASSERT_EQ(result, IPC_OK);
    }

    winetest::Sim sim;
};

TEST(FsuipcLinkWithoutSim, NoWindowMeansNoLink) {
    ASSERT_EQ(FindWindowExA(nullptr, nullptr, "UIPCMAIN", nullptr), nullptr);
    const std::uint32_t counter = fsuipcClient.openCounter;
    std::uint32_t result = 99;
    EXPECT_FALSE(fsuipcClient.open(result));
    EXPECT_EQ(result, IPC_NO_WINDOW);
    EXPECT_FALSE(fsuipcClient.isOpen());
    EXPECT_EQ(fsuipcClient.openCounter, counter);
}

TEST_F(FsuipcLink, HandshakeInOneExchange) {
    open(); // against the words of FSUIPC 5 under Prepar3D v4, the stand-in's default
    EXPECT_EQ(fsuipcClient.wordA, 0x51510000u);
    EXPECT_EQ(fsuipcClient.wordB, 0xFADE000Cu);
    EXPECT_EQ(sim.exchanges(), 1u);
    // The handshake's records: reads of 0x3304 and 0x3308, the write of 2002 to 0x330A.
    const auto log = sim.exchangeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reads, 2u);
    EXPECT_EQ(log[0].writes, 1u);
    EXPECT_EQ(log[0].bytes, 24u + 24u + 14u + 4u);

    std::uint32_t result = 99;
    EXPECT_FALSE(fsuipcClient.open(result));
    EXPECT_EQ(result, IPC_ALREADY_OPEN);
    EXPECT_TRUE(fsuipcClient.isOpen());
}

TEST_F(FsuipcLink, WritesAndReadsRoundTrip) {
    open();
    ASSERT_TRUE(sim.write<std::uint16_t>(0x9400, 1234)); // as hardware writes a command
    std::uint32_t result = 99;

    // Exchange 1: writes of several sizes, and a read of what hardware wrote.
    const std::uint8_t one = 0xA5;
    const std::uint16_t two = 0xBEEF;
    const std::uint32_t four = 0x01020304;
    std::vector<std::uint8_t> block(0x1000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    std::int16_t command = 0;
    ASSERT_TRUE(fsuipcClient.write(0x9402, 1, &one, result));
    ASSERT_TRUE(fsuipcClient.write(0x9430, 2, &two, result));
    ASSERT_TRUE(fsuipcClient.write(0x94F0, 4, &four, result));
    ASSERT_TRUE(fsuipcClient.write(0xA000, 0x1000, block.data(), result));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    ASSERT_TRUE(fsuipcClient.process(result)) << "result " << result;
    EXPECT_EQ(command, 1234);

    // The hardware side sees the writes.
    EXPECT_EQ(sim.read<std::uint8_t>(0x9402), 0xA5);
    EXPECT_EQ(sim.read<std::uint16_t>(0x9430), 0xBEEF);
    EXPECT_EQ(sim.read<std::uint32_t>(0x94F0), 0x01020304u);

    // Exchange 2: a write and reads of it back in the same exchange, after it.
    const std::int16_t idle = -1;
    std::uint8_t readOne = 0;
    std::uint16_t readTwo = 0;
    std::uint32_t readFour = 0;
    std::vector<std::uint8_t> readBlock(0x1000);
    ASSERT_TRUE(fsuipcClient.write(0x9400, 2, &idle, result));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    ASSERT_TRUE(fsuipcClient.read(0x9402, 1, &readOne, result));
    ASSERT_TRUE(fsuipcClient.read(0x9430, 2, &readTwo, result));
    ASSERT_TRUE(fsuipcClient.read(0x94F0, 4, &readFour, result));
    ASSERT_TRUE(fsuipcClient.read(0xA000, 0x1000, readBlock.data(), result));
    ASSERT_TRUE(fsuipcClient.process(result)) << "result " << result;
    EXPECT_EQ(command, -1);
    EXPECT_EQ(readOne, 0xA5);
    EXPECT_EQ(readTwo, 0xBEEF);
    EXPECT_EQ(readFour, 0x01020304u);
    EXPECT_EQ(readBlock, block);
    EXPECT_EQ(sim.read<std::int16_t>(0x9400), -1);
    EXPECT_EQ(sim.exchanges(), 3u); // the handshake and two
}

TEST_F(FsuipcLink, ClientWritesNeverChangeFsuipcsOwnWords) {
    open(); // its handshake has written 2002 to 0x330A already
    std::uint32_t result = 99;
    const std::uint16_t value = 2002;
    std::uint32_t signature = 0;
    std::uint32_t version = 0;
    ASSERT_TRUE(fsuipcClient.write(0x330A, 2, &value, result));
    ASSERT_TRUE(fsuipcClient.read(0x3308, 4, &signature, result));
    ASSERT_TRUE(fsuipcClient.read(0x3304, 4, &version, result));
    ASSERT_TRUE(fsuipcClient.process(result));
    EXPECT_EQ(signature, 0xFADE000Cu);
    EXPECT_EQ(version, 0x51510000u);

    // And so a second link makes its handshake as well as the first.
    fsuipcClient.close();
    open();
    EXPECT_EQ(fsuipcClient.wordB, 0xFADE000Cu);
}

TEST_F(FsuipcLink, HandshakeTestRefusesOldOrForeignFsuipc) {
    struct Case {
        std::uint32_t version;
        std::uint32_t signature;
        bool accepted;
        std::uint32_t exchanges; // made by the open
    };
    const Case cases[] = {
        {0x51510000, 0xFADE000C, true, 1}, // FSUIPC 5 under Prepar3D v4, 64-bit
        {0x19980005, 0xFADE0004, true, 1}, // the lowest accepted
        {0x19990000, 0xFADE1234, true, 1},
        {0x19980004, 0xFADE0004, false, 1},
        {0x19980005, 0xFADF0004, false, 1},
        // Zeros: FSUIPC not ready; five tries, 100 ms apart, then refused.
        {0, 0xFADE0004, false, 5},
        {0x19980005, 0, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.signature);
        ASSERT_TRUE(sim.setOwnWords(c.version, c.signature));
        ASSERT_TRUE(sim.clearLogs());
        std::uint32_t result = 99;
        EXPECT_EQ(fsuipcClient.open(result), c.accepted);
        EXPECT_EQ(result, c.accepted ? IPC_OK : IPC_HANDSHAKE_FAILED);
        EXPECT_EQ(fsuipcClient.isOpen(), c.accepted);
        EXPECT_EQ(sim.exchanges(), c.exchanges);
        fsuipcClient.close();
    }
}

// The program's test of the words against the bench started with them: the lowest words it
// accepts, and one below.
TEST(FsuipcLinkWithHandshakeOption, TheLowestWordsAreAcceptedAndOneBelowIsNot) {
    struct Case {
        const char* arguments;
        bool accepted;
    };
    const Case cases[] = {
        {"--handshake 0x19980005 0xFADE0004", true},
        {"--handshake 0x19980004 0xFADE000C", false},
        {"--handshake 0x51510000 0xFADF000C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        winetest::Sim sim;
        ASSERT_TRUE(sim.start(c.arguments));
        std::uint32_t result = 99;
        EXPECT_EQ(fsuipcClient.open(result), c.accepted);
        EXPECT_EQ(result, c.accepted ? IPC_OK : IPC_HANDSHAKE_FAILED);
        fsuipcClient.close();
        EXPECT_TRUE(sim.stop());
    }
}

TEST_F(FsuipcLink, ReplyZeroIsABadReplyAndTouchesNoDestination) {
    open();
    ASSERT_TRUE(sim.write<std::uint16_t>(0x9400, 77));
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::ReplyZero));
    std::uint32_t result = 99;
    std::int16_t command = 5;
    const std::uint8_t light = 1;
    ASSERT_TRUE(fsuipcClient.write(0x9402, 1, &light, result));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    EXPECT_FALSE(fsuipcClient.process(result));
    EXPECT_EQ(result, IPC_BAD_REPLY);
    EXPECT_EQ(command, 5);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9402), 0);
    EXPECT_EQ(fsuipcClient.bytesUsed(), 0u);
    EXPECT_TRUE(fsuipcClient.isOpen()) << "a failed exchange does not close the link";

    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    ASSERT_TRUE(fsuipcClient.process(result));
    EXPECT_EQ(command, 77);
}

TEST_F(FsuipcLink, VanishedFsuipcFailsTheExchangeThenALinkCanBeRemade) {
    open();
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Vanish));
    ASSERT_TRUE(winetest::waitWindowGone("UIPCMAIN"));
    std::uint32_t result = 99;
    std::int16_t command = 5;
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    const std::uint64_t started = GetTickCount64();
    EXPECT_FALSE(fsuipcClient.process(result));
    const std::uint64_t took = GetTickCount64() - started;
    // A window that does not exist: every try fails at once with a system error.
    EXPECT_EQ(result, IPC_SEND_FAILED);
    EXPECT_GE(took, 9u * 100u - 50u) << "nine tries, each followed by a 100 ms wait";
    EXPECT_EQ(command, 5);

    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    ASSERT_NE(winetest::findWindow("UIPCMAIN"), nullptr);
    fsuipcClient.close();
    open();
    ASSERT_TRUE(sim.write<std::uint16_t>(0x9400, 42));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    ASSERT_TRUE(fsuipcClient.process(result));
    EXPECT_EQ(command, 42);
}

TEST_F(FsuipcLink, HungFsuipcTimesOutEveryTry) {
    open();
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::NoAnswer));
    std::uint32_t result = 99;
    std::int16_t command = 5;
    const std::uint8_t light = 1;
    ASSERT_TRUE(fsuipcClient.write(0x9402, 1, &light, result));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    const std::uint64_t started = GetTickCount64();
    EXPECT_FALSE(fsuipcClient.process(result));
    const std::uint64_t took = GetTickCount64() - started;
    // A time-out leaves ERROR_TIMEOUT as the last error (on Windows and under Wine), so the
    // failure is a send failure, not the error-free time-out.
    EXPECT_EQ(result, IPC_SEND_FAILED);
    EXPECT_GE(took, 9u * 2000u) << "nine tries of 2000 ms each";
    EXPECT_EQ(command, 5);

    // Back again: the requests that piled up are dropped, the next exchange is served.
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    ASSERT_TRUE(sim.write<std::uint16_t>(0x9400, 9));
    ASSERT_TRUE(fsuipcClient.read(0x9400, 2, &command, result));
    ASSERT_TRUE(fsuipcClient.process(result)) << "result " << result;
    EXPECT_EQ(command, 9);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9402), 0) << "a stale request was carried out";
}

TEST_F(FsuipcLink, EveryOpenUsesANewBuffer) {
    // Each open makes its buffer "FsasmLib:IPC:<pid>:<counter>" and releases it on close.
    for (int round = 0; round < 3; ++round) {
        open();
        char name[64];
        wsprintfA(name, "FsasmLib:IPC:%X:%X", GetCurrentProcessId(), fsuipcClient.openCounter);
        HANDLE mine = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
        EXPECT_NE(mine, nullptr) << name;
        if (mine != nullptr) {
            CloseHandle(mine);
        }
        EXPECT_NE(GlobalFindAtomA(name), 0);
        fsuipcClient.close();
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name), nullptr) << name;
        EXPECT_EQ(GlobalFindAtomA(name), 0);
    }
}

} // namespace
