// The 737 connection loop: what each connect attempt reports and holds, the 5 s rhythm,
// the ready flag, the simulator window, failed exchanges, the exit in every state and
// the absence of leaks across reconnections.
#include "loop737_rig.h"

#include <gtest/gtest.h>

#include <string>

using rig737::reported;
using rig737::Rig;

namespace {

using Posts = std::vector<std::pair<std::int64_t, std::int64_t>>;
using Statuses = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// What the connector holds besides its connection: its two events.
constexpr int EVENTS = 2;
// clang-format off
constexpr fakeos::LiveCounts HOLDS_NOTHING     {EVENTS,         0, 0};
constexpr fakeos::LiveCounts HOLDS_FSUIPC      {EVENTS + 1,     1, 1}; // buffer mapping, view, atom
constexpr fakeos::LiveCounts HOLDS_FSUIPC_SDK  {EVENTS + 1 + 1, 2, 1}; // plus the SDK mapping and view
constexpr fakeos::LiveCounts HOLDS_EVERYTHING  {EVENTS + 1 + 2, 3, 1}; // plus both areas
constexpr fakeos::LiveCounts RELEASED          {0,              0, 0};
// clang-format on

std::string describe(const fakeos::LiveCounts& c) {
    return "{handles " + std::to_string(c.handles) + ", views " + std::to_string(c.views) +
           ", atoms " + std::to_string(c.atoms) + "}";
}

void expectExitedAndReleasable(Rig& rig, std::uint32_t lastStatus) {
    ASSERT_FALSE(rig.reports.empty());
    EXPECT_EQ(rig.reports.back().message, WM_CONNECTOR_EXIT);
    EXPECT_EQ(rig.reports.back().first, lastStatus);
    exitCleanup737();
    EXPECT_EQ(fakeos::live(), RELEASED) << describe(fakeos::live());
    EXPECT_FALSE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

} // namespace

// ---- one connect attempt ----------------------------------------------------------------

TEST(Loop737, EachConnectOutcomeIsReportedWithWhatStaysHeld) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        std::int32_t status;
        fakeos::LiveCounts held;
    };
    const Case cases[] = {
        {"simulator not running", [](Rig&) {}, STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"FSUIPC fails the handshake",
         [](Rig& r) { r.startFsuipc().mode = fakeos::PeerMode::HandshakeZeros; },
         STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"FSUIPC buffer cannot be created",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().createMapping = true;
         },
         STATUS_FSUIPC_NOT_OK, HOLDS_NOTHING},
        {"aircraft not loaded", [](Rig& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK,
         HOLDS_FSUIPC},
        {"only the SDK area missing",
         [](Rig& r) {
             r.startFsuipc();
             r.createSdk2();
         },
         STATUS_IFLY_SDK_NOT_OK, HOLDS_FSUIPC},
        {"SDK view cannot be mapped",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().mapViewFailAfter = 1; // the request buffer's view only
         },
         STATUS_IFLY_SDK_NOT_OK, HOLDS_FSUIPC},
        {"only the SDK2 area missing",
         [](Rig& r) {
             r.startFsuipc();
             r.createSdk();
         },
         STATUS_IFLY_CDU_SDK_NOT_OK, HOLDS_FSUIPC_SDK},
        {"SDK2 view cannot be mapped",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft();
             fakeos::failures().mapViewFailAfter = 2; // buffer and SDK views only
         },
         STATUS_IFLY_CDU_SDK_NOT_OK, HOLDS_FSUIPC},
        {"ready flag 0",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft(0);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"ready flag 2",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft(2);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"ready flag -1",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft(-1);
         },
         STATUS_IFLY_NOT_OK, HOLDS_EVERYTHING},
        {"everything ready", [](Rig& r) { r.startEverything(); }, STATUS_INTERFACE_OK,
         HOLDS_EVERYTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setUp(rig);
        rig.stopAfterReports(1);
        EXPECT_EQ(rig.run(), 0u);
        ASSERT_EQ(rig.reports.size(), 2u);
        EXPECT_EQ(std::make_pair(rig.reports[0].message, rig.reports[0].first), reported(c.status));
        EXPECT_EQ(rig.reports[0].held, c.held) << describe(rig.reports[0].held);
        expectExitedAndReleasable(rig, rig.reports[0].first);
    }
}

