// The 747 indicator bytes, checked against the documented table of sources and against the
// cases where the sums, the halved fields and the change rule meet.

#include "loop747_rig.h"

#include "simulator/offset_map/documented_map.h"
#include "tests/support/documented_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support747::Seen;
using support747::written;
using testsupport::hexAfter;

// The table as documented: the offset, then the source of bits 0 to 7. SDK744+ is a field of
// the first area, SDK744_2+ of the second, D(...) a field halved toward zero, - nothing.
constexpr const char* DOCUMENTED_TABLE = offsetmap::INDICATORS_747;

// Kinds: 'S' a field of the first area, '2' of the second, 'D' a halved first-area field.
using Cell = testsupport::BitCell;
using Row = testsupport::BitRow;

Cell parseCell(const std::string& text) {
    if (text == "-") return {text, '-', 0};
    if (text.rfind("D(SDK744+0x", 0) == 0) return {text, 'D', hexAfter(text, "SDK744+0x")};
    if (text.rfind("SDK744_2+0x", 0) == 0) return {text, '2', hexAfter(text, "SDK744_2+0x")};
    EXPECT_EQ(text.rfind("SDK744+0x", 0), 0u) << text;
    return {text, 'S', hexAfter(text, "SDK744+0x")};
}

// Rows only: not the blank, heading and rule lines.
std::vector<Row> documentedRows() {
    return testsupport::bitTableRows(DOCUMENTED_TABLE, parseCell, "| 0x");
}

std::uint32_t lowByte(std::int32_t value) {
    return static_cast<std::uint32_t>(value) & 0xFF;
}

class Indicators747Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { resetConnector747(); }

    // Snapshots zero, shadows as at program start.
    static void freshValues() {
        sdk747Snapshot = {};
        sdk747Snapshot2 = {};
        indicators747 = {};
    }

    static void setField(const Cell& cell, std::int32_t value) {
        if (cell.kind == '2')
            sdk747Snapshot2.setS32(cell.field, value);
        else
            sdk747Snapshot.setS32(cell.field, value);
    }

    // Both steps, then an exchange; the write records that it carried.
    std::vector<Seen> pass() {
        packIndicators747();
        publishIndicators747();
        return exchange();
    }

    std::vector<std::int32_t> values() const {
        return {IndicatorValues747, IndicatorValues747 + INDICATOR_OFFSETS_747};
    }
};

// What a source value adds to its own offset before the weight of its bit. A plain source
// is not tested for 0 or 1; a halved one is divided by 2 toward zero.
struct Probe {
    std::int32_t value;
    std::int32_t plainTerm;
    std::int32_t halvedTerm;
};
constexpr Probe PROBES[] = {
    {1, 1, 0},
    {2, 2, 1},
    {3, 3, 1},
    {-3, -3, -1},
};

TEST_F(Indicators747Test, EachSourceAloneLightsOnlyItsDocumentedBit) {
    const std::vector<Row> rows = documentedRows();
    ASSERT_EQ(rows.size(), std::size_t{INDICATOR_OFFSETS_747});

    // The walk also counts what it met, so that a row lost from the transcription shows.
    int first = 0, second = 0, halved = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].offset, 0x9402 + r);
        for (int bit = 0; bit < 8; ++bit) {
            const Cell& cell = rows[r].bits[bit];
            if (cell.kind == '-') continue;
            first += cell.kind == 'S' || cell.kind == 'D';
            second += cell.kind == '2';
            halved += cell.kind == 'D';
            for (const Probe& probe : PROBES) {
                std::ostringstream trace;
                trace << std::hex << "0x" << rows[r].offset << " bit " << std::dec << bit << ": "
                      << cell.text << " = " << probe.value;
                SCOPED_TRACE(trace.str());
                freshValues();
                setField(cell, probe.value);

                std::vector<std::int32_t> expected(rows.size(), 0);
                const std::int32_t term = cell.kind == 'D' ? probe.halvedTerm : probe.plainTerm;
                expected[r] = term * (1 << bit);
                std::vector<Seen> expectedWrites;
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (expected[i] != 0)
                        expectedWrites.push_back(written(rows[i].offset, 1, lowByte(expected[i])));

                const std::vector<Seen> writes = pass();
                EXPECT_EQ(values(), expected);
                EXPECT_EQ(writes, expectedWrites);
            }
        }
    }
    // 173 fields of the first area, 11 of them halved, and 3 of the second.
    EXPECT_EQ(first, 173);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(halved, 11);
}

TEST_F(Indicators747Test, AllZeroWritesNothingAndResyncWritesAll32InOrder) {
    EXPECT_EQ(pass(), std::vector<Seen>{});

    sdk747Snapshot.setS32(0x0E0, 1); // 0x9402 bit 0
    EXPECT_EQ(pass(), (std::vector<Seen>{written(0x9402, 1, 0x01)}));

    invalidateIndicatorShadows747();
    std::vector<Seen> expected;
    for (const Row& row : documentedRows())
        expected.push_back(written(row.offset, 1, row.offset == 0x9402 ? 0x01 : 0x00));
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Seen>{});
}

