/*
 * Registers and creates a window, fills it with child controls and turns the messages it receives
 * into status lines. registerMainWindowClass has to run before createMainWindow, with className
 * and windowTitle already filled. CreateWindowExA delivers WM_CREATE before it returns, so
 * onCreate builds the controls and writes the first line while state.mainWindow is still null.
 * Status lines go through showStatus, which sets the status bar, trims and extends the edit
 * control, then hands the text to the log file. Destroying the window posts the quit message for
 * the message loop.
 */
#include "app/main_window.h"

#include "app/log_file.h"
#include "app/monitor_window.h"
#include "app/resource.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "connector/status.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>
#include <string_view>

MainWindowState mainWindowState;

namespace {

// The child controls, created in this order while the window handles WM_CREATE. Positions
// and sizes are pixels of the client area; the status bar places itself along the bottom.
struct ChildControl {
    const char* windowClass;
    int id;
    DWORD extendedStyle;
    DWORD style;
    int x, y, width, height;
    const char* text;
    // A pointer to member: the table names the field that receives the handle, and onCreate
    // applies it to state.
    HWND MainWindowState::*handle; // where the handle is kept, or null
};

// WS_DISABLED keeps mouse and keyboard input out, while messages sent by the program still change
// the text. Without ES_MULTILINE the CR LF after a status line would not start a new one.
constexpr DWORD LOG_STYLE =
    WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
static_assert(LOG_STYLE == 0x58A00044, "the log's style is not 0x58A00044");
static_assert((WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP) == 0x50000100,
              "the status bar's style is not 0x50000100");

// clang-format off
constexpr ChildControl ChildControls[] = {
  // class             id               extended style    style                                    x    y   w    h    text     handle
    {"BUTTON",         IDC_EXIT_BUTTON, WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE,                  396, 210,  75,  26, "Exit!", nullptr},
    {STATUSCLASSNAMEA, IDC_STATUS_BAR,  0,                WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP,   0,   0,   0,   0, nullptr, &MainWindowState::statusBar},
    {"EDIT",           IDC_LOG,         WS_EX_STATICEDGE, LOG_STYLE,                               11,  36, 342, 210, "",      &MainWindowState::logEdit},
};
// clang-format on

// Each control has an id of its own and, where it is kept, a place of its own.
constexpr bool controlsDistinct() {
    // Each pair is compared once, as b starts after a. Null handles are skipped, so several
    // controls may go without a kept handle.
    for (std::size_t a = 0; a < std::size(ChildControls); ++a)
        for (std::size_t b = a + 1; b < std::size(ChildControls); ++b)
            if (ChildControls[a].id == ChildControls[b].id ||
                (ChildControls[a].handle != nullptr &&
                 ChildControls[a].handle == ChildControls[b].handle))
                return false;
    return true;
}
static_assert(controlsDistinct(), "two child controls share an id or the place of their handle");

MainWindowState& state = mainWindowState;

// Used at creation and again on WM_INTERFACE_OK, so in the minimised mode a window that was
// restored meanwhile is minimised again.
int showCommand() {
    return selectsMinimised(appSettings) ? SW_MINIMIZE : SW_SHOW;
}

// Equal start and end make an empty selection, so the next EM_REPLACESEL inserts at the end
// instead of replacing text.
void placeLogCaretAtEnd() {
    const int length = GetWindowTextLengthA(state.logEdit);
    SendMessageA(state.logEdit, EM_SETSEL, static_cast<WPARAM>(length), length);
}

// Drops the oldest whole lines of the log so that `appended` more characters fit within
// LOG_BOUND.
void makeRoomInLog(std::size_t appended) {
    const int length = GetWindowTextLengthA(state.logEdit);
    // An empty log has nothing to drop, so a text longer than LOG_BOUND still goes to the control.
    if (length <= 0 || static_cast<std::size_t>(length) + appended <= LOG_BOUND) return;
    // Starts from dropping everything. That stands when the log is already longer than LOG_BOUND,
    // because logCopy has room for LOG_BOUND characters and the terminating null and could not
    // take the whole text.
    std::size_t cut = static_cast<std::size_t>(length);
    if (cut <= LOG_BOUND) {
        const int copied =
            GetWindowTextA(state.logEdit, state.logCopy, static_cast<int>(sizeof state.logCopy));
        const std::string_view log(state.logCopy,
                                   copied > 0 ? static_cast<std::size_t>(copied) : 0);
        cut = logCutLength(log, appended, LOG_BOUND);
    }
    if (cut == 0) return;
    // Selecting the first `cut` characters and replacing them with nothing deletes them; FALSE
    // keeps the deletion out of the control's undo.
    SendMessageA(state.logEdit, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    SendMessageA(state.logEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
}

LRESULT onCreate(HWND window) {
    for (const ChildControl& control : ChildControls) {
        // For a child window the menu argument carries the control's id, which comes back in the
        // low word of WM_COMMAND's first parameter.
        HWND child = CreateWindowExA(
            control.extendedStyle, control.windowClass, control.text, control.style, control.x,
            control.y, control.width, control.height, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), state.appInstance, nullptr);
        if (control.handle != nullptr) state.*control.handle = child;
    }
    // Has to follow the loop: until then the handles it writes to are null and the line would
    // reach the log file alone.
    showStatus(LINE_INIT);
    // A system icon, set on this window, takes precedence over the icons of the class. It is
    // shared, so nothing destroys it.
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    return 0;
}

// Nothing is drawn, but the pair is needed: BeginPaint marks the area as painted, and without it
// WM_PAINT would keep coming.
LRESULT onPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

LRESULT onCommand(HWND window, WPARAM first, LPARAM second) {
    switch (LOWORD(first)) {
    case IDM_ABOUT:
        // Modal: this returns after EndDialog. The dialog's own loop keeps dispatching messages,
        // so this window still handles status messages meanwhile.
        DialogBoxParamA(state.appInstance, MAKEINTRESOURCEA(IDD_ABOUTBOX), window, aboutDialogProc,
                        0);
        return 0;
    case IDM_MONITOR:
        openMonitorWindow(state.appInstance, window);
        return 0;
    case IDM_EXIT:
    case IDC_EXIT_BUTTON:
        DestroyWindow(window);
        return 0;
    default:
        return DefWindowProcA(window, WM_COMMAND, first, second);
    }
}

LRESULT onInterfaceOk() {
    showStatus(LINE_INTERFACE_OK);
    ShowWindow(state.mainWindow, showCommand());
    // Paints at once instead of waiting for the queue to run empty.
    UpdateWindow(state.mainWindow);
    return 0;
}

LRESULT onInterfaceNotOk(WPARAM status) {
    showStatus(statusLine(status));
    // Shown whatever the mode; SW_SHOW leaves a minimised window minimised.
    ShowWindow(state.mainWindow, SW_SHOW);
    UpdateWindow(state.mainWindow);
    return 0;
}

LRESULT onConnectorExit() {
    showStatus(LINE_CONNECTOR_EXIT);
    return 0;
}

} // namespace

void registerMainWindowClass(HINSTANCE instance) {
    // The status bar is a common control: its class exists once the bar classes are
    // initialised.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXA windowClass = {};
    // Windows checks this size, and registration fails without it.
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_VELMORA));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour stands in for a brush as its index plus one, so that index 0 cannot be
    // mistaken for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDC_VELMORA);
    windowClass.lpszClassName = state.className;
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SMALL));
    RegisterClassExA(&windowClass);
}

