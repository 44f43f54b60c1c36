// FsuipcClient against the fake FSUIPC peer: open and its handshake, the room tests, the
// exchange with its retries, the walk, and the peer changing the shared buffer under us.
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Copies the bytes because records follow each other without padding: a terminator can stand at an
// odd position such as 85, where a direct 32-bit access would be misaligned.
std::uint32_t bufferU32(const std::uint8_t* buffer, std::uint32_t at) {
    std::uint32_t v;
    std::memcpy(&v, buffer + at, sizeof v);
    return v;
}
void setBufferU32(std::uint8_t* buffer, std::uint32_t at, std::uint32_t v) {
    std::memcpy(buffer + at, &v, sizeof v);
}
void setBufferU64(std::uint8_t* buffer, std::uint32_t at, std::uint64_t v) {
    std::memcpy(buffer + at, &v, sizeof v);
}

// A source for queued writes, as large as the request buffer so that the big filler records can be
// taken from it.
const std::uint8_t zeros[REQUEST_BUFFER_SIZE] = {};

// Runs a real FsuipcClient against the fake OS and, where a test emplaces one, a fake peer. The
// client exists before SetUp, while the peer starts empty so that tests can also cover its
// absence. Calls that queue and send report through a bool and a result code; tests preset the
// code to 99 to prove that the call wrote it.
class Client : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeos::reset();
        // The process id becomes part of the shared names, as in FsasmLib:IPC:BEEF:1.
        fakeos::setProcessId(0xBEEF);
    }
    void TearDown() override {
        // The order matters: the client gives back its view, mapping and atom while the fake OS
        // still knows them, then the peer goes, and the reset comes last.
        client->close();
        peer.reset();
        fakeos::reset();
    }

    // A fresh machine, peer-less, and a fresh client: one case of a table.
    void restart() {
        // The old client must be closed before it is replaced, and the new one starts with its
        // open counter at 0. SetUp is virtual, so in a derived fixture this also runs the derived
        // setup: ScribblingPeer gets its peer, its open link and fresh guards again for each case.
        TearDown();
        client = std::make_unique<FsuipcClient>();
        SetUp();
    }

    // Needs a peer in place. The handshake leaves the clock at 100 ms, and the log is cleared so
    // that tests count just their own exchanges.
    void openGood() {
        std::uint32_t result = 99;
        ASSERT_TRUE(client->open(result));
        ASSERT_EQ(result, IPC_OK);
        peer->log.clear();
    }
    // Queues one write record so that exactly `used` bytes are in use.
    void fill(std::uint32_t used) {
        // An empty queue needs no record, and anything between 1 and 11 bytes cannot be made,
        // since a write header alone takes 12. For example, fill(0x7EEF) queues a write of 0x7EE3
        // data bytes.
        if (used == 0) return;
        ASSERT_GE(used, WRITE_HEADER_BYTES);
        std::uint32_t result = 99;
        ASSERT_TRUE(client->write(0x9000, used - WRITE_HEADER_BYTES, zeros, result));
        ASSERT_EQ(client->bytesUsed(), used);
    }
    // Checks both sides: the client's own fields and the fake OS's counts. The count of invalid
    // releases also catches anything released twice, which the live counts alone would not show.
    void expectNothingHeld() {
        EXPECT_FALSE(client->isOpen());
        EXPECT_EQ(client->bufferAtom, 0);
        EXPECT_EQ(client->bufferMapping, nullptr);
        EXPECT_EQ(fakeos::live(), fakeos::LiveCounts{});
        EXPECT_EQ(fakeos::invalidReleases(), 0);
    }

    std::unique_ptr<FsuipcClient> client = std::make_unique<FsuipcClient>();
    std::optional<fakeos::FakeFsuipc> peer;
};

// ---- open -------------------------------------------------------------------------------

TEST_F(Client, OpenMakesTheHandshakeInOneExchangeAndReleasesEverythingOnClose) {
    peer.emplace();
    std::uint32_t result = 99;
    ASSERT_TRUE(client->open(result));
    EXPECT_EQ(result, IPC_OK);
    // These are the two words the peer keeps at 0x3304 and 0x3308; open leaves them in the
    // client's fields.
    EXPECT_EQ(client->wordA, 0x19980005u);
    EXPECT_EQ(client->wordB, 0xFADE0004u);
    EXPECT_EQ(client->bytesUsed(), 0u);
    // The one exchange happens at time 0 and is followed by a wait of 100 ms, so even an open that
    // succeeds at once takes 100 ms.
    EXPECT_EQ(fakeos::now(), 100u);

    ASSERT_EQ(peer->log.size(), 1u);
    const fakeos::Exchange& handshake = peer->log[0];
    EXPECT_EQ(handshake.time, 0u);
    // read 0x3304 (20+4), read 0x3308 (20+4), write 0x330A (12+2), terminator (4)
    EXPECT_EQ(handshake.bytes, 66u);
    ASSERT_EQ(handshake.records.size(), 3u);
    EXPECT_EQ(handshake.records[0].id, 4u);
    EXPECT_EQ(handshake.records[0].offset, 0x3304u);
    EXPECT_EQ(handshake.records[0].size, 4u);
    // The record carries the address of the client's own field, so the handshake words are
    // ordinary reads whose destinations lie inside the client.
    EXPECT_EQ(handshake.records[0].destination, reinterpret_cast<std::uintptr_t>(&client->wordA));
    EXPECT_EQ(handshake.records[1].id, 4u);
    EXPECT_EQ(handshake.records[1].offset, 0x3308u);
    EXPECT_EQ(handshake.records[1].destination, reinterpret_cast<std::uintptr_t>(&client->wordB));
    EXPECT_EQ(handshake.records[2].id, 2u);
    EXPECT_EQ(handshake.records[2].offset, 0x330Au);
    EXPECT_EQ(handshake.records[2].data, (std::vector<std::uint8_t>{0xD2, 0x07}));

    // One mapping handle, one view and one atom are held while the link is open.
    EXPECT_EQ(fakeos::live(), (fakeos::LiveCounts{1, 1, 1}));
    client->close();
    expectNothingHeld();
    client->close(); // twice is harmless
    expectNothingHeld();
}

