// The connection loop that both connectors run, tested once over both modes: what each
// connect attempt reports and holds, the 5 s rhythm, the ready flag, the simulator window,
// failed exchanges and the resync that follows, the exit in every state, and the absence of
// leaks across reconnections.
#include "tests/connector737/loop737_rig.h"
#include "tests/connector747/loop747_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using looprig::B737;
using looprig::B747;
using looprig::Commands;
using looprig::describe;
using looprig::HOLDS_EVERYTHING;
using looprig::HOLDS_FSUIPC;
using looprig::HOLDS_FSUIPC_SDK;
using looprig::HOLDS_NOTHING;
using looprig::RELEASED;
using looprig::reported;
using looprig::Rig;
using looprig::Seen;
using looprig::Statuses;

using Message = std::pair<std::uint32_t, std::uint32_t>;
using Messages = std::vector<Message>;

// Every message the main window received, the exit message included.
template <class Mode> Messages messages(const Rig<Mode>& rig) {
    Messages out;
    for (const looprig::Report& r : rig.reports)
        out.emplace_back(r.message, r.first);
    return out;
}
Message exitMessage(StatusCode status) {
    return {WM_CONNECTOR_EXIT, static_cast<std::uint32_t>(status)};
}

template <class Mode> class ConnectorLoop : public ::testing::Test {};
struct ModeName {
    template <class Mode> static std::string GetName(int) {
        return std::is_same_v<Mode, B737> ? "B737" : "B747";
    }
};
using Modes = ::testing::Types<B737, B747>;
TYPED_TEST_SUITE(ConnectorLoop, Modes, ModeName);

} // namespace

// ---- one connect attempt ----------------------------------------------------------------

TYPED_TEST(ConnectorLoop, EachConnectOutcomeIsReportedWithWhatStaysHeld) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        std::function<void(R&)> setUp;
        StatusCode status;
        fakeos::LiveCounts held;
    };
    const Case cases[] = {
        {"simulator not running", [](R&) {}, STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"FSUIPC fails the handshake",
         [](R& r) { r.startFsuipc().mode = fakeos::PeerMode::HandshakeZeros; },
         STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"FSUIPC buffer cannot be created",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().createMapping = true;
         },
         STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"aircraft not loaded", [](R& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK,
         HOLDS_FSUIPC},
        {"only the SDK area missing",
         [](R& r) {
             r.startFsuipc();
             r.createSdk2();
         },
         STATUS_IFLY_SDK_NOT_OK, HOLDS_FSUIPC},
        {"SDK view cannot be mapped",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().mapViewFailAfter = 1; // the request buffer's view only
         },
         STATUS_IFLY_SDK_NOT_OK, HOLDS_FSUIPC},
        {"only the SDK2 area missing",
         [](R& r) {
             r.startFsuipc();
             r.createSdk();
         },
         STATUS_IFLY_CDU_SDK_NOT_OK, HOLDS_FSUIPC_SDK},
        {"SDK2 view cannot be mapped",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().mapViewFailAfter = 2; // buffer and SDK views only
         },
         STATUS_IFLY_CDU_SDK_NOT_OK, HOLDS_FSUIPC},
        {"ready flag 0",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft(0);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"ready flag 2",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft(2);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"ready flag -1",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft(-1);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"everything ready", [](R& r) { r.startEverything(); }, STATUS_INTERFACE_OK,
         HOLDS_EVERYTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        c.setUp(rig);
        rig.stopAfterReports(1);
        EXPECT_EQ(rig.run(), 0u);
        ASSERT_EQ(rig.reports.size(), 2u);
        EXPECT_EQ(std::make_pair(rig.reports[0].message, rig.reports[0].first), reported(c.status));
        EXPECT_EQ(rig.reports[0].held, c.held) << describe(rig.reports[0].held);
        rig.expectExitedAndReleasable(rig.reports[0].first);
    }
}

