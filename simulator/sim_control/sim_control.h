// The client side of VelmoraSim.exe's control channel (sim_protocol.h), for Windows test
// programs: start the stand-in, play a hardware client on its offsets, build and change the
// aircraft's areas, switch FSUIPC's behaviour, and watch the exchanges and commands.
//
// Every call is synchronous: when a request returns true the stand-in has carried it out.
// Waits poll with the given limit; the defaults are generous, for slow Wine machines.
#pragma once

#include "simulator/standin/sim_protocol.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simctl {

inline constexpr std::uint32_t DEFAULT_WAIT_MS = 30000;

// A child process; killed (and waited for) by the destructor if still running. The stand-in
// runs as one, and so do the programs that the Windows tests start.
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
    void kill(std::uint32_t waitMs = DEFAULT_WAIT_MS);
    // Lets go of the process (killed first if still running): nothing started again.
    void close();

    std::uint32_t id() const { return id_; }
    void* handle() const { return process_; } // HANDLE

  private:
    void* process_ = nullptr; // HANDLE
    std::uint32_t id_ = 0;
};

class SimControl {
  public:
    SimControl() = default;
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // Starts the stand-in (Windows path of VelmoraSim.exe, extra arguments) and waits until it
    // is ready. A stand-in left running by an earlier test is asked to quit first.
    bool start(const char* exePath, const char* arguments = "",
               std::uint32_t waitMs = DEFAULT_WAIT_MS);
    // Asks it to quit and waits for the process to end; kills it when it does not. True when
    // it ended with exit code 0 on request.
    bool stop(std::uint32_t waitMs = DEFAULT_WAIT_MS);
    bool running() const;
    std::uint32_t processId() const;
    // Waits for the stand-in to end by itself (--seconds): true when it did; then `exitCode`.
    bool waitExit(std::uint32_t waitMs, std::uint32_t* exitCode = nullptr);

    // ---- FSUIPC -----------------------------------------------------------------------------
    bool setFsuipcMode(sim::FsuipcMode mode);
    // What the reads of 0x3304 and 0x3308 give (FSUIPC's version and signature words).
    bool setOwnWords(std::uint32_t version, std::uint32_t signature);

    // The offsets as a hardware client sees them; never interleaved with an exchange.
    bool writeOffsets(std::uint32_t offset, const void* bytes, std::uint32_t size);
    bool readOffsets(std::uint32_t offset, void* bytes, std::uint32_t size);
    template <typename T> bool write(std::uint32_t offset, T value) {
        return writeOffsets(offset, &value, sizeof value);
    }
    // The value at the offset; 0 when the read failed.
    template <typename T> T read(std::uint32_t offset) {
        T value{};
        if (!readOffsets(offset, &value, sizeof value)) {
            return T{};
        }
        return value;
    }

    // A second hardware client's write, landing once just before FSUIPC next serves a request
    // that writes 0x9400 (a client's write-back of -1).
    bool writeAtNextWriteBack(std::uint32_t offset, const void* bytes, std::uint32_t size);
    // The hardware writes of 0x9400 so far (writeOffsets calls that covered it), and what
    // became of write n (sim_protocol.h). Only the last COMMAND_WRITE_LOG_SIZE are kept.
    std::uint32_t commandWrites() const;
    sim::SimCommandWrite commandWrite(std::uint32_t n) const;

    // While on, FSUIPC scribbles over every request it serves (fsuipc_scribble.h).
    bool setScribble(bool on);

    std::uint32_t ipcMessages() const; // IPC messages handled, any mode
    std::uint32_t exchanges() const;   // of them, answered 1
    std::uint32_t badRequests() const; // of them, malformed
    // Until at least `count` exchanges have been answered 1.
    bool waitExchanges(std::uint32_t count, std::uint32_t waitMs = DEFAULT_WAIT_MS) const;
    // The log of IPC messages still in the ring, oldest first.
    std::vector<sim::SimExchange> exchangeLog() const;

    // ---- the aircraft -----------------------------------------------------------------------
    bool openArea(sim::SimArea area);
    bool closeArea(sim::SimArea area);
    bool setField(sim::SimArea area, std::uint32_t offset, const void* bytes, std::uint32_t size);
    bool setS32(sim::SimArea area, std::uint32_t offset, std::int32_t value) {
        return setField(area, offset, &value, sizeof value);
    }
    bool setF64(sim::SimArea area, std::uint32_t offset, double value) {
        return setField(area, offset, &value, sizeof value);
    }
    // Both areas of the plane, zeroed, with the ready flag set to `readyFlag`.
    bool openAircraft737(std::int32_t readyFlag = 1);
    bool openAircraft747(std::int32_t readyFlag = 1);
    // The "FS98MAIN" window exists or not.
    bool setSimWindow(bool present);

    std::uint32_t commandCount() const;
    // The commands still in the ring, oldest first.
    std::vector<sim::SimCommand> commands() const;
    bool waitCommands(std::uint32_t count, std::uint32_t waitMs = DEFAULT_WAIT_MS) const;

    // Counters and logs back to 0.
    bool clearLogs();

    const sim::SimState* state() const { return state_; }

  private:
    bool request(std::uint32_t kind, const void* data, std::uint32_t size);
    // A WriteOffsets request of `kind`.
    bool requestWrite(std::uint32_t kind, std::uint32_t offset, const void* bytes,
                      std::uint32_t size);
    bool attach(std::uint32_t waitMs);
    void detach();

    ChildProcess process_;
    void* control_ = nullptr; // HWND
    void* mapping_ = nullptr; // HANDLE
    const sim::SimState* state_ = nullptr;
};

// Polls `condition` every `pollMs` until it holds (true) or `waitMs` have passed (false).
template <typename Condition>
bool waitUntil(Condition condition, std::uint32_t waitMs = DEFAULT_WAIT_MS,
               std::uint32_t pollMs = 5);

std::uint64_t tickMs();
void sleepMs(std::uint32_t ms);

template <typename Condition>
bool waitUntil(Condition condition, std::uint32_t waitMs, std::uint32_t pollMs) {
    const std::uint64_t end = tickMs() + waitMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (tickMs() >= end) {
            return condition();
        }
        sleepMs(pollMs);
    }
}

} // namespace simctl
