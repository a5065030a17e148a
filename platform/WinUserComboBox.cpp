// The "COMBOBOX" class in its drop-down-list form: a closed field showing
// the chosen string and a list of strings with item data that opens under
// it. Keys move the selection (Up/Down/Home/End), open and close the list
// (F4, Alt+Down, Alt+Up) and commit (Return) or cancel (Escape) a choice;
// the parent hears CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK or
// CBN_SELENDCANCEL and CBN_CLOSEUP in that order. A typed character
// jumps to the next entry starting with it; the open list scrolls once it
// holds more entries than it shows. An owner-drawn list has its field and
// rows drawn by the parent, which is asked for the rows' height once.
//
// The editable form (CBS_DROPDOWN) has an "EDIT" child as its field: the
// window text, the clipboard messages and the edit selection are the
// edit's; Up, Down, Page Up/Down and F4 in the edit still move or open the
// list, and a choice from the list writes its text into the edit, selected
// whole, without CBN_EDITCHANGE.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/WinNls.h"
#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace combo {
namespace {

struct Entry {
  std::u16string text;
  LPARAM data = 0;
};

struct ComboData {
  HFONT font = nullptr;
  std::vector<Entry> entries;
  int selection = -1;
  int dropSelection = -1;  // the selection when the list opened
  bool dropped = false;
  bool extendedUi = false;
  int itemHeight = 0;  // the closed field's; 0 = the font's
  int droppedWidth = 0;
  // The height last asked of the window: the room of the field and the
  // open list below it. The window itself keeps the field's height, so
  // that it covers nothing under it.
  int droppedHeight = 0;
  int rowHeight = 0;  // the open list's rows; 0 = the font's
  int visibleRows = 8;
  int topIndex = 0;      // the first row the open list shows
  HWND list = nullptr;   // the open list, a pop-up holding the capture
  HWND edit = nullptr;   // the editable form's field
  bool writing = false;  // the combo box itself is writing the edit's text
};

constexpr int kEditId = 1001;  // the edit child's identifier
constexpr int kArrowWidth = 18;

constexpr char16_t kListClass[] = u"KestrinComboList";
constexpr int kScrollWidth = 16;  // the open list's scroll bar

int Count(const ComboData& data) { return static_cast<int>(data.entries.size()); }
bool Valid(const ComboData& data, WPARAM index) { return index < data.entries.size(); }

bool Editable(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & 0x3) == CBS_DROPDOWN; }

int ItemHeight(const ComboData& data) {
  if (data.itemHeight > 0) return data.itemHeight;
  MeasureDC measure(data.font);
  return LineHeightOf(measure.Get()) + 2;
}

