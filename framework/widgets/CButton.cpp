/*
 * Builds, sizes and paints a button around a button graphic that it owns. The view's frame is
 * larger than the visible button by the graphic's outsets: the constructors add them and
 * DrawContents takes them off again. Painting passes the button's state and value to the graphic,
 * draws it, and hands the resulting content rectangle to the virtual DrawContent. The graphic may
 * be null, after Dispose for instance, and sizing and drawing then fall back to plain defaults.
 */
#include "framework/widgets/CButton.h"

#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CButtonGraphic.h"

namespace Tarvo {

namespace {

// Moves each side outwards by its own amount: 10, 10, 50, 30 grown by 2 all round is 8, 8, 52, 32.
CRectL Grown(CRectL r, const CRectL& by) {
  return CRectL{r.left - by.left, r.top - by.top, r.right + by.right, r.bottom + by.bottom};
}

CButtonControl::EKind KindOf(const CLayoutItem& item) {
  return static_cast<CButtonControl::EKind>(item.GetInt("button_kind", CButtonControl::kPushButton));
}

}  // namespace

// The base class needs the grown frame before fGraphic exists, so the outsets come from a
// temporary graphic and the one to keep is created afterwards.
CButton::CButton(CView* super, const CLayoutItem& item)
    : CCustomButton(super, item, Grown(GetLayoutInterior(item, super), GetButtonGraphicOutsets(item)),
                    ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()),
                    KindOf(item), static_cast<EButtonValue>(item.GetInt("button_value", 0))),
      fGraphic(CreateButtonGraphicFromLayout(item)),
      fStyle(item.GetInt("button_style", kButtonStyle_Default)) {}

CButton::CButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, EKind kind,
                 EButtonValue value, std::int32_t style)
    : CCustomButton(super, Grown(frame, GetButtonGraphicOutsets(style)), options, binding, id, kind, value),
      fGraphic(CreateButtonGraphicForStyle(style)),
      fStyle(style) {}

CButton::~CButton() { delete fGraphic; }

void CButton::Dispose() {
  CCustomButton::Dispose();
  delete fGraphic;
  // Cleared so that the destructor does not delete it again and later sizing or drawing calls see
  // that it is gone.
  fGraphic = nullptr;
}

// Adds outsets, insets and content on each axis: content 20 wide with insets of 3 and outsets of 1
// on both sides needs 28.
CPointL CButton::GetMinSize() const {
  if (!fGraphic) return CPointL{16, 16};
  CRectL in, out;
  fGraphic->GetInsets(in);
  fGraphic->GetOutsets(out);
  return CPointL{out.left + out.right + in.left + fGraphic->GetContentWidth() + in.right,
                 out.top + out.bottom + in.top + fGraphic->GetContentHeight() + in.bottom};
}

void CButton::DrawContents(const CViewRegion& region) {
  if (!fGraphic) {
    DrawBackground(region);
    return;
  }
  CRectL out;
  fGraphic->GetOutsets(out);
  const CRectL r = GetFrame();
  const CRectL frame{r.left + out.left, r.top + out.top, r.right - out.right, r.bottom - out.bottom};
  CSystemPort* port = GetPort();
  if (frame.IsEmpty() || !port) {
    DrawBackground(region);
    return;
  }
  const CRegion clip(region.GetRegion());
  // State and value must be set before drawing, as they select the graphic's look and can move its
  // content rectangle.
  fGraphic->SetState(IsEnabled(), IsViewActive(), IsPressedFlag(), IsHotFlag());
  fGraphic->SetValue(static_cast<std::int32_t>(GetValue()));
  const CRectL content = DrawButtonGraphic(*this, *port, *fGraphic, region, frame);
  DrawContent(clip, content);
}

CRectL DrawButtonGraphic(CView& pane, CSystemPort& port, CButtonGraphic& graphic, const CViewRegion& region,
                         const CRectL& frame) {
  // The frame goes in first, since the content rectangle is worked out from it.
  graphic.SetFrame(frame);
  CRectL content;
  graphic.GetContentRect(content);
  if (graphic.NeedsFullBackdrop()) {
    pane.DrawBackground(region);
  } else {
    CRegion outside;
    CRegion::Subtract(region.GetRegion(), CRegion(frame), outside);
    // When the update region lies wholly inside the frame nothing is left over, and the background
    // is not drawn.
    if (outside.IsNotEmpty()) pane.DrawBackground(CViewRegion(region, outside));
  }
  port.Draw(graphic);
  return content;
}

// Fills only the sizes left unset. Outsets are left out here because the constructor adds them: an
// "interior_width" of 40 with insets of 3 gives 46. Without a graphic, the interior is 16 by 16
// with no insets.
void AdjustButtonSize(CLayoutItem& item) {
  if (item.width != kLayoutUnset && item.height != kLayoutUnset) return;
  CButtonGraphic* graphic = CreateButtonGraphicFromLayout(item);
  CRectL in{0, 0, 0, 0};
  std::int32_t w = 16, h = 16;
  if (graphic) {
    graphic->GetInsets(in);
    w = graphic->GetContentWidth();
    h = graphic->GetContentHeight();
  }
  delete graphic;
  if (item.width == kLayoutUnset) item.width = item.GetInt("interior_width", w) + in.left + in.right;
  if (item.height == kLayoutUnset) item.height = item.GetInt("interior_height", h) + in.top + in.bottom;
}

void CPaneBuilder<CButton>::AdjustSize(CView* super, CLayoutContext& context) {
  // Settles the unset sizes before the inherited step reads the item.
  AdjustButtonSize(context.GetItem());
  CPaneBuilder<CCustomButton>::AdjustSize(super, context);
}

}  // namespace Tarvo
