// libFuzzer target: the connection loop of either connector, run on the fake OS with
// whatever the input says about the world around it.
//
// The input sets up the aircraft's areas (any bytes, with fields of any value, NaN and
// infinities included), the FSUIPC offset block (the command and input offsets included) and
// which of FSUIPC, the areas and the simulator's window exist. Then, at every exchange and
// every wait of the loop, it may change something: a field, the ready flag, the command or
// an input offset, the peer's mode (serving, answering 0, not answering, handshake zeros),
// bytes of the request buffer after FSUIPC served it, FSUIPC or an area vanishing or coming
// back, the simulator's window dying, a system call failing. The loop is stopped after a
// few dozen such events and the exit-time clean-up runs.
//
// The sanitizers catch crashes and undefined behaviour; the target itself checks that the
// clean-up leaves no handle, view or atom behind, releases nothing twice, and that no
// request ever ran past its limit.
#include "benchmarks/fresh_process.h"
#include "connector/command_offset.h"
#include "connector737/inputs737_tables.h"
#include "connector737/state737.h"
#include "connector747/state747.h"
#include "fuzz/fuzz_support.h"
#include "links/ifly_sdk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t BLOCK_FIRST = 0x9400;
constexpr std::uint32_t BLOCK_SIZE = 0x100;
constexpr std::uint32_t REQUEST_BUFFER_BYTES = 0x8000;
// The terminator of the largest request the client may build.
constexpr std::uint32_t REQUEST_END_LIMIT = 0x7F00 + 4;

// Field values that sit on the edges of the rules: blanks, minus signs, the switch values,
// the S32 limits, and doubles that do not convert.
constexpr std::int32_t EDGE_S32[] = {0,  1,     2,     3,  4, 9,     10,    11,        12,
                                     -1, 88888, 65535, -2, 8, 65534, 32767, INT32_MIN, INT32_MAX};
const double EDGE_F64[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300,
                           2147483647.5,
                           2147483648.0,
                           -2147483648.9,
                           -2147483649.0,
                           65535.0,
                           88888.0,
                           -0.0,
                           0.5,
                           0.9999,
                           std::numeric_limits<double>::denorm_min(),
                           32.7675,
                           -7.9};

enum class Plane { B737, B747 };

struct Area {
    SdkArea layout;
    std::uint8_t* bytes = nullptr; // null while the aircraft has closed it
};

class World {
  public:
    explicit World(FuzzedDataProvider& input) : in(input) {}

    void run() {
        const int planes = in.ConsumeIntegralInRange(0, 2); // 737, 747, or 737 then 747
        maxEvents = in.ConsumeIntegralInRange(4, 80);
        const bool fsuipcPresent = in.ConsumeIntegralInRange(0, 7) != 0;
        const bool simPresent = in.ConsumeBool();

        mainWindow = fakeos::createWindow("VelmoraMainWindow", nullptr);
        setReportWindow737(mainWindow);
        setReportWindow747(mainWindow);
        if (fsuipcPresent) startPeer();
        if (simPresent) simWindow = fakeos::createWindow(SIM_WINDOW_CLASS, nullptr);
        tileBlock();
        peer16(COMMAND_OFFSET, in.ConsumeIntegral<std::int16_t>());

        areas[0] = {SDK737_AREA};
        areas[1] = {SDK737_2_AREA};
        areas[2] = {SDK747_AREA};
        areas[3] = {SDK747_2_AREA};
        for (int i = 0; i < 4; ++i) {
            if (in.ConsumeIntegralInRange(0, 7) != 0) openArea(i);
        }
        setReady(in.ConsumeIntegralInRange(0, 7) != 0 ? 1 : in.ConsumeIntegral<std::int32_t>());

        fakeos::onWait([this](std::uint32_t) { event(nullptr); });

        if (planes != 1) runConnector(Plane::B737);
        if (planes != 0) runConnector(Plane::B747);

        fakeos::onWait(nullptr);
        if (peer) peer->afterServe = nullptr;
        peer.reset();
    }

