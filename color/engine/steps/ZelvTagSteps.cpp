/*
 * Turns the bytes of ICC tags into chains of engine steps, appended in the order pixel data flows
 * through them. Tag reads are checked against the tag's size, and malformed content ends in Bad(),
 * which the callers rely on not to return. The lut readers share ReadClut for the grid and
 * ScaleChannels for small linear corrections that reconcile each tag type's Lab encoding with the
 * engine's, where neutral a and b are 0.5. Some corrections are measured by running the half-built
 * chain with Probe, so moving a step before or after them changes the result. Matrix/TRC and gray
 * profiles get their chains from separate tags instead of a lut.
 */
#include "color/engine/steps/ZelvTagSteps.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

using zelv_source::Bad;

// A space with no known channel count is rejected here, so a tag that declares 0 channels can
// never match it in the readers' count checks.
uint32_t Channels(uint32_t space) {
  const uint32_t n = ZelvColorSpaceChannels(space);
  if (n == 0) Bad();
  return n;
}

// Runs a chain on one pixel.
void Probe(const ZelvStepChain& chain, float* px) {
  // Works in place on px, so callers pass a 16-float buffer and read the result from it. Only the
  // steps appended so far take part.
  for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) s->Apply(px, 1, 16);
}

using zelv_source::RoundHalfAway;

void ScaleChannels(ZelvGlobals* context, ZelvStepChain& chain, bool front, uint32_t first, uint32_t last, double slope,
                   bool extend) {
  // The tables are gathered in their own chain first, so that with `front` the whole group goes
  // ahead of the existing steps while its channels stay in ascending order. `last` is inclusive.
  ZelvStepChain part;
  for (uint32_t c = first; c <= last; ++c) part.Append(ZelvMakeLinearTable(context, c, slope, extend));
  if (front) {
    chain.Prepend(std::move(part));
  } else {
    chain.Append(std::move(part));
  }
}

// The grid of a lut tag (8-bit or 16-bit values) as steps.
void ReadClut(ZelvGlobals* context, const ZelvTagBytes& tag, uint64_t at, uint32_t inputs, uint32_t outputs,
              const uint32_t* points, uint32_t bytesPerValue, const ZelvTagBuild& b, ZelvStepChain& chain) {
  // The limit is tested after every multiplication: a product below 2^32 times a 32-bit count
  // still fits 64 bits, so the running value cannot wrap before it is checked.
  uint64_t nodes = 1;
  for (uint32_t i = 0; i < inputs; ++i) {
    nodes *= points[i];
    if (nodes > 0xFFFFFFFFu) Bad();
  }
  const uint64_t values = nodes * outputs;
  // Testing `at` first keeps `tag.size - at` from wrapping. After this check the lambda below may
  // read 8-bit values directly from the data.
  if (at > tag.size || values * bytesPerValue > tag.size - at) Bad();
  // 8-bit values are widened by 257 so that both ends stay exact: 255 becomes 65535 and 128
  // becomes 0x8080.
  auto value = [&](uint64_t i) -> uint16_t {
    return bytesPerValue == 1 ? uint16_t(tag.data[at + i] * 257) : tag.U16(at + 2 * i);
  };
  // One input needs no grid: the channel is copied to all outputs, then each output gets its own
  // curve. Values are interleaved by output, so the curve for output o takes every `outputs`-th
  // value starting at o.
  if (inputs == 1) {
    if (points[0] < 2 || points[0] > 256) Bad();
    chain.Append(ZelvNewStep<ICCStep1toNCopy>(context, outputs));
    std::vector<uint16_t> column(points[0]);
    for (uint32_t o = 0; o < outputs; ++o) {
      for (uint32_t k = 0; k < points[0]; ++k) column[k] = value(uint64_t(k) * outputs + o);
      chain.Append(ZelvMakeSampledTable(context, o, column.data(), points[0], b.overRange));
    }
    return;
  }
  auto* grid = ZelvNewStep<ICCStepMDTable>(context, false);
  chain.Append(grid);
  grid->SetShape(b.inputSpace == 0 ? 0 : b.inputSpace, b.outputSpace, inputs, outputs, points, b.overRange);
  grid->AllocateData();
  ZelvFillSlot(0)(grid->Grid16(), grid->DataSize(), 0);
  uint16_t* g = grid->Grid16();
  for (uint64_t i = 0; i < values; ++i) g[i] = value(i);
  // Nodes at full black ink become neutral at 99 % of the source black.
  if (b.pureKFix && b.inputSpace == F("CMYK") && inputs == 4 && outputs >= 3) {
    // The last input varies fastest, so full-black nodes sit at v-1, 2v-1 and so on. The change is
    // made only if the first output is lower at full black than at no black, with the other three
    // inks at zero. The level goes from a scale where 0x8000 is L* 100 to one where 65535 is: a
    // black of 3277 (about L* 10) gives 3277 * 0.99 * 65535 / 32768, stored as 6488.
    const uint32_t v = points[3];
    const uint64_t kLast = uint64_t(v - 1) * outputs, k0 = 0;
    if (g[kLast] < g[k0]) {
      const uint16_t L = uint16_t(b.blackLevel * 0.99 * 65535.0 / 32768.0 + 0.5);
      for (uint64_t n = v - 1; n < nodes; n += v) {
        g[n * outputs] = L;
        g[n * outputs + 1] = 0x8000;
        g[n * outputs + 2] = 0x8000;
      }
    }
  }
}

