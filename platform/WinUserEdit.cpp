// The "EDIT" class: a single-line field that scrolls sideways to its caret,
// or a multi-line one that breaks lines at words within its formatting
// rectangle. The selection runs from an anchor to the caret; keys, the mouse
// and EM_SETSEL move them. Cut, copy and paste go through the clipboard.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/WinOle.h"
#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace edit {
namespace {

constexpr size_t kDefaultLimit = 32767;
constexpr size_t kMostLimit = 0x7FFFFFFE;
constexpr char16_t kPasswordChar = u'*';

struct EditData {
  std::u16string text;
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  HFONT font = nullptr;
  int leftMargin = 0;
  int rightMargin = 0;
  bool hasRect = false;  // a formatting rectangle set by EM_SETRECT
  RECT rect{};
  int scrollX = 0;     // single-line: pixels scrolled to the left
  size_t topLine = 0;  // multi-line: the first line shown
  bool focused = false;
  bool selecting = false;  // the mouse button is down
  bool modified = false;
  // One level of undo: the text and selection before the last change.
  bool canUndo = false;
  bool typing = false;  // the last change was a typed character
  std::u16string undoText;
  size_t undoAnchor = 0;
  size_t undoCaret = 0;
};

struct EditLine {
  size_t start;
  size_t end;  // before the line break, if any
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
bool IsMultiLine(HWND window) { return StyleOf(window) & ES_MULTILINE; }

size_t SelStart(const EditData& d) { return std::min(d.anchor, d.caret); }
size_t SelEnd(const EditData& d) { return std::max(d.anchor, d.caret); }

bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The same index moved off the second half of a surrogate pair or of CR LF.
size_t Snap(const std::u16string& text, size_t i) {
  i = std::min(i, text.size());
  if (i > 0 && i < text.size() && (IsLow(text[i]) || (text[i - 1] == u'\r' && text[i] == u'\n'))) --i;
  return i;
}

size_t NextIndex(const std::u16string& text, size_t i) {
  if (i >= text.size()) return text.size();
  if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') return i + 2;
  return i + 1 < text.size() && IsLow(text[i + 1]) ? i + 2 : i + 1;
}

size_t PreviousIndex(const std::u16string& text, size_t i) { return i == 0 ? 0 : Snap(text, i - 1); }

bool IsWordChar(char16_t c) { return !(c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'); }

size_t WordLeft(const std::u16string& text, size_t i) {
  while (i > 0 && !IsWordChar(text[i - 1])) --i;
  while (i > 0 && IsWordChar(text[i - 1])) --i;
  return i;
}

size_t WordRight(const std::u16string& text, size_t i) {
  while (i < text.size() && IsWordChar(text[i])) ++i;
  while (i < text.size() && !IsWordChar(text[i])) ++i;
  return i;
}

// What is drawn for the text: the password character in place of each.
std::u16string Shown(HWND window, const EditData& d) {
  if (!(StyleOf(window) & ES_PASSWORD) || IsMultiLine(window)) return d.text;
  return std::u16string(d.text.size(), kPasswordChar);
}

RECT FormatRect(HWND window, const EditData& d) {
  RECT r{};
  if (d.hasRect) {
    r = d.rect;
  } else {
    GetClientRect(window, &r);
  }
  r.left += d.leftMargin;
  r.right = std::max(r.left, r.right - d.rightMargin);
  return r;
}

// Pixel offsets of every unit boundary of text[start, end) from its start.
std::vector<int> Offsets(HDC dc, const std::u16string& shown, size_t start, size_t end) {
  std::vector<int> x(end - start + 1, 0);
  if (end > start) {
    std::vector<int> dx(end - start, 0);
    SIZE size{};
    GetTextExtentExPointW(dc, shown.c_str() + start, static_cast<int>(end - start), 0, nullptr, dx.data(), &size);
    std::copy(dx.begin(), dx.end(), x.begin() + 1);
  }
  return x;
}

int WidthOf(HDC dc, const std::u16string& shown, size_t start, size_t end) {
  if (end <= start) return 0;
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str() + start, static_cast<int>(end - start), &size);
  return size.cx;
}

// The lines of the text: CR LF breaks them, and a multi-line field breaks
// them again after the last space that fits (or inside a word too long).
std::vector<EditLine> Layout(HWND window, HDC dc, const EditData& d) {
  const std::u16string shown = Shown(window, d);
  if (!IsMultiLine(window)) return {EditLine{0, shown.size()}};
  const RECT fr = FormatRect(window, d);
  const int width = std::max<int>(1, fr.right - fr.left);
  const bool wrap = !(StyleOf(window) & ES_AUTOHSCROLL);
  std::vector<EditLine> lines;
  size_t start = 0;
  while (true) {
    size_t end = shown.find(u"\r\n", start);
    if (end == std::u16string::npos) end = shown.size();
    size_t from = start;
    while (wrap && from < end) {
      const std::vector<int> x = Offsets(dc, shown, from, end);
      if (x.back() <= width) break;
      size_t fit = from;
      while (fit < end && x[fit + 1 - from] <= width) ++fit;
      size_t breakAt = fit;
      for (size_t i = fit; i > from; --i)
        if (shown[i - 1] == u' ') {
          breakAt = i;
          break;
        }
      if (breakAt == from) breakAt = std::max(NextIndex(shown, from), fit);
      // The spaces at a break stay on its line.
      while (breakAt < end && shown[breakAt] == u' ') ++breakAt;
      lines.push_back(EditLine{from, breakAt});
      from = breakAt;
    }
    lines.push_back(EditLine{from, end});
    if (end >= shown.size()) break;
    start = end + 2;
  }
  return lines;
}

size_t LineOf(const std::vector<EditLine>& lines, size_t index) {
  size_t line = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= index) line = i;
  return line;
}

int AlignOffset(HWND window, int lineWidth, const RECT& fr) {
  const DWORD style = StyleOf(window);
  const int room = fr.right - fr.left - lineWidth;
  if (room <= 0) return 0;
  if (style & ES_RIGHT) return room;
  if (style & ES_CENTER) return room / 2;
  return 0;
}

class EditDC {
 public:
  EditDC(const EditData& d) : fMeasure(d.font) {}
  HDC Get() const { return fMeasure.Get(); }

