/*
 * Carries out bench steps one after another against a Host, on a clock that the caller passes in.
 * start comes first, since it sets the time origin and the counter values from which news is
 * counted; tick then does all timed work. Each tick moves the running ramps, cycles and turns,
 * reports watched changes, checks the one pending expectation and then runs steps until a wait, an
 * expectation or a step's own start time holds the queue. runCommand reports a bad step through
 * its error text, and check settles expectations; both kinds of failure gather in fail, from which
 * ending writes the closing lines.
 */
#include "simulator/bench/bench_runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace bench {

namespace {

using offsetmap::BLOCK_BEGIN;
using offsetmap::BLOCK_SIZE;
using offsetmap::Plane;

// Limits the lines in a failure message only; the count in it covers all differences.
constexpr std::size_t MOST_DIFFERENCES_SHOWN = 8;
// How long clients may exchange without reading the block before the bench says so.
constexpr std::uint64_t UNREAD_BLOCK_MS = 10000;

std::uint64_t milliseconds(double seconds) {
    // Rounded rather than cut, so that a product just below a whole number still gives that
    // number: 1.5 gives 1500. Less than half a millisecond gives 0.
    return static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
}

// A byte of the block that no entry of the plane's map covers.
std::string rawByte(std::uint32_t offset, std::uint8_t value) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%04X  byte    0x%02X    %u", offset, value, value);
    return text;
}

std::uint32_t sizeOf(offsetmap::FieldType type) {
    return offsetmap::typeSize(type);
}

} // namespace

Runner::Runner(Host& host) : host_(host) {}

void Runner::start(std::uint64_t nowMs) {
    startMs_ = nowMs;
    nowMs_ = nowMs;
    // The present block and counters become the baseline, so that whatever happened before the
    // start is not reported as new.
    host_.readOffsets(BLOCK_BEGIN, watched_, BLOCK_SIZE);
    commandsWatched_ = sim::loadCounter(host_.state().commandCount);
    commandCursor_ = commandsWatched_;
    commandsListed_ = commandsWatched_;
    exchangesSeen_ = sim::loadCounter(host_.state().exchanges);
    blockReadsSeen_ = sim::loadCounter(host_.state().blockReads);
}

