// The process-wide cache of retouch results, bounded by a byte budget. The
// engine's start-up creates it and its shut-down destroys it; what it holds
// arrives with the retouch stages.
#pragma once

#include "dng/foundation/dng_types.h"

inline constexpr uint64 kWZRetouchCacheDefaultBudget = 50000000;

// Nothing happens when a cache exists already.
void wz_retouch_cache_start(uint64 budgetBytes = kWZRetouchCacheDefaultBudget);
void wz_retouch_cache_stop();
bool wz_retouch_cache_exists();
// 0 without a cache.
uint64 wz_retouch_cache_budget();
