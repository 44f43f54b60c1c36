// The connection loop that both connectors run: connect to FSUIPC and the mode's two iFly
// areas, run passes back to back while everything is good, release and retry every five
// seconds while anything is missing, and report each outcome to the main window.
//
// Builders may cap the pace (ConnectorState::passesPerSecond, from the settings): the loop
// then waits between passes until the next one is due, on a steady rhythm of the OS clock.
//
// A mode (737 or 747) is described by a ConnectorMode: its areas, the snapshots they are
// copied into, the ready flag's place, the command message it registers, the shadows to
// invalidate after a connect and the steps of its pass. Everything else is the same for
// both modes, so it lives here once.
//
// Threads: connectorLoop runs on the connector thread; exitCleanup runs on the thread that
// ends the program. requestStop is the only thing that may be called from another thread
// while the loop runs; a stop requested before the loop has started sticks.
#pragma once

#include "connector/status.h"
#include "links/ifly_sdk.h"
#include "platform/os.h"

#include <atomic>
#include <cstdint>

struct ConnectorMode {
    SdkArea sdkArea;                // the main SDK area
    SdkArea sdk2Area;               // the second area, whose last four bytes are the ready flag
    std::uint8_t* sdkSnapshot;      // sdkArea.copiedSize bytes
    std::uint8_t* sdk2Snapshot;     // sdk2Area.copiedSize bytes
    std::uint32_t readyFlagOffset;  // S32 in the SDK2 snapshot; only 1 means valid
    const char* commandMessageName; // registered once, kept in ConnectorState::simLink
    void (*invalidateShadows)();    // marks every shadow of the mode's map unknown
    void (*passSteps)();            // the steps of a pass, in their fixed order
    bool closingExchange;           // the pass ends with an exchange of its own (737)
};

// The timetable of capped passes: pass k of a run is due `startMs + ceil(k * 1000 / rate)`,
// so the rate holds exactly on average although the periods are whole milliseconds. A run
// begins with each connection, and again after a pass that came a whole period or more late:
// passes missed while an exchange was slow are not made up in a burst.
struct PassRhythm {
    std::uint64_t startMs = 0; // os::tickMs() of pass 0
    std::uint64_t passes = 0;  // passes of this run started so far; 0: no run yet
};

// When the next pass is due (ms of os::tickMs()) for a rhythm that has run `passes`.
std::uint64_t passDueMs(const PassRhythm& rhythm, std::uint32_t passesPerSecond);

// One connector's program-wide state. Resources are null while not held.
struct ConnectorState {
    // CONNECTOR_RUN while the loop may go on. Written by the connector at start and by the
    // exit-time clean-up on another thread, so it is atomic.
    std::atomic<std::int32_t> runFlag{CONNECTOR_STOP};
    // Set by requestStop and the clean-up only, never cleared by the loop: a window closed
    // just as the thread starts must not be undone by the loop setting runFlag.
    std::atomic<bool> stopRequested{false};
    StatusCode status = 0; // none yet
    // Counts the connect steps that found everything ready (wrapping): a step that keeps
    // the number it last saw knows the first pass of each new connection by its change.
    std::uint32_t connection = 0;
    os::Window reportWindow = nullptr;

    MappedArea sdk;  // the mode's sdkArea
    MappedArea sdk2; // the mode's sdk2Area

    // The simulator's window and the mode's command message number; looked up by the
    // connect step while missing, the window also when it no longer exists (ifly_sdk.h).
    SimLink simLink;

    // The cap on the pace of passes, set by start-up before the thread starts: 0 runs them back
    // to back, any other number makes the loop wait until each pass is due (the settings
    // allow up to 1000: one a millisecond, the OS clock's unit).
    std::uint32_t passesPerSecond = 0;
    PassRhythm rhythm;

    std::uint32_t resultCode = 0; // IPC_ result code of the last FSUIPC client operation
    // The code of the first exchange of the current pass that failed (0: none failed).
    std::uint32_t exchangeFailure = 0;

    os::Handle wakeEvent = nullptr;     // cuts the loop's waits short at exit
    os::Handle loopLeftEvent = nullptr; // set once the loop no longer uses anything
    std::atomic<bool> started{false};   // the loop was entered (the thread runs)
};

// Back to the state of a process that has just started. For tests; handles are forgotten,
// not closed (the fake OS is reset beside it).
void resetConnectorState(ConnectorState& connector);

// The thread's whole life: runs until runFlag no longer holds CONNECTOR_RUN, sends
// WM_CONNECTOR_EXIT with the last status and returns 0.
std::uint32_t connectorLoop(ConnectorState& connector, const ConnectorMode& mode);

// The connect step: returns STATUS_INTERFACE_OK or the status of the first failure. On a
// failure the FSUIPC link (and, for a missing SDK2 area, the SDK view and mapping) stays
// held until the next disconnect.
StatusCode connectorConnect(ConnectorState& connector, const ConnectorMode& mode);

// Releases, in this order and each only when held: SDK view, SDK mapping, SDK2 view, SDK2
// mapping, the FSUIPC link. The SimLink is kept.
void connectorDisconnect(ConnectorState& connector);

// Sends WM_INTERFACE_OK for STATUS_INTERFACE_OK, else WM_INTERFACE_NOT_OK, each with the
// status as first parameter; synchronous, result ignored.
void connectorReport(const ConnectorState& connector, StatusCode status);

// One pass, entered while status is STATUS_INTERFACE_OK: copies both areas, checks the views
// and the ready flag, runs the mode's steps and, where the mode has one, the closing
// exchange. A pass that ends with another status reports it. An absent SDK view ends the
// pass with STATUS_IFLY_SDK_NOT_OK, also when the SDK2 view is absent too.
void connectorPass(ConnectorState& connector, const ConnectorMode& mode);

// One exchange of everything queued, for the steps of a pass: true when FSUIPC carried it
// out. This is the one rule for a failed exchange: any failure other than an empty queue
// ends the connection (status STATUS_FSUIPC_NOT_OK, reported at the end of the pass), and
// the first failure's code stays in exchangeFailure. A step whose exchange must not end
// the connection (the 747 write-back) calls fsuipcClient.process itself.
bool connectorExchange(ConnectorState& connector);

// With a cap, waits until the next pass is due (never longer than one period) and books it in
// the rhythm; without one, returns at once without touching the clock. False when a stop
// came during the wait: the loop then leaves without the pass.
bool waitForPassDue(ConnectorState& connector);

// Asks the loop to leave: clears runFlag, marks the stop as requested and wakes the loop
// from its 5 s wait or its wait for a capped pass. Safe from any thread, before the loop starts
// too.
void requestStop(ConnectorState& connector);

// How long the exit-time clean-up waits for the loop to leave before giving up.
constexpr std::uint32_t EXIT_WAIT_MS = 1000;
// The wait between connection attempts.
constexpr std::uint32_t RETRY_WAIT_MS = 5000;

// Exit-time clean-up, on the thread that ends the program: stops the loop, waits up to
// EXIT_WAIT_MS for it to leave, and only then disconnects and closes the events. A loop
// that does not leave in time keeps everything (the process is about to end). A connector
// that was never started only has its stop requested: a thread that starts after this
// leaves at once, connecting to nothing.
void exitCleanup(ConnectorState& connector);
