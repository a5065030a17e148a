#include "framework/controls/CTextPanes.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

// ------------------------------------------------------------ text field

namespace {

const CObjID& CommandID(int which) {
  static const CObjID ids[] = {CObjID("tarvo/command/cut"),       CObjID("tarvo/command/copy"),
                               CObjID("tarvo/command/paste"),     CObjID("tarvo/command/clear"),
                               CObjID("tarvo/command/selectAll"), CObjID("tarvo/command/undo"),
                               CObjID("tarvo/command/redo"),      CObjID("tarvo/menu/edit")};
  return ids[which];
}
enum { kCut, kCopy, kPaste, kClear, kSelectAll, kUndo, kRedo, kEditMenu };

bool ControlHeld() { return GetKeyState(VK_CONTROL) < 0; }
// Ctrl alone of the modifiers.
bool OnlyControlHeld() { return ControlHeld() && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0; }

}  // namespace

CEditString::CEditString(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CFont* font)
    : CEditString(super, frame, CRectL(1, 1, 1, 1), options, binding, id, 0, font, 0, 0) {}

CEditString::CEditString(CView* super, const CRectL& frame, const CRectL& whiteSpace, std::uint32_t options,
                         std::uint32_t binding, CObjID id, std::uint32_t textOptions, const CFont* font,
                         std::int32_t textAlign, std::int32_t maxCharacters)
    : CSystemControlPane(super, frame, options | kView_TabStop | kView_InvalidOnActivate, binding, id),
      fWhiteSpace(whiteSpace),
      fTextAlign(textAlign),
      fMaxCharacters(maxCharacters),
      fFont(font) {
  if (textOptions & kEdit_MultiLine) fEditFlags |= kFlag_MultiLine;
  if (textOptions & kEdit_AutoGrow) fEditFlags |= kFlag_AutoGrow;
  if (!(textOptions & kEdit_NoFrame)) fEditFlags |= kFlag_Framed;
  if (textOptions & kEdit_ReadOnly) fEditFlags |= kFlag_ReadOnly;
  if (textOptions & kEdit_Password) fEditFlags |= kFlag_Password;
  if (textOptions & kEdit_CanScroll) fEditFlags |= kFlag_CanScroll;
  if (textOptions & kEdit_ReturnIsEnter) fEditFlags |= kFlag_ReturnIsEnter;
  if (textOptions & kEdit_IgnoreFKeys) fEditFlags |= kFlag_IgnoreFKeys;
  if (textOptions & kEdit_NoRangeAlert) fEditFlags |= kFlag_NoRangeAlert;
  fEditFlags |= kFlag_TabToFramework | kFlag_EscapeToFramework;
  CreateNativeField();
}

// Going away is no commit: the owners may be going too.
CEditString::~CEditString() { fEditFlags &= ~kFlag_Editing; }

void CEditString::CreateNativeField() {
  if (fEditFlags & kFlag_Framed) {
    fWhiteSpace.left += 2, fWhiteSpace.top += 2, fWhiteSpace.right += 2, fWhiteSpace.bottom += 2;
  }
  DWORD style = 0;
  if (fEditFlags & kFlag_MultiLine) {
    style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (fEditFlags & kFlag_CanScroll) style |= WS_VSCROLL;
  } else {
    style |= ES_AUTOHSCROLL;
  }
  if (fTextAlign == kAlign_Center) style |= ES_CENTER;
  if (fTextAlign == kAlign_Right) style |= ES_RIGHT;
  if (fEditFlags & kFlag_ReadOnly) style |= ES_READONLY;
  if (fEditFlags & kFlag_Password) style |= ES_PASSWORD;
  CreateNativeControl(*this, u"EDIT", style, (fEditFlags & kFlag_Framed) ? WS_EX_CLIENTEDGE : 0,
                      fFont ? fFont : GetFont3());
}

void CEditString::NativeCreated() {
  HWND handle = GetControlHandle();
  SendMessageW(handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
  RECT client{};
  GetClientRect(handle, &client);
  client.left += 1;
  client.right -= 1;
  SendMessageW(handle, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&client));
  // The limit holds for pasted text too, not only for typed keys.
  if (fMaxCharacters > 0) SendMessageW(handle, EM_LIMITTEXT, static_cast<WPARAM>(fMaxCharacters), 0);
  if (fText.IsNotEmpty()) {
    const CString text = fText;
    fText = CString();
    SetText(text, true);
  }
  AutoGrow();
}

