#include "framework/widgets/CComboBox.h"

#include <algorithm>
#include <cmath>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CCellSheet.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/core/process/ReportErrors.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CWindowKinds.h"
#include "platform/WinError.h"
#include "platform/WinOle.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kComboViewOptions = kView_Target | kView_Bullseye | kView_TabStop;
constexpr std::uint32_t kComboChangeCommitted = 2;
constexpr std::uint32_t kComboChangeTracking = 7;

// Only one native list is open at a time, so one drop-down's record
// serves every combo box.
struct ComboDrop {
  std::uint32_t saved = 0;
  std::uint32_t lastHilited = 0;
  bool cancelled = false;
};
ComboDrop gComboDrop;

// Every edit child's own procedure is the edit class's: it serves an edit
// whose combo box has already gone, so that the edit still tears down.
WNDPROC gEditClassProcedure = nullptr;

CDrawTools& ComboTools() { return *GetDrawTools(true); }

CString LocalizedCopy(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

const CObjID& EditMenuID() {
  static const CObjID id("tarvo/menu/edit");
  return id;
}

struct EditCommandIDs {
  CObjID cut{"tarvo/command/cut"}, copy{"tarvo/command/copy"}, paste{"tarvo/command/paste"},
      clear{"tarvo/command/clear"}, selectAll{"tarvo/command/selectAll"};
};
const EditCommandIDs& EditCommands() {
  static const EditCommandIDs ids;
  return ids;
}

}  // namespace

// ------------------------------------------------------------ CComboItem

CComboItem::CComboItem(CComboBox* owner, std::uint32_t flags, std::uint32_t value)
    : fOwner(owner), fFlags(flags & kSeparator ? flags | kDisabled : flags), fValue(value) {}

CComboItem::CComboItem(CComboBox* owner, const CString& text, std::uint32_t flags, std::int32_t indent,
                       std::uint32_t value)
    : fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(LocalizedCopy(text)),
      fIndent(indent),
      fValue(value) {}

CComboItem::CComboItem(CComboBox* owner, const CString& text, const CStateImage& icon, std::uint32_t flags,
                       std::int32_t indent, std::int32_t iconAdvance, std::uint32_t value)
    : fOwner(owner),
      fFlags(flags & kSeparator ? flags | kDisabled : flags),
      fText(LocalizedCopy(text)),
      fIcon(std::make_unique<CStateImage>(icon)),
      fIndent(indent),
      fIconAdvance(iconAdvance < 1 ? icon.GetFirstImage().GetWidth() : iconAdvance),
      fValue(value) {}

CComboItem::~CComboItem() = default;

void CComboItem::Changed(bool redraw) {
  if (fOwner) fOwner->UpdateItemRow(fOwner->GetItemPosition(this), redraw);
}

void CComboItem::SetText(const CString& text, bool redraw) {
  fText = LocalizedCopy(text);
  Changed(redraw);
}

void CComboItem::SetEnabled(bool enabled, bool redraw) {
  fFlags = enabled ? fFlags & ~kDisabled : fFlags | kDisabled;
  if (fFlags & kSeparator) fFlags |= kDisabled;
  Changed(redraw);
}

void CComboItem::SetIcon(const CStateImage& icon, bool redraw) {
  fIcon = std::make_unique<CStateImage>(icon);
  Changed(redraw);
}

void CComboItem::SetIconAdvance(std::int32_t pixels, bool redraw) {
  fIconAdvance = pixels;
  Changed(redraw);
}

void CComboItem::SetIndent(std::int32_t pixels, bool redraw) {
  fIndent = pixels;
  Changed(redraw);
}

void CComboItem::DrawLook(CSystemPort& port, const CRectL& rect, const RowLook& look, const CFillTool& background) {
  const std::int32_t middle = (rect.top + rect.bottom) / 2;
  port.FillRect(rect, look.hilited ? *ComboTools().GetSelectionFill() : background);
  if (IsSeparator()) {
    port.FillRect(CRectL(rect.left, middle, rect.right, middle + 1), *ComboTools().GetDerivedShadowFill());
    return;
  }
  std::int32_t x = rect.left + (look.indent ? fIndent : 0);
  if (fIcon) {
    const CPicture picture = fIcon->GetImage(look.enabled, look.lit, look.hilited, false);
    port.DrawPicture(picture, CPointL{x + 2, middle}, 0.0, 0.5, [](double v) { return std::floor(v); });
    x += 2 + fIconAdvance;
  }
  if (fText.IsNotEmpty()) {
    const CFont* owned = fOwner ? fOwner->GetControlFont() : nullptr;
    CFont font(owned ? *owned : CFont());
    if (look.hilited) font.SetTextColor(*ComboTools().GetSelectionTextColor());
    const std::uint32_t style = look.lit ? 0u : std::uint32_t{kText_Disabled};
    CString shown(fText);
    port.TruncateText(shown, font, rect.right - x - 3, kTrim_End, style);
    port.DrawTextAt(shown, CPointL{x + 2, middle}, font, kAlign_Left, 2, style);
  }
}

