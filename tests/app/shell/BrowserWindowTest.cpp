/*
 * Opens the main window on a headless monitor and checks how it lays out its panes, answers keys,
 * drops and the close command, collects finished tasks, and keeps its geometry between runs. The
 * fixture owns the application, and its Open makes the engines, a project and the window in that
 * order. A recorder stands in for the window services and turns the window's calls into strings to
 * compare. The monitor and stored preferences have to be set before Open, because the window takes
 * its geometry from them while it is built. Both outlive a window, as do the services and the
 * pending images, so teardown resets them.
 */
#include "app/shell/BrowserWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserDocument.h"
#include "app/shell/PendingImageList.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/SettingPane.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CDrag.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CFramePane.h"
#include "framework/windows/CSizeBar.h"
#include "framework/windows/CWinDragObject.h"
#include "platform/WinShellDrop.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace browser_window_test {

namespace {

using kst::BrowserWindow;
using kst::WindowServices;

// Claims to be running although no message loop is entered. A request to end only sets a flag, so
// a test can see that closing got that far while the window stays alive.
class RunningApplication : public kst::Application {
 public:
  bool IsRunning() const override { return true; }
  bool endRequested = false;
  void RequestEnd(bool on) override { endRequested = on; }
};

// Enum values are written as plain integers, so "zoom 2" means the Zoom whose value is 2.
// Reordering either enum changes the strings the tests expect.
struct Recorder : WindowServices {
  std::vector<std::string> calls;
  void ZoomPreview(Tarvo::CView&, Zoom zoom) override { calls.push_back("zoom " + std::to_string(int(zoom))); }
  void SelectTool(Tool tool) override { calls.push_back("tool " + std::to_string(int(tool))); }
  void ToggleGenerate(Tarvo::CView&) override { calls.push_back("toggle"); }
  unsigned HandBackFinishedTasks(Tarvo::CView& pane) override {
    // The pane's name is part of the entry, so a test can check which panes were served and in
    // what order.
    calls.push_back("hand back " + pane.GetID().GetName().ToUTF8String());
    return 1;
  }
  void RefreshImageSet(Tarvo::CView&) override { calls.push_back("refresh"); }
};

// Replaces the whole monitor list with one monitor at 0, 0. Calling it again before Open overrides
// the size that SetUp chose.
void SetMonitor(LONG width, LONG height) {
  const RECT monitor{0, 0, width, height};
  KestrinHeadlessSetMonitors(&monitor, nullptr, 1);
}

// A running application with its main window on one headless monitor.
class BrowserWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    SetMonitor(1920, 1080);
    kst::SetWindowServices(&recorder);
  }
  void TearDown() override {
    // The application goes first: its end stores the window's geometry in the preferences, so
    // those, the services and the monitor have to be there until it is done.
    app.reset();
    kst::WorkProjectManager::Shutdown();
    kst::SetWindowServices(nullptr);
    KestrinHeadlessSetMonitors(nullptr, nullptr, 0);
    kst::PendingImageList::Get().Clear();
  }
  // The reference belongs to the application and dangles once app is reset or Open is called
  // again.
  BrowserWindow& Open() {
    app = std::make_unique<RunningApplication>();
    std::string failure;
    EXPECT_TRUE(app->InitEngines(failure)) << failure;
    // The project is set before the window exists, so the window is built with a document to show
    // and a name for its title.
    app->SetProject(kst::WorkProjectManager::Get().NewProject());
    app->EnsureMainWindow();
    BrowserWindow* window = app->GetBrowserWindow();
    EXPECT_NE(window, nullptr);
    return *window;
  }
  static std::string Title(const BrowserWindow& window) {
    Tarvo::CString title;
    window.GetTitle(title);
    return title.ToUTF8String();
  }
  // Gives null both when no view has the id and when the view is of another type, so a non-null
  // result proves the type as well.
  template <class T>
  static T* Find(const BrowserWindow& window, const char* id) {
    return dynamic_cast<T*>(window.FindSubViewByID(kst::ObjectId(id), true));
  }
  // The frame is relative to the view's parent, so edges of two views compare directly only when
  // they share a parent. A missing view records a failure and gives an empty rectangle, which lets
  // the test go on.
  static Tarvo::CRectL Frame(const BrowserWindow& window, const char* id) {
    Tarvo::CView* view = window.FindSubViewByID(kst::ObjectId(id), true);
    EXPECT_NE(view, nullptr) << id;
    return view ? view->GetFrameInSuper() : Tarvo::CRectL{};
  }

  // Declared first and therefore destroyed last: the folders outlast the application that writes
  // into them.
  kestrin_test::FreshUserFolders user;
  Recorder recorder;
  std::unique_ptr<RunningApplication> app;
};

