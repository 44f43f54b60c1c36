// The input offsets: direct values, step encoders, value encoders with their bases, blank
// rules, limits, hold countdown and hundredths mode, and the entry test.
#include "loop737_rig.h"

#include <gtest/gtest.h>

using rig737::Rig;

namespace {

using Posts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The input variable of an input offset, as dispatchCommand737 fills it.
std::int32_t& input(std::uint32_t offset) {
    if (offset >= 0x94F0 && offset <= 0x94FB) return command737.inputs94F0[offset - 0x94F0];
    if (offset >= 0x9491 && offset <= 0x9496) return command737.inputs9491[offset - 0x9491];
    if (offset == 0x9470) return command737.input9470;
    if (offset == 0x942E) return command737.input942E;
    if (offset == 0x942F) return command737.input942F;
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
    // One run of the step; returns what it posted.
    Posts pass() {
        fakeos::clearPosted();
        forwardInputs737();
        return posts();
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
        {3, 250, 9},    {250, 3, -9},  {129, 0, -127}, {128, 0, 128},  {0, 128, 128},
        {1, 0, 1},      {0, 1, -1},    {255, 0, -1},   {0, 255, 1},    {127, 0, 127},
        {0, 127, -127}, {200, 0, -56}, {37, 0, 37},    {255, 128, 127}, {128, 255, -127},
        {100, 99, 1},   {5, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapDelta(c.newValue, c.oldValue), c.delta) << c.newValue << " after " << c.oldValue;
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