bool createMainWindow(HINSTANCE instance) {
    state.appInstance = instance;
    const DWORD style = MAIN_WINDOW_STYLE | (selectsMinimised(appSettings) ? WS_MINIMIZE : 0);
    // The null menu argument gives the window the menu of its class. 532 by 320 is the outer size,
    // caption and menu included, whereas the child controls are placed in client coordinates.
    state.mainWindow = CreateWindowExA(0, state.className, state.windowTitle, style, 100, 100, 532,
                                       320, nullptr, nullptr, instance, nullptr);
    if (state.mainWindow == nullptr) {
        // Start-up ends after the boxes: a start made while they are open runs.
        releaseSingleInstance();
        // Logged before the box opens, since MessageBoxA returns only once the box is closed.
        logToFile(messageBoxLine("Error!", "Window Creation Failed!"));
        MessageBoxA(nullptr, "Window Creation Failed!", "Error!", MB_ICONERROR);
        return false;
    }
    showStatus(LINE_LOADING);
    ShowWindow(state.mainWindow, showCommand());
    UpdateWindow(state.mainWindow);
    return true;
}

void showStatus(const char* text) {
    SendMessageA(state.statusBar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    // Counts the line end as well, because the text and its CR LF go in as two insertions after a
    // single trim.
    makeRoomInLog(std::strlen(text) + LOG_LINE_END.size());
    // Needed after the trim, which leaves the caret at the start of the log.
    placeLogCaretAtEnd();
    SendMessageA(state.logEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    placeLogCaretAtEnd();
    SendMessageA(state.logEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
    // The result is ignored, so a failed write leaves the window's own lines as they are.
    logToFile(text);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_CREATE:
        return onCreate(window);
    case WM_PAINT:
        return onPaint(window);
    case WM_CLOSE:
        // Leads to WM_DESTROY, as both Exit commands do, so the quit message is posted in one
        // place.
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        return onCommand(window, first, second);
    case WM_INTERFACE_OK:
        return onInterfaceOk();
    case WM_INTERFACE_NOT_OK:
        return onInterfaceNotOk(first);
    case WM_CONNECTOR_EXIT:
        return onConnectorExit();
    default:
        return DefWindowProcA(window, message, first, second);
    }
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM first, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // IDCANCEL also arrives for the Esc key and the caption's close button.
        if (LOWORD(first) == IDOK || LOWORD(first) == IDCANCEL) {
            EndDialog(dialog, LOWORD(first));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
