// The fake OS itself: the behaviour that every native test relies on.
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Base fixture for the tests of the fake OS. Its state (clock, wait hook, named mappings, atoms,
// windows, failure switches, logs) is reached through free functions and so is shared by the whole
// process. Resetting it on both sides of a test keeps a switch or handle left behind by one test
// out of the next, which lets tests such as FailureSwitches end without closing what they made.
class FakeOs : public ::testing::Test {
  protected:
    void SetUp() override { fakeos::reset(); }
    void TearDown() override { fakeos::reset(); }
};

// ---- clock ------------------------------------------------------------------------------

TEST_F(FakeOs, WaitsAdvanceTheVirtualClockAndRunTheHookAfterwards) {
    // The hook stores the clock beside the length of the wait. A pair such as (5000, 5100)
    // therefore proves that the clock had already moved when the hook ran.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> waits; // (ms, clock seen)
    fakeos::onWait([&](std::uint32_t ms) { waits.emplace_back(ms, fakeos::now()); });
    os::Handle event = os::createEvent();
    os::sleepMs(100);
    EXPECT_FALSE(os::waitEvent(event, 5000));
    EXPECT_FALSE(os::waitEvent(nullptr, 7)); // a null event is a plain sleep
    os::setEvent(event);
    EXPECT_TRUE(os::waitEvent(event, 5000)); // signalled: at once, no wait
    fakeos::advance(3);                      // the test's own time passing is no wait
    // 100 from the sleep, 5000 from the timed-out wait, 7 from the null event and 3 from the
    // advance make 5110. The signalled wait adds nothing, and neither it nor the advance leaves an
    // entry in the list below.
    EXPECT_EQ(fakeos::now(), 5110u);
    EXPECT_EQ(waits, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{
                         {100, 100}, {5000, 5100}, {7, 5107}}));
    os::closeHandle(event);
    EXPECT_EQ(fakeos::live(), fakeos::LiveCounts{});
}

// The event is set by the hook, which runs once the clock has moved, so the wait has to test the
// event again after the hook. It then reports a wake, although the full 5000 ms have passed on the
// clock.
TEST_F(FakeOs, AnEventSetDuringAWaitEndsItAsWoken) {
    os::Handle event = os::createEvent();
    fakeos::onWait([&](std::uint32_t) { os::setEvent(event); });
    EXPECT_TRUE(os::waitEvent(event, 5000));
    EXPECT_EQ(fakeos::now(), 5000u);
    os::closeHandle(event);
}

// ---- shared memory ----------------------------------------------------------------------

