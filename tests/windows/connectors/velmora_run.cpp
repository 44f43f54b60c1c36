#include "velmora_run.h"

#include <cstdio>
#include <cstring>

namespace e2e {

namespace {

// The system's window class for dialog boxes, message boxes included, so the caption is needed as
// well to pick out the notice.
constexpr const char* NOTICE_CLASS = "#32770";
constexpr const char* NOTICE_CAPTION = "NOTICE!";

} // namespace

bool VelmoraRun::start(const std::string& settings) {
    return program_.start(settings);
}

HWND VelmoraRun::waitMainWindow(std::uint32_t waitMs) {
    // Finding the window is not enough: the log must also hold its start-up lines, beginning with
    // the two checked here. On a timeout the result is nullptr, but a window already found stays
    // in mainWindow_, so a failure message can still print lines().
    const bool shown = winetest::waitUntil(
        [&] {
            // A wait of 0 keeps the timeout in the outer loop alone. Once found, the handle is
            // kept and later polls only reread the log.
            if (mainWindow_ == nullptr) {
                mainWindow_ =
                    winetest::findWindow(winetest::MAIN_WINDOW_CLASS, nullptr, processId(), 0);
            }
            const std::vector<std::string> now = lines();
            return mainWindow_ != nullptr && now.size() >= START_UP_LINES && now[0] == LINE_INIT &&
                   now[1] == LINE_LOADING;
        },
        waitMs, 10);
    return shown ? mainWindow_ : nullptr;
}

// Returns the notice's text only if it was found and then went away; "" stands for either failure.
// waitMs applies to each of the two waits, so the call can take about twice that long.
std::string VelmoraRun::closeNotice(std::uint32_t waitMs) {
    HWND notice = winetest::findWindow(NOTICE_CLASS, NOTICE_CAPTION, processId(), waitMs);
    if (notice == nullptr) {
        return "";
    }
    // The text has to be read before OK is posted, since it goes with the window.
    const std::string text = winetest::messageBoxText(notice);
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    const bool gone = winetest::waitUntil([&] { return IsWindow(notice) == FALSE; }, waitMs, 10);
    return gone ? text : "";
}

// Empty until waitMainWindow() has found the window, which looks the same as an empty log.
std::vector<std::string> VelmoraRun::lines() const {
    if (mainWindow_ == nullptr) {
        return {};
    }
    return winetest::splitLines(winetest::textOf(GetDlgItem(mainWindow_, winetest::ID_LOG)));
}

std::string VelmoraRun::statusBar() const {
    return mainWindow_ == nullptr
               ? ""
               : winetest::textOf(GetDlgItem(mainWindow_, winetest::ID_STATUS_BAR));
}

// Returns the line at the zero-based index as soon as it exists, whatever it says, or "" on a
// timeout. START_UP_LINES as the index therefore means the first line after the start-up ones.
std::string VelmoraRun::waitLine(std::size_t index, std::uint32_t waitMs) const {
    std::string line;
    winetest::waitUntil(
        [&] {
            const std::vector<std::string> now = lines();
            if (now.size() <= index) {
                return false;
            }
            line = now[index];
            return true;
        },
        waitMs, 10);
    return line;
}

// True means only that WM_CLOSE was queued; whether the program ends has to be checked with
// waitExit().
bool VelmoraRun::close() const {
    return mainWindow_ != nullptr && PostMessageA(mainWindow_, WM_CLOSE, 0, 0) != FALSE;
}

std::string describe(const std::vector<std::string>& lines) {
    std::string text = "log:\n";
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

} // namespace e2e

namespace e2e {

// A type other than F64 is written as a 32-bit integer, so a new FieldType needs a branch of its
// own here.
bool setField(winetest::Sim& sim, const Field& field) {
    if (field.type == FieldType::F64) {
        return sim.setF64(field.area, field.offset, field.value);
    }
    return sim.setS32(field.area, field.offset, static_cast<std::int32_t>(field.value));
}

// Waits until the FSUIPC window is gone for Vanish, or there for the other modes. Without the
// wait, a program started next could still meet the previous state.
bool setFsuipcModeAndWait(winetest::Sim& sim, sim::FsuipcMode mode, std::uint32_t waitMs) {
    const bool present = mode != sim::FsuipcMode::Vanish;
    return sim.setFsuipcMode(mode) && winetest::waitUntil(
                                          [&] {
                                              return (FindWindowExA(nullptr, nullptr, "UIPCMAIN",
                                                                    nullptr) != nullptr) == present;
                                          },
                                          waitMs);
}

namespace {

// The offset's value, or ~0 when the read failed (no expected value is that).
std::uint32_t readOffset(winetest::Sim& sim, const Published& row) {
    std::uint8_t bytes[4] = {};
    if (row.size > sizeof bytes || !sim.readOffsets(row.offset, bytes, row.size)) {
        return ~0u;
    }
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < row.size; ++i) {
        // Lowest byte first and without sign extension: a two-byte offset holding -2 has the bytes
        // FE FF and gives 0xFFFE, so expected values are written unsigned.
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

} // namespace

std::uint32_t waitOffset(winetest::Sim& sim, const Published& row, std::uint32_t waitMs) {
    return waitOffsets(sim, &row, 1, waitMs)[0];
}

// Succeeds only when one poll finds the whole set of rows matching. The returned values come from
// the last poll, in the order of the rows.
std::vector<std::uint32_t> waitOffsets(winetest::Sim& sim, const Published* rows, std::size_t count,
                                       std::uint32_t waitMs) {
    std::vector<std::uint32_t> values(count, ~0u);
    winetest::waitUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < count; ++i) {
                // Read before the comparison, so that rows after a mismatch are still refreshed
                // and reported.
                values[i] = readOffset(sim, rows[i]);
                all = all && values[i] == rows[i].expected;
            }
            return all;
        },
        waitMs);
    return values;
}

