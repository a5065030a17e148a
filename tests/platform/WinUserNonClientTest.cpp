// Non-client frames and hit testing, WM_SETCURSOR, class extra bytes,
// private DCs and RedrawWindow of the headless window manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace win_user_non_client_test {

namespace {

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
// The window whose procedure answers WM_SETCURSOR with TRUE, as a parent that has set the cursor
// itself would; null while no test uses that.
HWND g_parentTakesCursor = nullptr;

LRESULT FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only frame, hit-test, cursor, paint and mouse messages are logged, so the exact sequences
  // compared below stay short. Apart from the one cursor answer, every message still goes on to
  // DefWindowProcW, which does the work under test.
  if (message == WM_NCHITTEST || message == WM_SETCURSOR || message == WM_PAINT || message == WM_NCCALCSIZE ||
      (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
      (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK))
    g_seen.push_back(Seen{window, message, wParam, lParam});
  if (message == WM_SETCURSOR && window == g_parentTakesCursor) return TRUE;
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kFrameClass = u"KestrinFrameTestClass";
constexpr const char16_t* kOwnDcClass = u"KestrinOwnDcTestClass";

class WinUserNonClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    // Room for two pointers, so the offsets 0 and sizeof(void*) each hold a whole one.
    wc.cbClsExtra = 2 * sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    RegisterClassW(&wc);
    wc.lpszClassName = kOwnDcClass;
    wc.style = CS_OWNDC;
    wc.cbClsExtra = 0;
    RegisterClassW(&wc);
    g_seen.clear();
    g_parentTakesCursor = nullptr;
  }
  void TearDown() override {
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    KestrinHeadlessReset();
  }
  // The rectangle gives edges, not a size; width and height are worked out here. For a child the
  // corner counts from the parent's client area.
  HWND Make(DWORD style, DWORD exStyle, RECT r, HWND parent = nullptr, HMENU menu = nullptr,
            const char16_t* cls = kFrameClass) {
    HWND h = CreateWindowExW(exStyle, cls, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, menu,
                             nullptr, nullptr);
    created_.push_back(h);
    return h;
  }
  // Dispatches what is queued, then returns the codes logged since the log was last cleared,
  // including messages sent earlier, such as WM_NCCALCSIZE during a resize. The whole log is
  // emptied, so with a filter window the entries of other windows are lost too.
  static std::vector<UINT> Drain(HWND only = nullptr) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
      if (!only || s.window == only) out.push_back(s.message);
    g_seen.clear();
    return out;
  }
  std::vector<HWND> created_;
};

