#include "framework/widgets/CDocumentWindow.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMDI.h"

namespace Tarvo {

namespace {

bool IsCloseCommand(const CObjID& id) {
  return id == CObjID("Tarvo/Window/CloseBox") || id == CObjID("tarvo/command/close");
}

}  // namespace

std::int32_t CDocumentWindow::KindFor(const CMessenger* owner) {
  return CMDIFrame::FromMessenger(owner) ? kWin_MDIDocument : kWin_Document;
}

CDocumentWindow::CDocumentWindow(CMessenger* owner, const CLayoutItem& item) : CWindow(owner, KindFor(owner), item) {}

CDocumentWindow::CDocumentWindow(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement,
                                 CObjID id, bool autoOpen)
    : CWindow(CWindowDescription{owner, KindFor(owner), features, placement, id, autoOpen}) {}

CDocumentWindow::~CDocumentWindow() { CWindow::Dispose(); }

bool CDocumentWindow::HandleCommand(const CCommandMessage& message) {
  if (!IsCloseCommand(message.GetID())) return CWindow::HandleCommand(message);
  // Ending a stopped document's run closes it with every window it owns.
  if (auto* document = dynamic_cast<CDocument*>(GetOwner())) {
    document->RequestEnd(true);
  } else {
    RequestEnd(true);
  }
  return true;
}

bool CDocumentWindow::HandleMenu(const CMenuMessage& message) {
  if (message.GetID() == CObjID("tarvo/command/close")) return true;
  return CMessenger::HandleMenu(message);
}

}  // namespace Tarvo
