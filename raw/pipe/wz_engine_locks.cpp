/*
 * Defines the engine's global locks, giving a name and a level to each, and a table of their
 * addresses for code that has to visit them all.
 */
#include "raw/pipe/wz_engine_locks.h"

dng_mutex gWZNegativeCacheMutex("gWZNegativeCacheMutex", wz_lock_level_negative_cache);
dng_mutex gZelvMutex("gZelvMutex", wz_lock_level_unordered);
dng_mutex gRawDatabaseMutex("gRawDatabaseMutex", wz_lock_level_unordered);
dng_mutex gWZTileMutex("gWZTileMutex", wz_lock_level_tile);
// The name text differs from the variable's name here, so a search for one does not find the
// other.
dng_mutex gInitializeMapLinearToNonLinearMutex("InitializeMapLinearToNonLinear", wz_lock_level_unordered);
dng_mutex sExternalProfilesMutex("sExternalProfilesMutex", wz_lock_level_external_profiles);
dng_mutex gParsedCurveMutex("gParsedCurveMutex", wz_lock_level_parsed_curves);
dng_mutex gUniqueKeyMutex("gUniqueKeyMutex", wz_lock_level_unordered);
dng_mutex gJPEGMutex("gJPEGMutex", wz_lock_level_jpeg_encoder);
dng_mutex gReadFoveonMutex("gReadFoveonMutex", wz_lock_level_x3f_reading);
dng_mutex gBrightnessTargetStopsMutex("gBrightnessTargetStopsMutex", wz_lock_level_unordered);

// The pointer carries no length; callers must stop at kWZEngineLockCount.
dng_mutex* const* wz_engine_locks() {
  // Holds only addresses of globals, so it is filled at compile time. A lock added without raising
  // the count fails to compile, while a count raised alone leaves a null entry at the end.
  static dng_mutex* const locks[kWZEngineLockCount] = {&gWZNegativeCacheMutex,
                                                       &gZelvMutex,
                                                       &gRawDatabaseMutex,
                                                       &gWZTileMutex,
                                                       &gInitializeMapLinearToNonLinearMutex,
                                                       &sExternalProfilesMutex,
                                                       &gParsedCurveMutex,
                                                       &gUniqueKeyMutex,
                                                       &gJPEGMutex,
                                                       &gReadFoveonMutex,
                                                       &gBrightnessTargetStopsMutex};
  return locks;
}
