// MSB-first bits from a stream, for the decoders whose codes are read a few
// bits at a time: the bytes come in chunks, eight at a time into a 64-bit
// word, so that a code costs a shift and a mask rather than a loop over its
// bits. Past the stream's end the bits read as zeros; the decoder asks
// Overran() where running out must be an error, which keeps the bound
// checks out of the bit loops.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_types.h"

class wz_msb_bits {
 public:
  // From `at` on (`at` past the end: every bit is past it).
  wz_msb_bits(dng_stream& stream, uint64 at)
      : fStream(stream), fLength(stream.Length()), fStart(at), fNext(at), fChunk(kChunk + 2 * kWord, 0) {}

  // At least kFilled bits in hand, for Peek and Skip.
  static constexpr uint32 kFilled = 56;
  void Fill() {
    if (fCount >= kFilled) return;
    if (fEnd - fAt < kWord) Reload();
    // The bits of a byte taken only in part are taken again with the
    // next word, each to the place it already holds.
    fWord |= Word(fChunk.data() + fAt) >> fCount;
    fAt += (63 - fCount) >> 3;
    fCount |= 56;
  }
  // The next n bits (0..kFilled) without taking them.
  uint32 Peek(uint32 n) const { return uint32((fWord >> 1) >> (63 - n)); }
  // The bits in hand from the top, the first at bit 63.
  uint64 Top() const { return fWord; }
  void Skip(uint32 n) {
    fWord <<= n;
    fCount -= n;
  }
  uint32 Get(uint32 n) {
    const uint32 v = Peek(n);
    Skip(n);
    return v;
  }

  // The bytes any taken bit lies in, from the start.
  uint64 TakenBytes() const { return (8 * (fChunkStart + fAt) - fCount + 7) / 8; }
  // Where the first byte no taken bit lies in begins.
  uint64 Position() const { return fStart + TakenBytes(); }
  // Whether a bit past the stream's end was taken.
  bool Overran() const { return Position() > fLength; }

 private:
  static constexpr uint32 kChunk = 64 * 1024;
  static constexpr uint32 kWord = 8;

  static uint64 Word(const uint8* p) {
    uint64 v = 0;
    for (uint32 i = 0; i < kWord; ++i) v = v << 8 | p[i];
    return v;
  }

  // Keeps the bytes not yet in a word and adds the stream's next chunk, or
  // zeros once it has none.
  void Reload() {
    const size_t keep = fEnd - fAt;
    std::memmove(fChunk.data(), fChunk.data() + fAt, keep);
    fChunkStart += fAt;
    fAt = 0;
    size_t n = 0;
    if (fNext < fLength) {
      n = size_t(std::min<uint64>(kChunk, fLength - fNext));
      fStream.SetPositionUnchecked(fNext);
      fStream.ReadBytes(fChunk.data() + keep, uint32(n));
      fNext += n;
    } else {
      n = kWord;
      std::fill_n(fChunk.data() + keep, n, uint8(0));
    }
    fEnd = keep + n;
    if (fEnd < kWord) {
      std::fill_n(fChunk.data() + fEnd, kWord, uint8(0));
      fEnd += kWord;
    }
  }

  dng_stream& fStream;
  const uint64 fLength;
  const uint64 fStart;
  uint64 fNext;  // the stream's first byte not in a chunk
  std::vector<uint8> fChunk;
  uint64 fChunkStart = 0;  // fChunk[0]'s place after fStart
  size_t fAt = 0, fEnd = 0;
  uint64 fWord = 0;
  uint32 fCount = 0;
};
