#include "connector737/command737.h"

#include "connector/command_offset.h"
#include "connector/monitor_feed.h"
#include "connector/status.h"
#include "connector737/command737_tables.h"
#include "connector737/connector737.h"
#include "connector737/inputs737.h"
#include "connector737/sdk_command737.h"
#include "connector737/state737.h"
#include "links/fsuipc_client.h"

#include <cstddef>
#include <iterator>

namespace {

using namespace map737;

constexpr bool rowsWellFormed() {
    for (std::size_t a = 0; a < std::size(COMMAND_ROWS); ++a) {
        const CommandRow& row = COMMAND_ROWS[a];
        if (row.command < 0 || (row.step != -1 && row.step != +1)) return false;
        for (std::size_t b = a + 1; b < std::size(COMMAND_ROWS); ++b)
            if (COMMAND_ROWS[b].command == row.command) return false;
    }
    return true;
}
static_assert(rowsWellFormed(), "a command row is negative, steps by other than one, or "
                                "translates a command that another row translates too");
static_assert(Command737State{}.selectorPosition >= 0 &&
                  Command737State{}.selectorPosition <= SELECTOR_LAST,
              "the own selector starts outside its positions");

// The row that translates `command`; null for a command posted as it is.
const CommandRow* translation(std::int16_t command) {
    for (const CommandRow& row : COMMAND_ROWS)
        if (row.command == command) return &row;
    return nullptr;
}

void dispatch(std::int16_t command) {
    const CommandRow* row = translation(command);
    if (row == nullptr) {
        postSdkCommand(command, 0.0);
        return;
    }
    // The position the row steps from: the program's own selector, or the aircraft's.
    const bool own = row->selector == Selector::Own;
    const std::int32_t position =
        own ? command737.selectorPosition : sdk737Snapshot.s32(SDK_SELECTOR_POSITION);
    const std::int32_t target =
        targetPosition(*row, position, own ? SELECTOR_LAST : AIRCRAFT_SELECTOR_LAST);
    if (target < 0) { // nothing to select
        if (monitorOpen()) monitorCommand(command, position, 0, CommandWay::NotSent, false);
        return;
    }
    if (own) {
        command737.selectorPosition = static_cast<std::int16_t>(target);
        postSdkCommand(SELECTOR_POSITION_COMMAND, target);
    } else {
        postSdkCommand(SELECT_POSITION_COMMANDS[target], 0.0);
    }
}

} // namespace

bool dispatchCommand737() {
    ConnectorState& connector = connector737State;
    // The client refuses every read while closed and any read that does not fit; either
    // way the destination keeps its value, which is all this step needs.
    queueCommandRead(command737.command, connector.resultCode);
    queueInputReads737(connector.resultCode);
    // Nothing was read: whatever the variables hold is no command (at start, a 0 that no
    // client wrote) and no input.
    if (!connectorExchange(connector)) return false;

    const CommandTurn turn = runCommands(command737.writeBack, command737.command, dispatch);
    if (turn.action == CommandAction::None) return true;

    // Every handled command is consumed, so a client's command runs once.
    command737.command = COMMAND_IDLE;
    queueCommandWriteBack(command737.writeBack, connector.resultCode);
    finishCommandWriteBack(command737.writeBack, turn, connectorExchange(connector));
    return true;
}
