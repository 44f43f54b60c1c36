// The offset reference against the documented block index: every byte has one line, the
// free bytes and the inputs are the documented ones, every bit of an indicator byte is
// described once, the multi-state lights read as documented, and the CSV holds the lines of
// the markdown tables.
#include "tests/tools/reference_lines.h"
#include "tools/offsets_reference/reference.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace {

using reference::Direction;
using reference::Line;
using reference::Mode;
using reference::Table;

using referencetest::find;
using referencetest::mode737;
using referencetest::mode747;
using referencetest::modes;

// The pointers lead into mode.lines, so they hold only while that mode lives and its lines are not
// added to or moved. The order of mode.lines is kept, and the test of the block map depends on
// that.
std::vector<const Line*> linesOf(const Mode& mode, Table table) {
    std::vector<const Line*> lines;
    for (const Line& line : mode.lines)
        if (line.table == table) lines.push_back(&line);
    return lines;
}

TEST(OffsetsReference, TheTablesMakeOneMapOfTheBlockInEachMode) {
    for (const Mode& mode : modes()) {
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // print the problems themselves.
        EXPECT_EQ(mode.problems, std::vector<std::string>{}) << mode.name;
        // The block lines follow each other without a gap or an overlap, from 0x9400 to
        // 0x94FF: each starts where the one before it ended.
        std::uint32_t next = 0x9400;
        // The lines are walked as stored, without sorting, so a line out of order fails just as a
        // gap does.
        for (const Line* line : linesOf(mode, Table::Block)) {
            EXPECT_EQ(line->offset, next) << mode.name;
            // Taken from the line itself and not added to the old value, so that one gap gives one
            // failure instead of one for each line after it.
            next = line->offset + line->size;
        }
        // next is one past the last byte covered. This catches a block that stops early, and also
        // a mode without block lines, where next would still be 0x9400.
        EXPECT_EQ(next, 0x9500u) << mode.name;
    }
}

TEST(OffsetsReference, FreeBytesAndInputsAreTheDocumentedOnes) {
    struct Expected {
        const Mode& mode;
        const char* free;
        std::set<std::uint32_t> inputs;
        // Counts output lines, not bytes: a two-byte display counts once.
        std::size_t written;
    };
    const Expected expected[] = {
        {mode737(),
         "0x942C..0x942D, 0x9471, 0x94A9..0x94B0, 0x94BF..0x94D1, 0x94D5, 0x94E6..0x94E9, "
         "0x94EB, 0x94EF, 0x94FC..0x94FF",
         {0x9400, 0x9428, 0x942E, 0x942F, 0x9470, 0x9491, 0x9492, 0x9493,
          0x9494, 0x9495, 0x9496, 0x94F0, 0x94F1, 0x94F2, 0x94F3, 0x94F4,
          0x94F5, 0x94F6, 0x94F7, 0x94F8, 0x94F9, 0x94FA, 0x94FB},
         145},
        {mode747(), "0x9422..0x94FF", {0x9400}, 32},
    };
    for (const Expected& e : expected) {
        std::string free;
        std::set<std::uint32_t> inputs;
        std::size_t written = 0;
        for (const Line* line : linesOf(e.mode, Table::Block)) {
            // Each free line becomes one item with its last byte included: offset 0x942C with size
            // 2 gives "0x942C..0x942D", and a single byte gives "0x9471". Neighbouring free lines
            // are not joined here, so a run split in two by the reference would fail the
            // comparison.
            if (line->direction == Direction::Free)
                free +=
                    (free.empty() ? "" : ", ") + reference::hex(line->offset) +
                    (line->size == 1 ? "" : ".." + reference::hex(line->offset + line->size - 1));
            // Only the first byte of an input is kept, and the set makes the comparison
            // independent of line order.
            if (line->direction == Direction::In) inputs.insert(line->offset);
            if (line->direction == Direction::Out) ++written;
        }
        EXPECT_EQ(free, e.free) << e.mode.name;
        EXPECT_EQ(inputs, e.inputs) << e.mode.name;
        EXPECT_EQ(written, e.written) << e.mode.name;
    }
}

// "bit 3" or "bits 0-2": the bits a line describes.
std::pair<int, int> bitsOf(const std::string& item) {
    int first = -1, last = -1;
    // The range needs both numbers. "bits 3" alone gives one match here and none in the next form,
    // where the "s" stands in the number's place, so it ends as a failure.
    if (std::sscanf(item.c_str(), "bits %d-%d", &first, &last) == 2) return {first, last};
    if (std::sscanf(item.c_str(), "bit %d", &first) == 1) return {first, first};
    ADD_FAILURE() << "not a bit item: " << item;
    // An empty range: a caller counting from 0 up to -1 does nothing, so the failure above is
    // reported without a bit being counted wrongly.
    return {0, -1};
}

