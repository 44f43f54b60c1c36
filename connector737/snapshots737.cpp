/*
 * Gives the two 737 area copies their storage, empty-initialised at start.
 */
#include "connector737/snapshots737.h"

Sdk737Snapshot sdk737Snapshot = {};
Sdk737Snapshot2 sdk737Snapshot2 = {};