// The Lab input fix of the lut8/lut16 types.
void LabInputFix(ZelvGlobals* context, ZelvStepChain& chain, bool lut16, uint32_t u, bool extend) {
  // lut16 puts L* 100 at 0xFF00, while the engine uses 1.0. The chain holds only the input tables
  // here, and they are probed at 0xFF00. Identity tables return 0xFF00, which is below 0xFF80, so
  // L stays unscaled and 1.0 reaches the last grid node. Tables that already lift 0xFF00 to the
  // top need the scale in front, or L* 100 would enter them too high. With a 2-point grid the
  // probe is skipped and the scale is applied.
  if (lut16) {
    bool keep = false;
    if (u > 2) {
      float px[16] = {float(0xFF00 / 65535.0), float(0x8000 / 65535.0), float(0x8000 / 65535.0)};
      Probe(chain, px);
      keep = px[0] < float(0xFF80 / 65535.0);
    }
    if (!keep) ScaleChannels(context, chain, true, 0, 0, 65280.0 / 65535.0, extend);
  }
  // By default a and b are scaled so that the engine's neutral 0.5 becomes the tag's own neutral
  // code: 32768/65535 for lut16, 128/255 for lut8.
  double W = lut16 ? 65536.0 / 65535.0 : 256.0 / 255.0;
  // Tries three possible neutral codes and keeps the one the input tables bring closest to a grid
  // node, if within a quarter step; on a tie the earlier wins. Only channel a is measured, but the
  // weight serves a and b. With identity tables and 33 points, 0.5 * 32 = 16 hits a node, so W
  // becomes 1. With 32 points the best distance is about 0.44 (128/255 * 31 = 15.56), so the
  // default stays.
  if (u > 2) {
    const double probes[3] = {0.5, 32768.0 / 65535.0, 128.0 / 255.0};
    const double weights[3] = {1.0, 65536.0 / 65535.0, 256.0 / 255.0};
    double d[3];
    for (int i = 0; i < 3; ++i) {
      float px[16] = {1.0f, float(probes[i]), float(probes[i])};
      Probe(chain, px);
      const double v = double(px[1]) * (u - 1);
      d[i] = std::fabs(v - std::round(v));
    }
    int best = -1;
    for (int i = 0; i < 3; ++i) {
      bool smallest = d[i] < 0.25;
      for (int j = 0; j < 3 && smallest; ++j)
        if (j < i ? d[j] <= d[i] : d[j] < d[i]) smallest = false;
      if (smallest) {
        best = i;
        break;
      }
    }
    if (best >= 0) W = weights[best];
  }
  if (W != 1.0) ScaleChannels(context, chain, true, 1, 2, W, extend);
  // Probes again with the scaling in place and nudges a and b separately so that neutral falls
  // exactly on a node and needs no interpolation between nodes. The factor goes behind the tables,
  // just ahead of the grid that the caller adds next. At 33 points, v = 16.05 gives q = 0.9969 and
  // is corrected; v = 16.3 gives 0.982, beyond the 1 % limit, and is left alone. Factors that
  // round to 1 at 20 fractional bits add no step.
  if (u > 2) {
    float px[16] = {1.0f, 0.5f, 0.5f};
    Probe(chain, px);
    for (uint32_t j = 1; j <= 2; ++j) {
      const double v = double(px[j]) * (u - 1);
      if (v > 0.5 && v < u - 1.5) {
        const double q = std::round(v) / v;
        if (q >= 0.99 && q <= 1.01 && RoundHalfAway(q * 1048576.0) != 1048576.0)
          ScaleChannels(context, chain, false, j, j, q, extend);
      }
    }
  }
}

