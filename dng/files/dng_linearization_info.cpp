/*
 * Turns raw samples into linear values in which black is 0 and white is 1, stored as 16-bit
 * integers or floats. Parse copies the levels and tables from the main IFD and rounds the blacks;
 * PostParse then supplies a missing active area. Linearize builds one dng_linearize_plane per
 * plane, whose constructor precomputes black and scale tables from the parsed levels, and an area
 * task then runs the tiles through them. The tables do not change after construction, so threads
 * can share them. Source coordinates are the image's own, while the destination starts at the
 * active area's top left corner.
 */
#include "dng/files/dng_linearization_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Fixed-point value of 1.0: the 16-bit output range with 8 more fraction bits, which Process
// shifts away after rounding.
constexpr real64 kIntegerUnit = 65535.0 * 256.0;

// Largest bytes per value of the numeric tag types, so that a count can be
// checked against the stream before anything is allocated.
uint32 BytesPerValue(uint32 tagType) {
  switch (tagType) {
    case ttByte:
    case ttSByte:
    case ttAscii:
    case ttUndefined: return 1;
    case ttShort:
    case ttSShort: return 2;
    case ttLong:
    case ttSLong:
    case ttFloat:
    case ttIFD: return 4;
    default: return 8;
  }
}

// Dividing the remaining bytes avoids overflow in count times size. With length 100, offset 90 and
// 4 bytes per value, 10 / 4 leaves room for 2 values, so a count of 3 throws.
void CheckStreamHolds(dng_stream& stream, uint64 offset, uint64 count, uint32 bytesPerValue) {
  const uint64 length = stream.Length();
  if (offset > length || count > (length - offset) / bytesPerValue) dng_throw_end_of_file();
}

// Rounds halves away from zero (2.5 to 3, -2.5 to -3) and saturates at the ends of the range,
// because casting an out-of-range double is undefined. The negated comparison also sends NaN to
// the minimum.
int32 RoundToInt32(real64 x) {
  const real64 r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  if (!(r > -2147483648.0)) return std::numeric_limits<int32>::min();
  if (r > 2147483647.0) return std::numeric_limits<int32>::max();
  return static_cast<int32>(r);
}

uint16 Round16(real64 x) {
  return static_cast<uint16>(std::min<real64>(65535.0, std::max<real64>(0.0, 65535.0 * x + 0.5)));
}

