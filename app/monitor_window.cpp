/*
 * Shows the feed's records as text in two list boxes and keeps a status line of the feed's
 * counters below them. On each timer tick drainFeed() moves waiting records into the model, which
 * holds the lines, and showAdded() puts the new ones that pass the filter on top of the lists;
 * Find, Clear and Learn instead rebuild both lists from the model. The functions share the single
 * monitorWindow state, which onCreate() fills and onDestroy() resets, so one monitor at most is
 * open at a time. Window messages run on the thread that created the window, so that state is used
 * without a lock, while the feed's counters are read as atomics.
 */
#include "app/monitor_window.h"

#include "app/monitor_model.h"
#include "app/resource.h"
#include "app/settings.h"
#include "connector/monitor_feed.h"
#include "platform/os.h"

#include <commctrl.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using monitor::Filter;
using monitor::MonitorLine;
using monitor::MonitorModel;

constexpr UINT_PTR DRAIN_TIMER = 1;
constexpr int MARGIN = 8, ROW = 24, LABEL = 18, GAP = 4;
constexpr int MIN_WIDTH = 640, MIN_HEIGHT = 400;

// The controls, created in this order; placed by layout() whenever the window is sized.
struct Control {
    const char* windowClass;
    int id;
    DWORD style;
    const char* text;
};

// LBS_EXTENDEDSEL lets several lines be selected, which collect() asks about line by line.
// LBS_NOINTEGRALHEIGHT keeps a list at exactly the height layout() gives it instead of shrinking
// it to whole lines.
constexpr DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                             LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT;
// An automatic check box that looks like a push button: it flips its own state before it sends
// WM_COMMAND, so checked() already reads the new state in onCommand().
constexpr DWORD TOGGLE_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE;
constexpr DWORD BUTTON_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// clang-format off
constexpr Control Controls[] = {
    {"STATIC",         IDC_MONITOR_FIND_LABEL,     WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, "Find:"},
    {"EDIT",           IDC_MONITOR_FIND,           WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, ""},
    {"BUTTON",         IDC_MONITOR_PAUSE,          TOGGLE_STYLE, "&Pause"},
    {"BUTTON",         IDC_MONITOR_CLEAR,          BUTTON_STYLE, "C&lear"},
    {"BUTTON",         IDC_MONITOR_COPY,           BUTTON_STYLE, "&Copy"},
    {"BUTTON",         IDC_MONITOR_LEARN,          TOGGLE_STYLE, "L&earn"},
    {"STATIC",         IDC_MONITOR_CHANGES_LABEL,  WS_CHILD | WS_VISIBLE, "Changes (newest on top)"},
    {"LISTBOX",        IDC_MONITOR_CHANGES,        LIST_STYLE, ""},
    {"STATIC",         IDC_MONITOR_COMMANDS_LABEL, WS_CHILD | WS_VISIBLE, "Commands (newest on top)"},
    {"LISTBOX",        IDC_MONITOR_COMMANDS,       LIST_STYLE, ""},
    {STATUSCLASSNAMEA, IDC_MONITOR_STATUS,         WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, ""},
};
// clang-format on

// The window's state; made when it opens, gone when it closes.
struct MonitorWindowState {
    // Null means that no monitor is open; control() finds the child windows through this handle.
    HWND window = nullptr;
    // Empty until onCreate() makes it for the chosen aircraft; the functions below dereference it
    // without a check, so they may run only while the window is open.
    std::optional<MonitorModel> model;
    Filter filter;
    // Only stops the draining: records stay in the feed, and the status line shows how many wait.
    bool paused = false;
    std::uint32_t droppedAtOpen = 0; // the feed's count when the window opened
    // The feed's count at the last drain. It moves on with each drain, while droppedAtOpen stays
    // fixed for the total in the status line.
    std::uint32_t droppedSeen = 0;
    // The passes counter at the start of the current second, for passes per second.
    std::uint32_t passesAtSample = 0;
    std::uint64_t sampleTick = 0;
    double passesPerSecond = 0.0;
    // Index 0 is the changes list, 1 the commands list, as listIndex() gives it. The values only
    // grow while the window is open, also when a list is refilled with shorter lines.
    int longestLine[2] = {}; // characters, for the lists' horizontal scroll
    std::string statusShown;
};
MonitorWindowState monitorWindow;