TEST_F(Client, OneReadAndOneWriteRoundTrip) {
    peer.emplace();
    openGood();
    peer->setS16(0x9400, 1234);
    std::int16_t command = 0;
    const std::int16_t idle = -1;
    std::uint32_t result = 99;
    // read and write queue records; process then sends them and fills the destinations. A
    // destination must therefore stay alive until process has returned.
    ASSERT_TRUE(client->read(0x9400, 2, &command, result));
    ASSERT_TRUE(client->write(0x9402, 2, &idle, result));
    ASSERT_TRUE(client->process(result));
    EXPECT_EQ(result, IPC_OK);
    EXPECT_EQ(command, 1234);
    EXPECT_EQ(peer->s16(0x9402), -1);
    EXPECT_EQ(client->bytesUsed(), 0u);
}

// Goes through the steps of open and makes each one fail. Whatever step fails, the client must
// have released what it had acquired up to then.
TEST_F(Client, OpenFailuresGiveTheirCodeAndHoldNothing) {
    enum class Setup {
        NoPeer,
        RegisterFails,
        AtomFails,
        MappingFails,
        NameExists,
        ViewFails,
        HandshakeZeros,
        ReplyZero,
        NoAnswerNoError,
        NoAnswerWithError
    };
    struct Case {
        const char* name;
        Setup setup;
        std::uint32_t code;
        // Stays 0 when open fails before it makes a name, as with a missing window or message.
        // From the atom step onwards the number counts as used, even though the open failed.
        std::uint32_t counterAfter; // open counter after the failed open
        // Five handshake exchanges with 100 ms each make 500. Nine unanswered tries of 2000 ms
        // plus a pause of 100 ms make 18900. A reply of 0 costs nothing, as it ends the open
        // without a retry.
        std::uint64_t elapsedMs;
    };
    // clang-format off
    const Case cases[] = {
        {"no UIPCMAIN window",        Setup::NoPeer,            IPC_NO_WINDOW,        0, 0},
        {"message not registered",    Setup::RegisterFails,     IPC_NO_MESSAGE,       0, 0},
        {"atom refused",              Setup::AtomFails,         IPC_NO_ATOM,          1, 0},
        {"mapping refused",           Setup::MappingFails,      IPC_NO_MAPPING,       1, 0},
        {"mapping name exists",       Setup::NameExists,        IPC_NO_MAPPING,       1, 0},
        {"view refused",              Setup::ViewFails,         IPC_NO_VIEW,          1, 0},
        {"handshake stays zero",      Setup::HandshakeZeros,    IPC_HANDSHAKE_FAILED, 1, 500},
        {"peer replies 0",            Setup::ReplyZero,         IPC_BAD_REPLY,        1, 0},
        {"no answer, no last error",  Setup::NoAnswerNoError,   IPC_TIMEOUT,          1, 9 * 2100},
        {"no answer, a last error",   Setup::NoAnswerWithError, IPC_SEND_FAILED,      1, 9 * 2100},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The peer is built before any switch is turned on, so the failure meets the client's open
        // and not the peer's construction.
        if (c.setup != Setup::NoPeer) peer.emplace();
        switch (c.setup) {
        case Setup::RegisterFails:
            fakeos::failures().registerMessage = true;
            break;
        case Setup::AtomFails:
            fakeos::failures().addGlobalAtom = true;
            break;
        case Setup::MappingFails:
            fakeos::failures().createMapping = true;
            break;
        case Setup::NameExists:
            // A fresh client with process id BEEF uses counter 1 for its first open, so this is
            // exactly the name it will ask for. Areas made by the test are not part of the live
            // counts, which is why nothing may be counted as held afterwards.
            fakeos::createArea("FsasmLib:IPC:BEEF:1", 0x8000);
            break;
        case Setup::ViewFails:
            fakeos::failures().mapView = true;
            break;
        case Setup::HandshakeZeros:
            peer->mode = fakeos::PeerMode::HandshakeZeros;
            break;
        case Setup::ReplyZero:
            peer->mode = fakeos::PeerMode::ReplyZero;
            break;
        case Setup::NoAnswerNoError:
            peer->mode = fakeos::PeerMode::NoAnswer;
            break;
        case Setup::NoAnswerWithError:
            peer->mode = fakeos::PeerMode::NoAnswer;
            // The last error is all that tells the two unanswered cases apart: 0 gives
            // IPC_TIMEOUT, and any value such as this one gives IPC_SEND_FAILED.
            fakeos::failures().postLastError = 1460;
            break;
        case Setup::NoPeer:
            break;
        }
        std::uint32_t result = 99;
        EXPECT_FALSE(client->open(result));
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(client->openCounter, c.counterAfter);
        EXPECT_EQ(fakeos::now(), c.elapsedMs);
        expectNothingHeld();
    }
}

