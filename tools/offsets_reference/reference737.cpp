// The 737 chapter of the reference, from the tables of connector737.
#include "tools/offsets_reference/reference.h"

#include "connector/command_offset.h"
#include "connector/publication.h"
#include "connector/status.h"
#include "connector737/command737.h"
#include "connector737/command737_tables.h"
#include "connector737/displays737.h"
#include "connector737/displays737_tables.h"
#include "connector737/indicators737_tables.h"
#include "connector737/inputs737.h"
#include "connector737/inputs737_tables.h"
#include "connector737/values737_tables.h"
#include "links/ifly_sdk.h"

#include <iterator>
#include <optional>

namespace reference {

namespace {

using namespace map737;

constexpr std::int32_t LAST_DIGIT = 9; // a digit field above it is blank
// The index is the power of ten, so the table serves displays of up to five digits.
const char* const PLACES[] = {"units", "tens", "hundreds", "thousands", "ten-thousands"};

// The number an encoder without limits is shown going past: a heading or a course.
constexpr double UNLIMITED_TOP = 359;

// "19th", "20th", "21st".
std::string ordinal(int n) {
    // The last two digits are tested for 11 to 13 before the last one counts: 11 gives "11th" and
    // 111 "111th", but 21 gives "21st".
    const int tens = n % 100, units = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                         : units == 1             ? "st"
                         : units == 2             ? "nd"
                         : units == 3             ? "rd"
                                                  : "th";
    return std::to_string(n) + suffix;
}

std::uint32_t digitField(const DisplayRow& row, int digit) {
    // Digit fields are 32 bits wide and lie one after another: with a first field of 0x08C, digit
    // 4 is at 0x09C.
    return row.firstField + 4u * static_cast<std::uint32_t>(digit);
}
// The place of a display's digit-th field, counted in memory order.
const char* digitPlace(const DisplayRow& row, int digit) {
    // Memory order and place agree only when the units come first. Otherwise the index is
    // mirrored: digit 0 of a five-digit display takes PLACES[4], the ten-thousands.
    return PLACES[row.order == UNITS_FIRST ? digit : row.digits - 1 - digit];
}
// Finds which digit of the display a field is, in memory order, or -1 when it is none of them.
// addDisplays uses this to tell a sign field inside the digits from one outside.
int digitOf(const DisplayRow& row, std::uint32_t field) {
    for (int digit = 0; digit < row.digits; ++digit)
        if (digitField(row, digit) == field) return digit;
    return -1;
}

// Roles, encoder meanings and the source of value encoders all take their wording of a display
// from here, so that they match.
std::string display(std::uint32_t offset) {
    return "the display at " + hex(offset);
}

// Gives the first value encoder with this special rule, as a pointer into INPUT_ROWS, or null when
// there is none; callers then leave the role out. A second encoder with the same rule would not be
// found.
const InputRow* encoderWith(Special special) {
    for (const InputRow& row : INPUT_ROWS)
        if (row.kind == InputKind::ValueEncoder && row.encoder.special.kind == special) return &row;
    return nullptr;
}

// The roles of the fields that are not indicator bits, each written once so that a field's
// own place can leave its role out.
std::string digitRole(const DisplayRow& row, int digit) {
    // Gives, for example, "the units digit of the display at 0x9434".
    return std::string("the ") + digitPlace(row, digit) + " digit of " + display(row.offset);
}
std::string signRole(const DisplayRow& row) {
    return number(DIGIT_MINUS) + " makes " + display(row.offset) + " negative";
}
std::string valueRole(const ValueRow& row) {
    return "published at " + hex(row.offset);
}
// The commands of COMMAND_ROWS that step `selector`, as "636 and 637".
std::string commandsOf(Selector selector) {
    // The numbers come in table order with " and " between them; a selector without rows gives an
    // empty text.
    std::string commands;
    for (const CommandRow& row : COMMAND_ROWS)
        if (row.selector == selector)
            commands += (commands.empty() ? "" : " and ") + number(row.command);
    return commands;
}

std::string selectorRole() {
    return "the position of the selector that commands " + commandsOf(Selector::Aircraft) + " step";
}
std::string negateRole(const InputRow& encoder) {
    // For this rule special.value is the one field value that turns the base negative; for the
    // hundredths rule it is a threshold that the field must exceed.
    return number(encoder.encoder.special.value) + " negates the base of encoder " +
           hex(encoder.offset);
}
std::string hundredthsRole(const InputRow& encoder) {
    return "above " + number(encoder.encoder.special.value) + " puts encoder " +
           hex(encoder.offset) + " in hundredths";
}

// Gathers the roles of the fields from all the tables before any line is built, so that the line
// of one offset can also say what else its field is used for. One field may collect several roles.
FieldNames fieldNames() {
    FieldNames names("SDK", "SDK2");
    // The first argument chooses the area: true gives positions that start with SDK2, false with
    // SDK.
    names.add(true, READY_FLAG_737, "the ready flag");
    addIndicatorRoles(names, INDICATOR_ROWS, std::size(INDICATOR_ROWS));
    for (const DisplayRow& row : DISPLAY_ROWS) {
        for (int digit = 0; digit < row.digits; ++digit)
            names.add(false, digitField(row, digit), digitRole(row, digit));
        // A sign field can also be one of the digits, and then it carries both roles. NO_SIGN
        // marks a display without one and must not be added as a field.
        if (row.signField != NO_SIGN) names.add(false, row.signField, signRole(row));
    }
    for (const ValueRow& row : VALUE_ROWS)
        names.add(false, row.source, valueRole(row));
    names.add(false, SDK_SELECTOR_POSITION, selectorRole());
    // The field that negates an encoder's base gets its role from the encoder's row. Without such
    // an encoder the whole step is skipped.
    if (const InputRow* encoder = encoderWith(Special::NegatedBase)) {
        const std::uint32_t field = encoder->encoder.special.field;
        names.add(false, field, negateRole(*encoder));
        // Fields are 4 bytes apart, so a display whose digits start at field + 4 has this field
        // directly in front of them: 0x088 comes before 0x08C.
        for (const DisplayRow& row : DISPLAY_ROWS)
            if (row.firstField == field + 4)
                names.add(false, field, "the field before the digits of " + display(row.offset));
    }
    if (const InputRow* encoder = encoderWith(Special::Hundredths))
        names.add(false, encoder->encoder.special.field, hundredthsRole(*encoder));
    return names;
}

// ---- the command offset -----------------------------------------------------------------

// What the rows of `selector` do at its ends, when they all do the same.
std::optional<AtEnd> endRuleOf(Selector selector) {
    // Empty means two things to the caller: the selector has no rows, or its rows disagree.
    std::optional<AtEnd> rule;
    for (const CommandRow& row : COMMAND_ROWS) {
        if (row.selector != selector) continue;
        // One row that differs is enough to give up on a common rule; the prose then points to the
        // lines of the single commands.
        if (rule && *rule != row.atEnd) return std::nullopt;
        rule = row.atEnd;
    }
    return rule;
}

std::string positionsWord(std::int32_t positions) {
    const char* const WORDS[] = {"two", "three", "four", "five", "six"};
    // The words start at two, so 3 gives WORDS[1], "three". Numbers outside two to six are written
    // in digits, which also keeps the index inside the array.
    if (positions >= 2 && positions - 2 < static_cast<std::int32_t>(std::size(WORDS)))
        return WORDS[positions - 2];
    return number(positions);
}

std::string translatedCommands() {
    // An empty rule is tested before it is dereferenced in the text below, and that order has to
    // stay.
    const std::optional<AtEnd> aircraftEnd = endRuleOf(Selector::Aircraft);
    // Selector positions count from 0, so the number of positions named here is the last position
    // plus 1.
    return commandsOf(Selector::Own) + " step a selector that Velmora keeps itself (positions 0.." +
           number(SELECTOR_LAST) + ") and post its new position with " +
           number(SELECTOR_POSITION_COMMAND) + ". " + commandsOf(Selector::Aircraft) + " step a " +
           positionsWord(AIRCRAFT_SELECTOR_LAST + 1) +
           "-position selector one position down and up, by posting the command that selects "
           "the position next to the one the aircraft reports; at an end position " +
           (!aircraftEnd                         ? "their lines say what happens"
            : *aircraftEnd == AtEnd::PostNothing ? "nothing is posted, though the offset is reset "
                                                   "all the same"
                                                 : "the command of that position is posted again") +
           ".";
}

// Writes the block line of the command offset, then the rules for the commands of COMMAND_ROWS,
// and at the end one rule for all other numbers.
void addCommands(Mode& mode, const FieldNames& names) {
    addCommandLines(mode, COMMAND_OFFSET,
                    "write an iFly 737NG SDK command number 0..32767; Velmora posts it to the "
                    "aircraft with value 0");
    // In these lines the source column holds the condition under which a rule applies, and the
    // meaning column holds what is sent.
    auto rule = [&](std::string item, std::string when, std::string sent) {
        mode.lines.push_back({Table::Commands, COMMAND_OFFSET, 2, Direction::In, "S16",
                              std::move(item), std::move(when), std::move(sent)});
    };
    // The start position is read from a freshly made state, so the text follows the connector if
    // its initial value changes.
    const std::string start = number(Command737State{}.selectorPosition);
    // Leaving out selectorRole() keeps the field from being explained by the very commands whose
    // rule is being printed.
    const std::string selector = names.name(false, SDK_SELECTOR_POSITION, selectorRole());
    for (const CommandRow& row : COMMAND_ROWS) {
        const std::string item = "command " + number(row.command);
        // The sign of step is the direction; the text prints its size without the sign.
        const bool down = row.step < 0;
        // Velmora's own selector needs one line per command, as the position is not a field that a
        // reader could look up. The aircraft's selector needs one line per reported position.
        if (row.selector == Selector::Own) {
            const std::string end = down ? "0" : number(SELECTOR_LAST);
            // With PostAgain the position is held at the end and sent once more, hence "not below"
            // or "not above"; otherwise nothing is posted there.
            rule(item, "",
                 "command " + number(SELECTOR_POSITION_COMMAND) + " with the selector position " +
                     (down ? "lowered" : "raised") + " by " + number(down ? -row.step : row.step) +
                     (row.atEnd == AtEnd::PostAgain ? (down ? ", not below " : ", not above ") + end
                                                    : "; at " + end + " nothing is posted") +
                     ". Velmora keeps this position itself (0.." + number(SELECTOR_LAST) + ", " +
                     start + " at start) and never reads it back from the aircraft");
            continue;
        }
        // Collects the positions that lead to a command, so that the closing line can name the
        // remaining case.
        std::string reported;
        for (std::int32_t position = 0; position <= AIRCRAFT_SELECTOR_LAST; ++position) {
            // The target comes from the connector's own targetPosition, so the printed rules
            // cannot drift from what it computes. A negative target means there is no command for
            // this position, and it gets no line.
            const std::int32_t target = targetPosition(row, position, AIRCRAFT_SELECTOR_LAST);
            if (target < 0) continue;
            rule(item, selector + " is " + number(position),
                 "command " + number(SELECT_POSITION_COMMANDS[target]) + " with value 0");
            // If positions 0 and 1 have targets, this becomes "0 or 1", and the closing rule
            // applies when the field "is not 0 or 1".
            reported += (reported.empty() ? "" : " or ") + number(position);
        }
        // With PostNothing the case left over is described as the end position. With PostAgain the
        // ends have a command too, so what is left is a position the selector does not have.
        rule(item, selector + " is not " + reported,
             row.atEnd == AtEnd::PostNothing
                 ? "nothing: the selector is at its end already (" + number(COMMAND_IDLE) +
                       " is written back all the same)"
                 : "nothing: the selector has no such position (" + number(COMMAND_IDLE) +
                       " is written back all the same)");
    }
    // Stands for every number without a row in COMMAND_ROWS; these are passed on untranslated.
    rule("any other command", "", "the same number, with value 0");
}

// ---- display numbers --------------------------------------------------------------------

void addDisplays(Mode& mode, const FieldNames& names) {
    for (const DisplayRow& row : DISPLAY_ROWS) {
        std::string digits;
        // Lists the digits in memory order, each with its place, such as "SDK+0x08C ten-thousands,
        // SDK+0x090 thousands".
        for (int digit = 0; digit < row.digits; ++digit)
            digits += (digit == 0 ? "" : ", ") + names.position(false, digitField(row, digit)) +
                      " " + digitPlace(row, digit);
        // This is the digit read last, whichever place it holds; when it is blank, the whole
        // display is.
        const std::uint32_t last = digitField(row, row.digits - 1);
        // The monitor recognises a display by the opening words "display number" and takes
        // everything before the colon as its heading.
        std::string meaning = "display number of " + std::to_string(row.digits) +
                              " digits: " + digits + "; " + number(DISPLAY_BLANK) + " when " +
                              names.position(false, last) + " is blank";
        // displayNumber looks for "88888 reads" in this text before it calls 65534 all eights, so
        // the phrase must stay as it is.
        if (row.eightsRule) meaning += "; 88888 reads " + number(DISPLAY_ALL_EIGHTS);
        if (row.signField != NO_SIGN) {
            // Here -1 means that the sign field is not one of the digits; the text then calls it
            // the field before them.
            const int digit = digitOf(row, row.signField);
            // The phrase "negative when" tells displayNumber that the display has a sign. The
            // blank with its minus is -65535, whose low 16 bits are 0x0001.
            meaning += "; negative when " + names.position(false, row.signField) +
                       (digit >= 0 ? std::string(" (its ") + digitPlace(row, digit) + " digit)"
                                   : std::string(" (the field before its digits)")) +
                       " is " + number(DIGIT_MINUS) + " (a blank with its minus reads " +
                       hex(static_cast<std::uint16_t>(truncateToS32(-DISPLAY_BLANK))) + ")";
        } else {
            // The word "only" matters: it keeps this text from containing "negative when", by
            // which the monitor would take the display for one with a sign.
            meaning += "; negative only when a digit field is below 0";
        }
        // Several encoders may start from the same display, so the loop goes through all inputs
        // and adds each one it finds.
        for (const InputRow& input : INPUT_ROWS)
            if (input.kind == InputKind::ValueEncoder && input.encoder.baseDisplay == row.offset)
                meaning += "; value encoder " + hex(input.offset) + " starts from it";
        // The two positions are joined by ".." without spaces because the monitor cuts a source at
        // its first space. The type is more than plain "S16", so the monitor does not sign-extend
        // displays as it does values.
        mode.lines.push_back(
            {Table::Block, row.offset, 2, Direction::Out, "U16, S16 when negative", "",
             names.position(false, row.firstField) + ".." + names.position(false, last), meaning});
    }
}

// ---- values -----------------------------------------------------------------------------

void addValues(Mode& mode, const FieldNames& names) {
    for (const ValueRow& row : VALUE_ROWS) {
        std::string meaning;
        // An S32 field is only cut to its low bits, while an F64 field is multiplied and truncated
        // first. Both texts start with "value:", which the monitor tests for.
        if (row.type == S32) {
            meaning = row.size == 1 ? "value: the S32 field's low 8 bits"
                                    : "value: the S32 field's low 16 bits";
        } else {
            // A factor of 1 changes nothing and is left out of the text.
            meaning = "value: the F64 field" +
                      (row.factor == 1 ? std::string() : " times " + number(row.factor)) +
                      ", truncated toward zero";
        }
        // The size decides the type, and the monitor sign-extends only what is typed exactly
        // "S16". The row's own role is left out of the source, since the line already stands at
        // that offset.
        mode.lines.push_back({Table::Block, row.offset, row.size, Direction::Out,
                              row.size == 1 ? "U8" : "S16", "",
                              names.name(false, row.source, valueRole(row)), meaning});
    }
}

// ---- inputs -----------------------------------------------------------------------------

std::string directMeaning(std::int32_t command) {
    std::string meaning = "direct value: every new value is posted as command " + number(command) +
                          " with that value";
    // This command is also the one that the commands of Velmora's own selector post, so the note
    // tells the reader that the two do not share a position.
    if (command == SELECTOR_POSITION_COMMAND)
        meaning += " (the command that " + commandsOf(Selector::Own) +
                   " post; this value does not move Velmora's own selector position)";
    return meaning;
}

std::string stepMeaning(const InputRow& encoder) {
    return "step encoder: command " + number(encoder.decrement) + " per detent down, " +
           number(encoder.increment) + " per detent up, each with value 0";
}

// Puts the sentence together in the order base and step, limits, blank display, special rule. The
// part before the first colon is what the monitor shows as the encoder's name.
std::string valueMeaning(const InputRow& row, const FieldNames& names) {
    const ValueEncoder& encoder = row.encoder;
    std::string meaning = "value encoder: posts command " + number(encoder.command) +
                          " with the number of " + display(encoder.baseDisplay) + " plus " +
                          number(encoder.step) + " per detent up, minus " + number(encoder.step) +
                          " per detent down";
    // Without limits the text shows both ends by example: with a step of 1, 359 goes on to 360 and
    // 0 to -1.
    if (encoder.limited)
        meaning += ", kept within " + number(encoder.low) + ".." + number(encoder.high);
    else
        meaning += "; no limits: a number past the display's range or below 0 is posted as it "
                   "is (" +
                   number(UNLIMITED_TOP) + " and one detent up posts " +
                   number(UNLIMITED_TOP + encoder.step) + ", 0 and one detent down posts " +
                   number(-encoder.step) + ")";
    meaning += "; on a blank display (" + number(DISPLAY_BLANK) + ") it ";
    if (encoder.blank == BlankRule::Stay) {
        // A blank display counts as the number 65535, which then goes through the limits like any
        // other: with limits of 100..340 the encoder posts 340, and without limits 65535 itself.
        double kept = DISPLAY_BLANK;
        if (encoder.limited)
            kept = kept < encoder.low ? encoder.low : kept > encoder.high ? encoder.high : kept;
        meaning += "keeps " + number(DISPLAY_BLANK) + ", and so posts " + number(kept);
    } else if (encoder.special.kind == Special::Hundredths) {
        // A wholly blank display has a blank hundreds field too: hundredths, from 0.
        meaning += "starts from 0, in hundredths too: on a wholly blank display (its hundreds "
                   "field blank as well) one detent up posts 1 (0.01) and one down posts 0 "
                   "(-0.01 truncated)";
    } else {
        meaning += "starts from 0";
    }
    const SpecialRule& special = encoder.special;
    // The sign is applied to the base before the detents count: a display of 500 becomes -500, and
    // one detent up with a step of 100 gives -400.
    if (special.kind == Special::NegatedBase)
        meaning += "; the display's number is taken negative while " +
                   names.name(false, special.field, negateRole(row)) + " is " +
                   number(special.value);
    // A threshold equal to LAST_DIGIT means that the field is blank, and the text says so. The
    // 0.01 per detent and the examples are fixed text and do not follow the row's step.
    if (special.kind == Special::Hundredths)
        meaning += "; while " + names.name(false, special.field, hundredthsRole(row)) +
                   " is above " + number(special.value) +
                   (special.value == LAST_DIGIT ? " (blank)" : "") +
                   ", it works in hundredths: the display's 78 is 0.78, every "
                   "detent moves it by exactly 0.01, a result of k hundredths between 0 and 1 "
                   "is posted as k (0.79 posts 79), and a result of 1 or more, or of 0 or "
                   "less, is posted truncated toward zero (1.37 posts 1)";
    return meaning;
}

void addInputs(Mode& mode, const FieldNames& names) {
    for (const InputRow& row : INPUT_ROWS) {
        // Starts as a one-byte counter, which suits both kinds of encoder; the switch changes only
        // what differs.
        Line line{Table::Block, row.offset, 1, Direction::In, "U8 counter", "", "", ""};
        switch (row.kind) {
        case InputKind::DirectValue:
            // A direct value holds a position, so "counter" has to go from the type: the monitor
            // looks for that word to decide how to describe the byte.
            line.type = "U8";
            line.meaning = directMeaning(row.command);
            break;
        case InputKind::StepEncoder:
            line.meaning = stepMeaning(row);
            break;
        case InputKind::ValueEncoder:
            // Only value encoders have a source, the display they start from; the monitor adds it
            // after "from".
            line.source = display(row.encoder.baseDisplay);
            line.meaning = valueMeaning(row, names);
            break;
        }
        mode.lines.push_back(line);
    }
}

// ---- the prose --------------------------------------------------------------------------

std::string count(std::size_t n, const char* what) {
    // The noun is used as given, so callers pass it in the plural.
    return std::to_string(n) + " " + what;
}

std::vector<Section> sections() {
    // A section with a table is followed by the lines of that kind; displays, values and inputs
    // have prose only, because their lines stand in the block table. Numbers built from constants
    // follow the connector, but examples written out in the text must be changed by hand. For
    // wrapDelta, a counter going from 0 to 129 is 127 down rather than 129 up, while 128 is
    // equally far both ways and counts as up.
    return {
        {"737: the block",
         "Every offset of the block in order; a word covers the byte after it too.", Table::Block},
        {"737 command offset",
         "Write an iFly 737NG SDK command number into 0x9400. On its next pass Velmora posts "
         "it to the aircraft and writes " +
             number(COMMAND_IDLE) +
             " back, so that each command runs once. Write the next command only when the "
             "offset reads " +
             number(COMMAND_IDLE) +
             " again: of two commands written within one pass only the last runs. A command "
             "written while Velmora is not connected waits in the offset until it is.\n\n"
             "A few numbers are translated before they are posted. " +
             translatedCommands(),
         Table::Commands},
        {"737 indicator bytes",
         "Each bit shows one SDK field, which on the aircraft's side is a 32-bit number: a "
         "field that is 1 lights its bit. Velmora adds up each field's value times its bit's "
         "weight (bit k weighs 2^k) and publishes the low 8 bits, so a field that counts "
         "beyond 1 shows its value in the bits above its own that have no field of their "
         "own (a line \"bits 6-7\" says so). A few fields are encoded instead (three-state, "
         "halved, ...); their lines say how, and what a negative field gives there.",
         Table::Bits},
        {"737 display numbers",
         "Each display of the aircraft is held in the SDK digit by digit, one field per "
         "digit: 0..9 is a digit, 10 or more a blank position. Velmora publishes the number "
         "the display shows as a word. Blank positions in front count as nothing; a blank "
         "between digits drops the digits already read before it; a blank in the digit read "
         "last (the units, or the ten-thousands for the displays that hold their units "
         "first) makes the whole display blank, " +
             number(DISPLAY_BLANK) +
             " (0xFFFF). A five-digit display that shows 88888 (the "
             "lamp test) reads " +
             number(DISPLAY_ALL_EIGHTS) +
             " (0xFFFE). Numbers above 65535 wrap: 99999 reads 34463 (0x869F).\n\n"
             "A negative number is written in two's complement (S16): -500 is 0xFE0C, and -1 "
             "reads 0xFFFF like a blank. Three displays have a sign field, which their lines "
             "name: while it says minus, the number is negated, a blank one too, so a blank "
             "display with its minus reads 0x0001 (the negated 65535). Any display can come "
             "out negative without a sign, when the aircraft puts a number below 0 into a "
             "digit field: that counts as a digit, so 0x9434 with its fields -1, 2, 3 reads "
             "-77 (0xFFB3). Hence every display is typed \"U16, S16 when negative\": read the "
             "word as U16 unless the display can be negative at the time; 0xFFFF is a blank, "
             "or -1.",
         std::nullopt},
        {"737 values",
         "Switch positions and other values of the SDK, one field each. An S32 field is "
         "published as its low 8 bits (U8): 257 reads 1, -1 reads 255. An F64 field is "
         "published as an S16: multiplied by the factor its line names, truncated toward "
         "zero (0.0125 times 1000 is 12, -1.5 is -1) and cut to its low 16 bits, so that a "
         "result outside -32768..32767 but within the 32-bit range wraps (40000 reads "
         "0x9C40, that is -25536). A NaN, or a result outside the 32-bit range "
         "(-2147483648..2147483647), reads 0.",
         std::nullopt},
        {"737 inputs",
         "Hardware writes these bytes; Velmora reads them on every pass (passes run back to "
         "back, a few milliseconds apart) and turns each change into commands to the "
         "aircraft.\n\n"
         "- **Direct values** hold a position. Whenever one differs from the value Velmora "
         "saw last (0 when it starts), the new value is posted with the offset's command, "
         "also when the change was made while Velmora was not connected.\n"
         "- **Step encoders** hold a counter 0..255 that the hardware moves by one per "
         "detent, up for one way and down for the other, wrapping from 255 to 0 and back. On "
         "each pass Velmora takes the move since the last pass the short way round (at most " +
             number(-wrapDelta(129, 0)) + " down or " + number(wrapDelta(128, 0)) +
             " up) and posts the down or up command once per detent.\n"
             "- **Value encoders** hold the same kind of counter, for a knob that sets the "
             "number on a display. Each change posts the new number itself: the number shown "
             "on the display, plus the detents times the step, kept within the limits. A detent "
             "that reads the display starts a hold: on the " +
             number(ENCODER_HOLD_PASSES - 1) +
             " passes after it, a detent goes on from the number the encoder "
             "posted last rather than from the display, which may follow only a few passes "
             "later, and does not lengthen the hold; a detent on the " +
             ordinal(ENCODER_HOLD_PASSES) +
             " pass after it, or later, reads the display again and starts a new hold. Only "
             "passes on which Velmora is connected and knows the simulator's window count; a "
             "new connection, and the simulator's window found again after it was lost, end "
             "the hold.\n"
             "- **Counters count movement, not positions.** On the first pass of every "
             "connection (when Velmora starts, and after FSUIPC or the simulator was "
             "restarted) Velmora takes each encoder's counter as it finds it and posts "
             "nothing for it, and a running hold ends. Detents turned while Velmora was not "
             "connected are dropped; from the second pass on every detent counts. While "
             "Velmora is connected but cannot find the simulator's window, moves wait and "
             "are posted as one net move when the window is back.",
         std::nullopt},
    };
}

} // namespace

Mode reference737() {
    Mode mode;
    mode.name = "737";
    // The names come before the builders because each of them looks fields up here. The lines keep
    // finished strings, so names may end with this function.
    const FieldNames names = fieldNames();
    // The counts are taken from the sizes of the tables, so a new row shows up in the paragraph by
    // itself.
    mode.text = "In 737 mode (`Plane = 737`, the default) Velmora fills the block from the "
                "iFly 737NG: " +
                count(std::size(INDICATOR_ROWS), "indicator bytes") + ", " +
                count(std::size(DISPLAY_ROWS), "display numbers") + " and " +
                count(std::size(VALUE_ROWS), "values") + ". It reads the command offset and " +
                count(std::size(INPUT_ROWS), "input bytes") +
                " of encoders and switches. Velmora counts as connected only while " +
                names.position(true, READY_FLAG_737) +
                ", the ready flag, is 1; until then it writes nothing and reads no command or "
                "input.";
    // Replaces the whole list, so it has to come before finishBlock, which adds the section on
    // free ranges.
    mode.sections = sections();
    addCommands(mode, names);
    addIndicatorLines(mode, INDICATOR_ROWS, std::size(INDICATOR_ROWS), names);
    addDisplays(mode, names);
    addValues(mode, names);
    addInputs(mode, names);
    // Must come last: it checks for overlaps and fills the gaps from the lines present at this
    // moment. An offset added later would already be listed as free.
    finishBlock(mode);
    return mode;
}

} // namespace reference
