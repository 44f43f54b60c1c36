// The iFly SDK side: the four areas, the simulator window look-up and the two command forms.
#include "links/ifly_sdk.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Resets the fake OS on both sides of a test, so windows, recorded messages, search counts and
// injected failures cannot leak into the next one. The area table and snapshot tests use plain
// TEST because they do not touch the fake OS.
class IflySdk : public ::testing::Test {
  protected:
    void SetUp() override { fakeos::reset(); }
    void TearDown() override { fakeos::reset(); }
};

TEST(IflySdkAreas, NamesSizesAndReadyFlags) {
    struct Case {
        SdkArea area;
        // Compared with copiedSize below, so the buffer type and the area description cannot drift
        // apart: a copy of copiedSize bytes exactly fills the snapshot.
        std::uint32_t snapshotSize;
        const char* name;
        std::uint32_t mapped;
        std::uint32_t copied;
    };
    // Mapped one byte beyond what is copied, as the add-ons publish them.
    // clang-format off
    const Case cases[] = {
        {SDK737_AREA,   Sdk737Snapshot::size,   "iFly737NG_SDK_FileMappingObject",  0x10B1, 0x10B0},
        {SDK737_2_AREA, Sdk737Snapshot2::size,  "iFly737NG_SDK2_FileMappingObject", 0x1A75, 0x1A74},
        {SDK747_AREA,   Sdk747Snapshot::size,   "iFly744_SDK_FileMappingObject",    0x0EB9, 0x0EB8},
        {SDK747_2_AREA, Sdk747Snapshot2::size,  "iFly744_SDK2_FileMappingObject",   0x27AD, 0x27AC},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.area.name), c.name);
        EXPECT_EQ(c.area.mappedSize, c.mapped);
        EXPECT_EQ(c.area.copiedSize, c.copied);
        EXPECT_EQ(c.snapshotSize, c.copied);
    }
    // The ready flag is the last S32 copied of each SDK2 area.
    EXPECT_EQ(READY_FLAG_737, 6772u - 4u);
    // 10156 is 0x27AC, the copied size of the second 747 area in the table, so the flag starts at
    // 10152 and its four bytes end exactly at the end of the copy. A larger offset would read past
    // the snapshot.
    EXPECT_EQ(READY_FLAG_747, 10156u - 4u);
    EXPECT_EQ(sizeof(Sdk737Snapshot2::bytes), 6772u);
    EXPECT_EQ(sizeof(Sdk747Snapshot2::bytes), 10156u);
}

TEST_F(IflySdk, AMappedAreaHoldsWhatItOpenedUntilReleased) {
    MappedArea area;
    EXPECT_FALSE(area.open(SDK737_AREA)); // no such area
    // A failed look-up must leave no handle behind, so the counts are still zero without a call to
    // release().
    EXPECT_EQ(fakeos::live(), (fakeos::LiveCounts{0, 0, 0}));

    fakeos::createArea(SDK737_AREA.name, SDK737_AREA.mappedSize);
    // The baseline is taken after the area exists, because what the fake itself holds for the area
    // may be counted too. Releasing must bring the counts back to this value, not to zero.
    const fakeos::LiveCounts withTheArea = fakeos::live();
    // 0 makes the next attempt to map a view fail; -1 further down switches the failure off again.
    fakeos::failures().mapViewFailAfter = 0;
    EXPECT_FALSE(area.open(SDK737_AREA)); // found, but it cannot be mapped: the mapping stays
    // open() returning false does not mean that nothing is held. Here the mapping handle stays
    // with the object, so the caller has to call release() after a failed open as well.
    EXPECT_NE(area.mapping, nullptr);
    EXPECT_EQ(area.view, nullptr);
    area.release();
    EXPECT_EQ(fakeos::live(), withTheArea);

    fakeos::failures().mapViewFailAfter = -1;
    EXPECT_TRUE(area.open(SDK737_AREA));
    EXPECT_NE(area.view, nullptr);
    area.release();
    // The first release() sets both members to null, which leaves the second nothing to close. The
    // invalidReleases() check below would count a handle given back twice.
    area.release(); // twice is harmless
    EXPECT_EQ(area.mapping, nullptr);
    EXPECT_EQ(area.view, nullptr);
    EXPECT_EQ(fakeos::live(), withTheArea);
    EXPECT_EQ(fakeos::invalidReleases(), 0);
}

