#include "framework/windows/CWindow.h"

#include <algorithm>

namespace Tarvo {

CWindow::CWindow(CMessenger* super, const CRectL& frame, std::uint32_t options, CObjID id)
    : CContext(super, frame, options, id) {}

CWindow::~CWindow() = default;

void CWindow::RegisterKeyEquivalent(CPane* pane) {
  if (pane && std::find(fKeyPanes.begin(), fKeyPanes.end(), pane) == fKeyPanes.end()) fKeyPanes.push_back(pane);
}

void CWindow::UnregisterKeyEquivalent(CPane* pane) {
  fKeyPanes.erase(std::remove(fKeyPanes.begin(), fKeyPanes.end(), pane), fKeyPanes.end());
}

}  // namespace Tarvo
