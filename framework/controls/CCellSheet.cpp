#include "framework/controls/CCellSheet.h"

#include <algorithm>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CViewRegion.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CInputEvents.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kKeyHome = 132;
constexpr std::int32_t kKeyEnd = 133;
constexpr std::int32_t kKeyLeft = 140;
constexpr std::int32_t kKeyRight = 141;
constexpr std::int32_t kKeyUp = 142;
constexpr std::int32_t kKeyDown = 143;
constexpr std::uint32_t kUserChange = 2;

CRectL Grown(const CRectL& r, const CPointL& by) {
  return CRectL(r.left - by.x, r.top - by.y, r.right + by.x, r.bottom + by.y);
}

std::uint32_t OptionsOf(const CLayoutItem& item) {
  std::uint32_t options = static_cast<std::uint32_t>(item.GetInt("cell_options", 0));
  static const struct {
    const char* key;
    std::uint32_t bit;
  } keys[] = {{"cell_flow_right", kCellSheet_FlowRight},
              {"cell_one_dimension", kCellSheet_OneDimension},
              {"cell_size_variable", kCellSheet_SizeVariable},
              {"cell_variable_resizes", kCellSheet_VariableResizes},
              {"cell_fill_empty", kCellSheet_FillEmpty},
              {"cell_multi_select", kCellSheet_MultiSelect},
              {"cell_contiguous_select", kCellSheet_ContiguousSelect},
              {"cell_track_select", kCellSheet_TrackSelect},
              {"cell_track_range", kCellSheet_TrackRange},
              {"cell_deselect_outside", kCellSheet_DeselectOutside}};
  for (const auto& k : keys)
    if (item.Has(k.key)) options = item.GetBool(k.key, false) ? options | k.bit : options & ~k.bit;
  return options;
}

std::int32_t Key(const CLayoutItem& item, const char* key, const char* fallback1, const char* fallback2) {
  const std::int32_t last = fallback2 ? item.GetInt(fallback2, 0) : 0;
  const std::int32_t middle = fallback1 ? item.GetInt(fallback1, last) : last;
  return item.GetInt(key, middle);
}

CPointL NonNegative(const CPointL& p) { return CPointL{std::max(p.x, 0), std::max(p.y, 0)}; }
CRectL NonNegative(const CRectL& r) {
  return CRectL(std::max(r.left, 0), std::max(r.top, 0), std::max(r.right, 0), std::max(r.bottom, 0));
}

}  // namespace

// ------------------------------------------------------------ CCellSheetItem

CCellSheetItem::~CCellSheetItem() {
  if (fSheet) fSheet->OnItemDeleted(this);
}

void CCellSheetItem::GetSize(CPointL& size) {
  UpdateSize();
  size = fSize;
}

void CCellSheetItem::UpdateSize() {
  if (fFlags & kSizeValid) return;
  CPointL available{0, 0};
  if (fSheet) {
    const CRectL frame = fSheet->GetFrame();
    const CRectL& m = fSheet->GetFrameSize();
    available = CPointL{std::max(frame.right - frame.left - m.left - m.right, 0),
                        std::max(frame.bottom - frame.top - m.top - m.bottom, 0)};
  }
  CalcSize(fSize, available);
  fFlags |= kSizeValid;
}

void CCellSheetItem::RecalcSize() {
  InvalidateSize();
  UpdateSize();
}

void CCellSheetItem::Redraw(bool now) {
  if (fSheet) fSheet->RedrawCell(GetIndex(), now);
}

void CCellSheetItem::Draw(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                          CRegion& margins, CRegion& accents) {
  if (fSheet) fSheet->DrawCell(index, cellRect, frameRect, update, margins, accents);
}

bool CCellSheetItem::HitPart(std::int32_t index, std::int32_t dx, std::int32_t dy, std::int32_t& part) {
  return fSheet && fSheet->HitCellPart(index, dx, dy, part);
}

CMenu* CCellSheetItem::GetContextMenu(std::int32_t index, std::int32_t dx, std::int32_t dy, bool& selectFirst) {
  return fSheet ? fSheet->GetCellContextMenu(index, dx, dy, selectFirst) : nullptr;
}

CSystemCursor* CCellSheetItem::AdjustCursor(const CPointL& point, std::int32_t index, std::int32_t dx,
                                            std::int32_t dy) {
  return fSheet ? fSheet->AdjustCellCursor(point, index, dx, dy) : nullptr;
}

void CCellSheetItem::OnMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx, std::int32_t dy) {
  if (fSheet) fSheet->OnCellMouseDown(event, index, dx, dy);
}

void CCellSheetItem::OnSecondaryMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx,
                                          std::int32_t dy) {
  if (fSheet) fSheet->OnCellSecondaryMouseDown(event, index, dx, dy);
}

bool CCellSheetItem::OnMultiClick(const CInputSample& event, std::uint32_t count, std::int32_t index, std::int32_t dx,
                                  std::int32_t dy) {
  return fSheet && fSheet->OnCellMultiClick(event, count, index, dx, dy);
}

void CCellSheetItem::CalcSize(CPointL& size, const CPointL&) {
  CPointL nominal{0, 0};
  if (fSheet) fSheet->GetCellSize(nominal);
  size = nominal;
}

std::int32_t CCellSheetItem::GetIndex() const { return fSheet ? fSheet->GetItemIndex(this) : -1; }

// ------------------------------------------------------------ construction

CCellSheet::CCellSheet(CView* super, const CLayoutItem& item) : CSheet(super, item) {
  const std::int32_t all = item.GetInt("frame_size", 0);
  const std::int32_t x = item.GetInt("frame_size_x", all), y = item.GetInt("frame_size_y", all);
  fFrameSize = NonNegative(CRectL(item.GetInt("frame_size_left", x), item.GetInt("frame_size_top", y),
                                  item.GetInt("frame_size_right", x), item.GetInt("frame_size_bottom", y)));
  fCellSize = NonNegative(
      CPointL{Key(item, "cell_size_x", "cell_size", nullptr), Key(item, "cell_size_y", "cell_size", nullptr)});
  fSpacing = NonNegative(CPointL{Key(item, "cell_spacing_x", "cell_spacing", nullptr),
                                 Key(item, "cell_spacing_y", "cell_spacing", nullptr)});
  fCount = std::max(item.GetInt("cell_count", 0), 0);
  fFlags = OptionsOf(item) << 1;
  UpdateLayout(true, true, false);
}