TEST(IflySdkSnapshot, FieldsAreReadLittleEndianAtAnyOffset) {
    static Sdk737Snapshot snapshot{};
    // The first four bytes read as 0x12345678, lowest byte first. The other eight are the double
    // 1.0, whose bit pattern is 0x3FF0000000000000, so only the last two bytes are non-zero.
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    std::memcpy(snapshot.bytes + 0x05D, bytes, sizeof bytes); // odd offset on purpose
    EXPECT_EQ(snapshot.s32(0x05D), 0x12345678);
    EXPECT_EQ(snapshot.f64(0x05D + 4), 1.0);
    // -2 is 0xFFFFFFFE, so the low byte 0xFE lands at 0x101 and the top byte 0xFF at 0x104.
    // Checking the raw bytes as well as the value read back catches a setter and getter that share
    // the same wrong byte order.
    snapshot.setS32(0x101, -2);
    EXPECT_EQ(snapshot.bytes[0x101], 0xFE);
    EXPECT_EQ(snapshot.bytes[0x104], 0xFF);
    EXPECT_EQ(snapshot.s32(0x101), -2);
}

TEST_F(IflySdk, AKeptSimWindowIsTrustedOnlyWhileItLives) {
    SimLink link;
    findSimWindow(link, "iFly737NG_MSG_SDK");
    EXPECT_EQ(link.simWindow, nullptr); // no simulator yet
    // The message number is registered even when no window is found, so the two halves of the link
    // are filled independently.
    EXPECT_EQ(link.commandMessage, fakeos::registeredMessage("iFly737NG_MSG_SDK"));
    EXPECT_NE(link.commandMessage, 0u);

    // A window of a different class, created first, shows that the look-up goes by class name and
    // does not take whichever window comes first.
    const auto other = fakeos::createWindow("FS99MAIN", nullptr);
    const auto first = fakeos::createWindow("FS98MAIN", nullptr);
    const auto second = fakeos::createWindow("FS98MAIN", nullptr);
    findSimWindow(link, "iFly737NG_MSG_SDK");
    EXPECT_EQ(link.simWindow, first);
    EXPECT_NE(link.simWindow, other);
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 2);

    // Alive: kept, without searching the desktop, though another window of the class exists.
    findSimWindow(link, "iFly737NG_MSG_SDK");
    EXPECT_EQ(link.simWindow, first);
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 2);

    // Gone: forgotten and looked up again.
    fakeos::destroyWindow(first);
    findSimWindow(link, "iFly737NG_MSG_SDK");
    EXPECT_EQ(link.simWindow, second);
    fakeos::destroyWindow(second);
    findSimWindow(link, "iFly737NG_MSG_SDK");
    EXPECT_EQ(link.simWindow, nullptr);
    // The four searches are the one that found nothing, the one that found the first window, and
    // one after each of the two windows was destroyed. The call made while the first window lived
    // added none.
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 4);
}

TEST_F(IflySdk, CommandMessageIsRegisteredOnlyWhileZero) {
    SimLink link;
    fakeos::failures().registerMessage = true;
    findSimWindow(link, "iFly744_MSG_GAU");
    EXPECT_EQ(link.commandMessage, 0u);
    // A failed registration leaves 0 in the link, and 0 is also the mark for "not registered yet",
    // so the next call simply tries again.
    fakeos::failures().registerMessage = false;
    findSimWindow(link, "iFly744_MSG_GAU");
    EXPECT_EQ(link.commandMessage, fakeos::registeredMessage("iFly744_MSG_GAU"));

    SimLink held{nullptr, 0x1234};
    findSimWindow(held, "iFly737NG_MSG_SDK");
    EXPECT_EQ(held.commandMessage, 0x1234u);
    // The fake reports 0 for a name that was not registered, which proves that the number already
    // held was kept and no registration was attempted.
    EXPECT_EQ(fakeos::registeredMessage("iFly737NG_MSG_SDK"), 0u);
}

