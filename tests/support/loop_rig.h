// A freshly booted machine for a connector's loop, in either mode: the fake OS reset, every
// program-wide state of the mode back to its start value, and the pieces a test switches on
// (FSUIPC, the mode's two iFly areas, the simulator window, the main window that records
// the connector's messages). The loop runs on the test's own thread.
//
// A mode is a traits type (looprig::B737 in tests/connector737/loop737_rig.h, looprig::B747
// in tests/connector747/loop747_rig.h): its connector's state, mode, thread entry, clean-up
// and reset; the other mode's areas and message; how a command reaches the aircraft; and,
// for the resync checks, the whole map that a fresh connection writes.
#pragma once

#include "connector/command_offset.h"
#include "connector/connector_loop.h"
#include "connector/status.h"
#include "links/fsuipc_client.h"
#include "links/ifly_sdk.h"
#include "tests/fake_os/fake_os.h"
#include "tests/support/fsuipc_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace looprig {

using testsupport::Seen;

// A command as it reached the simulator's window: its number and its (first) value.
using Command = std::pair<std::int64_t, std::int64_t>;
using Commands = std::vector<Command>;
// A status message other than the exit message, as (message, first parameter).
using Statuses = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct Report {
    std::uint64_t time;
    std::uint32_t message;
    std::uint32_t first;
    fakeos::LiveCounts held; // what the program held when the message arrived
};

// A status message as the connector sends it.
inline std::pair<std::uint32_t, std::uint32_t> reported(StatusCode status) {
    return {status == STATUS_INTERFACE_OK ? WM_INTERFACE_OK : WM_INTERFACE_NOT_OK,
            static_cast<std::uint32_t>(status)};
}

// The read records from `from` on, in order, as "offset:size " in hexadecimal.
inline std::string readsOf(const std::vector<fakeos::Record>& records, std::size_t from = 0) {
    std::ostringstream out;
    for (std::size_t i = from; i < records.size(); ++i) {
        if (records[i].id != RECORD_READ) continue;
        out << std::hex << std::uppercase << records[i].offset << ':' << records[i].size << ' ';
    }
    return out.str();
}

// The write records of an exchange, sorted by offset.
inline std::vector<Seen> sortedWrites(const fakeos::Exchange& exchange) {
    std::vector<Seen> writes;
    for (const Seen& r : testsupport::records(exchange))
        if (r.id == RECORD_WRITE) writes.push_back(r);
    std::sort(writes.begin(), writes.end(),
              [](const Seen& a, const Seen& b) { return a.offset < b.offset; });
    return writes;
}

// What the connector holds besides its connection: its two events.
constexpr int EVENTS = 2;
// clang-format off
//                                               handles         views atoms
constexpr fakeos::LiveCounts HOLDS_NOTHING      {EVENTS,         0,    0};
constexpr fakeos::LiveCounts HOLDS_FSUIPC       {EVENTS + 1,     1,    1}; // buffer mapping, view, atom
constexpr fakeos::LiveCounts HOLDS_FSUIPC_SDK   {EVENTS + 1 + 1, 2,    1}; // plus the SDK mapping and view
constexpr fakeos::LiveCounts HOLDS_EVERYTHING   {EVENTS + 1 + 2, 3,    1}; // plus both areas
constexpr fakeos::LiveCounts RELEASED           {0,              0,    0};
// clang-format on

inline std::string describe(const fakeos::LiveCounts& c) {
    return "{handles " + std::to_string(c.handles) + ", views " + std::to_string(c.views) +
           ", atoms " + std::to_string(c.atoms) + "}";
}

