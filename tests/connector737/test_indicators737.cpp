// The 737 indicator bytes, checked against the documented table of sources and against the
// cases where the sum, the T, H and N terms and the change rule meet.

#include "connector737/indicators737.h"

#include "connector737/connector737.h"
#include "connector737/state737.h"
#include "simulator/offset_map/documented_map.h"
#include "tests/support/documented_table.h"
#include "tests/support/fsuipc_exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::hexAfter;
using testsupport::Written;

// The indicator table as documented: the offset, then the source of bits 0 to 7. SDK+ is a
// field of the first area, SDK2+ of the second; T, H and N are the encoded terms.
constexpr const char* DOCUMENTED_TABLE = offsetmap::INDICATORS_737;

// Kinds: 'S' an SDK field, '2' an SDK2 field, 'T', 'H' or 'N' the term of an SDK field.
using Cell = testsupport::BitCell;
using Row = testsupport::BitRow;

// The order of the tests matters. A cell such as "T(SDK+0x6F8)" also contains "SDK+0x", so its
// letter has to be checked before the plain form, or the term would be read as an ordinary field.
Cell parseCell(const std::string& text) {
    if (text == "-") return {text, '-', 0};
    if (text[0] == 'T' || text[0] == 'H' || text[0] == 'N')
        return {text, text[0], hexAfter(text, "(SDK+0x")};
    if (text.rfind("SDK2+0x", 0) == 0) return {text, '2', hexAfter(text, "SDK2+0x")};
    return {text, 'S', hexAfter(text, "SDK+0x")};
}

// The rows come in table order, and the tests use a row's position directly as the index into
// IndicatorValues737.
std::vector<Row> documentedRows() {
    return testsupport::bitTableRows(DOCUMENTED_TABLE, parseCell);
}

// Keeps the two's complement low byte of a negative value: -2 becomes 0xFE. 256 becomes 0.
std::uint8_t lowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

class Indicators737Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { freshState(); }

    // Snapshots zero, shadows as at program start.
    static void freshState() { resetConnector737(); }

    // The T, H and N terms read the first area, so only kind '2' goes to the second snapshot. A
    // '-' cell must not be passed in, as its field of 0 would be taken as a real address.
    static void setField(const Cell& cell, std::int32_t value) {
        if (cell.kind == '2')
            sdk737Snapshot2.setS32(cell.field, value);
        else
            sdk737Snapshot.setS32(cell.field, value);
    }

    // Both steps, then the exchange; the write records that it carried.
    std::vector<Written> pass() {
        // Packing must come before publishing, which sends what IndicatorValues737 holds;
        // reversed, a pass would send the sums of the pass before.
        packIndicators737();
        publishIndicators737();
        return exchangeWrites();
    }
};

// What a source value adds to its own offset, by the documented term of its cell.
struct Probe {
    std::int32_t value;
    std::int32_t addsAtBit0; // the term, before the weight of the cell's bit
};

// T turns 1, 2 and 3 into a single bit (1, 2, 4) and any other value into 0. H halves and drops
// the remainder, so 2 and 3 both give 1. N is 1 except at 10; since a field of 0 already counts 1,
// setting 10 is expressed as -1 and setting 11 as no change.
std::vector<Probe> probesFor(char kind) {
    switch (kind) {
    case 'T':
        return {{1, 1}, {2, 2}, {3, 4}, {4, 0}, {-1, 0}};
    case 'H':
        return {{1, 0}, {2, 1}, {3, 1}, {4, 2}};
    case 'N':
        return {{10, -1}, {11, 0}}; // a zero field already counts 1
    default:
        return {{1, 1}};
    }
}

