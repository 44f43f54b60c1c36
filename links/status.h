// Connector messages and status codes: the window-message numbers that a connector sends
// to the main window, and the status values that travel as their first parameter.
#pragma once

#include <cstdint>

// clang-format off
constexpr std::uint32_t WM_INTERFACE_OK            = 0x8014; // message, and the status of a good connection
constexpr std::uint32_t WM_INTERFACE_NOT_OK        = 0x8015; // message; first parameter a status code
constexpr std::int32_t  CONNECTOR_RUN              = 0x8016; // runFlag while a connector may run
constexpr std::uint32_t WM_CONNECTOR_EXIT          = 0x8017; // message, sent once when the loop ends
constexpr std::int32_t  STATUS_FSUIPC_NOT_OK       = 0x801E;
constexpr std::int32_t  STATUS_IFLY_SDK_NOT_OK     = 0x801F;
constexpr std::int32_t  STATUS_IFLY_CDU_SDK_NOT_OK = 0x8020;
constexpr std::int32_t  STATUS_IFLY_NOT_OK         = 0x8021;
// clang-format on

// Written back to the command offset 0x9400 after a command was handled.
constexpr std::int16_t COMMAND_IDLE = -1;
