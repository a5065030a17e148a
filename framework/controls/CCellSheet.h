// A sheet of cells numbered 0 to count - 1, laid out as a grid of equal
// cells (flowing down, or right with FlowRight) or as one row or column
// whose cells may each have their own length. A cell may have an item that
// holds its selected state and size and draws and handles it; cells
// without one are the sheet's. The selection lives in the items and is
// changed by presses (Shift extends, Ctrl toggles), arrow keys and a band;
// each change reaches the super messenger as a value message whose kind is
// the change's code (2 by the user; 6, 7, 8 while a band is dragged).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/windows/CSheet.h"
#include "framework/windows/CTracker.h"

namespace Tarvo {

class CCellSheet;
class CMenu;
class CSystemCursor;

enum : std::uint32_t {
  kCellSheet_NoOptions = 0,
  kCellSheet_FlowRight = 1,
  kCellSheet_OneDimension = 2,
  kCellSheet_SizeVariable = 4,
  kCellSheet_VariableResizes = 8,
  kCellSheet_FillEmpty = 16,
  kCellSheet_MultiSelect = 32,
  kCellSheet_ContiguousSelect = 64,
  kCellSheet_TrackSelect = 128,
  kCellSheet_TrackRange = 256,
  kCellSheet_DeselectOutside = 512,
};

// One byte a cell: 1 selected.
using CCellSelection = std::vector<std::uint8_t>;

class CCellSheetItem {
 public:
  explicit CCellSheetItem(CCellSheet* sheet) : fSheet(sheet) {}
  virtual ~CCellSheetItem();
  CCellSheetItem(const CCellSheetItem&) = delete;
  CCellSheetItem& operator=(const CCellSheetItem&) = delete;

  virtual bool IsSelected() const { return (fFlags & kSelected) != 0; }
  virtual void SetSelected(bool on) { fFlags = on ? fFlags | kSelected : fFlags & ~kSelected; }
  virtual void GetSize(CPointL& size);
  virtual void InvalidateSize() { fFlags &= ~kSizeValid; }
  virtual void UpdateSize();
  virtual void RecalcSize();
  virtual void Redraw(bool now);
  virtual void Draw(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                    CRegion& margins, CRegion& accents);
  virtual bool HitPart(std::int32_t index, std::int32_t dx, std::int32_t dy, std::int32_t& part);
  virtual CMenu* GetContextMenu(std::int32_t index, std::int32_t dx, std::int32_t dy, bool& selectFirst);
  virtual CSystemCursor* AdjustCursor(const CPointL& point, std::int32_t index, std::int32_t dx, std::int32_t dy);
  virtual void OnMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx, std::int32_t dy);
  virtual void OnSecondaryMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx, std::int32_t dy);
  virtual bool OnMultiClick(const CInputSample& event, std::uint32_t count, std::int32_t index, std::int32_t dx,
                            std::int32_t dy);
  virtual bool HandleMenu(const CMenuMessage&) { return false; }
  virtual bool HandleCommand(const CCommandMessage&) { return false; }
  virtual bool HandleValue(const CValueMessage&) { return false; }
  virtual bool HandleKeyboard(const CKeyboardMessage&) { return false; }
  // The room the sheet offers; the nominal cell size by default.
  virtual void CalcSize(CPointL& size, const CPointL& available);

  std::int32_t GetIndex() const;
  CCellSheet* GetSheet() const { return fSheet; }

 private:
  enum : std::uint32_t { kSelected = 1, kSizeValid = 2 };
  CCellSheet* fSheet;
  std::uint32_t fFlags = 0;
  CPointL fSize{0, 0};
};

class CCellSheet : public CSheet {
 public:
  // "cell_options" and its booleans, "cell_size" (_x, _y), "cell_spacing"
  // (_x, _y), "frame_size" (_left ... or _x, _y), "cell_count".
  CCellSheet(CView* super, const CLayoutItem& item);
  CCellSheet(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
             std::uint32_t cellOptions, const CRectL& frameSize, const CPointL& cellSize, const CPointL& spacing,
             std::int32_t count);
  ~CCellSheet() override;

