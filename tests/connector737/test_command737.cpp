// The command offset 0x9400: the 23 reads of every pass, the dispatch of the command read,
// the write-back of -1 in a second exchange, and postSdkCommand's value conversion.
#include "loop737_rig.h"

#include "connector/monitor_feed.h"
#include "connector737/command737_tables.h"
#include "simulator/offset_map/expected_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using rig737::readsOf;
using rig737::Rig;

namespace {

using Posts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// FSUIPC open, the simulator window found: what a connected pass has.
void connectLink(Rig& rig, bool withSimWindow = true) {
    rig.startFsuipc();
    if (withSimWindow) rig.createSimWindow();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result));
    findSimWindow(connector737State.simLink, SDK737_COMMAND_MESSAGE);
}

} // namespace

TEST(Command737, EveryPassQueuesTheTwentyThreeReadsInOrder) {
    Rig rig;
    connectLink(rig);
    rig.fsuipc->setS16(0x9400, -1);
    dispatchCommand737();
    ASSERT_EQ(rig.fsuipc->log.size(), 2u); // handshake, then this pass's one exchange
    const fakeos::Exchange& exchange = rig.fsuipc->log[1];
    // clang-format off
    EXPECT_EQ(readsOf(exchange.records),
              "9400:2 9428:1 "
              "94F0:1 94F1:1 94F2:1 94F3:1 94F4:1 94F5:1 94F6:1 94F7:1 94F8:1 94F9:1 94FA:1 94FB:1 "
              "9470:1 "
              "9491:1 9492:1 9493:1 9494:1 9495:1 9496:1 "
              "942E:1 942F:1 ");
    // clang-format on
    EXPECT_EQ(exchange.records.size(), 23u);
    EXPECT_EQ(exchange.bytes, 22u * 21u + 22u + 4u); // 488 with the terminator
}

TEST(Command737, EachReadLandsInItsOwnVariableAsOneByte) {
    Rig rig;
    connectLink(rig);
    // Every byte of the input area differs, so a read of the wrong offset or size shows.
    for (std::uint32_t offset = 0x9401; offset < 0x9500; ++offset)
        rig.fsuipc->setU8(offset, static_cast<std::uint8_t>(offset * 7 + 3));
    rig.fsuipc->setS16(0x9400, -300);
    auto byteAt = [&](std::uint32_t offset) { return std::int32_t{rig.fsuipc->u8(offset)}; };

    dispatchCommand737();
    EXPECT_EQ(command737.command, -300);
    // The documented input offsets, each read into the value that the input step looks at.
    // clang-format off
    const std::uint32_t inputs[] = {
        0x9428, 0x94F0, 0x94F1, 0x94F2, 0x94F3, 0x94F4, 0x94F5, 0x94F6, 0x94F7, 0x94F8, 0x94F9,
        0x94FA, 0x94FB, 0x9470, 0x9491, 0x9492, 0x9493, 0x9494, 0x9495, 0x9496, 0x942E, 0x942F,
    };
    // clang-format on
    EXPECT_EQ(INPUTS_737, std::size(inputs));
    for (std::uint32_t offset : inputs) {
        SCOPED_TRACE(offset);
        const std::size_t row = map737::inputRow(offset);
        ASSERT_LT(row, INPUTS_737) << "no input row";
        EXPECT_EQ(inputs737.values[row], byteAt(offset));
    }
}

