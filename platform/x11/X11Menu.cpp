// The menu loop on a display: pop-up windows that draw a menu's items, the
// menu bar band, and one modal loop for both (pointer, keys, sub-menus).
#include "platform/x11/X11Menu.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinGdi.h"

namespace kestrin::x11 {

namespace {

constexpr int kFrame = 2;            // border and padding of a pop-up
constexpr int kItemHeight = 22;      // a text item
constexpr int kSeparatorHeight = 9;  // a separator line
constexpr int kCheckColumn = 22;     // left of the text: the check mark
constexpr int kArrowColumn = 18;     // right of everything: the sub-menu arrow
constexpr int kShortcutGap = 28;     // between the text and its "\t" column
constexpr int kTitlePadding = 8;     // each side of a bar title
constexpr const char16_t* kPopupClass = u"KestrinMenuPopup";

void Shift(RECT* r, LONG dx, LONG dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

// Half-open: the right and bottom edges are outside, so stacked items that share an edge never
// both claim a point.
bool Contains(const RECT* r, POINT p) { return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }

// A copy of a menu entry as it stood when ReadItems ran; Refresh compares such copies with the
// live menu to find changes. `rect` stays empty until Layout or BarTitles fills it.
struct Item {
  UINT id = 0;
  HMENU submenu = nullptr;
  UINT state = 0;
  bool separator = false;
  std::u16string label;     // before the first tab
  std::u16string shortcut;  // after it
  RECT rect{};              // in the pop-up's client area, or on the screen for bar titles

  bool Enabled() const { return !(state & (MF_GRAYED | MF_DISABLED)); }
  // Disabled items count as selectable: the keyboard may rest on them, and it is Activate that
  // declines to choose them.
  bool Selectable() const { return !separator; }
};

// The character that "&x" marks in a label ("&&" is a literal '&'); 0
// when there is none.
WCHAR Mnemonic(const std::u16string& label) {
  // A '&' at the very end marks nothing, as the bound leaves it out. In "Save && &Exit" the pair
  // is stepped over whole and 'E' is returned.
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != u'&') continue;
    if (label[i + 1] != u'&') return label[i + 1];
    ++i;
  }
  return 0;
}

// Zero is Mnemonic's answer for "none", so it matches nothing, not even another zero.
bool SameLetter(WCHAR a, WCHAR b) {
  return a && b && std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
}

std::vector<Item> ReadItems(HMENU menu) {
  std::vector<Item> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // Asked without a buffer, the call reports the text's length in `cch`; a second call below
    // fetches the text into a buffer with room for the terminator.
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    std::u16string text;
    if (info.cch > 0) {
      std::u16string buffer(info.cch + 1, u'\0');
      MENUITEMINFOW string{};
      string.cbSize = sizeof string;
      string.fMask = MIIM_STRING;
      string.dwTypeData = buffer.data();
      string.cch = static_cast<UINT>(buffer.size());
      if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &string)) text.assign(buffer.data(), string.cch);
    }
    Item item;
    item.id = info.wID;
    item.submenu = info.hSubMenu;
    item.state = info.fState;
    item.separator = (info.fType & MF_SEPARATOR) != 0;
    const std::size_t tab = text.find(u'\t');
    // "Open\tCtrl+O" splits into "Open" and "Ctrl+O". Without a tab `tab` is npos, and substr
    // takes the whole text as the label.
    item.label = text.substr(0, tab);
    if (tab != std::u16string::npos) item.shortcut = text.substr(tab + 1);
    items.push_back(std::move(item));
  }
  return items;
}

// A DC for measuring text in the menus' font.
class MeasureDc {
 public:
  // The same font that PaintLevel and PaintBar select, so measured widths match what is drawn. The
  // previous font is kept to be put back before the DC is deleted.
  MeasureDc() : fDc(CreateCompatibleDC(nullptr)) { fOld = SelectObject(fDc, GetStockObject(DEFAULT_GUI_FONT)); }
  ~MeasureDc() {
    SelectObject(fDc, fOld);
    DeleteDC(fDc);
  }
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  // `prefixes` is true for labels, where "&x" is drawn as an underlined x and the '&' takes no
  // width, and false for shortcuts, where '&' is an ordinary character. DT_CALCRECT only sizes the
  // rectangle and draws nothing.
  int Width(const std::u16string& text, bool prefixes) {
    if (text.empty()) return 0;
    RECT r{0, 0, 0, 0};
    DrawTextW(fDc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | (prefixes ? 0u : static_cast<UINT>(DT_NOPREFIX)));
    return r.right - r.left;
  }

