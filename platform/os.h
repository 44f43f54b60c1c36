// The thin OS layer: the few kernel and messaging operations that the links and the
// connectors need. Portable code includes this header and never <windows.h>.
//
// Two implementations exist: platform/os_win32.cpp on real Win32 (the product), and the
// native tests' fake, tests/fake_os/fake_os.cpp, which models windows, named mappings, events
// and FSUIPC's peer in-process on a virtual clock (every wait and time-out below advances it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

using Window = void*;          // HWND
using Handle = void*;          // HANDLE of a file mapping or an event
using WParam = std::uintptr_t; // WPARAM
using LParam = std::intptr_t;  // LPARAM
using LResult = std::intptr_t; // LRESULT

// ---- windows and messages -------------------------------------------------------------

// The top-level window of the class, or null: FindWindowExA(null, null, className, null).
Window findWindow(const char* className);

// RegisterWindowMessageA: the message number, or 0 when registering failed.
std::uint32_t registerMessage(const char* name);

// SendMessageTimeoutA with SMTO_BLOCK. True when the call succeeded; then `reply` holds the
// receiver's answer. On failure `lastError` holds the thread's last system error right
// after the call (0 when the system set none, as on a plain time-out under some systems).
bool sendMessageTimeout(Window window, std::uint32_t message, WParam first, LParam second,
                        std::uint32_t timeoutMs, LResult& reply, std::uint32_t& lastError);

// IsWindow: the handle still names an existing window.
bool isWindow(Window window);

// The last error of a post or send to a handle that names no window (any more):
// ERROR_INVALID_WINDOW_HANDLE.
constexpr std::uint32_t WINDOW_GONE_ERROR = 1400;

// PostMessageA; true when the message was queued. On failure `lastError` holds the thread's
// last system error right after the call: WINDOW_GONE_ERROR when the window does not exist.
bool postMessage(Window window, std::uint32_t message, WParam first, LParam second,
                 std::uint32_t& lastError);

// SendMessageA; the receiver's answer, 0 when the window does not exist.
LResult sendMessage(Window window, std::uint32_t message, WParam first, LParam second);

// SendMessageA with WM_COPYDATA, first parameter 0, and a copy-data record of data word
// `dataWord`, `size` bytes at `data`. Synchronous: returns when the receiver handled it.
// True when the message reached the window; then `reply` holds its answer. False when the
// system could not deliver it, with `lastError` as for postMessage.
bool sendCopyData(Window window, std::uintptr_t dataWord, const void* data, std::uint32_t size,
                  LResult& reply, std::uint32_t& lastError);

// ---- global atoms -----------------------------------------------------------------------

// GlobalAddAtomA: the atom, or 0 on failure.
std::uint16_t addGlobalAtom(const char* name);
// GlobalDeleteAtom.
void deleteGlobalAtom(std::uint16_t atom);

// ---- named shared memory ----------------------------------------------------------------

// CreateFileMappingA on the paging file, read/write pages, `size` bytes, named. Null on
// failure. When a mapping of that name existed already, `alreadyExisted` is set and the
// returned handle (to the old mapping) must still be closed by the caller.
Handle createMapping(const char* name, std::uint32_t size, bool& alreadyExisted);

// OpenFileMappingA(FILE_MAP_READ, not inheritable, name): null when there is none.
Handle openMappingReadOnly(const char* name);

// MapViewOfFile of the first `size` bytes, writable or read-only; null on failure.
void* mapView(Handle mapping, bool writable, std::size_t size);

// UnmapViewOfFile.
void unmapView(const void* view);

// CloseHandle of a mapping or an event.
void closeHandle(Handle handle);

// ---- files ------------------------------------------------------------------------------

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: gives the file `from` the name `to`, replacing
// a file of that name in one step. True when done; on failure both files are as they were
// (say, one of them is held open by a program that forbids it).
bool replaceFile(const char* from, const char* to);

// ---- process, time and waits ------------------------------------------------------------

// GetCurrentProcessId.
std::uint32_t processId();

// GetLocalTime: the date and time in the machine's time zone, to the millisecond.
struct LocalTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0; // 1..12
    std::uint16_t day = 0;   // 1..31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};
LocalTime localTime();

// GetTickCount64: milliseconds since the system started, never going back; for rhythms and
// rates, which the local time (set by the user, changed by daylight saving) cannot give.
std::uint64_t tickMs();

// Sleep.
void sleepMs(std::uint32_t ms);

// A manual-reset event, not signalled: a wait that another thread can cut short. Null on
// failure. Released with closeHandle.
Handle createEvent();
void setEvent(Handle event);

// Waits until the event is signalled (true) or `ms` milliseconds have passed (false). A
// null event is never signalled: the call is then a plain sleep of `ms`.
bool waitEvent(Handle event, std::uint32_t ms);

} // namespace os