// An open that finds its name taken does not try the next one itself. It fails, but the counter
// has moved on, so the following open asks for BEEF:2 and gets it.
TEST_F(Client, EveryOpenPastTheNameUsesANewCounterEvenAfterAnExistingName) {
    peer.emplace();
    fakeos::createArea("FsasmLib:IPC:BEEF:1", 0x8000);
    std::uint32_t result = 99;
    EXPECT_FALSE(client->open(result));
    EXPECT_EQ(result, IPC_NO_MAPPING);
    // The test's own area is untouched by the refused open.
    EXPECT_NE(fakeos::mappingBytes("FsasmLib:IPC:BEEF:1"), nullptr);

    ASSERT_TRUE(client->open(result));
    EXPECT_EQ(fakeos::atomName(client->bufferAtom), "FsasmLib:IPC:BEEF:2");
    EXPECT_EQ(fakeos::mappingBytes("FsasmLib:IPC:BEEF:2"), client->bufferStart);
    client->close();
    EXPECT_EQ(fakeos::mappingBytes("FsasmLib:IPC:BEEF:2"), nullptr);

    ASSERT_TRUE(client->open(result));
    EXPECT_EQ(fakeos::atomName(client->bufferAtom), "FsasmLib:IPC:BEEF:3");
    client->close();

    // Upper-case hexadecimal without leading zeros, for both numbers.
    fakeos::setProcessId(0x7);
    // The counter is raised before it is used, so 0xABCDEF0 appears in the name as ABCDEF1.
    client->openCounter = 0xABCDEF0;
    ASSERT_TRUE(client->open(result));
    EXPECT_EQ(fakeos::atomName(client->bufferAtom), "FsasmLib:IPC:7:ABCDEF1");
}

TEST_F(Client, OpenWhileOpenChangesNothingAndTheLinkStaysUsable) {
    peer.emplace();
    openGood();
    // A copy of the fields to compare with, since the refused open must leave them as they were.
    const FsuipcClient before = *client;
    std::uint32_t result = 99;
    EXPECT_FALSE(client->open(result));
    EXPECT_EQ(result, IPC_ALREADY_OPEN);
    EXPECT_EQ(client->bufferStart, before.bufferStart);
    EXPECT_EQ(client->bufferAtom, before.bufferAtom);
    EXPECT_EQ(client->openCounter, before.openCounter);
    EXPECT_EQ(client->wordA, before.wordA);
    // The refusal comes before any message is sent.
    EXPECT_TRUE(peer->log.empty());

    peer->setU8(0x9470, 42);
    std::uint8_t encoder = 0;
    ASSERT_TRUE(client->read(0x9470, 1, &encoder, result));
    ASSERT_TRUE(client->process(result));
    EXPECT_EQ(encoder, 42);
}

// Accepted are a first word of at least 0x19980005 and a second word whose upper half is 0xFADE;
// the lower half is ignored. The first comparison is unsigned: 0xFFFFFFFF passes, although it
// would be negative as a signed number.
TEST_F(Client, HandshakeTestsWordAAndTheHighHalfOfWordB) {
    struct Case {
        std::uint32_t wordA;
        std::uint32_t wordB;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {0x19980005, 0xFADE0004, true},
        {0x19980004, 0xFADE0004, false},
        {0x19980005, 0xFADF0004, false},
        {0xFFFFFFFF, 0xFADE0000, true},
        {0x19980006, 0xFADEFFFF, true},
        {0x19980005, 0x0ADE0004, false},
        {0x80000000, 0xFADD0004, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.wordA << " " << c.wordB);
        restart();
        peer.emplace();
        // Set from the test's side, the peer's own words do change, unlike through a client's
        // write.
        peer->set(0x3304, &c.wordA, 4);
        peer->set(0x3308, &c.wordB, 4);
        std::uint32_t result = 99;
        EXPECT_EQ(client->open(result), c.accepted);
        EXPECT_EQ(result, c.accepted ? IPC_OK : IPC_HANDSHAKE_FAILED);
        EXPECT_EQ(client->isOpen(), c.accepted);
        // Words that are wrong but not zero are final. The client retries just for words that are
        // still zero, so a refused handshake has also taken one exchange.
        EXPECT_EQ(peer->log.size(), 1u);
        client->close();
        expectNothingHeld();
    }
}