TEST(OffsetsReference, EveryBitOfEveryIndicatorByteIsDescribedOnce) {
    for (const Mode& mode : modes()) {
        std::map<std::uint32_t, std::vector<int>> described; // times each bit is described
        // Every indicator byte is entered with eight zeros before any bit line is read. A byte
        // that has no bit lines at all then still shows up below, with zeros where ones are
        // expected.
        for (const Line* line : linesOf(mode, Table::Block))
            if (line->type == "bits") described[line->offset].assign(8, 0);
        for (const Line* line : linesOf(mode, Table::Bits)) {
            // Stops the test here, since the index below would otherwise create an empty entry for
            // an unknown byte and then throw on its first bit.
            ASSERT_TRUE(described.count(line->offset)) << reference::hex(line->offset);
            const auto [first, last] = bitsOf(line->item);
            // at() checks the index, so a line that names a bit above 7 throws and fails the test
            // instead of writing past the eight counters.
            for (int bit = first; bit <= last; ++bit)
                ++described[line->offset].at(static_cast<std::size_t>(bit));
        }
        // Fixes the number of indicator bytes, because a byte missing together with its bit lines
        // would go unnoticed by the loop below.
        EXPECT_EQ(described.size(), mode.name == "737" ? 46u : 32u);
        // A 0 marks a bit that no line describes, and a 2 one that two lines claim.
        for (const auto& [offset, times] : described)
            EXPECT_EQ(times, std::vector<int>(8, 1)) << mode.name << " " << reference::hex(offset);
    }
}

TEST(OffsetsReference, MultiStateLightsFieldNamesAndEncodersReadAsDocumented) {
    struct Case {
        const Mode& mode;
        Table table;
        std::uint32_t offset;
        // Together with the table and the offset this picks the line; block lines have an empty
        // item.
        const char* item;
        const char* source;  // the line's source begins with this
        const char* meaning; // and its meaning holds this
    };
    // An empty source begins every string, so such rows test the meaning only. The space at the
    // end of "lit when the field is 1 " keeps a 10 or 12 from passing for 1. One line may have
    // several rows, each for another phrase of its meaning, as 0x94F0 has.
    const Case cases[] = {
        {mode737(), Table::Bits, 0x9415, "bit 0", "SDK+0x6F8", "lit when the field is 1 "},
        {mode737(), Table::Bits, 0x9415, "bit 2", "SDK+0x6F8", "lit when the field is 3 "},
        {mode737(), Table::Bits, 0x9415, "bits 3-7", "SDK+0x6FC", "1 lights bit 3"},
        {mode737(), Table::Bits, 0x940F, "bit 6", "SDK+0x5CC", "lit when the field is 2 or 3"},
        {mode737(), Table::Bits, 0x948E, "bit 0", "", "no field"},
        {mode737(), Table::Bits, 0x948E, "bit 1", "SDK+0x1F4 (", "anything but 10"},
        {mode737(), Table::Bits, 0x941F, "bits 0-7", "SDK+0xC10", "the whole byte"},
        {mode737(), Table::Bits, 0x948F, "bits 0-3", "SDK+0x9B4", "0..15, in the low four bits"},
        {mode737(), Table::Bits, 0x948F, "bits 4-7", "SDK+0x9F0", "0..15, in the high four bits"},
        {mode737(), Table::Bits, 0x9427, "bit 7", "SDK2+0x1A64", "lit when the field is 1"},
        {mode737(), Table::Bits, 0x9422, "bits 2-7", "SDK+0xC7C (published at 0x947C)", "0..63"},
        {mode747(), Table::Bits, 0x9403, "bits 0-1", "SDK744+0x10C", "0..3"},
        {mode747(), Table::Bits, 0x9407, "bit 6", "SDK744+0x1B8", "lit when the field is 2 or 3"},
        {mode747(), Table::Bits, 0x9407, "bit 7", "", "no field"},
        {mode747(), Table::Bits, 0x9421, "bit 3", "SDK744_2+0x276C", "lit when the field is 1"},
        {mode737(), Table::Block, 0x947C, "", "SDK+0xC7C (bit 2 of 0x9422)", "low 8 bits"},
        {mode737(), Table::Block, 0x9477, "", "SDK+0xF88", "F64 field times 1000, truncated"},
        {mode737(), Table::Block, 0x9448, "", "SDK+0x4DC..SDK+0x4E0",
         "negative when SDK+0x4D8 (the field before its digits) is 11"},
        {mode737(), Table::Block, 0x945A, "", "SDK+0x9A0..SDK+0x9B0",
         "SDK+0x9A0 units, SDK+0x9A4 tens"},
        {mode737(), Table::Block, 0x94F0, "", "the display at 0x943A",
         "command 1232 with the number of the display at 0x943A plus 100 per detent up"},
        {mode737(), Table::Block, 0x94F0, "", "",
         "kept within 0..42000; on a blank display "
         "(65535) it keeps 65535, and so posts 42000"},
        {mode737(), Table::Block, 0x94F3, "", "",
         "SDK+0x1C0 (the hundreds digit of the display at 0x9436) is above 9"},
        {mode737(), Table::Block, 0x94F4, "", "",
         "the field before the digits of the display "
         "at 0x943C"},
        {mode737(), Table::Block, 0x94F4, "", "", "-7900..6000"},
        {mode737(), Table::Block, 0x9470, "", "", "1300 per detent down, 1301 per detent up"},
        {mode737(), Table::Block, 0x942E, "", "", "command 1299"},
        {mode737(), Table::Commands, 0x9400, "command 1298", "",
         "1299 with the selector position "
         "raised by 1, not above 3"},
        {mode737(), Table::Commands, 0x9400, "command 637", "SDK+0x7BC is 0", "command 639"},
        {mode747(), Table::Commands, 0x9400, "any other command", "", "both values 0"},
    };
    for (const Case& c : cases) {
        const Line* line = find(c.mode, c.table, c.offset, c.item);
        // Must be an ASSERT, as the checks below read through the pointer. A missing line
        // therefore also ends the test for the rows after it.
        ASSERT_NE(line, nullptr) << c.mode.name << " " << reference::hex(c.offset) << " " << c.item;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the source begins with the text.
        EXPECT_EQ(line->source.rfind(c.source, 0), 0u)
            << reference::hex(c.offset) << " " << c.item << ": " << line->source;
        EXPECT_NE(line->meaning.find(c.meaning), std::string::npos)
            << reference::hex(c.offset) << " " << c.item << ": " << line->meaning;
    }
}

