#include "raw/local/wz_composite_cache_tree.h"

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_temp_pixel_buffer.h"
#include "raw/pipe/wz_image.h"

namespace {

using tree = wz_composite_cache_tree;

uint32 Bits(real32 v) {
  uint32 b;
  std::memcpy(&b, &v, 4);
  return b;
}

real32 FromBits(uint32 b) {
  real32 v;
  std::memcpy(&v, &b, 4);
  return v;
}

std::unique_ptr<dng_pixel_buffer> TileBuffer(const dng_int_rect& tile, dng_memory_allocator& allocator) {
  dng_pixel_buffer shape;
  shape.fArea = tile;
  shape.fPixelType = ttFloat;
  shape.fPixelSize = 4;
  return std::make_unique<wz_temp_pixel_buffer>(allocator, shape, 1);
}

float* At(dng_pixel_buffer& b, const dng_int_rect& tile) { return b.DirtyPixel_T<float>(tile.t, tile.l, 0); }

tree::tile_values Constant(real32 v) {
  tree::tile_values t;
  t.constant = true;
  t.value = v;
  return t;
}

tree::tile_values Pixels(std::unique_ptr<dng_pixel_buffer> pixels) {
  tree::tile_values t;
  t.pixels = std::move(pixels);
  return t;
}

// Constants go through the same kernels on one sample, so that a constant
// tile holds what the pixel path would have computed.
template <class F>
real32 OnOneSample(real32 start, F&& kernel) {
  float d = start;
  kernel(&d);
  return d;
}

void Digest(dng_md5_printer& p, const dng_digest16& d) { p.Process(d.data, sizeof(d.data)); }
template <class T>
void Digest(dng_md5_printer& p, T value) {
  p.Process(&value, sizeof(value));
}

class mask_node : public tree::node {
 public:
  mask_node(const wz_mask_ref& mask, bool tracked, const dng_digest16& print, wz_tree_context& context)
      : node(tree::kMask, print, context.holders), fMask(mask), fTracked(tracked) {}
  bool Tracked() const override { return fTracked; }
  real64 Value() const override { return fMask->MaskValue(); }

 protected:
  tree::tile_values Compute(const dng_int_rect& tile, wz_tree_context& context) const override {
    real32 m = 0.0f;
    if (MaskConstantOver(context.render, *fMask, tile, m)) return Constant(m);
    auto pixels = TileBuffer(tile, context.allocator);
    pixels->SetZero(tile, 0, 1);
    wz_range_buffer range;
    RenderMask(*fMask, tile, *pixels, 0, context.render, context.rangeSource, range, context.allocator);
    return Pixels(std::move(pixels));
  }

 private:
  wz_mask_ref fMask;
  bool fTracked;
};

class mask_composite_node : public tree::node {
 public:
  mask_composite_node(std::unique_ptr<node> left, std::unique_ptr<node> right, bool tracked, const dng_digest16& print,
                      wz_tree_context& context)
      : node(tree::kMaskComposite, print, context.holders),
        fLeft(std::move(left)),
        fRight(std::move(right)),
        fTracked(tracked) {}
  bool Tracked() const override { return fTracked; }

 protected:
  tree::tile_values Compute(const dng_int_rect& tile, wz_tree_context& context) const override {
    const auto& k = gWZRawKernelTable;
    const float lv = float(fLeft->Value()), rv = fRight ? float(fRight->Value()) : 0.0f;
    tree::tile_values l = fLeft->Fetch(tile, context);
    tree::tile_values r;
    if (fRight) r = fRight->Fetch(tile, context);
    if (l.constant && (!fRight || r.constant)) {
      real32 v = OnOneSample(0.0f, [&](float* d) { k.BlendTowardValue32(&l.value, 1, d, 1, lv, 1.0f, 1, 1); });
      if (fRight) v = OnOneSample(v, [&](float* d) { k.BlendTowardValue32(&r.value, 1, d, 1, rv, 1.0f, 1, 1); });
      return Constant(v);
    }
    auto pixels = TileBuffer(tile, context.allocator);
    pixels->SetZero(tile, 0, 1);
    const uint32 rows = tile.Height(), cols = tile.Width();
    k.BlendTowardValue32(At(*l.pixels, tile), l.pixels->fRowStep, At(*pixels, tile), pixels->fRowStep, lv, 1.0f, rows,
                         cols);
    if (fRight)
      k.BlendTowardValue32(At(*r.pixels, tile), r.pixels->fRowStep, At(*pixels, tile), pixels->fRowStep, rv, 1.0f, rows,
                           cols);
    return Pixels(std::move(pixels));
  }

