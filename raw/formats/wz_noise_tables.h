// The engine's built-in noise tables: per camera model, rows of noise
// coefficients by ISO, turned into a DNG noise profile at a shot's ISO.
#pragma once

#include <span>

#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

struct wz_noise_profile_adjust;

// One table: rows of ISO and a scale-offset pair, or of ISO and a pair per
// colour plane; one of the two row pointers is set.
struct wz_noise_table_info {
  const real64 (*fRows1)[3];
  const real64 (*fRows3)[7];
  uint32 fRowCount;
  bool fPlaceholder;  // some rows are generated stand-ins, not measured
};

// A model name and its tables: fVariants consecutive tables from fTable,
// chosen by the reader's mode. fDoubledISO: consulted at twice the ISO.
struct wz_noise_model {
  const char* fName;
  uint32 fTable;
  uint32 fVariants;
  bool fDoubledISO;
};

std::span<const wz_noise_table_info> wz_builtin_noise_tables();
std::span<const wz_noise_model> wz_builtin_noise_models();

// The table a mode selects: the first for mode 0, else the second of two;
// of four, the one of the mode, the last for modes above 3 (a mode read from
// a file must not make a read fail).
uint32 wz_noise_table_for_mode(const wz_noise_model& model, uint32 mode);

// The model's built-in profile at the ISO after the adjustment's shift, in
// the DNG profile's units; empty when no table has the name (ASCII case
// ignored). The adjustment's noise scale is the caller's to apply.
dng_noise_profile MakeBuiltInNoiseProfile(const dng_utf8_string& model, const wz_noise_profile_adjust& adjust,
                                          uint32 iso);
