// The input offsets: direct values, step encoders, value encoders with their bases, blank
// rules, limits, hold countdown and hundredths mode, and the entry test.
#include "loop737_rig.h"

#include "simulator/offset_map/documented_map.h"
#include "tests/support/documented_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using rig737::Rig;

namespace {

using Posts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The input value of an input offset, as dispatchCommand737 fills it.
std::int32_t& input(std::uint32_t offset) {
    const std::size_t row = map737::inputRow(offset);
    if (row < INPUTS_737) return inputs737.values[row];
    ADD_FAILURE() << "not an input offset: " << offset;
    static std::int32_t none = 0;
    return none;
}

// Turns an 8-bit counter by `detents`.
void turn(std::uint32_t offset, int detents) {
    input(offset) = static_cast<std::int32_t>(static_cast<std::uint8_t>(input(offset) + detents));
}

void setDisplay(std::uint32_t offset, double value) {
    DisplayNumbers737[displayIndex737(offset)] = value;
}

// A connected 737 connector's posting side, with nothing else running.
class InputRig : public Rig {
  public:
    InputRig() {
        createSimWindow();
        findSimWindow(connector737State.simLink, SDK737_COMMAND_MESSAGE);
    }
    // The step's next run is the first pass of a new connection.
    void newConnection() { ++connector737State.connection; }
    // One run of the step; returns what it posted.
    Posts pass() {
        fakeos::clearPosted();
        forwardInputs737();
        return commands();
    }
};

Posts repeated(std::int64_t command, int times) {
    return Posts(static_cast<std::size_t>(times), {command, 0});
}

} // namespace

// ---- wrapDelta --------------------------------------------------------------------------

