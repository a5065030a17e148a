/*
 * Passes questions about lens corrections to the one object whose address is held in a
 * process-wide atomic pointer, or gives a neutral answer when that pointer is null. The pointer
 * does not own the object, so whoever installs it must keep it alive until calls in progress have
 * returned. Cache lookups and additions both need a key, which is built from the identity of the
 * negative's raw data.
 */
#include "raw/stages/wz_lens_correction_port.h"

#include <atomic>

#include "dng/files/dng_negative.h"
#include "raw/stages/wz_warp_transform.h"

namespace {

std::atomic<wz_lens_correction_port*> gLensCorrections{nullptr};

}  // namespace

bool MakeAutoCAKey(dng_host& host, dng_negative& negative, wz_auto_ca_key& key) {
  // The id is computed once and then stays with the negative, so later calls skip this step. A
  // failure here leaves the key untouched.
  if (negative.RawDataUniqueID().IsNull()) {
    if (!negative.RawImagePointer()) return false;
    negative.ComputeRawDataUniqueID(host);
  }
  key.fID = negative.RawDataUniqueID();
  key.fHash = key.fID.FoldTo32();
  return true;
}

void wz_install_lens_corrections(wz_lens_correction_port* port) { gLensCorrections.store(port); }

wz_lens_correction_port* wz_installed_lens_corrections() { return gLensCorrections.load(); }

std::unique_ptr<wz_warp_transform> LookupAutoCAWarp(const wz_auto_ca_key& key) {
  // One load into a local makes the null test and the call use the same pointer, even if another
  // thread swaps the port in between.
  wz_lens_correction_port* port = gLensCorrections.load();
  return port ? port->LookupAutoCAWarp(key) : nullptr;
}

void AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) {
  if (wz_lens_correction_port* port = gLensCorrections.load()) port->AddAutoCAWarp(key, warp);
}

std::unique_ptr<wz_warp_transform> LensProfileWarp(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                   bool geometryOnly) {
  wz_lens_correction_port* port = gLensCorrections.load();
  return port ? port->LensProfileWarp(host, negative, settings, geometryOnly) : nullptr;
}

bool LensProfileVignette(const wz_negative& negative, const wz_params& settings, const dng_int_rect& area,
                         wz_vignette_profile_model& model) {
  wz_lens_correction_port* port = gLensCorrections.load();
  // Without a port the model is left as the caller passed it.
  return port && port->LensProfileVignette(negative, settings, area, model);
}

bool LensProfileMovesColours(const wz_negative& negative, const wz_params& settings,
                             std::function<void(int32, float*, float*, uint32)>* map, dng_digest16* key,
                             real64* share) {
  wz_lens_correction_port* port = gLensCorrections.load();
  return port && port->LensProfileMovesColours(negative, settings, map, key, share);
}

real64 SensorFormatFactor(const wz_negative& negative) {
  wz_lens_correction_port* port = gLensCorrections.load();
  return port ? port->SensorFormatFactor(negative) : 0.0;
}

bool LensProfileFocalLength(const wz_negative& negative, const wz_params& settings, real64& focal35,
                            wz_lens_profile_id& id) {
  wz_lens_correction_port* port = gLensCorrections.load();
  return port && port->LensProfileFocalLength(negative, settings, focal35, id);
}
