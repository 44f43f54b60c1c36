// What the 747 connector's tests share: the commands sent to the simulator's window, a
// fresh process, and the 747 connector's traits for the loop rig (tests/support/loop_rig.h).
#pragma once

#include "connector747/command747.h"
#include "connector747/connector747.h"
#include "connector747/indicators747.h"
#include "connector747/state747.h"
#include "tests/support/loop_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace support747 {

using testsupport::readOf;
using testsupport::records;
using testsupport::Seen;
using testsupport::written;

// The copy-data record's 12 bytes, read back as three little-endian S32.
struct CommandSeen {
    std::int32_t command;
    std::int32_t value1;
    std::int32_t value2;
    bool operator==(const CommandSeen&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const CommandSeen& c) {
    return out << "{" << c.command << ", " << c.value1 << ", " << c.value2 << "}";
}

// The commands sent to `window`, each expected as the 747's message.
inline std::vector<CommandSeen> commandsTo(os::Window window) {
    std::vector<CommandSeen> out;
    for (const fakeos::CopyDataMessage& m : fakeos::copyData()) {
        if (m.window != window) continue;
        EXPECT_EQ(m.dataWord, fakeos::registeredMessage("iFly744_MSG_GAU"));
        EXPECT_EQ(m.bytes.size(), 12u);
        std::int32_t fields[3] = {};
        for (int f = 0; f < 3 && m.bytes.size() >= 12; ++f) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(m.bytes[4 * f + i]) << (8 * i);
            fields[f] = static_cast<std::int32_t>(v);
        }
        out.push_back({fields[0], fields[1], fields[2]});
    }
    return out;
}

// The commands sent so far, each expected to `simWindow`.
inline std::vector<CommandSeen> commandsSent(os::Window simWindow) {
    for (const fakeos::CopyDataMessage& m : fakeos::copyData())
        EXPECT_EQ(m.window, simWindow);
    return commandsTo(simWindow);
}

} // namespace support747

namespace looprig {

struct B747 {
    static ConnectorState& state() { return connector747State; }
    static const ConnectorMode& mode() { return connector747Mode; }
    static void reset() { resetConnector747(); }
    static std::uint32_t run() { return connector747Main(nullptr); }
    static void exitCleanup() { exitCleanup747(); }
    static void setReportWindow(os::Window window) { setReportWindow747(window); }
    static StatusCode connect() { return connect747(); }
    static void disconnect() { disconnect747(); }

    // The other mode's aircraft and message, which this mode must leave alone.
    static constexpr SdkArea OTHER_SDK_AREA = SDK737_AREA;
    static constexpr SdkArea OTHER_SDK2_AREA = SDK737_2_AREA;
    static constexpr const char* OTHER_COMMAND_MESSAGE = SDK737_COMMAND_MESSAGE;

    // The commands sent to `window`, as (command, value 1); the 747 connector sends every
    // command with both values 0.
    static Commands commandsTo(os::Window window) {
        Commands out;
        for (const support747::CommandSeen& c : support747::commandsTo(window)) {
            EXPECT_EQ(c.value2, 0) << "value 2 of command " << c.command;
            out.emplace_back(c.command, c.value1);
        }
        return out;
    }
    static std::size_t commandsSent() { return fakeos::copyData().size(); }

    // The hardware's next move after a command: the next command.
    static Commands nextInput(fakeos::FakeFsuipc& fsuipc) {
        fsuipc.setS16(0x9400, 1235);
        return {{1235, 0}};
    }

    // SDK747+0x0E0 is bit 0 of 0x9402.
    static constexpr std::uint32_t PROBE_FIELD = 0x0E0;
    // What the first pass of a connection writes, sorted by offset, when every field of the
    // aircraft is 0 but PROBE_FIELD, which holds `probe` (0..255): all 32 indicator bytes,
    // 0x9402 the probe, the others 0.
    static std::vector<Seen> wholeMap(std::uint32_t probe) {
        std::vector<Seen> out;
        for (std::uint32_t offset = 0x9402; offset <= 0x9421; ++offset)
            out.push_back(testsupport::written(offset, 1, offset == 0x9402 ? probe : 0));
        return out;
    }
};

} // namespace looprig

namespace support747 {

// Everything of the 747 connector as at program start, on a freshly booted fake machine.
inline void freshProcess() {
    fsuipcClient.close();
    looprig::Rig<looprig::B747>::resetProgram();
}

} // namespace support747
