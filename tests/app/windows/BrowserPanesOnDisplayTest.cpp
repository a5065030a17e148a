// The Profiles list and the group sheet in a framed window on a display (a
// virtual X server with openbox): another program ticks a profile and drags
// an image into another group the way a user would, and both panes are
// kept as pictures among the build's artifacts/x11. Runs as the "x11" test
// app_windows_x11; elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/CustomScroller.h"
#include "app/windows/CustomSet.h"
#include "app/windows/CustomSetNode.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ImageSetNode.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CWindow.h"
#include "platform/WinKernel.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

// Xlib names a type by macro; the metadata record has a field of that name.
#undef Status

namespace kst {
namespace browser_panes_on_display_test {
namespace {

std::string At(std::int32_t v) { return std::to_string(v); }

ParentNode* AddNode(ParentNode* parent, const char* name, const char* model, float focal, int32_t kind) {
  ExifData e;
  e.Make = Tarvo::CString("Tolvek");
  e.Model = Tarvo::CString(model);
  e.Lens = Tarvo::CString("Arvel 24-70mm");
  e.FileKind = Tarvo::CString("DNG");
  e.ImageWidth = 4000;
  e.ImageLength = 3000;
  e.ColorMode = 3;
  e.BitDepth = 16;
  e.FocalLength = focal;
  e.FNumber = 8;
  e.Status = ExifData::kComplete;
  auto* node = new ParentNode(Tarvo::CString(name), kind, e);
  parent->AddChild(node);
  return node;
}

// Where a point of a view is on the screen.
POINT OnScreen(const Tarvo::CView& view, Tarvo::CPointL p, HWND window) {
  view.LocalToPort(p);
  POINT screen{p.x, p.y};
  ClientToScreen(window, &screen);
  return screen;
}

TEST(BrowserPanesOnDisplay, TicksAProfileAndDragsAnImageToAnotherGroup) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  kestrin_test::FreshUserFolders user;
  Tarvo::CProcess process;
  Tarvo::SetModuleInstance(GetModuleHandleW(nullptr));
  Application application;
  application.SetProject(WorkProjectManager::Get().NewProject());
  ImageSetTree& tree = *application.GetImageSetTree();
  ParentNode* first = AddNode(tree.GetRoot(), "Profile", "Marren 5", 0, ParentNode::kGroup);
  ParentNode* wide = AddNode(first, "ImageSet", "Marren 5", 24, ParentNode::kGroup);
  ParentNode* closeGroup = AddNode(wide, "Focus Distance Group - 1", "Marren 5", 24, ParentNode::kGroup);
  ParentNode* distantGroup = AddNode(wide, "Focus Distance Group - 2", "Marren 5", 24, ParentNode::kGroup);
  for (const char* name : {"IMG_0412.dng", "IMG_0413.dng", "IMG_0414.dng"})
    AddNode(closeGroup, name, "Marren 5", 24, ParentNode::kImage);
  AddNode(distantGroup, "IMG_0415.dng", "Marren 5", 24, ParentNode::kImage);
  ParentNode* tele = AddNode(first, "ImageSet", "Marren 5", 70, ParentNode::kGroup);
  AddNode(AddNode(tele, "Focus Distance Group - 1", "Marren 5", 70, ParentNode::kGroup), "IMG_0420.dng", "Marren 5", 70,
          ParentNode::kImage);
  ParentNode* second = AddNode(tree.GetRoot(), "Profile", "Marren 7", 0, ParentNode::kGroup);
  AddNode(AddNode(AddNode(second, "ImageSet", "Marren 7", 35, ParentNode::kGroup), "Focus Distance Group - 1",
                  "Marren 7", 35, ParentNode::kGroup),
          "IMG_0501.dng", "Marren 7", 35, ParentNode::kImage);
  closeGroup->Children[1]->SetDetectionFailed(true);
  tree.AddCount = 1;

