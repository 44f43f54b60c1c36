// The offset reference's worked examples against the program: what the reference says an
// edge gives (a halved field below 0, a blank display with its minus, a digit field below
// 0, a NaN or huge value, the last pass of an encoder's hold, an encoder without limits) is
// what the connectors publish to FSUIPC or post to the aircraft, pass by pass on the fake
// machine.
#include "tests/tools/reference_lines.h"
#include "tools/offsets_reference/reference.h"

#include "tests/connector737/loop737_rig.h"
#include "tests/connector747/loop747_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using reference::Line;
using reference::Mode;
using reference::Table;

using referencetest::find;
using referencetest::mode737;
using referencetest::mode747;

const Mode& modeNamed(const std::string& name) {
    return name == "737" ? mode737() : mode747();
}

std::string sectionText(const Mode& mode, const std::string& title) {
    for (const reference::Section& section : mode.sections)
        if (section.title == title) return section.text;
    ADD_FAILURE() << "no section " << title;
    return {};
}

// A connected connector of one mode, every offset written on its first pass, driven pass by
// pass; FSUIPC holds what it published.
template <class B> class PassRig : public looprig::Rig<B> {
  public:
    using Base = looprig::Rig<B>;
    PassRig() {
        Base::startIdleFsuipc();
        Base::createAircraft();
        Base::createSimWindow();
        B::state().status = connectorConnect(B::state(), B::mode());
        EXPECT_EQ(B::state().status, STATUS_INTERFACE_OK);
        B::mode().invalidateShadows();
    }
    void pass() {
        fakeos::clearPosted();
        connectorPass(B::state(), B::mode());
    }
    void setF64(std::uint32_t field, double value) { std::memcpy(Base::sdk + field, &value, 8); }
    void setDigits(std::uint32_t firstField, const std::vector<std::int32_t>& digits) {
        for (std::size_t i = 0; i < digits.size(); ++i)
            Base::setSdkS32(firstField + 4 * static_cast<std::uint32_t>(i), digits[i]);
    }
    void turn(std::uint32_t offset, int detents) {
        Base::fsuipc->setU8(offset, static_cast<std::uint8_t>(Base::fsuipc->u8(offset) + detents));
    }
    looprig::Commands posted() const { return B::commandsTo(Base::simWindow); }
    std::uint32_t word(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(Base::fsuipc->s16(offset));
    }
};
using Rig737 = PassRig<looprig::B737>;
using Rig747 = PassRig<looprig::B747>;

// The field a bit line names first: "SDK+0x5CC ..." or "SDK744+0x1B8 ...".
std::uint32_t fieldOf(const std::string& source) {
    const std::size_t at = source.find("+0x");
    EXPECT_NE(at, std::string::npos) << source;
    return static_cast<std::uint32_t>(std::stoul(source.substr(at + 3), nullptr, 16));
}

// ---- halved fields ----------------------------------------------------------------------

// Every "N reads 0xHH" of a halved field's line is the byte that field alone publishes.
template <class R> void checkHalvedExamples(const Mode& mode) {
    const std::regex example("(-?[0-9]+) reads 0x([0-9A-F]{2})");
    bool any = false;
    for (const Line& line : mode.lines) {
        if (line.table != Table::Bits ||
            line.meaning.find("With the byte's other fields 0:") == std::string::npos)
            continue;
        const std::string& text = line.meaning;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), example);
             it != std::sregex_iterator(); ++it) {
            any = true;
            const std::int32_t value = std::stoi((*it)[1]);
            const std::uint32_t byte = std::stoul((*it)[2], nullptr, 16);
            SCOPED_TRACE(mode.name + " " + reference::hex(line.offset) + " " + line.item + ": " +
                         line.source + " = " + std::to_string(value));
            R rig;
            rig.setSdkS32(fieldOf(line.source), value);
            rig.pass();
            EXPECT_EQ(rig.fsuipc->u8(line.offset), byte);
        }
    }
    EXPECT_TRUE(any) << "no halved field with worked examples in " << mode.name << " mode";
}

TEST(ReferenceEdges, HalvedFieldsReadAsTheirLinesSayInEachMode) {
    checkHalvedExamples<Rig737>(modeNamed("737"));
    checkHalvedExamples<Rig747>(modeNamed("747"));
    // The two ways of halving part ways below 0: the 737 shifts, the 747 divides.
    EXPECT_NE(find(modeNamed("737"), Table::Bits, 0x940F, "bit 6")->meaning.find("-1 reads 0xC0"),
              std::string::npos);
    EXPECT_NE(find(modeNamed("747"), Table::Bits, 0x9407, "bit 6")->meaning.find("-1 reads 0x00"),
              std::string::npos);
}