TYPED_TEST(ConnectorLoop, ConnectStepFailsAtEachStepHoldingOnlyWhatItShould) {
    using R = Rig<TypeParam>;
    enum Has : unsigned { Peer = 1, Sdk = 2, Sdk2 = 4, OtherAreas = 8, BadHandshake = 16 };
    struct Case {
        const char* name;
        unsigned has;
        int mapViewFailAfter; // -1: every view maps
        std::int32_t ready;
        StatusCode status;
        fakeos::LiveCounts heldAfter; // handles, views, atoms (no loop: no events)
        bool lookedUp;                // the simulator's window and message were looked up
    };
    // clang-format off
    const Case cases[] = {
        {"no FSUIPC",                 0,                      -1,  1, STATUS_FSUIPC_NOT_OK,       {0, 0, 0}, false},
        {"handshake fails",           Peer | BadHandshake,    -1,  1, STATUS_FSUIPC_NOT_OK,       {0, 0, 0}, false},
        {"no SDK area",               Peer,                   -1,  1, STATUS_IFLY_SDK_NOT_OK,     {1, 1, 1}, false},
        {"SDK view fails",            Peer | Sdk | Sdk2,       1,  1, STATUS_IFLY_SDK_NOT_OK,     {1, 1, 1}, false},
        {"no SDK2 area",              Peer | Sdk,             -1,  1, STATUS_IFLY_CDU_SDK_NOT_OK, {2, 2, 1}, false},
        {"SDK2 view fails",           Peer | Sdk | Sdk2,       2,  1, STATUS_IFLY_CDU_SDK_NOT_OK, {1, 1, 1}, false},
        {"ready flag 0",              Peer | Sdk | Sdk2,      -1,  0, STATUS_IFLY_NOT_OK,         {3, 3, 1}, true},
        {"ready flag 2",              Peer | Sdk | Sdk2,      -1,  2, STATUS_IFLY_NOT_OK,         {3, 3, 1}, true},
        {"ready flag -1",             Peer | Sdk | Sdk2,      -1, -1, STATUS_IFLY_NOT_OK,         {3, 3, 1}, true},
        {"everything ready",          Peer | Sdk | Sdk2,      -1,  1, STATUS_INTERFACE_OK,        {3, 3, 1}, true},
        {"only the other mode's",     Peer | OtherAreas,      -1,  1, STATUS_IFLY_SDK_NOT_OK,     {1, 1, 1}, false},
        {"the other SDK2 beside SDK", Peer | Sdk | OtherAreas, -1, 1, STATUS_IFLY_CDU_SDK_NOT_OK, {2, 2, 1}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.createSimWindow();
        if (c.has & Peer) {
            rig.startIdleFsuipc();
            if (c.has & BadHandshake) rig.fsuipc->mode = fakeos::PeerMode::HandshakeZeros;
        }
        if (c.has & Sdk) rig.createSdk();
        if (c.has & Sdk2) rig.createSdk2(c.ready);
        if (c.has & OtherAreas) R::createOtherAircraft();
        fakeos::failures().mapViewFailAfter = c.mapViewFailAfter;

        EXPECT_EQ(TypeParam::connect(), c.status);
        EXPECT_EQ(fakeos::live(), c.heldAfter) << describe(fakeos::live());
        const SimLink link = R::connector().simLink;
        EXPECT_EQ(link.simWindow, c.lookedUp ? rig.simWindow : nullptr);
        EXPECT_EQ(link.commandMessage,
                  c.lookedUp ? fakeos::registeredMessage(R::mode().commandMessageName) : 0u);
        EXPECT_EQ(fakeos::registeredMessage(TypeParam::OTHER_COMMAND_MESSAGE), 0u);

        TypeParam::disconnect();
        EXPECT_EQ(fakeos::live(), RELEASED);
        EXPECT_EQ(fakeos::invalidReleases(), 0);
        EXPECT_EQ(R::connector().simLink.simWindow, link.simWindow); // kept
    }
}

TYPED_TEST(ConnectorLoop, OnlyTheOtherModesAreasLoadedIsReportedAsSdkNotOk) {
    using R = Rig<TypeParam>;
    R rig;
    rig.createSimWindow();
    rig.startIdleFsuipc();
    R::createOtherAircraft();
    rig.onRetryWait = [](int k) {
        if (k == 1) requestStop(R::connector());
    };
    rig.run();
    EXPECT_EQ(messages(rig),
              (Messages{reported(STATUS_IFLY_SDK_NOT_OK), reported(STATUS_IFLY_SDK_NOT_OK),
                        exitMessage(STATUS_IFLY_SDK_NOT_OK)}));
}

TYPED_TEST(ConnectorLoop, TheOtherModesAreasBesideThisModesAreNeverRead) {
    using R = Rig<TypeParam>;
    R rig;
    rig.createSimWindow();
    rig.startIdleFsuipc();
    rig.createAircraft();
    R::createOtherAircraft();
    std::memset(fakeos::mappingBytes(TypeParam::OTHER_SDK_AREA.name), 0xFF,
                TypeParam::OTHER_SDK_AREA.mappedSize);
    std::memset(fakeos::mappingBytes(TypeParam::OTHER_SDK2_AREA.name), 0x01,
                TypeParam::OTHER_SDK2_AREA.mappedSize);
    rig.stopAfterPassExchange(2);
    rig.run();
    EXPECT_EQ(rig.passWrites(), (std::vector<std::vector<Seen>>{TypeParam::wholeMap(0), {}}));
}

// ---- the rhythm of attempts -------------------------------------------------------------

TYPED_TEST(ConnectorLoop, StatusSequenceFromNothingToConnectedAndExit) {
    using R = Rig<TypeParam>;
    R rig;
    rig.createSimWindow();
    rig.onRetryWait = [&](int k) {
        if (k == 0) rig.startIdleFsuipc();
        if (k == 1) rig.createSdk();
        if (k == 2) rig.createSdk2(0);
        if (k == 3) rig.setReady(1);
        if (k >= 4) requestStop(R::connector());
    };
    rig.stopAfterPassExchange(3);

    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(messages(rig),
              (Messages{reported(STATUS_FSUIPC_NOT_OK), reported(STATUS_IFLY_SDK_NOT_OK),
                        reported(STATUS_IFLY_CDU_SDK_NOT_OK), reported(STATUS_IFLY_NOT_OK),
                        reported(STATUS_INTERFACE_OK), exitMessage(STATUS_INTERFACE_OK)}));
    ASSERT_EQ(rig.reports.size(), 6u);
    EXPECT_EQ(rig.reports[0].time, 0u); // the first attempt is reported at once
    for (std::size_t i = 1; i < 5; ++i) {
        const std::uint64_t gap = rig.reports[i].time - rig.reports[i - 1].time;
        EXPECT_GE(gap, 5000u) << "report " << i;
        EXPECT_LE(gap, 5300u) << "report " << i; // plus the handshake
    }
    // Between attempts the connector holds nothing but its two events.
    for (const fakeos::LiveCounts& counts : rig.heldDuringRetryWaits)
        EXPECT_EQ(counts, HOLDS_NOTHING) << describe(counts);
    EXPECT_EQ(rig.passLog.size(), 3u);

    TypeParam::exitCleanup();
    EXPECT_EQ(fakeos::live(), RELEASED);
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TYPED_TEST(ConnectorLoop, FailedAttemptsAreReportedEveryFiveSecondsPlusTheAttempt) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        std::function<void(R&)> setUp;
        StatusCode status;
        std::uint64_t attemptMs; // what one failed connect costs on the clock
    };
    const Case cases[] = {
        {"simulator not running", [](R&) {}, STATUS_FSUIPC_NOT_OK, 0},
        {"aircraft not loaded", [](R& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK,
         100}, // one handshake exchange and its 100 ms wait
        {"FSUIPC answering zeros",
         [](R& r) { r.startFsuipc().mode = fakeos::PeerMode::HandshakeZeros; },
         STATUS_FSUIPC_NOT_OK, 500}, // five handshake attempts
        {"aircraft not ready",
         [](R& r) {
             r.startFsuipc();
             r.createAircraft(0);
         },
         STATUS_IFLY_NOT_OK, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        c.setUp(rig);
        rig.stopAfterReports(4);
        rig.run();
        ASSERT_EQ(rig.reports.size(), 5u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(std::make_pair(rig.reports[i].message, rig.reports[i].first),
                      reported(c.status));
            EXPECT_EQ(rig.reports[i].time, c.attemptMs + i * (RETRY_WAIT_MS + c.attemptMs))
                << "report " << i;
        }
        // The stop request wakes the loop from its wait: no further attempt, no waiting.
        EXPECT_EQ(rig.reports[4].time, rig.reports[3].time);
        rig.expectExitedAndReleasable(rig.reports[3].first);
    }
}

TYPED_TEST(ConnectorLoop, EveryAttemptOpensAFreshFsuipcLinkAndTheDisconnectClosesIt) {
    Rig<TypeParam> rig;
    rig.startFsuipc();
    rig.stopAfterReports(3);
    rig.run();
    // Three opens, each a new request buffer, each closed again before the next attempt.
    EXPECT_EQ(fsuipcClient.openCounter, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.reports[i].held, HOLDS_FSUIPC);
    rig.expectExitedAndReleasable(STATUS_IFLY_SDK_NOT_OK);
}

// ---- the ready flag ---------------------------------------------------------------------

TYPED_TEST(ConnectorLoop, ReadyFlagZeroThenOneReportsOkOnceAndThenNothingWhilePassesRun) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startFsuipc();
    rig.createAircraft(0);
    rig.createSimWindow();
    std::size_t exchangesAtOk = 0;
    rig.onReport = [&](const looprig::Report& r) {
        if (rig.reports.size() == 2) rig.setReady(1);
        if (r.message == WM_INTERFACE_OK) exchangesAtOk = rig.fsuipc->log.size();
    };
    rig.onServe = [&](std::uint8_t*) {
        if (exchangesAtOk != 0 && rig.fsuipc->log.size() >= exchangesAtOk + 50)
            requestStop(R::connector());
    };
    rig.run();
    EXPECT_EQ(rig.statusMessages(),
              (Statuses{reported(STATUS_IFLY_NOT_OK), reported(STATUS_IFLY_NOT_OK),
                        reported(STATUS_INTERFACE_OK)}));
    EXPECT_EQ(rig.reports[2].time, 100u + 2 * (5000u + 100u));
    // 50 passes after the OK took no virtual time: no waits between passes.
    EXPECT_EQ(rig.reports.back().time, rig.reports[2].time);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop, ReadyFlagFallingDuringAConnectionEndsItAndRebuildsItAfterFiveSeconds) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 10) rig.setReady(0);
    };
    rig.onReport = [&](const looprig::Report&) {
        if (rig.reports.size() == 2) rig.setReady(1);
        if (rig.reports.size() == 3) requestStop(R::connector());
    };
    rig.run();
    EXPECT_EQ(rig.statusMessages(),
              (Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_IFLY_NOT_OK),
                        reported(STATUS_INTERFACE_OK)}));
    // The pass noticed it on the next copy; the new connect came 5 s plus a handshake later.
    EXPECT_EQ(rig.reports[2].time - rig.reports[1].time, 5000u + 100u);
    EXPECT_EQ(rig.reports[2].held, rig.reports[0].held);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop, ReadyFlagDroppingEndsTheConnectionWithoutAnExchange) {
    using R = Rig<TypeParam>;
    R rig;
    rig.createSimWindow();
    rig.startIdleFsuipc();
    rig.createAircraft();
    rig.setSdkS32(TypeParam::PROBE_FIELD, 1);
    std::size_t exchangesWhenDropped = 0;
    rig.onPassExchange = [&](int count) {
        if (count == 2) {
            rig.setReady(0);
            exchangesWhenDropped = rig.fsuipc->log.size();
        }
        if (count >= 3) requestStop(R::connector());
    };
    std::size_t exchangesAtWait = 0;
    rig.onRetryWait = [&](int) {
        exchangesAtWait = rig.fsuipc->log.size();
        rig.setSdkS32(TypeParam::PROBE_FIELD, 3);
        rig.setReady(1);
    };
    rig.run();
    EXPECT_EQ(messages(rig),
              (Messages{reported(STATUS_INTERFACE_OK), reported(STATUS_IFLY_NOT_OK),
                        reported(STATUS_INTERFACE_OK), exitMessage(STATUS_INTERFACE_OK)}));
    // The pass that found the flag down queued nothing and exchanged nothing.
    EXPECT_EQ(exchangesAtWait, exchangesWhenDropped);
    // Each connection's first pass writes the whole map, as the aircraft shows it then.
    EXPECT_EQ(rig.passWrites(),
              (std::vector<std::vector<Seen>>{TypeParam::wholeMap(1), {}, TypeParam::wholeMap(3)}));
}

