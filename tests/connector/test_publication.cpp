// publishIfChanged and its shadows, through the program-wide client and the fake peer:
// what reaches the request buffer on each pass.
#include "connector/publication.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Each test publishes through the program-wide client to a fake peer that the fixture owns. Since
// the client outlives the fixture, its link has to be opened and closed around every test, or
// queued writes and link state would carry over to the next one.
class Publication : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeos::reset();
        // The peer has to exist before the client opens, because open() is asserted to succeed
        // against it.
        peer.emplace();
        std::uint32_t result = 99;
        ASSERT_TRUE(fsuipcClient.open(result));
        peer->log.clear();
    }
    void TearDown() override {
        // Reverse order of SetUp: the client lets go of the link while the peer still exists, and
        // only then is the fake system reset.
        fsuipcClient.close();
        peer.reset();
        fakeos::reset();
    }
    // Gives each row of a table a new link, an empty request buffer and a new peer, since gtest
    // itself runs SetUp only once per test, not once per row.
    void restart() {
        TearDown();
        SetUp();
    }

    // The write records of one pass: what the exchange carried, or nothing if nothing was
    // queued.
    std::vector<fakeos::Record> pass() {
        std::uint32_t result = 99;
        const std::size_t before = peer->log.size();
        if (!fsuipcClient.process(result)) {
            // A failed process() is accepted only when there was nothing to send. Any other result
            // fails the test here, even though the caller still gets an empty list.
            EXPECT_EQ(result, IPC_NOTHING_QUEUED);
            return {};
        }
        // However many writes were queued, they travel together in a single exchange, so the last
        // log entry holds all the records of the pass.
        EXPECT_EQ(peer->log.size(), before + 1);
        return peer->log.back().records;
    }

    std::optional<fakeos::FakeFsuipc> peer;
};

// One record's data bytes per pass, or none ("-" below).
struct PassS32 {
    std::int32_t value;
    std::optional<Bytes> written;
};
struct PassF64 {
    double value;
    std::optional<Bytes> written;
};
// An empty optional means that no record was sent at all, which is different from a record whose
// bytes are zero, such as Bytes{0x00}.
const std::optional<Bytes> none;

// The comparison uses all 32 bits although only the low one or two bytes are sent. Going from 1 to
// 257 (0x101) therefore writes 0x01 a second time, and INT32_MIN writes two zero bytes. A new
// shadow holds 0, so a first value of 0 counts as unchanged.
TEST_F(Publication, S32ValuesAreWrittenOnlyWhenTheWholeValueChanged) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::vector<PassS32> passes;
    };
    // clang-format off
    const Case cases[] = {
        {"0 at start is not written",     1, {{0, none}, {0, none}}},
        {"5 once, then not again",        1, {{5, Bytes{0x05}}, {5, none}, {5, none}}},
        {"1 to 257 keeps the low byte",   1, {{1, Bytes{0x01}}, {257, Bytes{0x01}}, {257, none}}},
        {"back to 0 is written",          1, {{3, Bytes{0x03}}, {0, Bytes{0x00}}}},
        {"-1 in two bytes",               2, {{-1, Bytes{0xFF, 0xFF}}}},
        {"low two bytes, little-endian",  2, {{0x12345678, Bytes{0x78, 0x56}}}},
        {"low byte only",                 1, {{0x12345678, Bytes{0x78}}}},
        {"INT32_MIN",                     2, {{std::numeric_limits<std::int32_t>::min(), Bytes{0, 0}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Declared outside the loop over the passes, because each pass is judged against what the
        // one before it left here.
        ShadowS32 shadow;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE(i);
            publishIfChanged(0x9402, c.size, c.passes[i].value, shadow);
            EXPECT_EQ(shadow.value, c.passes[i].value);
            const auto records = pass();
            if (!c.passes[i].written) {
                EXPECT_TRUE(records.empty());
                continue;
            }
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].id, 2u);
            EXPECT_EQ(records[0].offset, 0x9402u);
            EXPECT_EQ(records[0].size, c.size);
            EXPECT_EQ(records[0].data, *c.passes[i].written);
        }
    }
}

