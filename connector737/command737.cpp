#include "connector737/command737.h"

#include "connector/command_offset.h"
#include "connector/publication.h"
#include "connector/status.h"
#include "connector737/command737_tables.h"
#include "connector737/connector737.h"
#include "connector737/snapshots737.h"
#include "links/bytes.h"
#include "links/fsuipc_client.h"
#include "links/ifly_sdk.h"

Command737State command737;

namespace {

using namespace map737;

static_assert(std::size(COMMAND_READS) == COMMAND737_READS);

bool isPositionCommand(std::int16_t command) {
    return command == 636 || command == 637;
}

void dispatch(std::int16_t command) {
    for (const SelectorCommand& row : SELECTOR_COMMANDS) {
        if (row.command != command) continue;
        std::int16_t position = static_cast<std::int16_t>(s.selectorPosition + row.step);
        if (position < 0) position = 0;
        if (position > SELECTOR_LAST) position = SELECTOR_LAST;
        s.selectorPosition = position;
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

void dispatchCommand737() {
    ConnectorState& connector = connector737State;
    // The client refuses every read while closed and any read that does not fit; either
    // way the destination keeps its value, which is all this step needs.
    for (const CommandRead& read : COMMAND_READS) {
        fsuipcClient.read(read.offset, read.size, read.destination, connector.resultCode);
    }
    connectorExchange(connector);

    const std::int16_t command = s.command;
    if (command < 0) return;
    dispatch(command);

    // Every handled command is consumed, so a client's command runs once.
    s.command = COMMAND_IDLE;
    queueCommandIdle(connector.resultCode);
    connectorExchange(connector);
}

void postSdkCommand(std::int32_t command, double value) {
    SimLink& link = connector737State.simLink;
    if (link.simWindow == nullptr || link.commandMessage == 0) return;
    // A value between 0 and 1 goes out in hundredths (0.5 as 50); whole numbers never get
    // here. The hundredths encoder hands over its numbers already whole.
    if (value > 0.0 && value < 1.0) value *= 100.0;
    post737Command(link, command, truncateToS32(value));
}