// ---- the simulator window ---------------------------------------------------------------

TYPED_TEST(ConnectorLoop, SimulatorWindowMissingAtFirstIsFoundByALaterConnect) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startFsuipc();
    rig.createAircraft();
    rig.fsuipc->setS16(0x9400, 1234);
    int connects = 0;
    rig.onReport = [&](const looprig::Report& r) {
        if (r.message == WM_INTERFACE_OK && ++connects == 2) rig.fsuipc->setS16(0x9400, 1234);
        if (r.message == WM_INTERFACE_NOT_OK) {
            rig.createSimWindow();
            rig.setReady(1);
        }
    };
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 10) {
            // The first connection consumed its command without a window to send it to.
            EXPECT_EQ(R::connector().simLink.simWindow, nullptr);
            EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
            rig.setReady(0);
        }
        if (connects == 2 && rig.fsuipc->log.size() >= 30) requestStop(R::connector());
    };
    rig.run();
    ASSERT_EQ(connects, 2);
    EXPECT_EQ(R::connector().simLink.simWindow, rig.simWindow);
    EXPECT_EQ(R::connector().simLink.commandMessage,
              fakeos::registeredMessage(R::mode().commandMessageName));
    EXPECT_EQ(rig.commands(), (Commands{{1234, 0}}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop, AReconnectKeepsALiveSimulatorWindowAndLooksUpOneThatIsGone) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        bool destroyFirst; // while the connection is down, before a second window appears
        bool keepsFirst;
        int searches; // of the desktop, by both connects
    };
    const Case cases[] = {
        {"the first window still there", false, true, 1},
        {"the first window gone", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.startEverything();
        const os::Window first = rig.simWindow;
        os::Window second = nullptr;
        rig.onReport = [&](const looprig::Report& r) {
            if (r.message == WM_INTERFACE_NOT_OK) {
                if (c.destroyFirst) fakeos::destroyWindow(first);
                second = rig.createSimWindow(); // a window of the class that came later
                rig.setReady(1);
            }
            if (rig.reports.size() == 3) requestStop(R::connector());
        };
        rig.onServe = [&](std::uint8_t*) {
            if (rig.fsuipc->log.size() == 5) rig.setReady(0);
        };
        rig.run();
        EXPECT_EQ(R::connector().simLink.simWindow, c.keepsFirst ? first : second);
        EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), c.searches);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

