// The bench's command language: what each kind of line says, the lines it refuses and why,
// scenario files with their line numbers, the encoding of values by type, fields resolved by
// the offset they feed, and display numbers turned into digit fields.
#include "simulator/bench/bench_script.h"

#include "aircraft_areas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using bench::Command;
using bench::FieldRef;
using bench::Step;
using bench::Verb;
using offsetmap::FieldType;
using offsetmap::Plane;

// These tests call the functions of the command language directly, with no host and no clock. A
// line is parsed into a Step whose command holds a verb, a field reference and values; resolve
// then turns the reference into a place in an area for a given plane, and encode or displayDigits
// turns the value into bytes or digit fields. Most tests walk a table of cases, using one helper
// that expects a line to parse and one that expects it to be refused. Both helpers report a wrong
// outcome without ending the test, so the remaining cases still run.
Step parsed(const std::string& line, bool scenario = true) {
    Step step;
    std::string error;
    EXPECT_TRUE(bench::parseLine(line, scenario, step, error)) << line << ": " << error;
    return step;
}

// Hands back the reason for the refusal, so that a test can check its wording. With `scenario`
// false the line is read as one typed at the console.
std::string refusal(const std::string& line, bool scenario = true) {
    Step step;
    std::string error;
    EXPECT_FALSE(bench::parseLine(line, scenario, step, error)) << line;
    return error;
}

TEST(BenchScript, EachKindOfLineSaysWhatItShould) {
    struct Case {
        const char* line;
        Verb verb;
    };
    // Empty and comment lines parse successfully as Verb::None and are not errors. "Aircraft Back"
    // shows that upper and lower case do not matter in command words.
    const Case cases[] = {
        {"", Verb::None},
        {"   # only a comment", Verb::None},
        {"aircraft 737", Verb::Aircraft},
        {"aircraft away", Verb::AircraftAway},
        {"Aircraft Back", Verb::AircraftBack},
        {"ready", Verb::Ready},
        {"simwindow off", Verb::SimWindow},
        {"fsuipc hang", Verb::Fsuipc},
        {"set SDK+0x018 1", Verb::Set},
        {"ramp 0x9480 0 300 over 10", Verb::Ramp},
        {"cycle 0x9402.0", Verb::Cycle},
        {"turn 0x94F8 -3 every 0.1", Verb::Turn},
        {"write 0x94F8 byte 5", Verb::Write},
        {"cmd 1001", Verb::Cmd},
        {"expect 0x9402 byte 0x05", Verb::ExpectOffset},
        {"expect 0x9402.3 1 within 2", Verb::ExpectBit},
        {"expect command 1232 value 35300 times 2", Verb::ExpectCommand},
        {"expect block within 30", Verb::ExpectBlock},
        {"expect client", Verb::ExpectClient},
        {"wait 1.5", Verb::Wait},
        {"show displays", Verb::Show},
        {"show 0x9430", Verb::Show},
        {"commands clear", Verb::Commands},
        {"watch off", Verb::Watch},
        {"stop", Verb::Stop},
        {"help", Verb::Help},
        {"quit", Verb::Quit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsed(c.line).command.verb, c.verb) << c.line;
    }
}

