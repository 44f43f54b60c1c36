// The stand-in on its own: its FSUIPC through a bare protocol client that builds requests
// byte by byte (so malformed ones too), its aircraft areas and command window, its modes and
// its demo. The program's own client is tested against it in fsuipc_link_test.cpp.
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using sim::FsuipcMode;
using winetest::WAIT_MS;
using winetest::waitUntil;

// Size of the whole shared mapping, 32768 bytes. It is also the limit that the malformed cases
// compute their overlong sizes and fill lengths from, so changing it moves those cases along with
// it.
constexpr std::uint32_t BUFFER_SIZE = 0x8000;

// A request buffer of our own, in the protocol's format: U32 id 2 (offset, size, data) or
// id 4 (offset, size, U64 destination, room), ended by a U32 0.
class RawClient {
  public:
    // Nothing here throws or reports: a step that fails leaves its member null or 0, so the caller
    // has to ask ready() before building a request.
    RawClient() {
        // The counter keeps two clients of one process apart. With equal names CreateFileMappingA
        // would hand the second one the first one's buffer, and they would overwrite each other's
        // requests.
        static unsigned counter = 0;
        name_ = "VelmoraRawClient:" + std::to_string(GetCurrentProcessId()) + ":" +
                std::to_string(counter++);
        // Backed by the paging file, so a new mapping starts zeroed. A fresh client can therefore
        // build its first request without clear().
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BUFFER_SIZE,
                                      name_.c_str());
        if (mapping_ != nullptr) {
            view_ = static_cast<std::uint8_t*>(
                MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, BUFFER_SIZE));
        }
        // The atom carries the mapping's own name. The message has room for just two integers, so
        // the receiver gets the atom, looks the name up and opens the buffer by it.
        atom_ = GlobalAddAtomA(name_.c_str());
        // Windows gives the same message number to each process that registers this text, so both
        // sides agree without a shared constant.
        message_ = RegisterWindowMessageA("FsasmLib:IPC");
    }
    // Each guard covers a constructor that stopped half way. The atom matters most: global atoms
    // outlive the process, so one that is not deleted stays in the system's table.
    ~RawClient() {
        if (atom_ != 0) {
            GlobalDeleteAtom(atom_);
        }
        if (view_ != nullptr) {
            UnmapViewOfFile(view_);
        }
        if (mapping_ != nullptr) {
            CloseHandle(mapping_);
        }
    }
    // A copy would delete the same atom and release the same view and handle a second time.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // A view exists only if the mapping does, so mapping_ needs no test of its own.
    bool ready() const { return view_ != nullptr && atom_ != 0 && message_ != 0; }

    // Moves the write position back to the start as well as zeroing. Without it, new records would
    // land behind the old request's terminator. It writes through view_, so it needs a ready
    // client.
    void clear() {
        std::memset(view_, 0, BUFFER_SIZE);
        used_ = 0;
    }
    void u32(std::uint32_t value) { put(&value, 4); }
    // Appends at used_ with no bounds check: the caller must keep used_ + size within BUFFER_SIZE.
    // Values go in as they lie in memory, little-endian on Windows.
    void put(const void* bytes, std::uint32_t size) {
        std::memcpy(view_ + used_, bytes, size);
        used_ += size;
    }
    // Takes 12 bytes of header plus the data, with no padding, so an odd amount of data leaves the
    // next record unaligned.
    void write(std::uint32_t offset, std::initializer_list<std::uint8_t> data) {
        u32(2);
        u32(offset);
        u32(static_cast<std::uint32_t>(data.size()));
        for (const std::uint8_t byte : data) {
            put(&byte, 1);
        }
    }
    // Returns the position of the room; the room is filled with a marker that the stand-in
    // must overwrite.
    std::uint32_t read(std::uint32_t offset, std::uint32_t size) {
        // The header is 20 bytes (4 + 4 + 4 + 8) and the room follows it directly, so a read at
        // the start of the buffer returns position 20.
        u32(4);
        u32(offset);
        u32(size);
        const std::uint64_t destination = 0;
        put(&destination, 8);
        const std::uint32_t room = used_;
        std::memset(view_ + used_, 0xEE, size);
        used_ += size;
        return room;
    }
    // Has to come last: used() counts the terminator only once this has run.
    void end() { u32(0); }
    std::uint32_t used() const { return used_; }

    // True when answered within the limit; then `reply` holds the answer.
    bool send(LRESULT& reply, std::uint32_t timeoutMs = WAIT_MS) {
        // Looked up anew for each send, because the tests make this window vanish and return; a
        // kept handle could be stale.
        HWND window = FindWindowExA(nullptr, nullptr, "UIPCMAIN", nullptr);
        DWORD_PTR answer = 0;
        if (window == nullptr ||
            SendMessageTimeoutA(window, message_, atom_, 0, SMTO_BLOCK, timeoutMs, &answer) == 0) {
            return false;
        }
        // Reached only after a real answer. On a missing window or a timeout `reply` keeps the
        // caller's value, and the request stays in the buffer, so it can be sent again.
        reply = static_cast<LRESULT>(answer);
        return true;
    }
    LRESULT sendOrFail() {
        // Starts at -1 so that a failed send cannot pass for either protocol answer, 0 or 1.
        LRESULT reply = -1;
        EXPECT_TRUE(send(reply)) << "no answer from the stand-in's FSUIPC";
        return reply;
    }

    const std::uint8_t* bytes(std::uint32_t position) const { return view_ + position; }
    // Copies instead of casting the pointer, because positions need not be aligned. In the first
    // test below, writes of 14 and 28 bytes precede the version read, so its room is at 42 + 20 =
    // 62.
    template <typename T> T at(std::uint32_t position) const {
        T value;
        std::memcpy(&value, view_ + position, sizeof value);
        return value;
    }

  private:
    std::string name_;
    HANDLE mapping_ = nullptr;
    std::uint8_t* view_ = nullptr;
    ATOM atom_ = 0;
    UINT message_ = 0;
    // The next free byte, and so also the length of the request built so far.
    std::uint32_t used_ = 0;
};

class StandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        // Comes before clear(), which would write through a null view; a failed assertion here
        // also skips the test's body.
        ASSERT_TRUE(client.ready());
        client.clear();
    }
    void TearDown() override { EXPECT_TRUE(sim.stop()) << "the stand-in did not quit cleanly"; }

    winetest::Sim sim;
    RawClient client;
};

TEST_F(StandIn, OwnWordsAreReadAndNeverWritten) {
    // The handshake's write of 2002 to 0x330A, and a write across 0x3300..0x330F, may change
    // only the bytes outside FSUIPC's own words 0x3304..0x330B.
    client.write(0x330A, {0xD2, 0x07});
    client.write(0x3300, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const std::uint32_t version = client.read(0x3304, 4);
    const std::uint32_t signature = client.read(0x3308, 4);
    const std::uint32_t around = client.read(0x3300, 16);
    client.end();
    ASSERT_EQ(client.sendOrFail(), 1);

    // FSUIPC 5 under Prepar3D v4, 64-bit, by default.
    EXPECT_EQ(client.at<std::uint32_t>(version), 0x51510000u);
    EXPECT_EQ(client.at<std::uint32_t>(signature), 0xFADE000Cu);
    // The own words as they lie in memory: 0x51510000 is 00 00 51 51 and 0xFADE000C is 0C 00 DE
    // FA. The 1 to 4 and 13 to 16 on either side come from the wide write, which is thus trimmed,
    // not refused.
    const std::uint8_t expected[16] = {1,    2,    3,    4,    0x00, 0x00, 0x51, 0x51,
                                       0x0C, 0x00, 0xDE, 0xFA, 13,   14,   15,   16};
    EXPECT_EQ(std::memcmp(expected, client.bytes(around), 16), 0);
    // The hardware side sees the same table.
    EXPECT_EQ(sim.read<std::uint32_t>(0x3308), 0xFADE000Cu);
    EXPECT_EQ(sim.read<std::uint32_t>(0x3300), 0x04030201u);
}

TEST_F(StandIn, RecordsAreCarriedOutInOrderAndLogged) {
    ASSERT_TRUE(sim.write<std::uint16_t>(0x9400, 0x0101));
    const std::uint32_t before = client.read(0x9400, 2);
    client.write(0x9400, {0x34, 0x12});
    const std::uint32_t after = client.read(0x9400, 2);
    // An empty read is still a record: it adds its 20-byte header to the request and one to the
    // logged reads.
    client.read(0x9402, 0);
    client.end();
    const std::uint32_t requestBytes = client.used();
    ASSERT_EQ(client.sendOrFail(), 1);

    EXPECT_EQ(client.at<std::uint16_t>(before), 0x0101);
    EXPECT_EQ(client.at<std::uint16_t>(after), 0x1234);
    EXPECT_EQ(sim.read<std::uint16_t>(0x9400), 0x1234);
    EXPECT_EQ(sim.exchanges(), 1u);
    const auto log = sim.exchangeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].bytes, requestBytes);
    // Two reads of 20 + 2 bytes, a write of 12 + 2, the empty read's 20 and the terminator's 4: 82
    // in all.
    EXPECT_EQ(requestBytes, 22u + 14u + 22u + 20u + 4u);
    EXPECT_EQ(log[0].writes, 1u);
    EXPECT_EQ(log[0].reads, 3u);
    EXPECT_EQ(log[0].reply, 1u);
}