 private:
  HDC fDc;
  HGDIOBJ fOld;
};

// ---------------------------------------------------------------- drawing

// The selected item's mark: the highlight behind an enabled item; a
// disabled one keeps the menu's face, its grey text readable, and shows the
// keyboard's place by a frame in the highlight colour.
void MarkSelected(HDC dc, const RECT& r, bool selected, bool enabled) {
  if (!selected) return;
  if (enabled)
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  else
    FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
  SetTextColor(dc, colour);
  // Lets the highlight that MarkSelected has painted show through behind the letters.
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_VCENTER);
}

void DrawCheck(HDC dc, const RECT& item, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 2, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  // For a first item at left 2, top 2, bottom 24 the centre is (13, 13), and the stroke runs (8,
  // 13), (11, 16), (18, 9).
  const int cx = item.left + kCheckColumn / 2, cy = (item.top + item.bottom) / 2;
  MoveToEx(dc, cx - 5, cy, nullptr);
  LineTo(dc, cx - 2, cy + 3);
  LineTo(dc, cx + 5, cy - 4);
  // The pen has to leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A filled triangle pointing right, four pixels wide and eight high, in the column that Layout
// reserves at the item's right end. Pen and brush share the colour so that no outline stands out.
void DrawArrow(HDC dc, const RECT& item, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int x = item.right - kArrowColumn / 2 - 2, cy = (item.top + item.bottom) / 2;
  const POINT points[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
  Polygon(dc, points, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// One open pop-up. Its window keeps a bare pointer to this object, so the object must stay at one
// address for as long as the window lives: MenuLoop holds it by unique_ptr and destroys the window
// first. `selected` is -1 for none.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<Item> items;
  int selected = -1;
  RECT screen{};      // where the pop-up lies
  int shortcutX = 0;  // the "\t" column, in the pop-up
};

void PaintLevel(HDC dc, const Level& level) {
  // `screen` serves only for the size here; painting, like the items' rectangles, is relative to
  // the pop-up's own corner.
  const RECT all{0, 0, level.screen.right - level.screen.left, level.screen.bottom - level.screen.top};
  FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
  FrameRect(dc, &all, GetSysColorBrush(COLOR_BTNSHADOW));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t i = 0; i < level.items.size(); ++i) {
    const Item& item = level.items[i];
    if (item.separator) {
      // One pixel high in the middle of the band: top 24 and bottom 33 put the line at 28.
      const int y = (item.rect.top + item.rect.bottom) / 2;
      const RECT line{item.rect.left + 4, y, item.rect.right - 4, y + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      continue;
    }
    const bool selected = static_cast<int>(i) == level.selected;
    MarkSelected(dc, item.rect, selected, item.Enabled());
    // Disabled is tested before selected, because a selected disabled item gets a frame and not
    // the highlight behind it that the highlight's text colour is meant for.
    const COLORREF colour = !item.Enabled() ? GetSysColor(COLOR_GRAYTEXT)
                            : selected      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                            : GetSysColor(COLOR_MENUTEXT);
    if (item.state & MF_CHECKED) DrawCheck(dc, item.rect, colour);
    RECT text = item.rect;
    text.left += kCheckColumn;
    DrawLabel(dc, item.label, text, DT_LEFT, colour);
    if (!item.shortcut.empty()) {
      text.left = level.shortcutX;
      DrawLabel(dc, item.shortcut, text, DT_LEFT | DT_NOPREFIX, colour);
    }
    if (item.submenu) DrawArrow(dc, item.rect, colour);
  }
  SelectObject(dc, oldFont);
}

LRESULT PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // A click on a pop-up must not activate it, so that activation stays where it was.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // PaintLevel fills the whole area itself; erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // OpenPopup stores the pointer once the window exists, so a paint that came earlier would
      // find zero and draw nothing.
      if (auto* level = reinterpret_cast<const Level*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        PaintLevel(dc, *level);
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RegisterPopupClass() {
  // The static's initialiser runs once in the process, which lets OpenPopup call this for every
  // pop-up.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

// ------------------------------------------------------------- the bar

RECT ScreenWorkArea(POINT point) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The nearest monitor is asked for, so a point off every screen still gets a work area; the
  // primary screen's size is the fallback.
  if (GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The band above the client area, on the screen; empty without a bar.
RECT BandOnScreen(HWND window) {
  RECT client{};
  if (!GetMenu(window) || !GetClientRect(window, &client)) return RECT{0, 0, 0, 0};
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // A client rectangle starts at 0, so its `right` is the width. The band sits directly on top of
  // the client area's origin.
  return RECT{origin.x, origin.y - GetSystemMetrics(SM_CYMENU), origin.x + client.right, origin.y};
}

// The bar's titles with their rectangles on the screen.
std::vector<Item> BarTitles(HWND window) {
  HMENU bar = GetMenu(window);
  if (!bar) return {};
  std::vector<Item> titles = ReadItems(bar);
  const RECT band = BandOnScreen(window);
  MeasureDc measure;
  // Titles lie side by side, starting two pixels in: a label 30 wide takes 30 + 2 * 8 = 46, and
  // the next title starts where it ends. Painting and hit testing both take their rectangles from
  // here, so they agree.
  int x = band.left + 2;
  for (Item& title : titles) {
    const int width = measure.Width(title.label, true) + 2 * kTitlePadding;
    title.rect = RECT{x, band.top, x + width, band.bottom};
    x += width;
  }
  return titles;
}

// `hot` is the index of the title drawn as selected, -1 for none.
void PaintBar(HWND window, int hot) {
  const RECT band = BandOnScreen(window);
  if (band.bottom <= band.top) return;
  RECT frame{};
  GetWindowRect(window, &frame);
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  // A window DC starts at the window's corner, not the client area's: a band at screen y 120 in a
  // window at y 100 is drawn at 20.
  const auto local = [&](RECT r) {
    return RECT{r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top};
  };
  const RECT area = local(band);
  FillRect(dc, &area, GetSysColorBrush(COLOR_MENUBAR));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::vector<Item> titles = BarTitles(window);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const RECT r = local(titles[i].rect);
    const bool selected = static_cast<int>(i) == hot;
    MarkSelected(dc, r, selected, titles[i].Enabled());
    const COLORREF colour = !titles[i].Enabled() ? GetSysColor(COLOR_GRAYTEXT)
                            : selected           ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                 : GetSysColor(COLOR_MENUTEXT);
    DrawLabel(dc, titles[i].label, r, DT_CENTER, colour);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window, dc);
}

// ------------------------------------------------------------- the loop

class MenuLoop {
 public:
  // A context menu calls OpenPopup and then Run; a bar calls SelectTitle and then Run, which gives
  // the chosen id or 0. fLevels is the stack of open pop-ups with the deepest last: keys act on
  // the last one, the pointer on whichever it hits.
  MenuLoop(HWND owner, UINT flags, bool bar) : fOwner(owner), fFlags(flags), fBar(bar) {}
  MenuLoop(const MenuLoop&) = delete;
  MenuLoop& operator=(const MenuLoop&) = delete;
  // Covers the ways out that never reach Run, which otherwise closes the pop-ups itself.
  ~MenuLoop() { CloseLevelsFrom(0); }

  // Opens a pop-up at a position (screen) aligned as the flags say.
  bool OpenPopup(HMENU menu, POINT at, int index) {
    // The owner may fill or alter the menu in reply, so the items are read only afterwards. It may
    // also destroy the window or the menu, hence the test that follows.
    if (!(fFlags & TPM_NONOTIFY))
      SendMessageW(fOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(index, 0));
    if (!IsWindow(fOwner) || !IsMenu(menu)) return false;
    auto level = std::make_unique<Level>();
    level->menu = menu;
    level->items = ReadItems(menu);
    const SIZE size = Layout(*level);
    RECT r{at.x, at.y, at.x + size.cx, at.y + size.cy};
    // The alignment flags hold for the first pop-up of a context menu only; a bar's menu hangs
    // from its title and a sub-menu from its item. Left and top alignment are zero flags and need
    // no branch.
    if (fLevels.empty() && !fBar) {
      if (fFlags & TPM_RIGHTALIGN)
        Shift(&r, -size.cx, 0);
      else if (fFlags & TPM_CENTERALIGN)
        Shift(&r, -size.cx / 2, 0);
      if (fFlags & TPM_BOTTOMALIGN)
        Shift(&r, 0, -size.cy);
      else if (fFlags & TPM_VCENTERALIGN)
        Shift(&r, 0, -size.cy / 2);
    }
    const RECT work = ScreenWorkArea(at);
    if (!fLevels.empty() && r.right > work.right) {
      // A sub-menu that does not fit on the right opens to the left.
      const RECT& parent = fLevels.back()->screen;
      // Overlaps the parent by three pixels, as on the other side: with the parent's left at 500
      // and a width of 120, the new left is 383 and the right 503.
      Shift(&r, parent.left - size.cx + 3 - r.left, 0);
    }
    // Kept on the monitor's work area: pushed back from the right and
    // bottom edges, then from the left and top ones.
    Shift(&r, std::min<LONG>(0, work.right - r.right), std::min<LONG>(0, work.bottom - r.bottom));
    // Coming last, this wins when the menu is larger than the work area: 700 high on 600, the step
    // before puts its top at -100 and this one brings it back to 0, so the first items stay in
    // view.
    Shift(&r, std::max<LONG>(0, work.left - r.left), std::max<LONG>(0, work.top - r.top));
    level->screen = r;
    RegisterPopupClass();
    level->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, nullptr, WS_POPUP, r.left, r.top,
                                    size.cx, size.cy, fOwner, nullptr, nullptr, nullptr);
    if (!level->window) return false;
    // Set before the window is shown, so that the first paint finds its level. Moving the
    // unique_ptr into fLevels afterwards leaves the object's address unchanged.
    SetWindowLongPtrW(level->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
    // Shown without being activated.
    ShowWindow(level->window, SW_SHOWNA);
    UpdateWindow(level->window);
    fLevels.push_back(std::move(level));
    return true;
  }

  // The bar's title at `index` becomes the selected one; its menu opens
  // when `open`.
  void SelectTitle(int index, bool open, bool selectFirst) {
    // Closes the old pop-ups first, then reads the titles again, since the bar may have changed
    // since the last time. A bar left without titles ends the loop.
    CloseLevelsFrom(0);
    fTitles = BarTitles(fOwner);
    if (fTitles.empty()) {
      fDone = true;
      return;
    }
    // Wraps in both directions. % keeps the sign in C++, so the count is added before the second
    // %: with four titles, -1 becomes 3 and 4 becomes 0.
    fTitle = (index % static_cast<int>(fTitles.size()) + static_cast<int>(fTitles.size())) %
             static_cast<int>(fTitles.size());
    PaintBar(fOwner, fTitle);
    const Item& title = fTitles[static_cast<std::size_t>(fTitle)];
    NotifySelect(GetMenu(fOwner), fTitle, title);
    if (open && title.submenu && title.Enabled()) {
      // Nothing is selected in a fresh pop-up, so one step down lands on its first item that is
      // not a separator.
      if (OpenPopup(title.submenu, POINT{title.rect.left, title.rect.bottom}, fTitle) && selectFirst) MoveSelection(1);
    }
  }

  UINT Run() {
    HWND previous = GetCapture();
    // The capture brings pointer input to the owner and also marks who is in charge: once another
    // window holds it, the loop ends.
    SetCapture(fOwner);
    // Menu loops can nest on a thread. The destructor puts the outer loop back however this
    // function is left, so EndMenu reaches the right one.
    struct Current {
      MenuLoop* outer;
      explicit Current(MenuLoop* loop) : outer(std::exchange(tRunning, loop)) {}
      ~Current() { tRunning = outer; }
      Current(const Current&) = delete;
      Current& operator=(const Current&) = delete;
    } current(this);
    SendMessageW(fOwner, WM_ENTERMENULOOP, fBar ? FALSE : TRUE, 0);
    while (!fDone) {
      MSG msg;
      // Only looks: with a message waiting, the idle work is skipped. With none, the idle work
      // runs once and GetMessageW then blocks until something comes.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // The owner's idle work (its timers, a worker's news) goes on while
        // the menu is up, and what it changes in the open menus shows now.
        SendMessageW(fOwner, WM_ENTERIDLE, MSGF_MENU,
                     reinterpret_cast<LPARAM>(fLevels.empty() ? nullptr : fLevels.back()->window));
        if (!IsWindow(fOwner)) break;
        Refresh();
        // The idle handler may have ended the menu or taken the capture, and Refresh may have
        // closed the last pop-up. Without this test the loop would go on to wait for another
        // message.
        if (fDone || GetCapture() != fOwner) break;
      }
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        // The quit message is posted again so that the message loop outside the menu sees it too.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (got < 0 || !IsWindow(fOwner)) break;
      if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
          (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK)) {
        // Handled here and not dispatched, so the window under the pointer gets no click while the
        // menu is up. `pt` is in screen coordinates whichever window the message names.
        OnPointer(msg.message, msg.pt);
      } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        // Translation queues the WM_CHAR that OnCharacter needs for mnemonics; the key itself goes
        // to OnKey.
        TranslateMessage(&msg);
        OnKey(static_cast<UINT>(msg.wParam));
      } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        OnCharacter(static_cast<WCHAR>(msg.wParam));
      } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_DEADCHAR ||
                 msg.message == WM_SYSDEADCHAR) {
        // Taken by the menu.
      } else {
        // Paints, timers and the like still reach their windows, the pop-ups included.
        DispatchMessageW(&msg);
      }
      if (GetCapture() != fOwner) break;  // another window took the pointer
    }
    CloseLevelsFrom(0);
    if (GetCapture() == fOwner) ReleaseCapture();
    if (previous && IsWindow(previous)) SetCapture(previous);
    if (fBar && IsWindow(fOwner)) PaintBar(fOwner, -1);
    // Flags of 0xFFFF with no menu handle are the Win32 sign that the menu has closed.
    if (!(fFlags & TPM_NONOTIFY) && IsWindow(fOwner)) SendMessageW(fOwner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(fOwner)) SendMessageW(fOwner, WM_EXITMENULOOP, fBar ? FALSE : TRUE, 0);
    return fChosen;
  }

  bool Done() const { return fDone; }

  // Another window takes over (EndMenu): the menus go now, not once the
  // loop comes back from whatever called for it.
  void End() {
    // Clearing fChosen makes Run return 0. Run goes through the same closing steps when it regains
    // control, and then finds no pop-up left to close.
    fDone = true;
    fChosen = 0;
    CloseLevelsFrom(0);
    if (GetCapture() == fOwner) ReleaseCapture();
    if (fBar && IsWindow(fOwner)) PaintBar(fOwner, -1);
  }

  static MenuLoop* Running() { return tRunning; }

 private:
  SIZE Layout(Level& level) {
    MeasureDc measure;
    int labels = 0, shortcuts = 0;
    for (const Item& item : level.items) {
      labels = std::max(labels, measure.Width(item.label, true));
      shortcuts = std::max(shortcuts, measure.Width(item.shortcut, false));
    }
    // Labels of 60 and shortcuts of 40 give 22 + 60 + 28 + 40 + 18 = 168, with the shortcut column
    // at 2 + 22 + 60 + 28 = 112. Without any shortcut the gap goes too, leaving 100.
    int width = kCheckColumn + labels + (shortcuts ? kShortcutGap + shortcuts : 0) + kArrowColumn;
    width = std::max(width, 80);
    level.shortcutX = kFrame + kCheckColumn + labels + kShortcutGap;
    int y = kFrame;
    for (Item& item : level.items) {
      const int height = item.separator ? kSeparatorHeight : kItemHeight;
      item.rect = RECT{kFrame, y, kFrame + width, y + height};
      y += height;
    }
    // `y` already counts the top frame: two text items and a separator come to 2 + 22 + 9 + 22 + 2
    // = 57.
    return SIZE{width + 2 * kFrame, y + kFrame};
  }

  void CloseLevelsFrom(std::size_t depth) {
    while (fLevels.size() > depth) {
      // The window goes before its Level is freed, because its paint code reads the Level through
      // the stored pointer.
      if (fLevels.back()->window) DestroyWindow(fLevels.back()->window);
      fLevels.pop_back();
    }
  }

  // The open menus as their items now stand: a changed state is redrawn
  // in place; a menu whose items came, went or changed their words (or
  // that is gone) closes, and the bar's opens again laid out anew.
  void Refresh() {
    for (std::size_t depth = 0; depth < fLevels.size(); ++depth) {
      Level& level = *fLevels[depth];
      const bool exists = IsMenu(level.menu) != FALSE;
      std::vector<Item> now = exists ? ReadItems(level.menu) : std::vector<Item>();
      // `laidOut` stays true while the words, separators and sub-menus match, so the old
      // rectangles still fit; state and id may change without a new layout.
      bool laidOut = now.size() == level.items.size(), changed = false;
      for (std::size_t i = 0; laidOut && i < now.size(); ++i) {
        Item& item = level.items[i];
        laidOut = item.label == now[i].label && item.shortcut == now[i].shortcut &&
                  item.separator == now[i].separator && item.submenu == now[i].submenu;
        if (!laidOut || (item.state == now[i].state && item.id == now[i].id)) continue;
        item.state = now[i].state;
        item.id = now[i].id;
        changed = true;
      }
      if (!laidOut) {
        // Copied now, because SelectTitle closes every pop-up and frees this level.
        const int selected = level.selected;
        if (depth == 0 && fBar && exists) {
          SelectTitle(fTitle, true, false);
          if (!fLevels.empty() && selected >= 0 && selected < static_cast<int>(fLevels[0]->items.size()) &&
              fLevels[0]->items[static_cast<std::size_t>(selected)].Selectable())
            Select(0, selected, false);
        } else {
          CloseLevelsFrom(depth);
          // A context menu with no pop-up left has nothing to show and ends; a bar stays up with
          // its title highlighted.
          if (fLevels.empty() && !fBar) fDone = true;
        }
        // This level has been closed or replaced and so have the deeper ones, so `level` must not
        // be used again. The next idle round compares whatever is open then.
        return;
      }
      if (changed) Repaint(level);
    }
  }

  void Repaint(Level& level) {
    // No erase is needed, as painting covers the whole area. UpdateWindow paints at once instead
    // of when the queue runs empty.
    InvalidateRect(level.window, nullptr, FALSE);
    UpdateWindow(level.window);
  }

  void NotifySelect(HMENU menu, int index, const Item& item) {
    if (fFlags & TPM_NONOTIFY) return;
    UINT flags = item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (item.submenu) flags |= MF_POPUP;
    // By Win32 convention a sub-menu is reported by its position and a command by its id; both
    // must fit the low 16 bits of wParam.
    const UINT idOrIndex = item.submenu ? static_cast<UINT>(index) : item.id;
    SendMessageW(fOwner, WM_MENUSELECT, MAKEWPARAM(idOrIndex & 0xFFFF, flags), reinterpret_cast<LPARAM>(menu));
  }

  // Selects an item of a level; the deeper levels close, and a sub-menu
  // opens when `open`.
  void Select(std::size_t depth, int index, bool open) {
    Level& level = *fLevels[depth];
    // Pointer moves within one item come here again and again: they cause no repaint and no
    // notice, yet may still open a sub-menu that is not up.
    const bool same = level.selected == index;
    if (!same) {
      CloseLevelsFrom(depth + 1);
      level.selected = index;
      Repaint(level);
      if (index >= 0) NotifySelect(level.menu, index, level.items[static_cast<std::size_t>(index)]);
    }
    // A size of depth + 1 means nothing deeper is open, so a sub-menu already showing is not
    // opened twice.
    if (open && index >= 0 && fLevels.size() == depth + 1) {
      const Item& item = level.items[static_cast<std::size_t>(index)];
      // The sub-menu overlaps this pop-up by three pixels and is raised by the frame, which puts
      // its first item level with the one that opens it.
      if (item.submenu && item.Enabled())
        OpenPopup(item.submenu, POINT{level.screen.right - 3, level.screen.top + item.rect.top - kFrame}, index);
    }
  }

  void MoveSelection(int step) {
    if (fLevels.empty()) return;
    Level& level = *fLevels.back();
    const int count = static_cast<int>(level.items.size());
    if (count == 0) return;
    int index = level.selected;
    for (int tries = 0; tries < count; ++tries) {
      // Adding `count` keeps the sum from going negative: with five items, 4 and +1 give 0, and 0
      // and -1 give 4. With no selection the step enters at the near end. Separators are passed
      // over, and `tries` ends the search in a menu that has nothing else.
      index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
      if (level.items[static_cast<std::size_t>(index)].Selectable()) {
        Select(fLevels.size() - 1, index, false);
        return;
      }
    }
  }

  // Acts on the item: a sub-menu opens with its first item selected, an
  // enabled command is chosen.
  void Activate(std::size_t depth, int index) {
    if (index < 0) return;
    // A copy, because Select runs the owner's WM_MENUSELECT handler before the item is looked at
    // again.
    const Item item = fLevels[depth]->items[static_cast<std::size_t>(index)];
    Select(depth, index, true);
    if (item.submenu) {
      // True only if the sub-menu is open; for a disabled one the selection stays on the item.
      if (fLevels.size() > depth + 1) MoveSelection(1);
    } else if (!item.separator && item.Enabled()) {
      fChosen = item.id;
      fDone = true;
    }
  }

  // The level and item under a screen point; depth -1 when none.
  std::pair<int, int> HitItem(POINT p) const {
    // Deepest first, since a sub-menu lies over the edge of its parent and must win where the two
    // overlap.
    for (int depth = static_cast<int>(fLevels.size()) - 1; depth >= 0; --depth) {
      const Level& level = *fLevels[static_cast<std::size_t>(depth)];
      if (!Contains(&level.screen, p)) continue;
      const POINT local{p.x - level.screen.left, p.y - level.screen.top};
      for (std::size_t i = 0; i < level.items.size(); ++i)
        if (Contains(&level.items[i].rect, local)) return {depth, static_cast<int>(i)};
      // On the pop-up's frame: inside a menu but on no item. OnPointer ignores a press there,
      // whereas a depth of -1 dismisses the menu.
      return {depth, -1};
    }
    return {-1, -1};
  }

  int HitTitle(POINT p) const {
    for (std::size_t i = 0; i < fTitles.size(); ++i)
      if (Contains(&fTitles[i].rect, p)) return static_cast<int>(i);
    return -1;
  }

  void OnPointer(UINT message, POINT p) {
    const bool move = message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE;
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                      message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN || message == WM_NCMBUTTONDOWN;
    const bool right = message == WM_RBUTTONUP || message == WM_NCRBUTTONUP;
    // A release of the left button chooses; one of the right button does so only under
    // TPM_RIGHTBUTTON.
    const bool up = message == WM_LBUTTONUP || message == WM_NCLBUTTONUP || (right && (fFlags & TPM_RIGHTBUTTON));
    const auto [depth, index] = HitItem(p);
    const int title = fBar ? HitTitle(p) : -1;
    if (move) {
      if (depth >= 0 && index >= 0 &&
          fLevels[static_cast<std::size_t>(depth)]->items[static_cast<std::size_t>(index)].Selectable())
        Select(static_cast<std::size_t>(depth), index, true);
      else if (title >= 0 && title != fTitle && !fLevels.empty())
        SelectTitle(title, true, false);
      else if (depth < 0 && !fLevels.empty() && !fLevels.back()->items.empty()) {
        Level& deepest = *fLevels.back();
        // Off every menu the deepest highlight goes out, except on an item that leads to a
        // sub-menu.
        if (deepest.selected >= 0 && !deepest.items[static_cast<std::size_t>(deepest.selected)].submenu)
          Select(fLevels.size() - 1, -1, false);
      }
    } else if (down) {
      if (title >= 0) {
        if (title == fTitle && !fLevels.empty())
          fDone = true;  // a press on the open title closes it
        else
          SelectTitle(title, true, false);
      } else if (depth < 0) {
        fDone = true;  // outside every menu: dismissed
      } else if (index >= 0) {
        Select(static_cast<std::size_t>(depth), index, true);
      }
    } else if (up && depth >= 0 && index >= 0) {
      // Choosing on release lets press, drag and release pick an item in one motion. A release off
      // the items does nothing, so the one that ends the opening click leaves the menu up.
      // Sub-menu items have already opened on the move or press.
      const Item& item = fLevels[static_cast<std::size_t>(depth)]->items[static_cast<std::size_t>(index)];
      if (!item.submenu) Activate(static_cast<std::size_t>(depth), index);
    }
  }

  void OnKey(UINT key) {
    switch (key) {
      case VK_ESCAPE:
        // Escape backs out one stage at a time: a sub-menu, then the bar's pop-up, then the loop
        // itself.
        if (fLevels.size() > 1)
          CloseLevelsFrom(fLevels.size() - 1);
        else if (fBar && !fLevels.empty())
          SelectTitle(fTitle, false, false);  // back to the highlighted title
        else
          fDone = true;
        break;
      case VK_MENU:
      case VK_F10: fDone = true; break;
      case VK_UP:
      case VK_DOWN:
        if (fLevels.empty())
          SelectTitle(fTitle, true, true);
        else
          MoveSelection(key == VK_DOWN ? 1 : -1);
        break;
      case VK_RIGHT:
        // Right enters a sub-menu when the selected item has one; otherwise, on a bar, it goes to
        // the next title.
        if (!fLevels.empty() && fLevels.back()->selected >= 0 &&
            fLevels.back()->items[static_cast<std::size_t>(fLevels.back()->selected)].submenu) {
          Activate(fLevels.size() - 1, fLevels.back()->selected);
        } else if (fBar) {
          // The argument is worked out before SelectTitle closes the pop-ups, so the next title
          // opens its menu just when one was open here. An index past the last title wraps round.
          SelectTitle(fTitle + 1, !fLevels.empty(), true);
        }
        break;
      case VK_LEFT:
        if (fLevels.size() > 1)
          CloseLevelsFrom(fLevels.size() - 1);
        else if (fBar)
          SelectTitle(fTitle - 1, !fLevels.empty(), true);
        break;
      case VK_RETURN:
        if (fLevels.empty())
          SelectTitle(fTitle, true, true);
        else
          Activate(fLevels.size() - 1, fLevels.back()->selected);
        break;
      default: break;
    }
  }

  void OnCharacter(WCHAR c) {
    // Return, Escape and the like arrive as characters too, after OnKey has already acted on them.
    if (c < 0x20 || c == 0x7F) return;
    if (fLevels.empty()) {
      // With only a title highlighted, a letter picks among the titles, and the first match opens.
      for (std::size_t i = 0; i < fTitles.size(); ++i)
        if (SameLetter(Mnemonic(fTitles[i].label), c)) {
          SelectTitle(static_cast<int>(i), true, true);
          return;
        }
      return;
    }
    Level& level = *fLevels.back();
    std::vector<int> matches;
    for (std::size_t i = 0; i < level.items.size(); ++i)
      if (!level.items[i].separator && SameLetter(Mnemonic(level.items[i].label), c))
        matches.push_back(static_cast<int>(i));
    if (matches.size() == 1) {
      // A letter with a single match acts like Return on that item, so a disabled one is selected
      // but not chosen.
      Activate(fLevels.size() - 1, matches.front());
    } else if (!matches.empty()) {
      // Several items share the letter: each press selects the next.
      auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
      // upper_bound relies on the matches being in rising order, which the scan gives. With
      // matches 1, 4 and 6, a selection at 4 moves to 6, one at 6 wraps to 1, and none (-1) starts
      // at 1.
      Select(fLevels.size() - 1, next == matches.end() ? matches.front() : *next, false);
    }
  }

  HWND fOwner;
  UINT fFlags;
  bool fBar;
  std::vector<std::unique_ptr<Level>> fLevels;
  // Filled by SelectTitle, so it stays empty for a context menu.
  std::vector<Item> fTitles;
  int fTitle = -1;
  bool fDone = false;
  UINT fChosen = 0;
  static thread_local MenuLoop* tRunning;  // the innermost loop of the thread
};

