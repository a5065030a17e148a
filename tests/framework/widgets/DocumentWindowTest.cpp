// Document, toolbar and floating windows: the kinds they ask for, built by
// code or from a layout; a document window's close commands stop its
// document; Return in a toolbar takes the target out of it first.
#include <gtest/gtest.h>

#include <memory>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CDocumentWindow.h"
#include "framework/widgets/CFloater.h"
#include "framework/widgets/CToolbar.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMDI.h"
#include "framework/windows/CPane.h"
#include "platform/WinUser.h"

namespace Tarvo::test {
namespace {

constexpr std::uint32_t kFeatures = kWin_CanTarget | kWin_CanClose | kWin_CanMove | kWin_CanSize;

CWindowPlacement At(std::int32_t x, std::int32_t y) {
  return CWindowPlacement(kWinState_Normal, CRectL{x, y, x + 200, y + 120});
}

class Frame : public CMDIFrame {
 public:
  Frame() : CMDIFrame(nullptr, kFeatures, At(50, 50), CObjID("t/frame"), CObjID("t/mdi"), false) {}
  // The base handler runs first, and the pane is created only once the native frame exists. It
  // carries the same identifier that was given to the frame's constructor.
  void OnNativeCreated() override {
    CMDIFrame::OnNativeCreated();
    new CMDIPane(this, CRectL{0, 0, 600, 400}, 0, kBind_Sizeable, CObjID("t/mdi"));
  }
};

class DocumentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    InstallWidgets();
  }
  // Resets again after each test, so no headless state is carried into the next one.
  void TearDown() override { KestrinHeadlessReset(); }
  // Dispatches what is waiting (bounded, so a fault cannot hang a test).
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  }
  // As a fixture member the process outlives every window declared in a test body.
  CProcess process;
};

