// The 747 connector's loop on the fake machine: its reports, each failure of the connect
// step, the failed exchange that ends a connection, the ready flag, the resync after every
// connect, the shape of a pass's exchanges, and the exit.

#include "support747.h"

#include "connector/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using support747::CommandSeen;
using support747::readOf;
using support747::records;
using support747::Seen;
using support747::written;

constexpr const char* SDK_NAME = "iFly744_SDK_FileMappingObject";
constexpr const char* SDK2_NAME = "iFly744_SDK2_FileMappingObject";
constexpr std::size_t SDK_MAPPED = 3769;
constexpr std::size_t SDK2_MAPPED = 10157;
constexpr std::uint32_t READY_AT = 0x27A8;

struct Report {
    std::uint32_t message;
    std::uint32_t first;
    bool operator==(const Report&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << std::hex << "{0x" << r.message << ", 0x" << r.first << "}";
}
constexpr Report OK_REPORT{0x8014, 0x8014};
constexpr Report notOk(std::int32_t status) {
    return {0x8015, static_cast<std::uint32_t>(status)};
}
constexpr Report exitReport(std::int32_t status) {
    return {0x8017, static_cast<std::uint32_t>(status)};
}

fakeos::LiveCounts held(int handles, int views, int atoms) {
    return {handles, views, atoms};
}

// The read of the command offset marks the first exchange of every pass.
bool isPassExchange(const std::uint8_t* buffer) {
    std::uint32_t id, offset;
    std::memcpy(&id, buffer, 4);
    for (std::uint32_t at = 0; id != 0 && at + 12 <= 0x8000;) {
        std::uint32_t size;
        std::memcpy(&offset, buffer + at + 4, 4);
        std::memcpy(&size, buffer + at + 8, 4);
        if (id == RECORD_READ && offset == 0x9400) return true;
        at += (id == RECORD_READ ? 20 : 12) + size;
        if (at + 4 > 0x8000) break;
        std::memcpy(&id, buffer + at, 4);
    }
    return false;
}

class Connector747Test : public ::testing::Test {
  protected:
    void SetUp() override {
        support747::freshProcess();
        reportWindow = fakeos::createWindow(
            "VelmoraMain", [this](std::uint32_t message, os::WParam first, os::LParam) {
                reports.push_back({message, static_cast<std::uint32_t>(first)});
                if (reports.size() > MAX_REPORTS) runaway();
                reportTimes.push_back(fakeos::now());
                return os::LResult{0};
            });
        setReportWindow747(reportWindow);
        simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        onRetryWait([](int) {});
    }
    void TearDown() override {
        exitCleanup747();
        fsuipcClient.close();
        peer.reset();
        fakeos::reset();
    }

    void startPeer() {
        peer = std::make_unique<fakeos::FakeFsuipc>();
        peer->setS16(0x9400, -1);
        peer->afterServe = [this](std::uint8_t* buffer) {
            if (peer->log.size() > MAX_EXCHANGES) runaway();
            // Served pass exchanges only: one that FSUIPC answered with 0 carried nothing.
            if (!isPassExchange(buffer) || peer->log.back().records.empty()) return;
            passLog.push_back(peer->log.back());
            if (passExchangeHook) passExchangeHook(static_cast<int>(passLog.size()));
        };
    }
    void createSdk() { sdk = fakeos::createArea(SDK_NAME, SDK_MAPPED); }
    void createSdk2(std::int32_t ready) {
        sdk2 = fakeos::createArea(SDK2_NAME, SDK2_MAPPED);
        setReady(ready);
    }
    void setReady(std::int32_t ready) { std::memcpy(sdk2 + READY_AT, &ready, 4); }
    void setSdkField(std::uint32_t offset, std::int32_t value) {
        std::memcpy(sdk + offset, &value, 4);
    }

    // Acts on every 5 s wait between connection attempts; k counts them from 0.
    void onRetryWait(std::function<void(int k)> action) {
        retryAction = std::move(action);
        fakeos::onWait([this](std::uint32_t ms) {
            if (fakeos::now() > MAX_VIRTUAL_MS) runaway();
            if (ms != RETRY_WAIT_MS) return;
            heldDuringWaits.push_back(fakeos::live());
            retryAction(retryWaits++);
        });
    }
    // Stops the loop once the n-th pass exchange has been served.
    void stopAfterPassExchange(int n) {
        passExchangeHook = [n](int count) {
            if (count >= n) requestStop(connector747State);
        };
    }