// Brings the tag's Lab codes back to the engine's. For a lut16 connection space, L code 0xFF00
// times 257/256 gives exactly 1.0, and 0x8000/65535 becomes 0.5. In the other case L is already
// full at 1.0, and only 128/255 has to move to 0.5.
void LabOutputFix(ZelvGlobals* context, ZelvStepChain& chain, bool lut16, const ZelvTagBuild& b) {
  if (b.outputSpace != F("Lab ")) return;
  if (lut16 && b.outputIsPCS) {
    ScaleChannels(context, chain, false, 0, 0, 1.00390625, b.overRange);
    ScaleChannels(context, chain, false, 1, 2, 65535.0 / 65536.0, b.overRange);
  } else {
    ScaleChannels(context, chain, false, 1, 2, 255.0 / 256.0, b.overRange);
  }
}

// Step order is matrix, input tables, grid, output tables. The matrix is used only for XYZ input.
// lut8 tables have a fixed 256 entries and start at byte 48; lut16 stores its two table lengths at
// 48 and 50, so its tables start at 52.
ZelvStepChain ReadLut8or16(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& b, bool lut16) {
  const uint32_t in = tag.U8(8), out = tag.U8(9), g = tag.U8(10);
  if (in != Channels(b.inputSpace) || out != Channels(b.outputSpace) || g < 2) Bad();
  const uint32_t n = lut16 ? tag.U16(48) : 256, m = lut16 ? tag.U16(50) : 256;
  const uint64_t tables = lut16 ? 52 : 48;
  ZelvStepChain chain;
  if (b.inputSpace == F("XYZ ")) {
    ZelvMatrix34 mx{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) mx.at(r, c) = tag.S15(12 + 4 * (3 * r + c));
    chain.Append(ZelvMakeMatrixStep(context, mx, b.overRange));
  }
  std::vector<uint16_t> s;
  auto readTables = [&](uint64_t at, uint32_t count, uint32_t entries) {
    for (uint32_t j = 0; j < count; ++j) {
      s.resize(entries);
      const uint64_t base = at + uint64_t(j) * entries * (lut16 ? 2 : 1);
      tag.Need(base, uint64_t(entries) * (lut16 ? 2 : 1));
      for (uint32_t k = 0; k < entries; ++k) s[k] = lut16 ? tag.U16(base + 2 * k) : uint16_t(tag.data[base + k] * 257);
      ICCStep1DTable* t = ZelvMakeSampledTable(context, j, s.data(), entries, b.overRange);
      chain.Append(t);
      if (!lut16) t->Smooth(8, 3);
    }
  };
  readTables(tables, in, n);
  // Must stay between the input tables and the grid: LabInputFix probes the tables alone and may
  // append a factor that belongs directly before the grid. Lab data that is not the connection
  // space gets the fixed a/b scale without probing.
  if (b.inputSpace == F("Lab ")) {
    if (b.inputIsPCS) {
      LabInputFix(context, chain, lut16, g, b.overRange);
    } else {
      ScaleChannels(context, chain, true, 1, 2, 256.0 / 255.0, b.overRange);
    }
  }
  const uint64_t clut = tables + uint64_t(in) * n * (lut16 ? 2 : 1);
  uint32_t points[15];
  // The loop stops at 15 so that a tag with more inputs cannot write past `points` before the next
  // line rejects it.
  for (uint32_t i = 0; i < in && i < 15; ++i) points[i] = g;
  if (in > 15) Bad();
  ReadClut(context, tag, clut, in, out, points, lut16 ? 2 : 1, b, chain);
  // ReadClut has already bounded this product, so it cannot overflow here. It locates the output
  // tables directly behind the grid values.
  uint64_t nodes = 1;
  for (uint32_t i = 0; i < in; ++i) nodes *= g;
  readTables(clut + nodes * out * (lut16 ? 2 : 1), out, m);
  LabOutputFix(context, chain, lut16, b);
  return chain;
}

