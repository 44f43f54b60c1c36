// The commands that the 737 command step translates before posting, one row each with the
// rule it follows at the end of its selector. The connector runs them (command737.cpp) and
// the offset reference (tools/offsets_reference) prints them, so both read the same rows.
#pragma once

#include <cstdint>
#include <iterator>

namespace map737 {

// The selector that a translated command steps.
enum class Selector : std::uint8_t {
    Own,      // the program's own, 0..SELECTOR_LAST (Command737State::selectorPosition); its
              // new position is posted with SELECTOR_POSITION_COMMAND
    Aircraft, // the one the aircraft reports at SDK_SELECTOR_POSITION; a position is selected
              // by posting its command of SELECT_POSITION_COMMANDS with value 0
};

// What a command does when its selector stands at the end it steps toward already.
enum class AtEnd : std::uint8_t {
    PostAgain,   // posts that end position once more
    PostNothing, // posts nothing (the command offset is reset all the same)
};

struct CommandRow {
    std::int16_t command;
    Selector selector;
    std::int16_t step; // -1: one position down, +1: one up
    AtEnd atEnd;
};

// clang-format off
inline constexpr CommandRow COMMAND_ROWS[] = {
    // command  selector            step  at the end
    {1297,      Selector::Own,      -1,   AtEnd::PostAgain},
    {1298,      Selector::Own,      +1,   AtEnd::PostAgain},
    {636,       Selector::Aircraft, -1,   AtEnd::PostNothing},
    {637,       Selector::Aircraft, +1,   AtEnd::PostNothing},
};
// clang-format on

inline constexpr std::int32_t SELECTOR_POSITION_COMMAND = 1299;
inline constexpr std::int16_t SELECTOR_LAST = 3;

inline constexpr std::uint32_t SDK_SELECTOR_POSITION = 0x7BC;
// Indexed by the aircraft selector's position, 0 up.
inline constexpr std::int32_t SELECT_POSITION_COMMANDS[] = {638, 639, 640};
inline constexpr std::int32_t AIRCRAFT_SELECTOR_LAST =
    static_cast<std::int32_t>(std::size(SELECT_POSITION_COMMANDS)) - 1;

// The position that `row`'s command selects from `position`, on a selector of positions
// 0..last; -1 when it selects none (at the end with PostNothing, or from a position the
// selector does not have).
constexpr std::int32_t targetPosition(const CommandRow& row, std::int32_t position,
                                      std::int32_t last) {
    if (position < 0 || position > last) return -1;
    const std::int32_t next = position + row.step;
    if (next >= 0 && next <= last) return next;
    return row.atEnd == AtEnd::PostAgain ? position : -1;
}

} // namespace map737
