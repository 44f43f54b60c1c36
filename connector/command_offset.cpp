#include "connector/command_offset.h"

#include "links/bytes.h"
#include "links/fsuipc_client.h"

void queueCommandRead(std::int16_t& command, std::uint32_t& result) {
    fsuipcClient.read(COMMAND_OFFSET, sizeof command, &command, result);
}

CommandTurn takeCommand(CommandWriteBack& state, std::int16_t read) {
    const std::int16_t pending = state.pending;
    state.pending = COMMAND_IDLE;
    // This is the good read after a failed write-back: whatever it shows settles that one.
    const std::int16_t unconfirmed = state.unconfirmed;
    state.unconfirmed = COMMAND_IDLE;
    if (read < 0) return {pending, CommandAction::None, read};
    // The -1 did not land, so the offset still holds the press that ran. A client that
    // wrote the same number again meanwhile cannot be told from it.
    if (read == unconfirmed) return {pending, CommandAction::Consume, read};
    return {pending, CommandAction::Run, read};
}

void queueCommandWriteBack(CommandWriteBack& state, std::uint32_t& result) {
    state.found = COMMAND_IDLE; // stays so when the read is refused or the exchange fails
    fsuipcClient.read(COMMAND_OFFSET, sizeof state.found, &state.found, result);
    std::uint8_t idle[sizeof COMMAND_IDLE];
    bytes::storeS16(idle, COMMAND_IDLE);
    fsuipcClient.write(COMMAND_OFFSET, sizeof idle, idle, result);
}

void finishCommandWriteBack(CommandWriteBack& state, const CommandTurn& turn, bool exchanged) {
    if (!exchanged) {
        state.unconfirmed = turn.command;
        return;
    }
    // Another client's command, written after this pass's read: the -1 just overwrote it.
    // The same number is the command just handled, still there.
    if (state.found >= 0 && state.found != turn.command) state.pending = state.found;
}