TEST_F(Indicators747Test, SumsHalvesAndChangeRuleAtTheEdges) {
    constexpr std::int32_t MAX = INT_MAX;
    constexpr std::int32_t MIN = INT_MIN;
    struct Field {
        bool second; // a field of the second area
        std::uint32_t offset;
        std::int32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::uint32_t offset;
        std::int32_t value; // the indicator value; its low byte is the written data
        bool written;       // shadows start at 0
    };
    // clang-format off
    const Case cases[] = {
        {"bits 0 and 5",                 {{false, 0x0E0, 1}, {false, 0x108, 1}},   0x9402, 0x21,        true},
        {"two-bit slot carries 3",       {{false, 0x10C, 3}},                      0x9403, 0x03,        true},
        {"D(1) is 0",                    {{false, 0x1B8, 1}},                      0x9407, 0,           false},
        {"D(2) at bit 6",                {{false, 0x1B8, 2}},                      0x9407, 0x40,        true},
        {"D(3) at bit 6",                {{false, 0x1B8, 3}},                      0x9407, 0x40,        true},
        {"D(-2) borrows",                {{false, 0x1B8, -2}},                     0x9407, -64,         true},
        {"D(-3) truncates toward zero",  {{false, 0x1B8, -3}},                     0x9407, -64,         true},
        {"D(-1) is 0",                   {{false, 0x1B8, -1}},                     0x9407, 0,           false},
        {"D(2) at bit 5",                {{false, 0x774, 2}},                      0x9410, 0x20,        true},
        {"D(4) at bit 5 carries",        {{false, 0x774, 4}},                      0x9410, 0x40,        true},
        {"D(INT32_MIN) at bit 6 wraps",  {{false, 0x1B8, MIN}},                    0x9407, 0,           false},
        {"D(INT32_MAX) at bit 0",        {{false, 0x1DC, MAX}},                    0x940A, MAX / 2,     true},
        {"second area at bit 3",         {{true, 0x276C, 1}},                      0x9421, 0x08,        true},
        {"second area at bit 5 with 3",  {{true, 0x2774, 3}},                      0x9421, 0x60,        true},
        {"256 keeps a zero byte",        {{false, 0x0E0, 256}},                    0x9402, 256,         true},
        {"-1 at bit 1 borrows",          {{false, 0x0E4, -1}},                     0x9402, -2,          true},
        {"1 - 2 is -1",                  {{false, 0x0E0, 1}, {false, 0x0E4, -1}},  0x9402, -1,          true},
        {"INT32_MAX twice wraps",        {{false, 0x0E0, MAX}, {false, 0x0E4, MAX}}, 0x9402, 0x7FFFFFFD, true},
        {"INT32_MIN at bit 7 wraps to 0", {{false, 0x224, MIN}},                   0x940B, 0,           false},
        {"2 at bit 7 carries out",       {{false, 0x224, 2}},                      0x940B, 256,         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshValues();
        for (const Field& f : c.fields) {
            if (f.second)
                sdk747Snapshot2.setS32(f.offset, f.value);
            else
                sdk747Snapshot.setS32(f.offset, f.value);
        }
        const std::vector<Seen> writes = pass();

        const std::size_t index = c.offset - 0x9402;
        ASSERT_LT(index, std::size_t{INDICATOR_OFFSETS_747});
        EXPECT_EQ(IndicatorValues747[index], c.value);
        if (c.written)
            EXPECT_EQ(writes, (std::vector<Seen>{written(c.offset, 1, lowByte(c.value))}));
        else
            EXPECT_EQ(writes, std::vector<Seen>{});
    }
}

TEST_F(Indicators747Test, WholeSumDecidesAChangeNotTheLowByte) {
    sdk747Snapshot.setS32(0x0E0, 1);
    EXPECT_EQ(pass(), (std::vector<Seen>{written(0x9402, 1, 0x01)}));
    sdk747Snapshot.setS32(0x0E0, 257); // same low byte
    EXPECT_EQ(pass(), (std::vector<Seen>{written(0x9402, 1, 0x01)}));
    EXPECT_EQ(pass(), std::vector<Seen>{});
}

TEST_F(Indicators747Test, UnqueuedRecordIsNotOfferedAgainUntilItChanges) {
    sdk747Snapshot.setS32(0x0E0, 1);
    fsuipcClient.close(); // the record is dropped, the shadow updated
    packIndicators747();
    publishIndicators747();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result));
    EXPECT_EQ(pass(), std::vector<Seen>{});
    sdk747Snapshot.setS32(0x0E0, 0);
    EXPECT_EQ(pass(), (std::vector<Seen>{written(0x9402, 1, 0x00)}));
}

} // namespace
