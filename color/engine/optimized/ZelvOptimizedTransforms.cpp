/*
 * Turns a general colour transform into a faster form: a matrix-and-curve record, a sampled lookup
 * table or, for gray input, 256 ready-made answers. ZelvChooseOptimizedForm picks the class, and a
 * table class's Build then runs the source transform over grid nodes and writes the results as
 * byte or float blocks into scratch memory. To convert pixels, Lock pins those blocks and puts
 * their addresses in the grid record, ApplyPixels hands that record to a numbered kernel slot, and
 * Unlock clears the addresses, so the three must run in that order. XYZ table forms reuse the Lab
 * builds by chaining a Lab/XYZ link to the source. The two over-range forms that hold other
 * transforms split pixels into in-range and out-of-range runs.
 */
#include "color/engine/optimized/ZelvOptimizedTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "color/engine/gamut/ZelvGamutTables.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/optimized/ZelvCurveBuilders.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// Position of node k of 25 on the 0..32768 scale, rounded to nearest: the 12 is half the divisor.
// Node 1 is 32780 / 24 = 1365, node 12 is 16384, and node 24 lands exactly on 32768, so the grid
// reaches both ends.
uint32_t N25(uint32_t k) { return (32768 * k + 12) / 24; }
// The same for 16 nodes: node 1 is 32775 / 15 = 2185 and node 15 is 32768.
uint32_t N16(uint32_t k) { return (32768 * k + 7) / 15; }
// 16-bit samples can exceed 32768, which stands for 1.0; they are cut here before they become
// curve entries or value bytes.
uint32_t Clip(uint32_t v) { return v > 32768 ? 32768 : v; }

using zelv_source::InUse;

// 16-bit pixels of four words, pad first.
using Pixels = std::vector<uint16_t>;

// The neutral response of T: 256 neutral inputs, the output's luminance (RGB),
// L (Lab) or gray, made strictly increasing; `inverse` gets its inverse.
void NeutralResponse(ZelvTransform& t, uint16_t response[256], uint16_t inverse[1025]) {
  uint16_t identity[256];
  ZelvCurveIdentity256(identity);
  // A Lab source is neutral when a and b sit at 0x4000, the middle of the 0..0x8000 scale, while L
  // alone ramps. Other sources get the same value in all three channels.
  const bool lab = t.SourceSpace() == F("Lab ");
  Pixels in(256 * 4, 0), out(256 * 4, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    in[4 * i + 1] = identity[i];
    in[4 * i + 2] = lab ? 0x4000 : identity[i];
    in[4 * i + 3] = lab ? 0x4000 : identity[i];
  }
  const uint32_t d = t.DestinationSpace();
  // The layout decides how the output is read below: G15K gives one word per pixel, so pixel i is
  // out[i], while PLAB and PRGB give four words with the pad first, so its first channel is out[4
  // * i + 1].
  const uint32_t outLayout = d == F("GRAY") ? F("G15K") : d == F("Lab ") ? F("PLAB") : F("PRGB");
  t.ApplyRun(in.data(), out.data(), 256, lab ? F("PLAB") : F("PRGB"), outLayout, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    if (d == F("GRAY"))
      response[i] = uint16_t(Clip(out[i]));
    else if (d == F("Lab "))
      response[i] = uint16_t(Clip(out[4 * i + 1]));
    else
      response[i] = uint16_t(Clip(ZelvLuminance16(Clip(out[4 * i + 1]), Clip(out[4 * i + 2]), Clip(out[4 * i + 3]))));
  }
  // A response that falls somewhere has no single inverse, so the identity replaces it. The order
  // matters: smoothing follows the test, and the inverse is taken from the smoothed curve, so that
  // the two curves handed back match each other.
  if (!ZelvCurveIsMonotone256(response)) ZelvCurveIdentity256(response);
  ZelvCurveSmooth256(response, 2);
  ZelvCurveResampleInverse(response, inverse);
}

// Every node of an n x n x n grid in one run (the engine splits a run this
// large over its worker threads): first axis slowest.
Pixels SampleGrid(ZelvTransform& t, const uint32_t* nodes, uint32_t n, uint32_t sourceLayout,
                  uint32_t destinationLayout, const uint32_t* chroma = nullptr) {
  const uint32_t count = n * n * n;
  Pixels in(size_t(count) * 4, 0), out(size_t(count) * 4, 0);
  const uint32_t* second = chroma ? chroma : nodes;
  // With p counting in step with i, j and k, node (i, j, k) lands at pixel n * n * i + n * j + k.
  // The builds rely on this: block i is a contiguous stretch of n * n pixels, which they copy out
  // without reordering.
  for (uint32_t i = 0, p = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t k = 0; k < n; ++k, ++p) {
        in[4 * p + 1] = uint16_t(nodes[i]);
        in[4 * p + 2] = uint16_t(second[j]);
        in[4 * p + 3] = uint16_t(second[k]);
      }
  t.ApplyRun(in.data(), out.data(), count, sourceLayout, destinationLayout, 0);
  return out;
}

// Makes an object, builds it from T, and destroys it again when the build
// fails.
template <typename T, typename... Args>
ZelvTransform* Made(ZelvTransform& source, const Args&... args) {
  // The new object carries one reference, which passes to the caller on success. A throwing Build
  // leaves a half-made object, so that reference is dropped before the exception goes on.
  T* made = ZelvNew<T>(source.Context()->Allocator(), source.Context(), args...);
  try {
    made->Build(source);
  } catch (...) {
    made->Release();
    throw;
  }
  return made;
}

void BuildStart(ZelvTransform& self) { ZelvCheckStack(&self.Context()->RunState(), 0); }

// Writes block k of a table under a write lock.
void WriteBlock(ZelvScratch& s, uint32_t k, uint32_t size, const uint8_t* bytes) {
  ZelvScratchLock lock(s, k * size, size, true);
  std::memcpy(lock.Pointer(), bytes, size);
}

// An RGB source's input curves are its neutral response, and the grid's
// nodes sit where that response reaches each evenly spaced step.
void ResponseCurvesAndNodes(ZelvTransform& t, uint16_t (*curves)[256], uint32_t* nodes, uint32_t n,
                            uint32_t (*step)(uint32_t)) {
  uint16_t response[256], inverse[1025];
  NeutralResponse(t, response, inverse);
  // The three channels share one curve, since the response was measured on neutrals only. Nodes
  // come from its inverse: the kernel sends an input through the curve before it indexes the grid,
  // so the input that arrives at step k is inverse(step(k)). Sampling the source there makes table
  // entry k hold the colour for the input that reaches it.
  for (int c = 0; c < 3; ++c) std::memcpy(curves[c], response, sizeof response);
  for (uint32_t k = 0; k < n; ++k) nodes[k] = ZelvCurveLookup1025(inverse, step(k));
}