  Tarvo::CWindowDescription d;
  d.kind = Tarvo::kWin_Document;
  d.features = Tarvo::kWin_CanTarget | Tarvo::kWin_CanClose | Tarvo::kWin_CanMove;
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{60, 80, 360, 640});
  Tarvo::CWindow window(d);
  window.BeginExecution();
  static const std::string layout =
      kestrin_test::Slurp(std::string(KESTRIN_TEST_DATA) + "/app/windows/BrowserPanes.ulvo");
  ASSERT_NE(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), &window), nullptr);
  auto* list = dynamic_cast<ImageSet*>(window.FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/ImageSet"), true));
  auto* sheet =
      dynamic_cast<CustomSet*>(window.FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/CustomSet"), true));
  ASSERT_TRUE(list && sheet);
  ASSERT_NE(
      dynamic_cast<CustomScroller*>(window.FindSubViewByID(Tarvo::CObjID("Project/Scroller/CustomSetScroller"), true)),
      nullptr);
  list->AddListener(sheet);
  sheet->AddListener(list);
  window.SetTitle(Tarvo::CString("Kestrin profiles and groups"));
  ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin profiles and groups", window.GetHandle()));
  list->Refresh(false);  // the first import: the largest image set, ticked
  ASSERT_EQ(list->GetActiveNode(), wide);
  ASSERT_EQ(sheet->GetSource(), wide);
  EXPECT_TRUE(x11_test::WaitForSettledDisplay(300, 10, x11_test::PumpMessages));
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "browser_panes.png"));

  // A click on the second profile's tick box.
  ImageSetNode* profileRow = list->FindRow(second);
  ASSERT_NE(profileRow, nullptr);
  std::int32_t top = 0;
  ASSERT_TRUE(profileRow->GetTop(&top));
  const Tarvo::CRectL tick = profileRow->TickBox();
  const POINT box = OnScreen(*list, Tarvo::CPointL{tick.left + 5, top + tick.top + 5}, window.GetHandle());
  ASSERT_TRUE(x11_test::ClickAt(box.x, box.y));
  EXPECT_TRUE(x11_test::PumpUntil([&] { return second->CheckState == ParentNode::kTicked; }, 5));

  // The first image of the first group dragged onto the second group.
  ParentNode* image = closeGroup->Children[0];
  std::int32_t imageTop = 0, groupTop = 0;
  ASSERT_TRUE(sheet->FindRow(image)->GetTop(&imageTop));
  ASSERT_TRUE(sheet->FindRow(distantGroup)->GetTop(&groupTop));
  const POINT from = OnScreen(*sheet, Tarvo::CPointL{90, imageTop + 12}, window.GetHandle());
  const POINT to = OnScreen(*sheet, Tarvo::CPointL{120, groupTop + 12}, window.GetHandle());
  ASSERT_TRUE(x11_test::Xdotool({"mousemove", "--sync", At(from.x), At(from.y)}));
  ASSERT_TRUE(x11_test::Xdotool({"mousedown", "1"}));
  // The press waits for the drag, holding the pointer, and the drag runs
  // its own loop, which holds it in a window of its own; each later step
  // waits for the screen to show the one before.
  std::thread hand([&] {
    HWND pressed = nullptr;
    x11_test::WaitFor([&] { return (pressed = GetCapture()) != nullptr; }, 10);
    x11_test::Xdotool({"mousemove", "--sync", At(from.x + 8), At(from.y + 8)});
    x11_test::WaitFor(
        [&] {
          const HWND now = GetCapture();
          return now != nullptr && now != pressed;
        },
        10);
    x11_test::Xdotool({"mousemove", "--sync", At(to.x), At(to.y - 4)});
    x11_test::WaitForSettledDisplay(200, 10);
    x11_test::Xdotool({"mousemove", "--sync", At(to.x), At(to.y)});
    x11_test::WaitForSettledDisplay(200, 10);
    x11_test::Xdotool({"mouseup", "1"});
  });
  const bool moved = x11_test::PumpUntil([&] { return image->Parent == distantGroup; }, 6);
  hand.join();
  x11_test::PumpFor(300);
  EXPECT_TRUE(moved);
  EXPECT_EQ(distantGroup->Children.size(), 2u);
  EXPECT_EQ(closeGroup->Children.size(), 2u);
  sheet->SelectNode(image, false);
  EXPECT_TRUE(x11_test::WaitForSettledDisplay(300, 10, x11_test::PumpMessages));
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "browser_panes_after_drag.png"));
  list->RemoveListener(sheet);
  sheet->RemoveListener(list);
  window.EndExecution();
  x11_test::PumpFor(50);
}

}  // namespace
}  // namespace browser_panes_on_display_test
}  // namespace kst
