#include "framework/widgets/CToolbar.h"

#include "framework/core/messaging/CMessage.h"

namespace Tarvo {

CToolbar::CToolbar(CMessenger* owner, const CLayoutItem& item) : CWindow(owner, kWin_Toolbar, item) {}

CToolbar::CToolbar(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement, CObjID id,
                   bool autoOpen)
    : CWindow(CWindowDescription{owner, kWin_Toolbar, features, placement, id, autoOpen}) {}

CToolbar::~CToolbar() { CWindow::Dispose(); }

bool CToolbar::HandleKey(const CKeyboardMessage& message) {
  // Passing the target up ends the chain below the toolbar too, which the
  // toolbar's own ResignTarget would leave alone unless it were the target.
  if (IsVisible() && IsViewActive() && IsEnabled() && message.IsReturnKey() && IsInTargetChain()) PassTargetUp(false);
  return CWindow::HandleKey(message);
}

}  // namespace Tarvo
