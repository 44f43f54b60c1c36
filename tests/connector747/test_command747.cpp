// The 747 command offset: what dispatchCommand747 reads, sends and writes back, and the
// copy-data record that sendGauCommand hands to the simulator's window.

#include "loop747_rig.h"

#include "connector/status.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using support747::CommandSeen;
using support747::readOf;
using support747::records;
using support747::Seen;
using support747::written;

// Each test here starts with a served FSUIPC peer, one simulator window, and a link that already
// holds that window and the command message. Tests set 0x9400 on the peer, run the step, then
// check three places: the peer's log, the copy-data messages and the connector's own state.
class Command747Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { resetConnector747(); }
    void SetUp() override {
        FsuipcPeerTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so without this
        // check the set-up would go on using a peer that may not exist.
        if (HasFatalFailure()) return;
        simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        // Fills both halves of simLink, the window and the message number; a send needs both.
        findSimWindow(connector747State.simLink, "iFly744_MSG_GAU");
        ASSERT_EQ(connector747State.simLink.simWindow, simWindow);
        connector747State.status = STATUS_INTERFACE_OK;
        firstExchange = peer->log.size(); // after the handshake
    }

    // The exchanges that dispatchCommand747 made, as FSUIPC received them.
    std::vector<std::vector<Seen>> dispatch() {
        // The log keeps growing over the whole test, so only entries added from this point on
        // belong to the call below.
        const std::size_t before = peer->log.size();
        dispatchCommand747();
        std::vector<std::vector<Seen>> out;
        for (std::size_t i = before; i < peer->log.size(); ++i)
            out.push_back(records(peer->log[i]));
        return out;
    }

    // Uses simWindow as it is at the time of the call and also fails when a message went to
    // another window, so a test that replaces the window must update simWindow first.
    std::vector<CommandSeen> commandsSent() const { return support747::commandsSent(simWindow); }

    os::Window simWindow = nullptr;
    std::size_t firstExchange = 0;
};