TEST_F(BrowserWindowTest, BuildsFromItsLayoutWithEveryPaneAndFollowsTheProjectInItsTitle) {
  BrowserWindow& window = Open();
  EXPECT_EQ(window.GetDocument(), app->GetDocument());
  EXPECT_EQ(app->GetMainWindow(), &window);
  for (const char* id : {"Project/BrowserWindow/TopTabSizer", "Project/BrowserWindow/LeftTabSizer",
                         "Project/BrowserWindow/CenterTabSizer", "Project/BrowserWindow/ImageSetSizer"})
    EXPECT_NE(Find<Tarvo::CSizeBar>(window, id), nullptr) << id;
  for (const char* id : {"Project/BrowserWindow/ImageSetPane", "Project/BrowserWindow/CustomSetPane",
                         "Project/BrowserWindow/LeftMainFrame", "Project/BrowserWindow/CenterMainFrame"})
    EXPECT_NE(Find<Tarvo::CView>(window, id), nullptr) << id;
  for (Tarvo::CView* pane :
       {window.GetImagePreview(), window.GetImagePreviewTool(), window.GetProfileGenerator(), window.GetImageSet(),
        window.GetCustomSet(), window.GetThumbnail(), window.GetSettingPane()})
    EXPECT_NE(pane, nullptr);
  for (const char* id : {"Project/Tool/Zoom", "Project/Tool/Hand", "Project/Tool/Ruler"})
    EXPECT_NE(window.FindSubViewByID(kst::ObjectId(id), true), nullptr) << id;
  // Disabled until a project asks for them; the generator comes back with it.
  EXPECT_FALSE(window.GetSettingPane()->IsEnabled());
  EXPECT_FALSE(window.GetImagePreviewTool()->IsEnabled());
  EXPECT_FALSE(Find<Tarvo::CSizeBar>(window, "Project/BrowserWindow/TopTabSizer")->IsEnabled());
  EXPECT_EQ(window.GetMenuBar(), app->GetMenuBar());
  EXPECT_NE(window.GetMenuBar(), nullptr);

  struct Case {
    const char* name;  // null: no project
    const char* title;
  };
  // The order of the rows matters: the null row closes the project, so the title loses its suffix,
  // and the "b.lcpp" row then has to make a new project before it can name it.
  const Case cases[] = {{"Untitled Project.lcpp", "Kelbo Kestrin - Untitled Project.lcpp"},
                        {"a.lcpp", "Kelbo Kestrin - a.lcpp"},
                        {nullptr, "Kelbo Kestrin"},
                        {"b.lcpp", "Kelbo Kestrin - b.lcpp"}};
  for (const Case& c : cases) {
    if (!c.name) {
      app->SetProject(nullptr);
    } else {
      if (!app->GetProject()) app->SetProject(kst::WorkProjectManager::Get().NewProject());
      app->GetProject()->SetFileName(c.name);
    }
    // The title is refreshed explicitly, so the test does not depend on SetFileName doing it.
    window.UpdateTitle();
    EXPECT_EQ(Title(window), c.title);
  }
}

