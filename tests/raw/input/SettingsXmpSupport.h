// Shared by the settings packet tests: a settings record that sets
// something in every part the packet carries, and packet bytes both ways.
#pragma once

#include <memory>
#include <string>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_xmp.h"
#include "tests/raw/local/MaskRenderSupport.h"

namespace raw_input_test {

inline wz_adjust_params BusySettings() {
  wz_adjust_params p(wz_defaults_raw);
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    // Stay within range but away from the defaults, negatives included.
    const int32_t lo = wz_adjust_param_min(i), hi = wz_adjust_param_max(i);
    p.Set(i, lo + (hi - lo) * ((i * 37) % 100) / 100);
  }
  p.Set(wz_Exposure, -5);           // "-0.05"
  p.Set(wz_Exposure2012, 135);      // "+1.35"
  p.Set(wz_PerspectiveRotate, -7);  // "-0.7"
  p.Set(wz_SharpenRadius, 25);      // "2.5"
  p.fAuto[1] = 1;
  p.fMode[0] = 1;
  p.fMode[5] = 2;
  p.fMode[9] = 2;
  p.fWhiteBalance = {wz_wb_custom, 4350, -12};
  p.fProcessVersion = wz_process_version(0x05070000u);
  wz_named_tone_curve(p.fToneCurve, 1);
  wz_named_tone_curve(p.fToneCurve2012, 2);
  p.fToneCurve2012.fChannel[3].fCount = 3;
  p.fToneCurve2012.fChannel[3].fPoint[1] = {90, 128};
  p.fToneCurve2012.fChannel[3].fPoint[2] = {255, 255};
  p.fCameraProfile.fName = "Camera Neutral";
  for (int i = 0; i < 16; ++i) p.fCameraProfile.fFingerprint.data[i] = static_cast<uint8>(i * 17 + 3);
  p.fRetouch.fSpots = {"centerX = 0.5, centerY = 0.25", "centerX = 0.125, centerY = 0.75"};
  p.fRedEye.fAreas = {"1, 0.2, 0.3, 0.01, 0.01"};
  return p;
}

// Two painted corrections (one brush, one brush and gradient, the second
// inactive at amount 0.75) and a gradient correction.
inline wz_local_correction_lists BusyLists() {
  using raw_local_test::Gradient;
  using raw_local_test::Paint;
  wz_local_correction_lists lists;
  wz_local_correction_record brush;
  brush.SetValue(8, 0.5f);   // exposure
  brush.SetValue(6, 30.0f);  // toning hue
  brush.SetValue(7, 0.25f);  // toning saturation
  brush.AddMask(Paint({{0.25, 0.25, 0.125f, 1.0f, 0.5f}, {0.3, 0.35, 0.125f, 0.75f, 0.5f}}));
  lists.ListByKind(0).push_back(brush);
  wz_local_correction_record both;
  both.SetValue(3, -0.25f);  // clarity
  both.SetAmount(0.75f);
  both.SetActive(false);
  both.AddMask(Paint({{0.7, 0.6, 0.0625f, 1.0f, 1.0f}}, 0.5));
  both.AddMask(Gradient(0.1, 0.1, 0.9, 0.9));
  lists.ListByKind(0).push_back(both);
  wz_local_correction_record ramp;
  ramp.SetValue(16, 0.4f);  // temperature
  ramp.AddMask(Gradient(0.0, 0.5, 0.5, 0.5));
  lists.ListByKind(1).push_back(ramp);
  return lists;
}

inline std::string Serialize(const wz_xmp& xmp) {
  std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
  return block ? std::string(static_cast<const char*>(block->Buffer()), block->LogicalSize()) : std::string();
}

inline std::unique_ptr<wz_xmp> Parse(dng_host& host, const std::string& bytes) {
  auto xmp = std::make_unique<wz_xmp>(host.Allocator());
  xmp->Parse(host, bytes.data(), static_cast<uint32>(bytes.size()));
  return xmp;
}

}  // namespace raw_input_test