CCellSheet::CCellSheet(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
                       std::uint32_t cellOptions, const CRectL& frameSize, const CPointL& cellSize,
                       const CPointL& spacing, std::int32_t count)
    : CSheet(super, frame, viewOptions, binding, 0, 0, id),
      fCellSize(NonNegative(cellSize)),
      fFlags(cellOptions << 1),
      fFrameSize(NonNegative(frameSize)),
      fSpacing(NonNegative(spacing)),
      fCount(std::max(count, 0)) {
  UpdateLayout(true, true, false);
}

CCellSheet::~CCellSheet() { DeleteItems(); }

void CCellSheet::Initialize() {
  CSheet::Initialize();
  RebuildCells(false);
}

void CCellSheet::ResizeFrameBy(const CRectL& delta) {
  CSheet::ResizeFrameBy(delta);
  UpdateLayout(false, true, false);
}

void CCellSheet::Dispose() {
  DeleteItems();
  CSheet::Dispose();
}

void CCellSheet::SetItems(std::vector<CCellSheetItem*> items) {
  DeleteItems();
  fItems = std::move(items);
}

void CCellSheet::DeleteItems() {
  std::vector<CCellSheetItem*> items;
  items.swap(fItems);
  for (CCellSheetItem* item : items) OnItemDeleted(item);
  for (CCellSheetItem* item : items) delete item;
}

CCellSheetItem* CCellSheet::GetItem(std::int32_t index) const {
  return index >= 0 && index < static_cast<std::int32_t>(fItems.size()) ? fItems[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

std::int32_t CCellSheet::GetItemIndex(const CCellSheetItem* item) const {
  if (!item) return -1;
  const auto found = std::find(fItems.begin(), fItems.end(), item);
  return found == fItems.end() ? -1 : static_cast<std::int32_t>(found - fItems.begin());
}

// ------------------------------------------------------------ layout

void CCellSheet::GetCellSize(CPointL& size) const {
  size = fCellSize;
  const CRectL frame = GetFrame();
  const std::int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
  const CRectL& m = fFrameSize;
  if (IsOneDimension()) {
    if (IsFlowRight())
      size.y = std::max(height - m.top - m.bottom, size.y);
    else
      size.x = std::max(width - m.left - m.right, size.x);
    return;
  }
  if (!HasOption(kCellSheet_FillEmpty)) return;
  if (IsFlowRight() && fGrid.y > 0) {
    const std::int32_t extra = height - ((size.y + fSpacing.y) * fGrid.y - fSpacing.y + m.top + m.bottom);
    if (extra > 0) size.y += extra / fGrid.y;
  } else if (!IsFlowRight() && fGrid.x > 0) {
    const std::int32_t extra = width - ((size.x + fSpacing.x) * fGrid.x - fSpacing.x + m.left + m.right);
    if (extra > 0) size.x += extra / fGrid.x;
  }
}

void CCellSheet::GetCellArea(CRectL& rect) const {
  GetCellBounds(rect);
  if (rect.right > rect.left && rect.bottom > rect.top)
    rect = CRectL(rect.left + fFrameSize.left, rect.top + fFrameSize.top, rect.right - fFrameSize.right,
                  rect.bottom - fFrameSize.bottom);
}

std::int32_t CCellSheet::VariableLength(std::int32_t index, const CPointL& size) const {
  CCellSheetItem* item = GetItem(index);
  if (!item) return IsFlowRight() ? size.x : size.y;
  CPointL own{0, 0};
  item->GetSize(own);
  return IsFlowRight() ? own.x : own.y;
}

void CCellSheet::GetCellRect(CRectL& rect, const CPointL& position) const {
  CPointL size;
  GetCellSize(size);
  CRectL bounds;
  GetCellBounds(bounds);
  std::int32_t left = 0, top = 0, width = size.x, height = size.y;
  if (IsOneDimension() && IsSizeVariable()) {
    const std::int32_t along = IsFlowRight() ? position.x : position.y;
    const std::int32_t gap = IsFlowRight() ? fSpacing.x : fSpacing.y;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < along; ++i) offset += VariableLength(i, size) + gap;
    if (IsFlowRight()) {
      left = offset;
      width = VariableLength(along, size);
    } else {
      top = offset;
      height = VariableLength(along, size);
    }
  } else {
    left = (size.x + fSpacing.x) * position.x;
    top = (size.y + fSpacing.y) * position.y;
  }
  rect.left = bounds.left + fFrameSize.left + left;
  rect.top = bounds.top + fFrameSize.top + top;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
}

void CCellSheet::GetCellFrame(CRectL& rect, const CPointL& position) const {
  GetCellRect(rect, position);
  if (rect.right > rect.left && rect.bottom > rect.top) rect = Grown(rect, fSpacing);
}

void CCellSheet::GetCellPosition(CPointL& position, std::int32_t index) const {
  position = fGrid.x > 0 ? CPointL{index % fGrid.x, index / fGrid.x} : CPointL{0, 0};
}

void CCellSheet::CalcGrid(CPointL& grid) {
  const CRectL frame = GetFrame();
  const std::int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
  const CRectL& m = fFrameSize;
  CPointL used = fCellSize;
  if (IsOneDimension()) {
    if (IsFlowRight()) {
      grid = CPointL{fCount, 1};
      used.y = std::max(height - m.top - m.bottom, used.y);
    } else {
      grid = CPointL{1, fCount};
      used.x = std::max(width - m.left - m.right, used.x);
    }
  } else if (IsFlowRight()) {
    if (used.y > 0) {
      grid.y = std::max(std::max(height + fSpacing.y - m.top - m.bottom, 0) / (used.y + fSpacing.y), 1);
      grid.x = (fCount + grid.y - 1) / grid.y;
    } else {
      grid = CPointL{0, 0};
    }
  } else if (used.x > 0) {
    grid.x = std::max(std::max(width + fSpacing.x - m.left - m.right, 0) / (used.x + fSpacing.x), 1);
    grid.y = (fCount + grid.x - 1) / grid.x;
  } else {
    grid = CPointL{0, 0};
  }
  const bool valid = fCount > 0 && used.x > 0 && used.y > 0;
  fFlags = valid ? fFlags | 1u : fFlags & ~1u;
}

void CCellSheet::CalcContentRect(CRectL& rect) const {
  rect = CRectL(0, 0, 0, 0);
  if (!IsLayoutValid()) return;
  CPointL size;
  GetCellSize(size);
  const CRectL& m = fFrameSize;
  rect.right = (size.x + fSpacing.x) * fGrid.x - fSpacing.x + m.left + m.right;
  rect.bottom = (size.y + fSpacing.y) * fGrid.y - fSpacing.y + m.top + m.bottom;
  if (IsOneDimension() && IsSizeVariable()) {
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < fCount; ++i) sum += VariableLength(i, size);
    if (IsFlowRight())
      rect.right = fSpacing.x * fGrid.x - fSpacing.x + m.left + m.right + sum;
    else
      rect.bottom = fSpacing.y * fGrid.y - fSpacing.y + m.top + m.bottom + sum;
  }
}

