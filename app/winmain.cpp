// Start-up: settings, the main window, the one connector thread, the message loop.
#include "app/main_window.h"
#include "app/resource.h"
#include "app/settings.h"
#include "connector737/connector737.h"
#include "connector747/connector747.h"

#include <windows.h>

#include <cstdlib>

namespace {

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

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::atexit(exitCleanup);

    appSettings = readSettings(SETTINGS_FILE_NAME);
    if (appSettings.parseResult < 0) {
        MessageBoxA(nullptr, "loading Velmora.ini failed!", "Error!", MB_ICONERROR);
        return 0;
    }

    LoadStringA(instance, IDS_APP_TITLE, mainWindowState.windowTitle,
                static_cast<int>(sizeof mainWindowState.windowTitle));
    LoadStringA(instance, IDC_VELMORA, mainWindowState.className,
                static_cast<int>(sizeof mainWindowState.className));

    registerMainWindowClass(instance);
    if (!createMainWindow(instance)) {
        MessageBoxA(nullptr, "Window InitInstance Failed!", "Error!", MB_ICONERROR);
        return 0;
    }

    if (selects747(appSettings)) {
        MessageBoxA(nullptr, "iFly 747 mode of Velmora is ALPHA STAGE! NO SUPPORT GIVEN!",
                    "NOTICE!", MB_ICONERROR);
        setReportWindow747(mainWindowState.mainWindow);
        startConnectorThread(runConnector747, &connector747Object);
    } else {
        setReportWindow737(mainWindowState.mainWindow);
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
    return static_cast<int>(message.wParam);
}
