#include "app/single_instance.h"

SingleInstanceState singleInstanceState;

namespace {

constexpr DWORD POLL_MS = 20;

// A process that the user has just started may set the foreground window, so the user sees
// the running Velmora come up where they expected a new one.
void bringToFront(HWND window) {
    // Async: the other Velmora's own thread restores it, so a busy one cannot hold this
    // start up.
    if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
    SetForegroundWindow(window);
}

} // namespace

InstanceClaim claimSingleInstance(const char* className) {
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, INSTANCE_MUTEX_NAME);
    // Read at once: the error of a successful create is only meaningful right after it.
    const DWORD error = GetLastError();
    if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) {
        singleInstanceState.mutex = mutex;
        return InstanceClaim::Only;
    }
    // Taken. Without a handle (access denied: the other one runs with other rights) only its
    // window can be looked for.
    const ULONGLONG end = GetTickCount64() + INSTANCE_WAIT_MS;
    for (;;) {
        if (HWND other = FindWindowA(className, nullptr)) {
            bringToFront(other);
            if (mutex != nullptr) CloseHandle(mutex);
            return InstanceClaim::AnotherInFront;
        }
        if (mutex != nullptr) {
            const DWORD waited = WaitForSingleObject(mutex, POLL_MS);
            // Abandoned: the other one ended without letting go, as every run does.
            if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
                singleInstanceState.mutex = mutex;
                return InstanceClaim::Only;
            }
        } else {
            Sleep(POLL_MS);
        }
        if (GetTickCount64() >= end) {
            if (mutex != nullptr) CloseHandle(mutex);
            return InstanceClaim::AnotherUnseen;
        }
    }
}

void releaseSingleInstance() {
    SingleInstanceState& state = singleInstanceState;
    if (state.mutex == nullptr) return;
    ReleaseMutex(state.mutex);
    CloseHandle(state.mutex);
    state.mutex = nullptr;
}