TEST_F(WinUserNonClientTest, StylesGiveFramesThatAdjustWindowRectInverts) {
  struct Case {
    const char* name;
    DWORD style;
    DWORD exStyle;
    bool menu;
    RECT client;  // inside a 200 x 100 window at (0, 0)
  };
  // The rows add up from a few parts: a caption adds 22 (3 + 22 = 25), a tool caption 18 (3 + 18 =
  // 21), the menu 20 (26 + 20 = 46) and each scroll bar 16 (200 - 2 - 16 = 182).
  // WS_OVERLAPPEDWINDOW has a sizing frame of 4 instead of the dialog frame's 3.
  const Case cases[] = {
      {"bare popup", WS_POPUP, 0, false, {0, 0, 200, 100}},
      {"bordered popup", WS_POPUP | WS_BORDER, 0, false, {1, 1, 199, 99}},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, 0, false, {3, 3, 197, 97}},
      {"modal frame", WS_POPUP, WS_EX_DLGMODALFRAME, false, {3, 3, 197, 97}},
      {"captioned", WS_POPUP | WS_CAPTION, 0, false, {3, 25, 197, 97}},
      {"tool caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, false, {3, 21, 197, 97}},
      {"overlapped window", WS_OVERLAPPEDWINDOW, 0, false, {4, 26, 196, 96}},
      {"with a menu", WS_OVERLAPPEDWINDOW, 0, true, {4, 46, 196, 96}},
      {"client edge and bars", WS_POPUP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, false, {2, 2, 182, 82}},
      {"plain overlapped gets a caption", WS_OVERLAPPED, 0, false, {3, 25, 197, 97}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No menu is created; the row expects a handle that is not null to be enough to reserve the
    // menu bar.
    HMENU menu = c.menu ? reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(0x5000)) : nullptr;
    HWND h = Make(c.style, c.exStyle, RECT{0, 0, 200, 100}, nullptr, menu);
    ASSERT_TRUE(h);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, c.client.right - c.client.left);
    EXPECT_EQ(client.bottom, c.client.bottom - c.client.top);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(origin.x, c.client.left);
    EXPECT_EQ(origin.y, c.client.top);
    // AdjustWindowRectEx gives the window rectangle back from the client's.
    RECT adjusted = c.client;
    // The style is read back because creation can change it: WS_OVERLAPPED gains a caption, and
    // adjusting with the style asked for would miss the 25 pixels at the top.
    const DWORD style = GetWindowLongW(h, GWL_STYLE);
    ASSERT_TRUE(AdjustWindowRectEx(&adjusted, style, c.menu, c.exStyle));
    EXPECT_EQ(adjusted.left, 0);
    EXPECT_EQ(adjusted.top, 0);
    EXPECT_EQ(adjusted.right, 200);
    EXPECT_EQ(adjusted.bottom, 100);
    DestroyWindow(h);
  }
  // A window too small for its frame has an empty client area, not a
  // negative one.
  HWND tiny = Make(WS_OVERLAPPEDWINDOW, 0, RECT{0, 0, 5, 5});
  RECT client;
  GetClientRect(tiny, &client);
  EXPECT_EQ(client.right, 0);
  EXPECT_EQ(client.bottom, 0);
  EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_POPUP, FALSE, 0));
}

TEST_F(WinUserNonClientTest, ResizingAskesForTheClientAreaAgainAndChildrenSitInIt) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{100, 100, 300, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, 0, RECT{10, 10, 60, 40}, top);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 100 + 4 + 10);
  EXPECT_EQ(r.top, 100 + 26 + 10);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // The top window's client corner is (104, 126); adding 10 and the child's own border of 1 gives
  // (115, 137).
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 137);
  EXPECT_EQ(WindowFromPoint(POINT{115, 137}), child);
  EXPECT_EQ(WindowFromPoint(POINT{114, 137}), child);  // on its border
  EXPECT_EQ(WindowFromPoint(POINT{101, 101}), top);    // on the frame
  g_seen.clear();
  SetWindowPos(top, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Drain(top), (std::vector<UINT>{WM_NCCALCSIZE, WM_PAINT}));
  GetClientRect(top, &r);
  // 300 less 4 on each side, and 150 less 26 above and 4 below.
  EXPECT_EQ(r.right, 292);
  EXPECT_EQ(r.bottom, 120);
  // A style change shows once SWP_FRAMECHANGED asks for it.
  SetWindowLongW(top, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 292);
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 150);
}

