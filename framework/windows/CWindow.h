// A native window with its view tree.
#pragma once

#include <vector>

#include "framework/core/process/CExecutable.h"
#include "framework/windows/CContext.h"

namespace Tarvo {

class CWindow : public CContext, public CExecutable {
 public:
  CWindow(CMessenger* super, const CRectL& frame, std::uint32_t options, CObjID id);
  ~CWindow() override;

  HWND GetWindowHandle() const override { return fWindow; }

  // Both bases answer these; the view's answers hold.
  CMessenger* FindSubByID(CObjID id) override { return CView::FindSubByID(id); }
  CExecutable* GetExecutable() const override { return const_cast<CWindow*>(this); }

  // The panes with keyboard equivalents, offered each keyboard message.
  void RegisterKeyEquivalent(CPane* pane);
  void UnregisterKeyEquivalent(CPane* pane);
  const std::vector<CPane*>& GetKeyEquivalentPanes() const { return fKeyPanes; }

 protected:
  HWND fWindow = nullptr;
  std::vector<CPane*> fKeyPanes;
};

}  // namespace Tarvo
