// Velmora.exe end to end under Wine: each test starts the program in a fresh folder with
// its own settings file, finds its windows and reads them from outside the process, the
// way a user (or a screen reader) sees them.
#include "app/log_file.h"
#include "app/status_lines.h"
#include "app_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace apptest;
using winetest::childrenOf;
using winetest::classOf;
using winetest::messageBoxText;

constexpr int ID_EXIT_BUTTON = 0x800B;

LONG styleOf(HWND window) {
    return GetWindowLongA(window, GWL_STYLE);
}
LONG extendedStyleOf(HWND window) {
    return GetWindowLongA(window, GWL_EXSTYLE);
}

// Position and size of a child in its parent's client area.
RECT placeInParent(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Whether a message box shows an icon. (Which one cannot be told from another process:
// icon handles are the process's own.)
bool showsAnIcon(HWND box) {
    for (HWND child : childrenOf(box)) {
        if ((styleOf(child) & SS_TYPEMASK) != SS_ICON) continue;
        DWORD_PTR icon = 0;
        SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon);
        if (icon != 0) return true;
    }
    return false;
}

// Real key strokes, to the foreground window, as a user types them: the accelerators and
// the dialog keys look at the keyboard state, which posted messages do not set.
void bringToFront(HWND window) {
    waitFor([&] {
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    });
}
void typeKeys(std::initializer_list<WORD> held, WORD key) {
    std::vector<INPUT> inputs;
    auto press = [&](WORD virtualKey, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD k : held)
        press(k, false);
    press(key, false);
    press(key, true);
    for (auto k = std::rbegin(held); k != std::rend(held); ++k)
        press(*k, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
// Alt with a character: the character's key, with Shift when the layout needs it.
void typeAltCharacter(char character) {
    const SHORT keyScan = VkKeyScanA(character);
    if (keyScan & 0x100) {
        typeKeys({VK_MENU, VK_SHIFT}, LOBYTE(keyScan));
    } else {
        typeKeys({VK_MENU}, LOBYTE(keyScan));
    }
}

// ---- the main window ------------------------------------------------------------------

TEST(MainWindow, HasTheClassTitleStylePlaceAndStartUpLines) {
    Velmora velmora(SETTINGS_737);
    ASSERT_TRUE(velmora.isStarted());
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr) << "no VELMORA3 window with the start-up lines";

    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Velmora4 for P3Dv4");
    // The system adds WS_CLIPSIBLINGS and, for a caption, WS_EX_WINDOWEDGE.
    EXPECT_EQ(styleOf(window) & ~(WS_CLIPSIBLINGS), static_cast<LONG>(0x00CA0000 | WS_VISIBLE));
    EXPECT_EQ(extendedStyleOf(window) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_FALSE(IsIconic(window));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right - rect.left, 532);
    EXPECT_EQ(rect.bottom - rect.top, 320);
    EXPECT_NE(GetMenu(window), nullptr);
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetClassLongPtrA(window, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));

    std::string log, bar;
    velmora.readBoth(log, bar);
    const std::vector<std::string> lines = winetest::splitLines(log);
    ASSERT_GE(lines.size(), 2u) << log;
    EXPECT_EQ(lines[0], "Status : INIT...");
    EXPECT_EQ(lines[1], "Status : LOADING");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_TRUE(isConnectorLine(lines[i])) << lines[i];
    }
    EXPECT_EQ(bar, lines.back());
}

