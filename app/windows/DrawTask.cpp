/*
 * Picks a pyramid level for a preview draw, renders the visible area from it and paints the
 * result. Draw leaves its pixmap in the task and Finish hands it to the canvas, so the two halves
 * meet only in the task's members. The level is judged against the whole frame, while the render
 * is sized by the crop's content.
 */
#include "app/windows/DrawTask.h"

#include <cmath>

#include "app/windows/ImageReadPixmap.h"
#include "framework/draw/CMemoryPixmap.h"
#include "raw/input/wz_negative.h"

namespace kst {

uint32_t ChoosePreviewLevel(const wz_negative& negative, double scale, const Tarvo::CRectL& content) {
  if (scale >= 0.99) return 0;
  const int64_t width = int64_t(content.right) - content.left, height = int64_t(content.bottom) - content.top;
  uint32_t chosen = 0;
  // Levels are made when a render first asks for them: what counts is
  // whether the negative can give one, not whether it has been made.
  for (uint32_t level = 1; level < kWZPyramidLevels; ++level) {
    const dng_int_rect bounds = negative.GetPyramidLevelBounds(level);
    if (bounds.IsEmpty()) break;
    // A level 1600 pixels wide counts as 1500: it serves a content width of 1500 but not 1501. The
    // first level that falls short ends the search, and the one before it stands.
    if (int64_t(bounds.Width()) * 15 / 16 < width || int64_t(bounds.Height()) * 15 / 16 < height) break;
    chosen = level;
  }
  return chosen;
}

PreviewLevelFrame WholeLevelFrame(const dng_int_rect& crop, const dng_int_rect& whole, const Tarvo::CRectL& content) {
  PreviewLevelFrame frame{content, 0, 0};
  const int64_t width = int64_t(content.right) - content.left, height = int64_t(content.bottom) - content.top;
  if (crop.IsEmpty() || whole.IsEmpty() || crop == whole || width <= 0 || height <= 0) return frame;
  // A crop 100 wide that starts 10 into a frame 120 wide, shown 200 wide, gives sx 2, a whole
  // frame 240 wide and dx 20.
  const double sx = double(width) / crop.Width(), sy = double(height) / crop.Height();
  frame.content =
      Tarvo::CRectL(0, 0, int32_t(std::lround(whole.Width() * sx)), int32_t(std::lround(whole.Height() * sy)));
  frame.dx = int32_t(std::lround((crop.l - whole.l) * sx));
  frame.dy = int32_t(std::lround((crop.t - whole.t) * sy));
  return frame;
}

DrawPreviewTask::DrawPreviewTask(PreviewCanvas* canvas, std::shared_ptr<wz_negative> image, const PreviewDrawArea& area,
                                 const Tarvo::CRectL& content, double scale)
    : fCanvas(canvas), fImage(std::move(image)), fArea(area), fContent(content), fScale(scale) {}

DrawPreviewTask::~DrawPreviewTask() = default;

void DrawPreviewTask::Draw(dng_abort_sniffer* sniffer) {
  if (!fArea.visible || !fImage) {
    fPixmap.reset();
    return;
  }
  // The level must cover the whole stage-3 frame the render is sized to.
  const PreviewLevelFrame frame =
      WholeLevelFrame(fImage->CropAreaForLevel(0), fImage->GetPyramidLevelBounds(0), fContent);
  // Set before the test for an empty source, so Level() answers even when nothing is rendered.
  fLevel = ChoosePreviewLevel(*fImage, fScale, frame.content);
  if (fArea.source.IsEmpty()) return;
  const int32_t width = fContent.right - fContent.left, height = fContent.bottom - fContent.top;
  fPixmap = RenderReadImage(*fImage, fArea.source, width, height, fLevel, sniffer);
}

void DrawPreviewTask::Finish() {
  if (!fCanvas) return;
  if (fPixmap) fCanvas->PaintPixmap(*fPixmap, fArea.size, fArea.destination);
  // Needs no pixmap: an update that misses the image still gets its surroundings painted.
  fCanvas->PaintOverlays(fArea.destination);
}

}  // namespace kst
