// The monitor's words for each kind of offset, against the offset reference's own wording
// (docs/offsets.md says the same of each offset), and Learn's list of what changed.
#include "app/monitor_model.h"
#include "tools/offsets_reference/monitor_wording.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using monitor::Words;

// Builds a change as the block holds it: before and after are the bare byte or word, not yet given
// a sign. A display at -15 is therefore passed as 0xFFF1, and it is the wording under test that
// must turn it into "-15 (negative, 0xFFF1)" or leave a high number as it is.
MonitorRecord change(std::uint32_t offset, std::uint32_t size, std::int32_t before,
                     std::int32_t after) {
    MonitorRecord record;
    record.kind = MonitorKind::Change;
    record.offset = offset;
    record.size = static_cast<std::uint8_t>(size);
    record.before = before;
    record.after = after;
    return record;
}

// A word change that also carries the unrounded numbers. before and after hold the low 16 bits,
// rawBefore and rawAfter the whole value, so the caller must keep the pairs in step: -77 goes with
// 0xFFB3, and 35000 with 0x88B8. A value of -65535 has the word 0x0001, so the word alone could
// not tell it from 1.
MonitorRecord f64Change(std::uint32_t offset, std::int32_t before, std::int32_t after,
                        double rawBefore, double rawAfter) {
    MonitorRecord record = change(offset, 2, before, after);
    record.hasRaw = true;
    record.rawBefore = rawBefore;
    record.rawAfter = rawAfter;
    return record;
}

// No size is set here, as an input is worded from its two values alone. They are the counter's
// readings, or the direct value, and not a number of detents.
MonitorRecord input(std::uint32_t offset, std::int32_t before, std::int32_t after) {
    MonitorRecord record;
    record.kind = MonitorKind::Input;
    record.offset = offset;
    record.before = before;
    record.after = after;
    return record;
}

// A command reuses the fields of a change with other meanings: offset is where it came from,
// before is what stood there, and after is the command number that resulted. With 1297 at 0x9400
// and command 1299, before is 1297 and after is 1299, and the words must show both.
MonitorRecord command(std::uint32_t source, std::int32_t sourceValue, std::int32_t number,
                      std::int32_t value, CommandWay way, bool delivered) {
    MonitorRecord record;
    record.kind = MonitorKind::Command;
    record.offset = source;
    record.before = sourceValue;
    record.after = number;
    record.value = value;
    record.way = way;
    record.delivered = delivered;
    return record;
}

// One record and the exact words expected for it. positions is empty where the words name no field
// of the aircraft's data, as for inputs and commands.
struct Case {
    const char* name;
    MonitorRecord record;
    const char* kind;
    const char* text;
    const char* positions;
};

// Uses EXPECT throughout, so one wrong string hides neither the other two nor the cases after it.
// The name is what tells the rows of a table apart in a failure.
void expectWords(const monitor::Wording& wording, const Case& c) {
    const Words words = wording.words(c.record);
    EXPECT_EQ(words.kind, c.kind) << c.name;
    EXPECT_EQ(words.text, c.text) << c.name;
    EXPECT_EQ(words.positions, c.positions) << c.name;
}

// For lights, only the bits that differ are named, in rising order: 0x81 to 0x06 differs in 0x87,
// so bits 0 and 7 go off and bits 1 and 2 come on. For a value with a factor, the word and the
// field are both shown: -0.0015 times 1000 is -1.5, which truncates to -1, the word 0xFFFF.
TEST(MonitorWording, EachKindOfOffsetIn737ModeInTheReferencesWords) {
    const monitor::Wording wording(reference::reference737());
    // clang-format off
    const Case cases[] = {
        {"one light on",             change(0x9402, 1, 0x00, 0x08), "lights",
         "bit 3 on (SDK+0x034)", "SDK+0x034"},
        {"lights on and off",        change(0x9402, 1, 0x81, 0x06), "lights",
         "bit 0 off (SDK+0x018), bit 1 on (SDK+0x024), bit 2 on (SDK+0x030), bit 7 off (SDK+0x060)",
         "SDK+0x018, SDK+0x024, SDK+0x030, SDK+0x060"},
        {"display number",           change(0x9430, 2, 185, 12345), "display",
         "185 -> 12345", "SDK+0x08C..SDK+0x09C"},
        {"display blank",            change(0x9430, 2, 12345, 0xFFFF), "display",
         "12345 -> blank (65535)", "SDK+0x08C..SDK+0x09C"},
        {"display all eights",       change(0x9432, 2, 0, 0xFFFE), "display",
         "0 -> all eights (65534)", "SDK+0x0A4..SDK+0x0B4"},
        {"display negative",         change(0x9448, 2, 15, 0xFFF1), "display",
         "15 -> -15 (negative, 0xFFF1)", "SDK+0x4DC..SDK+0x4E0"},
        // Without a sign or a lamp test a display's high numbers are only numbers.
        {"no lamp test, no sign",    change(0x9434, 2, 0x8000, 0xFFFE), "display",
         "32768 -> 65534", "SDK+0x1A8..SDK+0x1B0"},
        {"units-first display",      change(0x945A, 2, 0xFFFE, 0x8000), "display",
         "all eights (65534) -> 32768", "SDK+0x9A0..SDK+0x9B0"},
        // A display is offered as a number, which the record holds whole: a digit field
        // below 0 makes any display negative, and a blank with its minus is -65535, whose
        // word reads 1; a large number stays large.
        {"negative digit field",     f64Change(0x9434, 123, 0xFFB3, 123, -77), "display",
         "123 -> -77 (negative, 0xFFB3)", "SDK+0x1A8..SDK+0x1B0"},
        {"blank with its minus",     f64Change(0x9448, 0xFFFF, 0x0001, 65535, -65535), "display",
         "blank (65535) -> -65535 (negative, 0x0001)", "SDK+0x4DC..SDK+0x4E0"},
        {"a large number",           f64Change(0x9430, 0x7530, 0x88B8, 30000, 35000), "display",
         "30000 -> 35000", "SDK+0x08C..SDK+0x09C"},
        {"S32 value, low 8 bits",    change(0x9472, 1, 0x00, 0x34), "value",
         "0 -> 52 U8: the S32 field's low 8 bits", "SDK+0xFAC"},
        {"F64 value with a factor",  f64Change(0x9477, 0xFFFF, 12, -0.0015, 0.0125), "value",
         "-1 -> 12 S16: the F64 field times 1000, truncated toward zero (field -0.0015 -> 0.0125)",
         "SDK+0xF88"},
        {"F64 value",                f64Change(0x9480, 0xFFF9, 250, -7.9, 250.5), "value",
         "-7 -> 250 S16: the F64 field, truncated toward zero (field -7.9 -> 250.5)", "SDK+0x008"},
    };
    // clang-format on
    for (const Case& c : cases)
        expectWords(wording, c);
}