void Runner::add(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void Runner::add(const Step& step) {
    steps_.push_back(step);
}

bool Runner::idle() const {
    // Ramps, cycles and turns do not count: an endless cycle does not keep a scenario from ending.
    return steps_.empty() && !pending_ && nowMs_ >= waitUntilMs_;
}

double Runner::seconds() const {
    return static_cast<double>(nowMs_ - startMs_) / 1000.0;
}

void Runner::say(const std::string& text) {
    char time[32];
    // The time is that of the current tick, not of the call, so lines said within one tick carry
    // the same stamp.
    std::snprintf(time, sizeof time, "%9.3f  ", seconds());
    host_.print(time + text);
}

void Runner::tick(std::uint64_t nowMs) {
    nowMs_ = nowMs;
    // Activities move first, so that the watch and the expectation below already see this tick's
    // values.
    for (Activity& activity : activities_) {
        advance(activity);
    }
    // Removed only after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(activities_, [](const Activity& a) { return a.done; });
    if (watch_) {
        watch();
    }
    watchClients();
    // True means settled, held or failed; either way the queue may go on in this same tick.
    if (pending_ && check(*pending_)) {
        pending_.reset();
    }
    // Several steps can run in one tick. The conditions are tested again after each, because the
    // step just run may have set a wait, left an expectation pending or asked to quit.
    while (!pending_ && nowMs_ >= waitUntilMs_ && !steps_.empty() && !quit_) {
        const Step& next = steps_.front();
        // A negative time means the step has none. Otherwise it counts from the start: 2.5 with
        // startMs_ at 10000 holds the step until 12500, and with it all steps queued behind, even
        // those without a time.
        if (next.at >= 0.0 && nowMs_ < startMs_ + milliseconds(next.at)) {
            break;
        }
        // Copied before pop_front, which destroys the element that next refers to.
        const Step step = next;
        steps_.pop_front();
        run(step);
    }
}

void Runner::finish(std::uint64_t nowMs) {
    nowMs_ = nowMs;
    // Reports what changed since the last tick. Steps still queued are not run, and a pending
    // expectation is not judged.
    if (watch_) {
        watch();
    }
}

void Runner::run(const Step& step) {
    std::string error;
    // A failed step is recorded and the queue goes on, so that one run shows later failures too.
    if (!runCommand(step, error)) {
        fail(step.line, step.text + ": FAILED: " + error);
    }
}

void Runner::fail(unsigned line, const std::string& text) {
    ++failures_;
    failed_.push_back((line != 0 ? "line " + std::to_string(line) + ": " : std::string()) + text);
    say(failed_.back());
}

std::vector<std::string> Runner::ending(Ending how) const {
    std::vector<std::string> lines;
    const std::string failures =
        std::to_string(failures_) + (failures_ == 1 ? " failure" : " failures");
    switch (how) {
    case Ending::ScenarioDone:
        // With 2 failures and 5 expectations this reads "scenario: FAILED, 2 failures (5
        // expectations), exit code 1:". The failures include steps that could not be carried out,
        // so they can outnumber the expectations.
        lines.push_back(failures_ == 0
                            ? "scenario: passed, " + std::to_string(expectations_) +
                                  " expectations held"
                            : "scenario: FAILED, " + failures + " (" +
                                  std::to_string(expectations_) + " expectations), exit code 1:");
        break;
    case Ending::ScenarioCut:
        // Counts as failed even with no failure recorded, since the steps that did not run proved
        // nothing.
        lines.push_back("scenario: FAILED, it was ended before its last step, exit code 1" +
                        (failures_ == 0 ? std::string() : "; " + failures + ":"));
        break;
    case Ending::Quit:
    case Ending::InputEnded:
    case Ending::Stopped: {
        const char* what = how == Ending::Quit         ? "quit"
                           : how == Ending::InputEnded ? "end of input"
                                                       : "ended";
        lines.push_back(std::string(what) + ": exit code " +
                        (failures_ == 0 ? "0, nothing failed" : "1, because of " + failures + ":"));
        break;
    }
    }
    for (const std::string& line : failed_) {
        lines.push_back("  " + line);
    }
    return lines;
}

offsetmap::Aircraft Runner::aircraft() {
    offsetmap::Aircraft aircraft;
    for (std::uint32_t area = 0; area < offsetmap::AREA_COUNT; ++area) {
        // A pointer to the area's bytes, not a copy, so the result is for use at once, before an
        // area is closed. A closed area gives null and is entered with size 0.
        aircraft.bytes[area] = host_.areaBytes(area);
        aircraft.sizes[area] = aircraft.bytes[area] != nullptr ? host_.areaSize(area) : 0;
    }
    return aircraft;
}

void Runner::loadAircraft(Plane plane) {
    // Closes the areas of both planes, so that nothing of an earlier aircraft stays beside the new
    // one.
    for (std::uint32_t area = 0; area < offsetmap::AREA_COUNT; ++area) {
        host_.closeArea(area);
    }
    const std::uint32_t first = offsetmap::firstArea(plane);
    const std::uint32_t second = offsetmap::secondArea(plane);
    const std::int32_t ready = 1;
    std::uint8_t bytes[4];
    std::memcpy(bytes, &ready, 4);
    // The ready flag lies in the second area and is set last, once both areas are open, so that a
    // client that sees it finds both.
    if (host_.openArea(first) && host_.openArea(second)) {
        host_.setField(second, offsetmap::readyFlagOffset(plane), bytes, 4);
    }
    plane_ = plane;
    away_ = false;
    // Lets the notice of watchClients be given again for the new aircraft.
    unreadSinceMs_.reset();
    unreadSaid_ = false;
}

bool Runner::setTarget(const Target& target, const Value& value, bool truncate,
                       std::string& error) {
    if (target.kind == Target::Kind::Display) {
        Value shown = value;
        if (truncate) {
            // Cuts toward zero, so that a ramp passing 12.7 shows 12 on the display.
            shown.number = std::trunc(shown.number);
        }
        std::vector<DigitField> fields;
        // The whole value is turned into digits before the first one is written, so a value the
        // display cannot show leaves it unchanged.
        if (!displayDigits(*target.display, shown, fields, error)) {
            return false;
        }
        for (const DigitField& field : fields) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &field.digit, 4);
            if (!host_.setField(offsetmap::SDK_737, field.offset, bytes, 4)) {
                error = "the 737's area is not open";
                return false;
            }
        }
        return true;
    }
    if (value.kind != Value::Kind::Number) {
        error = "blank and eights are for displays";
        return false;
    }
    std::uint8_t bytes[8];
    // Checks and converts before anything is written; on failure the field keeps its old value and
    // error holds the reason.
    if (!encode(target.type, value.number, truncate, bytes, error)) {
        return false;
    }
    if (!host_.setField(target.area, target.offset, bytes, sizeOf(target.type))) {
        error = target.text + ": the area is not open, or the field leaves it";
        return false;
    }
    return true;
}

