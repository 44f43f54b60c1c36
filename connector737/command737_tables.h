// The commands that the 737 command step translates before posting. The connector runs them
// (command737.cpp) and the offset reference (tools/offsets_reference) prints them, so both
// read the same rows.
#pragma once

#include <cstdint>

namespace map737 {

// 1297 and 1298 step the four-position selector that the program keeps itself and post
// its new position with command 1299.
struct SelectorCommand {
    std::int16_t command;
    std::int16_t step;
};
inline constexpr SelectorCommand SELECTOR_COMMANDS[] = {{1297, -1}, {1298, +1}};
inline constexpr std::int32_t SELECTOR_POSITION_COMMAND = 1299;
inline constexpr std::int16_t SELECTOR_LAST = 3;

// 636 and 637 step a three-position selector that the aircraft reports at SDK+0x7BC, by
// posting the command that selects the target position.
struct PositionCommand {
    std::int16_t command;
    std::int32_t reported;
    std::int32_t posted;
};
inline constexpr std::uint32_t SDK_SELECTOR_POSITION = 0x7BC;
// clang-format off
inline constexpr PositionCommand POSITION_COMMANDS[] = {
    // command, position reported, command posted
    {636, 1, 638},
    {636, 2, 639},
    {637, 0, 639},
    {637, 1, 640},
};
// clang-format on

} // namespace map737
