// What every Windows test program run under Wine needs: the paths of the programs under
// test, starting a process in a folder and waiting for it, finding windows by polling and
// reading them from outside their process, fresh temporary folders, Velmora.exe started in
// one with its settings, and (through sim_control.h) the simulator stand-in.
//
// Real time passes under Wine: every wait here polls a condition with a generous limit and
// returns as soon as it holds.
#pragma once

#include "simulator/sim_control/sim_control.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winetest {

using simctl::waitUntil;

// Limits for waits that should take well under a second on a quiet machine.
inline constexpr std::uint32_t WAIT_MS = 30000;

// Windows paths (Z:\...) of the programs under test, set by tests/windows/CMakeLists.txt.
inline const char* simExe() {
    return VELMORA_BENCH_EXE;
}
inline const char* velmoraExe() {
    return VELMORA_EXE;
}

// A child process (sim_control.h).
using simctl::ChildProcess;

// The top-level window of the class (and the title, when given; and the process, when not 0),
// polled until it exists or the limit has passed; null then.
HWND findWindow(const char* className, const char* title = nullptr, std::uint32_t processId = 0,
                std::uint32_t waitMs = WAIT_MS);
// Every top-level window of the class, now.
std::vector<HWND> windowsOfClass(const char* className);
// True once no such window exists (within the limit).
bool waitWindowGone(const char* className, const char* title = nullptr, std::uint32_t processId = 0,
                    std::uint32_t waitMs = WAIT_MS);

// ---- threads of another process -----------------------------------------------------------

// Calls `each` with a handle of every thread of the process, opened with `access`.
template <typename Each> void forEachThread(DWORD processId, DWORD access, Each each);

// User + kernel time of one thread, in seconds (0 when it cannot be read).
double threadCpuSeconds(DWORD threadId);
// The same summed over the threads of the process: Wine gives the times of another process
// only thread by thread (GetProcessTimes reports 0 there).
double processCpuSeconds(DWORD processId);

// ---- windows of another process ----------------------------------------------------------

std::string classOf(HWND window);
// The child windows, first to last.
std::vector<HWND> childrenOf(HWND parent);
// The text of a window of another process, through WM_GETTEXT, which is marshalled across
// processes (GetWindowText gives only captions there); "<no window>" or "<no answer>" when
// it cannot be read.
std::string textOf(HWND window);
// The lines of a log's text, each ended by CR LF; a rest without one is kept, marked so.
std::vector<std::string> splitLines(const std::string& log);
// The message of a message box: its static control that holds text (the icon has none).
// Polled: a box is found as soon as its window exists, which may be before its controls.
std::string messageBoxText(HWND box, std::uint32_t waitMs = WAIT_MS);

// A new, empty folder under the temporary folder; removed with its contents by the destructor.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // `path()\name`.
    std::string file(const std::string& name) const;
    // Writes `text` to `path()\name`; true on success.
    bool write(const std::string& name, const std::string& text) const;
    // The bytes of `path()\name`; nothing when it cannot be read.
    std::optional<std::string> read(const std::string& name) const;

  private:
    std::string path_;
};

// ---- Velmora.exe ----------------------------------------------------------------------------

// Its main window's class and the control ids of the status bar and the log.
inline constexpr const char* MAIN_WINDOW_CLASS = "VELMORA3";
inline constexpr int ID_STATUS_BAR = 0x800A;
inline constexpr int ID_LOG = 0x800D;

// Velmora.exe run in a fresh folder of its own; ended (by its handle) if still running at
// the end.
class VelmoraProcess {
  public:
    // Writes `settings` to Velmora.ini in the folder (none: no file there) and starts the
    // program in the folder.
    bool start(const std::optional<std::string>& settings);
    // The same with a folder named Velmora.ini in place of the file.
    bool startWithFolderAsSettings();
    // Starts the program in a folder that the caller made and keeps; its own stays empty.
    bool startIn(const TempFolder& folder);

    ChildProcess& process() { return process_; }
    const ChildProcess& process() const { return process_; }
    // The folder it runs in, where its settings and its log are.
    const TempFolder& folder() const { return folder_; }

  private:
    TempFolder folder_;
    ChildProcess process_;
};

// The stand-in, started for one test and stopped by the destructor.
class Sim : public simctl::SimControl {
  public:
    // Starts VelmoraBench.exe with the arguments and waits until it is ready.
    bool start(const char* arguments = "") { return SimControl::start(simExe(), arguments); }
};

template <typename Each> void forEachThread(DWORD processId, DWORD access, Each each) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        HANDLE thread = OpenThread(access, FALSE, entry.th32ThreadID);
        if (thread != nullptr) {
            each(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

} // namespace winetest
