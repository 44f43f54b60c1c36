#include "velmora_run.h"

#include <cstring>

namespace e2e {

namespace {

constexpr int ID_LOG = 0x800D;
constexpr int ID_STATUS_BAR = 0x800A;
constexpr const char* MAIN_WINDOW_CLASS = "VELMORA3";
constexpr const char* NOTICE_CLASS = "#32770";
constexpr const char* NOTICE_CAPTION = "NOTICE!";

// The text of a window of another process: WM_GETTEXT is marshalled across processes,
// GetWindowText would give only a caption.
std::string textOf(HWND window) {
    if (window == nullptr) {
        return "<no window>";
    }
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return "<no answer>";
    }
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied)) {
        return "<no answer>";
    }
    text.resize(copied);
    return text;
}

std::vector<std::string> splitLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<not ended by CR LF> " + log.substr(start));
            break;
        }
        lines.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The message of a message box: its static control that holds text (the icon has none).
std::string messageBoxText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (_stricmp(name, "Static") == 0) {
            const std::string text = textOf(child);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "";
}

} // namespace

bool VelmoraRun::start(const std::string& settings) {
    return !folder_.path().empty() && folder_.write("Velmora.ini", settings) &&
           process_.start(winetest::velmoraExe(), "", folder_.path());
}

HWND VelmoraRun::waitMainWindow(std::uint32_t waitMs) {
    const bool shown = winetest::waitUntil(
        [&] {
            if (mainWindow_ == nullptr) {
                mainWindow_ = winetest::findWindow(MAIN_WINDOW_CLASS, nullptr, process_.id(), 0);
            }
            const std::vector<std::string> now = lines();
            return mainWindow_ != nullptr && now.size() >= START_UP_LINES && now[0] == LINE_INIT &&
                   now[1] == LINE_LOADING;
        },
        waitMs, 10);
    return shown ? mainWindow_ : nullptr;
}

std::string VelmoraRun::closeNotice(std::uint32_t waitMs) {
    HWND notice = winetest::findWindow(NOTICE_CLASS, NOTICE_CAPTION, process_.id(), waitMs);
    if (notice == nullptr) {
        return "";
    }
    const std::string text = messageBoxText(notice);
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    const bool gone = winetest::waitUntil([&] { return IsWindow(notice) == FALSE; }, waitMs, 10);
    return gone ? text : "";
}

std::vector<std::string> VelmoraRun::lines() const {
    if (mainWindow_ == nullptr) {
        return {};
    }
    return splitLines(textOf(GetDlgItem(mainWindow_, ID_LOG)));
}

std::string VelmoraRun::statusBar() const {
    return mainWindow_ == nullptr ? "" : textOf(GetDlgItem(mainWindow_, ID_STATUS_BAR));
}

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

bool setField(winetest::Sim& sim, const Field& field) {
    if (field.type == FieldType::F64) {
        return sim.setF64(field.area, field.offset, field.value);
    }
    return sim.setS32(field.area, field.offset, static_cast<std::int32_t>(field.value));
}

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
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

} // namespace

std::uint32_t waitOffset(winetest::Sim& sim, const Published& row, std::uint32_t waitMs) {
    return waitOffsets(sim, &row, 1, waitMs)[0];
}

std::vector<std::uint32_t> waitOffsets(winetest::Sim& sim, const Published* rows, std::size_t count,
                                       std::uint32_t waitMs) {
    std::vector<std::uint32_t> values(count, ~0u);
    winetest::waitUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = readOffset(sim, rows[i]);
                all = all && values[i] == rows[i].expected;
            }
            return all;
        },
        waitMs);
    return values;
}

std::vector<std::string> commandsFrom(const winetest::Sim& sim, std::size_t first) {
    std::vector<std::string> texts;
    const sim::SimState* state = sim.state();
    if (state == nullptr) {
        return texts;
    }
    // Entry n sits at [n % COMMAND_LOG_SIZE]; only the latest COMMAND_LOG_SIZE are kept.
    const std::size_t count = sim::loadCounter(state->commandCount);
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

std::vector<std::string> waitCommandsFrom(const winetest::Sim& sim, std::size_t first,
                                          std::size_t count, std::uint32_t waitMs) {
    sim.waitCommands(static_cast<std::uint32_t>(first + count), waitMs);
    return commandsFrom(sim, first);
}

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

} // namespace e2e
