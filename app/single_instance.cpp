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

// Whether the Velmora behind `window` still handles its messages. WM_NULL does nothing; a
// hung one (its thread stopped, or stuck) never takes it, and the system may tell so at once.
// One that runs as administrator while this start does not is shielded from our messages
// (access denied): it is not hung, so it counts as answering, as before this check.
bool answers(HWND window) {
    DWORD_PTR reply = 0;
    SetLastError(0);
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            INSTANCE_ANSWER_MS, &reply) != 0) {
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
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
        HWND other = FindWindowA(className, nullptr);
        const bool answered = other != nullptr && answers(other);
        // A window gone meanwhile belongs to a Velmora that is ending: its name is free soon.
        if (other != nullptr && (answered || IsWindow(other))) {
            if (answered) bringToFront(other);
            if (mutex != nullptr) CloseHandle(mutex);
            return answered ? InstanceClaim::AnotherInFront : InstanceClaim::AnotherSilent;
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
