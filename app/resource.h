// Resource identifiers of Velmora.exe (shared by velmora.rc and the C++ code).
#pragma once

#define IDS_APP_TITLE 103 // string: the window title
#define IDC_VELMORA 109   // string: the class name; also the menu and the accelerators
#define IDD_ABOUTBOX 103  // dialog: the About box
#define IDI_VELMORA 107   // icon group: the class's large icon, and the About box's
#define IDI_SMALL 108     // icon group: the class's small icon
#define IDM_ABOUT 104     // command: Help / About ...
#define IDM_EXIT 105      // command: File / Exit

#define IDC_EXIT_BUTTON 0x800B
#define IDC_STATUS_BAR 0x800A
#define IDC_LOG 0x800D

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
