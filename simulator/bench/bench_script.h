// The bench's command language, one command a line, shared by its interactive console and
// its scenario files: the commands (what they say, not how they are carried out, which is
// bench_runner.h), their parser, and the help text. A scenario line may begin with "at T".
//
// Hand-written: the language is a handful of verbs with positional words, shared with the
// console, and no parser or configuration library the project could link into a static
// MinGW program fits a line-oriented command language better than a split at spaces.
//
// Portable: no Windows header, so that the native tests check it.
#pragma once

#include "simulator/offset_map/expected_map.h"
#include "simulator/standin/sim_protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A field named by a command, resolved against the loaded plane when the command runs.
struct FieldRef {
    enum class Kind : std::uint8_t {
        Sdk,    // "SDK+0x018": a position in an area
        Name,   // a name of the name table ("ready", ...)
        Bit,    // "0x9402.3": the source of that bit of an indicator byte
        Offset, // "0x9430", "0x9480": a display's digit fields, a value's source
    };
    Kind kind = Kind::Sdk;
    offsetmap::Area area = offsetmap::SDK_737;
    std::uint32_t offset = 0; // area position, or the block offset
    int bit = 0;
    std::string text; // as written
};

// A value as written: a number, or a display's "blank" / "eights".
struct Value {
    enum class Kind : std::uint8_t { Number, Blank, Eights };
    Kind kind = Kind::Number;
    double number = 0.0;
};

enum class Verb : std::uint8_t {
    None, // blank line or comment
    Aircraft,
    AircraftAway,
    AircraftBack,
    Ready,
    SimWindow,
    Fsuipc,
    Set,
    Ramp,
    Cycle,
    Turn,
    Write,
    Cmd,
    ExpectOffset,
    ExpectBit,
    ExpectCommand,
    ExpectBlock,
    ExpectClient,
    Wait,
    Show,
    Commands,
    Watch,
    Stop,
    Help,
    Quit,
};

struct Command {
    Verb verb = Verb::None;
    offsetmap::Plane plane = offsetmap::Plane::B737;       // aircraft
    bool on = false;                                       // simwindow, watch; commands: clear
    sim::FsuipcMode mode = sim::FsuipcMode::Serve;         // fsuipc
    FieldRef field;                                        // set, ramp, cycle
    bool typed = false;                                    // set: a type was given
    offsetmap::FieldType type = offsetmap::FieldType::S32; // set, write, expect
    Value value;                                           // set, write, expect, ready
    double from = 0.0, to = 0.0;                           // ramp
    double seconds = 0.0;                                  // ramp: over; wait; expect: within
    double every = 0.0;                                    // cycle, turn
    std::int32_t times = 0;              // cycle (0: until stopped); expect command
    std::uint32_t offset = 0;            // turn, write, cmd, expect, show
    int bit = 0;                         // expect bit
    std::int32_t detents = 0;            // turn
    std::int32_t number = 0;             // cmd, expect command
    int values = 0;                      // expect command: how many values follow
    std::int32_t value1 = 0, value2 = 0; // expect command
    std::string what;                    // show: all, lights, displays, ...
};

struct Step {
    double at = -1.0; // seconds after the scenario's start; < 0: right after the last step
    Command command;
    unsigned line = 0; // in the scenario file (1 = first)
    std::string text;  // the command's words as written, for messages
};

inline constexpr double DEFAULT_WITHIN_SECONDS = 10.0;
inline constexpr double DEFAULT_CYCLE_SECONDS = 0.5;

// One line. `scenario`: a scenario file's line, which may begin with "at T". False with
// `error` for a line that is not a command; a blank or comment line gives Verb::None.
bool parseLine(const std::string& line, bool scenario, Step& step, std::string& error);

// A whole scenario file: its steps, or false with one "line N: ..." error per bad line.
bool parseScenario(const std::string& text, std::vector<Step>& steps,
                   std::vector<std::string>& errors);

// What the console's "help" prints: every command with a line on what it does.
const char* helpText();

// ---- names and values ------------------------------------------------------------------------

// A field resolved for the plane now loaded: an area's field of a type, or a display's
// digit fields.
struct Target {
    enum class Kind : std::uint8_t { Field, Display };
    Kind kind = Kind::Field;
    offsetmap::Area area = offsetmap::SDK_737;
    std::uint32_t offset = 0;
    offsetmap::FieldType type = offsetmap::FieldType::S32;
    const offsetmap::DisplayRow* display = nullptr;
    std::string text; // "SDK+0x018 (S32)", "display 0x9430"
};

// Resolves `field` for `plane` (`planeLoaded` false: no plane yet, which only SDK positions
// and plane-free names allow). An explicit `type` (when `typed`) overrides the map's.
bool resolve(const FieldRef& field, bool planeLoaded, offsetmap::Plane plane, bool typed,
             offsetmap::FieldType type, Target& target, std::string& error);

// The bytes of `value` as `type` (little-endian). Whole-number types take whole numbers in
// their range (U8 also -128..-1 as two's complement, and so on for the unsigned ones);
// `truncate` takes the whole part instead, for ramps.
bool encode(offsetmap::FieldType type, double value, bool truncate, std::uint8_t* bytes,
            std::string& error);

// The digit fields (and sign field) that make `display` show `value`: pairs of field offset
// and S32 digit, in the first 737 area. False when the display cannot show it.
struct DigitField {
    std::uint32_t offset;
    std::int32_t digit;
};
bool displayDigits(const offsetmap::DisplayRow& display, const Value& value,
                   std::vector<DigitField>& fields, std::string& error);

// The names of the name table, for the help and for errors.
std::string fieldNames();

// "0x9402": an offset of the block as the bench writes it.
std::string hex4(std::uint32_t value);

} // namespace bench
