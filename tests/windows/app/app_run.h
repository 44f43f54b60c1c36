// What the Windows tests of Velmora.exe alone share: one run of the program in a fresh folder
// of its own, found and read from outside the process, and the connector messages that the
// tests send it as a connector would.
#pragma once

#include "wine_test_support.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace apptest {

using winetest::ID_LOG;
using winetest::ID_STATUS_BAR;
using winetest::textOf;
using winetest::WAIT_MS;

inline constexpr UINT WM_INTERFACE_OK = 0x8014;
inline constexpr UINT WM_INTERFACE_NOT_OK = 0x8015;
inline constexpr UINT CONNECTOR_RUN = 0x8016;
inline constexpr UINT WM_CONNECTOR_EXIT = 0x8017;

inline constexpr const char* SETTINGS_737 = "[General]\nPlane=737\n[Screen]\nMinimize=0\n";

// Polls `condition` until it holds or `limitMs` have passed.
template <typename Condition> bool waitFor(Condition condition, std::uint32_t limitMs = WAIT_MS) {
    return winetest::waitUntil(condition, limitMs, 10);
}

// The lines that a connector may add on its own meanwhile.
inline bool isConnectorLine(const std::string& line) {
    for (const char* known :
         {"Status : FSUIPC NOT OK", "Status : IFLY SDK NOT OK", "Status : IFLY CDU SDK NOT OK",
          "Status : IFLY NOT OK", "Status : INTERFACE OK", "Status : INTERFACE NOT OK",
          "Status : connector737 THREAD EXIT"}) {
        if (line == known) return true;
    }
    return false;
}

// One run of Velmora.exe in a folder of its own; ended (by its handle) if the test did not.
class Velmora {
  public:
    // `settings`: the content of Velmora.ini, none for a folder without it;
    // `directoryInstead`: a folder named Velmora.ini in place of the file.
    explicit Velmora(std::optional<std::string> settings, bool directoryInstead = false) {
        started = directoryInstead ? program.startWithFolderAsSettings() : program.start(settings);
    }
    // In a folder that the test made (with its settings, or whatever else it wants there)
    // and keeps, so that several runs can share it.
    explicit Velmora(const winetest::TempFolder& shared) : sharedFolder(&shared) {
        started = program.startIn(shared);
    }

    bool isStarted() const { return started; }
    bool isRunning() const { return program.process().running(); }
    std::uint32_t processId() const { return program.process().id(); }
    // Where it runs: its settings and its log are there.
    const winetest::TempFolder& folder() const {
        return sharedFolder != nullptr ? *sharedFolder : program.folder();
    }

    // A top-level window of this process of the class (and caption, if given).
    HWND findTopLevel(const char* className, const char* caption = nullptr) const {
        const std::uint32_t id = program.process().id();
        return id == 0 ? nullptr : winetest::findWindow(className, caption, id, 0);
    }

    HWND waitForTopLevel(const char* className, const char* caption = nullptr) const {
        HWND found = nullptr;
        waitFor([&] {
            found = findTopLevel(className, caption);
            return found != nullptr && IsWindowVisible(found);
        });
        return found;
    }

    // The main window, once it has written its start-up lines.
    HWND waitForMainWindow() {
        waitFor([&] {
            mainWindow = findTopLevel(winetest::MAIN_WINDOW_CLASS);
            return mainWindow != nullptr && IsWindowVisible(mainWindow) &&
                   log().rfind("Status : INIT...\r\nStatus : LOADING\r\n", 0) == 0;
        });
        return mainWindow;
    }

    std::string log() const { return textOf(GetDlgItem(mainWindow, ID_LOG)); }
    std::string statusBar() const { return textOf(GetDlgItem(mainWindow, ID_STATUS_BAR)); }

    // The log and the status bar read at one moment: read again until nothing moved.
    void readBoth(std::string& logText, std::string& barText) const {
        waitFor([&] {
            logText = log();
            barText = statusBar();
            return log() == logText;
        });
    }

    // Sends a connector message as a connector does: synchronously.
    LRESULT send(UINT message, WPARAM first) const {
        DWORD_PTR result = 0xDEAD;
        SendMessageTimeoutA(mainWindow, message, first, 0, SMTO_ABORTIFHUNG, 10000, &result);
        return static_cast<LRESULT>(result);
    }

    // Waits for the process to end; its exit code, or nothing when it did not end.
    std::optional<std::uint32_t> waitForExit() {
        std::uint32_t code = 0;
        if (!program.process().wait(WAIT_MS, &code)) return {};
        return code;
    }

    HWND mainWindow = nullptr;

  private:
    winetest::VelmoraProcess program;
    const winetest::TempFolder* sharedFolder = nullptr;
    bool started = false;
};

// The first and the last line of a run in its log, which name its process.
inline std::string startLine(const winetest::TempFolder& folder, std::uint32_t processId) {
    return "==== Velmora " VELMORA_PROJECT_VERSION " (process " + std::to_string(processId) +
           ") starts in " + folder.path();
}
inline std::string endLine(std::uint32_t processId, int exitCode = 0) {
    return "==== Velmora (process " + std::to_string(processId) + ") ends, exit code " +
           std::to_string(exitCode);
}

} // namespace apptest
