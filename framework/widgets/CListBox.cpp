#include "framework/widgets/CListBox.h"

#include <algorithm>
#include <cmath>

#include "framework/controls/CButtonControls.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kListBindingDefault = kBind_LimitTopLeft | kBind_YScrollable | kBind_YSizeable;

std::uint32_t ListOptionsOf(const CLayoutItem& item) {
  std::uint32_t options = static_cast<std::uint32_t>(item.GetInt("list_options", kListBox_NoOptions));
  struct Key {
    const char* name;
    std::uint32_t bit;
  };
  for (const Key& key :
       {Key{"list_multi_select", kListBox_MultiSelect}, Key{"list_contiguous_select", kListBox_ContiguousSelect},
        Key{"list_track_select", kListBox_TrackSelect}, Key{"list_track_range", kListBox_TrackRange},
        Key{"list_deselect_outside", kListBox_DeselectOutside}}) {
    if (item.Has(key.name)) options = item.GetBool(key.name, false) ? options | key.bit : options & ~key.bit;
  }
  return options;
}

CString ListText(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

// ------------------------------------------------------------ CListBoxItem

CListBoxItem::CListBoxItem(CListBox* owner, std::uint32_t flags, std::uint32_t value)
    : CCellSheetItem(owner), fOwner(owner), fFlags(flags & kSeparator ? flags | kDisabled : flags), fValue(value) {}

CListBoxItem::CListBoxItem(CListBox* owner, const CString& text, std::uint32_t flags, std::int32_t indent,
                           std::uint32_t value)
    : CCellSheetItem(owner),
      fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(ListText(text)),
      fIndent(indent),
      fValue(value) {}

CListBoxItem::CListBoxItem(CListBox* owner, const CString& text, const CStateImage& icon, std::uint32_t flags,
                           std::int32_t indent, std::int32_t iconWidth, std::uint32_t value)
    : CCellSheetItem(owner),
      fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(ListText(text)),
      fIcon(std::make_unique<CStateImage>(icon)),
      fIndent(indent),
      fIconWidth(iconWidth <= 0 ? icon.GetFirstImage().GetWidth() : iconWidth),
      fValue(value) {}

CListBoxItem::~CListBoxItem() = default;

void CListBoxItem::Changed(bool redraw) {
  InvalidateSize();
  if (fOwner) {
    fOwner->InvalidateItemWidth();
    fOwner->UpdateCellWidth();
  }
  Redraw(redraw);
}

void CListBoxItem::SetText(const CString& text, bool redraw) {
  fText = ListText(text);
  Changed(redraw);
}

void CListBoxItem::SetIcon(const CStateImage& icon, bool redraw) {
  fIcon = std::make_unique<CStateImage>(icon);
  Changed(redraw);
}

void CListBoxItem::SetIconWidth(std::int32_t width, bool redraw) {
  fIconWidth = width;
  Changed(redraw);
}

void CListBoxItem::SetIndent(std::int32_t pixels, bool redraw) {
  fIndent = pixels;
  Changed(redraw);
}

void CListBoxItem::RemoveIcon(bool redraw) {
  fIcon.reset();
  Changed(redraw);
}

void CListBoxItem::CalcSize(CPointL& size, const CPointL&) {
  const std::int32_t height = fOwner ? fOwner->GetItemHeight() : 0;
  if (IsSeparator()) {
    size = CPointL{0, height};
    return;
  }
  std::int32_t width = fIndent;
  if (fIcon) width += fIconWidth + 2;
  if (fText.IsNotEmpty()) width += 2 + MeasureTextWidth(fOwner ? fOwner->GetListFont() : nullptr, fText);
  size = CPointL{width + 2, height};
}

void CListBoxItem::Draw(std::int32_t, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                        CRegion& margins, CRegion&) {
  CSystemPort* port = fOwner ? fOwner->GetPort() : nullptr;
  if (!port) return;
  CDrawTools& tools = *GetDrawTools(true);
  const bool enabled = fOwner->IsEnabled() && !IsDisabled() && !IsSeparator();
  const bool activated = fOwner->IsViewActive();
  const bool hilited = enabled && activated && IsSelected();
  const std::int32_t middle = (cellRect.top + cellRect.bottom) / 2;
  if (hilited) {
    port->FillRect(cellRect, *tools.GetSelectionFill());
  } else {
    CFillTool background;
    fOwner->GetBackground(background, nullptr);
    port->FillRect(cellRect, background);
  }
  if (IsSeparator()) {
    port->FillRect(CRectL(cellRect.left, middle, cellRect.right, middle + 1), *tools.GetDerivedShadowFill());
  } else {
    std::int32_t x = cellRect.left + fIndent;
    if (fIcon) {
      const CPicture picture = fIcon->GetImage(enabled, activated, hilited, false);
      port->DrawPicture(picture, CPointL{x + 2, middle}, 0.0, 0.5, [](double v) { return std::floor(v); });
      x += 2 + fIconWidth;
    }
    if (fText.IsNotEmpty()) {
      const CFont* owned = fOwner->GetListFont();
      CFont font(owned ? *owned : CFont());
      if (hilited) font.SetTextColor(*tools.GetSelectionTextColor());
      const std::uint32_t style = enabled && activated ? 0u : std::uint32_t{kText_Disabled};
      port->DrawTextAt(fText, CPointL{x + 2, middle}, font, kAlign_Left, 2, style);
    }
  }
  margins.UnionWith(CRegion(frameRect));
  update.SubtractInto(update, CRegion(cellRect));
}

// ------------------------------------------------------------ CListBox

std::uint32_t CListBox::CellOptionsOf(std::uint32_t listOptions) {
  std::uint32_t cell = kCellSheet_OneDimension;
  if (listOptions & kListBox_MultiSelect) cell |= kCellSheet_MultiSelect;
  if (listOptions & kListBox_ContiguousSelect) cell |= kCellSheet_ContiguousSelect;
  if (listOptions & kListBox_TrackSelect) cell |= kCellSheet_TrackSelect;
  if (listOptions & kListBox_TrackRange) cell |= kCellSheet_TrackRange;
  if (listOptions & kListBox_DeselectOutside) cell |= kCellSheet_DeselectOutside;
  return cell;
}

CListBox::CListBox(CView* super, const CLayoutItem& item)
    : CCellSheet(super, GetLayoutInterior(item, super),
                 ReadViewOptions(item, kView_ContextClick, kView_InvalidOnActivate, kView_DrawParts),
                 ReadViewBinding(item, kListBindingDefault, 0, 0), ReadViewID(item, CObjID()),
                 CellOptionsOf(ListOptionsOf(item)), CRectL(0, 0, 0, 0), CPointL{0, 0}, CPointL{0, 0}, 0),
      fFont(ReadControlFont(item)) {
  UpdateCellSize();
}

CListBox::CListBox(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
                   std::uint32_t listOptions, const CFont* font, const CRectL& insets, const CPointL& cellSize,
                   const CPointL& spacing, std::int32_t count)
    : CCellSheet(super, frame, viewOptions, binding, id, CellOptionsOf(listOptions), insets, cellSize, spacing, count),
      fFont(font ? font : GetStandardFont(2)) {
  UpdateCellSize();
}

CListBox::~CListBox() = default;

void CListBox::Initialize() {
  if (fItems.empty()) {
    CCellSheet::Initialize();
    return;
  }
  CSheet::Initialize();
  ItemsChanged(false);
}

void CListBox::UpdateCellSize() {
  CPointL size;
  GetCellSize(size);
  CPointL wanted = size;
  if (wanted.x <= 0) wanted.x = GetItemWidth();
  if (wanted.y <= 0) wanted.y = GetItemHeight();
  if (wanted.x != size.x || wanted.y != size.y) SetCellSize(wanted, false, false);
}

CListBoxItem* CListBox::GetItemAt(std::uint32_t index) const {
  return index < fItems.size() ? static_cast<CListBoxItem*>(fItems[index]) : nullptr;
}

CListBoxItem* CListBox::GetItemAtPosition(std::uint32_t position) const {
  return position == 0 ? nullptr : GetItemAt(position - 1);
}

std::uint32_t CListBox::GetItemIndex(const CListBoxItem* item) const {
  const std::uint32_t position = GetItemPosition(item);
  return position ? position - 1 : 0;
}

std::uint32_t CListBox::GetItemPosition(const CListBoxItem* item) const {
  for (std::size_t i = 0; item && i < fItems.size(); ++i)
    if (fItems[i] == item) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

std::uint32_t CListBox::GetValue() const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i]->IsSelected()) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