// The modifiers are passed in rather than read from a keyboard, and the other message fields stay
// zero. For the key-down kinds the key is a virtual key code, for WM_CHAR it is the character
// itself, so case counts.
Tarvo::CKeyboardMessage Key(UINT kind, WPARAM key, std::uint32_t modifiers) {
  MSG msg{};
  msg.message = kind;
  msg.wParam = key;
  return Tarvo::CKeyboardMessage(msg, Tarvo::CKeyModifiers(modifiers), false);
}

TEST_F(BrowserWindowTest, PreviewKeysWorkWhileItsToolsAreEnabledAndTheRulerOnlyWhenIdle) {
  BrowserWindow& window = Open();
  constexpr std::uint32_t ctrl = Tarvo::CKeyModifiers::kCtrlKey | Tarvo::CKeyModifiers::kControl;
  constexpr std::uint32_t alt = Tarvo::CKeyModifiers::kOption;
  struct Case {
    UINT kind;
    WPARAM key;
    std::uint32_t modifiers;
    int mode;
    const char* call;  // null: nothing
  };
  // Digits on the main row and the number pad act alike, and Ctrl+1 and Ctrl+Alt+0 reach the same
  // zoom. A bare 0 does nothing. Tool letters work in either case, but in mode 2 the hand is still
  // selected while the ruler is refused.
  const Case cases[] = {
      {WM_KEYDOWN, '0', ctrl, 1, "zoom 2"},
      {WM_KEYDOWN, VK_NUMPAD0, ctrl, 1, "zoom 2"},
      {WM_KEYDOWN, '1', ctrl, 1, "zoom 3"},
      {WM_SYSKEYDOWN, '0', ctrl | alt, 1, "zoom 3"},
      {WM_KEYDOWN, VK_OEM_PLUS, ctrl, 1, "zoom 0"},
      {WM_KEYDOWN, VK_SUBTRACT, ctrl, 1, "zoom 1"},
      {WM_KEYDOWN, '0', 0, 1, nullptr},
      {WM_CHAR, 'z', 0, 1, "tool 0"},
      {WM_CHAR, 'H', 0, 2, "tool 1"},
      {WM_CHAR, 'r', 0, 1, "tool 2"},
      {WM_CHAR, 'R', 0, 2, nullptr},
  };
  // Nothing while the preview's tool pane is disabled.
  EXPECT_FALSE(window.HandleKey(Key(WM_KEYDOWN, '0', ctrl)));
  EXPECT_TRUE(recorder.calls.empty());
  // The same Ctrl+0 that was just ignored is the first case below, so enabling this pane is the
  // only difference between them.
  window.GetImagePreviewTool()->SetViewEnabled(true);
  for (const Case& c : cases) {
    recorder.calls.clear();
    app->SetMode(c.mode);
    window.HandleKey(Key(c.kind, c.key, c.modifiers));
    // A null call becomes an empty list, so a key that should do nothing fails the test if it
    // causes any call.
    const std::vector<std::string> expected = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(recorder.calls, expected) << "key " << c.key << " mode " << c.mode;
  }
  app->SetMode(kst::Application::kIdle);
}

// A data object from another program: CF_HDROP with the given paths.
struct DroppedFiles {
  // The drag has no source view and is never performed; it serves only as the holder of a data
  // object that a drop can read.
  explicit DroppedFiles(const std::vector<std::string>& paths) : drag(nullptr, Tarvo::kDrag_Ole | Tarvo::kDrag_Copy) {
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    drag.AddFormats(1, &files);
    std::vector<std::u16string> wide;
    for (const std::string& p : paths) wide.push_back(Tarvo::CString::FromUTF8(p).ToU16String());
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = KestrinCreateDropFiles(wide, POINT{0, 0}, FALSE);
    // TRUE hands the memory over to the data object, which is why nothing here frees it.
    drag.GetDataObject()->SetData(&files, &medium, TRUE);
  }
  // The drop reads the data object that drag holds, so the tests declare the DroppedFiles before
  // the drop and it is destroyed after it.
  Tarvo::CDrop Drop() { return Tarvo::CDrop(drag.GetDataObject(), 0, 10, 10, DROPEFFECT_COPY); }
  Tarvo::CDrag drag;
};