 private:
  std::unique_ptr<node> fLeft, fRight;
  bool fTracked;
};

class correction_parameters_node : public tree::node {
 public:
  correction_parameters_node(std::unique_ptr<node> masks, real32 value, const dng_digest16& print,
                             wz_tree_context& context)
      : node(tree::kCorrectionParameters, print, context.holders), fMasks(std::move(masks)), fValue(value) {}
  const node& Masks() const { return *fMasks; }
  real32 EffectiveValue() const { return fValue; }

 protected:
  tree::tile_values Compute(const dng_int_rect& tile, wz_tree_context& context) const override {
    const auto& k = gWZRawKernelTable;
    tree::tile_values m = fMasks->Fetch(tile, context);
    if (m.constant)
      return Constant(OnOneSample(0.0f, [&](float* d) { k.ScalePlane32(fValue, &m.value, 1, d, 1, 1, 1, false); }));
    auto pixels = TileBuffer(tile, context.allocator);
    k.ScalePlane32(fValue, At(*m.pixels, tile), m.pixels->fRowStep, At(*pixels, tile), pixels->fRowStep, tile.Height(),
                   tile.Width(), false);
    return Pixels(std::move(pixels));
  }

 private:
  std::unique_ptr<node> fMasks;
  real32 fValue;
};

class correction_composite_node : public tree::node {
 public:
  correction_composite_node(std::unique_ptr<node> left, std::unique_ptr<node> right, const dng_digest16& print,
                            wz_tree_context& context)
      : node(tree::kCorrectionComposite, print, context.holders), fLeft(std::move(left)), fRight(std::move(right)) {}

 protected:
  // A correction's amount is folded into the sum: its masks are read and
  // its value becomes their weight.
  static tree::tile_values Folded(const node& child, const dng_int_rect& tile, wz_tree_context& context,
                                  float& weight) {
    if (child.Kind() == tree::kCorrectionParameters) {
      const auto& c = static_cast<const correction_parameters_node&>(child);
      weight = c.EffectiveValue();
      return c.Masks().Fetch(tile, context);
    }
    weight = 1.0f;
    return child.Fetch(tile, context);
  }

  tree::tile_values Compute(const dng_int_rect& tile, wz_tree_context& context) const override {
    const auto& k = gWZRawKernelTable;
    float wl = 1.0f, wr = 1.0f;
    tree::tile_values l = Folded(*fLeft, tile, context, wl);
    tree::tile_values r = Folded(*fRight, tile, context, wr);
    const bool add = wl == 1.0f && wr == 1.0f;
    auto combine = [&](const float* a, int32 as, const float* b, int32 bs, float* d, int32 ds, uint32 rows,
                       uint32 cols) {
      if (add)
        k.AddPlanes32(a, as, b, bs, d, ds, rows, cols, false);
      else
        k.MixPlanes32(a, as, wl, b, bs, wr, d, ds, rows, cols, false);
    };
    if (l.constant && r.constant)
      return Constant(OnOneSample(0.0f, [&](float* d) { combine(&l.value, 1, &r.value, 1, d, 1, 1, 1); }));
    auto pixels = TileBuffer(tile, context.allocator);
    combine(At(*l.pixels, tile), l.pixels->fRowStep, At(*r.pixels, tile), r.pixels->fRowStep, At(*pixels, tile),
            pixels->fRowStep, tile.Height(), tile.Width());
    return Pixels(std::move(pixels));
  }

