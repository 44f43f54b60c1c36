// The soak run's judgements: the command checker against hand-written runs of actions and
// arrivals (the documented translations, leeway from faults, commands lost or invented),
// the resource-growth rule, and the hostile FSUIPC's scribble.
#include "simulator/soak/soak_check.h"
#include "simulator/standin/fsuipc_scribble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using soak::Action;
using soak::ActionKind;
using soak::CommandChecker;
using soak::Leeway;

// Feeds hand-written histories to the soak run's checkers and compares verdicts and counts with
// what the rules call for. For commands, add takes the actions and received the arrivals, and
// check then looks for a reading of the actions that explains the arrivals, with leeway where a
// fault allows it. The selector position and the direct inputs last from one check to the next, so
// the order of calls matters. Resource growth is judged from generated samples, the second writer
// from scripted events, and the scribble by comparing a buffer before and after. The builders that
// come first, from a command posted to the 737 onwards, make up the table rows.
sim::SimCommand posted(std::int32_t command, std::int32_t value = 0) {
    return {sim::COMMAND_737_POSTED, command, value, 0, 0};
}
sim::SimCommand copyData(std::int32_t command, std::int32_t value1 = 0, std::int32_t value2 = 0) {
    return {sim::COMMAND_744_COPYDATA, command, value1, value2, 0};
}

// The reported position matters for 636 and 637: command(636, 2) calls for 639, and command(636,
// 0) for nothing.
Action command(std::int32_t number, std::int32_t reported = 0) {
    return {.kind = ActionKind::Command, .command = number, .value = reported};
}
// The size of detents sets the number of arrivals, not its sign: stepEncoder(1300, -2) calls for
// 1300 twice.
Action stepEncoder(std::int32_t commandPerDetent, std::int32_t detents) {
    return {.kind = ActionKind::StepEncoder, .command = commandPerDetent, .count = detents};
}
// input is an index into DIRECT_COMMANDS and stays in the action too, as the last value is
// remembered for each input. Inputs 0, 1 and 2 arrive as 1299, 1296 and 1267.
Action direct(std::uint8_t input, std::int32_t value) {
    return {.kind = ActionKind::DirectValue,
            .command = soak::DIRECT_COMMANDS[input],
            .value = value,
            .input = input};
}
Action zeroed() {
    return {.kind = ActionKind::TableZeroed};
}
// Repeat lets the action run a second time; Cut lets it run in part or not at all. The fault
// number is the same in each row, as the table compares counts and not which fault allowed them.
Action withLeeway(Action a, Leeway leeway) {
    a.leeway = leeway;
    a.fault = 7;
    return a;
}

struct HardwareRun {
    const char* name;
    bool plane747;
    std::vector<Action> actions;
    std::vector<sim::SimCommand> received;
    bool explained;
    // Counts extra runs that did arrive, not leeway given: the same Repeat on 42 gives 1 for two
    // arrivals and 0 for one.
    std::uint64_t repeated;
    // Counts actions, not missing commands: a turn of three detents with one arrival is 1, not 2.
    std::uint64_t cut;
};

// Adds all actions before any arrival, so the match rests on the order within each list. An empty
// result means that the run was explained; otherwise it is the checker's reason.
std::string check(const HardwareRun& run, CommandChecker& checker) {
    for (const Action& a : run.actions) {
        checker.add(a);
    }
    for (const sim::SimCommand& c : run.received) {
        checker.received(c);
    }
    std::string why;
    return checker.check(why) ? "" : why;
}

