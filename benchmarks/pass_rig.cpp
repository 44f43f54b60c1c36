#include "benchmarks/pass_rig.h"

#include "benchmarks/fresh_process.h"
#include "connector/command_offset.h"
#include "connector/status.h"
#include "connector737/inputs737_tables.h"
#include "connector737/state737.h"
#include "connector747/state747.h"
#include "links/bytes.h"
#include "links/ifly_sdk.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace passrig {

namespace {

constexpr const char* FSUIPC_WINDOW_CLASS = "UIPCMAIN";
constexpr const char* FSUIPC_IPC_MESSAGE = "FsasmLib:IPC";
constexpr std::uint32_t REQUEST_BYTES = 0x8000;
constexpr std::uint32_t OWN_WORDS_FIRST = 0x3304; // FSUIPC's own 0x3304..0x330B
constexpr std::uint32_t OWN_WORDS_END = 0x330C;
constexpr std::uint32_t TABLE_BYTES = 0x10000;

// The two versions of the areas fill every 32-bit field with one of these. They differ under
// every rule the writers apply: as a plain field, as the 1/2/4 of a three-way switch (0 for
// 10, 2 for 2), halved (5 and 1), as "differs from 10" (0 and 1), and as a display digit (10
// is a blank, 2 a digit); an F64 built from two such words differs too.
constexpr std::int32_t FIELD_WORDS[2] = {10, 2};

void fillArea(std::uint8_t* area, std::uint32_t copiedSize, std::int32_t word) {
    for (std::uint32_t at = 0; at + 4 <= copiedSize; at += 4)
        bytes::storeS32(area + at, word);
}

} // namespace

// ---- QuietPeer ---------------------------------------------------------------------------

QuietPeer::QuietPeer() {
    bytes::storeU32(table + 0x3304, 0x19980005);
    bytes::storeU32(table + 0x3308, 0xFADE0004);
    message_ = os::registerMessage(FSUIPC_IPC_MESSAGE);
    // Captures one pointer, so the window's handler is copied per message without allocating.
    window_ = fakeos::createWindow(
        FSUIPC_WINDOW_CLASS, [this](std::uint32_t message, os::WParam first, os::LParam) {
            return message != 0 && message == message_ ? serve(first) : 0;
        });
}

QuietPeer::~QuietPeer() {
    fakeos::destroyWindow(window_);
}

void QuietPeer::setS16(std::uint32_t offset, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    setU8(offset, static_cast<std::uint8_t>(bits & 0xFF));
    setU8(offset + 1, static_cast<std::uint8_t>(bits >> 8));
}

