// The settings pane in a framed window on a display (a virtual X server
// with openbox): another program types a printed size and switches its unit
// with the pop-up, clicks switch the tabs and the "Advanced" tab is
// restored; both tabs are kept as pictures among the build's artifacts/x11,
// and so is each dialog. Runs as the "x11" test app_windows_settings_x11;
// elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/PendingImageList.h"
#include "app/windows/AppendProfileDialog.h"
#include "app/windows/ChooseImageTypeDialog.h"
#include "app/windows/DeleteGroupPromptDialog.h"
#include "app/windows/PreferenceDialog.h"
#include "app/windows/RulerPromptDialog.h"
#include "app/windows/SendEmailDialog.h"
#include "app/windows/CustomRadioPopup.h"
#include "app/windows/PhysicalDimensionPane.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/core/process/CProcess.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/widgets/CTabbedPane.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/SettingPaneHost.h"
#include "tests/x11/X11Programs.h"

namespace kst {
namespace setting_pane_on_screen_test {
namespace {

// The window with the manager's title bar and frame, kept under the build's
// artifacts/x11; the pane is tall, so the shot keeps to the screen.
bool WriteWindowShot(HWND window, const char* name) {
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

// The program's loop, posted message events included, while other programs
// do their part; the last answer of `done`.
bool PumpUntil(Tarvo::CProcess& process, const std::function<bool()>& done, int milliseconds = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < 200 && process.HasPendingWork(); ++k) process.Pump(Tarvo::CProcess::kNeverBlock);
    x11_test::PumpMessages();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return done();
}
void PumpFor(Tarvo::CProcess& process, int milliseconds) {
  PumpUntil(
      process, [] { return false; }, milliseconds);
}

// The screen point at (x, y) of a view.
POINT OnScreen(Tarvo::CView* view, HWND window, std::int32_t x, std::int32_t y) {
  Tarvo::CPointL point{x, y};
  view->LocalToPort(point);
  POINT screen{point.x, point.y};
  ClientToScreen(window, &screen);
  return screen;
}

TEST(SettingPaneOnScreen, ASizeTypedAndItsUnitSwitchedOnBothTabs) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_settings_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  kestrin_test::FreshUserFolders user;
  Tarvo::CProcess process;
  Tarvo::InstallWidgets();
  RegisterApplicationIdentifiers();
  auto* root = new ParentNode(Tarvo::CString("Base"), ParentNode::kGroup, ExifData());
  ParentNode* group = test::AddNode(root, "group");
  group->Setting.CameraName = Tarvo::CString("Canon EOS 5D Mark II");
  group->Setting.LensName = Tarvo::CString("Vantor 24mm f/1.8");
  {
    test::SettingPaneWindow window(true);
    ASSERT_NE(
        Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(
                                  "CPane(view_options: kView_Target) { SettingPane(view_id: 'Project/SettingPane', "
                                  "view_options: kView_Target); }"),
                              &window),
        nullptr);
    auto* pane = dynamic_cast<SettingPane*>(window.FindSubViewByID(Tarvo::CObjID("Project/SettingPane"), true));
    ASSERT_NE(pane, nullptr);
    pane->BindControls(nullptr);
    pane->ShowGroup(group);
    PhysicalDimensionPane* dimension = pane->GetPhysicalDimensionPane();
    ASSERT_NE(dimension, nullptr);
    window.SetTitle(Tarvo::CString("Kestrin settings pane"));
    window.ShowActive();
    const HWND handle = window.GetHandle();
    ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin settings pane", handle));
    PumpFor(process, 300);

