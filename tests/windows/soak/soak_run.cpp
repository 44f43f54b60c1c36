#include "soak_run.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace soakrun {

namespace {

using offsetmap::Plane;

// Generous limits: a loaded machine under Wine is slow, and a limit that is reached is a
// failure of the run.
constexpr std::uint64_t CONNECT_LIMIT_MS = 60000;
// The failure texts in runFault() say 60 s in words and must follow this value.
constexpr std::uint64_t RECOVERY_LIMIT_MS = 60000;
constexpr std::uint64_t ACTION_LIMIT_MS = 30000;
// How long an action that the fault may have taken is still waited for; one that cannot be lost
// gets ACTION_LIMIT_MS.
constexpr std::uint64_t LOST_ACTION_GRACE_MS = 300;
constexpr std::uint64_t BLOCK_LIMIT_MS = 10000;
constexpr std::uint64_t QUIET_COMMANDS_MS = 500;
// Reopened and zeroed, before the state is back: long enough for a pass on a loaded machine.
constexpr std::uint64_t AREAS_RELOAD_MS = 2000;
constexpr std::uint64_t TABLE_ZEROED_AFTER_MS = 300;
constexpr std::uint64_t CHANGE_EVERY_MS = 20;
constexpr std::uint32_t FIELDS_PER_CHANGE = 3;
constexpr std::uint64_t SAMPLE_EVERY_MS = 2000;
constexpr std::uint64_t SHOW_LOG_EVERY_MS = 250;
constexpr std::uint64_t MIN_GAP_MS = 1500; // normal running between a check and the next fault
// Exchanges after the aircraft stops changing before the block is compared: a pass copies
// the areas before its exchange, so the first few may carry what was copied before.
constexpr std::uint32_t SETTLE_EXCHANGES = 6;
constexpr std::size_t WRONG_SHOWN = 6;
// Exchanges after the INTERFACE OK line that cover the connection's first pass: its reads,
// the write-back of a command, and one more.
constexpr std::uint32_t FIRST_PASS_EXCHANGES = 3;

std::uint32_t readsPerPass(Plane plane) {
    return plane == Plane::B737 ? 23 : 1; // the command word and the inputs, or the command
}

std::uint64_t tick64() {
    return GetTickCount64();
}

} // namespace

// Members are built in the order the class declares them, so sim_, aircraft_ and checker_ exist
// before hardware_ is given them. The two writers get seeds of their own, worked out from the one
// option: seed 1 gives 7920 and 104736.
SoakRun::SoakRun(const SoakOptions& options)
    : options_(options), aircraft_(sim_, options.plane, options.seed),
      checker_(options.plane == Plane::B747),
      hardware_(sim_, aircraft_, options.plane, checker_, options.seed * 7919u + 1),
      writer2_(sim_, options.seed * 104729u + 7) {}

std::uint64_t SoakRun::nowMs() const {
    return tick64();
}

// Counts from startMs_, which startUp() sets again once Velmora's window is there, so the time of
// starting it is not part of the run.
double SoakRun::seconds() const {
    return static_cast<double>(nowMs() - startMs_) / 1000.0;
}

void SoakRun::say(const std::string& what) const {
    if (options_.verbose) {
        std::fprintf(stderr, "%8.1f  %s\n", seconds(), what.c_str());
        std::fflush(stderr);
    }
}

// Notes the failure and lets the caller go on. The kept text starts with whole seconds and is cut
// to 600 characters; standard error gets it in full.
void SoakRun::fail(const std::string& what) {
    failures_.push_back(std::to_string(static_cast<long long>(seconds())) +
                        " s: " + what.substr(0, 600));
    std::fprintf(stderr, "%8.1f  FAILED: %s\n", seconds(), what.c_str());
    std::fflush(stderr);
}