// ---- the rhythm of failed attempts ------------------------------------------------------

TEST(Loop737, FailedAttemptsAreReportedEveryFiveSecondsPlusTheAttempt) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        std::int32_t status;
        std::uint64_t attemptMs; // what one failed connect costs on the clock
    };
    const Case cases[] = {
        {"simulator not running", [](Rig&) {}, STATUS_FSUIPC_NOT_OK, 0},
        {"aircraft not loaded", [](Rig& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK,
         100}, // one handshake exchange and its 100 ms wait
        {"FSUIPC answering zeros",
         [](Rig& r) { r.startFsuipc().mode = fakeos::PeerMode::HandshakeZeros; },
         STATUS_FSUIPC_NOT_OK, 500}, // five handshake attempts
        {"aircraft not ready",
         [](Rig& r) {
             r.startFsuipc();
             r.createAircraft(0);
         },
         STATUS_IFLY_NOT_OK, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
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
        expectExitedAndReleasable(rig, rig.reports[3].first);
    }
}

TEST(Loop737, EveryAttemptOpensAFreshFsuipcLinkAndTheDisconnectClosesIt) {
    Rig rig;
    rig.startFsuipc();
    rig.stopAfterReports(3);
    rig.run();
    // Three opens, each a new request buffer, each closed again before the next attempt.
    EXPECT_EQ(fsuipcClient.openCounter, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.reports[i].held, HOLDS_FSUIPC);
    expectExitedAndReleasable(rig, STATUS_IFLY_SDK_NOT_OK);
}

// ---- the ready flag ---------------------------------------------------------------------

TEST(Loop737, ReadyFlagZeroThenOneReportsOkOnceAndThenNothingWhilePassesRun) {
    Rig rig;
    rig.startFsuipc();
    rig.createAircraft(0);
    rig.createSimWindow();
    std::size_t exchangesAtOk = 0;
    rig.onReport = [&](const rig737::Report& r) {
        if (rig.reports.size() == 2) rig.setReady(1);
        if (r.message == WM_INTERFACE_OK) exchangesAtOk = rig.fsuipc->log.size();
    };
    rig.onServe = [&](std::uint8_t*) {
        if (exchangesAtOk != 0 && rig.fsuipc->log.size() >= exchangesAtOk + 50)
            requestStop(connector737State);
    };
    rig.run();
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        reported(STATUS_IFLY_NOT_OK), reported(STATUS_IFLY_NOT_OK), reported(STATUS_INTERFACE_OK)};
    EXPECT_EQ(rig.statusMessages(), expected);
    EXPECT_EQ(rig.reports[2].time, 100u + 2 * (5000u + 100u));
    // 50 passes after the OK took no virtual time: no waits between passes.
    EXPECT_EQ(rig.reports.back().time, rig.reports[2].time);
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, ReadyFlagFallingDuringAConnectionEndsItAndRebuildsItAfterFiveSeconds) {
    Rig rig;
    rig.startEverything();
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 10) rig.setReady(0);
    };
    rig.onReport = [&](const rig737::Report&) {
        if (rig.reports.size() == 2) rig.setReady(1);
        if (rig.reports.size() == 3) requestStop(connector737State);
    };
    rig.run();
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        reported(STATUS_INTERFACE_OK), reported(STATUS_IFLY_NOT_OK), reported(STATUS_INTERFACE_OK)};
    EXPECT_EQ(rig.statusMessages(), expected);
    // The pass noticed it on the next copy; the new connect came 5 s plus a handshake later.
    EXPECT_EQ(rig.reports[2].time - rig.reports[1].time, 5000u + 100u);
    EXPECT_EQ(rig.reports[2].held, rig.reports[0].held);
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

// ---- the simulator window ---------------------------------------------------------------