// Lab samples (four words a pixel) into byte blocks of L, a, b.
void WriteLabBlocks(ZelvScratch& s, const Pixels& lab, uint32_t blocks, uint32_t perBlock) {
  std::vector<uint8_t> block(3 * perBlock);
  for (uint32_t k = 0; k < blocks; ++k) {
    for (uint32_t p = 0; p < perBlock; ++p) {
      // Block k starts at pixel perBlock * k. With 625 nodes a block, node 3 of block 2 is pixel
      // 1253, whose words begin at index 5012; word 0 is the pad, so L, a and b are words 1 to 3.
      const uint16_t* v = &lab[4 * (perBlock * k + p)];
      block[3 * p] = ZelvValueByte(Clip(v[1]));
      // Chroma uses its own byte conversion and is passed without Clip, unlike L.
      block[3 * p + 1] = ZelvChromaByte(v[2]);
      block[3 * p + 2] = ZelvChromaByte(v[3]);
    }
    WriteBlock(s, k, 3 * perBlock, block.data());
  }
}

}  // namespace

// ---- table lifecycle ----------------------------------------------------------

ZelvTableTransform::~ZelvTableTransform() {
  // Scratch memory belongs to the table object. Either entry may be null, since a table can have
  // one scratch or, if MakeTables threw early, none.
  for (ZelvScratch*& s : scratch_)
    if (s) {
      s->Destroy();
      s = nullptr;
    }
}

// Allocates one or two parallel tables with the same number of blocks; a second block size of zero
// means there is no second table. The pointer arrays are kept by address and not copied, so they
// must live as long as the object: Lock fills them and Unlock clears them. The final check
// requires a whole block to fit in one scratch block, because kernels read a block through a
// single pointer.
void ZelvTableTransform::MakeTables(uint32_t blocks, uint32_t blockSize0, const uint8_t** pointers0,
                                    uint32_t blockSize1, const uint8_t** pointers1) {
  blocks_ = blocks;
  blockSize_[0] = blockSize0;
  blockSize_[1] = blockSize1;
  pointers_[0] = pointers0;
  pointers_[1] = pointers1;
  scratch_[0] = ZelvMakeScratch(context_, blocks * blockSize0, blockSize0, false);
  if (blockSize1) scratch_[1] = ZelvMakeScratch(context_, blocks * blockSize1, blockSize1, false);
  // A client may grant other block sizes; the tables keep their own.
  for (int t = 0; t < 2; ++t)
    if (scratch_[t] && !scratch_[t]->IsWithinOneBlock(0, blockSize_[t])) ThrowZelvException(kScratch);
}

// Takes a read lock on each block of each table and stores its address where the kernels look for
// it. The addresses hold only until Unlock, so none may be kept across calls.
void ZelvTableTransform::Lock() {
  for (uint32_t k = 0; k < blocks_; ++k)
    for (int t = 0; t < 2; ++t)
      if (scratch_[t]) pointers_[t][k] = scratch_[t]->Lock(k * blockSize_[t], blockSize_[t], false);
}

// Releases with the same offset, size and mode that Lock used. Each pointer is cleared after its
// release, so a second call finds null and does nothing.
void ZelvTableTransform::Unlock() {
  for (uint32_t k = 0; k < blocks_; ++k)
    for (int t = 0; t < 2; ++t)
      if (scratch_[t] && pointers_[t][k]) {
        scratch_[t]->Unlock(k * blockSize_[t], blockSize_[t], false, const_cast<uint8_t*>(pointers_[t][k]));
        pointers_[t][k] = nullptr;
      }
}

// ---- lookup-table builds --------------------------------------------------------

void ZelvOptimizedLabToRGB::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(25, 1875, grid_.slices);
  InUse use(t);
  uint16_t response[256], inverse[1025];
  NeutralResponse(t, response, inverse);
  // All three output curves are the same neutral response, reduced to bytes.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) grid_.output[c][i] = ZelvValueByte(response[i]);
  uint32_t nodes[25];
  for (uint32_t k = 0; k < 25; ++k) nodes[k] = N25(k);
  const Pixels out = SampleGrid(t, nodes, 25, F("PLAB"), F("PRGB"));
  std::vector<uint8_t> block(1875);
  for (uint32_t k = 0; k < 25; ++k) {
    // The inverse lookup must use the curve paired with grid_.output. Taking the inverse of any
    // other response would leave a tone shift that the output curve could not undo.
    for (uint32_t p = 0; p < 625; ++p)
      for (uint32_t c = 0; c < 3; ++c)
        block[3 * p + c] = ZelvValueByte(ZelvCurveLookup1025(inverse, Clip(out[4 * (625 * k + p) + 1 + c])));
    WriteBlock(*scratch_[0], k, 1875, block.data());
  }
}

void ZelvOptimizedRGBtoLab::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(25, 1875, grid_.slices);
  InUse use(t);
  uint32_t nodes[25];
  // This fills the input curves as well as the node positions; both come from one response, so
  // neither may be changed alone.
  ResponseCurvesAndNodes(t, grid_.input, nodes, 25, N25);
  const Pixels out = SampleGrid(t, nodes, 25, F("PRGB"), F("PLAB"));
  WriteLabBlocks(*scratch_[0], out, 25, 625);
}

void ZelvOptimizedRGBtoRGB::Build(ZelvTransform& t) {
  BuildStart(*this);
  // Two tables share the 16 blocks: 16 * 16 * 3 = 768 bytes for the kernels, and the same nodes as
  // 16-bit words, 1536 bytes a block, reached through wideBlocks_.
  MakeTables(16, 768, grid_.slices, 1536, wideBlocks_);
  InUse use(t);
  uint32_t nodes[16];
  ResponseCurvesAndNodes(t, grid_.input, nodes, 16, N16);
  const Pixels out = SampleGrid(t, nodes, 16, F("PRGB"), F("PRGB"));
  std::vector<uint8_t> bytes(768);
  std::vector<uint16_t> wide(768);
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t p = 0; p < 256; ++p)
      for (uint32_t c = 0; c < 3; ++c) {
        // The wide copy keeps the sample as it came, even above 32768; only the byte copy is
        // clipped.
        const uint16_t v = out[4 * (256 * k + p) + 1 + c];
        bytes[3 * p + c] = ZelvValueByte(Clip(v));
        wide[3 * p + c] = v;
      }
    WriteBlock(*scratch_[1], k, 1536, reinterpret_cast<const uint8_t*>(wide.data()));
    WriteBlock(*scratch_[0], k, 768, bytes.data());
  }
}

void ZelvOptimizedRGBtoGray::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(16, 256, grid_.slices);
  InUse use(t);
  uint32_t nodes[16];
  ResponseCurvesAndNodes(t, grid_.input, nodes, 16, N16);
  const uint32_t count = 16 * 16 * 16;
  Pixels in(size_t(count) * 4, 0), gray(count, 0);
  // The node number carries the three indices in four bits each, R highest. Pixel 0x123 samples R
  // node 1, G node 2 and B node 3, and falls in block 1 at byte 0x23.
  for (uint32_t p = 0; p < count; ++p) {
    in[4 * p + 1] = uint16_t(nodes[p >> 8]);
    in[4 * p + 2] = uint16_t(nodes[(p >> 4) & 15]);
    in[4 * p + 3] = uint16_t(nodes[p & 15]);
  }
  // G15K yields one word per pixel, so the output buffer has count words and is indexed without a
  // factor of four.
  t.ApplyRun(in.data(), gray.data(), count, F("PRGB"), F("G15K"), 0);
  std::vector<uint8_t> block(256);
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t p = 0; p < 256; ++p) block[p] = ZelvValueByte(Clip(gray[256 * k + p]));
    WriteBlock(*scratch_[0], k, 256, block.data());
  }
}

