/*
 * Wraps a native drop-down list whose entries mirror a vector of owned items. Positions count from
 * 1 and 0 means no choice, while the vector and the native list count from 0, hence the many "- 1"
 * conversions. Inserting, removing and updating change both lists, and NativeCreated refills the
 * native one from the vector. User choices come in through HandleCommandNotification, which steers
 * the selection off unselectable entries, stores the result in fValue and reports it through
 * ValueChanged. SetValue changes the choice without reporting it.
 */
#include "framework/controls/CRadioPopup.h"

#include <algorithm>
#include <cmath>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFont.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CWindowKinds.h"
#include "platform/WinError.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kPopupViewOptions = kView_Target | kView_Bullseye | kView_TabStop;
constexpr std::uint32_t kChangeCommitted = 2;
constexpr std::uint32_t kChangeTracking = 7;

// Only one native list is open at a time, so one interaction's record
// serves every popup.
struct DropRecord {
  // The value when the list opened, the last position reached while moving through it (0 until the
  // first move), and whether it was left by cancelling. CBN_DROPDOWN fills the record afresh.
  std::uint32_t dropValue = 0;
  std::uint32_t tracked = 0;
  bool cancelled = false;
};
DropRecord gDrop;

CDrawTools& DrawTools() { return *GetDrawTools(true); }

// The two named settings override their bits in radio_options, and only when present. If
// radio_options sets both bits and radio_custom_items is false, only the report-all bit remains.
// The final mask drops bits this class does not use.
std::uint32_t RadioOptionsOf(const CLayoutItem& item) {
  std::uint32_t options = static_cast<std::uint32_t>(item.GetInt("radio_options", kRadio_NoOptions));
  if (item.Has("radio_custom_items"))
    options = item.GetBool("radio_custom_items", false) ? options | kRadio_CustomItems : options & ~kRadio_CustomItems;
  if (item.Has("radio_report_all"))
    options = item.GetBool("radio_report_all", false) ? options | kRadio_ReportAll : options & ~kRadio_ReportAll;
  return options & (kRadio_CustomItems | kRadio_ReportAll);
}

CString Localized(const CString& text) {
  // Localize changes the string in place, so it works on a copy and the caller's text stays as it
  // is.
  CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

// ------------------------------------------------------------ CRadioPort

void CRadioPort::GetPortBounds(CRectL& bounds) const {
  SIZE extent{0, 0};
  // A context that cannot answer counts as empty, so the bounds are zero instead of undefined.
  if (!GetViewportExtEx(fDeviceContext, &extent)) extent = SIZE{0, 0};
  bounds = CRectL(0, 0, extent.cx, extent.cy);
}

void CRadioPort::GetPortFrame(CRectL& frame) const {
  CRectL bounds;
  GetPortBounds(bounds);
  POINT origin{0, 0};
  if (!GetWindowOrgEx(fDeviceContext, &origin)) origin = POINT{0, 0};
  frame = CRectL(origin.x, origin.y, origin.x + bounds.right, origin.y + bounds.bottom);
}

// ------------------------------------------------------------ CRadioPopupItem

CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, std::uint32_t flags, std::uint32_t data)
    : fOwner(owner), fFlags(flags & kSeparator ? flags | kDisabled : flags), fData(data) {}

// A separator is also marked disabled in each constructor, so code that looks only at the disabled
// flag treats it as unavailable too. The text is localized once here, and measuring, drawing and
// the native list all use that form.
CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, const CString& text, std::uint32_t flags, std::int32_t indent,
                                 std::uint32_t data)
    : fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(Localized(text)),
      fIndent(indent),
      fData(data) {}

// An image width below 1 means the width of the first image. This is the room reserved before the
// text, so a larger number can line up the texts of items whose images differ in size.
CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, const CString& text, const CStateImage& image, std::uint32_t flags,
                                 std::int32_t indent, std::int32_t imageWidth, std::uint32_t data)
    : fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(Localized(text)),
      fImage(std::make_unique<CStateImage>(image)),
      fIndent(indent),
      fImageWidth(imageWidth < 1 ? image.GetFirstImage().GetWidth() : imageWidth),
      fData(data) {}

