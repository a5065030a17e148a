// The "BUTTON" class: push and default push buttons, check boxes (plain,
// automatic, three-state) and radio buttons. A press is taken by the mouse
// (down inside, up inside) or the Space key (down, up) and reported as
// BN_CLICKED; automatic styles change their own check state first.
#include <algorithm>
#include <string>

#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace button {
namespace {

// Runs a button window from per-window state that is allocated on WM_NCCREATE and freed on
// WM_NCDESTROY. Mouse and Space messages drive the flags; a finished press goes through Click,
// which updates an automatic style's check state and then tells the parent. State changes merely
// invalidate the window, and Paint rebuilds the whole picture from this struct, the window style
// and the text. The button type is not kept here but read from the style when needed. The pushed
// flag says how the button looks, while tracking and spaceDown say which input holds it, so
// BM_SETSTATE can change the look without starting a press.
struct ButtonData {
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // the mouse button went down on it
  bool spaceDown = false;
  bool focused = false;
};

// Read afresh on each call, so a type changed through BM_SETSTYLE takes effect with the next
// message.
DWORD TypeOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The early return matters while the mouse is dragged: WM_MOUSEMOVE calls this for each move, and
// a repaint is due just when the pointer crosses the edge.
void SetPushed(HWND window, ButtonData& data, bool pushed) {
  if (data.pushed == pushed) return;
  data.pushed = pushed;
  InvalidateRect(window, nullptr, FALSE);
}

// Brings any requested value into the range the style allows. On a two-state box BST_INDETERMINATE
// (2) becomes BST_CHECKED (1), while an out-of-range 5 becomes BST_UNCHECKED (0) on every style.
// The parent is not notified here; callers do that.
void SetCheck(HWND window, ButtonData& data, UINT check) {
  const DWORD type = TypeOf(window);
  if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
  if (check > BST_INDETERMINATE) check = BST_UNCHECKED;
  if (data.check == check) return;
  data.check = check;
  InvalidateRect(window, nullptr, FALSE);
}

// The state a click of an automatic style leads to.
void AutoToggle(HWND window, ButtonData& data) {
  switch (TypeOf(window)) {
    case BS_AUTOCHECKBOX: SetCheck(window, data, data.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Cycles unchecked (0), checked (1), indeterminate (2) and back: from 2, (2 + 1) % 3 gives 0.
    case BS_AUTO3STATE: SetCheck(window, data, (data.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON: SetCheck(window, data, BST_CHECKED); break;
    default: break;
  }
}

// The check state changes before the notification, so a parent that sends BM_GETCHECK while
// handling BN_CLICKED reads the new value. For the non-automatic styles nothing changes here, and
// the parent sets the state itself with BM_SETCHECK.
void Click(HWND window, ButtonData& data) {
  AutoToggle(window, data);
  NotifyParent(window, BN_CLICKED);
}

std::u16string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra element holds the terminator that GetWindowTextW writes: five characters need a
  // buffer of six. The resize then cuts the string to the count really copied, dropping the
  // terminator.
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

void DrawCheckMark(HDC dc, const RECT& box, int colorIndex) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colorIndex));
  HGDIOBJ old = SelectObject(dc, pen);
  // A tick three pixels thick.
  for (int t = 0; t < 3; ++t) {
    MoveToEx(dc, box.left + 3, box.top + 5 + t, nullptr);
    LineTo(dc, box.left + 5, box.top + 7 + t);
    LineTo(dc, box.left + 10, box.top + 2 + t);
  }
  // The pen must be out of the device context before it is deleted, hence the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Paint(HWND window, ButtonData& data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const DWORD type = style & BS_TYPEMASK;
  const bool enabled = IsWindowEnabled(window);
  const WORD cues = UiStateOf(window);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(data.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  FillSysColor(dc, client, COLOR_BTNFACE);
  const std::u16string text = TextOf(window);
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (cues & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  RECT label = client;
  if (IsPush(type)) {
    // The edge and the label shrink separately: the default frame pushes the edge in by one pixel,
    // but the label keeps the same inset of 4 for both push types, so text does not move when a
    // button becomes the default.
    RECT edge = client;
    if (type == BS_DEFPUSHBUTTON) {
      // The default button's extra dark frame.
      HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
      FrameRect(dc, &edge, frame);
      Inset(edge, 1);
    }
    DrawButtonEdge(dc, edge, data.pushed);
    Inset(label, 4);
    if (data.pushed) {
      // The label moves one pixel right and down without changing size, so the text seems to sink
      // with the edge.
      ++label.left;
      ++label.right;
      ++label.top;
      ++label.bottom;
    }
    format |= DT_CENTER;
  } else {
    const int lineHeight = LineHeightOf(dc);
    // Centres the 13-pixel box vertically: a client height of 21 gives (21 - 13) / 2 = 4, so the
    // box spans 4 to 17. In a window lower than the box, max keeps it at the top edge.
    const int top = client.top + std::max(0, (client.bottom - client.top - 13) / 2);
    const RECT box{client.left, top, client.left + 13, top + 13};
    if (IsRadio(type)) {
      // System colour brushes belong to the system and are not deleted; the pen created below is
      // ours and is.
      HBRUSH fill = GetSysColorBrush(enabled && !data.pushed ? COLOR_WINDOW : COLOR_BTNFACE);
      HGDIOBJ oldBrush = SelectObject(dc, fill);
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      Ellipse(dc, box.left, box.top, box.right, box.bottom);
      if (data.check == BST_CHECKED) {
        SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        // An inset of 4 on each side leaves a 5-pixel dot in the 13-pixel circle.
        Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
      }
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
    } else {
      // The indeterminate state shows the same tick as the checked one, but grey on the button
      // face colour.
      const bool mixed = data.check == BST_INDETERMINATE;
      FillSysColor(dc, box, enabled && !data.pushed && !mixed ? COLOR_WINDOW : COLOR_BTNFACE);
      DrawSunkenEdge(dc, box);
      if (data.check != BST_UNCHECKED) DrawCheckMark(dc, box, enabled && !mixed ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    }
    // 13 pixels of box and a gap of 4; the focus ring's width calculation below uses the same 17.
    label.left += 17;
    label.right -= 1;
    if (!(style & BS_MULTILINE)) {
      // Narrows the label to one centred line, which also lets the focus ring fit the text instead
      // of the full height.
      label.top = std::max<LONG>(client.top, (client.bottom + client.top - lineHeight) / 2);
      label.bottom = label.top + lineHeight;
    }
  }
  if (!text.empty()) {
    if (style & BS_MULTILINE) {
      // Centred vertically as a block.
      RECT measure = label;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, format | DT_CALCRECT);
      const int height = measure.bottom - measure.top;
      // DT_VCENTER works for single-line text alone, so a wrapped block is measured and moved down
      // by half the spare room: a 40-pixel label with 26 pixels of text starts 7 lower.
      label.top += std::max(0, (label.bottom - label.top - height) / 2);
    } else {
      format |= DT_VCENTER;
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, format);
  }
  if (data.focused && !(cues & UISF_HIDEFOCUS)) {
    RECT ring = client;
    if (IsPush(type)) {
      Inset(ring, 3);
    } else {
      // The text is measured again to size the ring. With the label at 17 and text 40 wide, the
      // ring runs from 15 to 59, unless the client edge cuts it short. Empty text still gets a
      // ring one line high.
      RECT measure{0, 0, client.right - client.left - 17, 0};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, (format & ~DT_VCENTER) | DT_CALCRECT);
      ring = RECT{label.left - 2, label.top - 1, std::min(client.right, label.left + measure.right + 2),
                  std::min(client.bottom, label.top + std::max<LONG>(measure.bottom, LineHeightOf(dc)) + 1)};
    }
    DrawFocusRing(dc, ring);
  }
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
}

// Coordinates are read as signed values because, under capture, the pointer can be left of or
// above the window. Right and bottom are exclusive: in a client 80 wide, x = 79 is inside and 80
// is not.
bool Inside(HWND window, LPARAM lParam) {
  RECT client;
  GetClientRect(window, &client);
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
}

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<ButtonData>(window);
  // There is no state before WM_NCCREATE or after WM_NCDESTROY, yet messages can arrive then; they
  // get default handling.
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new ButtonData));
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so a message sent during or after the teardown
      // finds no state rather than a freed pointer.
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: {
      const DWORD type = TypeOf(window);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
    case WM_SETFONT:
      // The handle is stored but never deleted here; the sender keeps ownership and must keep the
      // font alive while the button uses it.
      data->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(data->font);
    case WM_SETTEXT: {
      // Default handling stores the new text first, since Paint reads it back from the window.
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    // Paint fills the whole client area itself, so reporting the background as erased avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A second click of a double click presses again.
      SetFocus(window);
      // Capture brings the later moves and the release here even when the pointer has left the
      // window.
      SetCapture(window);
      data->tracking = true;
      SetPushed(window, *data, true);
      return 0;
    case WM_MOUSEMOVE:
      if (data->tracking) SetPushed(window, *data, Inside(window, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (!data->tracking) return 0;
      // Decided before SetPushed clears the flag. Tracking is also cleared before the capture is
      // released, because ReleaseCapture sends WM_CAPTURECHANGED, which would otherwise treat this
      // press as cancelled.
      const bool click = data->pushed && Inside(window, lParam);
      data->tracking = false;
      SetPushed(window, *data, false);
      if (GetCapture() == window) ReleaseCapture();
      if (click) Click(window, *data);
      return 0;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // Losing the capture midway ends the press without a click.
      if (data->tracking) {
        data->tracking = false;
        SetPushed(window, *data, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is set when the key was already down, so auto-repeat does not press again. A press
      // already held by the mouse is left alone.
      if (wParam == VK_SPACE && !(lParam & (1 << 30)) && !data->tracking) {
        data->spaceDown = true;
        SetPushed(window, *data, true);
      }
      return 0;
    case WM_KEYUP:
      // Without a matching key-down here, for example when Space went down in another window, the
      // release does nothing.
      if (wParam == VK_SPACE && data->spaceDown) {
        data->spaceDown = false;
        SetPushed(window, *data, false);
        Click(window, *data);
      }
      return 0;
    case WM_CHAR: {
      // "+" and "=" tick a check box, "-" clears it.
      if (!IsCheck(TypeOf(window))) return 0;
      const bool tick = wParam == u'+' || wParam == u'=';
      if (!tick && wParam != u'-') return 0;
      const DWORD type = TypeOf(window);
      const bool automatic = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
      // The parent is notified directly because Click would toggle an automatic box a second time.
      // From the indeterminate state "+" ticks the box, but "-" does nothing, as it acts on a
      // checked box alone.
      if (tick && data->check != BST_CHECKED) {
        if (automatic) SetCheck(window, *data, BST_CHECKED);
        NotifyParent(window, BN_CLICKED);
      } else if (!tick && data->check == BST_CHECKED) {
        if (automatic) SetCheck(window, *data, BST_UNCHECKED);
        NotifyParent(window, BN_CLICKED);
      }
      return 0;
    }
    case WM_SETFOCUS:
      data->focused = true;
      InvalidateRect(window, nullptr, FALSE);
      if (GetWindowLongW(window, GWL_STYLE) & BS_NOTIFY) NotifyParent(window, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      data->focused = false;
      // Space held while the focus leaves is dropped without a click, and its later release is
      // ignored.
      if (data->spaceDown) {
        data->spaceDown = false;
        SetPushed(window, *data, false);
      }
      InvalidateRect(window, nullptr, FALSE);
      if (GetWindowLongW(window, GWL_STYLE) & BS_NOTIFY) NotifyParent(window, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK: return IsPush(TypeOf(window)) ? 0 : data->check;
    case BM_SETCHECK:
      if (!IsPush(TypeOf(window))) SetCheck(window, *data, static_cast<UINT>(wParam));
      return 0;
    case BM_GETSTATE:
      // The check value fills the low two bits beside the flags: checked (1) with focus (8)
      // returns 9.
      return (IsPush(TypeOf(window)) ? 0 : data->check) | (data->pushed ? BST_PUSHED : 0) |
             (data->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(window, *data, wParam != 0); return 0;
    case BM_SETSTYLE: {
      const auto style = static_cast<LONG>(GetWindowLongW(window, GWL_STYLE));
      // Replaces just the low 16 bits, which hold the button styles; WS_VISIBLE, WS_CHILD and the
      // other window styles above them survive.
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & ~0xFFFF) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without drawing a press or taking the focus.
      if (IsWindowEnabled(window)) Click(window, *data);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace button

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return button::Proc(window, message, wParam, lParam);
}

}  // namespace kestrin::controls