// Curves of an 'mAB '/'mBA ' tag, one per channel, each 4-byte aligned.
void ReadCurveSet(ZelvGlobals* context, const ZelvTagBytes& tag, uint32_t offset, uint32_t count, bool smooth,
                  bool keep, ZelvStepChain& chain) {
  for (uint32_t c = 0; c < count; ++c) {
    if (offset >= tag.size) Bad();
    // `used` goes in as the bytes left in the tag and comes back as the curve's length. The next
    // curve starts at the following multiple of 4: a one-entry 'curv' takes 14 bytes, so the
    // offset moves by 16.
    uint32_t used = tag.size - offset;
    chain.Append(ZelvReadCurveTag(context, tag, offset, used, c, keep, smooth));
    offset += (used + 3) & ~3u;
  }
}

ZelvMatrix34 ReadMatrix(const ZelvTagBytes& tag, uint32_t at) {
  ZelvMatrix34 m{};
  // The nine coefficients are stored row by row, followed by the three offsets, which start 36
  // bytes in.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.at(r, c) = tag.S15(at + 4 * (3 * r + c));
    m.at(r, 3) = tag.S15(at + 36 + 4 * r);
  }
  return m;
}

void ReadABClut(ZelvGlobals* context, const ZelvTagBytes& tag, uint32_t at, uint32_t in, uint32_t out,
                const ZelvTagBuild& b, ZelvStepChain& chain) {
  uint32_t points[16];
  if (in > 15) Bad();
  for (uint32_t i = 0; i < in; ++i) {
    points[i] = tag.U8(at + i);
    if (points[i] < 2) Bad();
  }
  // The grid counts occupy 16 bytes whatever the number of inputs; then come the bytes per value,
  // three bytes that are not read, and the grid data at 20.
  const uint32_t precision = tag.U8(at + 16);
  if (precision != 1 && precision != 2) Bad();
  ReadClut(context, tag, uint64_t(at) + 20, in, out, points, precision, b, chain);
}

// An offset of 0 means the stage is absent. 'mAB ' runs A curves, grid, M curves, matrix, B
// curves, and 'mBA ' the reverse. Only the grid can change the channel count, so without one both
// counts must agree, and a matrix requires three channels.
ZelvStepChain ReadLutAB(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& b, bool aToB) {
  const uint32_t in = tag.U8(8), out = tag.U8(9);
  if (in != Channels(b.inputSpace) || out != Channels(b.outputSpace)) Bad();
  const uint32_t bOff = tag.U32(12), mOff = tag.U32(16), mcOff = tag.U32(20), cOff = tag.U32(24), aOff = tag.U32(28);
  // Dividing by 131070 (2 * 65535) turns 16.16 fixed point into the engine's XYZ scale, where 1.0
  // is stored as 65536 / 131070, about 0.500008.
  const double white[3] = {b.pcsWhite[0] / 131070.0, b.pcsWhite[1] / 131070.0, b.pcsWhite[2] / 131070.0};
  ZelvStepChain chain;
  if (aToB) {
    if (aOff) ReadCurveSet(context, tag, aOff, in, true, b.overRange, chain);
    if (cOff) {
      ReadABClut(context, tag, cOff, in, out, b, chain);
    } else if (in != out) {
      Bad();
    }
    if (mcOff) ReadCurveSet(context, tag, mcOff, out, false, b.overRange, chain);
    if (mOff) {
      if (out != 3) Bad();
      ZelvMatrix34 m = ReadMatrix(tag, mOff);
      if (b.outputSpace == F("XYZ ") && b.outputIsPCS) ZelvMatrixFitToWhite(m, white[0], white[1], white[2], 0.001);
      chain.Append(ZelvMakeMatrixStep(context, m, b.overRange));
    }
    if (bOff) ReadCurveSet(context, tag, bOff, out, true, b.overRange, chain);
  } else {
    if (bOff) ReadCurveSet(context, tag, bOff, in, true, b.overRange, chain);
    if (mOff) {
      if (in != 3) Bad();
      ZelvMatrix34 m = ReadMatrix(tag, mOff);
      if (b.inputSpace == F("XYZ ") && b.inputIsPCS) {
        // The white fit applies to a matrix that leads to the connection space, and this one leads
        // away from it. It is therefore inverted, fitted and inverted back on a copy; if any of
        // the three fails, the matrix stays as read.
        ZelvMatrix34 t = m;
        if (ZelvMatrixInvert(t) && ZelvMatrixFitToWhite(t, white[0], white[1], white[2], 0.001) && ZelvMatrixInvert(t))
          m = t;
      }
      chain.Append(ZelvMakeMatrixStep(context, m, b.overRange));
    }
    if (mcOff) ReadCurveSet(context, tag, mcOff, in, true, b.overRange, chain);
    if (cOff) {
      ReadABClut(context, tag, cOff, in, out, b, chain);
    } else if (in != out) {
      Bad();
    }
    if (aOff) ReadCurveSet(context, tag, aOff, out, false, b.overRange, chain);
  }
  if (b.inputSpace == F("Lab ")) ScaleChannels(context, chain, true, 1, 2, 256.0 / 255.0, b.overRange);
  LabOutputFix(context, chain, false, b);
  return chain;
}

