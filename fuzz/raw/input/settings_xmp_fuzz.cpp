// Development settings read from a packet: whatever the bytes, the read
// ends in settings within their ranges or a dng_exception, and what it
// read writes and reads back to the same numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_xmp.h"

namespace settings_xmp_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRanges(const wz_adjust_params& p) {
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const int32_t v = p.Get(i);
    Check(v == kWZUnsetValue || (v >= wz_adjust_param_min(i) && v <= wz_adjust_param_max(i)));
  }
  Check(wz_white_balance_name(p.fWhiteBalance.fMode) != nullptr);
  Check(p.fWhiteBalance.fTemperature >= wz_white_balance::kMinTemperature &&
        p.fWhiteBalance.fTemperature <= wz_white_balance::kMaxTemperature);
  Check(p.fToneCurve.IsValid() && p.fToneCurve2012.IsValid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  dng_host host;
  wz_xmp settings(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, settings, data, size)) return 0;
  try {
    wz_adjust_params params;
    settings.ReadAdjustParams(params);
    CheckRanges(params);
    wz_crop_params crop;
    if (settings.ReadCrop(crop)) Check(crop.IsValid());
    const int32_t rating = settings.Rating();
    Check(rating == wz_xmp::kNoRating || (rating >= -1 && rating <= 5));
    (void)settings.HasSettings();
    (void)settings.AlreadyApplied(false);
    (void)settings.Label();

    wz_xmp out(host.Allocator());
    out.WriteAdjustParams(params);
    if (settings.ReadCrop(crop)) out.WriteCrop(crop);
    std::unique_ptr<dng_memory_block> packet = out.Serialize(true);
    if (!packet) return 0;
    wz_xmp again(host.Allocator());
    again.Parse(host, packet->Buffer(), packet->LogicalSize());
    wz_adjust_params back;
    again.ReadAdjustParams(back);
    // Texts may change on their way through XML (line ends); numbers may not.
    for (int32_t i = 0; i < kWZAdjustParamCount; ++i) Check(back.Get(i) == params.Get(i));
    for (int32_t i = 0; i < kWZModeFlagCount; ++i) Check(back.fMode[i] == params.fMode[i]);
    Check(back.fWhiteBalance == params.fWhiteBalance && back.fProcessVersion == params.fProcessVersion);
    Check(back.fToneCurve == params.fToneCurve && back.fToneCurve2012 == params.fToneCurve2012);
  } catch (const dng_exception& e) {
    Check(e.ErrorCode() == dng_error_memory_full);
  }
  return 0;
}

}  // namespace settings_xmp_fuzz