// Every exchange and command the stand-in logs, read off its rings before they wrap.
void SoakRun::collect() {
    const sim::SimState* state = sim_.state();
    if (state == nullptr) {
        return;
    }
    const std::uint32_t exchanges = sim::loadCounter(state->ipcMessages);
    // The unsigned difference stays right when the counter wraps past 0. If a full ring or more is
    // unread, all but the newest size - 1 are given up, which leaves out the slot that is written
    // next. With a ring of 1000, 1200 exchanges and 100 seen, 1100 are unread: 101 count as lost
    // and reading goes on at 201.
    if (exchanges - exchangesSeen_ >= sim::EXCHANGE_LOG_SIZE) {
        const std::uint32_t lost = exchanges - exchangesSeen_ - (sim::EXCHANGE_LOG_SIZE - 1);
        unclassified_ += lost;
        exchangesSeen_ += lost;
    }
    const std::uint32_t reads = readsPerPass(options_.plane);
    for (; exchangesSeen_ != exchanges; ++exchangesSeen_) {
        const sim::SimExchange& e = state->exchangeLog[exchangesSeen_ % sim::EXCHANGE_LOG_SIZE];
        if (e.reply == 1 && e.reads == reads && !e2e::isWriteBack(e)) {
            ++passes_;
        }
    }
    const std::uint32_t commands = sim::loadCounter(state->commandCount);
    if (commands - commandsSeen_ >= sim::COMMAND_LOG_SIZE) {
        fail("the driver fell behind the stand-in's command log; commands were not seen");
        commandsSeen_ = commands - (sim::COMMAND_LOG_SIZE - 1);
    }
    for (; commandsSeen_ != commands; ++commandsSeen_) {
        const sim::SimCommand& command = state->commands[commandsSeen_ % sim::COMMAND_LOG_SIZE];
        // The number decides between the writers, except that a COMMAND_OTHER_COPYDATA entry goes
        // to checker_ even if its number is in the second writer's range.
        if (command.kind != sim::COMMAND_OTHER_COPYDATA &&
            soak::fromSecondWriter(command.command)) {
            writer2_.received(command.command);
        } else {
            checker_.received(command);
        }
    }
    scribbled_ = sim::loadCounter(state->scribbled);
}

void SoakRun::sampleResources() {
    if (program_.alive()) {
        samples_.push_back(program_.sample(seconds()));
    }
}

// One turn of everything. The logs are read first, so that hardware_.step() works with the
// commands that have arrived up to now.
void SoakRun::tick() {
    collect();
    const std::uint64_t now = nowMs();
    if (now - lastChangeMs_ >= CHANGE_EVERY_MS) {
        lastChangeMs_ = now;
        aircraft_.change(FIELDS_PER_CHANGE);
    }
    hardware_.step(now, checker_.receivedCount());
    writer2_.step(now);
    // A fault can hold up an action, so none is judged here while one is on; runFault() deals with
    // what was under way before it clears faultOn_.
    if (!faultOn_) {
        if (const auto stuck = hardware_.stuck(now, ACTION_LIMIT_MS)) {
            fail(*stuck);
            hardware_.abandon();
        }
    }
    if (now - lastSampleMs_ >= SAMPLE_EVERY_MS) {
        lastSampleMs_ = now;
        sampleResources();
    }
    if (options_.verbose && now - lastLogMs_ >= SHOW_LOG_EVERY_MS && program_.alive()) {
        lastLogMs_ = now;
        for (const std::string& line : program_.statusLinesFrom(logShown_)) {
            say("  Velmora: " + line);
        }
    }
    Sleep(1);
}

// `done` is asked before the first tick, so a condition that already holds costs no time, and once
// more at the limit, so one that came true just then still counts.
template <typename Done> bool SoakRun::tickUntil(Done done, std::uint64_t limitMs) {
    const std::uint64_t end = nowMs() + limitMs;
    while (!done()) {
        if (nowMs() >= end) {
            return done();
        }
        tick();
    }
    return true;
}

void SoakRun::tickFor(std::uint64_t ms) {
    const std::uint64_t end = nowMs() + ms;
    while (nowMs() < end) {
        tick();
    }
}

void SoakRun::pauseHardware(bool on) {
    hardware_.pause(on);
    writer2_.pause(on);
}

// ---- the checks ---------------------------------------------------------------------------