TEST(Loop737, SimulatorWindowMissingAtFirstIsFoundByALaterConnect) {
    Rig rig;
    rig.startFsuipc();
    rig.createAircraft();
    rig.fsuipc->setS16(0x9400, 1234);
    int connects = 0;
    rig.onReport = [&](const rig737::Report& r) {
        if (r.message == WM_INTERFACE_OK && ++connects == 2) rig.fsuipc->setS16(0x9400, 1234);
        if (r.message == WM_INTERFACE_NOT_OK) {
            rig.createSimWindow();
            rig.setReady(1);
        }
    };
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 10) {
            // The first connection consumed its command without a window to post to.
            EXPECT_EQ(connector737State.simLink.simWindow, nullptr);
            EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
            rig.setReady(0);
        }
        if (connects == 2 && rig.fsuipc->log.size() >= 30) requestStop(connector737State);
    };
    rig.run();
    ASSERT_EQ(connects, 2);
    EXPECT_EQ(connector737State.simLink.simWindow, rig.simWindow);
    EXPECT_EQ(connector737State.simLink.commandMessage,
              fakeos::registeredMessage("iFly737NG_MSG_SDK"));
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{1234, 0}};
    EXPECT_EQ(rig.posts(), expected);
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, AReconnectKeepsALiveSimulatorWindowAndLooksUpOneThatIsGone) {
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
        Rig rig;
        rig.startEverything();
        const os::Window first = rig.simWindow;
        os::Window second = nullptr;
        rig.onReport = [&](const rig737::Report& r) {
            if (r.message == WM_INTERFACE_NOT_OK) {
                if (c.destroyFirst) fakeos::destroyWindow(first);
                second = rig.createSimWindow(); // a window of the class that came later
                rig.setReady(1);
            }
            if (rig.reports.size() == 3) requestStop(connector737State);
        };
        rig.onServe = [&](std::uint8_t*) {
            if (rig.fsuipc->log.size() == 5) rig.setReady(0);
        };
        rig.run();
        EXPECT_EQ(connector737State.simLink.simWindow, c.keepsFirst ? first : second);
        EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), c.searches);
        expectExitedAndReleasable(rig, WM_INTERFACE_OK);
    }
}

TEST(Loop737, AReplacedSimulatorWindowGetsTheNextCommandAndDetentOnceWithoutAReconnect) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    os::Window second = nullptr;
    os::Window third = nullptr;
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
            rig.fsuipc->setU8(0x94F8, 1);
        }
        if (exchanges == 30) requestStop(connector737State);
    };
    rig.run();
    // The connect step searched once; the passes while the window lived did not.
    EXPECT_EQ(searchesBeforeReplacing, 1);
    EXPECT_EQ(rig.postsTo(second), (Posts{{1234, 0}}));
    EXPECT_EQ(rig.postsTo(third), (Posts{{628, 0}}));
    EXPECT_EQ(fakeos::posted().size(), 2u);
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 3); // one per failed post
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
    EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, AfterTheWholeSimulatorRestartedTheNextCommandAndDetentReachItsNewWindowOnce) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    int connects = 0;
    std::size_t served = 0; // by either FSUIPC
    std::size_t servedAtSecondConnect = 0;
    rig.onReport = [&](const rig737::Report& r) {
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
            fakeos::closeArea(SDK737_AREA.name);
            fakeos::closeArea(SDK737_2_AREA.name);
            fakeos::destroyWindow(first);
        }
        if (connects == 2 && served == servedAtSecondConnect + 5) {
            rig.fsuipc->setS16(0x9400, 1234);
            rig.fsuipc->setU8(0x94F8, 1);
        }
        if (connects == 2 && served == servedAtSecondConnect + 10) requestStop(connector737State);
    };
    rig.run();
    ASSERT_EQ(connects, 2);
    EXPECT_EQ(connector737State.simLink.simWindow, rig.simWindow);
    // The fresh table's 0x9400 held 0: command 0 first, as on any first pass.
    EXPECT_EQ(rig.posts(), (Posts{{0, 0}, {1234, 0}, {628, 0}}));
    EXPECT_EQ(fakeos::posted().size(), 3u);
    EXPECT_EQ(rig.statusMessages(),
              (Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_FSUIPC_NOT_OK),
                        reported(STATUS_INTERFACE_OK)}));
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

