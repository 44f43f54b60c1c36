// The 737 connector's loop where it differs from the 747's: the encoders and direct values
// across connections, a failed write-back of a command, and the closing exchange of every
// pass. What both modes share is tested once for both (tests/connector/test_loop.cpp).
#include "loop737_rig.h"

#include <gtest/gtest.h>

using rig737::reported;
using rig737::Rig;

namespace {

using Posts = looprig::Commands;
using Statuses = looprig::Statuses;

} // namespace

// ---- encoders across connections --------------------------------------------------------

TEST(Loop737, DetentsTurnedWhileTheSimulatorWindowIsGoneArePostedOnceItIsBack) {
    Rig rig;
    rig.startEverything();
    rig.fsuipc->setS16(0x9400, -1);
    const os::Window first = rig.simWindow;
    os::Window later = nullptr;
    rig.onServe = [&](std::uint8_t*) {
        const std::size_t exchanges = rig.fsuipc->log.size();
        if (exchanges == 5) {
            // FSUIPC and the aircraft stay; the simulator's window goes, and the first post
            // after it finds it gone (the first detent is lost with it).
            fakeos::destroyWindow(first);
            rig.fsuipc->setU8(0x94F8, 1);
        }
        if (exchanges == 10) rig.fsuipc->setU8(0x94F8, 3); // two more: they wait
        if (exchanges == 20) later = rig.createSimWindow();
        if (exchanges == 30) requestStop(connector737State);
    };
    rig.run();
    EXPECT_EQ(rig.commandsTo(later), (Posts{{628, 0}, {628, 0}}));
    EXPECT_EQ(rig.commands(), (Posts{{628, 0}, {628, 0}}));
    EXPECT_EQ(rig.statusMessages(), (Statuses{reported(STATUS_INTERFACE_OK)}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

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
    EXPECT_EQ(rig.commands(), (Posts{{1296, 2}, {1267, 7}, {668, 0}}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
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
    const Posts all = rig.commands();
    ASSERT_GE(all.size(), postsAtSecondConnect);
    // The first connection: the direct value, and the value encoder from its display (0).
    EXPECT_EQ(Posts(all.begin(), all.begin() + postsAtSecondConnect),
              (Posts{{1299, 3}, {1232, 100}}));
    // The second: command 0 and the direct value back at 0, as the fresh table holds them,
    // then one command per detent; the value encoder's hold ended with the connection.
    EXPECT_EQ(Posts(all.begin() + postsAtSecondConnect, all.end()),
              (Posts{{0, 0}, {1299, 0}, {628, 0}, {1232, 100}}));
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

// ---- failed exchanges -------------------------------------------------------------------

TEST(Loop737, AFailedWriteBackEndsTheConnectionAndTheReconnectConsumesTheCommandUnrun) {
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
    // FSUIPC never got the -1, so the first pass of the new connection read 1234 again: the
    // same press, written back without running it a second time.
    EXPECT_EQ(rig.commands(), (Posts{{1234, 0}}));
    EXPECT_EQ(rig.fsuipc->s16(0x9400), -1);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}

TEST(Loop737, ThePassWithNothingLeftToSendIsNoFailure) {
    // Every good pass ends with an exchange that finds nothing queued.
    Rig rig;
    rig.startEverything();
    rig.stopAfterExchanges(200);
    rig.run();
    EXPECT_EQ(connector737State.resultCode, IPC_NOTHING_QUEUED);
    EXPECT_EQ(rig.statusMessages().size(), 1u);
    rig.expectExitedAndReleasable(WM_INTERFACE_OK);
}