TYPED_TEST(ConnectorLoop, AReplacedSimulatorWindowGetsTheNextCommandAndInputOnceWithoutAReconnect) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    os::Window second = nullptr;
    os::Window third = nullptr;
    Commands expectedAtThird;
    int searchesBeforeReplacing = 0;
    rig.onServe = [&](std::uint8_t*) {
        const std::size_t exchanges = rig.fsuipc->log.size();
        if (exchanges == 10) {
            searchesBeforeReplacing = fakeos::windowSearches("FS98MAIN");
            fakeos::destroyWindow(first);
            second = rig.createSimWindow();
            rig.fsuipc->setS16(0x9400, 1234);
        }
        if (exchanges == 20) {
            fakeos::destroyWindow(second);
            third = rig.createSimWindow();
            expectedAtThird = TypeParam::nextInput(*rig.fsuipc);
        }
        if (exchanges == 30) requestStop(R::connector());
    };
    rig.run();
    // The connect step searched once; the passes while the window lived did not.
    EXPECT_EQ(searchesBeforeReplacing, 1);
    EXPECT_EQ(R::commandsTo(second), (Commands{{1234, 0}}));
    EXPECT_EQ(R::commandsTo(third), expectedAtThird);
    EXPECT_EQ(R::commandsSent(), 2u);
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 3); // one per failed post or send
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
    EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop,
           ASimulatorWindowGoneForAWhileGetsTheCommandsAndInputsAfterItWithoutAReconnect) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    os::Window later = nullptr;
    Commands input;
    rig.onServe = [&](std::uint8_t*) {
        const std::size_t exchanges = rig.fsuipc->log.size();
        if (exchanges == 10) {
            // The simulator's window goes for a while; FSUIPC and the aircraft stay. A command
            // meanwhile has no window to go to: consumed and lost, as without a simulator.
            fakeos::destroyWindow(first);
            rig.fsuipc->setS16(0x9400, 1111);
        }
        if (exchanges == 20) later = rig.createSimWindow();
        if (exchanges == 30) rig.fsuipc->setS16(0x9400, 1234);
        if (exchanges == 40) input = TypeParam::nextInput(*rig.fsuipc);
        if (exchanges == 50) requestStop(R::connector());
    };
    rig.run();
    Commands expected = {{1234, 0}};
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_EQ(R::commandsTo(later), expected);
    EXPECT_EQ(R::commandsSent(), expected.size());
    EXPECT_EQ(R::connector().simLink.simWindow, later);
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
    EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop,
           AfterTheWholeSimulatorRestartedTheNextCommandAndInputReachItsNewWindowOnce) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    int connects = 0;
    std::size_t served = 0; // by either FSUIPC
    std::size_t servedAtSecondConnect = 0;
    Commands next;
    rig.onReport = [&](const looprig::Report& r) {
        if (r.message == WM_INTERFACE_OK) {
            if (++connects == 2) servedAtSecondConnect = served;
        }
        if (r.message != WM_INTERFACE_NOT_OK) return;
        // The simulator is back: FSUIPC with a fresh table, the aircraft, a new window.
        rig.fsuipc.reset();
        rig.startFsuipc();
        rig.createAircraft();
        rig.createSimWindow();
    };
    rig.onServe = [&](std::uint8_t*) {
        ++served;
        if (connects == 1 && served == 10) {
            // The simulator ends: FSUIPC's window, the aircraft's areas and its own window.
            rig.fsuipc->vanish();
            fakeos::closeArea(R::mode().sdkArea.name);
            fakeos::closeArea(R::mode().sdk2Area.name);
            fakeos::destroyWindow(first);
        }
        if (connects == 2 && served == servedAtSecondConnect + 5) rig.fsuipc->setS16(0x9400, 1234);
        if (connects == 2 && served == servedAtSecondConnect + 8)
            next = TypeParam::nextInput(*rig.fsuipc);
        if (connects == 2 && served == servedAtSecondConnect + 12) requestStop(R::connector());
    };
    rig.run();
    ASSERT_EQ(connects, 2);
    EXPECT_EQ(R::connector().simLink.simWindow, rig.simWindow);
    // The fresh table's 0x9400 held 0: command 0 first, as on any first pass.
    Commands expected = {{0, 0}, {1234, 0}};
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(rig.commands(), expected);
    EXPECT_EQ(R::commandsSent(), 3u);
    EXPECT_EQ(rig.statusMessages(),
              (Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_FSUIPC_NOT_OK),
                        reported(STATUS_INTERFACE_OK)}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

// ---- failed exchanges -------------------------------------------------------------------

