// The window's input messages. Until the view input layer routes them to
// views and trackers, they take the default procedure's way.
#include "framework/windows/CWindow.h"

namespace Tarvo {

LRESULT CWindow::HandleKey(const CNativeMessage& m) { return DefaultProc(m); }
LRESULT CWindow::HandleMouseMove(const CNativeMessage&) { return 0; }
LRESULT CWindow::HandleMouseButton(const CNativeMessage& m) { return DefaultProc(m); }
LRESULT CWindow::HandleMouseWheel(const CNativeMessage& m) { return DefaultProc(m); }
LRESULT CWindow::HandleSetCursor(const CNativeMessage& m) { return DefaultProc(m); }

}  // namespace Tarvo
