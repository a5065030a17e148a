// A sheet showing a tree of rows (CListSheetRows.h) as one vertically
// scrolling column. It owns the root, keeps its bounds equal to the
// revealed rows' extent, paints the rows meeting the update band, and
// keeps one selected row, a hover row and part, the row pressed last and
// the row whose context menu is open. Clicks, double clicks and arrow keys
// become selection, expansion and context menus; menu, command, value and
// keyboard messages reach the context row and the selected row before the
// sheet. It sends nothing itself: subclasses override its hooks.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/controls/CListSheetRows.h"
#include "framework/windows/CSheet.h"

namespace Tarvo {

class CMenu;
class CSystemCursor;

class CListSheet : public CSheet {
 public:
  CListSheet(CView* super, const CLayoutItem& item);
  CListSheet(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  ~CListSheet() override;

  // The root is made on the first call.
  virtual CListSheetRoot* GetRoot();
  // Fills the top level when the root builds its children.
  virtual void BuildRootRows(CListSheetRoot&) {}
  // Drops every reference to a row about to be deleted; redraws nothing.
  virtual void ForgetRow(const CListSheetSlot* row);
  virtual void InvalidateLayout() { fLayoutValid = false; }
  virtual void UpdateLayout(bool now);
  virtual void Relayout(bool now) { UpdateLayout(now); }
  virtual void RefreshNode(CListSheetNode* node, bool now);
  virtual void RebuildNode(CListSheetNode* node, bool now);
  virtual void SetNodeExpanded(CListSheetNode* node, bool on, bool now);
  virtual void SetChildrenExpanded(CListSheetNode* node, bool on, bool now);
  // True when the selection changed.
  virtual bool Select(CListSheetSlot* row, bool now);
  virtual bool ClearSelection(bool now) { return Select(nullptr, now); }
  virtual void OnSelectionChanged(bool) {}
  virtual void ScrollToRow(CListSheetSlot* row, bool minimal);
  virtual void ScrollToExtent(CListSheetNode* node, bool minimal);
  virtual void MakeCurrent(CListSheetSlot* row, bool scroll, bool select, bool expand, bool updateNow);
  virtual void RedrawRow(CListSheetSlot* row, bool now);
  virtual void RedrawExtent(CListSheetNode* node, bool now);
  // A row that keeps the default DrawContent: the background.
  virtual void DrawRow(CListSheetSlot* row, CRegion& region, const CRectL& rect, std::int32_t depth);
  virtual void FillBackground(const CRegion& region);
  // `top` (may be null): the found row's top, else the content top.
  virtual CListSheetSlot* FindRow(const CPointL& point, std::int32_t* top);
  virtual void SetHover(CListSheetSlot* row, std::int32_t part, bool now);
  virtual void UpdateHover(const CPointL& point);
  virtual CMenu* GetContextMenu() { return fContextMenu; }
  virtual CMenu* GetRowContextMenu(CListSheetSlot* row, bool& selectFirst);
  virtual void GetContextMenuPlacement(CListSheetSlot* row, CPointL& point, double& hAlign, double& vAlign);
  virtual void ShowContextMenu(const CInputSample& event, CMenu* menu, CListSheetSlot* row);
  virtual CSystemCursor* GetCursor(const CPointL& point);
  virtual CSystemCursor* GetRowCursor(CListSheetSlot* row, const CPointL& point, std::int32_t x, std::int32_t y);
  virtual void OnClickEmpty(const CInputSample& event);
  virtual void OnSecondaryClickEmpty(const CInputSample& event);
  virtual void OnRowMouseDown(CListSheetSlot* row, const CInputSample& event, std::int32_t x, std::int32_t y);
  virtual void OnRowSecondaryMouseDown(CListSheetSlot* row, const CInputSample& event, std::int32_t x, std::int32_t y);
  virtual bool OnRowMultiClick(CListSheetSlot* row, const CInputSample& event, std::uint32_t count, std::int32_t x,
                               std::int32_t y);
  virtual bool HandleNavigationKey(const CKeyboardMessage& message);
  virtual CListSheetRoot* CreateRoot() { return new CListSheetRoot(this); }

  void ExpandNode(CListSheetNode* node, bool now) { SetNodeExpanded(node, true, now); }
  void CollapseNode(CListSheetNode* node, bool now) { SetNodeExpanded(node, false, now); }
  void SetContextMenu(CMenu* menu) { fContextMenu = menu; }
  // The rectangle the rows span: the bounds.
  CRectL GetContentRect() const { return GetBounds(); }
  bool IsLayoutValid() const { return fLayoutValid; }
  CListSheetSlot* GetSelectedRow() const { return fSelectedRow; }
  CListSheetSlot* GetHoverRow() const { return fHoverRow; }
  std::int32_t GetHoverPart() const { return fHoverPart; }
  CListSheetSlot* GetContextRow() const { return fContextRow; }
  CListSheetSlot* GetPressedRow() const { return fPressedRow; }

  // View, scroll pane and sheet overrides.
  void Initialize() override;
  void Dispose() override;
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseOver(const CInputState& state) override;
  void MouseLeave() override;
  void AdjustCursor(const CInputState& state) override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample& sample) override;
  bool MultiClickPrimary(const CInputSample& sample, std::uint32_t count) override;
  void GetScrollSteps(CPointL& line, CPointL& page) const override;
  // Never sideways; down to the last row.
  void ClampScrollPosition(CPointL& position) const override;
  bool HandleMenu(const CMenuMessage& message) override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 private:
  bool IsLive() const { return IsEnabled() && IsViewActive(); }
  void RedrawRect(const CRectL& rect, bool now);
  void RedrawSelectionOf(CListSheetSlot* row, bool now);
  void SelectNext();
  void SelectPrevious();
  void SelectFirst();
  void SelectLast();
  void DeleteRoot();

  std::unique_ptr<CListSheetRoot> fRoot;
  bool fLayoutValid = false;
  CListSheetSlot* fSelectedRow = nullptr;
  CListSheetSlot* fHoverRow = nullptr;
  std::int32_t fHoverPart = 0;
  CListSheetSlot* fContextRow = nullptr;
  CListSheetSlot* fPressedRow = nullptr;
  CMenu* fContextMenu = nullptr;
};

template <>
class CPaneBuilder<CListSheet> : public CPaneBuilder<CSheet> {
 public:
  explicit CPaneBuilder(const char* name = "CListSheet") : CPaneBuilder<CSheet>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CListSheet(super, context.GetItem()); }
};

}  // namespace Tarvo