 private:
  MeasureDC fMeasure;
};

// Scrolls so that the caret is shown.
void ShowCaret(HWND window, EditData& d) {
  EditDC dc(d);
  const RECT fr = FormatRect(window, d);
  if (!IsMultiLine(window)) {
    const std::u16string shown = Shown(window, d);
    const int width = fr.right - fr.left;
    const int caretX = WidthOf(dc.Get(), shown, 0, d.caret);
    const int total = WidthOf(dc.Get(), shown, 0, shown.size());
    if (!(StyleOf(window) & ES_AUTOHSCROLL) || total < width) {
      d.scrollX = 0;
      return;
    }
    if (caretX - d.scrollX > width - 1) d.scrollX = caretX - width * 2 / 3;
    if (caretX < d.scrollX) d.scrollX = std::max(0, caretX - width / 3);
    d.scrollX = std::clamp(d.scrollX, 0, std::max(0, total - width + 1));
    return;
  }
  const std::vector<EditLine> lines = Layout(window, dc.Get(), d);
  const int lineHeight = LineHeightOf(dc.Get());
  const size_t visible = static_cast<size_t>(std::max(1, static_cast<int>((fr.bottom - fr.top) / lineHeight)));
  const size_t line = LineOf(lines, d.caret);
  if (line < d.topLine) d.topLine = line;
  if (line >= d.topLine + visible) d.topLine = line + 1 - visible;
  if (d.topLine >= lines.size()) d.topLine = lines.size() - 1;
}

void Changed(HWND window, EditData& d, bool notify) {
  d.modified = true;
  ShowCaret(window, d);
  InvalidateRect(window, nullptr, FALSE);
  if (notify) {
    NotifyParent(window, EN_UPDATE);
    NotifyParent(window, EN_CHANGE);
  }
}

void SetSelection(HWND window, EditData& d, size_t anchor, size_t caret) {
  anchor = Snap(d.text, anchor);
  caret = Snap(d.text, caret);
  if (anchor == d.anchor && caret == d.caret) return;
  d.anchor = anchor;
  d.caret = caret;
  d.typing = false;
  ShowCaret(window, d);
  InvalidateRect(window, nullptr, FALSE);
}

void Remember(EditData& d) {
  d.undoText = d.text;
  d.undoAnchor = d.anchor;
  d.undoCaret = d.caret;
  d.canUndo = true;
}

// Cuts a text to whole characters within `room` units.
void CutTo(std::u16string& text, size_t room) {
  if (text.size() <= room) return;
  size_t n = room;
  if (n > 0 && n < text.size() && (IsLow(text[n]) || (text[n - 1] == u'\r' && text[n] == u'\n'))) --n;
  text.resize(n);
}

// Replaces the selection. Typed and pasted text keeps within the limit
// (EN_MAXTEXT tells when it was cut); false when nothing changed.
bool ReplaceSelection(HWND window, EditData& d, std::u16string insert, bool typed, bool bounded) {
  if (IsMultiLine(window)) {
    std::u16string lines;
    for (size_t i = 0; i < insert.size(); ++i) {
      const char16_t c = insert[i];
      if (c == u'\r' || c == u'\n') {
        lines += u"\r\n";
        if (c == u'\r' && i + 1 < insert.size() && insert[i + 1] == u'\n') ++i;
      } else {
        lines.push_back(c);
      }
    }
    insert.swap(lines);
  } else {
    insert.resize(std::min(insert.size(), insert.find_first_of(u"\r\n")));
  }
  const size_t start = SelStart(d), end = SelEnd(d);
  bool cut = false;
  if (bounded) {
    const size_t kept = d.text.size() - (end - start);
    const size_t room = kept >= d.limit ? 0 : d.limit - kept;
    cut = insert.size() > room;
    CutTo(insert, room);
  }
  if (insert.empty() && start == end) {
    if (cut) NotifyParent(window, EN_MAXTEXT);
    return false;
  }
  if (!(typed && d.typing)) Remember(d);
  d.typing = typed;
  d.text.replace(start, end - start, insert);
  d.anchor = d.caret = start + insert.size();
  Changed(window, d, true);
  if (cut) NotifyParent(window, EN_MAXTEXT);
  return true;
}

std::u16string ClipboardText(HWND window) {
  std::u16string text;
  if (!OpenClipboard(window)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const char16_t*>(GlobalLock(block))) {
      const size_t most = GlobalSize(block) / sizeof(char16_t);
      size_t n = 0;
      while (n < most && units[n]) ++n;
      text.assign(units, n);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

void CopySelection(HWND window, const EditData& d) {
  // A password is never copied.
  if ((StyleOf(window) & ES_PASSWORD) || SelStart(d) == SelEnd(d)) return;
  const std::u16string text = d.text.substr(SelStart(d), SelEnd(d) - SelStart(d));
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t))) {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

bool ReadOnly(HWND window) { return StyleOf(window) & ES_READONLY; }

void Undo(HWND window, EditData& d) {
  if (!d.canUndo) return;
  std::swap(d.text, d.undoText);
  std::swap(d.anchor, d.undoAnchor);
  std::swap(d.caret, d.undoCaret);
  d.typing = false;
  Changed(window, d, true);
}

// The text index nearest a client point.
size_t IndexAt(HWND window, const EditData& d, POINT p) {
  EditDC dc(d);
  const RECT fr = FormatRect(window, d);
  const std::u16string shown = Shown(window, d);
  const std::vector<EditLine> lines = Layout(window, dc.Get(), d);
  size_t line = 0;
  if (IsMultiLine(window)) {
    const int row = (p.y - fr.top) / LineHeightOf(dc.Get());
    line = std::min(lines.size() - 1, d.topLine + static_cast<size_t>(std::max(0, row)));
  }
  const EditLine& l = lines[line];
  const std::vector<int> x = Offsets(dc.Get(), shown, l.start, l.end);
  const int origin = fr.left - (IsMultiLine(window) ? 0 : d.scrollX) + AlignOffset(window, x.back(), fr);
  const int at = p.x - origin;
  size_t best = l.start;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i] - at) < std::abs(x[best - l.start] - at)) best = l.start + i;
  return Snap(d.text, best);
}

