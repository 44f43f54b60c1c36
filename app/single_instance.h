// One Velmora at a time. Two copies would each execute every command that hardware writes
// into 0x9400 (a toggle switch then does nothing), so a second start hands over to the
// first: it brings the first one's window to the front and ends. When the first one cannot
// take it (its window does not answer, or none shows), the second start says so and ends.
//
// The first start holds a named mutex for the life of its process; a later start finds the
// name taken and looks for the main window by its class. Runs on the user-interface thread,
// before the settings are read.
#pragma once

#include <windows.h>

enum class InstanceClaim {
    Only,           // no other Velmora: this one runs
    AnotherInFront, // another one runs; its window answered and is now in front
    AnotherSilent,  // another one runs, but its window does not answer (it hangs)
    AnotherUnseen,  // another one holds the name but showed no window in time
};

// Session-wide: copies under one user's desktop exclude each other, as their window
// messages and FSUIPC's do.
constexpr const char* INSTANCE_MUTEX_NAME = "Local\\Velmora.OneAtATime";

// How long a later start waits for the window of a Velmora that is just starting (it shows
// within milliseconds), or for one that is ending to be gone.
constexpr DWORD INSTANCE_WAIT_MS = 10000;

// How long the window found may take to answer a message before the Velmora behind it counts
// as hung. A working one answers within milliseconds, even while a box of its own is open.
constexpr UINT INSTANCE_ANSWER_MS = 3000;

// Claims the name. When another Velmora holds it: as soon as a window of class `className`
// exists, asks it for an answer; when it answers within INSTANCE_ANSWER_MS, restores it when
// minimised, brings it to the front and answers AnotherInFront, else AnotherSilent. As soon
// as the other one has ended, takes its place and answers Only.
InstanceClaim claimSingleInstance(const char* className);

// Lets go of the name before start-up ends early (say, on a missing settings file), so that
// a start right after it is not turned away. Harmless when nothing is held. Called before
// an error box, not after it: a user who restarts Velmora with the box still open gets a
// running Velmora, not a second start that hands over to a window that is not there.
void releaseSingleInstance();

// Program-wide state: the mutex while this Velmora holds it, else null.
struct SingleInstanceState {
    HANDLE mutex = nullptr;
};
extern SingleInstanceState singleInstanceState;
