/*
 * Keeps one process-wide manager and fills new development settings from it. Two locks are in
 * play: gManagerMutex guards the pointer to the manager, and fMutex guards the fields inside it.
 * Get hands out a plain pointer after releasing its lock, so it must not be used once Terminate
 * has run.
 */
#include "raw/input/wz_default_manager.h"

#include <memory>

#include "raw/input/wz_negative.h"
#include "raw/input/wz_process_upgrade.h"

namespace {

std::mutex gManagerMutex;
std::unique_ptr<wz_default_manager> gManager;

}  // namespace

void wz_default_manager::Initialize() {
  std::lock_guard<std::mutex> lock(gManagerMutex);
  // A repeated call keeps the running manager with its record and hook.
  if (!gManager) gManager = std::make_unique<wz_default_manager>();
}

wz_default_manager* wz_default_manager::Get() {
  std::lock_guard<std::mutex> lock(gManagerMutex);
  return gManager.get();
}

void wz_default_manager::Terminate() {
  std::lock_guard<std::mutex> lock(gManagerMutex);
  gManager.reset();
}

wz_default_record wz_default_manager::Record() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fRecord;
}

void wz_default_manager::SetRecord(const wz_default_record& record) {
  std::lock_guard<std::mutex> lock(fMutex);
  fRecord = record;
}

void wz_default_manager::ApplyDefaults(wz_adjust_params& params, int32_t defaultsKind) {
  upgrade_hook upgrade;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    ++fLookups;
    // The hook is copied and then run outside the lock, because fMutex is not recursive and a hook
    // calling back into the manager would deadlock.
    upgrade = fUpgrade;
  }
  params.SetDefaults(defaultsKind);
  if (upgrade) upgrade(params);
  // Last, so that settings filled from older defaults come out in the
  // current process.
  wz_upgrade_to_current_process_version(params, nullptr, defaultsKind != wz_defaults_rendered);
}

wz_params wz_default_manager::SettingsFor(const wz_negative& negative) {
  const int32_t kind = negative.AdjustDefaultsKind();
  // Built complete first, so the result is usable when no manager runs.
  wz_params settings(kind);
  if (wz_default_manager* defaults = Get()) defaults->ApplyDefaults(settings.fAdjust, kind);
  return settings;
}

void wz_default_manager::SetUpgradeHook(upgrade_hook hook) {
  std::lock_guard<std::mutex> lock(fMutex);
  fUpgrade = std::move(hook);
}

void wz_default_manager::CacheCounters(uint32_t& lookups, uint32_t& found) const {
  std::lock_guard<std::mutex> lock(fMutex);
  lookups = fLookups;
  found = fFound;
}
