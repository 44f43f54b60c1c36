// The 737 value offsets, checked against the documented table of rows and against the
// documented conversions: low bytes, factors, truncation toward zero, 16-bit wrap, NaN and
// out-of-range numbers, and the change rule.

#include "connector737/values737.h"

#include "connector737/connector737.h"
#include "connector737/state737.h"
#include "simulator/offset_map/documented_map.h"
#include "tests/support/documented_table.h"
#include "tests/support/fsuipc_exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::hexAfter;
using testsupport::Written;

// The value table as documented: #, offset, size, FSUIPC type, source, source type,
// conversion.
constexpr const char* DOCUMENTED_TABLE = offsetmap::VALUES_737;

// One parsed row of the documented table. The factor is 1 when the conversion column names none,
// so the expected value can be worked out the same way for all rows.
struct ValueRow {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t source;
    bool f64;
    std::int64_t factor;
};

// Parses the table on each call, so the expectations come from the documentation and not from the
// connector's own rows. Mismatches are reported with EXPECT, because the ASSERT macros return void
// and can't be used in a function that returns a vector.
std::vector<ValueRow> documentedRows() {
    std::vector<ValueRow> rows;
    for (const testsupport::TableRow& columns : testsupport::tableRows(DOCUMENTED_TABLE, 7)) {
        const std::string& line = columns[1]; // the row's offset, for messages
        // The first column must count 1, 2, 3 and so on. A row lost or repeated in the table shows
        // up here.
        EXPECT_EQ(std::atoi(columns[0].c_str()), static_cast<int>(rows.size()) + 1) << line;

        ValueRow row{};
        row.offset = hexAfter(columns[1], "0x");
        row.size = static_cast<std::uint32_t>(std::atoi(columns[2].c_str()));
        // Size and FSUIPC type state the same fact twice in the table: 2 bytes go with S16, any
        // other size must say U8.
        EXPECT_EQ(columns[3], row.size == 2 ? "S16" : "U8") << line;
        row.source = hexAfter(columns[4], "SDK+0x");
        row.f64 = columns[5] == "F64";
        const auto times = columns[6].find("times ");
        // The 6 skips the length of "times ", so "times 1000" gives 1000.
        row.factor = times == std::string::npos ? 1 : std::atoll(columns[6].c_str() + times + 6);
        rows.push_back(row);
    }
    return rows;
}

// Conversion to unsigned wraps modulo 2^32, so negative values keep their two's complement bytes:
// -1 gives 0xFF in one byte and 0xFFFF in two.
std::uint32_t lowBytes(std::int64_t value, std::uint32_t size) {
    return static_cast<std::uint32_t>(value) & (size == 1 ? 0xFFu : 0xFFFFu);
}

class Values737Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { freshState(); }

    static void freshState() { resetConnector737(); }

    // The step, then the exchange; the write records that it carried.
    std::vector<Written> pass() {
        publishValues737();
        return exchangeWrites();
    }
};

// A value for row `n` that no other row gets, and the record it must produce. F64 rows get
// k + 0.25, exact in binary, so that k * factor + factor / 4 is the truncated product.
struct RowProbe {
    std::int32_t s32;
    double f64;
    Written expected;
};
// Builds the probe from the row number, so a record that carries another row's source shows a
// wrong value. Callers pass n from 1.
RowProbe probeFor(const ValueRow& row, std::uint32_t n) {
    RowProbe probe{};
    if (row.f64) {
        // Row 1 with factor 1000 holds 101.25, expected as 101000 + 250 = 101250, which wraps to
        // 35714 in 16 bits. With factor 10 the integer division gives 1010 + 2 = 1012, the
        // truncation of 1012.5.
        const std::int64_t k = 100 + n;
        probe.f64 = static_cast<double>(k) + 0.25;
        probe.expected = {row.offset, row.size,
                          lowBytes(k * row.factor + row.factor / 4, row.size)};
    } else {
        // The high bytes are filled so that a conversion that clamps instead of cutting would
        // show. A one-byte row keeps just n, which stays distinct for all 67 rows.
        probe.s32 = static_cast<std::int32_t>(0x5A5A5A00u + n);
        probe.expected = {row.offset, row.size, lowBytes(probe.s32, row.size)};
    }
    return probe;
}

void setSource(const ValueRow& row, const RowProbe& probe) {
    if (row.f64)
        sdk737Snapshot.setF64(row.source, probe.f64);
    else
        sdk737Snapshot.setS32(row.source, probe.s32);
}

// Comparing the whole list of writes proves both halves: the source reaches its own offset, and no
// other offset reacts to it.
TEST_F(Values737Test, EachSourceAloneWritesOnlyItsDocumentedOffset) {
    const std::vector<ValueRow> rows = documentedRows();
    ASSERT_EQ(rows.size(), 67u);
    for (std::uint32_t n = 0; n < rows.size(); ++n) {
        std::ostringstream trace;
        trace << "row " << n + 1 << std::hex << " 0x" << rows[n].offset;
        SCOPED_TRACE(trace.str());
        // Every row starts from the reset state, where the other sources count as unchanged and
        // add no records.
        freshState();
        const RowProbe probe = probeFor(rows[n], n + 1);
        setSource(rows[n], probe);
        EXPECT_EQ(pass(), std::vector<Written>{probe.expected});
    }
}