// A zero means the peer has not filled in its words yet, so the client asks again. With 4 zero
// answers the fifth exchange succeeds; with 5 the client has already given up.
TEST_F(Client, HandshakeRetriesWhileAWordIsZeroUpToFiveExchanges) {
    struct Case {
        int zeroExchanges; // exchanges answered with zeros before the real words
        bool accepted;
        std::size_t exchanges;
    };
    const Case cases[] = {{1, true, 2}, {2, true, 3}, {4, true, 5}, {5, false, 5}, {9, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zeroExchanges);
        restart();
        peer.emplace();
        peer->mode = fakeos::PeerMode::HandshakeZeros;
        int served = 0;
        peer->afterServe = [&](std::uint8_t*) {
            // This runs after an exchange has been served, so the new mode applies from the next
            // one.
            if (++served == c.zeroExchanges) peer->mode = fakeos::PeerMode::Serve;
        };
        std::uint32_t result = 99;
        EXPECT_EQ(client->open(result), c.accepted);
        EXPECT_EQ(result, c.accepted ? IPC_OK : IPC_HANDSHAKE_FAILED);
        ASSERT_EQ(peer->log.size(), c.exchanges);
        EXPECT_EQ(fakeos::now(), 100 * c.exchanges);
        for (std::size_t i = 0; i < c.exchanges; ++i) {
            // 100 ms apart; only the first announces the client with the write to 0x330A.
            EXPECT_EQ(peer->log[i].time, 100 * i);
            EXPECT_EQ(peer->log[i].records.size(), i == 0 ? 3u : 2u);
            // Without the 14 bytes of the write, two reads of 24 and the terminator of 4 remain:
            // 52.
            EXPECT_EQ(peer->log[i].bytes, i == 0 ? 66u : 52u);
        }
        client->close();
        expectNothingHeld();
    }
}

// The first word is good and the second stays zero. One good word is not enough to end the retries
// early, and the open fails after the fifth exchange.
TEST_F(Client, HandshakeWithOnlyOneWordNonZeroKeepsTrying) {
    peer.emplace();
    const std::uint32_t zero = 0;
    peer->set(0x3308, &zero, 4);
    std::uint32_t result = 99;
    EXPECT_FALSE(client->open(result));
    EXPECT_EQ(result, IPC_HANDSHAKE_FAILED);
    EXPECT_EQ(peer->log.size(), 5u);
    expectNothingHeld();
}

TEST_F(Client, OperationsOnAClosedClientGiveNotOpen) {
    std::uint32_t result = 99;
    std::uint32_t destination = 0;
    // Checked before anything else is touched, and the code is reset to 99 between the calls so
    // that each has to set it itself.
    EXPECT_FALSE(client->read(0x9400, 2, &destination, result));
    EXPECT_EQ(result, IPC_NOT_OPEN);
    result = 99;
    EXPECT_FALSE(client->write(0x9400, 2, &destination, result));
    EXPECT_EQ(result, IPC_NOT_OPEN);
    result = 99;
    EXPECT_FALSE(client->process(result));
    EXPECT_EQ(result, IPC_NOT_OPEN);
}

// ---- room tests -------------------------------------------------------------------------

TEST_F(Client, RoomTestsAtTheRequestLimit) {
    enum Kind { Read, Write };
    struct Case {
        std::uint32_t used;
        Kind kind;
        std::uint32_t size;
        bool accepted;
        std::uint32_t usedAfter;
    };
    // clang-format off
    const Case cases[] = {
        {0x7EEF,          Write, 1,          true,  0x7EFC},
        {0x7EEF,          Read,  1,          false, 0x7EEF},
        {0x7EEB,          Read,  1,          true,  0x7F00},
        {0x7EEC,          Read,  1,          false, 0x7EEC},
        {0x7F00 - 17,     Write, 2,          false, 0x7F00 - 17},
        {0x7F00 - 18,     Write, 2,          true,  0x7EFC},
        {0x7F00 - 16,     Write, 1,          false, 0x7F00 - 16},
        {0x7F00 - 16,     Write, 0,          true,  0x7EFC},
        {0,               Write, 0x7EF0,     true,  0x7EFC},
        {0,               Write, 0x7EF1,     false, 0},
        {0,               Read,  0x7EEC,     true,  0x7F00},
        {0,               Read,  0x7EED,     false, 0},
        {0,               Write, 0xFFFFFFFF, false, 0},
        {0,               Read,  0xFFFFFFFF, false, 0},
        {0,               Read,  0xFFFFFFEC, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.used << (c.kind == Read ? " read " : " write ") << c.size);
        restart();
        peer.emplace();
        openGood();
        // Brings the queue to the starting level of the case; the record under test then comes
        // second, or first when the level is 0.
        fill(c.used);
        std::uint32_t result = 99;
        // Holds no bytes for a refused case, so the client has to refuse on the size alone. It is
        // declared outside the call because an accepted read writes into it later, during process.
        std::vector<std::uint8_t> data(c.accepted ? c.size : 0, 0x5A);
        const bool queued = c.kind == Read ? client->read(0x9000, c.size, data.data(), result)
                                           : client->write(0x9000, c.size, data.data(), result);
        EXPECT_EQ(queued, c.accepted);
        EXPECT_EQ(result, c.accepted ? IPC_OK : IPC_BUFFER_FULL);
        EXPECT_EQ(client->bytesUsed(), c.usedAfter);

        // The queue goes out as it stands: a refused record left it unchanged.
        std::uint8_t* buffer = client->bufferStart;
        if (c.usedAfter > 0) {
            ASSERT_TRUE(client->process(result));
            ASSERT_EQ(peer->log.size(), 1u);
            // process adds the 4-byte terminator behind the queued bytes. It is not part of the
            // limit, so a queue filled to 0x7F00 goes out as 0x7F04 bytes.
            EXPECT_EQ(peer->log[0].bytes, c.usedAfter + 4);
            EXPECT_EQ(bufferU32(buffer, c.usedAfter), 0u);
            // One record from fill, unless the level was 0, and one from the case if it was
            // accepted.
            const std::size_t records = (c.used > 0 ? 1u : 0u) + (c.accepted ? 1u : 0u);
            EXPECT_EQ(peer->log[0].records.size(), records);
        }
    }
}