HWND control(int id) {
    return GetDlgItem(monitorWindow.window, id);
}

// Milliseconds since local midnight: 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 =
// 3723004. The largest value of a day, 86399999, fits easily in 32 bits.
std::uint32_t msOfDayNow() {
    const os::LocalTime now = os::localTime();
    return ((now.hour * 60u + now.minute) * 60u + now.second) * 1000u + now.millisecond;
}

// ---- the lists ----------------------------------------------------------------------------

int listIndex(HWND list) {
    return list == control(IDC_MONITOR_CHANGES) ? 0 : 1;
}

// A list box does not work out its horizontal scroll range itself, so a new longest line has to
// widen it: 100 characters give 100 * 7 + 16 = 716 pixels.
void noteWidth(HWND list, const std::string& text) {
    int& longest = monitorWindow.longestLine[listIndex(list)];
    if (static_cast<int>(text.size()) <= longest) return;
    longest = static_cast<int>(text.size());
    // A generous average character width of the GUI font.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(longest * 7 + 16), 0);
}

// Index 0 puts the line on top, -1 appends it at the end.
void insertLine(HWND list, int at, const std::string& text) {
    SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(at),
                 reinterpret_cast<LPARAM>(text.c_str()));
    noteWidth(list, text);
}

template <typename Lines> void fillList(HWND list, const Lines& lines) {
    // Painting is off while the list is rebuilt, so it does not flicker or repaint for each line;
    // it must be turned on again and the list invalidated, or the old picture would stay.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Front to back with each line appended, so the list shows the model's own order from the top.
    for (const MonitorLine& line : lines)
        if (monitorWindow.filter.matches(line)) insertLine(list, -1, line.text);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Both lists again from the model, under the filter: after Find, Clear or Learn.
void refillLists() {
    MonitorModel& model = *monitorWindow.model;
    std::size_t changes = 0, commands = 0;
    // The counts and the learned flag are fetched only to use them up: the refill below shows
    // those lines already, and the next showAdded() would otherwise insert them a second time.
    model.takeAdded(changes, commands);
    model.learnedChanged();
    if (model.learning())
        fillList(control(IDC_MONITOR_CHANGES), model.learnedLines());
    else
        fillList(control(IDC_MONITOR_CHANGES), model.changes());
    fillList(control(IDC_MONITOR_COMMANDS), model.commands());
}

// The lines added since the last look go on top; the oldest beyond what the model keeps go.
void insertAdded(HWND list, const std::deque<MonitorLine>& lines, std::size_t added) {
    if (added == 0) return;
    // From the oldest new line to the newest, each inserted at the top: with 3 added, lines[2],
    // lines[1] and lines[0] go in, and lines[0], the newest, ends up first.
    for (std::size_t i = added; i-- > 0;)
        if (monitorWindow.filter.matches(lines[i])) insertLine(list, 0, lines[i].text);
    // Trims from the bottom, where the oldest lines are; --count turns the count into the index of
    // the last line.
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    while (count > static_cast<LRESULT>(MonitorModel::KEPT))
        SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(--count), 0);
}

void showAdded() {
    MonitorModel& model = *monitorWindow.model;
    std::size_t changes = 0, commands = 0;
    model.takeAdded(changes, commands);
    // While learning, the upper list holds the learned lines, so the count of new changes is left
    // unused. That list is rebuilt only when it changed, because a rebuild drops the user's
    // selection.
    if (model.learning()) {
        if (model.learnedChanged()) fillList(control(IDC_MONITOR_CHANGES), model.learnedLines());
    } else {
        insertAdded(control(IDC_MONITOR_CHANGES), model.changes(), changes);
    }
    insertAdded(control(IDC_MONITOR_COMMANDS), model.commands(), commands);
}

// ---- the feed -------------------------------------------------------------------------------

