// The monitor window end to end: Velmora.exe under Wine against the stand-in, the monitor
// opened by its menu command, the aircraft and the hardware moved from outside, and the
// monitor's lines read back through its Copy button and the clipboard.
#include "app/monitor_window.h"
#include "app/resource.h"
#include "velmora_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using e2e::WAIT_MS;
using sim::AREA_737;

const e2e::Plane PLANE_737{"737", e2e::SETTINGS_737, nullptr, &winetest::Sim::openAircraft737};
const e2e::Plane PLANE_747{"747", e2e::SETTINGS_747,
                           "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!",
                           &winetest::Sim::openAircraft747};

class Monitor : public e2e::ConnectedTest {
  protected:
    // Connected, with the monitor opened by the View menu's command.
    void open(const e2e::Plane& plane) {
        ASSERT_NO_FATAL_FAILURE(connect(plane, {}, 0));
        HWND main = velmora.waitMainWindow();
        ASSERT_NE(main, nullptr);
        SendMessageA(main, WM_COMMAND, IDM_MONITOR, 0);
        monitor = winetest::findWindow(MONITOR_WINDOW_CLASS, nullptr, velmora.processId());
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(GetWindow(monitor, GW_OWNER), main);
        EXPECT_NE(GetWindowLongA(monitor, GWL_STYLE) & WS_THICKFRAME, 0); // resizable
        ASSERT_TRUE(winetest::waitUntil([&] { return status().rfind("INTERFACE OK |", 0) == 0; },
                                        WAIT_MS, 20))
            << status();
    }

    std::string status() const { return winetest::textOf(GetDlgItem(monitor, IDC_MONITOR_STATUS)); }
    LRESULT count(int list) const {
        return SendMessageA(GetDlgItem(monitor, list), LB_GETCOUNT, 0, 0);
    }

    // A button as a click would: toggles set to `on` first.
    void press(int id) const {
        SendMessageA(monitor, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(monitor, id)));
    }
    void toggle(int id, bool on) const {
        SendMessageA(GetDlgItem(monitor, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        press(id);
    }
    void find(const char* query) const {
        SendMessageA(GetDlgItem(monitor, IDC_MONITOR_FIND), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(query));
    }

    // What Copy puts on the clipboard, line by line.
    std::vector<std::string> copied() const {
        press(IDC_MONITOR_COPY);
        std::string text;
        if (OpenClipboard(nullptr)) {
            if (HANDLE data = GetClipboardData(CF_TEXT)) {
                if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
                    text = bytes;
                    GlobalUnlock(data);
                }
            }
            CloseClipboard();
        }
        return winetest::splitLines(text);
    }

    // Until a copied line holds every one of `parts`; that line, or "" when none came.
    std::string waitCopied(std::initializer_list<const char*> parts) const {
        std::string found;
        winetest::waitUntil(
            [&] {
                for (const std::string& line : copied()) {
                    bool all = true;
                    for (const char* part : parts)
                        all = all && line.find(part) != std::string::npos;
                    if (all) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            WAIT_MS, 50);
        return found;
    }

    HWND monitor = nullptr;
};

std::string describe(const std::vector<std::string>& lines) {
    return e2e::describe(lines);
}

TEST_F(Monitor, ShowsEachChangeAndCommandInTheReferencesWords) {
    ASSERT_NO_FATAL_FAILURE(open(PLANE_737));

    // A light, three displays (blank, all eights, negative), a value.
    ASSERT_TRUE(sim.setS32(AREA_737, 0x034, 1));
    ASSERT_TRUE(sim.setS32(AREA_737, 0x1C8, 10));
    for (std::uint32_t field = 0x0A4; field <= 0x0B4; field += 4)
        ASSERT_TRUE(sim.setS32(AREA_737, field, 8));
    ASSERT_TRUE(sim.setS32(AREA_737, 0x4E0, 5));
    ASSERT_EQ(e2e::waitOffset(sim, 0x9448, 2, 5), 5u);
    ASSERT_TRUE(sim.setS32(AREA_737, 0x4D8, 11));
    ASSERT_TRUE(sim.setF64(AREA_737, 0x008, 250.5));
    // A command and two detents of a step encoder.
    const std::size_t first = sim.commandCount();
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1001));
    ASSERT_EQ(e2e::waitCommandsFrom(sim, first, 1).size(), 1u);
    ASSERT_TRUE(sim.write<std::uint8_t>(0x9491, 2));
    ASSERT_EQ(e2e::waitCommandsFrom(sim, first, 3).size(), 3u);

    struct Expected {
        std::initializer_list<const char*> parts;
    };
    const Expected expected[] = {
        {{"  0x9402  lights  bit 3 on (SDK+0x034)"}},
        {{"  0x9436  display  0 -> blank (65535)  from SDK+0x1C0..SDK+0x1C8"}},
        {{"  0x9432  display  ", " -> all eights (65534)  from SDK+0x0A4..SDK+0x0B4"}},
        {{"  0x9448  display  5 -> -5 (negative, 0xFFFB)  from SDK+0x4DC..SDK+0x4E0"}},
        {{"  0x9480  value  0 -> 250 S16: the F64 field, truncated toward zero (field 0 -> "
          "250.5)  from SDK+0x008"}},
        {{"  0x9491  input  step encoder counter 0 -> 2"}},
        {{"  command 1001 value 0 from 0x9400 (1001 written), posted, delivered"}},
        {{"  command 752 value 0 from 0x9491 (step encoder at 2), posted, delivered"}},
    };
    for (const Expected& line : expected)
        EXPECT_NE(waitCopied(line.parts), "") << *line.parts.begin() << "\n" << describe(copied());

    // Each line starts with the local time to the millisecond.
    const std::string light = waitCopied({"bit 3 on"});
    ASSERT_GE(light.size(), 12u);
    EXPECT_EQ(light[2], ':');
    EXPECT_EQ(light[5], ':');
    EXPECT_EQ(light[8], '.');

    // The filter: an offset, an SDK position inside a display's fields, any text.
    struct FilterCase {
        const char* query;
        const char* every; // what each line of both lists holds
        LRESULT changes, commands;
    };
    const FilterCase filters[] = {
        {"0x9402", "0x9402", 1, 0},
        {"SDK+0x1C4", "0x9436", 1, 0},
        {"0x9491", "0x9491", 1, 2},
        {"all eights", "all eights", 1, 0},
    };
    for (const FilterCase& c : filters) {
        find(c.query);
        EXPECT_EQ(count(IDC_MONITOR_CHANGES), c.changes) << c.query;
        EXPECT_EQ(count(IDC_MONITOR_COMMANDS), c.commands) << c.query;
        const std::vector<std::string> lines = copied();
        for (const std::string& line : lines) {
            if (line.rfind("Velmora monitor", 0) == 0 || line == "Changes:" || line == "Commands:")
                continue;
            EXPECT_NE(line.find(c.every), std::string::npos) << c.query << ": " << line;
        }
    }
    find("");
    EXPECT_GE(count(IDC_MONITOR_CHANGES), 6);

    // Copy with lines selected copies only those.
    SendMessageA(GetDlgItem(monitor, IDC_MONITOR_COMMANDS), LB_SETSEL, TRUE, 0);
    const std::vector<std::string> selected = copied();
    ASSERT_EQ(selected.size(), 1u) << describe(selected);
    EXPECT_NE(selected[0].find("command 752"), std::string::npos) << selected[0];
    SendMessageA(GetDlgItem(monitor, IDC_MONITOR_COMMANDS), LB_SETSEL, FALSE, -1);
}