// ---- what the prose says a value reads ----------------------------------------------------

struct PublishedCase {
    const char* mode;
    const char* section; // the section whose text says it; empty: the line's meaning
    std::uint32_t lineOffset;
    const char* phrase;
    std::uint32_t offset; // where it is read, a word or a byte
    bool word;
    std::uint32_t expected;
    // Sets the aircraft up; may run passes of its own before the pass that is read.
    std::function<void(Rig737&)> set737;
    std::function<void(Rig747&)> set747;
};

TEST(ReferenceEdges, PublishedNumbersAreTheOnesTheReferenceWorksOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value first published as 5, so that a later 0 is a write and not FSUIPC's own zero.
    auto fiveThen = [](double value) {
        return [value](Rig737& rig) {
            rig.setF64(0x008, 5);
            rig.pass();
            EXPECT_EQ(rig.word(0x9480), 5u);
            rig.setF64(0x008, value);
        };
    };
    const PublishedCase cases[] = {
        {"737", "737 display numbers", 0, "a blank display with its minus reads 0x0001", 0x9430,
         true, 0x0001,
         [](Rig737& rig) {
             rig.setDigits(0x08C, {11, 10, 10, 10, 10});
         },
         nullptr},
        {"737", "", 0x9448, "(a blank with its minus reads 0x0001)", 0x9448, true, 0x0001,
         [](Rig737& rig) {
             rig.setSdkS32(0x4D8, 11);
             rig.setDigits(0x4DC, {1, 10});
         },
         nullptr},
        {"737", "737 display numbers", 0, "0x9434 with its fields -1, 2, 3 reads -77 (0xFFB3)",
         0x9434, true, 0xFFB3,
         [](Rig737& rig) {
             rig.setDigits(0x1A8, {-1, 2, 3});
         },
         nullptr},
        {"737", "737 display numbers", 0, "-500 is 0xFE0C", 0x9430, true, 0xFE0C,
         [](Rig737& rig) {
             rig.setDigits(0x08C, {11, 0, 5, 0, 0});
         },
         nullptr},
        {"737", "737 display numbers", 0, "99999 reads 34463 (0x869F)", 0x9430, true, 0x869F,
         [](Rig737& rig) {
             rig.setDigits(0x08C, {9, 9, 9, 9, 9});
         },
         nullptr},
        {"737", "737 values", 0, "257 reads 1", 0x9472, false, 1,
         [](Rig737& rig) { rig.setSdkS32(0xFAC, 257); }, nullptr},
        {"737", "737 values", 0, "-1 reads 255", 0x9472, false, 255,
         [](Rig737& rig) { rig.setSdkS32(0xFAC, -1); }, nullptr},
        {"737", "737 values", 0, "-1.5 is -1", 0x9480, true, 0xFFFF,
         [](Rig737& rig) { rig.setF64(0x008, -1.5); }, nullptr},
        {"737", "737 values", 0, "40000 reads 0x9C40", 0x9480, true, 0x9C40,
         [](Rig737& rig) { rig.setF64(0x008, 40000); }, nullptr},
        {"737", "737 values", 0, "A NaN, or a result outside the 32-bit range", 0x9480, true, 0,
         fiveThen(nan), nullptr},
        {"737", "737 values", 0, "outside the 32-bit range (-2147483648..2147483647), reads 0",
         0x9480, true, 0, fiveThen(2147483648.0), nullptr},
        {"737", "737 values", 0, "outside the 32-bit range (-2147483648..2147483647), reads 0",
         0x9480, true, 0, fiveThen(-1e12), nullptr},
        // Within the range, the low 16 bits: the largest S32 is 0xFFFF.
        {"737", "737 values", 0, "cut to its low 16 bits", 0x9480, true, 0xFFFF,
         fiveThen(2147483647.0), nullptr},
        {"747", "747 indicator bytes", 0,
         "SDK744+0x1B8 = -2, the other fields of 0x9407 0, "
         "makes 0x9407 read 0xC0",
         0x9407, false, 0xC0, nullptr, [](Rig747& rig) { rig.setSdkS32(0x1B8, -2); }},
    };
    for (const PublishedCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.phrase);
        const Mode& mode = modeNamed(c.mode);
        const std::string text = *c.section != '\0'
                                     ? sectionText(mode, c.section)
                                     : find(mode, Table::Block, c.lineOffset, "")->meaning;
        EXPECT_NE(text.find(c.phrase), std::string::npos) << text;
        std::uint32_t read = 0;
        if (c.set737) {
            Rig737 rig;
            c.set737(rig);
            rig.pass();
            read = c.word ? rig.word(c.offset) : rig.fsuipc->u8(c.offset);
        } else {
            Rig747 rig;
            c.set747(rig);
            rig.pass();
            read = rig.fsuipc->u8(c.offset);
        }
        EXPECT_EQ(read, c.expected);
    }
}

