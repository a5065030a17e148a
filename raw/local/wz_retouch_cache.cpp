#include "raw/local/wz_retouch_cache.h"

#include <memory>
#include <mutex>

namespace {

struct wz_retouch_cache {
  explicit wz_retouch_cache(uint64 budget) : fBudget(budget) {}
  uint64 fBudget;
};

std::mutex gRetouchCacheMutex;
std::unique_ptr<wz_retouch_cache> gRetouchCache;

}  // namespace

void wz_retouch_cache_start(uint64 budgetBytes) {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  if (!gRetouchCache) gRetouchCache = std::make_unique<wz_retouch_cache>(budgetBytes);
}

void wz_retouch_cache_stop() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  gRetouchCache.reset();
}

bool wz_retouch_cache_exists() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  return gRetouchCache != nullptr;
}

uint64 wz_retouch_cache_budget() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  return gRetouchCache ? gRetouchCache->fBudget : 0;
}
