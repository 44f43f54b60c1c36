// Start-up: settings, the main window, the one connector thread, the message loop.
#include "app/log_file.h"
#include "app/main_window.h"
#include "app/resource.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "app/version.h"
#include "connector737/connector737.h"
#include "connector747/connector747.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The exit code of a start that ended before the window ran: no settings, no window, or a
// running Velmora that cannot take over. A run closed by the user returns the quit
// message's 0.
constexpr int EXIT_FAILED_START = 1;

constexpr const char* NOT_ANSWERING_TEXT =
    "Velmora is already running but not answering. End Velmora.exe in the Task Manager, "
    "then start Velmora again.";

// The connectors keep all their state program-wide; an object only gives the thread its
// start argument, which the thread ignores.
struct ConnectorObject {};
ConnectorObject connector737Object;
ConnectorObject connector747Object;

DWORD WINAPI runConnector737(LPVOID object) {
    return connector737Main(object);
}
DWORD WINAPI runConnector747(LPVOID object) {
    return connector747Main(object);
}

// Runs after WinMain has returned: stops the connector and releases its connection.
void exitCleanup() {
    exitCleanup747();
    exitCleanup737();
}

void startConnectorThread(LPTHREAD_START_ROUTINE entry, void* object) {
    HANDLE thread = CreateThread(nullptr, 0, entry, object, 0, nullptr);
    // Never waited on: the end of the process ends the thread.
    if (thread != nullptr) CloseHandle(thread);
}

// A message box of start-up, with its line in the log first (the log outlives the box).
void showBox(const char* text, const char* caption) {
    logToFile(messageBoxLine(caption, text));
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
}

int endRun(int exitCode) {
    logToFile(runEndLine(exitCode, os::processId()));
    return exitCode;
}

// The first line of the run: the version and the folder that the settings and the log are
// in.
void logRunStart() {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    logToFile(runStartLine(VELMORA_VERSION,
                           length > 0 && length < sizeof folder
                               ? std::string_view(folder, length)
                               : std::string_view("(folder unknown)"),
                           os::processId()));
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::atexit(exitCleanup);

    // The strings first: the class name is how another Velmora's window is found.
    LoadStringA(instance, IDS_APP_TITLE, mainWindowState.windowTitle,
                static_cast<int>(sizeof mainWindowState.windowTitle));
    LoadStringA(instance, IDC_VELMORA, mainWindowState.className,
                static_cast<int>(sizeof mainWindowState.className));

    logRunStart();
    // Before the settings: a second start hands over to the first whatever its folder holds.
    switch (claimSingleInstance(mainWindowState.className)) {
    case InstanceClaim::Only:
        break;
    case InstanceClaim::AnotherInFront:
        logToFile("another Velmora is running: its window is brought to the front, this one ends");
        return endRun(0);
    case InstanceClaim::AnotherSilent:
        logToFile("another Velmora is running but its window does not answer: this one ends");
        showBox(NOT_ANSWERING_TEXT, "Error!");
        return endRun(EXIT_FAILED_START);
    case InstanceClaim::AnotherUnseen:
        logToFile("another Velmora is running but shows no window: this one ends");
        showBox(NOT_ANSWERING_TEXT, "Error!");
        return endRun(EXIT_FAILED_START);
    }

    appSettings = readSettings(SETTINGS_FILE_NAME);
    for (const std::string& line : settingsLines(appSettings)) {
        logToFile(line);
    }
    if (appSettings.parseResult < 0) {
        releaseSingleInstance();
        showBox("loading Velmora.ini failed!", "Error!");
        return endRun(EXIT_FAILED_START);
    }

    registerMainWindowClass(instance);
    // On failure the lock is gone already, before the window's own box.
    if (!createMainWindow(instance)) {
        showBox("Window InitInstance Failed!", "Error!");
        return endRun(EXIT_FAILED_START);
    }

    if (selects747(appSettings)) {
        showBox("iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!", "NOTICE!");
        setReportWindow747(mainWindowState.mainWindow);
        setPassesPerSecond747(passesPerSecondCap(appSettings));
        startConnectorThread(runConnector747, &connector747Object);
    } else {
        setReportWindow737(mainWindowState.mainWindow);
        setPassesPerSecond737(passesPerSecondCap(appSettings));
        startConnectorThread(runConnector737, &connector737Object);
    }

    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDC_VELMORA));
    MSG message = {};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        if (TranslateAcceleratorA(message.hwnd, accelerators, &message) == 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return endRun(static_cast<int>(message.wParam));
}
