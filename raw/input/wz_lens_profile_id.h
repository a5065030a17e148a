// Which installed lens profile: its display name, its file name and the MD5
// digest of its file, as stored settings and caches name it.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"

class wz_lens_profile_id {
 public:
  dng_utf8_string fName;
  dng_utf8_string fFileName;
  // All zero while not computed.
  dng_digest16 fDigest;

  // Byte-wise equal texts and equal digests.
  bool operator==(const wz_lens_profile_id& other) const {
    return fName.Matches(other.fName.Get(), true) && fFileName.Matches(other.fFileName.Get(), true) &&
           fDigest == other.fDigest;
  }
  bool operator!=(const wz_lens_profile_id& other) const { return !(*this == other); }
};