TEST_F(BrowserWindowTest, DropsTakeRegularFilesOnlyAndNeverDuringGeneration) {
  BrowserWindow& window = Open();
  const std::filesystem::path folder = user / "drop";
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "a.dng") << "x";
  std::ofstream(folder / "b.jpg") << "x";
  // Opening a FIFO for reading waits until a writer appears, so a drop that opened it would hang.
  // The .dng name makes sure that the extension alone does not decide.
  ASSERT_EQ(mkfifo((folder / "c.dng").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "c.dng", folder / "d.dng");
  kst::PendingImageList& pending = kst::PendingImageList::Get();

  struct Case {
    std::vector<std::string> paths;
    int mode;
    bool target;
    size_t taken;
  };
  // Being a target and taking files are separate answers: a folder is accepted as a drop but
  // leaves the list empty, while in mode 2 the window is not a target at all.
  const Case cases[] = {
      {{(folder / "a.dng").string(), (folder / "b.jpg").string()}, 1, true, 2},
      {{(folder / "sub").string()}, 1, true, 0},                                 // a folder adds nothing
      {{(folder / "c.dng").string(), (folder / "d.dng").string()}, 1, true, 0},  // a FIFO, also through a link
      {{(folder / "missing.dng").string()}, 1, true, 0},
      {{(folder / "a.dng").string()}, 2, false, 0},  // refused while profiles are generated
  };
  for (const Case& c : cases) {
    pending.Clear();
    app->SetMode(c.mode);
    DroppedFiles files(c.paths);
    Tarvo::CDrop drop = files.Drop();
    // Finding the target is also what fills the pending list: the paths are counted right after
    // this call, before any drop hook has run.
    EXPECT_EQ(window.FindDropView(drop) == &window, c.target) << c.paths[0];
    std::vector<std::string> taken;
    pending.CopyTo(taken);
    EXPECT_EQ(taken.size(), c.taken) << c.paths[0];
    if (c.target) {
      // Starts from a copy so that the hook has something to withdraw: for the folder, with no
      // path taken, the effect must end as none.
      drop.SetEffect(Tarvo::kDropEffect_Copy);
      window.DropHook2(drop);
      EXPECT_EQ(drop.GetEffect() != Tarvo::kDropEffect_None, c.taken > 0) << c.paths[0];
    }
  }
  app->SetMode(kst::Application::kIdle);

  // A drop with no project open makes an untitled one, then adds the files.
  app->SetProject(nullptr);
  // Brings the title back to the bare program name, so the project name expected below can only
  // come from the project that the drop creates.
  window.UpdateTitle();
  DroppedFiles files({(folder / "a.dng").string()});
  Tarvo::CDrop drop = files.Drop();
  ASSERT_EQ(window.FindDropView(drop), &window);
  // This hook only starts the timer; the files are added later, outside the drop.
  window.DropHook5(drop);
  EXPECT_EQ(drop.GetEffect(), Tarvo::kDropEffect_None);  // nothing is reported back to the source
  EXPECT_TRUE(window.GetDropTimer().IsRunning());
  recorder.calls.clear();
  // Called directly instead of waiting for the timer. It stops the timer itself, so the same drop
  // is not added a second time.
  window.AddDroppedFiles();
  EXPECT_FALSE(window.GetDropTimer().IsRunning());
  ASSERT_NE(app->GetProject(), nullptr);
  EXPECT_EQ(Title(window), "Kelbo Kestrin - Untitled Project.lcpp");
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"refresh"});
}