TEST(BenchScript, LinesCarryTheirWords) {
    // The time goes into `at`, and `text` keeps only the command: without the time, the comment
    // and the spaces before it.
    Step step = parsed("at 2.5 set SDK2+0x1A70 F64 -0.25  # a comment");
    EXPECT_EQ(step.at, 2.5);
    EXPECT_EQ(step.text, "set SDK2+0x1A70 F64 -0.25");
    const Command& set = step.command;
    EXPECT_EQ(set.field.kind, FieldRef::Kind::Sdk);
    EXPECT_EQ(set.field.area, offsetmap::SDK2_737);
    EXPECT_EQ(set.field.offset, 0x1A70u);
    // Records that the type was written out in the line, which is what lets a set go to a place
    // that is not a field's start.
    EXPECT_TRUE(set.typed);
    EXPECT_EQ(set.type, FieldType::F64);
    EXPECT_EQ(set.value.number, -0.25);

    // Values may be binary, and the digit after the dot is the bit number from 0 to 7; 0x9402.8 is
    // refused further down.
    const Command bit = parsed("set 0x9402.7 0b1").command;
    EXPECT_EQ(bit.field.kind, FieldRef::Kind::Bit);
    EXPECT_EQ(bit.field.offset, 0x9402u);
    EXPECT_EQ(bit.field.bit, 7);
    EXPECT_EQ(bit.value.number, 1.0);

    // "blank" is a kind of value of its own, not a number, because a display has digit fields to
    // blank out.
    const Command blank = parsed("set 0x9430 blank").command;
    EXPECT_EQ(blank.field.kind, FieldRef::Kind::Offset);
    EXPECT_EQ(blank.value.kind, bench::Value::Kind::Blank);

    // A ramp over 0 seconds is accepted, unlike a cycle every 0, which is refused.
    const Command ramp = parsed("ramp ready 0 1 over 0").command;
    EXPECT_EQ(ramp.field.kind, FieldRef::Kind::Name);
    EXPECT_EQ(ramp.to, 1.0);
    EXPECT_EQ(ramp.seconds, 0.0);

    const Command cycle = parsed("cycle SDK+0x018 every 0.25 times 3").command;
    EXPECT_EQ(cycle.every, 0.25);
    EXPECT_EQ(cycle.times, 3);
    EXPECT_EQ(parsed("cycle SDK+0x018").command.every, bench::DEFAULT_CYCLE_SECONDS);

    // Type words are taken in lower case too, and the offset may lie outside the block, as 0x3300
    // does here.
    const Command write = parsed("write 0x3300 s16 -2").command;
    EXPECT_EQ(write.offset, 0x3300u);
    EXPECT_EQ(write.type, FieldType::S16);
    EXPECT_EQ(write.value.number, -2.0);

    // `values` is how many values the line asks to compare, here 2. Without "times" one command is
    // enough.
    const Command expect = parsed("expect command 2001 values 3 -4 within 7").command;
    EXPECT_EQ(expect.number, 2001);
    EXPECT_EQ(expect.values, 2);
    EXPECT_EQ(expect.value1, 3);
    EXPECT_EQ(expect.value2, -4);
    EXPECT_EQ(expect.times, 1);
    EXPECT_EQ(expect.seconds, 7.0);
    // "idle" is only another way to write -1, the command word's resting value.
    EXPECT_EQ(parsed("expect 0x9400 word idle").command.value.number, -1.0);
    EXPECT_EQ(parsed("expect client").command.seconds, bench::DEFAULT_WITHIN_SECONDS);
    // 0x7FFF is the largest value a signed 16-bit word holds, so it is the last number that cmd
    // takes.
    EXPECT_EQ(parsed("cmd 0x7FFF").command.number, 32767);
}

// The edges of what the commands take: the command word's range, the input offsets and the
// detents a turn may write into one counter byte, and an untyped set only at a field's start.
TEST(BenchScript, TakesWhatLiesInsideTheEdges) {
    const char* const lines[] = {
        "cmd 0",
        "cmd 32767",
        "turn 0x94F5 127",
        "turn 0x94F5 -128",
        "turn 0x942E 1",       // a direct value is an input offset too
        "set SDK+0x034 1",     // a field's start
        "set SDK+0x035 U8 1",  // anywhere, with a type
        "set SDK+0x00A S32 1", // inside the F64 at SDK+0x008, with a type
        "ramp SDK+0x008 0 1 over 1",
        "cycle SDK2+0x1A64",
    };
    // The helper does the checking: a line that is refused is reported from there together with
    // its error.
    for (const char* line : lines) {
        parsed(line);
    }
    EXPECT_EQ(parsed("turn 0x94F5 -128").command.detents, -128);
}

