#include "links/ifly_sdk.h"

#include "links/bytes.h"

namespace {

// Hands a command to the simulator's window through `attempt(window, lastError)`, which
// returns whether the system delivered it. Returns whether one attempt did.
template <typename Attempt> bool deliver(SimLink& link, Attempt attempt) {
    if (link.commandMessage == 0 || !simWindowForSending(link)) return false;
    std::uint32_t lastError = 0;
    if (attempt(link.simWindow, lastError)) return true;
    if (lastError != os::WINDOW_GONE_ERROR) return false;
    // The simulator replaced its window (it restarted, perhaps while FSUIPC stayed): the
    // command goes to the window there is now, once; none found, it is lost.
    link.simWindow = os::findWindow(SIM_WINDOW_CLASS);
    return link.simWindow != nullptr && attempt(link.simWindow, lastError);
}

} // namespace

bool simWindowForSending(SimLink& link) {
    if (link.simWindow == nullptr) link.simWindow = os::findWindow(SIM_WINDOW_CLASS);
    return link.simWindow != nullptr;
}

bool MappedArea::open(const SdkArea& area) {
    mapping = os::openMappingReadOnly(area.name);
    if (mapping == nullptr) return false;
    view = os::mapView(mapping, false, area.mappedSize);
    return view != nullptr;
}

void MappedArea::release() {
    if (view != nullptr) {
        os::unmapView(view);
        view = nullptr;
    }
    if (mapping != nullptr) {
        os::closeHandle(mapping);
        mapping = nullptr;
    }
}

void findSimWindow(SimLink& link, const char* commandMessageName) {
    if (link.simWindow != nullptr && !os::isWindow(link.simWindow)) link.simWindow = nullptr;
    if (link.simWindow == nullptr) link.simWindow = os::findWindow(SIM_WINDOW_CLASS);
    if (link.commandMessage == 0) link.commandMessage = os::registerMessage(commandMessageName);
}

bool post737Command(SimLink& link, std::int32_t command, std::int32_t value) {
    // Sign-extended into both parameters: -1 travels as all ones.
    const auto first = static_cast<os::WParam>(static_cast<std::intptr_t>(command));
    const auto second = static_cast<os::LParam>(value);
    return deliver(link, [&](os::Window window, std::uint32_t& lastError) {
        return os::postMessage(window, link.commandMessage, first, second, lastError);
    });
}

bool send747Command(SimLink& link, const Sdk747Command& command) {
    std::uint8_t record[sizeof(Sdk747Command)];
    bytes::storeS32(record, command.command);
    bytes::storeS32(record + 4, command.value1);
    bytes::storeS32(record + 8, command.value2);
    return deliver(link, [&](os::Window window, std::uint32_t& lastError) {
        os::LResult reply = 0; // no reply is read
        return os::sendCopyData(window, link.commandMessage, record, sizeof record, reply,
                                lastError);
    });
}