bool SoakRun::blockIsRight(std::vector<std::string>& wrong) {
    // Called again and again while waiting, so the list starts empty and holds only the last
    // comparison's differences.
    wrong.clear();
    std::uint8_t block[offsetmap::BLOCK_SIZE];
    if (!sim_.readOffsets(offsetmap::BLOCK_BEGIN, block, sizeof block)) {
        wrong.push_back("the block could not be read");
        return false;
    }
    const offsetmap::OffsetMap& map = offsetmap::offsetMap(options_.plane);
    const offsetmap::ExpectedBlock expected =
        offsetmap::expectedBlock(options_.plane, aircraft_.view());
    for (const offsetmap::Entry& entry : map.entries) {
        const std::uint32_t at = entry.offset - offsetmap::BLOCK_BEGIN;
        // An entry at BLOCK_BEGIN + 4 is compared from index 4. Entries not marked as published at
        // their first byte are passed over, and bytes outside the entries are not judged.
        if (expected.published[at] &&
            std::memcmp(block + at, expected.bytes + at, entry.size) != 0) {
            wrong.push_back(offsetmap::describe(map, entry, block, &expected));
        }
    }
    return wrong.empty();
}

// Each part runs even if an earlier one failed, so one check can add several failures but raises
// checksFailed_ by one. At the end the aircraft and both writers are let go, whatever their state
// was before.
void SoakRun::checkpoint(const char* after, const FaultRow* row, std::size_t logFrom) {
    ++checks_;
    const std::size_t failuresBefore = failures_.size();
    const std::string where = std::string(" (after ") + after + ")";

    // The hardware finishes what it does, and makes nothing new meanwhile.
    pauseHardware(true);
    if (!tickUntil([&] { return !hardware_.busy(); }, ACTION_LIMIT_MS)) {
        fail("the hardware's last action did not end" + where);
        hardware_.abandon();
    }

    // The aircraft holds still until Velmora has caught up; then the whole block.
    aircraft_.freeze(true);
    ++blockChecks_;
    std::vector<std::string> wrong;
    // If 100 exchanges have been served, the comparison starts at 106; until then && keeps the
    // block from being read.
    const std::uint32_t settled = sim_.exchanges() + SETTLE_EXCHANGES;
    const bool right = tickUntil([&] { return sim_.exchanges() >= settled && blockIsRight(wrong); },
                                 BLOCK_LIMIT_MS);
    if (!right) {
        std::string text = std::to_string(wrong.size()) +
                           " published offsets differ from what the "
                           "aircraft implies" +
                           where + ":";
        for (std::size_t i = 0; i < wrong.size() && i < WRONG_SHOWN; ++i) {
            text += "\n      " + wrong[i];
        }
        fail(text);
    }

    // Every command that has arrived, against what the hardware did.
    std::uint32_t count = sim_.commandCount();
    std::uint64_t quietSince = nowMs();
    tickUntil(
        [&] {
            if (sim_.commandCount() != count) {
                count = sim_.commandCount();
                quietSince = nowMs();
            }
            return nowMs() - quietSince >= QUIET_COMMANDS_MS;
        },
        BLOCK_LIMIT_MS);
    collect();
    std::string why;
    if (!checker_.check(why)) {
        fail("commands" + where + ": " + why);
    }
    // The text is compared, so run() must pass exactly "the end" for its last check.
    writer2_.settle(std::strcmp(after, "the end") == 0);
    const soak::SecondWriterTally& second = writer2_.tally();
    // The tallies are totals over the whole run, so only the growth is reported: 3 now and 1 seen
    // before gives 2 new losses.
    if (second.unexplained() != unexplainedSeen_) {
        fail("the second writer's commands: " +
             std::to_string(second.unexplained() - unexplainedSeen_) +
             " lost that two writes between two reads do not explain" + where);
        unexplainedSeen_ = second.unexplained();
    }
    const std::uint64_t twice = second.runTwice + checker_.tally().repeated;
    if (twice != runTwiceSeen_) {
        fail(std::to_string(twice - runTwiceSeen_) + " commands run twice" + where);
        runTwiceSeen_ = twice;
    }
    if (second.invented != inventedSeen_) {
        fail("commands in the second writer's numbers that it never wrote" + where);
        inventedSeen_ = second.invented;
    }

    // The process and its window.
    if (!program_.alive()) {
        fail("Velmora.exe is no longer running" + where);
    } else {
        if (program_.statusBar() != INTERFACE_OK_TEXT) {
            fail("the status bar shows \"" + program_.statusBar() + "\"" + where);
        }
        if (program_.lastWindowLine() != INTERFACE_OK_TEXT) {
            fail("the window's last line is \"" + program_.lastWindowLine() + "\"" + where);
        }
    }
    if (row != nullptr) {
        std::size_t from = logFrom;
        std::uint8_t seen = 0;
        std::string shown;
        for (const std::string& line : program_.statusLinesFrom(from)) {
            seen |= statusLineBit(line.c_str());
            shown += (shown.empty() ? "" : ", ") + line;
        }
        // Bits outside mayShow must not appear, and all bits of mustShow must. With mustShow 001,
        // mayShow 011 and seen 110 in binary, both tests fail: 100 is not allowed and 001 is
        // missing.
        if ((seen & ~row->mayShow) != 0) {
            fail(std::string("Velmora showed a status that ") + row->name +
                 " does not explain: " + shown);
        }
        if ((seen & row->mustShow) != row->mustShow) {
            fail(std::string("Velmora did not show what ") + row->name +
                 " implies: " + (shown.empty() ? "no status line" : shown));
        }
    }

    aircraft_.freeze(false);
    pauseHardware(false);
    if (failures_.size() != failuresBefore) {
        ++checksFailed_;
    }
    say(std::string("check after ") + after + ": " +
        (failures_.size() == failuresBefore ? "held" : "FAILED") + ", " +
        std::to_string(checker_.receivedCount()) + " commands so far");
}