// Crosses the sign of the offset with the state of the simulator link. The sign alone decides
// whether the value is consumed; the link decides only whether a message goes out. The cases share
// one fixture, so each first puts back the state it relies on.
TEST_F(Command747Test, OffsetValuesAndTheCommandPath) {
    // Each value sets what the link holds against which window exists. NotKept has an empty link
    // but a live window, WindowReplaced a dead handle with another window live, and
    // WindowGoneForGood a dead handle with none live.
    enum class Sim { Present, NotKept, NoWindow, NoMessage, WindowReplaced, WindowGoneForGood };
    struct Case {
        const char* name;
        std::uint16_t offset; // the bytes of 0x9400, as a client left them
        Sim sim;
        bool sent;           // one copy-data record to simWindow: the command, values 0, 0
        std::uint16_t after; // 0x9400 after the step
    };
    // clang-format off
    const Case cases[] = {
        {"0 is a command",                0x0000, Sim::Present,    true,  0xFFFF},
        {"1234",                          1234,   Sim::Present,    true,  0xFFFF},
        {"32767",                         0x7FFF, Sim::Present,    true,  0xFFFF},
        {"idle -1",                       0xFFFF, Sim::Present,    false, 0xFFFF},
        {"0x8000 is negative",            0x8000, Sim::Present,    false, 0x8000},
        {"0xABCD is negative",            0xABCD, Sim::Present,    false, 0xABCD},
        {"0xFFFE is negative",            0xFFFE, Sim::Present,    false, 0xFFFE},
        {"none kept, one there: found, sent", 5,  Sim::NotKept,    true,  0xFFFF},
        {"no window: dropped, consumed",  5,      Sim::NoWindow,   false, 0xFFFF},
        {"no message: dropped, consumed", 5,      Sim::NoMessage,  false, 0xFFFF},
        {"window replaced: the new one gets it", 5, Sim::WindowReplaced, true, 0xFFFF},
        {"window gone, none in its place: consumed", 5, Sim::WindowGoneForGood, false, 0xFFFF},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeos::clearCopyData();
        command747 = {};
        connector747State.status = STATUS_INTERFACE_OK;
        SimLink& link = connector747State.simLink;
        // Starts from a complete link in every case, since the step itself may change it; the
        // lines below then break just the part that the case is about.
        link = SimLink{simWindow, fakeos::registeredMessage("iFly744_MSG_GAU")};
        if (c.sim == Sim::NotKept || c.sim == Sim::NoWindow) link.simWindow = nullptr;
        if (c.sim == Sim::NoWindow) fakeos::destroyWindow(simWindow);
        if (c.sim == Sim::NoMessage) link.commandMessage = 0;
        if (c.sim == Sim::WindowReplaced) {
            // The connector holds an older window; simWindow is the one there is now.
            const os::Window gone = fakeos::createWindow("FS98MAIN", nullptr);
            // The handle is stored and its window then destroyed, so the link is stale while
            // simWindow, of the same class, is still there to be found.
            link.simWindow = gone;
            fakeos::destroyWindow(gone);
        }
        if (c.sim == Sim::WindowGoneForGood) fakeos::destroyWindow(simWindow);
        peer->setS16(0x9400, static_cast<std::int16_t>(c.offset));

        const auto exchanges = dispatch();
        // 0x7FFF reads as 32767 and is a command, while 0x8000 reads as -32768 and is not.
        const bool command = static_cast<std::int16_t>(c.offset) >= 0;
        std::vector<std::vector<Seen>> expected = {{readOf(0x9400, 2, c.offset)}};
        // The second exchange reads before it writes, and its records are served in order, so the
        // read still shows the old command although 0xFFFF is in place afterwards.
        if (command) expected.push_back({readOf(0x9400, 2, c.offset), written(0x9400, 2, 0xFFFF)});
        EXPECT_EQ(exchanges, expected);
        // Negative values other than -1 are not tidied up to idle: 0xABCD is still 0xABCD after
        // the step.
        EXPECT_EQ(peer->u16(0x9400), c.after);
        EXPECT_EQ(connector747State.status, STATUS_INTERFACE_OK);
        // A command is used up and leaves the idle value behind, whereas a negative value stays
        // just as it was read.
        EXPECT_EQ(command747.command, command ? COMMAND_IDLE : static_cast<std::int16_t>(c.offset));
        if (c.sent)
            EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{c.offset, 0, 0}}));
        else
            EXPECT_TRUE(fakeos::copyData().empty());
        // With no window to be found, the link must end up empty and not keep a dead handle. A new
        // window is then made, because later cases expect simWindow to be live.
        if (c.sim == Sim::WindowGoneForGood || c.sim == Sim::NoWindow) {
            EXPECT_EQ(link.simWindow, nullptr);
            simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        }
    }
}

TEST_F(Command747Test, IdleExchangeIsTheOneTwoByteRead) {
    peer->setS16(0x9400, -1);
    dispatchCommand747();
    ASSERT_EQ(peer->log.size(), firstExchange + 1);
    // 26 bytes in all, of which 2 are the data read; a further record in the idle exchange would
    // raise this sum.
    EXPECT_EQ(peer->log.back().bytes, 20u + 2u + 4u);
    EXPECT_EQ(records(peer->log.back()), (std::vector<Seen>{readOf(0x9400, 2, 0xFFFF)}));
}

TEST_F(Command747Test, WriteBackExchangeReadsTheOffsetThenWritesIt) {
    peer->setS16(0x9400, 7);
    dispatchCommand747();
    ASSERT_EQ(peer->log.size(), firstExchange + 2);
    // The write record adds 12 + 2 bytes to the 26 of the lone read, which makes 40.
    EXPECT_EQ(peer->log.back().bytes, 20u + 2u + 12u + 2u + 4u);
}