    std::uint32_t runLoop() { return connector747Main(nullptr); }

    // A loop that never meets its stop condition is a failure, not a hang.
    static constexpr std::size_t MAX_EXCHANGES = 1000;
    static constexpr std::size_t MAX_REPORTS = 100;
    static constexpr std::uint64_t MAX_VIRTUAL_MS = 3600 * 1000;
    static void runaway() {
        ADD_FAILURE() << "the loop ran past its expected end";
        requestStop(connector747State);
    }

    // The write records of the pass exchanges, by pass.
    std::vector<std::vector<Seen>> passWrites() const {
        std::vector<std::vector<Seen>> out;
        for (const fakeos::Exchange& e : passLog) {
            std::vector<Seen> writes;
            for (const Seen& r : records(e))
                if (r.id == RECORD_WRITE) writes.push_back(r);
            out.push_back(writes);
        }
        return out;
    }

    std::vector<CommandSeen> commandsSent() const { return support747::commandsSent(simWindow); }

    os::Window reportWindow = nullptr;
    os::Window simWindow = nullptr;
    std::vector<Report> reports;
    std::vector<std::uint64_t> reportTimes;
    std::unique_ptr<fakeos::FakeFsuipc> peer;
    std::uint8_t* sdk = nullptr;
    std::uint8_t* sdk2 = nullptr;
    std::vector<fakeos::Exchange> passLog;
    std::function<void(int)> passExchangeHook;
    std::function<void(int)> retryAction;
    int retryWaits = 0;
    std::vector<fakeos::LiveCounts> heldDuringWaits;
};

// All 32 indicator offsets written in order, 0x9402 holding `first`, the rest 0.
std::vector<Seen> allIndicators(std::uint32_t first) {
    std::vector<Seen> out;
    for (std::uint32_t offset = 0x9402; offset <= 0x9421; ++offset)
        out.push_back(written(offset, 1, offset == 0x9402 ? first : 0));
    return out;
}

TEST_F(Connector747Test, StatusSequenceFromNothingToConnectedAndExit) {
    onRetryWait([this](int k) {
        if (k == 0) startPeer();
        if (k == 1) createSdk();
        if (k == 2) createSdk2(0);
        if (k == 3) setReady(1);
        if (k >= 4) requestStop(connector747State);
    });
    stopAfterPassExchange(3);

    EXPECT_EQ(runLoop(), 0u);
    EXPECT_EQ(reports,
              (std::vector<Report>{notOk(STATUS_FSUIPC_NOT_OK), notOk(STATUS_IFLY_SDK_NOT_OK),
                                   notOk(STATUS_IFLY_CDU_SDK_NOT_OK), notOk(STATUS_IFLY_NOT_OK),
                                   OK_REPORT, exitReport(STATUS_INTERFACE_OK)}));
    ASSERT_EQ(reportTimes.size(), 6u);
    EXPECT_EQ(reportTimes[0], 0u); // the first attempt is reported at once
    for (std::size_t i = 1; i < 5; ++i) {
        const std::uint64_t gap = reportTimes[i] - reportTimes[i - 1];
        EXPECT_GE(gap, 5000u) << "report " << i;
        EXPECT_LE(gap, 5300u) << "report " << i; // plus the handshake
    }
    // Between attempts the connector holds nothing but its two events.
    for (const fakeos::LiveCounts& counts : heldDuringWaits)
        EXPECT_EQ(counts, held(2, 0, 0));
    EXPECT_EQ(passLog.size(), 3u);

    exitCleanup747();
    EXPECT_EQ(fakeos::live(), held(0, 0, 0));
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST_F(Connector747Test, ConnectStepFailsAtEachStepHoldingOnlyWhatItShould) {
    enum Has : unsigned { Peer = 1, Sdk = 2, Sdk2 = 4, Areas737 = 8, BadHandshake = 16 };
    struct Case {
        const char* name;
        unsigned has;
        int mapViewFailAfter; // -1: every view maps
        std::int32_t ready;
        std::int32_t status;
        fakeos::LiveCounts heldAfter; // handles, views, atoms
        bool lookedUp;                // the simulator's window and message were looked up
    };
    // clang-format off
    const Case cases[] = {
        {"no FSUIPC",            0,                       -1, 1, STATUS_FSUIPC_NOT_OK,       held(0, 0, 0), false},
        {"handshake fails",      Peer | BadHandshake,     -1, 1, STATUS_FSUIPC_NOT_OK,       held(0, 0, 0), false},
        {"no SDK area",          Peer,                    -1, 1, STATUS_IFLY_SDK_NOT_OK,     held(1, 1, 1), false},
        {"SDK view fails",       Peer | Sdk | Sdk2,        1, 1, STATUS_IFLY_SDK_NOT_OK,     held(1, 1, 1), false},
        {"no SDK2 area",         Peer | Sdk,              -1, 1, STATUS_IFLY_CDU_SDK_NOT_OK, held(2, 2, 1), false},
        {"SDK2 view fails",      Peer | Sdk | Sdk2,        2, 1, STATUS_IFLY_CDU_SDK_NOT_OK, held(1, 1, 1), false},
        {"ready flag 0",         Peer | Sdk | Sdk2,       -1, 0, STATUS_IFLY_NOT_OK,         held(3, 3, 1), true},
        {"ready flag 2",         Peer | Sdk | Sdk2,       -1, 2, STATUS_IFLY_NOT_OK,         held(3, 3, 1), true},
        {"ready flag -1",        Peer | Sdk | Sdk2,       -1, -1, STATUS_IFLY_NOT_OK,        held(3, 3, 1), true},
        {"everything ready",     Peer | Sdk | Sdk2,       -1, 1, STATUS_INTERFACE_OK,               held(3, 3, 1), true},
        {"only the 737 areas",   Peer | Areas737,         -1, 1, STATUS_IFLY_SDK_NOT_OK,     held(1, 1, 1), false},
        {"737 SDK2 beside SDK",  Peer | Sdk | Areas737,   -1, 1, STATUS_IFLY_CDU_SDK_NOT_OK, held(2, 2, 1), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fsuipcClient.close();
        peer.reset();
        fakeos::reset();
        resetConnectorState(connector747State);
        simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        if (c.has & Peer) {
            startPeer();
            if (c.has & BadHandshake) peer->mode = fakeos::PeerMode::HandshakeZeros;
        }
        if (c.has & Sdk) createSdk();
        if (c.has & Sdk2) createSdk2(c.ready);
        if (c.has & Areas737) {
            fakeos::createArea("iFly737NG_SDK_FileMappingObject", 4273);
            std::uint8_t* area2 = fakeos::createArea("iFly737NG_SDK2_FileMappingObject", 6773);
            const std::int32_t one = 1;
            std::memcpy(area2 + 0x1A70, &one, 4);
        }
        fakeos::failures().mapViewFailAfter = c.mapViewFailAfter;

        EXPECT_EQ(connect747(), c.status);
        EXPECT_EQ(fakeos::live(), c.heldAfter);
        const SimLink& link = connector747State.simLink;
        EXPECT_EQ(link.simWindow, c.lookedUp ? simWindow : nullptr);
        EXPECT_EQ(link.commandMessage,
                  c.lookedUp ? fakeos::registeredMessage("iFly744_MSG_GAU") : 0u);
        EXPECT_EQ(fakeos::registeredMessage("iFly737NG_MSG_SDK"), 0u);

        disconnect747();
        EXPECT_EQ(fakeos::live(), held(0, 0, 0));
        EXPECT_EQ(fakeos::invalidReleases(), 0);
        EXPECT_EQ(connector747State.simLink.simWindow, link.simWindow); // kept
    }
}

TEST_F(Connector747Test, OnlyThe737AreasLoadedIsReportedAsSdkNotOk) {
    startPeer();
    fakeos::createArea("iFly737NG_SDK_FileMappingObject", 4273);
    fakeos::createArea("iFly737NG_SDK2_FileMappingObject", 6773);
    onRetryWait([](int k) {
        if (k == 1) requestStop(connector747State);
    });
    runLoop();
    EXPECT_EQ(reports,
              (std::vector<Report>{notOk(STATUS_IFLY_SDK_NOT_OK), notOk(STATUS_IFLY_SDK_NOT_OK),
                                   exitReport(STATUS_IFLY_SDK_NOT_OK)}));
}

TEST_F(Connector747Test, The737AreasBesideThe747OnesAreNeverRead) {
    startPeer();
    createSdk();
    createSdk2(1);
    std::uint8_t* area737 = fakeos::createArea("iFly737NG_SDK_FileMappingObject", 4273);
    std::uint8_t* area737b = fakeos::createArea("iFly737NG_SDK2_FileMappingObject", 6773);
    std::memset(area737, 0xFF, 4273);
    std::memset(area737b, 0x01, 6773);
    stopAfterPassExchange(2);
    runLoop();
    EXPECT_EQ(passWrites(), (std::vector<std::vector<Seen>>{allIndicators(0), {}}));
}

TEST_F(Connector747Test, FailedExchangeReportsFsuipcNotOkAndReconnects) {
    enum class Fault { ReplyZero, NoAnswer, Vanish };
    const Fault faults[] = {Fault::ReplyZero, Fault::NoAnswer, Fault::Vanish};
    for (const Fault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        TearDown();
        SetUp();
        reports.clear();
        passLog.clear();
        retryWaits = 0;
        startPeer();
        createSdk();
        createSdk2(1);
        setSdkField(0x0E0, 1);
        bool failing = false;
        std::size_t passesBeforeFault = 0;
        passExchangeHook = [&](int count) {
            if (count == 2) {
                // From the next exchange on FSUIPC is lost; a client's command waits.
                passesBeforeFault = passLog.size();
                peer->setS16(0x9400, 55);
                failing = true;
                if (fault == Fault::ReplyZero) peer->mode = fakeos::PeerMode::ReplyZero;
                if (fault == Fault::NoAnswer) peer->mode = fakeos::PeerMode::NoAnswer;
                if (fault == Fault::Vanish) peer->vanish();
            }
            if (count >= 4) requestStop(connector747State);
        };
        onRetryWait([&](int) {
            ASSERT_TRUE(failing);
            failing = false;
            if (fault == Fault::Vanish) {
                auto hook = passExchangeHook;
                startPeer(); // a restarted FSUIPC: a fresh table
                passExchangeHook = hook;
                peer->setS16(0x9400, 55);
            } else {
                peer->mode = fakeos::PeerMode::Serve;
            }
        });

        runLoop();
        EXPECT_EQ(reports, (std::vector<Report>{OK_REPORT, notOk(STATUS_FSUIPC_NOT_OK), OK_REPORT,
                                                exitReport(STATUS_INTERFACE_OK)}));
        EXPECT_EQ(passesBeforeFault, 2u);
        // Nothing was sent on the failed pass; the waiting command ran after reconnecting.
        EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{55, 0, 0}}));
        EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
        // Every connect resyncs the whole map.
        EXPECT_EQ(passWrites(),
                  (std::vector<std::vector<Seen>>{allIndicators(1), {}, allIndicators(1), {}}));
        EXPECT_EQ(retryWaits, 1);
        for (const fakeos::LiveCounts& counts : heldDuringWaits)
            EXPECT_EQ(counts, held(2, 0, 0));
    }
}

