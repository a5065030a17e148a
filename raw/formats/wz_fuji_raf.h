// The RAF container: a big-endian header naming the embedded JPEG (whose
// EXIF block carries the camera's make, model and maker note), a meta block
// of tagged records and one or two raw frames, the first optionally behind
// a small TIFF-style block of raw tags.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"
#include "raw/formats/wz_fuji_lens_correction.h"

class dng_host;
class dng_stream;
class wz_info;

// The file magic a parsed RAF file stands under.
inline constexpr uint32 kWZRAFMagic = 0x40003;

struct wz_raf_info {
  uint64 fFileLength = 0;
  uint32 fJPEGOffset = 0;  // header bytes 84, 88
  uint32 fJPEGLength = 0;
  uint64 fDataOffset = 0;  // header bytes 100, 104, moved on by raw tag 0xF007
  uint32 fDataLength = 0;
  uint32 fDataFlag = 0;     // header byte 108: 1 allows compressed data
  uint32 fMeta2Length = 0;  // header byte 124: non-zero with a second frame
  uint64 fData2Offset = 0;  // header bytes 128, 132, or raw tag 0xF008
  uint32 fData2Length = 0;
  uint32 fRawWidth = 0;  // meta 0x100 (height, width) or raw tags 0xF001, 0xF002
  uint32 fRawHeight = 0;
  uint32 fOutputWidth = 0;  // meta 0x113 (height, width)
  uint32 fOutputHeight = 0;
  uint32 fBlackLevel = 0;  // meta 0x4000
  bool fHasBlackLevels = false;
  uint32 fBlackLevels[4] = {0, 0, 0, 0};  // raw tag 0xF00A
  // Red over green and blue over green; negative when absent. Meta 0x2FF0
  // and 0x2100 (G, R, G, B), or raw tags 0xF00E and 0xF00C (G, R, B).
  real64 fAsShotRatios[2] = {-1, -1};
  real64 fDaylightRatios[2] = {-1, -1};
  uint32 fCropMode = 0;  // meta 0xC000
  // Raw tags 0xF00B, 0xF00F, 0xF010.
  wz_fuji_lens_tables fLens;
};

// True when the stream is a RAF file ("FUJIFILMCCD-RAW "); its header,
// meta records and raw tags then fill `raf`. Records and tags that reach
// past their block, or are malformed, are left out.
bool wz_parse_raf(dng_stream& stream, wz_raf_info& raf);

// The embedded JPEG's EXIF block parsed into `info` (with the engine's
// records, and the Fujifilm maker note's dynamic-range setting and the
// camera-model code in its shared record); false when there is none or it
// does not parse. Transient errors (cancel, memory) pass.
bool wz_parse_raf_exif(dng_host& host, dng_stream& stream, const wz_raf_info& raf, std::unique_ptr<wz_info>& info);