// The window takes the field's height, the asked height kept as the open
// list's room.
void FitField(HWND window, const ComboData& data) {
  RECT r{};
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, ItemHeight(data) + 6,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

int FontRowHeight(HFONT font) {
  MeasureDC measure(font);
  return LineHeightOf(measure.Get()) + 2;
}

int RowHeight(const ComboData& data) { return data.rowHeight > 0 ? data.rowHeight : FontRowHeight(data.font); }

int ShownRows(const ComboData& data) { return std::clamp(Count(data), 1, data.visibleRows); }
bool Scrolls(const ComboData& data) { return Count(data) > data.visibleRows; }

void ScrollTo(ComboData& data, int top) {
  top = std::clamp(top, 0, std::max(0, Count(data) - ShownRows(data)));
  if (top == data.topIndex) return;
  data.topIndex = top;
  if (data.list) InvalidateRect(data.list, nullptr, FALSE);
}

void Reveal(ComboData& data, int index) {
  if (index < 0) return;
  if (index < data.topIndex)
    ScrollTo(data, index);
  else if (index >= data.topIndex + ShownRows(data))
    ScrollTo(data, index - ShownRows(data) + 1);
}

// The edit shows the chosen entry's text, selected whole.
void WriteEdit(ComboData& data, const std::u16string& text) {
  if (!data.edit) return;
  data.writing = true;
  SendMessageW(data.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  data.writing = false;
  SendMessageW(data.edit, EM_SETSEL, 0, -1);
}

void Select(HWND window, ComboData& data, int index) {
  if (data.selection == index) return;
  data.selection = index;
  if (data.edit)
    WriteEdit(data, Valid(data, static_cast<WPARAM>(index)) ? data.entries[static_cast<size_t>(index)].text : u"");
  InvalidateRect(window, nullptr, FALSE);
  if (data.list) {
    Reveal(data, index);
    InvalidateRect(data.list, nullptr, FALSE);
  }
}

LRESULT ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

void OpenList(HWND window, ComboData& data) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kListClass;
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return;
  RECT r{};
  GetWindowRect(window, &r);
  const int row = RowHeight(data);
  const int rows = ShownRows(data);
  data.topIndex = 0;
  Reveal(data, data.selection);
  const int width = std::max<int>(data.droppedWidth, r.right - r.left);
  const int top = r.top + ItemHeight(data) + 6;
  data.list = CreateWindowExW(WS_EX_TOPMOST, kListClass, u"", WS_POPUP | WS_BORDER, r.left, top, width, rows * row + 2,
                              window, nullptr, nullptr, nullptr);
  if (!data.list) return;
  SetWindowLongPtrW(data.list, 0, reinterpret_cast<LONG_PTR>(window));
  ShowWindow(data.list, SW_SHOWNOACTIVATE);
  SetCapture(data.list);
}

void Drop(HWND window, ComboData& data) {
  if (data.dropped) return;
  NotifyParent(window, CBN_DROPDOWN);
  if (!IsWindow(window)) return;
  data.dropped = true;
  data.dropSelection = data.selection;
  InvalidateRect(window, nullptr, FALSE);
  OpenList(window, data);
}

// Closes the list keeping (ok) or undoing the moves made while it was open.
void CloseUp(HWND window, ComboData& data, bool ok) {
  if (!data.dropped) return;
  if (!ok) Select(window, data, data.dropSelection);
  NotifyParent(window, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(window)) return;
  data.dropped = false;
  if (HWND list = data.list) {
    data.list = nullptr;
    if (GetCapture() == list) ReleaseCapture();
    DestroyWindow(list);
  }
  InvalidateRect(window, nullptr, FALSE);
  NotifyParent(window, CBN_CLOSEUP);
}

// A keyboard move: while closed it is a committed choice at once.
void MoveTo(HWND window, ComboData& data, int index) {
  if (data.entries.empty()) return;
  index = std::clamp(index, 0, Count(data) - 1);
  if (index == data.selection) return;
  Select(window, data, index);
  if (!data.dropped) NotifyParent(window, CBN_SELENDOK);
  if (IsWindow(window)) NotifyParent(window, CBN_SELCHANGE);
}

LRESULT KeyDown(HWND window, ComboData& data, WPARAM key, bool alt) {
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        if (data.dropped)
          CloseUp(window, data, true);
        else
          Drop(window, data);
        return 0;
      }
      if (data.extendedUi && !data.dropped && key == VK_DOWN) {
        Drop(window, data);
        return 0;
      }
      MoveTo(window, data, data.selection < 0 ? 0 : data.selection + (key == VK_DOWN ? 1 : -1));
      return 0;
    case VK_PRIOR:
    case VK_NEXT: {
      const int page = std::max(1, ShownRows(data) - 1);
      MoveTo(window, data, std::max(data.selection, 0) + (key == VK_NEXT ? page : -page));
      return 0;
    }
    case VK_HOME: MoveTo(window, data, 0); return 0;
    case VK_END: MoveTo(window, data, Count(data) - 1); return 0;
    case VK_F4:
      if (data.dropped)
        CloseUp(window, data, true);
      else
        Drop(window, data);
      return 0;
    case VK_RETURN: CloseUp(window, data, true); return 0;
    case VK_ESCAPE: CloseUp(window, data, false); return 0;
    default: return 0;
  }
}

// The next entry after the selection whose text starts with the typed
// character, in either case, going round to the top.
void JumpToLetter(HWND window, ComboData& data, WPARAM typed) {
  if (typed < 0x20 || typed == 0x7F || data.entries.empty()) return;
  auto lower = [](char16_t c) {
    CharLowerBuffW(&c, 1);
    return c;
  };
  const char16_t wanted = lower(static_cast<char16_t>(typed));
  const int count = Count(data);
  for (int step = 1; step <= count; ++step) {
    const int index = (std::max(data.selection, -1) + step) % count;
    const std::u16string& text = data.entries[static_cast<size_t>(index)].text;
    if (!text.empty() && lower(text[0]) == wanted) {
      MoveTo(window, data, index);
      return;
    }
  }
}

void Wheel(ComboData& data, WPARAM wParam) {
  const int notches = static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
  ScrollTo(data, data.topIndex - 3 * notches);
}