// With leeway a run can have several readings, and one that fits is enough. From a selector at 1,
// a cut 1297 may have moved it to 0 or not, so the 1298 after it may post 1 or 2. A repeated 1298
// goes from 1 over 2 to 3, and the 1297 after it posts 2. A direct value of 4 that was cut may
// have been seen or not, so zeroed offsets may bring 1299 with 0 after command 0, or command 0
// alone.
TEST(SoakCommandChecker, ReadsEachRunAsTheDocumentedRulesCallForIt) {
    // clang-format off
    const HardwareRun runs[] = {
        // name, 747, actions, received, explained, repeated, cut
        {"plain commands in order", false,
         {command(1234), command(0), command(32767)},
         {posted(1234), posted(0), posted(32767)}, true, 0, 0},
        {"a command lost", false,
         {command(1234), command(5)}, {posted(1234)}, false, 0, 0},
        {"a command invented", false,
         {command(1234)}, {posted(1234), posted(1234)}, false, 0, 0},
        {"two commands swapped", false,
         {command(1), command(2)}, {posted(2), posted(1)}, false, 0, 0},
        {"a command posted with a value", false,
         {command(9)}, {posted(9, 1)}, false, 0, 0},
        {"a negative command runs nothing", false,
         {command(-5), command(3)}, {posted(3)}, true, 0, 0},
        {"1297 and 1298 step the selector from 1 within 0..3", false,
         {command(1298), command(1298), command(1298), command(1297), command(1297),
          command(1297), command(1297)},
         {posted(1299, 2), posted(1299, 3), posted(1299, 3), posted(1299, 2), posted(1299, 1),
          posted(1299, 0), posted(1299, 0)}, true, 0, 0},
        {"636 and 637 select by the reported position, nothing at the ends", false,
         {command(636, 2), command(636, 1), command(636, 0), command(637, 0), command(637, 1),
          command(637, 2)},
         {posted(639), posted(638), posted(639), posted(640)}, true, 0, 0},
        {"a step encoder: one command per detent", false,
         {stepEncoder(628, 3), stepEncoder(1300, -2)},
         {posted(628), posted(628), posted(628), posted(1300), posted(1300)}, true, 0, 0},
        {"a step encoder one detent short", false,
         {stepEncoder(628, 3)}, {posted(628), posted(628)}, false, 0, 0},
        {"a value encoder: one command, any value", false,
         {Action{.kind = ActionKind::ValueEncoder, .command = 1232}},
         {posted(1232, 35300)}, true, 0, 0},
        {"a direct value posts only a change", false,
         {direct(1, 2), direct(1, 2), direct(1, 0), direct(2, 255)},
         {posted(1296, 2), posted(1296, 0), posted(1267, 255)}, true, 0, 0},
        {"offsets zeroed: command 0, then each direct input last seen non-zero back to 0", false,
         {zeroed(), direct(0, 3), direct(2, 9), zeroed(), direct(2, 9)},
         {posted(0), posted(1299, 3), posted(1267, 9), posted(0), posted(1299, 0),
          posted(1267, 0), posted(1267, 9)}, true, 0, 0},
        {"747: commands as they are, by WM_COPYDATA with values 0", true,
         {zeroed(), command(1297), command(636), command(-1), command(5)},
         {copyData(0), copyData(1297), copyData(636), copyData(5)}, true, 0, 0},
        {"747: a posted command is not the 747's", true,
         {command(5)}, {posted(5)}, false, 0, 0},
        {"747: a command with a value is not what was written", true,
         {command(5)}, {copyData(5, 1, 0)}, false, 0, 0},
        {"a failed write-back: the command may run twice", false,
         {withLeeway(command(42), Leeway::Repeat), command(43)},
         {posted(42), posted(42), posted(43)}, true, 1, 0},
        {"... or once", false,
         {withLeeway(command(42), Leeway::Repeat), command(43)},
         {posted(42), posted(43)}, true, 0, 0},
        {"... but never three times", false,
         {withLeeway(command(42), Leeway::Repeat)},
         {posted(42), posted(42), posted(42)}, false, 0, 0},
        {"a repeated 1298 steps the selector twice", false,
         {withLeeway(command(1298), Leeway::Repeat), command(1297)},
         {posted(1299, 2), posted(1299, 3), posted(1299, 2)}, true, 1, 0},
        {"a cut turn, then the same encoder again", false,
         {withLeeway(stepEncoder(628, 3), Leeway::Cut), stepEncoder(628, 2)},
         {posted(628), posted(628)}, true, 0, 1},
        {"a turn cut after its first detent", false,
         {withLeeway(stepEncoder(628, 3), Leeway::Cut), command(7)},
         {posted(628), posted(7)}, true, 0, 1},
        {"a command that a fault took: 1297 may have moved the selector or not", false,
         {withLeeway(command(1297), Leeway::Cut), command(1298)},
         {posted(1299, 1)}, true, 0, 1},
        {"... either way", false,
         {withLeeway(command(1297), Leeway::Cut), command(1298)},
         {posted(1299, 2)}, true, 0, 1},
        {"a cut direct value seen by the program is posted as 0 after zeroed offsets", false,
         {withLeeway(direct(0, 4), Leeway::Cut), zeroed()},
         {posted(0), posted(1299, 0)}, true, 0, 1},
        {"... and one it never saw is not", false,
         {withLeeway(direct(0, 4), Leeway::Cut), zeroed()},
         {posted(0)}, true, 0, 1},
    };
    // clang-format on
    for (const HardwareRun& run : runs) {
        SCOPED_TRACE(run.name);
        // A new checker for each row starts with the selector at 1 and no direct input seen; a
        // shared one would carry both into the next row.
        CommandChecker checker(run.plane747);
        const std::string why = check(run, checker);
        EXPECT_EQ(why.empty(), run.explained) << why;
        // The counts describe the reading that fits. A mismatch has none, so they aren't compared.
        if (run.explained) {
            EXPECT_EQ(checker.tally().repeated, run.repeated);
            EXPECT_EQ(checker.tally().cut, run.cut);
            EXPECT_EQ(checker.tally().commandsSeen, run.received.size());
        }
    }
}

