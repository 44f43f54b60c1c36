// The soak run's judgements, kept apart from the Windows driver that gathers their input
// (tests/windows/soak/): which commands the program must have sent the aircraft for what the
// hardware did, and whether a resource of the program's process grew over the run.
//
// Commands. The driver writes down every action of the hardware, in the order it made them,
// and collects every command that reached the simulator window. The checker walks both: each
// action calls for a known sequence of commands (a number written into 0x9400 for one
// command, a step encoder for one command per detent, ...), worked out from the documented
// rules (the commands' translations as the transcription in documented_map.h gives them) and
// the state the program keeps (the selector position of 1297/1298, the last value seen of
// each direct input), never from the program's tables. A fault that came while an
// action was under way gives that action leeway: its write-back exchange may have been the
// one that failed (it may arrive twice), or the fault may have taken it (it may be lost,
// whole or after its first commands). Where leeway leaves more than one reading, the checker
// follows every reading at once and keeps the one with the fewest exceptions. Every command
// received must be explained: none may be invented.
//
// Portable: no Windows header, so that the native tests check it too.
#pragma once

#include "simulator/standin/sim_protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

enum class ActionKind : std::uint8_t {
    Command,      // `command` written into 0x9400
    StepEncoder,  // `count` detents (sign: direction): |count| posts of `command`, value 0
    ValueEncoder, // a value encoder moved: one post of `command` with whatever value
    DirectValue,  // direct input `input` set to `value`: `command` posted with it, when it
                  // differs from the last value the program saw there
    TableZeroed,  // FSUIPC's offsets read 0 (its start, a restart): the program's next pass
                  // runs command 0, and in 737 mode posts each direct input that it last saw
                  // non-zero with 0
};

enum class Leeway : std::uint8_t {
    None,   // exactly its commands, once
    Repeat, // its write-back exchange may have failed: it may run a second time
    Cut,    // a fault may have taken it: its commands may stop short (none at all included)
};

struct Action {
    ActionKind kind = ActionKind::Command;
    std::int32_t command = 0;
    std::int32_t count = 1; // StepEncoder: detents
    std::int32_t value = 0; // DirectValue: the byte; Command 636/637: the position (0..2)
                            // that the aircraft reports at SDK+0x7BC meanwhile
    std::uint8_t input = 0; // DirectValue: 0 for 0x942E, 1 for 0x942F, 2 for 0x9428
    Leeway leeway = Leeway::None;
    std::uint32_t fault = 0; // the fault that gave the leeway (numbered from 1), else 0
};

// The direct inputs in the order the program handles them, with their commands.
inline constexpr std::uint32_t DIRECT_INPUTS = 3;
inline constexpr std::uint32_t DIRECT_OFFSETS[DIRECT_INPUTS] = {0x942E, 0x942F, 0x9428};
inline constexpr std::int32_t DIRECT_COMMANDS[DIRECT_INPUTS] = {1299, 1296, 1267};

// An action that ran twice in the best reading (the first MOST_EXCEPTIONS of them; the
// tally counts them all).
inline constexpr std::size_t MOST_EXCEPTIONS = 64;
struct Exception {
    std::size_t action;   // index into the actions
    std::int32_t command; // the action's command
    std::uint32_t posts;  // the commands of its second run
    std::uint32_t fault;
};

struct CommandTally {
    std::uint64_t actions = 0;      // actions checked
    std::uint64_t commandsSeen = 0; // commands received and explained
    std::uint64_t exactlyOnce = 0;  // actions whose commands arrived once, as called for
    std::uint64_t repeated = 0;     // actions run twice after a failed write-back
    std::uint64_t cut = 0;          // actions a fault took, whole or in part
    std::uint64_t tableZeroed = 0;  // command 0 runs after FSUIPC's offsets read 0
    std::uint64_t mismatches = 0;   // checks at which no reading explained what arrived
    std::vector<Exception> exceptions;
};

class CommandChecker {
  public:
    explicit CommandChecker(bool plane747);

    // The hardware's actions, in order; the index returned names it for leeway().
    std::size_t add(const Action& action);
    // A fault came while the action was under way. Repeat and Cut are both kept if both
    // come (Cut is the wider).
    void leeway(std::size_t action, Leeway leeway, std::uint32_t fault);
    // The commands received, in the order they arrived.
    void received(const sim::SimCommand& command);

    // Walks the actions and commands added since the last check. True when a reading
    // explains every command received so far by the actions so far; otherwise `why` says
    // where they part, and the checker carries on from the end of both.
    bool check(std::string& why);

    // The best reading so far.
    const CommandTally& tally() const;
    std::size_t actionCount() const { return actions_.size(); }
    std::size_t receivedCount() const { return received_.size(); }
    const std::vector<sim::SimCommand>& receivedCommands() const { return received_; }
    const std::vector<Action>& actions() const { return actions_; }

  private:
    struct Reading {
        std::size_t at = 0; // commands explained
        std::int16_t selector = 1;
        std::int32_t direct[DIRECT_INPUTS] = {};
        CommandTally tally;
    };
    struct Expected {
        std::int32_t command;
        std::int32_t value;
        bool anyValue;
    };

