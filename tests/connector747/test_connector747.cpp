// The 747 connector's pass as FSUIPC sees it: one exchange, and a second one after a
// command. What both modes' loops share is tested once for both (tests/connector/
// test_loop.cpp).
#include "loop747_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using looprig::Commands;
using testsupport::readOf;
using testsupport::records;
using testsupport::Seen;
using testsupport::written;

} // namespace

TEST(Connector747Test, PassMakesOneExchangeAndTwoAfterACommand) {
    looprig::Rig<looprig::B747> rig;
    rig.createSimWindow();
    rig.startIdleFsuipc();
    rig.createAircraft();
    rig.setSdkS32(0x0E0, 1);
    rig.fsuipc->setS16(0x9400, 0); // the first pass sends command 0
    connector747State.status = connect747();
    ASSERT_EQ(connector747State.status, STATUS_INTERFACE_OK);

    struct Step {
        const char* name;
        std::int32_t field0E0;
        std::int32_t clientCommand; // -2: the client writes nothing
        std::vector<std::vector<Seen>> exchanges;
    };
    // clang-format off
    const Step steps[] = {
        {"command 0 and the change", 1, -2,
            {{written(0x9402, 1, 0x01), readOf(0x9400, 2, 0x0000)},
             {readOf(0x9400, 2, 0x0000), written(0x9400, 2, 0xFFFF)}}},
        {"idle",                     1, -2, {{readOf(0x9400, 2, 0xFFFF)}}},
        {"a command",                1, 1234,
            {{readOf(0x9400, 2, 1234)}, {readOf(0x9400, 2, 1234), written(0x9400, 2, 0xFFFF)}}},
        {"a change",                 2, -2, {{written(0x9402, 1, 0x02), readOf(0x9400, 2, 0xFFFF)}}},
        {"idle again",               2, -2, {{readOf(0x9400, 2, 0xFFFF)}}},
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.setSdkS32(0x0E0, step.field0E0);
        if (step.clientCommand != -2)
            rig.fsuipc->setS16(0x9400, static_cast<std::int16_t>(step.clientCommand));
        const std::size_t before = rig.fsuipc->log.size();
        connectorPass(connector747State, connector747Mode);
        std::vector<std::vector<Seen>> exchanges;
        for (std::size_t i = before; i < rig.fsuipc->log.size(); ++i)
            exchanges.push_back(records(rig.fsuipc->log[i]));
        EXPECT_EQ(exchanges, step.exchanges);
        if (exchanges.size() == 1 && exchanges[0].size() == 1) {
            EXPECT_EQ(rig.fsuipc->log.back().bytes, 26u); // the one 2-byte read and the end marker
        }
        EXPECT_EQ(connector747State.status, STATUS_INTERFACE_OK);
    }
    EXPECT_EQ(rig.commands(), (Commands{{0, 0}, {1234, 0}}));
    EXPECT_TRUE(rig.reports.empty()); // good passes send nothing
}
