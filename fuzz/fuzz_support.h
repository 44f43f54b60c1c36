// What the fuzz targets share: the check that ends a run with a report, and the moves of the
// FSUIPC world around the client: its peer's life, the failures of open's system calls.
#pragma once

#include "tests/fake_os/fake_os.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// A fault the sanitizers cannot see: print the condition and abort, so that libFuzzer keeps
// the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzsupport {

// The failure switches of open's system calls, numbered 0 to OPEN_FAILURES - 1.
constexpr int OPEN_FAILURES = 4;

// Turns switch `which` on when it is off, off when it is on: registering the message, adding
// the atom, creating the mapping, mapping the view.
inline void flipOpenFailure(int which) {
    fakeos::Failures& f = fakeos::failures();
    switch (which) {
    case 0:
        f.registerMessage = !f.registerMessage;
        break;
    case 1:
        f.addGlobalAtom = !f.addGlobalAtom;
        break;
    case 2:
        f.createMapping = !f.createMapping;
        break;
    default:
        f.mapView = !f.mapView;
        break;
    }
}

// FSUIPC's window vanishes, the peer goes away (from inside its own exchange, too: the peer
// allows that), or a new one starts with `start()`, as the input picks.
template <class Start>
void changePeerLife(FuzzedDataProvider& in, std::unique_ptr<fakeos::FakeFsuipc>& peer,
                    Start start) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        if (peer) peer->vanish();
        break;
    case 1:
        peer.reset();
        break;
    default:
        start();
        break;
    }
}

} // namespace fuzzsupport
