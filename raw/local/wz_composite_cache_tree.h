// A channel (or a mask list) broken into a tree: single masks at the
// leaves, mask composites of one correction, a correction's amount, and sums
// of corrections. Each node's image is kept in the holder cache under a
// fingerprint of what it depends on, so that changing an amount recomputes
// only the correction nodes and equal masks share one image. Tiles are
// computed on demand; a tile that is one value everywhere is stored as that
// value without pixels.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_holder_cache.h"
#include "raw/local/wz_local_correction_record.h"
#include "raw/local/wz_mask_render.h"

class wz_image;

struct wz_tree_context {
  wz_holder_cache& holders;
  const wz_local_render_context& render;
  const wz_color_range_source* rangeSource;
  dng_memory_allocator& allocator;
  // Node images cover the level grown by this much on every side.
  static constexpr int32 kGrowth = 5;
  dng_int_rect Bounds() const;
};

class wz_composite_cache_tree {
 public:
  enum node_kind : uint32 { kMask = 1, kMaskComposite = 2, kCorrectionParameters = 3, kCorrectionComposite = 4 };

  // One tile of a node: a constant, or pixels (always filled, for constants
  // with the value).
  struct tile_values {
    bool constant = false;
    real32 value = 0.0f;
    std::unique_ptr<dng_pixel_buffer> pixels;
  };

  class node {
   public:
    node(node_kind kind, const dng_digest16& fingerprint, wz_holder_cache& holders);
    virtual ~node() = default;
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    node_kind Kind() const { return fKind; }
    const dng_digest16& Fingerprint() const { return fFingerprint; }
    virtual bool Tracked() const { return true; }
    // The weight a parent composite blends this node with.
    virtual real64 Value() const { return 1.0; }
    // The node's tile, computed first when no thread has computed it.
    tile_values Fetch(const dng_int_rect& tile, wz_tree_context& context) const;
    wz_cache_holder& Holder() const { return *fHolder; }

   protected:
    // Computes the tile into a buffer over it, or answers a constant.
    virtual tile_values Compute(const dng_int_rect& tile, wz_tree_context& context) const = 0;

   private:
    node_kind fKind;
    dng_digest16 fFingerprint;
    std::shared_ptr<wz_cache_holder> fHolder;
  };

  explicit wz_composite_cache_tree(std::unique_ptr<node> root) : fRoot(std::move(root)) {}
  const node* Root() const { return fRoot.get(); }

  // The root over the area (within the grown level) into the buffer's
  // plane; true when it drew anything. Without a root the area is 0.
  bool EvaluateInto(const dng_int_rect& area, dng_pixel_buffer& buffer, wz_tree_context& context) const;

 private:
  std::unique_ptr<node> fRoot;
};

// The left-deep chain of masks [first, first + count); null for none.
std::unique_ptr<wz_composite_cache_tree::node> BuildMaskTree(const std::vector<wz_mask_ref>& masks, size_t first,
                                                             size_t count, wz_tree_context& context);
// The sum of the corrections' masks times their effective values for the
// channel, in halves; null for none.
std::unique_ptr<wz_composite_cache_tree::node> BuildCorrectionsTree(
    const std::vector<const wz_local_correction_record*>& corrections, uint32 channel, wz_tree_context& context);
