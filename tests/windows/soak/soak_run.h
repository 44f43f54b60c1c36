// One soak run of one plane: the stand-in with the aircraft (soak_aircraft.h), Velmora.exe
// (soak_program.h) and the hardware (soak_hardware.h) running together for the given time,
// with a fault (soak_faults.h) every so often. After the start, after every recovery and at
// the end, a check from outside: the whole published block against what the aircraft's state
// implies (expected_map.h), every command against what the hardware did (soak_check.h), and
// Velmora's window and log against the state. Its resources are sampled every two seconds.
#pragma once

#include "soak_aircraft.h"
#include "soak_faults.h"
#include "soak_hardware.h"
#include "soak_program.h"
#include "soak_second_writer.h"

#include "simulator/soak/soak_check.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soakrun {

struct SoakOptions {
    offsetmap::Plane plane = offsetmap::Plane::B737;
    std::uint32_t seconds = 1800;
    std::uint32_t faultEverySeconds = 20; // from one fault's start to the next one's
    std::uint32_t seed = 1;
    bool verbose = false; // each fault and check as it happens, on standard error
};

struct FaultRecord {
    FaultKind kind;
    std::uint32_t number;
    double startSeconds;
    double recoverySeconds; // from its end until a command went through again
    bool recovered;
};

class SoakRun {
  public:
    explicit SoakRun(const SoakOptions& options);

    // The whole run: true when every check held.
    bool run();
    // The one-screen report of the run.
    std::string report() const;

  private:
    void tick();
    void collect();
    void sampleResources();
    // Both hardware writers make no new action while paused.
    void pauseHardware(bool on);
    double seconds() const;
    std::uint64_t nowMs() const;
    // Ticks until `done` holds or `limitMs` have passed; returns whether it held.
    template <typename Done> bool tickUntil(Done done, std::uint64_t limitMs);
    void tickFor(std::uint64_t ms);

    bool startUp();
    void runFault(const FaultRow& row);
    bool startFault(const FaultRow& row, std::uint32_t number);
    bool endFault(const FaultRow& row, std::uint32_t number);
    bool recovered(const FaultRow& row, std::size_t logFrom);
    // The checks from outside. `row`: the fault it follows (null: the start or the end),
    // whose status lines from `logFrom` on are judged.
    void checkpoint(const char* after, const FaultRow* row, std::size_t logFrom);
    bool blockIsRight(std::vector<std::string>& wrong);
    void fail(const std::string& what);
    void say(const std::string& what) const;

    SoakOptions options_;
    winetest::Sim sim_;
    SoakAircraft aircraft_;
    soak::CommandChecker checker_;
    SoakHardware hardware_;
    SoakSecondWriter writer2_;
    SoakProgram program_;

    std::uint64_t startMs_ = 0;
    std::uint64_t lastSampleMs_ = 0;
    std::uint64_t lastChangeMs_ = 0;
    std::uint32_t exchangesSeen_ = 0;
    std::uint32_t commandsSeen_ = 0;
    std::uint64_t passes_ = 0;
    std::uint64_t unclassified_ = 0;
    bool faultOn_ = false;

    // What the checks have already failed on, so that each loss or repeat fails once.
    std::uint64_t unexplainedSeen_ = 0;
    std::uint64_t runTwiceSeen_ = 0;
    std::uint64_t inventedSeen_ = 0;

    std::uint32_t checks_ = 0;
    std::uint32_t checksFailed_ = 0;
    std::uint32_t blockChecks_ = 0;
    std::vector<FaultRecord> faults_;
    std::vector<soak::ResourceSample> samples_;
    std::vector<std::string> failures_;
    bool closedCleanly_ = false;
    std::uint32_t scribbled_ = 0;
    std::uint32_t exchangesServed_ = 0;
    std::size_t logShown_ = 0; // verbose: the log file's status lines shown up to here
    std::uint64_t lastLogMs_ = 0;
};

} // namespace soakrun
