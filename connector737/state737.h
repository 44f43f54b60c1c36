// Every program-wide variable of the 737 mode in one object: the connector's state, the two
// snapshots and the state of each step of a pass. resetConnector737() makes the object anew,
// so a step's state is reset as soon as it is a member here; the names that the steps use
// are references into it.
#pragma once

#include "connector/connector_loop.h"
#include "connector737/command737.h"
#include "connector737/displays737.h"
#include "connector737/indicators737.h"
#include "connector737/inputs737.h"
#include "connector737/values737.h"
#include "links/ifly_sdk.h"

#include <cstdint>

struct State737 {
    ConnectorState connector;
    // The private copies of the two iFly 737NG areas that every step of a pass reads. The
    // connection loop fills them at the start of each pass; nothing else writes them.
    Sdk737Snapshot sdk = {};   // "iFly737NG_SDK_FileMappingObject", 4272 bytes
    Sdk737Snapshot2 sdk2 = {}; // "iFly737NG_SDK2_FileMappingObject", 6772 bytes
    Indicators737State indicators;
    Displays737State displays;
    Values737State values;
    Command737State command;
    Inputs737State inputs;
};
extern State737 state737;

inline ConnectorState& connector737State = state737.connector;
inline Sdk737Snapshot& sdk737Snapshot = state737.sdk;
inline Sdk737Snapshot2& sdk737Snapshot2 = state737.sdk2;
inline Indicators737State& indicators737 = state737.indicators;
inline Displays737State& displays737 = state737.displays;
inline Values737State& values737 = state737.values;
inline Command737State& command737 = state737.command;
inline Inputs737State& inputs737 = state737.inputs;

inline std::int32_t (&IndicatorValues737)[INDICATOR_OFFSETS_737] = state737.indicators.values;
inline double (&DisplayNumbers737)[DISPLAYS_737] = state737.displays.numbers;