// Has no curves: the nodes are evenly spaced on all three axes, so the kernel can index the grid
// straight from the Lab bytes.
void ZelvOptimizedLabToLab::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(25, 1875, grid_.slices);
  InUse use(t);
  uint32_t nodes[25];
  for (uint32_t k = 0; k < 25; ++k) nodes[k] = N25(k);
  const Pixels out = SampleGrid(t, nodes, 25, F("PLAB"), F("PLAB"));
  WriteLabBlocks(*scratch_[0], out, 25, 625);
}

// Builds a 9 x 9 x 9 x 9 grid with Lab bytes at the nodes, C slowest, 9 * 9 * 9 * 3 = 2187 bytes a
// block. Each ink first gets an input curve that follows how far it moves the colour away from
// paper. The grid is then sampled where that curve crosses its nine even steps, which spreads the
// nodes by visible change and not by ink amount.
void ZelvOptimizedCMYKtoLab::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(9, 2187, grid_.slices);
  InUse use(t);
  uint16_t identity[256];
  ZelvCurveIdentity256(identity);
  uint32_t nodes[4][9];
  for (int ink = 0; ink < 4; ++ink) {
    // The ink alone, the others at no ink; the distance from the paper
    // colour (all four at no ink) gives the ink's curve.
    Pixels in(256 * 4, 32768), lab(256 * 4, 0);
    // Overwrites one ink's word and leaves the other three at 32768. Entry 255 is the paper colour
    // that distance() measures against, and entry 0 is the ink at full strength.
    for (uint32_t i = 0; i < 256; ++i) in[4 * i + ink] = identity[i];
    t.ApplyRun(in.data(), lab.data(), 256, F("CMYK"), F("PLAB"), 0);
    uint16_t* curve = grid_.input[ink];
    // Sum of the absolute differences in L, a and b between entry i and the paper entry. The words
    // are widened to signed 32 bits first, so that a smaller value minus a larger one does not
    // wrap.
    auto distance = [&](uint32_t i) {
      uint32_t d = 0;
      for (int c = 1; c < 4; ++c) d += uint32_t(std::abs(int32_t(lab[4 * i + c]) - int32_t(lab[4 * 255 + c])));
      return d;
    };
    const uint32_t d0 = distance(0);
    // An ink that does not change the colour at all gives d0 = 0. The identity is then used, and
    // the loop that divides by d0 is never entered.
    bool useIdentity = d0 == 0;
    for (uint32_t i = 0; i < 256 && !useIdentity; ++i) {
      // The curve runs from 0 at full ink to 32768 at paper. With d0 = 20000, an entry at distance
      // 5000 gets 32768 - 5000 * 32768 / 20000 = 24576. An entry farther out than full ink would
      // go below zero, so it sends the whole ink to the identity. The 64-bit product is needed
      // because three channel differences times 32768 can pass 32 bits.
      const uint32_t d = distance(i);
      if (d > d0)
        useIdentity = true;
      else
        curve[i] = uint16_t(32768 - uint64_t(d) * 32768 / d0);
    }
    // When useIdentity is set the curve may be only partly filled; testing the flag first keeps
    // the monotone check off those entries, and the copy overwrites all 256.
    if (useIdentity || !ZelvCurveIsMonotone256(curve)) std::memcpy(curve, identity, sizeof identity);
    ZelvCurveSmooth256(curve, 8);
    uint16_t inverse[1025];
    ZelvCurveResampleInverse(curve, inverse);
    // Steps of 4096 place nine nodes on 0..32768, and the inverse curve turns each step back into
    // an ink value. Every ink has its own row of nodes.
    for (uint32_t j = 0; j < 9; ++j) nodes[ink][j] = ZelvCurveLookup1025(inverse, 4096 * j);
  }
  Pixels in(6561 * 4), lab(6561 * 4, 0);
  for (uint32_t p = 0; p < 6561; ++p) {
    // Splits the node number into base-9 digits, C first. Node 1000 gives 1, 3, 3, 1, since 729 +
    // 3 * 81 + 3 * 9 + 1 = 1000. CMYK has no pad word, so the digits fill all four words.
    const uint32_t at[4] = {p / 729, p / 81 % 9, p / 9 % 9, p % 9};
    for (int c = 0; c < 4; ++c) in[4 * p + c] = uint16_t(nodes[c][at[c]]);
  }
  t.ApplyRun(in.data(), lab.data(), 6561, F("CMYK"), F("PLAB"), 0);
  WriteLabBlocks(*scratch_[0], lab, 9, 729);
}

namespace {

// Samples a CMYK transform on an n^4 grid of node values, C slowest, and
// writes 4-byte nodes block by block.
void SampleCMYK(ZelvTransform& t, ZelvScratch& table, uint32_t n, const uint32_t* nodes, uint32_t destination) {
  // A block holds the n * n * n nodes of one C value at four bytes each: 2916 bytes for n = 9 and
  // 16384 for n = 16. The caller's MakeTables must have used that size and n blocks.
  const uint32_t perBlock = n * n * n, count = n * perBlock;
  Pixels in(size_t(count) * 4), out(size_t(count) * 4, 0);
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t at[4] = {p / perBlock, p / (n * n) % n, p / n % n, p % n};
    for (int c = 0; c < 4; ++c) in[4 * p + c] = uint16_t(nodes[at[c]]);
  }
  t.ApplyRun(in.data(), out.data(), count, F("CMYK"), destination, 0);
  // 'PRGB' keeps its pad word first; the fourth byte of an RGB node is unused.
  const uint32_t first = destination == F("PRGB") ? 1 : 0, channels = destination == F("PRGB") ? 3 : 4;
  // Starts at zero and is reused for each block, so with RGB output the fourth byte of every node
  // stays zero.
  std::vector<uint8_t> block(size_t(perBlock) * 4, 0);
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t p = 0; p < perBlock; ++p)
      for (uint32_t c = 0; c < channels; ++c)
        block[4 * p + c] = ZelvValueByte(Clip(out[4 * (perBlock * k + p) + first + c]));
    WriteBlock(table, k, perBlock * 4, block.data());
  }
}

}  // namespace

// All four inks use the same even nodes and no input curves, unlike the Lab table, so the kernel
// indexes from the ink bytes directly.
void ZelvOptimizedCMYKtoRGB::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(9, 2916, grid_.slices);
  InUse use(t);
  uint32_t nodes[9];
  for (uint32_t i = 0; i < 9; ++i) nodes[i] = 4096 * i;
  SampleCMYK(t, *scratch_[0], 9, nodes, F("PRGB"));
}