// The yardstick of scripts/perf: for a second, the bare client makes the exchange of an idle
// 737 pass (23 reads, 22 of one byte and the command word: 488 bytes with the terminator)
// over and over, and nothing else.
TEST_F(StandIn, BareClientRepeatsTheIdlePassExchange) {
    winetest::ChildProcess bare;
    ASSERT_TRUE(bare.start(winetest::simExe(), "--bare-client 1"));
    std::uint32_t exitCode = 1;
    ASSERT_TRUE(bare.wait(WAIT_MS, &exitCode));
    EXPECT_EQ(exitCode, 0u) << "the bare client counted no exchange";

    EXPECT_GT(sim.exchanges(), 10u);
    EXPECT_EQ(sim.ipcMessages(), sim.exchanges()) << "every message is a good exchange";
    const auto log = sim.exchangeLog();
    ASSERT_FALSE(log.empty());
    for (const sim::SimExchange& exchange : log) {
        // 22 one-byte reads of 20 + 1 bytes each, then the command word's read of 20 + 2, then the
        // terminator.
        EXPECT_EQ(exchange.bytes, 22u * 21u + 22u + 4u);
        EXPECT_EQ(exchange.reads, 23u);
        EXPECT_EQ(exchange.writes, 0u);
        EXPECT_EQ(exchange.reply, 1u);
    }
}

TEST_F(StandIn, MalformedRequestsAreRefusedWhole) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas may capture nothing. Each one appends its fault
        // behind a valid 13-byte write record, and the positions below count from there.
        void (*tail)(RawClient&);
    };
    const Case cases[] = {
        {"unknown record id",
         [](RawClient& c) {
             c.u32(3);
             c.u32(0x9400);
             c.u32(1);
             c.end();
         }},
        {"write data past the buffer",
         [](RawClient& c) {
             c.u32(2);
             c.u32(0x9400);
             c.u32(BUFFER_SIZE);
         }},
        {"read room past the buffer",
         [](RawClient& c) {
             c.u32(4);
             c.u32(0);
             // The room starts at 13 + 20 = 33 and would end at 32781, 13 bytes too far. Measured
             // from its own header alone the record would just fit, so the check has to use the
             // real position.
             c.u32(BUFFER_SIZE - 20);
             c.u32(0);
             c.u32(0);
         }},
        {"size that wraps",
         [](RawClient& c) {
             c.u32(4);
             c.u32(0);
             // Added in 32 bits to the room's position 33, this size gives 17, which is back
             // inside the buffer; a check on that sum alone would let it through.
             c.u32(0xFFFFFFF0);
         }},
        {"write past the table",
         [](RawClient& c) {
             // Offset 0xFFFF is the table's last byte, so the second data byte would fall on
             // 0x10000.
             c.write(0xFFFF, {1, 2});
             c.end();
         }},
        {"read past the table",
         [](RawClient& c) {
             c.read(0x10000, 1);
             c.end();
         }},
        {"header cut by the buffer's end",
         [](RawClient& c) {
             // A write whose data fill the buffer up to 8 bytes before its end, then a read
             // header that does not fit.
             const std::uint32_t left = BUFFER_SIZE - c.used() - 12 - 8;
             c.u32(2);
             c.u32(0x9600);
             c.u32(left);
             for (std::uint32_t i = 0; i < left; ++i) {
                 const std::uint8_t zero = 0;
                 c.put(&zero, 1);
             }
             c.u32(4);
             c.u32(0x9400);
         }},
        {"no end marker",
         [](RawClient& c) {
             const std::uint32_t left = BUFFER_SIZE - c.used() - 12;
             c.u32(2);
             c.u32(0x9600);
             c.u32(left);
             for (std::uint32_t i = 0; i < left; ++i) {
                 const std::uint8_t one = 1;
                 c.put(&one, 1);
             }
         }},
    };
    std::uint32_t bad = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.clear();
        client.write(0x9500, {0xAB}); // well formed, before the fault: must not be done either
        c.tail(client);
        EXPECT_EQ(client.sendOrFail(), 0);
        EXPECT_EQ(sim.read<std::uint8_t>(0x9500), 0);
        // The counter runs on through the loop, so each case must add exactly one.
        EXPECT_EQ(sim.badRequests(), ++bad);
    }
    EXPECT_EQ(sim.exchanges(), 0u);
}

