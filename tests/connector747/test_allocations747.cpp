// Nothing is allocated in the 747 connector's passes: thousands of passes with every field
// changing and commands arriving, under a counter of the program's allocations. The fake
// FSUIPC's own bookkeeping is left out by serving the exchanges through a relay window that
// pauses the count while the peer works.

#include "loop747_rig.h"

#include "connector/status.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

fakeos::FakeFsuipc* relayedPeer = nullptr;

// Found first by class, so the client talks to it; it hands each exchange to the peer.
os::LResult relay(std::uint32_t message, os::WParam first, os::LParam second) {
    const allocations::PauseCounting pause;
    os::LResult reply = 0;
    std::uint32_t lastError = 0;
    os::sendMessageTimeout(relayedPeer->window(), message, first, second, 2000, reply, lastError);
    return reply;
}

TEST(Allocations747, CounterSeesAnAllocation) {
    allocations::startCounting();
    void* p = ::operator new(16);
    const std::uint64_t seen = allocations::stopCounting();
    ::operator delete(p);
    EXPECT_EQ(seen, 1u);
}

TEST(Allocations747, ThousandsOfChangingPassesAllocateNothing) {
    support747::freshProcess();
    fakeos::createWindow("UIPCMAIN", relay);
    auto peer = std::make_unique<fakeos::FakeFsuipc>();
    relayedPeer = peer.get();
    // The simulator's window is found, then closes: commands take the whole path to the
    // send, which then finds no window.
    os::Window sim = fakeos::createWindow("FS98MAIN", nullptr);
    std::uint8_t* sdk = fakeos::createArea("iFly744_SDK_FileMappingObject", 3769);
    std::uint8_t* sdk2 = fakeos::createArea("iFly744_SDK2_FileMappingObject", 10157);
    const std::int32_t one = 1;
    std::memcpy(sdk2 + 0x27A8, &one, 4);
    connector747State.status = connect747();
    ASSERT_EQ(connector747State.status, STATUS_INTERFACE_OK);
    fakeos::destroyWindow(sim);

    constexpr int PASSES = 5000;
    int commands = 0;
    const std::size_t exchangesBefore = peer->log.size();
    // From zero, counting only while the passes run.
    allocations::startCounting();
    allocations::setCounting(false);
    for (int i = 0; i < PASSES; ++i) {
        std::memset(sdk, i & 0xFF, 3768);
        std::memset(sdk2, (i * 7) & 0xFF, 0x27A8);
        if (i % 3 == 0) {
            peer->setS16(0x9400, static_cast<std::int16_t>(i));
            ++commands;
        }
        allocations::setCounting(true);
        connectorPass(connector747State, connector747Mode);
        allocations::setCounting(false);
        ASSERT_EQ(connector747State.status, STATUS_INTERFACE_OK);
    }
    EXPECT_EQ(allocations::counted(), 0u);
    EXPECT_EQ(peer->log.size() - exchangesBefore, std::size_t(PASSES + commands));
    EXPECT_EQ(peer->u16(0x9400), 0xFFFF);

    disconnect747();
    peer.reset();
    fakeos::reset();
}

} // namespace