// ---- encoders across connections --------------------------------------------------------

TEST(Loop737, AtStartEncoderCountersPostNothingAndDirectValuesArePosted) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    rig.fsuipc->setU8(0x94FB, 37);
    rig.fsuipc->setU8(0x9491, 200);
    rig.fsuipc->setU8(0x94F0, 90);
    rig.fsuipc->setU8(0x942F, 2);
    rig.fsuipc->setU8(0x9428, 7);
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 5) rig.fsuipc->setU8(0x94FB, 38);
        if (rig.fsuipc->log.size() == 10) requestStop(connector737State);
    };
    rig.run();
    EXPECT_EQ(rig.posts(), (Posts{{1296, 2}, {1267, 7}, {668, 0}}));
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, AfterFsuipcRestartsWithZerosTheEncodersPostNothingUntilTheNextDetent) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    rig.fsuipc->setU8(0x94F8, 200);
    rig.fsuipc->setU8(0x9470, 200);
    rig.fsuipc->setU8(0x942E, 3);
    int connects = 0;
    std::size_t postsAtSecondConnect = 0;
    rig.onReport = [&](const rig737::Report& r) {
        if (r.message == WM_INTERFACE_OK) {
            if (++connects == 2) postsAtSecondConnect = fakeos::posted().size();
        }
        if (r.message != WM_INTERFACE_NOT_OK) return;
        rig.fsuipc.reset();
        rig.startFsuipc(); // every byte 0, the command offset too
    };
    rig.onServe = [&](std::uint8_t*) {
        const std::size_t exchanges = rig.fsuipc->log.size();
        if (connects == 1 && exchanges == 3) rig.fsuipc->setU8(0x94F0, 1); // takes a base, holds
        if (connects == 1 && exchanges == 5) rig.fsuipc->vanish();
        if (connects == 2 && exchanges == 5) {
            rig.fsuipc->setU8(0x94F8, 1);
            rig.fsuipc->setU8(0x94F0, 1);
        }
        if (connects == 2 && exchanges == 8) requestStop(connector737State);
    };
    rig.run();
    ASSERT_EQ(connects, 2);
    const Posts all = rig.posts();
    ASSERT_GE(all.size(), postsAtSecondConnect);
    // The first connection: the direct value, and the value encoder from its display (0).
    EXPECT_EQ(Posts(all.begin(), all.begin() + postsAtSecondConnect),
              (Posts{{1299, 3}, {1232, 100}}));
    // The second: command 0 and the direct value back at 0, as the fresh table holds them,
    // then one command per detent; the value encoder's hold ended with the connection.
    EXPECT_EQ(Posts(all.begin() + postsAtSecondConnect, all.end()),
              (Posts{{0, 0}, {1299, 0}, {628, 0}, {1232, 100}}));
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

// ---- failed exchanges -------------------------------------------------------------------

