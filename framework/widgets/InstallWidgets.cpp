#include "framework/widgets/InstallWidgets.h"

#include "framework/controls/CCustomScrollbar.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/widgets/CIconButton.h"
#include "framework/widgets/CLiveResizer.h"
#include "framework/widgets/CPopupGraphic.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

namespace {

class CustomScrollbarMaker : public CCustomScrollbarMaker {
 public:
  CPane* MakeScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       std::int32_t style, std::int32_t orientation) override {
    return new CCustomScrollbar(super, frame, options, binding, id, style, orientation, 0, 0, 0, 0, true);
  }
};

class WidgetMaker : public CWidgetMaker {
 public:
  CPane* MakeIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                        const char* imageName, const CPointL& offset, std::int32_t style) override {
    return new CIconButton(super, frame, options, binding, id, CStateImage(imageName), offset, style);
  }
  CProgressBar* MakeSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                   CObjID id) override {
    return new CSystemProgress(super, frame, options, binding, id);
  }
  void DrawPopupGraphic(CSystemPort& port, const CRectL& rect, std::int32_t kind, std::int32_t state) override {
    CPopupGraphic(rect, kind, state).Draw(port);
  }
};

// Hands the widgets' builders to the framework's builder registration.
[[maybe_unused]] const bool gInstallerHook = (SetWidgetInstaller(&InstallWidgets), true);

}  // namespace

void InstallWidgets() {
  static CustomScrollbarMaker scrollbars;
  static WidgetMaker widgets;
  static CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
  CCustomScrollbarMaker::Install(&scrollbars);
  CWidgetMaker::Install(&widgets);
  InstallLiveResizer();
}

}  // namespace Tarvo
