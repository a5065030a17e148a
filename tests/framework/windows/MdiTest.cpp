// MDI in a minimal client: documents are made in the frame's client
// window, activated (the newest first, then on request or when brought to
// the front), closed (the next one takes over), Ctrl+F4 reaches a
// document's close box, and closing the frame asks the application to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CMDI.h"
#include "platform/WinUser.h"

namespace Tarvo::test {
namespace {

class TestFrame : public CMDIFrame {
 public:
  TestFrame()
      : CMDIFrame(nullptr, kWin_CanTarget | kWin_CanClose | kWin_CanMove | kWin_CanSize,
                  CWindowPlacement(kWinState_Normal, CRectL{100, 100, 700, 500}), CObjID("t/frame"), CObjID("t/mdi"),
                  false) {}
  void OnNativeCreated() override {
    CMDIFrame::OnNativeCreated();
    new CMDIPane(this, CRectL{0, 0, 600, 400}, 0, kBind_Sizeable, CObjID("t/mdi"));
  }
};

class TestDocument : public CWindow {
 public:
  TestDocument(CMessenger* frame, int offset) : CWindow(Describe(frame, offset)) {}
  bool HandleCommand(const CCommandMessage& message) override {
    commands.push_back(message.GetID().GetName().ToUTF8String());
    return true;  // kept open: the test closes documents itself
  }
  std::vector<std::string> commands;

 private:
  static CWindowDescription Describe(CMessenger* frame, int offset) {
    CWindowDescription d;
    d.super = frame;
    d.kind = kWin_MDIDocument;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove | kWin_CanSize;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{offset, offset, offset + 200, offset + 150});
    return d;
  }
};

HWND Active(HWND client) { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); }

class MdiTest : public HeadlessTest {
 protected:
  CProcess process;
};

TEST_F(MdiTest, DocumentsAreMadeActivatedAndClosedInTheClient) {
  TestFrame frame;
  frame.BeginExecution();
  HeadlessTest::Pump();
  CMDIPane* pane = frame.GetMDIPane();
  ASSERT_NE(pane, nullptr);
  const HWND client = pane->GetClientWindow();
  ASSERT_TRUE(CMDIPane::IsMDIClient(client));
  EXPECT_EQ(CMDIPane::FromClient(client), pane);
  EXPECT_EQ(pane->GetContainerHandle(), client);
  EXPECT_EQ(CMDIFrame::FromMessenger(&frame), &frame);

  TestDocument first(&frame, 10), second(&frame, 40);
  first.BeginExecution();
  second.BeginExecution();
  HeadlessTest::Pump();
  ASSERT_NE(first.GetHandle(), nullptr);
  EXPECT_EQ(GetParent(first.GetHandle()), client);
  EXPECT_EQ(GetParent(second.GetHandle()), client);
  EXPECT_EQ(first.GetParentHandle(), client);

  struct Step {
    const char* name;
    HWND (*act)(TestDocument&, TestDocument&, HWND);
    int active;  // 1 first, 2 second, 0 none
  };
  const Step steps[] = {
      {"the newest document is active", [](TestDocument&, TestDocument&, HWND) -> HWND { return nullptr; }, 2},
      {"the client activates on request",
       [](TestDocument& a, TestDocument&, HWND c) -> HWND {
         SendMessageW(c, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a.GetHandle()), 0);
         return nullptr;
       },
       1},
      {"Ctrl+F6 moves to the next document",
       [](TestDocument&, TestDocument&, HWND c) -> HWND {
         SendMessageW(c, WM_MDINEXT, 0, 0);
         return nullptr;
       },
       2},
      {"a click on a document activates it",
       [](TestDocument& a, TestDocument&, HWND) -> HWND {
         SendMessageW(a.GetHandle(), WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
         return nullptr;
       },
       1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(first, second, client);
    HeadlessTest::Pump();
    HWND expected = s.active == 1 ? first.GetHandle() : s.active == 2 ? second.GetHandle() : nullptr;
    EXPECT_EQ(Active(client), expected);
    EXPECT_EQ(first.IsViewActive(), s.active == 1);
    EXPECT_EQ(second.IsViewActive(), s.active == 2);
  }

  // Brought to the front, a document is activated in its client.
  for (TestDocument* document : {&second, &first}) {
    document->BringToFront();
    HeadlessTest::Pump();
    EXPECT_EQ(Active(client), document->GetHandle());
  }

  // Ctrl+F4 in the active document presses its close box.
  SetFocus(first.GetHandle());
  KestrinHeadlessKey(VK_CONTROL, TRUE);
  KestrinHeadlessKey(VK_F4, TRUE);
  KestrinHeadlessKey(VK_F4, FALSE);
  KestrinHeadlessKey(VK_CONTROL, FALSE);
  HeadlessTest::Pump();
  EXPECT_EQ(first.commands, std::vector<std::string>{"Tarvo/Window/CloseBox"});

  // Closing the active document hands activation to the other; closing the
  // last leaves none.
  first.EndExecution();
  HeadlessTest::Pump();
  EXPECT_EQ(first.GetHandle(), nullptr);
  EXPECT_EQ(Active(client), second.GetHandle());
  EXPECT_TRUE(second.IsViewActive());
  second.EndExecution();
  EXPECT_EQ(Active(client), nullptr);

  // Closing the frame ends the application.
  EXPECT_TRUE(frame.DispatchCommand(CCommandMessage(nullptr, CObjID("Tarvo/Window/CloseBox"))));
  EXPECT_TRUE(process.IsEnding() || (process.GetExecutableFlags() & CExecutable::kEndRequested));
  frame.EndExecution();
  EXPECT_FALSE(IsWindow(client));
}

TEST_F(MdiTest, ADocumentWithoutAFrameOrAPaneWithoutAWindow) {
  TestWindow plain(0, 0, 100, 100);
  plain.BeginExecution();
  TestDocument orphan(&plain, 0);
  try {
    orphan.BeginExecution();
    ADD_FAILURE() << "a document outside an MDI frame was made";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), ERROR_INVALID_WINDOW_HANDLE);
  }
  EXPECT_EQ(orphan.GetHandle(), nullptr);

  // A pane outside a window makes no client and answers its super's handle.
  CContext loose(nullptr, CRectL{0, 0, 50, 50}, 0, CObjID());
  auto* pane = new CMDIPane(&loose, CRectL{0, 0, 50, 50}, 0, 0, CObjID());
  EXPECT_EQ(pane->GetClientWindow(), nullptr);
  EXPECT_EQ(pane->GetContainerHandle(), loose.GetContainerHandle());
}

}  // namespace
}  // namespace Tarvo::test
