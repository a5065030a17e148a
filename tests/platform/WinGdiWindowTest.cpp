// Window DCs over the top-level backing stores, painting through them,
// window regions, icons drawn into DCs and cursors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"
#include "tests/platform/WinGdiTestSupport.h"

namespace win_gdi_window_test {

using kestrin::test::Canvas;

namespace {

constexpr const char16_t* kClass = u"KestrinGdiWindowTestClass";
HBRUSH g_paintBrush = nullptr;  // what the test procedure paints with

LRESULT PaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && g_paintBrush) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT everything{-1000, -1000, 1000, 1000};
    FillRect(dc, &everything, g_paintBrush);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class WinGdiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = kClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    top_ = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 140, 130});
  }
  void TearDown() override {
    g_paintBrush = nullptr;
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    KestrinHeadlessReset();
  }
  HWND Make(DWORD style, HWND parent, RECT r) {
    HWND h = CreateWindowExW(0, kClass, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                             nullptr, nullptr);
    created_.push_back(h);
    return h;
  }
  // The top-level's store, 0xRRGGBB per pixel.
  std::vector<std::uint32_t> Store(int width = 40, int height = 30) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    EXPECT_TRUE(KestrinCopyWindowSurface(top_, pixels.data(), width, height, width * 4));
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  // The painted bounding box of the store (pixels equal to `colour`).
  RECT Bounds(std::uint32_t colour) {
    const auto pixels = Store();
    RECT box{40, 30, 0, 0};
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if (pixels[y * 40 + x] == colour)
          box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                     std::max<LONG>(box.bottom, y + 1)};
    return box;
  }
  static void ExpectRect(RECT r, RECT want) {
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
  }
  HWND top_ = nullptr;
  std::vector<HWND> created_;
};

