// The drop target of a framework window's native window: turns the drag
// calls into drop events for the view under the pointer and answers with
// the effect the views chose.
#pragma once

#include "platform/WinOle.h"

namespace Tarvo {

class CDrop;
class CView;
class CWindow;

class CWinDragTarget : public KestrinComObject<IDropTarget, IID_IDropTarget> {
 public:
  // Registers for the window's native window when it has one.
  explicit CWinDragTarget(CWindow* window);
  CWinDragTarget(const CWinDragTarget&) = delete;
  CWinDragTarget& operator=(const CWinDragTarget&) = delete;

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINT point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) override;

  // The window lets go of its target: the registration is revoked and the
  // window's reference released. A drag still holding the target finds it
  // without a window, which refuses everything.
  void ReleaseAndDelete();

  CWindow* GetWindow() const { return fWindow; }

 protected:
  ~CWinDragTarget();

 private:
  // The view that takes drops at a screen point, or null.
  CView* FindDropViewAt(CDrop& drop) const;
  // Enter, leave and within rules from the current target C to V.
  void MoveTo(CView* current, CView* view, CDrop& drop);
  void ClearDragState();

  CWindow* fWindow;
  HWND fRegistered = nullptr;
  IDataObject* fData = nullptr;
  DWORD fKeyState = 0;
  LONG fX = 0;
  LONG fY = 0;
  DWORD fEffect = 0;
  IDropTargetHelper* fImages = nullptr;
};

}  // namespace Tarvo
