// Every program-wide variable of the 747 mode in one object: the connector's state, the two
// snapshots and the state of each step of a pass. resetConnector747() makes the object anew,
// so a step's state is reset as soon as it is a member here; the names that the steps use
// are references into it.
#pragma once

#include "connector/connector_loop.h"
#include "connector747/command747.h"
#include "connector747/indicators747.h"
#include "links/ifly_sdk.h"

#include <cstdint>

struct State747 {
    ConnectorState connector;
    // The private copies of the two iFly 747-400 areas that every step of a pass reads. The
    // connection loop fills them at the start of each pass; nothing else writes them.
    Sdk747Snapshot sdk = {};   // "iFly744_SDK_FileMappingObject", 3768 bytes
    Sdk747Snapshot2 sdk2 = {}; // "iFly744_SDK2_FileMappingObject", 10156 bytes
    Indicators747State indicators;
    Command747State command;
};
extern State747 state747;

inline ConnectorState& connector747State = state747.connector;
inline Sdk747Snapshot& sdk747Snapshot = state747.sdk;
inline Sdk747Snapshot2& sdk747Snapshot2 = state747.sdk2;
inline Indicators747State& indicators747 = state747.indicators;
inline Command747State& command747 = state747.command;

inline std::int32_t (&IndicatorValues747)[INDICATOR_OFFSETS_747] = state747.indicators.values;