TEST_F(StandIn, ReplyZeroCarriesOutNothing) {
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::ReplyZero));
    client.write(0x9502, {7});
    const std::uint32_t room = client.read(0x3304, 4);
    client.end();
    EXPECT_EQ(client.sendOrFail(), 0);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9502), 0);
    // The marker is still in the room, which shows that the read was not carried out either.
    EXPECT_EQ(client.at<std::uint32_t>(room), 0xEEEEEEEEu);
    // The message is counted, yet it is neither an exchange nor a bad request: the request was
    // well formed and the mode alone refused it.
    EXPECT_EQ(sim.ipcMessages(), 1u);
    EXPECT_EQ(sim.exchanges(), 0u);
    EXPECT_EQ(sim.badRequests(), 0u);
}

TEST_F(StandIn, VanishedWindowComesBack) {
    HWND first = FindWindowExA(nullptr, nullptr, "UIPCMAIN", nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Vanish));
    EXPECT_TRUE(winetest::waitWindowGone("UIPCMAIN"));
    client.write(0x9502, {7});
    client.end();
    LRESULT reply = 0;
    EXPECT_FALSE(client.send(reply));

    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    EXPECT_NE(winetest::findWindow("UIPCMAIN"), nullptr);
    // Sends the request built while the window was gone; the failed send left the buffer as it
    // was.
    EXPECT_EQ(client.sendOrFail(), 1);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9502), 7);
}

TEST_F(StandIn, HungFsuipcNeverCarriesOutStaleRequests) {
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::NoAnswer));
    client.write(0x9503, {9});
    client.end();
    LRESULT reply = 0;
    // A short limit, because this wait is expected to run out in full.
    EXPECT_FALSE(client.send(reply, 300)) << "a hung FSUIPC answered";

    // Back to serving. A request that waited (if the system still delivers it after its
    // sender gave up) is answered 0 and not carried out; a fresh one, handled after it, is.
    ASSERT_TRUE(sim.setFsuipcMode(FsuipcMode::Serve));
    client.clear();
    client.write(0x9504, {5});
    client.end();
    EXPECT_EQ(client.sendOrFail(), 1);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9504), 5);
    EXPECT_EQ(sim.read<std::uint8_t>(0x9503), 0) << "a stale request was carried out";
    // Both messages name the same buffer, so a late delivery could find the new records there and
    // leave 0x9503 untouched. The count would then be 2.
    EXPECT_EQ(sim.exchanges(), 1u);
}

TEST_F(StandIn, HandshakeWordsCanBeChanged) {
    ASSERT_TRUE(sim.setOwnWords(0x19980004, 0xFADF0004));
    const std::uint32_t version = client.read(0x3304, 4);
    const std::uint32_t signature = client.read(0x3308, 4);
    client.end();
    ASSERT_EQ(client.sendOrFail(), 1);
    EXPECT_EQ(client.at<std::uint32_t>(version), 0x19980004u);
    EXPECT_EQ(client.at<std::uint32_t>(signature), 0xFADF0004u);
}