TEST(WrapDelta, TakesTheShorterWayRoundTheCounter) {
    struct Case {
        std::int32_t newValue, oldValue;
        double delta;
    };
    const Case cases[] = {
        {3, 250, 9},    {250, 3, -9},  {129, 0, -127}, {128, 0, 128},   {0, 128, 128},
        {1, 0, 1},      {0, 1, -1},    {255, 0, -1},   {0, 255, 1},     {127, 0, 127},
        {0, 127, -127}, {200, 0, -56}, {37, 0, 37},    {255, 128, 127}, {128, 255, -127},
        {100, 99, 1},   {5, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapDelta(c.newValue, c.oldValue), c.delta)
            << c.newValue << " after " << c.oldValue;
}

// ---- step encoders ----------------------------------------------------------------------

TEST(Inputs737, EveryStepEncoderPostsItsOwnCommandsPerDetent) {
    InputRig rig;
    struct Row {
        std::uint32_t offset;
        std::int64_t down, up;
    };
    // clang-format off
    const Row rows[] = {
        {0x94F8, 627, 628}, {0x94F9, 621, 622}, {0x94FA, 673, 674}, {0x94FB, 667, 668},
        {0x9470, 1300, 1301},
        {0x9491, 751, 752}, {0x9492, 753, 754}, {0x9493, 755, 756},
        {0x9494, 757, 758}, {0x9495, 759, 760}, {0x9496, 761, 762},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        turn(row.offset, +2);
        EXPECT_EQ(rig.pass(), repeated(row.up, 2));
        turn(row.offset, -3);
        EXPECT_EQ(rig.pass(), repeated(row.down, 3));
        EXPECT_EQ(rig.pass(), Posts{});
    }
}

TEST(Inputs737, StepEncoderMovesAcrossTheWrap) {
    struct Case {
        const char* name;
        std::uint32_t offset;
        std::int32_t from, to;
        std::int64_t command;
        int count;
    };
    const Case cases[] = {
        {"250 to 3 is nine up", 0x94F8, 250, 3, 628, 9},
        {"3 to 250 is nine down", 0x9470, 3, 250, 1300, 9},
        {"exactly 128 up", 0x94F9, 0, 128, 622, 128},
        {"exactly 128 back", 0x94F9, 128, 0, 622, 128},
        {"129 is 127 down", 0x94FB, 0, 129, 667, 127},
        {"one down", 0x9496, 10, 9, 761, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        input(c.offset) = c.from;
        rig.pass();
        input(c.offset) = c.to;
        EXPECT_EQ(rig.pass(), repeated(c.command, c.count));
    }
}

TEST(Inputs737, TheFirstPassOfAConnectionTakesTheCountersAsTheyAre) {
    struct Case {
        const char* name;
        std::uint32_t offset;
        std::int32_t value;
        Posts firstPass;  // what the first pass of the connection posts
        Posts nextDetent; // one detent up on the pass after it
    };
    const Case cases[] = {
        {"step encoder at 37", 0x94FB, 37, {}, {{668, 0}}},
        {"step encoder at 200", 0x9491, 200, {}, {{752, 0}}},
        {"step encoder at 128", 0x9470, 128, {}, {{1301, 0}}},
        {"value encoder at 90", 0x94F1, 90, {}, {{1233, 361}}},
        {"direct value 0x942E is posted", 0x942E, 3, {{1299, 3}}, {{1299, 4}}},
        {"direct value 0x942F is posted", 0x942F, 2, {{1296, 2}}, {{1296, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        setDisplay(0x9434, 360);
        input(c.offset) = c.value;
        rig.newConnection();
        EXPECT_EQ(rig.pass(), c.firstPass);
        EXPECT_EQ(rig.pass(), Posts{}); // no further post while it stays
        turn(c.offset, +1);
        EXPECT_EQ(rig.pass(), c.nextDetent);
    }
}

TEST(Inputs737, ANewConnectionEndsTheHoldsAndDropsWhatMovedMeanwhile) {
    InputRig rig;
    setDisplay(0x943A, 1000); // 0x94F0
    turn(0x94F0, +1);
    EXPECT_EQ(rig.pass(), (Posts{{1232, 1100}}));
    // The connection ends and comes back a few passes later; meanwhile the counters moved.
    turn(0x94F0, +5);
    turn(0x94F8, -3);
    input(0x9428) = 9;
    rig.newConnection();
    EXPECT_EQ(rig.pass(), (Posts{{1267, 9}}));
    EXPECT_EQ(inputs737.encoders[0].holdPasses, 0);
    // The next detent starts from the display again, not from the 1100 posted before.
    turn(0x94F0, +1);
    EXPECT_EQ(rig.pass(), (Posts{{1232, 1100}}));
}

TEST(Inputs737, WithoutAWindowTheFirstPassStillTakesTheCountersAndLaterMovesWait) {
    InputRig rig;
    fakeos::destroyWindow(rig.simWindow);
    connector737State.simLink.simWindow = nullptr;
    input(0x94F8) = 40;
    input(0x942F) = 5;
    rig.newConnection();
    EXPECT_EQ(rig.pass(), Posts{});
    turn(0x94F8, +2); // from the second pass on, changes wait for the window
    EXPECT_EQ(rig.pass(), Posts{});
    // The simulator makes its window again; the next pass finds it by itself.
    const os::Window later = rig.createSimWindow();
    EXPECT_EQ(rig.pass(), (Posts{{1296, 5}, {628, 0}, {628, 0}}));
    EXPECT_EQ(connector737State.simLink.simWindow, later);
}

TEST(Inputs737, WithoutAWindowOnlyAPassWithSomethingToPostSearchesTheDesktop) {
    InputRig rig;
    rig.newConnection();
    EXPECT_EQ(rig.pass(), Posts{});
    fakeos::destroyWindow(rig.simWindow);
    connector737State.simLink.simWindow = nullptr;
    const int searches = fakeos::windowSearches("FS98MAIN");
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(rig.pass(), Posts{});
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), searches);
    turn(0x94F8, +1);
    EXPECT_EQ(rig.pass(), Posts{});
    EXPECT_EQ(fakeos::windowSearches("FS98MAIN"), searches + 1);
}

// ---- direct values ----------------------------------------------------------------------

TEST(Inputs737, DirectValuesPostEachNewByteOnce) {
    InputRig rig;
    input(0x9428) = 7;
    EXPECT_EQ(rig.pass(), (Posts{{1267, 7}}));
    EXPECT_EQ(rig.pass(), Posts{});
    input(0x9428) = 255;
    input(0x942F) = 2;
    input(0x942E) = 1;
    EXPECT_EQ(rig.pass(), (Posts{{1299, 1}, {1296, 2}, {1267, 255}}));
    input(0x9428) = 0;
    EXPECT_EQ(rig.pass(), (Posts{{1267, 0}}));
    // 0x942E posts the selector command without touching the program's own selector.
    EXPECT_EQ(command737.selectorPosition, 1);
}

// ---- value encoders ---------------------------------------------------------------------

namespace {

constexpr double BLANK = 65535.0;

struct Detent {
    int idlePassesBefore; // passes on which nothing changes, before this one
    double display;       // the base display's number on this pass
    int detents;
    std::int64_t posted;
};

struct ValueCase {
    const char* name;
    std::uint32_t input;
    std::uint32_t display; // the display the encoder starts from
    std::int64_t command;
    std::int32_t sdk1F4; // SDK+0x1F4
    std::int32_t sdk1C0; // SDK+0x1C0
    std::vector<Detent> detents;
};

void runValueCase(const ValueCase& c) {
    SCOPED_TRACE(c.name);
    InputRig rig;
    sdk737Snapshot.setS32(0x1F4, c.sdk1F4);
    sdk737Snapshot.setS32(0x1C0, c.sdk1C0);
    for (std::size_t i = 0; i < c.detents.size(); ++i) {
        SCOPED_TRACE("detent row " + std::to_string(i));
        const Detent& d = c.detents[i];
        setDisplay(c.display, d.display);
        for (int p = 0; p < d.idlePassesBefore; ++p)
            EXPECT_EQ(rig.pass(), Posts{});
        turn(c.input, d.detents);
        EXPECT_EQ(rig.pass(), (Posts{{c.command, d.posted}}));
    }
}

} // namespace

TEST(Inputs737, ValueEncodersStepFromTheDisplayAndHoldTheirWorkingValue) {
    // clang-format off
    const ValueCase cases[] = {
        {"35000 up three, one more two passes later", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, 35000, +3, 35300}, {1, 35000, +1, 35400}}},
        {"41950 up one reaches the top", 0x94F0, 0x943A, 1232, 0, 0, {{0, 41950, +1, 42000}}},
        {"0x94F0 held at its top", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, 41950, +3, 42000}, {0, 41950, +1, 42000}}},
        {"0x94F0 held at 0", 0x94F0, 0x943A, 1232, 0, 0, {{0, 50, -1, 0}}},
        {"0x94F1 without limits", 0x94F1, 0x9434, 1233, 0, 0, {{0, 360, +5, 365}}},
        {"0x94F2 down", 0x94F2, 0x943E, 1234, 0, 0, {{0, 10, -12, -2}}},
        {"0x94F4 negated base", 0x94F4, 0x943C, 1236, 12, 0, {{0, 1500, -2, -1700}}},
        {"0x94F4 not negated unless 12", 0x94F4, 0x943C, 1236, 11, 0, {{0, 1500, -2, 1300}}},
        {"0x94F4 5950 up one", 0x94F4, 0x943C, 1236, 0, 0, {{0, 5950, +1, 6000}}},
        {"0x94F4 held at 6000", 0x94F4, 0x943C, 1236, 0, 0, {{0, 5950, +2, 6000}}},
        {"0x94F4 held at -7900", 0x94F4, 0x943C, 1236, 12, 0, {{0, 7800, -2, -7900}}},
        {"0x94F5 down three", 0x94F5, 0x9438, 1237, 0, 0, {{0, 200, -3, 197}}},
        {"0x94F6 held at 42000", 0x94F6, 0x9430, 1238, 0, 0, {{0, 41800, +1, 42000}}},
        {"0x94F6 held at -1000", 0x94F6, 0x9430, 1238, 0, 0, {{0, -800, -1, -1000}}},
        {"0x94F7 held at 14000", 0x94F7, 0x9432, 1239, 0, 0, {{0, 13990, +1, 14000}}},
        {"0x94F7 held at -1000", 0x94F7, 0x9432, 1239, 0, 0, {{0, -900, -3, -1000}}},
        {"the first pass at 250 is six down", 0x94F1, 0x9434, 1233, 0, 0, {{0, 100, 250, 94}}},
        {"all eights is not blank", 0x94F2, 0x943E, 1234, 0, 0, {{0, 65534, +1, 65535}}},
    };
    // clang-format on
    for (const ValueCase& c : cases)
        runValueCase(c);
}