// ---- faults -------------------------------------------------------------------------------

bool SoakRun::startFault(const FaultRow& row, std::uint32_t number) {
    switch (row.kind) {
    case FaultKind::FsuipcGone:
        return sim_.setFsuipcMode(sim::FsuipcMode::Vanish);
    case FaultKind::FsuipcSilent:
        return sim_.setFsuipcMode(sim::FsuipcMode::NoAnswer);
    case FaultKind::ReplyZero:
        return sim_.setFsuipcMode(sim::FsuipcMode::ReplyZero);
    case FaultKind::Scribbled:
        return sim_.setScribble(true);
    case FaultKind::AreasClosed:
        // Every other time the aircraft says first that it is no longer ready; otherwise the
        // areas go while Velmora holds them, and it notices only when they come back zeroed.
        if (number % 2 == 0 && !aircraft_.setReady(false)) {
            return false;
        }
        return aircraft_.closeAreas();
    case FaultKind::ReadyDropped:
        return aircraft_.setReady(false);
    case FaultKind::SimWindowGone:
        return sim_.setSimWindow(false);
    case FaultKind::FsuipcRestarted: {
        if (!sim_.setFsuipcMode(sim::FsuipcMode::Vanish)) {
            return false;
        }
        // The offsets are cleared while FSUIPC is away, and endFault() brings it back with them at
        // 0. This wait is part of the fault's duration.
        tickFor(TABLE_ZEROED_AFTER_MS);
        static const std::uint8_t zeros[sim::MAX_REQUEST_BYTES] = {};
        // Each piece is a full request, so OFFSET_TABLE_SIZE must be a multiple of
        // MAX_REQUEST_BYTES, or the last would go past the end.
        for (std::uint32_t at = 0; at < sim::OFFSET_TABLE_SIZE; at += sim::MAX_REQUEST_BYTES) {
            if (!sim_.writeOffsets(at, zeros, sim::MAX_REQUEST_BYTES)) {
                return false;
            }
        }
        hardware_.tableZeroed();
        return true;
    }
    }
    return false;
}

