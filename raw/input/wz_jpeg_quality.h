// The quality at which the engine's image writer encodes lossy JPEG data:
// a level from 0 (coarsest) to 12 (finest). Only a record whose level was
// set may be encoded; the real form is kept for callers that carry one, and
// both encoders refuse it.
#pragma once

#include "dng/foundation/dng_types.h"

class wz_jpeg_quality {
 public:
  enum kind : int32 { kNotSet = 0, kLevel = 1, kReal = 2 };

  // Program error (100000) above 12, a negative level included; the record
  // is then unchanged.
  void SetLevel(uint32 level);
  // The level; a program error unless one was set.
  uint32 Level() const;
  bool IsRealForm() const { return fKind == kReal; }
  int32 Kind() const { return fKind; }
  real64 Real() const { return fReal; }

  // A directory's compression quality as the writer takes it: 0..12 as it
  // stands, anything else (the default -1 among them) level 10.
  static wz_jpeg_quality ForDirectory(int32 compressionQuality);

 private:
  int32 fKind = kNotSet;
  int32 fLevel = 6;
  real64 fReal = 0.5;
};