void drainFeed() {
    MonitorModel& model = *monitorWindow.model;
    // The time of day and the tick are read together, as a pair that lets msOfDayAt() turn each
    // record's own tick into a time of day. A record that waited in the feed thus shows when it
    // was made, not when it was drained.
    const std::uint32_t nowMs = msOfDayNow();
    const std::uint64_t nowTick = os::tickMs();
    MonitorRecord record;
    // No more than the ring holds: a producer that keeps it full cannot hold the window.
    for (std::uint32_t n = 0; n < MonitorFeedState::CAPACITY && monitorTake(record); ++n)
        model.take(record, monitor::msOfDayAt(nowMs, nowTick, record.tickMs));
    const std::uint32_t dropped = monitorFeed.dropped.load(std::memory_order_relaxed);
    // Reports only the losses since the last drain; the unsigned difference stays right when the
    // counter wraps around.
    model.noteDropped(dropped - monitorWindow.droppedSeen, nowMs);
    monitorWindow.droppedSeen = dropped;
    showAdded();
}

void showStatusLine() {
    const std::uint64_t now = os::tickMs();
    const std::uint32_t passes = monitorFeed.passes.load(std::memory_order_relaxed);
    // The rate is renewed once at least a second has passed, over the time that really went by:
    // 500 passes in 1250 ms give 400 a second. Until the first second is over it shows 0.
    if (now - monitorWindow.sampleTick >= 1000) {
        monitorWindow.passesPerSecond = (passes - monitorWindow.passesAtSample) * 1000.0 /
                                        static_cast<double>(now - monitorWindow.sampleTick);
        monitorWindow.passesAtSample = passes;
        monitorWindow.sampleTick = now;
    }
    // A tick of 0 gives -1, no known change. The connector may also store a tick later than `now`,
    // which was read earlier; without that check the unsigned subtraction would give a huge age.
    const std::uint64_t lastChange = monitorFeed.lastChangeTick.load(std::memory_order_relaxed);
    const std::int64_t sinceChange =
        lastChange == 0 || lastChange > now ? -1 : static_cast<std::int64_t>(now - lastChange);
    std::string text = monitor::statusText(
        monitorFeed.status.load(std::memory_order_relaxed), monitorWindow.passesPerSecond,
        monitorFeed.failedExchanges.load(std::memory_order_relaxed),
        monitorFeed.connects.load(std::memory_order_relaxed), sinceChange,
        monitorFeed.dropped.load(std::memory_order_relaxed) - monitorWindow.droppedAtOpen);
    if (monitorWindow.paused) text += " | PAUSED, " + std::to_string(monitorWaiting()) + " waiting";
    SendMessageA(control(IDC_MONITOR_STATUS), SB_SETTEXTA, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- Copy -----------------------------------------------------------------------------------

std::string listText(HWND list, int index) {
    // The length leaves out the terminating NUL that LB_GETTEXT writes too, hence one byte more
    // and the resize() afterwards. An error (LB_ERR, -1) and an empty line both give an empty
    // string.
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The selected lines of a list; all of them when `all`.
void collect(HWND list, bool all, std::vector<std::string>& lines) {
    // Read from the list box and not from the model, so Copy takes only lines that pass the
    // filter, in the order shown. LB_ERR is negative, so a failed count adds nothing and a failed
    // LB_GETSEL counts as not selected.
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        if (all || SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
            lines.push_back(listText(list, i));
}

void putOnClipboard(const std::string& text) {
    // Another program may hold the clipboard open; then nothing is copied and its contents stay as
    // they are.
    if (!OpenClipboard(monitorWindow.window)) return;
    EmptyClipboard();
    // The clipboard takes movable global memory, and CF_TEXT ends at a NUL, hence the extra byte.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // After a successful call the system owns the memory and it must not be freed here;
            // only when the call fails is it still ours.
            if (SetClipboardData(CF_TEXT, memory) == nullptr) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// The selected lines of both lists; with none selected, everything shown, under headings.
void copyLines() {
    HWND changes = control(IDC_MONITOR_CHANGES), commands = control(IDC_MONITOR_COMMANDS);
    std::vector<std::string> lines;
    collect(changes, false, lines);
    collect(commands, false, lines);
    // Nothing is selected in either list, so a report is built: the mode with the status line,
    // then both lists whole. A selection in just one list copies that selection alone, without
    // headings.
    if (lines.empty()) {
        char status[512] = {};
        SendMessageA(control(IDC_MONITOR_STATUS), WM_GETTEXT, sizeof status,
                     reinterpret_cast<LPARAM>(status));
        lines.push_back(std::string("Velmora monitor, ") +
                        monitorWindow.model->wording().modeName() + " mode: " + status);
        lines.push_back(monitorWindow.model->learning() ? "Learned:" : "Changes:");
        collect(changes, true, lines);
        lines.push_back("Commands:");
        collect(commands, true, lines);
    }
    putOnClipboard(monitor::clipboardText(lines));
}

// ---- the window -------------------------------------------------------------------------

bool checked(int id) {
    return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void layout(int width, int height) {
    // The status bar places itself at the bottom of its parent when it gets WM_SIZE, so this comes
    // first and its height is measured afterwards.
    SendMessageA(control(IDC_MONITOR_STATUS), WM_SIZE, 0, 0);
    RECT bar = {};
    GetWindowRect(control(IDC_MONITOR_STATUS), &bar);
    const int bottom = height - (bar.bottom - bar.top) - MARGIN;
    // Top row: Find's label and box, then the four buttons at the right.
    constexpr int BUTTON = 70;
    // The left edge of the first button. At a width of 640 it is 640 - 8 - 280 - 12 = 340; the
    // Find box then spans 48 to 328, and the last button ends at 632, one margin from the edge.
    const int buttons = width - MARGIN - 4 * BUTTON - 3 * GAP;
    MoveWindow(control(IDC_MONITOR_FIND_LABEL), MARGIN, MARGIN, 36, ROW, TRUE);
    MoveWindow(control(IDC_MONITOR_FIND), MARGIN + 40, MARGIN, buttons - GAP * 3 - MARGIN - 40, ROW,
               TRUE);
    const int ids[] = {IDC_MONITOR_PAUSE, IDC_MONITOR_CLEAR, IDC_MONITOR_COPY, IDC_MONITOR_LEARN};
    for (int i = 0; i < 4; ++i)
        MoveWindow(control(ids[i]), buttons + i * (BUTTON + GAP), MARGIN, BUTTON, ROW, TRUE);
    // The lists share the rest, three parts changes to one part commands... at least a few lines.
    const int top = MARGIN + ROW + GAP;
    // The height left for the two lists without their labels and the gap. The upper one gets three
    // fifths and the lower one the rest: 300 pixels split into 180 and 120.
    const int lists = bottom - top - 2 * LABEL - GAP;
    const int changes = lists * 3 / 5;
    const int listWidth = width - 2 * MARGIN;
    MoveWindow(control(IDC_MONITOR_CHANGES_LABEL), MARGIN, top, listWidth, LABEL, TRUE);
    MoveWindow(control(IDC_MONITOR_CHANGES), MARGIN, top + LABEL, listWidth, changes, TRUE);
    const int second = top + LABEL + changes + GAP;
    MoveWindow(control(IDC_MONITOR_COMMANDS_LABEL), MARGIN, second, listWidth, LABEL, TRUE);
    MoveWindow(control(IDC_MONITOR_COMMANDS), MARGIN, second + LABEL, listWidth,
               bottom - second - LABEL, TRUE);
}

LRESULT onCreate(HWND window, const CREATESTRUCTA& create) {
    // The handle and the model are set before any child exists, because control() and the command
    // handlers depend on them, and CreateWindowExA() has not yet returned the handle to
    // openMonitorWindow().
    monitorWindow.window = window;
    monitorWindow.model.emplace(selects747(appSettings) ? reference::reference747()
                                                        : reference::reference737());
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The children start with no size; layout() places them at the WM_SIZE that follows. For a
    // child window the menu argument carries the control's id, which control() looks up.
    for (const Control& c : Controls) {
        HWND child = CreateWindowExA(0, c.windowClass, c.text, c.style, 0, 0, 0, 0, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                     create.hInstance, nullptr);
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The counters are sampled before the feed is opened, so losses from earlier sessions are not
    // counted, and any from the opening on are.
    monitorWindow.droppedAtOpen = monitorFeed.dropped.load(std::memory_order_relaxed);
    monitorWindow.droppedSeen = monitorWindow.droppedAtOpen;
    monitorWindow.passesAtSample = monitorFeed.passes.load(std::memory_order_relaxed);
    monitorWindow.sampleTick = os::tickMs();
    monitorOpenFeed();
    SetTimer(window, DRAIN_TIMER, MONITOR_DRAIN_MS, nullptr);
    showStatusLine();
    return 0;
}

LRESULT onTimer() {
    // The status line is renewed even while paused, so the number of waiting records keeps moving.
    if (!monitorWindow.paused) drainFeed();
    showStatusLine();
    return 0;
}

LRESULT onCommand(HWND window, WPARAM first, LPARAM second) {
    switch (LOWORD(first)) {
    case IDC_MONITOR_FIND:
        // The edit box sends other notifications too, such as focus changes; only a changed text
        // rebuilds the lists. The query is cut to 255 characters.
        if (HIWORD(first) == EN_CHANGE) {
            char query[256] = {};
            GetWindowTextA(control(IDC_MONITOR_FIND), query, sizeof query);
            monitorWindow.filter = Filter(query);
            refillLists();
        }
        return 0;
    case IDC_MONITOR_PAUSE:
        // Releasing Pause does not drain at once; the next timer tick takes up what has waited.
        monitorWindow.paused = checked(IDC_MONITOR_PAUSE);
        showStatusLine();
        return 0;
    case IDC_MONITOR_CLEAR:
        // Clears the model only: records still waiting in the feed, as during a pause, appear when
        // they are drained.
        monitorWindow.model->clear();
        refillLists();
        return 0;
    case IDC_MONITOR_COPY:
        copyLines();
        return 0;
    case IDC_MONITOR_LEARN:
        // The model switches first, because the label and refillLists() both ask it which view to
        // show.
        monitorWindow.model->setLearning(checked(IDC_MONITOR_LEARN));
        SetWindowTextA(control(IDC_MONITOR_CHANGES_LABEL),
                       monitorWindow.model->learning()
                           ? "Learn: each offset or bit that changed, once, in order"
                           : "Changes (newest on top)");
        refillLists();
        return 0;
    default:
        return DefWindowProcA(window, WM_COMMAND, first, second);
    }
}

LRESULT onDestroy(HWND window) {
    // The timer and the feed are stopped before the state goes, since a drain needs the model. The
    // reset also clears the window handle, so the monitor can be opened again, then unpaused and
    // without a filter.
    KillTimer(window, DRAIN_TIMER);
    monitorCloseFeed();
    monitorWindow = MonitorWindowState{};
    return 0;
}

LRESULT CALLBACK monitorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_CREATE:
        return onCreate(window, *reinterpret_cast<const CREATESTRUCTA*>(second));
    case WM_SIZE:
        layout(LOWORD(second), HIWORD(second));
        return 0;
    case WM_GETMINMAXINFO:
        // Windows sends this message for the first time before WM_CREATE, so it must not use the
        // model or the controls. The limits are for the whole window, frame and title bar
        // included.
        reinterpret_cast<MINMAXINFO*>(second)->ptMinTrackSize = {MIN_WIDTH, MIN_HEIGHT};
        return 0;
    case WM_TIMER:
        return first == DRAIN_TIMER ? onTimer() : 0;
    case WM_COMMAND:
        return onCommand(window, first, second);
    case WM_DESTROY:
        return onDestroy(window);
    default:
        return DefWindowProcA(window, message, first, second);
    }
}

} // namespace

void openMonitorWindow(HINSTANCE instance, HWND owner) {
    // SW_RESTORE also brings back a minimised window, which SetForegroundWindow() alone would
    // leave minimised.
    if (monitorWindow.window != nullptr) {
        ShowWindow(monitorWindow.window, SW_RESTORE);
        SetForegroundWindow(monitorWindow.window);
        return;
    }
    // The class outlives the window, so it is registered once for all openings; after a failure
    // the flag stays false and the next opening tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = monitorWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_VELMORA));
        windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SMALL));
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = MONITOR_WINDOW_CLASS;
        registered = RegisterClassExA(&windowClass) != 0;
    }
    // WM_CREATE is handled inside this call, so monitorWindow is filled when it returns. Without
    // WS_CHILD the parent argument makes `owner` the owner: the monitor stays above it and is
    // destroyed with it.
    HWND window =
        CreateWindowExA(0, MONITOR_WINDOW_CLASS, "Velmora monitor", WS_OVERLAPPEDWINDOW,
                        CW_USEDEFAULT, CW_USEDEFAULT, 900, 560, owner, nullptr, instance, nullptr);
    if (window == nullptr) return;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}
