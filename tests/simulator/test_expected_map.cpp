// The stand-in's reading of the documented map: both maps laid out as the block's index
// documents them, the documented cases of every term and rule computed from the areas, and
// the decoded lines that the bench prints.
#include "simulator/offset_map/expected_map.h"

#include "aircraft_areas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace offsetmap;
using simtest::AircraftAreas;

// Checks the two aircraft's offset maps, and the block computed from them, against numbers worked
// out by hand. The map tests compare entry counts and the bytes that no entry covers, collected
// here in ascending order, with typed-in ranges. The case tests fill zeroed aircraft areas, let
// expectedBlock compute the whole block and read back the byte or word at one offset. The
// description test passes such a block to describe with a few bytes changed, so that its lines
// show agreement as well as difference.
std::vector<std::uint32_t> unusedBytes(const OffsetMap& map) {
    std::vector<std::uint32_t> unused;
    for (std::uint32_t offset = BLOCK_BEGIN; offset < BLOCK_BEGIN + BLOCK_SIZE; ++offset) {
        if (map.entryAt(offset) == nullptr) {
            unused.push_back(offset);
        }
    }
    return unused;
}

// Both ends are included, so {0x9471, 0x9471} gives one offset. The ranges have to be listed in
// ascending order, as the result is compared element by element with what unusedBytes collects
// while walking upwards.
std::vector<std::uint32_t>
ranges(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> list) {
    std::vector<std::uint32_t> offsets;
    for (const auto& [first, last] : list) {
        for (std::uint32_t offset = first; offset <= last; ++offset) {
            offsets.push_back(offset);
        }
    }
    return offsets;
}

TEST(OffsetMap, TranscriptionsReadWhole) {
    for (const std::string& error : mapErrors()) {
        ADD_FAILURE() << error;
    }
}

// The kinds add up as 46 + 32 + 67 = 145 published entries; 22 inputs and the command word make it
// 168. A row added or dropped has to change these numbers and, usually, the gaps below.
TEST(OffsetMap, The737BlockIsTheDocumentedIndex) {
    const OffsetMap& map = offsetMap(Plane::B737);
    EXPECT_EQ(map.indicators.size(), 46u);
    EXPECT_EQ(map.displays.size(), 32u);
    EXPECT_EQ(map.values.size(), 67u);
    EXPECT_EQ(map.inputs.size(), 22u) << "23 reads, the command word among them";
    // 145 published offsets, 23 read ones, 0x9400 both.
    EXPECT_EQ(map.entries.size(), 1u + 145u + 22u);
    // The gaps catch what the counts can't: a row at a wrong offset or of a wrong size leaves the
    // totals as they are but covers or uncovers a byte.
    EXPECT_EQ(unusedBytes(map), ranges({{0x942C, 0x942D},
                                        {0x9471, 0x9471},
                                        {0x94A9, 0x94B0},
                                        {0x94BF, 0x94D1},
                                        {0x94D5, 0x94D5},
                                        {0x94E6, 0x94E9},
                                        {0x94EB, 0x94EB},
                                        {0x94EF, 0x94EF},
                                        {0x94FC, 0x94FF}}))
        << "the bytes neither written nor read";
    // Two-byte rows cover their second byte.
    const Entry* word = map.entryAt(0x9478);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->offset, 0x9477u);
    EXPECT_EQ(word->kind, OffsetKind::Value);
}

TEST(OffsetMap, The747BlockIsTheCommandAnd32IndicatorBytes) {
    const OffsetMap& map = offsetMap(Plane::B747);
    // The size has to hold before the loop indexes entries[1] to entries[32]; entry 0 is the
    // command word.
    ASSERT_EQ(map.entries.size(), 33u);
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(map.entries[1 + i].offset, 0x9402 + i);
    }
    EXPECT_EQ(unusedBytes(map), ranges({{0x9422, 0x94FF}}));
}