CRadioPopupItem::~CRadioPopupItem() = default;

void CRadioPopupItem::Changed(bool redraw) {
  // An item not yet in the popup's list has index 0, and UpdateItem ignores position 0. The
  // setters can therefore be used before the item is inserted.
  if (fOwner) fOwner->UpdateItem(fOwner->GetItemIndex(this), redraw);
}

void CRadioPopupItem::SetText(const CString& text, bool redraw) {
  fText = Localized(text);
  Changed(redraw);
}

void CRadioPopupItem::SetEnabled(bool enabled, bool redraw) {
  fFlags = enabled ? fFlags & ~kDisabled : fFlags | kDisabled;
  Changed(redraw);
}

void CRadioPopupItem::SetImage(const CStateImage& image, bool redraw) {
  // Replaces only the picture; the room reserved for it stays as set until SetImageWidth changes
  // it.
  fImage = std::make_unique<CStateImage>(image);
  Changed(redraw);
}

void CRadioPopupItem::SetImageWidth(std::int32_t pixels, bool redraw) {
  fImageWidth = pixels;
  Changed(redraw);
}

void CRadioPopupItem::SetIndent(std::int32_t pixels, bool redraw) {
  fIndent = pixels;
  Changed(redraw);
}

void CRadioPopupItem::Draw(CRadioPort& port, const CRectL& rect, const DRAWITEMSTRUCT& request) {
  HDC dc = port.GetSystemContext();
  const bool drawEnabled = fOwner && fOwner->IsEnabled() && IsEnabled() && !IsSeparator();
  const bool active = fOwner && fOwner->IsViewActive();
  // Selection and focus are shown only when the popup and the item are enabled and the view is
  // active. Otherwise the text is drawn in the disabled style, even for an enabled item.
  const bool live = drawEnabled && active;
  const bool selected = live && (request.itemState & ODS_SELECTED);
  const bool focus = live && (request.itemState & ODS_FOCUS);
  const bool field = (request.itemState & ODS_COMBOBOXEDIT) != 0;
  // Drawing may change the context's font and colours, and the context belongs to the native list,
  // so its state is put back afterwards.
  const int saved = SaveDC(dc);
  std::int32_t x = rect.left;
  const std::int32_t y = (rect.top + rect.bottom) / 2;
  port.FillRect(rect, selected ? *DrawTools().GetSelectionFill() : *DrawTools().GetWindowFill());
  if (IsSeparator()) {
    port.FillRect(CRectL(rect.left, y, rect.right, y + 1), *DrawTools().GetDerivedShadowFill());
  } else {
    // The closed field shows the chosen item without indent; only the open list shows the levels.
    // With a left edge of 0, an indent of 10 and an image width of 16, the image starts at 12 and
    // the text at 30 in the list, or at 2 and 20 in the field.
    if (!field) x += fIndent;
    if (fImage) {
      x += 2;
      const CPicture picture = fImage->GetImage(drawEnabled, active, selected, false);
      port.DrawPicture(picture, CPointL{x, y}, 0.0, 0.5, [](double v) { return std::floor(v); });
      x += fImageWidth;
    }
    if (fText.IsNotEmpty()) {
      CFont font(fOwner && fOwner->GetFont() ? *fOwner->GetFont() : CFont());
      if (selected) font.SetTextColor(*DrawTools().GetSelectionTextColor());
      x += 2;
      CString shown(fText);
      const std::uint32_t style = live ? 0u : std::uint32_t{kText_Disabled};
      port.TruncateText(shown, font, rect.right - x - 1, kTrim_End, style);
      port.DrawTextAt(shown, CPointL{x, y}, font, kAlign_Left, 2, style);
    }
  }
  RestoreDC(dc, saved);
  if (focus) {
    // Drawn after RestoreDC, so the focus rectangle uses the context as the list supplied it.
    const RECT r = request.rcItem;
    DrawFocusRect(dc, &r);
  }
}

