// The bench's engine on a virtual clock against a fake stand-in with a fake program in it:
// steps at their times, waits and expectations that hold the steps after them, ramps,
// cycles and turns, the aircraft taken away and brought back, and what it prints.
#include "simulator/bench/bench_runner.h"

#include "aircraft_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using offsetmap::BLOCK_BEGIN;
using offsetmap::BLOCK_SIZE;
using offsetmap::Plane;

// Every test moves a virtual clock by hand: the engine's tick comes first, then one pass of the
// fake program, then the time goes on by 20 ms. Scenario text becomes steps, the runner carries
// them out through FakeHost, and they land in the aircraft areas or the offset table. A pass
// computes the block from the areas into the table, so what a step sets is seen by an expectation
// one tick later at the earliest. The counters and the command log in the shared SimState tell the
// runner what the program did.
constexpr std::uint64_t TICK_MS = 20;

// The stand-in in memory. `program` plays the program: on each pass it publishes what the
// map computes for a ready aircraft (less `wrongBit` of 0x9402) and executes the command
// word as a 737 command.
class FakeHost : public bench::Host {
  public:
    // The table starts as zeros over the whole offset range, so an offset that nobody has written
    // reads 0.
    FakeHost() : state_(std::make_unique<sim::SimState>()), table_(sim::OFFSET_TABLE_SIZE, 0) {}

    // Opening clears the area. Contents that are there after an aircraft comes back must therefore
    // have been written again by the runner.
    bool openArea(std::uint32_t area) override {
        open_[area] = true;
        std::fill(areas_.bytes(area).begin(), areas_.bytes(area).end(), 0);
        return true;
    }
    // Closing changes only the flag. The bytes stay, so the methods that stand for the area's
    // users have to ask open_ first.
    bool closeArea(std::uint32_t area) override {
        open_[area] = false;
        return true;
    }
    const std::uint8_t* areaBytes(std::uint32_t area) override {
        // Null stands for an area that is not open, as distinct from an open one full of zeros.
        return open_[area] ? areas_.bytes(area).data() : nullptr;
    }
    std::uint32_t areaSize(std::uint32_t area) override { return simtest::AREA_SIZES[area]; }
    bool setField(std::uint32_t area, std::uint32_t offset, const std::uint8_t* bytes,
                  std::uint32_t size) override {
        // A closed area or a field that runs past the end is refused with nothing written. In the
        // area of 4273 bytes a 4-byte field fits at 4269 at the latest, since 4269 + 4 = 4273.
        if (!open_[area] || offset + size > simtest::AREA_SIZES[area]) {
            return false;
        }
        std::memcpy(areas_.bytes(area).data() + offset, bytes, size);
        return true;
    }
    bool setSimWindow(bool present) override {
        simWindow = present;
        return true;
    }
    // The parameter hides the member of the same name, hence this->.
    void setFsuipcMode(sim::FsuipcMode mode) override { this->mode = mode; }
    bool writeOffsets(std::uint32_t offset, const std::uint8_t* bytes,
                      std::uint32_t size) override {
        // A range that ends exactly at the table's end is accepted; one byte more is refused and
        // the table is left as it was.
        if (offset + size > table_.size()) {
            return false;
        }
        std::memcpy(table_.data() + offset, bytes, size);
        return true;
    }
    bool readOffsets(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t size) override {
        if (offset + size > table_.size()) {
            return false;
        }
        std::memcpy(bytes, table_.data() + offset, size);
        return true;
    }
    // The runner gets a reference to the live state, so the counters that pass() raises show at
    // its next tick.
    const sim::SimState& state() override { return *state_; }
    void print(const std::string& line) override { lines.push_back(line); }

