#include "connector747/command747.h"

#include "connector/command_offset.h"
#include "connector/monitor_feed.h"
#include "connector/publication.h"
#include "connector/status.h"
#include "connector747/connector747.h"
#include "connector747/state747.h"
#include "links/fsuipc_client.h"
#include "links/ifly_sdk.h"

namespace {

std::int32_t scaledValue(double value) {
    if (value > 0.0 && value < 1.0) value *= 1000.0;
    return truncateToS32(value);
}

void sendCommand(std::int16_t command, double value1, double value2) {
    const Sdk747Command record{command, scaledValue(value1), scaledValue(value2)};
    const bool delivered = send747Command(connector747State.simLink, record);
    if (monitorOpen())
        monitorCommand(record.command, record.value1, record.value2, CommandWay::CopyData,
                       delivered);
}

} // namespace

void dispatchCommand747() {
    ConnectorState& connector = connector747State;
    // A read that is refused (link closed, no room) leaves the variable as it was; a closed
    // link then fails the exchange below as well.
    queueCommandRead(command747.command, connector.resultCode);
    // This exchange is how the 747 connector notices a lost FSUIPC: its failure ends the
    // connection, by the rule every pass's exchanges follow. (The read is always queued on
    // an open link, so an empty queue, which that rule lets pass, cannot happen here.)
    if (!connectorExchange(connector)) return;

    const CommandTurn turn =
        runCommands(command747.writeBack, command747.command,
                    [](std::int16_t command) { sendCommand(command, 0.0, 0.0); });
    if (turn.action == CommandAction::None) return; // nothing in the offset

    // Written back whether or not the command reached the aircraft, so each command a
    // client writes is executed once.
    command747.command = COMMAND_IDLE;
    queueCommandWriteBack(command747.writeBack, connector.resultCode);
    // Not through connectorExchange: a failure here must not end the connection. It may
    // leave the command in the offset, where the next good read finds it as the same press.
    finishCommandWriteBack(command747.writeBack, turn, fsuipcClient.process(connector.resultCode));
}

void sendGauCommand(double value1, double value2) {
    sendCommand(command747.command, value1, value2);
}
