// A new process on a freshly booted fake machine: the fake OS reset and every program-wide
// state of both connectors back to its start value. The benchmarks, the allocation check and
// the fuzz target each run many such processes, one after the other, in one real process.
#pragma once

#include "connector/connector_loop.h"
#include "connector737/command737.h"
#include "connector737/connector737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/snapshots737.h"
#include "connector737/values737.h"
#include "connector747/command747.h"
#include "connector747/connector747.h"
#include "connector747/indicators747.h"
#include "connector747/snapshots747.h"
#include "links/fsuipc_client.h"
#include "tests/fake_os/fake_os.h"

namespace passrig {

inline void freshProcess() {
    // Handles of the old machine are forgotten, not released: the reset drops them all.
    fakeos::reset();
    fsuipcClient = FsuipcClient{};
    resetConnectorState(connector737State);
    resetConnectorState(connector747State);
    sdk737Snapshot = {};
    sdk737Snapshot2 = {};
    sdk747Snapshot = {};
    sdk747Snapshot2 = {};
    indicators737 = {};
    displays737 = {};
    values737 = {};
    command737 = {};
    inputs737 = {};
    indicators747 = {};
    command747 = {};
}

} // namespace passrig