bool Runner::runCommand(const Step& step, std::string& error) {
    const Command& c = step.command;
    const bool loaded = plane_.has_value();
    // B737 only fills the variable while no aircraft is loaded. The loaded flag goes along with it
    // to resolve, and the other cases test it before they use the plane.
    const Plane plane = plane_.value_or(Plane::B737);
    Target target;
    switch (c.verb) {
    case Verb::None:
        return true;
    case Verb::Aircraft:
        loadAircraft(c.plane);
        say(std::string("aircraft: the ") + offsetmap::planeName(c.plane) +
            " loaded, ready flag 1");
        return true;
    case Verb::AircraftAway:
    case Verb::AircraftBack: {
        if (!loaded) {
            error = "no aircraft loaded (aircraft 737 or 747 first)";
            return false;
        }
        const std::uint32_t areas[2] = {offsetmap::firstArea(plane), offsetmap::secondArea(plane)};
        const bool goAway = c.verb == Verb::AircraftAway;
        // Without this test a second "away" would find the areas closed and replace the saved
        // bytes with nothing, so that "back" could not restore them.
        if (goAway == away_) {
            error = goAway ? "the aircraft is away already" : "the aircraft is here already";
            return false;
        }
        for (const std::uint32_t area : areas) {
            if (goAway) {
                const std::uint8_t* bytes = host_.areaBytes(area);
                // A closed area gives null and an empty range, so its saved copy becomes empty and
                // is skipped on the way back.
                saved_[area].assign(bytes, bytes + (bytes != nullptr ? host_.areaSize(area) : 0));
                host_.closeArea(area);
            } else if (host_.openArea(area) && !saved_[area].empty()) {
                // Writes the whole area back from offset 0, the ready flag included.
                host_.setField(area, 0, saved_[area].data(),
                               static_cast<std::uint32_t>(saved_[area].size()));
            }
        }
        away_ = goAway;
        say(goAway ? "aircraft: areas taken away" : "aircraft: areas back as they were");
        return true;
    }
    case Verb::Ready: {
        FieldRef ready;
        ready.kind = FieldRef::Kind::Name;
        ready.text = "ready";
        if (!resolve(ready, loaded, plane, false, offsetmap::FieldType::S32, target, error) ||
            !setTarget(target, c.value, false, error)) {
            return false;
        }
        say("ready flag " + std::to_string(static_cast<long long>(c.value.number)));
        return true;
    }
    case Verb::SimWindow:
        if (!host_.setSimWindow(c.on)) {
            error = "the window could not be made";
            return false;
        }
        say(c.on ? "simulator window FS98MAIN there" : "simulator window FS98MAIN gone");
        return true;
    case Verb::Fsuipc: {
        host_.setFsuipcMode(c.mode);
        // Indexed by the numeric value of the mode, so the order here must match that of
        // FsuipcMode, and a new mode needs its text here.
        constexpr const char* MODES[] = {"serves", "answers 0", "hangs", "is away"};
        say(std::string("FSUIPC ") + MODES[static_cast<std::uint32_t>(c.mode)]);
        return true;
    }
    case Verb::Set: {
        if (!resolve(c.field, loaded, plane, c.typed, c.type, target, error) ||
            !setTarget(target, c.value, false, error)) {
            return false;
        }
        std::ostringstream text;
        text << "set " << target.text << " = ";
        if (c.value.kind == Value::Kind::Number) {
            text << c.value.number;
        } else {
            text << (c.value.kind == Value::Kind::Blank ? "blank" : "eights");
        }
        say(text.str());
        return true;
    }
    case Verb::Ramp:
    case Verb::Cycle: {
        if (!resolve(c.field, loaded, plane, false, offsetmap::FieldType::S32, target, error)) {
            return false;
        }
        Activity activity{};
        activity.verb = c.verb;
        activity.target = target;
        activity.startMs = nowMs_;
        activity.from = c.from;
        activity.to = c.to;
        activity.durationMs = milliseconds(c.seconds);
        activity.everyMs = milliseconds(c.every);
        // Counts switches, two for each cycle: 3 times gives 6, of which the first is made below
        // and 5 remain. -1 marks a cycle without an end.
        activity.left = c.times > 0 ? 2 * c.times : -1;
        // The first value now, so that a bad one is reported at once.
        if (!setTarget(target, c.verb == Verb::Ramp ? c.from : 1.0, true, error)) {
            return false;
        }
        if (c.verb == Verb::Ramp) {
            activity.last = c.from;
            say("ramp " + target.text + " from " + std::to_string(c.from) + " to " +
                std::to_string(c.to));
        } else {
            activity.on = true;
            activity.left = activity.left > 0 ? activity.left - 1 : -1;
            activity.nextMs = nowMs_ + activity.everyMs;
            say("cycle " + target.text);
        }
        activities_.push_back(activity);
        return true;
    }
    case Verb::Turn: {
        const offsetmap::Entry* entry =
            loaded ? offsetmap::offsetMap(plane).entryAt(c.offset) : nullptr;
        // With no aircraft loaded there is no map to check against, and the turn is let through.
        if (loaded && (entry == nullptr || entry->kind != offsetmap::OffsetKind::Input)) {
            error = hex4(c.offset) + ": Velmora reads no input there in " +
                    offsetmap::planeName(plane) + " mode";
            return false;
        }
        Activity activity{};
        activity.verb = Verb::Turn;
        activity.offset = c.offset;
        activity.left = c.detents;
        activity.everyMs = milliseconds(c.every);
        activity.nextMs = nowMs_;
        say("turn " + hex4(c.offset) + " by " + std::to_string(c.detents));
        activities_.push_back(activity);
        // The first step is due now, so it is taken within the command rather than at the next
        // tick.
        advance(activities_.back());
        return true;
    }
    case Verb::Write:
    case Verb::Cmd: {
        std::uint8_t bytes[8];
        // A command is written as 16 bits whatever type the step carries, and its value comes from
        // number instead of value.
        const offsetmap::FieldType type = c.verb == Verb::Cmd ? offsetmap::FieldType::U16 : c.type;
        const double value = c.verb == Verb::Cmd ? c.number : c.value.number;
        if (!encode(type, value, false, bytes, error)) {
            return false;
        }
        if (!host_.writeOffsets(c.offset, bytes, sizeOf(type))) {
            error = "the write leaves the offset table";
            return false;
        }
        std::ostringstream text;
        text << (c.verb == Verb::Cmd ? "hardware writes the command " : "hardware writes ") << value
             << " into " << hex4(c.offset);
        say(text.str());
        return true;
    }
    case Verb::ExpectOffset:
    case Verb::ExpectBit:
    case Verb::ExpectCommand:
    case Verb::ExpectBlock:
    case Verb::ExpectClient: {
        Pending pending;
        pending.command = c;
        pending.text = step.text;
        pending.startMs = nowMs_;
        pending.endMs = nowMs_ + milliseconds(c.seconds);
        // Kept so that only an exchange after this moment meets ExpectClient; earlier ones do not
        // count.
        pending.exchangesAtStart = sim::loadCounter(host_.state().exchanges);
        pending.line = step.line;
        if (c.verb == Verb::ExpectOffset && !c.typed) {
            // The size the map gives the offset, else a byte.
            const offsetmap::Entry* entry =
                loaded ? offsetmap::offsetMap(plane).entryAt(c.offset) : nullptr;
            // Two bytes are compared only when a two-byte entry begins exactly here. An offset
            // that is the second byte of such an entry is compared as a single byte.
            pending.command.type = entry != nullptr && entry->size == 2 && entry->offset == c.offset
                                       ? offsetmap::FieldType::U16
                                       : offsetmap::FieldType::U8;
        }
        if (c.verb == Verb::ExpectOffset) {
            std::uint8_t bytes[8];
            // A trial run: a value that does not fit fails the step here, so check can encode it
            // later without looking at the error.
            if (!encode(pending.command.type, c.value.number, false, bytes, error)) {
                return false;
            }
        }
        if (c.verb == Verb::ExpectBlock && !loaded) {
            error = "no aircraft loaded (aircraft 737 or 747 first)";
            return false;
        }
        // Counted only once the expectation is accepted; one rejected above counts as a failure
        // but not as an expectation.
        ++expectations_;
        pending_ = pending;
        // Checked at once, so a condition that is true already does not cost a tick. With a limit
        // of 0 seconds it is settled here in either case.
        if (check(*pending_)) {
            pending_.reset();
        }
        return true;
    }
    case Verb::Wait:
        // Holds back only the queue; ramps, cycles, turns and the watch go on during the wait.
        waitUntilMs_ = nowMs_ + milliseconds(c.seconds);
        return true;
    case Verb::Show:
        show(c);
        return true;
    case Verb::Commands:
        if (c.on) {
            // Moves the start of the list alone. The log, the cursor of the expectations and the
            // position of the watch stay as they are.
            commandsListed_ = sim::loadCounter(host_.state().commandCount);
            say("commands: the list starts afresh");
        } else {
            listCommands();
        }
        return true;
    case Verb::Watch:
        watch_ = c.on;
        if (c.on) {
            // A fresh baseline, so that changes made while the watch was off are not reported now.
            host_.readOffsets(BLOCK_BEGIN, watched_, BLOCK_SIZE);
            commandsWatched_ = sim::loadCounter(host_.state().commandCount);
        }
        say(c.on ? "watch on" : "watch off");
        return true;
    case Verb::Stop:
        // The fields keep the values they last got, and queued steps are not touched.
        activities_.clear();
        say("stopped ramps, cycles and turns");
        return true;
    case Verb::Help: {
        std::istringstream lines(helpText());
        for (std::string line; std::getline(lines, line);) {
            host_.print(line);
        }
        return true;
    }
    case Verb::Quit:
        quit_ = true;
        return true;
    }
    return true;
}