TYPED_TEST(ConnectorLoop, AFailedExchangeEndsTheConnectionAndTheLoopReconnects) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        std::function<void(R&)> breakPeer;  // during a connection
        std::function<void(R&)> repairPeer; // in the wait after the first failed reconnect
        std::uint64_t failedPassMs;         // clock between break and its report
    };
    const Case cases[] = {
        {"FSUIPC replies 0", [](R& r) { r.fsuipc->mode = fakeos::PeerMode::ReplyZero; },
         [](R& r) { r.fsuipc->mode = fakeos::PeerMode::Serve; }, 0},
        {"FSUIPC stops answering", [](R& r) { r.fsuipc->mode = fakeos::PeerMode::NoAnswer; },
         [](R& r) { r.fsuipc->mode = fakeos::PeerMode::Serve; }, 9 * (2000 + 100)},
        {"FSUIPC's window vanishes", [](R& r) { r.fsuipc->vanish(); },
         [](R& r) {
             r.fsuipc.reset();
             r.startIdleFsuipc(); // a restarted FSUIPC: a fresh table
             r.fsuipc->setS16(0x9400, 55);
         },
         9 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.createSimWindow();
        rig.startIdleFsuipc();
        rig.createAircraft();
        rig.setSdkS32(TypeParam::PROBE_FIELD, 1);
        std::uint64_t brokenAt = 0;
        bool broken = false;
        std::size_t passesBeforeFault = 0;
        rig.onPassExchange = [&](int count) {
            if (count == 2 && !broken) {
                // From the next exchange on FSUIPC is lost; a client's command waits.
                broken = true;
                brokenAt = fakeos::now();
                passesBeforeFault = rig.passLog.size();
                rig.fsuipc->setS16(0x9400, 55);
                c.breakPeer(rig);
            }
            if (count >= 4) requestStop(R::connector());
        };
        rig.onRetryWait = [&](int k) {
            ASSERT_TRUE(broken);
            if (k == 1) c.repairPeer(rig);
        };
        rig.run();
        EXPECT_EQ(rig.statusMessages(),
                  (Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_FSUIPC_NOT_OK),
                            reported(STATUS_FSUIPC_NOT_OK), reported(STATUS_INTERFACE_OK)}));
        ASSERT_GE(rig.reports.size(), 2u);
        EXPECT_EQ(rig.reports[1].time - brokenAt, c.failedPassMs);
        EXPECT_EQ(passesBeforeFault, 2u);
        // Nothing was sent on the failed pass; the waiting command ran after reconnecting.
        EXPECT_EQ(rig.commands(), (Commands{{55, 0}}));
        EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
        // Every connect resyncs the whole map.
        EXPECT_EQ(rig.passWrites(), (std::vector<std::vector<Seen>>{
                                        TypeParam::wholeMap(1), {}, TypeParam::wholeMap(1), {}}));
        EXPECT_EQ(rig.retryWaits, 2);
        for (const fakeos::LiveCounts& counts : rig.heldDuringRetryWaits)
            EXPECT_EQ(counts, HOLDS_NOTHING) << describe(counts);
        // The new connection holds what the first one held: nothing leaked in between.
        EXPECT_EQ(rig.reports.back().held, HOLDS_EVERYTHING);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

// ---- a view absent at the start of a pass -----------------------------------------------

TYPED_TEST(ConnectorLoop, APassWithoutItsViewsReportsWhichIsMissing) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        bool dropSdk;
        bool dropSdk2;
        StatusCode status;
    };
    const Case cases[] = {
        {"SDK view absent", true, false, STATUS_IFLY_SDK_NOT_OK},
        {"SDK2 view absent", false, true, STATUS_IFLY_CDU_SDK_NOT_OK},
        {"both absent", true, true, STATUS_IFLY_SDK_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.startEverything();
        ConnectorState& connector = R::connector();
        connector.status = connectorConnect(connector, R::mode());
        ASSERT_EQ(connector.status, STATUS_INTERFACE_OK);
        if (c.dropSdk) {
            os::unmapView(connector.sdk.view);
            connector.sdk.view = nullptr;
        }
        if (c.dropSdk2) {
            os::unmapView(connector.sdk2.view);
            connector.sdk2.view = nullptr;
        }
        connectorPass(connector, R::mode());
        EXPECT_EQ(connector.status, c.status);
        ASSERT_EQ(rig.reports.size(), 1u);
        EXPECT_EQ(std::make_pair(rig.reports[0].message, rig.reports[0].first), reported(c.status));
        // The pass ended before its steps: no exchange.
        EXPECT_EQ(rig.fsuipc->log.size(), 1u); // the handshake only
        connectorDisconnect(connector);
        EXPECT_EQ(fakeos::live(), RELEASED);
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }
}

// ---- the cap on passes a second ----------------------------------------------------------

namespace {

// A connection that stays idle (no command at 0x9400): every pass is one exchange, served at
// once on the virtual clock, so the pass exchanges' times are the passes' start times.
template <class R> void connectIdle(R& rig, std::uint32_t passesPerSecond) {
    rig.startIdleFsuipc();
    rig.createAircraft();
    rig.createSimWindow();
    R::connector().passesPerSecond = passesPerSecond;
}

template <class R> std::vector<std::uint64_t> passTimes(const R& rig) {
    std::vector<std::uint64_t> times;
    for (const fakeos::Exchange& e : rig.passLog)
        times.push_back(e.time);
    return times;
}

// The waits the loop made between passes (the handshake's and the 5 s waits are not).
struct PassWaits {
    std::vector<std::uint32_t> lengths;
    template <class R> void watch(R& rig) {
        rig.onWait = [this, &rig](std::uint32_t ms) {
            if (!rig.passLog.empty() && ms != RETRY_WAIT_MS) lengths.push_back(ms);
        };
    }
};

} // namespace