void CComboItem::DrawRow(const DRAWITEMSTRUCT& request) {
  CComboPort port(request.hDC);
  const CRectL rect(request.rcItem.left, request.rcItem.top, request.rcItem.right, request.rcItem.bottom);
  RowLook look{};
  look.enabled = fOwner && fOwner->IsEnabled() && IsSelectable();
  look.lit = look.enabled && fOwner->IsViewActive();
  look.hilited = look.lit && (request.itemState & ODS_SELECTED);
  look.indent = !(request.itemState & ODS_COMBOBOXEDIT) && static_cast<std::int32_t>(request.itemID) >= 0;
  const bool focus = look.lit && (request.itemState & ODS_FOCUS);
  const int saved = SaveDC(request.hDC);
  DrawLook(port, rect, look, *ComboTools().GetWindowFill());
  RestoreDC(request.hDC, saved);
  if (focus) DrawFocusRect(request.hDC, &request.rcItem);
}

void CComboItem::DrawInList(CSystemPort& port, const CRectL& rect, const CFillTool& background, const CCellSheet& sheet,
                            bool current) {
  RowLook look{};
  look.enabled = sheet.IsEnabled() && IsSelectable();
  look.lit = look.enabled && sheet.IsViewActive();
  look.hilited = look.lit && current;
  look.indent = true;
  DrawLook(port, rect, look, background);
}

// ------------------------------------------------------------ CComboBox

CComboBox::CComboBox(CView* super, const CLayoutItem& item)
    : CSystemControlPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kComboViewOptions, 0),
                         ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      fOptions((ReadComboOptions(item, 0, 0, 0) & (kCombo_Editable | kCombo_CustomItems | 0x3F8u)) |
               kCombo_TabToWindow),
      fMaxItems(ReadMaxItems(item, kDefaultMaxItems)),
      fMaxCharacters(ReadMaxCharacters(item, 0)) {
  CreateControl(ReadControlFont(item));
}

CComboBox::CComboBox(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
                     const CFont* font, std::int32_t maxItems, std::int32_t maxCharacters, std::uint32_t comboOptions)
    : CSystemControlPane(super, frame, viewOptions | kComboViewOptions, binding, id),
      fOptions((comboOptions & (kCombo_Editable | kCombo_CustomItems | 0x3F8u)) | kCombo_TabToWindow),
      fMaxItems(maxItems),
      fMaxCharacters(maxCharacters) {
  CreateControl(font);
}

CComboBox::~CComboBox() {
  ReleaseEdit();
  DestroyNativeControl();
  fItems.clear();
}

void CComboBox::CreateControl(const CFont* font) {
  if (fMaxItems <= 0) fMaxItems = kDefaultMaxItems;
  fControlFont = font ? font : GetStandardFont(2);
  DWORD style = WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL;
  style |= IsEditable() ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST;
  if (fOptions & kCombo_CustomItems) style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  CreateNativeControl(*this, u"COMBOBOX", style, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, fControlFont,
                      kWinTag_ComboBox);
}

std::int32_t CComboBox::FieldHeight() const { return std::max(GetFrame().bottom - GetFrame().top - 6, 1); }

// The field and the room of its open list: the native combo box keeps its
// window at the field's height and this height for the list.
std::int32_t CComboBox::NativeHeight(std::int32_t paneHeight) const {
  return std::max(paneHeight, paneHeight + fMaxItems * (paneHeight - 6));
}

