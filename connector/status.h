// What a connector tells the main window, in three kinds of numbers that the program keeps
// apart: the window messages it sends, the status codes that say how a connection stands
// (the first parameter of those messages), and the values of a connector's runFlag.
#pragma once

#include <cstdint>

// ---- window messages: sent by a connector to the main window, synchronously ------------

// clang-format off
constexpr std::uint32_t WM_INTERFACE_OK     = 0x8014; // all is well; first parameter STATUS_INTERFACE_OK
constexpr std::uint32_t WM_INTERFACE_NOT_OK = 0x8015; // first parameter a failure status
constexpr std::uint32_t WM_CONNECTOR_EXIT   = 0x8017; // sent once when the loop ends; the last status
// clang-format on

// ---- status codes: the outcome of a connect step or of a pass --------------------------

using StatusCode = std::int32_t;

// A good connection. The window expects the number of the message that reports it.
constexpr StatusCode STATUS_INTERFACE_OK = static_cast<StatusCode>(WM_INTERFACE_OK);

// clang-format off
constexpr StatusCode STATUS_FSUIPC_NOT_OK       = 0x801E; // no FSUIPC, or it stopped answering
constexpr StatusCode STATUS_IFLY_SDK_NOT_OK     = 0x801F; // the aircraft's first area is missing
constexpr StatusCode STATUS_IFLY_CDU_SDK_NOT_OK = 0x8020; // its second area is missing
constexpr StatusCode STATUS_IFLY_NOT_OK         = 0x8021; // both there, the aircraft not ready
// clang-format on

// Every status but the good one, each with a line of its own in the main window.
constexpr StatusCode FAILURE_STATUSES[] = {STATUS_FSUIPC_NOT_OK, STATUS_IFLY_SDK_NOT_OK,
                                           STATUS_IFLY_CDU_SDK_NOT_OK, STATUS_IFLY_NOT_OK};

// ---- runFlag values ---------------------------------------------------------------------

constexpr std::int32_t CONNECTOR_RUN = 0x8016; // the connector may run
constexpr std::int32_t CONNECTOR_STOP = 0;     // it may not: not started yet, or stopping