// The command travels in the first parameter and the value in the second. Both are 32-bit and are
// widened to 64 bits with their sign: -2147483648 becomes 0xFFFFFFFF80000000, while 65535 stays
// 65535, which shows that the value is not cut to 16 bits.
TEST_F(IflySdk, A737CommandIsPostedWithBothValuesSignExtended) {
    const auto sim = fakeos::createWindow("FS98MAIN", nullptr);
    SimLink link;
    findSimWindow(link, "iFly737NG_MSG_SDK");
    struct Case {
        std::int32_t command;
        std::int32_t value;
        std::uint64_t first;
        std::int64_t second;
    };
    // clang-format off
    const Case cases[] = {
        {1234,        0,           0x00000000000004D2u, 0},
        {-1,          -1,          0xFFFFFFFFFFFFFFFFu, -1},
        {0x7FFFFFFF,  -2147483647 - 1, 0x000000007FFFFFFFu, -2147483648LL},
        {-2147483647 - 1, 65535,   0xFFFFFFFF80000000u, 65535},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_TRUE(post737Command(link, c.command, c.value)); // delivered
    // An assertion and not an expectation, because the loop below indexes the posted messages by
    // case number.
    ASSERT_EQ(fakeos::posted().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& message = fakeos::posted()[i];
        EXPECT_EQ(message.window, sim);
        EXPECT_EQ(message.message, fakeos::registeredMessage("iFly737NG_MSG_SDK"));
        EXPECT_EQ(static_cast<std::uint64_t>(message.first), cases[i].first);
        EXPECT_EQ(static_cast<std::int64_t>(message.second), cases[i].second);
    }
}

TEST_F(IflySdk, A747CommandIsCopyDataOfTwelveLittleEndianBytes) {
    std::vector<std::uint32_t> handled;
    const auto sim = fakeos::createWindow(
        "FS98MAIN", [&](std::uint32_t message, os::WParam, os::LParam) -> os::LResult {
            // Records what the window procedure itself receives, so the test sees the message
            // number used for the delivery and not only the fake's decoded record.
            handled.push_back(message);
            return 0;
        });
    SimLink link;
    findSimWindow(link, "iFly744_MSG_GAU");
    EXPECT_TRUE(send747Command(link, Sdk747Command{0x01020304, -1, 7}));
    ASSERT_EQ(fakeos::copyData().size(), 1u);
    const auto& record = fakeos::copyData()[0];
    EXPECT_EQ(record.window, sim);
    // The registered number is carried in the data word of the copy-data record. The window
    // message itself is 0x004A, WM_COPYDATA, as the last check shows.
    EXPECT_EQ(record.dataWord, fakeos::registeredMessage("iFly744_MSG_GAU"));
    EXPECT_EQ(record.bytes, (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{0x004A}));
}

TEST_F(IflySdk, NothingIsSentWithoutWindowOrMessageNumber) {
    const auto sim = fakeos::createWindow("FS98MAIN", nullptr);
    // The first link has a live window but no message number, the second has neither. Both must be
    // refused, so a window alone is not enough to send.
    SimLink links[] = {{sim, 0}, {nullptr, 0}};
    for (SimLink& link : links) {
        EXPECT_FALSE(post737Command(link, 1, 2)); // not delivered
        EXPECT_FALSE(send747Command(link, Sdk747Command{1, 2, 3}));
    }
    // Without a message number nothing searches the desktop either.
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 0);
    // With one but no window kept, each command looks for the simulator's window, and there
    // is none.
    fakeos::destroyWindow(sim);
    // A non-zero number lets the command get as far as the window search. Two commands then make
    // the two searches counted below, and a failed search leaves the window null.
    SimLink lost{nullptr, 0xC123};
    EXPECT_FALSE(post737Command(lost, 1, 2));
    EXPECT_FALSE(send747Command(lost, Sdk747Command{1, 2, 3}));
    EXPECT_TRUE(fakeos::posted().empty());
    EXPECT_TRUE(fakeos::copyData().empty());
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 2);
    EXPECT_EQ(lost.simWindow, nullptr);
}

// The two command forms, as one test drives them.
struct CommandForm {
    const char* name;
    const char* message;
    // Drops the result of the command; the tests judge delivery by what the fake recorded. The
    // table's lambdas capture nothing, so they convert to plain function pointers.
    void (*send)(SimLink& link);
    std::vector<os::Window> (*receivers)(); // the window of each command delivered so far
};
const CommandForm COMMAND_FORMS[] = {
    {"737 post", "iFly737NG_MSG_SDK", [](SimLink& link) { post737Command(link, 1234, 5); },
     [] {
         std::vector<os::Window> out;
         for (const fakeos::PostedMessage& m : fakeos::posted())
             out.push_back(m.window);
         return out;
     }},
    {"747 copy data", "iFly744_MSG_GAU",
     [](SimLink& link) {
         send747Command(link, Sdk747Command{1234, 0, 0});
     },
     [] {
         std::vector<os::Window> out;
         for (const fakeos::CopyDataMessage& m : fakeos::copyData())
             out.push_back(m.window);
         return out;
     }},
};

