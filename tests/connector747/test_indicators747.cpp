// The 747 indicator bytes, checked against the documented table of sources and against the
// cases where the sums, the halved fields and the change rule meet.

#include "support747.h"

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
constexpr const char* DOCUMENTED_TABLE = R"(
| Offset | bit 0 | bit 1 | bit 2 | bit 3 | bit 4 | bit 5 | bit 6 | bit 7 |
|---|---|---|---|---|---|---|---|---|
| 0x9402 | SDK744+0x0E0 | SDK744+0x0E4 | SDK744+0x0F8 | SDK744+0x0FC | SDK744+0x104 | SDK744+0x108 | - | - |
| 0x9403 | SDK744+0x10C | - | SDK744+0x110 | - | SDK744+0x114 | - | SDK744+0x118 | - |
| 0x9404 | SDK744+0x11C | - | SDK744+0x120 | - | SDK744+0x124 | - | SDK744+0x128 | - |
| 0x9405 | SDK744+0x12C | SDK744+0x130 | - | SDK744+0x134 | SDK744+0x138 | SDK744+0x148 | SDK744+0x14C | SDK744+0x150 |
| 0x9406 | SDK744+0x154 | SDK744+0x1A0 | - | SDK744+0x1A4 | - | SDK744+0x1A8 | - | - |
| 0x9407 | SDK744+0x1AC | - | SDK744+0x1B0 | - | SDK744+0x1B4 | - | D(SDK744+0x1B8) | - |
| 0x9408 | SDK744+0x1BC | - | SDK744+0x1C0 | - | SDK744+0x1C4 | - | SDK744+0x1C8 | - |
| 0x9409 | SDK744+0x1CC | - | SDK744+0x1D0 | - | SDK744+0x1D4 | - | SDK744+0x1D8 | - |
| 0x940A | D(SDK744+0x1DC) | - | D(SDK744+0x1E0) | - | D(SDK744+0x1E4) | - | D(SDK744+0x1E8) | - |
| 0x940B | SDK744+0x1FC | SDK744+0x200 | SDK744+0x204 | SDK744+0x208 | SDK744+0x214 | SDK744+0x218 | SDK744+0x220 | SDK744+0x224 |
| 0x940C | SDK744+0x620 | - | SDK744+0x624 | - | SDK744+0x628 | - | SDK744+0x62C | - |
| 0x940D | SDK744+0x630 | - | SDK744+0x634 | - | SDK744+0x638 | - | SDK744+0x674 | SDK744+0x678 |
| 0x940E | SDK744+0x684 | SDK744+0x688 | SDK744+0x68C | SDK744+0x694 | SDK744+0x69C | SDK744+0x6A4 | SDK744+0x6A8 | SDK744+0x6AC |
| 0x940F | SDK744+0x6B0 | SDK744+0x6B4 | SDK744+0x6B8 | SDK744+0x710 | SDK744+0x720 | SDK744+0x724 | SDK744+0x728 | SDK744+0x760 |
| 0x9410 | SDK744+0x764 | SDK744+0x768 | SDK744+0x76C | D(SDK744+0x770) | - | D(SDK744+0x774) | - | - |
| 0x9411 | D(SDK744+0x778) | - | D(SDK744+0x77C) | - | SDK744+0x784 | SDK744+0x788 | SDK744+0x78C | SDK744+0x790 |
| 0x9412 | SDK744+0x794 | SDK744+0x79C | SDK744+0x7D4 | SDK744+0x7D8 | SDK744+0x7DC | SDK744+0x7E0 | SDK744+0x7E4 | SDK744+0x7E8 |
| 0x9413 | SDK744+0x7EC | SDK744+0x7F0 | SDK744+0x7F4 | SDK744+0x7F8 | SDK744+0x7FC | - | SDK744+0x800 | - |
| 0x9414 | D(SDK744+0x804) | - | SDK744+0x80C | SDK744+0x810 | SDK744+0x814 | SDK744+0x818 | SDK744+0x824 | SDK744+0x828 |
| 0x9415 | SDK744+0x82C | SDK744+0x830 | SDK744+0x834 | SDK744+0x844 | - | SDK744+0x848 | - | SDK744+0x860 |
| 0x9416 | SDK744+0x878 | SDK744+0x894 | SDK744+0x898 | SDK744+0x89C | SDK744+0x8A0 | SDK744+0x8B4 | SDK744+0x8B8 | SDK744+0x8BC |
| 0x9417 | SDK744+0x8C0 | SDK744+0xA98 | SDK744+0xA9C | SDK744+0xAA0 | SDK744+0xAA4 | SDK744+0xAA8 | SDK744+0xAB0 | SDK744+0xB44 |
| 0x9418 | SDK744+0xD24 | - | SDK744+0xD28 | - | SDK744+0xD2C | - | SDK744+0xD30 | - |
| 0x9419 | SDK744+0xD34 | - | SDK744+0xD38 | - | SDK744+0xD3C | - | SDK744+0xD40 | - |
| 0x941A | SDK744+0xD44 | - | SDK744+0xD48 | - | SDK744+0xD4C | - | SDK744+0xD50 | - |
| 0x941B | SDK744+0xD54 | - | SDK744+0xD58 | - | SDK744+0xD5C | - | SDK744+0xD60 | - |
| 0x941C | SDK744+0xD64 | - | SDK744+0xD68 | - | SDK744+0xD6C | - | SDK744+0xD70 | - |
| 0x941D | D(SDK744+0xD74) | - | SDK744+0xD7C | - | SDK744+0xD80 | - | SDK744+0xDF4 | - |
| 0x941E | SDK744+0xDF8 | - | SDK744+0xDFC | - | SDK744+0xE00 | - | SDK744+0xE14 | SDK744+0xE18 |
| 0x941F | SDK744+0xE1C | SDK744+0xE20 | SDK744+0xE24 | SDK744+0xE28 | SDK744+0xE2C | SDK744+0xE30 | SDK744+0xE34 | - |
| 0x9420 | SDK744+0xE38 | SDK744+0xE3C | SDK744+0xE50 | SDK744+0xE5C | - | SDK744+0xE60 | - | SDK744+0xE64 |
| 0x9421 | SDK744+0xE68 | SDK744+0xE6C | SDK744+0xE70 | SDK744_2+0x276C | SDK744_2+0x2770 | SDK744_2+0x2774 | - | - |
)";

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
    void resetProgram() override { support747::resetProgram747(); }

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
