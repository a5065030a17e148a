// A camera profile's hue/saturation/value table applied to float RGB: the
// map expanded once into the layout the table kernels read.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_camera_profile;
class dng_host;
class dng_xy_coordinate;

class wz_stage_color_table : public wz_stage_simple_32 {
 public:
  // Takes the map and the value-encoding tables (both or neither). A map
  // whose division counts the kernels cannot index (no hue, fewer than two
  // saturation divisions, no value) or without deltas is a bad format.
  wz_stage_color_table(dng_host& host, std::unique_ptr<dng_hue_sat_map> map, std::unique_ptr<dng_1d_table> encode,
                       std::unique_ptr<dng_1d_table> decode, real64 value);

  // Per value slice, hues + 1 rows of saturation entries (hue shift in
  // sixths, saturation scale, value scale, 0); the last row repeats hue 0.
  const std::vector<real32>& Table() const { return fTable; }

  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  std::unique_ptr<dng_hue_sat_map> fMap;
  uint32 fHues = 0;
  uint32 fSats = 0;
  uint32 fVals = 0;
  std::vector<real32> fTable;
  std::unique_ptr<dng_1d_table> fEncode;
  std::unique_ptr<dng_1d_table> fDecode;
  real32 fValue = 1.0f;
};

// The profile's hue/saturation map for the render's white point (its two maps
// blended by temperature), with the value encoding the profile names when the
// map has value divisions. Nothing is appended without a profile or a map.
void AppendStage_HueSatMap(dng_host& host, wz_pipe& pipe, const dng_camera_profile* profile,
                           const dng_xy_coordinate& white, real64 value);

// The same for the profile's look table, when it has a valid one.
void AppendStage_LookTable(dng_host& host, wz_pipe& pipe, const dng_camera_profile* profile, real64 value);