// ---- value encoders -----------------------------------------------------------------------

TEST(ReferenceEdges, EncodersWithoutLimitsPostPast359AndBelow0) {
    struct Case {
        std::uint32_t encoder;
        std::int64_t command;
        std::uint32_t hundredsField; // of its display's three digit fields
    };
    const Case cases[] = {
        {0x94F1, 1233, 0x1A8}, {0x94F2, 1234, 0x210}, {0x94F3, 1235, 0x1C0}, {0x94F5, 1237, 0x1D0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(reference::hex(c.encoder));
        const Line* line = find(modeNamed("737"), Table::Block, c.encoder, "");
        ASSERT_NE(line, nullptr);
        EXPECT_NE(line->meaning.find("no limits"), std::string::npos) << line->meaning;
        EXPECT_NE(line->meaning.find("359 and one detent up posts 360, 0 and one detent down "
                                     "posts -1"),
                  std::string::npos)
            << line->meaning;
        struct Turn {
            std::vector<std::int32_t> digits;
            int detents;
            std::int64_t posted;
        };
        for (const Turn& t : {Turn{{3, 5, 9}, +1, 360}, Turn{{0, 0, 0}, -1, -1}}) {
            Rig737 rig;
            rig.setDigits(c.hundredsField, t.digits);
            rig.pass(); // the first pass of the connection takes the counters as they are
            rig.turn(c.encoder, t.detents);
            rig.pass();
            EXPECT_EQ(rig.posted(), (looprig::Commands{{c.command, t.posted}}));
        }
    }
    // The encoders with limits say so instead.
    EXPECT_EQ(find(modeNamed("737"), Table::Block, 0x94F0, "")->meaning.find("no limits"),
              std::string::npos);
}

TEST(ReferenceEdges, AWhollyBlankSpeedWindowRestartsFrom0InHundredthsToo) {
    // The display at 0x9436 (digit fields from SDK+0x1C0) wholly blank: its hundreds field is
    // blank too, which is the hundredths mode of 0x94F3, and the base is blank all the same.
    const Line* line = find(modeNamed("737"), Table::Block, 0x94F3, "");
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->meaning.find("one detent up posts 1 (0.01) and one down posts 0"),
              std::string::npos)
        << line->meaning;
    for (const auto& [detents, posted] : {std::pair{+1, 1}, std::pair{-1, 0}}) {
        SCOPED_TRACE(detents);
        Rig737 rig;
        rig.setDigits(0x1C0, {10, 10, 10});
        rig.pass();
        rig.turn(0x94F3, detents);
        rig.pass();
        EXPECT_EQ(rig.posted(), (looprig::Commands{{1235, posted}}));
    }
}

TEST(ReferenceEdges, TheHoldLastsThePassesTheReferenceCounts) {
    // Encoder 0x94F0 on display 0x943A (five digit fields from SDK+0x1E0), 100 per detent.
    Rig737 rig;
    rig.setDigits(0x1E0, {0, 1, 0, 0, 0});
    rig.pass();
    rig.turn(0x94F0, +1);
    rig.pass();
    ASSERT_EQ(rig.posted(), (looprig::Commands{{1232, 1100}}));
    // The display moves on; every pass after the base one turns a detent, until one reads
    // the display again.
    rig.setDigits(0x1E0, {0, 5, 0, 0, 0});
    int held = 0;
    for (int after = 1; after <= 100; ++after) {
        rig.turn(0x94F0, +1);
        rig.pass();
        const looprig::Commands posted = rig.posted();
        ASSERT_EQ(posted.size(), 1u) << "pass " << after;
        if (posted[0].second == 5100) break;
        ASSERT_EQ(posted[0].second, 1100 + 100 * after) << "pass " << after;
        held = after;
    }
    ASSERT_GT(held, 0);
    const std::string text = sectionText(modeNamed("737"), "737 inputs");
    EXPECT_NE(text.find("on the " + std::to_string(held) +
                        " passes after it, a detent goes on "
                        "from the number the encoder posted "
                        "last"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("a detent on the " + std::to_string(held + 1) +
                        "th pass after it, or "
                        "later, reads the "
                        "display again"),
              std::string::npos)
        << text;
}

} // namespace
