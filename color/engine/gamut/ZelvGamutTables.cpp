/*
 * Answers whether colours pass a gamut test by looking them up in a sampled grid with one byte per
 * node, where 128 or more counts as a pass in the shader. The two functions at the end create a
 * table for the source space and fill it, either from an existing test or from how far a Lab round
 * trip moves each node. The bytes live in scratch storage, one block per value of the first
 * channel. Lock must publish the block pointers before pixels are converted or a texture is
 * written. The same table can also be exported as GLSL text with a matching 3D texture.
 */
#include "color/engine/gamut/ZelvGamutTables.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/shader/ZelvShader.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

using zelv_source::InUse;

// Clears the context's gamut-mask flag while a test is sampled, so that it
// answers with graded values, and restores it however the build ends.
struct MaskCleared {
  uint8_t& flag;
  uint8_t saved;
  explicit MaskCleared(uint8_t& f) : flag(f), saved(f) { flag = 0; }
  ~MaskCleared() { flag = saved; }
};

// 'PLAB' pixels: pad word, then L, a, b in engine units.
double DeltaE(const uint16_t* p, const uint16_t* q) {
  // L runs to 32768 for 100, and a and b have 128 steps per unit. Any offset in a and b cancels in
  // the difference.
  const double dl = (double(p[1]) - q[1]) * 25.0 / 8192.0;
  const double da = (double(p[2]) - q[2]) / 128.0;
  const double db = (double(p[3]) - q[3]) / 128.0;
  return std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace

ZelvGamutTable::ZelvGamutTable(ZelvGlobals* context, const Shape& shape)
    : ZelvTransform(context, nullptr, 1, shape.space, F("GRAY"), false, false, true),
      dims_(shape.dims),
      nodes_(shape.nodes),
      slot_(shape.slot),
      kind_(shape.kind),
      prefix_(shape.prefix) {}

ZelvGamutTable::~ZelvGamutTable() {
  // The table owns its scratch storage, which is null if destruction comes before MakeScratch.
  if (scratch_) scratch_->Destroy();
}

// Counts the nodes that share one first-channel value: 33 * 33 = 1089 for Lab, 32 * 32 = 1024 for
// RGB and 16 * 16 * 16 = 4096 for CMYK.
uint32_t ZelvGamutTable::BlockSize() const { return dims_ == 4 ? nodes_ * nodes_ * nodes_ : nodes_ * nodes_; }

// Spreads the nodes over 0 to 32768. The Lab table's 33 nodes fall on exact multiples of 1024; the
// others are rounded, so with 16 nodes, node 1 is 32775 / 15 = 2185 and node 15 is exactly 32768.
uint32_t ZelvGamutTable::NodeValue(uint32_t i) const {
  if (slot_ == 173) return 1024 * i;
  return (32768 * i + (nodes_ - 1) / 2) / (nodes_ - 1);
}

void ZelvGamutTable::MakeScratch() {
  const uint32_t size = BlockSize();
  scratch_ = ZelvMakeScratch(context_, nodes_ * size, size, false);
  // A client may grant other block sizes; a table block must stay whole.
  if (!scratch_->IsWithinOneBlock(0, size)) ThrowZelvException(kScratch);
}

void ZelvGamutTable::Lock() {
  const uint32_t size = BlockSize();
  // Slice b must start at node (b, 0, 0), because the readers index the slices by the first
  // channel alone.
  for (uint32_t b = 0; b < nodes_; ++b) record_.slices[b] = scratch_->Lock(b * size, size, false);
}

// Skips null slices and clears each one it releases, so a repeated call releases nothing twice.
void ZelvGamutTable::Unlock() {
  const uint32_t size = BlockSize();
  for (uint32_t b = 0; b < nodes_; ++b)
    if (record_.slices[b]) {
      scratch_->Unlock(b * size, size, false, const_cast<uint8_t*>(record_.slices[b]));
      record_.slices[b] = nullptr;
    }
}

void ZelvGamutTable::ApplyPixels(const void* source, void* destination, uint32_t count) {
  // The mask flag is read on each call and not baked into the table, so one table serves both
  // settings.
  ZelvSlot<ZelvGamutKernel>(slot_)(source, destination, count, &record_, context_->GamutMask());
}

// Takes its own short lock, so it works without Lock. With 33 nodes, index {2, 3, 4} reads offset
// 3 * 33 + 4 = 103 in the block starting at 2 * 1089 = 2178.
uint8_t ZelvGamutTable::Node(const uint32_t* index) {
  uint32_t offset = 0;
  for (uint32_t d = 1; d < dims_; ++d) offset = offset * nodes_ + index[d];
  const uint32_t size = BlockSize();
  ZelvScratchLock lock(*scratch_, index[0] * size, size, false);
  return lock.Pointer()[offset];
}

void ZelvGamutTable::Build(ZelvTransform& test) {
  if (test.Kind() != 1 || test.SourceSpace() != sourceSpace_) ThrowZelvException(kParm);
  ZelvCheckStack(&context_->RunState(), 0);
  MakeScratch();
  InUse use(test);
  MaskCleared cleared(context_->GamutMask());
  const uint32_t size = BlockSize();
  const bool cmyk = dims_ == 4;
  std::vector<uint16_t> in(size_t(size) * 4);
  std::vector<uint8_t> out(size);
  for (uint32_t b = 0; b < nodes_; ++b) {
    // The block's nodes in one run, the last channel fastest.
    for (uint32_t p = 0; p < size; ++p) {
      uint16_t* px = &in[4 * size_t(p)];
      uint32_t rest = p;
      uint32_t index[4] = {b, 0, 0, 0};
      // Splits the run position into node numbers, the reverse of the offset sum in Node. With 32
      // nodes, p = 70 gives 6 for the last channel and 2 for the one before.
      for (uint32_t d = dims_ - 1; d >= 1; --d) {
        index[d] = rest % nodes_;
        rest /= nodes_;
      }
      if (cmyk) {
        for (uint32_t d = 0; d < 4; ++d) px[d] = uint16_t(NodeValue(index[d]));
      } else {
        // Three-channel pixels start with a pad word, so their channels sit one word later than in
        // CMYK pixels.
        px[0] = 0;
        for (uint32_t d = 0; d < 3; ++d) px[d + 1] = uint16_t(NodeValue(index[d]));
      }
    }
    const uint32_t layout = cmyk ? F("CMYK") : sourceSpace_ == F("Lab ") ? F("PLAB") : F("PRGB");
    test.ApplyRun(in.data(), out.data(), size, layout, F("g8k0"), 0);
    // The block is locked only for the copy, after the test has run, and released before the next
    // block.
    ZelvScratchLock lock(*scratch_, b * size, size, true);
    std::memcpy(lock.Pointer(), out.data(), size);
  }
}

// Colours inside the gamut come back from the loop almost unchanged, so the distance a node moves
// decides its byte. The noise pass must cover all 33 lightness levels before the second pass can
// use the threshold.
void ZelvOptimizedLabGamut::BuildFromLoop(ZelvTransform& loop) {
  if (loop.SourceSpace() != F("Lab ") || loop.DestinationSpace() != F("Lab ")) ThrowZelvException(kParm);
  ZelvCheckStack(&context_->RunState(), 0);
  MakeScratch();
  InUse use(loop);
  const uint32_t size = BlockSize();
  std::vector<uint16_t> p(size_t(size) * 4), q(p.size()), r(p.size());
  auto fill = [&](uint32_t l) {
    for (uint32_t a = 0, k = 0; a < 33; ++a)
      for (uint32_t b = 0; b < 33; ++b, ++k) {
        p[4 * k] = 0;
        p[4 * k + 1] = uint16_t(1024 * l);
        p[4 * k + 2] = uint16_t(1024 * a);
        p[4 * k + 3] = uint16_t(1024 * b);
      }
  };
  auto run = [&](const uint16_t* from, uint16_t* to) { loop.ApplyRun(from, to, size, F("PLAB"), F("PLAB"), 0); };
  // How far colours that already went through the loop twice still move:
  // the loop's own noise, which no colour can be expected to beat.
  double noise = 0.0;
  for (uint32_t l = 0; l < 33; ++l) {
    fill(l);
    run(p.data(), q.data());
    // Runs in place, so q holds the result of two trips and r that of a third.
    run(q.data(), q.data());
    run(q.data(), r.data());
    for (uint32_t k = 0; k < size; ++k) noise = std::max(noise, DeltaE(&q[4 * k], &r[4 * k]));
  }
  const double threshold = noise + 2.0;
  std::vector<uint8_t> bytes(size);
  for (uint32_t l = 0; l < 33; ++l) {
    fill(l);
    run(p.data(), r.data());
    for (uint32_t k = 0; k < size; ++k) {
      // Puts the threshold itself at 128, with 32 steps per unit of distance. With a threshold of
      // 2.5, a node that moves 0 gets 208, one that moves 2.5 gets 128, and one that moves 6.5 or
      // more gets 0. The slope lets interpolation between nodes place the edge.
      double v = (threshold - DeltaE(&p[4 * k], &r[4 * k])) * 32.0 + 128.0;
      v = v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v;
      bytes[k] = uint8_t(std::floor(v + 0.5));
    }
    ZelvScratchLock lock(*scratch_, l * size, size, true);
    std::memcpy(lock.Pointer(), bytes.data(), size);
  }
}

ZelvOptimizedLabGamut::ZelvOptimizedLabGamut(ZelvGlobals* context)
    : ZelvGamutTable(context, {F("Lab "), 3, 33, 173, "ZelvOptLabGamut", F("lgam")}) {}
ZelvOptimizedRGBGamut::ZelvOptimizedRGBGamut(ZelvGlobals* context)
    : ZelvGamutTable(context, {F("RGB "), 3, 32, 174, "ZelvOptRGBGamut", F("rgam")}) {}
ZelvOptimizedCMYKGamut::ZelvOptimizedCMYKGamut(ZelvGlobals* context)
    : ZelvGamutTable(context, {F("CMYK"), 4, 16, 175, "ZelvOptCMYKGamut", F("cgam")}) {}

// ---- shader text ------------------------------------------------------------------

void ZelvGamutTable::ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t, uint8_t) {
  if (dialect != kZelvShaderGLSL) ThrowZelvException(kParm);
  ZelvWriteShaderName(prefix_, index, buffer, capacity);
}