TEST_F(BrowserWindowTest, TheCloseBoxQuitsUnlessTheUserCancels) {
  BrowserWindow& window = Open();
  Tarvo::CHeadlessDesktopHost host;
  Tarvo::SetDesktopHost(&host);
  // Always reports unsaved changes, so closing the window has to ask the user.
  struct Changed : kst::WorkSpace {
    bool IsModified() const override { return true; }
  };
  // A reference to the map's own pointer, so the assignment below replaces the work space inside
  // the project. It relies on a new project having at least one. The map holds raw pointers, hence
  // the delete by hand.
  auto& slot = app->GetProject()->WorkSpaces.begin()->second;
  delete slot;
  slot = new Changed;
  host.SetAnswer(IDCANCEL);
  const Tarvo::CCommandMessage close(nullptr, kst::CommandId("Tarvo/Window/CloseBox"));
  // The command counts as handled even when the user cancels; only the end request tells the two
  // outcomes apart.
  EXPECT_TRUE(window.HandleCommand(close));
  EXPECT_FALSE(app->endRequested);
  host.SetAnswer(IDNO);
  EXPECT_TRUE(window.HandleCommand(close));
  EXPECT_TRUE(app->endRequested);
  // One box for each close: a cancelled close does not keep the next one from asking again.
  EXPECT_EQ(host.GetBoxes().size(), 2u);
  // The host is a local of this test, so the global pointer must be cleared before it goes out of
  // scope.
  Tarvo::SetDesktopHost(nullptr);
}

TEST_F(BrowserWindowTest, FinishedTasksComeBackAtTheNextTickOfTheOneSecondTimer) {
  // The clock is fixed before Open because the timer starts while the window is built and has to
  // count from this time.
  KestrinHeadlessSetClock(1000000);
  BrowserWindow& window = Open();
  Tarvo::CTimer& timer = window.GetTaskTimer();
  ASSERT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.GetInterval().GetSeconds(), 1.0);
  recorder.calls.clear();
  // 999 ms is one short of the interval of 1.0 s, so nothing may happen yet; the further 1 ms
  // below makes it exactly due. No message loop runs here, so the timer is polled by hand.
  KestrinHeadlessAdvanceClock(999);
  timer.FireIfDue(Tarvo::CTimeStamp::Now());
  EXPECT_TRUE(recorder.calls.empty());
  KestrinHeadlessAdvanceClock(1);
  timer.FireIfDue(Tarvo::CTimeStamp::Now());
  // The order is part of the check: preview, thumbnails, then the generator.
  const std::vector<std::string> expected = {"hand back Project/Control/ImagePreview",
                                             "hand back Project/BrowserWindow/Thumbnail",
                                             "hand back Project/GenerateProfilePane"};
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_TRUE(timer.IsRunning());  // started again for the next second
  // The clock is shared by the whole process, so later tests need the real one back.
  KestrinHeadlessUseSystemClock();
}

TEST(BrowserWindowSize, DefaultSizeFollowsThePrimaryMonitor) {
  struct Case {
    std::int32_t w, h, expectedW, expectedH;
  };
  // The sizes fit four fifths of the monitor with a height of at least 850: 1920 x 1080 gives 1536
  // x 864. For 1280 x 1024 the height of 819 is raised to 850, and the width follows the monitor's
  // shape, 850 * 1280 / 1024 = 1062. For 1366 x 768 that width would be 1511, so it stops at the
  // monitor's 1366, while the height stays 850 although the monitor is lower.
  const Case cases[] = {{1920, 1080, 1536, 864},
                        {1280, 1024, 1062, 850},
                        {1366, 768, 1366, 850},
                        {2560, 1440, 2048, 1152},
                        {1024, 768, 1024, 850}};
  for (const Case& c : cases) {
    const Tarvo::CPointL size = kst::DefaultWindowSize(Tarvo::CRectL{0, 0, c.w, c.h});
    EXPECT_EQ(size.x, c.expectedW) << c.w << " x " << c.h;
    EXPECT_EQ(size.y, c.expectedH) << c.w << " x " << c.h;
  }
}