// Gives the commands from number `first` on, counted since the log began, as short texts. A
// `first` at or beyond the count gives an empty list.
std::vector<std::string> commandsFrom(const winetest::Sim& sim, std::size_t first) {
    std::vector<std::string> texts;
    const sim::SimState* state = sim.state();
    if (state == nullptr) {
        return texts;
    }
    // Entry n sits at [n % COMMAND_LOG_SIZE]; only the latest COMMAND_LOG_SIZE are kept.
    const std::size_t count = sim::loadCounter(state->commandCount);
    // The size test comes first because the subtraction is unsigned. Were the ring 8 long, with 10
    // commands counted and first = 0, the list would start with "2 commands lost from the ring"
    // and go on from command 2, so a comparison fails visibly.
    if (count > sim::COMMAND_LOG_SIZE && first < count - sim::COMMAND_LOG_SIZE) {
        std::string lost = std::to_string(count - sim::COMMAND_LOG_SIZE - first);
        lost += " commands lost from the ring";
        texts.push_back(lost);
        first = count - sim::COMMAND_LOG_SIZE;
    }
    for (std::size_t n = first; n < count; ++n) {
        const sim::SimCommand& c = state->commands[n % sim::COMMAND_LOG_SIZE];
        switch (c.kind) {
        case sim::COMMAND_737_POSTED:
            texts.push_back("posted " + std::to_string(c.command) + " " + std::to_string(c.value1));
            break;
        case sim::COMMAND_744_COPYDATA:
            texts.push_back("copydata " + std::to_string(c.command) + " " +
                            std::to_string(c.value1) + " " + std::to_string(c.value2));
            break;
        default:
            texts.push_back("other copydata " + std::to_string(c.command) + " " +
                            std::to_string(c.value1));
            break;
        }
    }
    return texts;
}

// Waits for a total: first = 3 and count = 1 wait for the fourth command. The result of the wait
// is dropped, because the list shows what is absent, and also any extra command that has arrived
// by then.
std::vector<std::string> waitCommandsFrom(const winetest::Sim& sim, std::size_t first,
                                          std::size_t count, std::uint32_t waitMs) {
    sim.waitCommands(static_cast<std::uint32_t>(first + count), waitMs);
    return commandsFrom(sim, first);
}

