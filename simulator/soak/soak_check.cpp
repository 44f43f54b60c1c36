/*
 * Judges recorded data from a soak run in three independent parts. CommandChecker queues actions
 * and received commands; check() then expands a set of candidate readings action by action, and a
 * reading survives only while it can explain what arrived, so the commands an action caused must
 * be recorded before the check that walks it. SecondWriterLedger counts arrivals per write and
 * leaves the verdict to settle(), which a late arrival can still change. growth() is a stateless
 * comparison of peak values in two time windows of one sample series.
 */
#include "simulator/soak/soak_check.h"

#include "simulator/offset_map/expected_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace soak {

namespace {

// Readings that differ only in what is irrelevant are merged; beyond this many the ones
// with the most exceptions are dropped (a real run keeps one or two).
constexpr std::size_t MOST_READINGS = 256;
constexpr std::size_t RECEIVED_SHOWN = 8;

const offsetmap::OffsetMap& map737() {
    return offsetmap::offsetMap(offsetmap::Plane::B737);
}

// Ranks readings: each repeat and each cut costs one. Mismatches are left out, so they don't
// influence which reading wins.
std::uint64_t exceptionsOf(const CommandTally& tally) {
    return tally.repeated + tally.cut;
}

} // namespace

// Starts with one reading: nothing explained, selector at 1, direct inputs at 0. The set must not
// be empty, because check() expands from it and tally() dereferences its best element.
CommandChecker::CommandChecker(bool plane747) : plane747_(plane747) {
    readings_.emplace_back();
}

std::size_t CommandChecker::add(const Action& action) {
    actions_.push_back(action);
    return actions_.size() - 1;
}

// Cut is final: once set, later calls change neither the leeway nor the fault number. A Repeat can
// still become Cut, taking the newer fault. The call must come before the check() that walks the
// action, since walked actions are not expanded again. An index that add() never returned makes
// at() throw.
void CommandChecker::leeway(std::size_t action, Leeway leeway, std::uint32_t fault) {
    Action& a = actions_.at(action);
    if (leeway == Leeway::None || a.leeway == Leeway::Cut) {
        return;
    }
    a.leeway = leeway;
    a.fault = fault;
}

void CommandChecker::received(const sim::SimCommand& command) {
    received_.push_back(command);
}

// Works out the commands for one run and moves the reading's selector and direct values on as a
// side effect. A second call on the same reading therefore gives what a second run would do from
// the changed state, which expand() relies on for repeats.
void CommandChecker::callsFor(const Action& a, Reading& r, std::vector<Expected>& out) const {
    out.clear();
    switch (a.kind) {
    case ActionKind::Command:
        if (a.command < 0) {
            return; // not a command: nothing runs, nothing is written back
        }
        if (plane747_) {
            out.push_back({a.command, 0, false});
        } else {
            std::int32_t selector = r.selector;
            const std::optional<offsetmap::CommandPost> post =
                offsetmap::translateCommand(map737(), a.command, selector, a.value);
            // Stored back before `post` is examined, so a changed position counts for later
            // actions even when this command posts nothing.
            r.selector = static_cast<std::int16_t>(selector);
            if (post) {
                out.push_back({post->command, post->value, false});
            }
        }
        return;
    case ActionKind::StepEncoder:
        // The sign plays no part here: -3 detents give three copies of the command, and 0 gives
        // none.
        for (std::int32_t i = 0; i < std::abs(a.count); ++i) {
            out.push_back({a.command, 0, false});
        }
        return;
    case ActionKind::ValueEncoder:
        out.push_back({a.command, 0, true});
        return;
    case ActionKind::DirectValue:
        // Only a change posts: from 0, setting 5 calls for one command, and setting 5 again calls
        // for none. The range test comes first because `input` indexes the arrays.
        if (a.input < DIRECT_INPUTS && r.direct[a.input] != a.value) {
            r.direct[a.input] = a.value;
            out.push_back({DIRECT_COMMANDS[a.input], a.value, false});
        }
        return;
    case ActionKind::TableZeroed:
        out.push_back({0, 0, false});
        if (!plane747_) {
            // The order matters because matching() compares in sequence. With last values {5, 0,
            // 7} the expected commands are 0, 1299, 1267, and all three values end at 0.
            for (std::uint32_t i = 0; i < DIRECT_INPUTS; ++i) {
                if (r.direct[i] != 0) {
                    r.direct[i] = 0;
                    out.push_back({DIRECT_COMMANDS[i], 0, false});
                }
            }
        }
        return;
    }
}

