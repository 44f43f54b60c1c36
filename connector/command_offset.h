// The command offset 0x9400, through which hardware hands both modes a command: every pass
// reads its two bytes, and a command found there is consumed by writing COMMAND_IDLE back.
//
// Other clients write 0x9400 whenever they like, also between the pass's read and the
// write-back. So the write-back exchange reads the offset just before it writes -1 (FSUIPC
// carries out a request's records in order, one request at a time): a command found there
// runs on the next pass instead of being overwritten. And a write-back that failed may have
// left the command in the offset: when the next good read still shows that number, it is
// the same press, consumed without running it again.
#pragma once

#include "connector/monitor_feed.h"

#include <cstdint>

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
// Written back after a command was handled; any negative number means "no command".
constexpr std::int16_t COMMAND_IDLE = -1;

// What a mode's command step keeps of the write-back between passes. COMMAND_IDLE: none.
struct CommandWriteBack {
    // Found in the offset by the last write-back, which overwrote it: runs on the next pass.
    std::int16_t pending = COMMAND_IDLE;
    // Read from the offset and handled, but the exchange meant to consume it failed.
    std::int16_t unconfirmed = COMMAND_IDLE;
    // Where the write-back's own read of the offset lands.
    std::int16_t found = COMMAND_IDLE;
};

enum class CommandAction : std::uint8_t {
    None,    // no command: nothing is written back
    Run,     // run it, then write back
    Consume, // the same press as one already run: write back only
};
struct CommandTurn {
    // The command the last write-back found, or COMMAND_IDLE: runs first, as if this pass had
    // read it. The -1 over it has landed already, so it needs no write-back of its own.
    std::int16_t pending;
    // The command this pass read from the offset, and what to do with it.
    CommandAction action;
    std::int16_t command;
};

// Queues the read of the command offset's two bytes into `command`. A read that is refused
// (the link closed, no room) leaves `command` as it was.
void queueCommandRead(std::int16_t& command, std::uint32_t& result);

// The commands of this pass, after an exchange that succeeded and read `read` from the
// offset: the pending one, then the one read.
CommandTurn takeCommand(CommandWriteBack& state, std::int16_t read);

// Runs this pass's commands through `run(command)`: the pending one, then the one read
// unless it is the same press; the monitor learns that each came from the offset. The turn
// it returns says whether a write-back follows (not when nothing was read).
template <typename Run>
CommandTurn runCommands(CommandWriteBack& state, std::int16_t read, Run run) {
    const CommandTurn turn = takeCommand(state, read);
    if (turn.pending >= 0) {
        monitorCommandSource(COMMAND_OFFSET, turn.pending);
        run(turn.pending);
    }
    if (turn.action == CommandAction::Run) {
        monitorCommandSource(COMMAND_OFFSET, turn.command);
        run(turn.command);
    }
    return turn;
}

// Queues the write-back: the read of the offset into state.found, then the write of
// COMMAND_IDLE's two bytes, in this order and in one request.
void queueCommandWriteBack(CommandWriteBack& state, std::uint32_t& result);

// After the write-back exchange of turn.command: true when FSUIPC carried it out.
void finishCommandWriteBack(CommandWriteBack& state, const CommandTurn& turn, bool exchanged);
