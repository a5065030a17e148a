/*
 * Reads the frame, scroller and size-box values of a layout item, answering the caller's fallback
 * where the item gives none. Single values are asked of the item directly, the frame bands go
 * through the per-side readers of LayoutKeyReaders, and the scroller word goes through
 * ReadOptionWord with a table of one-bit keys.
 */
#include "framework/layout/LayoutFrameReaders.h"

#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

std::int32_t ReadFrameStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("frame_style", fallback);
}

CRectL ReadFrameSize(const CLayoutItem& item, const CRectL& fallback) {
  // Each side is resolved alone: with "frame_size" 2 and "frame_size_x" 5, left and right are 5,
  // top and bottom 2.
  return CRectL(ReadFrameSizeLeft(item, fallback.left), ReadFrameSizeTop(item, fallback.top),
                ReadFrameSizeRight(item, fallback.right), ReadFrameSizeBottom(item, fallback.bottom));
}

std::int32_t ReadScrollbarStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("scrollbar_style", fallback);
}

std::uint32_t ReadScrollerAttributes(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t remove,
                                     std::uint32_t add) {
  static constexpr CLayoutOptionBit kBits[] = {{"scroller_horizontal_bar", 1},
                                               {"scroller_vertical_bar", 2},
                                               {"scroller_size_box", 4},
                                               {"scroller_well_frame", 8},
                                               {"scroller_autohide_scrollbars", 16}};
  // ReadOptionWord takes the bits to set before the bits to clear, the reverse of this function's
  // parameters. A bit in both ends up set.
  return ReadOptionWord(item, "scroller_attributes", kBits, std::size(kBits), fallback, add, remove);
}

CRectL ReadScrollerGaps(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(item.GetInt("scroller_gap_left", fallback.left), item.GetInt("scroller_gap_top", fallback.top),
                item.GetInt("scroller_gap_right", fallback.right), item.GetInt("scroller_gap_bottom", fallback.bottom));
}

bool ReadSizeLive(const CLayoutItem& item, bool fallback) { return item.GetBool("size_live", fallback); }
bool ReadSizeFiller(const CLayoutItem& item, bool fallback) { return item.GetBool("size_filler", fallback); }

}  // namespace Tarvo
