// The main window joins its panes: a choice in the Profiles and Images lists
// reaches the strip, the preview and the settings pane; the strip's and the
// preview's finished reads come back on the window's one-second timer; the
// zoom keys and tool letters reach the preview and its tool set; and the
// window answers the panes and the single instance.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/BrowserWindowView.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/BackgroundTask.h"
#include "app/windows/BackgroundThread.h"
#include "app/windows/CustomSet.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/ImageSet.h"
#include "app/windows/PreviewTools.h"
#include "app/windows/SettingPane.h"
#include "app/windows/ShellWindowServices.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ThumbnailEntry.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CTimer.h"
#include "framework/windows/CTool.h"
#include "platform/WinUser.h"
#include "tests/app/windows/PreviewImages.h"

namespace kst {
namespace {

Tarvo::CKeyboardMessage Key(UINT kind, WPARAM key, std::uint32_t modifiers) {
  MSG msg{};
  msg.message = kind;
  msg.wParam = key;
  return Tarvo::CKeyboardMessage(msg, Tarvo::CKeyModifiers(modifiers), false);
}

// Whether every task the worker started is done (and none waits), without
// handing any back: that is the window timer's part.
bool StartedTasksDone(BackgroundThread& thread, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t done = 0;
    EnterCriticalSection(&thread.GetStartedTasksLock());
    for (const BackgroundTaskRef& task : thread.GetStartedTasks()) done += task->IsDone() ? 1 : 0;
    LeaveCriticalSection(&thread.GetStartedTasksLock());
    if (done >= count) return true;
    std::this_thread::yield();
  }
  return false;
}

class MainWindowWiringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new kestrin_test::PreviewImages(); }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(images_->Made());
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(5000000);
    InstallShellWindowServices();
    app_ = std::make_unique<Application>();
    app_->SetProject(WorkProjectManager::Get().NewProject());
    ImageSetTree& tree = *app_->GetImageSetTree();
    ParentNode* profile = Add(tree.GetRoot(), "Profile", ParentNode::kGroup);
    set_ = Add(profile, "ImageSet", ParentNode::kGroup);
    group_ = Add(set_, "Focus Distance Group - 1", ParentNode::kGroup);
    dng_ = Image(group_, "chart.dng", 512, 384);
    tif_ = Image(group_, "chart.tif", 300, 200);
    app_->EnsureMainWindow();
    window_ = app_->GetBrowserWindow();
    ASSERT_NE(window_, nullptr);
    list_ = dynamic_cast<ImageSet*>(window_->GetImageSet());
    groups_ = dynamic_cast<CustomSet*>(window_->GetCustomSet());
    strip_ = dynamic_cast<Thumbnail*>(window_->GetThumbnail());
    preview_ = dynamic_cast<ImagePreview*>(window_->GetImagePreview());
    settings_ = dynamic_cast<SettingPane*>(window_->GetSettingPane());
    ASSERT_TRUE(list_ && groups_ && strip_ && preview_ && settings_);
    list_->Refresh(false);
  }
  void TearDown() override {
    app_.reset();
    SetWindowServices(nullptr);
    KestrinHeadlessUseSystemClock();
    KestrinHeadlessReset();
  }
  static ParentNode* Add(ParentNode* parent, const char* name, int32_t kind) {
    ExifData e;
    e.Make = Tarvo::CString("Tolvek");
    e.Model = Tarvo::CString("Marren 5");
    e.Status = ExifData::kComplete;
    auto* node = new ParentNode(Tarvo::CString(name), kind, e);
    parent->AddChild(node);
    return node;
  }
  static ParentNode* Image(ParentNode* group, const char* file, int32_t width, int32_t height) {
    ParentNode* node = Add(group, file, ParentNode::kImage);
    node->Exif.FilePath = Tarvo::CString((*images_ / file).c_str());
    node->Exif.ImageWidth = width;
    node->Exif.ImageLength = height;
    node->Path = node->Exif.FilePath;
    return node;
  }
  // One tick of the window's one-second timer.
  void Tick() {
    KestrinHeadlessAdvanceClock(1000);
    window_->GetTaskTimer().FireIfDue(Tarvo::CTimeStamp::Now());
  }
  ParentNode* CurrentCell() const {
    const ThumbnailItem* cell = strip_->GetThumbnailItem(strip_->GetCurrentIndex());
    return cell ? cell->Entry().GetNode() : nullptr;
  }
  // The user's choice of the image set in the Profiles list, then of an
  // image in the Images list.
  void Choose(ParentNode* image) {
    list_->SetActive(set_, true);
    groups_->SelectNode(image, false);
  }

  static kestrin_test::PreviewImages* images_;
  std::unique_ptr<Application> app_;
  BrowserWindow* window_ = nullptr;
  ImageSet* list_ = nullptr;
  CustomSet* groups_ = nullptr;
  Thumbnail* strip_ = nullptr;
  ImagePreview* preview_ = nullptr;
  SettingPane* settings_ = nullptr;
  ParentNode* set_ = nullptr;
  ParentNode* group_ = nullptr;
  ParentNode* dng_ = nullptr;
  ParentNode* tif_ = nullptr;
};
kestrin_test::PreviewImages* MainWindowWiringTest::images_ = nullptr;

