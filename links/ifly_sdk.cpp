#include "links/ifly_sdk.h"

namespace {

void storeS32(std::uint8_t* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    at[0] = static_cast<std::uint8_t>(bits);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
    at[2] = static_cast<std::uint8_t>(bits >> 16);
    at[3] = static_cast<std::uint8_t>(bits >> 24);
}

} // namespace

void findSimWindow(SimLink& link, const char* commandMessageName) {
    if (link.simWindow == nullptr) link.simWindow = os::findWindow(SIM_WINDOW_CLASS);
    if (link.commandMessage == 0) link.commandMessage = os::registerMessage(commandMessageName);
}

void post737Command(const SimLink& link, std::int32_t command, std::int32_t value) {
    if (link.simWindow == nullptr || link.commandMessage == 0) return;
    // Sign-extended into both parameters: -1 travels as all ones.
    const auto first = static_cast<os::WParam>(static_cast<std::intptr_t>(command));
    const auto second = static_cast<os::LParam>(value);
    os::postMessage(link.simWindow, link.commandMessage, first, second);
}

void send744Command(const SimLink& link, const Sdk744Command& command) {
    if (link.simWindow == nullptr || link.commandMessage == 0) return;
    std::uint8_t record[sizeof(Sdk744Command)];
    storeS32(record, command.command);
    storeS32(record + 4, command.value1);
    storeS32(record + 8, command.value2);
    os::sendCopyData(link.simWindow, link.commandMessage, record, sizeof record);
}