// One checker goes through several stretches, each ended by a call of check. The selector moves
// from 1 to 2 in the first and on to 3 in the third, although the arrival between them has no
// action to explain it.
TEST(SoakCommandChecker, ChecksEachStretchOnItsOwnAndCarriesOnAfterAMismatch) {
    CommandChecker checker(false);
    std::string why;
    checker.add(command(1298));
    checker.received(posted(1299, 2));
    ASSERT_TRUE(checker.check(why)) << why;

    // A command nobody made is reported once; the next stretch is judged on its own, with
    // the state (the selector at 2) carried over.
    checker.received(posted(77));
    EXPECT_FALSE(checker.check(why));
    EXPECT_NE(why.find("posted 77"), std::string::npos) << why;
    checker.add(command(1298));
    checker.received(posted(1299, 3));
    EXPECT_TRUE(checker.check(why)) << why;
    // Still 1 after a good stretch: the check that reported 77 also used it up.
    EXPECT_EQ(checker.tally().mismatches, 1u);

    // What a mismatch skipped may have moved the selector (two more 1298 here, run by the
    // program, to 3): from there on every position is followed until a selector command
    // tells, so one mismatch is reported once, not again at every later 1297 or 1298.
    checker.add(command(1297));
    checker.add(command(1298));
    checker.add(command(1298));
    checker.received(posted(1299, 2));
    // The 1297 is explained, from 3 to 2, but 78 stands where the first 1298 calls for 1299 with
    // 3.
    checker.received(posted(78));
    EXPECT_FALSE(checker.check(why));
    checker.add(command(1297));
    // A 1297 that posts 2 fits a selector at 3. A checker that had held on to 2 would expect 1
    // here and report the same trouble again.
    checker.received(posted(1299, 2));
    EXPECT_TRUE(checker.check(why)) << why;
    EXPECT_EQ(checker.tally().mismatches, 2u);

    // A repeat is shown with its action and the fault that allowed it.
    const std::size_t index = checker.add(command(12));
    // Leeway can be given after the action was added, through the index that add returned, but it
    // has to be there before check judges the stretch.
    checker.leeway(index, Leeway::Repeat, 3);
    checker.received(posted(12));
    checker.received(posted(12));
    ASSERT_TRUE(checker.check(why)) << why;
    // Mismatches aren't exceptions: two came before, and the list holds just the repeat.
    ASSERT_EQ(checker.tally().exceptions.size(), 1u);
    EXPECT_EQ(checker.tally().exceptions[0].action, index);
    EXPECT_EQ(checker.tally().exceptions[0].fault, 3u);
}

// ---- resources ----------------------------------------------------------------------------

std::vector<soak::ResourceSample> samples(double seconds, double (*value)(double t)) {
    // One sample every 2 seconds with both ends included: 901 for 1800 seconds, 31 for 60. Each
    // resource in a sample gets the same value, so the curve doesn't depend on which one a case
    // picks.
    std::vector<soak::ResourceSample> list;
    for (double t = 0; t <= seconds; t += 2) {
        soak::ResourceSample s{t, {}};
        for (double& v : s.values) {
            v = value(t);
        }
        list.push_back(s);
    }
    return list;
}

