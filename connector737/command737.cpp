#include "connector737/command737.h"

#include "connector/command_offset.h"
#include "connector/status.h"
#include "connector737/command737_tables.h"
#include "connector737/connector737.h"
#include "connector737/inputs737.h"
#include "connector737/sdk_command737.h"
#include "connector737/snapshots737.h"
#include "links/fsuipc_client.h"

Command737State command737;

namespace {

using namespace map737;

// A command that POSITION_COMMANDS translates, whatever the position reported.
bool isPositionCommand(std::int16_t command) {
    for (const PositionCommand& row : POSITION_COMMANDS)
        if (row.command == command) return true;
    return false;
}

void dispatch(std::int16_t command) {
    for (const SelectorCommand& row : SELECTOR_COMMANDS) {
        if (row.command != command) continue;
        std::int16_t position = static_cast<std::int16_t>(command737.selectorPosition + row.step);
        if (position < 0) position = 0;
        if (position > SELECTOR_LAST) position = SELECTOR_LAST;
        command737.selectorPosition = position;
        postSdkCommand(SELECTOR_POSITION_COMMAND, position);
        return;
    }
    if (isPositionCommand(command)) {
        const std::int32_t reported = sdk737Snapshot.s32(SDK_SELECTOR_POSITION);
        for (const PositionCommand& row : POSITION_COMMANDS) {
            if (row.command == command && row.reported == reported) {
                postSdkCommand(row.posted, 0.0);
                return;
            }
        }
        return; // at an end position, or an unknown one: nothing to select
    }
    postSdkCommand(command, 0.0);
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

    const CommandTurn turn = takeCommand(command737.writeBack, command737.command);
    if (turn.pending >= 0) dispatch(turn.pending);
    if (turn.action == CommandAction::None) return true;
    if (turn.action == CommandAction::Run) dispatch(turn.command);

    // Every handled command is consumed, so a client's command runs once.
    command737.command = COMMAND_IDLE;
    queueCommandWriteBack(command737.writeBack, connector.resultCode);
    finishCommandWriteBack(command737.writeBack, turn, connectorExchange(connector));
    return true;
}