TEST(MainWindow, HasTheThreeControlsInOrder) {
    Velmora velmora(SETTINGS_737);
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr);

    struct Control {
        const char* windowClass;
        int id;
        LONG extendedStyle;
        LONG style;
        int x, y, width, height; // -1: placed by the control itself
        const char* text;        // null: not checked
        LONG droppedBySystem;    // style bits the control takes off its window itself
    };
    // clang-format off
    const Control expected[] = {
        {"Button",             0x800B, 0x00020000, 0x50000000, 396, 210,  75,  26, "Exit!", 0},
        {"msctls_statusbar32", 0x800A, 0x00000000, 0x50000100,  -1,  -1,  -1,  -1, nullptr, 0},
        // An EDIT control without a client edge draws its border itself and takes
        // WS_BORDER off its style.
        {"Edit",               0x800D, 0x00020000, 0x58A00044,  11,  36, 342, 210, nullptr, WS_BORDER},
    };
    // clang-format on
    const std::vector<HWND> children = childrenOf(window);
    ASSERT_EQ(children.size(), std::size(expected));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Control& c = expected[i];
        HWND child = children[i];
        SCOPED_TRACE(c.windowClass);
        EXPECT_STRCASEEQ(classOf(child).c_str(), c.windowClass);
        EXPECT_EQ(GetDlgCtrlID(child), c.id);
        EXPECT_EQ(extendedStyleOf(child), c.extendedStyle);
        EXPECT_EQ(styleOf(child), c.style & ~c.droppedBySystem);
        if (c.x >= 0) {
            const RECT place = placeInParent(child);
            EXPECT_EQ(place.left, c.x);
            EXPECT_EQ(place.top, c.y);
            EXPECT_EQ(place.right - place.left, c.width);
            EXPECT_EQ(place.bottom - place.top, c.height);
        }
        if (c.text != nullptr) {
            EXPECT_EQ(textOf(child), c.text);
        }
    }
    // The status bar lies along the bottom of the client area, across all of it.
    RECT client;
    GetClientRect(window, &client);
    const RECT bar = placeInParent(children[1]);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_GT(bar.bottom - bar.top, 10);
}

TEST(MainWindow, TurnsEachConnectorMessageIntoOneLine) {
    Velmora velmora(SETTINGS_737);
    ASSERT_NE(velmora.waitForMainWindow(), nullptr);

    struct Case {
        UINT message;
        WPARAM first;
        const char* line; // null: the message adds no line
    };
    const Case cases[] = {
        {WM_INTERFACE_NOT_OK, 0x801E, "Status : FSUIPC NOT OK"},
        {WM_INTERFACE_NOT_OK, 0x801F, "Status : IFLY SDK NOT OK"},
        {WM_INTERFACE_NOT_OK, 0x8020, "Status : IFLY CDU SDK NOT OK"},
        {WM_INTERFACE_NOT_OK, 0x8021, "Status : IFLY NOT OK"},
        {WM_INTERFACE_NOT_OK, 0x18020, "Status : IFLY CDU SDK NOT OK"},
        {WM_INTERFACE_NOT_OK, 0x8014, "Status : INTERFACE NOT OK"},
        {WM_INTERFACE_NOT_OK, 0, "Status : INTERFACE NOT OK"},
        {WM_INTERFACE_OK, 0x8014, "Status : INTERFACE OK"},
        {WM_CONNECTOR_EXIT, 0, "Status : connector737 THREAD EXIT"},
        {CONNECTOR_RUN, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : "no line");
        const std::size_t before = winetest::splitLines(velmora.log()).size();
        EXPECT_EQ(velmora.send(c.message, c.first), 0);
        std::string log, bar;
        velmora.readBoth(log, bar);
        const std::vector<std::string> lines = winetest::splitLines(log);
        ASSERT_GE(lines.size(), before);
        // Ours is among the new lines; any other new line is one the connector sent.
        std::size_t ours = 0;
        for (std::size_t i = before; i < lines.size(); ++i) {
            if (c.line != nullptr && lines[i] == c.line) {
                ++ours;
            } else {
                EXPECT_TRUE(isConnectorLine(lines[i])) << lines[i];
            }
        }
        if (c.line != nullptr) {
            EXPECT_GE(ours, 1u);
        } else {
            EXPECT_EQ(lines.size(), before) << "0x8016 is not a message of the window";
        }
        EXPECT_EQ(bar, lines.back()) << "the status bar shows the newest line";
    }
}

