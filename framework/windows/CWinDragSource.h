// The drop source of a system drag: asks its drag whether to go on and
// which feedback to show.
#pragma once

#include "platform/WinOle.h"

namespace Tarvo {

class CDrag;

class CWinDragSource : public IDropSource {
 public:
  explicit CWinDragSource(CDrag* drag) : fDrag(drag) {}
  CWinDragSource(const CWinDragSource&) = delete;
  CWinDragSource& operator=(const CWinDragSource&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override;
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

 protected:
  virtual ~CWinDragSource() = default;

 private:
  CDrag* fDrag;
  ULONG fRefs = 1;
};

}  // namespace Tarvo