void CComboBox::NativeCreated() {
  HWND handle = GetControlHandle();
  SendMessageW(handle, CB_SETEXTENDEDUI, FALSE, 0);
  SendMessageW(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FieldHeight());
  SendMessageW(handle, CB_SETMINVISIBLE, static_cast<WPARAM>(fMaxItems), 0);
  if (IsEditable()) {
    HWND edit = ChildWindowFromPoint(handle, POINT{4, 4});
    if (edit && edit != handle) {
      fEditHandle = edit;
      fEditProcedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CComboBox::EditProcedure)));
      if (!gEditClassProcedure) gEditClassProcedure = fEditProcedure;
      SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      if (fMaxCharacters > 0) SendMessageW(handle, CB_LIMITTEXT, static_cast<WPARAM>(fMaxCharacters), 0);
    }
  }
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    const std::u16string text = fItems[i]->GetText().ToU16String();
    const LRESULT at =
        SendMessageW(handle, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at == CB_ERR || at == CB_ERRSPACE) throw CSystemError(ERROR_OUTOFMEMORY);
    SendMessageW(handle, CB_SETITEMDATA, i, reinterpret_cast<LPARAM>(fItems[i].get()));
  }
  if (fValue) SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(fValue) - 1, 0);
}

void CComboBox::ReleaseEdit() {
  if (fEditHandle && IsWindow(fEditHandle) && fEditProcedure)
    SetWindowLongPtrW(fEditHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fEditProcedure));
  fEditHandle = nullptr;
  fEditProcedure = nullptr;
}

void CComboBox::Dispose() {
  ReleaseEdit();
  DestroyNativeControl();
  fItems.clear();
  CSystemControlPane::Dispose();
}

// ------------------------------------------------------------ the text field

bool CComboBox::IsEditing() const { return IsEditable() && (fOptions & kCombo_Editing); }

void CComboBox::SetEditing(bool on) {
  if (!IsEditable() || on == IsEditing()) return;
  if (on) {
    fOptions |= kCombo_Editing;
    OnEditBegin();
  } else {
    fOptions &= ~kCombo_Editing;
    OnEditEnd();
  }
}

CString CComboBox::GetText() const {
  HWND handle = GetControlHandle();
  if (!IsEditable() || !handle) return CString();
  std::u16string text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(handle), 0)) + 1, u'\0');
  text.resize(
      static_cast<std::size_t>(std::max(GetWindowTextW(handle, text.data(), static_cast<int>(text.size())), 0)));
  return CString(text);
}

void CComboBox::SetText(const CString& text, bool localize, bool redraw) {
  if (!IsEditable()) return;
  CString copy(text);
  if (localize) copy.Localize();
  const std::uint32_t quiet = kCombo_QuietChange | kCombo_QuietCommit;
  fOptions |= quiet;
  if (HWND handle = GetControlHandle()) {
    const std::u16string units = copy.ToU16String();
    SetWindowTextW(handle, units.c_str());
  }
  fOptions &= ~quiet;
  SelectAllText();
  if (IsVisible()) redraw ? Redraw() : Refresh();
}

std::int32_t CComboBox::GetTextLength() const {
  HWND handle = GetControlHandle();
  return IsEditable() && handle ? std::max(GetWindowTextLengthW(handle), 0) : 0;
}

bool CComboBox::CanTypeCharacter() const {
  if (!IsEditable()) return false;
  if (fMaxCharacters < 1) return true;
  std::int32_t start = 0, end = 0;
  GetTextSelection(start, end);
  return GetTextLength() - std::max(end - start, 0) < fMaxCharacters;
}

void CComboBox::GetTextSelection(std::int32_t& start, std::int32_t& end) const {
  start = end = 0;
  HWND handle = GetControlHandle();
  if (!IsEditable() || !handle) return;
  DWORD s = 0, e = 0;
  SendMessageW(handle, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<std::int32_t>(s);
  end = static_cast<std::int32_t>(e);
}

void CComboBox::SetTextSelection(std::int32_t start, std::int32_t end) {
  HWND handle = GetControlHandle();
  if (!IsEditable() || !handle) return;
  SendMessageW(handle, CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)));
}

void CComboBox::SelectAllText() { SetTextSelection(0, -1); }

bool CComboBox::MatchTextToItem() {
  const std::uint32_t old = fValue;
  const std::uint32_t found = FindItem(GetText());
  fValue = IsItemSelectable(found) ? found : 0;
  return fValue != old;
}

CString CComboBox::GetItemOrFieldText(std::uint32_t position) const {
  if (const CComboItem* item = GetItem(position)) return item->GetText();
  return GetText();
}

bool CComboBox::CanPaste() const { return IsEditable() && IsClipboardFormatAvailable(CF_UNICODETEXT); }

void CComboBox::Cut() {
  std::int32_t start = 0, end = 0;
  GetTextSelection(start, end);
  if (IsEditable() && start != end) SendMessageW(GetControlHandle(), WM_CUT, 0, 0);
}

void CComboBox::Copy() {
  std::int32_t start = 0, end = 0;
  GetTextSelection(start, end);
  if (IsEditable() && start != end) SendMessageW(GetControlHandle(), WM_COPY, 0, 0);
}