TEST_F(WinUserNonClientTest, HitTestsAndPointerMessagesOverTheFrame) {
  // The window covers 100 to 299 across and 100 to 199 down, as right and bottom are exclusive.
  // The client area starts at (104, 126), and the scroll bar takes x from 280 to 295, which puts
  // 290 on it.
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 0, RECT{100, 100, 300, 200});
  struct Case {
    POINT point;
    LRESULT hit;
  };
  const Case cases[] = {
      {{99, 150}, HTNOWHERE},  {{100, 100}, HTTOPLEFT}, {{299, 100}, HTTOPRIGHT}, {{150, 100}, HTTOP},
      {{150, 199}, HTBOTTOM},  {{100, 150}, HTLEFT},    {{299, 150}, HTRIGHT},    {{299, 199}, HTBOTTOMRIGHT},
      {{150, 110}, HTCAPTION}, {{150, 150}, HTCLIENT},  {{290, 150}, HTVSCROLL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.hit);
  }
  // A press on the caption arrives in its non-client form with the hit
  // code and the screen point; one in the client area in client points.
  Drain();
  MSG msg;
  KestrinHeadlessMouseMove(151, 110);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  KestrinHeadlessMouseMove(150, 150);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // Hit tests and WM_SETCURSOR accompany the mouse messages as they are retrieved and would break
  // up the sequence of five, so they are left out.
  std::vector<Seen> posted;
  for (const Seen& s : g_seen)
    if (s.message != WM_NCHITTEST && s.message != WM_SETCURSOR) posted.push_back(s);
  ASSERT_EQ(posted.size(), 5u);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_NCMOUSEMOVE));
  EXPECT_EQ(posted[1].message, static_cast<UINT>(WM_NCLBUTTONDOWN));
  EXPECT_EQ(posted[1].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(posted[1].lParam, MAKELPARAM(151, 110));
  EXPECT_EQ(posted[2].message, static_cast<UINT>(WM_NCLBUTTONUP));
  EXPECT_EQ(posted[3].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(posted[4].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(posted[4].lParam, MAKELPARAM(150 - 104, 150 - 126));
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
}

TEST_F(WinUserNonClientTest, SetCursorFollowsHitTestAndParentsGoFirst) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 200, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, RECT{50, 50, 100, 100}, top);
  Drain();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  KestrinHeadlessMouseMove(60, 60);
  MSG msg;
  // The mouse message is not dispatched: the hit test and WM_SETCURSOR happen inside the retrieval
  // itself, and that is what the log shows.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
  // Hit test, then WM_SETCURSOR to the child, which asks its parent first.
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].window, child);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_NCHITTEST));
  EXPECT_EQ(g_seen[1].window, child);
  EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(g_seen[1].wParam, reinterpret_cast<WPARAM>(child));
  EXPECT_EQ(g_seen[1].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(g_seen[2].window, top);
  EXPECT_EQ(g_seen[2].message, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_CROSS));  // the class cursor

  // A parent that sets the cursor itself keeps the child's class cursor out.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // TRUE from the parent ends the child's default handling before it sets the class cursor, so the
  // arrow stays.
  g_parentTakesCursor = top;
  KestrinHeadlessMouseMove(61, 61);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

  // While the mouse is captured, and for the wheel, nothing asks.
  g_seen.clear();
  SetCapture(child);
  // The point (5, 5) lies outside the child, but capture sends the move there anyway. The wheel
  // goes to the focus window, which is why SetFocus comes before it.
  KestrinHeadlessMouseMove(5, 5);
  SetFocus(child);
  KestrinHeadlessMouseWheel(-WHEEL_DELTA);
  std::vector<UINT> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEWHEEL}));
  for (const Seen& s : g_seen) EXPECT_NE(s.message, static_cast<UINT>(WM_SETCURSOR));
  ReleaseCapture();
}

