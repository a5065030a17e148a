// A framed pane that shows one state image, unscaled and centred in its
// interior, in the look of its enabled and window-active state.
#pragma once

#include "framework/draw/CStateImage.h"
#include "framework/windows/CFramePane.h"

namespace Tarvo {

class CStaticImage : public CFramePane {
 public:
  // "icon" (empty when missing) after the frame pane's keys.
  CStaticImage(CView* super, const CLayoutItem& item);
  CStaticImage(CView* super, const CRectL& frame, const CRectL& frameSize, std::uint32_t options, std::uint32_t binding,
               CObjID id, std::int32_t frameKind, const CStateImage& image);

  // Replaces the image and redraws the whole pane, now or at the next update.
  virtual void SetImage(const CStateImage& image, bool redraw);
  const CStateImage& GetImage() const { return fImage; }
  // Where the image is drawn: its own size, centred on the interior.
  CRectL GetImageRect() const;
  // The state image's picture for the pane's state.
  CPicture GetShownPicture() const { return fImage.GetImage(IsEnabled(), IsViewActive(), false, false); }

  CPointL GetMinSize() const override;
  void DrawContents(const CViewRegion& region) override;

 private:
  CStateImage fImage;
};

// Unset sizes: the interior ("interior_width", "interior_height", 32 each)
// plus the frame's thickness on each side.
template <>
class CPaneBuilder<CStaticImage> : public CFramePaneBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CStaticImage") : CFramePaneBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CStaticImage(super, context.GetItem()); }
};

}  // namespace Tarvo