TEST(Inputs737, BlankDisplaysStayOrRestartByEncoder) {
    // clang-format off
    const ValueCase cases[] = {
        {"0x94F6 restarts from 0", 0x94F6, 0x9430, 1238, 0, 0, {{0, BLANK, +1, 500}}},
        {"0x94F7 restarts from 0", 0x94F7, 0x9432, 1239, 0, 0, {{0, BLANK, -1, -50}}},
        {"0x94F5 restarts from 0", 0x94F5, 0x9438, 1237, 0, 0, {{0, BLANK, -1, -1}}},
        {"0x94F4 restarts from 0", 0x94F4, 0x943C, 1236, 0, 0, {{0, BLANK, +2, 200}}},
        {"0x94F3 restarts from 0", 0x94F3, 0x9436, 1235, 0, 0, {{0, BLANK, +2, 2}}},
        {"0x94F1 stays blank on every detent", 0x94F1, 0x9434, 1233, 0, 0,
         {{0, BLANK, +1, 65535}, {0, BLANK, +1, 65535}, {3, BLANK, -2, 65535}}},
        {"0x94F2 stays blank", 0x94F2, 0x943E, 1234, 0, 0, {{0, BLANK, +2, 65535}}},
        {"0x94F0 stays blank, which its top turns into 42000", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, BLANK, +1, 42000}, {0, BLANK, -1, 41900}}},
        // Negated, the blank base is no longer 65535 and is stepped (and limited).
        {"0x94F4 negated blank base", 0x94F4, 0x943C, 1236, 12, 0, {{0, BLANK, +1, -7900}}},
    };
    // clang-format on
    for (const ValueCase& c : cases)
        runValueCase(c);
}