TEST_F(WinGdiWindowTest, WindowDcsDrawIntoTheTopLevelStoreInsideTheirClientArea) {
  HWND child = Make(WS_CHILD | WS_VISIBLE, top_, RECT{5, 6, 15, 12});
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT everything{-100, -100, 100, 100};

  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  // Client coordinates: (0, 0) is the child's corner in the store.
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(0, 0, 255)), RGB(0, 0, 255));
  EXPECT_EQ(Store()[6 * 40 + 5], 0x0000FFu);
  FillRect(dc, &everything, red);
  ExpectRect(Bounds(0xFF0000), RECT{5, 6, 15, 12});
  EXPECT_EQ(ReleaseDC(child, dc), 1);
  EXPECT_EQ(ReleaseDC(child, dc), 0);

  // The parent draws over its children unless it clips them.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  SetWindowLongW(top_, GWL_STYLE, GetWindowLongW(top_, GWL_STYLE) | WS_CLIPCHILDREN);
  dc = GetDC(top_);
  FillRect(dc, &everything, green);
  ReleaseDC(top_, dc);
  ExpectRect(Bounds(0xFF0000), RECT{5, 6, 15, 12});
  EXPECT_EQ(Store()[0], 0x00FF00u);

  // A hidden window draws nothing; a destroyed one has no DC.
  ShowWindow(child, SW_HIDE);
  dc = GetDC(child);
  FillRect(dc, &everything, green);
  ReleaseDC(child, dc);
  ExpectRect(Bounds(0xFF0000), RECT{5, 6, 15, 12});
  DestroyWindow(child);
  EXPECT_EQ(GetDC(child), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // Growing the window keeps what was drawn.
  MoveWindow(top_, 100, 100, 60, 50, FALSE);
  std::vector<std::uint32_t> grown(60 * 50);
  KestrinCopyWindowSurface(top_, grown.data(), 60, 50, 60 * 4);
  EXPECT_EQ(grown[6 * 60 + 5] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(grown[49 * 60 + 59], 0u);
  DeleteObject(red);
  DeleteObject(green);
}

// Presentation sends only what drawing touched: the box of the pixels
// drawn since it last looked, through any DC of the window or its children
// (private ones too), and nothing at all when nothing was drawn.
TEST_F(WinGdiWindowTest, DrawingRecordsTheBoxItTouchedForPresentation) {
  HWND child = Make(WS_CHILD | WS_VISIBLE, top_, RECT{5, 6, 15, 12});
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT damage{};
  UpdateWindow(top_);
  HDC dc = GetDC(top_);  // a new store counts as drawn all over
  ReleaseDC(top_, dc);
  ASSERT_TRUE(KestrinTakeWindowDamage(top_, &damage));
  ExpectRect(damage, RECT{0, 0, 40, 30});
  ASSERT_TRUE(KestrinTakeWindowDamage(top_, &damage));
  ExpectRect(damage, RECT{0, 0, 0, 0});

  // A DC taken and released without drawing, or drawing clipped away,
  // touches nothing.
  dc = GetDC(child);
  RECT outside{20, 20, 30, 30};
  FillRect(dc, &outside, red);
  ReleaseDC(child, dc);
  ASSERT_TRUE(KestrinTakeWindowDamage(child, &damage));
  ExpectRect(damage, RECT{0, 0, 0, 0});

  // Two draws give their common box, in store coordinates.
  dc = GetDC(child);
  RECT a{1, 1, 3, 2}, b{6, 3, 8, 5};
  FillRect(dc, &a, red);
  SetPixel(dc, 7, 4, RGB(0, 0, 255));
  FillRect(dc, &b, red);
  ReleaseDC(child, dc);
  ASSERT_TRUE(KestrinTakeWindowDamage(top_, &damage));
  ExpectRect(damage, RECT{6, 7, 13, 11});

  // The area copy gives those pixels, zero outside the store.
  std::vector<std::uint32_t> area(4 * 2);
  const RECT corner{38, 28, 42, 30};
  ASSERT_TRUE(KestrinCopyWindowSurfaceArea(top_, &corner, area.data(), 4 * 4));
  EXPECT_EQ(area[2], 0u);
  const RECT drawn{11, 9, 13, 11};
  ASSERT_TRUE(KestrinCopyWindowSurfaceArea(top_, &drawn, area.data(), 4 * 4));
  EXPECT_EQ(area[0] & 0xFFFFFF, 0xFF0000u);
  const RECT empty{3, 3, 3, 5};
  EXPECT_FALSE(KestrinCopyWindowSurfaceArea(top_, &empty, area.data(), 4 * 4));
  EXPECT_FALSE(KestrinTakeWindowDamage(child, nullptr));
  DestroyWindow(child);
  EXPECT_FALSE(KestrinTakeWindowDamage(child, &damage));
  DeleteObject(red);
}

// A DC the program keeps follows its window's store: sized down and back
// up again (as a window manager's late answers may do to a new window), the
// window shows what that DC draws, and presentation is told.
TEST_F(WinGdiWindowTest, AKeptDcDrawsIntoTheStoreOfAWindowSizedAndSizedBack) {
  HDC kept = GetDC(top_);
  for (const SIZE size : {SIZE{20, 20}, SIZE{40, 30}}) {
    MoveWindow(top_, 100, 100, size.cx, size.cy, FALSE);
    ReleaseDC(top_, GetDC(top_));  // drawn at that size: a store of that size
  }
  RECT damage{};
  ASSERT_TRUE(KestrinTakeWindowDamage(top_, &damage));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT patch{30, 20, 35, 25};
  FillRect(kept, &patch, red);
  ASSERT_TRUE(KestrinTakeWindowDamage(top_, &damage));
  ExpectRect(damage, patch);
  EXPECT_EQ(Store()[22 * 40 + 32], 0xFF0000u);
  EXPECT_EQ(ReleaseDC(top_, kept), 1);
  DeleteObject(red);
}

TEST_F(WinGdiWindowTest, PaintingIsClippedToTheUpdateAreaAndErasesWithTheClassBrush) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  UpdateWindow(top_);  // the first paint erases everything
  EXPECT_EQ(Store()[0], GetSysColor(COLOR_WINDOW) & 0xFFFFFF);

  g_paintBrush = blue;
  RECT dirty{10, 5, 20, 8};
  InvalidateRect(top_, &dirty, FALSE);
  UpdateWindow(top_);
  ExpectRect(Bounds(0x0000FF), dirty);

  // A child's paint lands at its offset and stays inside it.
  HWND child = Make(WS_CHILD | WS_VISIBLE, top_, RECT{30, 20, 50, 40});
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  g_paintBrush = red;
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(child);
  ExpectRect(Bounds(0xFF0000), RECT{30, 20, 40, 30});
  DeleteObject(blue);
  DeleteObject(red);
}