// Names go both ways: the text is parsed into area and offset, and these have to give the same
// text again, zeros in front included (SDK+0x018). The type isn't in the text and is looked up by
// area and offset.
TEST(OffsetMap, FieldsAreNamedAndTypedAsDocumented) {
    struct Case {
        const char* text;
        Area area;
        std::uint32_t offset;
        FieldType type;
    };
    const Case cases[] = {
        {"SDK+0x018", SDK_737, 0x018, FieldType::S32},
        {"SDK+0x008", SDK_737, 0x008, FieldType::F64},
        {"SDK+0xF88", SDK_737, 0xF88, FieldType::F64},
        {"SDK2+0x1A70", SDK2_737, 0x1A70, FieldType::S32},
        {"SDK744+0x0E0", SDK_744, 0x0E0, FieldType::S32},
        {"SDK744_2+0x27A8", SDK2_744, 0x27A8, FieldType::S32},
    };
    for (const Case& c : cases) {
        Area area{};
        std::uint32_t offset = 0;
        ASSERT_TRUE(parseFieldName(c.text, area, offset)) << c.text;
        EXPECT_EQ(area, c.area) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        EXPECT_EQ(fieldName(area, offset), c.text);
        EXPECT_EQ(fieldType(area, offset), c.type) << c.text;
    }
    Area area{};
    std::uint32_t offset = 0;
    EXPECT_TRUE(parseFieldName("sdk2+0x1a70", area, offset)) << "any case";
    // Refused are a missing number, digits that aren't hex, an unknown area, a bare block offset,
    // and nine hex digits, which don't fit the 32-bit offset.
    for (const char* bad :
         {"SDK+", "SDK+0x", "SDK+0xZZ", "SDK3+0x10", "0x9402", "SDK+0x123456789"}) {
        EXPECT_FALSE(parseFieldName(bad, area, offset)) << bad;
    }
}

// A field of the areas and its value.
struct Set {
    Area area;
    std::uint32_t offset;
    double value;
    bool f64 = false;
};

struct Case {
    const char* what;
    std::vector<Set> fields;
    // Has to be the first offset of its entry, as expectCases reads a word from here and the byte
    // after it.
    std::uint32_t offset;
    std::uint32_t expected; // the published byte or word
};