 private:
  std::unique_ptr<node> fLeft, fRight;
};

// Holds a node's image for one fetch.
class image_use {
 public:
  image_use(wz_holder_cache& holders, wz_cache_holder& holder, bool tracked)
      : fHolders(holders), fHolder(holder), fTracked(tracked) {}
  ~image_use() { fHolders.ReleaseImage(fHolder, fTracked); }
  image_use(const image_use&) = delete;
  image_use& operator=(const image_use&) = delete;

 private:
  wz_holder_cache& fHolders;
  wz_cache_holder& fHolder;
  bool fTracked;
};

std::unique_ptr<tree::node> BuildCorrections(const std::vector<const wz_local_correction_record*>& corrections,
                                             size_t first, size_t count, uint32 channel, wz_tree_context& context) {
  if (count == 0) return nullptr;
  const uint32 level = context.render.Level();
  if (count == 1) {
    const wz_local_correction_record& c = *corrections[first];
    auto masks = BuildMaskTree(c.Masks(), 0, c.Masks().size(), context);
    if (!masks) return nullptr;
    const real32 value = c.EffectiveValue(channel);
    dng_md5_printer p;
    Digest(p, uint32(3));
    Digest(p, value);
    Digest(p, masks->Fingerprint());
    Digest(p, level);
    return std::make_unique<correction_parameters_node>(std::move(masks), value, p.Result(), context);
  }
  const size_t half = count / 2;
  auto left = BuildCorrections(corrections, first, half, channel, context);
  auto right = BuildCorrections(corrections, first + half, count - half, channel, context);
  if (!left) return right;
  if (!right) return left;
  dng_md5_printer p;
  Digest(p, uint32(4));
  Digest(p, left->Fingerprint());
  Digest(p, right->Fingerprint());
  Digest(p, level);
  return std::make_unique<correction_composite_node>(std::move(left), std::move(right), p.Result(), context);
}

}  // namespace

dng_int_rect wz_tree_context::Bounds() const {
  const dng_int_rect& b = render.Bounds();
  return dng_int_rect(b.t - kGrowth, b.l - kGrowth, b.b + kGrowth, b.r + kGrowth);
}

wz_composite_cache_tree::node::node(node_kind kind, const dng_digest16& fingerprint, wz_holder_cache& holders)
    : fKind(kind), fFingerprint(fingerprint), fHolder(holders.FindOrCreateHolder(fingerprint)) {}

wz_composite_cache_tree::tile_values wz_composite_cache_tree::node::Fetch(const dng_int_rect& tile,
                                                                          wz_tree_context& context) const {
  wz_holder_cache& holders = context.holders;
  const bool tracked = Tracked();
  wz_image& image = holders.AcquireImage(*fHolder, context.Bounds(), context.allocator, tracked);
  const image_use use(holders, *fHolder, tracked);
  const wz_tile_computing_guard claim(&holders.TilesBeingComputed(), int32(context.render.Level()), image, tile,
                                      fFingerprint);
  if (!claim.Done()) {
    tile_values v = Compute(tile, context);
    holders.CountTile(fKind);
    if (v.constant) {
      image.SetConstant(Bits(v.value), tile);
    } else {
      image.Put(*v.pixels);
      holders.AddComputed(*fHolder, uint64(tile.Height()) * tile.Width());
    }
  }
  uint32 bits = 0;
  if (image.GetConstant(tile, bits)) {
    tile_values v = Constant(FromBits(bits));
    v.pixels = TileBuffer(tile, context.allocator);
    v.pixels->SetConstant(tile, 0, 1, bits);
    return v;
  }
  auto pixels = TileBuffer(tile, context.allocator);
  image.Get(*pixels);
  return Pixels(std::move(pixels));
}