bool SoakRun::endFault(const FaultRow& row, std::uint32_t) {
    switch (row.kind) {
    case FaultKind::FsuipcGone:
    case FaultKind::FsuipcSilent:
    case FaultKind::ReplyZero:
    case FaultKind::FsuipcRestarted:
        return sim_.setFsuipcMode(sim::FsuipcMode::Serve);
    case FaultKind::Scribbled:
        return sim_.setScribble(false);
    case FaultKind::AreasClosed:
        // The areas stay zeroed for AREAS_RELOAD_MS before the state returns, which gives Velmora
        // time to read the zeros. The recovery time starts only after this.
        if (!aircraft_.reopenZeroed()) {
            return false;
        }
        tickFor(AREAS_RELOAD_MS);
        return aircraft_.restore();
    case FaultKind::ReadyDropped:
        return aircraft_.setReady(true);
    case FaultKind::SimWindowGone:
        return sim_.setSimWindow(true);
    }
    return false;
}

// Velmora shows what the fault implies and is connected again.
bool SoakRun::recovered(const FaultRow& row, std::size_t logFrom) {
    // A fault that implies no status line cannot be told from the log; its recovery rests on the
    // exchanges and the new command that runFault() waits for.
    if (row.mustShow == 0) {
        return true;
    }
    std::size_t from = logFrom;
    std::uint8_t seen = 0;
    std::string last;
    for (const std::string& line : program_.statusLinesFrom(from)) {
        seen |= statusLineBit(line.c_str());
        last = line;
    }
    // The status bar alone could still show the text from before the fault, so the log must also
    // hold a line the fault implies and end with the OK line. One bit of mustShow is enough here;
    // checkpoint() asks for all.
    return (seen & row.mustShow) != 0 && last == INTERFACE_OK_TEXT &&
           program_.statusBar() == INTERFACE_OK_TEXT;
}

void SoakRun::runFault(const FaultRow& row) {
    const std::uint32_t number = static_cast<std::uint32_t>(faults_.size()) + 1;
    FaultRecord record{row.kind, number, seconds(), 0.0, false};
    // Taken before the fault begins, so that its first status lines are judged too.
    const std::size_t logFrom = program_.logSize();
    say(std::string("fault ") + std::to_string(number) + ": " + row.name);

    faultOn_ = true;
    pauseHardware(!row.hardwareGoesOn);
    // Both writers are told before startFault(), which may itself tick for a while.
    hardware_.faultCame(row, number);
    writer2_.faultCame();
    const std::uint64_t start = nowMs();
    if (!startFault(row, number)) {
        fail(std::string("the stand-in could not make the fault: ") + row.name);
    }
    // What startFault() took counts towards the duration: of 3000 ms, 300 already spent leave
    // 2700. The test also keeps the unsigned subtraction from wrapping.
    const std::uint64_t elapsed = nowMs() - start;
    if (elapsed < row.durationMs) {
        tickFor(row.durationMs - elapsed);
    }
    if (!endFault(row, number)) {
        fail(std::string("the stand-in could not end the fault: ") + row.name);
    }
    const std::uint64_t end = nowMs();

    // Recovery: Velmora shows itself connected again and has made its first pass (from which
    // on encoders count), what was under way has ended (or, if the fault may have taken it,
    // is given up), and a new command goes through.
    bool ok = tickUntil([&] { return recovered(row, logFrom); }, RECOVERY_LIMIT_MS);
    if (!ok) {
        fail(std::string("no recovery within 60 s after ") + row.name + "; status bar \"" +
             program_.statusBar() + "\"");
    }
    const std::uint32_t firstPass = sim_.exchanges() + FIRST_PASS_EXCHANGES;
    tickUntil([&] { return sim_.exchanges() >= firstPass; }, RECOVERY_LIMIT_MS);
    hardware_.faultOver();
    writer2_.faultOver();
    pauseHardware(true);
    const std::uint64_t grace = hardware_.mayBeLost() ? LOST_ACTION_GRACE_MS : ACTION_LIMIT_MS;
    if (!tickUntil([&] { return !hardware_.busy(); }, grace)) {
        if (!hardware_.mayBeLost()) {
            fail(std::string("the action under way at ") + row.name + " never ended");
        }
        hardware_.abandon();
    }
    faultOn_ = false;
    // Read after abandon(), so only an action that ends from here on can show the recovery.
    const std::uint64_t endedBefore = hardware_.ended();
    hardware_.probeNext();
    pauseHardware(false);
    if (!tickUntil([&] { return hardware_.ended() > endedBefore; }, RECOVERY_LIMIT_MS)) {
        fail(std::string("after ") + row.name + " no command went through within 60 s");
        ok = false;
    }
    record.recovered = ok;
    // Runs from the end of endFault() to the new command and leaves out the check that follows.
    // After a failure it holds the time waited.
    record.recoverySeconds = static_cast<double>(nowMs() - end) / 1000.0;
    faults_.push_back(record);
    say(std::string("  recovered in ") + std::to_string(record.recoverySeconds) + " s");
    checkpoint(row.name, &row, logFrom);
}