  virtual void OnItemDeleted(CCellSheetItem*) {}
  virtual CCellSheetItem* GetItem(std::int32_t index) const;
  virtual std::int32_t GetItemIndex(const CCellSheetItem* item) const;
  virtual void GetCellSize(CPointL& size) const;
  virtual void GetCellArea(CRectL& rect) const;
  virtual void GetCellBounds(CRectL& rect) const { rect = GetBounds(); }
  virtual void GetCellRect(CRectL& rect, const CPointL& position) const;
  virtual void GetCellFrame(CRectL& rect, const CPointL& position) const;
  virtual void GetCellPosition(CPointL& position, std::int32_t index) const;
  virtual std::int32_t GetCellIndex(const CPointL& position) const { return position.y * fGrid.x + position.x; }
  virtual void SetLayout(std::int32_t count, const CPointL& size, const CPointL& spacing, const CRectL& frameSize,
                         bool flowRight, bool oneDimension, bool sizeVariable, bool variableResizes, bool redraw,
                         bool updateNow, bool force);
  virtual void ChangeCellCount(std::int32_t count, std::int32_t firstChanged, bool updateNow);
  virtual void RemoveAllCells(bool updateNow);
  virtual void RebuildCells(bool updateNow);
  virtual void InvalidateItemSizes();
  virtual bool HasSelection() const;
  virtual bool GetSelectionRange(std::int32_t& first, std::int32_t& last, std::int32_t& number) const;
  virtual bool GetSelection(CCellSelection& bytes) const;
  virtual bool SetSelection(const CCellSelection& bytes, std::uint32_t code, bool now);
  virtual void SelectionChanged(std::uint32_t code, bool now);
  virtual bool SelectNone(std::uint32_t code, bool now);
  virtual bool SelectAll(std::uint32_t code, bool now);
  virtual bool SelectCell(std::int32_t index, bool extend, bool toggle, std::uint32_t code, bool now);
  virtual void ScrollToCell(std::int32_t index, bool reveal);
  virtual void RedrawCell(std::int32_t index, bool now);
  // The first and last column (left, right) and row (top, bottom) that
  // meet the rectangle, inclusive; false when none can.
  virtual bool GetCellRange(const CRectL& rect, CRectL& range) const;
  virtual void DrawBand(const CRectL& rect, CRegion& region);
  virtual void DrawCellBackground(std::int32_t index, CRegion& region, const CRectL& rect);
  virtual void DrawCell(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                        CRegion& margins, CRegion& accents);
  virtual void FillCellMargins(const CRegion& region);
  virtual void FillCellAccents(const CRegion& region);
  virtual void DrawBackgroundRegion(const CRegion& region);
  // `index` receives the computed cell also when the answer is false.
  virtual bool HitCell(const CPointL& point, std::int32_t& index) const;
  virtual void SetHotCell(std::int32_t index, std::int32_t part, bool now);
  virtual bool HitCellPart(std::int32_t index, std::int32_t dx, std::int32_t dy, std::int32_t& part);
  virtual void TrackHover(const CPointL& point);
  virtual CMenu* GetBackgroundMenu() { return fContextMenu; }
  virtual CMenu* GetCellContextMenu(std::int32_t index, std::int32_t dx, std::int32_t dy, bool& selectFirst);
  virtual void PopUpCellMenu(const CInputSample& event, CMenu* menu, std::int32_t index);
  virtual CSystemCursor* AdjustBackgroundCursor(const CPointL& point);
  virtual CSystemCursor* AdjustCellCursor(const CPointL& point, std::int32_t index, std::int32_t dx, std::int32_t dy);
  virtual void OnBackgroundMouseDown(const CInputSample& event);
  virtual void OnBackgroundSecondaryMouseDown(const CInputSample& event);
  virtual void OnCellMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx, std::int32_t dy);
  virtual void OnCellSecondaryMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx,
                                        std::int32_t dy);
  virtual bool OnCellMultiClick(const CInputSample&, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {
    return false;
  }
  virtual void CalcGrid(CPointL& grid);
  virtual void CalcContentRect(CRectL& rect) const;
  virtual void UpdateLayout(bool scrollToOrigin, bool redraw, bool updateNow);
  // Builds the items for the content and answers the cell count.
  virtual std::int32_t CreateItems() { return 0; }
  virtual void DeleteItems();
  virtual void SelectNext(bool extend);
  virtual void SelectPrevious(bool extend);
  virtual void SelectAbove(bool extend);
  virtual void SelectBelow(bool extend);
  virtual void SelectFirst();
  virtual void SelectLast();

  void SetCellCount(std::int32_t count, std::int32_t firstChanged, bool updateNow, bool force);
  void SetCellSize(const CPointL& size, bool updateNow, bool force);
  void SetCellSpacing(const CPointL& spacing, bool updateNow, bool force);
  void SetFrameSize(const CRectL& margins, bool updateNow, bool force);
  void SetFlowRight(bool on, bool updateNow, bool force);
  void SetOneDimension(bool on, bool updateNow, bool force);
  void SetSizeVariable(bool on, bool updateNow, bool force);
  void SetVariableResizes(bool on, bool updateNow, bool force);
  std::int32_t GetCellCount() const { return fCount; }
  const CRectL& GetFrameSize() const { return fFrameSize; }
  const CPointL& GetGrid() const { return fGrid; }
  bool IsLayoutValid() const { return (fFlags & 1) != 0; }
  bool HasOption(std::uint32_t option) const { return (fFlags & (option << 1)) != 0; }
  bool IsFlowRight() const { return HasOption(kCellSheet_FlowRight); }
  bool IsOneDimension() const { return HasOption(kCellSheet_OneDimension); }
  bool IsSizeVariable() const { return HasOption(kCellSheet_SizeVariable); }
  bool IsVariableResizes() const { return HasOption(kCellSheet_VariableResizes); }
  std::int32_t GetAnchor() const { return fAnchor; }
  std::int32_t GetHotCell() const { return fHotCell; }
  std::int32_t GetHotPart() const { return fHotPart; }
  std::int32_t GetTrackedCell() const { return fTrackedCell; }
  std::int32_t GetLastClickedCell() const { return fLastClicked; }
  void SetContextMenu(CMenu* menu) { fContextMenu = menu; }
  // The items, cell i's at element i; the sheet owns them.
  void SetItems(std::vector<CCellSheetItem*> items);

  // View, scroll pane and sheet overrides.
  void Initialize() override;
  void ResizeFrameBy(const CRectL& delta) override;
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
  void ClampScrollPosition(CPointL& position) const override;
  bool HandleMenu(const CMenuMessage& message) override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 protected:
  std::vector<CCellSheetItem*> fItems;
  CPointL fCellSize{0, 0};
  std::int32_t fHotCell = -1;
  std::int32_t fHotPart = 0;
  std::int32_t fLastClicked = -1;

 private:
  bool IsLive() const { return IsEnabled() && IsViewActive(); }
  bool VisibleChangeFrom(std::int32_t firstChanged) const;
  // The length of cell `index` along the flow of a variable one-dimensional sheet.
  std::int32_t VariableLength(std::int32_t index, const CPointL& size) const;
  bool WalkVariable(std::int32_t nearSide, std::int32_t farSide, std::int32_t& first, std::int32_t& last) const;
  bool HandleCellKey(const CKeyboardMessage& message);
  // The selected range for a key move, or false when there was none (the
  // first or last cell is then selected).
  bool RangeForMove(std::int32_t& first, std::int32_t& last, bool& extend, bool forward);
  void MoveSelection(std::int32_t moved, bool extend, bool changed);
  CCellSheetItem* TrackedItem() const { return fTrackedCell >= 0 ? GetItem(fTrackedCell) : nullptr; }

  std::uint32_t fFlags = 0;
  CRectL fFrameSize{0, 0, 0, 0};
  CPointL fSpacing{0, 0};
  std::int32_t fCount = 0;
  CPointL fGrid{0, 0};
  std::int32_t fAnchor = -1;
  std::int32_t fTrackedCell = -1;
  CMenu* fContextMenu = nullptr;
};