void Runner::advance(Activity& a) {
    std::string error;
    switch (a.verb) {
    case Verb::Ramp: {
        // The share of the ramp that has passed, at most 1. From 0 to 100 over 4 s, it is 0.25
        // after 1 s and the value 25. A duration of 0 goes to the end at once and avoids the
        // division.
        const double part =
            a.durationMs == 0
                ? 1.0
                : std::min(1.0, static_cast<double>(nowMs_ - a.startMs) / a.durationMs);
        // The end uses the target itself, so that no rounding of the formula is left in the final
        // value.
        const double value = part >= 1.0 ? a.to : a.from + (a.to - a.from) * part;
        a.done = part >= 1.0;
        // An unchanged value is not written again, except at the end, where the target is set in
        // any case.
        if (value != a.last || a.done) {
            a.last = value;
            if (!setTarget(a.target, value, true, error)) {
                say("ramp " + a.target.text + ": stopped: " + error);
                a.done = true;
            }
        }
        break;
    }
    case Verb::Cycle:
        // A late tick makes up for each switch it missed. With the next one due at 500 and a
        // period of 500, a tick at 1600 switches three times and sets the next for 2000.
        while (!a.done && nowMs_ >= a.nextMs) {
            a.on = !a.on;
            a.nextMs += a.everyMs;
            if (!setTarget(a.target, a.on ? 1.0 : 0.0, true, error)) {
                say("cycle " + a.target.text + ": stopped: " + error);
                a.done = true;
            }
            // An endless cycle has -1 here and fails the first test, so it does not count down.
            if (a.left > 0 && --a.left == 0) {
                a.done = true;
            }
        }
        break;
    case Verb::Turn:
        while (!a.done && nowMs_ >= a.nextMs) {
            std::uint8_t counter = 0;
            // Read anew before each step, so that a change made by a client in between is built
            // upon, not overwritten with an old count.
            host_.readOffsets(a.offset, &counter, 1);
            // All at once without "every"; one detent per step with it.
            const std::int32_t step = a.everyMs == 0 ? a.left : (a.left > 0 ? 1 : -1);
            // The sum wraps within one byte: 250 turned by 10 gives 4, and 2 turned by -5 gives
            // 253.
            counter = static_cast<std::uint8_t>(counter + static_cast<std::uint32_t>(step));
            host_.writeOffsets(a.offset, &counter, 1);
            // Brings the remainder toward 0 from either side: -3 in steps of -1 goes to -2, -1 and
            // 0.
            a.left -= step;
            a.nextMs += a.everyMs;
            a.done = a.left == 0;
        }
        break;
    default:
        a.done = true;
        break;
    }
}

