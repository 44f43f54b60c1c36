// The 737 display numbers, checked against the documented table of displays and against the
// documented cases of blanks, units-first displays, the 88888 and minus rules and the 16-bit
// data.

#include "connector737/displays737.h"

#include "connector737/connector737.h"
#include "connector737/state737.h"
#include "simulator/offset_map/documented_map.h"
#include "tests/support/documented_table.h"
#include "tests/support/fsuipc_exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::hexAfter;
using testsupport::hexAt;
using testsupport::trim;
using testsupport::Written;

// The display table as documented: offset, digits, digit fields in processing order,
// weights in the same order, extra rule.
constexpr const char* DOCUMENTED_TABLE = offsetmap::DISPLAYS_737;

// One row of the documented table in parsed form. fields[k] and weights[k] belong together, so the
// tests walk both with the same k. The last entry is the digit handled last: the units of an
// ordinary display, but the highest digit of a units-first one.
struct Display {
    std::uint32_t offset;
    std::vector<std::uint32_t> fields; // in processing order
    std::vector<std::int64_t> weights; // in the same order
    // When set, a total of 88888 is expected to come out as 65534.
    bool eightsRule;
    // The SDK+ field that negates the number when it holds 11; empty when the display has no
    // minus. It can be the display's own first digit or, as for 0x9448, a field outside its
    // digits.
    std::optional<std::uint32_t> signField;
};

// Keeps the rows in table order, which the tests rely on when they turn an offset into an index.
// The checks inside are EXPECT because a fatal gtest assertion needs a void function, so a bad row
// is reported and still added.
std::vector<Display> documentedDisplays() {
    std::vector<Display> displays;
    for (const testsupport::TableRow& columns : testsupport::tableRows(DOCUMENTED_TABLE, 5)) {
        const std::string& line = columns[0]; // the row's offset, for messages
        Display d{};
        d.offset = hexAfter(columns[0], "0x");
        const int digits = std::atoi(columns[1].c_str());
        const std::string& range = columns[2]; // "SDK+0x08C .. SDK+0x09C"
        const std::uint32_t first = hexAfter(range, "0x");
        // The cell holds two addresses, so the last "0x" marks the end of the range; the 2 steps
        // over the prefix itself.
        const std::uint32_t last = hexAt(range, range.rfind("0x") + 2);
        // Ties the range to the digit count: 5 digits starting at 0x08C must end at 0x08C + 4 * 4
        // = 0x09C.
        EXPECT_EQ(last, first + 4u * static_cast<std::uint32_t>(digits - 1)) << line;
        // Field addresses rise by 4 for every display. A units-first display differs only in its
        // weights, which then start with 1.
        for (int i = 0; i < digits; ++i)
            d.fields.push_back(first + 4u * static_cast<std::uint32_t>(i));
        std::istringstream weights(columns[3]);
        for (std::string weight; std::getline(weights, weight, ',');)
            d.weights.push_back(std::atoll(trim(weight).c_str()));
        // A missing weight would leave the loops over fields reading past the end of weights.
        EXPECT_EQ(d.weights.size(), d.fields.size()) << line;
        d.eightsRule = columns[4].find("88888 rule") != std::string::npos;
        const auto minus = columns[4].find("minus when SDK+0x");
        if (minus != std::string::npos)
            d.signField = hexAt(columns[4], minus + std::string("minus when SDK+0x").size());
        displays.push_back(d);
    }
    return displays;
}

// The low 16 bits of a whole number, as the record carries it.
std::uint32_t low16(std::int64_t number) {
    // The conversion to unsigned works modulo 2^32, so a negative number keeps its two's
    // complement bits: -500 becomes 0xFE0C, and 99999 (0x1869F) becomes 0x869F.
    return static_cast<std::uint32_t>(number) & 0xFFFFu;
}

// The digit value that stands for a blank. Larger values are expected to act the same way, as the
// cases with 12 and INT_MAX show.
constexpr std::int32_t BLANK = 10;

class Displays737Test : public testsupport::FsuipcPeerTest {
  protected:
    void resetProgram() override { freshState(); }