// The value before a command is worded by its source: a number written for 0x9400, a counter
// reading for an encoder. delivered is false in two cases that must read differently: a posted
// command says "NOT delivered", while NotSent says that nothing was sent and gives no value. A
// counter going from 255 to 2 is shown as it stands, without working out the step across the wrap.
TEST(MonitorWording, InputsAndCommandsSayWhereTheyCameFrom) {
    const monitor::Wording wording(reference::reference737());
    // clang-format off
    const Case cases[] = {
        {"step encoder",   input(0x9491, 255, 2), "input", "step encoder counter 255 -> 2", ""},
        {"value encoder",  input(0x94F0, 7, 8), "input",
         "value encoder counter 7 -> 8, from the display at 0x943A", ""},
        {"direct value",   input(0x942E, 0, 3), "input", "direct value 0 -> 3", ""},
        {"from 0x9400",    command(0x9400, 1297, 1299, 0, CommandWay::Posted, true), "command",
         "command 1299 value 0 from 0x9400 (1297 written), posted, delivered", ""},
        {"from an encoder", command(0x9491, 2, 752, 0, CommandWay::Posted, false), "command",
         "command 752 value 0 from 0x9491 (step encoder at 2), posted, NOT delivered", ""},
        {"a selector at its end", command(0x9400, 636, 636, 0, CommandWay::NotSent, false), "command",
         "command 636 from 0x9400 (636 written): nothing sent (the selector at 0 has no position that way)", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        expectWords(wording, c);
}

// Going from 0x20 to 0x40 changes bits 5 and 6, which belong to one field: the text names the
// field at each bit, but positions must list it once. The copy-data command is worded with two
// values although the record was given a single 0.
TEST(MonitorWording, The747ModeHasItsOwnPositionsAndSendsAsCopyData) {
    const monitor::Wording wording(reference::reference747());
    // clang-format off
    const Case cases[] = {
        {"a bit",           change(0x9402, 1, 0x00, 0x08), "lights",
         "bit 3 on (SDK744+0x0FC)", "SDK744+0x0FC"},
        {"a counting field", change(0x9402, 1, 0x20, 0x40), "lights",
         "bit 5 off (SDK744+0x108), bit 6 on (SDK744+0x108)", "SDK744+0x108"},
        {"a command",       command(0x9400, 1001, 1001, 0, CommandWay::CopyData, true), "command",
         "command 1001 values 0, 0 from 0x9400 (1001 written), sent as WM_COPYDATA, delivered", ""},
        // Outside the 747 map (a display of the 737): said as bytes.
        {"not in the map",  change(0x9430, 2, 0, 0x10), "offset", "0x0000 -> 0x0010", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        expectWords(wording, c);
}

// Times are milliseconds since midnight, so 86400000 is a whole day and one less is the last
// moment that can be shown. 09:26:53.120 is 34013 seconds and 120 ms, or 34013120. msOfDayAt takes
// the time of day now, the tick count now and the tick count of the event: an age of 2000 ms taken
// from 500 gives -1500, which must wrap to 86398500.
TEST(MonitorWording, TimeOfDayToTheMillisecond) {
    EXPECT_EQ(monitor::timeOfDay(0), "00:00:00.000");
    EXPECT_EQ(monitor::timeOfDay(((9 * 60 + 26) * 60 + 53) * 1000 + 120), "09:26:53.120");
    EXPECT_EQ(monitor::timeOfDay(86400000u - 1), "23:59:59.999");
    // An event 2 s before a time just past midnight happened the day before.
    EXPECT_EQ(monitor::msOfDayAt(500, 10'000, 8'000), 86400000u - 1500);
    // An event with no age keeps the present time of day, so the wrap to the day before must not
    // set in at a difference of 0.
    EXPECT_EQ(monitor::msOfDayAt(500, 10'000, 10'000), 500u);
}

} // namespace