// The ASSERTs return from this helper alone: a missing entry or an unpublished offset skips the
// rest of the list, whereas a wrong value is noted and the next case still runs.
void expectCases(Plane plane, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // New areas for each case, so that fields not listed are 0. The case "N of 0" sets nothing
        // and relies on it.
        AircraftAreas areas;
        for (const Set& field : c.fields) {
            if (field.f64) {
                areas.setF64(field.area, field.offset, field.value);
            } else {
                areas.setS32(field.area, field.offset, static_cast<std::int32_t>(field.value));
            }
        }
        const ExpectedBlock block = expectedBlock(plane, areas.view());
        const Entry* entry = offsetMap(plane).entryAt(c.offset);
        ASSERT_NE(entry, nullptr) << c.what;
        const std::uint32_t at = c.offset - BLOCK_BEGIN;
        // An unpublished byte could hold 0 and match a case that expects 0, so the flag is checked
        // before the value.
        ASSERT_TRUE(block.published[at]) << c.what;
        // Words are stored low byte first: 12345 is 0x39 at 0x9430 and 0x30 at 0x9431, joined to
        // 0x3039.
        const std::uint32_t value =
            entry->size == 1 ? block.bytes[at] : block.bytes[at] | (block.bytes[at + 1] << 8);
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

// 1297 and 1298 step a position that the caller keeps, from 0 to 3, and post it with 1299 even
// when it is already at the end: from 1, three times 1298 posts 2, 3 and 3. 636 and 637 go by the
// reported position instead, leave the kept one alone and can post nothing, as 636 does at 0 and
// 637 at 2.
TEST(TranslateCommand, TheDocumentedCases) {
    const OffsetMap& map737 = offsetMap(Plane::B737);
    struct Case {
        const char* name;
        std::vector<std::int32_t> commands;
        std::int32_t reported; // SDK+0x7BC
        std::vector<std::pair<std::int32_t, std::int32_t>> posts;
        std::int32_t selectorAfter;
    };
    const Case cases[] = {
        {"1297 three times after start",
         {1297, 1297, 1297},
         0,
         {{1299, 0}, {1299, 0}, {1299, 0}},
         0},
        {"1298 to the top and past it",
         {1298, 1298, 1298},
         0,
         {{1299, 2}, {1299, 3}, {1299, 3}},
         3},
        {"636 from 2", {636}, 2, {{639, 0}}, 1},
        {"636 at 0", {636}, 0, {}, 1},
        {"637 from 0", {637}, 0, {{639, 0}}, 1},
        {"637 at 2", {637}, 2, {}, 1},
        {"637 at an unknown 7", {637}, 7, {}, 1},
        {"any other command", {0, 1299, 32767}, 0, {{0, 0}, {1299, 0}, {32767, 0}}, 1},
        {"negative", {-1, -32768}, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t selector = 1;
        std::vector<std::pair<std::int32_t, std::int32_t>> posts;
        for (const std::int32_t command : c.commands) {
            // No value means that nothing is posted, as for negative commands. Command 0 is
            // different: it is posted like any other.
            if (const auto post = translateCommand(map737, command, selector, c.reported))
                posts.emplace_back(post->command, post->value);
        }
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(selector, c.selectorAfter);
    }
    EXPECT_EQ(ownSelectorLast(map737), 3);
    // The 747 translates nothing.
    std::int32_t selector = 1;
    const auto post = translateCommand(offsetMap(Plane::B747), 1297, selector, 0);
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->command, 1297);
    EXPECT_EQ(selector, 1);
}

// Terms are shifted into place unmasked and the result is cut to the entry's size: a 2 in bit 7
// makes 256, so the byte is 0x00. In a display 10 is a blank and 11 a minus: 11, 0, 5, 0, 0 gives
// -500, or 0xFE0C. A blank discards the digits taken so far, so 1, 2, 10, 4, 5 gives 45, and a
// blank in the last place taken gives 0xFFFF. That is -1 as a signed word, which is why a minus
// before blanks gives 1.
TEST(ExpectedBlock, The737CasesAsDocumented) {
    // NaN has no integer value; it is published as 0, as is 1e12, which is out of range. Other F64
    // values are scaled first and then truncated: 0.0125 x 1000 = 12.5 gives 12, and -1.5 gives
    // -1, or 0xFFFF.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    expectCases(Plane::B737, {
        {"bits 0 and 7", {{SDK_737, 0x018, 1}, {SDK_737, 0x060, 1}}, 0x9402, 0x81},
        {"a 2 in bit 0 carries", {{SDK_737, 0x018, 2}}, 0x9402, 0x02},
        {"a 2 in bit 7 leaves the byte", {{SDK_737, 0x060, 2}}, 0x9402, 0x00},
        {"a second-area row", {{SDK2_737, 0x1A64, 1}}, 0x9427, 0x80},
        {"T of 3 and bit 3", {{SDK_737, 0x6F8, 3}, {SDK_737, 0x6FC, 1}}, 0x9415, 0x0C},
        {"T of 4", {{SDK_737, 0x6F8, 4}}, 0x9415, 0x00},
        {"T of -1", {{SDK_737, 0x708, -1}}, 0x9429, 0x00},
        {"H of 1", {{SDK_737, 0x5CC, 1}}, 0x940F, 0x00},
        {"H of 2", {{SDK_737, 0x5CC, 2}}, 0x940F, 0x40},
        {"H of 3 in bit 7", {{SDK_737, 0x5D0, 3}}, 0x940F, 0x80},
        {"N of 0", {}, 0x948E, 0x02},
        {"N of 10", {{SDK_737, 0x1F4, 10}}, 0x948E, 0x00},
        {"N of 11", {{SDK_737, 0x1F4, 11}}, 0x948E, 0x02},
        {"two nibbles", {{SDK_737, 0x9B4, 5}, {SDK_737, 0x9F0, 3}}, 0x948F, 0x35},
        {"a whole field", {{SDK_737, 0xC10, 300}}, 0x941F, 0x2C},
        {"a display", {{SDK_737, 0x08C, 1}, {SDK_737, 0x090, 2}, {SDK_737, 0x094, 3},
                       {SDK_737, 0x098, 4}, {SDK_737, 0x09C, 5}}, 0x9430, 0x3039},
        {"leading blanks", {{SDK_737, 0x08C, 10}, {SDK_737, 0x090, 10}, {SDK_737, 0x094, 10},
                            {SDK_737, 0x098, 10}, {SDK_737, 0x09C, 5}}, 0x9430, 5},
        {"a blank between digits", {{SDK_737, 0x08C, 1}, {SDK_737, 0x090, 2}, {SDK_737, 0x094, 10},
                                    {SDK_737, 0x098, 4}, {SDK_737, 0x09C, 5}}, 0x9430, 45},
        {"a blank units digit", {{SDK_737, 0x08C, 1}, {SDK_737, 0x09C, 10}}, 0x9430, 0xFFFF},
        {"88888", {{SDK_737, 0x08C, 8}, {SDK_737, 0x090, 8}, {SDK_737, 0x094, 8},
                   {SDK_737, 0x098, 8}, {SDK_737, 0x09C, 8}}, 0x9430, 0xFFFE},
        {"minus in the first field", {{SDK_737, 0x08C, 11}, {SDK_737, 0x094, 5}}, 0x9430, 0xFE0C},
        {"minus of a blank", {{SDK_737, 0x08C, 11}, {SDK_737, 0x090, 10}, {SDK_737, 0x094, 10},
                              {SDK_737, 0x098, 10}, {SDK_737, 0x09C, 10}}, 0x9430, 0x0001},
        {"99999 wraps", {{SDK_737, 0x08C, 9}, {SDK_737, 0x090, 9}, {SDK_737, 0x094, 9},
                         {SDK_737, 0x098, 9}, {SDK_737, 0x09C, 9}}, 0x9430, 0x869F},
        {"a sign field before the digits", {{SDK_737, 0x4D8, 11}, {SDK_737, 0x4DC, 1},
                                            {SDK_737, 0x4E0, 5}}, 0x9448, 0xFFF1},
        {"units first", {{SDK_737, 0x9A0, 5}, {SDK_737, 0x9A4, 4}, {SDK_737, 0x9A8, 3},
                         {SDK_737, 0x9AC, 2}, {SDK_737, 0x9B0, 1}}, 0x945A, 12345},
        {"units first, a blank", {{SDK_737, 0x9A0, 5}, {SDK_737, 0x9A4, 4}, {SDK_737, 0x9A8, 3},
                                  {SDK_737, 0x9AC, 10}, {SDK_737, 0x9B0, 1}}, 0x945A, 10000},
        {"units first, the top blank", {{SDK_737, 0x9A0, 5}, {SDK_737, 0x9B0, 10}}, 0x945A, 0xFFFF},
        {"a negative digit", {{SDK_737, 0x1A8, -1}, {SDK_737, 0x1AC, 2}, {SDK_737, 0x1B0, 3}},
         0x9434, 0xFFB3},
        {"low bits of an S32", {{SDK_737, 0xFAC, 257}}, 0x9472, 0x01},
        {"times 1000", {{SDK_737, 0xF88, 0.0125, true}}, 0x9477, 12},
        {"times 1000, negative", {{SDK_737, 0xF88, -0.0015, true}}, 0x9477, 0xFFFF},
        {"times 10 wraps", {{SDK_737, 0x100, 3276.8, true}}, 0x948A, 0x8000},
        {"NaN", {{SDK_737, 0x008, nan, true}}, 0x9480, 0x0000},
        {"out of range", {{SDK_737, 0x008, 1e12, true}}, 0x9480, 0x0000},
        {"truncated toward zero", {{SDK_737, 0x008, -7.9, true}}, 0x9480, 0xFFF9},
    });
    // clang-format on
}