// A handle every 30 seconds climbs from 100 to 160 over the run and counts as growth, as does a
// rise from 50 to 62 within a minute. Spikes of 5e5 bytes every 20 seconds don't, since the start
// and the end have the same peak. The climb to 3000 in the first 30 seconds doesn't either, as it
// falls into the start-up.
TEST(SoakResourceGrowth, LeavesOutTheStartAndComparesThePeaksOfTheEnds) {
    struct Case {
        const char* name;
        double seconds;
        double (*value)(double t);
        soak::Resource resource;
        bool measured;
        bool grew;
    };
    const Case cases[] = {
        {"flat after a start-up climb", 1800, [](double t) { return t < 30 ? 100.0 * t : 3000.0; },
         soak::HANDLES, true, false},
        {"a handle every half minute", 1800, [](double t) { return 100.0 + t / 30; }, soak::HANDLES,
         true, true},
        {"swinging within the same peaks", 1800,
         [](double t) { return 1e7 + (static_cast<long>(t) % 20 == 0 ? 5e5 : 0.0); },
         soak::WORKING_SET, true, false},
        {"memory up by 1.5 MiB over 30 minutes", 1800,
         [](double t) { return 1e7 + 1.5 * 1048576 * t / 1800; }, soak::PRIVATE_BYTES, true, true},
        {"a short run: its first quarter is start-up", 60,
         [](double t) { return t < 15 ? 1000.0 : 50.0; }, soak::GDI_OBJECTS, true, false},
        {"a short run that leaks", 60, [](double t) { return 50.0 + t / 5; }, soak::USER_OBJECTS,
         true, true},
        {"not counted (always 0)", 1800, [](double) { return 0.0; }, soak::GDI_OBJECTS, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const soak::Growth g = soak::growth(samples(c.seconds, c.value), c.resource);
        EXPECT_EQ(g.measured, c.measured);
        EXPECT_EQ(g.grew, c.grew) << "baseline " << g.baseline << ", end " << g.end;
    }
}

// ---- the second writer ----------------------------------------------------------------------

TEST(SoakSecondWriter, JudgesEachWriteByItsFateAndItsArrivals) {
    // A write's fate, its arrival and a fault can come in different orders, so each is a step of
    // its own. SETTLE judges what is known so far and leaves a write without a fate open;
    // SETTLE_FINAL counts it as waiting.
    enum Step : int { WRITE, WRITE_IN_FAULT, FAULT, FATE, ARRIVE, SETTLE, SETTLE_FINAL };
    struct Event {
        Step step;
        std::int32_t command = 0; // WRITE*, ARRIVE
        std::uint32_t fate = 0;   // FATE: of the last write
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        // A write ends up in one count, and a late arrival moves it: once becomes runTwice, and
        // lostAfterRead becomes once. invented stands apart, as it counts arrivals and not writes.
        soak::SecondWriterTally expected;
    };
    // Two numbers of the ledger's own range. B arrives without having been written and counts as
    // invented, whereas 1234 is outside the range and leaves the counts at 0, even when written.
    constexpr std::int32_t A = soak::SECOND_WRITER_FIRST;
    constexpr std::int32_t B = soak::SECOND_WRITER_FIRST + 1;
    // Designated initialisers leave every other count 0.
    const Case cases[] = {
        {"read and arrived once",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {ARRIVE, A}, {SETTLE}},
         {.written = 1, .once = 1}},
        {"arrived twice, the second after it was judged",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {ARRIVE, A}, {SETTLE}, {ARRIVE, A}},
         {.written = 1, .runTwice = 1}},
        {"replaced before any read: explained",
         {{WRITE, A}, {FATE, 0, sim::FATE_OVERWRITTEN}, {SETTLE}},
         {.written = 1, .replaced = 1}},
        {"written over by an exchange before a read",
         {{WRITE, A}, {FATE, 0, sim::FATE_WRITTEN_OVER}, {SETTLE}},
         {.written = 1, .writtenOver = 1}},
        {"read but never arrived, no fault near",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {SETTLE}},
         {.written = 1, .lostAfterRead = 1}},
        {"read, then a fault came before it arrived",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {FAULT}, {SETTLE}},
         {.written = 1, .takenByFault = 1}},
        {"written during a fault",
         {{WRITE_IN_FAULT, A}, {FATE, 0, sim::FATE_READ}, {SETTLE}},
         {.written = 1, .takenByFault = 1}},
        {"judged lost, then arrived late",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {SETTLE}, {ARRIVE, A}},
         {.written = 1, .once = 1}},
        {"a fate not yet known waits; at the end it was never read",
         {{WRITE, A}, {SETTLE}, {SETTLE_FINAL}},
         {.written = 1, .waiting = 1}},
        {"an arrival of a number never written",
         {{WRITE, A}, {FATE, 0, sim::FATE_READ}, {ARRIVE, B}, {ARRIVE, A}, {SETTLE}},
         {.written = 1, .once = 1, .invented = 1}},
        {"a number written again long after: the arrival is the latest write's",
         {{WRITE, A},
          {FATE, 0, sim::FATE_READ},
          {ARRIVE, A},
          {SETTLE},
          {WRITE, A},
          {FATE, 0, sim::FATE_READ},
          {ARRIVE, A},
          {SETTLE}},
         {.written = 2, .once = 2}},
        {"another writer's numbers are not its own",
         {{WRITE, 1234}, {ARRIVE, 1234}, {SETTLE_FINAL}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soak::SecondWriterLedger ledger;
        std::uint32_t writes = 0;
        for (const Event& e : c.events) {
            switch (e.step) {
            case WRITE:
            case WRITE_IN_FAULT:
                // Each write gets a running number, as the same command can be written twice. The
                // last argument says that a fault was on, which makes a write that was read but
                // never arrived takenByFault and not lostAfterRead.
                ledger.wrote(e.command, writes++, e.step == WRITE_IN_FAULT);
                break;
            case FAULT:
                ledger.faultCame();
                break;
            case FATE:
                // Goes to each write without a fate. In the cases above that is one at a time, so
                // an event needn't name its write.
                for (std::uint32_t n : ledger.unknownFates())
                    ledger.fate(n, e.fate);
                break;
            case ARRIVE:
                // An arrival brings the command but no write number. When A is written twice, the
                // second arrival has to go to the second write to give once = 2; credited to the
                // first, it would count as runTwice.
                ledger.received(e.command);
                break;
            case SETTLE:
            case SETTLE_FINAL:
                ledger.settle(e.step == SETTLE_FINAL);
                break;
            }
        }
        const soak::SecondWriterTally& t = ledger.tally();
        // Counts expected to be 0 are compared too, so a write counted in two places fails the
        // case.
        EXPECT_EQ(t.written, c.expected.written);
        EXPECT_EQ(t.once, c.expected.once);
        EXPECT_EQ(t.runTwice, c.expected.runTwice);
        EXPECT_EQ(t.replaced, c.expected.replaced);
        EXPECT_EQ(t.writtenOver, c.expected.writtenOver);
        EXPECT_EQ(t.lostAfterRead, c.expected.lostAfterRead);
        EXPECT_EQ(t.takenByFault, c.expected.takenByFault);
        EXPECT_EQ(t.waiting, c.expected.waiting);
        EXPECT_EQ(t.invented, c.expected.invented);
    }
}

