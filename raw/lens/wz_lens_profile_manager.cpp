/*
 * Finds the lens profile that fits an image and what it corrects, with caches in front of the
 * catalogue of installed profiles. A match key leads to a profile id, the id to a catalogue
 * position, and the position to the profile, its header or its full id; NodeForKey keeps the
 * interpolated node of a shot key. One mutex guards the catalogue and the caches that ClearAll
 * empties, and RefreshIfNeeded and FindProfileIndex expect their caller to hold it. The catalogue
 * lookups turn an exception into an empty answer, so a failing catalogue does not stop the caller.
 */
#include <cstring>

#include "raw/input/wz_params.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/lens/wz_auto_ca_warp_cache.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_cache.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_interpolator.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_lens_profile_vignette.h"
#include "raw/lens/wz_lens_sensor_table.h"
#include "raw/lens/wz_manager_slot.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/stages/wz_warp_transform.h"

struct wz_lens_profile_caches {
  wz_lens_profile_cache<wz_lens_profile_match_key, wz_lens_profile_id> fMatchKeyCache{4, 8, true};
  // Name positions, −1 for none.
  wz_lens_profile_cache<wz_lens_profile_id, long> fIdCache{4, 8, true};
  wz_lens_profile_cache<wz_lens_profile_interpolator_key, wz_lens_profile_node> fNodeCache{8, 8, true};
  wz_sensor_cache fSensorCache{6, 0, false};
  wz_auto_ca_warp_cache fAutoCAWarps;

  // Filled here, before the manager is installed and can be reached, because GetSensorScale uses
  // the table without taking fMutex.
  wz_lens_profile_caches() { FillSensorCache(fSensorCache); }

  // The sensor table does not depend on the installed profiles and stays.
  void ClearAll() {
    // Matches, positions and nodes come from the catalogue as it was, so they must go together
    // when it changes.
    fMatchKeyCache.Clear();
    fIdCache.Clear();
    fNodeCache.Clear();
    fAutoCAWarps.Clear();
  }
};