void CComboBox::Clear() {
  std::int32_t start = 0, end = 0;
  GetTextSelection(start, end);
  if (IsEditable() && start != end) SendMessageW(GetControlHandle(), WM_CLEAR, 0, 0);
}

void CComboBox::Paste() {
  if (IsEditable() && GetControlHandle()) SendMessageW(GetControlHandle(), WM_PASTE, 0, 0);
}

void CComboBox::SendTextMessage(std::uint32_t kind) {
  CMessenger* super = GetSuper();
  if (!super || GetID() == CObjID()) return;
  SendValueToSuper(CValueMessage(this, GetID(), kind));
}

void CComboBox::OnEditBegin() { SendTextMessage(kText_EditBegan); }

void CComboBox::OnEditEnd() { OnTextCommitted(); }

void CComboBox::OnTextChanged() {
  const std::uint32_t old = fValue;
  const bool changed = MatchTextToItem();
  if (fOptions & kCombo_QuietChange) return;
  SendTextMessage(kText_Changed);
  if (changed) ValueChanged(old, old, fValue, false, false);
}

bool CComboBox::OnTextCommitted() {
  const std::uint32_t old = fValue;
  const bool changed = MatchTextToItem();
  if (fOptions & kCombo_QuietCommit) return true;
  SendTextMessage(kText_Committed);
  if (changed) ValueChanged(old, old, fValue, false, false);
  return true;
}

bool CComboBox::SendReturnCommand() {
  if (GetID() == CObjID()) return false;
  return SendCommandToSuper(CCommandMessage(this, GetID()));
}

// ------------------------------------------------------------ keys

bool CComboBox::IsTypingKey(const CKeyboardMessage& key) const { return key.GetNative().message == WM_CHAR; }

bool CComboBox::IsWindowKey(const CKeyboardMessage& key) const {
  const UINT message = key.GetNative().message;
  if (message == WM_KEYDOWN) {
    const std::uint32_t vk = key.GetVirtualKey();
    if ((vk == VK_LEFT || vk == VK_RIGHT) && (fOptions & kCombo_LeftRightToWindow)) return true;
    return (vk == VK_UP || vk == VK_DOWN) && (fOptions & kCombo_UpDownToWindow);
  }
  if (message != WM_CHAR) return false;
  const bool control = key.GetModifiers().Has(CKeyModifiers::kControl);
  switch (key.GetCharacter()) {
    case 9:
      if (fOptions & kCombo_TabToWindow) return true;
      break;
    case 3:
      if (!control && (fOptions & kCombo_EnterToWindow)) return true;
      break;
    case 13:
      if (!control && (fOptions & kCombo_ReturnToWindow)) return true;
      break;
    case 27:
      if (!control && (fOptions & kCombo_EscapeToWindow)) return true;
      break;
    default: break;
  }
  return (fOptions & kCombo_NonTypingToWindow) && !IsTypingKey(key);
}

bool CComboBox::HandleEditShortcut(const CKeyboardMessage& key, bool& passOn) {
  passOn = false;
  const UINT message = key.GetNative().message;
  if (message == WM_KEYDOWN) {
    const std::uint32_t modifiers = key.GetModifiers().GetBits() & CKeyModifiers::kShiftOptionControl;
    if (modifiers != CKeyModifiers::kControl) return false;
    switch (key.GetVirtualKey()) {
      case 'X': Cut(); return true;
      case 'C': Copy(); return true;
      case 'V':
        if (CanPaste()) Paste();
        return true;
      case 'A': SelectAllText(); return true;
      default: return false;
    }
  }
  // A Return that closed the open list belongs to the list.
  const bool closed = !IsDroppedDown() && !fDroppedAtKeyDown;
  if (message == WM_CHAR && closed && key.IsReturnKey()) {
    OnTextCommitted();
    passOn = !SendReturnCommand();
    return true;
  }
  if (message == WM_CHAR && closed && key.IsEscapeKey()) {
    passOn = true;
    return true;
  }
  return false;
}

