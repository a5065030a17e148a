#include "app/windows/ImageReadPixmap.h"

#include <limits>

#include "app/shell/Application.h"
#include "app/shell/read/RenderNegativeToPixmap.h"
#include "color/engine/interface/ZelvEngine.h"
#include "dng/foundation/dng_exception.h"
#include "framework/draw/CMemoryPixmap.h"
#include "raw/input/wz_negative.h"

namespace kst {

namespace {

// The engine's display output: its wide-gamut working space, which the
// display transform takes to the monitor; without one (no colour engine or
// display profile) sRGB, the display every such screen is taken to be.
constexpr int32_t kDisplayOutputMode = 4;
constexpr int32_t kUnmanagedOutputMode = 5;

int32_t DisplayOutputMode() {
  ZelvTransform* transform = nullptr;
  if (!MakeDisplayTransform(kDisplayOutputMode, transform)) return kUnmanagedOutputMode;
  ZelvRelease(GetApplication()->GetColourContext(), transform);
  return kDisplayOutputMode;
}

}  // namespace

std::unique_ptr<Tarvo::CMemoryPixmap> RenderReadImage(wz_negative& negative, const Tarvo::CRectL& area,
                                                      int32_t imageWidth, int32_t imageHeight, uint32_t level,
                                                      dng_abort_sniffer* sniffer) {
  const int64_t width = int64_t(area.right) - area.left, height = int64_t(area.bottom) - area.top;
  if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0) dng_throw_bad_format("an empty render");
  if (uint64_t(width) * uint64_t(height) > uint64_t(std::numeric_limits<int32_t>::max()) / 8) dng_throw_memory_full();
  // The whole image (a thumbnail) from the level the sized render picks for
  // its size; a part (the preview) from the level its caller chose.
  if (level == 0 && area.left == 0 && area.top == 0 && area.right == imageWidth && area.bottom == imageHeight)
    return RenderNegativeAtSizeToPixmap(negative, imageWidth, imageHeight, sniffer, DisplayOutputMode());
  return RenderNegativeAreaToPixmap(negative, area, imageWidth, imageHeight, level, sniffer, DisplayOutputMode());
}

}  // namespace kst