thread_local MenuLoop* MenuLoop::tRunning = nullptr;

}  // namespace

UINT X11TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  MenuLoop loop(owner, flags, false);
  // If the pop-up cannot open, the result is 0, the same as for a menu dismissed without a choice.
  if (!loop.OpenPopup(menu, POINT{x, y}, 0)) return 0;
  return loop.Run();
}

void X11TrackMenuBar(HWND window, bool mouse, POINT point, WCHAR character) {
  HMENU bar = GetMenu(window);
  if (!bar) return;
  SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  // The WM_INITMENU handler may destroy the window or give it another bar, so both are checked
  // before anything is measured.
  if (!IsWindow(window) || GetMenu(window) != bar) return;
  const std::vector<Item> titles = BarTitles(window);
  int start = 0;
  if (mouse) {
    start = -1;
    for (std::size_t i = 0; i < titles.size(); ++i)
      if (Contains(&titles[i].rect, point)) start = static_cast<int>(i);
  } else if (character) {
    // A letter that no title carries leaves -1, as a click beside the titles does, and no menu
    // starts. With neither mouse nor character, `start` stays at the first title.
    start = -1;
    for (std::size_t i = 0; i < titles.size() && start < 0; ++i)
      if (SameLetter(Mnemonic(titles[i].label), character)) start = static_cast<int>(i);
  }
  if (start < 0 || titles.empty()) return;
  MenuLoop loop(window, 0, true);
  // A click or a letter opens the title's menu, and a letter also selects its first item; started
  // otherwise, the bar only highlights the title.
  loop.SelectTitle(start, mouse || character, character != 0);
  if (loop.Done()) return;
  if (const UINT chosen = loop.Run()) PostMessageW(window, WM_COMMAND, chosen & 0xFFFFu, 0);  // 16 bits, as sent
}

void X11EndMenu() {
  // Only the innermost loop of the calling thread is ended; without one this does nothing.
  if (MenuLoop* loop = MenuLoop::Running()) loop->End();
}

bool X11MenuBarHasMnemonic(HWND window, WCHAR character) {
  for (const Item& title : BarTitles(window))
    if (SameLetter(Mnemonic(title.label), character)) return true;
  return false;
}

void X11PaintMenuBar(HWND window) { PaintBar(window, -1); }

}  // namespace kestrin::x11
