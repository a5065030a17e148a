// A cell sheet of swatch items in a framed window on a display with a
// window manager: another program's clicks select one cell, then add a
// second with Ctrl; the sheet is kept as a PNG to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/controls/CCellSheet.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Programs.h"

namespace x11_cell_sheet_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// A swatch: its colour inside, a highlight ring in its half of the gaps
// when selected (so neighbouring rings never overlap).
class Swatch : public CCellSheetItem {
 public:
  Swatch(CCellSheet* sheet, const CColor& colour) : CCellSheetItem(sheet), fColour(colour) {}
  // The ring is filled whole and the swatch colour laid over its middle, which leaves a border of
  // three pixels. With gaps of 6 between cells, two neighbouring rings meet halfway without
  // covering each other; a wider ring would paint over the next cell's.
  void Draw(std::int32_t, const CRectL& cell, const CRectL&, CRegion& update, CRegion&, CRegion&) override {
    CSystemPort* port = GetSheet()->GetPort();
    if (!port) return;
    const CRectL ring(cell.left - 3, cell.top - 3, cell.right + 3, cell.bottom + 3);
    // White when not selected, so that a highlight left from an earlier selection is painted over.
    port->FillRect(ring, CFillTool(IsSelected() ? CColor(51, 102, 204) : CColor(255, 255, 255), 0));
    port->FillRect(cell, CFillTool(fColour, 0));
    // Both fills have covered this area, so it comes out of the update region.
    update.SubtractInto(update, CRegion(ring));
  }

 private:
  CColor fColour;
};

class Swatches : public CCellSheet {
 public:
  // Three columns take 3 * 64 + 2 * 6 = 204 of the 240 pixels across, and a fourth would need 274.
  // Three rows take 156 of the 180 down, and a fourth would need 210. The test relies on this 3 by
  // 3 grid.
  explicit Swatches(CView* super)
      : CCellSheet(super, CRectL{10, 10, 250, 190}, kView_Target, kBind_YScrollable, CObjID("t/swatches"),
                   kCellSheet_MultiSelect, CRectL(4, 4, 4, 4), CPointL{64, 48}, CPointL{6, 6}, 0) {}
  std::int32_t CreateItems() override {
    std::vector<CCellSheetItem*> items;
    // At i = 8 red reaches 240 and blue falls to 60, so the casts to a byte lose nothing.
    for (int i = 0; i < 9; ++i)
      items.push_back(new Swatch(this, CColor(static_cast<std::uint8_t>(40 + 25 * i), static_cast<std::uint8_t>(160),
                                              static_cast<std::uint8_t>(220 - 20 * i))));
    SetItems(items);
    return 9;
  }
};

class SheetWindow : public CWindow {
 public:
  SheetWindow() : CWindow(Describe()) {}
  // Static, because it runs to make the base class's argument, before the window itself is
  // constructed.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanMove | kWin_CanClose;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{200, 200, 460, 400});
    return d;
  }
  bool HandleValue(const CValueMessage& message) override {
    if (message.GetID() != CObjID("t/swatches")) return false;
    codes.push_back(message.GetValue());
    return true;
  }
  // Values sent by the sheet, in order of arrival; repeats are kept so that the test can count
  // them.
  std::vector<std::uintptr_t> codes;
};

TEST(X11CellSheet, ClicksAndCtrlClicksSelectCells) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  SheetWindow window;
  window.SetTitle(CString("kestrin cell sheet test"));
  window.BeginExecution();
  auto* sheet = new Swatches(&window);
  sheet->Initialize();
  ASSERT_EQ(sheet->GetGrid(), (CPointL{3, 3}));

  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin cell sheet test", window.GetHandle()));

  // Screen position of a cell's centre: from the sheet's coordinates to the port's, then from the
  // window's client area to the screen, where the pointer moves.
  auto screenOf = [&](std::int32_t index) {
    CPointL position;
    sheet->GetCellPosition(position, index);
    CRectL rect;
    sheet->GetCellRect(rect, position);
    CPointL at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    sheet->LocalToPort(at);
    POINT screen{at.x, at.y};
    ClientToScreen(window.GetHandle(), &screen);
    return screen;
  };
  // In a 3 by 3 grid, item 4 is the middle cell and item 8 the last corner.
  const POINT first = screenOf(4), second = screenOf(8);
  ASSERT_TRUE(x11_test::ClickAt(first.x, first.y));
  // The click comes from another program through the X server, so the selection changes only once
  // messages are pumped.
  ASSERT_TRUE(PumpUntil([&] { return sheet->GetItem(4)->IsSelected(); }));
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(second.x), std::to_string(second.y)}));
  // Ctrl goes down, the button clicks and Ctrl comes up in one run, so the key is not left held
  // for what follows.
  ASSERT_TRUE(Xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  ASSERT_TRUE(PumpUntil([&] { return sheet->GetItem(8)->IsSelected(); }));
  EXPECT_TRUE(sheet->GetItem(4)->IsSelected()) << "Ctrl adds to the selection";
  // One message for each click, both with the value 2; an extra message fails the test as well.
  EXPECT_EQ(window.codes, (std::vector<std::uintptr_t>{2, 2}));
  PumpFor(300);

  RECT frame{};
  GetWindowRect(window.GetHandle(), &frame);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // The picture takes in 12 pixels at the sides and below, and 40 above for the title bar: 40 + 12
  // gives the 52 added to the height.
  EXPECT_TRUE(x11_test::WriteScreenPng(
      display, frame.left - 12, frame.top - 40, frame.right - frame.left + 24, frame.bottom - frame.top + 52,
      std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "cell_sheet.png"));
  XCloseDisplay(display);
  window.EndExecution();
}

}  // namespace

}  // namespace x11_cell_sheet_test
