// The raw engine's named locks: they exist before any code of the program
// runs and for the whole process. A level is a label carried with the lock
// (nothing orders locks by it); the levels of locks made at run time are
// listed here too so that every level in use is in one place.
#pragma once

#include "dng/foundation/dng_mutex.h"

enum wz_lock_level : int32 {
  wz_lock_level_unordered = -1,
  wz_lock_level_negative_cache = 13,
  wz_lock_level_cache_stage = 25,
  wz_lock_level_prerender_retouch = 30,
  wz_lock_level_perspective_image = 34,
  wz_lock_level_cache_stage_inner = 35,
  wz_lock_level_stage_result_cache = 36,
  wz_lock_level_tiles_being_computed = 37,
  wz_lock_level_lens_profiles = 47,
  wz_lock_level_model_support = 48,
  wz_lock_level_area_task = 49,
  wz_lock_level_jpeg_encoder = 50,
  wz_lock_level_background_thread = 51,
  wz_lock_level_external_profiles = 52,
  wz_lock_level_tile = 55,
  wz_lock_level_tile_store = 56,
  wz_lock_level_parsed_curves = 58,
  wz_lock_level_x3f_reading = 59,
};

extern dng_mutex gWZNegativeCacheMutex;
extern dng_mutex gZelvMutex;
extern dng_mutex gRawDatabaseMutex;
extern dng_mutex gWZTileMutex;
extern dng_mutex gInitializeMapLinearToNonLinearMutex;
extern dng_mutex sExternalProfilesMutex;
extern dng_mutex gParsedCurveMutex;
extern dng_mutex gUniqueKeyMutex;
extern dng_mutex gJPEGMutex;
extern dng_mutex gReadFoveonMutex;
extern dng_mutex gBrightnessTargetStopsMutex;

// Every lock above, in the order of that list.
inline constexpr int kWZEngineLockCount = 11;
dng_mutex* const* wz_engine_locks();
