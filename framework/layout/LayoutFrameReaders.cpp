#include "framework/layout/LayoutFrameReaders.h"

#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

std::int32_t ReadFrameStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("frame_style", fallback);
}

CRectL ReadFrameSize(const CLayoutItem& item, const CRectL& fallback) {
  const auto side = [&](const char* own, const char* axis, std::int32_t otherwise) {
    if (item.Has(own)) return item.GetInt(own, otherwise);
    if (item.Has(axis)) return item.GetInt(axis, otherwise);
    return item.GetInt("frame_size", otherwise);
  };
  return CRectL(side("frame_size_left", "frame_size_x", fallback.left),
                side("frame_size_top", "frame_size_y", fallback.top),
                side("frame_size_right", "frame_size_x", fallback.right),
                side("frame_size_bottom", "frame_size_y", fallback.bottom));
}

std::int32_t ReadScrollbarStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("scrollbar_style", fallback);
}

std::uint32_t ReadScrollerAttributes(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t remove,
                                     std::uint32_t add) {
  std::uint32_t word =
      static_cast<std::uint32_t>(item.GetInt("scroller_attributes", static_cast<std::int32_t>(fallback)));
  static constexpr struct {
    const char* key;
    std::uint32_t bit;
  } kBits[] = {{"scroller_horizontal_bar", 1},
               {"scroller_vertical_bar", 2},
               {"scroller_size_box", 4},
               {"scroller_well_frame", 8},
               {"scroller_autohide_scrollbars", 16}};
  for (const auto& b : kBits)
    if (item.Has(b.key)) word = item.GetBool(b.key, false) ? (word | b.bit) : (word & ~b.bit);
  return (word & ~remove) | add;
}

CRectL ReadScrollerGaps(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(item.GetInt("scroller_gap_left", fallback.left), item.GetInt("scroller_gap_top", fallback.top),
                item.GetInt("scroller_gap_right", fallback.right), item.GetInt("scroller_gap_bottom", fallback.bottom));
}

bool ReadSizeLive(const CLayoutItem& item, bool fallback) { return item.GetBool("size_live", fallback); }
bool ReadSizeFiller(const CLayoutItem& item, bool fallback) { return item.GetBool("size_filler", fallback); }

}  // namespace Tarvo
