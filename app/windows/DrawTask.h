#pragma once

// Work for the application's draw thread in two halves: the draw runs on the
// draw thread and may take long (it polls its sniffer), the finish runs on
// the UI thread and paints what the draw made.

#include <cstdint>
#include <memory>

#include "framework/core/drawing/CRect.h"

class dng_abort_sniffer;
class dng_int_rect;
class wz_negative;

namespace Tarvo {
class CMemoryPixmap;
}

namespace kst {

class DrawTask {
 public:
  DrawTask() = default;
  virtual ~DrawTask() = default;
  DrawTask(const DrawTask&) = delete;
  DrawTask& operator=(const DrawTask&) = delete;

  // On the draw thread; a cancel throws user cancel (100003) from a poll.
  virtual void Draw(dng_abort_sniffer* sniffer) = 0;
  // On the UI thread, only for a draw that ended without a throw and was
  // not cancelled.
  virtual void Finish() = 0;
};

// Where a preview draw lands: the part of the view to paint and the part of
// the scaled image it shows, worked out on the UI thread before the draw is
// queued so that the draw thread never touches the view.
struct PreviewDrawArea {
  Tarvo::CRectL destination;  // in the view
  Tarvo::CRectL size;         // (0, 0, width, height) of destination
  Tarvo::CRectL source;       // the same area in content coordinates
  bool visible = false;       // false: the update misses the image
};

// What a preview draw paints into on the UI thread.
class PreviewCanvas {
 public:
  virtual ~PreviewCanvas() = default;
  // `size` of the pixmap goes to `destination` of the view.
  virtual void PaintPixmap(Tarvo::CMemoryPixmap& pixmap, const Tarvo::CRectL& size,
                           const Tarvo::CRectL& destination) = 0;
  // The grey outside the drawn rectangle, then the overlays.
  virtual void PaintOverlays(const Tarvo::CRectL& drawn) = 0;
};

// The pyramid level a preview draw develops: level 0 at a scale of 0.99 or
// more; else the coarsest level whose size, less a sixteenth, still covers
// the image on screen in both directions.
uint32_t ChoosePreviewLevel(const wz_negative& negative, double scale, const Tarvo::CRectL& content);

// The engine renders the whole stage-3 image at every level, the preview
// shows its default crop: a render is sized so that the crop fills
// `content`, and its area moved by where the crop's corner lands. Without a
// crop, `content` as it is.
struct PreviewLevelFrame {
  Tarvo::CRectL content;  // the whole stage-3 frame at the preview's scale
  int32_t dx = 0, dy = 0;
};
PreviewLevelFrame WholeLevelFrame(const dng_int_rect& crop, const dng_int_rect& whole, const Tarvo::CRectL& content);

class DrawPreviewTask : public DrawTask {
 public:
  // The task shares the negative, so that the preview may replace its image
  // while the draw still develops the old one.
  DrawPreviewTask(PreviewCanvas* canvas, std::shared_ptr<wz_negative> image, const PreviewDrawArea& area,
                  const Tarvo::CRectL& content, double scale);
  ~DrawPreviewTask() override;

  void Draw(dng_abort_sniffer* sniffer) override;
  void Finish() override;

  uint32_t Level() const { return fLevel; }
  const Tarvo::CMemoryPixmap* Pixmap() const { return fPixmap.get(); }

 private:
  PreviewCanvas* fCanvas;
  std::shared_ptr<wz_negative> fImage;
  PreviewDrawArea fArea;
  Tarvo::CRectL fContent;
  double fScale;
  uint32_t fLevel = 0;
  std::unique_ptr<Tarvo::CMemoryPixmap> fPixmap;
};

}  // namespace kst
