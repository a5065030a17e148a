// The ruler on a display (a virtual X server with openbox): xdotool drags
// across one square of a chart shown at half size, and the measured value
// reaches the screen-dimension field of the settings pane beside it;
// Space held on the keyboard gives the hand tool; the tool bar sits under
// the preview. Shots of the preview with the ruler and with the corner
// overlay are kept among the build's artifacts/x11. Runs as the "x11" test app_windows_x11; elsewhere it is
// skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "app/shell/BrowserWindowView.h"
#include "app/shell/ParentNode.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/PreviewRulerTarget.h"
#include "app/windows/PreviewTools.h"
#include "app/windows/SettingPane.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "framework/controls/CEditNumber.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/PreviewImages.h"
#include "tests/app/windows/SettingPaneHost.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

namespace kst {
namespace preview_tools_on_display_test {
namespace {

// The settings pane in a framed window of its own beside the preview's.
Tarvo::CWindowDescription SettingPaneBeside() {
  Tarvo::CWindowDescription d = test::SettingPaneWindow::Describe(true);
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{700, 26, 1120, 790});
  return d;
}

// An image set is current, so the prompt's Yes takes the value.
class ActiveImageSet : public BrowserWindowView {
 public:
  void SelectNode(ParentNode*) override {}
  bool HasCurrentImageSet() const override { return true; }
};

// A framed window as far as it lies on the screen (the settings pane is
// tall), under the build's artifacts/x11.
bool WriteShotOnScreen(HWND window, const char* name) {
  RECT r{};
  GetWindowRect(window, &r);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int top = std::max(0, int(r.top) - 28);
  const int bottom = std::min(DisplayHeight(display, DefaultScreen(display)), int(r.bottom) + 8);
  const bool written = x11_test::WriteScreenPng(display, int(r.left) - 8, top, int(r.right - r.left) + 16, bottom - top,
                                                std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / name);
  XCloseDisplay(display);
  return written;
}

// Whether the screen's pixels at `xs` on the row of `at` are the inverse of
// those on the row under it, channel by channel within a little.
bool InvertsTheRowUnder(Tarvo::CPointL at, std::initializer_list<int> xs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool inverted = true;
  for (int x : xs) {
    XImage* shot = XGetImage(display, DefaultRootWindow(display), x, int(at.y), 1, 2, AllPlanes, ZPixmap);
    if (!shot) {
      inverted = false;
      break;
    }
    const unsigned long line = XGetPixel(shot, 0, 0), under = XGetPixel(shot, 0, 1);
    XDestroyImage(shot);
    for (int shift : {0, 8, 16}) {
      const int sum = int((line >> shift) & 0xFF) + int((under >> shift) & 0xFF);
      if (std::abs(sum - 255) > 40) {
        ADD_FAILURE() << "at " << x << "," << at.y << ": " << std::hex << line << " over " << under;
        inverted = false;
      }
    }
  }
  XCloseDisplay(display);
  return inverted;
}

TEST(PreviewToolsOnDisplay, TheRulerMeasuresOneChartSquare) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  // 600 x 450: squares of 50 image pixels.
  kestrin_test::PreviewImages images(600, 450);
  ASSERT_TRUE(images.Made());
  kestrin_test::FreshUserFolders user;
  Tarvo::CProcess process;
  Tarvo::InstallWidgets();
  RegisterApplicationIdentifiers();
  WorkProjectManager& preferences = WorkProjectManager::Get();
  const WorkProjectManager saved = preferences;
  // Measurements go straight into the settings pane, unasked.
  preferences.ShowRulerPrompt = false;
  preferences.UseRulerMeasurement = true;
  DrawThread draws;
  ToolSet tools;
  tools.SelectToolByID(Tarvo::CObjID("Project/Tool/Ruler"));

  ParentNode root(Tarvo::CString("Base"), ParentNode::kGroup, ExifData());
  ParentNode& group = *test::AddNode(&root, "Focus Distance Group - 1");
  ExifData exif;
  exif.ImageWidth = 600;
  exif.ImageLength = 450;
  auto* chart = new ParentNode(Tarvo::CString("1"), ParentNode::kImage, exif);
  chart->Path = Tarvo::CString((images / "chart.dng").c_str());
  group.AddChild(chart);

