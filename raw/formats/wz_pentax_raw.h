// Pentax PEF files and the Samsung GX-1S and GX-1L's (model codes 280..297,
// 316, 317): CFA data in IFD 0, uncompressed or Huffman coded, with the
// per-model areas, depths, phases and white levels.
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// One model's line: the area (from IFD 0's width and length where the
// model takes them), the data's depth and Bayer phase.
struct wz_pentax_model {
  dng_int_rect area;
  uint32 bits = 12;
  uint32 phase = 1;
};

// False for a code that is no Pentax body.
bool wz_pentax_model_for(int32 code, uint32 width, uint32 length, wz_pentax_model& model);

// The white level by model and the maker note's (0: none); 0 for the
// models whose level is estimated from the image.
uint32 wz_pentax_white_level(int32 code, uint32 makerWhite);

// The engine's nineteenth reader. Nothing for a file that is not one of its
// bodies' raw files, has no sensor area or one outside the model's area;
// the decoder's errors for Huffman data that does not decode.
std::unique_ptr<wz_negative> ReadPentaxNegative(dng_host& host, dng_stream& stream, wz_info& info);