TEST_F(Values737Test, RecordsStandInDocumentedOrderAndResyncRepeatsThem) {
    const std::vector<ValueRow> rows = documentedRows();
    std::vector<Written> expected;
    for (std::uint32_t n = 0; n < rows.size(); ++n) {
        const RowProbe probe = probeFor(rows[n], n + 1);
        setSource(rows[n], probe);
        expected.push_back(probe.expected);
    }
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Written>{});
    // The sources stay the same here, so only the dropped shadows can bring the records back, and
    // for one pass only.
    invalidateValueShadows737();
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Written>{});
}

// The change rule compares sources, not converted results: 1 to 257 is written although the low
// byte stays 1. NaN is unequal even to itself, so it is written again while unchanged. A product
// outside the S32 range gives 0 instead of wrapping: 3e6 times 1000 is 3e9, whose low 16 bits
// would be 0x5E00, yet 0 is expected.
TEST_F(Values737Test, DocumentedConversionsAndChanges) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::uint32_t offset;
        double first;  // the source on a first pass (S32 rows: a whole number)
        double second; // the source on the pass checked
        bool written;  // on the pass checked
        // Compared only when written is true.
        std::uint32_t data;
    };
    // clang-format off
    const Case cases[] = {
        {"S32 zero from the start",      0x9472, 0,       0,        false, 0},
        {"S32 unchanged",                0x9472, 5,       5,        false, 0},
        {"S32 1 to 257 keeps its byte",  0x9472, 1,       257,      true,  0x01},
        {"S32 low 8 bits",               0x942B, 0,       0x1234,   true,  0x34},
        {"S32 negative",                 0x94EE, 0,       -1,       true,  0xFF},
        {"S32 INT32_MIN",                0x9490, 0,       INT_MIN,  true,  0x00},
        {"x1000 truncates 12.5",         0x9477, 0,       0.0125,   true,  12},
        {"x1000 truncates -1.5 to -1",   0x9477, 0,       -0.0015,  true,  0xFFFF},
        {"x1000 of the second row",      0x9479, 0,       1.5,      true,  1500},
        {"x10 wraps 32768",              0x948A, 0,       3276.8,   true,  0x8000},
        {"x10 below one",                0x94D2, 0,       0.05,     true,  0x0000},
        {"x1 truncates toward zero",     0x9480, 0,       -7.9,     true,  0xFFF9},
        {"7.2 to 7.9 writes 7 again",    0x9480, 7.2,     7.9,      true,  7},
        {"unchanged F64",                0x9480, 7.2,     7.2,      false, 0},
        {"-0.0 equals 0.0",              0x9480, 0,       -0.0,     false, 0},
        {"wraps modulo 65536",           0x9482, 0,       65537.9,  true,  0x0001},
        {"largest S32 in range",         0x9488, 0,       2147483647.9, true, 0xFFFF},
        {"just above the S32 range",     0x9488, 0,       2147483648.0, true, 0x0000},
        {"bottom of the S32 range",      0x948C, 0,       -2147483647.9, true, 0x0001},
        {"NaN on every pass",            0x949D, NaN,     NaN,      true,  0x0000},
        {"infinity",                     0x949F, 0,       INF,      true,  0x0000},
        {"minus infinity",               0x94A1, 0,       -INF,     true,  0x0000},
        {"huge",                         0x94A5, 0,       1e300,    true,  0x0000},
        {"huge times 1000",              0x9477, 0,       3e6,      true,  0x0000},
        {"huge negative",                0x94D6, 0,       -1e300,   true,  0x0000},
        {"smallest double",              0x94D8, 0,       5e-324,   true,  0x0000},
    };
    // clang-format on
    const std::vector<ValueRow> rows = documentedRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        const ValueRow* row = nullptr;
        for (const ValueRow& r : rows)
            if (r.offset == c.offset) row = &r;
        // Stops before the lambda below dereferences a null row, should a case name an offset the
        // table lacks.
        ASSERT_NE(row, nullptr);
        const auto set = [&](double value) {
            if (row->f64)
                sdk737Snapshot.setF64(row->source, value);
            else
                sdk737Snapshot.setS32(row->source, static_cast<std::int32_t>(value));
        };
        set(c.first);
        // Makes the first value the one the next pass compares with. Its records are dropped
        // unchecked.
        pass();
        set(c.second);
        const std::vector<Written> writes = pass();
        if (c.written)
            EXPECT_EQ(writes, (std::vector<Written>{{c.offset, row->size, c.data}}));
        else
            EXPECT_EQ(writes, std::vector<Written>{});
    }
}

// Shows that the shadow takes the new value even when the record finds no room, so a dropped value
// is not retried.
TEST_F(Values737Test, ValueDroppedForWantOfRoomWaitsForItsNextChange) {
    // Fill the request buffer until not even a one-byte record fits.
    const std::uint8_t filler = 0;
    std::uint32_t result = 0;
    while (fsuipcClient.write(0x1000, 1, &filler, result)) {
    }
    // The loop ends on any failed write; only a full buffer sets up the case under test.
    ASSERT_EQ(result, IPC_BUFFER_FULL);

    sdk737Snapshot.setS32(0xFAC, 9); // row 0x9472
    publishValues737();              // dropped: no room
    // Sends the fillers, which makes room again. Finding nothing but 0x1000 among them confirms
    // that the record for 0x9472 was not queued.
    const std::vector<Written> fillers = exchangeWrites();
    for (const Written& w : fillers)
        ASSERT_EQ(w.offset, 0x1000u);

    EXPECT_EQ(pass(), std::vector<Written>{}); // unchanged since it was offered
    // A change from 9 to 10 is what gets the row written again.
    sdk737Snapshot.setS32(0xFAC, 10);
    EXPECT_EQ(pass(), (std::vector<Written>{{0x9472, 1, 10}}));
}

} // namespace
