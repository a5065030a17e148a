// The three process-wide managers of lens corrections that the engine's
// start-up creates and its shut-down destroys.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_lens_correction_port.h"

class wz_lens_profile;
class wz_directory;
class wz_lens_profile_db;
class wz_lens_profile_default;
class wz_lens_profile_id;
class wz_lens_profile_info;
class wz_lens_profile_interpolator_key;
class wz_lens_profile_match_key;
class wz_lens_profile_node;
struct wz_lens_profile_caches;

// The engine's one owner of the lens-profile catalogue and of everything
// cached from it: profiles found per match key and per id (answers of
// "nothing" included), interpolated nodes per shot, the automatic
// lateral-CA warps and the sensor resolutions of known cameras. Every
// operation runs under its mutex and never throws: nothing is an empty id,
// false, null or (0, 0). What it hands out are new copies for the caller.
// While it exists it is also the adjustment stages' lens corrections.
class wz_lens_profile_manager final : public wz_lens_correction_port {
 public:
  // Over the installed profiles of the support folders (none while the
  // engine has no file system); the catalogue is read at the first lookup.
  wz_lens_profile_manager();
  // Over the given catalogue, which may be null.
  explicit wz_lens_profile_manager(std::unique_ptr<wz_lens_profile_db> database);
  ~wz_lens_profile_manager() override;

  // Program error when the singleton exists already.
  static void Initialize();
  // Program error when there is none.
  static void Terminate();
  // Program error when there is none.
  static wz_lens_profile_manager* Get();
  static bool Exists();

  wz_lens_profile_id FindProfileForKey(const wz_lens_profile_match_key& key);
  std::unique_ptr<wz_lens_profile> LoadProfile(const wz_lens_profile_id& id);
  bool GetProfileInfo(const wz_lens_profile_id& id, wz_lens_profile_info& info);
  // The complete id (display name, file name, digest) of the installed
  // profile the id designates.
  bool ResolveProfileId(const wz_lens_profile_id& id, wz_lens_profile_id& fullId);
  // The shot's node of the profile the key was built for: cached, or
  // interpolated and cached. Null for a key of another profile.
  std::unique_ptr<wz_lens_profile_node> NodeForKey(const wz_lens_profile_interpolator_key& key,
                                                   wz_lens_profile& profile);
  bool GetAutoCAWarp(const wz_auto_ca_key& key, std::unique_ptr<wz_warp_transform>& warp);
  // (vertical, horizontal) pixels per millimetre of the camera from the
  // built-in table, (0, 0) when not known; overrides says the table beats
  // the image's own focal-plane resolution. Takes no lock: the table does
  // not change.
  dng_point_real64 GetSensorScale(const wz_negative& negative, bool& overrides) const;

  // The profile's identification is known and of the key's rawness.
  bool ProfileSuitsKey(const wz_lens_profile_id& id, const wz_lens_profile_match_key& key);

  std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key) override;
  void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) override;
  std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly) override;
  bool LensProfileVignette(const wz_negative& negative, const wz_params& settings, const dng_int_rect& area,
                           wz_vignette_profile_model& model) override;
  bool LensProfileMovesColours(const wz_negative& negative, const wz_params& settings,
                               std::function<void(int32, float*, float*, uint32)>* map, dng_digest16* key,
                               real64* share) override;
  real64 SensorFormatFactor(const wz_negative& negative) override;
  bool LensProfileFocalLength(const wz_negative& negative, const wz_params& settings, real64& focal35,
                              wz_lens_profile_id& id) override;
  size_t AutoCACacheSize();
  // How often the catalogue was searched for an id or a match key: what
  // the caches save.
  uint64 DatabaseSearches();

 private:
  // Called with the mutex held.
  void RefreshIfNeeded();
  int32 FindProfileIndex(const wz_lens_profile_id& id);

  dng_mutex fMutex;
  std::unique_ptr<wz_lens_profile_caches> fCaches;
  std::unique_ptr<wz_lens_profile_db> fDatabase;
  bool fNeedsRefresh = true;
  uint64 fDatabaseSearches = 0;
};

// Through the running manager; false without one.
bool ProfileSuitsKey(const wz_lens_profile_id& id, const wz_lens_profile_match_key& key);

// The user's stored lens-profile defaults, loaded once at the first lookup
// from the "LensDefault_*.xmp" files (any letter case) of the defaults
// folder, in byte-wise order of their names; files added later in the run
// are not seen. Unreadable, oversized
// or incomplete files are skipped.
class wz_lens_profile_default_manager {
 public:
  // Over the user's defaults folder, made when missing.
  wz_lens_profile_default_manager();
  // Over the given folder, which may be null (no defaults).
  explicit wz_lens_profile_default_manager(std::unique_ptr<wz_directory> folder);
  ~wz_lens_profile_default_manager();

  // Program error when the singleton exists already.
  static void Initialize();
  // Program error when there is none.
  static void Terminate();
  // Program error when there is none.
  static wz_lens_profile_default_manager* Get();
  static bool Exists();

  // The first stored default whose key equals the key (the sensor format
  // factor ignored); false for an invalid key, without loading.
  bool FindDefault(const wz_lens_profile_match_key& key, wz_lens_profile_default& found);
  // Whether every default file could be read.
  bool LoadDefaults();
  void ClearDefaults();
  size_t DefaultCount();

 private:
  dng_mutex fMutex;
  std::unique_ptr<wz_directory> fFolder;
  bool fUseSupportFolder = false;
  std::vector<std::unique_ptr<wz_lens_profile_default>> fDefaults;
  bool fNeedsLoad = true;
};

class wz_model_support_manager {
 public:
  struct record {
    bool fFlag = true;
    std::vector<uint32> fList;
  };

  wz_model_support_manager();
  ~wz_model_support_manager();

  static void Initialize();
  static void Terminate();
  static wz_model_support_manager* Get();

  dng_mutex& Mutex() { return fMutex; }
  // Callers hold Mutex().
  record& Record() { return fRecord; }
  bool Flag() const { return fFlag; }

 private:
  dng_mutex fMutex;
  record fRecord;
  bool fFlag = true;
};

// An image's pixel diagonal over the diagonal of a sensor format (index 0
// to 47, else program error "Bad sensor format.").
real64 wz_lens_pixels_per_millimetre(int32 formatIndex, uint32 imageWidth, uint32 imageHeight);
