/*
 * Builds the settings for two stitching passes over the same seams and appends their opcodes in
 * pass order, so the log-encoded pass works on what the linear pass has already evened out.
 */
#include "raw/formats/wz_phase_one_stitch.h"

#include "dng/files/dng_negative.h"
#include "raw/simd/wz_encodings.h"

std::unique_ptr<wz_stitch_parameters> wz_phaseone_stitch_settings(uint32 group, uint32 pass,
                                                                  const std::vector<int32>& rowSplits,
                                                                  const std::vector<int32>& columnSplits) {
  if (group < 6 || group > 8) return nullptr;
  auto settings = std::make_unique<wz_stitch_parameters>();
  settings->fRowBoundaries = rowSplits;
  settings->fColBoundaries = columnSplits;
  if (pass == 0) {
    settings->fDarkLimit = 0.0;
    settings->fBrightLimit = group == 8 ? 0.0078125 : 0.125;
    settings->fMismatchThreshold = std::make_unique<wz_stitch_noise_threshold>(2.0);
    settings->fModelThreshold = std::make_unique<wz_stitch_noise_threshold>(1.0);
  } else {
    settings->fLogMode = true;
    settings->fSpatialModels = true;
    // This pass compares log-encoded levels, so its limits must go through the same encoding; a
    // plain 0.95 would mark a different level.
    settings->fDarkLimit = log_encode_unit(0.0);
    settings->fBrightLimit = log_encode_unit(0.95);
    settings->fMismatchThreshold = std::make_unique<wz_contrast_noise_threshold>(1.05, 2.0);
    settings->fModelThreshold = std::make_unique<wz_contrast_noise_threshold>(1.05, 0.0);
  }
  return settings;
}

void wz_add_phaseone_stitch_opcodes(const std::vector<int32>& columnSplits, dng_negative& negative, uint32 group,
                                    const std::vector<int32>& rowSplits) {
  for (uint32 pass = 0; pass < 2; ++pass) {
    std::unique_ptr<dng_opcode> opcode =
        wz_make_tile_stitch_opcode(wz_phaseone_stitch_settings(group, pass, rowSplits, columnSplits));
    // Groups below 6 pass a null record on, and binned groups 6 and 7 one with empty splits;
    // neither yields an opcode, hence the test.
    if (opcode) negative.OpcodeList2().Append(std::move(opcode));
  }
}