TEST_F(IflySdk, ACommandToAReplacedWindowGoesOnceToTheNewOne) {
    enum class Fate { Alive, Replaced, GoneForGood, QueueFull };
    struct Case {
        const char* name;
        Fate fate;
        bool delivered;   // the command reached a window, once
        bool toNewWindow; // and that window is the new one
        bool keptNull;    // the link holds no window afterwards
        int searches;     // desktop searches made by the command
    };
    // clang-format off
    const Case cases[] = {
        {"window alive",                       Fate::Alive,       true,  false, false, 0},
        {"window replaced",                    Fate::Replaced,    true,  true,  false, 1},
        {"window gone, none in its place",     Fate::GoneForGood, false, false, true,  1},
        {"alive, the delivery fails otherwise", Fate::QueueFull,  false, false, false, 0},
    };
    // clang-format on
    for (const CommandForm& form : COMMAND_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            fakeos::reset();
            const auto old = fakeos::createWindow("FS98MAIN", nullptr);
            SimLink link;
            findSimWindow(link, form.message);
            ASSERT_EQ(link.simWindow, old);
            os::Window replacement = nullptr;
            // The window is destroyed only after the link has stored it, so the command starts
            // with a stale handle and has to notice that by itself.
            if (c.fate == Fate::Replaced || c.fate == Fate::GoneForGood) fakeos::destroyWindow(old);
            if (c.fate == Fate::Replaced) replacement = fakeos::createWindow("FS98MAIN", nullptr);
            // The window is still alive here and only the delivery fails. The command must then
            // neither search nor drop the window, unlike in the two cases where the window is
            // gone.
            if (c.fate == Fate::QueueFull) fakeos::failures().messageError = 1816;
            // Setting up the link has already cost a search, so the checks below use the
            // difference from this count.
            const int searchesBefore = fakeos::windowSearches("FS98MAIN");

            form.send(link);
            const std::vector<os::Window> receivers = form.receivers();
            ASSERT_EQ(receivers.size(), c.delivered ? 1u : 0u);
            if (c.delivered) {
                EXPECT_EQ(receivers[0], c.toNewWindow ? replacement : old);
            }
            EXPECT_EQ(link.simWindow, c.keptNull                 ? nullptr
                                      : c.fate == Fate::Replaced ? replacement
                                                                 : old);
            EXPECT_EQ(fakeos::windowSearches("FS98MAIN") - searchesBefore, c.searches);

            // The next command follows the same window without another search; one that lost
            // its window looks for one again.
            fakeos::failures().messageError = 0;
            form.send(link);
            // After a replacement the count goes from 1 to 2, and after the failed delivery from 0
            // to 1, because the error has been cleared. With the window gone for good it stays 0,
            // and the second command adds another search, making two.
            EXPECT_EQ(form.receivers().size(), receivers.size() + (c.keptNull ? 0u : 1u));
            EXPECT_EQ(fakeos::windowSearches("FS98MAIN") - searchesBefore,
                      c.searches + (c.keptNull ? 1 : 0));
        }
    }
}

TEST_F(IflySdk, ALinkThatLostItsWindowFindsTheOneTheSimulatorMadeLater) {
    // The window went (and nothing was there to take its place then); the simulator has made
    // a new one since, while FSUIPC and the connection stayed.
    for (const CommandForm& form : COMMAND_FORMS) {
        SCOPED_TRACE(form.name);
        fakeos::reset();
        const auto later = fakeos::createWindow("FS98MAIN", nullptr);
        // The number is registered directly, since findSimWindow() would already find the window
        // and use up the search this test counts. It must be non-zero, or the command would be
        // refused before any search.
        SimLink link{nullptr, os::registerMessage(form.message)};
        form.send(link);
        EXPECT_EQ(form.receivers(), std::vector<os::Window>{later});
        EXPECT_EQ(link.simWindow, later);
        // Kept from then on: the next command does not search.
        form.send(link);
        EXPECT_EQ(form.receivers(), (std::vector<os::Window>{later, later}));
        EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), 1);
    }
}

} // namespace