LRESULT CComboBox::OnEditKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const CKeyboardMessage key(message, wParam, lParam, false);
  if (message == WM_KEYDOWN) fDroppedAtKeyDown = IsDroppedDown();
  if (!IsEditing() || IsWindowKey(key)) {
    KeyToWindow(message, wParam, lParam, false);
    return 0;
  }
  bool passOn = false;
  bool consumed = HandleEditShortcut(key, passOn);
  if (!consumed && !passOn) {
    const CKeyModifiers modifiers = key.GetModifiers();
    if (modifiers.Has(CKeyModifiers::kControl) && !modifiers.Has(CKeyModifiers::kOption)) {
      passOn = true;
    } else if (message == WM_CHAR) {
      const std::uint32_t c = key.GetCharacter();
      const bool controlCharacter = c < 32 || c == 127;
      if (!controlCharacter && !CanTypeCharacter()) {
        MessageBeep(MB_OK);
        consumed = true;
      }
    }
  }
  if (passOn) {
    KeyToWindow(message, wParam, lParam, false);
    return 0;
  }
  if (consumed) return 0;
  return CallEditProc(message, wParam, lParam);
}

LRESULT CComboBox::CallEditProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!fEditHandle || !fEditProcedure) return 0;
  return CallWindowProcW(fEditProcedure, fEditHandle, message, wParam, lParam);
}

LRESULT CComboBox::EditWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR: return OnEditKey(message, wParam, lParam);
    default: return CallEditProc(message, wParam, lParam);
  }
}

LRESULT CComboBox::EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* combo = dynamic_cast<CComboBox*>(CSystemControl::FromHandle(GetParent(window)));
  if (!combo || combo->fEditHandle != window) {
    return gEditClassProcedure ? CallWindowProcW(gEditClassProcedure, window, message, wParam, lParam) : 0;
  }
  LRESULT result = 0;
  RunReportingErrors([&] { result = combo->EditWindowProc(message, wParam, lParam); });
  return result;
}

LRESULT CComboBox::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const CKeyboardMessage key(message, wParam, lParam, false);
  if (key.GetModifiers().Has(CKeyModifiers::kControl)) return CSystemControl::OnNativeKey(message, wParam, lParam);
  if (message == WM_KEYDOWN) fDroppedAtKeyDown = IsDroppedDown();
  const std::uint32_t c = key.GetCharacter();
  const bool windowChar =
      message == WM_CHAR && ((c >= 32 && c <= 126) || c >= 128 || c == 9 || key.IsReturnKey() || key.IsEscapeKey());
  // While the list is closed, Return, Escape, Tab and typing belong to the
  // window (default and cancel buttons, tabbing, shortcuts).
  if (message == WM_CHAR && windowChar && !IsDroppedDown() && !fDroppedAtKeyDown)
    return CSystemControl::OnNativeKey(message, wParam, lParam);
  const LRESULT result = CallNativeDefault(message, wParam, lParam);
  CWindow::ResetKeyRepeat();
  return result;
}

LPCWSTR CComboBox::GetNativeCursor() const { return IDC_ARROW; }

// ------------------------------------------------------------ target and activation

HWND CComboBox::GetFocusHandle() const { return fEditHandle ? fEditHandle : CSystemControlPane::GetFocusHandle(); }

void CComboBox::OnBecomeTarget() {
  CSystemControlPane::OnBecomeTarget();
  if (IsViewActive()) SetEditing(true);
}

void CComboBox::OnResignTarget() {
  SetEditing(false);
  CSystemControlPane::OnResignTarget();
}

void CComboBox::OnViewActivate() {
  CSystemControlPane::OnViewActivate();
  if (CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(this)) SetEditing(true);
}

void CComboBox::OnViewDeactivate() {
  SetEditing(false);
  CSystemControlPane::OnViewDeactivate();
}

bool CComboBox::HandleMenu(const CMenuMessage& message) {
  if (IsEditing()) {
    const EditCommandIDs& ids = EditCommands();
    const CObjID id = message.GetID();
    std::int32_t start = 0, end = 0;
    GetTextSelection(start, end);
    if (id == EditMenuID() || id == ids.selectAll) {
      message.SetEnabled(true);
      return true;
    }
    if (id == ids.cut || id == ids.copy || id == ids.clear) {
      message.SetEnabled(start != end);
      return true;
    }
    if (id == ids.paste) {
      message.SetEnabled(CanPaste());
      return true;
    }
  }
  return CSystemControlPane::HandleMenu(message);
}

bool CComboBox::HandleCommand(const CCommandMessage& message) {
  if (IsEditing()) {
    const EditCommandIDs& ids = EditCommands();
    const CObjID id = message.GetID();
    if (id == ids.cut) return Cut(), true;
    if (id == ids.copy) return Copy(), true;
    if (id == ids.paste) return Paste(), true;
    if (id == ids.clear) return Clear(), true;
    if (id == ids.selectAll) return SelectAllText(), true;
  }
  return CSystemControlPane::HandleCommand(message);
}

// ------------------------------------------------------------ items and value