bool Runner::commandSeen(const Command& c, std::uint32_t& cursor) const {
    const sim::SimState& state = host_.state();
    const std::uint32_t count = sim::loadCounter(state.commandCount);
    std::uint32_t from = cursor > count ? 0 : cursor; // the log was cleared
    // The log is a ring that holds the last COMMAND_LOG_SIZE commands. Older ones are overwritten,
    // so the search starts at the oldest still there.
    if (count - from > sim::COMMAND_LOG_SIZE) {
        from = count - sim::COMMAND_LOG_SIZE;
    }
    // Counted from nothing on each call, because the cursor stays put until the full number of
    // matches is found.
    std::int32_t seen = 0;
    for (std::uint32_t n = from; n < count; ++n) {
        const sim::SimCommand& command = state.commands[n % sim::COMMAND_LOG_SIZE];
        // For other copy-data messages the command field holds their data word, which must not be
        // taken for a command number.
        const bool known = command.kind != sim::COMMAND_OTHER_COPYDATA;
        if (known && command.command == c.number && (c.values < 1 || command.value1 == c.value1) &&
            (c.values < 2 || command.value2 == c.value2) && ++seen == c.times) {
            // Moves past the match, so one received command cannot meet two expectations. What
            // came before it is passed over too: after 5, 7, 5, expecting 7 and then 5 finds the
            // third, not the first.
            cursor = n + 1;
            return true;
        }
    }
    return false;
}