TEST(Command737, DispatchPostsWritesBackAndExchangesAgainPerCommand) {
    struct Case {
        const char* name;
        std::int16_t command;
        std::int16_t selectorBefore;
        std::int32_t sdkSelector; // SDK+0x7BC
        Posts posts;
        std::int16_t selectorAfter;
        std::int16_t offsetAfter; // 0x9400 after the pass
    };
    const Case cases[] = {
        {"idle", -1, 1, 0, {}, 1, -1},
        {"negative", -5, 1, 0, {}, 1, -5},
        {"0x8000 reads as -32768", -32768, 1, 0, {}, 1, -32768},
        {"1298 right after start", 1298, 1, 0, {{1299, 2}}, 2, -1},
        {"1298 at the top", 1298, 3, 0, {{1299, 3}}, 3, -1},
        {"1297 from 2", 1297, 2, 0, {{1299, 1}}, 1, -1},
        {"1297 at the bottom", 1297, 0, 0, {{1299, 0}}, 0, -1},
        {"636 at 0", 636, 1, 0, {}, 1, -1},
        {"636 at 1", 636, 1, 1, {{638, 0}}, 1, -1},
        {"636 at 2", 636, 1, 2, {{639, 0}}, 1, -1},
        {"636 at 3", 636, 1, 3, {}, 1, -1},
        {"636 at -1", 636, 1, -1, {}, 1, -1},
        {"637 at 0", 637, 1, 0, {{639, 0}}, 1, -1},
        {"637 at 1", 637, 1, 1, {{640, 0}}, 1, -1},
        {"637 at 2", 637, 1, 2, {}, 1, -1},
        {"637 at 0x7FFFFFFF", 637, 1, 0x7FFFFFFF, {}, 1, -1},
        {"1234", 1234, 1, 0, {{1234, 0}}, 1, -1},
        {"0", 0, 1, 0, {{0, 0}}, 1, -1},
        {"32767", 32767, 1, 0, {{32767, 0}}, 1, -1},
        {"1299 is an ordinary command", 1299, 1, 0, {{1299, 0}}, 1, -1},
        {"638 is an ordinary command", 638, 1, 2, {{638, 0}}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        connectLink(rig);
        command737.selectorPosition = c.selectorBefore;
        sdk737Snapshot.setS32(0x7BC, c.sdkSelector);
        rig.fsuipc->setS16(0x9400, c.command);
        dispatchCommand737();

        EXPECT_EQ(rig.commands(), c.posts);
        EXPECT_EQ(command737.selectorPosition, c.selectorAfter);
        EXPECT_EQ(rig.fsuipc->s16(0x9400), c.offsetAfter);
        const bool handled = c.command >= 0;
        ASSERT_EQ(rig.fsuipc->log.size(), handled ? 3u : 2u);
        if (handled) {
            // The second exchange carries the write-back alone: 0x9400 read, then -1 written.
            const fakeos::Exchange& second = rig.fsuipc->log[2];
            EXPECT_EQ(testsupport::records(second),
                      (std::vector<testsupport::Seen>{
                          testsupport::readOf(0x9400, 2, static_cast<std::uint16_t>(c.command)),
                          testsupport::written(0x9400, 2, 0xFFFF)}));
            EXPECT_EQ(second.bytes, 20u + 2u + 12u + 2u + 4u);
            EXPECT_EQ(command737.command, COMMAND_IDLE);
        }
    }
}

// The monitor lists every command read from 0x9400 with what became of it, also a selector
// command that had nothing to send: the press arrived, and the list says why nothing went.
TEST(Command737, TheMonitorListsWhatEachCommandBecame) {
    struct Case {
        const char* name;
        std::int16_t command;
        std::int32_t sdkSelector; // SDK+0x7BC
        std::int32_t listed;      // the command in the list
        std::int32_t value;       // its value, or the selector's position when nothing was sent
        CommandWay way;
    };
    const Case cases[] = {
        {"as it is", 1234, 0, 1234, 0, CommandWay::Posted},
        {"translated", 636, 1, 638, 0, CommandWay::Posted},
        {"a selector at its end", 636, 0, 636, 0, CommandWay::NotSent},
        {"an unknown position", 637, 7, 637, 7, CommandWay::NotSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMonitorFeed();
        Rig rig;
        connectLink(rig);
        monitorOpenFeed();
        sdk737Snapshot.setS32(0x7BC, c.sdkSelector);
        rig.fsuipc->setS16(0x9400, c.command);
        dispatchCommand737();

        MonitorRecord record;
        ASSERT_TRUE(monitorTake(record));
        EXPECT_EQ(record.kind, MonitorKind::Command);
        EXPECT_EQ(record.offset, COMMAND_OFFSET);
        EXPECT_EQ(record.before, c.command);
        EXPECT_EQ(record.after, c.listed);
        EXPECT_EQ(record.value, c.value);
        EXPECT_EQ(record.way, c.way);
        EXPECT_EQ(record.delivered, c.way == CommandWay::Posted);
        EXPECT_FALSE(monitorTake(record));
    }
    resetMonitorFeed();
}

// Every translated command of the documented table (documented_map.h), from every position
// of the program's own selector and with the aircraft reporting each of its positions and
// values beyond them, against what the table has it post; so too the commands next to them
// and the ones they post, which the table has posted as they are.
TEST(Command737, EveryCommandPostsWhatTheDocumentedTableSays) {
    ASSERT_EQ(offsetmap::mapErrors(), std::vector<std::string>{});
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(offsetmap::Plane::B737);
    ASSERT_FALSE(map.commands.empty());
    std::set<std::int32_t> commands = {0, 32767, -1};
    std::uint32_t field = 0;
    for (const offsetmap::CommandRow& row : map.commands) {
        commands.insert({row.command, row.command + 1, row.posted});
        if (row.condition != offsetmap::CommandCondition::OwnSelector) field = row.field;
    }
    for (const map737::CommandRow& row : map737::COMMAND_ROWS)
        commands.insert(row.command);
    const std::int32_t reports[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 3,
                                    std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t command : commands) {
        for (std::int32_t before = 0; before <= offsetmap::ownSelectorLast(map); ++before) {
            for (const std::int32_t reported : reports) {
                SCOPED_TRACE("command " + std::to_string(command) + ", selector " +
                             std::to_string(before) + ", reported " + std::to_string(reported));
                Rig rig;
                connectLink(rig);
                command737.selectorPosition = static_cast<std::int16_t>(before);
                sdk737Snapshot.setS32(field, reported);
                rig.fsuipc->setS16(0x9400, static_cast<std::int16_t>(command));
                dispatchCommand737();

                std::int32_t selector = before;
                const auto post = offsetmap::translateCommand(map, command, selector, reported);
                const Posts expected = post ? Posts{{post->command, post->value}} : Posts{};
                EXPECT_EQ(rig.commands(), expected);
                EXPECT_EQ(command737.selectorPosition, selector);
            }
        }
    }
}

TEST(Command737, SelectorCommandsKeepTheirPositionAcrossPasses) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> commands;
        std::vector<std::int64_t> positionsPosted;
    };
    const Case cases[] = {
        {"1297 three times after start", {1297, 1297, 1297}, {0, 0, 0}},
        {"1298 four times after start", {1298, 1298, 1298, 1298}, {2, 3, 3, 3}},
        {"up and down", {1298, 1297, 1297, 1298}, {2, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        connectLink(rig);
        for (std::int16_t command : c.commands) {
            rig.fsuipc->setS16(0x9400, command);
            dispatchCommand737();
        }
        Posts expected;
        for (std::int64_t position : c.positionsPosted)
            expected.emplace_back(1299, position);
        EXPECT_EQ(rig.commands(), expected);
    }
}

TEST(Command737, CommandZeroRunsOnceFromAGoodReadAndNeverFromAFailedExchange) {
    struct Case {
        const char* name;
        fakeos::PeerMode mode;
        Posts posts;
    };
    // A fresh FSUIPC holds 0 at 0x9400, which is command 0. An exchange that failed read
    // nothing: the 0 the variable starts with is no command.
    const Case cases[] = {{"exchange served", fakeos::PeerMode::Serve, {{0, 0}}},
                          {"exchange failed", fakeos::PeerMode::ReplyZero, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        connectLink(rig);
        rig.fsuipc->setS16(0x9400, 0);
        rig.fsuipc->mode = c.mode;
        const std::size_t before = rig.fsuipc->log.size();
        EXPECT_EQ(dispatchCommand737(), c.mode == fakeos::PeerMode::Serve);
        dispatchCommand737(); // served: the offset now holds -1; failed: nothing again
        EXPECT_EQ(rig.commands(), c.posts);
        // A failed exchange is not followed by a write-back.
        if (c.mode == fakeos::PeerMode::ReplyZero) {
            EXPECT_EQ(rig.fsuipc->log.size(), before + 2);
        }
    }
}

TEST(Command737, AFailedExchangeRunsNoInputEither) {
    struct Case {
        const char* name;
        fakeos::PeerMode mode;
        Posts posts;
        std::int16_t holdAfter;
    };
    // The direct value 0x942F was read as 9 by an earlier pass, when there was no window to
    // post to; FSUIPC still holds it.
    const Case cases[] = {{"exchange served", fakeos::PeerMode::Serve, {{1296, 9}}, 4},
                          {"exchange failed", fakeos::PeerMode::ReplyZero, {}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        connectLink(rig);
        rig.fsuipc->setS16(0x9400, -1);
        rig.fsuipc->setU8(0x942F, 9);
        inputs737.values[map737::inputRow(0x942F)] = 9;
        inputs737.encoders[0].holdPasses = 5;
        rig.fsuipc->mode = c.mode;
        passSteps737();
        EXPECT_EQ(rig.commands(), c.posts);
        // No hold is counted down on a pass that read nothing.
        EXPECT_EQ(inputs737.encoders[0].holdPasses, c.holdAfter);
    }
}

TEST(Command737, WithoutASimulatorWindowTheCommandIsStillConsumed) {
    Rig rig;
    connectLink(rig, false);
    rig.fsuipc->setS16(0x9400, 1298);
    dispatchCommand737();
    EXPECT_TRUE(fakeos::posted().empty());
    EXPECT_EQ(command737.selectorPosition, 2);
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
}

TEST(Command737, WithFsuipcClosedNothingIsQueuedPostedOrExchanged) {
    Rig rig;
    connectLink(rig);
    fsuipcClient.close();
    command737.command = COMMAND_IDLE;
    rig.fsuipc->setS16(0x9400, 1234);
    const std::size_t exchanges = rig.fsuipc->log.size();
    dispatchCommand737();
    EXPECT_EQ(rig.fsuipc->log.size(), exchanges);
    EXPECT_TRUE(fakeos::posted().empty());
    EXPECT_EQ(connector737State.resultCode, IPC_NOT_OPEN);
    EXPECT_EQ(connector737State.exchangeFailure, IPC_NOT_OPEN);
}

TEST(Command737, AFailedExchangeIsRecordedForThePass) {
    Rig rig;
    connectLink(rig);
    rig.fsuipc->mode = fakeos::PeerMode::ReplyZero;
    command737.command = COMMAND_IDLE;
    connector737State.exchangeFailure = 0;
    dispatchCommand737();
    EXPECT_EQ(connector737State.exchangeFailure, IPC_BAD_REPLY);
    EXPECT_TRUE(fakeos::posted().empty()); // the destinations kept their values
}

TEST(Command737, PostSdkCommandSendsHundredthsAndTruncatesTowardZero) {
    constexpr std::int64_t INVALID = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double value;
        std::int64_t posted;
    };
    const Case cases[] = {
        {0.5, 50},
        {1.0, 1},
        {0.0, 0},
        {-0.0, 0},
        {-0.5, 0},
        {99.9, 99},
        {0.79, 79},
        {0.999, 99},
        {0.001, 0},
        {-1700.0, -1700},
        {-1.9, -1},
        {655.36, 655},
        {65535.0, 65535},
        {2147483647.9, 2147483647},
        {-2147483648.0, -2147483648LL},
        {3e9, INVALID},
        {-3e9, INVALID},
        {std::numeric_limits<double>::infinity(), INVALID},
        {-std::numeric_limits<double>::infinity(), INVALID},
        {std::numeric_limits<double>::quiet_NaN(), INVALID},
    };
    Rig rig;
    connectLink(rig);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fakeos::clearPosted();
        postSdkCommand(-2, c.value);
        ASSERT_EQ(fakeos::posted().size(), 1u);
        const fakeos::PostedMessage& p = fakeos::posted()[0];
        EXPECT_EQ(p.window, rig.simWindow);
        EXPECT_EQ(p.message, fakeos::registeredMessage("iFly737NG_MSG_SDK"));
        EXPECT_EQ(static_cast<std::intptr_t>(p.first), -2); // sign-extended
        EXPECT_EQ(static_cast<std::int64_t>(p.second), c.posted);
    }
}

TEST(Command737, PostSdkCommandNeedsBothTheWindowAndTheMessage) {
    Rig rig;
    connectLink(rig);
    const SimLink link = connector737State.simLink;
    connector737State.simLink.commandMessage = 0;
    postSdkCommand(1234, 1);
    // No window kept, and none on the desktop to find.
    connector737State.simLink = link;
    connector737State.simLink.simWindow = nullptr;
    fakeos::destroyWindow(rig.simWindow);
    postSdkCommand(1234, 1);
    EXPECT_TRUE(fakeos::posted().empty());
}
