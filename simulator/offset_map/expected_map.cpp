/*
 * Turns the transcribed documentation tables for two aircraft into lookup maps, then uses them to
 * work out what a shared block of offsets ought to hold for a given aircraft memory. Parsing
 * happens once, on the first call that goes through `build`, into a single static object whose
 * parts the accessors hand out by reference. Faults in the tables do not stop the parse; they are
 * gathered as texts for `mapErrors`. On top of the maps, `expectedBlock` reads the aircraft's
 * fields, applies the row rules and writes the resulting bytes, `translateCommand` applies the
 * command rules, and `describe` puts one entry into words, next to the expected value if there is
 * one.
 */
#include "simulator/offset_map/expected_map.h"

#include "simulator/offset_map/documented_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace offsetmap {

namespace {

struct AreaName {
    const char* prefix; // as the documents write it, before the hexadecimal offset
    Area area;
};
// Longest first: "SDK744_2+0x" must not be read as "SDK744+..." and so on.
constexpr AreaName AREA_NAMES[] = {
    {"SDK744_2+0x", SDK2_744},
    {"SDK744+0x", SDK_744},
    {"SDK2+0x", SDK2_737},
    {"SDK+0x", SDK_737},
};

struct TypeInfo {
    const char* name;
    std::uint32_t size;
};
// Indexed by FieldType.
constexpr TypeInfo TYPES[] = {{"U8", 1},  {"S8", 1},  {"U16", 2}, {"S16", 2},
                              {"U32", 4}, {"S32", 4}, {"F32", 4}, {"F64", 8}};
// Counts on F64 being the last enumerator. The check covers the length of the table, not its
// order, and `typeName` and `typeSize` index it directly, so entries must stay in the order of the
// enumeration.
static_assert(sizeof TYPES / sizeof TYPES[0] == static_cast<std::size_t>(FieldType::F64) + 1,
              "every field type needs its name and size");

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The casts matter: `toupper` is undefined for a negative `char` other than EOF.
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// A whole hexadecimal number of at most 8 digits from `position` to the end of `text`.
bool readHex(const std::string& text, std::size_t position, std::uint32_t& value) {
    // The first test refuses a prefix with nothing after it, such as "0x" read from position 2.
    // Eight digits are the most that fit 32 bits.
    if (position >= text.size() || text.size() - position > 8) {
        return false;
    }
    for (std::size_t i = position; i < text.size(); ++i) {
        // One foreign character, even a trailing space, refuses the whole text, and `value` then
        // keeps what the caller put in it.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    value = hexAt(text, position);
    return true;
}

// ---- reading the transcriptions -------------------------------------------------------------

struct Builder {
    // Faults found so far by all methods. Parsing carries on after each one, so a single build
    // reports as many as it can.
    std::vector<std::string> errors;

    void fail(const std::string& what) { errors.push_back(what); }

    // Lines that do not split into `columns` cells become errors under the table's name, while the
    // good rows are still returned.
    std::vector<TableRow> rows(const char* name, const char* text, std::size_t columns,
                               const std::string& rowStart = "") {
        TableRows table = tableRows(text, columns, rowStart);
        for (const std::string& line : table.badLines) {
            fail(std::string(name) + ": a row without its cells: " + line);
        }
        // A member of a local object is not moved implicitly on return, so the move is spelled out
        // to avoid copying the rows.
        return std::move(table.rows);
    }

    // A bad cell is recorded and gives 0, because `readHex` leaves `value` alone when it refuses.
    // Callers go on with that 0, so the result means something only if no error was added.
    std::uint32_t offset(const std::string& cell) {
        std::uint32_t value = 0;
        if (!startsWithNoCase(cell, "0x") || !readHex(cell, 2, value)) {
            fail("not an offset: " + cell);
        }
        return value;
    }

    std::int32_t number(const std::string& cell) {
        char* end = nullptr;
        const long value = std::strtol(cell.c_str(), &end, 10);
        // The first test catches a cell without digits, the second one with text after them: "12a"
        // is recorded as an error although 12 is returned.
        if (end == cell.c_str() || *end != '\0') {
            fail("not a number: " + cell);
        }
        return static_cast<std::int32_t>(value);
    }

    // Reads one bit's cell: "-" for no term, a bare field name for a plain term, or a letter with
    // the field in parentheses. The original text is kept in every case because `describe` prints
    // it for lit bits.
    BitCell cell(const std::string& text) {
        BitCell cell{Term::None, SDK_737, 0, text};
        if (text == "-") {
            return cell;
        }
        std::string name = text;
        cell.term = Term::Plain;
        if (text.size() > 3 && text[1] == '(' && text.back() == ')') {
            const char* terms = "THND";
            const char* at = std::strchr(terms, text[0]);
            if (at == nullptr) {
                fail("unknown term: " + text);
                return cell;
            }
            // Must stay in the order of the letters in `terms`, since the position found there is
            // the index here.
            constexpr Term TERMS[] = {Term::T, Term::H, Term::N, Term::D};
            cell.term = TERMS[at - terms];
            // Drops the letter, the opening and the closing parenthesis: "T(SDK+0x08C)" has 12
            // characters, so 9 are taken from position 2, giving "SDK+0x08C".
            name = text.substr(2, text.size() - 3);
        }
        if (!parseFieldName(name, cell.area, cell.field)) {
            fail("not a field: " + text);
        }
        return cell;
    }

    void indicators(OffsetMap& map, const char* text, const std::string& rowStart) {
        for (const TableRow& cells : rows("indicators", text, 9, rowStart)) {
            IndicatorRow row{};
            row.offset = offset(cells[0]);
            for (int bit = 0; bit < 8; ++bit) {
                // Cell 0 is the offset, and the bit cells follow with the lowest bit first, so bit
                // 7 comes from cell 8.
                row.bits[bit] = cell(cells[1 + bit]);
            }
            map.indicators.push_back(row);
        }
    }

    void displays(OffsetMap& map) {
        for (const TableRow& cells : rows("displays", DISPLAYS_737, 5)) {
            DisplayRow row{};
            row.offset = offset(cells[0]);
            row.digits = static_cast<std::uint32_t>(number(cells[1]));
            Area area{};
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            const std::string& range = cells[2]; // "SDK+0x08C .. SDK+0x09C"
            const std::size_t dots = range.find(" .. ");
            // The digit fields must be consecutive 4-byte fields. For "SDK+0x08C .. SDK+0x09C" the
            // distance is 16, which is 4 * (5 - 1), so only a row of 5 digits passes. Limiting the
            // digits to 1 to 5 also bounds the later loops over `fields` and `weights`. A row that
            // fails is left out of the map.
            if (row.digits < 1 || row.digits > 5 || dots == std::string::npos ||
                !parseFieldName(range.substr(0, dots), area, first) ||
                !parseFieldName(range.substr(dots + 4), area, last) ||
                last != first + 4 * (row.digits - 1)) {
                fail("displays: bad digit fields: " + range);
                continue;
            }
            std::istringstream weights(cells[3]);
            std::uint32_t count = 0;
            // Weights pair with fields from the first one up: with `first` 0x08C the third weight
            // goes with 0x094. The count limit keeps a longer list from writing past the fifth
            // element.
            for (std::string weight; std::getline(weights, weight, ',') && count < 5; ++count) {
                row.weights[count] = number(trim(weight));
                row.fields[count] = first + 4 * count;
            }
            if (count != row.digits) {
                fail("displays: weights do not match the digits: " + cells[3]);
            }
            row.eightsRule = cells[4].find("88888 rule") != std::string::npos;
            const std::string minus = "minus when ";
            const std::size_t sign = cells[4].find(minus);
            if (sign != std::string::npos) {
                const std::string rest = cells[4].substr(sign + minus.size());
                const std::size_t end = rest.find(" = 11");
                // For "minus when SDK+0x0A0 = 11" the part before " = 11" is parsed as the sign
                // field. Without that ending the field is not parsed, and the row stays unsigned
                // with an error.
                row.hasSign = end != std::string::npos &&
                              parseFieldName(rest.substr(0, end), area, row.signField);
                if (!row.hasSign) {
                    fail("displays: bad minus rule: " + cells[4]);
                }
            }
            map.displays.push_back(row);
        }
    }

    void values(OffsetMap& map) {
        for (const TableRow& cells : rows("values", VALUES_737, 7)) {
            ValueRow row{};
            row.offset = offset(cells[1]);
            row.size = static_cast<std::uint32_t>(number(cells[2]));
            Area area{};
            // `valueOf` and `collectFields` read value sources from SDK_737 without storing an
            // area, so a name in another area has to be reported here.
            if (!parseFieldName(cells[4], area, row.source) || area != SDK_737) {
                fail("values: not a field of the first area: " + cells[4]);
            }
            row.f64 = cells[5] == "F64";
            row.factor = 1;
            if (cells[6].rfind("times ", 0) == 0) {
                // Takes the text between "times " and the comma: in "times 10, truncated" the
                // comma is at 8, so 2 characters are read, giving 10. With no comma the rest of
                // the cell is taken.
                row.factor = number(cells[6].substr(6, cells[6].find(',') - 6));
            }
            // The code that writes and reads the block handles one-byte and two-byte entries, and
            // `valueOf` knows two source types, so anything else is an error.
            if ((row.size != 1 && row.size != 2) || (!row.f64 && cells[5] != "S32")) {
                fail("values: bad size or type in row " + cells[0]);
            }
            map.values.push_back(row);
        }
    }

    // Merges three tables into one list. The kind tells how to read the two numbers after it: a
    // step encoder has a command for each direction, while the other kinds use the first and leave
    // the second 0. The text is prepared here for `describe` to print as it is.
    void inputs(OffsetMap& map) {
        for (const TableRow& cells : rows("direct inputs", DIRECT_INPUTS_737, 4)) {
            const std::int32_t command = number(cells[2]);
            map.inputs.push_back({offset(cells[0]), InputKind::Direct, command, 0,
                                  "direct value: command " + cells[2] + " with the byte"});
        }
        for (const TableRow& cells : rows("step encoders", STEP_ENCODERS_737, 3)) {
            map.inputs.push_back({offset(cells[0]), InputKind::StepEncoder, number(cells[1]),
                                  number(cells[2]),
                                  "step encoder: " + cells[1] + " down, " + cells[2] + " up"});
        }
        for (const TableRow& cells : rows("value encoders", VALUE_ENCODERS_737, 6)) {
            map.inputs.push_back(
                {offset(cells[0]), InputKind::ValueEncoder, number(cells[5]), 0,
                 "value encoder: command " + cells[5] + " from display " + cells[1] + ", step " +
                     cells[2].substr(0, cells[2].find(';')) + ", blank rule " + cells[3] +
                     (cells[4] == "none" ? std::string() : ", limits " + cells[4])});
        }
    }

    // Tells three kinds of rule apart by the wording of the condition cell. Rows keep the order of
    // the table, which `translateCommand` relies on because it stops at the first row that
    // applies.
    void commands(OffsetMap& map) {
        const std::string own = "`selectorPosition` ";
        const std::string other = " any other value";
        for (const TableRow& cells : rows("commands", COMMANDS_737, 4)) {
            const std::string& when = cells[1];
            if (cells[0].rfind("any other value", 0) == 0 ||
                cells[0].find("..") != std::string::npos) {
                // The rules for every other number: the same number, or none when negative.
                if (cells[2] != "the same number" && cells[2] != "none") {
                    // `translateCommand` has these two outcomes built in and gets no row for them,
                    // so a table that states another one is reported instead of being dropped
                    // silently.
                    fail("commands: an unknown rule for " + cells[0] + ": " + cells[2]);
                }
                continue;
            }
            CommandRow row{};
            row.command = number(cells[0]);
            Area area{};
            if (when.rfind(own, 0) == 0) {
                // "`selectorPosition` decreased by 1, then raised to 0 if negative"
                row.condition = CommandCondition::OwnSelector;
                const bool down = when.find("decreased by 1") != std::string::npos;
                const bool up = when.find("increased by 1") != std::string::npos;
                const std::string to = down ? "raised to " : "lowered to ";
                const std::size_t at = when.find(to);
                // Equal flags mean that the text names neither direction or both, and either way
                // the step would be unclear.
                if (down == up || at == std::string::npos ||
                    cells[3] != "the new `selectorPosition`") {
                    fail("commands: bad selector rule: " + when);
                    continue;
                }
                row.step = down ? -1 : +1;
                const std::string rest = when.substr(at + to.size());
                // Reads the number up to the next space: after "raised to " the text "0 if
                // negative" gives a limit of 0.
                row.limit = number(rest.substr(0, rest.find(' ')));
                row.posted = number(cells[2]);
            } else if (when.size() > other.size() &&
                       when.compare(when.size() - other.size(), other.size(), other) == 0) {
                // "SDK+0x7BC any other value"
                row.condition = CommandCondition::OtherReported;
                // Such a row posts nothing. Its purpose in `translateCommand` is to mark the
                // command as one with rules, so that an unmatched report does not send the number
                // through unchanged.
                if (!parseFieldName(when.substr(0, when.size() - other.size()), area, row.field) ||
                    area != SDK_737 || cells[2] != "none") {
                    fail("commands: bad rule: " + when);
                    continue;
                }
            } else {
                // "SDK+0x7BC = 1"
                row.condition = CommandCondition::Reported;
                const std::size_t equals = when.find(" = ");
                // The last cell has to be "0" because `translateCommand` posts 0 as the second
                // value for these rows without storing it.
                if (equals == std::string::npos ||
                    !parseFieldName(when.substr(0, equals), area, row.field) || area != SDK_737 ||
                    cells[3] != "0") {
                    fail("commands: bad condition: " + when);
                    continue;
                }
                row.reported = number(when.substr(equals + 3));
                row.posted = number(cells[2]);
            }
            map.commands.push_back(row);
        }
    }

    // Every used byte of the block belongs to one entry.
    void entries(OffsetMap& map) {
        // The last member is an index into the vector for the entry's kind, so those vectors must
        // not be reordered after this point. The command word has no row, and its 0 is a filler.
        map.entries.push_back({OffsetKind::Command, COMMAND_OFFSET, 2, 0});
        for (std::size_t i = 0; i < map.indicators.size(); ++i) {
            map.entries.push_back({OffsetKind::Indicator, map.indicators[i].offset, 1, i});
        }
        for (std::size_t i = 0; i < map.displays.size(); ++i) {
            map.entries.push_back({OffsetKind::Display, map.displays[i].offset, 2, i});
        }
        for (std::size_t i = 0; i < map.values.size(); ++i) {
            map.entries.push_back({OffsetKind::Value, map.values[i].offset, map.values[i].size, i});
        }
        for (std::size_t i = 0; i < map.inputs.size(); ++i) {
            map.entries.push_back({OffsetKind::Input, map.inputs[i].offset, 1, i});
        }
        // With entries in order of offset, comparing each one with the end of its predecessor is
        // enough to find overlaps, and `entryAt` can return the first hit.
        std::sort(map.entries.begin(), map.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
        std::uint32_t next = BLOCK_BEGIN;
        for (const Entry& entry : map.entries) {
            // A two-byte entry at offset 100 sets `next` to 102, so another at 101 is reported
            // while one at 102 or later passes. Unused gaps are allowed.
            if (entry.offset < next || entry.offset + entry.size > BLOCK_BEGIN + BLOCK_SIZE) {
                fail(std::string(planeName(map.plane)) + ": offset " + hex(entry.offset) +
                     " overlaps another or leaves the block");
            }
            next = entry.offset + entry.size;
        }
    }

    static std::string hex(std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", value);
        return text;
    }
};

// The one copy of the parsed state, filled by `build` and then only read. Public functions return
// references and pointers into it, so its vectors must not change afterwards.
struct Maps {
    OffsetMap b737;
    OffsetMap b747;
    std::vector<MappedField> fields;
    std::vector<std::string> errors;
    bool built = false;
};
Maps maps;

// Declared early because `addField` needs it; the body follows further down in another part of the
// unnamed namespace.
FieldType fieldTypeOf(Area area, std::uint32_t offset);

// Keeps each field once, however many rows read it, by searching the list before adding.
void addField(Area area, std::uint32_t offset) {
    for (const MappedField& field : maps.fields) {
        if (field.area == area && field.offset == offset) {
            return;
        }
    }
    maps.fields.push_back({area, offset, fieldTypeOf(area, offset)});
}

// After the maps are built: the fields they read.
void collectFields() {
    for (const OffsetMap* map : {&maps.b737, &maps.b747}) {
        for (const IndicatorRow& row : map->indicators) {
            for (const BitCell& cell : row.bits) {
                if (cell.term != Term::None) {
                    addField(cell.area, cell.field);
                }
            }
        }
        for (const DisplayRow& row : map->displays) {
            for (std::uint32_t i = 0; i < row.digits; ++i) {
                addField(SDK_737, row.fields[i]);
            }
            if (row.hasSign) {
                addField(SDK_737, row.signField);
            }
        }
        for (const ValueRow& row : map->values) {
            addField(SDK_737, row.source);
        }
        // The ready flag is not named by any row of the tables, so it is added separately, in the
        // plane's second area.
        addField(secondArea(map->plane), readyFlagOffset(map->plane));
    }
    // Orders by area first and by offset within an area, as the fields were added in the order of
    // the rows.
    std::sort(maps.fields.begin(), maps.fields.end(),
              [](const MappedField& a, const MappedField& b) {
                  return a.area != b.area ? a.area < b.area : a.offset < b.offset;
              });
}

// Runs its body once. For each plane, `entries` has to come last, since it indexes the rows the
// other steps have added, and `plane` has to be set before it because its errors name the plane.
// The 747 map gets indicators and the command word but no displays, values, inputs or command
// rules.
void build() {
    if (maps.built) {
        return;
    }
    Builder builder;
    maps.b737.plane = Plane::B737;
    builder.indicators(maps.b737, INDICATORS_737, "");
    builder.displays(maps.b737);
    builder.values(maps.b737);
    builder.inputs(maps.b737);
    builder.commands(maps.b737);
    builder.entries(maps.b737);
    maps.b747.plane = Plane::B747;
    builder.indicators(maps.b747, INDICATORS_747, "| 0x");
    builder.entries(maps.b747);
    maps.errors = std::move(builder.errors);
    maps.built = true;
    collectFields();
}

// Keeps the low byte or the low two bytes: 300 in one byte becomes 44, and -1 in two bytes becomes
// 0xFFFF. Any size other than 1 is treated as 2.
std::uint32_t low(std::int32_t value, std::uint32_t size) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return size == 1 ? bits & 0xFFu : bits & 0xFFFFu;
}

// A term's value before the weight of its bit.
std::int32_t termValue(Term term, std::int32_t field) {
    // Results are not limited to 0 and 1. A larger one reaches into higher bits once
    // `indicatorValue` has weighted it.
    switch (term) {
    case Term::Plain:
        return field;
    case Term::T:
        // Turns positions 1, 2 and 3 into the separate bits 1, 2 and 4; any other value gives 0.
        return field == 3 ? 4 : field == 2 ? 2 : field == 1 ? 1 : 0;
    case Term::H:
        // Drops the lowest bit and keeps the next seven: 5 gives 2, and 0x103 gives 0x81, which
        // the mask cuts to 1.
        return (field >> 1) & 0x7F;
    case Term::N:
        return field != 10 ? 1 : 0;
    case Term::D:
        // Rounds toward zero, so 3 gives 1 and -1 gives 0, unlike the shift used for H.
        return field / 2;
    case Term::None:
        break;
    }
    return 0;
}

std::string bitsText(std::uint32_t byte) {
    std::string bits;
    for (int bit = 7; bit >= 0; --bit) {
        bits += (byte >> bit) & 1 ? '1' : '0';
    }
    return bits;
}

std::uint32_t blockValue(const std::uint8_t* block, const Entry& entry) {
    const std::uint32_t at = entry.offset - BLOCK_BEGIN;
    // The low byte comes first: bytes 0x34, 0x12 read as 0x1234. `block` has to point at the byte
    // for BLOCK_BEGIN.
    return entry.size == 1 ? block[at] : block[at] | (block[at + 1] << 8);
}

std::string printf1(const char* format, std::uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The number a display word shows: blank, all eights, or the number; `known` when the word
// is the one the aircraft calls for, whose number is then `number` (negative ones included).
std::string displayText(std::uint32_t word, const DisplayRow& row, bool known,
                        std::int32_t number) {
    if (word == 0xFFFF) {
        return "blank";
    }
    if (word == 0xFFFE) {
        return "all eights";
    }
    // `number` has not been cut to 16 bits, so it can differ from the word: a value of 70000
    // leaves 4464 in the word but is shown as 70000.
    if (known) {
        return std::to_string(number);
    }
    std::string text = std::to_string(word);
    // The word alone does not tell a large number from a negative one, so both readings are given:
    // 0xFFF6 becomes "65526 (or -10)".
    if (row.hasSign && word >= 0x8000) {
        text += " (or " + std::to_string(static_cast<std::int16_t>(word)) + ")";
    }
    return text;
}

} // namespace

const char* planeName(Plane plane) {
    return plane == Plane::B737 ? "737" : "747";
}

Area firstArea(Plane plane) {
    return plane == Plane::B737 ? SDK_737 : SDK_744;
}

Area secondArea(Plane plane) {
    return plane == Plane::B737 ? SDK2_737 : SDK2_744;
}

// The offset applies within `secondArea(plane)`, not within the first area.
std::uint32_t readyFlagOffset(Plane plane) {
    return plane == Plane::B737 ? 0x1A70 : 0x27A8;
}

const char* typeName(FieldType type) {
    return TYPES[static_cast<std::size_t>(type)].name;
}

std::uint32_t typeSize(FieldType type) {
    return TYPES[static_cast<std::size_t>(type)].size;
}

bool parseType(const std::string& text, FieldType& type) {
    for (std::size_t i = 0; i < sizeof TYPES / sizeof TYPES[0]; ++i) {
        // The length is compared as well because the prefix test alone would accept trailing text.
        // Case does not matter, so "s32" is S32, and `type` is left alone when nothing matches.
        if (text.size() == std::strlen(TYPES[i].name) && startsWithNoCase(text, TYPES[i].name)) {
            type = static_cast<FieldType>(i);
            return true;
        }
    }
    return false;
}

// The reverse of `parseFieldName`: SDK_737 with 0x8C gives "SDK+0x08C", which parses back to the
// same pair. An area without a prefix gives "?".
std::string fieldName(Area area, std::uint32_t offset) {
    for (const AreaName& name : AREA_NAMES) {
        if (name.area == area) {
            // The documents write at least three digits.
            char text[32];
            std::snprintf(text, sizeof text, "%s%03X", name.prefix, offset);
            return text;
        }
    }
    return "?";
}

bool parseFieldName(const std::string& text, Area& area, std::uint32_t& offset) {
    for (const AreaName& name : AREA_NAMES) {
        if (startsWithNoCase(text, name.prefix)) {
            // A matching prefix settles the area, so bad digits end the search. `area` is written
            // after the digits have been accepted, and a failure leaves both outputs as they were.
            if (!readHex(text, std::strlen(name.prefix), offset)) {
                return false;
            }
            area = name.area;
            return true;
        }
    }
    return false;
}

namespace {
// A field is F64 if a value row reads it that way; every other offset counts as S32, whether or
// not a map uses it. It reads `maps` directly without calling `build`, so it can serve while the
// maps are being collected.
FieldType fieldTypeOf(Area area, std::uint32_t offset) {
    if (area == SDK_737) {
        for (const ValueRow& row : maps.b737.values) {
            if (row.f64 && row.source == offset) {
                return FieldType::F64;
            }
        }
    }
    return FieldType::S32;
}
} // namespace

FieldType fieldType(Area area, std::uint32_t offset) {
    build();
    return fieldTypeOf(area, offset);
}

const std::vector<MappedField>& mappedFields() {
    build();
    return maps.fields;
}

const char* kindName(OffsetKind kind) {
    switch (kind) {
    case OffsetKind::Command:
        return "command";
    case OffsetKind::Indicator:
        return "lights";
    case OffsetKind::Display:
        return "display";
    case OffsetKind::Value:
        return "value";
    case OffsetKind::Input:
        return "input";
    }
    return "?";
}

const Entry* OffsetMap::entryAt(std::uint32_t offset) const {
    for (const Entry& entry : entries) {
        // Matches any byte of an entry, so the second byte of a word finds the word's entry. Gaps
        // give null.
        if (offset >= entry.offset && offset < entry.offset + entry.size) {
            return &entry;
        }
    }
    return nullptr;
}

// Accepts the entry's first byte and nothing else, here and in the two lookups below. The kind
// must be checked before `row` is used, since the same index means a different vector for each
// kind.
const IndicatorRow* OffsetMap::indicatorAt(std::uint32_t offset) const {
    const Entry* entry = entryAt(offset);
    return entry != nullptr && entry->kind == OffsetKind::Indicator && entry->offset == offset
               ? &indicators[entry->row]
               : nullptr;
}

const DisplayRow* OffsetMap::displayAt(std::uint32_t offset) const {
    const Entry* entry = entryAt(offset);
    return entry != nullptr && entry->kind == OffsetKind::Display && entry->offset == offset
               ? &displays[entry->row]
               : nullptr;
}

const ValueRow* OffsetMap::valueAt(std::uint32_t offset) const {
    const Entry* entry = entryAt(offset);
    return entry != nullptr && entry->kind == OffsetKind::Value && entry->offset == offset
               ? &values[entry->row]
               : nullptr;
}

const OffsetMap& offsetMap(Plane plane) {
    build();
    return plane == Plane::B737 ? maps.b737 : maps.b747;
}

const std::vector<std::string>& mapErrors() {
    build();
    return maps.errors;
}

// Returns what to post for a command, or nothing if it is to be ignored. `reported` is compared
// directly with the rows' values and `row.field` is not consulted, so the caller has to supply the
// value of the right field. `selector` belongs to the caller and changes only when a row for the
// program's own selector applies.
std::optional<CommandPost> translateCommand(const OffsetMap& map, std::int32_t command,
                                            std::int32_t& selector, std::int32_t reported) {
    if (command < 0) {
        return std::nullopt;
    }
    bool translated = false;
    for (const CommandRow& row : map.commands) {
        if (row.command != command) {
            continue;
        }
        translated = true;
        if (row.condition == CommandCondition::OwnSelector) {
            const std::int32_t next = selector + row.step;
            // Clamps in the direction of the step: from 0 with step -1 and limit 0, `next` is -1
            // and the selector stays 0. The command is posted even when the selector does not
            // move.
            selector = (row.step < 0 ? next < row.limit : next > row.limit) ? row.limit : next;
            return CommandPost{row.posted, selector};
        }
        if (row.condition == CommandCondition::Reported && row.reported == reported) {
            return CommandPost{row.posted, 0};
        }
    }
    if (translated) {
        return std::nullopt; // a report that no row selects from
    }
    // No row names this number, so it passes through unchanged with 0 as its second value.
    return CommandPost{command, 0};
}

// The highest limit among the selector rows, or 0 if the map has none. The rows that step down do
// not matter as long as their limit is the lower one.
std::int32_t ownSelectorLast(const OffsetMap& map) {
    std::int32_t last = 0;
    for (const CommandRow& row : map.commands) {
        if (row.condition == CommandCondition::OwnSelector) {
            last = std::max(last, row.limit);
        }
    }
    return last;
}

std::int32_t readS32(const Aircraft& aircraft, Area area, std::uint32_t offset) {
    std::int32_t value = 0;
    // The size is tested before 4 is subtracted so that the difference cannot drop below zero, and
    // `offset` is compared with that difference so that no sum can overflow. With 100 bytes the
    // last readable offset is 96. A missing area or an offset out of reach reads as 0, which looks
    // the same as a stored 0.
    if (area < AREA_COUNT && aircraft.bytes[area] != nullptr && aircraft.sizes[area] >= 4 &&
        offset <= aircraft.sizes[area] - 4) {
        // Copying the bytes avoids an unaligned access, as the offset need not be a multiple of 4.
        std::memcpy(&value, aircraft.bytes[area] + offset, sizeof value);
    }
    return value;
}

double readF64(const Aircraft& aircraft, Area area, std::uint32_t offset) {
    double value = 0.0;
    if (area < AREA_COUNT && aircraft.bytes[area] != nullptr && aircraft.sizes[area] >= 8 &&
        offset <= aircraft.sizes[area] - 8) {
        std::memcpy(&value, aircraft.bytes[area] + offset, sizeof value);
    }
    return value;
}

std::int32_t truncateToS32(double value) {
    // The comparisons are false for NaN.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t indicatorValue(const IndicatorRow& row, const Aircraft& aircraft) {
    // Wrapping 32-bit sums, as the program adds its terms.
    std::uint32_t sum = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const BitCell& cell = row.bits[bit];
        if (cell.term != Term::None) {
            const std::int32_t term =
                termValue(cell.term, readS32(aircraft, cell.area, cell.field));
            // The weight is applied by addition, not by setting a bit, so a term of 2 in bit 3
            // adds 16 and lights bit 4. A negative term wraps: -1 in bit 0 sets all bits.
            sum += static_cast<std::uint32_t>(term) * (1u << bit);
        }
    }
    return static_cast<std::int32_t>(sum);
}

double displayNumber(const DisplayRow& row, const Aircraft& aircraft) {
    double sum = 0.0;
    double number = 0.0;
    for (std::uint32_t i = 0; i < row.digits; ++i) {
        const std::int32_t digit = readS32(aircraft, SDK_737, row.fields[i]);
        // The product in wrapping 32-bit arithmetic, then as a double.
        const double term = static_cast<double>(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(digit) * static_cast<std::uint32_t>(row.weights[i])));
        if (i + 1 < row.digits) {
            // Digits 1, 2, 3 with weights 100, 10, 1 build up 100, 120 and 123. A blank before the
            // last digit discards what was summed so far, so 1, blank, 3 gives 3, while a blank
            // last digit makes the whole display blank.
            sum = digit >= DIGIT_BLANK ? 0.0 : sum + term;
        } else {
            number = digit >= DIGIT_BLANK ? DISPLAY_BLANK : sum + term;
        }
    }
    // Tested before the minus is applied, so the rule looks at the sum without its sign.
    if (row.eightsRule && number == 88888.0) {
        number = DISPLAY_EIGHTS;
    }
    if (row.hasSign && readS32(aircraft, SDK_737, row.signField) == DIGIT_MINUS) {
        number = -number;
    }
    return number;
}

