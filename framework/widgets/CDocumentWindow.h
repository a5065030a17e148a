// A document's window: an MDI child when its owner lies in an MDI frame,
// a top-level document window otherwise. Its close commands stop the
// document that owns it, and with it every window of the document.
#pragma once

#include <cstdint>

#include "framework/windows/CWindow.h"

namespace Tarvo {

class CDocumentWindow : public CWindow {
 public:
  CDocumentWindow(CMessenger* owner, const CLayoutItem& item);
  CDocumentWindow(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement, CObjID id,
                  bool autoOpen);
  ~CDocumentWindow() override;

  // kWin_MDIDocument under an MDI frame, else kWin_Document.
  static std::int32_t KindFor(const CMessenger* owner);

  // "Tarvo/Window/CloseBox" and "tarvo/command/close".
  bool HandleCommand(const CCommandMessage& message) override;
  // "tarvo/command/close" is always enabled.
  bool HandleMenu(const CMenuMessage& message) override;
};

}  // namespace Tarvo
