// The 737 indicator bytes, checked against the documented table of sources and against the
// cases where the sum, the T, H and N terms and the change rule meet.

#include "connector737/indicators737.h"

#include "connector737/snapshots737.h"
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
constexpr const char* DOCUMENTED_TABLE = R"(
0x9402 | SDK+0x018 | SDK+0x024 | SDK+0x030 | SDK+0x034 | SDK+0x038 | SDK+0x058 | SDK+0x05C | SDK+0x060
0x9403 | SDK+0x064 | SDK+0x068 | SDK+0x06C | SDK+0x07C | SDK+0x080 | SDK+0x084 | SDK+0x088 | SDK+0x0CC
0x9404 | SDK+0x0D0 | SDK+0x0D4 | SDK+0x0F0 | SDK+0x0F4 | - | - | - | -
0x9405 | SDK+0x11C | SDK+0x120 | SDK+0x124 | SDK+0x128 | SDK+0x12C | SDK+0x130 | SDK+0x134 | SDK+0x138
0x9406 | SDK+0x150 | SDK+0x154 | SDK+0x158 | SDK+0x15C | SDK+0x160 | SDK+0x164 | SDK+0x168 | SDK+0x16C
0x9407 | SDK+0x178 | - | SDK+0x180 | - | SDK+0x188 | - | SDK+0x190 | -
0x9408 | SDK+0x17C | SDK+0x184 | SDK+0x18C | - | - | - | - | -
0x9409 | SDK+0x1B4 | SDK+0x1CC | SDK+0x1DC | SDK+0x208 | SDK+0x20C | SDK+0x220 | SDK+0x238 | -
0x940A | SDK+0x248 | SDK+0x24C | SDK+0x250 | SDK+0x25C | SDK+0x260 | SDK+0x264 | SDK+0x268 | SDK+0x26C
0x940B | SDK+0x270 | SDK+0x274 | SDK+0x280 | - | SDK+0x284 | - | SDK+0x288 | SDK+0x28C
0x940C | SDK+0x294 | SDK+0x298 | SDK+0x2D4 | SDK+0x2D8 | SDK+0x314 | SDK+0x320 | SDK+0x33C | SDK+0x348
0x940D | SDK+0x364 | SDK+0x370 | - | - | - | - | - | -
0x940E | SDK+0x510 | SDK+0x514 | SDK+0x518 | SDK+0x52C | SDK+0x530 | SDK+0x534 | SDK+0x544 | SDK+0x550
0x940F | SDK+0x554 | SDK+0x558 | SDK+0x55C | SDK+0x560 | SDK+0x564 | SDK+0x568 | H(SDK+0x5CC) | H(SDK+0x5D0)
0x9410 | SDK+0x5BC | SDK+0x5C0 | SDK+0x5C4 | SDK+0x5C8 | SDK+0x5E0 | SDK+0x5E4 | SDK+0x5E8 | SDK+0x5EC
0x9411 | SDK+0x608 | SDK+0x614 | SDK+0x618 | SDK+0x61C | SDK+0x620 | SDK+0x62C | SDK+0x630 | SDK+0x634
0x9412 | SDK+0x640 | SDK+0x644 | SDK+0x650 | - | - | - | - | -
0x9413 | SDK+0x66C | SDK+0x670 | SDK+0x674 | SDK+0x678 | SDK+0x68C | SDK+0x694 | SDK+0x698 | SDK+0x69C
0x9414 | SDK+0x6A0 | SDK+0x6A4 | SDK+0x6D4 | SDK+0x6D8 | SDK+0x6DC | SDK+0x6E4 | SDK+0x6F0 | SDK+0x6F4
0x9415 | T(SDK+0x6F8) | - | - | SDK+0x6FC | - | - | - | -
0x9416 | SDK+0x7DC | SDK+0x7E0 | SDK+0x7E4 | SDK+0x7E8 | SDK+0x7EC | SDK+0x7F0 | - | -
0x9417 | SDK+0x7F4 | SDK+0x804 | SDK+0x808 | SDK+0x80C | SDK+0x810 | SDK+0x814 | SDK+0x818 | SDK+0x81C
0x9418 | SDK+0x968 | SDK+0x96C | SDK+0x970 | SDK+0x974 | SDK+0x978 | SDK+0x97C | SDK+0x980 | SDK+0x984
0x9419 | SDK+0x988 | SDK+0x98C | SDK+0x990 | SDK+0xA90 | - | - | - | -
0x941A | SDK+0xB14 | - | SDK+0xB18 | - | SDK+0xB28 | - | SDK+0xB2C | -
0x941B | SDK+0xB30 | SDK+0xB34 | - | SDK+0xB38 | - | - | - | -
0x941C | SDK+0xB40 | SDK+0xB44 | SDK+0xB50 | SDK+0xB54 | SDK+0xB58 | SDK+0xB5C | - | -
0x941D | SDK+0xBBC | SDK+0xBC0 | SDK+0xBC4 | SDK+0xBC8 | SDK+0xBCC | SDK+0xBD0 | - | -
0x941E | SDK+0xBE4 | SDK+0xBE8 | SDK+0xBEC | SDK+0xBF0 | SDK+0xBF4 | SDK+0xBF8 | SDK+0xC00 | SDK+0xC08
0x941F | SDK+0xC10 | - | - | - | - | - | - | -
0x9420 | SDK+0xC20 | SDK+0xC24 | SDK+0xC28 | SDK+0xC2C | SDK+0xC30 | SDK+0xC34 | SDK+0xC38 | SDK+0xC3C
0x9421 | SDK+0xC40 | SDK+0xC44 | SDK+0xC48 | SDK+0xC4C | SDK+0xC50 | SDK+0xC54 | SDK+0xC58 | SDK+0xC5C
0x9422 | SDK+0xC60 | SDK+0xC68 | SDK+0xC7C | - | - | - | - | -
0x9423 | SDK+0xC8C | SDK+0xC90 | SDK+0xCA0 | SDK+0xCA8 | SDK+0xCAC | SDK+0xCB0 | SDK+0xCB4 | SDK+0xCB8
0x9424 | SDK+0xCBC | SDK+0xCC0 | SDK+0xCC4 | SDK+0xCD4 | SDK+0xCD8 | SDK+0xCDC | SDK+0xCE0 | SDK+0xCE4
0x9425 | SDK+0xCE8 | SDK+0xCEC | SDK+0xCF0 | SDK+0xCF4 | SDK+0xCF8 | SDK+0xCFC | SDK+0xD00 | SDK+0xD04
0x9426 | SDK+0xD08 | SDK+0xD0C | SDK+0xD10 | - | - | - | - | -
0x9427 | SDK2+0x1A48 | SDK2+0x1A4C | SDK2+0x1A50 | SDK2+0x1A54 | SDK2+0x1A58 | SDK2+0x1A5C | SDK2+0x1A60 | SDK2+0x1A64
0x9429 | T(SDK+0x708) | - | - | SDK+0x704 | - | - | - | -
0x942A | SDK+0x690 | SDK+0x194 | - | - | - | - | - | -
0x947D | SDK+0x390 | SDK+0x394 | SDK+0x398 | SDK+0x39C | SDK+0x3A0 | SDK+0x3A4 | SDK+0x3A8 | -
0x947E | SDK+0x3AC | SDK+0x3B0 | SDK+0x3B4 | SDK+0x3B8 | SDK+0x3BC | SDK+0x3C0 | SDK+0x3C4 | -
0x947F | SDK+0x3C8 | SDK+0x3CC | SDK+0x3D0 | SDK+0x3D4 | SDK+0x3D8 | SDK+0x3DC | - | -
0x948E | - | N(SDK+0x1F4) | SDK+0x2B4 | SDK+0x2F4 | SDK+0x1B8 | SDK+0xEE4 | SDK+0xEE8 | SDK+0xEEC
0x948F | SDK+0x9B4 | - | - | - | SDK+0x9F0 | - | - | -
0x94BE | SDK+0x948 | SDK+0x94C | SDK+0x950 | SDK+0x954 | SDK+0x958 | SDK+0x95C | - | -
)";

