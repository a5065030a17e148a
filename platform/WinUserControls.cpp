// The system control classes and what their procedures share; "STATIC"
// lives here whole, being no more than a background and its text.
#include <algorithm>

#include "platform/WinUserState.h"
#include "platform/detail/Controls.h"

namespace kestrin::controls {

namespace {

// Supplies the text-label window procedure, the table of control classes, and the drawing and
// measuring helpers that control procedures can share. EnsureControlClass looks a name up in the
// table and registers the matching class, giving each window one pointer-sized extra slot.
// StaticProc keeps its font handle in that slot, and a null handle falls back to the stock GUI
// font through FontOr. The edge helpers build on Bevel, which draws its four sides with DrawLine.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
      SetWindowLongPtrW(window, 0, static_cast<LONG_PTR>(wParam));
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return GetWindowLongPtrW(window, 0);
    case WM_SETTEXT: {
      // The default procedure stores the new text first, so the repaint requested next reads it
      // back through GetWindowTextW.
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      FillSysColor(dc, client, COLOR_BTNFACE);
      const int length = GetWindowTextLengthW(window);
      if (length > 0) {
        // One extra unit leaves room for the terminator GetWindowTextW writes; the resize then
        // trims the string to the count actually copied.
        std::u16string text(static_cast<size_t>(length) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        // The low two style bits hold one alignment value, not separate flags, so they are
        // compared as a whole; anything but 1 or 2 draws left-aligned.
        UINT align = (style & 3) == SS_CENTER ? DT_CENTER : (style & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (UiStateOf(window) & UISF_HIDEACCEL) align |= DT_HIDEPREFIX;
        HGDIOBJ old = SelectObject(dc, FontOr(reinterpret_cast<HFONT>(GetWindowLongPtrW(window, 0))));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, align | DT_WORDBREAK);
        // The font must be out of the DC before EndPaint gives the DC back.
        SelectObject(dc, old);
      }
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

struct SystemClass {
  const char16_t* name;
  WNDPROC proc;
  LPCWSTR cursor;
  int background;  // a COLOR_ index, or -1 for none
};

// Names must be upper case, because EnsureControlClass compares them exactly with an upper-cased
// key.
const SystemClass kClasses[] = {
    {u"BUTTON", ButtonProc, IDC_ARROW, COLOR_BTNFACE},   {u"EDIT", EditProc, IDC_IBEAM, -1},
    {u"STATIC", StaticProc, IDC_ARROW, COLOR_BTNFACE},   {u"COMBOBOX", ComboBoxProc, IDC_ARROW, -1},
    {u"SCROLLBAR", ScrollBarProc, IDC_ARROW, -1},        {u"TOOLTIPS_CLASS32", TooltipProc, IDC_ARROW, -1},
    {u"MSCTLS_PROGRESS32", ProgressProc, IDC_ARROW, -1},
};

}  // namespace

// Sent rather than posted, so the parent's handler has run by the time this returns, and it may
// have changed or destroyed the control. Identifier 5 with code 6 gives wParam 0x00060005.
void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  const auto id = static_cast<WORD>(GetWindowLongPtrW(control, GWLP_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

HFONT FontOr(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

MeasureDC::MeasureDC(HFONT font) : fDC(CreateCompatibleDC(nullptr)) {
  if (fDC) fOld = SelectObject(fDC, FontOr(font));
}

// The original font goes back first, since a DC should not be deleted while it still holds a
// caller's font.
MeasureDC::~MeasureDC() {
  if (!fDC) return;
  if (fOld) SelectObject(fDC, fOld);
  DeleteDC(fDC);
}

// Always yields a positive height, so callers can divide by it even without a DC.
int LineHeightOf(HDC dc) {
  TEXTMETRICW metrics{};
  if (!dc || !GetTextMetricsW(dc, &metrics) || metrics.tmHeight <= 0) return 13;
  return metrics.tmHeight;
}

void FillSysColor(HDC dc, const RECT& r, int colorIndex) { FillRect(dc, &r, GetSysColorBrush(colorIndex)); }

namespace {
void DrawLine(HDC dc, int x0, int y0, int x1, int y1, int colorIndex) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colorIndex));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Top-left lines in one colour, bottom-right in another, one pixel inside r.
void Bevel(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, topLeft);
  DrawLine(dc, r.left, r.top, r.right - 1, r.top, topLeft);
  DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
  DrawLine(dc, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1, bottomRight);
}
}  // namespace

// The rectangle is a by-value copy, so the inset for the inner ring leaves the caller's unchanged.
void DrawSunkenEdge(HDC dc, RECT r) {
  Bevel(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  Inset(r, 1);
  Bevel(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void DrawButtonEdge(HDC dc, RECT r, bool pushed) {
  if (pushed) {
    Bevel(dc, r, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
    Inset(r, 1);
    Bevel(dc, r, COLOR_BTNSHADOW, COLOR_3DLIGHT);
    return;
  }
  Bevel(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
  Inset(r, 1);
  Bevel(dc, r, COLOR_3DLIGHT, COLOR_BTNSHADOW);
}

void DrawFocusRing(HDC dc, const RECT& r) {
  const COLORREF color = GetSysColor(COLOR_BTNTEXT);
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc, x, r.top, color);
    SetPixel(dc, x, r.bottom - 1, color);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc, r.left, y, color);
    SetPixel(dc, r.right - 1, y, color);
  }
}

WORD UiStateOf(HWND window) { return static_cast<WORD>(SendMessageW(window, WM_QUERYUISTATE, 0, 0)); }

}  // namespace kestrin::controls

namespace kestrin::user {

bool EnsureControlClass(LPCWSTR className) {
  if (!className || IS_INTRESOURCE(className)) return false;
  const std::u16string key = UpperKey(className);
  for (const auto& c : kestrin::controls::kClasses) {
    if (key != c.name) continue;
    // Registering a class that already exists fails and sets the last error; saving and restoring
    // it hides that from the caller. True therefore means the name is in the table, not that this
    // call registered it.
    const DWORD error = GetLastError();
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, c.cursor);
    // A class background given as a system colour is its index plus one, which keeps index 0
    // distinct from a null brush.
    wc.hbrBackground = c.background >= 0 ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(c.background + 1)) : nullptr;
    wc.lpszClassName = c.name;
    RegisterClassW(&wc);  // already there: nothing to do
    SetLastError(error);
    return true;
  }
  return false;
}

void ImposeControlStyles(LPCWSTR className, DWORD& style, DWORD& exStyle) {
  if (!className || IS_INTRESOURCE(className) || UpperKey(className) != u"TOOLTIPS_CLASS32") return;
  // WS_CHILD and WS_POPUP exclude each other, so one is cleared as the other is set; the caller's
  // remaining bits survive.
  style = (style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
  exStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
}

}  // namespace kestrin::user