// Returns the length of the matching prefix, also ending where the received commands run out.
// Callers compare it with expected.size() to tell a full run from a partial one; an empty
// expectation matches fully with 0.
std::size_t CommandChecker::matching(std::size_t at, const std::vector<Expected>& expected) const {
    std::size_t n = 0;
    for (; n < expected.size() && at + n < received_.size(); ++n) {
        const sim::SimCommand& got = received_[at + n];
        const Expected& want = expected[n];
        // In 747 mode both values must be 0, and neither `value` nor `anyValue` of the expectation
        // is consulted.
        const bool same =
            plane747_ ? got.kind == sim::COMMAND_744_COPYDATA && got.command == want.command &&
                            got.value1 == 0 && got.value2 == 0
                      : got.kind == sim::COMMAND_737_POSTED && got.command == want.command &&
                            (want.anyValue || got.value1 == want.value);
        if (!same) {
            break;
        }
    }
    return n;
}

// Appends to `next` every way this action can continue the reading, and nothing if there is none,
// which ends that reading. The input reading stays untouched, so check() can still report from it
// after a failure.
void CommandChecker::expand(const Reading& reading, std::size_t index,
                            std::vector<Reading>& next) const {
    const Action& a = actions_[index];
    std::vector<Expected> calls;
    Reading once = reading;
    ++once.tally.actions;
    callsFor(a, once, calls);
    const std::size_t matched = matching(reading.at, calls);

    // An action that calls for no commands also passes here and counts as exactly once without
    // consuming anything.
    if (matched == calls.size()) {
        Reading exact = once;
        exact.at += calls.size();
        exact.tally.commandsSeen += calls.size();
        if (a.kind == ActionKind::TableZeroed) {
            ++exact.tally.tableZeroed;
        } else {
            ++exact.tally.exactlyOnce;
        }
        // The second run starts from the state after the first. A repeated direct value thus calls
        // for nothing, and the empty result is rejected so that it doesn't count as a repeat. The
        // single-run reading is kept as well, because the same commands may belong to the next
        // action.
        if (a.leeway == Leeway::Repeat) {
            Reading twice = exact;
            std::vector<Expected> again;
            callsFor(a, twice, again);
            if (matching(twice.at, again) == again.size() && !again.empty()) {
                twice.at += again.size();
                twice.tally.commandsSeen += again.size();
                ++twice.tally.repeated;
                if (twice.tally.exceptions.size() < MOST_EXCEPTIONS) {
                    twice.tally.exceptions.push_back(
                        {index, a.command, static_cast<std::uint32_t>(again.size()), a.fault});
                }
                next.push_back(std::move(twice));
            }
        }
        next.push_back(std::move(exact));
    }
    if (a.leeway != Leeway::Cut) {
        return;
    }
    // Stopped short after `m` of its commands: the program saw the action (its state moved
    // on) but the rest went nowhere; with none at all, it may not have seen it either.
    for (std::size_t m = 0; m <= matched && m < calls.size(); ++m) {
        Reading cut = once;
        cut.at += m;
        cut.tally.commandsSeen += m;
        ++cut.tally.cut;
        // With no command seen, two states are possible: `unseen` keeps the old selector and
        // direct values, `cut` has the new ones. For three calls of which two matched, m runs over
        // 0, 1 and 2 and yields four readings.
        if (m == 0) {
            Reading unseen = reading;
            unseen.tally = cut.tally;
            next.push_back(std::move(unseen));
        }
        next.push_back(std::move(cut));
    }
}

// Fewest exceptions first, then most commands explained. This order decides which readings survive
// the limit in check() and which one is reported.
bool CommandChecker::better(const Reading& a, const Reading& b) {
    const std::uint64_t ea = exceptionsOf(a.tally);
    const std::uint64_t eb = exceptionsOf(b.tally);
    if (ea != eb) {
        return ea < eb;
    }
    return a.at > b.at;
}

