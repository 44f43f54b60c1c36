// The stand-in's own reading of the offset map, built from the documented tables
// (documented_map.h), never from the program's: for each plane, what every offset of the
// block 0x9400..0x94FF is (the command word, an indicator byte, a display number, a value,
// an input), what the program must publish there for given contents of the aircraft's areas,
// and a line that says what an offset's bytes mean now. The bench decodes the block with it,
// and a check of the program compares the block with expectedBlock().
//
// Portable: no Windows header, so that the native tests check it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace offsetmap {

inline constexpr std::uint32_t BLOCK_BEGIN = 0x9400;
inline constexpr std::uint32_t BLOCK_SIZE = 0x100;
inline constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
inline constexpr std::int32_t DIGIT_BLANK = 10;   // a digit field of 10 or more is blank
inline constexpr std::int32_t DIGIT_MINUS = 11;   // a sign field that makes a number negative
inline constexpr double DISPLAY_BLANK = 65535.0;  // the number of a blank display
inline constexpr double DISPLAY_EIGHTS = 65534.0; // a five-digit display reading 88888

enum class Plane { B737, B747 };
const char* planeName(Plane plane); // "737", "747"

// The four aircraft areas, in the order of sim::SimArea.
enum Area : std::uint32_t { SDK_737 = 0, SDK2_737 = 1, SDK_744 = 2, SDK2_744 = 3 };
inline constexpr std::uint32_t AREA_COUNT = 4;
// The two areas of a plane, and where its ready flag (an S32; only 1 means ready) stands.
Area firstArea(Plane plane);
Area secondArea(Plane plane);
std::uint32_t readyFlagOffset(Plane plane); // in secondArea

enum class FieldType : std::uint8_t { U8, S8, U16, S16, U32, S32, F32, F64 };
const char* typeName(FieldType type); // "S32"
std::uint32_t typeSize(FieldType type);
// "U8", "S32", "F64", ... (upper or lower case); false when it names no type.
bool parseType(const std::string& text, FieldType& type);

// A field as the documents write it: "SDK+0x018", "SDK2+0x1A70", "SDK744+0x0E0",
// "SDK744_2+0x27A8".
std::string fieldName(Area area, std::uint32_t offset);
// Reads such a name (prefix in any case, then hexadecimal digits); false when it is none.
bool parseFieldName(const std::string& text, Area& area, std::uint32_t& offset);
// The type the map gives a field: F64 for the value sources of that type, else S32.
FieldType fieldType(Area area, std::uint32_t offset);

// ---- the map --------------------------------------------------------------------------------

enum class Term : std::uint8_t { None, Plain, T, H, N, D };
struct BitCell {
    Term term;
    Area area;
    std::uint32_t field;
    std::string text; // as documented
};
struct IndicatorRow {
    std::uint32_t offset;
    BitCell bits[8];
};
struct DisplayRow {
    std::uint32_t offset;
    std::uint32_t digits;
    std::uint32_t fields[5]; // in processing order
    std::int32_t weights[5];
    bool eightsRule;
    bool hasSign;
    std::uint32_t signField; // when hasSign: 11 there negates the number
};
struct ValueRow {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t source; // in the first 737 area
    bool f64;
    std::int32_t factor; // F64 sources: multiplied before truncation
};
enum class InputKind : std::uint8_t { Direct, StepEncoder, ValueEncoder };
struct InputRow {
    std::uint32_t offset;
    InputKind kind;
    std::int32_t command;   // direct and value encoders: the command; step encoders: down
    std::int32_t commandUp; // step encoders
    std::string detail;     // for people: what the input drives
};

// A command that the 737 translates before posting, one line of the documented table.
enum class CommandCondition : std::uint8_t {
    OwnSelector,   // steps the program's own selector and posts its new position
    Reported,      // the aircraft reports `reported` at `field`
    OtherReported, // any other report at `field`: nothing is posted
};
struct CommandRow {
    std::int32_t command;
    CommandCondition condition;
    std::int32_t step;     // OwnSelector: -1 or +1
    std::int32_t limit;    // OwnSelector: the position that a step past it is kept at
    std::uint32_t field;   // Reported, OtherReported: the field of the first area read
    std::int32_t reported; // Reported
    std::int32_t posted;   // OwnSelector, Reported: the command posted
};