// ------------------------------------------------------------ CRadioPopup

CRadioPopup::CRadioPopup(CView* super, const CLayoutItem& item)
    : CSystemControlPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kPopupViewOptions, 0),
                         ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      fRadioOptions(RadioOptionsOf(item)) {
  CreateControl(ReadViewOptions(item, 0, kPopupViewOptions, 0), item.GetInt("max_items", kDefaultMaxItems),
                ReadControlFont(item));
  if (item.Has("min_dropdown_width")) SetMinimumDropDownWidth(item.GetInt("min_dropdown_width", 0));
}

CRadioPopup::CRadioPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CFont* font)
    : CRadioPopup(super, frame, options, binding, id, kRadio_NoOptions, font, kDefaultMaxItems) {}

CRadioPopup::CRadioPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         std::uint32_t radioOptions, const CFont* font, std::int32_t maxItems)
    : CSystemControlPane(super, frame, options | kPopupViewOptions, binding, id),
      fRadioOptions(radioOptions & (kRadio_CustomItems | kRadio_ReportAll)) {
  CreateControl(options | kPopupViewOptions, maxItems, font);
}

CRadioPopup::~CRadioPopup() {
  // The native list goes before the items because its entries carry raw pointers to them.
  DestroyNativeControl();
  DeleteItems();
}

void CRadioPopup::CreateControl(std::uint32_t, std::int32_t maxItems, const CFont* font) {
  fKeyDownWhileOpen = false;
  // A count below 1 falls back to the default instead of asking for a list with no visible rows.
  fMaxItems = maxItems < 1 ? kDefaultMaxItems : maxItems;
  fControlFont = font ? font : GetStandardFont(2);
  DWORD style = WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST;
  // An owner-drawn list without CBS_HASSTRINGS would store the pointer passed with CB_INSERTSTRING
  // as item data. With it the list copies the text, and the item pointer can be attached
  // separately.
  if (fRadioOptions & kRadio_CustomItems) style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  // The native window comes with the window's own handle (at once when it
  // has one) and takes the items through NativeCreated.
  CreateNativeControl(*this, u"COMBOBOX", style, WS_EX_NOPARENTNOTIFY | WS_EX_CLIENTEDGE, fControlFont);
}

// Brings a new native list up to the present state. Items and value may have been set before it
// existed, so everything is taken from fItems and fValue.
void CRadioPopup::NativeCreated() {
  HWND handle = GetControlHandle();
  // Kind 3 identifies the popup lists among the window's children.
  AttachNative(handle, kWinTag_Popup);
  SendMessageW(handle, CB_SETEXTENDEDUI, FALSE, 0);
  // Index -1 in the message means the closed field, not the rows of the list. A frame 26 pixels
  // high gives a field height of 20; a result of 0 or less is not sent.
  const std::int32_t height = GetFrame().bottom - GetFrame().top - 6;
  if (height > 0) SendMessageW(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
  SendMessageW(handle, CB_SETMINVISIBLE, static_cast<WPARAM>(fMaxItems), 0);
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    const std::u16string text = fItems[i]->GetText().ToU16String();
    // Index -1 appends without sorting. As the list starts empty, entry i stands for fItems[i],
    // which the next message relies on.
    const LRESULT at =
        SendMessageW(handle, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at == CB_ERR || at == CB_ERRSPACE) throw CSystemError(ERROR_OUTOFMEMORY);
    SendMessageW(handle, CB_SETITEMDATA, i, reinterpret_cast<LPARAM>(fItems[i].get()));
  }
  // A value of 0 becomes -1, which clears the native selection.
  SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(fValue) - 1, 0);
}

