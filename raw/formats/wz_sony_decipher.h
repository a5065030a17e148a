// The key stream that Sony private blocks and early raw rows are enciphered
// with: 127 words seeded from a 32-bit key, then each word the XOR of two
// earlier ones, over big-endian words. These are the constants the cameras
// use (the other readers of these files decipher with the same), so the
// cameras' blocks and rows read.
#pragma once

#include "dng/foundation/dng_types.h"

class wz_sony_decipher {
 public:
  // Seeds the key stream and starts it from its beginning.
  void Init(uint32 key);

  // XORs `count` native 32-bit words in place with the next key-stream
  // words; a second call carries on where the first stopped, so a file's
  // rows are one stream, never restarted. Applying it twice from the same
  // start undoes it.
  void Apply(uint32* words, uint64 count);

  // The same over stored bytes, four to a word in little-endian order
  // (what Apply does to this platform's native words); whole words only.
  void ApplyBytes(uint8* bytes, uint64 wordCount);

 private:
  uint32 fPad[128] = {};
  uint32 fAt = 0;
};