TEST_F(Connector747Test, AReplacedSimulatorWindowGetsTheNextCommandOnceWithoutAReconnect) {
    startPeer();
    createSdk();
    createSdk2(1);
    int searchesBeforeReplacing = 0;
    passExchangeHook = [&](int count) {
        if (count == 5) {
            searchesBeforeReplacing = fakeos::windowSearches("FS98MAIN");
            fakeos::destroyWindow(simWindow);
            simWindow = fakeos::createWindow("FS98MAIN", nullptr);
            peer->setS16(0x9400, 1234);
        }
        if (count >= 10) requestStop(connector747State);
    };
    runLoop();
    // The connect step searched once; the passes while the window lived did not.
    EXPECT_EQ(searchesBeforeReplacing, 1);
    EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{1234, 0, 0}}));
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 2);
    EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
    EXPECT_EQ(reports, (std::vector<Report>{OK_REPORT, exitReport(STATUS_INTERFACE_OK)}));
}

TEST_F(Connector747Test, AfterTheWholeSimulatorRestartedTheNextCommandReachesItsNewWindowOnce) {
    startPeer();
    createSdk();
    createSdk2(1);
    int restartedAt = 0; // the pass exchange count when the connection came back
    passExchangeHook = [&](int count) {
        if (restartedAt == 0 && count == 3) {
            // The simulator ends: FSUIPC's window, the aircraft's areas and its own window.
            peer->vanish();
            fakeos::closeArea(SDK_NAME);
            fakeos::closeArea(SDK2_NAME);
            fakeos::destroyWindow(simWindow);
        }
        if (restartedAt != 0 && count == restartedAt + 3) peer->setS16(0x9400, 1234);
        if (restartedAt != 0 && count >= restartedAt + 6) requestStop(connector747State);
    };
    onRetryWait([&](int) {
        // The simulator is back: FSUIPC with a fresh table, the aircraft, a new window.
        startPeer();
        peer->setS16(0x9400, 0);
        createSdk();
        createSdk2(1);
        simWindow = fakeos::createWindow("FS98MAIN", nullptr);
        restartedAt = static_cast<int>(passLog.size());
    });
    runLoop();
    EXPECT_EQ(reports, (std::vector<Report>{OK_REPORT, notOk(STATUS_FSUIPC_NOT_OK), OK_REPORT,
                                            exitReport(STATUS_INTERFACE_OK)}));
    EXPECT_EQ(connector747State.simLink.simWindow, simWindow);
    // The fresh table's 0x9400 held 0: command 0 first, as on any first pass.
    EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{0, 0, 0}, {1234, 0, 0}}));
    EXPECT_EQ(peer->u16(0x9400), 0xFFFF);
}