  private:
    void runConnector(Plane plane) {
        current = plane == Plane::B737 ? &connector737State : &connector747State;
        // As in a process of its own: the exit clean-up after the other plane's run has
        // stopped this connector too, and a stop asked before the loop starts sticks.
        resetConnectorState(*current);
        events = 0;
        if (plane == Plane::B737)
            connector737Main(nullptr);
        else
            connector747Main(nullptr);
        // The loop has left: the clean-up that runs at program exit releases everything.
        exitCleanup747();
        exitCleanup737();
        FUZZ_CHECK(!fsuipcClient.isOpen());
        FUZZ_CHECK(fakeos::live() == fakeos::LiveCounts{});
        FUZZ_CHECK(fakeos::invalidReleases() == 0);
    }

    // ---- what changes while the loop runs ------------------------------------------------

    // At every exchange served (with the request buffer) and every wait of the loop.
    void event(std::uint8_t* request) {
        if (peer && !peer->log.empty()) FUZZ_CHECK(peer->log.back().bytes <= REQUEST_END_LIMIT);
        if (++events >= maxEvents) {
            requestStop(*current);
            return;
        }
        if (in.remaining_bytes() == 0) return;
        switch (in.ConsumeIntegralInRange(0, 14)) {
        case 0:
            break;
        case 1:
        case 2:
            patchField(in.ConsumeIntegralInRange(0, 3));
            break;
        case 3:
            setReady(in.ConsumeBool() ? 1 : in.ConsumeIntegral<std::int32_t>());
            break;
        case 4:
            peer16(COMMAND_OFFSET, in.ConsumeIntegral<std::int16_t>());
            break;
        case 5:
            peer8(map737::INPUT_ROWS[in.ConsumeIntegralInRange<std::size_t>(0, INPUTS_737 - 1)]
                      .offset,
                  in.ConsumeIntegral<std::uint8_t>());
            break;
        case 6:
            if (peer) {
                constexpr fakeos::PeerMode modes[] = {
                    fakeos::PeerMode::Serve, fakeos::PeerMode::ReplyZero,
                    fakeos::PeerMode::NoAnswer, fakeos::PeerMode::HandshakeZeros};
                peer->mode = modes[in.ConsumeIntegralInRange(0, 3)];
            }
            break;
        case 7:
            if (request != nullptr) scribble(request);
            break;
        case 8:
            fuzzsupport::changePeerLife(in, peer, [this] { startPeer(); });
            break;
        case 9: {
            const int which = in.ConsumeIntegralInRange(0, 3);
            if (areas[which].bytes != nullptr) {
                fakeos::closeArea(areas[which].layout.name);
                areas[which].bytes = nullptr;
            } else {
                openArea(which);
            }
            break;
        }
        case 10:
            if (simWindow != nullptr) {
                fakeos::destroyWindow(simWindow);
                simWindow = nullptr;
            } else {
                simWindow = fakeos::createWindow(SIM_WINDOW_CLASS, nullptr);
            }
            break;
        case 11:
            switchFailure();
            break;
        case 12:
            tileArea(in.ConsumeIntegralInRange(0, 3));
            break;
        case 13:
            tileBlock();
            break;
        default:
            fakeos::advance(in.ConsumeIntegralInRange<std::uint64_t>(0, 10000));
            break;
        }
    }

    void startPeer() {
        if (peer) peer->afterServe = nullptr;
        peer.reset();
        peer = std::make_unique<fakeos::FakeFsuipc>();
        std::memcpy(peer->table + BLOCK_FIRST, block, BLOCK_SIZE);
        peer->afterServe = [this](std::uint8_t* request) { event(request); };
    }

    void peer8(std::uint32_t offset, std::uint8_t value) {
        block[offset - BLOCK_FIRST] = value;
        if (peer) peer->setU8(offset, value);
    }
    void peer16(std::uint32_t offset, std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        peer8(offset, static_cast<std::uint8_t>(bits & 0xFF));
        peer8(offset + 1, static_cast<std::uint8_t>(bits >> 8));
    }

