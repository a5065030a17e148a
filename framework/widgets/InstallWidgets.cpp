/*
 * Plugs the widget classes into the window library. During static initialization the address of
 * InstallWidgets goes to SetWidgetInstaller; when that function is called, it creates one builder
 * per pane or window class and installs two maker objects. A call through a maker interface then
 * ends in one of the overrides here, which constructs the concrete widget. The makers and builders
 * are function-local statics, so they come into being on the first call and last until the program
 * ends.
 */
#include "framework/widgets/InstallWidgets.h"

#include "framework/controls/CCustomScrollbar.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/widgets/CIconButton.h"
#include "framework/widgets/CLiveResizer.h"
#include "framework/widgets/CPopupGraphic.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/widgets/CAngleSlider.h"
#include "framework/widgets/CButton.h"
#include "framework/widgets/CCasePane.h"
#include "framework/widgets/CComboBox.h"
#include "framework/widgets/CCustomButton.h"
#include "framework/widgets/CCustomSlider.h"
#include "framework/widgets/CDocumentWindow.h"
#include "framework/widgets/CEditPopupSlider.h"
#include "framework/widgets/CEditSlider.h"
#include "framework/widgets/CFloater.h"
#include "framework/widgets/CKelboSlider.h"
#include "framework/widgets/CListBox.h"
#include "framework/widgets/CFrameInsert.h"
#include "framework/widgets/CGridPane.h"
#include "framework/widgets/CGroupPane.h"
#include "framework/widgets/CHorizontalSizeBar.h"
#include "framework/widgets/CMenuBarPane.h"
#include "framework/widgets/CMenuPopup.h"
#include "framework/widgets/CPixmapAccess.h"
#include "framework/widgets/CPopupSlider.h"
#include "framework/widgets/CRadioButton.h"
#include "framework/widgets/CStaticImage.h"
#include "framework/widgets/CSwitchPane.h"
#include "framework/widgets/CSwitchPopup.h"
#include "framework/widgets/CTabEnclosurePane.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/widgets/CTabbedPane.h"
#include "framework/widgets/CToolbar.h"
#include "framework/widgets/CToolButton.h"
#include "framework/widgets/CToolGrid.h"
#include "framework/widgets/CVerticalSizeBar.h"
#include "framework/widgets/CWellPopup.h"
#include "framework/widgets/CZoomProgressCombo.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

namespace {

// Adds no data to its base, so the single instance in InstallWidgets can serve any number of
// calls.
class CustomScrollbarMaker : public CCustomScrollbarMaker {
 public:
  // The new bar is returned as a plain pointer; nothing here keeps or deletes it. The arguments
  // after orientation are the same for each bar made this way.
  CPane* MakeScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       std::int32_t style, std::int32_t orientation) override {
    return new CCustomScrollbar(super, frame, options, binding, id, style, orientation, 0, 0, 0, 0, true);
  }
};

class WidgetMaker : public CWidgetMaker {
 public:
  CPane* MakeIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                        const char* imageName, const CPointL& offset, std::int32_t style) override {
    // The behaviour and starting value are fixed: a caller gets a push button that is off and
    // cannot ask for another kind through this method.
    return new CIconButton(super, frame, options, binding, id, CStateImage(imageName), offset,
                           CButtonControl::kPushButton, EButtonValue::kOff, style);
  }
  CProgressBar* MakeSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                   CObjID id) override {
    return new CSystemProgress(super, frame, options, binding, id);
  }
  void DrawPopupGraphic(CSystemPort& port, const CRectL& rect, std::int32_t kind, std::int32_t state) override {
    // The graphic is a temporary that lives for this one Draw call, so nothing is remembered
    // between drawings.
    CPopupGraphic(rect, kind, state).Draw(port);
  }
};

// Hands the widgets' builders to the framework's builder registration.
[[maybe_unused]] const bool gInstallerHook = (SetWidgetInstaller(&InstallWidgets), true);

}  // namespace

void InstallWidgets() {
  // Static because Install below receives the addresses of both makers: automatic objects would
  // leave dangling pointers when this function returns.
  static CustomScrollbarMaker scrollbars;
  static WidgetMaker widgets;
  SetPixWindowServer(&GetPixmapAccessWindows());
  // A second call of InstallWidgets skips the constructors of these statics, so no class gets a
  // second builder from here. A new pane class needs its own line in this list.
  static CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
  static CPaneBuilder<CSwitchPane> switchPane;
  static CPaneBuilder<CComboBox> comboBox;
  static CPaneBuilder<CListBox> listBox;
  static CPaneBuilder<CMenuBarPane> menuBarPane;
  static CPaneBuilder<CWellPopup> wellPopup;
  static CPaneBuilder<CEditSlider> editSlider;
  static CPaneBuilder<CEditPopupSlider> editPopupSlider;
  static CPaneBuilder<CZoomProgressCombo> zoomProgressCombo;
  static CPaneBuilder<CCasePane> casePane;
  static CPaneBuilder<CSwitchPopup> switchPopup;
  static CPaneBuilder<CTabbedPane> tabbedPane;
  static CPaneBuilder<CTabbedFrame> tabbedFrame;
  static CPaneBuilder<CTabPane> tabPane;
  static CPaneBuilder<CTabEnclosurePane> tabEnclosurePane;
  static CPaneBuilder<CVerticalSizeBar> verticalSizeBar;
  static CPaneBuilder<CHorizontalSizeBar> horizontalSizeBar;
  static CPaneBuilder<CCustomButton> customButton;
  static CPaneBuilder<CButton> button;
  static CPaneBuilder<CToolButton> toolButton;
  static CPaneBuilder<CIconButton> iconButton;
  // Declared by an included header that is named after another class, as are CSystemButton and
  // CFlyoutPopup further down.
  static CPaneBuilder<CIconButtonDropDown> iconButtonDropDown;
  static CPaneBuilder<CGridPane> gridPane;
  static CPaneBuilder<CToolGrid> toolGrid;
  static CPaneBuilder<CSystemButton> systemButton;
  static CPaneBuilder<CRadioButton> radioButton;
  static CPaneBuilder<CGroupPane> groupPane;
  static CPaneBuilder<CFrameInsert> frameInsert;
  static CPaneBuilder<CSystemProgress> systemProgress;
  static CPaneBuilder<CCustomSlider> customSlider;
  static CPaneBuilder<CKelboSlider> kelboSlider;
  static CPaneBuilder<CAngleSlider> angleSlider;
  static CPaneBuilder<CStaticImage> staticImage;
  static CPaneBuilder<CPopupSlider> popupSlider;
  static CPaneBuilder<CMenuPopup> menuPopup;
  static CPaneBuilder<CFlyoutPopup> flyoutPopup;
  // Window classes give their name as text. The compiler does not compare it with the template
  // argument, so renaming a class means changing both.
  static CWindowBuilder<CDocumentWindow> documentWindow("CDocumentWindow");
  static CWindowBuilder<CToolbar> toolbar("CToolbar");
  static CWindowBuilder<CFloater> floater("CFloater");
  // Unlike the constructors above, these calls run each time, handing over the same two addresses
  // again.
  CCustomScrollbarMaker::Install(&scrollbars);
  CWidgetMaker::Install(&widgets);
  InstallLiveResizer();
}

}  // namespace Tarvo