    // Called inside the loops as well, because many cases share one test body. Without it, fields
    // set by one case and the shadows left by its writes would leak into the next.
    static void freshState() { resetConnector737(); }

    // Both steps, then the exchange; the write records that it carried.
    std::vector<Written> pass() {
        // Decoding must come first, since publishing works on DisplayNumbers737; the other way
        // round, a pass would send the numbers of the pass before.
        decodeDisplays737();
        publishDisplays737();
        return exchangeWrites();
    }
};

// A copy of the whole array, so that a comparison also catches a change in a display that should
// have stayed at 0.
std::vector<double> numbers() {
    return std::vector<double>(DisplayNumbers737, DisplayNumbers737 + DISPLAYS_737);
}

// Sets one digit field to 7 and leaves the rest at 0, so the number is 7 times that field's
// weight. 7 is neither blank nor a sign. At weight 10000 the number is 70000, which the array
// keeps whole while the record carries only 0x1170.
TEST_F(Displays737Test, EachDigitFieldCountsWithItsDocumentedWeight) {
    const std::vector<Display> displays = documentedDisplays();
    ASSERT_EQ(displays.size(), 32u);
    for (std::size_t d = 0; d < displays.size(); ++d) {
        // The offsets run without gaps in steps of 2. The other tests depend on this when they
        // compute an index as (offset - 0x9430) / 2.
        EXPECT_EQ(displays[d].offset, 0x9430u + 2u * d);
        EXPECT_EQ(displayIndex737(displays[d].offset), static_cast<int>(d));
        for (std::size_t k = 0; k < displays[d].fields.size(); ++k) {
            std::ostringstream trace;
            trace << std::hex << "0x" << displays[d].offset << " field SDK+0x"
                  << displays[d].fields[k];
            SCOPED_TRACE(trace.str());
            freshState();
            sdk737Snapshot.setS32(displays[d].fields[k], 7);
            const std::vector<Written> writes = pass();

            const std::int64_t number = 7 * displays[d].weights[k];
            std::vector<double> expected(DISPLAYS_737, 0.0);
            expected[d] = static_cast<double>(number);
            EXPECT_EQ(numbers(), expected);
            // Exactly one record is expected, because the other numbers are still 0 and equal
            // their starting shadows.
            EXPECT_EQ(writes, (std::vector<Written>{{displays[d].offset, 2, low16(number)}}));
        }
    }
}