    // The offset block as hardware left it: a short random pattern repeated over it.
    void tileBlock() {
        const std::vector<std::uint8_t> pattern =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 16));
        for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i)
            block[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
        if (peer) std::memcpy(peer->table + BLOCK_FIRST, block, BLOCK_SIZE);
    }

    void openArea(int which) {
        Area& area = areas[which];
        area.bytes = fakeos::createArea(area.layout.name, area.layout.mappedSize);
        tileArea(which);
    }

    // A short random pattern repeated over the whole area, so that every field gets some
    // value: either bytes, or 32-bit words that are mostly the small values the rules test.
    void tileArea(int which) {
        Area& area = areas[which];
        if (area.bytes == nullptr) return;
        std::vector<std::uint8_t> pattern;
        if (in.ConsumeBool()) {
            pattern = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 64));
        } else {
            const int words = in.ConsumeIntegralInRange(1, 12);
            for (int i = 0; i < words; ++i) {
                const std::int32_t v = in.ConsumeBool()
                                           ? EDGE_S32[in.ConsumeIntegralInRange<std::size_t>(
                                                 0, std::size(EDGE_S32) - 1)]
                                           : in.ConsumeIntegral<std::int32_t>();
                std::uint8_t bytes[4];
                std::memcpy(bytes, &v, sizeof v);
                pattern.insert(pattern.end(), bytes, bytes + 4);
            }
        }
        for (std::uint32_t i = 0; i < area.layout.mappedSize; ++i)
            area.bytes[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
        if (which == 1 || which == 3) setReady(1);
    }

    void setReady(std::int32_t value) {
        // The ready flags of both second areas: the last four copied bytes.
        for (int which : {1, 3}) {
            Area& area = areas[which];
            if (area.bytes != nullptr)
                std::memcpy(area.bytes + area.layout.copiedSize - 4, &value, sizeof value);
        }
    }

    void patchField(int which) {
        Area& area = areas[which];
        if (area.bytes == nullptr) return;
        const bool aligned = in.ConsumeIntegralInRange(0, 7) != 0;
        std::uint32_t at = in.ConsumeIntegralInRange<std::uint32_t>(0, area.layout.copiedSize - 8);
        if (aligned) at &= ~3u;
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const std::int32_t v =
                EDGE_S32[in.ConsumeIntegralInRange<std::size_t>(0, std::size(EDGE_S32) - 1)];
            std::memcpy(area.bytes + at, &v, sizeof v);
            break;
        }
        case 1: {
            const std::int32_t v = in.ConsumeIntegral<std::int32_t>();
            std::memcpy(area.bytes + at, &v, sizeof v);
            break;
        }
        case 2: {
            const double v =
                EDGE_F64[in.ConsumeIntegralInRange<std::size_t>(0, std::size(EDGE_F64) - 1)];
            std::memcpy(area.bytes + (aligned ? at & ~7u : at), &v, sizeof v);
            break;
        }
        default: {
            const double v = in.ConsumeFloatingPoint<double>();
            std::memcpy(area.bytes + (aligned ? at & ~7u : at), &v, sizeof v);
            break;
        }
        }
    }

    // FSUIPC, or something else, changes the request buffer after serving it: record ids,
    // sizes, destinations, rooms, anything.
    void scribble(std::uint8_t* request) {
        const std::uint32_t at =
            in.ConsumeIntegralInRange<std::uint32_t>(0, REQUEST_BUFFER_BYTES - 1);
        const std::vector<std::uint8_t> bytes =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 16));
        for (std::size_t i = 0; i < bytes.size() && at + i < REQUEST_BUFFER_BYTES; ++i)
            request[at + i] = bytes[i];
    }

    void switchFailure() {
        fakeos::Failures& f = fakeos::failures();
        const int which = in.ConsumeIntegralInRange(0, fuzzsupport::OPEN_FAILURES + 1);
        if (which < fuzzsupport::OPEN_FAILURES)
            fuzzsupport::flipOpenFailure(which);
        else if (which == fuzzsupport::OPEN_FAILURES)
            f.mapViewFailAfter = in.ConsumeIntegralInRange(-1, 3);
        else
            f.postLastError = in.ConsumeBool() ? 0 : 1460;
    }

    FuzzedDataProvider& in;
    std::unique_ptr<fakeos::FakeFsuipc> peer;
    std::uint8_t block[BLOCK_SIZE] = {}; // the offset block, kept across peers
    Area areas[4];
    os::Window simWindow = nullptr;
    os::Window mainWindow = nullptr;
    ConnectorState* current = &connector737State;
    int events = 0;
    int maxEvents = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    passrig::freshProcess();
    FuzzedDataProvider input(data, size);
    World world(input);
    world.run();
    return 0;
}