TYPED_TEST(ConnectorLoop, ACapRunsPassesAtItsRhythmOverAVirtualMinute) {
    using R = Rig<TypeParam>;
    struct Case {
        std::uint32_t rate;
        std::uint64_t seconds; // counted over
    };
    // Rates whose period is a whole number of milliseconds and rates whose period is not;
    // the fastest over fewer seconds, to spare the sanitizers 60,000 passes.
    const Case cases[] = {{1, 60}, {7, 60}, {30, 60}, {50, 60}, {1000, 6}};
    for (const auto [rate, seconds] : cases) {
        SCOPED_TRACE("PassesPerSecond = " + std::to_string(rate));
        R rig;
        connectIdle(rig, rate);
        PassWaits waits;
        waits.watch(rig);
        std::uint64_t firstPass = 0;
        rig.onPassExchange = [&](int count) {
            if (count == 1) firstPass = fakeos::now();
            if (fakeos::now() >= firstPass + seconds * 1000) requestStop(R::connector());
        };
        rig.run();
        const std::vector<std::uint64_t> times = passTimes(rig);
        ASSERT_GE(times.size(), 2u);
        // Exactly the rate's passes in the time, the last one at its end.
        EXPECT_EQ(times.size() - 1, rate * seconds);
        EXPECT_EQ(times.back(), firstPass + seconds * 1000);
        // Evenly spaced: each gap is the period, rounded down or up to whole milliseconds.
        const std::uint64_t shortest = 1000 / rate;
        const std::uint64_t longest = (1000 + rate - 1) / rate;
        for (std::size_t i = 1; i < times.size(); ++i) {
            ASSERT_GE(times[i] - times[i - 1], shortest) << "pass " << i;
            ASSERT_LE(times[i] - times[i - 1], longest) << "pass " << i;
        }
        // One wait between each two passes, never longer than the period.
        EXPECT_EQ(waits.lengths.size(), times.size() - 1);
        for (const std::uint32_t ms : waits.lengths)
            ASSERT_LE(ms, longest);
        // And the connection stays as good as without a cap.
        EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

TYPED_TEST(ConnectorLoop, ASlowExchangeIsFollowedByNoBurstOfCatchUpPasses) {
    using R = Rig<TypeParam>;
    constexpr std::uint32_t RATE = 50; // 20 ms apart
    struct Case {
        const char* name;
        std::uint64_t slowMs; // how long pass 5's exchange takes
        // The pass after it: at once (true), as the rhythm has fallen a period or more
        // behind; or still at its time in the rhythm (false).
        bool newRhythm;
    };
    const Case cases[] = {
        {"half a second: 25 passes missed", 500, true},
        {"exactly a period late", 40, true},
        {"less than a period late", 30, false},
        {"within its period", 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        connectIdle(rig, RATE);
        rig.onPassExchange = [&](int count) {
            if (count == 5) fakeos::advance(c.slowMs); // FSUIPC was busy with this one
            if (count == 15) requestStop(R::connector());
        };
        rig.run();
        const std::vector<std::uint64_t> times = passTimes(rig);
        ASSERT_EQ(times.size(), 15u);
        const std::uint64_t slowStart = times[4];
        const std::uint64_t slowEnd = slowStart + c.slowMs;
        if (c.newRhythm) {
            // The missed passes are not made up: the next comes at once, then the period again.
            EXPECT_EQ(times[5], slowEnd);
            for (std::size_t i = 6; i < times.size(); ++i)
                EXPECT_EQ(times[i] - times[i - 1], 20u) << "pass " << i;
        } else {
            // The rhythm goes on where it was: pass 6 as soon as possible or at its time, and
            // every later one at its time, none added.
            EXPECT_EQ(times[5], std::max<std::uint64_t>(slowEnd, slowStart + 20));
            for (std::size_t i = 6; i < times.size(); ++i)
                EXPECT_EQ(times[i], slowStart + 20 * (i - 4)) << "pass " << i;
        }
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

TYPED_TEST(ConnectorLoop, AStopEndsACappedLoopWithoutWaitingForTheNextPass) {
    using R = Rig<TypeParam>;
    constexpr std::uint32_t RATE = 20; // 50 ms apart
    {
        SCOPED_TRACE("the stop comes during the wait");
        R rig;
        connectIdle(rig, RATE);
        std::uint64_t stoppedAt = 0;
        rig.onWait = [&](std::uint32_t) {
            if (rig.passLog.size() == 3 && stoppedAt == 0) {
                stoppedAt = fakeos::now();
                requestStop(R::connector());
            }
        };
        rig.run();
        // No pass after the stop, and the loop left with the wait it was in.
        EXPECT_EQ(rig.passLog.size(), 3u);
        EXPECT_LE(rig.reports.back().time, rig.passLog.back().time + 50);
        EXPECT_EQ(rig.reports.back().time, stoppedAt);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
    {
        SCOPED_TRACE("the stop comes during a pass");
        R rig;
        connectIdle(rig, RATE);
        PassWaits waits;
        waits.watch(rig);
        rig.stopAfterPassExchange(3);
        rig.run();
        // The pass ends and so does the loop, with no wait at all.
        EXPECT_EQ(rig.passLog.size(), 3u);
        EXPECT_EQ(waits.lengths.size(), 2u);
        EXPECT_EQ(rig.reports.back().time, rig.passLog.back().time);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

TYPED_TEST(ConnectorLoop, ACapStartsAfreshWithEachConnection) {
    using R = Rig<TypeParam>;
    R rig;
    connectIdle(rig, 10); // 100 ms apart
    // The ready flag falls after the third pass and is back for the next connect.
    rig.onPassExchange = [&](int count) {
        if (count == 3) rig.setReady(0);
        if (count == 6) requestStop(R::connector());
    };
    rig.onRetryWait = [&](int) { rig.setReady(1); };
    rig.run();
    const std::vector<std::uint64_t> times = passTimes(rig);
    ASSERT_EQ(times.size(), 6u);
    ASSERT_EQ(rig.retryWaits, 1);
    // The first pass of the new connection comes with its connect, not on the old rhythm.
    const std::uint64_t reconnected = rig.reports[2].time;
    EXPECT_EQ(rig.reports[2].message, WM_INTERFACE_OK);
    EXPECT_EQ(times[3], reconnected);
    EXPECT_EQ(times[4], reconnected + 100);
    EXPECT_EQ(times[5], reconnected + 200);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TYPED_TEST(ConnectorLoop, WithoutACapPassesRunBackToBackWithoutAnyWait) {
    using R = Rig<TypeParam>;
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "PassesPerSecond = 0" : "no PassesPerSecond");
        R rig;
        rig.startIdleFsuipc();
        rig.createAircraft();
        rig.createSimWindow();
        if (written) R::connector().passesPerSecond = 0;
        int waitsAfterConnect = 0;
        rig.onWait = [&](std::uint32_t) {
            if (!rig.passLog.empty()) ++waitsAfterConnect;
        };
        rig.stopAfterPassExchange(500);
        rig.run();
        EXPECT_EQ(rig.passLog.size(), 500u);
        // Not even a wait of 0 ms: the clock stands still from the first pass to the last.
        EXPECT_EQ(waitsAfterConnect, 0);
        EXPECT_EQ(rig.passLog.back().time, rig.passLog.front().time);
        rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    }
}

// ---- the exit ---------------------------------------------------------------------------

TYPED_TEST(ConnectorLoop, AStopRequestedBeforeTheLoopStartsSticks) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        void (*stop)();
    };
    const Case cases[] = {
        {"the exit-time clean-up ran first", [] { TypeParam::exitCleanup(); }},
        {"a stop request", [] { requestStop(R::connector()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        rig.startEverything();
        c.stop(); // the window closed just as the thread was being started
        EXPECT_EQ(rig.run(), 0u);
        // No connect, no pass, no wait: FSUIPC never heard of this connector.
        EXPECT_TRUE(rig.fsuipc->log.empty());
        EXPECT_EQ(fsuipcClient.openCounter, 0u);
        EXPECT_EQ(messages(rig), (Messages{exitMessage(0)}));
        EXPECT_EQ(R::connector().runFlag.load(), CONNECTOR_STOP);
        EXPECT_EQ(fakeos::now(), 0u);
        // A clean-up now finds the loop gone and does not wait for it.
        TypeParam::exitCleanup();
        EXPECT_EQ(fakeos::now(), 0u);
        EXPECT_EQ(fakeos::live(), RELEASED) << describe(fakeos::live());
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }
}

TYPED_TEST(ConnectorLoop, ExitWhileConnectingLeavesRightAfterTheConnectStep) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.onWait = [](std::uint32_t) { requestStop(R::connector()); }; // the handshake wait
    rig.run();
    // The connect finished and was reported; no pass followed.
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[0].message, WM_INTERFACE_OK);
    EXPECT_EQ(rig.fsuipc->log.size(), 1u);
    const std::uint64_t before = fakeos::now();
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    EXPECT_EQ(fakeos::now(), before); // the loop had left: the clean-up did not wait
}

TYPED_TEST(ConnectorLoop, ExitDuringTheFiveSecondWaitEndsTheLoopWithoutAnotherAttempt) {
    using R = Rig<TypeParam>;
    struct Case {
        const char* name;
        std::function<void(R&)> setUp;
        StatusCode status;
    };
    const Case cases[] = {
        {"simulator not running", [](R&) {}, STATUS_FSUIPC_NOT_OK},
        {"aircraft not loaded", [](R& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R rig;
        c.setUp(rig);
        std::uint64_t waitEnded = 0;
        // The clean-up's stop request arrives while the loop waits for its next attempt.
        rig.onWait = [&](std::uint32_t ms) {
            if (ms != RETRY_WAIT_MS) return;
            requestStop(R::connector());
            waitEnded = fakeos::now();
        };
        rig.run();
        ASSERT_EQ(rig.reports.size(), 2u);
        EXPECT_EQ(rig.reports[0].first, static_cast<std::uint32_t>(c.status));
        // The woken loop left at once: no new connect, no further wait.
        EXPECT_EQ(rig.reports[1].time, waitEnded);
        EXPECT_EQ(rig.retryWaits, 1);
        EXPECT_LE(fsuipcClient.openCounter, 1u);
        rig.expectExitedAndReleasable(static_cast<std::uint32_t>(c.status));
    }
}

TYPED_TEST(ConnectorLoop, AStopRequestedBeforeTheWaitSkipsItEntirely) {
    Rig<TypeParam> rig;
    rig.startFsuipc();
    rig.stopAfterReports(1); // the request comes with the failed attempt's report
    rig.run();
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[1].time, rig.reports[0].time); // no 5000 ms
    EXPECT_EQ(fsuipcClient.openCounter, 1u);
    rig.expectExitedAndReleasable(STATUS_IFLY_SDK_NOT_OK);
}

TYPED_TEST(ConnectorLoop, ExitWhileConnectedEndsAfterThePassAndReleasesEverything) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.stopAfterExchanges(25);
    rig.run();
    EXPECT_EQ(rig.fsuipc->log.size(), 25u);
    EXPECT_TRUE(fsuipcClient.isOpen()); // nothing is released before the clean-up
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
    EXPECT_EQ(R::connector().runFlag.load(), CONNECTOR_STOP);
    TypeParam::exitCleanup(); // twice is harmless
    EXPECT_EQ(fakeos::live(), RELEASED);
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TYPED_TEST(ConnectorLoop, ExitWithTheMainWindowGoneStillEnds) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 3) {
            fakeos::destroyWindow(rig.reportWindow);
            requestStop(R::connector());
        }
    };
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.reports.size(), 1u); // the exit message reached no window
    TypeParam::exitCleanup();
    EXPECT_EQ(fakeos::live(), RELEASED);
}

TYPED_TEST(ConnectorLoop, ACleanUpThatFindsTheLoopStuckInAnExchangeReleasesNothing) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    fakeos::LiveCounts afterCleanUp{};
    std::uint64_t cleanUpMs = 0;
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() != 4) return;
        // The user-interface thread's clean-up, while this exchange is still under way.
        const std::uint64_t start = fakeos::now();
        TypeParam::exitCleanup();
        cleanUpMs = fakeos::now() - start;
        afterCleanUp = fakeos::live();
    };
    rig.run();
    EXPECT_EQ(cleanUpMs, EXIT_WAIT_MS);
    EXPECT_EQ(afterCleanUp, HOLDS_EVERYTHING) << describe(afterCleanUp);
    // The pass went on with its views and link, then the loop saw runFlag and left.
    EXPECT_EQ(R::connector().runFlag.load(), CONNECTOR_STOP);
    EXPECT_EQ(rig.reports.back().message, WM_CONNECTOR_EXIT);
    EXPECT_TRUE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::invalidReleases(), 0);
    // The loop has left now: a clean-up releases everything.
    TypeParam::exitCleanup();
    EXPECT_EQ(fakeos::live(), RELEASED);
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TYPED_TEST(ConnectorLoop, ACleanUpOfAConnectorThatNeverStartedTouchesNothing) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startFsuipc();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result)); // as if the other mode's connector held it
    const fakeos::LiveCounts before = fakeos::live();
    EXPECT_EQ(before, (fakeos::LiveCounts{1, 1, 1}));
    const std::uint64_t start = fakeos::now();
    R::connector().runFlag.store(CONNECTOR_RUN);
    TypeParam::exitCleanup();
    EXPECT_EQ(R::connector().runFlag.load(), CONNECTOR_STOP);
    EXPECT_TRUE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::live(), before);
    EXPECT_EQ(fakeos::now(), start);
}