// ---- the exchange -----------------------------------------------------------------------

TEST_F(Client, ProcessWithNothingQueuedSendsNothing) {
    peer.emplace();
    openGood();
    std::uint32_t result = 99;
    EXPECT_FALSE(client->process(result));
    EXPECT_EQ(result, IPC_NOTHING_QUEUED);
    EXPECT_TRUE(peer->log.empty());
    EXPECT_EQ(fakeos::now(), 100u); // the open's wait only
}

// An exchange makes up to nine tries with a pause of 100 ms after each failed one. An unanswered
// try also costs the timeout of 2000 ms, so success on the ninth try comes after 8 * 2100 ms. A
// vanished window fails at once and leaves just the pauses, 9 * 100 ms.
TEST_F(Client, ExchangeRetriesNineTimesThenGivesTheCodeOfTheLastError) {
    struct Case {
        const char* name;
        int unansweredTries; // tries that time out before the peer answers again
        bool vanished;
        // Used for unanswered tries. The vanished window has 0 here and still ends in
        // IPC_SEND_FAILED, because a send to a missing window reports an error of its own.
        std::uint32_t lastError;
        bool ok;
        std::uint32_t code;
        std::uint64_t elapsedMs;
    };
    // clang-format off
    const Case cases[] = {
        {"answers on the second try",  1, false, 0,    true,  IPC_OK,          2100},
        {"answers on the ninth try",   8, false, 0,    true,  IPC_OK,          8 * 2100},
        {"never answers, no error",    9, false, 0,    false, IPC_TIMEOUT,     9 * 2100},
        {"never answers, an error",    9, false, 1460, false, IPC_SEND_FAILED, 9 * 2100},
        {"window vanished",            0, true,  0,    false, IPC_SEND_FAILED, 9 * 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        peer.emplace();
        openGood();
        peer->setU8(0x9470, 0x33);
        // Differs from the peer's 0x33, so the check after the exchange shows whether the
        // destination was written.
        std::uint8_t encoder = 0x11;
        std::uint32_t result = 99;
        ASSERT_TRUE(client->read(0x9470, 1, &encoder, result));
        ASSERT_TRUE(client->write(0x9472, 1, zeros, result));

        if (c.vanished) peer->vanish();
        int timeouts = 0;
        if (c.unansweredTries > 0) {
            peer->mode = fakeos::PeerMode::NoAnswer;
            fakeos::failures().postLastError = c.lastError;
            fakeos::onWait([&](std::uint32_t ms) {
                // Comparing the length separates timeouts from the pauses between tries, which run
                // the same hook. The mode changes at the end of timeout n, so try n + 1 is
                // answered; with n = 9 there is no such try.
                if (ms == EXCHANGE_TIMEOUT_MS && ++timeouts == c.unansweredTries)
                    peer->mode = fakeos::PeerMode::Serve;
            });
        }
        const std::uint64_t start = fakeos::now();
        EXPECT_EQ(client->process(result), c.ok);
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(fakeos::now() - start, c.elapsedMs);
        EXPECT_EQ(encoder, c.ok ? 0x33 : 0x11);
        EXPECT_EQ(client->bytesUsed(), 0u);
        EXPECT_TRUE(client->isOpen()); // a failed exchange does not close the link
        if (!c.vanished) {
            // Each unanswered try is logged; a served one carries the two records.
            const std::size_t tries = c.ok ? c.unansweredTries + 1 : 9;
            ASSERT_EQ(peer->log.size(), tries);
            EXPECT_EQ(peer->log.back().records.size(), c.ok ? 2u : 0u);
        }
        // The hook refers to variables of this loop pass, so it has to be removed before they go
        // out of scope.
        fakeos::onWait(nullptr);
        // The records of a failed exchange are lost, not sent again.
        peer->mode = fakeos::PeerMode::Serve;
        EXPECT_FALSE(client->process(result));
        EXPECT_EQ(result, IPC_NOTHING_QUEUED);
    }
}

// A reply of 0 means that the peer did not carry out the request. It is not retried: the
// destinations keep their values, the write has no effect and the queue is emptied.
TEST_F(Client, ReplyZeroLeavesDestinationsAloneAndEmptiesTheQueue) {
    peer.emplace();
    openGood();
    peer->setS16(0x9400, 77);
    peer->mode = fakeos::PeerMode::ReplyZero;
    std::int16_t command = -5;
    const std::uint8_t lamp = 1;
    std::uint32_t result = 99;
    // The same destination is used again further down, where the served read must replace the -5.
    ASSERT_TRUE(client->read(0x9400, 2, &command, result));
    ASSERT_TRUE(client->write(0x9402, 1, &lamp, result));
    EXPECT_FALSE(client->process(result));
    EXPECT_EQ(result, IPC_BAD_REPLY);
    EXPECT_EQ(command, -5);
    EXPECT_EQ(peer->u8(0x9402), 0);
    EXPECT_EQ(client->bytesUsed(), 0u);
    ASSERT_EQ(peer->log.size(), 1u);
    EXPECT_TRUE(peer->log[0].records.empty());

    // The next exchange carries only what is queued for it.
    peer->mode = fakeos::PeerMode::Serve;
    ASSERT_TRUE(client->read(0x9400, 2, &command, result));
    ASSERT_TRUE(client->process(result));
    EXPECT_EQ(command, 77);
    EXPECT_EQ(peer->log.back().records.size(), 1u);
}

// Such reads take their normal place in the request, so the records behind them still line up, but
// their results are not copied anywhere.
TEST_F(Client, ReadsOfSizeZeroOrWithoutDestinationAreSentButCopyNothing) {
    peer.emplace();
    openGood();
    const std::uint8_t values[] = {0x10, 0x20, 0x30, 0x40};
    peer->set(0x9490, values, 4);
    struct Guarded {
        std::uint8_t before[8];
        std::uint8_t value[4];
        std::uint8_t after[8];
    };
    Guarded sizeZero;
    std::memset(&sizeZero, 0xEE, sizeof sizeZero);
    std::uint8_t last[2] = {};
    std::uint32_t result = 99;
    ASSERT_TRUE(client->read(0x9490, 0, sizeZero.value, result));
    ASSERT_TRUE(client->read(0x9490, 4, nullptr, result));
    ASSERT_TRUE(client->read(0x9492, 2, last, result));
    // Headers of 20 bytes each plus rooms of 0, 4 and 2: 66 bytes.
    EXPECT_EQ(client->bytesUsed(), 20u + 24u + 22u);
    ASSERT_TRUE(client->process(result));

    for (std::uint8_t byte : sizeZero.value)
        EXPECT_EQ(byte, 0xEE);
    EXPECT_EQ(last[0], 0x30);
    EXPECT_EQ(last[1], 0x40);
    ASSERT_EQ(peer->log[0].records.size(), 3u);
    EXPECT_EQ(peer->log[0].records[0].size, 0u);
    EXPECT_EQ(peer->log[0].records[1].destination, 0u);
    // The peer served the read without a destination as well; it is the client that skips the
    // copy.
    EXPECT_EQ(peer->log[0].records[1].data, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40}));
}