// The fields of one CSV record per line (no field of this file spans lines).
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Starts with one empty field, and each comma outside quotes adds another. A comma at the
        // end of the line therefore gives an empty last field, which the count of eight columns
        // needs.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // Inside quotes a doubled quote stands for one quote, and this must be tested before
            // the plain quote below, which would switch twice and lose the character. The line "a
            // ""b"", c",d gives the two fields a "b", c and d.
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                // The enclosing quotes only switch the state and are not part of the field.
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        // An open quote at the end of the line means a field that runs over to the next line,
        // which this reader cannot join.
        EXPECT_FALSE(quoted) << line;
        records.push_back(fields);
    }
    return records;
}

TEST(OffsetsReference, TheCsvHoldsTheLinesOfTheMarkdownTables) {
    const auto records = csvRecords(reference::csv(modes()));
    // Guards both the header read next and the subtraction below, which would wrap round on an
    // empty list.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], (std::vector<std::string>{
                              "mode", "offset", "size in bytes (free: the run's length)",
                              "direction", "type", "item", "source or condition", "meaning"}));
    std::size_t lines = 0;
    for (const Mode& mode : modes())
        lines += mode.lines.size();
    // The header is a record too, but not a line of a mode.
    EXPECT_EQ(records.size() - 1, lines);
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i].size(), 8u) << i;

    // Every table row of the markdown, and every CSV record, is one line of a mode.
    std::istringstream markdown(reference::markdown(modes()));
    std::size_t rows = 0;
    // Only data rows begin with an offset, so the headings and separator rows of the tables are
    // left out of the count.
    for (std::string line; std::getline(markdown, line);)
        if (line.rfind("| 0x", 0) == 0) ++rows;
    EXPECT_EQ(rows, lines);

    // A meaning with commas and a source with brackets come back whole.
    const Line* hundredths = find(mode737(), Table::Block, 0x94F3, "");
    ASSERT_NE(hundredths, nullptr);
    // Without this flag the loop would pass when no record matched at all.
    bool found = false;
    // The empty item singles out the block line, as lines of other tables may share its offset.
    for (const auto& record : records)
        if (record[0] == "737" && record[1] == "0x94F3" && record[5].empty()) {
            EXPECT_EQ(record[7], hundredths->meaning);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(OffsetsReference, TablesThatDoNotFitTogetherAreReported) {
    using namespace indicator_cells;
    // A three-state cell needs the two bits above it; a word and a byte on the same byte.
    const IndicatorRow rows[] = {
        {0x9402, {T(0x010), none, sdk(0x020), none, none, none, none, none}}};
    // A mode made by hand, so that the faults are known. The three-state cell at bit 0 also claims
    // bits 1 and 2, but bit 2 has a field of its own. The word at 0x9402 meets the indicator byte
    // there, and the one at 0x94FF would need 0x9500.
    Mode mode;
    mode.name = "test";
    reference::FieldNames names("SDK", "SDK2");
    reference::addIndicatorLines(mode, rows, std::size(rows), names);
    mode.lines.push_back({Table::Block, 0x9402, 2, Direction::Out, "S16", "", "", "a word"});
    mode.lines.push_back({Table::Block, 0x94FF, 2, Direction::Out, "S16", "", "", "past the end"});
    // Comes after the two added lines, since the overlap and the overrun can be found only once
    // they are in the mode.
    reference::finishBlock(mode);
    const std::vector<std::string> expected = {
        "the three-state field at bits 0-2 of 0x9402 shares its bits with another field",
        "0x9402 is covered by both 0x9402 and 0x9402",
        "0x94FF reaches past the block",
    };
    // The whole list is compared, so the order of the messages counts and any further one fails.
    // The many bytes that none of these lines cover must not be reported.
    EXPECT_EQ(mode.problems, expected);
}

} // namespace
