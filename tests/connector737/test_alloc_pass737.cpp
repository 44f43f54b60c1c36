// Nothing is allocated after start-up: thousands of 737 passes, with every published value,
// the command offset and every input changing on every pass, under a counter of the
// program's allocations.
//
// The FSUIPC peer here is a minimal one of this test's own, which stops the counter while
// it works: the fake OS's FakeFsuipc keeps a log of every exchange, which allocates.
#include "loop737_rig.h"

#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int PASSES = 3000;
constexpr int WARM_UP_PASSES = 5;

// The peer: an offset table, and the aircraft and hardware that change it all every pass.
struct Peer {
    std::uint8_t table[0x10000] = {};
    int exchanges = 0;
    int passes = 0;        // exchanges that carried the reads
    int fullPasses = 0;    // of those, passes that wrote all 145 offsets
    std::size_t posts = 0; // SDK commands posted
    std::uint8_t* sdk = nullptr;
    std::uint8_t* sdk2 = nullptr;
};
Peer peer;

void store(std::uint8_t* at, std::uint32_t v) {
    std::memcpy(at, &v, 4);
}
std::uint32_t load(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Two aircraft states that differ in every field: every S32 digit, flag or value, and every
// F64 (read at any offset) differs between them.
void fillSdk(int phase) {
    for (std::uint32_t at = 0; at + 4 <= SDK737_AREA.mappedSize; at += 4)
        store(peer.sdk + at, phase == 0 ? 1u : 2u);
    for (std::uint32_t at = 0; at + 4 <= READY_FLAG_737; at += 4)
        store(peer.sdk2 + at, phase == 0 ? 1u : 2u);
    store(peer.sdk2 + READY_FLAG_737, 1);
}

void changeEverything() {
    fillSdk(peer.passes % 2);
    // Hardware: a new command, and every input counter a detent further.
    const std::int16_t command = 1234;
    std::memcpy(peer.table + 0x9400, &command, 2);
    for (std::uint32_t o : {0x9428u, 0x942Eu, 0x942Fu, 0x9470u})
        ++peer.table[o];
    for (std::uint32_t o = 0x94F0; o <= 0x94FB; ++o)
        ++peer.table[o];
    for (std::uint32_t o = 0x9491; o <= 0x9496; ++o)
        ++peer.table[o];
}

os::LResult serve(std::uint32_t, os::WParam, os::LParam) {
    allocations::setCounting(false); // the peer's work is not the program's
    ++peer.exchanges;
    std::uint8_t* buffer = fsuipcClient.bufferStart;
    std::uint32_t at = 0;
    int writes = 0;
    bool reads = false;
    while (at + 4 <= REQUEST_BUFFER_SIZE) {
        const std::uint32_t id = load(buffer + at);
        if (id != RECORD_WRITE && id != RECORD_READ) break;
        const std::uint32_t offset = load(buffer + at + 4);
        const std::uint32_t size = load(buffer + at + 8);
        const std::uint32_t header = id == RECORD_WRITE ? WRITE_HEADER_BYTES : READ_HEADER_BYTES;
        const bool ownWords = offset >= 0x3304 && offset < 0x330C;
        if (id == RECORD_WRITE) {
            if (!ownWords) std::memcpy(peer.table + offset, buffer + at + header, size);
            if (offset != 0x9400) ++writes;
        } else {
            std::memcpy(buffer + at + header, peer.table + offset, size);
            // The inputs are read by the pass's exchange only (the write-back reads 0x9400).
            reads = reads || offset == 0x9428;
        }
        at += header + size;
    }
    if (reads) {
        ++peer.passes;
        if (writes == 145) ++peer.fullPasses;
        if (peer.passes == WARM_UP_PASSES + PASSES) requestStop(connector737State);
    }
    // The next pass finds everything changed.
    changeEverything();
    // The fake OS keeps every posted message; emptying the list keeps its room.
    peer.posts += fakeos::posted().size();
    fakeos::clearPosted();
    allocations::setCounting(peer.passes >= WARM_UP_PASSES &&
                             peer.passes < WARM_UP_PASSES + PASSES);
    return 1;
}

} // namespace

TEST(AllocPass737, ThousandsOfPassesWithEverythingChangingAllocateNothing) {
    rig737::Rig rig;
    rig.createAircraft();
    rig.createSimWindow();
    peer.sdk = rig.sdk;
    peer.sdk2 = rig.sdk2;
    store(peer.table + 0x3304, 0x19980005);
    store(peer.table + 0x3308, 0xFADE0004);
    fakeos::createWindow("UIPCMAIN", serve);

    rig.run();
    allocations::setCounting(false);

    EXPECT_EQ(allocations::counted(), 0u);
    EXPECT_EQ(peer.passes, WARM_UP_PASSES + PASSES);
    // Every pass wrote the whole map and made two exchanges; the first one, after the
    // handshake, came with the resync.
    EXPECT_EQ(peer.fullPasses, peer.passes);
    EXPECT_EQ(peer.exchanges, 1 + 2 * peer.passes);
    EXPECT_EQ(rig.statusMessages().size(), 1u);
    // The command and the inputs: 34 posts on every pass after the first.
    EXPECT_GE(peer.posts, static_cast<std::size_t>(34 * PASSES));
    exitCleanup737();
}
