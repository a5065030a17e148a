// The raw engine's start-up and shut-down: the process-wide singletons in a
// fixed order, then the engine's services; shut-down stops in a fixed order
// exactly the services that start-up started.
#pragma once

#include "dng/foundation/dng_types.h"

struct dng_xmp_namespace;

// The creator-tool text the XMP toolkit writes.
inline constexpr const char* kWZCreatorTool = "Kestrin 7.2 (Linux)";

// extraNamespaces: pairs ended by a null URI, or null. A scratch block size
// of 0 keeps the default tile budget. A failing step throws its engine
// error and leaves the steps before it done: shut-down then undoes them.
// Starting twice without shutting down in between is a program error and
// changes nothing.
void wz_engine_initialize(const dng_xmp_namespace* extraNamespaces, bool allowSSE2, bool useNegativeCache,
                          uint32 scratchBlockSize);

// The same start for a program that only reads files and renders no
// grain (the calibration command reading its photographs' metadata),
// without the negative cache: the grain noise tables, which are most of the
// start's processor time, are then built on first use instead.
void wz_engine_initialize_for_reading(const dng_xmp_namespace* extraNamespaces, bool allowSSE2,
                                      uint32 scratchBlockSize);

// Stops what start-up started, in order; throws nothing and may be called
// any number of times.
void wz_engine_terminate();

// Whether start-up completed and shut-down has not run since.
bool wz_engine_running();
// The negative-cache switch start-up stored; false outside.
bool wz_engine_negative_cache_switch();