bool IsInteger(double v) { return std::floor(v) == v; }

// Formula segment checks; `lo`/`hi` are infinite for the outer segments.
bool FormulaAccepted(uint32_t type, const float* p, double lo, double hi, bool first, bool last, bool single) {
  // Type 0 is (a*x + b)^g + c. A fractional g needs a base that is not negative, and since the
  // base is linear, checking its lower end is enough: `lo` for positive a, `hi` for negative a.
  // That end must be finite. With g = 2.4, a = 1, b = 0, a segment starting at 0 passes and one
  // starting at -0.5 fails.
  if (type == 0) {
    const double g = p[0], a = p[1], b = p[2];
    if (!IsInteger(g)) {
      if (a > 0) {
        if (first || a * lo + b < 0) return false;
      } else if (a < 0) {
        if (last || a * hi + b < 0) return false;
      } else if (b < 0) {
        return false;
      }
    }
    // A negative exponent has a pole where the base is zero, which must lie outside (lo, hi]. With
    // a = 1 and b = -0.5 the pole is at 0.5: the segment from 0 to 1 is refused, one starting at
    // 0.5 is accepted. A single segment covers the whole line and so always contains it.
    if (g < 0) {
      if (a == 0) return b != 0;
      if (single) return false;
      const double root = -b / a;
      if (lo < root && root <= hi) return false;
    }
    return true;
  }
  // Type 1 takes the logarithm of b*x^g + c, so that expression is evaluated at both ends of the
  // segment, with -10000 and 10000 in place of infinite ends.
  if (type == 1) {
    const double g = p[0], b = p[2], c = p[3];
    if (!IsInteger(g) && (first || lo < 0)) return false;
    const double l = first ? -10000.0 : lo, h = last ? 10000.0 : hi;
    auto inner = [&](double x) { return b * std::pow(x, g) + c; };
    if (inner(l) < 0 || inner(h) < 0) return false;
    return true;
  }
  // Type 2 raises b to the power c*x + d. A negative b is real only for whole exponents, hence c
  // must be 0 and d an integer.
  if (type == 2) {
    const double b = p[1], c = p[2], d = p[3];
    if (b < 0 && (c != 0 || !IsInteger(d))) return false;
    return true;
  }
  return false;
}

void ReadCurveElement(ZelvGlobals* context, const ZelvTagBytes& tag, uint32_t at, uint32_t size, uint32_t channels,
                      ZelvStepChain& chain) {
  for (uint32_t c = 0; c < channels; ++c) {
    const uint32_t off = tag.U32(uint64_t(at) + 12 + 8 * c);
    const uint64_t base = uint64_t(at) + off;
    (void)size;
    if (tag.U32(base) != F("curf")) Bad();
    const uint32_t n = tag.U16(base + 8);
    if (n == 0) Bad();
    std::vector<float> bps(n > 0 ? n - 1 : 0);
    uint64_t pos = base + 12;
    for (uint32_t i = 0; i + 1 < n; ++i, pos += 4) {
      bps[i] = tag.F32(pos);
      // Comparing a value with itself catches NaN. The negated comparison refuses equal break
      // points as well as falling ones, so no segment is empty.
      if (!(bps[i] == bps[i]) || (i > 0 && !(bps[i] > bps[i - 1]))) Bad();
    }
    auto* curve = ZelvNewStep<ICCStepMPECurve>(context, c, n, bps.data());
    chain.Append(curve);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t sig = tag.U32(pos);
      const bool first = i == 0, last = i + 1 == n;
      const double lo = first ? -INFINITY : bps[i - 1], hi = last ? INFINITY : bps[i];
      if (sig == F("parf")) {
        const uint32_t type = tag.U16(pos + 8);
        if (type > 2) Bad();
        const uint32_t count = type == 0 ? 4 : 5;
        float p[5] = {};
        for (uint32_t k = 0; k < count; ++k) p[k] = tag.F32(pos + 12 + 4 * k);
        if (!FormulaAccepted(type, p, lo, hi, first, last, n == 1)) Bad();
        curve->AddSegment(ZelvNew<ICCMPECurveSegment>(context->Allocator(), context, type, count, p));
        pos += 12 + 4 * count;
      } else if (sig == F("samf")) {
        // Samples need two finite ends, which the first and last segments lack.
        if (first || last) Bad();
        const uint32_t m = tag.U32(pos + 8);
        // Checked before the vector is sized, so a huge sample count is refused by the tag's
        // length and not by a failed allocation.
        tag.Need(pos + 12, uint64_t(m) * 4);
        std::vector<float> s(m);
        for (uint32_t k = 0; k < m; ++k) s[k] = tag.F32(pos + 12 + 4 * uint64_t(k));
        curve->AddSegment(ZelvNew<ICCMPECurveSegment>(context->Allocator(), context, m, s.data()));
        pos += 12 + 4 * uint64_t(m);
      } else {
        Bad();
      }
    }
  }
}

}  // namespace

