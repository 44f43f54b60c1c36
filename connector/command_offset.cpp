#include "connector/command_offset.h"

#include "links/bytes.h"
#include "links/fsuipc_client.h"

void queueCommandRead(std::int16_t& command, std::uint32_t& result) {
    fsuipcClient.read(COMMAND_OFFSET, sizeof command, &command, result);
}

void queueCommandIdle(std::uint32_t& result) {
    std::uint8_t idle[sizeof COMMAND_IDLE];
    bytes::storeS16(idle, COMMAND_IDLE);
    fsuipcClient.write(COMMAND_OFFSET, sizeof idle, idle, result);
}
