// What every Windows test program run under Wine needs: the paths of the programs under
// test, starting a process in a folder and waiting for it, finding windows by polling, fresh
// temporary folders, and (through sim_control.h) the simulator stand-in.
//
// Real time passes under Wine: every wait here polls a condition with a generous limit and
// returns as soon as it holds.
#pragma once

#include "simulator/sim_control.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace winetest {

using simctl::waitUntil;

// Limits for waits that should take well under a second on a quiet machine.
inline constexpr std::uint32_t WAIT_MS = 30000;

// Windows paths (Z:\...) of the programs under test, set by tests/windows/CMakeLists.txt.
inline const char* simExe() {
    return VELMORA_SIM_EXE;
}
inline const char* velmoraExe() {
    return VELMORA_EXE;
}

// A child process; killed (and waited for) by the destructor if still running.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `exePath` with `arguments` in `workingDirectory` (the caller's when empty).
    bool start(const std::string& exePath, const std::string& arguments = "",
               const std::string& workingDirectory = "");
    // Waits for it to end: true when it did within the limit; then `exitCode` is set.
    bool wait(std::uint32_t waitMs, std::uint32_t* exitCode = nullptr);
    bool running() const;
    // TerminateProcess, then waits for it.
    void kill();

    std::uint32_t id() const { return id_; }
    HANDLE handle() const { return process_; }

  private:
    HANDLE process_ = nullptr;
    std::uint32_t id_ = 0;
};

// The top-level window of the class (and the title, when given; and the process, when not 0),
// polled until it exists or the limit has passed; null then.
HWND findWindow(const char* className, const char* title = nullptr, std::uint32_t processId = 0,
                std::uint32_t waitMs = WAIT_MS);
// True once no such window exists (within the limit).
bool waitWindowGone(const char* className, const char* title = nullptr, std::uint32_t processId = 0,
                    std::uint32_t waitMs = WAIT_MS);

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

  private:
    std::string path_;
};

// The stand-in, started for one test and stopped by the destructor.
class Sim : public simctl::SimControl {
  public:
    // Starts VelmoraSim.exe with the arguments and waits until it is ready.
    bool start(const char* arguments = "") { return SimControl::start(simExe(), arguments); }
};

} // namespace winetest