void ZelvTagBytes::Need(uint64_t offset, uint64_t count) const {
  // Written as two comparisons because offset + count could wrap.
  if (offset > size || count > size - offset) Bad();
}
uint8_t ZelvTagBytes::U8(uint64_t o) const {
  Need(o, 1);
  return data[o];
}
uint16_t ZelvTagBytes::U16(uint64_t o) const {
  Need(o, 2);
  return uint16_t((data[o] << 8) | data[o + 1]);
}
uint32_t ZelvTagBytes::U32(uint64_t o) const {
  Need(o, 4);
  return (uint32_t(data[o]) << 24) | (uint32_t(data[o + 1]) << 16) | (uint32_t(data[o + 2]) << 8) | data[o + 3];
}
// Signed 16.16 fixed point: 0x00010000 reads as 1.0 and 0xFFFF8000 as -0.5.
double ZelvTagBytes::S15(uint64_t o) const { return double(int32_t(U32(o))) / 65536.0; }
float ZelvTagBytes::F32(uint64_t o) const {
  const uint32_t v = U32(o);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

ICCStep1DTable* ZelvReadCurveTag(ZelvGlobals* context, const ZelvTagBytes& whole, uint32_t offset, uint32_t& used,
                                 uint32_t channel, bool keep, bool smooth) {
  // `used` is the space available on entry and the bytes consumed on return. An offset past the
  // end is clamped to an empty view, which the type read then rejects.
  ZelvTagBytes tag{whole.data + std::min(offset, whole.size),
                   std::min(used, whole.size - std::min(offset, whole.size))};
  const uint32_t type = tag.U32(0);
  if (type == F("curv")) {
    const uint32_t m = tag.U32(8);
    if (m > 0x10000) Bad();
    tag.Need(12, uint64_t(m) * 2);
    used = 12 + 2 * m;
    // The entry count selects the meaning: none is the identity, one is a gamma in 8.8 fixed point
    // (0x0233 is 563 / 256, about 2.2), and more are samples.
    if (m == 0) return ZelvMakeIdentityTable(context, channel);
    if (m == 1) return ZelvMakeGammaTable(context, channel, tag.U16(12) / 256.0, keep, smooth);
    std::vector<uint16_t> s(m);
    for (uint32_t k = 0; k < m; ++k) s[k] = tag.U16(12 + 2 * uint64_t(k));
    return ZelvMakeSampledTable(context, channel, s.data(), m, keep);
  }
  if (type == F("para")) {
    // Parameter count of each function type. It also sets the length reported to the caller: type
    // 4 uses 12 + 4 * 7 = 40 bytes.
    static const uint32_t kCounts[5] = {1, 3, 4, 5, 7};
    const uint32_t fn = tag.U16(8);
    if (fn > 4) Bad();
    double p[7] = {};
    for (uint32_t i = 0; i < kCounts[fn]; ++i) p[i] = tag.S15(12 + 4 * i);
    used = 12 + 4 * kCounts[fn];
    switch (fn) {
      case 0: return ZelvMakeGammaTable(context, channel, p[0], keep, smooth);
      case 1: return ZelvMakeParametric12(context, channel, p[0], p[1], p[2], 0, keep, smooth);
      case 2: return ZelvMakeParametric12(context, channel, p[0], p[1], p[2], p[3], keep, smooth);
      case 3: {
        const double q[7] = {p[0], p[1], p[2], p[3], p[4], 0, 0};
        return ZelvMakeParametric34(context, channel, q, keep, smooth);
      }
      default: return ZelvMakeParametric34(context, channel, p, keep, smooth);
    }
  }
  Bad();
}

ZelvStepChain ZelvReadLutTag(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& b) {
  switch (tag.U32(0)) {
    case F("mft1"): return ReadLut8or16(context, tag, b, false);
    case F("mft2"): return ReadLut8or16(context, tag, b, true);
    case F("mAB "): return ReadLutAB(context, tag, b, true);
    case F("mBA "): return ReadLutAB(context, tag, b, false);
    default: Bad();
  }
}

ZelvStepChain ZelvReadMPETag(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& b) {
  if (tag.U32(0) != F("mpet")) Bad();
  ZelvStepChain chain;
  // Elements compute in real units, so connection-space values are decoded first: an encoded XYZ
  // of 0.5000076 becomes 1.0, and an L of 1.0 becomes 100. The block at the end applies the
  // opposite scales.
  if (b.inputIsPCS) {
    if (b.inputSpace == F("XYZ ")) {
      ScaleChannels(context, chain, false, 0, 2, 1.999969482421875, true);
    } else {
      ScaleChannels(context, chain, false, 0, 0, 100.0, true);
      for (uint32_t c = 1; c <= 2; ++c) {
        const double p[7] = {1, 255, -128, 0, 0, 0, 0};
        chain.Append(ZelvMakeParametric34(context, c, p, true, false));
      }
    }
  }
  const uint32_t in = tag.U16(8), out = tag.U16(10), count = tag.U32(12);
  if (in != Channels(b.inputSpace) || out != Channels(b.outputSpace) || count < 1) Bad();
  // Tracks the width of the data between elements. Each element must accept what the previous one
  // produced, and the last must match the tag's output count.
  uint32_t channels = in;
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t off = tag.U32(16 + 8 * uint64_t(e)), size = tag.U32(20 + 8 * uint64_t(e));
    tag.Need(off, size);
    // Offsets inside an element are relative to its start, and this view also keeps its reads from
    // running into a neighbouring element.
    const ZelvTagBytes el{tag.data + off, size};
    const uint32_t sig = el.U32(0), ein = el.U16(8), eout = el.U16(10);
    if (ein != channels) Bad();
    if (sig == F("cvst")) {
      if (ein != eout) Bad();
      ReadCurveElement(context, el, 0, size, ein, chain);
    } else if (sig == F("matf")) {
      if (uint64_t(size) != uint64_t(eout) * (uint64_t(ein) + 1) * 4 + 12) Bad();
      const uint64_t n = uint64_t(eout) * (ein + 1);
      if (n > 0x3FFFFFFF) Bad();
      std::vector<float> v(n);
      for (uint64_t i = 0; i < n; ++i) v[i] = el.F32(12 + 4 * i);
      // The 3x3 case uses the ordinary matrix step; its offsets follow all nine coefficients,
      // hence v[9 + r].
      if (ein == 3 && eout == 3) {
        ZelvMatrix34 m{};
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) m.at(r, c) = v[3 * r + c];
          m.at(r, 3) = v[9 + r];
        }
        chain.Append(ZelvMakeMatrixStep(context, m, true));
      } else {
        chain.Append(ZelvNewStep<ICCStepQxPMatrix>(context, eout, ein, v.data()));
      }
    } else if (sig == F("clut")) {
      // Reported as an unsupported profile and not through Bad(), unlike the other refusals in
      // this reader.
      if (ein > 4 || eout > 4 || ein < 1 || eout < 1) ThrowZelvException(kUnsupportedProfile);
      uint32_t points[15] = {};
      uint64_t nodes = 1;
      for (uint32_t i = 0; i < ein; ++i) {
        points[i] = el.U8(12 + i);
        if (points[i] < 2) Bad();
        nodes *= points[i];
      }
      // The size must match exactly: 12 header bytes, 16 for the grid counts, then the floats. A
      // 17-point grid with 3 inputs and 3 outputs needs 4913 * 3 * 4 + 28 = 58984 bytes.
      if (uint64_t(size) != nodes * eout * 4 + 28) Bad();
      auto* grid = ZelvNewStep<ICCStepMDTable>(context, true);
      chain.Append(grid);
      grid->SetShape(0, 0, ein, eout, points, false);
      grid->AllocateData();
      float* g = grid->GridFloat();
      for (uint64_t i = 0; i < nodes * eout; ++i) g[i] = el.F32(28 + 4 * i);
    } else {
      Bad();
    }
    channels = eout;
  }
  if (channels != out) Bad();
  if (b.outputIsPCS) {
    if (b.outputSpace == F("XYZ ")) {
      ScaleChannels(context, chain, false, 0, 2, 0.5000076295109483, true);
    } else {
      ScaleChannels(context, chain, false, 0, 0, 0.01, true);
      for (uint32_t c = 1; c <= 2; ++c) {
        const double p[7] = {1, 1 / 255.0, 128 / 255.0, 0, -128, 0, 0};
        chain.Append(ZelvMakeParametric34(context, c, p, true, false));
      }
    }
  }
  return chain;
}

