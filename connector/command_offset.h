// The command offset 0x9400, through which hardware hands both modes a command: every pass
// reads its two bytes, and a command found there is consumed by writing COMMAND_IDLE back.
#pragma once

#include <cstdint>

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
// Written back after a command was handled; any negative number means "no command".
constexpr std::int16_t COMMAND_IDLE = -1;

// Queues the read of the command offset's two bytes into `command`. A read that is refused
// (the link closed, no room) leaves `command` as it was.
void queueCommandRead(std::int16_t& command, std::uint32_t& result);

// Queues the write of COMMAND_IDLE's two bytes to the command offset.
void queueCommandIdle(std::uint32_t& result);
