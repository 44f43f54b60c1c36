// A connected connector whose passes can be run one by one, for the benchmarks and the
// allocation check: a fresh process on the fake OS, a quiet FSUIPC stand-in, the aircraft's
// two areas in two versions that differ in every field, a simulator window, and the
// connect step already made.
#pragma once

#include "connector/connector_loop.h"
#include "platform/os.h"

#include <cstdint>
#include <vector>

namespace passrig {

// An FSUIPC stand-in that does what the protocol asks and nothing more: it carries out the
// records of each request against its offset table and replies 1. Unlike the fake OS's
// FakeFsuipc it keeps no log and allocates nothing, so an exchange costs one walk over the
// request and the pass around it is what a measurement shows.
class QuietPeer {
  public:
    QuietPeer();
    ~QuietPeer();
    QuietPeer(const QuietPeer&) = delete;
    QuietPeer& operator=(const QuietPeer&) = delete;

    std::uint8_t table[0x10000] = {};
    bool replyZero = false; // carry out nothing and answer 0, as a broken FSUIPC would

    void setU8(std::uint32_t offset, std::uint8_t value) { table[offset & 0xFFFF] = value; }
    void setS16(std::uint32_t offset, std::int16_t value);
    std::int16_t s16(std::uint32_t offset) const;

    // What the exchanges since the last startCounting() carried.
    void startCounting() { exchanges = 0; }
    std::uint32_t exchanges = 0;
    std::uint32_t firstRequestBytes = 0; // bytes of the first one, terminator included

    // While on, a copy of every request served, terminator included, goes to `recorded`
    // (which allocates: never on while allocations are counted).
    bool recording = false;
    std::vector<std::vector<std::uint8_t>> recorded;

  private:
    os::LResult serve(os::WParam first);
    os::Window window_ = nullptr;
    std::uint32_t message_ = 0;
    // The request buffer of the client's current link, found from its atom once per link.
    std::uint16_t atom_ = 0;
    std::uint8_t* buffer_ = nullptr;
};

enum class Plane { B737, B747 };

// Runs before any member of the rig is made: the peer's window belongs to the new machine.
struct FreshStart {
    FreshStart();
};

class PassRig : private FreshStart {
  public:
    explicit PassRig(Plane plane);
    ~PassRig();
    PassRig(const PassRig&) = delete;
    PassRig& operator=(const PassRig&) = delete;

    bool connected() const;

    // Sets the scene of the next pass. Idle: nothing changes. Busy: the aircraft shows the
    // other version of its areas (every published value changes) and the hardware has moved
    // (moveHardware).
    void prepare(bool busy);
    // The hardware's part of a busy scene: a command waits at 0x9400 and, in 737 mode, every
    // input offset has moved one detent.
    void moveHardware();
    // The requests that the next pass in the scene sends, one per exchange, each as the
    // peer found it in the buffer; the pass is run to find them.
    std::vector<std::vector<std::uint8_t>> requestsOfPass(bool busy);
    // One pass of the connection loop, exactly as the loop runs it.
    void pass();
    // Forgets the commands the fake OS recorded for the simulator window.
    static void forgetCommands();
    // Commands recorded since the last forgetCommands().
    static std::size_t commandsSeen();

    // The simulator closes its window; the connector keeps the handle it found.
    void closeSimWindow();
    // The aircraft's ready flag, in both versions of the second area.
    void setReady(std::int32_t value);
    // The connection as the loop holds it while connected (status WM_INTERFACE_OK).
    void restoreStatus();

    // The next passes copy from these bytes, which must hold the mode's mapped sizes, as if
    // the areas had been mapped there; prepare(true) and the destructor go back to the rig's
    // own versions.
    void pointViewsAt(const std::uint8_t* sdk, const std::uint8_t* sdk2);

    // The rig's two versions (0 and 1) of each area, in the mode's mapped sizes.
    const std::uint8_t* sdkSource(int version = 0) const;
    const std::uint8_t* sdk2Source(int version = 0) const;

    static constexpr std::int16_t BUSY_COMMAND = 1234;

    QuietPeer peer;
    ConnectorState& connector;
    const ConnectorMode& mode;
    std::uint32_t reports = 0; // status messages the main window received

  private:
    void show(int version);
    Plane plane_;
    std::uint8_t* areaSdk_ = nullptr; // version 0 of each area is the shared memory itself
    std::uint8_t* areaSdk2_ = nullptr;
    std::vector<std::uint8_t> otherSdk_; // version 1, shown by pointing the views at it
    std::vector<std::uint8_t> otherSdk2_;
    int shown_ = 0;
    os::Window simWindow_ = nullptr;
    os::Window mainWindow_ = nullptr;
};

} // namespace passrig