// --handshake gives the words from the start: the first exchange already reads them.
TEST(StandInStarted, WithTheHandshakeOptionServesItsWordsFromTheFirstExchange) {
    winetest::Sim sim;
    // One word in hexadecimal and one in decimal, so both notations are covered.
    ASSERT_TRUE(sim.start("--handshake 0x19980005 4208852996")); // 0xFADE0004 in decimal
    RawClient client;
    const std::uint32_t version = client.read(0x3304, 4);
    const std::uint32_t signature = client.read(0x3308, 4);
    client.end();
    ASSERT_EQ(client.sendOrFail(), 1);
    EXPECT_EQ(client.at<std::uint32_t>(version), 0x19980005u);
    EXPECT_EQ(client.at<std::uint32_t>(signature), 0xFADE0004u);
    EXPECT_TRUE(sim.stop());
}

TEST_F(StandIn, HardwareSideOffsetsStayInTheTable) {
    // The last place for a two-byte value: it fills 0xFFFE and 0xFFFF. One offset higher it would
    // need 0x10000.
    EXPECT_TRUE(sim.write<std::uint16_t>(0xFFFE, 0xBEEF));
    EXPECT_EQ(sim.read<std::uint16_t>(0xFFFE), 0xBEEF);
    EXPECT_FALSE(sim.write<std::uint16_t>(0xFFFF, 1));
    std::uint8_t byte = 0;
    EXPECT_FALSE(sim.readOffsets(0x10000, &byte, 1));
}

TEST_F(StandIn, AircraftAreasComeAndGo) {
    // The add-ons' names and mapped sizes.
    struct Case {
        sim::SimArea area;
        const char* name;
        std::uint32_t size;
    };
    const Case cases[] = {
        {sim::AREA_737, "iFly737NG_SDK_FileMappingObject", 4273},
        {sim::AREA_737_2, "iFly737NG_SDK2_FileMappingObject", 6773},
        {sim::AREA_744, "iFly744_SDK_FileMappingObject", 3769},
        {sim::AREA_744_2, "iFly744_SDK2_FileMappingObject", 10157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, c.name), nullptr);
        EXPECT_FALSE(sim.setS32(c.area, 0, 1)) << "a closed area took a field";
        ASSERT_TRUE(sim.openArea(c.area));
        // One bit per area, so equality also shows that no other area is open.
        EXPECT_EQ(sim.state()->areasOpen, 1u << c.area);

        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, c.name);
        ASSERT_NE(mapping, nullptr);
        const auto* view =
            static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, c.size));
        ASSERT_NE(view, nullptr);
        // The last S32 that fits. For 4273 bytes it fills 4269 to 4272; starting one byte later,
        // as tried below, it would need byte 4273. Such offsets are unaligned, hence the memcpy
        // when reading back.
        EXPECT_TRUE(sim.setS32(c.area, c.size - 4, -2));
        EXPECT_TRUE(sim.setF64(c.area, 8, 2.5));
        EXPECT_FALSE(sim.setS32(c.area, c.size - 3, 1)) << "a field past the area's end";
        std::int32_t last;
        std::memcpy(&last, view + c.size - 4, 4);
        EXPECT_EQ(last, -2);
        double real;
        std::memcpy(&real, view + 8, 8);
        EXPECT_EQ(real, 2.5);
        // The view and handle must go before closeArea: a named mapping lives as long as anyone
        // holds it, and the name would still open in the last check of this loop.
        UnmapViewOfFile(view);
        CloseHandle(mapping);

        ASSERT_TRUE(sim.closeArea(c.area));
        EXPECT_EQ(sim.state()->areasOpen, 0u);
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, c.name), nullptr);
    }
    ASSERT_TRUE(sim.openAircraft737());
    ASSERT_TRUE(sim.openAircraft747(0));
    // Each call opens both areas of its plane, so all four bits are set.
    EXPECT_EQ(sim.state()->areasOpen, 0xFu);
}

