// The optimised grid-table transform kernels: 8-bit nodes on regular 3-D
// and 4-D grids stored as slices of the slowest input, interpolated with
// 15-bit fractions in integer arithmetic (two float members aside).
#include <algorithm>
#include <cstring>

#include "color/kernels/ZelvKernels.h"

namespace {

// How the source bytes become grid positions; Decode has one branch for each kind.
enum class In { LabW, XYZ, TableRGB, TableCMYK, W15RGB, W15CMYK, Cmyk1028, LabGamut };
enum class Out { TablesPrgb, Word3, XYZ, Cmyk, Gray, Gamut };

// Scale and shift turn a 15-bit value into a cell number with 15 fraction bits. At full scale, 24
// with no shift gives cell 24, fraction 0, which is the last of 25 nodes. 24575 with shift 10
// gives cell 23, fraction 32736, just short of it. Simplex members need the second form because
// they always read the node above.
struct Member {
  In in;
  uint32_t scale;  // w * scale >> shift
  uint32_t shift;
  int dims;
  uint32_t nodes;
  uint32_t nodeSize;
  bool simplex;
  Out out;
  bool cache;
};

// Indexed by slot minus 150, so the empty entries must stay to keep the later ones in place. Slots
// 158 and 160 are served by FloatGrid instead.
constexpr Member kMembers[] = {
    /*150*/ {In::LabW, 24, 0, 3, 25, 3, false, Out::TablesPrgb, true},
    /*151*/ {In::LabW, 24575, 10, 3, 25, 3, true, Out::TablesPrgb, true},
    /*152*/ {In::XYZ, 24, 0, 3, 25, 3, false, Out::TablesPrgb, true},
    /*153*/ {In::XYZ, 24575, 10, 3, 25, 3, true, Out::TablesPrgb, true},
    /*154*/ {In::TableRGB, 24, 0, 3, 25, 3, false, Out::Word3, true},
    /*155*/ {In::TableRGB, 24, 0, 3, 25, 3, false, Out::XYZ, true},
    /*156*/ {In::TableRGB, 24575, 10, 3, 25, 3, true, Out::XYZ, true},
    /*157*/ {In::TableRGB, 15, 0, 3, 16, 3, false, Out::Word3, true},
    /*158*/ {},
    /*159*/ {In::TableRGB, 15359, 10, 3, 16, 3, true, Out::Word3, true},
    /*160*/ {},
    /*161*/ {In::TableRGB, 15, 0, 3, 16, 1, false, Out::Gray, false},
    /*162*/ {In::LabW, 24, 0, 3, 25, 3, false, Out::Word3, true},
    /*163*/ {In::LabW, 24, 0, 3, 25, 3, false, Out::XYZ, true},
    /*164*/ {},
    /*165*/ {In::TableCMYK, 8, 0, 4, 9, 3, false, Out::Word3, true},
    /*166*/ {In::TableCMYK, 8, 0, 4, 9, 3, false, Out::XYZ, true},
    /*167*/ {In::TableCMYK, 32767, 12, 4, 9, 3, true, Out::XYZ, true},
    /*168*/ {In::W15CMYK, 8, 0, 4, 9, 4, false, Out::Word3, true},
    /*169*/ {In::Cmyk1028, 0, 0, 4, 9, 4, true, Out::Word3, true},
    /*170*/ {In::W15RGB, 24, 0, 3, 25, 4, false, Out::Cmyk, true},
    /*171*/ {In::W15CMYK, 15, 0, 4, 16, 4, false, Out::Cmyk, true},
    /*172*/ {In::XYZ, 24, 0, 3, 25, 4, false, Out::Cmyk, true},
    /*173*/ {In::LabGamut, 32, 0, 3, 33, 1, false, Out::Gamut, true},
    /*174*/ {In::W15RGB, 31, 0, 3, 32, 1, false, Out::Gamut, true},
    /*175*/ {In::W15CMYK, 15, 0, 4, 16, 1, false, Out::Gamut, true},
};

// The kernels below are templates on their slot number and look their
// member up in the table.

inline uint32_t W15(uint32_t v) { return (v * 257 + 1) >> 1; }
// Copying the bytes allows a pixel at any alignment.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// An XYZ pixel is 8 bytes, of which Decode reads three 16-bit words starting at byte 2.
constexpr uint32_t SourceSize(In in) { return in == In::XYZ ? 8 : 4; }
constexpr uint32_t DestSize(Out out) { return out == Out::XYZ ? 8 : (out == Out::Gray || out == Out::Gamut) ? 1 : 4; }

// Grid position per input: the lower node and a fraction of 0..32767, where 32768 would be a whole
// step.
struct Cells {
  uint32_t cell[4];
  uint32_t frac[4];
};

// Cell and fraction of a 15-bit value; values are limited to 1.0 so that no
// table content sends a cell past the grid.
template <unsigned Slot>
inline void Split(uint32_t w, uint32_t& cell, uint32_t& frac) {
  constexpr const Member& M = kMembers[Slot - 150];
  if (w > 32768) w = 32768;
  // For slot 150, 20000 * 24 = 480000, which is cell 14 and fraction 21248. With w limited to
  // 32768, the product fits in 32 bits for every scale in the table.
  const uint32_t u = (w * M.scale) >> M.shift;
  cell = u >> 15;
  frac = u & 32767;
}

template <unsigned Slot>
inline void Decode(const uint8_t* s, const ZelvGridTransformRecord* r, Cells& c) {
  // Three-input sources carry their channels in bytes 1 to 3, and byte 0 is ignored. W15 maps 255
  // to exactly 32768, so a full byte reaches full scale.
  constexpr const Member& M = kMembers[Slot - 150];
  if constexpr (M.in == In::LabW) {
    Split<Slot>(W15(s[1]), c.cell[0], c.frac[0]);
    // These two channels are shifted rather than passed through W15, so byte 128 becomes exactly
    // 16384. On 25 nodes that is cell 12 with fraction 0, a node of its own.
    Split<Slot>(uint32_t(s[2]) << 7, c.cell[1], c.frac[1]);
    Split<Slot>(uint32_t(s[3]) << 7, c.cell[2], c.frac[2]);
  } else if constexpr (M.in == In::XYZ) {
    uint32_t lab[3];
    ZelvXYZToLab15(Load16(s + 2), Load16(s + 4), Load16(s + 6), lab);
    for (int k = 0; k < 3; ++k) Split<Slot>(lab[k], c.cell[k], c.frac[k]);
  } else if constexpr (M.in == In::TableRGB) {
    for (int k = 0; k < 3; ++k) Split<Slot>(r->input[k][s[k + 1]], c.cell[k], c.frac[k]);
  } else if constexpr (M.in == In::TableCMYK) {
    for (int k = 0; k < 4; ++k) Split<Slot>(r->input[k][s[k]], c.cell[k], c.frac[k]);
  } else if constexpr (M.in == In::W15RGB) {
    for (int k = 0; k < 3; ++k) Split<Slot>(W15(s[k + 1]), c.cell[k], c.frac[k]);
  } else if constexpr (M.in == In::W15CMYK) {
    for (int k = 0; k < 4; ++k) Split<Slot>(W15(s[k]), c.cell[k], c.frac[k]);
  } else if constexpr (M.in == In::Cmyk1028) {
    for (int k = 0; k < 4; ++k) {
      // The cell comes from the top three bits and the fraction from s * 1028. Byte 100 gives cell
      // 3 and fraction 4496; byte 255 gives cell 7 and fraction 32764. The cell never exceeds 7,
      // so the node above it is always one of the nine.
      c.cell[k] = uint32_t(s[k]) >> 5;
      c.frac[k] = (uint32_t(s[k]) * 1028) & 32767;
    }
  } else {
    Split<Slot>(W15(s[1]), c.cell[0], c.frac[0]);
    for (int k = 1; k < 3; ++k) {
      // The 33 nodes stand 8 byte values apart, so the low three bits are the fraction. Byte 128
      // falls exactly on node 16, and byte 255 gives cell 31, fraction 28672.
      c.cell[k] = uint32_t(s[k + 1]) >> 3;
      c.frac[k] = (uint32_t(s[k + 1]) & 7) * 4096;
    }
  }
}

inline int32_t Step(int32_t x, int32_t y, uint32_t f) { return x + (((y - x) * int32_t(f) + 16384) >> 15); }

// Interpolation along axis D and inwards inside one slice; an axis whose
// fraction is 0 reads only its lower node.
template <unsigned Slot, int D>
inline int32_t Inner(const uint8_t* slice, uint32_t offset, const Cells& c, uint32_t o) {
  constexpr const Member& M = kMembers[Slot - 150];
  if constexpr (D == M.dims) {
    return slice[offset * M.nodeSize + o];
  } else {
    const uint32_t n = M.nodes;
    // The offset grows from node number to node number, one axis per level, and is multiplied by
    // the node size only at the end.
    const uint32_t base = offset * n + c.cell[D];
    const int32_t x = Inner<Slot, D + 1>(slice, base, c, o);
    // This is more than a shortcut: full-scale input can lie on the last node with fraction 0, and
    // the node above it would belong to the next row or lie past the slice.
    if (c.frac[D] == 0) return x;
    const int32_t y = Inner<Slot, D + 1>(slice, base + 1, c, o);
    return Step(x, y, c.frac[D]);
  }
}

// Blends two slices along the first input. Each level rounds to an integer, so the order of the
// axes affects the result. The upper slice pointer is fetched only for a nonzero fraction, as the
// last slice has none above it.
template <unsigned Slot>
inline int32_t Multilinear(const ZelvGridTransformRecord* r, const Cells& c, uint32_t o) {
  const int32_t x = Inner<Slot, 1>(r->slices[c.cell[0]], 0, c, o);
  if (c.frac[0] == 0) return x;
  const int32_t y = Inner<Slot, 1>(r->slices[c.cell[0] + 1], 0, c, o);
  return Step(x, y, c.frac[0]);
}

template <unsigned Slot>
inline void Simplex(const ZelvGridTransformRecord* r, const Cells& c, int32_t* out, uint32_t outputs) {
  constexpr const Member& M = kMembers[Slot - 150];
  constexpr int D = M.dims;
  // Each axis's place among the fractions, falling, ties in axis order:
  // counted without branches, since on varied pixels a sort's compares
  // mispredict. A tie's order does not change the sum anyway (the vertex
  // between two equal fractions weighs 0).
  int rank[4] = {};
  for (int i = 0; i < D; ++i)
    for (int j = i + 1; j < D; ++j) {
      // Each pair moves exactly one of its two axes back a place, so the ranks come out distinct.
      // Fractions 5, 9, 9 rank as 2, 0, 1.
      const int later = c.frac[j] > c.frac[i];
      rank[i] += later;
      rank[j] += 1 - later;
    }
  // The fraction and the step to the next vertex at each place: a step
  // along the first axis moves to the next slice, the others within one.
  uint32_t frac[4], sliceStep[4], nodeStep[4];
  // Built from the last axis up, so stride is always the byte distance between neighbours on axis
  // k. The first axis stays out of the offset because it selects the slice pointer.
  uint32_t stride = M.nodeSize, offset = 0;
  for (int k = D - 1; k >= 0; --k) {
    frac[rank[k]] = c.frac[k];
    sliceStep[rank[k]] = k == 0;
    nodeStep[rank[k]] = k == 0 ? 0 : stride;
    if (k > 0) offset += c.cell[k] * stride;
    stride *= M.nodes;
  }
  uint32_t slice = c.cell[0];
  int32_t sum[4] = {};
  // Weights are the drops between successive fractions, starting from a whole step, so they add up
  // to 32768. Fractions 30000, 20000 and 5000 give 2768, 10000, 15000 and 5000. Rounding happens
  // once, after the sum.
  uint32_t previous = 32768;
  for (int v = 0; v <= D; ++v) {
    const uint32_t f = v < D ? frac[v] : 0;
    const int32_t weight = int32_t(previous) - int32_t(f);
    // The far corner is read even when its weight is 0, so every cell must have a node above it on
    // each axis.
    const uint8_t* node = r->slices[slice] + offset;
    for (uint32_t o = 0; o < outputs; ++o) sum[o] += weight * int32_t(node[o]);
    if (v < D) {
      slice += sliceStep[v];
      offset += nodeStep[v];
    }
    previous = f;
  }
  for (uint32_t o = 0; o < outputs; ++o) out[o] = (sum[o] + 16384) >> 15;
}

// For each pixel: reuse the previous result if the input repeats, otherwise decode, interpolate
// and encode. Every choice made by Member is settled at compile time, leaving the repeat test and
// the threshold for run time.
template <unsigned Slot>
void GridKernel(const void* srcv, void* dstv, uint32_t count, const void* record, uint8_t threshold) {
  static constexpr const Member& M = kMembers[Slot - 150];
  constexpr uint32_t ss = SourceSize(M.in), ds = DestSize(M.out);
  constexpr uint32_t outputs = M.out == Out::Cmyk ? 4 : (M.out == Out::Gray || M.out == Out::Gamut) ? 1 : 3;
  auto* r = static_cast<const ZelvGridTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  uint8_t* d = static_cast<uint8_t*>(dstv);
  // Must come before the key below is taken, which already reads the first pixel.
  if (count == 0) return;
  // The key covers only the bytes that Decode uses, so pixels that differ just in the ignored byte
  // 0 still count as repeats. The mask drops that byte on a little-endian machine.
  auto key = [](const uint8_t* p) -> uint64_t {
    if constexpr (M.in == In::XYZ) {
      uint64_t v = 0;
      std::memcpy(&v, p + 2, 6);
      return v;
    } else if constexpr (M.in == In::TableCMYK || M.in == In::W15CMYK || M.in == In::Cmyk1028) {
      return Load32(p);
    } else {
      return Load32(p) & 0xFFFFFF00u;
    }
  };
  // The complement can't equal the first key, so the first pixel is always computed and the copy
  // from d - ds never reaches before the buffer.
  uint64_t previous = ~key(s);
  for (uint32_t i = 0; i < count; ++i, s += ss, d += ds) {
    if constexpr (M.cache) {
      const uint64_t k = key(s);
      if (k == previous) {
        std::memmove(d, d - ds, ds);
        continue;
      }
      previous = k;
    }
    Cells c;
    Decode<Slot>(s, r, c);
    int32_t v[4];
    if constexpr (M.simplex) {
      Simplex<Slot>(r, c, v, outputs);
    } else {
      for (uint32_t o = 0; o < outputs; ++o) v[o] = Multilinear<Slot>(r, c, o);
    }
    if constexpr (M.out == Out::TablesPrgb) {
      d[0] = 0;
      // The interpolated value is an index into a table per channel, not the final byte.
      for (int o = 0; o < 3; ++o) d[o + 1] = r->output[o][uint8_t(v[o])];
    } else if constexpr (M.out == Out::Word3) {
      d[0] = 0;
      for (int o = 0; o < 3; ++o) d[o + 1] = uint8_t(v[o]);
    } else if constexpr (M.out == Out::XYZ) {
      ZelvLabToXYZWords(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), d);
    } else if constexpr (M.out == Out::Cmyk) {
      for (int o = 0; o < 4; ++o) d[o] = uint8_t(v[o]);
    } else if constexpr (M.out == Out::Gray) {
      d[0] = uint8_t(v[0]);
    } else {
      // A nonzero threshold only switches to a two-valued result; its size is not used. The cut is
      // fixed: 128 gives 255 and 127 gives 0.
      d[0] = threshold ? (v[0] >= 128 ? 255 : 0) : uint8_t(v[0]);
    }
  }
}

