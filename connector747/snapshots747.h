// The private copies of the two iFly 747-400 areas that every step of a 747 pass reads. The
// connection loop fills them at the start of each pass; nothing else writes them.
#pragma once

#include "links/ifly_sdk.h"

extern Sdk747Snapshot sdk747Snapshot;   // "iFly744_SDK_FileMappingObject", 3768 bytes
extern Sdk747Snapshot2 sdk747Snapshot2; // "iFly744_SDK2_FileMappingObject", 10156 bytes
