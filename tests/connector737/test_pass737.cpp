// A whole 737 pass as FSUIPC sees it: the order of the records, the bytes of an idle pass
// and of one in which every value is written, the exchanges per pass, and the resync that
// writes the whole map after every connect.
#include "loop737_rig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using rig737::readsOf;
using rig737::Rig;

namespace {

// The published offsets of the 737 block, with their sizes, from the index of the block.
const auto& INDICATOR_OFFSETS = looprig::INDICATOR_OFFSETS_737_DOCUMENTED;
const auto& VALUE_OFFSETS = looprig::VALUE_OFFSETS_737;

const char* const READS_IN_ORDER = "9400:2 9428:1 94F0:1 94F1:1 94F2:1 94F3:1 94F4:1 94F5:1 "
                                   "94F6:1 94F7:1 94F8:1 94F9:1 94FA:1 94FB:1 9470:1 9491:1 "
                                   "9492:1 9493:1 9494:1 9495:1 9496:1 942E:1 942F:1 ";

std::size_t writesOf(const fakeos::Exchange& exchange) {
    std::size_t n = 0;
    for (const fakeos::Record& r : exchange.records)
        if (r.id == 2) ++n;
    return n;
}

// A connected 737 connector, driven pass by pass.
class PassRig : public Rig {
  public:
    PassRig() {
        startEverything();
        connector737State.status = connectorConnect(connector737State, connector737Mode);
        EXPECT_EQ(connector737State.status, STATUS_INTERFACE_OK);
        connector737Mode.invalidateShadows(); // as the loop does after a good connect
    }
    // Runs one pass; returns the number of exchanges it made.
    std::size_t pass() {
        const std::size_t before = fsuipc->log.size();
        connectorPass(connector737State, connector737Mode);
        return fsuipc->log.size() - before;
    }
};

} // namespace

TEST(Pass737, AFullPassQueuesDisplaysThenIndicatorsThenValuesThenTheReads) {
    PassRig rig;
    rig.fsuipc->setS16(0x9400, -1);
    ASSERT_EQ(rig.pass(), 1u);
    const fakeos::Exchange& exchange = rig.fsuipc->log.back();
    const std::vector<fakeos::Record>& r = exchange.records;
    ASSERT_EQ(r.size(), 32u + 46u + 67u + 23u);

    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(r[i].id, 2u);
        EXPECT_EQ(r[i].offset, 0x9430u + 2 * i) << "display " << i;
        EXPECT_EQ(r[i].size, 2u);
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> indicators, values;
    for (std::size_t i = 32; i < 32 + 46; ++i) {
        EXPECT_EQ(r[i].id, 2u);
        indicators.emplace(r[i].offset, r[i].size);
    }
    for (std::size_t i = 32 + 46; i < 32 + 46 + 67; ++i) {
        EXPECT_EQ(r[i].id, 2u);
        values.emplace(r[i].offset, r[i].size);
    }
    // The index as transcribed above holds the block's 46 indicator bytes and 67 values.
    EXPECT_EQ(INDICATOR_OFFSETS.size(), std::size_t{INDICATOR_OFFSETS_737});
    EXPECT_EQ(VALUE_OFFSETS.size(), std::size_t{VALUE_ROWS_737});
    EXPECT_EQ(indicators, INDICATOR_OFFSETS);
    EXPECT_EQ(values, VALUE_OFFSETS);
    for (std::size_t i = 32 + 46 + 67; i < r.size(); ++i)
        EXPECT_EQ(r[i].id, 4u);
    EXPECT_EQ(readsOf(r, 32 + 46 + 67), READS_IN_ORDER);

    // 145 write records and 23 reads: 2,415 bytes, and the terminator.
    EXPECT_EQ(exchange.bytes, 2415u + 4u);
}

TEST(Pass737, AnIdlePassCarriesOnlyTheReads) {
    PassRig rig;
    rig.fsuipc->setS16(0x9400, -1);
    rig.pass(); // the resync pass
    for (int p = 0; p < 5; ++p) {
        ASSERT_EQ(rig.pass(), 1u);
        const fakeos::Exchange& exchange = rig.fsuipc->log.back();
        EXPECT_EQ(writesOf(exchange), 0u);
        EXPECT_EQ(readsOf(exchange.records, 0), READS_IN_ORDER);
        EXPECT_EQ(exchange.bytes, 488u);
    }
    EXPECT_TRUE(rig.reports.empty()); // a good pass sends no message
}

