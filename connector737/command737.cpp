#include "connector737/command737.h"

#include "connector737/connector737.h"
#include "connector737/snapshots737.h"
#include "links/fsuipc_client.h"
#include "links/ifly_sdk.h"
#include "links/publication.h"
#include "links/status.h"

#include <bit>

// Each input byte lands in the low byte of its variable.
static_assert(std::endian::native == std::endian::little);

Command737State command737;

namespace {

struct CommandRead {
    std::uint32_t offset;
    std::uint32_t size;
    void* destination;
};

constexpr Command737State& s = command737;

// The reads of every pass, in the order they are queued.
// clang-format off
constexpr CommandRead COMMAND_READS[] = {
    {0x9400, 2, &s.command},
    {0x9428, 1, &s.input9428},
    {0x94F0, 1, &s.inputs94F0[0]},
    {0x94F1, 1, &s.inputs94F0[1]},
    {0x94F2, 1, &s.inputs94F0[2]},
    {0x94F3, 1, &s.inputs94F0[3]},
    {0x94F4, 1, &s.inputs94F0[4]},
    {0x94F5, 1, &s.inputs94F0[5]},
    {0x94F6, 1, &s.inputs94F0[6]},
    {0x94F7, 1, &s.inputs94F0[7]},
    {0x94F8, 1, &s.inputs94F0[8]},
    {0x94F9, 1, &s.inputs94F0[9]},
    {0x94FA, 1, &s.inputs94F0[10]},
    {0x94FB, 1, &s.inputs94F0[11]},
    {0x9470, 1, &s.input9470},
    {0x9491, 1, &s.inputs9491[0]},
    {0x9492, 1, &s.inputs9491[1]},
    {0x9493, 1, &s.inputs9491[2]},
    {0x9494, 1, &s.inputs9491[3]},
    {0x9495, 1, &s.inputs9491[4]},
    {0x9496, 1, &s.inputs9491[5]},
    {0x942E, 1, &s.input942E},
    {0x942F, 1, &s.input942F},
};
// clang-format on
static_assert(std::size(COMMAND_READS) == COMMAND737_READS);

// 1297 and 1298 step the four-position selector that the program keeps itself and post
// its new position with command 1299.
struct SelectorCommand {
    std::int16_t command;
    std::int16_t step;
};
constexpr SelectorCommand SELECTOR_COMMANDS[] = {{1297, -1}, {1298, +1}};
constexpr std::int32_t SELECTOR_POSITION_COMMAND = 1299;
constexpr std::int16_t SELECTOR_LAST = 3;

// 636 and 637 step a three-position selector that the aircraft reports at SDK+0x7BC, by
// posting the command that selects the target position.
struct PositionCommand {
    std::int16_t command;
    std::int32_t reported;
    std::int32_t posted;
};
constexpr std::uint32_t SDK_SELECTOR_POSITION = 0x7BC;
// clang-format off
constexpr PositionCommand POSITION_COMMANDS[] = {
    {636, 1, 638},
    {636, 2, 639},
    {637, 0, 639},
    {637, 1, 640},
};
// clang-format on

bool isPositionCommand(std::int16_t command) {
    return command == 636 || command == 637;
}

void dispatch(std::int16_t command) {
    for (const SelectorCommand& row : SELECTOR_COMMANDS) {
        if (row.command != command) continue;
        std::int16_t position = static_cast<std::int16_t>(s.selectorPosition + row.step);
        if (position < 0) position = 0;
        if (position > SELECTOR_LAST) position = SELECTOR_LAST;
        s.selectorPosition = position;
        postSdkCommand(SELECTOR_POSITION_COMMAND, position);
        return;
    }
    if (isPositionCommand(command)) {
        const std::int32_t reported = sdk737Snapshot.s32(SDK_SELECTOR_POSITION);
        for (const PositionCommand& row : POSITION_COMMANDS) {
            if (row.command == command && row.reported == reported) {
                postSdkCommand(row.posted, 0.0);
                return;
            }
        }
        return; // at an end position, or an unknown one: nothing to select
    }
    postSdkCommand(command, 0.0);
}

} // namespace

void dispatchCommand737() {
    ConnectorState& connector = connector737State;
    // The client refuses every read while closed and any read that does not fit; either
    // way the destination keeps its value, which is all this step needs.
    for (const CommandRead& read : COMMAND_READS) {
        fsuipcClient.read(read.offset, read.size, read.destination, connector.resultFlag);
    }
    connectorExchange(connector);

    const std::int16_t command = s.command;
    if (command < 0) return;
    dispatch(command);

    // Every handled command is consumed, so a client's command runs once.
    s.command = COMMAND_IDLE;
    fsuipcClient.write(COMMAND_OFFSET, 2, &s.command, connector.resultFlag);
    connectorExchange(connector);
}

void postSdkCommand(std::int32_t command, double value) {
    const SimLink& link = connector737State.simLink;
    if (link.simWindow == nullptr || link.commandMessage == 0) return;
    // The hundredths mode of an encoder sends 0.79 as 79; whole numbers never get here.
    if (value > 0.0 && value < 1.0) value *= 100.0;
    post737Command(link, command, truncateToS32(value));
}