std::string CommandChecker::describeAction(const Action& a) const {
    char text[160];
    const char* leeway = a.leeway == Leeway::Repeat ? " (may repeat: a fault came meanwhile)"
                         : a.leeway == Leeway::Cut  ? " (may be cut: a fault came meanwhile)"
                                                    : "";
    switch (a.kind) {
    case ActionKind::Command:
        std::snprintf(text, sizeof text, "command %d written into 0x9400%s", a.command, leeway);
        break;
    case ActionKind::StepEncoder:
        std::snprintf(text, sizeof text, "step encoder turned %d detents: %d x command %d%s",
                      a.count, std::abs(a.count), a.command, leeway);
        break;
    case ActionKind::ValueEncoder:
        std::snprintf(text, sizeof text, "value encoder turned: command %d%s", a.command, leeway);
        break;
    case ActionKind::DirectValue:
        std::snprintf(text, sizeof text, "direct input 0x%04X set to %d: command %d%s",
                      a.input < DIRECT_INPUTS ? DIRECT_OFFSETS[a.input] : 0, a.value,
                      a.input < DIRECT_INPUTS ? DIRECT_COMMANDS[a.input] : 0, leeway);
        break;
    case ActionKind::TableZeroed:
        std::snprintf(text, sizeof text, "FSUIPC's offsets read 0: command 0 once");
        break;
    }
    return text;
}

std::string CommandChecker::describeReceived(std::size_t at, std::size_t count) const {
    std::string text;
    for (std::size_t n = at; n < received_.size() && n < at + count; ++n) {
        const sim::SimCommand& c = received_[n];
        char one[96];
        std::snprintf(one, sizeof one, "%s#%zu %s %d %d", text.empty() ? "" : ", ", n,
                      c.kind == sim::COMMAND_737_POSTED     ? "posted"
                      : c.kind == sim::COMMAND_744_COPYDATA ? "copydata"
                                                            : "other",
                      c.command, c.value1);
        text += one;
    }
    if (text.empty()) {
        text = "nothing";
    }
    // The test keeps the unsigned subtraction from wrapping. With 20 received, `at` 5 and `count`
    // 8, entries #5 to #12 are shown and 7 more are announced.
    if (received_.size() > at + count) {
        text += ", ... (" + std::to_string(received_.size() - at - count) + " more)";
    }
    return text;
}

// Each action is walked once, and its outcome is fixed against what had arrived by then. A command
// that comes in after its action was walked can no longer be matched to it.
bool CommandChecker::check(std::string& why) {
    std::vector<Reading> next;
    for (; checked_ < actions_.size(); ++checked_) {
        next.clear();
        for (const Reading& reading : readings_) {
            expand(reading, checked_, next);
        }
        std::sort(next.begin(), next.end(), better);
        // One per state that matters from here on: the best of equals comes first.
        std::vector<Reading> kept;
        for (Reading& r : next) {
            const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Reading& k) {
                return k.at == r.at && k.selector == r.selector &&
                       std::equal(k.direct, k.direct + DIRECT_INPUTS, r.direct);
            });
            if (!seen && kept.size() < MOST_READINGS) {
                kept.push_back(std::move(r));
            }
        }
        if (kept.empty()) {
            // readings_ still holds the state before the failing action, so `best` shows where the
            // explanation stopped.
            Reading best = *std::min_element(readings_.begin(), readings_.end(), better);
            why = "action #" + std::to_string(checked_) + ", " +
                  describeAction(actions_[checked_]) + ", does not match what arrived from #" +
                  std::to_string(best.at) + ": " + describeReceived(best.at, RECEIVED_SHOWN);
            if (checked_ > 0) {
                why += "; the action before it: " + describeAction(actions_[checked_ - 1]);
            }
            carryOn(best);
            // Skips the failing action and all that follow it; they don't enter the tally's action
            // count.
            checked_ = actions_.size();
            return false;
        }
        readings_ = std::move(kept);
    }

    std::vector<Reading> complete;
    for (Reading& r : readings_) {
        // A reading that leaves commands over is dropped here, even if it had fewer exceptions. If
        // none is complete, nothing has been moved out and readings_ can still be used for the
        // message.
        if (r.at == received_.size()) {
            complete.push_back(std::move(r));
        }
    }
    if (complete.empty()) {
        Reading best = *std::min_element(readings_.begin(), readings_.end(), better);
        why = "commands that no action calls for: " + describeReceived(best.at, RECEIVED_SHOWN);
        if (!actions_.empty()) {
            why += "; the last action: " + describeAction(actions_.back());
        }
        carryOn(best);
        return false;
    }
    readings_ = std::move(complete);
    return true;
}