void CCellSheet::UpdateLayout(bool scrollToOrigin, bool redraw, bool updateNow) {
  if (IsSizeVariable() && IsVariableResizes()) InvalidateItemSizes();
  CalcGrid(fGrid);
  CRectL content;
  CalcContentRect(content);
  if (scrollToOrigin)
    SetBoundsAnchored(content, CPointL{content.left, content.top}, 0.0, 0.0, nullptr, redraw);
  else
    SetBounds(content, redraw);
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  if (redraw && updateNow && IsVisible()) DrawSelfNow();
}

void CCellSheet::SetLayout(std::int32_t count, const CPointL& size, const CPointL& spacing, const CRectL& frameSize,
                           bool flowRight, bool oneDimension, bool sizeVariable, bool variableResizes, bool redraw,
                           bool updateNow, bool force) {
  count = std::max(count, 0);
  const CPointL cell = NonNegative(size), gap = NonNegative(spacing);
  const CRectL margins = NonNegative(frameSize);
  std::uint32_t flags = fFlags;
  auto set = [&](std::uint32_t option, bool on) { flags = on ? flags | (option << 1) : flags & ~(option << 1); };
  set(kCellSheet_FlowRight, flowRight);
  set(kCellSheet_OneDimension, oneDimension);
  set(kCellSheet_SizeVariable, sizeVariable);
  set(kCellSheet_VariableResizes, variableResizes);
  if (!force && count == fCount && cell == fCellSize && gap == fSpacing && margins == fFrameSize && flags == fFlags)
    return;
  fCount = count;
  fCellSize = cell;
  fSpacing = gap;
  fFrameSize = margins;
  fFlags = flags;
  UpdateLayout(false, redraw, updateNow);
}

bool CCellSheet::VisibleChangeFrom(std::int32_t firstChanged) const {
  const CRectL frame = GetFrame();
  CRectL range;
  if (!GetCellRange(frame, range)) return true;
  return GetCellIndex(CPointL{range.right, range.bottom}) >= firstChanged;
}

void CCellSheet::SetCellCount(std::int32_t count, std::int32_t firstChanged, bool updateNow, bool force) {
  SetLayout(count, fCellSize, fSpacing, fFrameSize, IsFlowRight(), IsOneDimension(), IsSizeVariable(),
            IsVariableResizes(), VisibleChangeFrom(firstChanged), updateNow, force);
}

void CCellSheet::SetCellSize(const CPointL& size, bool updateNow, bool force) {
  SetLayout(fCount, size, fSpacing, fFrameSize, IsFlowRight(), IsOneDimension(), IsSizeVariable(), IsVariableResizes(),
            true, updateNow, force);
}

void CCellSheet::SetCellSpacing(const CPointL& spacing, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, spacing, fFrameSize, IsFlowRight(), IsOneDimension(), IsSizeVariable(),
            IsVariableResizes(), true, updateNow, force);
}

void CCellSheet::SetFrameSize(const CRectL& margins, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, fSpacing, margins, IsFlowRight(), IsOneDimension(), IsSizeVariable(),
            IsVariableResizes(), true, updateNow, force);
}

void CCellSheet::SetFlowRight(bool on, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, fSpacing, fFrameSize, on, IsOneDimension(), IsSizeVariable(), IsVariableResizes(), true,
            updateNow, force);
}

void CCellSheet::SetOneDimension(bool on, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, fSpacing, fFrameSize, IsFlowRight(), on, IsSizeVariable(), IsVariableResizes(), true,
            updateNow, force);
}

void CCellSheet::SetSizeVariable(bool on, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, fSpacing, fFrameSize, IsFlowRight(), IsOneDimension(), on, IsVariableResizes(), true,
            updateNow, force);
}

void CCellSheet::SetVariableResizes(bool on, bool updateNow, bool force) {
  SetLayout(fCount, fCellSize, fSpacing, fFrameSize, IsFlowRight(), IsOneDimension(), IsSizeVariable(), on, true,
            updateNow, force);
}

void CCellSheet::ChangeCellCount(std::int32_t count, std::int32_t firstChanged, bool updateNow) {
  count = std::max(count, 0);
  const bool visible = VisibleChangeFrom(firstChanged);
  if (count != fCount)
    SetLayout(count, fCellSize, fSpacing, fFrameSize, IsFlowRight(), IsOneDimension(), IsSizeVariable(),
              IsVariableResizes(), visible, updateNow, true);
  else if (visible)
    updateNow ? DrawSelfNow() : RefreshUncovered();
}

