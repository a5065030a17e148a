/*
 * Keeps a JPEG quality level behind a kind tag: SetLevel checks the range before changing either
 * field, Level refuses any other kind, and ForDirectory always yields a set level.
 */
#include "raw/input/wz_jpeg_quality.h"

#include "dng/foundation/dng_exception.h"

void wz_jpeg_quality::SetLevel(uint32 level) {
  if (level > 12) dng_throw_program_error("JPEG quality level");
  fLevel = int32(level);
  fKind = kLevel;
}

uint32 wz_jpeg_quality::Level() const {
  if (fKind != kLevel) dng_throw_program_error("JPEG quality level not set");
  return uint32(fLevel);
}

wz_jpeg_quality wz_jpeg_quality::ForDirectory(int32 compressionQuality) {
  wz_jpeg_quality q;
  q.SetLevel(compressionQuality >= 0 && compressionQuality <= 12 ? uint32(compressionQuality) : 10u);
  return q;
}