std::int16_t QuietPeer::s16(std::uint32_t offset) const {
    const auto low = table[offset & 0xFFFF];
    const auto high = table[(offset + 1) & 0xFFFF];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

os::LResult QuietPeer::serve(os::WParam first) {
    // Looking the buffer up by name costs an allocation, so it is done once per atom; the
    // rigs open one link each, so an atom never names two buffers here.
    const auto atom = static_cast<std::uint16_t>(first & 0xFFFF);
    if (atom != atom_ || buffer_ == nullptr) {
        atom_ = atom;
        buffer_ = fakeos::mappingBytes(fakeos::atomName(atom));
    }
    if (buffer_ == nullptr) return 0;

    std::uint32_t at = 0;
    for (;;) {
        if (at + 4 > REQUEST_BYTES) return 0;
        const std::uint32_t id = bytes::loadU32(buffer_ + at);
        if (id == 0) break;
        const std::uint32_t header = id == 2 ? 12 : id == 4 ? 20 : 0;
        if (header == 0 || header > REQUEST_BYTES - at) return 0;
        const std::uint32_t offset = bytes::loadU32(buffer_ + at + 4);
        const std::uint32_t size = bytes::loadU32(buffer_ + at + 8);
        if (size > REQUEST_BYTES - at - header) return 0;
        std::uint8_t* data = buffer_ + at + header;
        for (std::uint32_t i = 0; i < size && !replyZero; ++i) {
            const std::uint64_t o = std::uint64_t{offset} + i;
            const bool inside = o < TABLE_BYTES;
            if (id == 2) {
                if (inside && (o < OWN_WORDS_FIRST || o >= OWN_WORDS_END)) table[o] = data[i];
            } else {
                data[i] = inside ? table[o] : 0;
            }
        }
        at += header + size;
    }
    if (exchanges == 0) firstRequestBytes = at + 4;
    if (recording) recorded.emplace_back(buffer_, buffer_ + at + 4);
    ++exchanges;
    return replyZero ? 0 : 1;
}

// ---- PassRig -----------------------------------------------------------------------------

FreshStart::FreshStart() {
    freshProcess();
}

PassRig::PassRig(Plane plane)
    : connector(plane == Plane::B737 ? connector737State : connector747State),
      mode(plane == Plane::B737 ? connector737Mode : connector747Mode), plane_(plane) {
    mainWindow_ =
        fakeos::createWindow("VelmoraMainWindow", [this](std::uint32_t, os::WParam, os::LParam) {
            ++reports;
            return os::LResult{0};
        });
    connector.reportWindow = mainWindow_;
    simWindow_ = fakeos::createWindow(SIM_WINDOW_CLASS, nullptr);

    areaSdk_ = fakeos::createArea(mode.sdkArea.name, mode.sdkArea.mappedSize);
    areaSdk2_ = fakeos::createArea(mode.sdk2Area.name, mode.sdk2Area.mappedSize);
    otherSdk_.assign(mode.sdkArea.mappedSize, 0);
    otherSdk2_.assign(mode.sdk2Area.mappedSize, 0);
    fillArea(areaSdk_, mode.sdkArea.copiedSize, FIELD_WORDS[0]);
    fillArea(areaSdk2_, mode.sdk2Area.copiedSize, FIELD_WORDS[0]);
    fillArea(otherSdk_.data(), mode.sdkArea.copiedSize, FIELD_WORDS[1]);
    fillArea(otherSdk2_.data(), mode.sdk2Area.copiedSize, FIELD_WORDS[1]);
    setReady(1);
    peer.setS16(COMMAND_OFFSET, COMMAND_IDLE);

    // As the loop connects: a good connect offers the whole map on the next pass.
    connector.status = connectorConnect(connector, mode);
    if (!connected()) return;
    mode.invalidateShadows();
    // The first passes publish the map and settle the inputs; from here on an idle pass
    // changes nothing.
    for (int i = 0; i < 3; ++i)
        pass();
    forgetCommands();
}

PassRig::~PassRig() {
    show(0);
    connectorDisconnect(connector);
    connector.reportWindow = nullptr;
    fakeos::destroyWindow(mainWindow_);
    if (simWindow_ != nullptr) fakeos::destroyWindow(simWindow_);
}

bool PassRig::connected() const {
    return connector.status == STATUS_INTERFACE_OK;
}

void PassRig::show(int version) {
    // Version 0 is what the views map; version 1 stands in for the aircraft having rewritten
    // every field, without the cost of rewriting 11 KB between two passes.
    if (connector.sdk.view == nullptr || connector.sdk2.view == nullptr) return;
    connector.sdk.view = version == 0 ? areaSdk_ : otherSdk_.data();
    connector.sdk2.view = version == 0 ? areaSdk2_ : otherSdk2_.data();
    shown_ = version;
}

void PassRig::pointViewsAt(const std::uint8_t* sdk, const std::uint8_t* sdk2) {
    if (connector.sdk.view == nullptr || connector.sdk2.view == nullptr) return;
    connector.sdk.view = sdk;
    connector.sdk2.view = sdk2;
}

void PassRig::prepare(bool busy) {
    if (!busy) return;
    show(1 - shown_);
    moveHardware();
}

void PassRig::moveHardware() {
    if (plane_ == Plane::B737) {
        for (const map737::InputRow& input : map737::INPUT_ROWS)
            peer.table[input.offset] ^= 1; // one detent on
    }
    peer.setS16(COMMAND_OFFSET, BUSY_COMMAND);
}

std::vector<std::vector<std::uint8_t>> PassRig::requestsOfPass(bool busy) {
    peer.recorded.clear();
    peer.recording = true;
    prepare(busy);
    pass();
    peer.recording = false;
    forgetCommands();
    return std::move(peer.recorded);
}

void PassRig::pass() {
    connectorPass(connector, mode);
}

void PassRig::forgetCommands() {
    fakeos::clearPosted();
    fakeos::clearCopyData();
}

std::size_t PassRig::commandsSeen() {
    return fakeos::posted().size() + fakeos::copyData().size();
}

void PassRig::closeSimWindow() {
    if (simWindow_ != nullptr) fakeos::destroyWindow(simWindow_);
    simWindow_ = nullptr;
}

void PassRig::setReady(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    bytes::storeU32(areaSdk2_ + mode.readyFlagOffset, bits);
    bytes::storeU32(otherSdk2_.data() + mode.readyFlagOffset, bits);
}

void PassRig::restoreStatus() {
    connector.status = STATUS_INTERFACE_OK;
}

const std::uint8_t* PassRig::sdkSource(int version) const {
    return version == 0 ? areaSdk_ : otherSdk_.data();
}
const std::uint8_t* PassRig::sdk2Source(int version) const {
    return version == 0 ? areaSdk2_ : otherSdk2_.data();
}

} // namespace passrig
