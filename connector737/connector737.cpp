#include "connector737/connector737.h"

#include "connector737/command737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/state737.h"
#include "connector737/values737.h"

#include <memory>

State737 state737;

static void invalidateShadows737() {
    invalidateIndicatorShadows737();
    invalidateDisplayShadows737();
    invalidateValueShadows737();
}

void passSteps737() {
    // The writers queue displays, then indicators, then values, so the records stand in
    // that order ahead of the reads that dispatchCommand737 queues for its exchange.
    decodeDisplays737();
    packIndicators737();
    publishDisplays737();
    publishIndicators737();
    publishValues737();
    // A failed exchange read no input: the input step would only count a hold down.
    if (dispatchCommand737()) forwardInputs737();
}

const ConnectorMode connector737Mode = {
    .sdkArea = SDK737_AREA,
    .sdk2Area = SDK737_2_AREA,
    .sdkSnapshot = sdk737Snapshot.bytes,
    .sdk2Snapshot = sdk737Snapshot2.bytes,
    .readyFlagOffset = READY_FLAG_737,
    .commandMessageName = SDK737_COMMAND_MESSAGE,
    .invalidateShadows = invalidateShadows737,
    .passSteps = passSteps737,
    // The pass ends with an exchange of its own; it normally finds nothing queued.
    .closingExchange = true,
};

void setReportWindow737(os::Window window) {
    connector737State.reportWindow = window;
}

void setPassesPerSecond737(std::uint32_t passesPerSecond) {
    connector737State.passesPerSecond = passesPerSecond;
}

std::uint32_t connector737Main(void*) {
    return connectorLoop(connector737State, connector737Mode);
}

void exitCleanup737() {
    exitCleanup(connector737State);
}

void resetConnector737() {
    // Made anew from its members' initialisers, so that a member added later is reset too.
    std::destroy_at(&state737);
    std::construct_at(&state737);
}