TEST(Loop737, AFailedExchangeEndsTheConnectionAndTheLoopReconnects) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> breakPeer;  // during a connection
        std::function<void(Rig&)> repairPeer; // on the report of its first failed connect
        std::vector<std::int32_t> statuses;   // the status messages, in order
        std::uint64_t failedPassMs;           // clock between break and its report
    };
    const std::int32_t ok = STATUS_INTERFACE_OK;
    const Case cases[] = {
        {"FSUIPC replies 0",
         [](Rig& r) { r.fsuipc->mode = fakeos::PeerMode::ReplyZero; },
         [](Rig& r) { r.fsuipc->mode = fakeos::PeerMode::Serve; },
         {ok, STATUS_FSUIPC_NOT_OK, STATUS_FSUIPC_NOT_OK, ok},
         0},
        {"FSUIPC stops answering",
         [](Rig& r) { r.fsuipc->mode = fakeos::PeerMode::NoAnswer; },
         [](Rig& r) { r.fsuipc->mode = fakeos::PeerMode::Serve; },
         {ok, STATUS_FSUIPC_NOT_OK, STATUS_FSUIPC_NOT_OK, ok},
         9 * (2000 + 100)},
        {"FSUIPC's window vanishes",
         [](Rig& r) { r.fsuipc->vanish(); },
         [](Rig& r) {
             r.fsuipc.reset();
             r.startFsuipc();
         },
         {ok, STATUS_FSUIPC_NOT_OK, STATUS_FSUIPC_NOT_OK, ok},
         9 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.startEverything();
        std::uint64_t brokenAt = 0;
        bool broken = false;
        rig.onServe = [&](std::uint8_t*) {
            if (!broken && rig.fsuipc->log.size() == 6) {
                broken = true;
                brokenAt = fakeos::now();
                c.breakPeer(rig);
            }
        };
        rig.onReport = [&](const rig737::Report&) {
            if (rig.reports.size() == 3) c.repairPeer(rig);
            if (rig.reports.size() == c.statuses.size()) requestStop(connector737State);
        };
        rig.run();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        for (std::int32_t s : c.statuses)
            expected.push_back(reported(s));
        EXPECT_EQ(rig.statusMessages(), expected);
        ASSERT_GE(rig.reports.size(), 2u);
        EXPECT_EQ(rig.reports[1].time - brokenAt, c.failedPassMs);
        // The new connection holds what the first one held: nothing leaked in between.
        EXPECT_EQ(rig.reports.back().held, HOLDS_EVERYTHING);
        expectExitedAndReleasable(rig, WM_INTERFACE_OK);
    }
}