ZelvStepChain ZelvReadTRCModel(ZelvGlobals* context, ZelvProfile& profile, int direction, uint32_t pcs,
                               const int32_t pcsWhite[3], bool overRange, bool gray) {
  const double white[3] = {pcsWhite[0] / 131070.0, pcsWhite[1] / 131070.0, pcsWhite[2] / 131070.0};
  auto curve = [&](uint32_t sig, uint32_t channel) {
    ZelvTagData data(profile, sig);
    if (!data.Data()) Bad();
    const ZelvTagBytes tag{data.Data(), data.Size()};
    uint32_t used = tag.size;
    return ZelvReadCurveTag(context, tag, 0, used, channel, overRange, true);
  };
  ZelvStepChain chain;
  if (gray) {
    ZelvMatrix34 m{};
    // Toward the connection space, gray sets L with a and b fixed at 0.5, or scales the white
    // point for XYZ. The other direction keeps only L, or Y relative to white, and runs the
    // inverted curve.
    if (direction == 0) {
      chain.Append(curve(F("kTRC"), 0));
      if (pcs == F("Lab ")) {
        m.at(0, 0) = 1;
        m.at(1, 3) = 0.5;
        m.at(2, 3) = 0.5;
      } else {
        for (int r = 0; r < 3; ++r) m.at(r, 0) = white[r];
      }
      chain.Append(ZelvMakeMatrixStep(context, m, overRange));
    } else {
      if (pcs == F("Lab ")) {
        m.at(0, 0) = 1;
      } else if (white[1] != 0) {
        m.at(0, 1) = 1 / white[1];
      }
      chain.Append(ZelvMakeMatrixStep(context, m, overRange));
      ICCStep1DTable* t = curve(F("kTRC"), 0);
      chain.Append(t);
      t->Invert();
    }
    return chain;
  }
  ZelvMatrix34 m{};
  const uint32_t cols[3] = {F("rXYZ"), F("gXYZ"), F("bXYZ")};
  for (int c = 0; c < 3; ++c) {
    if (profile.TagType(cols[c]) != F("XYZ ")) Bad();
    double xyz[3];
    if (!profile.ReadXYZTag(cols[c], xyz)) Bad();
    // Uses the same scale as `white`, so the fit below compares like with like.
    for (int r = 0; r < 3; ++r) m.at(r, c) = xyz[r] * 65536.0 / 131070.0;
  }
  // Fitting happens before any inversion, so both directions derive from the same adjusted matrix.
  ZelvMatrixFitToWhite(m, white[0], white[1], white[2], 0.02);
  const uint32_t trcs[3] = {F("rTRC"), F("gTRC"), F("bTRC")};
  if (direction == 0) {
    for (uint32_t c = 0; c < 3; ++c) chain.Append(curve(trcs[c], c));
    chain.Append(ZelvMakeMatrixStep(context, m, overRange));
  } else {
    // The reverse model needs the inverse matrix first and then the inverted curves, so a singular
    // set of colorants cannot be used.
    if (!ZelvMatrixInvert(m)) Bad();
    chain.Append(ZelvMakeMatrixStep(context, m, overRange));
    for (uint32_t c = 0; c < 3; ++c) {
      ICCStep1DTable* t = curve(trcs[c], c);
      chain.Append(t);
      t->Invert();
    }
  }
  return chain;
}