TEST(MainWindow, LogKeepsShowingNewLinesUnderItsBound) {
    Velmora velmora(SETTINGS_737);
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    // Minimised, the window paints nothing, which makes a thousand lines quick. Neither
    // message restores it.
    PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return IsIconic(window) != 0; }));

    // Well past what an EDIT control takes by default (30,000 characters under Wine): 35
    // characters a line.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(velmora.send(WM_CONNECTOR_EXIT, 0), 0);
    EXPECT_GT(velmora.log().size(), LOG_BOUND - 100) << "the log should have filled up";

    struct Case {
        WPARAM status;
        const char* line;
    };
    const Case cases[] = {
        {0x801E, "Status : FSUIPC NOT OK"},       {0x801F, "Status : IFLY SDK NOT OK"},
        {0x8020, "Status : IFLY CDU SDK NOT OK"}, {0x8021, "Status : IFLY NOT OK"},
        {0x8014, "Status : INTERFACE NOT OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(velmora.send(WM_INTERFACE_NOT_OK, c.status), 0);
        std::string log, bar;
        velmora.readBoth(log, bar);
        EXPECT_LE(log.size(), LOG_BOUND);
        const std::vector<std::string> shown = winetest::splitLines(log);
        ASSERT_GE(shown.size(), 2u);
        // The newest line is the last one (or the one before, when a connector line came
        // right after it), and the bar shows the last.
        const bool newestLast = shown.back() == c.line || shown[shown.size() - 2] == c.line;
        EXPECT_TRUE(newestLast) << shown.back();
        EXPECT_EQ(bar, shown.back());
        // Only whole lines went: the oldest left is a whole status line.
        EXPECT_TRUE(isConnectorLine(shown.front())) << "[" << shown.front() << "]";
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    }
    EXPECT_TRUE(IsIconic(window)) << "a report does not restore the window";
}

// ---- the show state -------------------------------------------------------------------

TEST(ShowState, NormalModeLeavesAUserMinimisedWindowMinimised) {
    Velmora velmora(SETTINGS_737);
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(IsIconic(window));
    PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return IsIconic(window) != 0; }));
    velmora.send(WM_INTERFACE_OK, WM_INTERFACE_OK);
    EXPECT_TRUE(IsIconic(window));
    velmora.send(WM_INTERFACE_NOT_OK, 0x801E);
    EXPECT_TRUE(IsIconic(window));
}

TEST(ShowState, MinimisedModeMinimisesAgainOnEachGoodConnection) {
    Velmora velmora("[Screen]\nMinimize=1\n");
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_NE(styleOf(window) & WS_MINIMIZE, 0);

    // Restored by the user, minimised again by the next good connection.
    PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsIconic(window); }));
    velmora.send(WM_INTERFACE_OK, WM_INTERFACE_OK);
    EXPECT_TRUE(IsIconic(window));
    // A failing connection shows the window but does not restore it.
    velmora.send(WM_INTERFACE_NOT_OK, 0x801E);
    EXPECT_TRUE(IsIconic(window));
    PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsIconic(window); }));
    velmora.send(WM_INTERFACE_NOT_OK, 0x801E);
    EXPECT_FALSE(IsIconic(window));
}