// Gives the kernels without a threshold a plain four-argument signature for the slot table.
template <unsigned Slot>
void GridKernel4(const void* src, void* dst, uint32_t count, const void* record) {
  GridKernel<Slot>(src, dst, count, record, 0);
}

// ---- the float members (158, 160) -----------------------------------------

struct FloatCell {
  uint32_t cell;
  float frac;
};

// Limits x to -1..6, with NaN read as -1, and looks it up on a curve with one entry per unit. An x
// of 1.5 lands halfway between curve[2] and curve[3]. At x = 6, n is 7 and curve[8] is read with
// weight 0, so the curve needs nine entries.
inline FloatCell FloatSplit(float x, const float* curve) {
  if (!(x >= -1.0f)) x = -1.0f;
  if (x > 6.0f) x = 6.0f;
  const float t = (x + 1.0f) / 7.0f;
  const float t7 = 7.0f * t;
  uint32_t n = uint32_t(t7);
  if (n > 7) n = 7;
  const float f = t7 - float(n);
  const float y = (1.0f - f) * curve[n] + f * curve[n + 1];
  const float v = 31.0f * y;
  uint32_t cell;
  // The cell stays within 0..30 so that a node above exists among the 32, while the fraction is
  // free: curve values outside 0..1 extrapolate. A NaN takes cell 0 and stays in the fraction.
  if (!(v >= 1.0f)) {
    cell = 0;
  } else if (v >= 30.0f) {
    cell = 30;
  } else {
    cell = uint32_t(v);
  }
  return {cell, v - float(cell)};
}

