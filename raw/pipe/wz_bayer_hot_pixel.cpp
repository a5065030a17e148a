/*
 * Replaces isolated defective samples of a 16-bit mosaic with values taken from neighbours of the
 * same colour. One stage hands five rows at a time to a kernel; the other first classifies samples
 * into a scratch map and then decides from the classes around each one, so that two defects close
 * together can both be repaired. The class map must be complete for a tile before the second pass
 * starts. Replacements are computed from the source, so one repair never feeds another.
 */
#include "raw/pipe/wz_bayer_hot_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/simd/wz_encodings.h"

#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// Both stages read unsigned 16-bit mosaics and write a new one.
void DeclareMosaicStage(wz_pipe_stage& stage) {
  stage.fSupports16 = true;
  stage.fSupportsSigned16 = false;
  stage.fSupportsUnsigned16 = true;
  stage.fRangeMode = wz_range_pinned_in_bounded_out;
  // Neighbours must still hold their original values when a sample is judged, so source and
  // destination are separate.
  stage.fInPlace = false;
  stage.fDstPlanes = 1;
}

}  // namespace

wz_stage_bayer_hot_pixel::wz_stage_bayer_hot_pixel() { DeclareMosaicStage(*this); }

dng_int_rect wz_stage_bayer_hot_pixel::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - 2, dstArea.l - 2, dstArea.b + 2, dstArea.r + 2);
}

void wz_stage_bayer_hot_pixel::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_int_rect area = dst.Area();
  const dng_pixel_buffer& s = src.fBuffer;
  for (int32 row = area.t; row < area.b; ++row) {
    // The last argument is true when the row's first sample is green: row 3 from column 4 gives 7
    // & 1 = 1.
    gWZRawKernelTable.FixHotDeadPixelsRow16(
        s.ConstPixel_T<uint16>(row - 2, area.l), s.ConstPixel_T<uint16>(row - 1, area.l),
        s.ConstPixel_T<uint16>(row, area.l), s.ConstPixel_T<uint16>(row + 1, area.l),
        s.ConstPixel_T<uint16>(row + 2, area.l), dst.fBuffer.DirtyPixel_T<uint16>(row, area.l), area.Width(),
        ((row ^ area.l) & 1) != 0);
  }
}

// Half the encoded distance between fK * a and a * fInverseK, kept within fLower and fUpper; e
// cancels out. A fixed ratio in linear light thus becomes a tolerance that depends on the level.
real64 wz_log_thresh_func::Evaluate(real64 x) const {
  const real64 a = log_decode_unit(x);
  const real64 e = log_encode_unit(a);
  const real64 half = ((log_encode_unit(fK * a) - e) + (e - log_encode_unit(a * fInverseK))) / 2.0;
  return std::min(std::max(half, fLower), fUpper);
}

wz_stage_bayer_hot_pixel_pair::wz_stage_bayer_hot_pixel_pair(dng_host& host) {
  DeclareMosaicStage(*this);
  const wz_log_thresh_func f(1.8, 1000.0 / 65535.0, 8000.0 / 65535.0);
  fTable = host.Allocate(65536 * 2);
  uint16* table = static_cast<uint16*>(fTable->Buffer());
  // One entry for each 16-bit value, so any sample can index the table without a range check.
  for (uint32 i = 0; i < 65536; ++i) table[i] = uint16(std::lround(f.Evaluate(i / 65535.0) * 65535.0));
  fThresholds = table;
}

// Three reaches of 2 add up: the classes around a sample, the ring around each of those, and the
// ring each median reads.
dng_int_rect wz_stage_bayer_hot_pixel_pair::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - 6, d.l - 6, d.b + 6, d.r + 6);
}

void wz_stage_bayer_hot_pixel_pair::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                            const dng_int_rect& area, dng_memory_allocator&, dng_abort_sniffer*) {
  const dng_int_point src = SrcTileSize(tileSize, area);
  const uint64 bytes = uint64(std::max(src.v, 0)) * uint64(std::max(src.h, 0)) * 2;
  if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
  fScratchBytes = pipe.ReserveScratch(uint32(bytes), "wz_stage_bayer_hot_pixel_pair");
}

namespace {

// Even offsets keep the row and column parity, so the ring has the centre's colour and, for green,
// its row type.
constexpr int32 kRing[8][2] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2}, {0, 2}, {2, -2}, {2, 0}, {2, 2}};

}  // namespace