// ---- nothing leaks across reconnections -------------------------------------------------

TYPED_TEST(ConnectorLoop, ReconnectingThroughEveryKindOfFailureLeaksNothing) {
    using R = Rig<TypeParam>;
    R rig;
    rig.startEverything();
    // Each OK connection is broken a different way; each failed connect is mended.
    int okSeen = 0;
    rig.onReport = [&](const looprig::Report& r) {
        if (r.message == WM_INTERFACE_OK) {
            ++okSeen;
            EXPECT_EQ(r.held, HOLDS_EVERYTHING) << "connection " << okSeen;
            if (okSeen == 6) requestStop(R::connector());
            return;
        }
        // Mend whatever the last break did.
        rig.fsuipc->mode = fakeos::PeerMode::Serve;
        rig.setReady(1);
        if (fakeos::mappingBytes(R::mode().sdkArea.name) == nullptr) rig.createSdk();
        if (fakeos::mappingBytes(R::mode().sdk2Area.name) == nullptr) rig.createSdk2();
    };
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() % 7 != 0) return;
        switch (okSeen) {
        case 1:
            rig.setReady(0);
            break;
        case 2:
            rig.fsuipc->mode = fakeos::PeerMode::ReplyZero;
            break;
        case 3: // the aircraft unloads: areas gone by name, the views stay readable
            fakeos::closeArea(R::mode().sdkArea.name);
            fakeos::closeArea(R::mode().sdk2Area.name);
            rig.setReady(0);
            break;
        case 4:
            fakeos::closeArea(R::mode().sdk2Area.name);
            rig.setReady(0);
            break;
        case 5:
            rig.fsuipc->mode = fakeos::PeerMode::NoAnswer;
            break;
        default:
            break;
        }
    };
    rig.run();
    EXPECT_EQ(okSeen, 6);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