void ZelvOptimizedCMYKtoCMYK::Build(ZelvTransform& t) {
  BuildStart(*this);
  // 16 nodes a side make 65536 samples, written as 16 blocks of 16 * 16 * 16 * 4 = 16384 bytes.
  MakeTables(16, 16384, grid_.slices);
  InUse use(t);
  uint32_t nodes[16];
  for (uint32_t i = 0; i < 16; ++i) nodes[i] = N16(i);
  SampleCMYK(t, *scratch_[0], 16, nodes, F("CMYK"));
}

void ZelvOptimizedRGBtoCMYK::Build(ZelvTransform& t) {
  BuildStart(*this);
  MakeTables(25, 2500, grid_.slices);
  InUse use(t);
  uint32_t nodes[25];
  // Nodes are evenly spaced and no neutral response is taken, so no input curves go with this
  // table.
  for (uint32_t k = 0; k < 25; ++k) nodes[k] = N25(k);
  const Pixels out = SampleGrid(t, nodes, 25, F("PRGB"), F("CMYK"));
  std::vector<uint8_t> block(2500);
  for (uint32_t k = 0; k < 25; ++k) {
    for (uint32_t p = 0; p < 625; ++p)
      for (uint32_t c = 0; c < 4; ++c) block[4 * p + c] = ZelvValueByte(Clip(out[4 * (625 * k + p) + c]));
    WriteBlock(*scratch_[0], k, 2500, block.data());
  }
}

namespace {

// Returns a static ramp of all byte values, shared by the gray builds. Callers must not free it or
// write through it.
uint8_t* GrayInputs() {
  static uint8_t values[256];
  for (int i = 0; i < 256; ++i) values[i] = uint8_t(i);
  return values;
}

}  // namespace

// With one byte of input there are only 256 possible pixels, so the source transform is run once
// on each and the answers are kept. ApplyPixels is then an exact lookup with no interpolation, and
// neither scratch memory nor Lock is involved.
void ZelvOptimizedGrayToGray::Build(ZelvTransform& t) {
  t.ApplyRun(GrayInputs(), table_, 256, F("g8k0"), F("g8k0"), 0);
}

void ZelvOptimizedGrayTo32::Build(ZelvTransform& t) {
  // Entries are stored in the object's own native destination layout, so applying is a plain copy
  // of four bytes, whatever the colour space.
  t.ApplyRun(GrayInputs(), table_, 256, F("g8k0"), NativeDestination(0), 0);
}

void ZelvOptimizedGrayToXYZ::Build(ZelvTransform& t) { t.ApplyRun(GrayInputs(), table_, 256, F("g8k0"), F("PXYZ"), 0); }

// ---- over-range RGB ----------------------------------------------------------------

namespace {

// Entry b is the grid position, as a fraction of 31 steps, where the channel value b - 1 sits: -1
// at 0, 0 at 3/31, 1 at 19/31, and so on up to 6 at 1. The range 0..1 thus gets 16 of the 31
// steps, and the rarer values outside share the other 15. The positions must stay whole multiples
// of 1/31, so that nodes fall exactly on the segment ends.
constexpr float kBreakpoints[9] = {0.0f,          3.0f / 31.0f,  19.0f / 31.0f, 23.0f / 31.0f, 25.0f / 31.0f,
                                   27.0f / 31.0f, 29.0f / 31.0f, 1.0f,          1.0f};

// In range: every channel within 0..1. NaN is not, so it never reaches the
// conversion to bytes.
bool InRange(const uint8_t* pixel) {
  float v[3];
  // Skips the pad float and copies the three channels out, which puts no alignment demand on the
  // pixel pointer.
  std::memcpy(v, pixel + 4, 12);
  for (float x : v)
    if (!(x >= 0.0f && x <= 1.0f)) return false;
  return true;
}

// In-range 'fRGB' to 'prgb' and back, through the layout kernels.
void PackFloatRGB(const uint8_t* source, uint8_t* destination, uint32_t count) {
  ZelvLayoutSlot(140)(source, destination, count, nullptr);
}

void UnpackRGBToFloat(const uint8_t* source, uint8_t* destination, uint32_t count) {
  ZelvLayoutSlot(142)(source, destination, count, nullptr);
}

}  // namespace

ZelvOptimizedRGBtoRGBOverRange::ZelvOptimizedRGBtoRGBOverRange(ZelvGlobals* context, bool quality)
    : ZelvTableTransform(context, F("RGB "), F("RGB "), false, false), quality_(quality) {
  nativeSource_[0] = F("fRGB");
  nativeDestination_[0] = F("fRGB");
  overRange_ = 1;
}

// The float kernels read the locked blocks as float slices.
void ZelvOptimizedRGBtoRGBOverRange::Lock() {
  // The base call must come first: it fills floatBlocks_, and the slices are only typed views of
  // those addresses.
  ZelvTableTransform::Lock();
  for (uint32_t k = 0; k < 32; ++k) grid_.floatSlices[k] = reinterpret_cast<const float*>(floatBlocks_[k]);
}

void ZelvOptimizedRGBtoRGBOverRange::Unlock() {
  ZelvTableTransform::Unlock();
  // The slices alias blocks that have just been released, so they are cleared along with
  // floatBlocks_.
  for (const float*& slice : grid_.floatSlices) slice = nullptr;
}

// Channel value at node i, the inverse of the breakpoint mapping. The loop finds segment n, and
// the position inside it gives the fraction. Node 11 lies in segment 1, from 3/31 to 19/31, so its
// value is 1 + 8/16 - 1 = 0.5; node 0 gives -1 and node 31 gives 6. The loop stops at 6 so that
// the last node stays in the segment that ends at 1; segment 7 has zero width and would divide by
// zero.
float ZelvOptimizedRGBtoRGBOverRange::NodeInput(uint32_t i) {
  const float t = float(i) / 31.0f;
  int n = 0;
  for (int b = 1; b <= 6; ++b)
    if (kBreakpoints[b] <= t) ++n;
  return float(n) + (t - kBreakpoints[n]) / (kBreakpoints[n + 1] - kBreakpoints[n]) - 1.0f;
}