    // A size typed into the field and committed with Return.
    const POINT field = OnScreen(dimension->GetField(), handle, 20, 10);
    ASSERT_TRUE(x11_test::ClickAt(field.x, field.y));
    PumpFor(process, 200);
    ASSERT_TRUE(x11_test::Xdotool({"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(x11_test::Xdotool({"type", "--delay", "40", "36"}));
    ASSERT_TRUE(x11_test::Xdotool({"key", "Return"}));
    EXPECT_TRUE(PumpUntil(process, [&] { return group->Setting.PhysicalDimension == 36.0; }));
    EXPECT_EQ(group->Setting.PhysicalDimensionUnit, kUnitPoints);

    // The pop-up, reached from another control, switches to millimetres:
    // 36 points show as 12.7 mm and stay stored as points.
    const POINT popup = OnScreen(dimension->GetPopup(), handle, 30, 10);
    ASSERT_TRUE(x11_test::ClickAt(popup.x, popup.y));
    PumpFor(process, 300);
    ASSERT_TRUE(x11_test::Xdotool({"key", "Up"}));
    ASSERT_TRUE(x11_test::Xdotool({"key", "Return"}));
    EXPECT_TRUE(PumpUntil(process, [&] { return group->Setting.PhysicalDimensionDisplayUnit == kUnitMillimetres; }));
    PumpFor(process, 300);
    EXPECT_EQ(dimension->GetField()->GetText().ToUTF8String(), "12.7");
    EXPECT_EQ(group->Setting.PhysicalDimension, 36.0);
    EXPECT_EQ(group->Setting.PhysicalDimensionUnit, kUnitPoints);
    EXPECT_TRUE(WriteWindowShot(handle, "setting_pane_calibration.png"));

    // A click on a tab switches to it, and back.
    auto* tabs =
        dynamic_cast<Tarvo::CTabbedFrame*>(pane->FindSubViewByID(Tarvo::CObjID(SettingPane::kTabbedFrameID), true));
    ASSERT_NE(tabs, nullptr);
    for (std::int32_t index : {2, 1}) {
      const Tarvo::CRectL tab = tabs->GetTab(index)->GetTabRect();
      const POINT at = OnScreen(tabs, handle, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
      ASSERT_TRUE(x11_test::ClickAt(at.x, at.y));
      EXPECT_TRUE(PumpUntil(process, [&] { return pane->GetCurrentTabIndex() == std::uint32_t(index); })) << index;
    }

    // The second tab, as a project saved with it open restores it.
    pane->RestoreState(2, group);
    EXPECT_TRUE(PumpUntil(process, [&] { return pane->GetCurrentTabIndex() == 2; }));
    PumpFor(process, 300);
    EXPECT_TRUE(WriteWindowShot(handle, "setting_pane_advanced.png"));
    window.EndExecution();
    PumpFor(process, 50);
  }
  delete root;
}

// Each dialog as its layout builds it, in a framed window on the screen.
TEST(DialogsOnScreen, EachDialogInItsFrame) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_settings_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  kestrin_test::FreshUserFolders user;
  Tarvo::CProcess process;
  Tarvo::InstallWidgets();
  RegisterApplicationIdentifiers();
  WorkProjectManager::Get().ProfileFolder = Tarvo::CString("/home/ines/Pictures/Lens Profiles/Calibrations of 2026/");
  PendingImageList::Get().Clear();
  for (const char* file : {"/p/a.jpg", "/p/b.tif"}) PendingImageList::Get().Add(file);
  const auto show = [&](Tarvo::CWindow* window, const char* shot) {
    ASSERT_NE(window, nullptr) << shot;
    window->BeginExecution();
    window->Show();
    PumpFor(process, 200);
    Tarvo::CString text;
    window->GetTitle(text);
    const std::string title = text.ToUTF8String();
    EXPECT_TRUE(x11_test::ActivateByTitle(title.c_str(), window->GetHandle())) << title;
    PumpFor(process, 300);
    EXPECT_TRUE(WriteWindowShot(window->GetHandle(), shot));
    window->EndExecution();
    PumpFor(process, 50);
  };
  const struct {
    const char* layout;
    const char* shot;
  } dialogs[] = {{AppendProfileDialog::kLayoutName, "dialog_append_profile.png"},
                 {ChooseImageTypeDialog::kLayoutName, "dialog_choose_image_type.png"},
                 {DeleteGroupPromptDialog::kLayoutName, "dialog_delete_group.png"},
                 {RulerPromptDialog::kLayoutName, "dialog_ruler_prompt.png"},
                 {SendEmailDialog::kLayoutName, "dialog_send_email.png"}};
  for (const auto& d : dialogs) {
    std::unique_ptr<Tarvo::CWindow> window(
        Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(d.layout), nullptr));
    if (auto* append = dynamic_cast<AppendProfileDialog*>(window.get()))
      append->ShowPrompt(Tarvo::CString(
          "The profile file \"Canon EOS 5D Mark II (Vantor 24mm f/1.8).lcp\" already exists. Do you want to append "
          "the new profile to it or replace it?"));
    show(window.get(), d.shot);
  }
  show(PreferenceDialog::Make(nullptr).get(), "dialog_preferences.png");
}

}  // namespace
}  // namespace setting_pane_on_screen_test
}  // namespace kst