// ---- the scribble -------------------------------------------------------------------------

TEST(FsuipcScribble, OverwritesAllButTheServedResultRooms) {
    // A write of 2 bytes, a read of 4 bytes (served: 11 22 33 44), the terminator, and room.
    std::vector<std::uint8_t> buffer(96, 0);
    // The write has 12 bytes of head and its data at 12 and 13. The read starts at 14, its 20
    // bytes end before 34, and the result takes 34 to 37. The terminator is made of the zeros the
    // buffer was filled with.
    const std::uint32_t write[] = {2, 0x9400, 2};
    std::memcpy(buffer.data(), write, 12);
    buffer[12] = 0xFF;
    buffer[13] = 0xFF;
    const std::uint32_t read[] = {4, 0x9428, 4, 0x1000, 0};
    std::memcpy(buffer.data() + 14, read, 20);
    const std::uint8_t served[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(buffer.data() + 34, served, 4);
    const std::vector<std::uint8_t> before = buffer;

    std::uint32_t seed = 1;
    // The call gets just the buffer, its size and the seed, so it has to find the result room from
    // the records themselves; the layout above must be a valid request.
    sim::scribbleServedRequest(buffer.data(), static_cast<std::uint32_t>(buffer.size()), seed);

    EXPECT_EQ(std::memcmp(buffer.data() + 34, served, 4), 0) << "the read's result room";
    std::size_t unchanged = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Without the result room, 92 of the 96 bytes are compared.
        if ((i < 34 || i >= 38) && buffer[i] == before[i]) ++unchanged;
    }
    // Noise leaves about one byte in 256 as it was.
    EXPECT_LE(unchanged, 3u);
    // The seed is moved on by the call, so that the next scribble doesn't repeat the same noise.
    EXPECT_NE(seed, 1u);
}

} // namespace
