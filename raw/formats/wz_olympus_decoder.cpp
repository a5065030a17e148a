#include "raw/formats/wz_olympus_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_msb_bits.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr int64 kOlympusMaxSample = 16383;
void OlympusRequire(bool ok, const char* what) {
  if (!ok) dng_throw_bad_format(what);
}

// What a sample two columns to the left leaves for the next of its parity.
struct OlympusSlot {
  uint32 run = 0;
  int64 carry = 0;
  uint32 magnitude = 0;
  int64 value = 0;
};

int64 OlympusPredict(int64 w, int64 n, int64 nw, int64 threshold) {
  if (nw >= std::max(w, n)) return std::min(w, n);
  if (nw <= std::min(w, n)) return std::max(w, n);
  if (std::llabs(nw - n) > threshold || std::llabs(nw - w) > threshold) return w + n - nw;
  return (w + n) >> 1;
}

}  // namespace

uint32 wz_olympus_bit_length(uint32 v) { return uint32(std::bit_width(v & 0xFFFF)); }

void wz_check_olympus_codec(const wz_olympus_codec& codec) {
  const uint32* p = codec.values;
  using C = wz_olympus_codec;
  OlympusRequire(p[C::kL] <= 14, "Olympus low bits");
  OlympusRequire(p[C::kT] <= 30, "Olympus gradient threshold");
  OlympusRequire(p[C::kB] <= 15, "Olympus interleave width");
  OlympusRequire(p[C::kP] <= 15, "Olympus carry shift");
  OlympusRequire(p[C::kRunK] <= 15 && p[C::kNormK] <= 15 && p[C::kMaxK] <= 15, "Olympus Rice parameter");
  OlympusRequire(p[C::kZ] >= 1 && p[C::kZ] <= 32, "Olympus prefix length");
  // Any length of one byte or more: the marker is read bit by bit.
  OlympusRequire(p[C::kNb] >= 1, "Olympus restart marker");
}

wz_olympus_codec wz_olympus_cameras_codec() {
  using C = wz_olympus_codec;
  wz_olympus_codec c;
  c.values[C::kT] = 5;
  c.values[C::kB] = 2;
  c.values[C::kP] = 5;
  c.values[C::kM] = 4;
  c.values[C::kR] = 3;
  c.values[C::kRunK] = 2;
  c.values[C::kRunU] = 3;
  c.values[C::kNormK] = 4;
  c.values[C::kNormU] = 7;
  c.values[C::kMaxK] = 15;
  c.values[C::kZ] = 12;
  c.values[C::kNb] = 5;
  return c;
}

void wz_decode_olympus_compressed(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image) {
  wz_olympus_codec codec;
  std::copy(std::begin(shared.fOlympusCodec), std::end(shared.fOlympusCodec), codec.values);
  // A note without the values (the cameras write none) is coded with the
  // cameras' own.
  if (std::all_of(std::begin(codec.values), std::end(codec.values), [](uint32 v) { return v == 0; }))
    codec = wz_olympus_cameras_codec();
  wz_decode_olympus_compressed(host, stream, codec, image);
}