// Returns true once the expectation is settled, whether held or failed, and false while there is
// time left. It says or records the result itself.
bool Runner::check(Pending& p) {
    const Command& c = p.command;
    bool held = false;
    std::string saw;
    switch (c.verb) {
    case Verb::ExpectOffset: {
        const std::uint32_t size = sizeOf(c.type);
        std::uint8_t want[8] = {};
        std::uint8_t have[8] = {};
        std::string error;
        encode(c.type, c.value.number, false, want, error);
        held = host_.readOffsets(c.offset, have, size) && std::memcmp(want, have, size) == 0;
        std::uint64_t bits = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            // Puts the bytes together with the lowest first, as they lie in memory: 0x34 followed
            // by 0x12 reads 0x1234, shown as 4660. The width gives two hex digits for each byte.
            bits |= static_cast<std::uint64_t>(have[i]) << (8 * i);
        }
        char text[48];
        std::snprintf(text, sizeof text, "saw 0x%0*llX (%llu)", static_cast<int>(2 * size),
                      static_cast<unsigned long long>(bits), static_cast<unsigned long long>(bits));
        saw = text;
        break;
    }
    case Verb::ExpectBit: {
        std::uint8_t byte = 0;
        host_.readOffsets(c.offset, &byte, 1);
        held = ((byte >> c.bit) & 1) == static_cast<int>(c.value.number);
        char text[48];
        std::snprintf(text, sizeof text, "saw the byte 0x%02X", byte);
        saw = text;
        break;
    }
    case Verb::ExpectCommand: {
        // Works on a copy and stores it only on success, so that a failed search leaves the start
        // for the next one unchanged.
        std::uint32_t cursor = commandCursor_;
        held = commandSeen(c, cursor);
        if (held) {
            commandCursor_ = cursor;
        }
        saw = "not received";
        break;
    }
    case Verb::ExpectBlock: {
        std::uint8_t block[BLOCK_SIZE];
        host_.readOffsets(BLOCK_BEGIN, block, BLOCK_SIZE);
        const std::vector<std::string> wrong = differences(block);
        held = wrong.empty();
        // The text is built on every check, though it is used only if the time runs out on this
        // one.
        saw = std::to_string(wrong.size()) + " offsets differ";
        for (std::size_t i = 0; i < wrong.size() && i < MOST_DIFFERENCES_SHOWN; ++i) {
            saw += "\n           " + wrong[i];
        }
        break;
    }
    case Verb::ExpectClient:
        held = sim::loadCounter(host_.state().exchanges) > p.exchangesAtStart;
        saw = "no exchange";
        break;
    default:
        return true;
    }
    // Judged before the time limit: a condition that is true at the last check holds, even if that
    // tick came a little late.
    if (held) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(nowMs_ - p.startMs) / 1000);
        say(p.text + ": held after " + text);
        return true;
    }
    if (nowMs_ < p.endMs) {
        return false;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g s", c.seconds);
    fail(p.line, p.text + ": FAILED after " + limit + ": " + saw);
    return true;
}

std::vector<std::string> Runner::differences(const std::uint8_t* block) {
    std::vector<std::string> wrong;
    if (!plane_) {
        return wrong;
    }
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(*plane_);
    const offsetmap::ExpectedBlock expected = offsetmap::expectedBlock(*plane_, aircraft());
    for (const offsetmap::Entry& entry : map.entries) {
        const std::uint32_t at = entry.offset - BLOCK_BEGIN;
        // Entries for which the expected block publishes nothing are left out, so whatever bytes
        // they hold cannot count as a difference.
        if (expected.published[at] &&
            std::memcmp(block + at, expected.bytes + at, entry.size) != 0) {
            wrong.push_back(offsetmap::describe(map, entry, block, &expected));
        }
    }
    return wrong;
}