// Sets one source at a time and compares the full array and the full list of writes. A source that
// also reached another row or bit would fail here, so this test covers wiring as well as weights.
TEST_F(Indicators737Test, EachSourceAloneLightsOnlyItsDocumentedBit) {
    const std::vector<Row> rows = documentedRows();
    ASSERT_EQ(rows.size(), 46u);

    // All fields 0: only the N terms count (N(0) = 1).
    std::vector<std::int32_t> zeroValues(rows.size(), 0);
    int fields = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int bit = 0; bit < 8; ++bit) {
            // An N term at bit 1 makes its row 2 when all fields are 0.
            if (rows[r].bits[bit].kind == 'N') zeroValues[r] += 1 << bit;
            if (rows[r].bits[bit].kind != '-') ++fields;
        }
    // Cells read as '-' are skipped without a message below, so this count is what shows that none
    // was lost in parsing.
    EXPECT_EQ(fields, 274);

    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int bit = 0; bit < 8; ++bit) {
            const Cell& cell = rows[r].bits[bit];
            if (cell.kind == '-') continue;
            for (const Probe& probe : probesFor(cell.kind)) {
                std::ostringstream trace;
                trace << std::hex << "0x" << rows[r].offset << " bit " << bit << ": " << cell.text
                      << " = " << std::dec << probe.value;
                SCOPED_TRACE(trace.str());
                freshState();
                setField(cell, probe.value);

                std::vector<std::int32_t> expected = zeroValues;
                // Multiplied, not shifted, because the term can be negative. With N at bit 1, a
                // field of 10 gives 2 + (-1 * 2) = 0, and that row is then expected to send
                // nothing.
                expected[r] += probe.addsAtBit0 * (1 << bit);
                // Whether a row is written depends on its whole value, not on its byte: H(4) at
                // bit 7 gives 2 * 128 = 256, which is sent although the byte is 0.
                std::vector<Written> expectedWrites;
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (expected[i] != 0)
                        expectedWrites.push_back({rows[i].offset, 1, lowByte(expected[i])});

                const std::vector<Written> writes = pass();
                EXPECT_EQ(std::vector<std::int32_t>(IndicatorValues737,
                                                    IndicatorValues737 + INDICATOR_OFFSETS_737),
                          expected);
                EXPECT_EQ(writes, expectedWrites);
            }
        }
}

// The shadows start at 0, so a row whose sum is 0 has nothing to send. 0x948E differs because its
// N term counts 1 at bit 1 for a field of 0, giving 0x02.
TEST_F(Indicators737Test, FirstPassOfZerosWritesOnly948EAndThenNothing) {
    EXPECT_EQ(pass(), (std::vector<Written>{{0x948E, 1, 0x02}}));
    EXPECT_EQ(pass(), std::vector<Written>{});
}

TEST_F(Indicators737Test, ResyncOffersEveryByteInDocumentedOrder) {
    const std::vector<Row> rows = documentedRows();
    pass();
    // Makes the zero bytes count as changed too; without it the second pass would send nothing.
    invalidateIndicatorShadows737();
    std::vector<Written> expected;
    for (const Row& row : rows)
        expected.push_back({row.offset, 1, row.offset == 0x948E ? 0x02u : 0x00u});
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Written>{});
}