TEST_F(Connector747Test, ReadyFlagDroppingEndsTheConnectionWithoutAnExchange) {
    startPeer();
    createSdk();
    createSdk2(1);
    setSdkField(0x0E0, 1);
    std::size_t exchangesWhenDropped = 0;
    passExchangeHook = [&](int count) {
        if (count == 2) {
            setReady(0);
            exchangesWhenDropped = peer->log.size();
        }
        if (count >= 3) requestStop(connector747State);
    };
    std::size_t exchangesAtWait = 0;
    onRetryWait([&](int) {
        exchangesAtWait = peer->log.size();
        setSdkField(0x0E0, 3);
        setReady(1);
    });
    runLoop();
    EXPECT_EQ(reports, (std::vector<Report>{OK_REPORT, notOk(STATUS_IFLY_NOT_OK), OK_REPORT,
                                            exitReport(STATUS_INTERFACE_OK)}));
    // The pass that found the flag down queued nothing and exchanged nothing.
    EXPECT_EQ(exchangesAtWait, exchangesWhenDropped);
    EXPECT_EQ(passWrites(),
              (std::vector<std::vector<Seen>>{allIndicators(1), {}, allIndicators(3)}));
}

TEST_F(Connector747Test, PassMakesOneExchangeAndTwoAfterACommand) {
    startPeer();
    createSdk();
    createSdk2(1);
    setSdkField(0x0E0, 1);
    peer->setS16(0x9400, 0); // the first pass sends command 0
    connector747State.status = connect747();
    ASSERT_EQ(connector747State.status, STATUS_INTERFACE_OK);

    struct Step {
        const char* name;
        std::int32_t field0E0;
        std::int32_t clientCommand; // -2: the client writes nothing
        std::vector<std::vector<Seen>> exchanges;
    };
    // clang-format off
    const Step steps[] = {
        {"command 0 and the change", 1, -2,
            {{written(0x9402, 1, 0x01), readOf(0x9400, 2, 0x0000)}, {written(0x9400, 2, 0xFFFF)}}},
        {"idle",                     1, -2, {{readOf(0x9400, 2, 0xFFFF)}}},
        {"a command",                1, 1234,
            {{readOf(0x9400, 2, 1234)}, {written(0x9400, 2, 0xFFFF)}}},
        {"a change",                 2, -2, {{written(0x9402, 1, 0x02), readOf(0x9400, 2, 0xFFFF)}}},
        {"idle again",               2, -2, {{readOf(0x9400, 2, 0xFFFF)}}},
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        setSdkField(0x0E0, step.field0E0);
        if (step.clientCommand != -2)
            peer->setS16(0x9400, static_cast<std::int16_t>(step.clientCommand));
        const std::size_t before = peer->log.size();
        connectorPass(connector747State, connector747Mode);
        std::vector<std::vector<Seen>> exchanges;
        for (std::size_t i = before; i < peer->log.size(); ++i)
            exchanges.push_back(records(peer->log[i]));
        EXPECT_EQ(exchanges, step.exchanges);
        if (exchanges.size() == 1 && exchanges[0].size() == 1) {
            EXPECT_EQ(peer->log.back().bytes, 26u); // the one 2-byte read and the end marker
        }
        EXPECT_EQ(connector747State.status, STATUS_INTERFACE_OK);
    }
    EXPECT_EQ(commandsSent(), (std::vector<CommandSeen>{{0, 0, 0}, {1234, 0, 0}}));
    EXPECT_TRUE(reports.empty()); // good passes send nothing
}