void CListBox::SetValue(std::uint32_t position, bool notify) {
  const std::uint32_t code = notify ? 2 : 0;
  if (position >= 1 && position <= CountItems())
    SelectCell(static_cast<std::int32_t>(position - 1), false, false, code, false);
  else
    SelectNone(code, false);
}

void CListBox::AppendItem(CListBoxItem* item, bool update, bool redraw) {
  InsertItem(item, CountItems() + 1, update, redraw);
}

void CListBox::PrependItem(CListBoxItem* item, bool update, bool redraw) { InsertItem(item, 1, update, redraw); }

void CListBox::InsertItem(CListBoxItem* item, std::uint32_t position, bool update, bool redraw) {
  if (!item) return;
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, CountItems() + 1);
  fItems.insert(fItems.begin() + (at - 1), item);
  if (update) ItemsChanged(redraw);
}

void CListBox::RemoveItem(std::uint32_t position, bool update, bool redraw) {
  if (fItems.empty()) return;
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, CountItems());
  CCellSheetItem* item = fItems[at - 1];
  fItems.erase(fItems.begin() + (at - 1));
  OnItemDeleted(item);
  delete item;
  if (update) ItemsChanged(redraw);
}

void CListBox::RemoveAllItems(bool update, bool redraw) {
  RemoveAllCells(false);
  if (update) ItemsChanged(redraw);
}