std::int32_t CEditString::GetHeightForLines(const CFont* font, std::int32_t lines, bool withBorder) {
  return std::max<std::int32_t>(lines, 1) * MeasureLineHeight(font) + 4 + (withBorder ? 2 : 0);
}

CString CEditString::GetText() const {
  HWND handle = GetControlHandle();
  if (!handle) return fText;
  const auto length = static_cast<std::size_t>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
  if (length == 0) return CString();
  std::u16string units(length + 1, u'\0');
  const auto copied =
      static_cast<std::size_t>(SendMessageW(handle, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(units.data())));
  units.resize(copied);
  return CString(units);
}

std::int32_t CEditString::GetTextLength() const { return static_cast<std::int32_t>(GetText().GetLength()); }

void CEditString::SetText(const CString& text, bool selectAll) {
  CString copy = text;
  // Code keeps within the most characters as typing does.
  if (fMaxCharacters > 0 && copy.GetLength() > static_cast<std::uint32_t>(fMaxCharacters))
    copy.Truncate(static_cast<std::uint32_t>(fMaxCharacters));
  HWND handle = GetControlHandle();
  if (!handle) {
    fText = copy;
  } else if (copy != GetText()) {
    const std::uint32_t kept = fEditFlags & (kFlag_NoChangeMessages | kFlag_NoCommitMessages);
    fEditFlags |= kFlag_NoChangeMessages | kFlag_NoCommitMessages;
    SetWindowTextW(handle, copy.ToU16String().c_str());
    AutoGrow();
    fEditFlags = (fEditFlags & ~(kFlag_NoChangeMessages | kFlag_NoCommitMessages)) | kept;
  }
  if (selectAll)
    SelectAll();
  else
    SetSelection(GetTextLength(), GetTextLength());
  if (IsVisible()) Refresh();
}

void CEditString::GetSelection(std::int32_t& start, std::int32_t& end) const {
  start = end = 0;
  HWND handle = GetControlHandle();
  if (!handle) {
    end = static_cast<std::int32_t>(fText.GetLength());
    return;
  }
  DWORD a = 0, b = 0;
  SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<std::int32_t>(a);
  end = static_cast<std::int32_t>(b);
}