LRESULT Insert(HWND window, ComboData& data, WPARAM index, LPARAM text) {
  const auto* chars = reinterpret_cast<LPCWSTR>(text);
  const int at = static_cast<int>(static_cast<INT_PTR>(index));
  if (at < -1 || at > Count(data)) return CB_ERR;
  const size_t place = at < 0 ? data.entries.size() : static_cast<size_t>(at);
  try {
    data.entries.insert(data.entries.begin() + static_cast<std::ptrdiff_t>(place),
                        Entry{chars ? std::u16string(chars) : std::u16string(), 0});
  } catch (const std::bad_alloc&) {
    return CB_ERRSPACE;
  }
  if (data.selection >= static_cast<int>(place)) ++data.selection;
  InvalidateRect(window, nullptr, FALSE);
  return static_cast<LRESULT>(place);
}

// The row area of the open list: all of it but the scroll bar.
RECT RowArea(HWND list, const ComboData& data) {
  RECT client;
  GetClientRect(list, &client);
  if (Scrolls(data)) client.right = std::max(client.left, client.right - kScrollWidth);
  return client;
}

// The entry under a point of the open list, or -1 (the scroll bar too).
int RowAt(HWND list, const ComboData& data, LPARAM point) {
  const RECT rows = RowArea(list, data);
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  if (y < rows.top || x < rows.left || x >= rows.right) return -1;
  const int row = data.topIndex + (y - rows.top) / RowHeight(data);
  return row < std::min(Count(data), data.topIndex + ShownRows(data)) ? row : -1;
}

// The scroll bar's thumb in the list's client coordinates.
RECT Thumb(HWND list, const ComboData& data) {
  RECT client;
  GetClientRect(list, &client);
  const int track = client.bottom - client.top;
  const int count = std::max(Count(data), 1);
  const int length = std::max(8, track * ShownRows(data) / count);
  const int top = client.top + (track - length) * data.topIndex / std::max(1, count - ShownRows(data));
  return RECT{client.right - kScrollWidth, top, client.right, top + length};
}

void PaintScrollBar(HWND list, HDC dc, const ComboData& data) {
  RECT client;
  GetClientRect(list, &client);
  const RECT track{client.right - kScrollWidth, client.top, client.right, client.bottom};
  FillSysColor(dc, track, COLOR_SCROLLBAR);
  const RECT thumb = Thumb(list, data);
  FillSysColor(dc, thumb, COLOR_BTNFACE);
  DrawButtonEdge(dc, thumb, false);
}