    // One pass works in a fixed order: count the exchange, check that the aircraft is ready,
    // publish the block, then execute the command word. Each early return leaves the later stages
    // undone.
    void pass() {
        // With the program off or FSUIPC not serving, not even the exchange counter moves, so the
        // runner sees no client at all.
        if (!program || mode != sim::FsuipcMode::Serve) {
            return;
        }
        // Counted before the block is considered: a client that reads other offsets must still
        // show up as exchanging, which the test of the 10 s notice needs.
        sim::storeCounter(state_->exchanges, state_->exchanges + 1);
        if (!readsBlock) {
            return; // a client of other offsets, or Velmora in the other mode
        }
        // The 747 is assumed when its first area is open, otherwise the 737. With no aircraft at
        // all this gives the 737, and the check of its second area below ends the pass.
        const Plane plane = open_[offsetmap::SDK_744] ? Plane::B747 : Plane::B737;
        const std::uint32_t ready = offsetmap::secondArea(plane);
        // The flag must be exactly 1. The open check comes first because a closed area keeps its
        // old bytes, flag included. Until the aircraft is ready, no block is published and a
        // waiting command stays in its word.
        if (!open_[ready] || areas_.s32(static_cast<offsetmap::Area>(ready),
                                        offsetmap::readyFlagOffset(plane)) != 1) {
            return;
        }
        // The view points at all four areas whether they are open or not, so the closed ones are
        // set to null before the map computes from them.
        offsetmap::Aircraft aircraft = areas_.view();
        for (std::uint32_t area = 0; area < offsetmap::AREA_COUNT; ++area) {
            aircraft.bytes[area] = open_[area] ? aircraft.bytes[area] : nullptr;
        }
        const offsetmap::ExpectedBlock block = offsetmap::expectedBlock(plane, aircraft);
        for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
            // Bytes that the map does not publish keep what the bench wrote there; only the
            // published ones are overwritten.
            if (block.published[i]) {
                table_[BLOCK_BEGIN + i] = block.bytes[i];
            }
        }
        // Raised only on a pass that got as far as publishing, so it stands still while the
        // aircraft is not ready, although exchanges goes on.
        sim::storeCounter(state_->blockReads, state_->blockReads + 1);
        // The flip comes after the copy, so that it lands on a freshly computed byte: 0x01 with
        // wrongBit 0x04 becomes 0x05 on each pass. A wrongBit of 0 changes nothing.
        table_[0x9402] ^= wrongBit;
        std::int16_t command;
        std::memcpy(&command, table_.data() + 0x9400, 2);
        // The word is signed: 0 to 32767 is a command, and a negative value such as the idle -1 is
        // none.
        if (command >= 0) {
            addCommand(command, 0);
            // Two bytes of 0xFF are -1, the idle value, so a command is executed once and not
            // again on the next pass.
            table_[0x9400] = table_[0x9401] = 0xFF;
        }
    }
    // The log is a ring: entry n goes to slot n modulo its size, and the count itself never wraps
    // back to a slot number. The entry is filled in before the count is raised, so a reader that
    // goes by the count finds it complete.
    void addCommand(std::int32_t command, std::int32_t value) {
        const std::uint32_t n = state_->commandCount;
        state_->commands[n % sim::COMMAND_LOG_SIZE] = {sim::COMMAND_737_POSTED, command, value, 0,
                                                       0};
        sim::storeCounter(state_->commandCount, n + 1);
    }

    // Reads the stored bytes even when the area is closed; a test that cares has to ask isOpen as
    // well.
    std::int32_t field(offsetmap::Area area, std::uint32_t offset) const {
        return areas_.s32(area, offset);
    }
    std::uint8_t byte(std::uint32_t offset) const { return table_[offset]; }
    bool isOpen(std::uint32_t area) const { return open_[area]; }
    // Lines are joined with line breaks, so a search can cover the end of one line and the start
    // of the next.
    std::string output() const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }

    // When false, passes do nothing and the table keeps its last published bytes while the areas
    // can still change.
    bool program = true;
    bool readsBlock = true; // the program reads the block on its passes
    // A mask that is XORed into the byte, not a bit number: 0x04 flips bit 2.
    std::uint8_t wrongBit = 0;
    bool simWindow = true;
    sim::FsuipcMode mode = sim::FsuipcMode::Serve;
    std::vector<std::string> lines;

  private:
    std::unique_ptr<sim::SimState> state_;
    std::vector<std::uint8_t> table_;
    simtest::AircraftAreas areas_;
    // No area is open until the runner loads an aircraft.
    bool open_[offsetmap::AREA_COUNT] = {};
};