// Builds the probes from each row's own fields and weights, so all displays are held to the same
// rules. Each expected number is nonzero and therefore differs from the starting shadow, which is
// why a write is expected every time.
TEST_F(Displays737Test, EachDisplayFollowsItsBlankEightsAndSignRules) {
    for (const Display& d : documentedDisplays()) {
        std::ostringstream trace;
        trace << std::hex << "0x" << d.offset;
        const std::size_t index = (d.offset - 0x9430) / 2;
        const std::size_t last = d.fields.size() - 1;
        struct Probe {
            const char* name;
            std::vector<std::pair<std::uint32_t, std::int32_t>> fields;
            std::int64_t number;
        };
        std::vector<Probe> probes;

        // A blank in the last field blanks the whole display, whatever the other digits hold.
        probes.push_back({"last field blank", {{d.fields[last], BLANK}}, 65535});

        // A blank drops only what was handled before it, and nothing comes before the first field.
        // The remaining ones still count: weights 10000 to 1 give 1111, units-first weights 1 to
        // 10000 give 11110. This needs at least two fields, or the first would also be the last.
        Probe firstBlank{"first field blank, the rest 1", {{d.fields[0], BLANK}}, 0};
        for (std::size_t k = 1; k < d.fields.size(); ++k) {
            firstBlank.fields.push_back({d.fields[k], 1});
            firstBlank.number += d.weights[k];
        }
        probes.push_back(firstBlank);

        Probe eights{"all eights", {}, 0};
        for (std::size_t k = 0; k < d.fields.size(); ++k) {
            eights.fields.push_back({d.fields[k], 8});
            eights.number += 8 * d.weights[k];
        }
        // The replacement by 65534 belongs only to displays marked with the rule; a four-digit
        // display without it keeps 8888. The EXPECT confirms that a marked row's weights really
        // add up to 88888.
        if (d.eightsRule) {
            EXPECT_EQ(eights.number, 88888);
            eights.number = 65534;
        }
        probes.push_back(eights);

        const std::int64_t three = 3 * d.weights[last];
        if (d.signField) {
            probes.push_back({"sign field 11", {{*d.signField, 11}, {d.fields[last], 3}}, -three});
            // Only 11 is a minus. 12 must leave the number positive and, where the sign field is
            // also a digit, add nothing to it.
            probes.push_back({"sign field 12", {{*d.signField, 12}, {d.fields[last], 3}}, three});
        } else {
            // Neither the field before the display nor its own first field is a sign.
            probes.push_back({"11 before and in the first field",
                              {{d.fields[0] - 4, 11}, {d.fields[0], 11}, {d.fields[last], 3}},
                              three});
        }

        for (const Probe& probe : probes) {
            SCOPED_TRACE(trace.str() + ": " + probe.name);
            freshState();
            for (const auto& [field, value] : probe.fields)
                sdk737Snapshot.setS32(field, value);
            const std::vector<Written> writes = pass();
            EXPECT_EQ(DisplayNumbers737[index], static_cast<double>(probe.number));
            // Only this display's records are compared, because the field just before it may be a
            // digit of another display, which would then be written too.
            std::vector<Written> own;
            for (const Written& w : writes)
                if (w.offset == d.offset) own.push_back(w);
            EXPECT_EQ(own, (std::vector<Written>{{d.offset, 2, low16(probe.number)}}));
        }
    }
}