enum class OffsetKind : std::uint8_t { Command, Indicator, Display, Value, Input };
const char* kindName(OffsetKind kind); // "command", "lights", "display", "value", "input"
struct Entry {
    OffsetKind kind;
    std::uint32_t offset;
    std::uint32_t size;
    std::size_t row; // index into the rows of its kind
};

struct OffsetMap {
    Plane plane;
    std::vector<IndicatorRow> indicators; // in the documented order
    std::vector<DisplayRow> displays;     // 737 only
    std::vector<ValueRow> values;         // 737 only
    std::vector<InputRow> inputs;         // 737 only
    std::vector<CommandRow> commands;     // 737 only: the translated commands
    std::vector<Entry> entries;           // every offset used, in offset order

    // The entry whose bytes cover `offset`; null for a byte the plane does not use.
    const Entry* entryAt(std::uint32_t offset) const;
    // The indicator row or display of an offset; null when it is none.
    const IndicatorRow* indicatorAt(std::uint32_t offset) const;
    const DisplayRow* displayAt(std::uint32_t offset) const;
    const ValueRow* valueAt(std::uint32_t offset) const;
};

// Built on first use from the documented tables. mapErrors() names what they failed to give:
// empty unless a transcription is broken.
const OffsetMap& offsetMap(Plane plane);
const std::vector<std::string>& mapErrors();

// What the program posts for a command read from the command offset: none for a negative
// one; by the map's translated commands, where one of them applies (737), else the command
// itself with value 0. `selector` is the program's own selector position, which its
// commands move; `reported` is what the aircraft reports at the rows' field.
struct CommandPost {
    std::int32_t command;
    std::int32_t value;
};
std::optional<CommandPost> translateCommand(const OffsetMap& map, std::int32_t command,
                                            std::int32_t& selector, std::int32_t reported);
// The own selector's top position: the highest limit of its commands (0 without any).
std::int32_t ownSelectorLast(const OffsetMap& map);

// A field of an area that a plane's map reads, with the type the map gives it.
struct MappedField {
    Area area;
    std::uint32_t offset;
    FieldType type;
};
// Every field that either plane's map reads (the indicator bits' sources, the display digit
// and sign fields, the value sources, the ready flags), once each, by area and offset.
const std::vector<MappedField>& mappedFields();

// ---- what the program must publish ---------------------------------------------------------

// The aircraft as the map reads it: each area's bytes, null while closed (its fields read 0).
struct Aircraft {
    const std::uint8_t* bytes[AREA_COUNT] = {};
    std::uint32_t sizes[AREA_COUNT] = {};
};
std::int32_t readS32(const Aircraft& aircraft, Area area, std::uint32_t offset);
double readF64(const Aircraft& aircraft, Area area, std::uint32_t offset);

// A double truncated toward zero to S32; NaN and what lies outside give -2147483648.
std::int32_t truncateToS32(double value);

// The sum of a row's terms (its low byte is published).
std::int32_t indicatorValue(const IndicatorRow& row, const Aircraft& aircraft);
// A display's number after the 88888 and minus rules (its truncation's low 16 bits are
// published).
double displayNumber(const DisplayRow& row, const Aircraft& aircraft);
// A value row's converted integer (its low 1 or 2 bytes are published).
std::int32_t valueOf(const ValueRow& row, const Aircraft& aircraft);

struct ExpectedBlock {
    std::uint8_t bytes[BLOCK_SIZE] = {};
    bool published[BLOCK_SIZE] = {}; // bytes that the program writes
    // At the first byte of each published offset: the integer whose low bytes are written
    // (a display's number truncated, a value converted, an indicator's sum).
    std::int32_t numbers[BLOCK_SIZE] = {};
};
// What the program publishes for these areas. Since it writes a value whenever it changes
// and every value starts at 0, the published bytes of a fresh table equal these once the
// program has caught up with the aircraft (while the aircraft is ready).
ExpectedBlock expectedBlock(Plane plane, const Aircraft& aircraft);

// One line saying what the entry's bytes in `block` (BLOCK_SIZE bytes from 0x9400) mean now.
// With `expected`, published bytes that differ from it are marked with what the aircraft
// calls for.
std::string describe(const OffsetMap& map, const Entry& entry, const std::uint8_t* block,
                     const ExpectedBlock* expected = nullptr);

} // namespace offsetmap