TEST(BenchScript, RefusesWhatIsNoCommandAndSaysWhy) {
    struct Case {
        const char* line;
        const char* why; // a part of the error
    };
    // An untyped set writes an S32, four bytes. At 0x035 it would cover 0x035 to 0x038, the last
    // three bytes of the field at 0x034 and the first of the one at 0x038, so both are named.
    // 0x00C lies in the upper half of the F64 that starts at 0x008. For cmd the limit comes from
    // the signed word: 40000 - 65536 = -25536.
    const Case cases[] = {
        {"jump 3", "unknown command"},
        {"aircraft 777", "aircraft 737, 747"},
        {"set SDK+0x018", "not a value"},
        {"set SDK9+0x018 1", "not a field"},
        {"set 0x9402.8 1", "not a field"},
        {"set SDK+0x018 1 2", "unexpected \"2\""},
        {"set SDK+0x018 one", "not a value"},
        {"ramp SDK+0x018 0 1 10", "\"over\" expected"},
        {"cycle SDK+0x018 every 0", "above 0"},
        {"turn 0x10000 1", "not an offset"},
        {"turn 0x94F8 1.5", "-128 to 127 detents a line, not 1.5"},
        {"turn 0x94F5 +300", "turn: -128 to 127 detents a line, not +300 (the counter is one byte"},
        {"turn 0x94F5 -129", "-128 to 127 detents a line, not -129"},
        {"turn 0x9402 +1", "turn: 0x9402 is no input offset (Velmora writes it: lights in both "
                           "modes); turn takes the 737's input offsets 0x9428, 0x942E..0x942F, "
                           "0x9470, 0x9491..0x9496, 0x94F0..0x94FB"},
        {"turn 0x9430 1", "0x9430 is no input offset (Velmora writes it: display in 737 mode)"},
        {"turn 0x9401 1", "0x9401 is no input offset (the command word: cmd writes it)"},
        {"turn 0x9500 1", "turn: 0x9500 is no input offset; turn takes"},
        {"write 0x94F8 5", "byte, word, dword"},
        {"cmd 40000", "cmd: a command is a whole number from 0 to 32767 (0x9400 is a signed "
                      "word: 40000 would read -25536, which is no command)"},
        {"cmd 70000", "a whole number from 0 to 32767"},
        {"cmd -1", "from 0 to 32767 (to write the idle -1 itself: write 0x9400 word -1)"},
        {"cmd 2.5", "a whole number from 0 to 32767"},
        {"set SDK+0x035 1", "set: SDK+0x035 is not a field's start: as S32 it would change part "
                            "of SDK+0x034 (S32) and SDK+0x038 (S32); set a field at its start, or "
                            "give a type to write there anyway (set SDK+0x035 U8 1)"},
        {"set SDK+0x00C 1", "SDK+0x00C is not a field's start: as S32 it would change part of "
                            "SDK+0x008 (F64)"},
        {"ramp SDK+0x031 0 1 over 1", "ramp: SDK+0x031 is not a field's start"},
        {"set SDK+0x7BE 1", "change part of SDK+0x7BC (S32)"}, // the selector, a named field
        {"cycle sdk744+0x0e1", "cycle: sdk744+0x0e1 is not a field's start: as S32 it would "
                               "change part of SDK744+0x0E0 (S32) and SDK744+0x0E4 (S32)"},
        {"expect SDK+0x018 1", "expect: an offset"},
        {"expect 0x9402.0 2", "0 or 1"},
        {"expect command", "not a number"},
        {"expect client within -1", "seconds"},
        {"wait forever", "seconds"},
        {"show everything", "show all"},
        {"watch maybe", "on or off"},
        {"at 1", "a command after the time"},
        {"at soon cmd 1", "seconds"},
    };
    // Only a part of the message has to match, so a case can pin down the reason without repeating
    // the whole text.
    for (const Case& c : cases) {
        EXPECT_NE(refusal(c.line).find(c.why), std::string::npos)
            << c.line << " gave: " << refusal(c.line);
    }
    // The same "at" that a scenario accepts is refused with `scenario` false.
    EXPECT_NE(refusal("at 1 cmd 5", false).find("scenario files"), std::string::npos)
        << "the console has no times";
}

TEST(BenchScript, ScenarioFilesNameTheirBadLines) {
    std::vector<Step> steps;
    std::vector<std::string> errors;
    EXPECT_TRUE(
        bench::parseScenario("# heading\r\naircraft 737\r\n\r\nat 1 cmd 5\r\n", steps, errors));
    ASSERT_EQ(steps.size(), 2u) << "blank and comment lines are no steps; CR LF is fine";
    EXPECT_EQ(steps[0].line, 2u);
    EXPECT_EQ(steps[1].line, 4u);
    EXPECT_EQ(steps[1].at, 1.0);

    // Emptied so that the second text starts from a clean list of steps.
    steps.clear();
    EXPECT_FALSE(bench::parseScenario(
        "aircraft 737\nset nowhere 1\ncmd 1\nwait\ncmd 40000\nturn 0x94F5 +300\n", steps, errors));
    ASSERT_EQ(errors.size(), 4u);
    // rfind with position 0 can only match at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("line 4: ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2].rfind("line 5: cmd: a command is a whole number from 0 to 32767", 0), 0u)
        << errors[2];
    EXPECT_EQ(errors[3].rfind("line 6: turn: -128 to 127 detents a line", 0), 0u) << errors[3];
}