void wz_decode_olympus_compressed(dng_host& host, dng_stream& stream, const wz_olympus_codec& codec, dng_image& image) {
  wz_check_olympus_codec(codec);
  using C = wz_olympus_codec;
  const uint32* p = codec.values;
  const uint32 L = p[C::kL], B = p[C::kB], P = p[C::kP], Z = p[C::kZ], Nb = p[C::kNb];
  const int64 T = int64(1) << p[C::kT];
  const int64 D = int32(p[C::kD]);
  const uint32 M = 1u << (p[C::kM] % 32);
  const uint32 R = p[C::kR], kr = p[C::kRunK], kn = p[C::kNormK], kmax = p[C::kMaxK];
  const int64 ur = p[C::kRunU], un = p[C::kNormU];
  const uint32 lowMask = (1u << L) - 1;

  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  if (width == 0 || height == 0) return;
  std::unique_ptr<dng_memory_block> block = host.Allocate(uint64(width) * height * 2);
  uint16* out = block->Buffer_T<uint16>();

  // The single stripe's restart marker: Nb bytes (the value 1 as the
  // cameras write it), then the stripe's first row, big-endian. Passed
  // over whatever they hold, as the other readers of these files do.
  const uint64 start = stream.Position(), length = stream.Length();
  if (start > length || length - start < uint64(Nb) + 2) dng_throw_end_of_file();
  wz_msb_bits bits(stream, start + Nb + 2);
  // Running out of data is found a row late, or at a sample refused: what
  // the zeros past the end decoded to is dropped either way.
  const auto refuse = [&bits] {
    if (bits.Overran()) dng_throw_end_of_file();
    dng_throw_bad_format("Olympus sample");
  };
  const uint32 headBits = 1 + B + L, subMask = (1u << B) - 1;

  OlympusSlot slots[2];
  for (uint32 row = 0; row < height; ++row) {
    if ((row & 15) == 0) host.SniffForAbort();
    if (bits.Overran()) dng_throw_end_of_file();
    const bool firstRows = row < 2;
    uint16* line = out + size_t(row) * width;
    const uint16* above = firstRows ? nullptr : line - 2 * size_t(width);
    for (uint32 col = 0; col < width; ++col) {
      OlympusSlot& s = slots[col & 1];
      const bool firstCols = col < 2;
      const uint32 mag2 = s.magnitude;
      s.run = (mag2 > M || firstCols) ? 0 : s.run + 1;
      const bool runMode = s.run >= R && !firstCols;
      uint32 k = kn;
      if (!firstCols) {
        const uint32 base = runMode ? kr : kn;
        const int64 offset = runMode ? ur : un;
        const int64 extra = int64(wz_olympus_bit_length(mag2)) - offset + 1;
        k = std::min(uint32(base + std::max<int64>(0, extra)), kmax);
      }

      // Sign, sub-field and low bits take at most 30 bits; the prefix at
      // most 32 and what follows it 16, all within one fill after them.
      bits.Fill();
      const uint32 head = bits.Get(headBits);
      const uint32 sign = head >> (B + L);
      const uint32 sub = (head >> L) & subMask;
      const uint32 lb = head;
      bits.Fill();
      const uint32 zeros = std::min(uint32(std::countl_zero(bits.Top())), Z);
      uint32 high = zeros;
      if (zeros < Z) {
        bits.Skip(zeros + 1);
      } else {
        bits.Skip(Z);
        high = bits.Get(16 - k) >> 1;
      }
      const uint32 magnitude = bits.Get(k) | (high << k);
      s.magnitude = magnitude;
      const int64 value = sign ? -int64(magnitude) - 1 : int64(magnitude);

      const int64 c2 = firstCols ? 0 : s.carry;
      int64 c = value;
      if (B == 1) c = int64(sub) + 2 * (value + c2);
      if (B >= 2) c = int64(sub) + 4 * (value + c2);
      int64 d = 0;
      if (B == 1) d = c2 + ((c & ~int64(1)) >> 1);
      if (B >= 2) d = c2 + 3 * ((c & ~int64(3)) >> 2);
      s.carry = P == 15 ? 0 : d >> P;

      int64 n = D, nw = D;
      if (!firstRows) {
        n = above[col] >> L;
        nw = firstCols ? D : above[col - 2] >> L;
      }
      const int64 w = firstCols ? D : s.value;
      const int64 reconstructed = c + OlympusPredict(w, n, nw, T);
      s.value = reconstructed;
      // Only a value in range can be shifted: anything else is refused.
      if (reconstructed < 0 || reconstructed > (kOlympusMaxSample >> L)) refuse();
      const int64 sample = (reconstructed << L) + (lb & lowMask);
      if (sample > kOlympusMaxSample) refuse();
      line[col] = uint16(sample);
    }
  }
  if (bits.Overran()) dng_throw_end_of_file();
  stream.SetPositionUnchecked(bits.Position());
  wz_put_sample_rows(image, 0, height, width, out);
}
