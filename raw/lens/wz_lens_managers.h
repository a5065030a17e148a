// The three process-wide managers of lens corrections that the engine's
// start-up creates and its shut-down destroys.
#pragma once

#include <vector>

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_auto_ca_warp_cache.h"
#include "raw/stages/wz_lens_correction_port.h"

// While it exists it is the engine's lens corrections for the adjustment
// stages: the automatic lateral-CA cache, guarded by its mutex, and the
// lens-profile warp (none yet: the engine knows no lens profiles).
class wz_lens_profile_manager final : public wz_lens_correction_port {
 public:
  wz_lens_profile_manager();
  ~wz_lens_profile_manager() override;

  // Program error when the singleton exists already.
  static void Initialize();
  // Program error when there is none.
  static void Terminate();
  static wz_lens_profile_manager* Get();  // null when there is none

  std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key) override;
  void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) override;
  std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly) override;
  size_t AutoCACacheSize();

 private:
  dng_mutex fMutex;
  wz_auto_ca_warp_cache fAutoCACache;
};

class wz_lens_profile_default_manager {
 public:
  static void Initialize();
  static void Terminate();
  static wz_lens_profile_default_manager* Get();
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