TEST_F(Monitor, PauseHoldsTheListsClearEmptiesThemLearnListsEachBitOnce) {
    ASSERT_NO_FATAL_FAILURE(open(PLANE_737));
    ASSERT_TRUE(sim.setS32(AREA_737, 0x018, 1));
    ASSERT_NE(waitCopied({"0x9402  lights  bit 0 on (SDK+0x018)"}), "");

    // Paused: the change waits in the feed, the lists stay as they are.
    toggle(IDC_MONITOR_PAUSE, true);
    const LRESULT before = count(IDC_MONITOR_CHANGES);
    ASSERT_TRUE(sim.setS32(AREA_737, 0x018, 0));
    ASSERT_TRUE(winetest::waitUntil(
        [&] { return status().find("PAUSED, 1 waiting") != std::string::npos; }, WAIT_MS, 20))
        << status();
    EXPECT_EQ(count(IDC_MONITOR_CHANGES), before);
    // Going on, nothing was lost.
    toggle(IDC_MONITOR_PAUSE, false);
    EXPECT_NE(waitCopied({"0x9402  lights  bit 0 off (SDK+0x018)"}), "");
    EXPECT_EQ(count(IDC_MONITOR_CHANGES), before + 1);

    press(IDC_MONITOR_CLEAR);
    EXPECT_EQ(count(IDC_MONITOR_CHANGES), 0);
    EXPECT_EQ(count(IDC_MONITOR_COMMANDS), 0);

    // Learn: the light clicked three times and a display, each once, in order.
    toggle(IDC_MONITOR_LEARN, true);
    for (int value : {1, 0, 1}) {
        ASSERT_TRUE(sim.setS32(AREA_737, 0x018, value));
        ASSERT_EQ(e2e::waitOffset(sim, 0x9402, 1, static_cast<std::uint32_t>(value)),
                  static_cast<std::uint32_t>(value));
    }
    ASSERT_TRUE(sim.setS32(AREA_737, 0x1C8, 7));
    EXPECT_NE(waitCopied({"0x9436 (SDK+0x1C0..SDK+0x1C8): first 0, last 7, 1 change"}), "")
        << describe(copied());
    EXPECT_NE(waitCopied({"0x9402 bit 0 (SDK+0x018): first off, last on, 3 changes"}), "")
        << describe(copied());
    EXPECT_EQ(count(IDC_MONITOR_CHANGES), 2);

    // Closed with its close box; the main window goes on.
    SendMessageA(monitor, WM_CLOSE, 0, 0);
    EXPECT_TRUE(winetest::waitWindowGone(MONITOR_WINDOW_CLASS, nullptr, velmora.processId()));
    EXPECT_TRUE(velmora.running());
}

TEST_F(Monitor, In747ModeCommandsGoAsCopyData) {
    ASSERT_NO_FATAL_FAILURE(open(PLANE_747));
    ASSERT_TRUE(sim.setS32(sim::AREA_744, 0x0FC, 1));
    EXPECT_NE(waitCopied({"0x9402  lights  bit 3 on (SDK744+0x0FC)"}), "") << describe(copied());
    const std::size_t first = sim.commandCount();
    ASSERT_TRUE(sim.write<std::int16_t>(0x9400, 1001));
    ASSERT_EQ(e2e::waitCommandsFrom(sim, first, 1).size(), 1u);
    EXPECT_NE(waitCopied({"command 1001 values 0, 0 from 0x9400 (1001 written), sent as "
                          "WM_COPYDATA, delivered"}),
              "")
        << describe(copied());
}

} // namespace