// Kinds: 'S' an SDK field, '2' an SDK2 field, 'T', 'H' or 'N' the term of an SDK field.
using Cell = testsupport::BitCell;
using Row = testsupport::BitRow;

Cell parseCell(const std::string& text) {
    if (text == "-") return {text, '-', 0};
    if (text[0] == 'T' || text[0] == 'H' || text[0] == 'N')
        return {text, text[0], hexAfter(text, "(SDK+0x")};
    if (text.rfind("SDK2+0x", 0) == 0) return {text, '2', hexAfter(text, "SDK2+0x")};
    return {text, 'S', hexAfter(text, "SDK+0x")};
}

std::vector<Row> documentedRows() {
    return testsupport::bitTableRows(DOCUMENTED_TABLE, parseCell);
}

std::uint8_t lowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

class Indicators737Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { freshState(); }

    // Snapshots zero, shadows as at program start.
    static void freshState() {
        sdk737Snapshot = {};
        sdk737Snapshot2 = {};
        indicators737 = {};
    }

    static void setField(const Cell& cell, std::int32_t value) {
        if (cell.kind == '2')
            sdk737Snapshot2.setS32(cell.field, value);
        else
            sdk737Snapshot.setS32(cell.field, value);
    }

    // Both steps, then the exchange; the write records that it carried.
    std::vector<Written> pass() {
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

TEST_F(Indicators737Test, EachSourceAloneLightsOnlyItsDocumentedBit) {
    const std::vector<Row> rows = documentedRows();
    ASSERT_EQ(rows.size(), 46u);

    // All fields 0: only the N terms count (N(0) = 1).
    std::vector<std::int32_t> zeroValues(rows.size(), 0);
    int fields = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int bit = 0; bit < 8; ++bit) {
            if (rows[r].bits[bit].kind == 'N') zeroValues[r] += 1 << bit;
            if (rows[r].bits[bit].kind != '-') ++fields;
        }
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
                expected[r] += probe.addsAtBit0 * (1 << bit);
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

TEST_F(Indicators737Test, FirstPassOfZerosWritesOnly948EAndThenNothing) {
    EXPECT_EQ(pass(), (std::vector<Written>{{0x948E, 1, 0x02}}));
    EXPECT_EQ(pass(), std::vector<Written>{});
}

TEST_F(Indicators737Test, ResyncOffersEveryByteInDocumentedOrder) {
    const std::vector<Row> rows = documentedRows();
    pass();
    invalidateIndicatorShadows737();
    std::vector<Written> expected;
    for (const Row& row : rows)
        expected.push_back({row.offset, 1, row.offset == 0x948E ? 0x02u : 0x00u});
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Written>{});
}

TEST_F(Indicators737Test, SumsTermsAndChangeRuleAtTheEdges) {
    constexpr std::int32_t MAX = INT_MAX;
    constexpr std::int32_t MIN = INT_MIN;
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::int32_t>> fields; // SDK+ offset, value
        std::uint32_t offset;
        std::int32_t value; // the indicator value; its low byte is the written data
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
        ASSERT_LT(index, rows.size());
        EXPECT_EQ(IndicatorValues737[index], c.value);
        std::vector<Written> forOffset;
        for (const Written& w : writes)
            if (w.offset == c.offset) forOffset.push_back(w);
        if (c.written)
            EXPECT_EQ(forOffset, (std::vector<Written>{{c.offset, 1, lowByte(c.value)}}));
        else
            EXPECT_EQ(forOffset, std::vector<Written>{});
    }
}

TEST_F(Indicators737Test, WholeSumDecidesAChangeNotTheLowByte) {
    sdk737Snapshot.setS32(0x018, 1);
    pass();
    sdk737Snapshot.setS32(0x018, 257); // same low byte
    EXPECT_EQ(pass(), (std::vector<Written>{{0x9402, 1, 0x01}}));
    EXPECT_EQ(pass(), std::vector<Written>{});
}

} // namespace