TEST(BenchScript, ValuesAreEncodedByTheirType) {
    struct Case {
        FieldType type;
        double value;
        bool ok;
        std::vector<std::uint8_t> bytes;
    };
    // Unsigned types also take negative numbers and store their two's complement: -500 as U16 is
    // 65536 - 500 = 65036 = 0xFE0C, low byte first. Signed types take nothing above their maximum,
    // so 128 is refused for S8 and 32768 for S16. Fractions and NaN are refused for whole-number
    // types.
    const Case cases[] = {
        {FieldType::U8, 255, true, {0xFF}},
        {FieldType::U8, -1, true, {0xFF}},
        {FieldType::U8, 256, false, {}},
        {FieldType::S8, -128, true, {0x80}},
        {FieldType::S8, 128, false, {}},
        {FieldType::U16, 65535, true, {0xFF, 0xFF}},
        {FieldType::U16, -500, true, {0x0C, 0xFE}},
        {FieldType::S16, 32768, false, {}},
        {FieldType::S32, -2, true, {0xFE, 0xFF, 0xFF, 0xFF}},
        {FieldType::S32, 2147483648.0, false, {}},
        {FieldType::S32, 1.5, false, {}},
        {FieldType::S32, std::nan(""), false, {}},
        {FieldType::U32, 4294967295.0, true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {FieldType::F32, 1.0, true, {0x00, 0x00, 0x80, 0x3F}},
        {FieldType::F64, 2.0, true, {0, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    for (const Case& c : cases) {
        // Eight bytes are enough for the widest type, F64.
        std::uint8_t bytes[8] = {};
        std::string error;
        const std::string what =
            std::string(offsetmap::typeName(c.type)) + " " + std::to_string(c.value);
        // The third argument is false here, so a fraction is refused and not cut off. An outcome
        // other than the expected one ends the test, because the bytes would mean nothing.
        ASSERT_EQ(bench::encode(c.type, c.value, false, bytes, error), c.ok) << what;
        if (c.ok) {
            // Compares only as many bytes as the type is wide; the rest of the buffer is not
            // looked at.
            EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + c.bytes.size()), c.bytes) << what;
        } else {
            EXPECT_NE(error.find("whole numbers"), std::string::npos) << what << ": " << error;
        }
    }
    std::uint8_t bytes[4] = {};
    std::string error;
    // Truncation goes toward zero: -7.9 becomes -7, which is 0xFFFFFFF9, so the low byte is 0xF9.
    // Rounding down would give -8 and 0xF8.
    EXPECT_TRUE(bench::encode(FieldType::S32, -7.9, true, bytes, error)) << "ramps truncate";
    EXPECT_EQ(bytes[0], 0xF9);
}

TEST(BenchScript, FieldsResolveByTheOffsetTheyFeed) {
    struct Case {
        const char* field;
        Plane plane;
        const char* target; // the resolved text, or a part of the error
        bool ok;
    };
    // The same offset can lead to different fields: bit 3 of 0x9402 is fed by SDK+0x034 on the 737
    // and by SDK744+0x0FC on the 747. A lights byte without a bit number is refused, as its bits
    // have fields of their own. Inputs are refused because no aircraft field feeds them; the bench
    // writes them into the table.
    const Case cases[] = {
        {"0x9402.3", Plane::B737, "SDK+0x034 (S32)", true},
        {"0x9402.3", Plane::B747, "SDK744+0x0FC (S32)", true},
        {"0x9427.7", Plane::B737, "SDK2+0x1A64 (S32)", true},
        {"0x9415.0", Plane::B737, "SDK+0x6F8 (S32)", true},
        {"0x9480", Plane::B737, "SDK+0x008 (F64)", true},
        {"0x9472", Plane::B737, "SDK+0xFAC (S32)", true},
        {"0x9430", Plane::B737, "display 0x9430", true},
        {"ready", Plane::B737, "SDK2+0x1A70 (S32)", true},
        {"ready", Plane::B747, "SDK744_2+0x27A8 (S32)", true},
        {"selector", Plane::B747, "SDK+0x7BC (S32)", true},
        {"0x9415.1", Plane::B737, "no field feeds", false},
        {"0x9402", Plane::B737, "a lights byte", false},
        {"0x94F8", Plane::B737, "inputs take write or turn", false},
        {"0x9430", Plane::B747, "neither a display nor a value of the 747", false},
        {"0x9422.0", Plane::B747, "not a lights byte of the 747", false},
    };
    // The value 1 is there only to make a complete line; resolving looks at the field reference
    // alone.
    for (const Case& c : cases) {
        const Command set = parsed(std::string("set ") + c.field + " 1").command;
        bench::Target target;
        std::string error;
        // An aircraft counts as loaded here (true) and the line gave no type (false), so the S32
        // passed along must not override the field's own type: 0x9480 still resolves to an F64.
        ASSERT_EQ(bench::resolve(set.field, true, c.plane, false, FieldType::S32, target, error),
                  c.ok)
            << c.field;
        // On success the resolved text is compared, otherwise the error, so one column of the
        // table serves both outcomes.
        const std::string& text = c.ok ? target.text : error;
        EXPECT_NE(text.find(c.target), std::string::npos) << c.field << " gave: " << text;
    }
    // Only positions in an area need no plane.
    bench::Target target;
    std::string error;
    const Command bit = parsed("set 0x9402.0 1").command;
    // The same bit that resolves with an aircraft loaded is refused without one, because its field
    // depends on the plane.
    EXPECT_FALSE(
        bench::resolve(bit.field, false, Plane::B737, false, FieldType::S32, target, error));
    EXPECT_NE(error.find("no aircraft loaded"), std::string::npos);
    const Command sdk = parsed("set SDK744+0x0E0 1").command;
    // The area and offset already say where to write, so this works with no aircraft loaded, even
    // though the plane passed is the 737 and the area belongs to the 747.
    EXPECT_TRUE(bench::resolve(sdk.field, false, Plane::B737, true, FieldType::U8, target, error));
    EXPECT_EQ(target.text, "SDK744+0x0E0 (U8)") << "an explicit type wins";
}

// Each display shows what its digit fields are set to for a number, blank and all eights.
TEST(BenchScript, DisplayDigitsShowTheNumber) {
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(Plane::B737);
    for (const offsetmap::DisplayRow& display : map.displays) {
        // Becomes 10 to the power of the digit count, the first number that no longer fits: 100000
        // for five digits.
        double largest = 1;
        for (std::uint32_t i = 0; i < display.digits; ++i) {
            largest *= 10;
        }
        // For five digits the last two are 10001, which has zeros between its outer digits, and
        // 99999, which fills every place.
        std::vector<double> numbers = {0, 5, 10, largest / 10 + 1, largest - 1};
        if (display.hasSign) {
            // The minus sign takes a place, so the larger of these numbers is kept short: with
            // five digits it is -1007, four digits and the sign.
            numbers.insert(numbers.end(), {-1, -(largest / 100) - 7});
        }
        // Pairs what the display is set to with the number that must be read back, since the two
        // differ for blank and for all eights.
        struct Shown {
            bench::Value value;
            double number;
        };
        std::vector<Shown> shown;
        for (const double number : numbers) {
            shown.push_back({{bench::Value::Kind::Number, number},
                             display.eightsRule && number == 88888 ? 65534.0 : number});
        }
        shown.push_back({{bench::Value::Kind::Blank, 0}, offsetmap::DISPLAY_BLANK});
        // A row of nines times 8/9 is a row of eights: 999 gives 888 and 99999 gives 88888. A
        // display with eightsRule reads back as 65534 instead.
        const double allEights = (largest - 1) * 8 / 9; // 888...
        shown.push_back(
            {{bench::Value::Kind::Eights, 0}, display.eightsRule ? 65534.0 : allEights});
        for (const Shown& s : shown) {
            std::vector<bench::DigitField> fields;
            std::string error;
            ASSERT_TRUE(bench::displayDigits(display, s.value, fields, error))
                << std::hex << display.offset << std::dec << " " << s.value.number << ": " << error;
            // Fresh, zeroed areas for each value, so that no digit left from the value before can
            // hide a field that displayDigits forgot.
            simtest::AircraftAreas areas;
            for (const bench::DigitField& field : fields) {
                areas.setS32(offsetmap::SDK_737, field.offset, field.digit);
            }
            // The round trip is the point of the test: displayDigits chooses the digit fields, and
            // the map's own displayNumber has to read the same number out of them.
            EXPECT_EQ(offsetmap::displayNumber(display, areas.view()), s.number)
                << std::hex << "display 0x" << display.offset << std::dec << " set to "
                << s.value.number;
        }
        std::vector<bench::DigitField> fields;
        std::string error;
        // `largest` itself has one digit too many, while largest - 1 was accepted above, so the
        // limit is checked from both sides.
        EXPECT_FALSE(
            bench::displayDigits(display, {bench::Value::Kind::Number, largest}, fields, error))
            << "too many digits";
        // A display without a sign must refuse -1 and say why, and not show it as 1.
        if (!display.hasSign) {
            EXPECT_FALSE(
                bench::displayDigits(display, {bench::Value::Kind::Number, -1}, fields, error));
            EXPECT_NE(error.find("no minus sign"), std::string::npos);
        }
    }
}

} // namespace