// Takes the reading by value because the set is cleared and refilled with copies of it. The direct
// values carry over from it; only the selector is varied.
void CommandChecker::carryOn(Reading best) {
    // From the end of both, so that later checks judge later commands. What was skipped may
    // have moved the selector: every position is followed until a selector command tells.
    best.at = received_.size();
    ++best.tally.mismatches;
    readings_.clear();
    const std::int32_t last = offsetmap::ownSelectorLast(map737());
    for (std::int16_t position = 0; position <= last; ++position) {
        readings_.push_back(best);
        readings_.back().selector = position;
    }
}

// The reference points into readings_, so it holds only until the next check(), which replaces
// that set.
const CommandTally& CommandChecker::tally() const {
    return std::min_element(readings_.begin(), readings_.end(), better)->tally;
}

// ---- resources ----------------------------------------------------------------------------

const char* resourceName(Resource resource) {
    // The names follow the order of the Resource enumerators, as do the rows of TOLERANCES; a new
    // resource needs an entry at the same place in both.
    constexpr const char* NAMES[RESOURCE_COUNT] = {"working set", "private bytes", "handles",
                                                   "GDI objects", "USER objects",  "threads",
                                                   "windows"};
    return resource < RESOURCE_COUNT ? NAMES[resource] : "?";
}

namespace {

// The larger of the two allowances applies, not their sum. For memory the relative part takes over
// above a baseline of 50 MiB: 20 MiB may reach 21 MiB, 100 MiB may reach 102 MiB.
struct Tolerance {
    double absolute;
    double relative;
};
// clang-format off
constexpr Tolerance TOLERANCES[RESOURCE_COUNT] = {
    {1024.0 * 1024.0, 0.02}, // working set
    {1024.0 * 1024.0, 0.02}, // private bytes
    {4.0,             0.0},  // handles
    {2.0,             0.0},  // GDI objects
    {2.0,             0.0},  // USER objects
    {1.0,             0.0},  // threads
    {2.0,             0.0},  // windows
};
// clang-format on

constexpr double START_UP_SECONDS = 60.0;

} // namespace

// Samples must be in time order, since the first and last ones define the run's span. Empty input
// or an unknown resource returns a Growth with `measured` false.
Growth growth(const std::vector<ResourceSample>& samples, Resource resource) {
    Growth g;
    if (samples.empty() || resource >= RESOURCE_COUNT) {
        return g;
    }
    const double begin = samples.front().seconds;
    const double finish = samples.back().seconds;
    // A run of 1200 s gets 60 s windows: baseline from 60 up to 120 s, end after 1140 s. A run of
    // 100 s gets 25 s: baseline from 25 up to 50 s, end after 75 s.
    const double window = std::min(START_UP_SECONDS, (finish - begin) / 4.0);
    g.first = samples.front().values[resource];
    g.last = samples.back().values[resource];
    bool inBaseline = false;
    bool inEnd = false;
    bool nonZero = false;
    for (const ResourceSample& s : samples) {
        const double v = s.values[resource];
        nonZero = nonZero || v != 0.0;
        if (s.seconds >= begin + window && s.seconds < begin + 2 * window) {
            g.baseline = inBaseline ? std::max(g.baseline, v) : v;
            inBaseline = true;
        }
        if (s.seconds > finish - window) {
            g.end = inEnd ? std::max(g.end, v) : v;
            inEnd = true;
        }
    }
    // A single sample, or samples all at one time, gives a window of 0 and so no measurement.
    // Sparse sampling that misses either window does the same, and `grew` then stays false.
    g.measured = window > 0.0 && inBaseline && inEnd && nonZero;
    const Tolerance& t = TOLERANCES[resource];
    g.limit = g.baseline + std::max(t.absolute, t.relative * g.baseline);
    g.grew = g.measured && g.end > g.limit;
    return g;
}

// ---- the second writer ----------------------------------------------------------------------

