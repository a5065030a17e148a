// A Phase One file's calibration block: bad pixels and columns, flat-field
// gain grids and the level curves that match the halves or quadrants of
// sensors read out through several outputs, turned into stage-1 opcodes.
#pragma once

#include <vector>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_negative;
class dng_stream;

// What the file's header says about the block and the sensor's state.
struct wz_phase_one_calibration_inputs {
  uint64 fOffset = 0;  // from the file's start
  uint64 fLength = 0;
  uint32 fReadoutMode = 0;
  real64 fTemperature = 0.0;
  uint32 fCurveScale = 0;
  uint32 fSplitColumn = 0;
  uint32 fSplitRow = 0;
};

// One entry of a block's directory.
struct wz_phase_one_calibration_entry {
  uint32 fTag = 0;
  uint32 fSize = 0;
  uint64 fData = 0;     // stream position of the entry's data
  bool fInside = true;  // the data lie wholly inside the block
};

// The directory of the block at offset, its entries in file order (as many
// as fit inside the block), with the stream left in the block's byte order.
// False, with no entries, for a block without its byte-order mark, shorter
// than 12 bytes or whose directory lies outside it; end of file (100011)
// for a block that runs past the stream.
bool wz_phaseone_calibration_directory(dng_stream& stream, uint64 offset, uint64 length,
                                       std::vector<wz_phase_one_calibration_entry>& entries);

// Appends the block's opcodes to the negative's first list. A block without
// its byte-order mark, too short, or whose directory lies outside it leaves
// the negative unchanged; an entry whose data do not fit inside the block,
// or whose version, knots or grid are refused, adds nothing. A block that
// runs past the stream is end of file (100011).
void wz_apply_phaseone_calibration(dng_host& host, dng_negative& negative, dng_stream& stream,
                                   const wz_phase_one_calibration_inputs& inputs, const dng_int_rect& image,
                                   uint32 phase);