ZelvString* ZelvGamutTable::ShaderText(uint32_t, const char* function, ZelvString** out, uint8_t* flag) {
  const std::string t = ZelvShaderUniformName(function, "Table");
  ZelvShaderText s(kZelvShaderGLSL, 4096);
  s << "uniform sampler3D " << t << ";\n";
  s.Head(function);
  if (dims_ == 3) {
    s.Clamp();
    // Maps 0 to 1 onto the centres of the first and last used texels. The Lab texture is 64 wide
    // but only 33 texels hold distinct nodes, so 1.0 lands at 32.5 / 64.
    s << (slot_ == 173 ? "\tcolor.rgb = (0.5 + 32.0 * color.rgb) / 64.0;\n"
                       : "\tcolor.rgb = (0.5 + 31.0 * color.rgb) / 32.0;\n");
    s.TableRead(t);
    s << "\tcolor.rgb = color.r >= 128.0 / 255.0 ? vec3 (1.0) : vec3 (0.0);\n";
  } else {
    // A 3D texture cannot hold four channels directly, so the fourth selects one of 16 slabs
    // stacked in depth, and two neighbouring slabs are mixed by hand. A value of 0.5 gives val 7.5
    // and so an even mix of slabs 7 and 8. At 1.0 the second slab lies outside the texture, but
    // its weight is 0.
    s << "\tfloat val = color.a * 15.0;\n"
      << "\tfloat idx = floor (val);\n"
      << "\tfloat frc = val - idx;\n"
      << "\tvec2 rg = (0.5 + 15.0 * color.rg) / 16.0;\n"
      << "\tfloat b0 = (0.5 + 15.0 * color.b + 16.0 * idx) / 256.0;\n"
      << "\tfloat b1 = b0 + 16.0 / 256.0;\n"
      << "\tvec4 k0 = vec4 (rg, b0, 0.0);\n"
      << "\tvec4 k1 = vec4 (rg, b1, 0.0);\n"
      << "\tk0 = texture3D (" << t << ", k0.rgb);\n"
      << "\tk1 = texture3D (" << t << ", k1.rgb);\n"
      << "\tcolor = mix (k0, k1, frc);\n"
      << "\tcolor = color.r >= 128.0 / 255.0 ? vec4 (1.0) : vec4 (0.0);\n";
  }
  s.Foot();
  return s.Finish(context_, out, flag);
}