TEST_F(Connector747Test, AbsentViewAtThePassStartEndsTheConnection) {
    struct Case {
        const char* name;
        bool dropSdk;
        bool dropSdk2;
        std::int32_t status;
    };
    const Case cases[] = {
        {"SDK view gone", true, false, STATUS_IFLY_SDK_NOT_OK},
        {"SDK2 view gone", false, true, STATUS_IFLY_CDU_SDK_NOT_OK},
        {"both gone", true, true, STATUS_IFLY_SDK_NOT_OK},
    };
    startPeer();
    createSdk();
    createSdk2(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        connector747State.status = connect747();
        ASSERT_EQ(connector747State.status, STATUS_INTERFACE_OK);
        if (c.dropSdk) {
            os::unmapView(connector747State.sdk.view);
            connector747State.sdk.view = nullptr;
        }
        if (c.dropSdk2) {
            os::unmapView(connector747State.sdk2.view);
            connector747State.sdk2.view = nullptr;
        }
        const std::size_t before = peer->log.size();
        connectorPass(connector747State, connector747Mode);
        EXPECT_EQ(connector747State.status, c.status);
        EXPECT_EQ(reports, (std::vector<Report>{notOk(c.status)}));
        EXPECT_EQ(peer->log.size(), before);
        disconnect747();
        EXPECT_EQ(fakeos::live(), held(0, 0, 0));
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }
}