template <class Mode> class Rig {
  public:
    Rig() {
        resetProgram();
        reportWindow = fakeos::createWindow(
            "VelmoraMainWindow", [this](std::uint32_t message, os::WParam first, os::LParam) {
                reports.push_back(
                    {fakeos::now(), message, static_cast<std::uint32_t>(first), fakeos::live()});
                if (reports.size() > SAFETY_REPORTS) runaway();
                if (onReport) onReport(reports.back());
                return os::LResult{0};
            });
        Mode::setReportWindow(reportWindow);
        fakeos::onWait([this](std::uint32_t ms) {
            if (fakeos::now() > SAFETY_MS) runaway();
            if (ms == RETRY_WAIT_MS) {
                heldDuringRetryWaits.push_back(fakeos::live());
                const int k = retryWaits++;
                if (onRetryWait) onRetryWait(k);
            }
            if (onWait) onWait(ms);
        });
    }
    ~Rig() {
        fsuipc.reset();
        resetProgram();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    static void resetProgram() {
        fakeos::reset();
        fsuipcClient = FsuipcClient{};
        Mode::reset();
    }
    static ConnectorState& connector() { return Mode::state(); }
    static const ConnectorMode& mode() { return Mode::mode(); }

    // ---- the pieces of the machine ----
    // FSUIPC with a fresh table: every offset 0, the command offset too.
    fakeos::FakeFsuipc& startFsuipc() {
        fsuipc = std::make_unique<fakeos::FakeFsuipc>();
        fsuipc->afterServe = [this](std::uint8_t* buffer) {
            if (fsuipc->log.size() > SAFETY_EXCHANGES) runaway();
            // A pass exchange reads the command offset (the write-back, which reads it
            // too, also writes it); one that FSUIPC answered with 0 carried nothing.
            const fakeos::Exchange& served = fsuipc->log.back();
            if (readsTheCommand(served)) {
                passLog.push_back(served);
                if (onPassExchange) onPassExchange(static_cast<int>(passLog.size()));
            }
            if (onServe) onServe(buffer);
        };
        return *fsuipc;
    }
    // The same with no command waiting at 0x9400.
    fakeos::FakeFsuipc& startIdleFsuipc() {
        startFsuipc().setS16(COMMAND_OFFSET, COMMAND_IDLE);
        return *fsuipc;
    }
    void createSdk() { sdk = fakeos::createArea(mode().sdkArea.name, mode().sdkArea.mappedSize); }
    void createSdk2(std::int32_t ready = 1) {
        sdk2 = fakeos::createArea(mode().sdk2Area.name, mode().sdk2Area.mappedSize);
        setReady(ready);
    }
    void createAircraft(std::int32_t ready = 1) {
        createSdk();
        createSdk2(ready);
    }
    // The areas of the other mode's aircraft, its ready flag 1.
    static void createOtherAircraft() {
        fakeos::createArea(Mode::OTHER_SDK_AREA.name, Mode::OTHER_SDK_AREA.mappedSize);
        std::uint8_t* other2 =
            fakeos::createArea(Mode::OTHER_SDK2_AREA.name, Mode::OTHER_SDK2_AREA.mappedSize);
        const std::int32_t one = 1;
        std::memcpy(other2 + Mode::OTHER_SDK2_AREA.copiedSize - 4, &one, 4);
    }
    void setReady(std::int32_t ready) { std::memcpy(sdk2 + mode().readyFlagOffset, &ready, 4); }
    void setSdkS32(std::uint32_t offset, std::int32_t value) {
        std::memcpy(sdk + offset, &value, 4);
    }
    os::Window createSimWindow() {
        simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        return simWindow;
    }
    void startEverything() {
        startFsuipc();
        createAircraft();
        createSimWindow();
    }

    // ---- driving the loop ----
    void stopAfterReports(std::size_t count) {
        onReport = [this, count](const Report&) {
            if (reports.size() >= count) requestStop(connector());
        };
    }
    void stopAfterExchanges(std::size_t count) {
        onServe = [this, count](std::uint8_t*) {
            if (fsuipc->log.size() >= count) requestStop(connector());
        };
    }
    void stopAfterPassExchange(int n) {
        onPassExchange = [n](int count) {
            if (count >= n) requestStop(connector());
        };
    }
    // Runs the thread's entry to its end, on this thread.
    std::uint32_t run() { return Mode::run(); }

    Statuses statusMessages() const {
        Statuses out;
        for (const Report& r : reports)
            if (r.message != WM_CONNECTOR_EXIT) out.emplace_back(r.message, r.first);
        return out;
    }

    // The commands that reached the simulator window, and any window.
    Commands commands() const { return Mode::commandsTo(simWindow); }
    static Commands commandsTo(os::Window window) { return Mode::commandsTo(window); }
    static std::size_t commandsSent() { return Mode::commandsSent(); }

    // The write records of each pass exchange, sorted by offset.
    std::vector<std::vector<Seen>> passWrites() const {
        std::vector<std::vector<Seen>> out;
        for (const fakeos::Exchange& e : passLog)
            out.push_back(sortedWrites(e));
        return out;
    }

    // The loop has ended with WM_CONNECTOR_EXIT and `lastStatus`; the clean-up releases all.
    void expectExitedAndReleasable(std::uint32_t lastStatus) {
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().message, WM_CONNECTOR_EXIT);
        EXPECT_EQ(reports.back().first, lastStatus);
        Mode::exitCleanup();
        EXPECT_EQ(fakeos::live(), RELEASED) << describe(fakeos::live());
        EXPECT_FALSE(fsuipcClient.isOpen());
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }

    std::unique_ptr<fakeos::FakeFsuipc> fsuipc;
    std::uint8_t* sdk = nullptr;
    std::uint8_t* sdk2 = nullptr;
    os::Window simWindow = nullptr;
    os::Window reportWindow = nullptr;
    std::vector<Report> reports;
    std::vector<fakeos::Exchange> passLog; // the served pass exchanges, in order
    int retryWaits = 0;                    // 5 s waits between connection attempts so far
    std::vector<fakeos::LiveCounts> heldDuringRetryWaits;
    // What the test does on each report, after each exchange FSUIPC served, after each pass
    // exchange (with their count), on each 5 s wait (with its number from 0), and after
    // each virtual wait.
    std::function<void(const Report&)> onReport;
    std::function<void(std::uint8_t* buffer)> onServe;
    std::function<void(int count)> onPassExchange;
    std::function<void(int k)> onRetryWait;
    std::function<void(std::uint32_t ms)> onWait;

    // A loop that a broken connector would never leave is stopped anyway, so the test
    // fails instead of hanging.
    static constexpr std::size_t SAFETY_REPORTS = 1000;
    static constexpr std::size_t SAFETY_EXCHANGES = 100000;
    static constexpr std::uint64_t SAFETY_MS = 24ull * 3600 * 1000;

  private:
    static bool readsTheCommand(const fakeos::Exchange& exchange) {
        bool reads = false;
        for (const fakeos::Record& r : exchange.records) {
            if (r.offset != COMMAND_OFFSET) continue;
            if (r.id == RECORD_WRITE) return false;
            reads = reads || r.id == RECORD_READ;
        }
        return reads;
    }
    static void runaway() {
        ADD_FAILURE() << "the loop ran past its expected end";
        requestStop(connector());
    }
};

} // namespace looprig