void CEditString::SetSelection(std::int32_t start, std::int32_t end) {
  if (HWND handle = GetControlHandle())
    SendMessageW(handle, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

bool CEditString::IsAllSelected() const {
  std::int32_t start = 0, end = 0;
  GetSelection(start, end);
  return start == 0 && end == GetTextLength();
}

bool CEditString::HasSelection() const {
  std::int32_t start = 0, end = 0;
  GetSelection(start, end);
  return start < end;
}

bool CEditString::CanInsertCharacter() const {
  if (fMaxCharacters <= 0) return true;
  std::int32_t start = 0, end = 0;
  GetSelection(start, end);
  return std::max(0, GetTextLength() - (end - start)) < fMaxCharacters;
}

std::int32_t CEditString::GetLineCount() const {
  HWND handle = GetControlHandle();
  if (!handle || !(fEditFlags & kFlag_MultiLine)) return 1;
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(SendMessageW(handle, EM_GETLINECOUNT, 0, 0)));
}

void CEditString::SetEditing(bool on) {
  if (on == IsEditing()) return;
  SetFlag(kFlag_Editing, on);
  if (on)
    SendValue(kEditingBegan);
  else
    Commit();
}

void CEditString::SendValue(std::uintptr_t kind) {
  if ((GetID() == CObjID())) return;
  SendValueToSuper(CValueMessage(this, GetID(), kind));
}

bool CEditString::IsInteractive() const {
  CWindow* window = GetWindow();
  HWND handle = window ? window->GetHandle() : nullptr;
  const bool foreground = handle && GetAncestor(handle, GA_ROOT) == GetForegroundWindow();
  return foreground && IsVisible() && IsEnabled() && IsViewActive();
}

bool CEditString::Commit() {
  if (fEditFlags & kFlag_NoCommitMessages) return true;
  const std::uint32_t kept = fEditFlags & (kFlag_NoChangeMessages | kFlag_NoCommitMessages);
  fEditFlags |= kFlag_NoChangeMessages | kFlag_NoCommitMessages;
  bool accepted = true;
  try {
    if (fValidator) accepted = fValidator(this, fValidatorData, IsInteractive());
    if (accepted && !(GetID() == CObjID())) SendValueToSuper(CValueMessage(this, GetID(), kTextCommitted));
  } catch (...) {
    fEditFlags = (fEditFlags & ~(kFlag_NoChangeMessages | kFlag_NoCommitMessages)) | kept;
    throw;
  }
  fEditFlags = (fEditFlags & ~(kFlag_NoChangeMessages | kFlag_NoCommitMessages)) | kept;
  return accepted;
}

bool CEditString::SendCommand() {
  if ((GetID() == CObjID())) return false;
  return SendCommandToSuper(CCommandMessage(this, GetID()));
}

void CEditString::SetAutoGrow(bool on) {
  SetFlag(kFlag_AutoGrow, on);
  AutoGrow();
}

void CEditString::SetGrowLimits(std::int32_t anchor, std::int32_t minWidth, std::int32_t maxWidth,
                                std::int32_t minLines, std::int32_t maxLines) {
  fGrowAnchor = anchor;
  fMinGrowWidth = std::max(minWidth, 3);
  fMaxGrowWidth = std::max(maxWidth, fMinGrowWidth);
  fMinGrowLines = std::max(minLines, 1);
  fMaxGrowLines = std::max(maxLines, fMinGrowLines);
  AutoGrow();
}

namespace {

// Moves [lo, hi) inside [boundLo, boundHi): shifted first, then clipped.
void FitAxis(std::int32_t& lo, std::int32_t& hi, std::int32_t boundLo, std::int32_t boundHi) {
  if (hi > boundHi) lo -= hi - boundHi, hi = boundHi;
  if (lo < boundLo) hi += boundLo - lo, lo = boundLo;
  hi = std::min(hi, boundHi);
}

}  // namespace

void CEditString::AutoGrow() {
  HWND handle = GetControlHandle();
  if (!handle || !IsAutoGrow()) return;
  const bool multi = (fEditFlags & kFlag_MultiLine) != 0;
  const bool scrollBar = multi && (fEditFlags & kFlag_CanScroll);
  const std::int32_t minWidth = std::max(fMinGrowWidth, 3) + (multi ? 4 : 0);
  const std::int32_t maxWidth = std::max(fMaxGrowWidth, minWidth);
  const std::int32_t minLines = std::max(fMinGrowLines, 1);
  const std::int32_t maxLines = std::max(fMaxGrowLines, minLines);
  const bool framed = (fEditFlags & kFlag_Framed) != 0;
  const std::int32_t across = std::max(fWhiteSpace.left + fWhiteSpace.right, framed ? 6 : 2);
  const std::int32_t down = std::max(fWhiteSpace.top + fWhiteSpace.bottom, framed ? 6 : 2);
  const CFont* font = fFont ? fFont : GetFont3();
  const CString text = GetText();
  std::int32_t textWidth = minWidth;
  if (text.IsNotEmpty()) {
    textWidth = 4 + MeasureTextWidth(font, text);
    if (multi) textWidth = std::min(textWidth, 4 + maxWidth);
  }
  const std::int32_t width = std::clamp(textWidth, minWidth, maxWidth) + across + (scrollBar ? 17 : 0);
  CRectL frame = GetFrameInSuper();
  CRectL bounds = frame;
  if (CView* super = GetSuperView()) bounds = super->GetBounds();
  if (frame.right - frame.left != width) {
    const std::int32_t column = fGrowAnchor % 3, old = frame.right - frame.left;
    if (column == 1)
      frame.left = frame.left + old / 2 - width / 2;
    else if (column == 2)
      frame.left = frame.right - width;
    frame.right = frame.left + width;
    FitAxis(frame.left, frame.right, bounds.left, bounds.right);
    SetFrameInSuper(frame);
    if (!multi && textWidth <= maxWidth) {
      // Back to the text's start now that it fits.
      std::int32_t start = 0, end = 0;
      GetSelection(start, end);
      SetSelection(0, 0);
      SetSelection(start, end);
    }
  }
  if (!multi) return;
  const std::int32_t lines = std::clamp(GetLineCount(), minLines, maxLines);
  const std::int32_t height = lines * MeasureLineHeight(font) + down;
  frame = GetFrameInSuper();
  if (frame.bottom - frame.top == height) return;
  const std::int32_t row = fGrowAnchor / 3, old = frame.bottom - frame.top;
  if (row == 1)
    frame.top = frame.top + old / 2 - height / 2;
  else if (row == 2)
    frame.top = frame.bottom - height;
  frame.bottom = frame.top + height;
  FitAxis(frame.top, frame.bottom, bounds.top, bounds.bottom);
  SetFrameInSuper(frame);
}

bool CEditString::CanPaste() const {
  return !IsReadOnly() && (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT));
}

