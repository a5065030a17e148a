#include "raw/local/wz_mask_cache.h"

#include <algorithm>

#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_temp_pixel_buffer.h"

namespace {

std::vector<const wz_local_correction_record*> Active(const wz_local_correction_lists& lists, uint32 channel) {
  std::vector<const wz_local_correction_record*> active;
  for (int32 kind = 0; kind < 2; ++kind) {
    const wz_local_correction_list& list = lists.ListByKind(kind);
    const int32 excluded = lists.ExcludedIn(kind);
    for (size_t i = 0; i < list.size(); ++i)
      if (int32(i) != excluded && !list[i].IsNeutralFor(channel)) active.push_back(&list[i]);
  }
  return active;
}

bool SameCorrections(const std::vector<const wz_local_correction_record*>& a,
                     const std::vector<const wz_local_correction_record*>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto* x, auto* y) { return *x == *y; });
}

bool AllZero(const dng_pixel_buffer& b, const dng_int_rect& area, uint32 plane) {
  for (int32 r = area.t; r < area.b; ++r) {
    const float* p = b.ConstPixel_T<float>(r, area.l, plane);
    for (uint32 c = 0; c < area.Width(); ++c)
      if (p[c] != 0.0f) return false;
  }
  return true;
}

dng_pixel_buffer FloatShape(const dng_int_rect& area) {
  dng_pixel_buffer shape;
  shape.fArea = area;
  shape.fPixelType = ttFloat;
  shape.fPixelSize = 4;
  return shape;
}

}  // namespace

wz_mask_cache::wz_mask_cache(uint32 budget, bool compare, bool logging)
    : fEntries(new entry[kLevels * kChannels]), fHolders(budget), fCompare(compare), fLogging(logging) {}

wz_mask_cache::~wz_mask_cache() = default;

std::shared_ptr<wz_mask_cache> MakeMaskCache(uint32 budget, bool compare, bool logging) {
  return std::make_shared<wz_mask_cache>(budget, compare, logging);
}

bool wz_mask_cache::Evaluate(const wz_composite_cache_tree& tree, const dng_int_rect& area, dng_pixel_buffer& buffer,
                             wz_tree_context& context, const std::function<bool(const dng_int_rect&)>& direct) {
  bool drew = false;
  dng_int_rect strips[4];
  for (uint32 i = 0, n = StripsOutside(area, context.Bounds(), strips); i < n; ++i) drew = direct(strips[i]) || drew;
  const dng_int_rect inside = dng_int_rect_intersection(area, context.Bounds());
  if (!inside.IsEmpty()) drew = tree.EvaluateInto(inside, buffer, context) || drew;
  return drew;
}

bool wz_mask_cache::RenderChannel(const wz_local_correction_lists& lists, uint32 channel, const dng_int_rect& area,
                                  dng_pixel_buffer& buffer, const wz_local_render_context& context,
                                  const wz_color_range_source* rangeSource, dng_memory_allocator& allocator) {
  // Screened channels do not add up, and the tree only adds.
  if (wz_local_channel_screens(channel) || context.Level() >= kLevels || channel >= kChannels)
    return ::RenderChannel(channel, area, buffer, context, lists, rangeSource, allocator);
  std::unique_ptr<wz_temp_pixel_buffer> direct;
  bool directDrew = false;
  if (fCompare) {
    direct = std::make_unique<wz_temp_pixel_buffer>(allocator, FloatShape(area), 1);
    directDrew =
        ::RenderChannel(channel, area, *direct, context, lists, rangeSource, allocator) && !AllZero(*direct, area, 0);
  }
  wz_tree_context treeContext{fHolders, context, rangeSource, allocator};
  std::shared_ptr<const wz_composite_cache_tree> tree;
  {
    dng_scoped_mutex_lock lock(fMutex);
    entry& e = fEntries[context.Level() * kChannels + channel];
    const auto active = Active(lists, channel);
    if (!(e.fValid && e.fContext == context.Fingerprint() && SameCorrections(Active(e.fLists, channel), active))) {
      e.fTree = std::make_shared<wz_composite_cache_tree>(BuildCorrectionsTree(active, channel, treeContext));
      e.fLists = lists;
      e.fContext = context.Fingerprint();
      e.fValid = true;
      fHolders.Purge();
    }
    tree = e.fTree;
  }
  buffer.SetZero(area, buffer.fPlane, buffer.fPlanes);
  const bool drew = Evaluate(*tree, area, buffer, treeContext, [&](const dng_int_rect& strip) {
    return ::RenderChannel(channel, strip, buffer, context, lists, rangeSource, allocator);
  });
  if (fCompare && directDrew == drew) buffer.CopyArea(*direct, area, 0, buffer.fPlane, 1);
  return drew;
}

bool wz_mask_cache::RenderMasks(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area,
                                dng_pixel_buffer& buffer, uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane,
                                const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                                wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, bool keep) {
  // Drawing onto what the plane holds is not a tree's composition.
  if (keep)
    return RenderMaskList(masks, area, buffer, plane, scratch, scratchPlane, context, rangeSource, rangeBuffer,
                          allocator, keep);
  std::unique_ptr<wz_temp_pixel_buffer> direct;
  bool directDrew = false;
  if (fCompare) {
    direct = std::make_unique<wz_temp_pixel_buffer>(allocator, FloatShape(area), 2);
    directDrew =
        RenderMaskList(masks, area, *direct, 0, *direct, 1, context, rangeSource, rangeBuffer, allocator, false) &&
        !AllZero(*direct, area, 0);
  }
  wz_tree_context treeContext{fHolders, context, rangeSource, allocator};
  const wz_composite_cache_tree tree(BuildMaskTree(masks, 0, masks.size(), treeContext));
  dng_pixel_buffer target = buffer;
  target.fPlane = plane;
  buffer.SetZero(area, plane, 1);
  const bool drew = Evaluate(tree, area, target, treeContext, [&](const dng_int_rect& strip) {
    return RenderMaskList(masks, strip, buffer, plane, scratch, scratchPlane, context, rangeSource, rangeBuffer,
                          allocator, false);
  });
  if (fCompare && directDrew == drew) buffer.CopyArea(*direct, area, 0, plane, 1);
  return drew;
}