// Pixels are four floats each. The first float is neither read nor written, so the destination
// keeps whatever it held there.
template <bool Tetrahedral>
void FloatGrid(const void* srcv, void* dstv, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvGridTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  uint8_t* d = static_cast<uint8_t*>(dstv);
  for (uint32_t i = 0; i < count; ++i, s += 16, d += 16) {
    float in[3];
    std::memcpy(in, s + 4, 12);
    FloatCell c[3];
    for (int k = 0; k < 3; ++k) c[k] = FloatSplit(in[k], r->curve);
    // Takes steps of 0 or 1 along each input and returns the node's three floats. The first input
    // selects the slice, and the other two index a 32 x 32 plane.
    auto node = [&](uint32_t a, uint32_t b, uint32_t e) {
      return r->floatSlices[c[0].cell + a] + ((c[1].cell + b) * 32 + c[2].cell + e) * 3;
    };
    float out[3];
    if (!Tetrahedral) {
      for (int o = 0; o < 3; ++o) {
        float e[2][2];
        for (uint32_t a = 0; a < 2; ++a)
          for (uint32_t b = 0; b < 2; ++b) {
            const float lo = node(a, b, 0)[o], hi = node(a, b, 1)[o];
            e[a][b] = lo + c[2].frac * (hi - lo);
          }
        const float d0 = e[0][0] + c[1].frac * (e[0][1] - e[0][0]);
        const float d1 = e[1][0] + c[1].frac * (e[1][1] - e[1][0]);
        out[o] = d0 + c[0].frac * (d1 - d0);
      }
    } else {
      int order[3] = {0, 1, 2};
      std::stable_sort(order, order + 3, [&](int a, int b) { return c[a].frac > c[b].frac; });
      const float f1 = c[order[0]].frac, f2 = c[order[1]].frac, f3 = c[order[2]].frac;
      uint32_t step[3] = {0, 0, 0};
      const float* n0 = node(0, 0, 0);
      // The step array remembers the axes already taken, so n1 is one step from the base, along
      // the largest fraction, and n2 two steps. The third step always ends at the far corner,
      // hence the fixed 1, 1, 1 for n3.
      step[order[0]] = 1;
      const float* n1 = node(step[0], step[1], step[2]);
      step[order[1]] = 1;
      const float* n2 = node(step[0], step[1], step[2]);
      const float* n3 = node(1, 1, 1);
      for (int o = 0; o < 3; ++o) {
        float v = (1.0f - f1) * n0[o];
        v = v + (f1 - f2) * n1[o];
        v = v + (f2 - f3) * n2[o];
        out[o] = v + f3 * n3[o];
      }
    }
    std::memcpy(d + 4, out, 12);
  }
}

}  // namespace