TEST(Inputs737, EncoderThreeWorksInHundredthsWhileTheHundredsFieldIsBlank) {
    // clang-format off
    const ValueCase cases[] = {
        {"78 up, up, down", 0x94F3, 0x9436, 1235, 0, 10,
         {{0, 78, +1, 79}, {0, 78, +1, 80}, {0, 78, -1, 79}}},
        {"whole numbers below the mode", 0x94F3, 0x9436, 1235, 0, 9, {{0, 150, +1, 151}}},
        {"a hundredths result of 1 or more is not scaled", 0x94F3, 0x9436, 1235, 0, 10,
         {{0, 99, +2, 1}}},
        {"a result of 0 or less is not scaled", 0x94F3, 0x9436, 1235, 0, 10, {{0, 1, -3, 0}}},
        // A wholly blank display blanks its hundreds field too: blank in hundredths as well,
        // so it restarts from 0 (0.01 goes out as 1, 0.02 as 2).
        {"a blank base restarts in hundredths", 0x94F3, 0x9436, 1235, 0, 10,
         {{0, BLANK, +1, 1}, {0, BLANK, +1, 2}, {20, BLANK, -1, 0}}},
        {"the working value is not divided again", 0x94F3, 0x9436, 1235, 0, 11,
         {{0, 50, +1, 51}, {5, 50, +1, 52}}},
    };
    // clang-format on
    for (const ValueCase& c : cases)
        runValueCase(c);
}

namespace {

// What the hundredths knob posts for a result of k hundredths: k itself strictly between 0
// and 100 (0.01 .. 0.99), else the result truncated (1.00 posts 1, 0 or less posts 0).
std::int64_t hundredthsPosted(int k) {
    return k >= 100 ? k / 100 : k <= 0 ? 0 : k;
}

// 0x94F3 in hundredths mode: the hundreds digit field of display 0x9436 is blank.
class HundredthsRig : public InputRig {
  public:
    HundredthsRig() { sdk737Snapshot.setS32(0x1C0, 10); }
};

} // namespace

TEST(Inputs737, HundredthsMoveByExactlyOneFromEveryBase) {
    // 0 down posts 0 and 99 up posts 1 (1.00); every other move posts its hundredths.
    for (int base = 0; base < 100; ++base) {
        for (int detent : {+1, -1}) {
            SCOPED_TRACE("base " + std::to_string(base) + ", detent " + std::to_string(detent));
            HundredthsRig rig;
            setDisplay(0x9436, base);
            turn(0x94F3, detent);
            EXPECT_EQ(rig.pass(), (Posts{{1235, hundredthsPosted(base + detent)}}));
        }
    }
}

