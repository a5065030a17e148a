// An icon button: a pane showing a state image (normal, pressed, rollover,
// inactive, disabled) at an offset; a click sends a command message with
// the button's identifier up from the button. Only the bare style
// (kButtonStyle_None: the images alone) is drawn so far.
#pragma once

#include <cstdint>

#include "framework/draw/CStateImage.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CIconButton : public CPane {
 public:
  CIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CStateImage& image, const CPointL& offset, std::int32_t style, bool flag1 = false,
              bool flag2 = false);

  const CStateImage& GetImage() const { return fImage; }
  bool IsPressed() const { return fPressed; }
  bool IsHot() const { return fHot; }
  std::int32_t GetStyle() const { return fStyle; }

  void DrawContents(const CViewRegion& region) override;
  void PressPrimary(const CInputSample& sample) override;
  void ReleasePrimary(const CInputSample& sample) override;
  void MouseEnter(const CPointL& point) override;
  void MouseLeave() override;

 private:
  void SetLook(bool pressed, bool hot);

  CStateImage fImage;
  CPointL fOffset;
  std::int32_t fStyle = 0;
  bool fPressed = false;
  bool fHot = false;
};

}  // namespace Tarvo