// Copies from entry 0, so the log must be fresh or just cleared, and count must stay below
// EXCHANGE_LOG_SIZE. A timeout or a ring too far on gives an empty list; a count of 0 does too,
// without waiting.
std::vector<sim::SimExchange> firstExchanges(const winetest::Sim& sim, std::uint32_t count,
                                             std::uint32_t waitMs) {
    if (!winetest::waitUntil([&] { return sim.ipcMessages() >= count; }, waitMs, 1)) {
        return {};
    }
    std::vector<sim::SimExchange> entries(sim.state()->exchangeLog,
                                          sim.state()->exchangeLog + count);
    // Entry n is overwritten by message n + EXCHANGE_LOG_SIZE, which is stored before it is
    // counted: with the count still below the ring's size minus one, the copies are intact.
    if (sim.ipcMessages() + 1 >= sim::EXCHANGE_LOG_SIZE) {
        return {};
    }
    return entries;
}

// ---- what the planes' tests do alike -----------------------------------------------------

void startVelmora(VelmoraRun& velmora, const Plane& plane) {
    ASSERT_TRUE(velmora.start(plane.settings));
    // A failed closeNotice() returns "", which differs from the expected text and stops the start
    // here.
    if (plane.notice != nullptr) {
        ASSERT_EQ(velmora.closeNotice(), plane.notice);
    }
}

void expectFirstReportAndCleanExit(const Plane& plane, const char* line,
                                   const std::string& caseName) {
    VelmoraRun velmora;
    ASSERT_NO_FATAL_FAILURE(startVelmora(velmora, plane));
    ASSERT_NE(velmora.waitMainWindow(), nullptr) << describe(velmora.lines());
    EXPECT_EQ(velmora.waitLine(START_UP_LINES), line) << describe(velmora.lines());
    EXPECT_EQ(velmora.statusBar(), line);
    // Connected, or waiting for the next attempt: closing ends the program either way.
    closeAndExpectCleanExit(velmora, std::string(plane.name) + ", " + caseName);
}

void closeAndExpectCleanExit(VelmoraRun& velmora, const std::string& what) {
    const std::uint64_t closed = tickMs();
    ASSERT_TRUE(velmora.close());
    // A value other than 0, so the check below cannot pass on a code that was never filled in.
    std::uint32_t exitCode = 99;
    EXPECT_TRUE(velmora.waitExit(10000, &exitCode)) << "still running 10 s after WM_CLOSE";
    const std::uint64_t took = tickMs() - closed;
    EXPECT_EQ(exitCode, 0u);
    std::printf("[ timing ] %s: ended %llu ms after WM_CLOSE\n", what.c_str(),
                static_cast<unsigned long long>(took));
}

// lineIndex must be the index the next log line will get; a smaller one would return an older line
// at once.
void loseFsuipc(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane,
                std::size_t lineIndex) {
    const std::uint64_t lost = tickMs();
    ASSERT_TRUE(sim.setFsuipcMode(sim::FsuipcMode::Vanish));
    ASSERT_EQ(velmora.waitLine(lineIndex), LINE_FSUIPC_NOT_OK) << describe(velmora.lines());
    std::printf("[ timing ] %s: FSUIPC NOT OK shown %llu ms after FSUIPC vanished\n", plane.name,
                static_cast<unsigned long long>(tickMs() - lost));
    EXPECT_EQ(velmora.statusBar(), LINE_FSUIPC_NOT_OK);
}

void restartFsuipc(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane,
                   std::uint32_t forgottenBytes, std::size_t lineIndex,
                   std::vector<sim::SimExchange>& caught) {
    // Clearing must come before Serve, or it could wipe what the reconnected program has just
    // written. With 0x20 bytes it covers 0x9402 to 0x9421; the command offset 0x9400 lies below
    // and keeps its value.
    const std::vector<std::uint8_t> zeros(forgottenBytes, 0);
    ASSERT_TRUE(sim.writeOffsets(0x9402, zeros.data(), forgottenBytes));
    ASSERT_TRUE(sim.clearLogs());

    const std::uint64_t back = tickMs();
    ASSERT_TRUE(sim.setFsuipcMode(sim::FsuipcMode::Serve));
    // The handshake and the first passes after the reconnect.
    caught = firstExchanges(sim, 4);
    ASSERT_EQ(velmora.waitLine(lineIndex), LINE_INTERFACE_OK) << describe(velmora.lines());
    std::printf("[ timing ] %s: INTERFACE OK again %llu ms after FSUIPC came back\n", plane.name,
                static_cast<unsigned long long>(tickMs() - back));
}

