// What the 747 connector's tests share: a fresh process state, the records of an exchange as
// FSUIPC received them, and the commands sent to the simulator's window.
#pragma once

#include "connector747/command747.h"
#include "connector747/connector747.h"
#include "connector747/indicators747.h"
#include "connector747/snapshots747.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"
#include "tests/support/fsuipc_exchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace support747 {

using testsupport::readOf;
using testsupport::records;
using testsupport::Seen;
using testsupport::written;

// Everything of the 747 connector as at program start, on a freshly booted fake machine.
inline void freshProcess() {
    fsuipcClient.close();
    fsuipcClient = FsuipcClient{};
    fakeos::reset();
    resetConnector747();
}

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

// The commands sent so far, each expected as the 747's message to `simWindow`.
inline std::vector<CommandSeen> commandsSent(os::Window simWindow) {
    std::vector<CommandSeen> out;
    for (const fakeos::CopyDataMessage& m : fakeos::copyData()) {
        EXPECT_EQ(m.window, simWindow);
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

} // namespace support747