void CComboBox::SelectRow(std::uint32_t position, bool redraw) {
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(position) - 1, 0);
  redraw ? Redraw() : Refresh();
}

void CComboBox::SetValue(std::uint32_t position, bool redraw) {
  position = std::min(position, CountItems());
  if (position == fValue) return;
  fValue = position;
  SelectRow(position, redraw);
}

void CComboBox::ShowValue(bool redraw) { SelectRow(fValue, redraw); }

std::uint32_t CComboBox::FindItem(const CString& text) const {
  for (const bool respectCase : {true, false}) {
    for (std::size_t i = 0; i < fItems.size(); ++i) {
      const CComboItem& item = *fItems[i];
      if (item.IsSelectable() && item.GetText().Compare(text, respectCase, true, false) == 0)
        return static_cast<std::uint32_t>(i + 1);
    }
  }
  return 0;
}

CComboItem* CComboBox::GetItemAt(std::uint32_t index) const {
  return index < fItems.size() ? fItems[index].get() : nullptr;
}

CComboItem* CComboBox::GetItem(std::uint32_t position) const {
  return position == 0 ? nullptr : GetItemAt(position - 1);
}

std::uint32_t CComboBox::GetItemIndex(const CComboItem* item) const {
  const std::uint32_t position = GetItemPosition(item);
  return position ? position - 1 : 0;
}

std::uint32_t CComboBox::GetItemPosition(const CComboItem* item) const {
  for (std::size_t i = 0; item && i < fItems.size(); ++i)
    if (fItems[i].get() == item) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

bool CComboBox::IsItemEnabled(std::uint32_t position) const {
  const CComboItem* item = GetItem(position);
  return item && item->IsEnabled();
}

bool CComboBox::IsItemSeparator(std::uint32_t position) const {
  const CComboItem* item = GetItem(position);
  return item && item->IsSeparator();
}

bool CComboBox::IsItemSelectable(std::uint32_t position) const {
  const CComboItem* item = GetItem(position);
  return item && item->IsSelectable();
}

CString CComboBox::GetItemText(std::uint32_t position) const {
  const CComboItem* item = GetItem(position);
  return item ? item->GetText() : CString();
}

std::uint32_t CComboBox::GetItemValue(std::uint32_t position) const {
  const CComboItem* item = GetItem(position);
  return item ? item->GetValue() : 0;
}

void CComboBox::SetItemText(std::uint32_t position, const CString& text, bool redraw) {
  if (CComboItem* item = GetItem(position)) item->SetText(text, redraw);
}

void CComboBox::SetItemEnabled(std::uint32_t position, bool enabled, bool redraw) {
  if (CComboItem* item = GetItem(position)) item->SetEnabled(enabled, redraw);
}

void CComboBox::SetItemValue(std::uint32_t position, std::uint32_t value) {
  if (CComboItem* item = GetItem(position)) item->SetValue(value);
}

bool CComboBox::FindSelectableItem(std::uint32_t& position, bool backward) const {
  const std::uint32_t count = CountItems();
  if (count == 0) {
    position = 0;
    return false;
  }
  position = std::clamp<std::uint32_t>(position, 1, count);
  while (!IsItemSelectable(position)) {
    if (backward ? position == 1 : position == count) return false;
    backward ? --position : ++position;
  }
  return true;
}

void CComboBox::AppendItem(CComboItem* item, bool update, bool redraw) {
  InsertItem(item, CountItems() + 1, update, redraw);
}

void CComboBox::PrependItem(CComboItem* item, bool update, bool redraw) { InsertItem(item, 1, update, redraw); }

void CComboBox::InsertItem(CComboItem* item, std::uint32_t position, bool update, bool redraw) {
  if (!item) return;
  std::unique_ptr<CComboItem> owned(item);
  const std::uint32_t count = CountItems();
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, count + 1);
  if (HWND handle = GetControlHandle()) {
    const std::u16string text = item->GetText().ToU16String();
    const WPARAM row = at == count + 1 ? static_cast<WPARAM>(-1) : at - 1;
    const LRESULT answer = SendMessageW(handle, CB_INSERTSTRING, row, reinterpret_cast<LPARAM>(text.c_str()));
    if (answer == CB_ERR || answer == CB_ERRSPACE) throw CSystemError(ERROR_OUTOFMEMORY);
    SendMessageW(handle, CB_SETITEMDATA, at - 1, reinterpret_cast<LPARAM>(item));
  }
  fItems.insert(fItems.begin() + (at - 1), std::move(owned));
  if (fValue >= at) ++fValue;
  if (update) ShowValue(redraw);
}