void ZelvOptimizedRGBtoRGBOverRange::Build(ZelvTransform& t) {
  BuildStart(*this);
  // A block is 32 * 32 nodes of three floats, 12288 bytes.
  MakeTables(32, 12288, floatBlocks_);
  InUse use(t);
  std::memcpy(grid_.curve, kBreakpoints, sizeof kBreakpoints);
  float nodes[32];
  for (uint32_t i = 0; i < 32; ++i) nodes[i] = NodeInput(i);
  // All 32768 nodes in one run, R slowest.
  std::vector<float> px(size_t(32768) * 4, 0.0f);
  for (uint32_t p = 0; p < 32768; ++p) {
    // Five bits an axis: node p has R index p >> 10, G index in the middle five bits and B index
    // in the lowest.
    px[4 * p + 1] = nodes[p >> 10];
    px[4 * p + 2] = nodes[(p >> 5) & 31];
    px[4 * p + 3] = nodes[p & 31];
  }
  // Runs in place, which works because source and destination use the same 16-byte layout. Results
  // are stored unclipped, since over-range output is what this table is for.
  t.ApplyRun(px.data(), px.data(), 32768, F("fRGB"), F("fRGB"), 0);
  std::vector<float> block(3072);
  for (uint32_t k = 0; k < 32; ++k) {
    for (uint32_t p = 0; p < 1024; ++p)
      for (int c = 0; c < 3; ++c) block[3 * p + c] = px[4 * (1024 * k + p) + 1 + c];
    WriteBlock(*scratch_[0], k, 12288, reinterpret_cast<const uint8_t*>(block.data()));
  }
}

ZelvOptimizedMatrixRGBtoRGBOverRange::ZelvOptimizedMatrixRGBtoRGBOverRange(ZelvGlobals* context,
                                                                           const ZelvOverRangeMatrixRecord& record)
    : ZelvOptimizedTransform(context, F("RGB "), F("RGB "), false, false) {
  nativeSource_[0] = F("fRGB");
  nativeDestination_[0] = F("fRGB");
  overRange_ = 1;
  record_ = static_cast<ZelvOverRangeMatrixRecord*>(ZelvAllocate(sizeof record, context->Allocator()));
  std::memcpy(record_, &record, sizeof record);
}

// Undoes Build in reverse for each held transform: end the use, then drop the reference. Null
// entries are skipped and each pointer is cleared, so it also copes with a Build that stopped
// before inRange_ was set, and with a second call.
void ZelvOptimizedMatrixRGBtoRGBOverRange::ReleaseParts() {
  for (ZelvTransform** held : {&exact_, &inRange_})
    if (*held) {
      (*held)->EndUse();
      (*held)->Release();
      *held = nullptr;
    }
  if (record_) {
    ZelvFree(record_);
    record_ = nullptr;
  }
}

// Keeps the source itself for out-of-range pixels and builds an 8-bit table from it for the
// others. Until inRange_ is assigned the table belongs to this function, so a failed build
// releases it here, while exact_ is left for ReleaseParts.
void ZelvOptimizedMatrixRGBtoRGBOverRange::Build(ZelvTransform& t) {
  t.Retain();
  exact_ = &t;
  t.BeginUse();
  auto* table = ZelvNew<ZelvOptimizedRGBtoRGB>(context_->Allocator(), context_, true);
  try {
    table->Build(t);
  } catch (...) {
    table->Release();
    throw;
  }
  inRange_ = table;
  inRange_->BeginUse();
}

void ZelvOptimizedMatrixRGBtoRGBOverRange::ApplyPixels(const void* source, void* destination, uint32_t count) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  ZelvRunState state{};
  // Alternates between two kinds of run. If the first scan finds nothing, the next pixel is in
  // range and the second scan takes at least that one, so each pass makes progress. Runs are made
  // as long as possible to keep down the number of calls and allocations.
  while (count > 0) {
    uint32_t n = 0;
    while (n < count && !InRange(s + 16 * n)) ++n;
    if (n) {
      exact_->ApplyNative(s, d, n, F("fRGB"), F("fRGB"), state);
      s += 16 * n, d += 16 * n, count -= n;
    }
    n = 0;
    while (n < count && InRange(s + 16 * n)) ++n;
    if (n) {
      if (n > 0x3FFFFFFFu) ThrowZelvException(kMemory);
      auto* packed = static_cast<uint8_t*>(context_->Allocate(uint64_t(n) * 4));
      uint8_t* converted = nullptr;
      try {
        converted = static_cast<uint8_t*>(context_->Allocate(uint64_t(n) * 4));
        // In-range pixels go from float to 8 bits, through the table, and back to float, so their
        // results have 8-bit precision. Out-of-range pixels above keep full float precision
        // through exact_.
        PackFloatRGB(s, packed, n);
        inRange_->ApplyNative(packed, converted, n, F("prgb"), F("prgb"), state);
        UnpackRGBToFloat(converted, d, n);
      } catch (...) {
        context_->Free(packed);
        context_->Free(converted);
        throw;
      }
      context_->Free(packed);
      context_->Free(converted);
      s += 16 * n, d += 16 * n, count -= n;
    }
  }
}

ZelvOptimizedRGBtoRGBOverRangeConcat::ZelvOptimizedRGBtoRGBOverRangeConcat(ZelvGlobals* context)
    : ZelvOptimizedTransform(context, F("RGB "), F("RGB "), false, false) {
  // Only the source layout is set to float here: this form reads 16-byte pixels and writes 4-byte
  // ones.
  nativeSource_[0] = F("fRGB");
  overRange_ = 1;
}

void ZelvOptimizedRGBtoRGBOverRangeConcat::ReleaseParts() {
  for (ZelvTransform** held : {&concatenation_, &form_})
    if (*held) {
      (*held)->EndUse();
      (*held)->Release();
      *held = nullptr;
    }
}

// Both held transforms must be in use before pixels run. If the second cannot be started, the
// first is ended again, so a failed Lock leaves nothing for Unlock to undo.
void ZelvOptimizedRGBtoRGBOverRangeConcat::Lock() {
  concatenation_->BeginUse();
  try {
    form_->BeginUse();
  } catch (...) {
    concatenation_->EndUse();
    throw;
  }
}

void ZelvOptimizedRGBtoRGBOverRangeConcat::Unlock() {
  concatenation_->EndUse();
  form_->EndUse();
}

void ZelvOptimizedRGBtoRGBOverRangeConcat::Build(ZelvTransform& first, ZelvTransform& second, bool quality) {
  // Each half is optimised on its own before the two are joined, so the chain that serves
  // out-of-range pixels already runs on optimised parts. The holds release every intermediate
  // object on any exit.
  ZelvHold<ZelvTransform> a(first.MakeOptimized(quality));
  ZelvHold<ZelvTransform> b(second.MakeOptimized(quality));
  ZelvHold<ZelvTransform> chain(ZelvConcatenate(a.Get(), b.Get()));
  // The in-range path runs 8-bit pixels, so it needs the 8-bit form the
  // chooser gives an in-range RGB pair without a matrix form; asked about
  // the chain itself it would answer with a float table that reads 'fRGB'.
  ZelvHold<ZelvTransform> form(Made<ZelvOptimizedRGBtoRGB>(*chain.Get(), quality));
  // BeginUse comes before Take on purpose: if it throws, the hold still owns the object, and
  // ReleaseParts never sees a member whose use has not begun.
  chain->BeginUse();
  concatenation_ = chain.Take();
  form->BeginUse();
  form_ = form.Take();
}

void ZelvOptimizedRGBtoRGBOverRangeConcat::ApplyPixels(const void* source, void* destination, uint32_t count) {
  ZelvRunState state{};
  ApplyNative(source, destination, count, F("fRGB"), F("prgb"), state);
}