void restartSimulator(winetest::Sim& sim, VelmoraRun& velmora, const Plane& plane,
                      std::size_t lostLine) {
    const std::uint64_t stopped = tickMs();
    ASSERT_TRUE(sim.stop());
    ASSERT_EQ(velmora.waitLine(lostLine), LINE_FSUIPC_NOT_OK) << describe(velmora.lines());
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE((sim.*plane.openAircraft)(1));
    // Attempts made while the stand-in was down or still loading report what they missed;
    // the connect that finds it all is the last line.
    const bool back = winetest::waitUntil(
        [&] {
            const std::vector<std::string> now = velmora.lines();
            // Asks for at least one line after the lost one: with lostLine = 4 the log needs six
            // lines, so index 5 exists.
            return now.size() > lostLine + 1 && now.back() == LINE_INTERFACE_OK;
        },
        WAIT_MS, 10);
    ASSERT_TRUE(back) << describe(velmora.lines());
    std::printf("[ timing ] %s: INTERFACE OK again %llu ms after the simulator ended\n", plane.name,
                static_cast<unsigned long long>(tickMs() - stopped));
}

bool replaceSimWindow(winetest::Sim& sim) {
    // The old window goes first, and the new one is made only if that worked. The FSUIPC mode is
    // not touched.
    return sim.setSimWindow(false) && sim.setSimWindow(true);
}

void expectWholeMapThenNothing(const std::vector<sim::SimExchange>& log, std::uint32_t readsPerPass,
                               std::uint32_t wholeMapWrites) {
    ASSERT_FALSE(log.empty()) << "the first exchanges were not caught";
    std::vector<const sim::SimExchange*> passes;
    for (const sim::SimExchange& entry : log) {
        // The read count alone is not enough: in the 747 mode a pass makes one read, and so does
        // the write-back, which reads 0x9400 and then writes -1.
        if (entry.reads == readsPerPass && !isWriteBack(entry)) {
            passes.push_back(&entry);
        }
    }
    // Fatal, because the two entries are indexed below.
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[0]->writes, wholeMapWrites);
    EXPECT_EQ(passes[0]->reply, 1u);
    EXPECT_EQ(passes[1]->writes, 0u);
}

void expectCommandSteps(winetest::Sim& sim, std::span<const CommandStep> steps) {
    // Commands from one thread to one window arrive in order: a wrong one after a step that
    // should send nothing shows up ahead of the next step's.
    std::size_t seen = sim.commandCount();
    for (const CommandStep& step : steps) {
        SCOPED_TRACE(step.written);
        ASSERT_TRUE(sim.write<std::int16_t>(0x9400, step.written));
        if (step.received == nullptr) {
            // A few passes read it meanwhile.
            ASSERT_TRUE(sim.waitExchanges(sim.exchanges() + 3));
            EXPECT_EQ(sim.read<std::uint16_t>(0x9400), step.afterwards);
            EXPECT_EQ(sim.commandCount(), seen);
            continue;
        }
        EXPECT_EQ(waitOffset(sim, 0x9400, 2, step.afterwards), step.afterwards);
        EXPECT_EQ(waitCommandsFrom(sim, seen, 1), std::vector<std::string>{step.received});
        // Counted afresh, so the next step compares only commands that arrive after this point.
        seen = sim.commandCount();
    }
}

void ConnectedTest::connect(const Plane& plane, std::span<const Field> aircraft,
                            std::uint32_t startExchangeCount) {
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE((sim.*plane.openAircraft)(1));
    // The fields are set before the program starts, so its first pass already finds them.
    for (const Field& field : aircraft) {
        ASSERT_TRUE(setField(sim, field)) << std::hex << field.offset;
    }
    ASSERT_NO_FATAL_FAILURE(startVelmora(velmora, plane));
    // Taken before the waits for the window and its lines, because passes go on meanwhile and
    // could overwrite the first entries.
    startExchanges = firstExchanges(sim, startExchangeCount);
    ASSERT_NE(velmora.waitMainWindow(), nullptr) << describe(velmora.lines());
    ASSERT_EQ(velmora.waitLine(START_UP_LINES), LINE_INTERFACE_OK) << describe(velmora.lines());
}

} // namespace e2e