bool wz_composite_cache_tree::EvaluateInto(const dng_int_rect& area, dng_pixel_buffer& buffer,
                                           wz_tree_context& context) const {
  if (!fRoot) {
    buffer.SetZero(area, buffer.fPlane, 1);
    return false;
  }
  const dng_int_rect bounds = context.Bounds();
  const dng_int_rect inside = dng_int_rect_intersection(area, bounds);
  if (inside.IsEmpty()) return false;
  dng_int_rect grid;
  {
    const wz_image& image = context.holders.AcquireImage(fRoot->Holder(), bounds, context.allocator, false);
    grid = image.RepeatingTile();
    context.holders.ReleaseImage(fRoot->Holder(), false);
  }
  const int32 th = int32(grid.Height()), tw = int32(grid.Width());
  const auto floorTo = [](int32 v, int32 origin, int32 step) {
    const int32 d = v - origin;
    return origin + (d >= 0 ? d / step : -((-d + step - 1) / step)) * step;
  };
  bool drew = false;
  for (int32 top = floorTo(inside.t, grid.t, th); top < inside.b; top += th)
    for (int32 left = floorTo(inside.l, grid.l, tw); left < inside.r; left += tw) {
      const dng_int_rect tile = dng_int_rect_intersection(dng_int_rect(top, left, top + th, left + tw), bounds);
      const tile_values v = fRoot->Fetch(tile, context);
      const dng_int_rect part = dng_int_rect_intersection(tile, inside);
      if (v.constant) {
        buffer.SetConstant(part, buffer.fPlane, 1, Bits(v.value));
        drew = drew || v.value != 0.0f;
      } else {
        buffer.CopyArea(*v.pixels, part, 0, buffer.fPlane, 1);
        drew = true;
      }
    }
  return drew;
}

std::unique_ptr<tree::node> BuildMaskTree(const std::vector<wz_mask_ref>& masks, size_t first, size_t count,
                                          wz_tree_context& context) {
  const uint32 level = context.render.Level();
  auto makeMask = [&](size_t i) -> std::unique_ptr<tree::node> {
    const wz_mask_ref& m = masks[i];
    dng_md5_printer p;
    Digest(p, uint32(1));
    Digest(p, m->Fingerprint());
    Digest(p, level);
    Digest(p, context.render.Fingerprint());
    return std::make_unique<mask_node>(m, i + 1 == first + count, p.Result(), context);
  };
  auto composite = [&](std::unique_ptr<tree::node> left, std::unique_ptr<tree::node> right, bool tracked) {
    dng_md5_printer p;
    Digest(p, uint32(2));
    Digest(p, left->Fingerprint());
    Digest(p, left->Value());
    if (right) {
      Digest(p, right->Fingerprint());
      Digest(p, right->Value());
    }
    Digest(p, level);
    const dng_digest16 print = p.Result();
    return std::make_unique<mask_composite_node>(std::move(left), std::move(right), tracked, print, context);
  };
  // Empty holders draw nothing.
  std::vector<size_t> present;
  for (size_t i = first; i < first + count && i < masks.size(); ++i)
    if (masks[i]) present.push_back(i);
  if (present.empty()) return nullptr;
  std::unique_ptr<tree::node> running = makeMask(present[0]);
  if (present.size() == 1) {
    if (running->Value() != 1.0) running = composite(std::move(running), nullptr, true);
    return running;
  }
  for (size_t j = 1; j < present.size(); ++j)
    running = composite(std::move(running), makeMask(present[j]), j + 2 >= present.size());
  return running;
}

std::unique_ptr<tree::node> BuildCorrectionsTree(const std::vector<const wz_local_correction_record*>& corrections,
                                                 uint32 channel, wz_tree_context& context) {
  return BuildCorrections(corrections, 0, corrections.size(), channel, context);
}