TEST_F(MainWindowWiringTest, TheApplicationOwnsTheDrawThreadAndTheToolSetWhileItsWindowLives) {
  ShellWindowServices* services = GetShellWindowServices();
  ASSERT_NE(services, nullptr);
  ASSERT_NE(services->GetDrawThread(), nullptr);
  EXPECT_EQ(GetDrawThread(), services->GetDrawThread());
  ASSERT_NE(services->GetToolSet(), nullptr);
  EXPECT_EQ(preview_->GetToolSet(), services->GetToolSet());
  // The window answers for the panes and for a second start.
  EXPECT_EQ(GetBrowserWindowView(), static_cast<BrowserWindowView*>(window_));
  EXPECT_EQ(GetHandOverTarget(), static_cast<HandOverTarget*>(window_));
  app_.reset();
  EXPECT_EQ(GetDrawThread(), nullptr);
  EXPECT_EQ(services->GetToolSet(), nullptr);
  EXPECT_EQ(GetBrowserWindowView(), nullptr);
  EXPECT_EQ(GetHandOverTarget(), nullptr);
}

TEST_F(MainWindowWiringTest, AnImageChosenInTheListsIsPreviewedAndItsGroupSet) {
  EXPECT_FALSE(window_->HasCurrentImageSet());
  Choose(tif_);
  EXPECT_TRUE(window_->HasCurrentImageSet());
  // The strip shows the image set's images with the chosen one current.
  EXPECT_EQ(strip_->GetShownGroup(), set_);
  EXPECT_EQ(CurrentCell(), tif_);
  EXPECT_EQ(preview_->GetImageNode(), tif_);
  EXPECT_EQ(settings_->GetShownGroup(), group_);
  // The quick read comes back at the next tick, and the tool bar follows.
  ASSERT_TRUE(StartedTasksDone(preview_->GetThread(), 1));
  EXPECT_EQ(preview_->ReadsFinished(), 0);
  Tick();
  EXPECT_EQ(preview_->ReadsFinished(), 1);
  preview_->DrawSelfNow();
  EXPECT_TRUE(preview_->IsToolBarEnabled());
  EXPECT_TRUE(window_->GetImagePreviewTool()->IsEnabled());
  // Another image of the group, by the window's own selection.
  window_->SelectNode(dng_);
  EXPECT_EQ(preview_->GetImageNode(), dng_);
  EXPECT_EQ(CurrentCell(), dng_);
  EXPECT_EQ(groups_->GetSelected(), dng_);
  EXPECT_EQ(settings_->GetShownGroup(), group_);
}

TEST_F(MainWindowWiringTest, AFinishedThumbnailReadComesBackAtTheNextTick) {
  Choose(dng_);
  ASSERT_EQ(strip_->GetItemCount(), 2);
  ASSERT_TRUE(StartedTasksDone(strip_->GetThread(), 2));
  for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(strip_->GetThumbnailItem(c)->GetState(), ThumbnailItem::kReadQueued);
  KestrinHeadlessAdvanceClock(999);
  window_->GetTaskTimer().FireIfDue(Tarvo::CTimeStamp::Now());
  EXPECT_EQ(strip_->GetThumbnailItem(0)->GetState(), ThumbnailItem::kReadQueued);
  KestrinHeadlessAdvanceClock(1);
  window_->GetTaskTimer().FireIfDue(Tarvo::CTimeStamp::Now());
  for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(strip_->GetThumbnailItem(c)->GetState(), ThumbnailItem::kRead) << c;
}

