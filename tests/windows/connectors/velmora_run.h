// One run of Velmora.exe for the end-to-end tests of the connectors: the program started in a
// fresh folder with its own Velmora.ini, its main window found and read from outside the
// process (the log and the status bar, through WM_GETTEXT), the 747 notice closed, and the
// program closed as a user closes it. Every wait polls a condition with a generous limit.
#pragma once

#include "links/fsuipc_client.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace e2e {

using simctl::tickMs;
using winetest::WAIT_MS;

// A command's write-back: one request that reads 0x9400 and writes -1 over it. It reads as
// many bytes as the 747's pass does, but it is no pass.
inline constexpr std::uint32_t WRITE_BACK_BYTES =
    READ_HEADER_BYTES + 2 + WRITE_HEADER_BYTES + 2 + TERMINATOR_BYTES;
inline bool isWriteBack(const sim::SimExchange& exchange) {
    return exchange.bytes == WRITE_BACK_BYTES && exchange.writes == 1;
}

// The status lines as the window shows them.
inline constexpr const char* LINE_INIT = "Status : INIT...";
inline constexpr const char* LINE_LOADING = "Status : LOADING";
inline constexpr const char* LINE_INTERFACE_OK = "Status : INTERFACE OK";
inline constexpr const char* LINE_FSUIPC_NOT_OK = "Status : FSUIPC NOT OK";
inline constexpr const char* LINE_SDK_NOT_OK = "Status : IFLY SDK NOT OK";
inline constexpr const char* LINE_CDU_SDK_NOT_OK = "Status : IFLY CDU SDK NOT OK";
inline constexpr const char* LINE_IFLY_NOT_OK = "Status : IFLY NOT OK";

// The log's first two lines, written before any connector runs.
inline constexpr std::size_t START_UP_LINES = 2;

inline constexpr const char* SETTINGS_737 = "[General]\nPlane=737\n[Screen]\nMinimize=0\n";
inline constexpr const char* SETTINGS_747 = "[General]\nPlane=747\n[Screen]\nMinimize=0\n";

class VelmoraRun {
  public:
    VelmoraRun() = default;
    VelmoraRun(const VelmoraRun&) = delete;
    VelmoraRun& operator=(const VelmoraRun&) = delete;

    // Writes Velmora.ini with `settings` into a fresh folder and starts the program there.
    bool start(const std::string& settings);

    // The main window of this process, once it shows the two start-up lines; null when it
    // did not appear within the limit.
    HWND waitMainWindow(std::uint32_t waitMs = WAIT_MS);

    // 747 mode: waits for the alpha-stage notice of this process, presses its OK and waits
    // until it is gone. Returns the notice's text ("" when there was no notice, or it did
    // not close).
    std::string closeNotice(std::uint32_t waitMs = WAIT_MS);

    // The log's lines (each ended by CR LF in the control) and the status bar's text.
    std::vector<std::string> lines() const;
    std::string statusBar() const;

    // Waits until the log holds a line at `index` (0 is "Status : INIT..."); returns it,
    // or "" when none came within the limit.
    std::string waitLine(std::size_t index, std::uint32_t waitMs = WAIT_MS) const;

    // Posts WM_CLOSE to the main window, as the close box does.
    bool close() const;
    // Waits for the process to end: true when it did; then `exitCode` is set.
    bool waitExit(std::uint32_t waitMs, std::uint32_t* exitCode) {
        return program_.process().wait(waitMs, exitCode);
    }
    bool running() const { return program_.process().running(); }
    std::uint32_t processId() const { return program_.process().id(); }
    // The folder it runs in, with its settings and its log.
    const winetest::TempFolder& folder() const { return program_.folder(); }

  private:
    winetest::VelmoraProcess program_;
    HWND mainWindow_ = nullptr;
};

// The lines, one per row, for failure messages.
std::string describe(const std::vector<std::string>& lines);

// ---- what the planes' tests do alike -----------------------------------------------------

// What differs between the runs of the two planes.
struct Plane {
    const char* name;     // in the timing lines
    const char* settings; // Velmora.ini
    const char* notice;   // the notice a user closes before the connector starts; null: none
    bool (simctl::SimControl::*openAircraft)(std::int32_t readyFlag);
};

// Starts the program for the plane and closes its notice, if it has one.
void startVelmora(VelmoraRun& velmora, const Plane& plane);

// Starts the program for the plane, expects `line` as its first report after the start-up
// lines (in the log and the status bar), then closes it and expects a clean exit.
void expectFirstReportAndCleanExit(const Plane& plane, const char* line,
                                   const std::string& caseName);

// Closes the program as its close box does and expects it to end with exit code 0 within
// 10 s; prints how long it took, as `what`.
void closeAndExpectCleanExit(VelmoraRun& velmora, const std::string& what);

// A lost FSUIPC: makes it vanish, and expects LINE_FSUIPC_NOT_OK at `lineIndex` of the log
// and in the status bar.
void loseFsuipc(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane, std::size_t lineIndex);
// FSUIPC back as a restarted one that knows nothing of the `forgottenBytes` from 0x9402 on,
// with the stand-in's logs cleared; expects LINE_INTERFACE_OK at `lineIndex` of the log.
// `caught`: the first exchanges after the reconnect (empty when they were not caught).
void restartFsuipc(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane,
                   std::uint32_t forgottenBytes, std::size_t lineIndex,
                   std::vector<sim::SimExchange>& caught);