// Pins the layout byte by byte: a write of 12 + 3 bytes, directly followed by a read of 20 + 2.
// The read starts at position 15, since no padding is put between records.
TEST_F(Client, RecordsStandInTheBufferInTheWireFormat) {
    peer.emplace();
    openGood();
    std::uint16_t destination = 0;
    const std::uint8_t data[3] = {0xA1, 0xB2, 0xC3};
    std::uint32_t result = 99;
    ASSERT_TRUE(client->write(0x94A5, 3, data, result));
    ASSERT_TRUE(client->read(0x9400, 2, &destination, result));
    const std::uint8_t* b = client->bufferStart;
    // The destination goes into the record as the plain address in 8 bytes, lowest byte first.
    const auto address = reinterpret_cast<std::uintptr_t>(&destination);
    std::vector<std::uint8_t> expected = {
        2, 0, 0, 0, 0xA5, 0x94, 0, 0, 3, 0, 0, 0, 0xA1, 0xB2, 0xC3, // write
        4, 0, 0, 0, 0x00, 0x94, 0, 0, 2, 0, 0, 0,                   // read header
    };
    for (int i = 0; i < 8; ++i)
        expected.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    expected.push_back(0); // the zeroed room
    expected.push_back(0);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + expected.size()), expected);
    ASSERT_TRUE(client->process(result));
    // The terminator stands right behind the last room, at position 37, and is written by process
    // rather than when a record is queued.
    EXPECT_EQ(bufferU32(b, static_cast<std::uint32_t>(expected.size())), 0u); // terminator
}

// ---- the walk and a peer that changes the buffer ----------------------------------------

// Three reads into guarded destinations; after serving, the peer rewrites the buffer.
class ScribblingPeer : public Client {
  public: // the cases' scribble functions aim at these
    // A destination with marked bytes on both sides, so that a copy which starts too early or runs
    // too long shows up.
    struct Guarded {
        std::uint8_t before[16];
        std::uint8_t value[4];
        std::uint8_t after[16];
    };
    static constexpr std::uint8_t GUARD = 0xC7;
    // Read record positions: 3 x (20 + 4) bytes, then a 1-byte write, then the terminator.
    static constexpr std::uint32_t READ_AT[3] = {0, 24, 48};
    static constexpr std::uint32_t WRITE_AT = 72;
    // 72 + 12 + 1: the write header and its single data byte end here.
    static constexpr std::uint32_t END_AT = 85;

