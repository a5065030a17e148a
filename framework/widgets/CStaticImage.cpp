#include "framework/widgets/CStaticImage.h"

#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutFrameReaders.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

CStaticImage::CStaticImage(CView* super, const CLayoutItem& item) : CFramePane(super, item), fImage(ReadIcon(item)) {}

CStaticImage::CStaticImage(CView* super, const CRectL& frame, const CRectL& frameSize, std::uint32_t options,
                           std::uint32_t binding, CObjID id, std::int32_t frameKind, const CStateImage& image)
    : CFramePane(super, frame, frameSize, options, binding, id, frameKind), fImage(image) {}

void CStaticImage::SetImage(const CStateImage& image, bool redraw) {
  fImage = image;
  if (!IsVisible()) return;
  if (redraw)
    DrawNowAll(true);
  else
    RefreshAll();
}

CRectL CStaticImage::GetImageRect() const {
  CRectL interior;
  GetInterior(interior, 0);
  const CPicture picture = GetShownPicture();
  CRectL r{interior.left, interior.top, interior.left + picture.GetWidth(), interior.top + picture.GetHeight()};
  // Signed halves toward zero: a larger image overhangs on both sides.
  const std::int32_t dx = (interior.right - r.right) / 2, dy = (interior.bottom - r.bottom) / 2;
  return CRectL{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

CPointL CStaticImage::GetMinSize() const {
  CRectL insets;
  GetFrameInsets(insets);
  const CPicture picture = fImage.GetFirstImage();
  return CPointL{picture.GetWidth() + insets.left + insets.right, picture.GetHeight() + insets.top + insets.bottom};
}

void CStaticImage::DrawContents(const CViewRegion& region) {
  DrawBackground(region);
  const CPicture picture = GetShownPicture();
  CSystemPort* port = GetPort();
  if (port && !picture.IsEmpty()) port->DrawPicture(picture, GetImageRect());
}

void CPaneBuilder<CStaticImage>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CRectL t = EffectiveFrameThickness(ReadFrameStyle(item, kFrameEmpty), ReadFrameSize(item, CRectL(0, 0, 0, 0)));
  if (item.width == kLayoutUnset) item.width = item.GetInt("interior_width", 32) + t.left + t.right;
  if (item.height == kLayoutUnset) item.height = item.GetInt("interior_height", 32) + t.top + t.bottom;
  CFramePaneBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