namespace {

// Null when there is no file system or the catalogue cannot be built. The manager's methods test
// fDatabase for that, and uncached lookups then find nothing.
std::unique_ptr<wz_lens_profile_db> InstalledProfiles() {
  if (!wz_file_system::Get()) return nullptr;
  try {
    return std::make_unique<wz_lens_profile_db>();
  } catch (...) {
    return nullptr;
  }
}

// Folds only A to Z, so the result does not depend on the locale. Neither pointer may be null.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (std::strlen(text) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

wz_lens_profile_manager::wz_lens_profile_manager() : wz_lens_profile_manager(InstalledProfiles()) {}

wz_lens_profile_manager::wz_lens_profile_manager(std::unique_ptr<wz_lens_profile_db> database)
    : fMutex("wz_lens_profile_manager", wz_lock_level_lens_profiles),
      fCaches(std::make_unique<wz_lens_profile_caches>()),
      fDatabase(std::move(database)) {
  // Installed last, when the mutex, caches and catalogue exist, because calls may arrive from here
  // on.
  wz_install_lens_corrections(this);
}

wz_lens_profile_manager::~wz_lens_profile_manager() {
  // Another manager may have been installed since; only this one's own entry is withdrawn.
  if (wz_installed_lens_corrections() == this) wz_install_lens_corrections(nullptr);
  // Caches first, then the catalogue.
  fCaches.reset();
  fDatabase.reset();
}

void wz_lens_profile_manager::Initialize() {
  wz_lens_detail::manager_slot<wz_lens_profile_manager>::Initialize("wz_lens_profile_manager");
}

void wz_lens_profile_manager::Terminate() {
  wz_lens_detail::manager_slot<wz_lens_profile_manager>::Terminate("wz_lens_profile_manager");
}

wz_lens_profile_manager* wz_lens_profile_manager::Get() {
  wz_lens_profile_manager* manager = wz_lens_detail::manager_slot<wz_lens_profile_manager>::sInstance.get();
  // A missing manager is a program error, so code that can run before Initialize or after
  // Terminate must ask Exists first.
  if (!manager) dng_throw_program_error("wz_lens_profile_manager::Get () called without initialization!");
  return manager;
}

bool wz_lens_profile_manager::Exists() {
  return wz_lens_detail::manager_slot<wz_lens_profile_manager>::sInstance != nullptr;
}

void wz_lens_profile_manager::RefreshIfNeeded() {
  if (!fNeedsRefresh) return;
  // Cleared before the attempt, so a refresh that throws is not repeated at the next lookup; the
  // caches then stay as they were.
  fNeedsRefresh = false;
  if (!fDatabase) return;
  try {
    if (fDatabase->Refresh()) fCaches->ClearAll();
  } catch (...) {
  }
}

// −1 covers an unknown id, no catalogue and a search that threw, and all three are cached alike.
int32 wz_lens_profile_manager::FindProfileIndex(const wz_lens_profile_id& id) {
  long cached = -1;
  if (fCaches->fIdCache.Find(id, cached)) return int32(cached);
  int32 result = -1;
  try {
    // The refresh must come before the search and the insert: it may empty the caches, and a
    // position holds only for the catalogue it was found in.
    RefreshIfNeeded();
    if (fDatabase) {
      ++fDatabaseSearches;
      result = fDatabase->FindIndexForId(id);
    }
  } catch (...) {
    result = -1;
  }
  // Negative answers are kept too: a profile installed while the program
  // runs is seen at its next start.
  fCaches->fIdCache.Insert(id, result);
  return result;
}

wz_lens_profile_id wz_lens_profile_manager::FindProfileForKey(const wz_lens_profile_match_key& key) {
  if (!key.IsValid()) return {};
  try {
    dng_scoped_mutex_lock lock(fMutex);
    wz_lens_profile_id id;
    if (fCaches->fMatchKeyCache.Find(key, id)) return id;
    // The inner try lets a failed search be stored as an empty id, so the key is not searched
    // again while the entry lasts. The outer one covers the lock and the cache, and stores
    // nothing.
    try {
      RefreshIfNeeded();
      if (fDatabase) {
        ++fDatabaseSearches;
        id = fDatabase->FindBestProfile(key);
      }
    } catch (...) {
      id = wz_lens_profile_id();
    }
    fCaches->fMatchKeyCache.Insert(key, id);
    return id;
  } catch (...) {
    return {};
  }
}

std::unique_ptr<wz_lens_profile> wz_lens_profile_manager::LoadProfile(const wz_lens_profile_id& id) {
  if (id.fName.IsEmpty()) return nullptr;
  try {
    // The lock spans both steps, so the catalogue cannot be refreshed between finding the position
    // and reading from it.
    dng_scoped_mutex_lock lock(fMutex);
    const int32 index = FindProfileIndex(id);
    if (index < 0 || !fDatabase) return nullptr;
    return fDatabase->GetProfile(uint32(index));
  } catch (...) {
    return nullptr;
  }
}

bool wz_lens_profile_manager::GetProfileInfo(const wz_lens_profile_id& id, wz_lens_profile_info& info) {
  if (id.fName.IsEmpty()) return false;
  try {
    dng_scoped_mutex_lock lock(fMutex);
    const int32 index = FindProfileIndex(id);
    if (index < 0 || !fDatabase) return false;
    return fDatabase->GetProfileInfo(uint32(index), info);
  } catch (...) {
    return false;
  }
}

bool wz_lens_profile_manager::ResolveProfileId(const wz_lens_profile_id& id, wz_lens_profile_id& fullId) {
  if (id.fName.IsEmpty()) return false;
  try {
    dng_scoped_mutex_lock lock(fMutex);
    const int32 index = FindProfileIndex(id);
    if (index < 0 || !fDatabase) return false;
    wz_lens_profile_id found = fDatabase->GetProfileId(uint32(index));
    if (found.fName.IsEmpty()) return false;
    // Written only once found, so the caller's id stays as it was on failure.
    fullId = found;
    return true;
  } catch (...) {
    return false;
  }
}

std::unique_ptr<wz_lens_profile_node> wz_lens_profile_manager::NodeForKey(const wz_lens_profile_interpolator_key& key,
                                                                          wz_lens_profile& profile) {
  if (!key.IsValid()) return nullptr;
  try {
    dng_scoped_mutex_lock lock(fMutex);
    auto node = std::make_unique<wz_lens_profile_node>();
    // A hit does not look at the profile at all. On a miss the profile must be the key's own, or
    // its node would be filed under another profile's key.
    if (fCaches->fNodeCache.Find(key, *node)) return node;
    if (!(key.fId == profile.Id())) return nullptr;
    const wz_lens_profile_info& info = profile.Info();
    const char* lens = info.fLensPrettyName.Get();
    // These profiles are interpolated at the shot's aperture instead of f/11. The choice follows
    // from the profile alone, which the key identifies, so the cached node needs no extra key
    // field.
    const bool shotAperture =
        info.HasNoImageSize() && (StartsWithIgnoringCase(lens, "Tamron") || StartsWithIgnoringCase(lens, "Hasselblad"));
    node = profile.InterpolateNode(key, shotAperture);
    // A null result is not stored, so a shot without a correction is worked out again at the next
    // call.
    if (node) fCaches->fNodeCache.Insert(key, *node);
    return node;
  } catch (...) {
    return nullptr;
  }
}

bool wz_lens_profile_manager::GetAutoCAWarp(const wz_auto_ca_key& key, std::unique_ptr<wz_warp_transform>& warp) {
  try {
    dng_scoped_mutex_lock lock(fMutex);
    std::unique_ptr<wz_warp_transform> found = fCaches->fAutoCAWarps.Lookup(key);
    if (!found) return false;
    warp = std::move(found);
    return true;
  } catch (...) {
    return false;
  }
}

std::unique_ptr<wz_warp_transform> wz_lens_profile_manager::LookupAutoCAWarp(const wz_auto_ca_key& key) {
  std::unique_ptr<wz_warp_transform> warp;
  return GetAutoCAWarp(key, warp) ? std::move(warp) : nullptr;
}

void wz_lens_profile_manager::AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) {
  // A warp that cannot be stored only misses from the cache, so the failure is not reported.
  try {
    dng_scoped_mutex_lock lock(fMutex);
    fCaches->fAutoCAWarps.Add(key, warp);
  } catch (...) {
  }
}