// Repeats are not filtered by number: the write-back of 0xFFFF and the idle step between them make
// the second 5 a new command.
TEST_F(Command747Test, SameCommandWrittenTwiceIsExecutedTwice) {
    peer->setS16(0x9400, 5);
    dispatchCommand747();
    EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
    dispatchCommand747(); // idle
    peer->setS16(0x9400, 5);
    dispatchCommand747();
    EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{5, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
}

// When the first read fails, the step must stop there: no command sent, the offset untouched, and
// the cause kept in resultCode beside the status.
TEST_F(Command747Test, FailedFirstExchangeEndsTheStepWithFsuipcNotOk) {
    enum class Fault { ReplyZero, NoAnswer, Vanished, Closed };
    struct Case {
        const char* name;
        Fault fault;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"FSUIPC replies 0", Fault::ReplyZero, IPC_BAD_REPLY},
        {"FSUIPC does not answer", Fault::NoAnswer, IPC_TIMEOUT},
        {"FSUIPC's window is gone", Fault::Vanished, IPC_SEND_FAILED},
        {"link closed", Fault::Closed, IPC_NOT_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new peer and a newly opened link, as the fault of the case before has
        // left the old ones unusable.
        fsuipcClient.close();
        peer = std::make_unique<fakeos::FakeFsuipc>();
        std::uint32_t result = 0;
        ASSERT_TRUE(fsuipcClient.open(result));
        fakeos::clearCopyData();
        connector747State.status = STATUS_INTERFACE_OK;
        // 77 is a marker: it differs from the 5 in the offset and from idle, so a failed read that
        // still stored something would show.
        command747.command = 77;
        peer->setS16(0x9400, 5);
        switch (c.fault) {
        case Fault::ReplyZero:
            peer->mode = fakeos::PeerMode::ReplyZero;
            break;
        case Fault::NoAnswer:
            peer->mode = fakeos::PeerMode::NoAnswer;
            break;
        case Fault::Vanished:
            peer->vanish();
            break;
        case Fault::Closed:
            fsuipcClient.close();
            break;
        }
        // Taken after the handshake of open, so that only the step's own tries are counted.
        const std::size_t before = peer->log.size();

        dispatchCommand747();
        EXPECT_EQ(connector747State.status, STATUS_FSUIPC_NOT_OK);
        EXPECT_EQ(connector747State.resultCode, c.result);
        EXPECT_EQ(command747.command, 77);
        EXPECT_TRUE(fakeos::copyData().empty());
        EXPECT_EQ(peer->u16(0x9400), 5);
        for (std::size_t i = before; i < peer->log.size(); ++i)
            EXPECT_TRUE(peer->log[i].records.empty()); // nothing served, nothing written
        // Only the first exchange was tried: its tries, then no write-back exchange.
        const std::size_t tries = c.fault == Fault::NoAnswer    ? EXCHANGE_TRIES
                                  : c.fault == Fault::ReplyZero ? 1
                                                                : 0;
        // An unanswered exchange is repeated up to EXCHANGE_TRIES, a reply of 0 is final after one
        // try, and with the window gone or the link closed nothing reaches the peer's log.
        EXPECT_EQ(peer->log.size() - before, tries);
    }
}

// The command goes out before the write-back, so when that fails the offset still holds a number
// that has been run. The next read has to clear it without sending it again, yet still run a
// different number.
TEST_F(Command747Test, AFailedWriteBackLeavesStatusAndTheNextReadConsumesTheSamePressUnrun) {
    struct Case {
        const char* name;
        std::int16_t next; // 0x9400 as the next good read finds it
        std::vector<CommandSeen> sent;
    };
    const Case cases[] = {
        {"the same number still there", 9, {{9, 0, 0}}},
        {"another command", 12, {{9, 0, 0}, {12, 0, 0}}},
        {"idle", -1, {{9, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeos::clearCopyData();
        // Clears what the previous case left behind, so that its 9 cannot affect how this case's 9
        // is treated.
        command747 = {};
        peer->setS16(0x9400, 9);
        int exchanges = 0;
        peer->afterServe = [&](std::uint8_t*) {
            // The peer serves the first exchange normally and only then changes mode, so the
            // command is read and sent but the write of 0xFFFF is refused.
            if (++exchanges == 1) peer->mode = fakeos::PeerMode::ReplyZero; // exchange 2 fails
        };
        dispatchCommand747();
        // Unlike a failed read, a failed write-back does not change the status.
        EXPECT_EQ(connector747State.status, STATUS_INTERFACE_OK);
        EXPECT_EQ(command747.command, COMMAND_IDLE);
        EXPECT_EQ(peer->u16(0x9400), 9);

        // The hook refers to the local counter, which ends with this iteration, so it must not
        // stay on the peer.
        peer->afterServe = nullptr;
        peer->mode = fakeos::PeerMode::Serve;
        peer->setS16(0x9400, c.next);
        dispatchCommand747();
        dispatchCommand747(); // nothing left over
        // With 9 still there the list stays at one entry; with 12 there, a second entry follows.
        EXPECT_EQ(commandsSent(), c.sent);
        EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
    }
}

// Checks the raw layout of three little-endian 32-bit integers: command, value 1, value 2. For the
// first record 0x1234 gives 34 12 00 00, 0.25 becomes 250 or FA, and 2.5 is cut to 2.
TEST_F(Command747Test, CopyDataRecordByteForByte) {
    command747.command = 0x1234;
    sendGauCommand(0.25, 2.5);
    // Set directly, since dispatchCommand747 sends no negative command; the upper bytes must come
    // out as FF, not 00.
    command747.command = -2; // widened with its sign
    sendGauCommand(-7.9, 0.0);
    const std::vector<fakeos::CopyDataMessage>& sent = fakeos::copyData();
    ASSERT_EQ(sent.size(), 2u);
    for (const fakeos::CopyDataMessage& m : sent) {
        EXPECT_EQ(m.window, simWindow);
        EXPECT_NE(m.dataWord, 0u);
        EXPECT_EQ(m.dataWord, fakeos::registeredMessage("iFly744_MSG_GAU"));
    }
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0x34, 0x12, 0x00, 0x00, 0xFA, 0x00, 0x00,
                                                        0x00, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sent[1].bytes, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF,
                                                        0xFF, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(Command747Test, ValuesStrictlyBetweenZeroAndOneAreSentInThousandths) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int32_t sent;
    };
    // clang-format off
    const Case cases[] = {
        {0.25, 250}, {2.5, 2}, {1.0, 1}, {-0.5, 0}, {0.5, 500}, {0.9999, 999}, {0.0, 0},
        {-0.0, 0}, {1e-9, 0}, {1.5, 1}, {-7.9, -7}, {2147483647.0, INT_MAX},
        {-2147483648.0, INT_MIN}, {3e9, INT_MIN}, {-3e9, INT_MIN}, {NaN, INT_MIN},
        {INF, INT_MIN}, {-INF, INT_MIN},
    };
    // clang-format on
    command747.command = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fakeos::clearCopyData();
        sendGauCommand(c.value, 0.0);
        // The same value goes through the second position too, so both are shown to follow one
        // rule.
        sendGauCommand(0.0, c.value);
        EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{42, c.sent, 0}, {42, 0, c.sent}}));
    }
}

TEST_F(Command747Test, NothingSentWithoutWindowOrMessageNumber) {
    command747.command = 3;
    // First half: a live window but message number 0. The second half below has a valid number but
    // no window.
    connector747State.simLink = SimLink{simWindow, 0};
    sendGauCommand(0.5, 0.5);
    // Clearing the handle alone would not be enough, because a missing handle can be filled again
    // from a live window, as the NotKept case above shows.
    fakeos::destroyWindow(simWindow);
    connector747State.simLink = SimLink{nullptr, fakeos::registeredMessage("iFly744_MSG_GAU")};
    sendGauCommand(0.5, 0.5);
    EXPECT_TRUE(fakeos::copyData().empty());
}

} // namespace
