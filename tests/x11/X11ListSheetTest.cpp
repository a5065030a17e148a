// A list sheet in a framed window on a display with a window manager: a
// tree with open and closed nodes, one row selected, kept as a PNG to look
// at. Another program's double click opens a node; its rows appear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/framework/controls/ListSheetTestRows.h"
#include "tests/x11/X11Programs.h"

namespace x11_list_sheet_test {

namespace {

using namespace Tarvo;
using test::Leaf;
using test::Node;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// A framed document window with a fixed place and size, so that the sheet, the click and the
// picture all work from known coordinates.
class ListWindow : public CWindow {
 public:
  ListWindow() : CWindow(Describe()) {}
  // Static because the constructor calls it to build the base class's argument, before any part of
  // the object exists.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanMove | kWin_CanClose;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{200, 200, 440, 420});
    return d;
  }
};

TEST(X11ListSheet, TreeShowsItsRowsAndADoubleClickOpensANode) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  ListWindow window;
  window.SetTitle(CString("kestrin list sheet test"));
  window.BeginExecution();
  // The sheet leaves a 10-pixel margin inside the 240 by 220 window.
  auto* sheet = new test::TestListSheet(&window, CRectL{10, 10, 230, 210}, [](CListSheetNode& root) {
    Node(root, "Canon 24-70", [](CListSheetNode& lens) {
      Node(lens, "24 mm", [](CListSheetNode& f) {
        Leaf(f, "IMG_0101.CR2");
        Leaf(f, "IMG_0102.CR2");
      });
      Node(lens, "50 mm", [](CListSheetNode& f) { Leaf(f, "IMG_0140.CR2"); });
      Node(lens, "70 mm", [](CListSheetNode& f) { Leaf(f, "IMG_0177.CR2"); });
    });
    Node(root, "Nikon 105 macro", [](CListSheetNode& lens) { Leaf(lens, "DSC_2001.NEF"); });
    Node(root, "Empty set", nullptr);
  });
  sheet->Initialize();
  auto* lens = sheet->GetRoot()->GetChild(0)->AsNode();
  sheet->ExpandNode(lens, false);
  sheet->ExpandNode(lens->GetChild(0)->AsNode(), false);
  // Selects IMG_0102.CR2, the second leaf of the opened 24 mm node, so the later check on the
  // selected row shows that the double click moved the selection.
  sheet->Select(lens->GetChild(0)->AsNode()->GetChild(1), false);

  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin list sheet test", window.GetHandle()));

  auto* nikon = sheet->GetRoot()->GetChild(1)->AsNode();
  CRectL row;
  ASSERT_TRUE(nikon->GetRowRect(*sheet, row));
  // The click point goes from the sheet's coordinates to the window's, then to the screen's, which
  // xdotool needs. It ends 80 pixels right of the row's left edge, at half its height.
  CPointL at{row.left + 40, (row.top + row.bottom) / 2};
  sheet->LocalToPort(at);
  POINT origin{at.x, at.y};
  ClientToScreen(window.GetHandle(), &origin);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(origin.x + 40), std::to_string(origin.y)}));
  ASSERT_TRUE(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return nikon->IsExpanded(); }));
  EXPECT_EQ(sheet->GetSelectedRow(), nikon);
  // Eight rows showed before: three top nodes, three focal lengths and two leaves under 24 mm.
  // Opening the Nikon node adds its one leaf, and nine rows of 20 make 180.
  EXPECT_EQ(sheet->GetBounds().bottom, 9 * 20);
  // Gives the opened rows time to be painted before the screen is read.
  PumpFor(300);

  RECT frame{};
  GetWindowRect(window.GetHandle(), &frame);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Takes in 12 pixels beyond the window's left, right and bottom edges and 40 above its top: 24
  // more in width, 52 in height.
  EXPECT_TRUE(x11_test::WriteScreenPng(
      display, frame.left - 12, frame.top - 40, frame.right - frame.left + 24, frame.bottom - frame.top + 52,
      std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "list_sheet.png"));
  XCloseDisplay(display);
  window.EndExecution();
}

}  // namespace

}  // namespace x11_list_sheet_test
