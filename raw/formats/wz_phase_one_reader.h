// Phase One and Leaf Credo raw files (IIQ): a TIFF file whose Phase One
// header gives the sensor's geometry, data, calibration block and read-out
// state. Models are recognised by their sensor size, then cropped, their
// exposure and noise set by ISO, the data decoded, the calibration block and
// the seams between read-out sections turned into opcodes.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_negative;
class dng_stream;
class wz_info;
class wz_negative;
class wz_shared;

// The header block: in the first 32 bytes of the file, after the TIFF
// header, a byte-order mark ("IIII" or "MMMM") and the signature "Raw",
// then the offset of its directory (from the block's start) at 8. The
// directory holds a count, a spare word and entries of tag, type, size and
// value; offsets count from the block's start. False, with the record
// untouched, when there is no such block or its directory lies outside the
// stream; entries past the stream are left out.
bool wz_parse_phaseone_header(dng_stream& stream, wz_shared& shared);

// What a model group fixes: the raw size W x H (rows from H to maxH), the
// trim rectangle T, the phase offset X, the crop size change L, the crop
// origin Q and the seams between read-out sections.
struct wz_phase_one_model {
  uint32 group = 0;  // 1..8; 0: not a Phase One model
  uint32 width = 0;
  uint32 height = 0;
  uint32 maxHeight = 0;
  dng_int_rect trim;
  uint32 phase = 0;
  int32 cropGrow = 0;
  uint32 origin = 0;
  std::vector<int32> rowSplits;
  std::vector<int32> columnSplits;
};

// The group of a camera-model code in the sensor mode (1 binned, any
// other full); group 0 for a code of no group.
wz_phase_one_model wz_phaseone_model_for(int32 code, uint32 sensorMode);

// The Bayer phase of the trimmed image: the trim's row and column parity
// moved by the group's phase offset.
uint32 wz_phaseone_bayer_phase(const wz_phase_one_model& model);

// The ISO factor u of a group at the file's ISO (already divided for the
// binned mode); 0 when the ISO changes nothing.
real64 wz_phaseone_iso_factor(uint32 group, uint32 iso);

// Camera calibration from the calibration block's entries 1052: for the
// IQ180 (1.123 / f0, 1, 0.979 / f1) when both outer factors lie in 0.8..1.25,
// for every other model the identity; the last entry wins. A block without
// its mark or shorter than 12 bytes gives nothing.
void wz_read_phaseone_calibration_rgb(dng_stream& stream, const wz_shared& shared, dng_negative& negative);

// The engine's twentieth reader. Nothing for a file that is not an IIQ file
// of a known model in its sensor size, or whose raw format is 1, 2 or 4.
std::unique_ptr<wz_negative> ReadPhaseOneNegative(dng_host& host, dng_stream& stream, wz_info& info);
