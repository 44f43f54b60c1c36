// The private copies of the two iFly 737NG areas that every step of a 737 pass reads. The
// connection loop fills them at the start of each pass; nothing else writes them.
#pragma once

#include "links/ifly_sdk.h"

extern Sdk737Snapshot sdk737Snapshot;   // "iFly737NG_SDK_FileMappingObject", 4272 bytes
extern Sdk737Snapshot2 sdk737Snapshot2; // "iFly737NG_SDK2_FileMappingObject", 6772 bytes
