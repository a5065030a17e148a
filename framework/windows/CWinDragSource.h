// The drop source of a system drag: asks its drag whether to go on and
// which feedback to show.
#pragma once

#include "platform/WinOle.h"

namespace Tarvo {

class CDrag;

class CWinDragSource : public KestrinComObject<IDropSource, IID_IDropSource> {
 public:
  explicit CWinDragSource(CDrag* drag) : fDrag(drag) {}
  CWinDragSource(const CWinDragSource&) = delete;
  CWinDragSource& operator=(const CWinDragSource&) = delete;

  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

 protected:
  ~CWinDragSource() = default;

 private:
  CDrag* fDrag;
};

}  // namespace Tarvo