std::int32_t valueOf(const ValueRow& row, const Aircraft& aircraft) {
    if (!row.f64) {
        return readS32(aircraft, SDK_737, row.source);
    }
    // The factor applies to F64 sources only, and the product is truncated, not rounded: 1.25 with
    // factor 10 gives 12.
    return truncateToS32(readF64(aircraft, SDK_737, row.source) * row.factor);
}

// Computes the bytes for indicators, displays and values. The command word and the inputs are not
// derived from aircraft memory, so nothing is published for them.
ExpectedBlock expectedBlock(Plane plane, const Aircraft& aircraft) {
    const OffsetMap& map = offsetMap(plane);
    ExpectedBlock block;
    auto publish = [&](std::uint32_t offset, std::uint32_t size, std::int32_t value) {
        // Keeps the full value at the entry's first byte, while the block gets the low bytes:
        // 70000 in a word is stored as 0x70, 0x11 but stays 70000 here, so that `describe` can
        // show the real number.
        block.numbers[offset - BLOCK_BEGIN] = value;
        const std::uint32_t bytes = low(value, size);
        for (std::uint32_t i = 0; i < size; ++i) {
            block.bytes[offset - BLOCK_BEGIN + i] = static_cast<std::uint8_t>(bytes >> (8 * i));
            block.published[offset - BLOCK_BEGIN + i] = true;
        }
    };
    for (const IndicatorRow& row : map.indicators) {
        publish(row.offset, 1, indicatorValue(row, aircraft));
    }
    for (const DisplayRow& row : map.displays) {
        publish(row.offset, 2, truncateToS32(displayNumber(row, aircraft)));
    }
    for (const ValueRow& row : map.values) {
        publish(row.offset, row.size, valueOf(row, aircraft));
    }
    return block;
}