void CComboBox::RemoveItem(std::uint32_t position, bool update, bool redraw) {
  if (fItems.empty()) return;
  const std::uint32_t at = std::clamp<std::uint32_t>(position, 1, CountItems());
  fItems.erase(fItems.begin() + (at - 1));
  if (fValue >= at) --fValue;
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_DELETESTRING, at - 1, 0);
  if (update) ShowValue(redraw);
}

void CComboBox::RemoveAllItems(bool update, bool redraw) {
  fItems.clear();
  fValue = 0;
  if (HWND handle = GetControlHandle()) SendMessageW(handle, CB_RESETCONTENT, 0, 0);
  if (update) ShowValue(redraw);
}

void CComboBox::UpdateItemRow(std::uint32_t position, bool redraw) {
  CComboItem* item = GetItem(position);
  if (!item) return;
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
      if (fValue >= position) --fValue;
      ShowValue(redraw);
      throw CSystemError(ERROR_OUTOFMEMORY);
    }
    SendMessageW(handle, CB_SETITEMDATA, position - 1, reinterpret_cast<LPARAM>(item));
    SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }
  if (position == fValue) ShowValue(redraw);
}

CRectL CComboBox::GetFieldRect() const {
  CRectL r = GetBounds();
  r.right = std::max(r.left, r.right - kArrowWidth);
  return r;
}

