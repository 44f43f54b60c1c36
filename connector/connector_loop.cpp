#include "connector/connector_loop.h"

#include "connector/monitor_feed.h"
#include "links/fsuipc_client.h"

#include <cstring>
#include <memory>

void resetConnectorState(ConnectorState& connector) {
    // Made anew from its member initialisers, so that a field added later is reset too.
    std::destroy_at(&connector);
    std::construct_at(&connector);
}

// Status codes are small positive numbers; the conversion to a message's parameter is a
// plain widening.
static os::WParam statusParameter(StatusCode status) {
    return static_cast<os::WParam>(static_cast<std::uint32_t>(status));
}

void connectorReport(const ConnectorState& connector, StatusCode status) {
    const std::uint32_t message =
        status == STATUS_INTERFACE_OK ? WM_INTERFACE_OK : WM_INTERFACE_NOT_OK;
    monitorFeed.status.store(status, std::memory_order_relaxed);
    os::sendMessage(connector.reportWindow, message, statusParameter(status), 0);
}

static std::int32_t readyFlag(const ConnectorMode& mode) {
    std::int32_t flag;
    std::memcpy(&flag, mode.sdk2Snapshot + mode.readyFlagOffset, sizeof flag);
    return flag;
}

StatusCode connectorConnect(ConnectorState& connector, const ConnectorMode& mode) {
    fsuipcClient.close();
    if (!fsuipcClient.open(connector.resultCode)) return STATUS_FSUIPC_NOT_OK;

    if (!connector.sdk.open(mode.sdkArea)) {
        connector.sdk.release();
        return STATUS_IFLY_SDK_NOT_OK;
    }
    if (!connector.sdk2.open(mode.sdk2Area)) {
        // The one difference between the two failures: a missing SDK2 area leaves the SDK
        // area held until the disconnect before the next attempt; one that cannot be mapped
        // gives up both areas at once.
        if (connector.sdk2.mapping != nullptr) {
            connector.sdk.release();
            connector.sdk2.release();
        }
        return STATUS_IFLY_CDU_SDK_NOT_OK;
    }

    findSimWindow(connector.simLink, mode.commandMessageName);

    std::memcpy(mode.sdk2Snapshot, connector.sdk2.view, mode.sdk2Area.copiedSize);
    if (readyFlag(mode) != 1) return STATUS_IFLY_NOT_OK;
    ++connector.connection;
    return STATUS_INTERFACE_OK;
}

void connectorDisconnect(ConnectorState& connector) {
    connector.sdk.release();
    connector.sdk2.release();
    fsuipcClient.close();
}

bool connectorExchange(ConnectorState& connector) {
    if (fsuipcClient.process(connector.resultCode)) return true;
    // An empty queue sent nothing and lost nothing. Any other failure means FSUIPC did not
    // get this pass's records: left alone, the window would go on saying the interface is
    // fine while nothing reaches the hardware, so the pass ends the connection instead.
    if (connector.resultCode == IPC_NOTHING_QUEUED) return false;
    if (connector.exchangeFailure == 0) connector.exchangeFailure = connector.resultCode;
    monitorCount(monitorFeed.failedExchanges);
    connector.status = STATUS_FSUIPC_NOT_OK;
    return false;
}

void connectorPass(ConnectorState& connector, const ConnectorMode& mode) {
    connector.exchangeFailure = 0;
    monitorPass();

    if (connector.sdk2.view != nullptr) {
        std::memcpy(mode.sdk2Snapshot, connector.sdk2.view, mode.sdk2Area.copiedSize);
    } else {
        connector.status = STATUS_IFLY_CDU_SDK_NOT_OK;
    }
    if (connector.sdk.view != nullptr) {
        std::memcpy(mode.sdkSnapshot, connector.sdk.view, mode.sdkArea.copiedSize);
    } else {
        connector.status = STATUS_IFLY_SDK_NOT_OK;
    }
    if (connector.status != STATUS_INTERFACE_OK) {
        connectorReport(connector, connector.status);
        return;
    }
    if (readyFlag(mode) != 1) {
        connector.status = STATUS_IFLY_NOT_OK;
        connectorReport(connector, connector.status);
        return;
    }

    mode.passSteps();
    if (mode.closingExchange) connectorExchange(connector);

    if (connector.status != STATUS_INTERFACE_OK) {
        connectorReport(connector, connector.status);
    }
}

// A connect, followed by the resync of a good one and the report of its outcome.
static void connectAndReport(ConnectorState& connector, const ConnectorMode& mode) {
    connector.status = connectorConnect(connector, mode);
    // The FSUIPC behind a new link may be a restarted one holding zeros or stale bytes:
    // offer the whole map again on the first pass rather than only what changes later.
    if (connector.status == STATUS_INTERFACE_OK) {
        mode.invalidateShadows();
        monitorCount(monitorFeed.connects);
    }
    // Each connection starts a rhythm of its own, with its first pass at once.
    connector.rhythm = PassRhythm{};
    connectorReport(connector, connector.status);
}

