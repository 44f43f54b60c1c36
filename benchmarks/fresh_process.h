// A new process on a freshly booted fake machine: the fake OS reset and every program-wide
// state of both connectors back to its start value. The benchmarks, the allocation check and
// the fuzz target each run many such processes, one after the other, in one real process.
#pragma once

#include "connector737/connector737.h"
#include "connector747/connector747.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

namespace passrig {

inline void freshProcess() {
    // Handles of the old machine are forgotten, not released: the reset drops them all.
    fakeos::reset();
    fsuipcClient = FsuipcClient{};
    resetConnector737();
    resetConnector747();
}

} // namespace passrig