class BenchRunner : public ::testing::Test {
  protected:
    // The runner starts at time 0, where the fixture's own clock also begins.
    BenchRunner() : runner(host) { runner.start(0); }

    // May be called again during a test: the new steps join the same runner, and their line
    // numbers start at 1 again. If the text does not parse, the assertion leaves only this helper,
    // with no step added.
    void scenario(const std::string& text) {
        std::vector<bench::Step> steps;
        std::vector<std::string> errors;
        ASSERT_TRUE(bench::parseScenario(text, steps, errors)) << errors.front();
        runner.add(steps);
    }
    // The program's pass and the engine's tick, every TICK_MS until `ms`.
    void runUntil(std::uint64_t ms) {
        // The tick at `ms` itself is included, and `now` is left one tick beyond it: after
        // runUntil(980) it is 1000, so runUntil(1000) then runs exactly one tick.
        for (; now <= ms; now += TICK_MS) {
            runner.tick(now);
            host.pass();
        }
    }
    // Each runUntil(now) is a single tick, so this stops at the first tick that leaves the runner
    // idle. The limit, 600 s of virtual time, keeps a scenario that never finishes from hanging
    // the test; reaching it is not itself reported.
    void runToTheEnd(std::uint64_t limitMs = 600000) {
        while (!runner.idle() && now < limitMs) {
            runUntil(now);
        }
    }
    // Searches everything printed since the start or since a test last cleared host.lines, not
    // just the newest output.
    bool printed(const std::string& part) const {
        return host.output().find(part) != std::string::npos;
    }

    // Must stay declared before runner: members are constructed in the order of their declaration,
    // and runner is built from host.
    FakeHost host;
    bench::Runner runner;
    std::uint64_t now = 0;
};

TEST_F(BenchRunner, StepsRunNotBeforeTheirTimeAndInTheirOrder) {
    scenario("aircraft 737\n"
             "at 1 set SDK+0x018 1\n"
             "set SDK+0x024 1\n"
             "at 0.5 set SDK+0x030 1\n"); // its time has passed: right after the one before
    // The last tick before 1 s. The single tick at 1000 then has to carry out all three steps,
    // since the two after the first are already due.
    runUntil(980);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 0);
    runUntil(1000);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 1);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x024), 1);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x030), 1);
    EXPECT_EQ(host.field(offsetmap::SDK2_737, 0x1A70), 1) << "the aircraft loads ready";
    EXPECT_TRUE(runner.idle());
}

TEST_F(BenchRunner, ExpectationsHoldOrFailAfterTheirLimitAndHoldTheStepsAfterThem) {
    scenario("aircraft 737\n"
             "set 0x9430 -500\n"
             "expect 0x9430 word -500 within 1\n"
             "expect 0x9402.0 1 within 2\n" // nothing sets it
             "set SDK+0x018 1\n"
             "expect 0x9402 byte 1\n");
    // The display is set at tick 0 and published by the pass after it, so the tick at 20 ms sees
    // -500: held after 0.02 s. The next expectation starts there and, with its limit of 2 s, fails
    // at 2.020.
    runUntil(1000);
    EXPECT_TRUE(printed("expect 0x9430 word -500 within 1: held after 0.02 s")) << host.output();
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 0) << "held by the failing expectation";
    runToTheEnd();
    EXPECT_TRUE(printed(
        "    2.020  line 4: expect 0x9402.0 1 within 2: FAILED after 2 s: saw the byte 0x00"))
        << host.output();
    EXPECT_TRUE(printed("expect 0x9402 byte 1: held")) << host.output();
    EXPECT_EQ(runner.expectations(), 3u);
    EXPECT_EQ(runner.failures(), 1u);
}