// The layout arguments are ignored; pixels are read as fRGB and written as prgb. The source
// therefore advances 16 bytes a pixel and the destination 4, so the two offsets must not be
// merged.
void ZelvOptimizedRGBtoRGBOverRangeConcat::ApplyNative(const void* source, void* destination, uint32_t count, uint32_t,
                                                       uint32_t, ZelvRunState& state) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // Room for 256 packed pixels of four bytes. The in-range scan below stops at 256 for this
  // reason; the two limits must change together. Out-of-range runs do not use the buffer and have
  // no such cap.
  auto* packed = static_cast<uint8_t*>(context_->Allocate(1024));
  try {
    while (count > 0) {
      uint32_t n = 0;
      while (n < count && !InRange(s + 16 * n)) ++n;
      if (n) {
        concatenation_->ApplyBuffers(ZelvPackedDescriptor(F("fRGB"), s), ZelvPackedDescriptor(F("prgb"), d), 1, n, 0,
                                     state);
        s += 16 * n, d += 4 * n, count -= n;
      }
      n = 0;
      while (n < count && n < 256 && InRange(s + 16 * n)) ++n;
      if (n) {
        PackFloatRGB(s, packed, n);
        form_->ApplyNative(packed, d, n, F("prgb"), F("prgb"), state);
        s += 16 * n, d += 4 * n, count -= n;
      }
    }
  } catch (...) {
    context_->Free(packed);
    throw;
  }
  context_->Free(packed);
}

ZelvTransform* ZelvMakeRGBtoRGBOverRangeConcat(ZelvTransform& first, ZelvTransform& second, bool quality) {
  ZelvGlobals* context = first.Context();
  auto* made = ZelvNew<ZelvOptimizedRGBtoRGBOverRangeConcat>(context->Allocator(), context);
  try {
    made->Build(first, second, quality);
  } catch (...) {
    made->Release();
    throw;
  }
  return made;
}

// ---- XYZ through Lab ----------------------------------------------------------------

namespace {

// A transform between the built-in Lab and flat XYZ profiles (intent 0,
// run-length only), one reference.
ZelvTransform* LabXYZ(ZelvGlobals* context, bool labFirst) {
  ZelvHold<ZelvProfile> lab(ZelvStandardProfile(context, F("LD50")));
  ZelvHold<ZelvProfile> flat(ZelvStandardProfile(context, F("fXYZ")));
  ZelvTransformOptions options;
  options.rle = true;
  return labFirst ? ZelvMakeProfileTransform(lab.Get(), flat.Get(), 0, options, 0)
                  : ZelvMakeProfileTransform(flat.Get(), lab.Get(), 0, options, 0);
}

// T behind a Lab-to-flat-XYZ conversion, or before a flat-XYZ-to-Lab one.
ZelvTransform* AroundLab(ZelvTransform& t, bool before) {
  // With `before` set, the chain takes Lab, turns it into flat XYZ and feeds T; otherwise T's flat
  // XYZ output is turned into Lab. Either way the result has Lab on the side that was XYZ, which
  // is what the Lab table builds sample.
  ZelvHold<ZelvTransform> link(LabXYZ(t.Context(), before));
  return before ? ZelvConcatenate(link.Get(), &t) : ZelvConcatenate(&t, link.Get());
}

}  // namespace

void ZelvOptimizedXYZtoRGB::Build(ZelvTransform& t) {
  ZelvHold<ZelvTransform> lab(AroundLab(t, true));
  // The base build samples the chain as a plain Lab-to-RGB transform. The XYZ-to-Lab step for each
  // pixel is left to the kernel slot that ApplyPixels picks, so this table must not be run through
  // the slots of the Lab class.
  ZelvOptimizedLabToRGB::Build(*lab.Get());
}

void ZelvOptimizedRGBtoXYZ::Build(ZelvTransform& t) {
  ZelvHold<ZelvTransform> lab(AroundLab(t, false));
  ZelvOptimizedRGBtoLab::Build(*lab.Get());
}

void ZelvOptimizedLabToXYZ::Build(ZelvTransform& t) {
  ZelvHold<ZelvTransform> lab(AroundLab(t, false));
  ZelvOptimizedLabToLab::Build(*lab.Get());
}

void ZelvOptimizedCMYKtoXYZ::Build(ZelvTransform& t) {
  ZelvHold<ZelvTransform> lab(AroundLab(t, false));
  ZelvOptimizedCMYKtoLab::Build(*lab.Get());
}

void ZelvOptimizedXYZtoCMYK::Build(ZelvTransform& t) {
  ZelvHold<ZelvTransform> lab(AroundLab(t, true));
  BuildStart(*this);
  MakeTables(25, 2500, grid_.slices);
  // The chain is what gets sampled, so it is the chain and not T that is marked in use. The nodes
  // are even steps over L, a and b.
  InUse use(*lab.Get());
  uint32_t nodes[25];
  for (uint32_t k = 0; k < 25; ++k) nodes[k] = N25(k);
  const Pixels out = SampleGrid(*lab.Get(), nodes, 25, F("PLAB"), F("CMYK"));
  std::vector<uint8_t> block(2500);
  for (uint32_t k = 0; k < 25; ++k) {
    for (uint32_t p = 0; p < 625; ++p)
      for (uint32_t c = 0; c < 4; ++c) block[4 * p + c] = ZelvValueByte(Clip(out[4 * (625 * k + p) + c]));
    WriteBlock(*scratch_[0], k, 2500, block.data());
  }
}

// Tells whether T matches the fixed Lab-to-XYZ kernel closely enough to be replaced by it, which
// saves building a table. It compares 16 x 16 x 16 Lab colours, 17 byte steps apart, one L plane
// at a time, and gives up at the first plane with too large a gap.
bool ZelvIsStandardLabToXYZ(ZelvTransform& t) {
  InUse use(t);
  std::vector<uint8_t> lab(256 * 4);
  std::vector<uint8_t> ours(256 * 8), standard(256 * 8);
  int32_t worst = 0;
  for (uint32_t l = 0; l < 256; l += 17) {
    for (uint32_t i = 0; i < 16; ++i)
      for (uint32_t j = 0; j < 16; ++j) {
        uint8_t* p = &lab[4 * (16 * i + j)];
        p[0] = 0, p[1] = uint8_t(l), p[2] = uint8_t(17 * i), p[3] = uint8_t(17 * j);
      }
    t.ApplyRun(lab.data(), ours.data(), 256, F("plab"), F("PXYZ"), 0);
    ZelvSlot<ZelvOptimizedKernel>(164)(lab.data(), standard.data(), 256, nullptr);
    // Pixels are four 16-bit words; word 0 is the pad and is not compared.
    for (uint32_t p = 0; p < 256; ++p)
      for (int c = 1; c < 4; ++c) {
        uint16_t a, b;
        std::memcpy(&a, &ours[8 * p + 2 * c], 2);
        std::memcpy(&b, &standard[8 * p + 2 * c], 2);
        worst = std::max(worst, std::abs(int32_t(a) - int32_t(b)));
      }
    // A difference of up to 10 units, where 32768 is 1.0, still counts as the same conversion.
    if (worst > 10) return false;
  }
  return true;
}