void CRadioPopup::DeleteItems() { fItems.clear(); }

void CRadioPopup::Dispose() {
  // Same order as in the destructor: the list holding the item pointers goes first, then the
  // items, and the base class last.
  DestroyNativeControl();
  DeleteItems();
  CSystemControlPane::Dispose();
}

// ------------------------------------------------------------ items and value

void CRadioPopup::SetValue(std::uint32_t position, bool redraw) {
  // A position past the end picks the last item, and in an empty popup it becomes 0. Disabled
  // items and separators are accepted here; only choices made by the user are steered away from
  // them.
  position = std::min(position, GetItemCount());
  if (position == fValue) return;
  fValue = position;
  SetSelection(position, redraw);
}

CRadioPopupItem* CRadioPopup::GetItemAt(std::uint32_t index) const {
  return index < fItems.size() ? fItems[index].get() : nullptr;
}

CRadioPopupItem* CRadioPopup::GetItem(std::uint32_t position) const {
  // Turns a position into an index. Position 0 is handled apart because subtracting 1 from an
  // unsigned zero would wrap around.
  return position == 0 ? nullptr : GetItemAt(position - 1);
}

std::uint32_t CRadioPopup::FindItem(const CRadioPopupItem* item) const {
  const std::uint32_t position = GetItemIndex(item);
  return position ? position - 1 : 0;
}

// Returns a position, not an index. Null or an unlisted item gives 0, which stands for no item
// throughout the class.
std::uint32_t CRadioPopup::GetItemIndex(const CRadioPopupItem* item) const {
  for (std::size_t i = 0; item && i < fItems.size(); ++i)
    if (fItems[i].get() == item) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

bool CRadioPopup::IsItemEnabled(std::uint32_t position) const {
  // Position 0 or one past the end finds no item and answers false, as in the two tests below.
  const CRadioPopupItem* item = GetItem(position);
  return item && item->IsEnabled();
}

bool CRadioPopup::IsItemSeparator(std::uint32_t position) const {
  const CRadioPopupItem* item = GetItem(position);
  return item && item->IsSeparator();
}

bool CRadioPopup::IsItemSelectable(std::uint32_t position) const {
  const CRadioPopupItem* item = GetItem(position);
  return item && item->IsSelectable();
}

CString CRadioPopup::GetItemText(std::uint32_t position) const {
  const CRadioPopupItem* item = GetItem(position);
  return item ? item->GetText() : CString();
}

std::uint32_t CRadioPopup::GetItemData(std::uint32_t position) const {
  const CRadioPopupItem* item = GetItem(position);
  return item ? item->GetData() : 0;
}

void CRadioPopup::SetItemText(std::uint32_t position, const CString& text, bool redraw) {
  // A position without an item is ignored. Otherwise the item stores the text itself and calls
  // back through UpdateItem to refresh the native entry.
  if (CRadioPopupItem* item = GetItem(position)) item->SetText(text, redraw);
}

void CRadioPopup::SetItemEnabled(std::uint32_t position, bool enabled, bool redraw) {
  if (CRadioPopupItem* item = GetItem(position)) item->SetEnabled(enabled, redraw);
}

void CRadioPopup::SetItemData(std::uint32_t position, std::uint32_t data) {
  if (CRadioPopupItem* item = GetItem(position)) item->SetData(data);
}

void CRadioPopup::AppendItem(CRadioPopupItem* item, bool refresh, bool redraw) {
  InsertItem(item, GetItemCount() + 1, refresh, redraw);
}

void CRadioPopup::PrependItem(CRadioPopupItem* item, bool refresh, bool redraw) {
  InsertItem(item, 1, refresh, redraw);
}

void CRadioPopup::InsertItem(CRadioPopupItem* item, std::uint32_t position, bool refresh, bool redraw) {
  if (!item) return;
  // Ownership passes to the popup on entry, so the item is deleted if the native list refuses it
  // and the exception leaves.
  std::unique_ptr<CRadioPopupItem> owned(item);
  const std::uint32_t count = GetItemCount();
  // Position 0 is taken as 1, and anything past the end appends: with three items, position 9
  // becomes 4.
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, count + 1);
  if (HWND handle = GetControlHandle()) {
    const std::u16string text = item->GetText().ToU16String();
    const WPARAM nativeIndex = at == count + 1 ? static_cast<WPARAM>(-1) : at - 1;
    const LRESULT answer = SendMessageW(handle, CB_INSERTSTRING, nativeIndex, reinterpret_cast<LPARAM>(text.c_str()));
    // A refused entry must not leave the item behind: both lists would
    // then name different items at the same index.
    if (answer == CB_ERR || answer == CB_ERRSPACE) throw CSystemError(ERROR_OUTOFMEMORY);
    SendMessageW(handle, CB_SETITEMDATA, at - 1, reinterpret_cast<LPARAM>(item));
  }
  // Comes after the native insertion has succeeded, so a refused entry leaves the vector and
  // fValue unchanged.
  fItems.insert(fItems.begin() + (at - 1), std::move(owned));
  // Keeps the value on the same item: with position 2 chosen, inserting at 1 makes it 3, while
  // inserting at 3 leaves it at 2.
  if (fValue >= at) ++fValue;
  // Without refresh the selection is not brought up to date here, so a caller adding many items
  // can do that once, with the last of them.
  if (refresh) RefreshSelection(redraw);
}