TEST_F(BrowserWindowTest, TheWindowTakesItsDefaultSizeFromTheHeadlessMonitor) {
  SetMonitor(1280, 1024);
  BrowserWindow& window = Open();
  EXPECT_EQ(window.GetPlacement().size.x, 1062);
  EXPECT_EQ(window.GetPlacement().size.y, 850);
  // The minimum is the layout's size; the maximum never below 1000 x 850.
  EXPECT_GT(window.GetMinSize().x, 0);
  EXPECT_GE(window.GetMaxSize().x, 1000);
  EXPECT_GE(window.GetMaxSize().y, 850);
}

TEST_F(BrowserWindowTest, AFreshLayoutGivesTheImageSetsTheirShareAndTheCentreKeepsItsMinimum) {
  BrowserWindow& window = Open();
  const Tarvo::CRectL left = Frame(window, "Project/BrowserWindow/LeftMainFrame");
  const Tarvo::CRectL sets = Frame(window, "Project/BrowserWindow/ImageSetPane");
  // Fixed amounts come off both heights first, 30 from the pane and 65 from the column, so the
  // plain heights would not give the expected share.
  const double share = double(sets.bottom - sets.top - 30) / double(left.bottom - left.top - 65);
  // Heights are whole pixels, so the share may be off by up to one and a half pixels of the
  // column's usable height.
  EXPECT_NEAR(share, 0.382, 1.5 / double(left.bottom - left.top - 65));
  // A zero stored size restores nothing but the layout.
  EXPECT_EQ(kst::WorkProjectManager::Get().MainWindowSize.x, 0);

  // Shrinking until the centre is narrower than 250 moves the left splitter.
  const Tarvo::CRectL center = Frame(window, "Project/BrowserWindow/CenterMainFrame");
  // Chosen so that the centre would end at 200 if it alone gave way: a centre 700 wide is shrunk
  // by 500. To keep its 250, the missing 50 must come from another column.
  const std::int32_t shrink = (center.right - center.left) - 200;
  // The rectangle holds changes to the four edges, not a new frame: only the right edge moves, and
  // a negative value narrows the window.
  window.ResizeFrameBy(Tarvo::CRectL{0, 0, -shrink, 0});
  const Tarvo::CRectL after = Frame(window, "Project/BrowserWindow/CenterMainFrame");
  EXPECT_EQ(after.right - after.left, 250);
  EXPECT_LT(Frame(window, "Project/BrowserWindow/LeftMainFrame").right, left.right);
}

// A native window opens at a small size of its own before its placement
// applies: passing through it leaves every column where it was.
TEST_F(BrowserWindowTest, ASmallPassingSizeLeavesTheColumnsWhereTheyWere) {
  BrowserWindow& window = Open();
  const char* const ids[] = {"Project/BrowserWindow/LeftMainFrame", "Project/BrowserWindow/CenterMainFrame",
                             "Project/BrowserWindow/ImageSetPane", "Project/BrowserWindow/CustomSetPane",
                             "Project/BrowserWindow/RightMainFrame"};
  std::vector<Tarvo::CRectL> before;
  for (const char* id : ids) before.push_back(Frame(window, id));
  const std::int32_t w = window.GetFrameWidth(), h = window.GetFrameHeight();
  // The three steps add up to zero: to 100 x 80, then 2 and 25 less to 98 x 55, then back to w x
  // h. Any column that was squeezed on the way and not restored shows up in the comparison.
  window.ResizeFrameBy(Tarvo::CRectL{0, 0, 100 - w, 80 - h});
  window.ResizeFrameBy(Tarvo::CRectL{0, 0, -2, -25});
  window.ResizeFrameBy(Tarvo::CRectL{0, 0, w - 98, h - 55});
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Frame(window, ids[i]), before[i]) << ids[i];
}