TEST_F(WinUserNonClientTest, ClassExtraBytesAndClassLongs) {
  HWND a = Make(WS_POPUP, 0, RECT{0, 0, 10, 10});
  HWND b = Make(WS_POPUP, 0, RECT{0, 0, 10, 10});
  // The value needs more than 32 bits, so a store or read through a LONG would lose part of it.
  const LONG_PTR pointer = static_cast<LONG_PTR>(0x7FEDCBA987654321LL);
  EXPECT_EQ(GetClassLongPtrW(a, static_cast<int>(sizeof(void*))), 0u);
  SetClassLongPtrW(a, static_cast<int>(sizeof(void*)), pointer);
  // The bytes belong to the class: every window sees them.
  EXPECT_EQ(static_cast<LONG_PTR>(GetClassLongPtrW(b, static_cast<int>(sizeof(void*)))), pointer);
  SetLastError(0);
  // With 8-byte pointers, a whole one at offset 9 would end at 17 in a block of 16, so the index
  // is refused rather than read short.
  EXPECT_EQ(GetClassLongPtrW(a, static_cast<int>(sizeof(void*)) + 1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(SetClassLongPtrW(a, -1000, 1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetClassLongW(a, GCL_CBCLSEXTRA), 2 * sizeof(void*));
  EXPECT_EQ(GetClassLongPtrW(nullptr, GCL_STYLE), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  const ULONG_PTR old = SetClassLongPtrW(a, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_HAND)));
  EXPECT_EQ(old, reinterpret_cast<ULONG_PTR>(LoadCursorW(nullptr, IDC_CROSS)));
  EXPECT_EQ(GetClassLongPtrW(b, GCLP_HCURSOR), reinterpret_cast<ULONG_PTR>(LoadCursorW(nullptr, IDC_HAND)));
  SetClassLongPtrW(a, GCLP_HCURSOR, static_cast<LONG_PTR>(old));
  DragAcceptFiles(a, TRUE);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  DragAcceptFiles(a, FALSE);
  EXPECT_FALSE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// The point counts from the window's outer corner, frame included, and must lie inside the window.
// The whole surface is copied with rows of w * 4 bytes, and the mask drops the top byte, leaving
// 0xRRGGBB.
std::uint32_t PixelAt(HWND window, int x, int y) {
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<std::uint32_t> bits(static_cast<size_t>(w) * h);
  KestrinCopyWindowSurface(window, bits.data(), w, h, w * 4);
  return bits[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

// A child's band between its edge and its client area is painted with its
// client area, never left as the store's black; a combo box draws its own
// edge and keeps no band.
TEST_F(WinUserNonClientTest, FramedChildrenPaintTheirBandAndComboBoxesHaveNone) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 100, 80});
  HWND child = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, WS_EX_CLIENTEDGE, RECT{10, 10, 50, 40}, top);
  // The parent is painted first because it has no WS_CLIPCHILDREN and could otherwise draw over
  // the child's finished edges.
  UpdateWindow(top);
  UpdateWindow(child);
  const auto colour = [](int index) {
    // A COLORREF holds red in its lowest byte while the surface holds it in the third, so red and
    // blue trade places: RGB(1, 2, 3) is 0x030201 and becomes 0x010203.
    const COLORREF c = GetSysColor(index);
    return std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
  };
  EXPECT_EQ(PixelAt(top, 10, 10), colour(COLOR_WINDOWFRAME));   // the border
  EXPECT_EQ(PixelAt(top, 11, 11), colour(COLOR_BTNSHADOW));     // the sunken edge, outer
  // The child spans 10 to 49 across and 10 to 39 down. Its border takes the last pixel, so the
  // light side of the outer edge is at (48, 38) and that of the inner one at (47, 37).
  EXPECT_EQ(PixelAt(top, 48, 38), colour(COLOR_BTNHIGHLIGHT));  // its light side
  EXPECT_EQ(PixelAt(top, 47, 37), colour(COLOR_3DLIGHT));       // inner

  HWND combo = CreateWindowExW(WS_EX_CLIENTEDGE, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_DROPDOWNLIST,
                               10, 45, 60, 22, top, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(GetWindowLongW(combo, GWL_STYLE) & WS_BORDER);
  EXPECT_FALSE(GetWindowLongW(combo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  RECT client{}, outer{};
  GetClientRect(combo, &client);
  GetWindowRect(combo, &outer);  // the field's own height, whatever was asked
  EXPECT_EQ(client.right, outer.right - outer.left);
  EXPECT_EQ(client.bottom, outer.bottom - outer.top);
  DestroyWindow(combo);
}

TEST_F(WinUserNonClientTest, PrivateDcKeepsItsStateAndFollowsTheStore) {
  HWND h = Make(WS_POPUP | WS_BORDER | WS_VISIBLE, 0, RECT{0, 0, 40, 30}, nullptr, nullptr, kOwnDcClass);
  HDC dc = GetDC(h);
  ASSERT_TRUE(dc);
  SetTextColor(dc, RGB(1, 2, 3));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  // Releasing a private DC must not reset it: the next GetDC gives the same handle with its text
  // colour, and the red brush stays selected, which the PatBlt calls below depend on.
  EXPECT_EQ(ReleaseDC(h, dc), 1);
  EXPECT_EQ(GetDC(h), dc);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  // BeginPaint answers the same DC, cut to the paint area until EndPaint.
  ValidateRect(h, nullptr);
  // Only this 5 by 5 corner is left to paint, as the paint due from creation was just validated.
  // PatBlt asks for all 38 by 28, so window pixel (10, 10), which is client (9, 9), stays black
  // only through clipping.
  RECT part{0, 0, 5, 5};
  InvalidateRect(h, &part, FALSE);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(h, &ps), dc);
  PatBlt(dc, 0, 0, 38, 28, PATCOPY);
  EndPaint(h, &ps);
  EXPECT_EQ(PixelAt(h, 1, 1), 0xFF0000u);    // client (0, 0) inside the border
  EXPECT_EQ(PixelAt(h, 10, 10), 0x000000u);  // outside the paint area
  // After a resize the same DC draws into the new store, whole client.
  MoveWindow(h, 0, 0, 60, 50, FALSE);
  HDC again = GetDC(h);
  EXPECT_EQ(again, dc);
  PatBlt(dc, 0, 0, 58, 48, PATCOPY);
  // The old window was 40 by 30 and had no pixel (50, 40), so red there shows that the DC draws
  // into the new store with no clip left from the paint.
  EXPECT_EQ(PixelAt(h, 50, 40), 0xFF0000u);
  EXPECT_EQ(PixelAt(h, 0, 0), 0x000000u);  // the border is not client
  DestroyWindow(h);
  // The brush is still selected into the window's DC, so it is deleted only after the window.
  DeleteObject(red);
}

TEST_F(WinUserNonClientTest, RedrawWindowFlags) {
  HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, RECT{0, 0, 100, 100});
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 50, 50}, top);
  Drain();
  struct Case {
    const char* name;
    UINT flags;
    bool topPainted;
    bool childPainted;
  };
  // The parent has WS_CLIPCHILDREN, so without RDW_ALLCHILDREN the child is left alone although
  // the area overlaps it. The queue is not pumped in this loop: only a paint sent during the call,
  // by RDW_UPDATENOW, counts.
  const Case cases[] = {
      {"invalidate only", RDW_INVALIDATE, false, false},
      {"update now", RDW_INVALIDATE | RDW_UPDATENOW, true, false},
      {"all children", RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW, true, true},
      {"validate", RDW_VALIDATE | RDW_UPDATENOW, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row invalidates without painting, so what it leaves pending has to be cleared
    // before the next row.
    ValidateRect(top, nullptr);
    ValidateRect(child, nullptr);
    g_seen.clear();
    RECT area{0, 0, 30, 30};
    // Something has to be invalid first, or the validate row would show no paint even if
    // RDW_VALIDATE did nothing.
    if (c.flags & RDW_VALIDATE) InvalidateRect(top, &area, FALSE);
    ASSERT_TRUE(RedrawWindow(top, &area, nullptr, c.flags));
    bool topPainted = false, childPainted = false;
    for (const Seen& s : g_seen) {
      if (s.message != WM_PAINT) continue;
      topPainted |= s.window == top;
      childPainted |= s.window == child;
    }
    EXPECT_EQ(topPainted, c.topPainted);
    EXPECT_EQ(childPainted, c.childPainted);
  }
  // The region forms work on bounds.
  ValidateRect(top, nullptr);
  HRGN region = CreateRectRgn(5, 6, 25, 26);
  ASSERT_TRUE(InvalidateRgn(top, region, FALSE));
  // GetUpdateRgn writes its answer into a region that must already exist; the starting shape does
  // not matter.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(top, out, FALSE), SIMPLEREGION);
  RECT box;
  GetRgnBox(out, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 26);
  ASSERT_TRUE(ValidateRgn(top, region));
  EXPECT_EQ(GetUpdateRgn(top, out, FALSE), NULLREGION);
  EXPECT_EQ(GetUpdateRgn(reinterpret_cast<HWND>(0x1), out, FALSE), ERROR);
  EXPECT_FALSE(RedrawWindow(reinterpret_cast<HWND>(0x1), nullptr, nullptr, RDW_INVALIDATE));
  DeleteObject(region);
  DeleteObject(out);
}

}  // namespace

}  // namespace win_user_non_client_test