TEST_F(FakeOs, MappingsAreSharedByNameWithTheAlreadyExistsRule) {
    // Starts as true so that the first createMapping must clear it; the second call must then set
    // it again.
    bool existed = true;
    os::Handle first = os::createMapping("Velmora:test", 64, existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    os::Handle second = os::createMapping("Velmora:test", 64, existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);
    // Opening the same name twice gives two handles to one block of memory, and each handle has to
    // be closed on its own.
    EXPECT_NE(first, second);

    auto* a = static_cast<std::uint8_t*>(os::mapView(first, true, 64));
    // A size of 0 asks for no particular length and still gives a usable view, as the read of
    // b[10] below shows.
    auto* b = static_cast<std::uint8_t*>(os::mapView(second, true, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a[10] = 0x42;
    EXPECT_EQ(b[10], 0x42);
    EXPECT_EQ(fakeos::mappingBytes("Velmora:test")[10], 0x42);
    // The counts are handles, views and atoms, in that order.
    EXPECT_EQ(fakeos::live(), (fakeos::LiveCounts{2, 2, 0}));

    // The name lives while a handle does, not a view.
    os::closeHandle(first);
    // The second handle still holds the name. Once that is closed too, the name can no longer be
    // opened, although both views are still mapped.
    EXPECT_NE(fakeos::mappingBytes("Velmora:test"), nullptr);
    os::closeHandle(second);
    EXPECT_EQ(fakeos::mappingBytes("Velmora:test"), nullptr);
    EXPECT_EQ(os::openMappingReadOnly("Velmora:test"), nullptr);
    EXPECT_EQ(a[10], 0x42); // views stay readable until unmapped
    os::unmapView(a);
    os::unmapView(b);
    EXPECT_EQ(fakeos::live(), fakeos::LiveCounts{});
    EXPECT_EQ(fakeos::invalidReleases(), 0);

    // Releasing what is already released, or an atom that was never added, is counted instead of
    // crashing. The three calls here give 3, and client tests use the same counter to detect a
    // double release.
    os::unmapView(a);
    os::closeHandle(first);
    os::deleteGlobalAtom(0xC000);
    EXPECT_EQ(fakeos::invalidReleases(), 3);
}

TEST_F(FakeOs, TestAreasOpenReadOnlyAndOutliveTheirName) {
    std::uint8_t* area = fakeos::createArea("iFly737NG_SDK_FileMappingObject", 4273);
    // The last byte of the area, index 4273 - 1, so that the later read through the view proves
    // that its full length is mapped.
    area[4272] = 7;
    os::Handle handle = os::openMappingReadOnly("iFly737NG_SDK_FileMappingObject");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(os::mapView(handle, true, 4273), nullptr);  // no write view through read access
    EXPECT_EQ(os::mapView(handle, false, 4274), nullptr); // nor one larger than the area
    const auto* view = static_cast<const std::uint8_t*>(os::mapView(handle, false, 4273));
    ASSERT_NE(view, nullptr);

    // Closing the area removes the name at once, even though a handle from openMappingReadOnly is
    // still open. This differs from a mapping made with createMapping, whose name stays until its
    // last handle is closed.
    fakeos::closeArea("iFly737NG_SDK_FileMappingObject");
    EXPECT_EQ(os::openMappingReadOnly("iFly737NG_SDK_FileMappingObject"), nullptr);
    EXPECT_EQ(view[4272], 7); // ASan would object if the bytes had gone
    os::unmapView(view);
    os::closeHandle(handle);
    EXPECT_EQ(fakeos::live(), fakeos::LiveCounts{});
}

// Each switch makes its call return the failure value of that call: 0 for messages and atoms, null
// for mappings and views. A switch stays on until the test turns it off or the OS is reset.
TEST_F(FakeOs, FailureSwitches) {
    fakeos::failures().registerMessage = true;
    EXPECT_EQ(os::registerMessage("FsasmLib:IPC"), 0u);
    fakeos::failures().addGlobalAtom = true;
    EXPECT_EQ(os::addGlobalAtom("name"), 0);
    fakeos::failures().createMapping = true;
    bool existed = false;
    EXPECT_EQ(os::createMapping("m", 16, existed), nullptr);
    fakeos::failures().createMapping = false;
    os::Handle mapping = os::createMapping("m", 16, existed);

    // A countdown: the next two views succeed and the ones after that fail. This lets a test fail
    // a later mapView while earlier ones work.
    fakeos::failures().mapViewFailAfter = 2;
    void* one = os::mapView(mapping, true, 16);
    void* two = os::mapView(mapping, true, 16);
    EXPECT_NE(one, nullptr);
    EXPECT_NE(two, nullptr);
    EXPECT_EQ(os::mapView(mapping, true, 16), nullptr);
    EXPECT_EQ(os::mapView(mapping, true, 16), nullptr);
    // -1 turns the countdown off, so the failure that follows can come from the mapView switch
    // alone.
    fakeos::failures().mapViewFailAfter = -1;
    fakeos::failures().mapView = true;
    EXPECT_EQ(os::mapView(mapping, true, 16), nullptr);
    EXPECT_EQ(fakeos::live(), (fakeos::LiveCounts{1, 2, 0}));

    // The mapping and its two views are still held here. The reset must drop them as well as the
    // switches, since the live counts are expected to be zero afterwards.
    fakeos::reset();
    EXPECT_EQ(fakeos::failures().mapViewFailAfter, -1);
    EXPECT_NE(os::registerMessage("FsasmLib:IPC"), 0u);
    EXPECT_EQ(fakeos::live(), fakeos::LiveCounts{});
}

// Adding a name that exists gives the same number again and one more reference, so two adds count
// as 2 live atoms. The name can be looked up until the last reference is deleted, after which the
// lookup gives an empty string.
TEST_F(FakeOs, GlobalAtomsAreCountedReferences) {
    const std::uint16_t atom = os::addGlobalAtom("FsasmLib:IPC:2A4C:1");
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(os::addGlobalAtom("FsasmLib:IPC:2A4C:1"), atom);
    EXPECT_EQ(fakeos::atomName(atom), "FsasmLib:IPC:2A4C:1");
    EXPECT_EQ(fakeos::live().atoms, 2);
    os::deleteGlobalAtom(atom);
    EXPECT_EQ(fakeos::atomName(atom), "FsasmLib:IPC:2A4C:1");
    os::deleteGlobalAtom(atom);
    EXPECT_EQ(fakeos::atomName(atom), "");
    EXPECT_EQ(fakeos::live().atoms, 0);
    // An atom name may have at most 255 characters; 256 is refused with 0.
    EXPECT_EQ(os::addGlobalAtom(std::string(256, 'x').c_str()), 0);
}

// ---- windows and messages ---------------------------------------------------------------

TEST_F(FakeOs, WindowsAreFoundByClassAndHandleMessagesSynchronously) {
    std::vector<std::uint32_t> seen;
    // The handler answers with the sum of its two parameters, so a reply of 5 for (2, 3) or 9 for
    // (4, 5) shows that both arrived and that the answer came back within the call.
    const auto first = fakeos::createWindow(
        "FS98MAIN", [&](std::uint32_t m, os::WParam w, os::LParam l) -> os::LResult {
            seen.push_back(m);
            return static_cast<os::LResult>(w) + l;
        });
    const auto second = fakeos::createWindow("FS98MAIN", nullptr);
    // With two windows of one class the search gives the one made first; the second is found once
    // the first is destroyed.
    EXPECT_EQ(os::findWindow("FS98MAIN"), first);
    EXPECT_EQ(os::findWindow("UIPCMAIN"), nullptr);
    // Searches are counted per class whether or not they find a window.
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 1);
    EXPECT_EQ(fakeos::windowSearches("UIPCMAIN"), 1);
    EXPECT_TRUE(os::isWindow(first));
    EXPECT_EQ(os::sendMessage(first, 0x8014, 2, 3), 5);

    os::LResult reply = 0;
    std::uint32_t lastError = 99;
    EXPECT_TRUE(os::sendMessageTimeout(first, 0x400, 4, 5, 2000, reply, lastError));
    EXPECT_EQ(reply, 9);
    EXPECT_TRUE(os::postMessage(first, 0x401, 1, -1, lastError));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x8014, 0x400})); // a post is only logged
    ASSERT_EQ(fakeos::posted().size(), 1u);
    // The second parameter of the post, kept with its sign.
    EXPECT_EQ(fakeos::posted()[0].second, -1);
    // A value the handler would not give, so the 0 below must have been written by the call.
    reply = 99;
    EXPECT_TRUE(os::sendCopyData(first, 1, "x", 1, reply, lastError));
    EXPECT_EQ(reply, 0); // the handler's answer to WM_COPYDATA, whose parameters are 0
    EXPECT_EQ(seen.back(), 0x004Au);
    ASSERT_EQ(fakeos::copyData().size(), 1u);

    // A destroyed window's handle names nothing: every post and send to it fails, and says why.
    fakeos::destroyWindow(first);
    EXPECT_FALSE(fakeos::windowExists(first));
    EXPECT_FALSE(os::isWindow(first));
    EXPECT_TRUE(os::isWindow(second));
    EXPECT_FALSE(os::isWindow(nullptr));
    EXPECT_EQ(os::findWindow("FS98MAIN"), second);
    EXPECT_EQ(os::sendMessage(first, 0x8014, 2, 3), 0);
    lastError = 0;
    EXPECT_FALSE(os::postMessage(first, 0x401, 1, 1, lastError));
    EXPECT_EQ(lastError, os::WINDOW_GONE_ERROR);
    lastError = 0;
    EXPECT_FALSE(os::sendCopyData(first, 1, "x", 1, reply, lastError));
    EXPECT_EQ(lastError, os::WINDOW_GONE_ERROR);
    // The failed post and the failed copy are not logged, so both logs still hold the one entry
    // from before the window was destroyed.
    EXPECT_EQ(fakeos::posted().size(), 1u);
    EXPECT_EQ(fakeos::copyData().size(), 1u);
    EXPECT_FALSE(os::sendMessageTimeout(first, 0x400, 0, 0, 2000, reply, lastError));
    EXPECT_EQ(lastError, 1400u);
    // Sends that are answered, and sends to a window that is gone, take no virtual time. The 2000
    // ms timeout is not spent on a missing window.
    EXPECT_EQ(fakeos::now(), 0u);
    fakeos::clearPosted();
    EXPECT_TRUE(fakeos::posted().empty());
}