TEST(Loop737, AFailedWriteBackEndsTheConnectionAndTheCommandRunsAgainAfterTheReconnect) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    bool failed = false;
    rig.onServe = [&](std::uint8_t*) {
        const std::size_t exchanges = rig.fsuipc->log.size();
        if (exchanges == 5) rig.fsuipc->setS16(0x9400, 1234);
        // Exchange 6 read the command; FSUIPC fails the next one, its write-back.
        if (exchanges == 6 && !failed) {
            failed = true;
            rig.fsuipc->mode = fakeos::PeerMode::ReplyZero;
        }
    };
    rig.onReport = [&](const rig737::Report& r) {
        if (r.message == WM_INTERFACE_NOT_OK) rig.fsuipc->mode = fakeos::PeerMode::Serve;
        if (rig.reports.size() == 3) rig.stopAfterExchanges(rig.fsuipc->log.size() + 5);
    };
    rig.run();
    EXPECT_EQ(rig.statusMessages(),
              (Statuses{reported(STATUS_INTERFACE_OK), reported(STATUS_FSUIPC_NOT_OK),
                        reported(STATUS_INTERFACE_OK)}));
    // FSUIPC never got the -1, so the first pass of the new connection read 1234 again.
    EXPECT_EQ(rig.posts(), (Posts{{1234, 0}, {1234, 0}}));
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, ThePassWithNothingLeftToSendIsNoFailure) {
    // Every good pass ends with an exchange that finds nothing queued.
    Rig rig;
    rig.startEverything();
    rig.stopAfterExchanges(200);
    rig.run();
    EXPECT_EQ(connector737State.resultCode, IPC_NOTHING_QUEUED);
    EXPECT_EQ(rig.statusMessages().size(), 1u);
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

// ---- a view absent at the start of a pass -----------------------------------------------

TEST(Loop737, APassWithoutItsViewsReportsWhichIsMissing) {
    struct Case {
        const char* name;
        bool dropSdk;
        bool dropSdk2;
        std::int32_t status;
    };
    const Case cases[] = {
        {"SDK view absent", true, false, STATUS_IFLY_SDK_NOT_OK},
        {"SDK2 view absent", false, true, STATUS_IFLY_CDU_SDK_NOT_OK},
        {"both absent", true, true, STATUS_IFLY_SDK_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.startEverything();
        ConnectorState& connector = connector737State;
        connector.status = connectorConnect(connector, connector737Mode);
        ASSERT_EQ(connector.status, STATUS_INTERFACE_OK);
        if (c.dropSdk) {
            os::unmapView(connector.sdk.view);
            connector.sdk.view = nullptr;
        }
        if (c.dropSdk2) {
            os::unmapView(connector.sdk2.view);
            connector.sdk2.view = nullptr;
        }
        connectorPass(connector, connector737Mode);
        EXPECT_EQ(connector.status, c.status);
        ASSERT_EQ(rig.reports.size(), 1u);
        EXPECT_EQ(std::make_pair(rig.reports[0].message, rig.reports[0].first), reported(c.status));
        // The pass ended before its steps: no exchange.
        EXPECT_TRUE(rig.fsuipc->log.size() == 1u); // the handshake only
        connectorDisconnect(connector);
        EXPECT_EQ(fakeos::live(), RELEASED);
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }
}

// ---- the exit ---------------------------------------------------------------------------

TEST(Loop737, AStopRequestedBeforeTheLoopStartsSticks) {
    struct Case {
        const char* name;
        void (*stop)();
    };
    const Case cases[] = {
        {"the exit-time clean-up ran first", [] { exitCleanup737(); }},
        {"a stop request", [] { requestStop(connector737State); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.startEverything();
        c.stop(); // the window closed just as the thread was being started
        EXPECT_EQ(rig.run(), 0u);
        // No connect, no pass, no wait: FSUIPC never heard of this connector.
        EXPECT_TRUE(rig.fsuipc->log.empty());
        EXPECT_EQ(fsuipcClient.openCounter, 0u);
        ASSERT_EQ(rig.reports.size(), 1u);
        EXPECT_EQ(rig.reports[0].message, WM_CONNECTOR_EXIT);
        EXPECT_EQ(connector737State.runFlag.load(), 0);
        EXPECT_EQ(fakeos::now(), 0u);
        // A clean-up now finds the loop gone and does not wait for it.
        exitCleanup737();
        EXPECT_EQ(fakeos::now(), 0u);
        EXPECT_EQ(fakeos::live(), RELEASED) << describe(fakeos::live());
    }
}

TEST(Loop737, ExitWhileConnectingLeavesRightAfterTheConnectStep) {
    Rig rig;
    rig.startEverything();
    rig.onWait = [](std::uint32_t) { requestStop(connector737State); }; // the handshake wait
    rig.run();
    // The connect finished and was reported; no pass followed.
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[0].message, WM_INTERFACE_OK);
    EXPECT_EQ(rig.fsuipc->log.size(), 1u);
    const std::uint64_t before = fakeos::now();
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
    EXPECT_EQ(fakeos::now(), before); // the loop had left: the clean-up did not wait
}

TEST(Loop737, ExitDuringTheFiveSecondWaitEndsTheLoopWithoutAnotherAttempt) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        std::int32_t status;
    };
    const Case cases[] = {
        {"simulator not running", [](Rig&) {}, STATUS_FSUIPC_NOT_OK},
        {"aircraft not loaded", [](Rig& r) { r.startFsuipc(); }, STATUS_IFLY_SDK_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setUp(rig);
        std::uint64_t waitEnded = 0;
        // The clean-up's stop request arrives while the loop waits for its next attempt.
        rig.onWait = [&](std::uint32_t ms) {
            if (ms != RETRY_WAIT_MS) return;
            requestStop(connector737State);
            waitEnded = fakeos::now();
        };
        rig.run();
        ASSERT_EQ(rig.reports.size(), 2u);
        EXPECT_EQ(rig.reports[0].first, static_cast<std::uint32_t>(c.status));
        // The woken loop left at once: no new connect, no further wait.
        EXPECT_EQ(rig.reports[1].time, waitEnded);
        EXPECT_LE(fsuipcClient.openCounter, 1u);
        expectExitedAndReleasable(rig, static_cast<std::uint32_t>(c.status));
    }
}

TEST(Loop737, AStopRequestedBeforeTheWaitSkipsItEntirely) {
    Rig rig;
    rig.startFsuipc();
    rig.stopAfterReports(1); // the request comes with the failed attempt's report
    rig.run();
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[1].time, rig.reports[0].time); // no 5000 ms
    EXPECT_EQ(fsuipcClient.openCounter, 1u);
    expectExitedAndReleasable(rig, STATUS_IFLY_SDK_NOT_OK);
}

TEST(Loop737, ExitWhileConnectedEndsAfterThePassAndReleasesEverything) {
    Rig rig;
    rig.startEverything();
    rig.stopAfterExchanges(25);
    rig.run();
    EXPECT_EQ(rig.fsuipc->log.size(), 25u);
    EXPECT_TRUE(fsuipcClient.isOpen()); // nothing is released before the clean-up
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}

TEST(Loop737, ExitWithTheMainWindowGoneStillEnds) {
    Rig rig;
    rig.startEverything();
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() == 3) {
            fakeos::destroyWindow(rig.reportWindow);
            requestStop(connector737State);
        }
    };
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.reports.size(), 1u); // the exit message reached no window
    exitCleanup737();
    EXPECT_EQ(fakeos::live(), RELEASED);
}