// Tests whether the strongest colours of a CMYK transform fit in Lab bytes, through which the
// CMYK-to-XYZ table has to pass. It looks at C, M and Y alone and in pairs; K is not tested. One
// colour outside is enough for true, and any other pair of spaces gives false.
bool ZelvCMYKInksOutsideLabRange(ZelvTransform& t) {
  if (t.SourceSpace() != F("CMYK") || t.DestinationSpace() != F("XYZ ")) return false;
  const uint8_t inks[6][4] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},
                              {255, 255, 0, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}};
  uint16_t xyz[6][4] = {};
  t.ApplyRun(inks, xyz, 6, F("cmyw"), F("PXYZ"), 0);
  // The CIE lightness formula, with its straight segment near black. It is applied to X and Z as
  // well as Y, so differences of its results are 116 times the usual cube-root differences.
  auto f = [](double v) {
    const double a = std::fabs(v);
    const double r = a >= 0.008856451679035631 ? 116 * std::cbrt(a) - 16 : a * 903.2962962962963;
    return v < 0 ? -r : r;
  };
  for (const auto& p : xyz) {
    const double X = p[1] / 32768.0, Y = p[2] / 32768.0, Z = p[3] / 32768.0;
    // X and Z are first divided by the D50 white. The factors are 500 / 116 and 200 / 116, because
    // f already carries the 116; its -16 cancels in the subtraction. Y = 1 gives L = 100, which
    // still passes.
    const double L = f(Y), a = (f(X / 0.9642) - L) * 4.310344827586207, b = (L - f(Z / 0.8249)) * 1.7241379310344827;
    if (L < 0 || L > 100 || a < -128 || a > 128 || b < -128 || b > 128) return true;
  }
  return false;
}

// ---- applying -------------------------------------------------------------------

ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvXYZtoRGBMatrixRecord& r) {
  ZelvMatrixTransformRecord k;
  std::memcpy(k.m, r.matrix, sizeof k.m);
  std::memcpy(k.output, r.curves, sizeof k.output);
  return k;
}

ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvRGBtoXYZMatrixRecord& r) {
  ZelvMatrixTransformRecord k;
  std::memcpy(k.input, r.curves, sizeof k.input);
  std::memcpy(k.m, r.matrix, sizeof k.m);
  return k;
}

// The kernel writes 8-bit pixels, so the output curves come from out8.
ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvRGBtoRGBMatrixRecord& r) {
  ZelvMatrixTransformRecord k;
  std::memcpy(k.input, r.curves, sizeof k.input);
  std::memcpy(k.m, r.matrix, sizeof k.m);
  std::memcpy(k.output, r.out8, sizeof k.output);
  return k;
}

// The kernel gets only the address of grid_ and finds curves and block pointers by their place in
// it. Lock must have filled the pointers, and reordering the fields would break the kernels.
void ZelvTableTransform::RunSlot(unsigned slot, const void* source, void* destination, uint32_t count) const {
  ZelvSlot<ZelvOptimizedKernel>(slot)(source, destination, count, &grid_);
}

void ZelvOptimizedXYZtoMatrixRGB::ApplyPixels(const void* s, void* d, uint32_t n) {
  ZelvSlot<ZelvOptimizedKernel>(147)(s, d, n, &kernel_);
}
void ZelvOptimizedMatrixRGBtoXYZ::ApplyPixels(const void* s, void* d, uint32_t n) {
  ZelvSlot<ZelvOptimizedKernel>(148)(s, d, n, &kernel_);
}
void ZelvOptimizedMatrixRGBtoRGB::ApplyPixels(const void* s, void* d, uint32_t n) {
  ZelvSlot<ZelvOptimizedKernel>(149)(s, d, n, &kernel_);
}
// Both slots read the same table, so quality_ only selects the kernel and does not affect Build.
// The other pairs below work the same way.
void ZelvOptimizedLabToRGB::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 151 : 150, s, d, n); }
void ZelvOptimizedRGBtoLab::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(154, s, d, n); }
void ZelvOptimizedRGBtoRGB::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 159 : 157, s, d, n); }
void ZelvOptimizedRGBtoGray::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(161, s, d, n); }
void ZelvOptimizedRGBtoRGBOverRange::ApplyPixels(const void* s, void* d, uint32_t n) {
  RunSlot(quality_ ? 160 : 158, s, d, n);
}
void ZelvOptimizedXYZtoRGB::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 153 : 152, s, d, n); }
void ZelvOptimizedRGBtoXYZ::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 156 : 155, s, d, n); }
void ZelvOptimizedLabToXYZ::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(163, s, d, n); }
void ZelvOptimizedStandardLabToXYZ::ApplyPixels(const void* s, void* d, uint32_t n) {
  ZelvSlot<ZelvOptimizedKernel>(164)(s, d, n, nullptr);
}
void ZelvOptimizedCMYKtoXYZ::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 167 : 166, s, d, n); }
void ZelvOptimizedXYZtoCMYK::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(172, s, d, n); }
void ZelvOptimizedLabToLab::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(162, s, d, n); }
void ZelvOptimizedCMYKtoLab::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(165, s, d, n); }
void ZelvOptimizedCMYKtoRGB::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(quality_ ? 169 : 168, s, d, n); }
void ZelvOptimizedCMYKtoCMYK::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(171, s, d, n); }
void ZelvOptimizedRGBtoCMYK::ApplyPixels(const void* s, void* d, uint32_t n) { RunSlot(170, s, d, n); }
void ZelvOptimizedGrayToGray::ApplyPixels(const void* s, void* d, uint32_t n) {
  const auto* in = static_cast<const uint8_t*>(s);
  auto* out = static_cast<uint8_t*>(d);
  for (uint32_t i = 0; i < n; ++i) out[i] = table_[in[i]];
}
void ZelvOptimizedGrayTo32::ApplyPixels(const void* s, void* d, uint32_t n) {
  const auto* in = static_cast<const uint8_t*>(s);
  auto* out = static_cast<uint8_t*>(d);
  // Copies bytes, so the output needs no four-byte alignment.
  for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 4 * i, &table_[in[i]], 4);
}
void ZelvOptimizedGrayToXYZ::ApplyPixels(const void* s, void* d, uint32_t n) {
  const auto* in = static_cast<const uint8_t*>(s);
  auto* out = static_cast<uint8_t*>(d);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 8 * i, table_[in[i]], 8);
}

// ---- choosing -------------------------------------------------------------------

namespace {

template <typename T, typename Record, typename... Args>
ZelvTransform* WithRecord(ZelvTransform& source, const Record& record, Args... args) {
  return ZelvNew<T>(source.Context()->Allocator(), source.Context(), record, args...);
}

}  // namespace

