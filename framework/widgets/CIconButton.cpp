#include "framework/widgets/CIconButton.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

CIconButton::CIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CStateImage& image, const CPointL& offset, std::int32_t style, bool, bool)
    : CPane(super, frame, options, binding, id), fImage(image), fOffset(offset), fStyle(style) {}

void CIconButton::DrawContents(const CViewRegion& region) {
  DrawUnder(region);
  CSystemPort* port = GetPort();
  if (!port) return;
  const CPicture picture = fImage.GetImage(IsEnabled(), IsViewActive(), fPressed, fHot);
  if (picture.GetWidth() <= 0) return;
  const CRectL b = GetBounds();
  const CRectL at(b.left + fOffset.x, b.top + fOffset.y, b.left + fOffset.x + picture.GetWidth(),
                  b.top + fOffset.y + picture.GetHeight());
  port->DrawPicture(picture, at);
}

void CIconButton::SetLook(bool pressed, bool hot) {
  if (pressed == fPressed && hot == fHot) return;
  fPressed = pressed;
  fHot = hot;
  if (IsVisible()) DrawAllNow(true);
}

void CIconButton::PressPrimary(const CInputSample&) {
  if (IsEnabled() && IsViewActive()) SetLook(true, true);
}

void CIconButton::ReleasePrimary(const CInputSample& sample) {
  if (!fPressed) return;
  SetLook(false, fHot);
  const CRectL b = GetBounds();
  const CPointL p = sample.position;
  if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom) DispatchCommand(CCommandMessage(this, GetID()));
}

void CIconButton::MouseEnter(const CPointL&) { SetLook(fPressed, true); }

void CIconButton::MouseLeave() { SetLook(false, false); }

}  // namespace Tarvo