// Runs slot 166 up to its interpolation and stops before the conversion to XYZ words, so lab
// receives the interpolated node values, 0 to 255. It must be given a record laid out for that
// slot.
void ZelvInterpolateCMYKToLab(const uint8_t* pixel, const void* record, int32_t* lab) {
  auto* r = static_cast<const ZelvGridTransformRecord*>(record);
  Cells c;
  Decode<166>(pixel, r, c);
  for (uint32_t o = 0; o < 3; ++o) lab[o] = Multilinear<166>(r, c, o);
}

ZelvAnyKernel ZelvGridTransformKernelFor(unsigned slot) {
  switch (slot) {
#define ZELV_GRID_SLOT(n) \
  case n: return reinterpret_cast<ZelvAnyKernel>(&GridKernel4<n>);
    ZELV_GRID_SLOT(150)
    ZELV_GRID_SLOT(151)
    ZELV_GRID_SLOT(152)
    ZELV_GRID_SLOT(153)
    ZELV_GRID_SLOT(154)
    ZELV_GRID_SLOT(155)
    ZELV_GRID_SLOT(156)
    ZELV_GRID_SLOT(157)
    ZELV_GRID_SLOT(159)
    ZELV_GRID_SLOT(161)
    ZELV_GRID_SLOT(162)
    ZELV_GRID_SLOT(163)
    ZELV_GRID_SLOT(165)
    ZELV_GRID_SLOT(166)
    ZELV_GRID_SLOT(167)
    ZELV_GRID_SLOT(168)
    ZELV_GRID_SLOT(169)
    ZELV_GRID_SLOT(170)
    ZELV_GRID_SLOT(171)
    ZELV_GRID_SLOT(172)
#undef ZELV_GRID_SLOT
    case 158: return reinterpret_cast<ZelvAnyKernel>(&FloatGrid<false>);
    case 160: return reinterpret_cast<ZelvAnyKernel>(&FloatGrid<true>);
    // These three keep the extra threshold argument, although they are returned through the same
    // pointer type. The caller must cast by slot number: five arguments here, four for all the
    // others.
    case 173: return reinterpret_cast<ZelvAnyKernel>(&GridKernel<173>);
    case 174: return reinterpret_cast<ZelvAnyKernel>(&GridKernel<174>);
    case 175: return reinterpret_cast<ZelvAnyKernel>(&GridKernel<175>);
    // Slot 164 ends here too, as do numbers outside 150 to 175, so the caller must check for null.
    default: return nullptr;
  }
}