    void SetUp() override {
        Client::SetUp();
        peer.emplace();
        // Opened before the scribble is installed, so the handshake passes undisturbed.
        openGood();
        for (std::uint32_t i = 0; i < 3; ++i) {
            // Three different values, 0x01020304, 0x02040608 and 0x0306090C, so that a result
            // copied to the wrong destination is noticed.
            const std::uint32_t value = 0x01020304u * (i + 1);
            peer->set(0x9500 + 4 * i, &value, 4);
        }
        // Filled again on every setup, because restart reuses the same fixture object for the next
        // case.
        std::memset(targets, GUARD, sizeof targets);
        std::memset(&victim, 0x5A, sizeof victim);
    }

    // Queues the standard request and lets the scribble change the shared buffer between the
    // peer's answer and the client's reading of it. The exchange is expected to succeed whatever
    // the scribble does.
    void queueAndProcess(std::function<void(std::uint8_t*)> scribble) {
        std::uint32_t result = 99;
        for (std::uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(client->read(0x9500 + 4 * i, 4, targets[i].value, result));
        ASSERT_TRUE(client->write(0x9600, 1, zeros, result));
        // Confirms that the position constants match the real layout; the scribbles would
        // otherwise hit the wrong fields.
        ASSERT_EQ(client->bytesUsed(), END_AT);
        peer->afterServe = std::move(scribble);
        ASSERT_TRUE(client->process(result));
        EXPECT_EQ(result, IPC_OK);
        // Removed so that a later exchange in the same test is answered without scribbling.
        peer->afterServe = nullptr;
    }

    // Pass 0 when the rooms themselves were left alone, which expects the peer's three values. Any
    // other value means that the scribble filled the rooms with that byte. The guards and the
    // victim must be unchanged in both cases.
    void expectOnlyDestinationsChanged(std::uint8_t served) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            for (std::uint8_t byte : targets[i].before)
                EXPECT_EQ(byte, GUARD);
            for (std::uint8_t byte : targets[i].after)
                EXPECT_EQ(byte, GUARD);
            if (served == 0) {
                std::uint32_t value;
                std::memcpy(&value, targets[i].value, 4);
                EXPECT_EQ(value, 0x01020304u * (i + 1));
            } else {
                for (std::uint8_t byte : targets[i].value)
                    EXPECT_EQ(byte, served);
            }
        }
        std::uint8_t expected[sizeof victim];
        std::memset(expected, 0x5A, sizeof expected);
        EXPECT_EQ(std::memcmp(victim, expected, sizeof victim), 0);
    }

    Guarded targets[3];
    std::uint8_t victim[64];
};

TEST_F(ScribblingPeer, AnIntactBufferIsWalkedWithoutChange) {
    std::vector<std::uint8_t> before;
    // Takes a copy when the peer is done and before the client walks the records. The 4 extra
    // bytes bring the terminator into the comparison.
    queueAndProcess([&](std::uint8_t* buffer) { before.assign(buffer, buffer + END_AT + 4); });
    const std::uint8_t* b = client->bufferStart;
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + END_AT + 4), before);
    expectOnlyDestinationsChanged(0);
}