TEST_F(BenchRunner, ExpectBlockFindsAByteThatDiffersFromTheMap) {
    scenario("aircraft 737\nset SDK+0x018 1\nset 0x9480 250\nexpect block within 1\n");
    // SDK+0x018 alone calls for 0x01; with bit 2 flipped the table holds 0x05, and the report
    // names the field behind each lit bit.
    host.wrongBit = 0x04;
    runToTheEnd();
    EXPECT_EQ(runner.failures(), 1u);
    EXPECT_TRUE(printed("1 offsets differ\n           0x9402  lights  byte 0x05    00000101 on: 0 "
                        "SDK+0x018, 2 SDK+0x030  [the aircraft calls for 00000001]"))
        << host.output();

    // The next pass publishes 0x01 unchanged, so the new expectation holds. The failure count is
    // kept across scenarios, hence still 1.
    host.wrongBit = 0;
    scenario("expect block within 1\n");
    runToTheEnd();
    EXPECT_EQ(runner.failures(), 1u) << host.output();
}

TEST_F(BenchRunner, CommandsAreExpectedInTheirOrderWithTheirCount) {
    scenario("aircraft 737\n"
             "cmd 1001\n"
             "expect command 1001 value 0\n"
             "expect 0x9400 word idle\n"
             "cmd 5\n"
             "expect command 5 times 2 within 1\n" // only one 5 comes
             "expect command 1001 within 1\n"      // already matched: not again
             "expect client\n");
    // The program executes 5 once, so the wait for two runs out. The 1001 was used up by the first
    // expectation and cannot satisfy a later one. These are the two failures.
    runToTheEnd();
    EXPECT_TRUE(printed("expect command 1001 value 0: held")) << host.output();
    EXPECT_TRUE(printed("expect command 5 times 2 within 1: FAILED")) << host.output();
    EXPECT_TRUE(printed("expect command 1001 within 1: FAILED")) << host.output();
    EXPECT_TRUE(printed("expect client: held")) << host.output();
    EXPECT_EQ(runner.failures(), 2u);
    EXPECT_TRUE(printed("command 1001 value 0 (posted iFly737NG_MSG_SDK)")) << "the watch";
}

TEST_F(BenchRunner, RampsCyclesAndTurnsRunInTheBackground) {
    // Without the program nothing overwrites the table or the areas, and the values below are the
    // bench's own writes.
    host.program = false;
    scenario("aircraft 737\n"
             "ramp SDK+0x008 0 100 over 2\n"
             "ramp 0x9430 0 1000 over 1\n"
             "cycle 0x9402.0 every 0.5 times 2\n"
             "write 0x94F8 byte 254\n"
             "turn 0x94F8 3 every 0.2\n"
             "turn 0x9470 -2\n"
             "wait 3\n");
    // The host hands out 32-bit fields only, so the double at 0x008 is put together from its low
    // half there and its high half at 0x00C.
    auto f64 = [&] {
        double value;
        std::int32_t low = host.field(offsetmap::SDK_737, 0x008);
        std::int32_t high = host.field(offsetmap::SDK_737, 0x00C);
        std::uint8_t bytes[8];
        std::memcpy(bytes, &low, 4);
        std::memcpy(bytes + 4, &high, 4);
        std::memcpy(&value, bytes, 8);
        return value;
    };
    // One tick at time 0: 254 + 1 = 255 for the first detent, and 0 - 2 wraps to 254 in a single
    // byte.
    runUntil(0);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 1) << "a cycle starts on";
    EXPECT_EQ(host.byte(0x94F8), 255) << "a turn's first detent at once";
    EXPECT_EQ(host.byte(0x9470), 254) << "without every, all detents at once";
    // A quarter of the 2 s ramp gives 25. The three detents came at 0, 0.2 and 0.4 s, and the
    // cycle switched off at 0.5 s.
    runUntil(500);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 0);
    EXPECT_NEAR(f64(), 25.0, 1.0);
    EXPECT_EQ(host.byte(0x94F8), 1) << "255, 0, 1: the counter wraps";
    runUntil(1000);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 1);
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x08C), 10) << "0x9430 at 1000: 10 blank";
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x090), 1);
    // The wait of 3 s outlasts the ramp, which ends at 2 s, and the cycle, which is on at 0 and 1
    // s and off at 0.5 and 1.5 s.
    runToTheEnd();
    EXPECT_EQ(f64(), 100.0) << "a ramp ends on its last value";
    EXPECT_EQ(host.field(offsetmap::SDK_737, 0x018), 0) << "a cycle ends off";
    EXPECT_EQ(host.byte(0x94F8), 1);
    EXPECT_EQ(runner.failures(), 0u) << host.output();
}