uint32_t ZelvGamutTable::ShaderResourceSize(uint32_t, uint32_t index) {
  if (index != 0) ThrowZelvException(kParm);
  // Must equal the bytes ShaderResource writes: 64 * 64 * 64 * 3, 32 * 32 * 32 * 3 and 16 * 16 *
  // 256 * 4.
  return slot_ == 173 ? 0xC0000 : slot_ == 174 ? 0x18000 : 0x40000;
}

void ZelvGamutTable::ShaderResource(uint32_t, const char* function, uint32_t index, ZelvShaderResource& d) {
  if (index != 0) ThrowZelvException(kParm);
  const std::string name = ZelvShaderUniformName(function, "Table");
  const bool cmyk = dims_ == 4;
  const uint32_t w = slot_ == 173 ? 64 : slot_ == 174 ? 32 : 16;
  const uint32_t h = w, depth = cmyk ? 256 : w;
  // With a null data pointer only the description is filled in. Otherwise the buffer must hold
  // ShaderResourceSize bytes.
  if (d.data) {
    InUse use(*this);
    auto* texel = static_cast<uint8_t*>(d.data);
    const uint32_t channels = cmyk ? 4 : 3;
    for (uint32_t z = 0; z < depth; ++z)
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t i[4];
          if (cmyk) {
            // The CMYK texture is stored reversed, so shader coordinate 0 reads node 15, the
            // highest value. The third channel runs fastest in depth and the fourth picks the
            // slab, matching the coordinates in ShaderText.
            i[0] = 15 - std::min(x, 15u);
            i[1] = 15 - std::min(y, 15u);
            i[2] = 15 - z % 16;
            i[3] = 15 - z / 16;
          } else {
            const uint32_t last = nodes_ - 1;
            // Texels beyond the last node repeat it, so linear filtering at the upper edge blends
            // in no unrelated values.
            i[0] = std::min(x, last);
            i[1] = std::min(y, last);
            i[2] = std::min(z, last);
          }
          uint32_t offset = 0;
          for (uint32_t k = 1; k < dims_; ++k) offset = offset * nodes_ + i[k];
          const uint8_t v = record_.slices[i[0]][offset];
          // Every channel gets the same byte; the shader's final comparison uses only red.
          std::memset(texel, v, channels);
          texel += channels;
        }
  }
  d.kind = F("st3d");
  d.name = ZelvStringFromText(context_, name.c_str(), nullptr);
  d.target = kZelvGLTexture3D;
  d.level = 0;
  d.internalFormat = d.format = cmyk ? kZelvGLRGBA : kZelvGLRGB;
  d.width = w;
  d.height = h;
  d.depth = depth;
  d.border = 0;
  d.type = kZelvGLUnsignedByte;
  // The shader relies on linear filtering to interpolate between nodes, and on edge clamping for
  // the slab coordinate that runs past the end.
  d.minFilter = d.magFilter = kZelvGLLinear;
  d.wrapT = d.wrapS = d.wrapR = kZelvGLClampToEdge;
}

