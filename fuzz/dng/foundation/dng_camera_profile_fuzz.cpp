// Stand-alone camera profiles from files: parsing fails cleanly or gives a
// profile whose validity, fingerprint and blended maps can be computed.
#include <cstddef>
#include <cstdint>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace dng_camera_profile_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  dng_stream stream(data, static_cast<uint32>(size));
  dng_camera_profile profile;
  if (!profile.ParseExtended(stream)) return 0;
  const uint32 channels = profile.ColorMatrix1().Rows();
  (void)profile.IsValid(channels);
  (void)profile.Fingerprint();
  try {
    (void)profile.BlendedHueSatMap(dng_xy_coordinate(0.3127, 0.3290));
  } catch (const dng_exception&) {
    // Maps of different divisions cannot be blended (a program error).
  }
  dng_camera_profile copy = profile;
  (void)copy.SameColorData(profile);
  return 0;
}

}  // namespace dng_camera_profile_fuzz