TEST_F(BrowserWindowTest, APlacementReturnsAtTheNextStartUnlessItLeftTheDesktop) {
  // Fetched and filled in before Open, since the window reads these values while it is built.
  kst::WorkProjectManager& prefs = kst::WorkProjectManager::Get();
  prefs.MainWindowSize = Tarvo::CPointL{1200, 800};
  prefs.MainWindowPosition = Tarvo::CPointL{40, 30};
  prefs.LeftFrameWidth = 320;
  prefs.ImageSetRatio = 0.5;
  prefs.RightSplitterSnapped = false;
  {
    // The block limits the window's reference to the first run; it is no longer valid once the
    // application is reset.
    BrowserWindow& window = Open();
    EXPECT_EQ(window.GetPlacement().size.x, 1200);
    EXPECT_EQ(window.GetPlacement().position.x, 40);
    EXPECT_EQ(Frame(window, "Project/BrowserWindow/LeftMainFrame").right -
                  Frame(window, "Project/BrowserWindow/LeftMainFrame").left,
              320);
    app.reset();  // the end of the run stores the geometry, and the preferences go
  }
  // Fetched anew because the object behind the earlier reference went with the first run.
  kst::WorkProjectManager& stored = kst::WorkProjectManager::Get();  // read back from disk
  EXPECT_EQ(stored.LeftFrameWidth, 320);
  // The ratio passes through whole pixel heights on its way out and back, so it returns only
  // approximately.
  EXPECT_NEAR(stored.ImageSetRatio, 0.5, 0.01);
  EXPECT_EQ(stored.MainWindowSize.x, 1200);

  // Stored for a monitor that is gone: the present geometry replaces it.
  kst::WorkProjectManager& prefs2 = stored;
  prefs2.MainWindowSize = Tarvo::CPointL{1200, 800};
  // On the monitor 1920 wide, a window of 1200 at 1500 would reach to 2700, past the right edge.
  prefs2.MainWindowPosition = Tarvo::CPointL{1500, 30};
  prefs2.LeftFrameWidth = 320;
  BrowserWindow& window = Open();
  EXPECT_NE(window.GetPlacement().position.x, 1500);
  EXPECT_NE(prefs2.MainWindowPosition.x, 1500);
  // The preferences are rewritten when the window opens, not only at the end of a run, so the
  // stored width must already match the frame on screen.
  EXPECT_EQ(prefs2.LeftFrameWidth, Frame(window, "Project/BrowserWindow/LeftMainFrame").right -
                                       Frame(window, "Project/BrowserWindow/LeftMainFrame").left);
}

// The settings pane's own layout fits inside the right column, which runs
// as high as the centre column beside it.
TEST_F(BrowserWindowTest, TheSettingsPaneFitsTheRightColumnAndTheColumnsShareTheirHeight) {
  BrowserWindow& window = Open();
  // Measured from the layout resource itself, so the size needed does not depend on what the
  // window gave the pane.
  const Tarvo::CPointL needed =
      Tarvo::MeasurePaneLayout(Tarvo::CLayoutSource::Resource(kst::SettingPane::kLayoutName), &window);
  // With a needed size of zero the comparisons below would pass without proving anything.
  ASSERT_GT(needed.x, 0);
  const Tarvo::CRectL column = Frame(window, "Project/BrowserWindow/RightMainFrame");
  const Tarvo::CRectL pane = Frame(window, "Project/BrowserWindow/SettingPane");
  EXPECT_GE(pane.right - pane.left, needed.x);
  EXPECT_GE(pane.bottom - pane.top, needed.y);
  EXPECT_GE(pane.left, 0);
  // The pane's edges count from the column's own corner, so they are held against the column's
  // width and height, not against its position.
  EXPECT_LE(pane.right, column.right - column.left);
  EXPECT_LE(pane.bottom, column.bottom - column.top);
  EXPECT_EQ(column.right, window.GetFrameWidth());
  const Tarvo::CRectL center = Frame(window, "Project/BrowserWindow/CenterMainFrame");
  EXPECT_EQ(column.top, center.top);
  EXPECT_EQ(column.bottom, center.bottom);
  // The top bar runs the window's width above them.
  const Tarvo::CRectL bar = Frame(window, "Project/GenerateProfilePane");
  EXPECT_EQ(bar.right - bar.left, window.GetFrameWidth());
}

}  // namespace

}  // namespace browser_window_test