// ---- making ---------------------------------------------------------------------------

namespace {

template <typename T, typename Build>
ZelvTransform* MakeTable(ZelvGlobals* context, Build build) {
  // The hold owns the table while it is filled, so a build that throws does not leak it; Take then
  // passes the reference to the caller.
  ZelvHold<T> t(ZelvNew<T>(context->Allocator(), context));
  build(*t.Get());
  return t.Take();
}

}  // namespace

ZelvTransform* ZelvMakeGamutTable(ZelvTransform* test) {
  if (!test || test->Kind() != 1) ThrowZelvException(kParm);
  ZelvGlobals* context = test->Context();
  // The source space fixes the table type, and so the node count and kernel. Spaces other than
  // these three are refused with kParm.
  switch (test->SourceSpace()) {
    case F("Lab "): return MakeTable<ZelvOptimizedLabGamut>(context, [&](ZelvGamutTable& t) { t.Build(*test); });
    case F("RGB "): return MakeTable<ZelvOptimizedRGBGamut>(context, [&](ZelvGamutTable& t) { t.Build(*test); });
    case F("CMYK"): return MakeTable<ZelvOptimizedCMYKGamut>(context, [&](ZelvGamutTable& t) { t.Build(*test); });
    default: ThrowZelvException(kParm);
  }
}

ZelvTransform* ZelvMakeLabGamutFromLoop(ZelvTransform* loop) {
  if (!loop) ThrowZelvException(kParm);
  // Only null is checked here; BuildFromLoop itself refuses a loop that does not run from Lab to
  // Lab.
  return MakeTable<ZelvOptimizedLabGamut>(loop->Context(), [&](ZelvOptimizedLabGamut& t) { t.BuildFromLoop(*loop); });
}
