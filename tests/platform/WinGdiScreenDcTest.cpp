// The display DC's overlay: outlines drawn by exclusive or over the whole
// screen show in screenshots of the screen, drawing them again leaves the
// screen as it was, and the overlay takes no input.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace win_gdi_screen_dc_test {

namespace {

// Doubles as the window class name for every window the fixture makes, so it has to be registered
// in SetUp before Make can succeed.
constexpr const char16_t* kClass = u"KestrinScreenDcTestClass";
constexpr RECT kArea{0, 0, 400, 300};

// Fills the client area with the COLORREF kept in the window's GWLP_USERDATA. The colour is read
// at paint time, so it must be stored before the first WM_PAINT arrives.
LRESULT PaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

struct Shot {
  std::vector<std::uint32_t> pixels;
  // Using right and bottom as width and height works only while kArea starts at (0, 0): 400 * 300
  // pixels with a stride of 1600 bytes.
  Shot() : pixels(std::size_t(kArea.right) * std::size_t(kArea.bottom)) {
    EXPECT_TRUE(KestrinCopyScreen(&kArea, pixels.data(), kArea.right * 4));
    // Drops the top byte so that shots compare by colour alone, as 0xRRGGBB.
    for (auto& p : pixels) p &= 0xFFFFFF;
  }
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(kArea.right) + std::size_t(x)]; }
  void WritePng(const char* name) {
    const auto folder = std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "platform";
    std::filesystem::create_directories(folder);
    // The cairo surface borrows the pixel vector instead of copying it, so it must be destroyed
    // while the Shot is still alive.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24,
                                            kArea.right, kArea.bottom, kArea.right * 4);
    cairo_surface_write_to_png(surface, (folder / name).c_str());
    cairo_surface_destroy(surface);
  }
};

class WinGdiScreenDcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    // Cleared here as well as in TearDown, so an outline left by a test that stopped half way
    // cannot reach the next one.
    KestrinClearScreenOverlay();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  }
  void TearDown() override {
    for (HWND h : windows_) DestroyWindow(h);
    KestrinClearScreenOverlay();
    KestrinHeadlessReset();
  }
  HWND Make(RECT r, COLORREF colour) {
    HWND h = CreateWindowExW(0, kClass, u"", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, nullptr, nullptr);
    // The window is created hidden, so the colour is in place before ShowWindow and UpdateWindow
    // trigger the first paint. Shown earlier, it would paint with the zero user data, which is
    // black.
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    windows_.push_back(h);
    return h;
  }
  std::vector<HWND> windows_;
};

// An outline across two windows and the bare desktop.
void DrawOutline(int mode) {
  // Each call makes and deletes its own DC, so a second call can only undo the first if the
  // drawing is kept outside the DC.
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  SetROP2(screen, mode);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x33, 0x66, 0x99));
  HGDIOBJ oldPen = SelectObject(screen, pen);
  HGDIOBJ oldBrush = SelectObject(screen, GetStockObject(NULL_BRUSH));
  // Right and bottom are exclusive: the one-pixel pen marks columns 40 and 259 and rows 40 and
  // 199.
  Rectangle(screen, 40, 40, 260, 200);
  // The pen has to be out of the DC before it is deleted.
  SelectObject(screen, oldBrush);
  SelectObject(screen, oldPen);
  DeleteObject(pen);
  DeleteDC(screen);
}

TEST_F(WinGdiScreenDcTest, AnOutlineDrawnTwiceLeavesTheScreenUnchanged) {
  Make(RECT{20, 20, 160, 140}, RGB(0xC0, 0x40, 0x40));
  Make(RECT{120, 100, 300, 260}, RGB(0x40, 0x40, 0xC0));
  const Shot before;
  // A COLORREF keeps red in its low byte and a shot keeps it in the high one, so RGB(0xC0, 0x40,
  // 0x40) reads back as 0xC04040.
  EXPECT_EQ(before.At(30, 30), 0xC04040u);
  EXPECT_EQ(before.At(150, 130), 0x4040C0u);  // the later window lies above
  EXPECT_EQ(before.At(350, 280), 0u);

  for (int mode : {R2_NOT, R2_XORPEN}) {
    SCOPED_TRACE(mode);
    DrawOutline(mode);
    Shot shown;
    // R2_NOT flips all 24 colour bits, R2_XORPEN just the bits set in the pen. On 0xC04040 that
    // gives 0x3FBFBF and 0xF326D9.
    const std::uint32_t mask = mode == R2_NOT ? 0xFFFFFFu : 0x336699u;
    EXPECT_EQ(shown.At(40, 60), before.At(40, 60) ^ mask);      // over the first window
    EXPECT_EQ(shown.At(259, 150), before.At(259, 150) ^ mask);  // over the second
    EXPECT_EQ(shown.At(100, 40), before.At(100, 40) ^ mask);
    EXPECT_EQ(shown.At(170, 199), before.At(170, 199) ^ mask);
    EXPECT_EQ(shown.At(100, 100), before.At(100, 100));  // inside is untouched
    if (mode == R2_NOT) shown.WritePng("screen_outline.png");
    DrawOutline(mode);
    const Shot after;
    EXPECT_EQ(after.pixels, before.pixels);
  }
}

TEST_F(WinGdiScreenDcTest, TheOverlayTakesNoInput) {
  HWND window = Make(RECT{20, 20, 160, 140}, RGB(0x80, 0x80, 0x80));
  DrawOutline(R2_NOT);
  // The point lies on the left edge of the outline, yet the window beneath is found. The second
  // point is outside both the window and the outline.
  EXPECT_EQ(WindowFromPoint(POINT{40, 60}), window);
  EXPECT_EQ(WindowFromPoint(POINT{300, 250}), nullptr);
  // Every display DC and the screen's own DC share the one overlay.
  HDC screen = GetDC(nullptr);
  // The DC reads the overlay itself, where black inverted is white. The grey window showing
  // through would have given 0x7F7F7F.
  EXPECT_EQ(GetPixel(screen, 40, 60), RGB(0xFF, 0xFF, 0xFF));
  ReleaseDC(nullptr, screen);
  DrawOutline(R2_NOT);
}

TEST_F(WinGdiScreenDcTest, BadArgumentsAreRefused) {
  std::vector<std::uint32_t> pixels(16);
  const RECT empty{5, 5, 5, 9};
  EXPECT_FALSE(KestrinCopyScreen(&empty, pixels.data(), 16));
  EXPECT_FALSE(KestrinCopyScreen(nullptr, pixels.data(), 16));
  // A row of 4 pixels needs 16 bytes, so the 16-element buffer holds the 4 rows exactly.
  const RECT small{0, 0, 4, 4};
  EXPECT_FALSE(KestrinCopyScreen(&small, pixels.data(), 8));  // stride below a row
  EXPECT_TRUE(KestrinCopyScreen(&small, pixels.data(), 16));
  // Information contexts answer for the display and its monitors.
  for (const char16_t* name : {u"DISPLAY", u"\\\\.\\DISPLAY1"}) {
    HDC ic = CreateICW(name, nullptr, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), 32);
    DeleteDC(ic);
  }
  EXPECT_EQ(CreateICW(u"PRINTER", nullptr, nullptr, nullptr), nullptr);
}

}  // namespace

}  // namespace win_gdi_screen_dc_test
