// The soak run's cockpit hardware: an FSUIPC client that writes commands into 0x9400 and, in
// 737 mode, turns encoders and sets direct inputs, one action at a time as a panel does: it
// waits until Velmora has taken the last command (0x9400 back to -1) or posted what the last
// turn calls for before it makes the next. Each action is written down in the command checker
// (soak_check.h) before it is made.
#pragma once

#include "soak_aircraft.h"
#include "soak_faults.h"
#include "wine_test_support.h"

#include "simulator/offset_map/expected_map.h"
#include "simulator/soak/soak_check.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace soakrun {

struct HardwareCounts {
    std::uint64_t commands = 0;     // written into 0x9400
    std::uint64_t stepTurns = 0;    // step encoders turned
    std::uint64_t detents = 0;      // of them
    std::uint64_t valueTurns = 0;   // value encoders turned
    std::uint64_t directWrites = 0; // direct inputs set
    std::uint64_t abandoned = 0;    // actions a fault took, no longer waited for
    std::uint64_t replaced = 0;     // commands the second writer replaced before any read
};

class SoakHardware {
  public:
    SoakHardware(winetest::Sim& sim, SoakAircraft& aircraft, offsetmap::Plane plane,
                 soak::CommandChecker& checker, std::uint32_t seed);

    // Follows the action under way and, when none is and the hardware is not paused, makes
    // the next. `received` is the count of commands the stand-in has received.
    void step(std::uint64_t nowMs, std::size_t received);
    // Paused, it makes no new action; the one under way goes on.
    void pause(bool on) { paused_ = on; }
    bool busy() const { return underWay_.has_value(); }
    // A fault came: the action under way, and every action made until faultOver(), gets the
    // fault's leeway.
    void faultCame(const FaultRow& fault, std::uint32_t faultNumber);
    void faultOver() { fault_ = nullptr; }
    // Whether the action under way may have been taken by a fault (then it need not end).
    bool mayBeLost() const;
    // FSUIPC's offsets are 0 now.
    void tableZeroed();
    // No longer waits for the action under way.
    void abandon();
    // The next action is a plain command: a probe that commands go through again.
    void probeNext() { probe_ = true; }
    // Actions that ended (their commands arrived, or were taken), counted from the start.
    std::uint64_t ended() const { return ended_; }
    // An action under way for longer than the limit without a fault to excuse it: what it is.
    std::optional<std::string> stuck(std::uint64_t nowMs, std::uint64_t limitMs) const;

    const HardwareCounts& counts() const { return counts_; }

  private:
    struct UnderWay {
        std::size_t action;
        soak::ActionKind kind;
        bool negative;      // a negative command: nothing to wait for but passes
        bool holdsSelector; // 636/637: the aircraft keeps SDK+0x7BC meanwhile
        std::uint64_t startMs;
        std::size_t receivedAtStart;
        std::size_t posts; // commands it calls for (encoders and direct inputs)
        std::uint32_t exchangesAtStart;
        bool excused;                   // a fault came meanwhile
        std::uint32_t commandWrite = 0; // Command: the stand-in's number of its write
    };

    void start(std::uint64_t nowMs, std::size_t received);
    void writeCommand(std::int16_t command, std::uint64_t nowMs, std::size_t received);
    void turn(const offsetmap::InputRow& row, std::uint64_t nowMs, std::size_t received);
    void setDirect(std::uint32_t input, std::uint64_t nowMs, std::size_t received);
    bool done(std::size_t received);
    bool commandMayBeWritten();
    void end();
    // The leeway of the fault in force for the action under way.
    void excuse();

    winetest::Sim& sim_;
    SoakAircraft& aircraft_;
    offsetmap::Plane plane_;
    soak::CommandChecker& checker_;
    std::mt19937 random_;
    std::optional<UnderWay> underWay_;
    std::int32_t direct_[soak::DIRECT_INPUTS] = {}; // what the hardware set last
    std::optional<std::int16_t> selectorCommand_;   // 636/637 waiting for a steady position
    const FaultRow* fault_ = nullptr;
    std::uint32_t faultNumber_ = 0;
    bool paused_ = false;
    bool probe_ = false;
    std::uint64_t ended_ = 0;
    HardwareCounts counts_;
};

} // namespace soakrun