void CEditString::Cut() {
  if (!IsReadOnly() && HasSelection()) SendMessageW(GetControlHandle(), WM_CUT, 0, 0);
}

void CEditString::Copy() {
  if (HasSelection()) SendMessageW(GetControlHandle(), WM_COPY, 0, 0);
}

void CEditString::Paste() {
  if (!IsReadOnly() && GetControlHandle()) SendMessageW(GetControlHandle(), WM_PASTE, 0, 0);
}

void CEditString::Clear() {
  if (!IsReadOnly() && HasSelection()) SendMessageW(GetControlHandle(), WM_CLEAR, 0, 0);
}

bool CEditString::IsAcceptableKey(const CKeyboardMessage& message) const {
  return message.GetNative().message == WM_CHAR;
}

bool CEditString::HandleCommandNotification(std::uint32_t code) {
  if (code == EN_SETFOCUS) {
    BecomeTarget(true);
  } else if (code == EN_CHANGE) {
    AutoGrow();
    OnTextChanged();
  }
  return false;
}

void CEditString::OnTextChanged() {
  if (!(fEditFlags & kFlag_NoChangeMessages)) SendValue(kTextChanged);
}

bool CEditString::HandleCommand(const CCommandMessage& message) {
  if (IsEditing()) {
    const CObjID id = message.GetID();
    if (id == CommandID(kCut)) return Cut(), true;
    if (id == CommandID(kCopy)) return Copy(), true;
    if (id == CommandID(kPaste)) return Paste(), true;
    if (id == CommandID(kClear)) return Clear(), true;
    if (id == CommandID(kSelectAll)) return SelectAll(), true;
  }
  return CSystemControlPane::HandleCommand(message);
}

bool CEditString::HandleMenu(const CMenuMessage& message) {
  if (IsEditing()) {
    const CObjID id = message.GetID();
    struct Entry {
      int which;
      bool enabled;
    } const entries[] = {
        {kEditMenu, true},
        {kCopy, HasSelection()},
        {kCut, !IsReadOnly() && HasSelection()},
        {kClear, !IsReadOnly() && HasSelection()},
        {kPaste, CanPaste()},
        {kSelectAll, true},
    };
    for (const Entry& e : entries) {
      if (id != CommandID(e.which)) continue;
      message.SetEnabled(e.enabled);
      return true;
    }
    // Undo and redo pass on while the field has nothing to undo.
  }
  return CSystemControlPane::HandleMenu(message);
}

bool CEditString::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  const auto c = static_cast<char32_t>(native.wParam);
  if (native.message != WM_CHAR || (c < 32 && c != 8)) return CSystemControlPane::HandleKey(message);
  if (GetControlHandle()) {
    if (c >= 32 && c != 127 && !CanInsertCharacter()) {
      MessageBeep(MB_ICONWARNING);
      return true;
    }
    CallNativeDefault(WM_CHAR, native.wParam, native.lParam);
    return true;
  }
  return false;
}

bool CEditString::IsFrameworkKey(const CKeyboardMessage& message) const {
  const MSG& native = message.GetNative();
  const std::uint32_t key = message.GetVirtualKey();
  if (native.message == WM_KEYDOWN) {
    return ((fEditFlags & kFlag_HArrowsToFramework) && (key == VK_LEFT || key == VK_RIGHT)) ||
           ((fEditFlags & kFlag_VArrowsToFramework) && (key == VK_UP || key == VK_DOWN));
  }
  if (native.message != WM_CHAR) return false;
  const auto c = static_cast<std::uint32_t>(native.wParam);
  return ((fEditFlags & kFlag_TabToFramework) && c == 9) ||
         ((fEditFlags & kFlag_EnterToFramework) && c == 3 && key != 'C') ||
         ((fEditFlags & kFlag_ReturnToFramework) && c == 13) ||
         ((fEditFlags & kFlag_EscapeToFramework) && c == 27 && key != VK_OEM_4) ||
         ((fEditFlags & kFlag_FilterCharacters) && !IsAcceptableKey(message));
}