// Selects the cells a dragged rectangle touches: 6 when it starts, 7 for
// each change, 8 when it ends, then 2 when the selection differs from the
// one it started with. Shift or Ctrl keeps the selection it started with.
class CCellBandSelector : public CTracker {
 public:
  CCellBandSelector(CView* view, std::uint32_t options, CCellSheet* sheet);
  CCellBandSelector(std::uint32_t options, CContext* context, CCellSheet* sheet);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool changed) override;
  void OnFinish(bool naturally) override;
  void DrawContents(const CViewRegion& region) override;
  virtual void DrawBandClipped(CRegion& region, const CRectL& rect);
  virtual void AddBandCells(const CRectL& rect, CCellSelection& bytes);
  virtual void DrawBandFrame(const CRectL& rect, CRegion& region);
  const CRectL& GetBand() const { return fBand; }

 protected:
  // The band between two points of the sheet, one pixel past the far one.
  static CRectL Spanning(const CPointL& a, const CPointL& b);
  void Repaint(const CRectL& area);

  CCellSheet* fSheet;
  CCellSelection fStartSelection;
  CCellSelection fBaseSelection;
  CCellSelection fCurrentSelection;
  CRectL fBand{0, 0, 0, 0};
};

template <>
class CPaneBuilder<CCellSheet> : public CPaneBuilder<CSheet> {
 public:
  explicit CPaneBuilder(const char* name = "CCellSheet") : CPaneBuilder<CSheet>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CCellSheet(super, context.GetItem()); }
};

}  // namespace Tarvo
