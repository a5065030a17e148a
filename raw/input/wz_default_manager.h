// The engine's one defaults manager: the negative cache's settings and the
// development defaults that a new image starts from.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_params.h"

class wz_negative;

struct wz_default_record {
  std::string fNegativeCachePath;          // empty: the default folder
  double fNegativeCacheMaximumSize = 1.0;  // gigabytes
  int32_t fNegativeCacheLargePreviewSize = 1024;
  bool operator==(const wz_default_record&) const = default;
};

class wz_default_manager {
 public:
  // Brings settings read from an older process up to date; set by the code
  // that owns the upgrade.
  using upgrade_hook = std::function<void(wz_adjust_params&)>;

  static void Initialize();
  static wz_default_manager* Get();  // null before Initialize and after Terminate
  static void Terminate();

  wz_default_record Record() const;
  void SetRecord(const wz_default_record& record);

  // The defaults of the kind (no saved defaults are kept yet), the
  // upgrade hook when one is set, and last the upgrade of older settings to
  // the current process (raw or rendered by the kind).
  void ApplyDefaults(wz_adjust_params& params, int32_t defaultsKind);
  void SetUpgradeHook(upgrade_hook hook);

  // The settings a render of the negative starts from: the built-in
  // defaults of its kind (raw or rendered), with the manager's defaults
  // over them when the manager runs.
  static wz_params SettingsFor(const wz_negative& negative);

  // Look-ups of saved defaults, and those that found some.
  void CacheCounters(uint32_t& lookups, uint32_t& found) const;

 private:
  mutable std::mutex fMutex;
  wz_default_record fRecord;
  upgrade_hook fUpgrade;
  uint32_t fLookups = 0;
  uint32_t fFound = 0;
};