TEST_F(StandIn, SimWindowLogsCommands) {
    HWND window = FindWindowExA(nullptr, nullptr, "FS98MAIN", nullptr);
    ASSERT_NE(window, nullptr);
    const UINT message737 = RegisterWindowMessageA("iFly737NG_MSG_SDK");
    const UINT word744 = RegisterWindowMessageA("iFly744_MSG_GAU");

    // S32 values travel sign-extended in the parameters.
    ASSERT_TRUE(PostMessageA(window, message737, static_cast<WPARAM>(static_cast<INT_PTR>(-5)),
                             static_cast<LPARAM>(-123456)));
    const std::int32_t command744[3] = {1234, -8, 250};
    COPYDATASTRUCT record{word744, sizeof command744, const_cast<std::int32_t*>(command744)};
    // Sent, not posted, because the receiver may use the record's data only while the call lasts.
    EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), TRUE);
    COPYDATASTRUCT other{word744 + 1, 12, const_cast<std::int32_t*>(command744)};
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other));
    // The right word with 8 bytes in place of 12. It is logged as an other record, like the one
    // with the wrong word, which makes two of those.
    COPYDATASTRUCT shortRecord{word744, 8, const_cast<std::int32_t*>(command744)};
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&shortRecord));

    // The three sent records are handled by now, but the posted one may still be queued.
    ASSERT_TRUE(sim.waitCommands(4));
    const auto commands = sim.commands();
    ASSERT_EQ(commands.size(), 4u);
    // The posted message may arrive after the sent ones: find it by kind.
    int posted = 0;
    int copied = 0;
    int others = 0;
    for (const sim::SimCommand& c : commands) {
        if (c.kind == sim::COMMAND_737_POSTED) {
            ++posted;
            EXPECT_EQ(c.command, -5);
            EXPECT_EQ(c.value1, -123456);
        } else if (c.kind == sim::COMMAND_744_COPYDATA) {
            ++copied;
            EXPECT_EQ(c.command, 1234);
            EXPECT_EQ(c.value1, -8);
            EXPECT_EQ(c.value2, 250);
        } else {
            ++others;
            EXPECT_EQ(c.kind, sim::COMMAND_OTHER_COPYDATA);
        }
    }
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(others, 2);

    ASSERT_TRUE(sim.setSimWindow(false));
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "FS98MAIN", nullptr), nullptr);
    ASSERT_TRUE(sim.setSimWindow(true));
    EXPECT_NE(FindWindowExA(nullptr, nullptr, "FS98MAIN", nullptr), nullptr);
}

TEST_F(StandIn, SecondStandInRefusesToStart) {
    winetest::ChildProcess second;
    ASSERT_TRUE(second.start(winetest::simExe()));
    // Starts at 0 so that the 3 expected below can only come from the second process.
    std::uint32_t exitCode = 0;
    ASSERT_TRUE(second.wait(WAIT_MS, &exitCode));
    EXPECT_EQ(exitCode, 3u);
}

// The demo: both areas with the ready flag, lights that change, a command written into
// 0x9400 at the fifth second, and the end after --seconds.
TEST(StandInDemo, PlaysEachPlane) {
    struct Case {
        const char* arguments;
        const char* area;
        std::uint32_t size;
        std::uint32_t readyFlag;
        std::int16_t firstCommand;
    };
    const Case cases[] = {
        {"--play 737 --seconds 6", "iFly737NG_SDK2_FileMappingObject", 6773, 0x1A70, 1001},
        {"--play 747 --seconds 6", "iFly744_SDK2_FileMappingObject", 10157, 0x27A8, 2002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        winetest::Sim sim;
        ASSERT_TRUE(sim.start(c.arguments));
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, c.area);
        ASSERT_NE(mapping, nullptr);
        const auto* view =
            static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, c.size));
        ASSERT_NE(view, nullptr);
        std::int32_t ready;
        std::memcpy(&ready, view + c.readyFlag, 4);
        // Read once without waiting, so the flag has to be set by the time start() returns.
        EXPECT_EQ(ready, 1);
        UnmapViewOfFile(view);
        CloseHandle(mapping);

        EXPECT_TRUE(waitUntil([&] { return sim.read<std::int16_t>(0x9400) == c.firstCommand; }))
            << "the demo's hardware wrote no command";
        std::uint32_t exitCode = 1;
        // No stop() here: the demo has to end by itself, and the exit code starts at 1 so that a
        // missing result does not look like success.
        EXPECT_TRUE(sim.waitExit(WAIT_MS, &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
}

} // namespace