TEST_F(WinGdiWindowTest, WindowRegionsAreKeptAndAnswered) {
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(top_, out), ERROR);
  EXPECT_EQ(SetWindowRgn(top_, CreateEllipticRgn(0, 0, 40, 30), FALSE), 1);
  EXPECT_EQ(GetWindowRgn(top_, out), COMPLEXREGION);
  RECT box;
  GetRgnBox(out, &box);
  ExpectRect(box, RECT{0, 0, 40, 30});
  EXPECT_EQ(SetWindowRgn(top_, nullptr, FALSE), 1);
  EXPECT_EQ(GetWindowRgn(top_, out), ERROR);
  DeleteObject(out);
}

TEST(WinGdiIconTest, DrawIconExBlendsColourIconsAndAppliesMonochromeMasks) {
  // A 2 x 1 colour icon: an opaque red pixel and a half-transparent blue one.
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* raw = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  auto* px = static_cast<std::uint32_t*>(raw);
  px[0] = 0xFFFF0000;
  px[1] = 0x800000FF;
  const std::uint8_t maskBits[] = {0x00, 0x00};
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, maskBits);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  Canvas canvas(6, 2);
  canvas.Clear(0xFFFFFF);
  EXPECT_TRUE(DrawIconEx(canvas.dc, 1, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(1, 0), 0xFF0000u);
  EXPECT_EQ(canvas.At(2, 0), 0x7F7FFFu);
  // Scaled by the nearest pixel.
  EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 4, 2, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.At(1, 1), 0xFF0000u);
  EXPECT_EQ(canvas.At(3, 1), 0x7F7FFFu);

  // A monochrome 4 x 1 icon: AND 1100, XOR 1010 gives screen, inverted
  // screen, black, white.
  const std::uint8_t monoBits[] = {0xC0, 0x00, 0xA0, 0x00};
  HBITMAP monoMask = CreateBitmap(4, 2, 1, 1, monoBits);
  ICONINFO mi{TRUE, 0, 0, monoMask, nullptr};
  HICON mono = CreateIconIndirect(&mi);
  ASSERT_NE(mono, nullptr);
  canvas.Clear(0x204060);
  EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, mono, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.At(0, 0), 0xDFBF9Fu);
  EXPECT_EQ(canvas.At(1, 0), 0x204060u);
  EXPECT_EQ(canvas.At(2, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(3, 0), 0x000000u);

  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
  DestroyIcon(icon);
  DestroyIcon(mono);
  DeleteObject(color);
  DeleteObject(mask);
  DeleteObject(monoMask);
}

TEST(WinGdiCursorTest, SystemCursorsAreSharedAndSetCursorAnswersThePrevious) {
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(wait, nullptr);
  EXPECT_NE(wait, arrow);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
  EXPECT_STREQ(KestrinCursorThemeName(wait), "watch");
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  SetCursor(arrow);
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_TRUE(DestroyCursor(wait));
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
  SetCursor(nullptr);
}

}  // namespace

}  // namespace win_gdi_window_test