TEST(ShowState, OnlyMinimizeOneSelectsTheMinimisedMode) {
    struct Case {
        const char* settings;
        bool minimised;
    };
    const Case cases[] = {
        {"[Screen]\nMinimize=2\n", false},
        {"[screen]\nminimize=0x1 ; hexadecimal\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Velmora velmora(c.settings);
        HWND window = velmora.waitForMainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(IsIconic(window) != 0, c.minimised);
    }
}

// ---- the About box --------------------------------------------------------------------

// Ways to open the box, and ways to close it.
void openByCommand(HWND window, const Velmora&) {
    PostMessageA(window, WM_COMMAND, 104, 0);
}
void openByAltSlash(HWND window, const Velmora&) {
    bringToFront(window);
    typeAltCharacter('/');
}
void openByAltQuestionMark(HWND window, const Velmora&) {
    bringToFront(window);
    typeAltCharacter('?');
}
void closeByOk(HWND box) {
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}
void closeByEnter(HWND box) {
    bringToFront(box);
    typeKeys({}, VK_RETURN);
}
void closeByEscape(HWND box) {
    bringToFront(box);
    typeKeys({}, VK_ESCAPE);
}
void closeByCloseBox(HWND box) {
    PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST(AboutBox, ShowsItsTextsAndIconAndClosesEachWay) {
    Velmora velmora(SETTINGS_737);
    HWND window = velmora.waitForMainWindow();
    ASSERT_NE(window, nullptr);

    struct Case {
        const char* name;
        void (*open)(HWND, const Velmora&);
        void (*close)(HWND);
    };
    const Case cases[] = {
        {"Help / About, then OK", openByCommand, closeByOk},
        {"Alt and '/', then Escape", openByAltSlash, closeByEscape},
        {"Alt and '?', then Enter", openByAltQuestionMark, closeByEnter},
        {"Help / About, then the close box", openByCommand, closeByCloseBox},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(window, velmora);
        HWND box = velmora.waitForTopLevel("#32770", "About Velmora4");
        ASSERT_NE(box, nullptr) << "no About box";
        EXPECT_EQ(GetWindow(box, GW_OWNER), window);

        if (first) {
            first = false;
            // The dialog manager adds DS_3DLOOK to every dialog.
            EXPECT_EQ(styleOf(box) & ~(WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK),
                      static_cast<LONG>(0x80C800C8));
            struct Control {
                int id;
                LONG style;
                const char* text; // null: not checked
            };
            // clang-format off
            const Control expected[] = {
                {-1, 0x50000003, nullptr},
                {-1, 0x50020080, "Velmora4 for P3Dv4 Build 8 "},
                {-1, 0x50020000, nullptr},
                { 1, 0x50030001, "OK"},
            };
            // clang-format on
            const std::vector<HWND> controls = childrenOf(box);
            ASSERT_EQ(controls.size(), std::size(expected));
            for (std::size_t i = 0; i < controls.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(static_cast<SHORT>(GetDlgCtrlID(controls[i])), expected[i].id);
                EXPECT_EQ(styleOf(controls[i]), expected[i].style);
                if (expected[i].text != nullptr) {
                    EXPECT_EQ(textOf(controls[i]), expected[i].text);
                }
            }
            EXPECT_FALSE(textOf(controls[2]).empty()) << "the second line says something";
            DWORD_PTR icon = 0;
            SendMessageTimeoutA(controls[0], STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon);
            EXPECT_NE(icon, 0u) << "the icon control shows the program's icon";

            // The main window goes on taking connector messages while the box is open.
            EXPECT_EQ(velmora.send(WM_INTERFACE_NOT_OK, 0x8021), 0);
            EXPECT_NE(velmora.log().find("Status : IFLY NOT OK\r\n"), std::string::npos);
        }

        c.close(box);
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the box stays open";
        EXPECT_TRUE(IsWindow(window));
    }
}

// ---- the ways out ---------------------------------------------------------------------

TEST(Exit, EachWayOutEndsTheProgramWithZero) {
    struct Case {
        const char* name;
        void (*leave)(HWND window);
    };
    const Case cases[] = {
        {"File / Exit", [](HWND w) { PostMessageA(w, WM_COMMAND, 105, 0); }},
        {"the Exit! button",
         [](HWND w) { PostMessageA(GetDlgItem(w, ID_EXIT_BUTTON), BM_CLICK, 0, 0); }},
        {"the close box", [](HWND w) { PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"WM_CLOSE", [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Velmora velmora(SETTINGS_737);
        HWND window = velmora.waitForMainWindow();
        ASSERT_NE(window, nullptr);
        c.leave(window);
        const std::optional<std::uint32_t> code = velmora.waitForExit();
        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, 0u);
    }
}

// ---- start-up boxes -------------------------------------------------------------------

TEST(StartUp, WithoutItsSettingsFileTellsSoAndEnds) {
    struct Case {
        const char* name;
        bool directoryInstead;
    };
    const Case cases[] = {{"no Velmora.ini", false}, {"a folder named Velmora.ini", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Velmora velmora(std::nullopt, c.directoryInstead);
        HWND box = velmora.waitForTopLevel("#32770", "Error!");
        ASSERT_NE(box, nullptr) << "no error box";
        EXPECT_EQ(messageBoxText(box), "loading Velmora.ini failed!");
        EXPECT_TRUE(showsAnIcon(box));
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        EXPECT_EQ(velmora.findTopLevel(winetest::MAIN_WINDOW_CLASS), nullptr) << "no main window";
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        const std::optional<std::uint32_t> code = velmora.waitForExit();
        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, 1u) << "a failed start";
    }
}

TEST(StartUp, ASettingsFileSavedAsUtf16RunsThe747Mode) {
    struct Case {
        const char* name;
        bool bigEndian;
        const char* readLine;
    };
    const Case cases[] = {
        {"UTF-16 LE (Notepad's Unicode)", false, "Velmora.ini: read as UTF-16 LE"},
        {"UTF-16 BE", true, "Velmora.ini: read as UTF-16 BE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string utf16 = c.bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char ch : std::string("[General]\r\nPlane = 747\r\n")) {
            utf16 += c.bigEndian ? std::string{'\0', ch} : std::string{ch, '\0'};
        }
        Velmora velmora(utf16);
        HWND box = velmora.waitForTopLevel("#32770", "NOTICE!");
        ASSERT_NE(box, nullptr) << "no 747 notice";
        const std::string log = velmora.folder().read(LOG_FILE_NAME).value_or("");
        EXPECT_NE(log.find(std::string("  ") + c.readLine + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("  [General] Plane = 747: iFly 747-400 mode (alpha)\r\n"),
                  std::string::npos)
            << log;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        HWND window = velmora.waitForMainWindow();
        ASSERT_NE(window, nullptr);
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(velmora.waitForExit().value_or(99), 0u);
    }
}

TEST(StartUp, Mode747ShowsItsNoticeBeforeTheConnectorStarts) {
    Velmora velmora("[GENERAL]\nplane = 0x2EB ; the 747\n");
    HWND box = velmora.waitForTopLevel("#32770", "NOTICE!");
    ASSERT_NE(box, nullptr) << "no notice";
    EXPECT_EQ(messageBoxText(box), "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!");
    EXPECT_TRUE(showsAnIcon(box));
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);

    // The main window exists already, with the start-up lines only.
    velmora.mainWindow = velmora.findTopLevel(winetest::MAIN_WINDOW_CLASS);
    ASSERT_NE(velmora.mainWindow, nullptr);
    const std::string startUpLines = "Status : INIT...\r\nStatus : LOADING\r\n";
    EXPECT_EQ(velmora.log(), startUpLines);
    // No connector reports while the notice is open. (An absence can only be watched for a
    // while: a started connector reports its first connect step at once.)
    EXPECT_FALSE(waitFor([&] { return velmora.log() != startUpLines; }, 1500)) << velmora.log();

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }));
    // Now the connector runs and reports.
    EXPECT_TRUE(waitFor([&] { return velmora.log() != startUpLines; })) << "no connector line";
    const std::vector<std::string> lines = winetest::splitLines(velmora.log());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(isConnectorLine(lines[2])) << lines[2];
}

} // namespace
