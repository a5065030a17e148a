#include "app/windows/ImageReadPixmap.h"

#include <limits>

#include "app/shell/Application.h"
#include "app/shell/read/RenderNegativeToPixmap.h"
#include "app/windows/DrawTask.h"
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
  const Tarvo::CRectL content(0, 0, imageWidth, imageHeight);
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const PreviewLevelFrame frame = WholeLevelFrame(crop, negative.GetPyramidLevelBounds(0), content);
  const bool cropped = frame.content != content || frame.dx != 0 || frame.dy != 0;
  // The whole image (a thumbnail) from the level the sized render picks for
  // its size; a part (the preview) from the level its caller chose.
  if (!cropped) {
    if (level == 0 && area.left == 0 && area.top == 0 && area.right == imageWidth && area.bottom == imageHeight)
      return RenderNegativeAtSizeToPixmap(negative, imageWidth, imageHeight, sniffer, DisplayOutputMode());
    return RenderNegativeAreaToPixmap(negative, area, imageWidth, imageHeight, level, sniffer, DisplayOutputMode());
  }
  // The engine renders the whole stage-3 image at every level: the crop's
  // pixels are the same area of that larger frame, moved by where the crop
  // begins. A thumbnail's level is chosen here, for that frame.
  if (level == 0 && area == content)
    level = ChoosePreviewLevel(negative, double(imageWidth) / crop.Width(), frame.content);
  Tarvo::CRectL shifted = area;
  shifted.Offset(frame.dx, frame.dy);
  return RenderNegativeAreaToPixmap(negative, shifted, frame.content.right, frame.content.bottom, level, sniffer,
                                    DisplayOutputMode());
}

}  // namespace kst