void CRadioPopup::RemoveItem(std::uint32_t position, bool refresh, bool redraw) {
  if (fItems.empty()) return;
  // Out of range positions are clamped, not refused: 0 removes the first item and 9 of 3 removes
  // the last.
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, GetItemCount());
  fItems.erase(fItems.begin() + (at - 1));
  // With value 3, removing position 1 gives 2, still the same item. Removing position 3 itself
  // also gives 2, now the item before it. Removing the chosen first item gives 0, no choice.
  if (fValue >= at) --fValue;
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_DELETESTRING, at - 1, 0);
  if (refresh) RefreshSelection(redraw);
}

void CRadioPopup::RemoveAllItems(bool refresh, bool redraw) {
  DeleteItems();
  // Set directly and not through SetValue, so no selection message is sent; resetting the native
  // content clears its selection as well.
  fValue = 0;
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_RESETCONTENT, 0, 0);
  if (refresh) RefreshSelection(redraw);
}

void CRadioPopup::UpdateItem(std::uint32_t position, bool redraw) {
  CRadioPopupItem* item = GetItem(position);
  // Position 0 and positions past the end find no item, and separators have no text to renew.
  if (!item || item->IsSeparator()) return;
  if (HWND handle = GetControlHandle()) {
    // The native list cannot change an entry's text: the entry is put in
    // again, keeping the native selection where it was.
    const LRESULT selection = SendMessageW(handle, CB_GETCURSEL, 0, 0);
    const std::u16string text = item->GetText().ToU16String();
    SendMessageW(handle, CB_DELETESTRING, position - 1, 0);
    const LRESULT answer = SendMessageW(handle, CB_INSERTSTRING, position - 1, reinterpret_cast<LPARAM>(text.c_str()));
    if (answer == CB_ERR || answer == CB_ERRSPACE) {
      // The entry is gone from the native list: the item goes too.
      fItems.erase(fItems.begin() + (position - 1));
      // The same adjustment as in RemoveItem. Both lists agree again before the exception leaves.
      if (fValue >= position) --fValue;
      RefreshSelection(redraw);
      throw CSystemError(ERROR_OUTOFMEMORY);
    }
    // The new entry starts without item data, so the pointer has to be attached again.
    SendMessageW(handle, CB_SETITEMDATA, position - 1, reinterpret_cast<LPARAM>(item));
    SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }
  // Only a change to the chosen item affects the closed field, so other items cause no redraw.
  if (position == fValue) SetSelection(position, redraw);
}

