// A bar of tabs over the page of the current tab pane, with a grip below
// that resizes the docks of the stack; a double click on a tab collapses
// the dock to its bar and grip. Built in code by its stack.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/windows/CPane.h"

namespace Tarvo {

class CDockHost;
class CMenu;
class CTabPane;
class CTabRecord;
class CTabStack;

class CTabDock : public CPane {
 public:
  enum : std::int32_t { kBarHeight = 16, kGripHeight = 7, kChromeHeight = 23 };
  enum : std::uint32_t { kFlyout_Pressed = 2, kFlyout_Hot = 4 };
  enum : std::int32_t { kZone_None = 0, kZone_Join = 1, kZone_Above = 2, kZone_Below = 3 };

  CTabDock(CTabStack* stack, const CRectL& frame, std::int32_t number);
  ~CTabDock() override;

  virtual void SetNumber(std::int32_t n);
  virtual std::int32_t CountPanes() const { return static_cast<std::int32_t>(fPanes.size()); }
  virtual CTabPane* GetPaneAt(std::int32_t index) const;
  virtual CTabPane* GetCurrentPane() const { return fCurrent; }
  virtual void SelectPane(CTabPane* pane);
  virtual void GetChrome(CRectL& rect) const { rect = CRectL{0, kBarHeight, 0, kGripHeight}; }
  virtual void ContentFrame(CRectL& out, std::int32_t width, std::int32_t height) const;
  virtual CPointL GetContentSize() const;
  virtual void SetContentSize(std::int32_t width, std::int32_t height);
  virtual bool GetSizeLimits(CPointL& size, CPointL& minimum, CPointL& maximum) const;
  virtual CTabPane* InsertPane(std::int32_t index, CTabRecord* record);
  virtual CTabPane* AppendPane(CTabRecord* record) { return InsertPane(CountPanes(), record); }
  virtual CTabPane* PrependPane(CTabRecord* record) { return InsertPane(0, record); }
  // Answers whether the removed pane was current.
  virtual bool RemovePane(std::int32_t index, bool detach);
  virtual void InvalidateTabLayout() { fLaidOutArea = CRectL{0, 0, 0, 0}; }
  virtual void LayoutTabs();
  virtual bool IsCollapsed() const { return fCollapsed; }
  virtual bool IsExpanding() const { return fExpanding; }
  virtual void Collapse();
  virtual void Expand();
  virtual void SetCollapsed(bool on) { on ? Collapse() : Expand(); }
  virtual void ToggleCollapsed() { SetCollapsed(!fCollapsed); }
  virtual void GetFlyoutRect(CRectL& rect) const;
  virtual void DrawTab(CTabPane* pane, bool front);
  virtual void DrawTabBar(const CRegion& region);
  virtual void DrawBody(const CRegion& region);
  virtual void DrawGrip(const CRegion& region);
  virtual std::uint32_t GetFlyoutState() const { return fFlyoutState; }
  virtual void SetFlyoutState(std::uint32_t state, bool drawNow);
  virtual void TrackFlyoutHot(const CPointL& point);
  virtual void DragTab(const CInputSample& sample, CTabPane* pane);
  virtual void ClickTabBar(const CInputSample& sample, std::uint32_t count);
  virtual void TrackGrip(const CInputSample& sample);
  virtual bool HandleClick(const CInputSample& sample, std::uint32_t count);

  CDockHost* GetHost() const { return fHost; }
  CTabStack* GetStack() const { return fStack; }
  std::int32_t GetNumber() const { return fNumber; }
  double GetWeight() const { return fWeight; }
  void SetWeight(double weight) { fWeight = weight; }
  CTabPane* GetPressedPane() const { return fPressed; }
  std::int32_t GetDropZone() const { return fDropZone; }
  std::int32_t IndexOfPane(const CTabPane* pane) const;
  // Expanded while every other dock of the stack is collapsed.
  bool IsLastExpanded() const;
  // The resize rule: the grip moves only where some dock can take it.
  bool CanChangeHeight() const;
  CTabPane* TabAtPoint(const CPointL& point);

  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  CFont* GetFont() const override;
  CFont* GetAlternateFont() const override;
  void DrawContents(const CViewRegion& region) override;
  // Paints the drop zone over the page.
  void Draw(const CViewRegion& region) override;
  void AdjustCursor(const CInputState& state) override;
  // Drop target: only tab drags of this dock's host.
  CView* FindDropView(CDrop& drop) override;
  void DropHook1(CDrop& drop) override;
  void DropHook2(CDrop& drop) override;
  void DropHook4(CDrop& drop) override;
  void DropHook5(CDrop& drop) override;
  // The zone a tab dropped at `point` (local) would take.
  std::int32_t ZoneAt(const CPointL& point) const;
  void GetZoneRegion(std::int32_t zone, CRegion& region) const;
  void MouseEnter(const CPointL& point) override { TrackFlyoutHot(point); }
  void MouseMoved(const CInputState& state) override;
  void MouseHover(const CInputState& state) override { TrackFlyoutHot(state.position); }
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override { HandleClick(sample, 1); }
  bool MultiClickPrimary(const CInputSample& sample, std::uint32_t count) override;
  bool HandleCommand(const CCommandMessage& message) override;
  void Dispose() override;

 private:
  CRectL StoredInterior() const;
  void EndClickSequence();
  void SizeToPane();
  void PopUpOptionMenu(const CInputSample& sample, CMenu* menu);
  CTabPane* DraggedPane(const CDrop& drop) const;

  CDockHost* fHost = nullptr;
  CTabStack* fStack = nullptr;
  std::int32_t fNumber = 0;
  double fWeight = 1.0;
  bool fCollapsed = false;
  bool fExpanding = false;
  std::vector<CTabPane*> fPanes;
  CTabPane* fCurrent = nullptr;
  CTabPane* fPressed = nullptr;
  CTabPane* fLastClicked = nullptr;
  CRectL fLaidOutArea{0, 0, 0, 0};
  CTabPane* fDragSource = nullptr;
  std::int32_t fDropZone = kZone_None;
  std::uint32_t fFlyoutState = 0;
};

}  // namespace Tarvo