std::unique_ptr<wz_warp_transform> wz_lens_profile_manager::LensProfileWarp(dng_host&, wz_negative& negative,
                                                                            const wz_params& settings,
                                                                            bool geometryOnly) {
  // Takes no lock here and lets exceptions through, unlike the cache calls above; the host plays
  // no part.
  return MakeDiduRavaverWarp(negative, settings.fAdjust, geometryOnly);
}

bool wz_lens_profile_manager::LensProfileVignette(const wz_negative& negative, const wz_params& settings,
                                                  const dng_int_rect& area, wz_vignette_profile_model& model) {
  return MakeDiduRavaverVignette(negative, settings.fAdjust, area, model);
}

bool wz_lens_profile_manager::LensProfileMovesColours(const wz_negative& negative, const wz_params& settings,
                                                      std::function<void(int32, float*, float*, uint32)>* map,
                                                      dng_digest16* key, real64* share) {
  try {
    // Shared, because the map handed out below holds the warp and must work after this call
    // returns. Without lateral CA none of the outputs is written, and each output pointer may be
    // null.
    std::shared_ptr<const wz_lens_profile_warp> warp = MakeDiduRavaverWarp(negative, settings.fAdjust, false);
    if (!warp || warp->LateralCAPercent() <= 0) return false;
    if (key) *key = warp->Fingerprint();
    if (share) *share = warp->RenderShareOfStage3Map();
    if (map)
      *map = [warp](int32 plane, float* v, float* h, uint32 count) { warp->MapColourOnStage3(plane, v, h, count); };
    return true;
  } catch (...) {
    return false;
  }
}

real64 wz_lens_profile_manager::SensorFormatFactor(const wz_negative& negative) {
  try {
    return wz_lens_profile_match_key::FromNegative(negative).fSensorFormatFactor;
  } catch (...) {
    return 0.0;
  }
}

bool wz_lens_profile_manager::LensProfileFocalLength(const wz_negative& negative, const wz_params& settings,
                                                     real64& focal35, wz_lens_profile_id& id) {
  try {
    const std::unique_ptr<wz_lens_profile> profile = settings.fAdjust.fLensProfile.FindProfile(negative);
    if (!profile) return false;
    const real64 f = profile->Average35mmFocalLength();
    // A negative average counts as no answer; the outputs are written only past this point.
    if (f < 0.0) return false;
    focal35 = f;
    id = profile->Id();
    return true;
  } catch (...) {
    return false;
  }
}

size_t wz_lens_profile_manager::AutoCACacheSize() {
  dng_scoped_mutex_lock lock(fMutex);
  return fCaches->fAutoCAWarps.Size();
}

uint64 wz_lens_profile_manager::DatabaseSearches() {
  dng_scoped_mutex_lock lock(fMutex);
  // Counts searches sent to the catalogue, including ones that threw; answers from a cache do not
  // add to it.
  return fDatabaseSearches;
}

dng_point_real64 wz_lens_profile_manager::GetSensorScale(const wz_negative& negative, bool& overrides) const {
  overrides = false;
  try {
    return LookupSensorScale(fCaches->fSensorCache, negative, overrides);
  } catch (...) {
    return dng_point_real64(0.0, 0.0);
  }
}

bool wz_lens_profile_manager::ProfileSuitsKey(const wz_lens_profile_id& id, const wz_lens_profile_match_key& key) {
  wz_lens_profile_info info;
  // The header is compared only when GetProfileInfo has found one, so that test must come first.
  return GetProfileInfo(id, info) && key.SameRawness(info);
}

bool ProfileSuitsKey(const wz_lens_profile_id& id, const wz_lens_profile_match_key& key) {
  // Get throws without a manager, so Exists is asked first; with no manager, no profile suits.
  return wz_lens_profile_manager::Exists() && wz_lens_profile_manager::Get()->ProfileSuitsKey(id, key);
}