bool CEditString::HandleEditKey(const CKeyboardMessage& message, bool& passOn) {
  passOn = false;
  const MSG& native = message.GetNative();
  const std::uint32_t key = message.GetVirtualKey();
  if (native.message == WM_KEYDOWN) {
    if (OnlyControlHeld()) {
      switch (native.wParam) {
        case 'X': Cut(); return true;
        case 'C': Copy(); return true;
        case 'V':
          if (CanPaste()) Paste();
          return true;
        case 'A': SelectAll(); return true;
        default: break;
      }
    }
    if (!(fEditFlags & kFlag_IgnoreFKeys) && !ControlHeld()) {
      switch (native.wParam) {
        case VK_F1 + 1: Cut(); return true;   // F2
        case VK_F1 + 2: Copy(); return true;  // F3
        case VK_F4:
          if (CanPaste()) Paste();
          return true;
        default: break;
      }
    }
    return false;
  }
  if (native.message != WM_CHAR) return false;
  const auto c = static_cast<std::uint32_t>(native.wParam);
  const bool enter = c == 3 && key != 'C';
  const bool commitsOnReturn = !(fEditFlags & kFlag_MultiLine) || (fEditFlags & kFlag_ReturnIsEnter);
  if (enter || (c == 13 && commitsOnReturn)) {
    // A refused commit keeps the key; an unhandled command lets it go on
    // to the window (its default button).
    if (Commit()) passOn = !SendCommand();
    return true;
  }
  return false;
}

LRESULT CEditString::OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const CKeyboardMessage keyMessage(message, wParam, lParam, false);
  bool passOn = false, handled = false;
  if (IsEditing() && !IsFrameworkKey(keyMessage)) {
    handled = HandleEditKey(keyMessage, passOn);
    if (!handled) {
      const std::uint32_t key = keyMessage.GetVirtualKey();
      if (ControlHeld() && key != VK_LEFT && key != VK_RIGHT) {
        passOn = true;
      } else if (message == WM_CHAR) {
        const auto c = static_cast<std::uint32_t>(wParam);
        if (!IsAcceptableKey(keyMessage)) {
          passOn = true;
        } else if (c >= 32 && c != 127 && !CanInsertCharacter()) {
          MessageBeep(MB_ICONWARNING);
          handled = true;
        }
      }
    }
  } else {
    passOn = true;
  }
  if (passOn) {
    // The key-down may have gone to the native field: the character is
    // the window's whatever became of it.
    KeyToWindow(message, wParam, lParam, true);
    return 0;
  }
  const LRESULT result = handled ? 0 : CallNativeDefault(message, wParam, lParam);
  CWindow::ResetKeyRepeat();
  return result;
}

void CEditString::OnBecomeTarget() {
  CSystemControlPane::OnBecomeTarget();
  if (IsViewActive() && IsEnabled()) SetEditing(true);
}

void CEditString::OnResignTarget() {
  SetEditing(false);
  CSystemControlPane::OnResignTarget();
}

void CEditString::OnTargetTaken() {
  CSystemControlPane::OnTargetTaken();
  // Reached by Tab: the whole text shows selected.
  SelectAll();
}

void CEditString::EditIfTarget() {
  if (IsViewActive() && IsEnabled() && CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(this))
    SetEditing(true);
}

void CEditString::OnEnable() {
  CSystemControlPane::OnEnable();
  EditIfTarget();
}

void CEditString::OnDisable() {
  SetEditing(false);
  CSystemControlPane::OnDisable();
}

void CEditString::OnViewActivate() {
  CSystemControlPane::OnViewActivate();
  EditIfTarget();
}

void CEditString::OnViewDeactivate() {
  SetEditing(false);
  CSystemControlPane::OnViewDeactivate();
}

CPointL CEditString::GetMinSize() const {
  const std::int32_t allowance = (fEditFlags & kFlag_Framed) ? 6 : 2;
  const CFont* font = fFont ? fFont : GetFont3();
  return CPointL{MeasureTextWidth(font, "00") + 2 + allowance, MeasureLineHeight(font) + allowance};
}

CPointL CEditString::GetDefaultSize() const {
  const std::int32_t allowance = (fEditFlags & kFlag_Framed) ? 6 : 2;
  const CFont* font = fFont ? fFont : GetFont3();
  return CPointL{MeasureTextWidth(font, GetText()) + 2 + allowance, MeasureLineHeight(font) + allowance};
}

void CEditString::DrawContents(const CViewRegion&) {
  if (GetControlHandle()) return;  // the native field draws itself
  CSystemPort* port = GetPort();
  if (!port) return;
  port->FillRect(fFrame, CFillTool(CColor(0xFFFFFF), 0));
  port->FrameRect(fFrame, CDrawTool(CColor(0x808080), 1, 1, 0));
  const CFont* font = fFont ? fFont : GetFont3();
  if (font && fText.IsNotEmpty())
    port->DrawTextInRect(fText, CRectL{fFrame.left + 3, fFrame.top, fFrame.right - 3, fFrame.bottom}, *font, -1, 1, 0);
}

}  // namespace Tarvo