// The D rows fit a field that is halved, its remainder dropped, and then shifted. At bit 6 a 3
// gives 1 and so 0x40, while -2 gives -1, of which the byte keeps 0xC0. At bit 5 a 4 gives 2,
// which lands in bit 6 as 0x40.
TEST(ExpectedBlock, The747CasesAsDocumented) {
    // clang-format off
    expectCases(Plane::B747, {
        {"bits 0 and 5", {{SDK_744, 0x0E0, 1}, {SDK_744, 0x108, 1}}, 0x9402, 0x21},
        {"a two-bit slot", {{SDK_744, 0x10C, 3}}, 0x9403, 0x03},
        {"D of 1", {{SDK_744, 0x1B8, 1}}, 0x9407, 0x00},
        {"D of 3", {{SDK_744, 0x1B8, 3}}, 0x9407, 0x40},
        {"D of -2", {{SDK_744, 0x1B8, -2}}, 0x9407, 0xC0},
        {"D of 2 at bit 5", {{SDK_744, 0x774, 2}}, 0x9410, 0x20},
        {"D of 4 at bit 5", {{SDK_744, 0x774, 4}}, 0x9410, 0x40},
        {"the second area", {{SDK2_744, 0x276C, 1}}, 0x9421, 0x08},
        {"256 leaves the byte", {{SDK_744, 0x0E0, 256}}, 0x9402, 0x00},
    });
    // clang-format on
}