CRectL CComboBox::GetTextRect() const {
  CRectL r = GetFieldRect();
  return CRectL(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
}

CRectL CComboBox::GetArrowRect() const {
  CRectL r = GetBounds();
  r.left = std::max(r.left, r.right - kArrowWidth);
  return r;
}

void CComboBox::AppendText(const CString& text, bool update, bool redraw) {
  InsertText(text, CountItems() + 1, update, redraw);
}

void CComboBox::PrependText(const CString& text, bool update, bool redraw) { InsertText(text, 1, update, redraw); }

void CComboBox::InsertText(const CString& text, std::uint32_t position, bool update, bool redraw) {
  InsertItem(new CComboItem(this, text, 0, 0, 0), position, update, redraw);
}

void CComboBox::AppendSeparator(bool update, bool redraw) { InsertSeparator(CountItems() + 1, update, redraw); }

void CComboBox::PrependSeparator(bool update, bool redraw) { InsertSeparator(1, update, redraw); }

void CComboBox::InsertSeparator(std::uint32_t position, bool update, bool redraw) {
  InsertItem(new CComboItem(this, CComboItem::kSeparator | CComboItem::kDisabled, 0), position, update, redraw);
}

bool CComboBox::IsDroppedDown() const {
  HWND handle = GetControlHandle();
  return handle && SendMessageW(handle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

std::uint32_t CComboBox::GetListSelection() const {
  HWND handle = GetControlHandle();
  const LRESULT selection = handle ? SendMessageW(handle, CB_GETCURSEL, 0, 0) : CB_ERR;
  return selection < 0 ? 0 : static_cast<std::uint32_t>(selection + 1);
}

// ------------------------------------------------------------ choosing

std::uint32_t CComboBox::Step(std::uint32_t from, std::uint32_t to) const {
  std::uint32_t reached = to;
  if (to > from) {
    if (to < CountItems() && (++reached, FindSelectableItem(reached, false))) return reached;
  } else if (to > 1 && (--reached, FindSelectableItem(reached, true))) {
    return reached;
  }
  return from;
}

void CComboBox::ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking,
                             bool deferred) {
  CMessenger* super = GetSuper();
  if (!super || previous == value || GetID() == CObjID()) return;
  const CValMsg<unsigned long> message(this, GetID(), tracking ? kComboChangeTracking : kComboChangeCommitted, value,
                                       previous, start);
  if (deferred)
    PostMessageEvent(message, super, CMessageEvent::kTarget, 1);
  else
    SendValueToSuper(message);
}

bool CComboBox::HandleCommandNotification(std::uint32_t code) {
  switch (code) {
    case CBN_DROPDOWN: gComboDrop = ComboDrop{fValue, 0, false}; break;
    case CBN_SELCHANGE: {
      if (!IsDroppedDown()) break;
      std::uint32_t reached = GetListSelection();
      if (gComboDrop.lastHilited == 0) gComboDrop.lastHilited = fValue;
      if (!IsItemSelectable(reached) && GetItem(reached)) {
        reached = Step(gComboDrop.lastHilited, reached);
        SelectRow(reached, true);
      }
      gComboDrop.lastHilited = reached;
      break;
    }
    case CBN_SELENDOK: {
      const std::uint32_t old = fValue;
      std::uint32_t chosen = GetListSelection();
      if (GetItem(chosen) && !IsItemSelectable(chosen)) chosen = IsDroppedDown() ? old : Step(old, chosen);
      SelectRow(chosen, true);
      if (chosen != old) {
        fValue = chosen;
        ValueChanged(old, old, chosen, false, true);
      }
      gComboDrop.lastHilited = 0;
      gComboDrop.cancelled = false;
      break;
    }
    case CBN_SELENDCANCEL:
      if (GetListSelection() != fValue) SelectRow(fValue, true);
      gComboDrop.cancelled = true;
      break;
    case CBN_CLOSEUP:
      if (gComboDrop.cancelled) {
        const std::uint32_t saved = gComboDrop.saved, old = fValue;
        SelectRow(saved, true);
        if (saved != old) {
          fValue = saved;
          ValueChanged(old, old, saved, false, true);
        }
      }
      gComboDrop.saved = 0;
      gComboDrop.lastHilited = 0;
      break;
    case CBN_SETFOCUS: BecomeTarget(true); break;
    case CBN_EDITCHANGE:
      if (!IsDroppedDown()) OnTextChanged();
      break;
    default: break;
  }
  return false;
}

// ------------------------------------------------------------ size and drawing

bool CComboBox::DrawItem(const DRAWITEMSTRUCT& request) {
  const bool field = static_cast<std::int32_t>(request.itemID) < 0;
  if (CComboItem* item = field ? GetCurrentItem() : GetItemAt(request.itemID)) {
    item->DrawRow(request);
    return true;
  }
  if (IsEditable()) return false;
  CComboPort port(request.hDC);
  const CRectL rect(request.rcItem.left, request.rcItem.top, request.rcItem.right, request.rcItem.bottom);
  const bool selected = IsEnabled() && IsViewActive() && (request.itemState & ODS_SELECTED);
  const int saved = SaveDC(request.hDC);
  port.FillRect(rect, selected ? *ComboTools().GetSelectionFill() : *ComboTools().GetWindowFill());
  RestoreDC(request.hDC, saved);
  if (request.itemState & ODS_FOCUS) DrawFocusRect(request.hDC, &request.rcItem);
  return true;
}

CPointL CComboBox::GetMinSize() const {
  return CPointL{22 + MeasureTextWidth(fControlFont, CString("00")),
                 MeasureLineHeight(fControlFont) + (IsEditable() ? 6 : 8)};
}

CPointL CComboBox::GetDefaultSize() const {
  return CPointL{22 + MeasureTextWidth(fControlFont, CString("To Do")),
                 MeasureLineHeight(fControlFont) + (IsEditable() ? 6 : 8)};
}

void CComboBox::ResizeFrameBy(const CRectL& delta) {
  HWND handle = GetControlHandle();
  const bool shown = handle && IsWindowVisible(handle);
  if (shown) ShowWindow(handle, SW_HIDE);
  CSystemControlPane::ResizeFrameBy(delta);
  if (handle) SendMessageW(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FieldHeight());
  if (shown) ShowWindow(handle, SW_SHOW);
}

void CComboBox::DrawContents(const CViewRegion&) {
  HWND handle = GetControlHandle();
  if (!handle) return;
  // A native field lower than the pane leaves a strip below it that only
  // the pane paints: with its background (the draw's clip keeps it to the
  // update region).
  RECT client{};
  GetClientRect(handle, &client);
  const CRectL bounds = GetBounds();
  if (client.bottom < bounds.bottom - bounds.top) {
    if (CSystemPort* port = GetPort()) {
      CFillTool fill;
      CPointL origin;
      GetBackground(fill, &origin);
      port->FillRect(CRectL{bounds.left, bounds.top + client.bottom, bounds.right, bounds.bottom}, fill);
    }
  }
  RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ------------------------------------------------------------ builder

void CPaneBuilder<CComboBox>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const bool editable = (ReadComboOptions(item, 0, 0, 0) & kCombo_Editable) != 0;
  if (item.width == kLayoutUnset) item.width = 22 + ReadPadWidth(item, 0) + 32;
  if (item.height == kLayoutUnset)
    item.height = MeasureLineHeight(ReadControlFont(item)) + (editable ? 6 : 8) + ReadPadHeight(item, 0);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CComboBox>::Create(CView* super, CLayoutContext& context) {
  return new CComboBox(super, context.GetItem());
}

}  // namespace Tarvo
