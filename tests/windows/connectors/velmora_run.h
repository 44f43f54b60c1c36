// One run of Velmora.exe for the end-to-end tests of the connectors: the program started in a
// fresh folder with its own Velmora.ini, its main window found and read from outside the
// process (the log and the status bar, through WM_GETTEXT), the 747 notice closed, and the
// program closed as a user closes it. Every wait polls a condition with a generous limit.
#pragma once

#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using simctl::tickMs;
using winetest::WAIT_MS;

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
        return process_.wait(waitMs, exitCode);
    }
    bool running() const { return process_.running(); }
    std::uint32_t processId() const { return process_.id(); }

  private:
    winetest::TempFolder folder_;
    winetest::ChildProcess process_;
    HWND mainWindow_ = nullptr;
};

// The lines, one per row, for failure messages.
std::string describe(const std::vector<std::string>& lines);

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

template <std::size_t N> void expectOffsets(winetest::Sim& sim, const Published (&rows)[N]) {
    const std::vector<std::uint32_t> values = waitOffsets(sim, rows, N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(values[i], rows[i].expected)
            << std::hex << "offset 0x" << rows[i].offset << ": " << rows[i].why;
    }
}

} // namespace e2e