void CRadioPopup::SetMinimumDropDownWidth(std::int32_t pixels) {
  if (HWND handle = GetControlHandle())
    SendMessageW(handle, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(pixels, 0)), 0);
}

bool CRadioPopup::IsDroppedDown() const {
  HWND handle = GetControlHandle();
  return handle && SendMessageW(handle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

std::uint32_t CRadioPopup::GetListSelection() const {
  HWND handle = GetControlHandle();
  const LRESULT selection = handle ? SendMessageW(handle, CB_GETCURSEL, 0, 0) : CB_ERR;
  // CB_ERR is negative and becomes 0, the same answer as without a native list; native index 4
  // becomes position 5. The result can differ from fValue while the user moves through the open
  // list.
  return selection < 0 ? 0 : static_cast<std::uint32_t>(selection + 1);
}

void CRadioPopup::SetSelection(std::uint32_t position, bool redraw) {
  // Moves only the native selection and leaves fValue to the caller. CB_SETCURSEL sends no
  // CBN_SELCHANGE, so calling this from the notification handler does not start it again.
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(position) - 1, 0);
  if (redraw)
    Redraw();
  else
    Refresh();
}

void CRadioPopup::InsertTextItem(const CString& text, std::uint32_t position, bool refresh, bool redraw) {
  InsertItem(new CRadioPopupItem(this, text, 0, 0, 0), position, refresh, redraw);
}

void CRadioPopup::AppendTextItem(const CString& text, bool refresh, bool redraw) {
  InsertTextItem(text, GetItemCount() + 1, refresh, redraw);
}

void CRadioPopup::PrependTextItem(const CString& text, bool refresh, bool redraw) {
  InsertTextItem(text, 1, refresh, redraw);
}

void CRadioPopup::InsertTextItem(const CString& text, std::uint32_t position, std::uint32_t data, bool enabled,
                                 bool refresh, bool redraw) {
  // Passes the new item straight to InsertItem, which owns it from then on, even when the
  // insertion fails.
  InsertItem(new CRadioPopupItem(this, text, enabled ? 0u : std::uint32_t{CRadioPopupItem::kDisabled}, 0, data),
             position, refresh, redraw);
}

void CRadioPopup::AppendTextItem(const CString& text, std::uint32_t data, bool enabled, bool refresh, bool redraw) {
  InsertTextItem(text, GetItemCount() + 1, data, enabled, refresh, redraw);
}

void CRadioPopup::PrependTextItem(const CString& text, std::uint32_t data, bool enabled, bool refresh, bool redraw) {
  InsertTextItem(text, 1, data, enabled, refresh, redraw);
}

void CRadioPopup::InsertSeparator(std::uint32_t position, bool refresh, bool redraw) {
  InsertItem(new CRadioPopupItem(this, CRadioPopupItem::kSeparator | CRadioPopupItem::kDisabled, 0), position, refresh,
             redraw);
}

void CRadioPopup::AppendSeparator(bool refresh, bool redraw) { InsertSeparator(GetItemCount() + 1, refresh, redraw); }

void CRadioPopup::PrependSeparator(bool refresh, bool redraw) { InsertSeparator(1, refresh, redraw); }

// ------------------------------------------------------------ size and drawing

CPointL CRadioPopup::GetMinSize() const {
  // Wide enough for the longest text: a widest text of 80 and a line height of 16 give 102 by 24.
  // An empty popup is 22 wide.
  std::int32_t widest = 0;
  for (const auto& item : fItems) widest = std::max(widest, MeasureTextWidth(fControlFont, item->GetText()));
  return CPointL{22 + widest, MeasureLineHeight(fControlFont) + 8};
}

LRESULT CRadioPopup::DrawItem(const DRAWITEMSTRUCT& request) {
  CRadioPort port(request.hDC);
  const CRectL rect(request.rcItem.left, request.rcItem.top, request.rcItem.right, request.rcItem.bottom);
  // The system sends item -1 for the closed field when nothing is selected. As itemID is unsigned
  // the cast brings the sign back, and the popup's current item is drawn instead of a list entry.
  CRadioPopupItem* item = static_cast<std::int32_t>(request.itemID) < 0 ? GetCurrentItem() : GetItemAt(request.itemID);
  if (item) {
    item->Draw(port, rect, request);
    return TRUE;
  }
  // With no item to draw, the background and focus still have to be painted, or old pixels would
  // remain. The selection colour follows the same rule as in the items' own drawing.
  const bool live = IsEnabled() && IsViewActive();
  const bool selected = live && (request.itemState & ODS_SELECTED);
  const int saved = SaveDC(request.hDC);
  port.FillRect(rect, selected ? *DrawTools().GetSelectionFill() : *DrawTools().GetWindowFill());
  RestoreDC(request.hDC, saved);
  if (request.itemState & ODS_FOCUS) DrawFocusRect(request.hDC, &request.rcItem);
  return TRUE;
}

// ------------------------------------------------------------ choosing

std::uint32_t CRadioPopup::Step(std::uint32_t from, std::uint32_t to) const {
  // Finds a selectable item beyond an entry that cannot be chosen, going on in the direction of
  // the move. If position 3 is a separator, moving from 2 to 3 gives 4 and moving from 4 to 3
  // gives 2. When nothing selectable lies that way, the starting position is returned.
  if (to > from) {
    for (std::uint32_t p = to + 1; p <= GetItemCount(); ++p)
      if (IsItemSelectable(p)) return p;
  } else {
    // The test comes before the decrement, so from 3 the loop visits 2 and 1 and stops before 0,
    // which is no item.
    for (std::uint32_t p = to; p-- > 1;)
      if (IsItemSelectable(p)) return p;
  }
  return from;
}

void CRadioPopup::ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking,
                               bool post) {
  CMessenger* super = GetSuper();
  // Without a super or an identifier of its own the popup has nobody to tell or no name to send.
  if (!super || GetID() == CObjID()) return;
  // Choosing the same item again is reported only with the report-all option.
  if (!(fRadioOptions & kRadio_ReportAll) && value == previous) return;
  const CValMsg<unsigned long> message(this, GetID(), tracking ? kChangeTracking : kChangeCommitted, value, previous,
                                       start);
  if (post)
    PostMessageEvent(message, super, CMessageEvent::kTarget, 1);
  else
    SendValueToSuper(message);
}

