// Helpers of the window tests: a headless fixture, solid panes that count
// and record what they draw, window screenshots and golden PNGs compared
// pixel for pixel (read and written through cairo).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace Tarvo::test {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
  }
  void TearDown() override { KestrinHeadlessReset(); }

 public:
  // Dispatches what is waiting (bounded, so a fault cannot hang a test).
  static void Drain() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  }
  // Drain, with keys translated into characters as a program's loop does.
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A key pressed and released.
  static void PressKey(UINT key) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    Pump();
  }
  // Wheel notches (positive: towards the user) at a screen point, with a
  // key held while they turn.
  static void WheelAt(int x, int y, int notches, UINT heldKey = 0) {
    KestrinHeadlessMouseMove(x, y);
    if (heldKey) KestrinHeadlessKey(heldKey, TRUE);
    KestrinHeadlessMouseWheel(-120 * notches);
    Pump();
    if (heldKey) KestrinHeadlessKey(heldKey, FALSE);
    Pump();
  }
};

// A pane that fills what it is asked to draw with one colour, and keeps
// count: how often it drew and the union of what it drew (local).
class SolidPane : public CPane {
 public:
  SolidPane(CView* super, const CRectL& frame, std::uint32_t colour, std::uint32_t binding = kBind_Fixed,
            std::uint32_t options = 0)
      : CPane(super, frame, options, binding, CObjID()), fColour(colour) {}
  void DrawContents(const CViewRegion& region) override {
    ++draws;
    drawn.UnionWith(region.GetRegion());
    GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(fColour), 0));
  }
  void Reset() {
    draws = 0;
    drawn.MakeEmpty();
  }
  int draws = 0;
  CRegion drawn;

 private:
  std::uint32_t fColour;
};

// A plain popup window (no frame: client = window) of the given size at
// (x, y), its tree drawn in `colour` where no pane lies.
class TestWindow : public CWindow {
 public:
  TestWindow(int x, int y, int w, int h, std::uint32_t colour = 0xE0E0E0, std::uint32_t features = 0)
      : CWindow(Describe(x, y, w, h, features)), fColour(colour) {}
  void DrawContents(const CViewRegion& region) override {
    ++draws;
    drawn.UnionWith(region.GetRegion());
    GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(fColour), 0));
  }
  void ResetCounts() {
    draws = 0;
    drawn.MakeEmpty();
  }
  int draws = 0;
  CRegion drawn;

 private:
  static CWindowDescription Describe(int x, int y, int w, int h, std::uint32_t features) {
    CWindowDescription d;
    d.features = features;
    d.kind = kWin_PlainToolPopup;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{x, y, x + w, y + h});
    return d;
  }
  std::uint32_t fColour;
};

// The window's top-level store as 0xRRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  explicit Screenshot(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    EXPECT_TRUE(KestrinCopyWindowSurface(window, pixels.data(), width, height, width * 4));
    for (auto& p : pixels) p &= 0xFFFFFF;
  }
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline std::filesystem::path WindowsArtifactPath(const std::string& name) {
  return std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "framework" / "windows" / (name + ".png");
}

inline void WritePng(Screenshot& shot, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shot.pixels.data()), CAIRO_FORMAT_RGB24,
                                          shot.width, shot.height, shot.width * 4);
  ASSERT_EQ(cairo_surface_write_to_png(surface, file.string().c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

// Compares with tests/data/framework/windows/<name>.png; with
// KESTRIN_WRITE_GOLDENS set the golden is written instead. The shot is
// always kept beside the artifacts for a look.
inline void ExpectMatchesGolden(Screenshot& shot, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests" / "data" / "framework" / "windows" / (name + ".png");
  WritePng(shot, WindowsArtifactPath(name));
  if (std::getenv("KESTRIN_WRITE_GOLDENS")) {
    WritePng(shot, golden);
    return;
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.string().c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing golden " << golden;
  ASSERT_EQ(cairo_image_surface_get_width(expected), shot.width);
  ASSERT_EQ(cairo_image_surface_get_height(expected), shot.height);
  const int stride = cairo_image_surface_get_stride(expected);
  const unsigned char* data = cairo_image_surface_get_data(expected);
  int differences = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, data + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
      if ((v & 0xFFFFFF) != shot.At(x, y) && differences++ == 0) firstX = x, firstY = y;
    }
  cairo_surface_destroy(expected);
  EXPECT_EQ(differences, 0) << name << ": first difference at (" << firstX << ", " << firstY << ")";
}

}  // namespace Tarvo::test
