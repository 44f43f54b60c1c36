// The reads that the 737 command step queues on every pass, and the commands it translates
// before posting. The connector runs them (command737.cpp) and the offset reference
// (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include "connector737/command737.h"

#include <cstdint>

namespace map737 {

struct CommandRead {
    std::uint32_t offset;
    std::uint32_t size;
    void* destination;
};

// The state the reads land in, by a short name so that each row stays one line.
inline constexpr Command737State& s = command737;

// The reads of every pass, in the order they are queued.
// clang-format off
inline constexpr CommandRead COMMAND_READS[] = {
    {0x9400, 2, &s.command},
    {0x9428, 1, &s.input9428},
    {0x94F0, 1, &s.inputs94F0[0]},
    {0x94F1, 1, &s.inputs94F0[1]},
    {0x94F2, 1, &s.inputs94F0[2]},
    {0x94F3, 1, &s.inputs94F0[3]},
    {0x94F4, 1, &s.inputs94F0[4]},
    {0x94F5, 1, &s.inputs94F0[5]},
    {0x94F6, 1, &s.inputs94F0[6]},
    {0x94F7, 1, &s.inputs94F0[7]},
    {0x94F8, 1, &s.inputs94F0[8]},
    {0x94F9, 1, &s.inputs94F0[9]},
    {0x94FA, 1, &s.inputs94F0[10]},
    {0x94FB, 1, &s.inputs94F0[11]},
    {0x9470, 1, &s.input9470},
    {0x9491, 1, &s.inputs9491[0]},
    {0x9492, 1, &s.inputs9491[1]},
    {0x9493, 1, &s.inputs9491[2]},
    {0x9494, 1, &s.inputs9491[3]},
    {0x9495, 1, &s.inputs9491[4]},
    {0x9496, 1, &s.inputs9491[5]},
    {0x942E, 1, &s.input942E},
    {0x942F, 1, &s.input942F},
};
// clang-format on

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
    {636, 1, 638},
    {636, 2, 639},
    {637, 0, 639},
    {637, 1, 640},
};
// clang-format on

} // namespace map737