real32 Pin01(real32 x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Both kinds of entry fit one uint32 table: the bit pattern of a float, or a signed fixed-point
// number in units of 1 / kIntegerUnit. Readers must choose the same form through the pixel types
// that set fReal32.
uint32 BlackTableEntry(real64 black, real64 scale, bool real) {
  if (real) {
    const real32 f = static_cast<real32>(black * scale);
    uint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  return static_cast<uint32>(RoundToInt32(black * scale * kIntegerUnit));
}

}  // namespace

uint16 dng_pin_uint16(int32 x) { return x < 0 ? 0 : (x > 65535 ? 65535 : static_cast<uint16>(x)); }

dng_linearization_info::dng_linearization_info() {
  for (real64& w : fWhiteLevel) w = 65535.0;
}

void dng_linearization_info::Parse(dng_host& host, dng_stream& stream, dng_info& info) {
  if (info.fMainIndex < 0 || !info.fIFD[info.fMainIndex]) dng_throw_bad_format("no main image");
  const dng_ifd& m = *info.fIFD[info.fMainIndex];
  fActiveArea = m.fActiveArea;
  // Limited to the size of the fixed fMaskedArea array.
  fMaskedAreaCount = std::min<uint32>(m.fMaskedAreaCount, kMaxLinearizationMasked);
  for (uint32 i = 0; i < fMaskedAreaCount; ++i) fMaskedArea[i] = m.fMaskedArea[i];

  if (m.fLinearizationTableCount) {
    const uint64 n = m.fLinearizationTableCount;
    // Checked before the allocation, so an overlong count ends with end of file instead of a huge
    // request.
    CheckStreamHolds(stream, m.fLinearizationTableOffset, n, 2);
    fLinearizationTable = host.Allocate(2 * n);
    stream.SeekForRead(m.fLinearizationTableOffset);
    uint16* table = fLinearizationTable->Buffer_T<uint16>();
    for (uint64 i = 0; i < n; ++i) table[i] = stream.ReadUInt16();
  }

  // At least 1, because the repeats are used as divisors when tables are built, and at most the
  // dimension of fBlackLevel, which they index.
  fBlackLevelRepeatRows = std::clamp<uint32>(m.fBlackLevelRepeatRows, 1, kMaxLinearizationBlack);
  fBlackLevelRepeatCols = std::clamp<uint32>(m.fBlackLevelRepeatCols, 1, kMaxLinearizationBlack);
  std::memcpy(fBlackLevel, m.fBlackLevel, sizeof(fBlackLevel));

  // Widens the deltas to real64 whatever their stored type. A count of 0 leaves the block
  // untouched, and a null block stands for no deltas.
  auto readDeltas = [&](uint32 type, uint32 count, uint64 offset, std::unique_ptr<dng_memory_block>& block) {
    if (!count) return;
    CheckStreamHolds(stream, offset, count, BytesPerValue(type));
    block = host.Allocate(uint64(count) * sizeof(real64));
    stream.SeekForRead(offset);
    real64* values = block->Buffer_T<real64>();
    for (uint32 i = 0; i < count; ++i) values[i] = stream.ReadTagValueAsReal64(type);
  };
  readDeltas(m.fBlackLevelDeltaHType, m.fBlackLevelDeltaHCount, m.fBlackLevelDeltaHOffset, fBlackDeltaH);
  readDeltas(m.fBlackLevelDeltaVType, m.fBlackLevelDeltaVCount, m.fBlackLevelDeltaVOffset, fBlackDeltaV);

  for (uint32 i = 0; i < kMaxLinearizationPlanes; ++i) fWhiteLevel[i] = m.fWhiteLevel[i];
  // Must come last: it reads the repeat counts, the levels and both delta blocks.
  RoundBlacks();
}

// An empty or inverted active area becomes the whole stage 1 image, so that image has to be set on
// the negative first. Without one the area stays as it is.
void dng_linearization_info::PostParse(dng_host&, dng_negative& negative) {
  if (fActiveArea.t >= fActiveArea.b || fActiveArea.l >= fActiveArea.r) {
    if (const dng_image* stage1 = negative.Stage1Image()) fActiveArea = stage1->Bounds();
  }
}

void dng_linearization_info::Linearize(dng_host& host, const dng_image& srcImage, dng_image& dstImage) {
  // The tables are built here, so bad levels or unsupported pixel types throw before a pixel is
  // written.
  dng_linearize_image task(host, *this, srcImage, dstImage);
  host.PerformAreaTask(task, fActiveArea);
}

// True when linearizing would give back the same 16-bit samples in the same place. The area must
// equal the bounds and start at the origin, since Linearize crops to it and shifts its corner to
// 0, 0. Building a plane can throw, as in Linearize, when white is not above black.
bool dng_linearization_info::LeavesSamples(dng_host& host, const dng_image& image) const {
  const dng_int_rect& bounds = image.Bounds();
  if (image.PixelType() != ttShort || image.Planes() > kMaxLinearizationPlanes || fActiveArea != bounds ||
      bounds.t != 0 || bounds.l != 0) {
    return false;
  }
  // The planes' own tables decide, built as Linearize builds them (a plane
  // only reads its destination's pixel type).
  dng_image& unchanged = const_cast<dng_image&>(image);
  for (uint32 p = 0; p < image.Planes(); ++p) {
    if (!dng_linearize_plane(host, *this, image, unchanged, p).KeepsSamples()) return false;
  }
  return true;
}

// Brings blacks and deltas to fractions over one common denominator, so the values used for the
// tables are the ones such fractions can express.
void dng_linearization_info::RoundBlacks() {
  real64 maxAbs = 0.0;
  for (uint32 r = 0; r < fBlackLevelRepeatRows; ++r) {
    for (uint32 c = 0; c < fBlackLevelRepeatCols; ++c) {
      for (uint32 p = 0; p < kMaxLinearizationPlanes; ++p) maxAbs = std::max(maxAbs, std::fabs(fBlackLevel[r][c][p]));
    }
  }
  real64* deltaV = fBlackDeltaV ? fBlackDeltaV->Buffer_T<real64>() : nullptr;
  real64* deltaH = fBlackDeltaH ? fBlackDeltaH->Buffer_T<real64>() : nullptr;
  for (uint32 i = 0; i < DeltaVCount(); ++i) maxAbs = std::max(maxAbs, std::fabs(deltaV[i]));
  for (uint32 i = 0; i < DeltaHCount(); ++i) maxAbs = std::max(maxAbs, std::fabs(deltaH[i]));

  // Starts at 1/256 steps and halves the denominator while the largest numerator would reach
  // 1966080000, which keeps numerators within 32 bits for all but extreme levels. A largest level
  // of 10,000,000 gives 2,560,000,000 at 256, then 1,280,000,000 at 128, so 128 is used.
  fBlackDenom = 256;
  while (maxAbs * fBlackDenom >= 1966080000.0 && fBlackDenom > 1) fBlackDenom >>= 1;

  for (uint32 r = 0; r < fBlackLevelRepeatRows; ++r) {
    for (uint32 c = 0; c < fBlackLevelRepeatCols; ++c) {
      for (uint32 p = 0; p < kMaxLinearizationPlanes; ++p) {
        dng_unsigned_rational q;
        q.SetReal64(fBlackLevel[r][c][p], static_cast<uint32>(fBlackDenom));
        fBlackLevel[r][c][p] = q.AsReal64();
      }
    }
  }
  // Deltas may be negative, hence the signed fraction.
  auto roundSigned = [&](real64& x) {
    dng_signed_rational q;
    q.SetReal64(x, fBlackDenom);
    x = q.AsReal64();
  };
  for (uint32 i = 0; i < DeltaVCount(); ++i) roundSigned(deltaV[i]);
  for (uint32 i = 0; i < DeltaHCount(); ++i) roundSigned(deltaH[i]);
}

// Finds the highest black at any pixel without visiting them all. Columns that share a place in
// the repeat pattern share a base level, so only their largest delta matters, and likewise for
// rows.
real64 dng_linearization_info::MaxBlackLevel(uint32 plane) const {
  real64 colMax[kMaxLinearizationBlack] = {};
  real64 rowMax[kMaxLinearizationBlack] = {};
  if (fBlackLevelRepeatCols && DeltaHCount()) {
    const real64* d = fBlackDeltaH->Buffer_T<real64>();
    for (uint32 j = 0; j < fBlackLevelRepeatCols; ++j) {
      bool any = false;
      for (uint32 i = j; i < DeltaHCount(); i += fBlackLevelRepeatCols) {
        // The first delta seeds the maximum, so a group of negative deltas is not raised to 0.
        // With 2 repeat columns and deltas -3, 1, -1, 4 the maxima are -1 and 4.
        colMax[j] = any ? std::max(colMax[j], d[i]) : d[i];
        any = true;
      }
    }
  }
  if (fBlackLevelRepeatRows && DeltaVCount()) {
    const real64* d = fBlackDeltaV->Buffer_T<real64>();
    for (uint32 j = 0; j < fBlackLevelRepeatRows; ++j) {
      bool any = false;
      for (uint32 i = j; i < DeltaVCount(); i += fBlackLevelRepeatRows) {
        rowMax[j] = any ? std::max(rowMax[j], d[i]) : d[i];
        any = true;
      }
    }
  }
  if (fBlackLevelRepeatRows == 0) return 0.0;
  real64 result = 0.0;
  bool first = true;
  for (uint32 r = 0; r < fBlackLevelRepeatRows; ++r) {
    for (uint32 c = 0; c < fBlackLevelRepeatCols; ++c) {
      const real64 v = fBlackLevel[r][c][plane] + colMax[c] + rowMax[r];
      result = first ? v : std::max(result, v);
      first = false;
    }
  }
  return result;
}

// Settles the arithmetic for one plane. Blacks are split into a 2D table that varies by column and
// a 1D table that varies by row; a single black level of 16-bit data goes straight into the scale
// table instead.
dng_linearize_plane::dng_linearize_plane(dng_host& host, const dng_linearization_info& info, const dng_image& srcImage,
                                         dng_image& dstImage, uint32 plane)
    : fSrcImage(srcImage),
      fDstImage(dstImage),
      fPlane(plane),
      fActiveArea(info.fActiveArea),
      fSrcPixelType(srcImage.PixelType()),
      fDstPixelType(dstImage.PixelType()) {
  const uint32 s = fSrcPixelType, d = fDstPixelType;
  if ((s != ttByte && s != ttShort && s != ttLong && s != ttFloat) || (d != ttShort && d != ttFloat) ||
      (s == ttFloat && d != ttFloat) || plane >= kMaxLinearizationPlanes) {
    dng_throw_program_error("unsupported linearisation pixel types");
  }
  // Float arithmetic serves 32-bit integer sources and float output; the remaining combinations
  // use fixed-point or finished 16-bit entries.
  fReal32 = s == ttLong || d == ttFloat;

  // Uses the plane's highest black, so a pixel with a lower black reaches 1 before white. With
  // white 1000 and blacks 100 and 200 the range is 800, and the black 100 pixels saturate at 900.
  // The negated test below also rejects NaN.
  const real64 range = info.fWhiteLevel[plane] - info.MaxBlackLevel(plane);
  if (!(range > 0.0)) dng_throw_bad_format("white level not above black level");
  const real64 scale = 1.0 / range;
  fScale = static_cast<real32>(scale);

  const uint32 repRows = info.fBlackLevelRepeatRows, repCols = info.fBlackLevelRepeatCols;
  const uint32 activeW = fActiveArea.Width(), activeH = fActiveArea.Height();
  const real64* deltaH = info.DeltaHCount() ? info.fBlackDeltaH->Buffer_T<real64>() : nullptr;
  const real64* deltaV = info.DeltaVCount() ? info.fBlackDeltaV->Buffer_T<real64>() : nullptr;
  // A delta table shorter than the active area (possible only through the
  // setters) counts as 0 beyond its end.
  auto hDelta = [&](uint32 c) { return deltaH && c < info.DeltaHCount() ? deltaH[c] : 0.0; };
  auto vDelta = [&](uint32 r) { return deltaV && r < info.DeltaVCount() ? deltaV[r] : 0.0; };

  // Column deltas need an entry for each active column, while a repeat pattern alone needs just
  // its own width. With neither, no 2D table is made and rows are handled below.
  if (deltaH) {
    fBlack2DRows = repRows;
    fBlack2DCols = activeW;
  } else if (repCols > 1) {
    fBlack2DRows = repRows;
    fBlack2DCols = repCols;
  }
  if (fBlack2DRows) {
    fBlack2DBuffer = host.Allocate(uint64(fBlack2DRows) * fBlack2DCols * 4);
    uint32* table = fBlack2DBuffer->Buffer_T<uint32>();
    for (uint32 r = 0; r < fBlack2DRows; ++r) {
      for (uint32 c = 0; c < fBlack2DCols; ++c) {
        const real64 b = info.fBlackLevel[r][c % repCols][plane] + hDelta(c);
        table[uint64(r) * fBlack2DCols + c] = BlackTableEntry(b, scale, fReal32);
      }
    }
  }

  // Row deltas need an entry for each active row. Otherwise rows matter only if no 2D table holds
  // the pattern already. Sources other than 16-bit put even a single black level here.
  if (deltaV) {
    fBlack1DRows = activeH;
  } else if (!fBlack2DRows && (repRows > 1 || s != ttShort)) {
    fBlack1DRows = repRows;
  }
  if (fBlack1DRows) {
    fBlack1DBuffer = host.Allocate(uint64(fBlack1DRows) * 4);
    uint32* table = fBlack1DBuffer->Buffer_T<uint32>();
    bool allZero = true;
    for (uint32 r = 0; r < fBlack1DRows; ++r) {
      // The base level is added only when the 2D table does not hold it, or it would be subtracted
      // twice.
      const real64 b = (fBlack2DRows ? 0.0 : info.fBlackLevel[r % repRows][0][plane]) + vDelta(r);
      if (b != 0.0) allZero = false;
      table[r] = BlackTableEntry(b, scale, fReal32);
    }
    if (allZero) {
      fBlack1DBuffer.reset();
      // Cleared along with the buffer, because the scale table choice below tests the row counts
      // while Process tests the buffers.
      fBlack1DRows = 0;
    }
  }

  // Only 8-bit and 16-bit sources get a lookup table; 32-bit integers and floats are multiplied by
  // fScale in Process. It has 65536 entries for bytes too, so a sample can index it directly.
  if (s == ttByte || s == ttShort) {
    const uint16* lin = info.fLinearizationTable ? info.fLinearizationTable->Buffer_T<uint16>() : nullptr;
    const uint32 n = info.TableEntries();
    // Samples past the end of the linearization table take its last entry; without a table they
    // stay as they are.
    auto L = [&](uint32 v) -> real64 { return lin && n ? lin[std::min(v, n - 1)] : v; };
    const bool blackTables = fBlack1DRows || fBlack2DRows;
    if (blackTables) {
      fScaleTable = host.Allocate(65536 * 4);
      uint32* table = fScaleTable->Buffer_T<uint32>();
      // Not clamped yet: a scaled sample may exceed 1 until its black is subtracted.
      for (uint32 v = 0; v < 65536; ++v) table[v] = BlackTableEntry(L(v), scale, fReal32);
    } else if (d == ttShort) {
      fScaleTable = host.Allocate(65536 * 2);
      uint16* table = fScaleTable->Buffer_T<uint16>();
      const real64 black = info.fBlackLevel[0][0][plane];
      // Finished output, black included. With black 24 and white 1024, sample 524 gives 0.5 and so
      // 32768, and samples up to 24 give 0.
      for (uint32 v = 0; v < 65536; ++v) table[v] = Round16(std::clamp((L(v) - black) * scale, 0.0, 1.0));
    } else {
      fScaleTable = host.Allocate(65536 * 4);
      real32* table = fScaleTable->Buffer_T<real32>();
      const real64 black = info.fBlackLevel[0][0][plane];
      for (uint32 v = 0; v < 65536; ++v) {
        table[v] = static_cast<real32>(std::clamp((L(v) - black) * scale, 0.0, 1.0));
      }
    }
  }
}

// The black buffers are tested first because the scale table holds uint16 entries only without
// them. Black 0, white 65535 and no linearization table is a case that passes.
bool dng_linearize_plane::KeepsSamples() const {
  if (fSrcPixelType != ttShort || fDstPixelType != ttShort || fBlack1DBuffer || fBlack2DBuffer || !fScaleTable)
    return false;
  const uint16* table = fScaleTable->Buffer_T<uint16>();
  for (uint32 v = 0; v < 65536; ++v)
    if (table[v] != v) return false;
  return true;
}

// Takes a tile in source coordinates and works in local buffers, so tiles can run on several
// threads at once.
void dng_linearize_plane::Process(const dng_int_rect& srcTile) {
  const uint32 rows = srcTile.Height(), cols = srcTile.Width();
  if (!rows || !cols) return;
  const uint32 srcSize = fSrcPixelType == ttByte ? 1 : (fSrcPixelType == ttShort ? 2 : 4);
  const uint32 dstSize = fDstPixelType == ttShort ? 2 : 4;
  const int32 top = fActiveArea.t, left = fActiveArea.l;
  const uint32* b1 = fBlack1DBuffer ? fBlack1DBuffer->Buffer_T<uint32>() : nullptr;
  const uint32* b2 = fBlack2DBuffer ? fBlack2DBuffer->Buffer_T<uint32>() : nullptr;
  const bool anyBlack = b1 || b2;
  // Most raw data: 16-bit samples and one black level, folded into the
  // table. Each sample becomes its table entry in place, in a buffer the
  // read fills whole.
  const bool lookUpOnly = fSrcPixelType == ttShort && fDstPixelType == ttShort && !anyBlack;
  const uint64 samples = uint64(rows) * cols;
  std::vector<uint8> src, dst;
  std::unique_ptr<uint16[]> inPlace;
  if (lookUpOnly) {
    inPlace.reset(new uint16[samples]);
  } else {
    src.resize(samples * srcSize);
    dst.resize(samples * dstSize);
  }

  dng_pixel_buffer sb;
  sb.fArea = srcTile;
  sb.fPlane = fPlane;
  sb.fPlanes = 1;
  sb.fRowStep = static_cast<int32>(cols);
  sb.fColStep = 1;
  sb.fPlaneStep = 1;
  sb.fPixelType = fSrcPixelType;
  sb.fPixelSize = srcSize;
  sb.fData = lookUpOnly ? static_cast<void*>(inPlace.get()) : src.data();
  // Zeros wherever the tile leaves the image, as the zeroed buffers read.
  fSrcImage.Get(sb, dng_edge_zero);

  // The copy keeps the row step, which counts samples rather than bytes and so holds for either
  // pixel size. It also keeps the data pointer, which suits the in-place path; the general path
  // sets its own before Put.
  dng_pixel_buffer db = sb;
  db.fArea = srcTile;
  db.fArea.t -= top;
  db.fArea.b -= top;
  db.fArea.l -= left;
  db.fArea.r -= left;
  db.fPixelType = fDstPixelType;
  db.fPixelSize = dstSize;
  if (lookUpOnly) {
    const uint16* table = fScaleTable->Buffer_T<uint16>();
    uint16* v = inPlace.get();
    for (uint64 i = 0; i < samples; ++i) v[i] = table[v[i]];
    fDstImage.Put(db);
    return;
  }

  // Returns the raw bits, a float's included, and memcpy reads them from the byte buffer without
  // breaking aliasing rules.
  auto sample = [&](uint32 i) -> uint32 {
    if (fSrcPixelType == ttByte) return src[i];
    if (fSrcPixelType == ttShort) {
      uint16 v;
      std::memcpy(&v, &src[uint64(i) * 2], 2);
      return v;
    }
    uint32 v;
    std::memcpy(&v, &src[uint64(i) * 4], 4);
    return v;
  };
  auto asFloat = [](uint32 bits) {
    real32 f;
    std::memcpy(&f, &bits, 4);
    return f;
  };

  for (uint32 y = 0; y < rows; ++y) {
    // Black patterns start at the active area's corner, not the image's. With top 10 and 2 repeat
    // rows, image row 13 is R = 3 and uses table row 1. The tile must lie inside the active area,
    // or the unsigned value would wrap.
    const uint32 R = static_cast<uint32>(srcTile.t + int32(y) - top);
    const uint32 e1 = b1 ? b1[R % fBlack1DRows] : 0;
    const uint32* row2 = b2 ? b2 + uint64(R % fBlack2DRows) * fBlack2DCols : nullptr;
    for (uint32 x = 0; x < cols; ++x) {
      const uint32 C = static_cast<uint32>(srcTile.l + int32(x) - left);
      const uint32 e2 = row2 ? row2[C % fBlack2DCols] : 0;
      const uint32 i = y * cols + x;
      const uint32 v = sample(i);
      if (fSrcPixelType == ttFloat) {
        const real32 f = asFloat(v);
        // Float samples are not pinned, so values below 0 or above 1 survive.
        const real32 out =
            anyBlack ? static_cast<real32>(f * fScale - (b1 ? asFloat(e1) : 0.0f)) - (row2 ? asFloat(e2) : 0.0f)
                     : f * fScale;
        std::memcpy(&dst[uint64(i) * 4], &out, 4);
      } else if (fSrcPixelType == ttLong) {
        const real32 xv = Pin01(static_cast<real32>(static_cast<real32>(v) * fScale - (b1 ? asFloat(e1) : 0.0f)) -
                                (row2 ? asFloat(e2) : 0.0f));
        if (fDstPixelType == ttShort) {
          // Adding 0.5 before the cast rounds to nearest: 0.25 gives 16384.25 and so 16384.
          const uint16 out = static_cast<uint16>(65535.0f * xv + 0.5f);
          std::memcpy(&dst[uint64(i) * 2], &out, 2);
        } else {
          std::memcpy(&dst[uint64(i) * 4], &xv, 4);
        }
      } else if (!anyBlack) {
        if (fDstPixelType == ttShort) {
          std::memcpy(&dst[uint64(i) * 2], &fScaleTable->Buffer_T<uint16>()[v], 2);
        } else {
          std::memcpy(&dst[uint64(i) * 4], &fScaleTable->Buffer_T<real32>()[v], 4);
        }
      } else if (fDstPixelType == ttShort) {
        // 64-bit sums: folded entries may reach the ends of the 32-bit range.
        const int64 t = int64(static_cast<int32>(fScaleTable->Buffer_T<uint32>()[v])) - static_cast<int32>(e1) -
                        static_cast<int32>(e2) + 128;
        // The added 128 is half of the 256 shifted away, so the shift rounds to nearest. With
        // black 24 and white 1024, sample 524 has entry 8791127 and the black 402647; the
        // difference plus 128 is 8388608, which gives 32768.
        const uint16 out = t < 0 ? 0 : (t >= (int64(1) << 24) ? 65535 : static_cast<uint16>(t >> 8));
        std::memcpy(&dst[uint64(i) * 2], &out, 2);
      } else {
        const real32 xv =
            Pin01((fScaleTable->Buffer_T<real32>()[v] - (b1 ? asFloat(e1) : 0.0f)) - (row2 ? asFloat(e2) : 0.0f));
        std::memcpy(&dst[uint64(i) * 4], &xv, 4);
      }
    }
  }

  db.fData = dst.data();
  fDstImage.Put(db);
}

dng_linearize_image::dng_linearize_image(dng_host& host, const dng_linearization_info& info, const dng_image& srcImage,
                                         dng_image& dstImage)
    : fSrcImage(srcImage), fDstImage(dstImage), fActiveArea(info.fActiveArea) {
  fMinTaskArea = 65536;
  fUnitCell = dng_int_point(1, 1);
  // Entries of fPlaneTask beyond the image's planes stay null, and Process skips them.
  const uint32 planes = std::min(srcImage.Planes(), kMaxLinearizationPlanes);
  for (uint32 p = 0; p < planes; ++p) {
    fPlaneTask[p] = std::make_unique<dng_linearize_plane>(host, info, srcImage, dstImage, p);
  }
  fMaxTileSize = dng_int_point(1024, 1024);
}

dng_int_rect dng_linearize_image::RepeatingTile1() const { return fSrcImage.RepeatingTile(); }

// Moves the destination's tile grid into source coordinates, the ones the task's area uses; it is
// the reverse of the shift a plane applies before Put.
dng_int_rect dng_linearize_image::RepeatingTile2() const {
  dng_int_rect r = fDstImage.RepeatingTile();
  r.t += fActiveArea.t;
  r.b += fActiveArea.t;
  r.l += fActiveArea.l;
  r.r += fActiveArea.l;
  return r;
}

void dng_linearize_image::Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) {
  for (auto& plane : fPlaneTask) {
    if (plane) plane->Process(tile);
  }
}