TEST_F(BenchRunner, TheAircraftComesBackAsItWent) {
    scenario("aircraft 747\n"
             "set SDK744+0x0E0 1\n"
             "aircraft away\n");
    runToTheEnd();
    EXPECT_FALSE(host.isOpen(offsetmap::SDK_744));
    EXPECT_FALSE(host.isOpen(offsetmap::SDK2_744));
    EXPECT_FALSE(host.isOpen(offsetmap::SDK_737)) << "the 747 alone";
    // The set runs while the areas are closed, so it fails and the steps after it still run. The
    // order of the last two matters: the restored contents come first, then the flag is switched
    // to 0.
    scenario("set SDK744+0x0E4 1\naircraft back\nready 0\n");
    runToTheEnd();
    EXPECT_EQ(runner.failures(), 1u) << "a field of an area that is away";
    EXPECT_TRUE(
        printed("line 1: set SDK744+0x0E4 1: FAILED: SDK744+0x0E4 (S32): the area is not open"))
        << host.output();
    EXPECT_TRUE(host.isOpen(offsetmap::SDK_744));
    EXPECT_EQ(host.field(offsetmap::SDK_744, 0x0E0), 1) << "the contents come back";
    EXPECT_EQ(host.field(offsetmap::SDK2_744, 0x27A8), 0) << "then the flag was switched";
}

TEST_F(BenchRunner, ShowDecodesTheBlockAndNamesWhatDiffers) {
    scenario("aircraft 737\nset 0x9434 123\nexpect 0x9434 word 123\n");
    runToTheEnd();
    host.lines.clear();
    // The table stays at the published 123 while the next set changes only the aircraft's digit
    // fields to 7, which makes the one difference that show has to name.
    host.program = false;
    scenario("set 0x9434 7\nshow 0x9434\nshow diff\nshow 0x94FC\nshow lights\n");
    runToTheEnd();
    EXPECT_TRUE(printed("0x9434  display word 0x007B  123  [the aircraft shows 7]"))
        << host.output();
    EXPECT_TRUE(printed("1 offsets differ:")) << host.output();
    EXPECT_TRUE(printed("0x94FC  byte    0x00    0  (not used by the 737)")) << host.output();
    EXPECT_TRUE(printed("0x94BE  lights  byte 0x00    00000000\n")) << "the last lights byte";
}

