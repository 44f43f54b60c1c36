// Resource identifiers of Velmora.exe (shared by velmora.rc and the C++ code).
#pragma once

#define IDS_APP_TITLE 103 // string: the window title
#define IDC_VELMORA 109   // string: the class name; also the menu and the accelerators
#define IDD_ABOUTBOX 103  // dialog: the About box
#define IDI_VELMORA 107   // icon group: the class's large icon, and the About box's
#define IDI_SMALL 108     // icon group: the class's small icon
#define IDM_ABOUT 104     // command: Help / About ...
#define IDM_EXIT 105      // command: File / Exit
#define IDM_MONITOR 106   // command: View / Monitor...

#define IDC_EXIT_BUTTON 0x800B
#define IDC_STATUS_BAR 0x800A
#define IDC_LOG 0x800D

// The monitor window's controls.
#define IDC_MONITOR_FIND_LABEL 0x8101
#define IDC_MONITOR_FIND 0x8102
#define IDC_MONITOR_PAUSE 0x8103
#define IDC_MONITOR_CLEAR 0x8104
#define IDC_MONITOR_COPY 0x8105
#define IDC_MONITOR_LEARN 0x8106
#define IDC_MONITOR_CHANGES_LABEL 0x8107
#define IDC_MONITOR_CHANGES 0x8108
#define IDC_MONITOR_COMMANDS_LABEL 0x8109
#define IDC_MONITOR_COMMANDS 0x810A
#define IDC_MONITOR_STATUS 0x810B

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