void SecondWriterLedger::wrote(std::int32_t command, std::uint32_t writeIndex, bool duringFault) {
    if (!fromSecondWriter(command)) return;
    writes_.push_back({command, writeIndex, 0, false, duringFault, 0, Outcome::Open, nullptr});
    // The size after the push is the new index plus one, which leaves 0 free to mean never
    // written.
    latest_[static_cast<std::size_t>(command - SECOND_WRITER_FIRST)] = writes_.size();
    ++tally_.written;
}

void SecondWriterLedger::faultCame() {
    for (std::size_t i = firstOpen_; i < writes_.size(); ++i)
        if (writes_[i].arrivals == 0) writes_[i].faultNear = true;
}

// An arrival for an open write is only counted; settle() judges it. For a judged write the tally
// is corrected at once, so a write counts under one outcome at a time. A third arrival changes
// nothing further in the tally.
void SecondWriterLedger::received(std::int32_t command) {
    // The latest write of the number: the numbers come round again only after thousands of
    // writes, long after the earlier one was settled.
    if (!fromSecondWriter(command)) return;
    const std::size_t latest = latest_[static_cast<std::size_t>(command - SECOND_WRITER_FIRST)];
    if (latest == 0) {
        ++tally_.invented;
        return;
    }
    {
        Write& w = writes_[latest - 1];
        ++w.arrivals;
        if (w.outcome == Outcome::Lost) {
            // lostIn points at the counter in tally_ that settle() raised, so the loss is taken
            // back from the right cause.
            --*w.lostIn; // it was only late
            w.lostIn = nullptr;
            w.outcome = Outcome::Once;
            ++tally_.once;
        } else if (w.outcome == Outcome::Once && w.arrivals == 2) {
            w.outcome = Outcome::Twice;
            --tally_.once;
            ++tally_.runTwice;
        }
    }
}

std::vector<std::uint32_t> SecondWriterLedger::unknownFates() const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = firstOpen_; i < writes_.size(); ++i)
        if (!writes_[i].fateKnown) out.push_back(writes_[i].writeIndex);
    return out;
}

void SecondWriterLedger::fate(std::uint32_t writeIndex, std::uint32_t fate) {
    // A waiting write stays unknown, so unknownFates() lists it again on the next lookup.
    if (fate == sim::FATE_WAITING) return;
    for (std::size_t i = firstOpen_; i < writes_.size(); ++i) {
        if (writes_[i].writeIndex == writeIndex) {
            writes_[i].fate = fate;
            writes_[i].fateKnown = true;
        }
    }
}

// After settle(true), every write stands in exactly one of once, runTwice, replaced, writtenOver,
// lostAfterRead, takenByFault or waiting, so these add up to `written`.
void SecondWriterLedger::settle(bool final) {
    for (std::size_t i = firstOpen_; i < writes_.size(); ++i) {
        Write& w = writes_[i];
        if (w.outcome != Outcome::Open || (!w.fateKnown && !final)) continue;
        if (w.arrivals > 0) {
            w.outcome = w.arrivals == 1 ? Outcome::Once : Outcome::Twice;
            ++(w.arrivals == 1 ? tally_.once : tally_.runTwice);
            continue;
        }
        std::uint64_t* lostIn;
        // The order sets the priority of causes. Being replaced by another write wins over a
        // nearby fault, while a nearby fault wins over the two causes that unexplained() adds up.
        // Only a final call gets here with an unknown fate.
        if (!w.fateKnown) {
            lostIn = &tally_.waiting;
        } else if (w.fate == sim::FATE_OVERWRITTEN) {
            lostIn = &tally_.replaced;
        } else if (w.faultNear) {
            lostIn = &tally_.takenByFault;
        } else if (w.fate == sim::FATE_WRITTEN_OVER) {
            lostIn = &tally_.writtenOver;
        } else {
            lostIn = &tally_.lostAfterRead;
        }
        w.outcome = Outcome::Lost;
        w.lostIn = lostIn;
        ++*lostIn;
    }
    // Judged writes stay for a late arrival; the start of the open ones moves on.
    while (firstOpen_ < writes_.size() && writes_[firstOpen_].outcome != Outcome::Open)
        ++firstOpen_;
}

} // namespace soak
