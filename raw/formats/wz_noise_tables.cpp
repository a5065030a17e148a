/*
 * Turns compiled-in noise rows into a DNG noise profile: the model name finds an entry, the mode
 * picks one of its tables, and the adjusted ISO is where that table is evaluated.
 */
#include "raw/formats/wz_noise_tables.h"

#include "raw/input/wz_negative.h"
#include "raw/stages/wz_noise_profiles.h"

namespace {

#include "raw/formats/wz_noise_table_data.inc"

wz_noise_table BuildTable(const wz_noise_table_info& info) {
  wz_noise_table table;
  if (info.fRows3)
    MakeNoiseTable3(table, info.fRows3, info.fRowCount);
  else
    MakeNoiseTable1(table, info.fRows1, info.fRowCount);
  return table;
}

}  // namespace

std::span<const wz_noise_table_info> wz_builtin_noise_tables() { return kNoiseTables; }

std::span<const wz_noise_model> wz_builtin_noise_models() { return kNoiseModels; }

uint32 wz_noise_table_for_mode(const wz_noise_model& model, uint32 mode) {
  if (model.fVariants <= 1 || mode == 0) return model.fTable;
  if (model.fVariants == 2) return model.fTable + 1;
  // With four variants, mode 2 gives fTable + 2 and mode 9 is held at fTable + 3, inside the
  // model's own run.
  return model.fTable + (mode < model.fVariants ? mode : model.fVariants - 1);
}

dng_noise_profile MakeBuiltInNoiseProfile(const dng_utf8_string& model, const wz_noise_profile_adjust& adjust,
                                          uint32 iso) {
  for (const wz_noise_model& m : kNoiseModels) {
    if (!model.Matches(m.fName)) continue;
    const wz_noise_table table = BuildTable(kNoiseTables[wz_noise_table_for_mode(m, adjust.fMode)]);
    uint32 at = AdjustISO(adjust, iso);
    // The doubling saturates: above 0x7FFFFFFF it would wrap round to a low ISO.
    if (m.fDoubledISO) at = at > 0x7FFFFFFFu ? 0xFFFFFFFFu : at * 2;
    return MakeNoiseProfileFromTable(table, at);
  }
  return {};
}