// Says in advance whether ZelvChooseOptimizedForm can be expected to find a faster form. A source
// whose channel count differs from that of its colour space is refused at once. The pairs listed
// here must be kept in step with the branches of that function.
bool ZelvHasOptimizedForm(ZelvTransform* t) {
  if (t->SourceChannels() != ZelvColorSpaceChannels(t->SourceSpace())) return false;
  const uint32_t s = t->SourceSpace(), d = t->DestinationSpace();
  // Gamut tests become gamut tables.
  if (t->Kind() == 1) return s == F("Lab ") || s == F("RGB ") || s == F("CMYK");
  if (t->Kind() != 0) return false;
  if (s == F("CMYK")) {
    if (d == F("CMYK") || d == F("Lab ") || d == F("RGB ")) return true;
    // XYZ output goes through a table of Lab bytes, so it must be flat and its ink colours must
    // fit the Lab range.
    return d == F("XYZ ") && t->DestinationFlat() && !ZelvCMYKInksOutsideLabRange(*t);
  }
  if (s == F("GRAY"))
    return d == F("3CLR") || d == F("4CLR") || d == F("CMYK") || d == F("GRAY") || d == F("Lab ") || d == F("RGB ") ||
           d == F("XYZ ") || d == F("YCbr");
  if (s == F("Lab ")) return d == F("Lab ") || d == F("RGB ") || (d == F("XYZ ") && t->DestinationFlat());
  if (s == F("RGB ")) {
    if (d == F("CMYK") || d == F("GRAY") || d == F("Lab ") || d == F("RGB ")) return true;
    if (d != F("XYZ ")) return false;
    auto record = std::make_unique<ZelvRGBtoXYZMatrixRecord>();
    // The record is filled only to learn whether a matrix form exists, and is then dropped. A
    // matrix form serves either kind of XYZ; without one, only flat XYZ can use the table through
    // Lab.
    return t->GetRGBToXYZMatrixForm(*record) || t->DestinationFlat();
  }
  if (s == F("XYZ ")) {
    if (d == F("CMYK")) return t->SourceFlat();
    if (d != F("RGB ")) return false;
    auto record = std::make_unique<ZelvXYZtoRGBMatrixRecord>();
    return t->GetXYZToRGBMatrixForm(*record) || t->SourceFlat();
  }
  return false;
}

// Returns one reference that the caller must release, whichever branch is taken. Matrix forms are
// tried before tables. The channel-count and ink-range tests of ZelvHasOptimizedForm are not
// repeated here.
ZelvTransform* ZelvChooseOptimizedForm(ZelvTransform* t, bool quality) {
  const uint32_t s = t->SourceSpace(), d = t->DestinationSpace();
  if (t->Kind() == 0) {
    if (s == F("Lab ") && d == F("Lab ")) return Made<ZelvOptimizedLabToLab>(*t);
    if (s == F("Lab ") && d == F("RGB ")) return Made<ZelvOptimizedLabToRGB>(*t, quality);
    if (s == F("CMYK") && d == F("CMYK")) return Made<ZelvOptimizedCMYKtoCMYK>(*t);
    if (s == F("CMYK") && d == F("Lab ")) return Made<ZelvOptimizedCMYKtoLab>(*t);
    if (s == F("CMYK") && d == F("RGB ")) return Made<ZelvOptimizedCMYKtoRGB>(*t, quality);
    if (s == F("GRAY")) {
      if (d == F("GRAY")) return Made<ZelvOptimizedGrayToGray>(*t);
      if (d == F("XYZ ")) return Made<ZelvOptimizedGrayToXYZ>(*t, t->DestinationFlat());
      if (d == F("3CLR") || d == F("4CLR") || d == F("CMYK") || d == F("Lab ") || d == F("RGB ") || d == F("YCbr"))
        return Made<ZelvOptimizedGrayTo32>(*t, d);
    }
    if (s == F("RGB ") && d == F("CMYK")) return Made<ZelvOptimizedRGBtoCMYK>(*t);
    if (s == F("RGB ") && d == F("GRAY")) return Made<ZelvOptimizedRGBtoGray>(*t);
    if (s == F("RGB ") && d == F("Lab ")) return Made<ZelvOptimizedRGBtoLab>(*t);
    if (s == F("RGB ") && d == F("RGB ") && t->IsOverRange()) {
      auto record = std::make_unique<ZelvOverRangeMatrixRecord>();
      // The matrix form still runs Build, because it needs the source for out-of-range pixels and
      // a table for the rest. Without a matrix, the float table covers both.
      if (t->GetRGBToRGBOverRangeForm(*record)) return Made<ZelvOptimizedMatrixRGBtoRGBOverRange>(*t, *record);
      return Made<ZelvOptimizedRGBtoRGBOverRange>(*t, quality);
    }
    if (s == F("RGB ") && d == F("RGB ") && !t->IsOverRange()) {
      auto record = std::make_unique<ZelvRGBtoRGBMatrixRecord>();
      if (t->GetRGBToRGBMatrixForm(*record)) return WithRecord<ZelvOptimizedMatrixRGBtoRGB>(*t, *record);
      return Made<ZelvOptimizedRGBtoRGB>(*t, quality);
    }
    if (s == F("RGB ") && d == F("XYZ ")) {
      ZelvRGBtoXYZMatrixRecord record;
      // A pair with neither a matrix form nor flat XYZ falls through to the end and comes back
      // unchanged.
      if (t->GetRGBToXYZMatrixForm(record))
        return WithRecord<ZelvOptimizedMatrixRGBtoXYZ>(*t, record, t->DestinationFlat());
      if (t->DestinationFlat()) return Made<ZelvOptimizedRGBtoXYZ>(*t, quality);
    }
    if (s == F("XYZ ") && d == F("RGB ")) {
      auto record = std::make_unique<ZelvXYZtoRGBMatrixRecord>();
      if (t->GetXYZToRGBMatrixForm(*record))
        return WithRecord<ZelvOptimizedXYZtoMatrixRGB>(*t, *record, t->SourceFlat());
      if (t->SourceFlat()) return Made<ZelvOptimizedXYZtoRGB>(*t, quality);
    }
    if (s == F("XYZ ") && d == F("CMYK") && t->SourceFlat()) return Made<ZelvOptimizedXYZtoCMYK>(*t);
    if (s == F("CMYK") && d == F("XYZ ") && t->DestinationFlat()) return Made<ZelvOptimizedCMYKtoXYZ>(*t, quality);
    if (s == F("Lab ") && d == F("XYZ ") && t->DestinationFlat()) {
      // The comparison runs before any table is built; on a match the fixed kernel is used, which
      // needs no record.
      if (ZelvIsStandardLabToXYZ(*t))
        return ZelvNew<ZelvOptimizedStandardLabToXYZ>(t->Context()->Allocator(), t->Context());
      return Made<ZelvOptimizedLabToXYZ>(*t);
    }
  }
  if (t->Kind() == 1 && (s == F("Lab ") || s == F("RGB ") || s == F("CMYK"))) return ZelvMakeGamutTable(t);
  // No faster form applies, so T itself is returned. The extra reference lets the caller release
  // the result just as it would a new object.
  t->Retain();
  return t;
}
