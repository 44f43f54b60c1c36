// The bench's engine: carries out the commands of bench_script.h against the stand-in's
// FSUIPC and aircraft, through the small Host interface below, and prints what it does and
// sees. One queue of steps serves the console (lines run as they come) and scenario files
// (each step not before its time). Ramps, cycles and turns run in the background; a wait or
// an expectation holds the steps after it until it is over. tick() advances everything; the
// caller calls it every few milliseconds with its clock, so that the native tests run it on
// a virtual one.
//
// Portable: no Windows header (bench_host.cpp is the stand-in's Host).
#pragma once

#include "simulator/bench/bench_script.h"
#include "simulator/offset_map/expected_map.h"
#include "simulator/standin/sim_protocol.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// What the engine drives: the stand-in's FSUIPC and aircraft.
class Host {
  public:
    virtual ~Host() = default;
    // The aircraft's areas (sim::SimArea numbers): opened zeroed, closed, their bytes (null
    // while closed) and mapped sizes; setField copies into an open area.
    virtual bool openArea(std::uint32_t area) = 0;
    virtual bool closeArea(std::uint32_t area) = 0;
    virtual const std::uint8_t* areaBytes(std::uint32_t area) = 0;
    virtual std::uint32_t areaSize(std::uint32_t area) = 0;
    virtual bool setField(std::uint32_t area, std::uint32_t offset, const std::uint8_t* bytes,
                          std::uint32_t size) = 0;
    virtual bool setSimWindow(bool present) = 0;
    virtual void setFsuipcMode(sim::FsuipcMode mode) = 0;
    // The offsets as a hardware client sees them.
    virtual bool writeOffsets(std::uint32_t offset, const std::uint8_t* bytes,
                              std::uint32_t size) = 0;
    virtual bool readOffsets(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) = 0;
    // The counters and logs: exchanges and the commands received.
    virtual const sim::SimState& state() = 0;
    // One line of output (no line end).
    virtual void print(const std::string& line) = 0;
};

class Runner {
  public:
    explicit Runner(Host& host);

    // Starts the clock at `nowMs`: the times of steps and printed lines count from here.
    void start(std::uint64_t nowMs);
    // Queues steps: a scenario's, or one console line's (at < 0: run as soon as the steps
    // before it are done).
    void add(const std::vector<Step>& steps);
    void add(const Step& step);
    // Runs what is due at `nowMs`: steps, background activities, expectations, the watch.
    void tick(std::uint64_t nowMs);

    // The end: prints the last changes (when watching); runs no further step.
    void finish(std::uint64_t nowMs);

    // Every step run and no expectation or wait pending.
    bool idle() const;
    // How the bench ends, and the lines that say so: the outcome, the exit code when it is
    // not 0 and why, and each failure again.
    enum class Ending {
        ScenarioDone, // a scenario's last step is done, or its quit ran
        ScenarioCut,  // a scenario ended before its last step (Ctrl-C, --seconds)
        Quit,         // the console's quit
        InputEnded,   // the console's standard input ended
        Stopped,      // the console ended by Ctrl-C or --seconds
    };
    std::vector<std::string> ending(Ending how) const;
    static int exitCode(Ending how, std::uint32_t failures) {
        return how == Ending::ScenarioCut || failures != 0 ? 1 : 0;
    }
    bool quitRequested() const { return quit_; }
    std::uint32_t expectations() const { return expectations_; }
    std::uint32_t failures() const { return failures_; }
    // The plane loaded by the last "aircraft 737|747", if any.
    std::optional<offsetmap::Plane> plane() const { return plane_; }

  private:
    struct Activity {
        Verb verb; // Ramp, Cycle or Turn
        Target target;
        std::uint32_t offset = 0; // turn
        double from = 0.0, to = 0.0;
        std::uint64_t startMs = 0, durationMs = 0, everyMs = 0, nextMs = 0;
        std::int32_t left = 0; // cycle: toggles left (< 0: until stopped); turn: detents
        bool on = false;       // cycle: the field is 1
        double last = 0.0;     // ramp: the value last set
        bool started = false;
        bool done = false;
    };
    struct Pending {
        Command command;
        std::string text; // as written
        std::uint64_t startMs = 0;
        std::uint64_t endMs = 0;
        std::uint32_t exchangesAtStart = 0;
        unsigned line = 0; // in the scenario file
    };

    void run(const Step& step);
    bool runCommand(const Step& step, std::string& error);
    bool setTarget(const Target& target, const Value& value, bool truncate, std::string& error);
    bool setTarget(const Target& target, double value, bool truncate, std::string& error) {
        Value number;
        number.number = value;
        return setTarget(target, number, truncate, error);
    }
    void loadAircraft(offsetmap::Plane plane);
    void advance(Activity& activity);
    // True when settled (held or failed); prints the outcome.
    bool check(Pending& pending);
    bool commandSeen(const Command& command, std::uint32_t& cursor) const;
    void show(const Command& command);
    void listCommands();
    void watch();
    void watchClients();
    void fail(unsigned line, const std::string& text);
    offsetmap::Aircraft aircraft();
    std::vector<std::string> differences(const std::uint8_t* block);
    std::string commandText(const sim::SimCommand& command) const;
    void say(const std::string& text);
    double seconds() const;

    Host& host_;
    std::uint64_t startMs_ = 0;
    std::uint64_t nowMs_ = 0;
    std::deque<Step> steps_;
    std::vector<Activity> activities_;
    std::optional<Pending> pending_;
    std::uint64_t waitUntilMs_ = 0;
    std::optional<offsetmap::Plane> plane_;
    // The areas' bytes while taken away, to bring them back.
    std::vector<std::uint8_t> saved_[offsetmap::AREA_COUNT];
    bool away_ = false;
    bool watch_ = true;
    bool quit_ = false;
    std::uint32_t expectations_ = 0;
    std::uint32_t failures_ = 0;
    std::vector<std::string> failed_;
    // Clients that exchange but read nothing of the block: the counters last seen, since
    // when no block read came while clients exchanged, and whether it was said (once per
    // aircraft loaded).
    std::uint32_t exchangesSeen_ = 0;
    std::uint32_t blockReadsSeen_ = 0;
    std::optional<std::uint64_t> unreadSinceMs_;
    bool unreadSaid_ = false;
    std::uint32_t commandCursor_ = 0;   // expect command searches from here
    std::uint32_t commandsListed_ = 0;  // "commands" lists from here
    std::uint32_t commandsWatched_ = 0; // the watch printed those below
    std::uint8_t watched_[offsetmap::BLOCK_SIZE] = {};
};

} // namespace bench