// Follows one interaction through the native list. Opening starts a new record, moving updates the
// tracked position, and then either the accepted choice is stored or a cancel is marked, which the
// closing of the list acts on.
bool CRadioPopup::HandleCommandNotification(std::uint32_t code) {
  switch (code) {
    case CBN_SELCHANGE: {
      // With the list closed, a move by key is settled under CBN_SELENDOK instead.
      if (!IsDroppedDown()) break;
      std::uint32_t reached = GetListSelection();
      // The first move starts from the value. With value 2 and a separator at 3, moving down goes
      // on to 4 and 4 is tracked; moving up from there reaches 3 again and goes on to 2.
      if (gDrop.tracked == 0) gDrop.tracked = fValue;
      const CRadioPopupItem* item = GetItem(reached);
      if (item && !item->IsSelectable()) {
        reached = Step(gDrop.tracked, reached);
        SetSelection(reached, true);
      }
      gDrop.tracked = reached;
      break;
    }
    case CBN_SETFOCUS: BecomeTarget(true); break;
    case CBN_DROPDOWN: gDrop = DropRecord{fValue, 0, false}; break;
    case CBN_CLOSEUP:
      // After a cancel the popup returns to the value it had when the list opened. If fValue has
      // not moved since then, this is reported only with the report-all option.
      if (gDrop.cancelled) {
        const std::uint32_t dropped = gDrop.dropValue, old = fValue;
        SetSelection(dropped, true);
        if ((fRadioOptions & kRadio_ReportAll) || dropped != old) {
          fValue = dropped;
          ValueChanged(old, old, dropped, false, true);
        }
      }
      gDrop.dropValue = 0;
      gDrop.tracked = 0;
      break;
    case CBN_SELENDOK: {
      const std::uint32_t old = fValue;
      std::uint32_t chosen = GetListSelection();
      const CRadioPopupItem* item = GetItem(chosen);
      if (item && !item->IsSelectable()) {
        // In an open list, picking an unselectable entry keeps the old value. With the list
        // closed, an arrow key passes over it: from 2, a separator at 3 leads to 4.
        chosen = IsDroppedDown() ? old : Step(old, chosen);
        SetSelection(chosen, true);
      }
      if ((fRadioOptions & kRadio_ReportAll) || chosen != old) {
        // Stored before the report, so a receiver that asks the popup for its value gets the new
        // one.
        fValue = chosen;
        ValueChanged(old, old, chosen, false, true);
      }
      gDrop.tracked = 0;
      gDrop.cancelled = false;
      break;
    }
    case CBN_SELENDCANCEL:
      // Moving through the open list changed only the native selection, so fValue still holds the
      // choice to return to.
      if (GetListSelection() != fValue) SetSelection(fValue, true);
      gDrop.tracked = 0;
      gDrop.cancelled = true;
      break;
    default: break;
  }
  return false;
}