// The caret one line up or down, kept near its column.
size_t LineStep(HWND window, const EditData& d, int step) {
  EditDC dc(d);
  const std::u16string shown = Shown(window, d);
  const std::vector<EditLine> lines = Layout(window, dc.Get(), d);
  const size_t line = LineOf(lines, d.caret);
  if ((step < 0 && line == 0) || (step > 0 && line + 1 >= lines.size())) return step < 0 ? 0 : d.text.size();
  const int column = WidthOf(dc.Get(), shown, lines[line].start, d.caret);
  const EditLine& target = lines[step < 0 ? line - 1 : line + 1];
  const std::vector<int> x = Offsets(dc.Get(), shown, target.start, target.end);
  size_t best = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i] - column) < std::abs(x[best] - column)) best = i;
  return target.start + best;
}

void Paint(HWND window, EditData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const bool enabled = IsWindowEnabled(window);
  const bool readOnly = ReadOnly(window);
  FillSysColor(dc, client, enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(d.font));
  SetBkMode(dc, TRANSPARENT);
  const RECT fr = FormatRect(window, d);
  const int lineHeight = LineHeightOf(dc);
  const std::u16string shown = Shown(window, d);
  const std::vector<EditLine> lines = Layout(window, dc, d);
  const bool multi = IsMultiLine(window);
  const bool showSelection = d.focused || (StyleOf(window) & ES_NOHIDESEL);
  const size_t selStart = SelStart(d), selEnd = SelEnd(d);
  const HRGN clip = CreateRectRgn(fr.left, fr.top, fr.right, fr.bottom);
  SelectClipRgn(dc, clip);
  int caretX = -1, caretY = 0;
  for (size_t i = multi ? d.topLine : 0; i < lines.size(); ++i) {
    const int y = fr.top + static_cast<int>(i - (multi ? d.topLine : 0)) * lineHeight;
    if (y >= fr.bottom) break;
    const EditLine& l = lines[i];
    const std::vector<int> x = Offsets(dc, shown, l.start, l.end);
    const int origin = fr.left - (multi ? 0 : d.scrollX) + AlignOffset(window, x.back(), fr);
    const size_t a = std::clamp(selStart, l.start, l.end), b = std::clamp(selEnd, l.start, l.end);
    // The text before, in and after the selection.
    const size_t cuts[4] = {l.start, showSelection ? a : l.end, showSelection ? b : l.end, l.end};
    for (int part = 0; part < 3; ++part) {
      if (cuts[part + 1] <= cuts[part]) continue;
      const int left = origin + x[cuts[part] - l.start], right = origin + x[cuts[part + 1] - l.start];
      const bool selected = part == 1;
      if (selected) {
        const RECT band{left, y, right, y + lineHeight};
        FillSysColor(dc, band, COLOR_HIGHLIGHT);
      }
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      TextOutW(dc, left, y, shown.c_str() + cuts[part], static_cast<int>(cuts[part + 1] - cuts[part]));
    }
    if (d.caret >= l.start && d.caret <= l.end && caretX < 0 && LineOf(lines, d.caret) == i) {
      caretX = origin + x[d.caret - l.start];
      caretY = y;
    }
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  if (d.focused && enabled && caretX >= 0 && selStart == selEnd) {
    const RECT caret{std::min<LONG>(caretX, fr.right - 1), caretY, std::min<LONG>(caretX, fr.right - 1) + 1,
                     caretY + lineHeight};
    FillSysColor(dc, caret, COLOR_WINDOWTEXT);
  }
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
  if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
    HDC frame = GetWindowDC(window);
    RECT outer;
    GetWindowRect(window, &outer);
    DrawSunkenEdge(frame, RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top});
    ReleaseDC(window, frame);
  }
}