TEST(Inputs737, HundredthsHeldFromZeroToOneAndBackPostEveryNumber) {
    // One detent a pass, the aircraft's display following each number posted: holds that
    // continue from the working value alternate with fresh bases every 20 passes.
    HundredthsRig rig;
    int k = 0;
    for (int detent : {+1, -1}) {
        for (int i = 0; i < 100; ++i) {
            setDisplay(0x9436, k);
            k += detent;
            SCOPED_TRACE("to " + std::to_string(k) + " hundredths");
            turn(0x94F3, detent);
            ASSERT_EQ(rig.pass(), (Posts{{1235, hundredthsPosted(k)}}));
        }
    }
    EXPECT_EQ(k, 0);
}

TEST(Inputs737, HundredthsWithinOneHoldStayExact) {
    // The display stays at 0 while the knob turns one detent a pass: 19 passes continue
    // from the working value, which once drifted so far that the 11th detent posted 10.
    HundredthsRig rig;
    setDisplay(0x9436, 0);
    for (int k = 1; k < ENCODER_HOLD_PASSES; ++k) {
        SCOPED_TRACE(k);
        turn(0x94F3, +1);
        ASSERT_EQ(rig.pass(), (Posts{{1235, k}}));
    }
    // The hold's last pass: several detents at once, from the working value.
    turn(0x94F3, -7);
    EXPECT_EQ(rig.pass(), (Posts{{1235, 12}}));
}

TEST(Inputs737, TheHoldEndsTwentyPassesAfterTheBaseWasTaken) {
    // clang-format off
    const ValueCase cases[] = {
        {"a detent on the 19th pass after the base continues", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, 1000, +1, 1100}, {18, 5000, +1, 1200}}},
        {"a detent on the 20th pass takes the display again", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, 1000, +1, 1100}, {19, 5000, +1, 5100}}},
        {"detents within the hold do not renew it", 0x94F0, 0x943A, 1232, 0, 0,
         {{0, 1000, +1, 1100}, {9, 5000, +1, 1200}, {9, 5000, +1, 5100}}},
        {"a fresh base starts a fresh hold", 0x94F6, 0x9430, 1238, 0, 0,
         {{0, 1000, +1, 1500}, {19, 3000, +1, 3500}, {18, 7000, +1, 4000}}},
    };
    // clang-format on
    for (const ValueCase& c : cases)
        runValueCase(c);
}

TEST(Inputs737, EachValueEncoderHasItsOwnHold) {
    InputRig rig;
    setDisplay(0x943A, 1000); // 0x94F0
    setDisplay(0x9434, 10);   // 0x94F1
    turn(0x94F0, +1);
    EXPECT_EQ(rig.pass(), (Posts{{1232, 1100}}));
    for (int p = 0; p < 10; ++p)
        rig.pass();
    setDisplay(0x943A, 3000);
    setDisplay(0x9434, 20);
    turn(0x94F0, +1);
    turn(0x94F1, +1);
    EXPECT_EQ(rig.pass(), (Posts{{1232, 1200}, {1233, 21}}));
}

// ---- the order of handling, and every command ------------------------------------------

TEST(Inputs737, AllInputsAreHandledInTheirFixedOrder) {
    struct Case {
        const char* name;
        int detents;
        Posts posts;
    };
    // Displays all 1000; each input moved by one detent on the same pass.
    const Case cases[] = {
        {"one up", +1, {{1299, 1},    {1296, 1},    {1267, 1},    {628, 0},     {622, 0},
                        {674, 0},     {668, 0},     {1232, 1100}, {1233, 1001}, {1234, 1001},
                        {1235, 1001}, {1236, 1100}, {1237, 1001}, {1238, 1500}, {1239, 1050},
                        {1301, 0},    {752, 0},     {754, 0},     {756, 0},     {758, 0},
                        {760, 0},     {762, 0}}},
        {"one down", -1, {{1299, 255}, {1296, 255}, {1267, 255}, {627, 0},    {621, 0},
                          {673, 0},    {667, 0},    {1232, 900}, {1233, 999}, {1234, 999},
                          {1235, 999}, {1236, 900}, {1237, 999}, {1238, 500}, {1239, 950},
                          {1300, 0},   {751, 0},    {753, 0},    {755, 0},    {757, 0},
                          {759, 0},    {761, 0}}},
    };
    const std::uint32_t counters[] = {0x94F0, 0x94F1, 0x94F2, 0x94F3, 0x94F4, 0x94F5, 0x94F6,
                                      0x94F7, 0x94F8, 0x94F9, 0x94FA, 0x94FB, 0x9470, 0x9491,
                                      0x9492, 0x9493, 0x9494, 0x9495, 0x9496, 0x942E, 0x942F};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        for (int i = 0; i < DISPLAYS_737; ++i)
            DisplayNumbers737[i] = 1000;
        for (std::uint32_t offset : counters)
            turn(offset, c.detents);
        input(0x9428) = c.detents & 0xFF;
        EXPECT_EQ(rig.pass(), c.posts);
    }
}