void Runner::show(const Command& c) {
    std::uint8_t block[BLOCK_SIZE];
    host_.readOffsets(BLOCK_BEGIN, block, BLOCK_SIZE);
    // Without a plane there is no map to name the offsets, so only raw bytes can be shown.
    if (!plane_) {
        host_.print("no aircraft loaded: the bytes of the block that are not 0");
        for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
            if (block[i] != 0) {
                host_.print(rawByte(BLOCK_BEGIN + i, block[i]));
            }
        }
        return;
    }
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(*plane_);
    const offsetmap::ExpectedBlock expected = offsetmap::expectedBlock(*plane_, aircraft());
    // True when the text begins with "0x": a single offset was asked for, not a group.
    if (c.what.rfind("0x", 0) == 0) {
        const offsetmap::Entry* entry = map.entryAt(c.offset);
        // Outside the block the local copy has no byte for the offset, so it is read from the host
        // on its own.
        if (c.offset < BLOCK_BEGIN || c.offset >= BLOCK_BEGIN + BLOCK_SIZE) {
            std::uint8_t byte = 0;
            host_.readOffsets(c.offset, &byte, 1);
            host_.print(rawByte(c.offset, byte) + "  (outside the block)");
        } else if (entry == nullptr) {
            host_.print(rawByte(c.offset, block[c.offset - BLOCK_BEGIN]) + "  (not used by the " +
                        offsetmap::planeName(*plane_) + ")");
        } else {
            host_.print(offsetmap::describe(map, *entry, block, &expected));
        }
        return;
    }
    if (c.what == "diff") {
        const std::vector<std::string> wrong = differences(block);
        host_.print(wrong.empty() ? "the block is as the aircraft calls for"
                                  : std::to_string(wrong.size()) + " offsets differ:");
        for (const std::string& line : wrong) {
            host_.print(line);
        }
        return;
    }
    // Turns the word of the command into the name that kindName gives. Any other word gives null,
    // and the loop below then lists all entries.
    const char* kind = c.what == "lights"     ? "lights"
                       : c.what == "displays" ? "display"
                       : c.what == "values"   ? "value"
                       : c.what == "inputs"   ? "input"
                                              : nullptr;
    for (const offsetmap::Entry& entry : map.entries) {
        if (kind == nullptr || std::strcmp(kind, offsetmap::kindName(entry.kind)) == 0) {
            host_.print(offsetmap::describe(map, entry, block, &expected));
        }
    }
}

std::string Runner::commandText(const sim::SimCommand& c) const {
    char text[96];
    if (c.kind == sim::COMMAND_737_POSTED) {
        std::snprintf(text, sizeof text, "command %d value %d (posted iFly737NG_MSG_SDK)",
                      c.command, c.value1);
    } else if (c.kind == sim::COMMAND_744_COPYDATA) {
        std::snprintf(text, sizeof text, "command %d values %d %d (WM_COPYDATA iFly744_MSG_GAU)",
                      c.command, c.value1, c.value2);
    } else {
        // For this kind the log keeps the data word in command and the byte count in value1.
        std::snprintf(text, sizeof text, "WM_COPYDATA with data word %d, %d bytes", c.command,
                      c.value1);
    }
    return text;
}

void Runner::listCommands() {
    const sim::SimState& state = host_.state();
    const std::uint32_t count = sim::loadCounter(state.commandCount);
    // A position beyond the count means the log was cleared, so the list begins at 0 again.
    std::uint32_t from = commandsListed_ > count ? 0 : commandsListed_;
    if (count - from > sim::COMMAND_LOG_SIZE) {
        from = count - sim::COMMAND_LOG_SIZE;
    }
    // Counts the commands that can still be listed, not those that the ring has overwritten.
    host_.print(std::to_string(count - from) + " commands received:");
    for (std::uint32_t n = from; n < count; ++n) {
        const sim::SimCommand& command = state.commands[n % sim::COMMAND_LOG_SIZE];
        char time[32];
        std::snprintf(time, sizeof time, "%9.3f  ",
                      static_cast<double>(command.timeMs - std::min(command.timeMs, startMs_)) /
                          1000.0);
        host_.print(time + commandText(command));
    }
}

