// Bytes walked as a Phase One calibration block over a small mosaic. The
// walk adds its opcodes or raises a dng_exception; nothing else escapes,
// and nothing is read outside the block.
//
// Input: a byte whose low two bits are the readout mode and whose bit 2
// makes the stream big-endian, a byte of split column and one of split row,
// then the block itself (its length is the rest of the input).
#include <cstddef>
#include <cstdint>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_phase_one_calibration.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

namespace phase_one_calibration_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  wz_phase_one_calibration_inputs inputs;
  inputs.fReadoutMode = data[0] & 3;
  inputs.fSplitColumn = data[1];
  inputs.fSplitRow = data[2];
  inputs.fTemperature = 25.0;
  inputs.fCurveScale = 1;
  inputs.fOffset = 3;
  inputs.fLength = size - 3;
  wz_host host;
  dng_stream stream(data, uint32_t(size));
  stream.SetBigEndian((data[0] & 4) != 0);
  try {
    wz_negative negative(host);
    wz_apply_phaseone_calibration(host, negative, stream, inputs, dng_int_rect(0, 0, 48, 64), data[0] >> 3 & 3);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace phase_one_calibration_fuzz