// The size and destination fields are back in shared memory and may have changed, so they must not
// steer a copy. The walk may follow a changed size, but it has to stay inside the 0x8000 bytes.
TEST_F(ScribblingPeer, ChangedFieldsNeverMoveOrResizeTheCopies) {
    struct Case {
        const char* name;
        std::function<void(ScribblingPeer&, std::uint8_t*)> scribble;
    };
    // The victim is a block in the fixture that is never a queued destination, so a single changed
    // byte in it proves that an address from the buffer was used.
    const auto victimAddress = [](ScribblingPeer& t) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t.victim));
    };
    // Two of the sizes aim at the end of the buffer. The first, 0xFFFFFFF0, would wrap when added
    // to a position. The other starts from the third read's room at 68, so 0x8000 - 66 ends 2
    // bytes past the buffer.
    const Case cases[] = {
        {"destinations point elsewhere",
         [&](ScribblingPeer& t, std::uint8_t* b) {
             // The destination field starts 12 bytes into a read record, after the identifier, the
             // offset and the size.
             for (std::uint32_t at : READ_AT)
                 setBufferU64(b, at + 12, victimAddress(t));
         }},
        {"destination points at a guard",
         [](ScribblingPeer& t, std::uint8_t* b) {
             setBufferU64(b, READ_AT[1] + 12,
                          reinterpret_cast<std::uintptr_t>(t.targets[1].before));
         }},
        {"sizes grown to cover the guards",
         [](ScribblingPeer&, std::uint8_t* b) {
             // 20 bytes are the 4 of the value plus the 16 guard bytes behind it, so a copy of
             // this size would overwrite the whole rear guard.
             for (std::uint32_t at : READ_AT)
                 setBufferU32(b, at + 8, 20);
         }},
        {"size far past the buffer",
         [](ScribblingPeer&, std::uint8_t* b) { setBufferU32(b, READ_AT[0] + 8, 0xFFFFFFF0); }},
        {"size ending just past the buffer",
         [](ScribblingPeer&, std::uint8_t* b) { setBufferU32(b, READ_AT[2] + 8, 0x8000 - 66); }},
        {"write size sends the walk to the last two bytes",
         [](ScribblingPeer&, std::uint8_t* b) {
             // The next record would start at 0x7FFE, where not even a 4-byte identifier fits.
             setBufferU32(b, WRITE_AT + 8, 0x8000 - WRITE_AT - 12 - 2);
         }},
        {"walk lands on a read header cut by the end",
         [](ScribblingPeer&, std::uint8_t* b) {
             // Here the next record starts at 0x7FFC. Its identifier can still be read and names a
             // read, but the size field would already lie behind the end.
             setBufferU32(b, WRITE_AT + 8, 0x8000 - WRITE_AT - 12 - 4);
             setBufferU32(b, 0x8000 - 4, RECORD_READ);
         }},
        {"terminator removed, records of size 0 to the end",
         [](ScribblingPeer&, std::uint8_t* b) {
             // Puts 12-byte writes over the terminator and onwards. 2723 of them fit and leave 7
             // bytes, so the walk has to stop at the end of the buffer without ever meeting a
             // terminator.
             for (std::uint32_t at = END_AT; at + 12 <= 0x8000; at += 12) {
                 setBufferU32(b, at, 2);
                 setBufferU32(b, at + 8, 0);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        queueAndProcess([&](std::uint8_t* buffer) { c.scribble(*this, buffer); });
        expectOnlyDestinationsChanged(0);
    }
}

// Each case plants an identifier that is not 0, 2 or 4. The walk sets it to 0 at the place where
// it finds it, which shows how far it got.
TEST_F(ScribblingPeer, AnUnknownIdentifierIsClearedWhereTheWalkMeetsIt) {
    struct Case {
        const char* name;
        std::uint32_t at;
        std::uint32_t id;
    };
    const Case cases[] = {
        {"second read", READ_AT[1], 7},
        {"the write", WRITE_AT, 3},
        {"first record", READ_AT[0], 0xFFFFFFFF},
        {"the terminator", END_AT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        queueAndProcess([&](std::uint8_t* buffer) { setBufferU32(buffer, c.at, c.id); });
        EXPECT_EQ(bufferU32(client->bufferStart, c.at), 0u);
        // Records before it keep their identifiers.
        for (std::uint32_t at : READ_AT) {
            // Records behind the planted one are left out of this check. In the case of the first
            // record there is nothing before it to look at.
            if (at < c.at) {
                EXPECT_EQ(bufferU32(client->bufferStart, at), RECORD_READ);
            }
        }
        // The results come from the rooms this client queued, wherever the walk stopped.
        expectOnlyDestinationsChanged(0);
    }
}

TEST_F(ScribblingPeer, TheWalkFollowsChangedSizesPastRecordsItSkips) {
    // The first read's size now ends its room where the third read starts: the walk must step
    // over the second record by that size, leaving its (now unknown) identifier alone, and go
    // on from the third read to the terminator.
    queueAndProcess([](std::uint8_t* buffer) {
        // 48 - 0 - 20 = 28: with its header of 20 the first record now ends at 48, the start of
        // the third read.
        setBufferU32(buffer, READ_AT[0] + 8, READ_AT[2] - READ_AT[0] - 20);
        setBufferU32(buffer, READ_AT[1], 7);
        // A mark at the terminator. It is cleared at the end of the test's walk, which proves that
        // the walk came this far and did not stop earlier.
        setBufferU32(buffer, END_AT, 9);
    });
    // Still 7: the walk clears an identifier where it lands on one, and it stepped over this
    // record.
    EXPECT_EQ(bufferU32(client->bufferStart, READ_AT[1]), 7u);
    EXPECT_EQ(bufferU32(client->bufferStart, READ_AT[2]), RECORD_READ);
    EXPECT_EQ(bufferU32(client->bufferStart, WRITE_AT), RECORD_WRITE);
    EXPECT_EQ(bufferU32(client->bufferStart, END_AT), 0u);
    expectOnlyDestinationsChanged(0);
}

// With every byte at 0xAB the first identifier is already unknown, so the walk ends there and
// clears it. The three results are still copied, from the places and in the sizes the client
// queued, and so contain 0xAB in every byte.
TEST_F(ScribblingPeer, AWhollyOverwrittenBufferOnlyChangesTheDestinations) {
    queueAndProcess([](std::uint8_t* buffer) { std::memset(buffer, 0xAB, 0x8000); });
    expectOnlyDestinationsChanged(0xAB);
    EXPECT_EQ(bufferU32(client->bufferStart, 0), 0u);

    // The link works on as before.
    std::uint32_t result = 99;
    std::uint32_t value = 0;
    ASSERT_TRUE(client->read(0x9500, 4, &value, result));
    ASSERT_TRUE(client->process(result));
    // The request was built anew from the start of the buffer, so nothing of the overwritten
    // content has survived into this exchange.
    EXPECT_EQ(value, 0x01020304u);
}

} // namespace
