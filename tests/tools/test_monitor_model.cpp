// The monitor's lists: newest first, Learn's one entry per offset or bit, the Find filter.
#include "app/monitor_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using monitor::Filter;
using monitor::MonitorLine;
using monitor::MonitorModel;

// The record's kind stays at its default, which the model files under changes; a command has to
// set it.
MonitorRecord change(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                     std::int32_t after) {
    MonitorRecord record;
    record.offset = offset;
    record.size = static_cast<std::uint8_t>(size);
    record.before = before;
    record.after = after;
    return record;
}

// Reduces lines to their text, so that one comparison checks content, order and number together.
std::vector<std::string> texts(const std::vector<MonitorLine>& lines) {
    std::vector<std::string> out;
    for (const MonitorLine& line : lines)
        out.push_back(line.text);
    return out;
}

// Times are in milliseconds, so 1500 prints as 00:00:01.500. The command arrives between the two
// changes but goes to a list of its own, so the changes stay adjacent.
TEST(MonitorModel, ChangesAndCommandsNewestFirstWithTheirTime) {
    MonitorModel model(reference::reference737());
    model.take(change(0x9402, 1, 0, 1), 1000);
    MonitorRecord sent;
    sent.kind = MonitorKind::Command;
    sent.offset = 0x9400;
    sent.before = 1001;
    sent.after = 1001;
    sent.delivered = true;
    model.take(sent, 1500);
    model.take(change(0x9430, 2, 0, 185), 2000);
    ASSERT_EQ(model.changes().size(), 2u);
    // The same kind of record prints in two ways by its offset: 0x9430 as a number going from 0 to
    // 185, 0x9402 as the bit that differs between before and after.
    EXPECT_EQ(model.changes()[0].text,
              "00:00:02.000  0x9430  display  0 -> 185  from SDK+0x08C..SDK+0x09C");
    EXPECT_EQ(model.changes()[1].text, "00:00:01.000  0x9402  lights  bit 0 on (SDK+0x018)");
    ASSERT_EQ(model.commands().size(), 1u);
    EXPECT_EQ(model.commands()[0].text,
              "00:00:01.500  command 1001 value 0 from 0x9400 (1001 written), posted, delivered");

    // takeAdded() reports what was added since its previous call and starts over, so the second
    // call finds no changes although the list still holds two.
    std::size_t changes = 0, commands = 0;
    model.takeAdded(changes, commands);
    EXPECT_EQ(changes, 2u);
    EXPECT_EQ(commands, 1u);
    model.takeAdded(changes, commands);
    EXPECT_EQ(changes, 0u);
}

TEST(MonitorModel, KeepsABoundedNumberOfLinesAndNotesDrops) {
    MonitorModel model(reference::reference737());
    // Ten records more than the list keeps. The values are masked to one byte and wrap (255 is
    // followed by 0), so before and after differ in each record and none is an empty change.
    for (std::size_t i = 0; i < MonitorModel::KEPT + 10; ++i)
        model.take(change(0x9472, 1, static_cast<std::int32_t>(i & 0xFF),
                          static_cast<std::int32_t>((i + 1) & 0xFF)),
                   0);
    EXPECT_EQ(model.changes().size(), MonitorModel::KEPT);
    std::size_t changes = 0, commands = 0;
    model.takeAdded(changes, commands);
    EXPECT_EQ(changes, MonitorModel::KEPT); // never more than the list holds

    model.noteDropped(0, 0); // nothing dropped: no note
    model.noteDropped(7, 0);
    // The note is itself a line at the front of the changes, where the newest line stands.
    EXPECT_NE(model.changes()[0].text.find("7 lines dropped"), std::string::npos);
    model.clear();
    EXPECT_TRUE(model.changes().empty());
    EXPECT_TRUE(model.commands().empty());
}

// A bit's first value is its state before the first learned change, its last value the state after
// the latest one. Bit 3 goes on (0x01 to 0x09), off (0x09 to 0x00) and on (0x00 to 0x08): first
// off, last on, 3 changes. Bit 0 is set on both sides of the first learned record, so it gets an
// entry only when 0x09 becomes 0x00: first on, last off, 1 change.
TEST(MonitorModel, LearnListsEachOffsetAndBitOnceWithFirstAndLastValue) {
    MonitorModel model(reference::reference737());
    model.take(change(0x9402, 1, 0x00, 0x01), 0); // before Learn: not learned
    model.setLearning(true);
    model.take(change(0x9402, 1, 0x01, 0x09), 0); // bit 3 on
    model.take(change(0x9430, 2, 0, 185), 0);
    model.take(change(0x9402, 1, 0x09, 0x00), 0); // bit 3 off again, bit 0 off
    // 0xFFFF at a display offset reads as blank, with the raw 65535 kept beside it.
    model.take(change(0x9430, 2, 185, 0xFFFF), 0);
    model.take(change(0x9402, 1, 0x00, 0x08), 0); // bit 3 on
    EXPECT_EQ(texts(model.learnedLines()),
              (std::vector<std::string>{
                  "0x9402 bit 3 (SDK+0x034): first off, last on, 3 changes",
                  "0x9430 (SDK+0x08C..SDK+0x09C): first 0, last blank (65535), 2 changes",
                  "0x9402 bit 0 (SDK+0x018): first on, last off, 1 change",
              }));
    // Asking also clears the mark, so the second call returns false until something new is
    // learned.
    EXPECT_TRUE(model.learnedChanged());
    EXPECT_FALSE(model.learnedChanged());

    model.setLearning(false);
    model.take(change(0x9480, 2, 0, 1), 0);
    // Empty for two reasons: switching Learn off dropped the three entries above, and the change
    // at 0x9480 came while it was off.
    EXPECT_TRUE(model.learned().empty());
    model.setLearning(true); // a new learning starts empty
    EXPECT_TRUE(model.learned().empty());
}