// Cases with literal numbers, independent of the weights in the table. In {1, 2, blank, 4, 5} the
// blank clears the 12000 gathered so far and leaves 45. The minus comes after the blank rule, so a
// negated blank is -65535, sent as 0x0001. Sums wrap at 32 bits: INT_MIN times an even weight is
// 0, so five such digits leave only the units' -2147483648, whose low 16 bits are 0 but which
// still counts as changed.
TEST_F(Displays737Test, DocumentedEdgeCases) {
    constexpr std::int32_t B = BLANK;
    constexpr std::int32_t MIN = INT_MIN;
    struct Case {
        const char* name;
        std::uint32_t offset;
        std::vector<std::int32_t> digits; // the display's fields, in processing order
        std::vector<std::pair<std::uint32_t, std::int32_t>> others; // other SDK+ fields
        double number; // in DisplayNumbers737 after publishing
        // False where the number equals 0.0; data is then not looked at.
        bool written;  // shadows start at 0.0
        std::uint32_t data;
    };
    // clang-format off
    const Case cases[] = {
        {"12345",                      0x9430, {1, 2, 3, 4, 5},     {}, 12345,  true,  0x3039},
        {"leading blanks",             0x9430, {B, B, B, B, 5},     {}, 5,      true,  0x0005},
        {"blank drops digits to its left", 0x9430, {1, 2, B, 4, 5}, {}, 45,     true,  0x002D},
        {"blank units",                0x9430, {1, 2, 3, 4, B},     {}, 65535,  true,  0xFFFF},
        {"blank units of any value",   0x9430, {1, 2, 3, 4, INT_MAX}, {}, 65535, true, 0xFFFF},
        {"88888",                      0x9430, {8, 8, 8, 8, 8},     {}, 65534,  true,  0xFFFE},
        {"minus",                      0x9430, {11, 0, 5, 0, 0},    {}, -500,   true,  0xFE0C},
        {"minus zero equals 0.0",      0x9430, {11, 0, 0, 0, 0},    {}, -0.0,   false, 0},
        {"minus blank",                0x9430, {11, B, B, B, B},    {}, -65535, true,  0x0001},
        {"99999 wraps",                0x9430, {9, 9, 9, 9, 9},     {}, 99999,  true,  0x869F},
        {"70000 wraps",                0x9430, {7, 0, 0, 0, 0},     {}, 70000,  true,  0x1170},
        {"minus of 0x9432",            0x9432, {11, 1, 2, 3, 4},    {}, -1234,  true,  0xFB2E},
        {"minus of 0x9448",            0x9448, {1, 5},  {{0x4D8, 11}}, -15,     true,  0xFFF1},
        {"0x9448 sign field 10",       0x9448, {1, 5},  {{0x4D8, 10}}, 15,      true,  0x000F},
        {"0x943C is never negated",    0x943C, {1, 2, 3, 4}, {{0x1F4, 11}}, 1234, true, 0x04D2},
        {"units first",                0x945A, {5, 4, 3, 2, 1},     {}, 12345,  true,  0x3039},
        {"units first, blank thousands", 0x945A, {5, 4, 3, B, 1},   {}, 10000,  true,  0x2710},
        {"units first, blank last",    0x945A, {5, 4, 3, 2, B},     {}, 65535,  true,  0xFFFF},
        {"units first, 88888",         0x945A, {8, 8, 8, 8, 8},     {}, 65534,  true,  0xFFFE},
        {"negative digit",             0x9434, {-1, 2, 3},          {}, -77,    true,  0xFFB3},
        {"leading blank, 3 digits",    0x9436, {B, 7, 8},           {}, 78,     true,  0x004E},
        {"middle blank, 3 digits",     0x9436, {7, B, 8},           {}, 8,      true,  0x0008},
        {"all digits -9",              0x9430, {-9, -9, -9, -9, -9}, {}, -99999, true, 0x7961},
        {"INT32_MIN digits wrap",      0x9430, {MIN, MIN, MIN, MIN, MIN}, {}, -2147483648.0, true, 0},
        {"INT32_MIN ten-thousands is 0", 0x9430, {MIN, 0, 0, 0, 0}, {}, 0,      false, 0},
        {"8888 has no rule",           0x9452, {8, 8, 8, 8},        {}, 8888,   true,  0x22B8},
    };
    // clang-format on
    const std::vector<Display> displays = documentedDisplays();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        const std::size_t index = (c.offset - 0x9430) / 2;
        // These two assertions guard the indexing below: a wrong row would test another display,
        // and too many digits would run past its fields.
        ASSERT_EQ(displays[index].offset, c.offset);
        ASSERT_EQ(displays[index].fields.size(), c.digits.size());
        for (std::size_t k = 0; k < c.digits.size(); ++k)
            sdk737Snapshot.setS32(displays[index].fields[k], c.digits[k]);
        for (const auto& [field, value] : c.others)
            sdk737Snapshot.setS32(field, value);

        const std::vector<Written> writes = pass();
        // Compares as doubles, where -0.0 equals 0.0, so the minus zero case cannot tell the two
        // apart.
        EXPECT_EQ(DisplayNumbers737[index], c.number);
        if (c.written)
            EXPECT_EQ(writes, (std::vector<Written>{{c.offset, 2, c.data}}));
        else
            EXPECT_EQ(writes, std::vector<Written>{});
    }
}

TEST_F(Displays737Test, UnchangedNumbersAreNotWrittenAgain) {
    sdk737Snapshot.setS32(0x08C, 11); // -500 at 0x9430
    sdk737Snapshot.setS32(0x094, 5);
    EXPECT_EQ(pass(), (std::vector<Written>{{0x9430, 2, 0xFE0C}}));
    // The snapshot has not changed, so decoding gives -500 again and it matches the shadow left by
    // the first write.
    EXPECT_EQ(pass(), std::vector<Written>{});
    EXPECT_EQ(DisplayNumbers737[0], -500.0); // still adjusted on a pass that wrote nothing
}

TEST_F(Displays737Test, ResyncOffersEveryDisplayInOffsetOrder) {
    pass();
    // Afterwards even a number of 0 counts as changed, so the next pass sends all displays, and
    // that pass sets the shadows again.
    invalidateDisplayShadows737();
    std::vector<Written> expected;
    for (const Display& d : documentedDisplays())
        expected.push_back({d.offset, 2, 0});
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(pass(), std::vector<Written>{});
}

} // namespace