void wz_stage_bayer_hot_pixel_pair::Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src,
                                                      wz_pipe_buffer_16& dst) {
  const dng_int_rect s = src.Area(), d = dst.Area();
  const int32 width = int32(s.Width());
  uint16* classes =
      static_cast<uint16*>(pipe.AcquireScratch(threadIndex, fScratchBytes, "wz_stage_bayer_hot_pixel_pair"));
  std::memset(classes, 0, size_t(s.Width()) * s.Height() * 2);
  auto S = [&src](int32 r, int32 c) { return int32(*src.fBuffer.ConstPixel_T<uint16>(r, c)); };
  auto cls = [&](int32 r, int32 c) -> uint16& { return classes[size_t(r - s.t) * width + (c - s.l)]; };
  // Distance from the median of the sample and its ring: positive for bright outliers, negative
  // for dark ones.
  auto excess = [&](int32 r, int32 c) {
    uint16 nine[9];
    nine[0] = uint16(S(r, c));
    for (int k = 0; k < 8; ++k) nine[k + 1] = uint16(S(r + kRing[k][0], c + kRing[k][1]));
    return int64(S(r, c)) - median9_u16(nine);
  };
  // Stops 4 inside the source, which covers the destination plus the 2 samples the second pass
  // looks around.
  for (int32 r = s.t + 4; r <= s.b - 5; ++r) {
    for (int32 c = s.l + 4; c <= s.r - 5; ++c) {
      const int32 v = S(r, c);
      const int64 T = fThresholds[v];
      int32 n[8];
      for (int k = 0; k < 8; ++k) n[k] = S(r + kRing[k][0], c + kRing[k][1]);
      uint16 type = 0;
      if (T < v) {
        int32 below = 0;
        for (int k = 0; k < 8; ++k) below += n[k] < v - T;
        // One of the eight may fail each test, since it could be the other half of a pair. With
        // equal thresholds, the centre's excess must be over 3 times a neighbour's to beat it.
        if (below >= 7) {
          const int64 pc = excess(r, c) * T;
          int32 beaten = 0;
          for (int k = 0; k < 8; ++k) beaten += excess(r + kRing[k][0], c + kRing[k][1]) * fThresholds[n[k]] * 3 < pc;
          // Classes 1 to 4 are bright: 1 passes both tests eight times, 2 and 3 miss one
          // comparison in one test, 4 in both. Dark classes 5 to 8 follow the same scheme.
          if (beaten >= 7) type = uint16(below == 8 ? (beaten == 8 ? 1 : 2) : (beaten == 8 ? 3 : 4));
        }
      }
      if (type == 0) {
        int32 above = 0;
        for (int k = 0; k < 8; ++k) above += T + v < n[k];
        if (above >= 7) {
          const int64 pc = excess(r, c) * T;
          int32 beaten = 0;
          // Both sides are negative for dark samples: -10000 beats a neighbour at -4000, since it
          // is below -8000, but not one at -6000.
          for (int k = 0; k < 8; ++k) beaten += pc < excess(r + kRing[k][0], c + kRing[k][1]) * T * 2;
          if (beaten >= 7) type = uint16(above == 8 ? (beaten == 8 ? 5 : 6) : (beaten == 8 ? 7 : 8));
        }
      }
      cls(r, c) = type;
    }
  }
  for (int32 r = d.t; r < d.b; ++r) {
    uint16* out = dst.fBuffer.DirtyPixel_T<uint16>(r, d.l);
    for (int32 c = d.l; c < d.r; ++c) {
      out[c - d.l] = uint16(S(r, c));
      const uint16 type = cls(r, c);
      // Classes 1 and 5 are replaced at once, 2 to 4 need a partner nearby, and 6 to 8 are kept.
      bool replace = type == 1 || type == 5;
      if (type >= 2 && type <= 4) {
        int32 c1 = 0, c4 = 0, c23 = 0;
        for (int32 dr = -2; dr <= 2; ++dr)
          for (int32 dc = -2; dc <= 2; ++dc) {
            const bool adjacent = std::abs(dr) <= 1 && std::abs(dc) <= 1;
            const bool outer = (dr % 2 == 0) && (dc % 2 == 0);
            if ((dr == 0 && dc == 0) || (!adjacent && !outer)) continue;
            const uint16 k = cls(r + dr, c + dc);
            c1 += k == 1, c4 += k == 4;
            c23 += adjacent ? k == 2 : k == 3;
          }
        // Exactly one partner is required; two or more leave the sample alone. Class 4 partners
        // count only when no stronger one is present.
        replace = c23 + c1 == 1 || (c23 + c1 == 0 && c4 == 1);
      }
      if (!replace) continue;
      const bool green = ((r + c) & 1) != 0;
      int32 a, b, e, f;
      if (green) {
        a = S(r - 1, c - 1), b = S(r - 1, c + 1), e = S(r + 1, c - 1), f = S(r + 1, c + 1);
      } else {
        a = S(r, c - 2), b = S(r, c + 2), e = S(r - 2, c), f = S(r + 2, c);
      }
      // Rounded mean of the two middle values of four, so one extreme neighbour has no effect:
      // 100, 900, 110, 120 gives (110 + 120 + 1) >> 1 = 115.
      out[c - d.l] =
          uint16((std::max(std::min(a, b), std::min(e, f)) + std::min(std::max(a, b), std::max(e, f)) + 1) >> 1);
    }
  }
}