// Velmora in the other plane's mode finds no areas of its plane: it makes its handshake
// with FSUIPC every few seconds and never reads the block. Said once per aircraft loaded,
// after clients exchanged for a while, with the aircraft ready, and no read of the block came.
void Runner::watchClients() {
    const sim::SimState& state = host_.state();
    const std::uint32_t exchanges = sim::loadCounter(state.exchanges);
    const std::uint32_t blockReads = sim::loadCounter(state.blockReads);
    const bool exchanged = exchanges != exchangesSeen_;
    const bool blockRead = blockReads != blockReadsSeen_;
    // Stored before the early return below, so that the next tick compares with this one and old
    // exchanges do not count as new later.
    exchangesSeen_ = exchanges;
    blockReadsSeen_ = blockReads;
    bool ready = false;
    if (plane_ && !away_) {
        const offsetmap::Aircraft areas = aircraft();
        ready = offsetmap::readS32(areas, offsetmap::secondArea(*plane_),
                                   offsetmap::readyFlagOffset(*plane_)) == 1;
    }
    // A single read of the block restarts the wait, and so does an aircraft that is away or not
    // ready.
    if (!ready || blockRead || unreadSaid_) {
        unreadSinceMs_.reset();
        return;
    }
    // One exchange starts the clock. Later ones do not move it, since handshakes come seconds
    // apart and would otherwise keep putting off the notice.
    if (exchanged && !unreadSinceMs_) {
        unreadSinceMs_ = nowMs_;
    }
    if (unreadSinceMs_ && nowMs_ - *unreadSinceMs_ >= UNREAD_BLOCK_MS) {
        const char* plane = offsetmap::planeName(*plane_);
        const char* other =
            offsetmap::planeName(*plane_ == Plane::B737 ? Plane::B747 : Plane::B737);
        say(std::string("a client exchanges with FSUIPC but has read nothing of the block for ") +
            std::to_string(UNREAD_BLOCK_MS / 1000) + " s, though the " + plane +
            " is loaded and ready: is it Velmora in " + other +
            " mode? (Velmora.ini: Plane = " + plane + " for the " + plane + ")");
        unreadSaid_ = true;
        unreadSinceMs_.reset();
    }
}

void Runner::watch() {
    std::uint8_t block[BLOCK_SIZE];
    if (host_.readOffsets(BLOCK_BEGIN, block, BLOCK_SIZE)) {
        const offsetmap::OffsetMap* map = plane_ ? &offsetmap::offsetMap(*plane_) : nullptr;
        for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
            const offsetmap::Entry* entry =
                map != nullptr ? map->entryAt(BLOCK_BEGIN + i) : nullptr;
            // A mapped entry is compared as a whole at its first byte, so a change in either byte
            // of a two-byte value gives one line.
            if (entry != nullptr && entry->offset == BLOCK_BEGIN + i) {
                const std::uint32_t at = entry->offset - BLOCK_BEGIN;
                if (std::memcmp(block + at, watched_ + at, entry->size) != 0) {
                    say(offsetmap::describe(*map, *entry, block));
                }
                // Skips the rest of the entry; the loop's own increment adds the last byte. A
                // two-byte entry at 10 makes i 11 here and 12 in the next round.
                i += entry->size - 1;
            } else if (block[i] != watched_[i]) {
                say(rawByte(BLOCK_BEGIN + i, block[i]));
            }
        }
        // Updated after the loop, so that the comparisons above all use the previous state, and
        // each change is told once.
        std::memcpy(watched_, block, BLOCK_SIZE);
    }
    const sim::SimState& state = host_.state();
    const std::uint32_t count = sim::loadCounter(state.commandCount);
    if (commandsWatched_ > count || count - commandsWatched_ > sim::COMMAND_LOG_SIZE) {
        // After a cleared log, or when more commands came than the ring holds, goes on from the
        // oldest one still in it.
        commandsWatched_ = count > sim::COMMAND_LOG_SIZE ? count - sim::COMMAND_LOG_SIZE : 0;
    }
    for (; commandsWatched_ < count; ++commandsWatched_) {
        // Stamped with the time of this tick; listCommands shows the time logged with the command,
        // which can be a little earlier.
        say(commandText(state.commands[commandsWatched_ % sim::COMMAND_LOG_SIZE]));
    }
}

} // namespace bench