void CCellSheet::RemoveAllCells(bool updateNow) {
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  SelectNone(0, false);
  DeleteItems();
  SetCellCount(0, 0, false, false);
  updateNow ? DrawSelfNow() : RefreshUncovered();
}

void CCellSheet::RebuildCells(bool updateNow) {
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  SelectNone(0, false);
  DeleteItems();
  SetCellCount(CreateItems(), 0, false, false);
  updateNow ? DrawSelfNow() : RefreshUncovered();
}

void CCellSheet::InvalidateItemSizes() {
  for (std::int32_t i = 0; i < fCount; ++i)
    if (CCellSheetItem* item = GetItem(i)) item->InvalidateSize();
}

// ------------------------------------------------------------ geometry queries

bool CCellSheet::WalkVariable(std::int32_t nearSide, std::int32_t farSide, std::int32_t& first,
                              std::int32_t& last) const {
  CPointL size;
  GetCellSize(size);
  const std::int32_t gap = IsFlowRight() ? fSpacing.x : fSpacing.y;
  std::int32_t edge = IsFlowRight() ? fFrameSize.left : fFrameSize.top;
  first = last = -1;
  for (std::int32_t i = 0; i < fCount && edge < farSide; ++i) {
    const std::int32_t end = edge + VariableLength(i, size) + 2 * gap;
    if (end > nearSide) {
      if (first < 0) first = i;
      last = i;
    }
    edge = end - gap;
  }
  return first >= 0;
}

bool CCellSheet::GetCellRange(const CRectL& rect, CRectL& range) const {
  if (rect.right <= rect.left || rect.bottom <= rect.top || !IsLayoutValid()) return false;
  CRectL bounds;
  GetCellBounds(bounds);
  const CRectL r(rect.left - bounds.left, rect.top - bounds.top, rect.right - bounds.left, rect.bottom - bounds.top);
  CPointL size;
  GetCellSize(size);
  if (IsOneDimension() && IsSizeVariable()) {
    CRectL area;
    GetCellArea(area);
    if (rect.right <= area.left || area.right <= rect.left || rect.bottom <= area.top || area.bottom <= rect.top)
      return false;
    std::int32_t first = 0, last = 0;
    const bool found =
        IsFlowRight() ? WalkVariable(r.left, r.right, first, last) : WalkVariable(r.top, r.bottom, first, last);
    if (!found) return false;
    range = IsFlowRight() ? CRectL(first, 0, last, 0) : CRectL(0, first, 0, last);
    return true;
  }
  auto axis = [](std::int32_t lo, std::int32_t hi, std::int32_t margin, std::int32_t gap, std::int32_t cell,
                 std::int32_t n, std::int32_t& a, std::int32_t& b) {
    const std::int32_t step = cell + gap;
    if (n <= 0 || step <= 0 || !(margin - gap < hi) || !(lo < step * n + margin)) return false;
    a = std::clamp((lo - margin) / step, 0, n - 1);
    b = std::clamp((hi + gap - margin - 1) / step, 0, n - 1);
    return true;
  };
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
  if (!axis(r.left, r.right, fFrameSize.left, fSpacing.x, size.x, fGrid.x, left, right)) return false;
  if (!axis(r.top, r.bottom, fFrameSize.top, fSpacing.y, size.y, fGrid.y, top, bottom)) return false;
  range = CRectL(left, top, right, bottom);
  return true;
}

bool CCellSheet::HitCell(const CPointL& point, std::int32_t& index) const {
  index = -1;
  if (!IsLayoutValid()) return false;
  CRectL bounds;
  GetCellBounds(bounds);
  CPointL size;
  GetCellSize(size);
  if (IsOneDimension() && IsSizeVariable()) {
    CRectL area;
    GetCellArea(area);
    if (point.x < area.left || point.x >= area.right || point.y < area.top || point.y >= area.bottom) return false;
    const std::int32_t along = IsFlowRight() ? point.x - bounds.left : point.y - bounds.top;
    std::int32_t first = 0, last = 0;
    if (!WalkVariable(along, along + 1, first, last)) return false;
    index = first;
    return index < fCount;
  }
  auto axis = [](std::int32_t d, std::int32_t margin, std::int32_t gap, std::int32_t cell, std::int32_t n,
                 std::int32_t& at) {
    const std::int32_t step = cell + gap;
    if (n <= 0 || step <= 0 || d < margin - gap || d >= step * n + margin) return false;
    at = std::clamp((d - margin + gap / 2) / step, 0, n - 1);
    return true;
  };
  std::int32_t column = 0, row = 0;
  if (!axis(point.x - bounds.left, fFrameSize.left, fSpacing.x, size.x, fGrid.x, column)) return false;
  if (!axis(point.y - bounds.top, fFrameSize.top, fSpacing.y, size.y, fGrid.y, row)) return false;
  index = GetCellIndex(CPointL{column, row});
  return index >= 0 && index < fCount;
}

void CCellSheet::GetScrollSteps(CPointL& line, CPointL& page) const {
  line = CPointL{16, 16};
  if (IsLayoutValid()) {
    CPointL size;
    GetCellSize(size);
    if (!IsOneDimension()) {
      line = size;
    } else if (IsFlowRight()) {
      line.x = size.x;
    } else {
      line.y = size.y;
    }
    line = CPointL{std::max(line.x, 1), std::max(line.y, 1)};
  }
  const CRectL frame = GetFrame();
  page =
      CPointL{std::max(frame.right - frame.left - line.x, line.x), std::max(frame.bottom - frame.top - line.y, line.y)};
}

void CCellSheet::ClampScrollPosition(CPointL& position) const {
  const CPointL now = GetScrollPosition();
  const CPointL range = GetScrollRange();
  position.x = std::clamp(position.x, 0, std::max(range.x, 0));
  position.y = std::clamp(position.y, 0, std::max(range.y, 0));
  // A single row or column never scrolls across its flow.
  if (IsOneDimension()) {
    if (IsFlowRight())
      position.y = now.y;
    else
      position.x = now.x;
  }
}

// ------------------------------------------------------------ drawing