// Each line holds its offset, its SDK positions and its full text, and the filter chooses among
// them by the form of the query. The four lines differ so that a query can single one out:
// separate positions, a range of positions, a position in the second area, and a command with no
// position.
TEST(MonitorFilter, OffsetsRangesPositionsAndText) {
    const MonitorLine light{
        0x9402, "SDK+0x018, SDK+0x034",
        "12:00:00.000  0x9402  lights  bit 0 on (SDK+0x018), bit 3 on (SDK+0x034)"};
    const MonitorLine display{
        0x9436, "SDK+0x1C0..SDK+0x1C8",
        "12:00:00.000  0x9436  display  78 -> blank (65535)  from SDK+0x1C0..SDK+0x1C8"};
    const MonitorLine second{0x9427, "SDK2+0x1A64",
                             "12:00:00.000  0x9427  lights  bit 7 on (SDK2+0x1A64)"};
    const MonitorLine command{
        0x94F0, "",
        "12:00:00.000  command 1232 value 200 from 0x94F0 (value encoder at 8), posted, delivered"};
    // One query and whether each of the four lines should pass. The reversed range 0x943F - 0x9400
    // takes in 0x9402, 0x9427 and 0x9436 but not 0x94F0. SDK+0x1C4 appears in no text and matches
    // only because it lies between 0x1C0 and 0x1C8. A bare 0x is found in all four texts, while
    // 0x1FFFFFFFF does not fit 32 bits.
    struct Case {
        const char* query;
        bool light, display, second, command;
    };
    // clang-format off
    const Case cases[] = {
        {"",                 true,  true,  true,  true},
        {"  ",               true,  true,  true,  true},
        {"0x9402",           true,  false, false, false},
        {"0x9436",           false, true,  false, false},
        {"0x94f0",           false, false, false, true},  // a command by the offset it came from
        {"0x9430-0x943F",    false, true,  false, false},
        {"0x943F - 0x9400",  true,  true,  true,  false}, // either order, blanks allowed
        {"SDK+0x034",        true,  false, false, false},
        {"sdk+0x34",         true,  false, false, false},
        {"SDK+0x1C4",        false, true,  false, false}, // inside a display's digits
        {"SDK+0x1A64",       false, false, false, false}, // the second area is another one
        {"SDK2+0x1A64",      false, false, true,  false},
        {"SDK+0x03",         false, false, false, false}, // a position, not a piece of one
        {"blank",            false, true,  false, false},
        {"DELIVERED",        false, false, false, true},
        {"bit 3 on",         true,  false, false, false},
        // Not a number: the text itself is looked for.
        {"0x",               true,  true,  true,  true},
        {"0x94zz",           false, false, false, false},
        {"0x1FFFFFFFF",      false, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Filter filter(c.query);
        // The query is printed on failure because one loop serves all rows and the line number
        // alone would not tell which failed.
        EXPECT_EQ(filter.matches(light), c.light) << c.query;
        EXPECT_EQ(filter.matches(display), c.display) << c.query;
        EXPECT_EQ(filter.matches(second), c.second) << c.query;
        EXPECT_EQ(filter.matches(command), c.command) << c.query;
    }
}

TEST(MonitorStatus, TheStatusLineSaysEachCounter) {
    // A last change of -1 means none so far, and with no connection made the reconnects stay at 0
    // rather than going below. A dropped count of 0 leaves its part out.
    EXPECT_EQ(monitor::statusText(0, 0, 0, 0, -1, 0),
              "not connected yet | 0 passes/s | 0 failed exchanges | 0 reconnects | last "
              "change none yet");
    // The first connection is no reconnect, so 2 connections show as 1. Fractions are cut in the
    // output: 283.4 passes become 283, and 1500 ms become 1 s.
    EXPECT_EQ(monitor::statusText(0x8014, 283.4, 2, 2, 1500, 9),
              "INTERFACE OK | 283 passes/s | 2 failed exchanges | 1 reconnect | last change "
              "1 s ago | 9 dropped");
    // Only the first 14 characters are compared, up to the blank after OK, so the rest of this
    // status's wording can change freely.
    EXPECT_EQ(monitor::statusText(0x801E, 0, 0, 3, 0, 0).substr(0, 14), "FSUIPC NOT OK ");
}

} // namespace
