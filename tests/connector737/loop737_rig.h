// The 737 connector on the loop rig (tests/support/loop_rig.h): its traits, and the block of
// the 737 map as the index of the offset block documents it.
#pragma once

#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/sdk_command737.h"
#include "connector737/state737.h"
#include "connector737/values737.h"
#include "tests/support/loop_rig.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace looprig {

// Offsets of the 737 block with their sizes, from the index of the block. Each entry is
// "first[-last]:size"; ranges take every offset from first to last.
inline std::set<std::pair<std::uint32_t, std::uint32_t>> parseIndex(const std::string& text) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    std::istringstream in(text);
    std::string entry;
    while (in >> entry) {
        const std::size_t colon = entry.find(':');
        const std::size_t dash = entry.find('-');
        const std::uint32_t size = std::stoul(entry.substr(colon + 1));
        const std::uint32_t first =
            std::stoul(entry.substr(0, dash < colon ? dash : colon), nullptr, 16);
        const std::uint32_t last =
            dash < colon ? std::stoul(entry.substr(dash + 1, colon - dash - 1), nullptr, 16)
                         : first;
        for (std::uint32_t o = first; o <= last; o += size)
            out.emplace(o, size);
    }
    return out;
}

// clang-format off
inline const auto DISPLAY_OFFSETS_737 = parseIndex("9430-946E:2");
inline const auto INDICATOR_OFFSETS_737_DOCUMENTED =
    parseIndex("9402-9427:1 9429:1 942A:1 947D-947F:1 948E:1 948F:1 94BE:1");
inline const auto VALUE_OFFSETS_737 = parseIndex(
    "942B:1 9472-9476:1 9477:2 9479:2 947B:1 947C:1 9480:2 9482:2 9484-9487:1 9488:2 948A:2 "
    "948C:2 9490:1 9497-949C:1 949D:2 949F:2 94A1:2 94A3:1 94A4:1 94A5:2 94A7:1 94A8:1 "
    "94B1-94BD:1 94D2:2 94D4:1 94D6:2 94D8:2 94DA-94E5:1 94EA:1 94EC-94EE:1");
// clang-format on

struct B737 {
    static ConnectorState& state() { return connector737State; }
    static const ConnectorMode& mode() { return connector737Mode; }
    static void reset() { resetConnector737(); }
    static std::uint32_t run() { return connector737Main(nullptr); }
    static void exitCleanup() { exitCleanup737(); }
    static void setReportWindow(os::Window window) { setReportWindow737(window); }
    static StatusCode connect() { return connectorConnect(connector737State, connector737Mode); }
    static void disconnect() { connectorDisconnect(connector737State); }

    // The other mode's aircraft and message, which this mode must leave alone.
    static constexpr SdkArea OTHER_SDK_AREA = SDK747_AREA;
    static constexpr SdkArea OTHER_SDK2_AREA = SDK747_2_AREA;
    static constexpr const char* OTHER_COMMAND_MESSAGE = GAU747_COMMAND_MESSAGE;

    // The SDK commands posted to `window`, as (command, value).
    static Commands commandsTo(os::Window window) {
        Commands out;
        const std::uint32_t message = fakeos::registeredMessage(SDK737_COMMAND_MESSAGE);
        for (const fakeos::PostedMessage& p : fakeos::posted()) {
            if (p.window != window || p.message != message) continue;
            out.emplace_back(static_cast<std::int64_t>(static_cast<std::intptr_t>(p.first)),
                             static_cast<std::int64_t>(p.second));
        }
        return out;
    }
    static std::size_t commandsSent() { return fakeos::posted().size(); }

    // The hardware's next move after a command: one detent up of step encoder 0x94F8.
    static Commands nextInput(fakeos::FakeFsuipc& fsuipc) {
        fsuipc.setU8(0x94F8, static_cast<std::uint8_t>(fsuipc.u8(0x94F8) + 1));
        return {{628, 0}};
    }

    // SDK+0x018 is bit 0 of 0x9402.
    static constexpr std::uint32_t PROBE_FIELD = 0x018;
    // What the first pass of a connection writes, sorted by offset, when every field of the
    // aircraft is 0 but PROBE_FIELD, which holds `probe` (0..255): the whole map, displays
    // and values 0, 0x9402 the probe, and 0x948E 2 (its bit 1 shows that SDK+0x1F4 is not
    // 10).
    static std::vector<Seen> wholeMap(std::uint32_t probe) {
        std::vector<Seen> out;
        for (const auto& [offset, size] : DISPLAY_OFFSETS_737)
            out.push_back(testsupport::written(offset, size, 0));
        for (const auto& [offset, size] : INDICATOR_OFFSETS_737_DOCUMENTED)
            out.push_back(testsupport::written(offset, size,
                                               offset == 0x9402   ? probe
                                               : offset == 0x948E ? 2
                                                                  : 0));
        for (const auto& [offset, size] : VALUE_OFFSETS_737)
            out.push_back(testsupport::written(offset, size, 0));
        std::sort(out.begin(), out.end(),
                  [](const Seen& a, const Seen& b) { return a.offset < b.offset; });
        return out;
    }
};

} // namespace looprig

namespace rig737 {
using looprig::readsOf;
using looprig::Report;
using looprig::reported;
using Rig = looprig::Rig<looprig::B737>;
} // namespace rig737
