// A radio popup with items that draw themselves, on a display with a window
// manager: another program's pointer opens its list, whose separator shows
// as a one-pixel line (the shot is kept as a PNG to look at), and picks an
// item; the value message reaches the window once the process runs it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/controls/CRadioPopup.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "tests/x11/X11Programs.h"

namespace x11_radio_popup_test {

namespace {

using namespace Tarvo;
using x11_test::ClickAt;
using x11_test::PumpFor;
using x11_test::PumpUntil;

class ChoiceWindow : public CWindow {
 public:
  ChoiceWindow() : CWindow(Describe()) {}
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanMove | kWin_CanClose;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{200, 200, 480, 420});
    return d;
  }
  bool HandleValue(const CValueMessage& message) override {
    if (const auto* m = dynamic_cast<const CValMsg<unsigned long>*>(&message)) values.push_back(m->GetNew());
    return true;
  }
  std::vector<std::uint32_t> values;
};

// The screen's pixels in a rectangle, row after row as 0xRRGGBB.
std::vector<std::uint32_t> ReadScreen(Display* display, const RECT& r) {
  return x11_test::ScreenPixels(display, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TEST(X11RadioPopup, SeparatorIsALineAndAPickedItemIsReported) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  ChoiceWindow window;
  window.SetTitle(CString("kestrin radio popup test"));
  window.BeginExecution();
  auto* popup = new CRadioPopup(&window, CRectL{20, 20, 220, 42}, 0, kBind_Fixed, CObjID("t/lens"), kRadio_CustomItems,
                                nullptr, 0);
  popup->AppendTextItem(CString("Wide angle"), true, false);
  popup->AppendTextItem(CString("Standard"), true, false);
  popup->AppendSeparator(false, false);
  popup->AppendTextItem(CString("Telephoto"), true, false);
  popup->AppendTextItem(CString("Macro (not calibrated)"), 0, false, false, false);
  popup->SetValue(1, true);
  const HWND combo = popup->GetControlHandle();
  ASSERT_NE(combo, nullptr);

  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin radio popup test", window.GetHandle()));

  RECT field{};
  GetWindowRect(combo, &field);
  ASSERT_TRUE(ClickAt(field.left + 30, field.top + 8));
  ASSERT_TRUE(PumpUntil([&] { return popup->IsDroppedDown(); }));
  PumpFor(400);
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT open{};
  GetWindowRect(list, &open);
  const int row = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(row, 4);
  EXPECT_EQ(open.bottom - open.top, 5 * row + 2);

  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "radio_popup_open.png"));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // The separator's row (the third): one line of another colour through
  // its middle, the rest of the row the list's background.
  const RECT separator{open.left + 1 + 4, open.top + 1 + 2 * row, open.left + 1 + 40, open.top + 1 + 3 * row};
  const std::vector<std::uint32_t> pixels = ReadScreen(display, separator);
  XCloseDisplay(display);
  ASSERT_FALSE(pixels.empty());
  const int width = separator.right - separator.left;
  const std::uint32_t background = pixels[0];
  int lineRows = 0;
  for (int y = 0; y < row; ++y) {
    int differing = 0;
    for (int x = 0; x < width; ++x)
      differing += pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != background;
    if (differing == width) {
      ++lineRows;
      EXPECT_NEAR(y, row / 2, 1) << "the line runs through the row's middle";
    } else {
      EXPECT_EQ(differing, 0) << "row " << y << " of the separator holds more than the line";
    }
  }
  EXPECT_EQ(lineRows, 1);

  // The fourth row: Telephoto.
  ASSERT_TRUE(ClickAt(open.left + 20, open.top + 1 + 3 * row + row / 2));
  ASSERT_TRUE(PumpUntil([&] { return !popup->IsDroppedDown(); }));
  EXPECT_EQ(popup->GetValue(), 4u);
  ASSERT_TRUE(PumpUntil([&] {
    for (int k = 0; k < 50 && process.HasPendingWork(); ++k) process.Pump(CProcess::kNeverBlock);
    return !window.values.empty();
  }));
  EXPECT_EQ(window.values, (std::vector<std::uint32_t>{4}));
  window.EndExecution();
}

}  // namespace

}  // namespace x11_radio_popup_test
