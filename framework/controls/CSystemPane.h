// A pane with a plain native child window of its own, so that a native
// window from outside the view tree can be placed inside it: the child
// moves, shows, hides, enables and disables with the pane, while clicks,
// keys and focus still go through the framework's target and keyboard
// handling. Four hooks tell the embedding code of activation, Tab
// navigation and the pane losing the target; a Tab step the pane makes
// into its own sub-views is not a loss.
#pragma once

#include <cstdint>

#include "framework/controls/CSystemControl.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CSystemPane : public CSystemControlPane {
 public:
  using ActivationHook = void (*)(bool active, std::uintptr_t data);
  using TabStopHook = bool (*)(std::uintptr_t data);
  using TabFocusHook = bool (*)(bool forward, std::uintptr_t data);
  using ResignHook = void (*)(std::uintptr_t data);

  CSystemPane(CView* super, const CLayoutItem& item);
  CSystemPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  ~CSystemPane() override;

  // Whether a native window is a system pane's, and its pane.
  static bool IsSystemPaneWindow(HWND handle);
  static CSystemPane* FromHandle(HWND handle);

  virtual HWND GetNativeHandle() const { return GetControlHandle(); }
  virtual void SetActivationHook(ActivationHook hook, std::uintptr_t data);
  virtual void SetTabStopHook(TabStopHook hook, std::uintptr_t data);
  virtual void SetTabFocusHook(TabFocusHook hook, std::uintptr_t data);
  virtual void SetResignHook(ResignHook hook, std::uintptr_t data);

  // The tab-stop option, or the hook's answer when there is one.
  bool IsTabStop() const override;
  // Takes the target; the tab-focus hook then has its say.
  void TakeTab(bool forward) override;
  bool TakeTabFocus(bool forward);
  // Moves the target to the pane's first (or last) tab stop among its
  // sub-views; false when it has none.
  bool TabToFirst(bool forward) override;
  bool DidScroll(std::int32_t dx, std::int32_t dy) override;
  void DrawContents(const CViewRegion& region) override;
  void AdjustCursor(const CInputState& state) override;

  // Becoming the target never moves the keyboard focus into the pane.
  HWND GetFocusHandle() const override { return nullptr; }
  // The edit commands are the embedded window's business while the pane
  // is the target: taken as handled, their menu items disabled.
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;
  void OnResignTarget() override;

 protected:
  void OnViewActivate() override;
  void OnViewDeactivate() override;
  LRESULT HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool IsEditCommand(CObjID id) const;

  ActivationHook fActivationHook = nullptr;
  std::uintptr_t fActivationData = 0;
  TabStopHook fTabStopHook = nullptr;
  std::uintptr_t fTabStopData = 0;
  TabFocusHook fTabFocusHook = nullptr;
  std::uintptr_t fTabFocusData = 0;
  ResignHook fResignHook = nullptr;
  std::uintptr_t fResignData = 0;
  bool fTabbing = false;
};

}  // namespace Tarvo