void CCellSheet::DrawContents(const CViewRegion& region) {
  CRegion update(region.GetRegion());
  CRectL range;
  if (GetCellRange(update.GetBounds(), range)) {
    CRegion margins, accents;
    for (std::int32_t row = range.top; row <= range.bottom; ++row) {
      for (std::int32_t column = range.left; column <= range.right; ++column) {
        const std::int32_t index = GetCellIndex(CPointL{column, row});
        if (index >= fCount) continue;
        CRectL cellRect;
        GetCellRect(cellRect, CPointL{column, row});
        const CRectL frameRect = Grown(cellRect, fSpacing);
        if (CCellSheetItem* item = GetItem(index))
          item->Draw(index, cellRect, frameRect, update, margins, accents);
        else
          DrawCell(index, cellRect, frameRect, update, margins, accents);
      }
    }
    CRegion part;
    if (CRegion::Intersect(accents, update, part)) {
      FillCellAccents(part);
      update.SubtractInto(update, part);
    }
    if (CRegion::Intersect(margins, update, part)) {
      FillCellMargins(part);
      update.SubtractInto(update, part);
    }
  }
  if (update.IsNotEmpty()) DrawBackgroundRegion(update);
}

void CCellSheet::DrawCell(std::int32_t, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                          CRegion& margins, CRegion&) {
  CFillTool fill;
  GetBackground(fill, nullptr);
  if (CSystemPort* port = GetPort()) port->FillRect(cellRect, fill);
  margins.UnionWith(CRegion(frameRect));
  update.SubtractInto(update, CRegion(cellRect));
}

void CCellSheet::DrawCellBackground(std::int32_t, CRegion&, const CRectL& rect) {
  CFillTool fill;
  GetBackground(fill, nullptr);
  if (CSystemPort* port = GetPort()) port->FillRect(rect, fill);
}

void CCellSheet::FillCellMargins(const CRegion& region) {
  if (CSystemPort* port = GetPort()) port->FillRegion(region, CFillTool(CColor(0, 0, 0), 0));
}

void CCellSheet::FillCellAccents(const CRegion& region) {
  if (CSystemPort* port = GetPort()) port->FillRegion(region, CFillTool(CColor(255, 0, 0), 0));
}

void CCellSheet::DrawBackgroundRegion(const CRegion& region) {
  CFillTool fill;
  GetBackground(fill, nullptr);
  if (CSystemPort* port = GetPort()) port->FillRegion(region, fill);
}

