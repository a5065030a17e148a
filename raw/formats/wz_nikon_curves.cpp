#include "raw/formats/wz_nikon_curves.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace {

// The reference curve: 16 codes a point up to point 14, the five fixed
// points after it, then a parabola from 397 at point 19 that reaches 4095
// at point 250 and stays there.
std::vector<uint16> MakeReferenceCurve() {
  std::vector<uint16> c(kNikonCurvePoints, 4095);
  for (uint32 j = 0; j <= 14; ++j) c[j] = uint16(16 * j);
  const uint16 fixed[5] = {241, 263, 287, 312, 397};
  std::copy_n(fixed, 5, c.begin() + 15);
  for (uint32 j = 20; j < 250; ++j) {
    const real64 t = real64(j - 19) / real64(250 - 19);
    c[j] = uint16(std::lround(397.0 + (4095.0 - 397.0) * t * t));
  }
  return c;
}

// The 683-entry table: the identity up to 215, then 215 + 3880 f(t) over
// t = (i - 215) / 467 with f(t) = a t + (1 - a) t^2, a = 467 / 3880, so the
// slope carries on at 1 where the identity ends and 682 gives 4095.
std::vector<uint16> MakeTable683() {
  std::vector<uint16> table(kNikonTable683Size);
  constexpr real64 a = 467.0 / 3880.0;
  for (uint32 i = 0; i < kNikonTable683Size; ++i) {
    if (i <= 215) {
      table[i] = uint16(i);
      continue;
    }
    const real64 t = real64(i - 215) / 467.0;
    table[i] = uint16(std::lround(215.0 + 3880.0 * (a * t + (1.0 - a) * t * t)));
  }
  return table;
}

}  // namespace

const std::vector<uint16>& wz_nikon_reference_curve() {
  static const std::vector<uint16> curve = MakeReferenceCurve();
  return curve;
}

const std::vector<uint16>& wz_nikon_table683() {
  static const std::vector<uint16> table = MakeTable683();
  return table;
}

std::vector<uint16> wz_nikon_table2730() {
  const std::vector<uint16>& t = wz_nikon_table683();
  std::vector<uint16> out(kNikonTable2730Size);
  for (uint32 j = 0; j < kNikonTable2730Size; ++j) {
    const real64 x = real64(j) * 4095.0 / 16383.0;
    uint32 k = uint32(x);
    real64 f = x - real64(k);
    if (k >= kNikonTable683Size - 1) {
      k = kNikonTable683Size - 2;
      f = 1;
    }
    const real64 v = (t[k] * (1 - f) + t[k + 1] * f) * 16383.0 / 4095.0 + 0.5;
    out[j] = uint16(std::clamp(v, 0.0, 65535.0));
  }
  return out;
}

std::vector<uint16> wz_nikon_generic_table(const uint16 points[kNikonCurvePoints], uint32 bits) {
  if (bits < 1 || bits > 16) dng_throw_bad_format();
  uint16 p[kNikonCurvePoints + 1];
  std::copy_n(points, kNikonCurvePoints, p);
  p[kNikonCurvePoints] = p[kNikonCurvePoints - 1];
  const uint32 n = 1u << bits;
  const real64 s = 255.0 / real64(n - 1);
  std::vector<uint16> table(n);
  for (uint32 i = 0; i < n; ++i) {
    const real64 x = i * s;
    const uint32 j = std::min(uint32(x), kNikonCurvePoints - 1);
    const real64 f = x - j;
    const real64 v = p[j] * (1 - f) + p[j + 1] * f + 0.5;
    table[i] = uint16(std::clamp(v, 0.0, 65535.0));
  }
  while (table.size() > 2 && table[table.size() - 1] == table[table.size() - 2]) table.pop_back();
  return table;
}

std::vector<uint16> wz_read_nikon_curve(dng_stream& stream, uint32 kind, uint32 bits) {
  const uint64 length = stream.Length(), position = stream.Position();
  if (position > length || length - position < 2) dng_throw_end_of_file();
  const uint32 count = stream.ReadUInt16();
  if (kind != 0 && count != kNikonCurvePoints) dng_throw_bad_format();
  // The count is the file's word: only the bytes that are there are read.
  if (2 * uint64(count) > length - position - 2) dng_throw_end_of_file();
  std::vector<uint16> values(count);
  for (uint16& v : values) v = stream.ReadUInt16();
  if (kind == 0) return values;
  if (kind == 1 && values == wz_nikon_reference_curve()) {
    if (bits == 12) return wz_nikon_table683();
    if (bits == 14) return wz_nikon_table2730();
  }
  return wz_nikon_generic_table(values.data(), bits);
}