  Tarvo::CWindowDescription d;
  d.kind = Tarvo::kWin_Document;
  d.features = Tarvo::kWin_CanTarget | Tarvo::kWin_CanClose | Tarvo::kWin_CanMove;
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{60, 80, 660, 560});
  Tarvo::CWindow settings(SettingPaneBeside());
  settings.BeginExecution();
  ASSERT_NE(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(
                                      "CPane(view_options: kView_Target) { SettingPane(view_id: 'Project/SettingPane', "
                                      "view_options: kView_Target); }"),
                                  &settings),
            nullptr);
  auto* pane = dynamic_cast<SettingPane*>(settings.FindSubViewByID(Tarvo::CObjID("Project/SettingPane"), true));
  ASSERT_NE(pane, nullptr);
  pane->BindControls(nullptr);
  pane->ShowGroup(&group);
  settings.SetTitle(Tarvo::CString("Kestrin settings"));
  settings.Show();
  ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin settings", settings.GetHandle()));
  auto* screenField = dynamic_cast<Tarvo::CEditNumber*>(
      pane->FindSubViewByID(Tarvo::CObjID("Project/Control/EditNumber/CheckerboardInfo/ImageDimension"), true));
  ASSERT_NE(screenField, nullptr);

  Tarvo::CWindow window(d);
  auto* preview = new ImagePreview(&window, Tarvo::CRectL{0, 0, 600, 450});
  auto* bar = new ImagePreviewTool(&window, Tarvo::CRectL{0, 450, 600, 480});
  bar->Initialize();
  bar->SetPreview(preview);
  PreviewRulerTarget target(&window, pane);
  preview->Initialize();
  preview->SetToolSet(&tools);
  preview->SetRulerTarget(&target);
  preview->SetToolBar(bar);
  window.BeginExecution();
  window.SetTitle(Tarvo::CString("Kestrin preview ruler"));
  ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin preview ruler", window.GetHandle()));

  preview->SetImage(chart);
  ASSERT_TRUE(x11_test::PumpUntil([&] {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    preview->GetThread().HandBackFinishedTasks();
    return preview->ReadsFinished() >= 1;
  }));
  preview->ZoomTo(0.5, nullptr, true);
  preview->RefreshAll();
  x11_test::PumpUntil([&] {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    return preview->IsToolBarEnabled();
  });
  const Tarvo::CRectL image = preview->GetImageRect();
  ASSERT_EQ(image.right - image.left, 300);

  // One square, from its corner at image (100, 100) to (150, 100): 25
  // screen pixels at half size. xdotool plays the drag while the ruler
  // tracks it.
  auto screen = [&](Tarvo::CPointL p) {
    preview->LocalToScreen(p);
    return p;
  };
  const Tarvo::CPointL a = screen({image.left + 50, image.top + 50}), b = screen({image.left + 75, image.top + 50});
  const auto drag = [](Tarvo::CPointL from, Tarvo::CPointL to) {
    return std::thread([from, to] {
      x11_test::Xdotool({"mousemove",
                         "--sync",
                         std::to_string(from.x),
                         std::to_string(from.y),
                         "sleep",
                         "0.3",
                         "mousedown",
                         "1",
                         "sleep",
                         "0.2",
                         "mousemove",
                         std::to_string(from.x + 10),
                         std::to_string(from.y),
                         "sleep",
                         "0.2",
                         "mousemove",
                         std::to_string(to.x),
                         std::to_string(to.y),
                         "sleep",
                         "0.3",
                         "mouseup",
                         "1"});
    });
  };
  std::thread first = drag(a, b);
  x11_test::PumpUntil(
      [&] {
        process.Pump(Tarvo::CProcess::kNeverBlock);
        return group.Setting.ImageDimension == 50;
      },
      10);
  first.join();
  EXPECT_EQ(preview->GetMeasuredLength(), 50);
  EXPECT_EQ(group.Setting.ImageDimension, 50);
  EXPECT_EQ(screenField->GetText().ToUTF8String(), "50");
  for (int i = 0; i < 10; ++i) {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    x11_test::PumpFor(15);
  }
  // On the screen the line inverts what it crosses: it lies on the top
  // row of a black square, bright over the dark row under it. Its middle
  // is under the label.
  EXPECT_TRUE(InvertsTheRowUnder(a, {a.x + 1, a.x + 2, b.x - 2, b.x - 1}));
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "preview_ruler.png"));
  EXPECT_TRUE(WriteShotOnScreen(settings.GetHandle(), "preview_ruler_setting_pane.png"));
  // With the prompt asked for, two squares open it beside the preview's
  // window, and Return takes its Yes into the field.
  ActiveImageSet active;
  SetBrowserWindowView(&active);
  preferences.ShowRulerPrompt = true;
  int promptX = -1, promptY = -1;
  std::thread answer([&] {
    const std::string id =
        kestrin_test::ProgramOutput({"timeout", "20", "xdotool", "search", "--sync", "--name", "Kelbo Kestrin"});
    if (id.empty()) return;
    const std::string window = id.substr(0, id.find('\n'));
    const std::string geometry = kestrin_test::ProgramOutput({"xdotool", "getwindowgeometry", "--shell", window});
    const auto value = [&](const char* key) {
      const std::size_t at = geometry.find(key);
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(key));
    };
    promptX = value("X=");
    promptY = value("Y=");
    x11_test::Xdotool({"windowactivate", "--sync", window});
    x11_test::Xdotool({"sleep", "0.3", "key", "Return"});
  });
  std::thread second = drag(a, screen({image.left + 100, image.top + 50}));
  x11_test::PumpUntil(
      [&] {
        process.Pump(Tarvo::CProcess::kNeverBlock);
        return group.Setting.ImageDimension == 100;
      },
      20);
  second.join();
  answer.join();
  EXPECT_EQ(group.Setting.ImageDimension, 100);
  EXPECT_EQ(screenField->GetText().ToUTF8String(), "100");
  Tarvo::CRectL owner;
  window.GetWindowFrame(owner);
  // The manager's frame may shift the window a little from where it was put.
  EXPECT_NEAR(promptX, owner.left + 400, 40);
  EXPECT_NEAR(promptY, owner.top + 70, 40);
  SetBrowserWindowView(nullptr);
  preferences.ShowRulerPrompt = false;

  // The tool bar, made before the window opened, stays under the preview
  // and shows the scale.
  EXPECT_EQ(bar->GetSuperOffset(), (Tarvo::CPointL{0, 450}));
  EXPECT_EQ(bar->GetFrameWidth(), 600);
  EXPECT_TRUE(bar->IsEnabled());
  EXPECT_DOUBLE_EQ(bar->GetZoomPanel()->GetZoom(), 0.5);

  // Space held: the hand tool takes the preview's presses, until it is let go.
  ASSERT_TRUE(x11_test::Xdotool({"keydown", "space"}));
  Tarvo::CKeyModifiers held;
  x11_test::PumpUntil([&] {
    held = Tarvo::CKeyModifiers::Current(false);
    return held.Has(Tarvo::CKeyModifiers::kSpace);
  });
  EXPECT_TRUE(held.Has(Tarvo::CKeyModifiers::kSpace));
  EXPECT_EQ(preview->ToolForEvent(held), tools.FindToolByID(Tarvo::CObjID("Project/Tool/Hand")));
  ASSERT_TRUE(x11_test::Xdotool({"keyup", "space"}));
  x11_test::PumpUntil([&] { return !Tarvo::CKeyModifiers::Current(false).Has(Tarvo::CKeyModifiers::kSpace); });
  Tarvo::CKeyModifiers released = Tarvo::CKeyModifiers::Current(false);
  EXPECT_EQ(preview->ToolForEvent(released), tools.FindToolByID(Tarvo::CObjID("Project/Tool/Ruler")));

  // The corner overlay over the same chart: its inner corners as found,
  // model positions a little off, the first row incomplete record aside.
  CornerSet set;
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 12; ++x) {
      set.corners.push_back({50.0 * x, 50.0 * y, 1});
      set.modelCorners.push_back({50.0 * x + 4, 50.0 * y + 3, 1});
    }
  set.outline.assign(4, HomogeneousPoint{});
  for (int y = 0; y < 9; y += 2)
    for (int x = 0; x < 12; x += 3) set.samplePositions.push_back({50.0 * x + 25, 50.0 * y + 25, 1});
  chart->Corners = set;
  preview->ZoomTo(1.0, nullptr, true);
  preview->RefreshAll();
  for (int i = 0; i < 20; ++i) {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    x11_test::PumpFor(15);
  }
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "preview_overlay.png"));
  preview->SetToolSet(nullptr);
  preview->SetRulerTarget(nullptr);
  preview->SetToolBar(nullptr);
  window.EndExecution();
  settings.EndExecution();
  x11_test::PumpFor(50);
  preferences = saved;
}

}  // namespace
}  // namespace preview_tools_on_display_test
}  // namespace kst
