// The layout builders of the window roles: dialogs, alerts, popups, the
// MDI frame and its pane.
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMDI.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

namespace {

CWindowBuilder<CDialog> gDialogBuilder("CDialog");
CWindowBuilder<CAlert> gAlertBuilder("CAlert");
CWindowBuilder<CPopup> gPopupBuilder("CPopup");
CWindowBuilder<CMDIFrame> gMDIFrameBuilder("CMDIFrame");
CPaneBuilder<CMDIPane, CPaneClassBuilder> gMDIPaneBuilder("CMDIPane");

}  // namespace

void RegisterWindowRoleBuilders() {
  (void)&gDialogBuilder;
  (void)&gAlertBuilder;
  (void)&gPopupBuilder;
  (void)&gMDIFrameBuilder;
  (void)&gMDIPaneBuilder;
}

}  // namespace Tarvo
