// What the adjustment stages ask of the engine's lens corrections, which
// come later in the engine and install themselves here while they run: the
// process-wide cache of automatic lateral-CA warps, the lens-profile warp
// and its vignetting. With nothing installed every lookup misses, adding
// keeps nothing and there is no lens-profile warp or vignetting.
#pragma once

#include <functional>
#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rect.h"
#include "raw/input/wz_lens_profile_id.h"

class dng_host;
class dng_negative;
class wz_negative;
class wz_params;
class wz_warp_transform;
struct wz_vignette_profile_model;

// A negative's raw data by identity: its unique id and the id's 32-bit fold.
struct wz_auto_ca_key {
  dng_digest16 fID;
  uint32 fHash = 0;

  bool operator==(const wz_auto_ca_key& other) const { return fID == other.fID; }
  bool operator!=(const wz_auto_ca_key& other) const { return !(*this == other); }
};

// Computes the negative's raw-data id when it has none yet. False when the
// negative holds no image to identify it by.
bool MakeAutoCAKey(dng_host& host, dng_negative& negative, wz_auto_ca_key& key);

class wz_lens_correction_port {
 public:
  virtual ~wz_lens_correction_port() = default;
  // An owned copy of the warp kept under the key, now the most recent one,
  // or null; never throws.
  virtual std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key) = 0;
  // Keeps a copy under the key; never throws.
  virtual void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) = 0;
  // The lens profile's warp for the settings, without its colour-plane parts
  // when geometryOnly; null when the settings select no profile.
  virtual std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host& host, wz_negative& negative,
                                                             const wz_params& settings, bool geometryOnly) = 0;
  // The vignette model of the profile the settings select, placed on the
  // area of the negative; false when there is none. Never throws.
  virtual bool LensProfileVignette(const wz_negative&, const wz_params&, const dng_int_rect&,
                                   wz_vignette_profile_model&) {
    return false;
  }
  // Whether the lens profile the settings select moves the red and blue
  // planes of the negative (its chromatic aberration at an amount above 0);
  // then, where asked, where it puts red (plane 0) and blue (2) light for
  // points green's reaches on the stage-3 image (mapped in place, from any
  // thread), that map's fingerprint and what the render moves them by as a
  // share of the map's move. Never throws.
  virtual bool LensProfileMovesColours(const wz_negative&, const wz_params&,
                                       std::function<void(int32, float*, float*, uint32)>*, dng_digest16*, real64*) {
    return false;
  }
  // The sensor-format factor of the negative's lens-profile match key; 0
  // when unknown.
  virtual real64 SensorFormatFactor(const wz_negative&) { return 0.0; }
  // The 35 mm focal length the profile the settings select estimates and
  // that profile's identification; false without a profile or an estimate.
  virtual bool LensProfileFocalLength(const wz_negative&, const wz_params&, real64&, wz_lens_profile_id&) {
    return false;
  }
};

// Installs the running lens corrections, or with null takes them away.
void wz_install_lens_corrections(wz_lens_correction_port* port);
wz_lens_correction_port* wz_installed_lens_corrections();

// Through the installed port; a miss, nothing and none without one.
std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key);
void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp);
std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                   bool geometryOnly);
bool LensProfileVignette(const wz_negative& negative, const wz_params& settings, const dng_int_rect& area,
                         wz_vignette_profile_model& model);
bool LensProfileMovesColours(const wz_negative& negative, const wz_params& settings,
                             std::function<void(int32, float*, float*, uint32)>* map = nullptr,
                             dng_digest16* key = nullptr, real64* share = nullptr);
real64 SensorFormatFactor(const wz_negative& negative);
bool LensProfileFocalLength(const wz_negative& negative, const wz_params& settings, real64& focal35,
                            wz_lens_profile_id& id);
