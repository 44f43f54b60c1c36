// The 737 input offsets that become commands: direct values, step encoders and value
// encoders, with the commands they post. The connector forwards them (inputs737.cpp) and
// the offset reference (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include <cstdint>

namespace map737 {

// ---- direct values ----------------------------------------------------------------------

struct DirectValue {
    std::uint32_t offset;
    std::int32_t command;
};
inline constexpr DirectValue DIRECT_VALUES[] = {{0x942E, 1299}, {0x942F, 1296}};
inline constexpr std::int32_t COMMAND_9428 = 1267;

// ---- step encoders ----------------------------------------------------------------------

struct StepEncoder {
    std::uint32_t offset;
    std::int32_t decrement; // posted once per detent down
    std::int32_t increment; // posted once per detent up
};
// clang-format off
inline constexpr StepEncoder STEP_ENCODERS[] = {
    {0x94F8,  627,  628},
    {0x94F9,  621,  622},
    {0x94FA,  673,  674},
    {0x94FB,  667,  668},
    {0x9470, 1300, 1301},
    {0x9491,  751,  752},
    {0x9492,  753,  754},
    {0x9493,  755,  756},
    {0x9494,  757,  758},
    {0x9495,  759,  760},
    {0x9496,  761,  762},
};
// clang-format on

// ---- value encoders ---------------------------------------------------------------------

enum class BlankRule { Stay, Restart };
enum class Special {
    None,
    NegatedBase, // the base is negated while SDK+0x1F4 = 12
    Hundredths,  // works in hundredths while SDK+0x1C0 > 9
};

struct ValueEncoder {
    std::uint32_t offset;
    std::uint32_t baseDisplay; // the display number the encoder starts from
    double step;               // per detent
    BlankRule blank;
    bool limited;
    double low, high; // inclusive, when limited
    std::int32_t command;
    Special special;
};
// clang-format off
inline constexpr ValueEncoder VALUE_ENCODERS[] = {
    {0x94F0, 0x943A, 100, BlankRule::Stay,    true,      0, 42000, 1232, Special::None},
    {0x94F1, 0x9434,   1, BlankRule::Stay,    false,     0,     0, 1233, Special::None},
    {0x94F2, 0x943E,   1, BlankRule::Stay,    false,     0,     0, 1234, Special::None},
    {0x94F3, 0x9436,   1, BlankRule::Restart, false,     0,     0, 1235, Special::Hundredths},
    {0x94F4, 0x943C, 100, BlankRule::Restart, true,  -7900,  6000, 1236, Special::NegatedBase},
    {0x94F5, 0x9438,   1, BlankRule::Restart, false,     0,     0, 1237, Special::None},
    {0x94F6, 0x9430, 500, BlankRule::Restart, true,  -1000, 42000, 1238, Special::None},
    {0x94F7, 0x9432,  50, BlankRule::Restart, true,  -1000, 14000, 1239, Special::None},
};
// clang-format on

inline constexpr std::uint32_t SDK_NEGATE_FIELD = 0x1F4; // precedes the digits of display 0x943C
inline constexpr std::int32_t NEGATE_VALUE = 12;
inline constexpr std::uint32_t SDK_HUNDREDS_FIELD = 0x1C0; // hundreds digit of display 0x9436

} // namespace map737