// The terms are added, not combined as bits, so they carry and borrow: 2 at bit 7 gives 256, and 1
// at bit 0 with -1 at bit 1 gives 1 - 2 = -1. Sums wrap at 32 bits: INT_MAX at bits 0 and 1 is
// three times INT_MAX, which leaves 0x7FFFFFFD. INT_MIN at bit 7 wraps to 0. For the two nibbles,
// 3 * 16 + 5 gives 0x35.
TEST_F(Indicators737Test, SumsTermsAndChangeRuleAtTheEdges) {
    constexpr std::int32_t MAX = INT_MAX;
    constexpr std::int32_t MIN = INT_MIN;
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::int32_t>> fields; // SDK+ offset, value
        std::uint32_t offset;
        std::int32_t value; // the indicator value; its low byte is the written data
        // False only where the whole value is 0. A value of 256 or INT_MIN has a zero low byte and
        // is still written.
        bool written;       // shadows start at 0
    };
    // clang-format off
    const Case cases[] = {
        {"bits 0 and 7",                  {{0x018, 1}, {0x060, 1}},  0x9402, 0x81,        true},
        {"2 in bit 0 sets bit 1",         {{0x018, 2}},              0x9402, 0x02,        true},
        {"2 in bit 7 carries out",        {{0x060, 2}},              0x9402, 256,         true},
        {"-1 in bit 1 borrows",           {{0x024, -1}},             0x9402, -2,          true},
        {"1 - 2 is -1",                   {{0x018, 1}, {0x024, -1}}, 0x9402, -1,          true},
        {"INT32_MAX twice wraps",         {{0x018, MAX}, {0x024, MAX}}, 0x9402, 0x7FFFFFFD, true},
        {"INT32_MIN at bit 7 wraps to 0", {{0x060, MIN}},            0x9402, 0,           false},
        {"INT32_MIN at bits 0 and 1",     {{0x018, MIN}, {0x024, MIN}}, 0x9402, MIN,      true},
        {"T(3) with bit 3",               {{0x6F8, 3}, {0x6FC, 1}},  0x9415, 0x0C,        true},
        {"T(4) is 0",                     {{0x6F8, 4}},              0x9415, 0,           false},
        {"T(INT32_MIN) is 0",             {{0x6F8, MIN}},            0x9415, 0,           false},
        {"T(3) of 0x9429 with bit 3",     {{0x708, 3}, {0x704, 1}},  0x9429, 0x0C,        true},
        {"H(1) is 0",                     {{0x5CC, 1}},              0x940F, 0,           false},
        {"H(2) at bit 6",                 {{0x5CC, 2}},              0x940F, 0x40,        true},
        {"H(3) at bit 7",                 {{0x5D0, 3}},              0x940F, 0x80,        true},
        {"H(4) at bit 6 carries",         {{0x5CC, 4}},              0x940F, 0x80,        true},
        {"H(4) at bit 7 carries out",     {{0x5D0, 4}},              0x940F, 256,         true},
        {"H(-1) shifts arithmetically",   {{0x5CC, -1}},             0x940F, 127 * 64,    true},
        {"H(INT32_MIN) is 0",             {{0x5CC, MIN}},            0x940F, 0,           false},
        {"H(INT32_MAX) at bit 7",         {{0x5D0, MAX}},            0x940F, 127 * 128,   true},
        {"N(10) is 0",                    {{0x1F4, 10}},             0x948E, 0,           false},
        {"N(11) is 1",                    {{0x1F4, 11}},             0x948E, 0x02,        true},
        {"N(-10) is 1",                   {{0x1F4, -10}},            0x948E, 0x02,        true},
        {"N(10) with bit 7",              {{0x1F4, 10}, {0xEEC, 1}}, 0x948E, 0x80,        true},
        {"two nibbles",                   {{0x9B4, 5}, {0x9F0, 3}},  0x948F, 0x35,        true},
        {"nibble 16 carries out",         {{0x9F0, 16}},             0x948F, 256,         true},
        {"whole field",                   {{0xC10, 300}},            0x941F, 300,         true},
        {"whole field negative",          {{0xC10, -1}},             0x941F, -1,          true},
    };
    // clang-format on
    const std::vector<Row> rows = documentedRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        for (const auto& [field, value] : c.fields)
            sdk737Snapshot.setS32(field, value);
        const std::vector<Written> writes = pass();

        std::size_t index = 0;
        while (index < rows.size() && rows[index].offset != c.offset)
            ++index;
        // Stops the test when the offset is not in the table, before index is used to read past
        // the last row.
        ASSERT_LT(index, rows.size());
        EXPECT_EQ(IndicatorValues737[index], c.value);
        // Records of other offsets are left out, because 0x948E sends its 0x02 on a first pass
        // whatever the case sets, unless its own N field is 10.
        std::vector<Written> forOffset;
        for (const Written& w : writes)
            if (w.offset == c.offset) forOffset.push_back(w);
        if (c.written)
            EXPECT_EQ(forOffset, (std::vector<Written>{{c.offset, 1, lowByte(c.value)}}));
        else
            EXPECT_EQ(forOffset, std::vector<Written>{});
    }
}

// 1 and 257 (0x101) share the low byte 0x01. The second pass must still send it, since the sum
// moved from 1 to 257, and the third finds 257 in the shadow and stays silent.
TEST_F(Indicators737Test, WholeSumDecidesAChangeNotTheLowByte) {
    sdk737Snapshot.setS32(0x018, 1);
    // Takes the first write of 0x9402 and the 0x02 of 0x948E out of the way, so the next pass
    // shows only the effect of 257.
    pass();
    sdk737Snapshot.setS32(0x018, 257); // same low byte
    EXPECT_EQ(pass(), (std::vector<Written>{{0x9402, 1, 0x01}}));
    EXPECT_EQ(pass(), std::vector<Written>{});
}

} // namespace
