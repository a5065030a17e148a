// Bytes read as a Hasselblad calibration block over a small raw image. The
// opcodes are added or a dng_exception is raised; nothing else escapes, and
// nothing is read outside the block.
//
// Input: a byte of option bits (bit 0 the sensor-range repair, bit 1 no
// diffusion, bit 2 no defective columns), a byte of model code, then the
// block itself (its length is the rest of the input). The raw image takes
// the block's own size when it is at most 64 x 64.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_hasselblad_calibration.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace hasselblad_calibration_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + 512 || size > 65536) return 0;
  const uint8_t* block = data + 2;
  const uint32_t width = block[44] | block[45] << 8, height = block[46] | block[47] << 8;
  if (width == 0 || height == 0 || width > 64 || height > 64) return 0;
  wz_host host;
  wz_info info;
  info.fShared = std::make_unique<wz_shared>();
  auto* shared = static_cast<wz_shared*>(info.fShared.get());
  shared->fHasselbladCalibration = 2;
  shared->fHasselbladCalibrationSize = uint32_t(size - 2);
  shared->fHasselbladCalibrationVersion = block[32] | block[33] << 8;
  shared->fHasselbladModel = data[1];
  shared->fHasselbladFlags = (data[0] & 1 ? uint64_t(1) << 32 : 0) | (data[0] & 2 ? uint64_t(1) << 13 : 0) |
                             (data[0] & 4 ? (uint64_t(1) << 14) | (uint64_t(1) << 29) : 0);
  shared->fHasselbladGains = dng_vector(3);
  for (uint32_t i = 0; i < 3; ++i) shared->fHasselbladGains[i] = (block[82 + 2 * i] | block[83 + 2 * i] << 8) / 4096.0;
  dng_stream stream(data, uint32_t(size));
  stream.SetLittleEndian(true);
  try {
    wz_negative negative(host);
    negative.SetStage1Image(host.MakeImage(dng_int_rect(0, 0, int32_t(height), int32_t(width)), 1, 3));
    wz_add_hasselblad_opcodes(host, negative, stream, info, dng_int_rect(0, 0, int32_t(height), int32_t(width)));
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace hasselblad_calibration_fuzz