// The loop goes on while runFlag holds CONNECTOR_RUN and no stop was requested.
static bool keepRunning(const ConnectorState& connector) {
    return connector.runFlag.load() == CONNECTOR_RUN && !connector.stopRequested.load();
}

std::uint64_t passDueMs(const PassRhythm& rhythm, std::uint32_t passesPerSecond) {
    // Rounded up, so that no pass comes before its time.
    return rhythm.startMs + (rhythm.passes * 1000 + passesPerSecond - 1) / passesPerSecond;
}

bool waitForPassDue(ConnectorState& connector) {
    const std::uint32_t rate = connector.passesPerSecond;
    if (rate == 0) return true;
    PassRhythm& rhythm = connector.rhythm;
    std::uint64_t now = os::tickMs();
    if (rhythm.passes != 0) {
        const std::uint64_t due = passDueMs(rhythm, rate);
        if (now < due) {
            // The rhythm keeps the next pass within one period of the last one's due time,
            // so this wait never exceeds a period. The wake event cuts it short for a stop.
            os::waitEvent(connector.wakeEvent, static_cast<std::uint32_t>(due - now));
            if (!keepRunning(connector)) return false;
            now = os::tickMs();
        } else if ((now - due) * rate >= 1000) {
            rhythm.passes = 0; // a whole period late: a new run starts with this pass
        }
    }
    if (rhythm.passes == 0) rhythm.startMs = now;
    ++rhythm.passes;
    return true;
}

std::uint32_t connectorLoop(ConnectorState& connector, const ConnectorMode& mode) {
    // The events are made once, by the thread itself, before it counts as started: the
    // clean-up uses them only when it sees the thread started.
    if (connector.wakeEvent == nullptr) connector.wakeEvent = os::createEvent();
    if (connector.loopLeftEvent == nullptr) connector.loopLeftEvent = os::createEvent();
    connector.runFlag.store(CONNECTOR_RUN);
    connector.started.store(true);

    // The stop flag is read only after `started` is set: a clean-up that found the thread
    // not started has already set it, and one that found it started waits for the loop.
    if (!connector.stopRequested.load()) connectAndReport(connector, mode);
    while (keepRunning(connector)) {
        if (connector.status != STATUS_INTERFACE_OK) {
            connectorDisconnect(connector);
            os::waitEvent(connector.wakeEvent, RETRY_WAIT_MS);
            // Woken for the exit: a new connect (a handshake, perhaps with a hung FSUIPC)
            // would only hold the exit up.
            if (!keepRunning(connector)) break;
            connectAndReport(connector, mode);
        } else {
            if (!waitForPassDue(connector)) break;
            connectorPass(connector, mode);
        }
    }

    // A stop that came before the loop set runFlag leaves it as the clean-up does.
    if (connector.stopRequested.load()) connector.runFlag.store(CONNECTOR_STOP);
    // From here on the loop touches nothing the clean-up releases, so the clean-up may go
    // ahead while the exit message is still on its way. By then the window is normally
    // destroyed and the send fails at once.
    const StatusCode lastStatus = connector.status;
    const os::Window window = connector.reportWindow;
    if (connector.loopLeftEvent != nullptr) os::setEvent(connector.loopLeftEvent);
    os::sendMessage(window, WM_CONNECTOR_EXIT, statusParameter(lastStatus), 0);
    return 0;
}

void requestStop(ConnectorState& connector) {
    connector.stopRequested.store(true);
    connector.runFlag.store(CONNECTOR_STOP);
    if (connector.started.load() && connector.wakeEvent != nullptr) {
        os::setEvent(connector.wakeEvent);
    }
}

void exitCleanup(ConnectorState& connector) {
    connector.stopRequested.store(true);
    connector.runFlag.store(CONNECTOR_STOP);
    // A connector that never ran holds nothing; in particular it must not close the FSUIPC
    // client, which the other mode's connector shares. Should its thread start after all,
    // the stop requested above makes it leave at once.
    if (!connector.started.load()) return;
    if (connector.wakeEvent != nullptr) os::setEvent(connector.wakeEvent);
    // Releasing under a running pass would pull views and the link from under it. A loop
    // that does not leave in time is stuck in an exchange with a hung FSUIPC: keep
    // everything, the process is about to end and the system takes it all back.
    if (!os::waitEvent(connector.loopLeftEvent, EXIT_WAIT_MS)) return;
    connectorDisconnect(connector);
    if (connector.wakeEvent != nullptr) {
        os::closeHandle(connector.wakeEvent);
        connector.wakeEvent = nullptr;
    }
    os::closeHandle(connector.loopLeftEvent);
    connector.loopLeftEvent = nullptr;
    connector.started.store(false);
}
