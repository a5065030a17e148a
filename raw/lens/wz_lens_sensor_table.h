// Pixels per millimetre of known cameras by model and raw image size, for
// images whose own focal-plane resolution is missing or, for some models,
// known to be wrong. The lens-profile manager fills its sensor cache from
// this table once and never changes it afterwards.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_lens_profile_cache.h"

class wz_negative;

// A model name (compared without regard to ASCII case) and a raw size;
// (0, 0) stands for any size.
class wz_sensor_key {
 public:
  wz_sensor_key(const char* modelName, int32 height, int32 width);

  bool operator==(const wz_sensor_key& other) const {
    return fHash == other.fHash && fHeight == other.fHeight && fWidth == other.fWidth && fName == other.fName;
  }

  dng_utf8_string fName;  // lower case
  int32 fHeight = 0;
  int32 fWidth = 0;
  dng_digest16 fDigest;
  uint32 fHash = 0;
};

// Both components are the pixels per millimetre.
using wz_sensor_cache = wz_lens_profile_cache<wz_sensor_key, dng_point_real64>;

struct wz_lens_sensor_model {
  const char* fModelName;
  int32 fFormat;  // a sensor-format index, 0 … 47
  int32 fWidth;
  int32 fHeight;
  uint8 fAnySize;
};

inline constexpr uint32 kLensSensorModelCount = 100;
extern const wz_lens_sensor_model kLensSensorModels[kLensSensorModelCount];

// The row's size, and the any-size key too when the row says so. Program
// errors "Bad model name." and "Bad sensor format." for a broken row.
void AddSensorModel(wz_sensor_cache& cache, const wz_lens_sensor_model& row);
// Every row of the table and the one model kept scrambled.
void FillSensorCache(wz_sensor_cache& cache);

// Models whose own focal-plane resolution loses to the table.
bool IsResolutionOverrideModel(const wz_negative& negative);
// (vertical, horizontal) pixels per millimetre, (0, 0) when the table does
// not know the negative: its unique model name and then its EXIF model, at
// its raw size (from the stage-3 image) and then at any size. Reads the
// cache without changing it.
dng_point_real64 LookupSensorScale(const wz_sensor_cache& cache, const wz_negative& negative, bool& overrides);