void CCellSheet::DrawBand(const CRectL& rect, CRegion&) {
  CSystemPort* port = GetPort();
  if (!port || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const CFillTool black(CColor(0, 0, 0), 0);
  port->FillRect(CRectL(rect.left, rect.top, rect.right, rect.top + 1), black);
  port->FillRect(CRectL(rect.left, rect.bottom - 1, rect.right, rect.bottom), black);
  port->FillRect(CRectL(rect.left, rect.top, rect.left + 1, rect.bottom), black);
  port->FillRect(CRectL(rect.right - 1, rect.top, rect.right, rect.bottom), black);
}

void CCellSheet::RedrawCell(std::int32_t index, bool now) {
  if (index < 0 || index >= fCount || !IsVisible()) return;
  CPointL position;
  GetCellPosition(position, index);
  CRectL frame;
  GetCellFrame(frame, position);
  CRegion visible, area;
  GetVisibleRegion(visible);
  if (!CRegion::Intersect(visible, CRegion(frame), area)) return;
  if (now)
    DrawSelfRegionNow(area);
  else
    RefreshUncoveredRegion(area);
}

void CCellSheet::ScrollToCell(std::int32_t index, bool reveal) {
  if (index < 0 || index >= fCount) return;
  CPointL position;
  GetCellPosition(position, index);
  CRectL frame;
  GetCellFrame(frame, position);
  if (reveal)
    ScrollIntoView(frame, true, true, false);
  else
    ScrollToCenter(frame, true, false);
}

// ------------------------------------------------------------ selection

bool CCellSheet::HasSelection() const {
  for (std::int32_t i = 0; i < fCount; ++i)
    if (CCellSheetItem* item = GetItem(i); item && item->IsSelected()) return true;
  return false;
}

bool CCellSheet::GetSelectionRange(std::int32_t& first, std::int32_t& last, std::int32_t& number) const {
  first = last = number = 0;
  for (std::int32_t i = 0; i < fCount; ++i) {
    CCellSheetItem* item = GetItem(i);
    if (!item || !item->IsSelected()) continue;
    if (number++ == 0) first = i;
    last = i;
  }
  return number > 0;
}

bool CCellSheet::GetSelection(CCellSelection& bytes) const {
  bytes.assign(static_cast<std::size_t>(fCount), 0);
  bool any = false;
  for (std::int32_t i = 0; i < fCount; ++i)
    if (CCellSheetItem* item = GetItem(i); item && item->IsSelected())
      bytes[static_cast<std::size_t>(i)] = 1, any = true;
  return any;
}

bool CCellSheet::SetSelection(const CCellSelection& bytes, std::uint32_t code, bool now) {
  bool changed = false;
  CRegion dirty;
  CRegion visible;
  GetVisibleRegion(visible);
  for (std::int32_t i = 0; i < fCount; ++i) {
    CCellSheetItem* item = GetItem(i);
    if (!item) continue;
    const bool wanted = static_cast<std::size_t>(i) < bytes.size() && bytes[static_cast<std::size_t>(i)] != 0;
    if (item->IsSelected() == wanted) continue;
    item->SetSelected(wanted);
    changed = true;
    CPointL position;
    GetCellPosition(position, i);
    CRectL frame;
    GetCellFrame(frame, position);
    CRegion clip;
    if (CRegion::Intersect(visible, CRegion(frame), clip)) dirty.UnionWith(clip);
  }
  if (dirty.IsNotEmpty()) {
    if (now)
      DrawSelfRegionNow(dirty);
    else
      RefreshUncoveredRegion(dirty);
  }
  if (changed) SelectionChanged(code, now);
  return changed;
}

void CCellSheet::SelectionChanged(std::uint32_t code, bool) {
  if (code == 0 || GetID() == CObjID()) return;
  SendValueToSuper(CValueMessage(this, GetID(), code));
}

bool CCellSheet::SelectNone(std::uint32_t code, bool now) {
  fAnchor = -1;
  return SetSelection(CCellSelection(static_cast<std::size_t>(fCount), 0), code, now);
}

bool CCellSheet::SelectAll(std::uint32_t code, bool now) {
  fAnchor = fCount - 1;
  return SetSelection(CCellSelection(static_cast<std::size_t>(fCount), 1), code, now);
}

bool CCellSheet::SelectCell(std::int32_t index, bool extend, bool toggle, std::uint32_t code, bool now) {
  if (index < 0 || index >= fCount) return false;
  CCellSelection wanted;
  const bool any = GetSelection(wanted);
  auto only = [&] {
    wanted.assign(static_cast<std::size_t>(fCount), 0);
    wanted[static_cast<std::size_t>(index)] = 1;
  };
  const auto at = static_cast<std::size_t>(index);
  if (extend && !any) {
    only();
    fAnchor = index;
  } else if (extend && toggle) {
    if (fAnchor >= 0 && fAnchor < fCount) {
      for (std::int32_t i = std::min(fAnchor, index); i <= std::max(fAnchor, index); ++i)
        wanted[static_cast<std::size_t>(i)] = 1;
      fAnchor = index;
    } else {
      wanted[at] = wanted[at] ? 0 : 1;
      fAnchor = wanted[at] ? index : -1;
    }
  } else if (extend) {
    std::int32_t first = 0, last = 0, number = 0;
    GetSelectionRange(first, last, number);
    const std::int32_t from = index < first ? index : first, to = index < first ? last : index;
    wanted.assign(static_cast<std::size_t>(fCount), 0);
    for (std::int32_t i = from; i <= to; ++i) wanted[static_cast<std::size_t>(i)] = 1;
    fAnchor = index;
  } else if (toggle) {
    wanted[at] = wanted[at] ? 0 : 1;
    fAnchor = wanted[at] ? index : -1;
  } else {
    only();
    fAnchor = index;
  }
  return SetSelection(wanted, code, now);
}

bool CCellSheet::RangeForMove(std::int32_t& first, std::int32_t& last, bool& extend, bool forward) {
  if (fCount < 1) return false;
  std::int32_t number = 0;
  if (!GetSelectionRange(first, last, number)) {
    forward ? SelectFirst() : SelectLast();
    return false;
  }
  extend = extend && HasOption(kCellSheet_MultiSelect);
  return true;
}

void CCellSheet::MoveSelection(std::int32_t moved, bool extend, bool changed) {
  if (changed) {
    if (extend) {
      SelectCell(moved, true, false, kUserChange, false);
    } else {
      CCellSelection only(static_cast<std::size_t>(fCount), 0);
      only[static_cast<std::size_t>(moved)] = 1;
      SetSelection(only, kUserChange, false);
    }
  }
  ScrollToCell(moved, false);
}

// Each move: the end moved, or both ends on it without extend.
void CCellSheet::SelectNext(bool extend) {
  std::int32_t first = 0, last = 0;
  if (!RangeForMove(first, last, extend, true)) return;
  const bool moves = last < fCount - 1;
  MoveSelection(moves ? last + 1 : last, extend, moves || (!extend && first != last));
}

void CCellSheet::SelectPrevious(bool extend) {
  std::int32_t first = 0, last = 0;
  if (!RangeForMove(first, last, extend, false)) return;
  const bool moves = first > 0;
  MoveSelection(moves ? first - 1 : first, extend, moves || (!extend && first != last));
}

void CCellSheet::SelectBelow(bool extend) {
  std::int32_t first = 0, last = 0;
  if (!RangeForMove(first, last, extend, true)) return;
  const std::int32_t below = last + std::max(fGrid.x, 1);
  const bool moves = below < fCount;
  MoveSelection(moves ? below : last, extend, moves || (!extend && first != last));
}

void CCellSheet::SelectAbove(bool extend) {
  std::int32_t first = 0, last = 0;
  if (!RangeForMove(first, last, extend, false)) return;
  const std::int32_t above = first - std::max(fGrid.x, 1);
  const bool moves = above >= 0;
  MoveSelection(moves ? above : first, extend, moves || (!extend && first != last));
}

void CCellSheet::SelectFirst() {
  if (fCount < 1) return;
  CCellSelection only(static_cast<std::size_t>(fCount), 0);
  only[0] = 1;
  SetSelection(only, kUserChange, false);
  ScrollToCell(0, false);
}

void CCellSheet::SelectLast() {
  if (fCount < 1) return;
  CCellSelection only(static_cast<std::size_t>(fCount), 0);
  only.back() = 1;
  SetSelection(only, kUserChange, false);
  ScrollToCell(fCount - 1, false);
}

// ------------------------------------------------------------ hover, menus, cursors

void CCellSheet::SetHotCell(std::int32_t index, std::int32_t part, bool now) {
  if (index == fHotCell && part == fHotPart) return;
  const std::int32_t old = fHotCell;
  fHotCell = index;
  fHotPart = part;
  if (old >= 0 && old != index) RedrawCell(old, now);
  if (index >= 0) RedrawCell(index, now);
}

bool CCellSheet::HitCellPart(std::int32_t, std::int32_t, std::int32_t, std::int32_t& part) {
  part = 0;
  return true;
}

void CCellSheet::TrackHover(const CPointL& point) {
  std::int32_t index = -1, part = 0;
  if (IsLive() && HitCell(point, index)) {
    CPointL position;
    GetCellPosition(position, index);
    CRectL rect;
    GetCellRect(rect, position);
    CCellSheetItem* item = GetItem(index);
    const std::int32_t dx = point.x - rect.left, dy = point.y - rect.top;
    const bool tracks = item ? item->HitPart(index, dx, dy, part) : HitCellPart(index, dx, dy, part);
    if (!tracks) index = -1, part = 0;
  } else {
    index = -1;
  }
  SetHotCell(index, part, true);
}

CMenu* CCellSheet::GetCellContextMenu(std::int32_t, std::int32_t, std::int32_t, bool&) { return fContextMenu; }

void CCellSheet::PopUpCellMenu(const CInputSample& event, CMenu* menu, std::int32_t index) {
  if (!menu) return;
  CInputSample where(event);
  LocalToPort(where.position);
  where.position.x += 4;
  fTrackedCell = index;
  if (index >= 0) RedrawCell(index, true);
  // The cell is untracked however the pop-up ends.
  struct Untrack {
    CCellSheet& sheet;
    std::int32_t index;
    ~Untrack() {
      sheet.fTrackedCell = -1;
      if (index >= 0) sheet.RedrawCell(index, true);
    }
  } untrack{*this, index};
  menu->Popup(this, where, 0.0, 0.0);
}

CSystemCursor* CCellSheet::AdjustBackgroundCursor(const CPointL&) { return &GetArrowCursor(); }

CSystemCursor* CCellSheet::AdjustCellCursor(const CPointL&, std::int32_t, std::int32_t, std::int32_t) {
  return &GetArrowCursor();
}

void CCellSheet::AdjustCursor(const CInputState& state) {
  std::int32_t index = -1;
  CSystemCursor* cursor = nullptr;
  if (HitCell(state.position, index)) {
    CPointL position;
    GetCellPosition(position, index);
    CRectL rect;
    GetCellRect(rect, position);
    const std::int32_t dx = state.position.x - rect.left, dy = state.position.y - rect.top;
    CCellSheetItem* item = GetItem(index);
    cursor = item ? item->AdjustCursor(state.position, index, dx, dy) : AdjustCellCursor(state.position, index, dx, dy);
  } else {
    cursor = AdjustBackgroundCursor(state.position);
  }
  if (cursor) cursor->Set();
}

void CCellSheet::MouseEnter(const CPointL& point) { TrackHover(point); }

void CCellSheet::MouseOver(const CInputState& state) {
  CSheet::MouseOver(state);
  TrackHover(state.position);
}

void CCellSheet::MouseLeave() { SetHotCell(-1, 0, true); }

// ------------------------------------------------------------ presses

void CCellSheet::PressPrimary(const CInputSample& sample) {
  if (!IsLive()) {
    fLastClicked = -1;
    return;
  }
  std::int32_t index = -1;
  if (!HitCell(sample.position, index)) {
    fLastClicked = -1;
    OnBackgroundMouseDown(sample);
    return;
  }
  if (index != fLastClicked) fLastClicked = index;
  CPointL position;
  GetCellPosition(position, index);
  CRectL rect;
  GetCellRect(rect, position);
  const std::int32_t dx = sample.position.x - rect.left, dy = sample.position.y - rect.top;
  if (CCellSheetItem* item = GetItem(index))
    item->OnMouseDown(sample, index, dx, dy);
  else
    OnCellMouseDown(sample, index, dx, dy);
}

void CCellSheet::OnCellMouseDown(const CInputSample& event, std::int32_t index, std::int32_t, std::int32_t) {
  const bool multi = HasOption(kCellSheet_MultiSelect);
  const bool extend = multi && event.modifiers.Has(CKeyModifiers::kShift);
  const bool toggle = multi && !HasOption(kCellSheet_ContiguousSelect) && event.modifiers.Has(CKeyModifiers::kControl);
  SelectCell(index, extend, toggle, kUserChange, false);
}

void CCellSheet::OnBackgroundMouseDown(const CInputSample&) {
  if (HasOption(kCellSheet_DeselectOutside)) SelectNone(kUserChange, true);
}

bool CCellSheet::MultiClickPrimary(const CInputSample& sample, std::uint32_t count) {
  std::int32_t index = -1;
  if (!IsLive() || !HitCell(sample.position, index)) {
    fLastClicked = -1;
    return false;
  }
  if (index != fLastClicked) {
    RestartClickCount();
    fLastClicked = index;
    return false;
  }
  CPointL position;
  GetCellPosition(position, index);
  CRectL rect;
  GetCellRect(rect, position);
  const std::int32_t dx = sample.position.x - rect.left, dy = sample.position.y - rect.top;
  CCellSheetItem* item = GetItem(index);
  return item ? item->OnMultiClick(sample, count, index, dx, dy) : OnCellMultiClick(sample, count, index, dx, dy);
}

void CCellSheet::PressContext(const CInputSample& sample) {
  fLastClicked = -1;
  if (!IsLive()) return;
  std::int32_t index = -1;
  if (!HitCell(sample.position, index)) return OnBackgroundSecondaryMouseDown(sample);
  CPointL position;
  GetCellPosition(position, index);
  CRectL rect;
  GetCellRect(rect, position);
  const std::int32_t dx = sample.position.x - rect.left, dy = sample.position.y - rect.top;
  if (CCellSheetItem* item = GetItem(index))
    item->OnSecondaryMouseDown(sample, index, dx, dy);
  else
    OnCellSecondaryMouseDown(sample, index, dx, dy);
}

void CCellSheet::OnCellSecondaryMouseDown(const CInputSample& event, std::int32_t index, std::int32_t dx,
                                          std::int32_t dy) {
  bool selectFirst = false;
  CCellSheetItem* item = GetItem(index);
  CMenu* menu =
      item ? item->GetContextMenu(index, dx, dy, selectFirst) : GetCellContextMenu(index, dx, dy, selectFirst);
  if (!menu) {
    if (item)
      item->OnMouseDown(event, index, dx, dy);
    else
      OnCellMouseDown(event, index, dx, dy);
    return;
  }
  if (selectFirst) SelectCell(index, false, false, kUserChange, true);
  PopUpCellMenu(event, menu, index);
}

void CCellSheet::OnBackgroundSecondaryMouseDown(const CInputSample& event) {
  if (CMenu* menu = GetBackgroundMenu())
    PopUpCellMenu(event, menu, -1);
  else
    OnBackgroundMouseDown(event);
}

// ------------------------------------------------------------ messages and keys

bool CCellSheet::HandleMenu(const CMenuMessage& message) {
  if (CCellSheetItem* item = TrackedItem(); item && item->HandleMenu(message)) return true;
  return CSheet::HandleMenu(message);
}

bool CCellSheet::HandleCommand(const CCommandMessage& message) {
  if (CCellSheetItem* item = TrackedItem(); item && item->HandleCommand(message)) return true;
  return CSheet::HandleCommand(message);
}

bool CCellSheet::HandleValue(const CValueMessage& message) {
  if (CCellSheetItem* item = TrackedItem(); item && item->HandleValue(message)) return true;
  return CSheet::HandleValue(message);
}

bool CCellSheet::HandleCellKey(const CKeyboardMessage& message) {
  if (IsEditing()) return false;
  const CKeyModifiers modifiers = message.GetModifiers();
  const bool shift = modifiers.Has(CKeyModifiers::kShift);
  const bool blocked = modifiers.Has(CKeyModifiers::kCommand | CKeyModifiers::kOption | CKeyModifiers::kControl);
  if (!blocked) {
    if (message.IsKeyDown(kKeyRight)) return SelectNext(shift), true;
    if (message.IsKeyDown(kKeyLeft)) return SelectPrevious(shift), true;
    if (message.IsKeyDown(kKeyDown)) return SelectBelow(shift), true;
    if (message.IsKeyDown(kKeyUp)) return SelectAbove(shift), true;
    if (!shift && message.IsKeyDown(kKeyHome)) return SelectFirst(), true;
    if (!shift && message.IsKeyDown(kKeyEnd)) return SelectLast(), true;
  }
  return HandleEditKey(message);
}

bool CCellSheet::HandleKey(const CKeyboardMessage& message) {
  if (IsVisible() && IsViewActive() && IsEnabled()) {
    if (CCellSheetItem* item = TrackedItem(); item && item->HandleKeyboard(message)) return true;
    if (HandleCellKey(message)) return true;
  }
  return CSheet::HandleKey(message);
}

// ------------------------------------------------------------ band selector

CCellBandSelector::CCellBandSelector(CView* view, std::uint32_t options, CCellSheet* sheet)
    : CTracker(view, options), fSheet(sheet) {}

CCellBandSelector::CCellBandSelector(std::uint32_t options, CContext* context, CCellSheet* sheet)
    : CTracker(options, context), fSheet(sheet) {}

CRectL CCellBandSelector::Spanning(const CPointL& a, const CPointL& b) {
  return CRectL(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
}

void CCellBandSelector::AddBandCells(const CRectL& rect, CCellSelection& bytes) {
  CRectL range;
  if (!fSheet || !fSheet->GetCellRange(rect, range)) return;
  for (std::int32_t row = range.top; row <= range.bottom; ++row)
    for (std::int32_t column = range.left; column <= range.right; ++column) {
      const std::int32_t index = fSheet->GetCellIndex(CPointL{column, row});
      if (index >= 0 && static_cast<std::size_t>(index) < bytes.size()) bytes[static_cast<std::size_t>(index)] = 1;
    }
}

void CCellBandSelector::Repaint(const CRectL& area) {
  if (!fSheet || !fSheet->IsVisible() || area.right <= area.left || area.bottom <= area.top) return;
  CRegion visible, dirty;
  fSheet->GetVisibleRegion(visible);
  if (CRegion::Intersect(visible, CRegion(area), dirty)) fSheet->DrawSelfRegionNow(dirty);
}

bool CCellBandSelector::OnBegin() {
  if (!fSheet) return false;
  fSheet->GetSelection(fStartSelection);
  const CKeyModifiers modifiers = fStart.modifiers;
  if (modifiers.Has(CKeyModifiers::kShift | CKeyModifiers::kControl))
    fBaseSelection = fStartSelection;
  else
    fBaseSelection.assign(fStartSelection.size(), 0);
  fBand = Spanning(fStart.position, fStart.position);
  fCurrentSelection = fBaseSelection;
  AddBandCells(fBand, fCurrentSelection);
  fSheet->SelectionChanged(6, true);
  fSheet->SetSelection(fCurrentSelection, 7, true);
  return true;
}

bool CCellBandSelector::OnContinue(bool, bool) {
  if (!fSheet) return false;
  const CRectL band = Spanning(fStart.position, fCurrent.position);
  if (band != fBand) {
    const CRectL old = fBand;
    fBand = band;
    Repaint(CRectL(std::min(old.left, band.left), std::min(old.top, band.top), std::max(old.right, band.right),
                   std::max(old.bottom, band.bottom)));
  }
  fCurrentSelection = fBaseSelection;
  AddBandCells(fBand, fCurrentSelection);
  fSheet->SetSelection(fCurrentSelection, 7, true);
  return true;
}

void CCellBandSelector::OnFinish(bool) {
  if (!fSheet) return;
  const CRectL old = fBand;
  fBand = CRectL(0, 0, 0, 0);
  Repaint(old);
  fSheet->SelectionChanged(8, false);
  if (fCurrentSelection != fStartSelection) fSheet->SelectionChanged(2, false);
}

void CCellBandSelector::DrawContents(const CViewRegion& region) {
  if (!fSheet) return;
  fSheet->DrawContents(region);
  CRegion rest(region.GetRegion());
  DrawBandClipped(rest, fBand);
}

void CCellBandSelector::DrawBandClipped(CRegion& region, const CRectL& rect) {
  const CRectL box = region.GetBounds();
  const CRectL limit(box.left - 32, box.top - 32, box.right + 32, box.bottom + 32);
  const CRectL clamped(std::max(rect.left, limit.left), std::max(rect.top, limit.top),
                       std::min(rect.right, limit.right), std::min(rect.bottom, limit.bottom));
  if (clamped.right > clamped.left && clamped.bottom > clamped.top) DrawBandFrame(clamped, region);
}

void CCellBandSelector::DrawBandFrame(const CRectL& rect, CRegion& region) {
  if (fSheet) fSheet->DrawBand(rect, region);
}

}  // namespace Tarvo