// Without `expected`, or for an entry it does not publish, the text covers just what the block
// holds.
std::string describe(const OffsetMap& map, const Entry& entry, const std::uint8_t* block,
                     const ExpectedBlock* expected) {
    const std::uint32_t value = blockValue(block, entry);
    std::string text = Builder::hex(entry.offset) + "  ";
    std::string kind = kindName(entry.kind);
    // Pads the kind to 8 characters so that the columns line up; the differing spaces after the
    // byte and word formats do the same for the value.
    kind.resize(8, ' ');
    text += kind;
    text += entry.size == 1 ? printf1("byte 0x%02X    ", value) : printf1("word 0x%04X  ", value);

    // What the aircraft calls for, where the offset is published.
    const bool checked = expected != nullptr && expected->published[entry.offset - BLOCK_BEGIN];
    // Falling back to the block's own value makes every later comparison equal, so no note about a
    // difference appears for unchecked entries.
    const std::uint32_t wanted = checked ? blockValue(expected->bytes, entry) : value;
    const std::int32_t number = checked ? expected->numbers[entry.offset - BLOCK_BEGIN] : 0;
    switch (entry.kind) {
    case OffsetKind::Command:
        text += std::to_string(static_cast<std::int16_t>(value));
        if (value >= 0x8000) {
            text += value == 0xFFFF ? " (idle)" : " (negative: ignored)";
        } else {
            text += " (waiting for the program)";
        }
        break;
    case OffsetKind::Indicator: {
        const IndicatorRow& row = map.indicators[entry.row];
        text += bitsText(value);
        std::string on;
        for (int bit = 0; bit < 8; ++bit) {
            if ((value >> bit) & 1) {
                const std::string& source = row.bits[bit].text;
                // A lit bit without a term of its own can only come from a lower bit's term
                // reaching upward, hence "(carry)".
                on += (on.empty() ? " on: " : ", ") + std::to_string(bit) + " " +
                      (row.bits[bit].term == Term::None ? std::string("(carry)") : source);
            }
        }
        text += on;
        if (wanted != value) {
            text += "  [the aircraft calls for " + bitsText(wanted) + "]";
        }
        break;
    }
    case OffsetKind::Display: {
        const DisplayRow& row = map.displays[entry.row];
        // `number` describes the expected word, so it is used for the block's word only when the
        // two are equal.
        text += displayText(value, row, checked && wanted == value, number);
        if (wanted != value) {
            text += "  [the aircraft shows " + displayText(wanted, row, true, number) + "]";
        }
        break;
    }
    case OffsetKind::Value: {
        const ValueRow& row = map.values[entry.row];
        // One-byte values are shown unsigned and words signed: 0xFF is 255, but 0xFFFF is -1.
        const auto shown = entry.size == 1 ? static_cast<long>(value)
                                           : static_cast<long>(static_cast<std::int16_t>(value));
        text += std::to_string(shown) + "  " + fieldName(SDK_737, row.source) +
                (row.f64 ? " F64" : " S32");
        if (row.factor != 1) {
            text += " x" + std::to_string(row.factor);
        }
        if (wanted != value) {
            text += "  [the aircraft calls for " + std::to_string(number) + "]";
        }
        break;
    }
    case OffsetKind::Input:
        text += std::to_string(value) + "  " + map.inputs[entry.row].detail;
        break;
    }
    return text;
}

} // namespace offsetmap