LRESULT CRadioPopup::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const CKeyboardMessage key(message, wParam, lParam, false);
  const bool control = key.GetModifiers().Has(CKeyModifiers::kControl);
  auto toList = [&] {
    const LRESULT result = CallNativeDefault(message, wParam, lParam);
    CWindow::ResetKeyRepeat();
    return result;
  };
  if (message == WM_KEYDOWN) {
    // Remembers whether the list was open when the key went down. Return or Escape can close it at
    // once, so by the time the character message comes the list already looks closed.
    fKeyDownWhileOpen = IsDroppedDown();
    return control ? CSystemControl::OnNativeKey(message, wParam, lParam) : toList();
  }
  const bool openedByKey = fKeyDownWhileOpen;
  // Used up by the next message that is not a key-down, so it cannot affect a later key.
  fKeyDownWhileOpen = false;
  if (control) return CSystemControl::OnNativeKey(message, wParam, lParam);
  const std::uint32_t c = key.GetCharacter();
  // Covers Tab, Return, Escape, 32 to 126, and 128 upwards. Other control characters, 127 and
  // messages other than WM_CHAR stay with the native list.
  const bool windowChar =
      message == WM_CHAR && ((c >= 32 && c <= 126) || c >= 128 || c == 9 || key.IsReturnKey() || key.IsEscapeKey());
  // While the list is closed, Return, Escape, Tab and typing belong to the
  // window (default and cancel buttons, tabbing, shortcuts).
  if (!IsDroppedDown() && !openedByKey && windowChar) return CSystemControl::OnNativeKey(message, wParam, lParam);
  // Reached when the list is open or was open at key-down, so the Return that closes the list does
  // not also press the window's default button.
  return toList();
}

// ------------------------------------------------------------ builder

void CPaneBuilder<CRadioPopup>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Fills in only sizes the layout left unset, before the base class works with them. Without
  // padding the width becomes 54. The height uses the same line height plus 8 as GetMinSize.
  if (item.width == kLayoutUnset) item.width = 22 + ReadPadWidth(item, 0) + 32;
  if (item.height == kLayoutUnset) item.height = MeasureLineHeight(ReadControlFont(item)) + 8 + ReadPadHeight(item, 0);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CRadioPopup>::Create(CView* super, CLayoutContext& context) {
  return new CRadioPopup(super, context.GetItem());
}

}  // namespace Tarvo