TEST_F(MainWindowWiringTest, ZoomKeysAndToolLettersReachThePreviewAndItsToolSet) {
  Choose(dng_);
  ASSERT_TRUE(StartedTasksDone(preview_->GetThread(), 1));
  Tick();
  preview_->DrawSelfNow();
  ASSERT_TRUE(window_->GetImagePreviewTool()->IsEnabled());
  constexpr std::uint32_t ctrl = Tarvo::CKeyModifiers::kCtrlKey | Tarvo::CKeyModifiers::kControl;
  constexpr std::uint32_t alt = Tarvo::CKeyModifiers::kOption;
  struct Case {
    UINT kind;
    WPARAM key;
    std::uint32_t modifiers;
    double scale;  // 0: fitted; -1: the ladder's next step in
  };
  const Case zooms[] = {{WM_KEYDOWN, '1', ctrl, 1.0},
                        {WM_KEYDOWN, '0', ctrl, 0.0},
                        {WM_KEYDOWN, VK_OEM_PLUS, ctrl, -1.0},
                        {WM_SYSKEYDOWN, '0', ctrl | alt, 1.0}};
  for (const Case& c : zooms) {
    const double next = ImagePreview::NextZoomInStep(preview_->GetScale());
    EXPECT_TRUE(window_->HandleKey(Key(c.kind, c.key, c.modifiers))) << c.key;
    if (c.scale == 0.0) {
      EXPECT_TRUE(preview_->GetFitInView()) << c.key;
    } else {
      EXPECT_FALSE(preview_->GetFitInView()) << c.key;
      EXPECT_NEAR(preview_->GetScale(), c.scale < 0 ? next : c.scale, 1e-6) << c.key;
    }
  }
  ToolSet& tools = *GetShellWindowServices()->GetToolSet();
  const std::pair<char, const char*> letters[] = {
      {'h', "Project/Tool/Hand"}, {'R', "Project/Tool/Ruler"}, {'Z', "Project/Tool/Zoom"}};
  for (const auto& [letter, tool] : letters) {
    MSG msg{};
    msg.message = WM_CHAR;
    msg.wParam = static_cast<WPARAM>(letter);
    EXPECT_TRUE(window_->HandleKey(Tarvo::CKeyboardMessage(msg, Tarvo::CKeyModifiers(0), false))) << letter;
    ASSERT_NE(tools.GetCurrentTool(), nullptr);
    EXPECT_EQ(tools.GetCurrentTool()->GetID(), Tarvo::CObjID(tool)) << letter;
  }
}

// A new or closed project takes the old tree's nodes with it: no list row,
// group, strip or settings pane may still point into them when the window
// next draws (the sanitizer build catches a stale one).
TEST_F(MainWindowWiringTest, ANewOrClosedProjectLeavesNoPaneOnTheOldTreesNodes) {
  Tarvo::CHeadlessDesktopHost host;
  host.SetAnswer(IDNO);
  Tarvo::SetDesktopHost(&host);
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close Project" : "New Project");
    Choose(tif_);
    ASSERT_EQ(settings_->GetShownGroup(), group_);
    ASSERT_EQ(close ? app_->CloseProject() : app_->NewProject(), 1);
    EXPECT_FALSE(window_->HasCurrentImageSet());
    EXPECT_EQ(settings_->GetShownGroup(), nullptr);
    EXPECT_EQ(groups_->GetSelected(), nullptr);
    EXPECT_NE(strip_->GetShownGroup(), set_);
    list_->DrawSelfNow();
    groups_->DrawSelfNow();
    if (close) break;
    // Another tree of the same shape for the second round.
    ImageSetTree& tree = *app_->GetImageSetTree();
    set_ = Add(Add(tree.GetRoot(), "Profile", ParentNode::kGroup), "ImageSet", ParentNode::kGroup);
    group_ = Add(set_, "Focus Distance Group - 1", ParentNode::kGroup);
    tif_ = Image(group_, "chart.tif", 300, 200);
    list_->Refresh(false);
  }
  Tarvo::SetDesktopHost(nullptr);
  // The new project's panes told its change: only it was offered for saving.
  EXPECT_EQ(host.GetBoxes().size(), 1u);
}

// A saved project opens as it was shown: its image set active, its group
// in the settings pane.
TEST_F(MainWindowWiringTest, AReopenedProjectShowsItsSelectionAgain) {
  ASSERT_EQ(app_->NewProject(), 1);
  ImageSetTree& tree = *app_->GetImageSetTree();
  set_ = Add(Add(tree.GetRoot(), "Profile", ParentNode::kGroup), "ImageSet", ParentNode::kGroup);
  group_ = Add(set_, "Focus Distance Group - 1", ParentNode::kGroup);
  tif_ = Image(group_, "chart.tif", 300, 200);
  list_->Refresh(false);
  Choose(tif_);
  const std::string path = *images_ / "Shown.lcpp";
  WorkProjectManager::Get().SaveProject(Tarvo::CString::FromUTF8(path), app_->GetProject(), false);
  EXPECT_FALSE(app_->GetProject()->IsModified());
  ASSERT_TRUE(app_->OpenProject(Tarvo::CString::FromUTF8(path)));
  ParentNode* active = list_->GetSelectedNode();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active, set_);
  EXPECT_EQ(active->Name.ToUTF8String(), "ImageSet");
  ASSERT_NE(settings_->GetShownGroup(), nullptr);
  EXPECT_EQ(settings_->GetShownGroup()->Name.ToUTF8String(), "Focus Distance Group - 1");
  EXPECT_FALSE(app_->GetProject()->IsModified());
}

}  // namespace
}  // namespace kst