LRESULT KeyDown(HWND window, EditData& d, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  size_t caret = d.caret;
  switch (key) {
    case VK_LEFT:
      if (!shift && d.anchor != d.caret) {
        caret = SelStart(d);
      } else {
        caret = control ? WordLeft(d.text, caret) : PreviousIndex(d.text, caret);
      }
      break;
    case VK_RIGHT:
      if (!shift && d.anchor != d.caret) {
        caret = SelEnd(d);
      } else {
        caret = control ? WordRight(d.text, caret) : NextIndex(d.text, caret);
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (!IsMultiLine(window)) return 0;
      caret = LineStep(window, d, key == VK_UP ? -1 : 1);
      break;
    case VK_HOME:
    case VK_END: {
      if (control || !IsMultiLine(window)) {
        caret = key == VK_HOME ? 0 : d.text.size();
        break;
      }
      EditDC dc(d);
      const std::vector<EditLine> lines = Layout(window, dc.Get(), d);
      const EditLine& l = lines[LineOf(lines, d.caret)];
      caret = key == VK_HOME ? l.start : l.end;
      break;
    }
    case VK_DELETE:
      if (ReadOnly(window)) return 0;
      if (shift) {
        SendMessageW(window, WM_CUT, 0, 0);
      } else if (d.anchor == d.caret) {
        d.caret = NextIndex(d.text, d.caret);
        if (!ReplaceSelection(window, d, u"", false, false)) d.caret = d.anchor;
      } else {
        ReplaceSelection(window, d, u"", false, false);
      }
      return 0;
    case VK_INSERT:
      if (control) SendMessageW(window, WM_COPY, 0, 0);
      if (shift) SendMessageW(window, WM_PASTE, 0, 0);
      return 0;
    default: return 0;
  }
  SetSelection(window, d, shift ? d.anchor : caret, caret);
  return 0;
}

LRESULT Char(HWND window, EditData& d, char16_t c) {
  switch (c) {
    case 1: SetSelection(window, d, 0, d.text.size()); return 0;  // Ctrl+A
    case 3: SendMessageW(window, WM_COPY, 0, 0); return 0;        // Ctrl+C
    case 22: SendMessageW(window, WM_PASTE, 0, 0); return 0;      // Ctrl+V
    case 24: SendMessageW(window, WM_CUT, 0, 0); return 0;        // Ctrl+X
    case 26: SendMessageW(window, WM_UNDO, 0, 0); return 0;       // Ctrl+Z
    default: break;
  }
  if (ReadOnly(window)) {
    if (c >= 32) MessageBeep(0);
    return 0;
  }
  if (c == 8) {
    if (d.anchor == d.caret) d.anchor = PreviousIndex(d.text, d.caret);
    if (d.anchor != d.caret) ReplaceSelection(window, d, u"", false, false);
    return 0;
  }
  const bool multi = IsMultiLine(window);
  if (c == u'\r' || c == u'\n') {
    if (multi) ReplaceSelection(window, d, u"\r\n", true, true);
    return 0;
  }
  if (c == u'\t' && !multi) return 0;
  if (c < 32 && c != u'\t') return 0;
  if (c == 127) return 0;
  ReplaceSelection(window, d, std::u16string(1, c), true, true);
  return 0;
}

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<EditData>(window);
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE: {
      auto* made = new EditData;
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) made->text = create->lpszName;
      if (create && (create->style & ES_MULTILINE)) made->limit = kMostLimit;
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(made));
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (IsMultiLine(window) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      data->font = reinterpret_cast<HFONT>(wParam);
      ShowCaret(window, *data);
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(data->font);
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      data->text = text ? std::u16string(text) : std::u16string();
      data->anchor = data->caret = 0;
      data->scrollX = 0;
      data->topLine = 0;
      data->canUndo = data->typing = false;
      Changed(window, *data, !IsMultiLine(window));
      data->modified = false;
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const size_t n = std::min(data->text.size(), static_cast<size_t>(wParam) - 1);
      auto* out = reinterpret_cast<char16_t*>(lParam);
      std::copy(data->text.begin(), data->text.begin() + static_cast<std::ptrdiff_t>(n), out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(data->text.size());
    case WM_ENABLE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_SIZE: ShowCaret(window, *data); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_SETFOCUS:
      data->focused = true;
      InvalidateRect(window, nullptr, FALSE);
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      data->focused = false;
      data->typing = false;
      InvalidateRect(window, nullptr, FALSE);
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      const size_t at = IndexAt(window, *data, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      SetSelection(window, *data, (wParam & MK_SHIFT) ? data->anchor : at, at);
      data->selecting = true;
      SetCapture(window);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const size_t at = IndexAt(window, *data, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      size_t start = at, end = at;
      while (start > 0 && IsWordChar(data->text[start - 1])) --start;
      while (end < data->text.size() && IsWordChar(data->text[end])) ++end;
      SetSelection(window, *data, start, end);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (data->selecting)
        SetSelection(window, *data, data->anchor,
                     IndexAt(window, *data, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_LBUTTONUP:
      if (data->selecting) {
        data->selecting = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE: data->selecting = false; return 0;
    case WM_KEYDOWN: return KeyDown(window, *data, wParam);
    case WM_CHAR: return Char(window, *data, static_cast<char16_t>(wParam));
    case WM_CUT:
      if (ReadOnly(window) || SelStart(*data) == SelEnd(*data)) return 0;
      CopySelection(window, *data);
      ReplaceSelection(window, *data, u"", false, false);
      return 0;
    case WM_COPY: CopySelection(window, *data); return 0;
    case WM_PASTE:
      if (!ReadOnly(window)) ReplaceSelection(window, *data, ClipboardText(window), false, true);
      return 0;
    case WM_CLEAR:
      if (!ReadOnly(window)) ReplaceSelection(window, *data, u"", false, false);
      return 0;
    case WM_UNDO:
    case EM_UNDO: Undo(window, *data); return data->canUndo;
    case EM_CANUNDO: return data->canUndo;
    case EM_EMPTYUNDOBUFFER: data->canUndo = data->typing = false; return 0;
    case EM_GETSEL: {
      const auto start = static_cast<DWORD>(SelStart(*data)), end = static_cast<DWORD>(SelEnd(*data));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      return static_cast<LRESULT>(MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF)));
    }
    case EM_SETSEL: {
      // -1 as the start takes the selection away; as the end, the text's end.
      const auto start = static_cast<LONG_PTR>(static_cast<int>(wParam));
      const auto end = static_cast<LONG_PTR>(static_cast<int>(lParam));
      const size_t size = data->text.size();
      if (start < 0) {
        SetSelection(window, *data, data->caret, data->caret);
        return 0;
      }
      const size_t a = std::min(static_cast<size_t>(start), size);
      const size_t b = end < 0 ? size : std::min(static_cast<size_t>(end), size);
      SetSelection(window, *data, a, b);
      return 0;
    }
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      const bool undoable = wParam != 0;
      const bool had = data->canUndo;
      const std::u16string before = data->undoText;
      ReplaceSelection(window, *data, text ? std::u16string(text) : std::u16string(), false, true);
      if (!undoable) {
        data->canUndo = had;
        data->undoText = before;
      }
      return 0;
    }
    case EM_LIMITTEXT:
      data->limit = wParam == 0 ? kMostLimit : std::min<size_t>(static_cast<size_t>(wParam), kMostLimit);
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(data->limit);
    case EM_GETMODIFY: return data->modified;
    case EM_SETMODIFY: data->modified = wParam != 0; return 0;
    case EM_SETREADONLY: {
      const auto style = static_cast<LONG>(StyleOf(window));
      SetWindowLongW(window, GWL_STYLE, wParam ? style | ES_READONLY : style & ~ES_READONLY);
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    }
    case EM_SETMARGINS:
      if (wParam & EC_LEFTMARGIN) data->leftMargin = static_cast<short>(LOWORD(lParam));
      if (wParam & EC_RIGHTMARGIN) data->rightMargin = static_cast<short>(HIWORD(lParam));
      ShowCaret(window, *data);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case EM_GETMARGINS: return static_cast<LRESULT>(MAKELONG(data->leftMargin, data->rightMargin));
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(window, *data);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lParam) {
        data->hasRect = true;
        data->rect = *reinterpret_cast<const RECT*>(lParam);
      } else {
        data->hasRect = false;
      }
      ShowCaret(window, *data);
      if (message == EM_SETRECT) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case EM_GETLINECOUNT: {
      if (!IsMultiLine(window)) return 1;
      EditDC dc(*data);
      return static_cast<LRESULT>(Layout(window, dc.Get(), *data).size());
    }
    case EM_LINEFROMCHAR:
    case EM_LINEINDEX:
    case EM_LINELENGTH: {
      EditDC dc(*data);
      const std::vector<EditLine> lines = Layout(window, dc.Get(), *data);
      const auto arg = static_cast<LONG_PTR>(static_cast<int>(wParam));
      if (message == EM_LINEFROMCHAR)
        return static_cast<LRESULT>(LineOf(lines, arg < 0 ? data->caret : static_cast<size_t>(arg)));
      const size_t line = arg < 0 ? LineOf(lines, data->caret) : static_cast<size_t>(arg);
      if (message == EM_LINEINDEX) return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
      const size_t of = LineOf(lines, std::min(static_cast<size_t>(std::max<LONG_PTR>(arg, 0)), data->text.size()));
      return static_cast<LRESULT>(lines[of].end - lines[of].start);
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace edit

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return edit::Proc(window, message, wParam, lParam);
}

}  // namespace kestrin::controls