TEST(Pass737, OneExchangePerPassAndTwoAfterACommand) {
    struct Case {
        const char* name;
        std::int16_t command;
        std::size_t exchanges;
    };
    const Case cases[] = {
        {"idle", -1, 1}, {"negative", -7, 1}, {"a command", 1234, 2}, {"command 0", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRig rig;
        rig.fsuipc->setS16(0x9400, -1);
        rig.pass();
        rig.fsuipc->setS16(0x9400, c.command);
        EXPECT_EQ(rig.pass(), c.exchanges);
        if (c.exchanges == 2) {
            // The write-back: the read of 0x9400, then the write of -1.
            EXPECT_EQ(rig.fsuipc->log.back().bytes, 20u + 2u + 12u + 2u + 4u);
        }
        // The closing exchange found nothing queued, and that is no failure.
        EXPECT_EQ(connector737State.resultCode, IPC_NOTHING_QUEUED);
        EXPECT_EQ(connector737State.status, STATUS_INTERFACE_OK);
    }
}

TEST(Pass737, ANotReadyAircraftEndsThePassBeforeItsSteps) {
    PassRig rig;
    rig.setReady(0);
    EXPECT_EQ(rig.pass(), 0u);
    EXPECT_EQ(connector737State.status, STATUS_IFLY_NOT_OK);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].message, WM_INTERFACE_NOT_OK);
    EXPECT_EQ(rig.reports[0].first, static_cast<std::uint32_t>(STATUS_IFLY_NOT_OK));
}

TEST(Pass737, ThePassReadsTheAreasAsTheyAreNow) {
    PassRig rig;
    rig.pass();
    // Display 0x9430 reads 12345 from its five digit fields SDK+0x08C..0x09C.
    const std::int32_t digits[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i)
        rig.setSdkS32(0x08C + 4 * i, digits[i]);
    ASSERT_EQ(rig.pass(), 1u);
    const fakeos::Exchange& exchange = rig.fsuipc->log.back();
    ASSERT_EQ(writesOf(exchange), 1u);
    EXPECT_EQ(exchange.records[0].offset, 0x9430u);
    EXPECT_EQ(exchange.records[0].data, (std::vector<std::uint8_t>{0x39, 0x30}));
    EXPECT_EQ(rig.fsuipc->u16(0x9430), 12345);
}

TEST(Pass737, AValueEncoderStartsFromTheDisplayAsTheSamePassLeftIt) {
    PassRig rig;
    rig.fsuipc->setS16(0x9400, -1);
    rig.pass(); // the connection's first pass takes the counters as they stand
    // In one pass display 0x9430 comes to read -500 (a minus in its first field, then 0 5 0
    // 0), and 0x94F6, which starts from that display, turns one detent of 500 up.
    const std::int32_t fields[] = {DIGIT_MINUS, 0, 5, 0, 0};
    for (int i = 0; i < 5; ++i)
        rig.setSdkS32(0x08C + 4 * i, fields[i]);
    rig.fsuipc->setU8(0x94F6, 1);
    rig.pass();
    EXPECT_EQ(rig.fsuipc->s16(0x9430), -500);
    EXPECT_EQ(rig.commands(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1238, 0}}));
}

// ---- the resync after every connect -----------------------------------------------------

TEST(Pass737, TheFirstPassAfterEveryConnectWritesTheWholeMap) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    std::vector<std::size_t> firstExchangeOfConnection;
    int connects = 0;
    rig.onReport = [&](const rig737::Report& r) {
        if (r.message == WM_INTERFACE_OK) {
            firstExchangeOfConnection.push_back(rig.fsuipc->log.size());
            if (++connects == 3) requestStop(connector737State);
            // Let a few passes run; the first stops here, the third never passes.
        } else {
            rig.setReady(1);
        }
    };
    rig.onServe = [&](std::uint8_t*) {
        if (!firstExchangeOfConnection.empty() &&
            rig.fsuipc->log.size() == firstExchangeOfConnection.back() + 4)
            rig.setReady(0);
    };
    rig.run();
    ASSERT_EQ(connects, 3);
    for (std::size_t c = 0; c + 1 < firstExchangeOfConnection.size(); ++c) {
        SCOPED_TRACE("connection " + std::to_string(c + 1));
        const std::size_t first = firstExchangeOfConnection[c];
        // All 145 offsets, though nothing changed since the last connection.
        EXPECT_EQ(writesOf(rig.fsuipc->log[first]), 145u);
        for (std::size_t e = first + 1; e < first + 4; ++e)
            EXPECT_EQ(writesOf(rig.fsuipc->log[e]), 0u) << "exchange " << e;
    }
    exitCleanup737();
}
