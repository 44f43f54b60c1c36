#include "connector747/connector747.h"

#include "connector747/command747.h"
#include "connector747/indicators747.h"
#include "connector747/state747.h"

#include <memory>

State747 state747;

void passSteps747() {
    packIndicators747();
    publishIndicators747();
    // Its exchange carries the indicator writes and the read of 0x9400; a failure sets the
    // status, which the loop reports at the end of the pass.
    dispatchCommand747();
}

const ConnectorMode connector747Mode = {
    .sdkArea = SDK747_AREA,
    .sdk2Area = SDK747_2_AREA,
    .sdkSnapshot = sdk747Snapshot.bytes,
    .sdk2Snapshot = sdk747Snapshot2.bytes,
    .readyFlagOffset = READY_FLAG_747,
    .commandMessageName = GAU747_COMMAND_MESSAGE,
    // A new link may lead to a restarted FSUIPC: every indicator byte is sent again.
    .invalidateShadows = invalidateIndicatorShadows747,
    .passSteps = passSteps747,
    // The command step's exchange is the last of the pass.
    .closingExchange = false,
};

void setReportWindow747(os::Window window) {
    connector747State.reportWindow = window;
}

void setPassesPerSecond747(std::uint32_t passesPerSecond) {
    connector747State.passesPerSecond = passesPerSecond;
}

std::uint32_t connector747Main(void*) {
    return connectorLoop(connector747State, connector747Mode);
}

void exitCleanup747() {
    exitCleanup(connector747State);
}

std::int32_t connect747() {
    return connectorConnect(connector747State, connector747Mode);
}

void disconnect747() {
    connectorDisconnect(connector747State);
}

void resetConnector747() {
    // Made anew from its members' initialisers, so that a member added later is reset too.
    std::destroy_at(&state747);
    std::construct_at(&state747);
}
