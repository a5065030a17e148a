// Panasonic raw files and those of the Leica cameras built on them: TIFF
// files of magic 85 whose IFD 0 carries the sensor geometry, black levels,
// raw-data format and lens data (model codes 125, 126 and 252..279).
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// What a model fixes for one frame size W x H: the kept area K, the Bayer
// phase, whether the data is packed 12-bit, and the moves of the sensor
// border's edges (rows for top and bottom, columns for left and right).
struct wz_panasonic_layout {
  dng_int_rect kept;
  uint32 phase = 1;
  bool packed = false;
  bool refused = false;  // the model does not know this width
  int32 moveTop = 0, moveLeft = 0, moveBottom = 0, moveRight = 0;
};

// False when the model code or the frame size is none the reader takes.
bool wz_panasonic_accepts(int32 code, uint32 width, uint32 height);
// The layout of an accepted frame; K is held to the frame.
wz_panasonic_layout wz_panasonic_layout_for(int32 code, uint32 width, uint32 height);

// 0 red, 1 green, 2 blue at (row, column) of a Bayer mosaic of phase 0..3.
uint32 wz_bayer_color_at(uint32 row, uint32 column, uint32 phase);

// The phase of the kept area `kept` when the file gives its colour filter's
// code (1..4, counted from the stored frame's first sample), else `fallback`,
// the model table's.
uint32 wz_panasonic_cfa_phase(uint32 cfaCode, const dng_int_rect& kept, uint32 fallback);

// The white level of codes other than 125 and 252: by model and ISO speed,
// else from a three-value camera neutral whose largest value is in 0.5..1.
uint32 wz_panasonic_white_level(int32 code, uint32 iso, const real64* neutral, uint32 neutralCount);

// Reader 18 of ReadNegative: a new negative, or null for a file it does not
// take (also once the negative was made, for a border outside the kept
// area or a raw format other than 3 and 4).
std::unique_ptr<wz_negative> ReadPanasonicNegative(dng_host& host, dng_stream& stream, wz_info& info);