TEST(Loop737, ACleanUpThatFindsTheLoopStuckInAnExchangeReleasesNothing) {
    Rig rig;
    rig.startEverything();
    fakeos::LiveCounts afterCleanUp{};
    std::uint64_t cleanUpMs = 0;
    rig.onServe = [&](std::uint8_t*) {
        if (rig.fsuipc->log.size() != 4) return;
        // The user-interface thread's clean-up, while this exchange is still under way.
        const std::uint64_t start = fakeos::now();
        exitCleanup737();
        cleanUpMs = fakeos::now() - start;
        afterCleanUp = fakeos::live();
    };
    rig.run();
    EXPECT_EQ(cleanUpMs, EXIT_WAIT_MS);
    EXPECT_EQ(afterCleanUp, HOLDS_EVERYTHING) << describe(afterCleanUp);
    // The pass went on with its views and link, then the loop saw runFlag and left.
    EXPECT_EQ(connector737State.runFlag.load(), 0);
    EXPECT_EQ(rig.reports.back().message, WM_CONNECTOR_EXIT);
    EXPECT_TRUE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST(Loop737, ACleanUpOfAConnectorThatNeverStartedTouchesNothing) {
    Rig rig;
    rig.startFsuipc();
    std::uint32_t result = 0;
    ASSERT_TRUE(fsuipcClient.open(result)); // as if the other mode's connector held it
    const fakeos::LiveCounts before = fakeos::live();
    const std::uint64_t start = fakeos::now();
    connector737State.runFlag.store(CONNECTOR_RUN);
    exitCleanup737();
    EXPECT_EQ(connector737State.runFlag.load(), 0);
    EXPECT_TRUE(fsuipcClient.isOpen());
    EXPECT_EQ(fakeos::live(), before);
    EXPECT_EQ(fakeos::now(), start);
}

// ---- nothing leaks across reconnections -------------------------------------------------

TEST(Loop737, ReconnectingThroughEveryKindOfFailureLeaksNothing) {
    Rig rig;
    rig.startEverything();
    // Each OK connection is broken a different way; each failed connect is mended.
    int okSeen = 0;
    rig.onReport = [&](const rig737::Report& r) {
        if (r.message == WM_INTERFACE_OK) {
            ++okSeen;
            EXPECT_EQ(r.held, HOLDS_EVERYTHING) << "connection " << okSeen;
            if (okSeen == 6) requestStop(connector737State);
            return;
        }
        // Mend whatever the last break did.
        rig.fsuipc->mode = fakeos::PeerMode::Serve;
        rig.setReady(1);
        if (fakeos::mappingBytes(SDK737_AREA.name) == nullptr) rig.createSdk();
        if (fakeos::mappingBytes(SDK737_2_AREA.name) == nullptr) rig.createSdk2();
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
            fakeos::closeArea(SDK737_AREA.name);
            fakeos::closeArea(SDK737_2_AREA.name);
            rig.setReady(0);
            break;
        case 4:
            fakeos::closeArea(SDK737_2_AREA.name);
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
    expectExitedAndReleasable(rig, WM_INTERFACE_OK);
}