void DrawRow(HWND combo, HDC dc, const ComboData& data, int index, const RECT& row) {
  const bool chosen = index == data.selection;
  if (GetWindowLongW(combo, GWL_STYLE) & CBS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetWindowLongPtrW(combo, GWLP_ID));
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = chosen ? ODS_SELECTED | ODS_FOCUS : 0;
    item.hwndItem = combo;
    item.hDC = dc;
    item.rcItem = row;
    item.itemData = static_cast<ULONG_PTR>(data.entries[static_cast<size_t>(index)].data);
    if (HWND parent = GetParent(combo)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return;
  }
  if (chosen) FillSysColor(dc, row, COLOR_HIGHLIGHT);
  HGDIOBJ old = SelectObject(dc, FontOr(data.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(chosen ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text{row.left + 3, row.top, row.right - 2, row.bottom};
  const std::u16string& s = data.entries[static_cast<size_t>(index)].text;
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

void PaintList(HWND list, HWND combo, const ComboData& data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(list, &paint);
  RECT client;
  GetClientRect(list, &client);
  FillSysColor(dc, client, COLOR_WINDOW);
  const RECT area = RowArea(list, data);
  const int height = RowHeight(data);
  const int end = std::min(Count(data), data.topIndex + ShownRows(data));
  for (int i = data.topIndex; i < end; ++i) {
    const int top = area.top + (i - data.topIndex) * height;
    DrawRow(combo, dc, data, i, RECT{area.left, top, area.right, top + height});
    // The parent may have gone or emptied the list while drawing.
    if (!IsWindow(list) || DataOf<ComboData>(combo) != &data) {
      EndPaint(list, &paint);
      return;
    }
    if (i + 1 >= Count(data)) break;
  }
  if (Scrolls(data)) PaintScrollBar(list, dc, data);
  EndPaint(list, &paint);
}

LRESULT ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto combo = reinterpret_cast<HWND>(GetWindowLongPtrW(list, 0));
  ComboData* data = combo ? DataOf<ComboData>(combo) : nullptr;
  if (!data || data->list != list) return DefWindowProcW(list, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: PaintList(list, combo, *data); return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // the focus stays on the field
    case WM_MOUSEMOVE: {
      const int row = RowAt(list, *data, lParam);
      if (row >= 0 && row != data->selection) {
        Select(combo, *data, row);
        NotifyParent(combo, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      RECT client;
      GetClientRect(list, &client);
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
      if (!inside) {
        CloseUp(combo, *data, false);  // a press elsewhere cancels
      } else if (Scrolls(*data) && x >= RowArea(list, *data).right) {
        // The scroll bar pages towards the press.
        const RECT thumb = Thumb(list, *data);
        const int page = std::max(1, ShownRows(*data) - 1);
        if (y < thumb.top) ScrollTo(*data, data->topIndex - page);
        if (y >= thumb.bottom) ScrollTo(*data, data->topIndex + page);
      }
      return 0;
    }
    case WM_MOUSEWHEEL: Wheel(*data, wParam); return 0;
    case WM_LBUTTONUP: {
      const int row = RowAt(list, *data, lParam);
      if (row < 0) return 0;
      if (row != data->selection) {
        Select(combo, *data, row);
        NotifyParent(combo, CBN_SELCHANGE);
        if (!IsWindow(combo)) return 0;
      }
      CloseUp(combo, *data, true);
      return 0;
    }
    default: return DefWindowProcW(list, message, wParam, lParam);
  }
}

// Where the edit lies: inside the field's sunken edge, left of the arrow.
RECT EditRect(HWND window, const ComboData& data) {
  RECT client{};
  GetClientRect(window, &client);
  const int height = ItemHeight(data);
  return RECT{client.left + 3, client.top + 3, std::max<LONG>(client.left + 3, client.right - kArrowWidth - 1),
              client.top + 3 + height};
}

void PlaceEdit(HWND window, const ComboData& data) {
  if (!data.edit) return;
  const RECT r = EditRect(window, data);
  SetWindowPos(data.edit, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The edit's keys that belong to the list; everything else is the edit's.
LRESULT EditChildProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  ComboData* data = combo ? DataOf<ComboData>(combo) : nullptr;
  if (data && data->edit == edit) {
    const bool listKey =
        wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_F4;
    if (message == WM_KEYDOWN && listKey) return KeyDown(combo, *data, wParam, false);
    if (message == WM_SYSKEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) return KeyDown(combo, *data, wParam, true);
    if (data->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
      if (message == WM_KEYDOWN) CloseUp(combo, *data, wParam == VK_RETURN);
      return 0;
    }
    if (data->dropped && message == WM_CHAR && (wParam == u'\r' || wParam == 27)) return 0;
  }
  return EditProc(edit, message, wParam, lParam);
}

void MakeEdit(HWND window, ComboData& data) {
  const RECT r = EditRect(window, data);
  const DWORD style =
      WS_CHILD | WS_VISIBLE | (GetWindowLongW(window, GWL_STYLE) & CBS_AUTOHSCROLL ? ES_AUTOHSCROLL : 0);
  data.edit = CreateWindowExW(0, u"EDIT", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
  if (!data.edit) return;
  SetWindowLongPtrW(data.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditChildProc));
  if (data.font) SendMessageW(data.edit, WM_SETFONT, reinterpret_cast<WPARAM>(data.font), FALSE);
  if (!IsWindowEnabled(window)) EnableWindow(data.edit, FALSE);
}

// The edit's notifications, as the combo box's.
void EditNotified(HWND window, ComboData& data, WORD code) {
  switch (code) {
    case EN_UPDATE:
      if (!data.writing) NotifyParent(window, CBN_EDITUPDATE);
      break;
    case EN_CHANGE:
      if (!data.writing) NotifyParent(window, CBN_EDITCHANGE);
      break;
    case EN_SETFOCUS: NotifyParent(window, CBN_SETFOCUS); break;
    case EN_KILLFOCUS:
      CloseUp(window, data, false);
      if (IsWindow(window)) NotifyParent(window, CBN_KILLFOCUS);
      break;
    default: break;
  }
}

void Paint(HWND window, ComboData& data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const bool enabled = IsWindowEnabled(window);
  FillSysColor(dc, client, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  RECT field{client.left, client.top, client.right, std::min<LONG>(client.bottom, client.top + ItemHeight(data) + 6)};
  DrawSunkenEdge(dc, field);
  RECT arrow{std::max<LONG>(field.left, field.right - kArrowWidth), field.top + 2, field.right - 2, field.bottom - 2};
  FillSysColor(dc, arrow, COLOR_BTNFACE);
  DrawButtonEdge(dc, arrow, data.dropped);
  const int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
  for (int row = 0; row < 4; ++row) {
    RECT line{cx - 3 + row, cy - 2 + row, cx + 4 - row, cy - 1 + row};
    FillSysColor(dc, line, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  }
  RECT text{field.left + 4, field.top + 2, arrow.left - 2, field.bottom - 2};
  if (data.edit) {  // the edit draws the field's text
    EndPaint(window, &paint);
    return;
  }
  const bool focused = GetFocus() == window && !data.dropped;
  const bool chosen = data.selection >= 0 && data.selection < Count(data);
  if (GetWindowLongW(window, GWL_STYLE) & CBS_OWNERDRAWFIXED) {
    // The owner draws the closed field, with item -1 when nothing is chosen.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetWindowLongPtrW(window, GWLP_ID));
    item.itemID = chosen ? static_cast<UINT>(data.selection) : static_cast<UINT>(-1);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    item.hwndItem = window;
    item.hDC = dc;
    item.rcItem = text;
    item.itemData = chosen ? static_cast<ULONG_PTR>(data.entries[static_cast<size_t>(data.selection)].data) : 0;
    if (HWND parent = GetParent(window)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  } else if (chosen) {
    if (focused) FillSysColor(dc, text, COLOR_HIGHLIGHT);
    HGDIOBJ old = SelectObject(dc, FontOr(data.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::u16string& s = data.entries[static_cast<size_t>(data.selection)].text;
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  EndPaint(window, &paint);
}

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<ComboData>(window);
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new ComboData));
      // Scroll bars belong to the open list, never to the field; the field
      // draws its own sunken edge, so a border or client edge asked for
      // would only frame it twice.
      SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL | WS_BORDER));
      SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
      if (HWND list = data->list) {
        data->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE: {
      if (GetWindowLongW(window, GWL_STYLE) & CBS_OWNERDRAWFIXED) {
        // The owner may set the rows' height; an unanswered request keeps
        // the font's, which then follows the font.
        const int font = FontRowHeight(data->font);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_COMBOBOX;
        measure.CtlID = static_cast<UINT>(GetWindowLongPtrW(window, GWLP_ID));
        measure.itemHeight = static_cast<UINT>(font);
        if (HWND parent = GetParent(window))
          SendMessageW(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        if (!IsWindow(window)) return -1;
        if (measure.itemHeight > 0 && measure.itemHeight <= 255 && static_cast<int>(measure.itemHeight) != font)
          data->rowHeight = static_cast<int>(measure.itemHeight);
      }
      RECT r{};
      GetWindowRect(window, &r);
      data->droppedHeight = r.bottom - r.top;
      FitField(window, *data);
      if (Editable(window)) {
        MakeEdit(window, *data);
        if (!data->edit) return -1;
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (pos && !(pos->flags & SWP_NOSIZE)) {
        data->droppedHeight = pos->cy;
        pos->cy = ItemHeight(*data) + 6;
      }
      return 0;
    }
    case WM_SIZE: PlaceEdit(window, *data); return 0;
    case WM_COMMAND:
      if (data->edit && reinterpret_cast<HWND>(lParam) == data->edit) EditNotified(window, *data, HIWORD(wParam));
      return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
      if (data->edit) return SendMessageW(data->edit, message, wParam, lParam);
      if (message >= WM_CUT) return 0;
      return DefWindowProcW(window, message, wParam, lParam);
    case CB_GETEDITSEL:
      if (!data->edit) return CB_ERR;
      return SendMessageW(data->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      // The low word starts, the high word ends the selection; -1 as the
      // start takes it away, as the end runs it to the text's end.
      if (!data->edit) return CB_ERR;
      SendMessageW(data->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                   static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
      return TRUE;
    case CB_LIMITTEXT:
      if (!data->edit) return CB_ERR;
      SendMessageW(data->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      data->font = reinterpret_cast<HFONT>(wParam);
      if (data->edit) {
        SendMessageW(data->edit, WM_SETFONT, wParam, lParam);
        PlaceEdit(window, *data);
      }
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(data->font);
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_ENABLE:
      if (!wParam) CloseUp(window, *data, false);
      if (data->edit) EnableWindow(data->edit, wParam != 0);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      if (data->edit) {  // the field takes the focus and reports it
        SetFocus(data->edit);
        return 0;
      }
      InvalidateRect(window, nullptr, FALSE);
      NotifyParent(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      CloseUp(window, *data, false);
      if (!IsWindow(window)) return 0;
      InvalidateRect(window, nullptr, FALSE);
      NotifyParent(window, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (data->edit) {
        if (GetFocus() != data->edit) SetFocus(data->edit);
      } else if (GetFocus() != window) {
        SetFocus(window);
      }
      if (!IsWindow(window)) return 0;
      if (data->dropped)
        CloseUp(window, *data, true);
      else
        Drop(window, *data);
      return 0;
    case WM_KEYDOWN: return KeyDown(window, *data, wParam, false);
    case WM_CHAR:
      if (!data->edit) JumpToLetter(window, *data, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (!data->dropped) return DefWindowProcW(window, message, wParam, lParam);
      Wheel(*data, wParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_UP || wParam == VK_DOWN) return KeyDown(window, *data, wParam, true);
      return DefWindowProcW(window, message, wParam, lParam);
    case CB_ADDSTRING: return Insert(window, *data, static_cast<WPARAM>(-1), lParam);
    case CB_INSERTSTRING: return Insert(window, *data, wParam, lParam);
    case CB_DELETESTRING: {
      if (!Valid(*data, wParam)) return CB_ERR;
      const int at = static_cast<int>(wParam);
      data->entries.erase(data->entries.begin() + at);
      if (data->selection == at)
        data->selection = -1;
      else if (data->selection > at)
        --data->selection;
      InvalidateRect(window, nullptr, FALSE);
      return Count(*data);
    }
    case CB_RESETCONTENT:
      data->entries.clear();
      data->selection = -1;
      WriteEdit(*data, u"");
      InvalidateRect(window, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT: return Count(*data);
    case CB_GETCURSEL: return data->selection;
    case CB_SETCURSEL:
      if (!Valid(*data, wParam)) {
        Select(window, *data, -1);
        return CB_ERR;
      }
      Select(window, *data, static_cast<int>(wParam));
      return data->selection;
    case CB_GETLBTEXTLEN:
      return Valid(*data, wParam) ? static_cast<LRESULT>(data->entries[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
      if (!Valid(*data, wParam)) return CB_ERR;
      const std::u16string& text = data->entries[wParam].text;
      if (auto* out = reinterpret_cast<LPWSTR>(lParam)) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA: return Valid(*data, wParam) ? data->entries[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!Valid(*data, wParam)) return CB_ERR;
      data->entries[wParam].data = lParam;
      return CB_OKAY;
    case CB_SHOWDROPDOWN:
      if (wParam)
        Drop(window, *data);
      else
        CloseUp(window, *data, false);
      return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return CB_ERR;
      GetWindowRect(window, rect);
      rect->bottom = std::max<LONG>(rect->bottom, rect->top + data->droppedHeight);
      return CB_OKAY;
    }
    case CB_GETDROPPEDSTATE: return data->dropped;
    case CB_SETEXTENDEDUI: data->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return data->extendedUi;
    case CB_SETITEMHEIGHT:
      if (static_cast<int>(lParam) <= 0 || static_cast<int>(lParam) > 255) return CB_ERR;
      if (static_cast<INT_PTR>(wParam) == -1) {
        data->itemHeight = static_cast<int>(lParam);
        FitField(window, *data);
      } else
        data->rowHeight = static_cast<int>(lParam);  // a fixed list's rows are all one height
      InvalidateRect(window, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETITEMHEIGHT: return static_cast<INT_PTR>(wParam) == -1 ? ItemHeight(*data) : RowHeight(*data);
    case CB_SETMINVISIBLE:
      if (static_cast<int>(wParam) < 1) return FALSE;
      data->visibleRows = static_cast<int>(wParam);
      return TRUE;
    case CB_GETMINVISIBLE: return data->visibleRows;
    case CB_GETTOPINDEX: return data->topIndex;
    case CB_SETTOPINDEX:
      if (!Valid(*data, wParam)) return CB_ERR;
      ScrollTo(*data, static_cast<int>(wParam));
      return CB_OKAY;
    case CB_SETDROPPEDWIDTH: data->droppedWidth = std::max(0, static_cast<int>(wParam)); return data->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT r{};
      GetWindowRect(window, &r);
      return std::max<LRESULT>(data->droppedWidth, r.right - r.left);
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace combo

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return combo::Proc(window, message, wParam, lParam);
}

}  // namespace kestrin::controls
