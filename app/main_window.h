// The main window: one small fixed-size window with a log of status lines, an "Exit!"
// button, a status bar, a menu (File / Exit, Help / About) and the About box. The
// connector thread reaches it only by sending it the connector messages of connector/status.h;
// everything here runs on the user-interface thread.
#pragma once

#include "app/status_lines.h"

#include <windows.h>

// Registers the class named by MainWindowState::className (and makes the status-bar
// class available). Its outcome shows only as a failed createMainWindow.
void registerMainWindowClass(HINSTANCE instance);

// Stores `instance`, creates the main window, writes "Status : LOADING" and shows the
// window (minimised in the minimised mode). On failure lets go of the single-instance lock,
// shows its own message box and returns false.
bool createMainWindow(HINSTANCE instance);

// Puts one status line on screen: the status bar shows it, the log appends it (after
// dropping its oldest lines when it would pass LOG_BOUND); and writes it to Velmora.log.
void showStatus(const char* text);

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM first, LPARAM second);

// Program-wide state of the window, written only on the user-interface thread.
struct MainWindowState {
    HINSTANCE appInstance = nullptr; // stored by createMainWindow before creation
    HWND mainWindow = nullptr;       // null until created, or when creation failed
    HWND statusBar = nullptr;        // stored while the window handles WM_CREATE
    HWND logEdit = nullptr;
    char windowTitle[100] = {};       // string 103, loaded by start-up
    char className[100] = {};         // string 109, loaded by start-up
    char logCopy[LOG_BOUND + 1] = {}; // the log's text while its oldest lines are cut
};
extern MainWindowState mainWindowState;

// Window styles of the main window.
constexpr DWORD MAIN_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
static_assert(MAIN_WINDOW_STYLE == 0x00CA0000, "the main window's style is not 0x00CA0000");
static_assert((MAIN_WINDOW_STYLE | WS_MINIMIZE) == 0x20CA0000,
              "the main window's minimised style is not 0x20CA0000");
