/*
 * Gives the two 747 area copies their storage, empty-initialised at start.
 */
#include "connector747/snapshots747.h"

Sdk747Snapshot sdk747Snapshot = {};
Sdk747Snapshot2 sdk747Snapshot2 = {};