// ---- the run ------------------------------------------------------------------------------

bool SoakRun::startUp() {
    startMs_ = nowMs();
    if (!sim_.start()) {
        fail("the stand-in VelmoraBench.exe did not start");
        return false;
    }
    if (!aircraft_.load()) {
        fail("the stand-in's aircraft could not be loaded");
        return false;
    }
    // A fresh FSUIPC's offsets are 0: the first pass runs command 0.
    hardware_.tableZeroed();
    pauseHardware(true);
    std::string why;
    if (!program_.start(options_.plane, why)) {
        fail(why);
        return false;
    }
    startMs_ = nowMs();
    if (!tickUntil([&] { return program_.statusBar() == INTERFACE_OK_TEXT; }, CONNECT_LIMIT_MS)) {
        fail("Velmora did not connect: its status bar shows \"" + program_.statusBar() + "\"");
        return false;
    }
    // The second writer waits for the check after the start: its first command would
    // otherwise replace the 0 of the fresh table before Velmora's first pass reads it.
    hardware_.probeNext();
    // Only the first writer is let go; checkpoint() releases the second when it ends.
    hardware_.pause(false);
    tickUntil([&] { return hardware_.ended() > 0; }, ACTION_LIMIT_MS);
    sampleResources();
    checkpoint("the start", nullptr, 0);
    return true;
}

bool SoakRun::run() {
    if (startUp()) {
        const std::uint64_t every = options_.faultEverySeconds * 1000ull;
        // The first fault comes after at most 5 s: with one every 20 s after 5, with one every 3 s
        // after 3.
        std::uint64_t nextFault = nowMs() + std::min<std::uint64_t>(every, 5000);
        std::uint32_t kind = 0;
        // Tested only between faults, so a fault begun before the time is up still gets its
        // recovery and check.
        while (seconds() < options_.seconds) {
            tick();
            if (nowMs() >= nextFault) {
                const std::uint64_t began = nowMs();
                runFault(faultRow(kind++));
                // Faults are spaced from start to start unless one took too long. Begun at 100 s
                // with 20 s between them, the next is due at 120 s; if the check ended at 119.5 s,
                // MIN_GAP_MS moves it to 121 s.
                nextFault = std::max(began + every, nowMs() + MIN_GAP_MS);
            }
        }
        checkpoint("the end", nullptr, 0);
        // sampleResources() needs the process alive, so the last sample is taken before the close.
        sampleResources();
        closedCleanly_ = program_.close();
        if (!closedCleanly_) {
            fail("Velmora did not end with exit code 0 within 10 s of WM_CLOSE");
        }
        for (std::uint32_t r = 0; r < soak::RESOURCE_COUNT; ++r) {
            const soak::Growth g = soak::growth(samples_, static_cast<soak::Resource>(r));
            if (g.grew) {
                fail(std::string("Velmora's ") +
                     soak::resourceName(static_cast<soak::Resource>(r)) +
                     " grew: " + std::to_string(g.baseline) + " early, " + std::to_string(g.end) +
                     " at the end");
            }
        }
    }
    exchangesServed_ = sim_.exchanges();
    sim_.stop();
    return failures_.empty();
}

} // namespace soakrun
