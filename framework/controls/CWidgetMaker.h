// What the zoom panel, the progress bar and the progress dialog need of the
// widgets, which sit above this library: icon buttons, the drop-down arrow
// graphic and the system progress bar. The widgets library installs the
// maker (InstallWidgets); without one the zoom panel has no buttons and no
// arrow, and the progress dialog draws its bar itself.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CObjID.h"
#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CPane;
class CProgressBar;
class CSystemPort;
class CView;

// Button styles of icon buttons; "none" shows only the state images.
enum : std::int32_t { kButtonStyle_None = 11 };
// States of the drop-down arrow graphic.
enum : std::int32_t { kPopupGraphic_Normal = 0, kPopupGraphic_Pressed = 1, kPopupGraphic_Disabled = 3 };
// The arrow points down.
enum : std::int32_t { kPopupGraphic_DropDown = 4 };

class CWidgetMaker {
 public:
  virtual ~CWidgetMaker() = default;
  // An icon button showing the state image `imageName` centred in it and
  // moved by `offset`; a click sends a command message with `id` up from
  // the button.
  virtual CPane* MakeIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                CObjID id, const char* imageName, const CPointL& offset, std::int32_t style) = 0;
  // The progress bar in the classic system look.
  virtual CProgressBar* MakeSystemProgress(CView* super, const CRectL& frame, std::uint32_t options,
                                           std::uint32_t binding, CObjID id) = 0;
  // The drop-down arrow of `kind` in `rect` (port coordinates as focused).
  virtual void DrawPopupGraphic(CSystemPort& port, const CRectL& rect, std::int32_t kind, std::int32_t state) = 0;

  static CWidgetMaker* GetInstalled();
  static void Install(CWidgetMaker* maker);
};

}  // namespace Tarvo