// The switch gives the error code that failing posts and copies report. Setting it back to 0 lets
// them through again, and nothing is logged while it is set.
TEST_F(FakeOs, AMessageErrorFailsPostsAndCopyDataToLiveWindowsOnly) {
    const auto window = fakeos::createWindow("FS98MAIN", nullptr);
    const auto gone = fakeos::createWindow("FS98MAIN", nullptr);
    fakeos::destroyWindow(gone);
    fakeos::failures().messageError = 1816; // a full message queue
    std::uint32_t lastError = 0;
    os::LResult reply = 0;
    EXPECT_FALSE(os::postMessage(window, 0x401, 1, 1, lastError));
    EXPECT_EQ(lastError, 1816u);
    EXPECT_FALSE(os::sendCopyData(window, 1, "x", 1, reply, lastError));
    EXPECT_EQ(lastError, 1816u);
    // A window that is gone is gone, whatever else fails.
    EXPECT_FALSE(os::postMessage(gone, 0x401, 1, 1, lastError));
    EXPECT_EQ(lastError, os::WINDOW_GONE_ERROR);
    EXPECT_TRUE(os::isWindow(window));
    EXPECT_TRUE(fakeos::posted().empty());
    EXPECT_TRUE(fakeos::copyData().empty());

    fakeos::failures().messageError = 0;
    EXPECT_TRUE(os::postMessage(window, 0x401, 1, 1, lastError));
    EXPECT_EQ(fakeos::posted().size(), 1u);
}

