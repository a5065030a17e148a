#include "framework/widgets/InstallWidgets.h"

#include "framework/controls/CCustomScrollbar.h"
#include "framework/widgets/CLiveResizer.h"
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

// Hands the widgets' builders to the framework's builder registration.
[[maybe_unused]] const bool gInstallerHook = (SetWidgetInstaller(&InstallWidgets), true);

}  // namespace

void InstallWidgets() {
  static CustomScrollbarMaker scrollbars;
  static CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
  CCustomScrollbarMaker::Install(&scrollbars);
  InstallLiveResizer();
}

}  // namespace Tarvo
