// The texts that the main window shows, and the bound that keeps its log readable.
// Portable: no Win32 here, so the native tests check it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The line that WM_INTERFACE_NOT_OK shows for its first parameter: only the low 16 bits
// count; a code that the window does not know shows LINE_INTERFACE_NOT_OK.
const char* statusLine(std::uintptr_t firstParameter);

// clang-format off
constexpr const char* LINE_INIT              = "Status : INIT...";
constexpr const char* LINE_LOADING           = "Status : LOADING";
constexpr const char* LINE_INTERFACE_OK      = "Status : INTERFACE OK";
constexpr const char* LINE_INTERFACE_NOT_OK  = "Status : INTERFACE NOT OK";
constexpr const char* LINE_CONNECTOR_EXIT    = "Status : connector737 THREAD EXIT";
// clang-format on

// Each line of the log ends with this.
constexpr std::string_view LOG_LINE_END = "\r\n";

// Most characters the log holds. An EDIT control refuses to append past its text limit
// (Wine's default is 30,000 characters), which would freeze the log with old lines; so the
// oldest lines are dropped first and the newest line is always the last one shown.
constexpr std::size_t LOG_BOUND = 24000;

// How many characters to cut from the start of `log` (whole lines, each ended by CR LF)
// so that `appended` more characters fit within `bound`. 0 when they fit already; all of
// `log` when even an empty log would be too short.
std::size_t logCutLength(std::string_view log, std::size_t appended, std::size_t bound);
