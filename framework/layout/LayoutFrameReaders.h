// Readers of the layout keys that frame panes, scrollers and size boxes
// take: frame kind and band sizes, the scroll-bar style, the scroller's
// attribute word and gaps, and the size box's two flags.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CLayoutItem;

std::int32_t ReadFrameStyle(const CLayoutItem& item, std::int32_t fallback);
// "frame_size_left" and the other sides, each falling back to
// "frame_size_x" (left, right) or "frame_size_y" (top, bottom), then to
// "frame_size", then to the fallback's side.
CRectL ReadFrameSize(const CLayoutItem& item, const CRectL& fallback);
std::int32_t ReadScrollbarStyle(const CLayoutItem& item, std::int32_t fallback);
// "scroller_attributes", then the boolean keys that set or clear one bit
// each, then `remove` and `add`.
std::uint32_t ReadScrollerAttributes(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t remove,
                                     std::uint32_t add);
// "scroller_gap_left", "_top", "_right", "_bottom".
CRectL ReadScrollerGaps(const CLayoutItem& item, const CRectL& fallback);
bool ReadSizeLive(const CLayoutItem& item, bool fallback);
bool ReadSizeFiller(const CLayoutItem& item, bool fallback);

}  // namespace Tarvo
