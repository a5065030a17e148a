// A dialog built from a layout text on the screen of a real X server with
// openbox: its client area is read back from the screen, checked where the
// placement put each view, and kept as a picture among the build's
// artifacts for a person to look at.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "tests/x11/X11Png.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace x11_layout_dialog_test {

namespace {

using namespace Tarvo;

// Builders of labels, buttons and swatches, reading their keys as the
// controls' own builders will.
class Swatch : public CPane {
 public:
  Swatch(CView* super, const CLayoutItem& item) : CPane(super, item), fColour(ReadColor1(item, 0)) {}
  void DrawContents(const CViewRegion& region) override {
    GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(fColour), 0));
  }

 private:
  std::uint32_t fColour;
};

class LabelBuilder : public CPaneClassBuilder {
 public:
  LabelBuilder() : CPaneClassBuilder("TestLayoutLabel") {}
  CPane* Create(CView* super, CLayoutContext& context) override {
    const CLayoutItem& item = context.GetItem();
    return new CStaticText(super, GetLayoutInterior(item, super), 0, kBind_Fixed, ReadViewID(item, CObjID()),
                           CString::FromUTF8(ReadText(item, "")));
  }
};
class ButtonBuilder : public CPaneClassBuilder {
 public:
  ButtonBuilder() : CPaneClassBuilder("TestLayoutButton") {}
  CPane* Create(CView* super, CLayoutContext& context) override {
    const CLayoutItem& item = context.GetItem();
    return new CPushButton(super, GetLayoutInterior(item, super), 0, kBind_Fixed, ReadViewID(item, CObjID()), nullptr,
                           CString::FromUTF8(ReadText(item, "")), ReadDefaultButton(item, false),
                           ReadCancelButton(item, false));
  }
};
LabelBuilder gLabelBuilder;
ButtonBuilder gButtonBuilder;
CPaneBuilder<Swatch, CPaneClassBuilder> gSwatchBuilder("TestLayoutSwatch");

TEST(X11LayoutDialog, ViewsSitWhereTheLayoutPlacedThem) {
  ASSERT_FALSE(KestrinIsHeadless()) << "the X11 backend did not open the display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  CProcess process;
  // A column with margins and spacing: a label, a row of three swatches
  // (the middle one filling the spare width), and right-aligned buttons.
  const char* layout =
      "CDialog(window_title: 'Choose Image Type', margin: 12, spacing: 8, width: 360, window_style: kWin_Document,"
      "        window_features: kWin_CanClose + kWin_CanMove) {"
      "  TestLayoutLabel(text: 'Open the chart photographs as:', height: 18, horizontal: align_fill);"
      "  CPane(placement: place_row, spacing: 6, horizontal: align_fill) {"
      "    TestLayoutSwatch(width: 60, height: 40, color1_r: 48, color1_g: 96, color1_b: 192);"
      "    TestLayoutSwatch(width: 60, height: 40, horizontal: align_fill, color1_r: 48, color1_g: 160, color1_b: 48);"
      "    TestLayoutSwatch(width: 60, height: 40, color1_r: 192, color1_g: 48, color1_b: 48);"
      "  }"
      "  CPane(placement: place_row, spacing: 8, horizontal: align_right) {"
      "    TestLayoutButton(text: 'Cancel', width: 80, height: 24, cancel_button: true);"
      "    TestLayoutButton(text: 'Open', width: 80, height: 24, default_button: true);"
      "  }"
      "}";
  std::unique_ptr<CWindow> window(CreateWindowFromLayout(CLayoutSource::Text(layout), nullptr));
  ASSERT_NE(window, nullptr);
  window->BeginExecution();
  const HWND handle = window->GetHandle();
  ASSERT_NE(handle, nullptr);
  RECT client{};
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right, 360);
  EXPECT_EQ(client.bottom, 12 + 18 + 8 + 40 + 8 + 24 + 12);

  // Read the client area back once the manager and the repaints are done.
  POINT origin{0, 0};
  std::vector<std::uint32_t> pixels(std::size_t(client.right) * std::size_t(client.bottom));
  const auto at = [&](int x, int y) { return pixels[std::size_t(y) * std::size_t(client.right) + std::size_t(x)]; };
  for (int attempt = 0; attempt < 50; ++attempt) {
    for (int k = 0; k < 200 && process.HasPendingWork(); ++k) process.Pump(CProcess::kNeverBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    origin = POINT{0, 0};
    ClientToScreen(handle, &origin);
    pixels = x11_test::ScreenPixels(display, origin.x, origin.y, client.right, client.bottom);
    ASSERT_FALSE(pixels.empty());
    if (at(42, 58) == 0x3060C0) break;
  }
  // The kept shot is the dialog as a user sees it: the manager's frame and
  // title bar around the client area, so a frame that fails to draw shows.
  const int margin = 8, title = 40;
  const int frameX = std::max(0, int(origin.x) - margin), frameY = std::max(0, int(origin.y) - title);
  const int frameW = std::min(int(client.right) + 2 * margin, DisplayWidth(display, DefaultScreen(display)) - frameX);
  const int frameH =
      std::min(int(client.bottom) + title + margin, DisplayHeight(display, DefaultScreen(display)) - frameY);
  EXPECT_TRUE(
      x11_test::WriteScreenPng(display, frameX, frameY, frameW, frameH,
                               std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "layout_dialog.png"));

  // The swatch row at y 38 to 78: 60 wide, the filling middle from 78 to
  // 282, the last from 288; the margin and the gaps show the background.
  const struct {
    int x, y;
    std::uint32_t colour;
  } probes[] = {{12, 38, 0x3060C0},  {71, 77, 0x3060C0},  {78, 38, 0x30A030},  {281, 77, 0x30A030},
                {288, 38, 0xC03030}, {347, 77, 0xC03030}, {75, 50, at(5, 50)}, {285, 50, at(5, 50)}};
  for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << ", " << p.y;
  EXPECT_NE(at(5, 50), 0x3060C0u);
  window.reset();
  XCloseDisplay(display);
}

}  // namespace

}  // namespace x11_layout_dialog_test