TEST_F(FakeOs, RegisteredMessagesAreNumberedFrom0xC000) {
    // Asking for an unregistered name gives 0 and uses up no number: "A" still receives 0xC000
    // afterwards.
    EXPECT_EQ(fakeos::registeredMessage("A"), 0u);
    EXPECT_EQ(os::registerMessage("A"), 0xC000u);
    EXPECT_EQ(os::registerMessage("B"), 0xC001u);
    EXPECT_EQ(os::registerMessage("A"), 0xC000u);
    EXPECT_EQ(fakeos::registeredMessage("B"), 0xC001u);
    EXPECT_EQ(os::processId(), 0x2A4Cu);
    fakeos::setProcessId(12);
    EXPECT_EQ(os::processId(), 12u);
}

// ---- the FSUIPC peer --------------------------------------------------------------------

// A request built by hand, the way a client lays it out.
struct Request {
    std::vector<std::uint8_t> bytes;
    // Appends the value with its lowest byte first, so 0x330A becomes 0A 33 00 00.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // A write record is an identifier of 2, the offset, the size and then the data: 12 bytes plus
    // the data, so two bytes of data make a record of 14. The caller ends the request with u32(0).
    void write(std::uint32_t offset, std::vector<std::uint8_t> data) {
        u32(2);
        u32(offset);
        u32(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // A read record is an identifier of 4, the offset, the size and an 8-byte destination,
    // followed by the room for the answer: 20 bytes plus the size. The room is filled with 0xEE so
    // that a test can tell a room the peer never served from one served with zeros.
    void read(std::uint32_t offset, std::uint32_t size) {
        u32(4);
        u32(offset);
        u32(size);
        u32(0x1234);
        u32(0);
        bytes.insert(bytes.end(), size, 0xEE);
    }
};

// Plays the client's part by hand: it owns the shared buffer, the atom and the message number, and
// sends requests straight to the peer's window. There is no TearDown here, so the peer is
// destroyed with the fixture, after the OS has been reset.
class Peer : public FakeOs {
  protected:
    void SetUp() override {
        // The reset has to come first, since it would otherwise remove the window and the handles
        // made below.
        FakeOs::SetUp();
        peer = std::make_unique<fakeos::FakeFsuipc>();
        bool existed = false;
        mapping = os::createMapping("FsasmLib:IPC:2A4C:1", 0x8000, existed);
        buffer = static_cast<std::uint8_t*>(os::mapView(mapping, true, 0x8000));
        // The atom must carry the same name as the mapping. The message passes nothing but the
        // atom, and the name behind it leads the peer to the buffer.
        atom = os::addGlobalAtom("FsasmLib:IPC:2A4C:1");
        message = os::registerMessage("FsasmLib:IPC");
    }
    bool exchange(const Request& request, os::LResult& reply) {
        // An empty request leaves the buffer as it is, so a test can lay out the bytes itself and
        // then send them.
        if (!request.bytes.empty()) std::memcpy(buffer, request.bytes.data(), request.bytes.size());
        std::uint32_t lastError = 0;
        return os::sendMessageTimeout(os::findWindow("UIPCMAIN"), message, atom, 0, 2000, reply,
                                      lastError);
    }
    std::unique_ptr<fakeos::FakeFsuipc> peer;
    os::Handle mapping = nullptr;
    std::uint8_t* buffer = nullptr;
    std::uint16_t atom = 0;
    std::uint32_t message = 0;
};

// The peer works through the records in order, so the last read sees the write to 0x9402 that came
// before it in the same request. Writes that touch 0x3304 to 0x330B are accepted but change
// nothing there.
TEST_F(Peer, ServesWritesAndReadsAndKeepsItsOwnWords) {
    peer->setS16(0x9400, -2);
    Request request;
    request.write(0x330A, {0xD2, 0x07});             // the client's announcement
    request.write(0x3300, {1, 2, 3, 4, 5, 6, 7, 8}); // overlaps 0x3304..0x3307
    request.write(0x9402, {0x11, 0x22});
    request.read(0x3304, 8);
    request.read(0x9400, 4);
    request.u32(0);
    fakeos::advance(250);
    os::LResult reply = 0;
    ASSERT_TRUE(exchange(request, reply));
    EXPECT_EQ(reply, 1);

    EXPECT_EQ(peer->u8(0x3300), 1);
    EXPECT_EQ(peer->u8(0x3303), 4);
    EXPECT_EQ(peer->u16(0x9402), 0x2211);
    const std::vector<std::uint8_t> ownWords = {0x05, 0x00, 0x98, 0x19, 0x04, 0x00, 0xDE, 0xFA};
    // The start of the first read's room: records of 14, 20 and 14 bytes, then a read header of
    // 20, which makes 68. The second room follows 8 bytes of data and another header later, at 96.
    const std::size_t room1 = 14 + 20 + 14 + 20;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer + room1, buffer + room1 + 8), ownWords);
    const std::size_t room2 = room1 + 8 + 20;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer + room2, buffer + room2 + 4),
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0x11, 0x22}));

    ASSERT_EQ(peer->log.size(), 1u);
    EXPECT_EQ(peer->log[0].time, 250u);
    // The logged length includes the 4-byte terminator, while the records counted below do not.
    EXPECT_EQ(peer->log[0].bytes, request.bytes.size());
    ASSERT_EQ(peer->log[0].records.size(), 5u);
    EXPECT_EQ(peer->log[0].records[3].destination, 0x1234u);
    EXPECT_EQ(peer->log[0].records[3].data, ownWords);
    EXPECT_EQ(peer->log[0].records[2].data, (std::vector<std::uint8_t>{0x11, 0x22}));
}