// N gives 1 for a field of 0, and at bit 1 that makes 2. The 747 has no such row, so the exception
// is tied to the 737.
TEST(ExpectedBlock, AZeroedAircraftPublishesOnlyThe948EBit) {
    const AircraftAreas areas;
    for (const Plane plane : {Plane::B737, Plane::B747}) {
        const ExpectedBlock block = expectedBlock(plane, areas.view());
        for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
            const bool the948E = plane == Plane::B737 && BLOCK_BEGIN + i == 0x948E;
            EXPECT_EQ(block.bytes[i], the948E ? 2 : 0) << std::hex << BLOCK_BEGIN + i;
        }
        // The command word and the inputs are the clients', not published.
        EXPECT_FALSE(block.published[0]);
        EXPECT_EQ(block.published[0x94F0 - BLOCK_BEGIN], false);
    }
}

// A published offset whose bytes differ from the expected block gets the aircraft's value in
// brackets. The command word and the inputs get no such remark: 0x94F8 holds 3 against an expected
// 0 and its line says nothing of it.
TEST(Describe, SaysWhatTheBytesMeanAndWhatTheAircraftCallsFor) {
    AircraftAreas areas;
    areas.setS32(SDK_737, 0x08C, 11); // 0x9430: -500
    areas.setS32(SDK_737, 0x094, 5);
    areas.setS32(SDK_737, 0x018, 1); // 0x9402: bit 0
    const OffsetMap& map = offsetMap(Plane::B737);
    const ExpectedBlock expected = expectedBlock(Plane::B737, areas.view());
    std::uint8_t block[BLOCK_SIZE] = {};
    std::memcpy(block, expected.bytes, BLOCK_SIZE);
    block[0] = block[1] = 0xFF;         // the command word idle
    // A blank is the whole word 0xFFFF, so both bytes have to be set; one alone would read as a
    // number.
    block[0x9432 - BLOCK_BEGIN] = 0xFF; // 0x9432 blank, where the aircraft shows 0
    block[0x9433 - BLOCK_BEGIN] = 0xFF;
    block[0x94F8 - BLOCK_BEGIN] = 3;

    struct Case {
        std::uint32_t offset;
        const char* line;
    };
    const Case cases[] = {
        {0x9400, "0x9400  command word 0xFFFF  -1 (idle)"},
        {0x9402, "0x9402  lights  byte 0x01    00000001 on: 0 SDK+0x018"},
        {0x9430, "0x9430  display word 0xFE0C  -500"},
        {0x9432, "0x9432  display word 0xFFFF  blank  [the aircraft shows 0]"},
        {0x948E, "0x948E  lights  byte 0x02    00000010 on: 1 N(SDK+0x1F4)"},
        {0x94F8, "0x94F8  input   byte 0x03    3  step encoder: 627 down, 628 up"},
        {0x9477, "0x9477  value   word 0x0000  0  SDK+0xF88 F64 x1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(map, *map.entryAt(c.offset), block, &expected), c.line);
    }
    // Without the aircraft a word of a display with a sign reads both ways.
    EXPECT_EQ(describe(map, *map.entryAt(0x9430), block),
              "0x9430  display word 0xFE0C  65036 (or -500)");
}

} // namespace