// The end names each failure again, with its line, and says why the exit code is not 0.
TEST_F(BenchRunner, TheEndRepeatsEachFailureAndGivesTheExitCode) {
    using Ending = bench::Runner::Ending;
    EXPECT_EQ(runner.ending(Ending::Quit),
              std::vector<std::string>{"quit: exit code 0, nothing failed"});
    // The turn passes the parser, which knows no plane, because 0x94F0 is an input of the 737. It
    // is refused only when it runs with the 747 loaded.
    scenario("aircraft 747\n"
             "expect 0x9402.0 1 within 0.5\n"
             "turn 0x94F0 1\n" // the 747 reads no inputs
             "expect client within 1\n");
    runToTheEnd();
    EXPECT_TRUE(printed("line 3: turn 0x94F0 1: FAILED: 0x94F0: Velmora reads no input there in "
                        "747 mode"))
        << host.output();
    const std::string expectFailed =
        "  line 2: expect 0x9402.0 1 within 0.5: FAILED after 0.5 s: saw the byte 0x00";
    const std::string turnFailed =
        "  line 3: turn 0x94F0 1: FAILED: 0x94F0: Velmora reads no input there in 747 mode";
    // The number in brackets counts the expectations that ran, held or not; the failures are the
    // first expectation and the turn.
    EXPECT_EQ(runner.ending(Ending::ScenarioDone),
              (std::vector<std::string>{
                  "scenario: FAILED, 2 failures (2 expectations), exit code 1:", expectFailed,
                  turnFailed}));
    EXPECT_EQ(runner.ending(Ending::ScenarioCut),
              (std::vector<std::string>{
                  "scenario: FAILED, it was ended before its last step, exit code 1; 2 failures:",
                  expectFailed, turnFailed}));
    EXPECT_EQ(runner.ending(Ending::Quit),
              (std::vector<std::string>{"quit: exit code 1, because of 2 failures:", expectFailed,
                                        turnFailed}));
    // The exit code is 1 for any number of failures, not their count. A scenario that was cut
    // short gives 1 even with none.
    EXPECT_EQ(bench::Runner::exitCode(Ending::Quit, 2), 1);
    EXPECT_EQ(bench::Runner::exitCode(Ending::ScenarioDone, 0), 0);
    EXPECT_EQ(bench::Runner::exitCode(Ending::ScenarioCut, 0), 1);
}

// A client that exchanges but never reads the block (Velmora in the other plane's mode) is
// named once, 10 s after its first exchange, while the aircraft is loaded and ready.
TEST_F(BenchRunner, AClientThatReadsNothingOfTheBlockIsNamedOnce) {
    const std::string notice = "a client exchanges with FSUIPC but has read nothing of the block "
                               "for 10 s, though the 737 is loaded and ready: is it Velmora in "
                               "747 mode? (Velmora.ini: Plane = 737 for the 737)";
    struct Case {
        const char* what;
        bool readsBlock;
        bool ready;
        bool named;
    };
    const Case cases[] = {
        {"reads nothing of the block", false, true, true},
        {"reads the block", true, true, false},
        {"the aircraft not ready: Velmora reads nothing then either", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A host and runner of its own for each case, because the notice comes once per runner and
        // the counters must start at 0.
        FakeHost fresh;
        bench::Runner bench(fresh);
        bench.start(0);
        fresh.readsBlock = c.readsBlock;
        std::vector<bench::Step> steps;
        std::vector<std::string> errors;
        ASSERT_TRUE(bench::parseScenario(c.ready ? "aircraft 737\n" : "aircraft 737\nready 0\n",
                                         steps, errors));
        bench.add(steps);
        auto count = [&] {
            std::size_t n = 0;
            for (const std::string& line : fresh.lines) {
                n += line.find(notice) != std::string::npos ? 1 : 0;
            }
            return n;
        };
        std::uint64_t at = 0;
        // The first exchange is the pass after tick 0, and the last tick here is at 9960, so 10 s
        // have not yet gone by.
        for (; at < 9980; at += TICK_MS) {
            bench.tick(at);
            fresh.pass();
        }
        EXPECT_EQ(count(), 0u) << "not before 10 s";
        // Going on to 60 s would show a notice that repeats every 10 s as a count above 1.
        for (; at < 60000; at += TICK_MS) {
            bench.tick(at);
            fresh.pass();
        }
        EXPECT_EQ(count(), c.named ? 1u : 0u) << fresh.output();
    }
}

} // namespace