// The value is compared with the shadow first, then multiplied by the factor, truncated and cut to
// its low two bytes. For example, -2.5 with factor 100 gives -250, or 0xFF06, sent as 06 FF, while
// 70000 is 0x11170 and is sent as 70 11. As the shadow holds the unscaled value, 7.25 to 7.75 is
// written again with the same bytes.
TEST_F(Publication, F64ValuesCompareNumericallyAndAreTruncated) {
    struct Case {
        const char* name;
        double factor;
        std::vector<PassF64> passes;
    };
    // clang-format off
    const Case cases[] = {
        {"0.0 to -0.0 is no change",       1,   {{0.0, none}, {-0.0, none}}},
        {"-0.0 to 0.0 is no change",       1,   {{-0.0, none}, {0.0, none}}},
        {"NaN on every pass, bytes 0",     1,   {{NaN, Bytes{0, 0}}, {NaN, Bytes{0, 0}}, {NaN, Bytes{0, 0}}}},
        {"truncated toward zero",          1,   {{12.9, Bytes{12, 0}}, {-1.5, Bytes{0xFF, 0xFF}}, {-0.5, Bytes{0, 0}}}},
        {"same integer, new value",        1,   {{7.25, Bytes{7, 0}}, {7.75, Bytes{7, 0}}, {7.75, none}}},
        {"low 16 bits of a big number",    1,   {{70000.0, Bytes{0x70, 0x11}}}},
        {"out of range writes zeros",      1,   {{Inf, Bytes{0, 0}}, {-Inf, Bytes{0, 0}}, {3e9, Bytes{0, 0}}}},
        {"factor before truncation",       100, {{1.239, Bytes{123, 0}}, {1.2391, Bytes{123, 0}}, {-2.5, Bytes{0x06, 0xFF}}}},
        {"shadow keeps the value, not the product", 1000, {{0.0001, Bytes{0, 0}}, {0.0001, none}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        ShadowF64 shadow;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE(i);
            publishIfChanged(0x9430, 2, c.passes[i].value, shadow, c.factor);
            // NaN is not equal even to itself, so EXPECT_EQ would fail here although the shadow
            // was updated correctly.
            if (std::isnan(c.passes[i].value)) {
                EXPECT_TRUE(std::isnan(shadow.value));
            } else {
                EXPECT_EQ(shadow.value, c.passes[i].value);
            }
            const auto records = pass();
            if (!c.passes[i].written) {
                EXPECT_TRUE(records.empty());
                continue;
            }
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].offset, 0x9430u);
            EXPECT_EQ(records[0].data, *c.passes[i].written);
        }
    }
}

// The shadow takes the new value whether or not the write got through, so a lost value stays lost
// until a different one is published. The three losses strike at different points: no link, no
// room in the buffer, and an exchange that fails after queuing.
TEST_F(Publication, AValueThatCouldNotBeQueuedIsNotOfferedAgain) {
    enum class Loss { LinkClosed, BufferFull, ExchangeFailed };
    const Loss losses[] = {Loss::LinkClosed, Loss::BufferFull, Loss::ExchangeFailed};
    for (Loss loss : losses) {
        SCOPED_TRACE(static_cast<int>(loss));
        restart();
        ShadowS32 lamp;
        ShadowF64 display;
        std::uint32_t result = 99;
        if (loss == Loss::LinkClosed) fsuipcClient.close();
        if (loss == Loss::BufferFull) {
            static const std::uint8_t filler[REQUEST_LIMIT] = {};
            // With its 12-byte header this write leaves 16 bytes below the limit, too few for even
            // the one-byte lamp value.
            ASSERT_TRUE(fsuipcClient.write(0x9000, REQUEST_LIMIT - 16 - 12, filler, result));
        }
        publishIfChanged(0x9402, 1, 5, lamp);
        publishIfChanged(0x9430, 2, 123.0, display);
        EXPECT_EQ(lamp.value, 5);
        EXPECT_EQ(display.value, 123.0);
        if (loss == Loss::LinkClosed) {
            // Reopened only after the publishing above, so that both values met a closed link.
            ASSERT_TRUE(fsuipcClient.open(result));
        }
        // Set after the values were queued, so it is the exchange that fails and not the queuing.
        if (loss == Loss::ExchangeFailed) peer->mode = fakeos::PeerMode::ReplyZero;
        if (loss != Loss::LinkClosed) {
            // The full buffer goes out without the two; the failed one loses them.
            const bool sent = fsuipcClient.process(result);
            EXPECT_EQ(sent, loss == Loss::BufferFull);
            if (sent) {
                EXPECT_EQ(peer->log.back().records.size(), 1u);
            }
        }
        peer->mode = fakeos::PeerMode::Serve;
        peer->log.clear();

        publishIfChanged(0x9402, 1, 5, lamp);
        publishIfChanged(0x9430, 2, 123.0, display);
        EXPECT_TRUE(pass().empty());
        EXPECT_EQ(peer->u8(0x9402), 0); // FSUIPC keeps the stale value
        // A real change gets the lamp through again. The display was not changed, so this pass
        // carries one record.
        publishIfChanged(0x9402, 1, 6, lamp);
        const auto records = pass();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(peer->u8(0x9402), 6);
    }
}

