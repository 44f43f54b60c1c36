// The OS layer on real Win32: each operation is the one system call its comment in os.h
// names, with the conversions between the portable types and the Win32 ones.
#include "platform/os.h"

#include <windows.h>

namespace os {

namespace {

HWND hwnd(Window window) {
    return static_cast<HWND>(window);
}

} // namespace

// ---- windows and messages -------------------------------------------------------------

Window findWindow(const char* className) {
    return FindWindowExA(nullptr, nullptr, className, nullptr);
}

std::uint32_t registerMessage(const char* name) {
    return RegisterWindowMessageA(name);
}

bool sendMessageTimeout(Window window, std::uint32_t message, WParam first, LParam second,
                        std::uint32_t timeoutMs, LResult& reply, std::uint32_t& lastError) {
    // Cleared first so that the error read afterwards is this call's, not an older one's:
    // a time-out that sets no error must read as 0.
    SetLastError(0);
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutA(hwnd(window), message, first, second, SMTO_BLOCK, timeoutMs, &answer);
    lastError = GetLastError();
    if (sent == 0) {
        return false;
    }
    reply = static_cast<LResult>(answer);
    return true;
}

bool isWindow(Window window) {
    return IsWindow(hwnd(window)) != FALSE;
}

static_assert(WINDOW_GONE_ERROR == ERROR_INVALID_WINDOW_HANDLE,
              "WINDOW_GONE_ERROR is not Win32's error for a window that is gone");

bool postMessage(Window window, std::uint32_t message, WParam first, LParam second,
                 std::uint32_t& lastError) {
    SetLastError(0);
    const bool queued = PostMessageA(hwnd(window), message, first, second) != 0;
    lastError = GetLastError();
    return queued;
}

LResult sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    return SendMessageA(hwnd(window), message, first, second);
}

bool sendCopyData(Window window, std::uintptr_t dataWord, const void* data, std::uint32_t size,
                  LResult& reply, std::uint32_t& lastError) {
    COPYDATASTRUCT record{};
    record.dwData = dataWord;
    record.cbData = size;
    // The receiver gets a copy; the system never writes through this pointer.
    record.lpData = const_cast<void*>(data);
    // SendMessageA has no failure result of its own: a 0 is also a receiver's answer. Only
    // a 0 with an error that this call set means it was not delivered.
    SetLastError(0);
    const LRESULT answer =
        SendMessageA(hwnd(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    lastError = GetLastError();
    if (answer == 0 && lastError != 0) {
        return false;
    }
    reply = answer;
    return true;
}

// ---- global atoms -----------------------------------------------------------------------

std::uint16_t addGlobalAtom(const char* name) {
    return GlobalAddAtomA(name);
}

void deleteGlobalAtom(std::uint16_t atom) {
    GlobalDeleteAtom(atom);
}

// ---- named shared memory ----------------------------------------------------------------

Handle createMapping(const char* name, std::uint32_t size, bool& alreadyExisted) {
    alreadyExisted = false;
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    // Read at once: the error of a successful create is only meaningful right after it.
    if (mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        alreadyExisted = true;
    }
    return mapping;
}

Handle openMappingReadOnly(const char* name) {
    return OpenFileMappingA(FILE_MAP_READ, FALSE, name);
}

void* mapView(Handle mapping, bool writable, std::size_t size) {
    return MapViewOfFile(static_cast<HANDLE>(mapping), writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0,
                         0, size);
}

void unmapView(const void* view) {
    UnmapViewOfFile(view);
}

void closeHandle(Handle handle) {
    CloseHandle(static_cast<HANDLE>(handle));
}

// ---- files ------------------------------------------------------------------------------

bool replaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// ---- process, time and waits ------------------------------------------------------------

std::uint32_t processId() {
    return GetCurrentProcessId();
}

LocalTime localTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds};
}

std::uint64_t tickMs() {
    return GetTickCount64();
}

void sleepMs(std::uint32_t ms) {
    Sleep(ms);
}

Handle createEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void setEvent(Handle event) {
    SetEvent(static_cast<HANDLE>(event));
}

bool waitEvent(Handle event, std::uint32_t ms) {
    if (event == nullptr) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(static_cast<HANDLE>(event), ms) == WAIT_OBJECT_0;
}

} // namespace os