void CListBox::ItemsChanged(bool redraw) {
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  SetCellCount(static_cast<std::int32_t>(CountItems()), 0, false, false);
  InvalidateItemWidth();
  UpdateCellWidth();
  if (!IsVisible()) return;
  redraw ? DrawSelfNow() : Refresh();
}

std::int32_t CListBox::CreateItems() {
  std::vector<CCellSheetItem*> items;
  FillItems(items);
  SetItems(std::move(items));
  return static_cast<std::int32_t>(CountItems());
}

void CListBox::UpdateCellWidth() {
  CPointL size;
  GetCellSize(size);
  const std::int32_t width = GetItemWidth();
  if (width != size.x) SetCellSize(CPointL{width, size.y}, false, false);
}

std::int32_t CListBox::ComputeItemWidth() {
  std::int32_t widest = 0;
  for (CCellSheetItem* item : fItems) {
    CPointL size;
    item->GetSize(size);
    widest = std::max(widest, size.x);
  }
  return widest;
}

std::int32_t CListBox::GetItemWidth() {
  if (fItemWidth < 0) fItemWidth = ComputeItemWidth();
  return fItemWidth;
}

std::int32_t CListBox::GetItemHeight() const { return MeasureLineHeight(fFont) + 2; }

bool CListBox::HitCellPart(std::int32_t, std::int32_t, std::int32_t, std::int32_t& part) {
  part = 0;
  return false;
}

void CListBox::AppendText(const CString& text, bool update, bool redraw) {
  InsertText(text, CountItems() + 1, update, redraw);
}

void CListBox::PrependText(const CString& text, bool update, bool redraw) { InsertText(text, 1, update, redraw); }

void CListBox::InsertText(const CString& text, std::uint32_t position, bool update, bool redraw) {
  InsertItem(new CListBoxItem(this, text, 0, 0, 0), position, update, redraw);
}

}  // namespace Tarvo
