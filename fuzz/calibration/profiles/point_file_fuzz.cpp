// Lens-design point files are outside input: any bytes must end in a
// profile, a CalibrationException or the least-squares error, never a crash;
// and a profile only from samples that determine every fit, with finite
// coefficients and illumination in (0, 1].

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "calibration/models/CalibrationException.h"
#include "calibration/models/models/ls_matrix.h"
#include "calibration/profiles/PointFileFit.h"

namespace point_file_fuzz {

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireFinite(std::initializer_list<double> values) {
  for (double v : values) Require(std::isfinite(v));
}

void CheckDetermined(const PointFileFit& fit, const TDiduRavaver& profile) {
  // The chromatic fits have the most columns: four.
  std::vector<double> radii(fit.fGreenRadius);
  std::sort(radii.begin(), radii.end());
  Require(std::unique(radii.begin(), radii.end()) - radii.begin() >= 4);
  for (double v : fit.fIllumination) Require(v > 0.0 && v <= 1.0);
  Require(fit.fFocalLength > 0.0 && fit.fFNumber >= 0.0);
  for (const TGenericCameraModel* m : {profile.RedGreenModel(), profile.BlueGreenModel(), profile.GreenModel()}) {
    Require(m != nullptr);
    if (const auto* r = dynamic_cast<const TRadialDistortCameraModel*>(m)) {
      RequireFinite({r->fScale, r->fRadial1, r->fRadial2, r->fRadial3});
    } else if (const auto* f = dynamic_cast<const TFisheyeCameraModel*>(m)) {
      RequireFinite({f->fRadial1, f->fRadial2});
    }
  }
  const TVignetteModel* v = profile.VignetteModel();
  Require(v != nullptr);
  RequireFinite({v->fParam1, v->fParam2, v->fParam3});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/point_file_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
  close(fd);
  if (written) {
    PointFileFit fit{std::string(path)};
    TDiduRavaver profile;
    try {
      if (fit.BuildProfile(profile, TCameraProfile())) CheckDetermined(fit, profile);
    } catch (const CalibrationException&) {
    } catch (const kelbo_pmt::ls_program_error&) {
    }
  }
  unlink(path);
  return 0;
}

}  // namespace point_file_fuzz
