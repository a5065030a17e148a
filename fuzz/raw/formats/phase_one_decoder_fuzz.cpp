// Bytes decoded as Phase One raw data with the layout the input gives. The
// decode fills the frame and adds its opcodes or raises a dng_exception;
// nothing else escapes.
//
// Input, little-endian: a flag byte (bits 0-1: raw format 0, 3, 5 or 2),
// the frame's width and height less one (one byte each), then 16-bit
// values: the data offset, the row-offset table, the row black table, the
// left and right row black table, the column black table, the split column,
// the split row and the black level. Offsets count from the input's start.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

namespace phase_one_decoder_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 3 + 2 * 8;
  if (size < kHeader || size > 65536) return 0;
  auto value = [data](size_t k) { return uint32(data[3 + 2 * k]) | uint32(data[4 + 2 * k]) << 8; };
  const uint32 formats[4] = {0, 3, 5, 2};
  wz_phase_one_raw_layout layout;
  layout.fFormat = formats[data[0] & 3];
  layout.fDataOffset = value(0);
  layout.fRowOffsetTable = value(1);
  layout.fRowBlackTable = value(2);
  layout.fLeftRightRowBlackTable = value(3);
  layout.fColumnBlackTable = value(4);
  layout.fSplitColumn = value(5);
  layout.fSplitRow = value(6);
  layout.fBlackLevel = value(7);
  wz_host host;
  const int32 width = int32(data[1]) + 1, height = int32(data[2]) + 1;
  dng_stream stream(data, uint32_t(size));
  stream.SetLittleEndian();
  try {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
    wz_negative negative(host);
    if (layout.fFormat == 3 || layout.fFormat == 5)
      wz_decode_phaseone_compressed(*image, host, negative, stream, layout);
    else
      wz_decode_phaseone_plain(host, layout, stream, *image);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace phase_one_decoder_fuzz
