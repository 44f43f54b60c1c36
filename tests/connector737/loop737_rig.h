// A freshly booted machine for the 737 connector's tests: the fake OS reset, every
// program-wide state of the 737 mode back to its start value, and the pieces a test
// switches on (FSUIPC, the two iFly areas, the simulator window, the main window that
// records the connector's messages). The connector loop runs on the test's own thread.
#pragma once

#include "connector/connector_loop.h"
#include "connector/status.h"
#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/sdk_command737.h"
#include "connector737/snapshots737.h"
#include "connector737/values737.h"
#include "links/fsuipc_client.h"
#include "links/ifly_sdk.h"
#include "tests/fake_os/fake_os.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rig737 {

struct Report {
    std::uint64_t time;
    std::uint32_t message;
    std::uint32_t first;
    fakeos::LiveCounts held; // what the program held when the message arrived
};

inline void resetProgram737() {
    fakeos::reset();
    fsuipcClient = FsuipcClient{};
    resetConnector737();
}

class Rig {
  public:
    Rig() {
        resetProgram737();
        reportWindow = fakeos::createWindow(
            "VelmoraMainWindow", [this](std::uint32_t message, os::WParam first, os::LParam) {
                reports.push_back(
                    {fakeos::now(), message, static_cast<std::uint32_t>(first), fakeos::live()});
                if (reports.size() > SAFETY_REPORTS) requestStop(connector737State);
                if (onReport) onReport(reports.back());
                return os::LResult{0};
            });
        setReportWindow737(reportWindow);
        fakeos::onWait([this](std::uint32_t ms) {
            if (fakeos::now() > SAFETY_MS) requestStop(connector737State);
            if (onWait) onWait(ms);
        });
    }
    ~Rig() {
        fsuipc.reset();
        resetProgram737();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // ---- the pieces of the machine ----
    fakeos::FakeFsuipc& startFsuipc() {
        fsuipc = std::make_unique<fakeos::FakeFsuipc>();
        fsuipc->afterServe = [this](std::uint8_t* buffer) {
            if (fsuipc->log.size() > SAFETY_EXCHANGES) requestStop(connector737State);
            if (onServe) onServe(buffer);
        };
        return *fsuipc;
    }
    void createSdk() { sdk = fakeos::createArea(SDK737_AREA.name, SDK737_AREA.mappedSize); }
    void createSdk2(std::int32_t ready = 1) {
        sdk2 = fakeos::createArea(SDK737_2_AREA.name, SDK737_2_AREA.mappedSize);
        setReady(ready);
    }
    void createAircraft(std::int32_t ready = 1) {
        createSdk();
        createSdk2(ready);
    }
    void setReady(std::int32_t ready) { std::memcpy(sdk2 + READY_FLAG_737, &ready, 4); }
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
            if (reports.size() >= count) requestStop(connector737State);
        };
    }
    void stopAfterExchanges(std::size_t count) {
        onServe = [this, count](std::uint8_t*) {
            if (fsuipc->log.size() >= count) requestStop(connector737State);
        };
    }
    // Runs the thread's entry to its end, on this thread.
    std::uint32_t run() { return connector737Main(nullptr); }

    // Messages other than the exit message, as (message, first parameter).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> statusMessages() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Report& r : reports)
            if (r.message != WM_CONNECTOR_EXIT) out.emplace_back(r.message, r.first);
        return out;
    }

    // The SDK commands posted to the simulator window, as (command, value).
    std::vector<std::pair<std::int64_t, std::int64_t>> posts() const { return postsTo(simWindow); }
    // The same for any window.
    std::vector<std::pair<std::int64_t, std::int64_t>> postsTo(os::Window window) const {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        const std::uint32_t message = fakeos::registeredMessage(SDK737_COMMAND_MESSAGE);
        for (const fakeos::PostedMessage& p : fakeos::posted()) {
            if (p.window != window || p.message != message) continue;
            out.emplace_back(static_cast<std::int64_t>(static_cast<std::intptr_t>(p.first)),
                             static_cast<std::int64_t>(p.second));
        }
        return out;
    }

    std::unique_ptr<fakeos::FakeFsuipc> fsuipc;
    std::uint8_t* sdk = nullptr;
    std::uint8_t* sdk2 = nullptr;
    os::Window simWindow = nullptr;
    os::Window reportWindow = nullptr;
    std::vector<Report> reports;
    // What the test does on each report, after each exchange FSUIPC served, and after each
    // virtual wait.
    std::function<void(const Report&)> onReport;
    std::function<void(std::uint8_t* buffer)> onServe;
    std::function<void(std::uint32_t ms)> onWait;

    // A loop that a broken connector would never leave is stopped anyway, so the test
    // fails instead of hanging.
    static constexpr std::size_t SAFETY_REPORTS = 1000;
    static constexpr std::size_t SAFETY_EXCHANGES = 100000;
    static constexpr std::uint64_t SAFETY_MS = 24ull * 3600 * 1000;
};

// The read records from `from` on, in order, as "offset:size " in hexadecimal.
inline std::string readsOf(const std::vector<fakeos::Record>& records, std::size_t from = 0) {
    std::ostringstream out;
    for (std::size_t i = from; i < records.size(); ++i) {
        if (records[i].id != RECORD_READ) continue;
        out << std::hex << std::uppercase << records[i].offset << ':' << records[i].size << ' ';
    }
    return out.str();
}

// A status message as the connector sends it.
inline std::pair<std::uint32_t, std::uint32_t> reported(std::int32_t status) {
    if (status == STATUS_INTERFACE_OK) return {WM_INTERFACE_OK, WM_INTERFACE_OK};
    return {WM_INTERFACE_NOT_OK, static_cast<std::uint32_t>(status)};
}

} // namespace rig737