// The whole simulator restarts: the stand-in ends (FSUIPC, the aircraft and the "FS98MAIN"
// window with it) and starts again with the plane's aircraft loaded and ready. Expects
// LINE_FSUIPC_NOT_OK at `lostLine` of the log and, once the connector has found everything
// again, LINE_INTERFACE_OK as the log's last line. The stand-in's logs start afresh.
void restartSimulator(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane,
                      std::size_t lostLine);

// The simulator replaces its "FS98MAIN" window with a new one; FSUIPC stays.
bool replaceSimWindow(winetest::Sim& sim);

// Expects the first pass in `log` (the first exchange with the pass's `readsPerPass` reads;
// the handshake and a command's write-back have other counts) to have written the whole map,
// `wholeMapWrites` records, and been served, and the next pass, with nothing changed, to
// have written nothing.
void expectWholeMapThenNothing(const std::vector<sim::SimExchange>& log, std::uint32_t readsPerPass,
                               std::uint32_t wholeMapWrites);

// A command written to 0x9400 by a client, what the stand-in receives for it ("posted ..." or
// "copydata ...", see commandsFrom; null: nothing), and 0x9400 afterwards.
struct CommandStep {
    std::int16_t written;
    const char* received;
    std::uint16_t afterwards;
};
// Runs the steps one after the other, each after the last one's command has arrived.
void expectCommandSteps(winetest::Sim& sim, std::span<const CommandStep> steps);

// ---- the stand-in as the tests watch it ----------------------------------------------------

// A field of an aircraft area, as the aircraft writes it.
enum class FieldType { S32, F64 };
struct Field {
    sim::SimArea area;
    std::uint32_t offset;
    FieldType type;
    double value; // an S32 field takes it as a whole number
};
bool setField(winetest::Sim& sim, const Field& field);

// Switches FSUIPC's mode and waits until its "UIPCMAIN" window is gone (Vanish) or there.
bool setFsuipcModeAndWait(winetest::Sim& sim, sim::FsuipcMode mode, std::uint32_t waitMs = WAIT_MS);

// FSUIPC offsets as a test expects them: 1 or 2 bytes, little-endian.
struct Published {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t expected;
    const char* why;
};
// Polls until the offset holds its expected value; returns the value last read, so a failure
// shows what was there.
std::uint32_t waitOffset(winetest::Sim& sim, const Published& row, std::uint32_t waitMs = WAIT_MS);
inline std::uint32_t waitOffset(winetest::Sim& sim, std::uint32_t offset, std::uint32_t size,
                                std::uint32_t expected, std::uint32_t waitMs = WAIT_MS) {
    return waitOffset(sim, Published{offset, size, expected, ""}, waitMs);
}
// The same for many rows under one limit: the values last read, one per row.
std::vector<std::uint32_t> waitOffsets(winetest::Sim& sim, const Published* rows, std::size_t count,
                                       std::uint32_t waitMs = WAIT_MS);
// Expects every row's value (a gtest expectation per row that does not hold).
template <std::size_t N> void expectOffsets(winetest::Sim& sim, const Published (&rows)[N]);

// The commands the stand-in received from index `first` on, one text each:
// "posted <command> <value>" for the 737 message, "copydata <command> <value1> <value2>" for
// the 747 record, "other copydata <data word> <length>" for anything else.
std::vector<std::string> commandsFrom(const winetest::Sim& sim, std::size_t first);
// Waits until at least `count` commands have arrived since index `first`; returns them.
std::vector<std::string> waitCommandsFrom(const winetest::Sim& sim, std::size_t first,
                                          std::size_t count, std::uint32_t waitMs = WAIT_MS);

// The first `count` entries of the exchange log since the stand-in started or its logs were
// cleared, copied as soon as they exist: passes run back to back, so the ring soon holds
// only later ones. Empty when they did not come within the limit or the ring had moved on.
std::vector<sim::SimExchange> firstExchanges(const winetest::Sim& sim, std::uint32_t count,
                                             std::uint32_t waitMs = WAIT_MS);

// Velmora.exe connected to the stand-in with the plane's aircraft loaded: what every
// connected test starts from.
class ConnectedTest : public ::testing::Test {
  protected:
    // The stand-in started with the aircraft's areas open, ready and holding `aircraft`, and
    // the program started until it reports INTERFACE OK; the first `startExchangeCount`
    // exchanges are kept in startExchanges.
    void connect(const Plane& plane, std::span<const Field> aircraft,
                 std::uint32_t startExchangeCount);

    winetest::Sim sim;
    VelmoraRun velmora;
    std::vector<sim::SimExchange> startExchanges;
};

template <std::size_t N> void expectOffsets(winetest::Sim& sim, const Published (&rows)[N]) {
    const std::vector<std::uint32_t> values = waitOffsets(sim, rows, N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(values[i], rows[i].expected)
            << std::hex << "offset 0x" << rows[i].offset << ": " << rows[i].why;
    }
}

} // namespace e2e