TEST_F(Connector747Test, ExitWhileConnectedReleasesEverything) {
    startPeer();
    createSdk();
    createSdk2(1);
    stopAfterPassExchange(2);
    EXPECT_EQ(runLoop(), 0u);
    EXPECT_EQ(reports.back(), exitReport(STATUS_INTERFACE_OK));
    EXPECT_TRUE(fsuipcClient.isOpen()); // released by the clean-up, not by the loop
    exitCleanup747();
    EXPECT_EQ(connector747State.runFlag.load(), 0);
    EXPECT_FALSE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::live(), held(0, 0, 0));
    exitCleanup747(); // twice is harmless
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST_F(Connector747Test, ExitDuringTheRetryWaitConnectsNoMore) {
    onRetryWait([](int) { requestStop(connector747State); });
    runLoop();
    EXPECT_EQ(reports,
              (std::vector<Report>{notOk(STATUS_FSUIPC_NOT_OK), exitReport(STATUS_FSUIPC_NOT_OK)}));
    EXPECT_EQ(retryWaits, 1);
    exitCleanup747();
    EXPECT_EQ(fakeos::live(), held(0, 0, 0));
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST_F(Connector747Test, AStopRequestedBeforeTheLoopStartsSticks) {
    startPeer();
    createSdk();
    createSdk2(1);
    exitCleanup747(); // the window closed just as the thread was being started
    EXPECT_EQ(runLoop(), 0u);
    // No connect, no pass, no wait.
    EXPECT_TRUE(peer->log.empty());
    EXPECT_EQ(reports, (std::vector<Report>{exitReport(0)}));
    EXPECT_EQ(connector747State.runFlag.load(), 0);
    EXPECT_EQ(fakeos::now(), 0u);
    exitCleanup747(); // finds the loop gone: no wait
    EXPECT_EQ(fakeos::now(), 0u);
    EXPECT_EQ(fakeos::live(), held(0, 0, 0));
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST_F(Connector747Test, CleanUpUnderARunningPassReleasesNothing) {
    startPeer();
    createSdk();
    createSdk2(1);
    fakeos::LiveCounts heldAfterCleanUp;
    passExchangeHook = [&](int count) {
        if (count == 2) {
            exitCleanup747(); // the loop is mid-pass: it cannot leave in time
            heldAfterCleanUp = fakeos::live();
        }
    };
    runLoop();
    EXPECT_EQ(heldAfterCleanUp, held(5, 3, 1)); // events, areas, FSUIPC link all kept
    EXPECT_EQ(reports.back(), exitReport(STATUS_INTERFACE_OK));
    exitCleanup747(); // the loop has left now
    EXPECT_EQ(fakeos::live(), held(0, 0, 0));
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST_F(Connector747Test, CleanUpOfANeverStartedConnectorLeavesTheSharedClientOpen) {
    startPeer();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result)); // as the running 737 connector holds it
    exitCleanup747();
    EXPECT_EQ(connector747State.runFlag.load(), 0);
    EXPECT_TRUE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::live(), held(1, 1, 1));
}

} // namespace