    // The commands one run of the action calls for in this reading, and the reading after it.
    void callsFor(const Action& action, Reading& reading, std::vector<Expected>& out) const;
    // How many of `expected` arrived in order from `at` (stops at the first that differs).
    std::size_t matching(std::size_t at, const std::vector<Expected>& expected) const;
    void expand(const Reading& reading, std::size_t index, std::vector<Reading>& next) const;
    static bool better(const Reading& a, const Reading& b);
    // After a mismatch: the readings start again from the end of what arrived.
    void carryOn(Reading best);
    std::string describeAction(const Action& action) const;
    std::string describeReceived(std::size_t at, std::size_t count) const;

    bool plane747_;
    std::vector<Action> actions_;
    std::vector<sim::SimCommand> received_;
    std::size_t checked_ = 0; // actions walked
    std::vector<Reading> readings_;
};

// ---- the second writer ----------------------------------------------------------------------
//
// A second hardware client writes commands into 0x9400 at random gaps without waiting for
// -1, beside the first. Its numbers are its own (the first writer and the translations never
// use them), so its commands are told apart on arrival and kept out of the checker above.
// The stand-in says what became of each write of 0x9400 (sim::CommandWriteFate): read by an
// exchange, replaced by another hardware write before any read (two writes between two
// reads: no bridge can see the first), or written over by an exchange before any read.

inline constexpr std::int32_t SECOND_WRITER_FIRST = 30000;
inline constexpr std::int32_t SECOND_WRITER_LAST = 32766;
inline bool fromSecondWriter(std::int32_t command) {
    return command >= SECOND_WRITER_FIRST && command <= SECOND_WRITER_LAST;
}

struct SecondWriterTally {
    std::uint64_t written = 0;
    std::uint64_t once = 0;          // reached the aircraft exactly once
    std::uint64_t runTwice = 0;      // reached it more than once
    std::uint64_t replaced = 0;      // lost: another write came before any read (explained)
    std::uint64_t writtenOver = 0;   // lost: an exchange wrote 0x9400 before reading it
    std::uint64_t lostAfterRead = 0; // lost although an exchange read it, no fault near
    std::uint64_t takenByFault = 0;  // lost while a fault was under way
    std::uint64_t waiting = 0;       // never touched by the end of the run
    std::uint64_t invented = 0;      // arrived in its numbers but never written
    // Lost where two writes between two reads do not explain it.
    std::uint64_t unexplained() const { return writtenOver + lostAfterRead; }
};

class SecondWriterLedger {
  public:
    // The writer wrote `command`; the stand-in logged it as its write number `writeIndex`.
    void wrote(std::int32_t command, std::uint32_t writeIndex, bool duringFault);
    // A fault came: every write that has not reached the aircraft yet may be taken by it.
    void faultCame();
    // A command of the second writer reached the aircraft.
    void received(std::int32_t command);
    // The writes whose fate is still unknown, for the caller to look up.
    std::vector<std::uint32_t> unknownFates() const;
    void fate(std::uint32_t writeIndex, std::uint32_t fate);
    // Judges every write whose fate is known (and, with `final`, every write): what has not
    // arrived by now is lost. A write judged lost that arrives later is moved to `once`.
    void settle(bool final);
    const SecondWriterTally& tally() const { return tally_; }

  private:
    enum class Outcome : std::uint8_t { Open, Once, Twice, Lost };
    struct Write {
        std::int32_t command;
        std::uint32_t writeIndex;
        std::uint32_t fate;
        bool fateKnown;
        bool faultNear;
        std::uint32_t arrivals;
        Outcome outcome;
        std::uint64_t* lostIn; // the tally's count it was lost in
    };
    std::vector<Write> writes_;
    std::size_t firstOpen_ = 0; // writes before it are all judged
    // Per number of the writer, 1 + the index of its latest write (0: never written).
    std::vector<std::size_t> latest_ =
        std::vector<std::size_t>(SECOND_WRITER_LAST - SECOND_WRITER_FIRST + 1, 0);
    SecondWriterTally tally_;
};

// ---- resources ----------------------------------------------------------------------------

enum Resource : std::uint32_t {
    WORKING_SET = 0, // bytes
    PRIVATE_BYTES,   // bytes committed for the process alone
    HANDLES,         // kernel handles
    GDI_OBJECTS,
    USER_OBJECTS,
    THREADS,
    WINDOWS, // its windows, top-level and child: the USER objects it is made of
    RESOURCE_COUNT
};
const char* resourceName(Resource resource);

struct ResourceSample {
    double seconds; // since the program started
    double values[RESOURCE_COUNT];
};

// "Does not grow": the run's first window (its first minute, or its first quarter when it is
// shorter than four minutes) is start-up and is left out. The baseline is the largest value
// sampled in the window after it; the end is the largest value sampled in the run's last
// window. The resource grew when the end lies above the baseline by more than its tolerance
// (a few handles or objects; for memory 1 MiB plus 2 %, which the allocator's and Wine's own
// rounding stay well within, while a leak of a few bytes per pass adds megabytes a minute).
// Maxima rather than single samples, so that a value that swings (a heap that grows and
// shrinks with the log) compares its peaks.
struct Growth {
    bool measured = false; // samples in both windows, and not all zero
    double first = 0.0;    // the value at the start of the run (first sample)
    double baseline = 0.0;
    double end = 0.0;
    double last = 0.0; // the last sample
    double limit = 0.0;
    bool grew = false;
};
Growth growth(const std::vector<ResourceSample>& samples, Resource resource);

} // namespace soak