// ---- the documented tables --------------------------------------------------------------

namespace {

// A limits cell: "0..42000", or "none".
struct Limits {
    bool limited;
    double low, high;
};
Limits limitsOf(const std::string& cell) {
    const auto dots = cell.find("..");
    if (cell == "none" || dots == std::string::npos) return {false, 0, 0};
    return {true, std::atof(cell.substr(0, dots).c_str()), std::atof(cell.c_str() + dots + 2)};
}
double limited(const Limits& limits, double v) {
    if (!limits.limited) return v;
    return v < limits.low ? limits.low : v > limits.high ? limits.high : v;
}

} // namespace

// Every input of the documented tables (documented_map.h), driven through the program's own
// rows: a direct value posts its command with the byte, a step encoder its down and up
// commands per detent, a value encoder its command from its base display by its step, within
// its limits, and by its blank rule. The special modes stay off (their fields at 0); their
// tests are above.
TEST(Inputs737, EveryInputDoesWhatTheDocumentedTablesSay) {
    std::size_t documented = 0;
    for (const testsupport::TableRow& cells :
         testsupport::tableRows(offsetmap::DIRECT_INPUTS_737, 4)) {
        SCOPED_TRACE(cells[0]);
        ++documented;
        const std::uint32_t offset = testsupport::hexAfter(cells[0], "0x");
        const std::int64_t command = std::atoi(cells[2].c_str());
        InputRig rig;
        input(offset) = 77;
        EXPECT_EQ(rig.pass(), (Posts{{command, 77}}));
        input(offset) = 0;
        EXPECT_EQ(rig.pass(), (Posts{{command, 0}}));
    }
    for (const testsupport::TableRow& cells :
         testsupport::tableRows(offsetmap::STEP_ENCODERS_737, 3)) {
        SCOPED_TRACE(cells[0]);
        ++documented;
        const std::uint32_t offset = testsupport::hexAfter(cells[0], "0x");
        InputRig rig;
        turn(offset, +2);
        EXPECT_EQ(rig.pass(), repeated(std::atoi(cells[2].c_str()), 2));
        turn(offset, -3);
        EXPECT_EQ(rig.pass(), repeated(std::atoi(cells[1].c_str()), 3));
    }
    for (const testsupport::TableRow& cells :
         testsupport::tableRows(offsetmap::VALUE_ENCODERS_737, 6)) {
        SCOPED_TRACE(cells[0]);
        ++documented;
        const std::uint32_t offset = testsupport::hexAfter(cells[0], "0x");
        const std::uint32_t base = testsupport::hexAfter(cells[1], "0x");
        const double step = std::atof(cells[2].c_str());
        const bool restart = cells[3] == "restart";
        EXPECT_TRUE(restart || cells[3] == "stay");
        const Limits limits = limitsOf(cells[4]);
        const std::int64_t command = std::atoi(cells[5].c_str());
        struct Probe {
            const char* name;
            bool atALimit; // only where the encoder has limits
            double display;
            int detents;
            double posted;
        };
        const Probe probes[] = {
            {"up", false, 2000, +1, limited(limits, 2000 + step)},
            {"down", false, 2000, -2, limited(limits, 2000 - 2 * step)},
            {"past the top", true, limits.high, +1, limits.high},
            {"past the bottom", true, limits.low, -1, limits.low},
            {"blank", false, BLANK, +1, limited(limits, restart ? step : BLANK)},
        };
        for (const Probe& probe : probes) {
            if (probe.atALimit && !limits.limited) continue;
            SCOPED_TRACE(probe.name);
            InputRig rig;
            setDisplay(base, probe.display);
            turn(offset, probe.detents);
            EXPECT_EQ(rig.pass(), (Posts{{command, static_cast<std::int64_t>(probe.posted)}}));
        }
        // "0x943C, negated when SDK+0x1F4 = 12"
        const auto negated = cells[1].find("negated when SDK+0x");
        if (negated != std::string::npos) {
            SCOPED_TRACE("negated base");
            const std::string rule = cells[1].substr(negated);
            const std::uint32_t field = testsupport::hexAfter(rule, "SDK+0x");
            const std::int32_t value = std::atoi(rule.c_str() + rule.find("= ") + 2);
            InputRig rig;
            sdk737Snapshot.setS32(field, value);
            setDisplay(base, 2000);
            turn(offset, +1);
            EXPECT_EQ(rig.pass(),
                      (Posts{{command, static_cast<std::int64_t>(limited(limits, -2000 + step))}}));
        }
    }
    // And the program has no input that the tables do not document.
    EXPECT_EQ(documented, INPUTS_737);
}

