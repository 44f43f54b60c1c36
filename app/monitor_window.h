// The monitor window: a live view of what the connector publishes, reads from the hardware
// and sends to the aircraft (Changes, Commands), with its status line, Find, Pause, Clear,
// Copy and Learn. Opened from the main window's View menu, owned by it, remembered nowhere.
// It drains the connector's feed (connector/monitor_feed.h) on a timer while it is open;
// the lines themselves are made by monitor_model.h.
#pragma once

#include <windows.h>

// Opens the monitor, or brings it to the front when it is open already.
void openMonitorWindow(HINSTANCE instance, HWND owner);

// The monitor's window class, and how often it drains the feed.
inline constexpr const char* MONITOR_WINDOW_CLASS = "VELMORA_MONITOR";
inline constexpr UINT MONITOR_DRAIN_MS = 100;