TEST_F(DocumentWindowTest, EachClassAsksForItsKind) {
  Frame frame;
  frame.BeginExecution();
  Pump();
  // The client window can be read only after the frame has started, because its pane is made in
  // OnNativeCreated.
  const HWND client = frame.GetMDIPane()->GetClientWindow();

  CDocumentWindow child(&frame, kFeatures, At(10, 10), CObjID("t/child"), false);
  CDocumentWindow alone(nullptr, kFeatures, At(20, 20), CObjID("t/alone"), false);
  CToolbar toolbar(nullptr, kFeatures, At(30, 30), CObjID("t/toolbar"), false);
  CFloater floater(nullptr, kFeatures, At(40, 40), CObjID("t/floater"), false);
  // The kinds are read after the start, so they are those of running windows; the parent checks
  // need native handles as well.
  for (CWindow* w : std::initializer_list<CWindow*>{&child, &alone, &toolbar, &floater}) w->BeginExecution();
  Pump();
  EXPECT_EQ(child.GetKind(), kWin_MDIDocument);
  EXPECT_EQ(GetParent(child.GetHandle()), client);
  EXPECT_EQ(alone.GetKind(), kWin_Document);
  // The same class without a supervisor is an ordinary document window with no parent, whereas the
  // child above sits inside the frame's client window.
  EXPECT_EQ(GetParent(alone.GetHandle()), nullptr);
  EXPECT_EQ(toolbar.GetKind(), kWin_Toolbar);
  EXPECT_EQ(floater.GetKind(), kWin_Palette);
  EXPECT_TRUE(floater.IsAuxiliary());
  for (CWindow* w : std::initializer_list<CWindow*>{&child, &alone, &toolbar, &floater}) w->EndExecution();

  // The layout classes make the same kinds.
  struct Case {
    const char* text;
    std::int32_t kind;
  };
  for (const Case& c : {Case{"CDocumentWindow(width: 80, height: 60) {}", kWin_Document},
                        Case{"CToolbar(width: 80, height: 60) {}", kWin_Toolbar},
                        Case{"CFloater(width: 80, height: 60) {}", kWin_Palette}}) {
    SCOPED_TRACE(c.text);
    CLayoutContext context;
    // The caller owns the window built from the layout. It is never started here: its kind is
    // already set when it is created.
    std::unique_ptr<CWindow> window(context.CreateWindow(CLayoutSource::Text(c.text), nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetKind(), c.kind);
  }
  CLayoutContext context;
  // The layout text is the same as in the first case; only the supervisor passed in differs, and
  // that alone turns the kind into an MDI document.
  std::unique_ptr<CWindow> inFrame(
      context.CreateWindow(CLayoutSource::Text("CDocumentWindow(width: 80, height: 60) {}"), &frame));
  ASSERT_NE(inFrame, nullptr);
  EXPECT_EQ(inFrame->GetKind(), kWin_MDIDocument);
  frame.EndExecution();
}

TEST_F(DocumentWindowTest, CloseStopsTheOwningDocument) {
  CDocument document(CObjID("t/document"), false);
  CDocumentWindow window(&document, kFeatures, At(10, 10), CObjID("t/window"), false);
  // A second window of the same document stays open, so the close command is seen to stop the
  // document although another window still uses it.
  CWindow other(CWindowDescription{&document, kWin_Document, kFeatures, At(30, 30), CObjID("t/other"), false});
  document.BeginExecution();
  window.BeginExecution();
  other.BeginExecution();
  Pump();

  EXPECT_TRUE(window.HandleMenu(CMenuMessage(&window, CObjID("tarvo/command/close"))));
  EXPECT_FALSE(window.HandleMenu(CMenuMessage(&window, CObjID("tarvo/command/open"))));
  for (const char* id : {"tarvo/command/close", "Tarvo/Window/CloseBox"}) {
    SCOPED_TRACE(id);
    // Clears the request left by the previous pass; otherwise the second identifier would pass on
    // the first one's result.
    document.SetEndRequested(false);
    EXPECT_TRUE(window.HandleCommand(CCommandMessage(&window, CObjID(id))));
    EXPECT_TRUE(document.IsEnding());
    // The command goes to the document and leaves the window itself running.
    EXPECT_FALSE(window.IsEnding());
  }
  // Cleared once more, so that the last check on the document can show that closing the loose
  // window did not reach it.
  document.SetEndRequested(false);

  // Without a document, the window stops itself.
  CDocumentWindow loose(nullptr, kFeatures, At(50, 50), CObjID("t/loose"), false);
  loose.BeginExecution();
  EXPECT_TRUE(loose.HandleCommand(CCommandMessage(&loose, CObjID("tarvo/command/close"))));
  EXPECT_TRUE(loose.IsEnding());
  EXPECT_FALSE(document.IsEnding());
  loose.EndExecution();
  other.EndExecution();
  window.EndExecution();
  document.EndExecution();
}

TEST_F(DocumentWindowTest, ReturnInAToolbarTakesTheTargetOutOfIt) {
  // A toolbar floats: it looks active with its active owner.
  CWindow owner(CWindowDescription{nullptr, kWin_Document, kFeatures, At(100, 100), CObjID("t/owner"), false});
  owner.BeginExecution();
  CToolbar toolbar(&owner, kFeatures, At(10, 10), CObjID("t/toolbar"), false);
  toolbar.BeginExecution();
  owner.Open();
  toolbar.Open();
  // The owner is selected last, after both windows are open, so it is the active one and the
  // toolbar counts as active through it.
  owner.Select();
  Pump();
  ASSERT_TRUE(toolbar.IsViewActive());
  // Neither window takes the target of its own accord headless; made
  // available, the toolbar stands for the editing field it would hold.
  owner.CMessenger::SetEnabled(true);
  // The qualified call runs CMessenger's own SetEnabled, not one that a derived class defines.
  toolbar.CMessenger::SetEnabled(true);
  ASSERT_TRUE(toolbar.BecomeTarget(true));

  // Another key leaves the target where it is.
  toolbar.HandleKey(CKeyboardMessage(MSG{toolbar.GetHandle(), WM_CHAR, 'a', 0, 0, {}}));
  EXPECT_TRUE(toolbar.IsTarget());

  // Return arrives both as a key press and as character 13, and each form alone must move the
  // target out.
  for (const MSG& m :
       {MSG{toolbar.GetHandle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}}, MSG{toolbar.GetHandle(), WM_CHAR, 13, 0, 0, {}}}) {
    // The pass before left the target with the owner, so the toolbar takes it again before the
    // next form is tried.
    ASSERT_TRUE(toolbar.BecomeTarget(true));
    toolbar.HandleKey(CKeyboardMessage(m));
    EXPECT_FALSE(toolbar.IsTarget());
    // Checks the whole chain, not just the toolbar: the target must not have moved to something
    // inside it, but to the owner.
    EXPECT_FALSE(toolbar.IsInTargetChain());
    EXPECT_TRUE(owner.IsTarget());
  }
  toolbar.EndExecution();
  owner.EndExecution();
}

}  // namespace
}  // namespace Tarvo::test