// Runs one small read through each mode, then sends requests that are cut short by the end of the
// buffer.
TEST_F(Peer, ModesAndMalformedRequests) {
    struct Case {
        const char* name;
        fakeos::PeerMode mode;
        bool answered;
        os::LResult reply;
        std::size_t records;
    };
    // clang-format off
    const Case cases[] = {
        {"serve",           fakeos::PeerMode::Serve,          true,  1, 1},
        {"handshake zeros", fakeos::PeerMode::HandshakeZeros, true,  1, 1},
        {"reply zero",      fakeos::PeerMode::ReplyZero,      true,  0, 0},
        {"no answer",       fakeos::PeerMode::NoAnswer,       false, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->log.clear();
        peer->mode = c.mode;
        Request request;
        request.read(0x3308, 4);
        request.u32(0);
        const std::uint64_t start = fakeos::now();
        os::LResult reply = 99;
        EXPECT_EQ(exchange(request, reply), c.answered);
        if (c.answered) {
            EXPECT_EQ(reply, c.reply);
        }
        // An unanswered send uses up its whole timeout of 2000 ms on the virtual clock; an
        // answered one takes no time.
        EXPECT_EQ(fakeos::now() - start, c.answered ? 0u : 2000u);
        ASSERT_EQ(peer->log.size(), 1u);
        EXPECT_EQ(peer->log[0].records.size(), c.records);
        // The value expected in the room shows who touched it: the peer's own word, zeros, or the
        // untouched 0xEE filler when the request was not served.
        const std::uint32_t expected = c.mode == fakeos::PeerMode::Serve            ? 0xFADE0004u
                                       : c.mode == fakeos::PeerMode::HandshakeZeros ? 0u
                                                                                    : 0xEEEEEEEEu;
        std::uint32_t served;
        // The room follows the 20-byte header of the single read at the start of the buffer.
        std::memcpy(&served, buffer + 20, 4);
        EXPECT_EQ(served, expected);
    }

    // Records that run past the 0x8000 bytes, or no terminator: served up to there, reply 0.
    peer->mode = fakeos::PeerMode::Serve;
    // Clears what the table above left behind, so that the hand-made requests alone decide the
    // result.
    std::memset(buffer, 0, 0x8000);
    Request overrun;
    overrun.u32(4);
    overrun.u32(0x9400);
    overrun.u32(0x8000);
    os::LResult reply = 99;
    EXPECT_TRUE(exchange(overrun, reply));
    EXPECT_EQ(reply, 0);
    // Fills the buffer with 12-byte writes of size 0. 2730 of them end at 0x7FF8, which leaves 8
    // bytes, too few for another header.
    for (std::uint32_t at = 0; at + 12 <= 0x8000; at += 12) {
        const std::uint32_t record[3] = {2, 0x9500, 0};
        std::memcpy(buffer + at, record, sizeof record);
    }
    // Puts a write identifier in those last 8 bytes. They would otherwise still be zero from the
    // memset and read as a terminator.
    std::memcpy(buffer + 0x7FF8, "\x02\0\0\0\0\0\0\0", 8);
    EXPECT_TRUE(exchange(Request{}, reply));
    EXPECT_EQ(reply, 0);
}

TEST_F(Peer, VanishesAndMayBeDestroyedWhileServingOrAfterReset) {
    Request request;
    request.read(0x9400, 2);
    request.u32(0);
    std::uint8_t* seen = nullptr;
    // The peer destroys itself from its own callback, and the exchange under way must still
    // deliver its reply of 1.
    peer->afterServe = [&](std::uint8_t* b) {
        seen = b;
        peer.reset(); // the simulator closes in the middle of an exchange
    };
    os::LResult reply = 0;
    EXPECT_TRUE(exchange(request, reply));
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(seen, buffer);
    EXPECT_EQ(os::findWindow("UIPCMAIN"), nullptr);

    peer = std::make_unique<fakeos::FakeFsuipc>();
    const os::Window old = peer->window();
    peer->vanish();
    EXPECT_FALSE(fakeos::windowExists(old));
    EXPECT_FALSE(exchange(request, reply));

    // A peer that outlives a reset goes quietly and takes no new window with it.
    auto survivor = std::make_unique<fakeos::FakeFsuipc>();
    fakeos::reset();
    // It has the same class as the survivor's old window, so a survivor that still acted on a
    // window after the reset could take this one down.
    const auto fresh = fakeos::createWindow("UIPCMAIN", nullptr);
    survivor.reset();
    EXPECT_TRUE(fakeos::windowExists(fresh));
}

} // namespace