TEST(Inputs737, AHoldEndsWhenTheSimulatorWindowIsFoundAgainAfterNoneWasKept) {
    struct Case {
        const char* name;
        bool windowGoes;
        std::int64_t posted; // one detent up, two passes after the first
    };
    const Case cases[] = {
        // The window stayed: the detent goes on from what the encoder posted last.
        {"window kept", false, 35400},
        // Gone for a while: 35300 may never have reached the aircraft, whose display now
        // shows 10000. The next detent starts from that.
        {"window gone and found again", true, 10100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        setDisplay(0x943A, 35000);
        turn(0x94F0, +3);
        EXPECT_EQ(rig.pass(), (Posts{{1232, 35300}}));
        if (c.windowGoes) {
            fakeos::destroyWindow(rig.simWindow);
            connector737State.simLink.simWindow = nullptr;
            EXPECT_EQ(rig.pass(), Posts{}); // no window kept, none found: nothing to post
            rig.createSimWindow();
        } else {
            EXPECT_EQ(rig.pass(), Posts{});
        }
        setDisplay(0x943A, 10000);
        turn(0x94F0, +1);
        const Posts posts = rig.pass();
        EXPECT_EQ(posts, (Posts{{1232, c.posted}}));
    }
}

// ---- the entry test ---------------------------------------------------------------------

TEST(Inputs737, WithoutAWayToPostChangesStayPending) {
    struct Case {
        const char* name;
        bool window;
        bool message;
    };
    const Case cases[] = {
        {"no simulator window", false, true},
        {"no command message", true, false},
        {"neither", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        const SimLink link = connector737State.simLink;
        if (!c.window) {
            fakeos::destroyWindow(rig.simWindow);
            connector737State.simLink.simWindow = nullptr;
        }
        if (!c.message) connector737State.simLink.commandMessage = 0;
        inputs737.encoders[2].holdPasses = 5;
        setDisplay(0x943A, 1000);
        turn(0x94F8, +5);
        turn(0x94F0, +1);
        input(0x942F) = 9;
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(rig.pass(), Posts{});
        // Nothing moved: no last-seen value, no hold.
        EXPECT_EQ(inputs737.encoders[2].holdPasses, 5);
        EXPECT_EQ(inputs737.encoders[0].holdPasses, 0);
        for (std::int32_t seen : inputs737.lastSeen)
            EXPECT_EQ(seen, 0);

        // The window back on the desktop (the pass finds it), the number registered.
        if (!c.window) rig.createSimWindow();
        connector737State.simLink.commandMessage = link.commandMessage;
        Posts expected = {{1296, 9}};
        for (int i = 0; i < 5; ++i)
            expected.emplace_back(628, 0);
        expected.emplace_back(1232, 1100);
        EXPECT_EQ(rig.pass(), expected);
        // A window found again after none was kept ends the holds; a kept one leaves them.
        EXPECT_EQ(inputs737.encoders[2].holdPasses, c.window ? 4 : 0);
        EXPECT_EQ(inputs737.encoders[0].holdPasses, ENCODER_HOLD_PASSES);
    }
}