// A write of n bytes is queued only if n + 16 bytes are free below 0x7F00: 12 for its header and 4
// that must stay unused. With 17 bytes free, one byte fits (1 + 16 = 17) and two do not (18).
TEST_F(Publication, TheRoomTestDropsWritesThatDoNotFitAndStillUpdatesTheShadow) {
    struct Case {
        std::uint32_t used;
        std::uint32_t size;
        bool queued;
    };
    // clang-format off
    const Case cases[] = {
        {0x7F00 - 17, 1, true},
        {0x7F00 - 17, 2, false},
        {0x7F00 - 16, 1, false},
        {0x7F00 - 16, 2, false},
        {0x7F00 - 18, 2, true},
    };
    // clang-format on
    static const std::uint8_t filler[REQUEST_LIMIT] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.used << " size " << c.size);
        restart();
        std::uint32_t result = 99;
        // The filler's own header counts as used space, hence c.used - 12 data bytes to reach
        // exactly c.used.
        ASSERT_TRUE(fsuipcClient.write(0x9000, c.used - 12, filler, result));
        ShadowS32 shadow;
        publishIfChanged(0x9402, c.size, 9, shadow);
        EXPECT_EQ(shadow.value, 9);
        // A dropped write leaves the buffer as it was, with no partial record.
        EXPECT_EQ(fsuipcClient.bytesUsed(), c.queued ? c.used + 12 + c.size : c.used);
    }
}

// Invalidating makes the next publish write even a value equal to the shadow, including the zeros
// that a new shadow would hold back. That one write also ends the invalid state, so the publish
// after it is silent again.
TEST_F(Publication, InvalidatedShadowsAreOfferedOnceWhateverTheyHold) {
    ShadowS32 lamps[3];
    ShadowF64 displays[2];
    const std::int32_t lampValues[3] = {0, 4, 0x100};
    const double displayValues[2] = {0.0, 250.0};
    const auto publishAll = [&] {
        for (std::uint32_t i = 0; i < 3; ++i)
            publishIfChanged(0x9402 + i, 1, lampValues[i], lamps[i]);
        for (std::uint32_t i = 0; i < 2; ++i)
            publishIfChanged(0x9430 + 2 * i, 2, displayValues[i], displays[i]);
    };
    publishAll();
    EXPECT_EQ(pass().size(), 3u); // 4, 0x100 and 250.0 differ from the initial zeros
    publishAll();
    EXPECT_TRUE(pass().empty());

    invalidateShadows(lamps, 3);
    invalidateShadows(displays, 2);
    publishAll();
    const auto records = pass();
    // All five are sent, in the order they were published. 0x100 shows as 0x00 because only its
    // low byte is written, and 250.0 as FA 00.
    ASSERT_EQ(records.size(), 5u);
    // clang-format off
    const struct { std::uint32_t offset; Bytes data; } expected[] = {
        {0x9402, {0x00}}, {0x9403, {0x04}}, {0x9404, {0x00}}, {0x9430, {0, 0}}, {0x9432, {0xFA, 0}},
    };
    // clang-format on
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].offset, expected[i].offset);
        EXPECT_EQ(records[i].data, expected[i].data);
    }
    publishAll();
    EXPECT_TRUE(pass().empty());
}

// C++ leaves a plain cast of NaN or an out-of-range double undefined, so the function has to
// settle on a result itself. The range applies after truncation: 2147483647.9 still gives
// 2147483647, while 2147483648.0 gives INT32_MIN. INT32_MIN is also the proper result for
// -2147483648.0, so it does not by itself show that the input was out of range.
TEST(TruncateToS32, TruncatesTowardZeroAndGivesInt32MinOutsideTheRange) {
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double value;
        std::int32_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {NaN,             MIN},
        {-NaN,            MIN},
        {Inf,             MIN},
        {-Inf,            MIN},
        {2147483647.0,    2147483647},
        {2147483647.9,    2147483647},
        {2147483648.0,    MIN},
        {-2147483648.0,   MIN},
        {-2147483648.9,   MIN},
        {-2147483649.0,   MIN},
        {-2147483647.9,   -2147483647},
        {1e300,           MIN},
        {-1e300,          MIN},
        {-0.5,            0},
        {-0.0,            0},
        {0.9999,          0},
        {12.5,            12},
        {-12.5,           -12},
        {65535.0,         65535},
        {4.9e-324,        0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(truncateToS32(c.value), c.expected);
    }
}

// These rules decide what gets published: a NaN differs from every shadow and is written on each
// pass, while a change of sign on zero is not written. There is no tolerance, so even neighbouring
// doubles such as 1.5 and 1.5000000000000002 count as a change.
TEST(SameValue, F64EqualityIsNumericAndNaNIsNeverEqual) {
    struct Case {
        double value;
        double shadow;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {0.0, -0.0, true}, {-0.0, 0.0, true}, {1.5, 1.5, true}, {1.5, 1.5000000000000002, false},
        {NaN, NaN, false}, {NaN, 0.0, false}, {0.0, NaN, false}, {Inf, Inf, true}, {Inf, -Inf, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " vs " << c.shadow);
        EXPECT_EQ(sameF64(c.value, c.shadow), c.same);
    }
    // 1 and 257 share their low byte, yet they differ because the whole value is compared.
    EXPECT_FALSE(sameS32(1, 257));
    EXPECT_TRUE(sameS32(-1, -1));
}

} // namespace