// ---- the reset ----------------------------------------------------------------------------

namespace {

// What a run shows from outside: the pass exchanges' writes, the commands posted and the
// statuses reported.
struct RunSeen {
    std::vector<std::vector<Seen>> writes;
    Commands commands;
    Statuses statuses;
};

// A run that leaves something in every part of a mode's state: a connection that ends when
// the ready flag drops and is made again, an aircraft whose every field changes on every
// pass, a command on every pass (the selectors' among them), and every input moving.
template <class Mode> RunSeen busyRun() {
    using R = Rig<Mode>;
    R rig;
    rig.startEverything();
    // Up twice for every step down: the 737's own selector ends at its top.
    const std::int16_t commands[] = {1298, 637, 1234, -1, 1298, 1297, 636};
    const std::uint32_t inputs[] = {0x9428, 0x942E, 0x942F, 0x9470, 0x9491, 0x9496,
                                    0x94F0, 0x94F3, 0x94F4, 0x94F7, 0x94F8, 0x94FB};
    rig.onPassExchange = [&](int count) {
        const std::uint32_t size = R::mode().sdkArea.mappedSize;
        for (std::uint32_t offset = 0; offset + 4 <= size; offset += 4)
            rig.setSdkS32(offset, static_cast<std::int32_t>((offset / 4 + count) % 13));
        rig.fsuipc->setS16(COMMAND_OFFSET, commands[count % std::size(commands)]);
        for (std::uint32_t offset : inputs)
            rig.fsuipc->setU8(offset, static_cast<std::uint8_t>(rig.fsuipc->u8(offset) + count));
        if (count == 12) rig.setReady(0);
        if (count == 30) requestStop(R::connector());
    };
    rig.onRetryWait = [&](int) { rig.setReady(1); };
    rig.run();
    return {rig.passWrites(), rig.commands(), rig.statusMessages()};
}

} // namespace

// The first run starts from the program's start (ctest runs each test in a process of its
// own); the second from the reset that follows the first. Whatever the reset missed makes
// the second differ.
TYPED_TEST(ConnectorLoop, AResetLeavesNothingOfABusyRun) {
    const RunSeen first = busyRun<TypeParam>();
    ASSERT_EQ(first.statuses.size(), 3u); // ok, ready flag lost, ok again
    ASSERT_FALSE(first.commands.empty());
    const RunSeen second = busyRun<TypeParam>();
    EXPECT_EQ(second.writes, first.writes);
    EXPECT_EQ(second.commands, first.commands);
    EXPECT_EQ(second.statuses, first.statuses);
}
