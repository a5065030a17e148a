// Popups: the open list, dismissal by presses (outside, inside, on an
// older popup, on the anchor, on a window that is not the framework's),
// Return and Escape, the application's deactivation, the closing notice to
// the anchor, placement at a fraction of the popup and press timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CInputEvents.h"
#include "platform/WinUser.h"

namespace Tarvo::test {
namespace {

std::int32_t Round(double v) { return static_cast<std::int32_t>(v + 0.5); }

// A pane that popups open for; it notes how many were open when told one closed.
class AnchorPane : public CPane {
 public:
  AnchorPane(CView* super, const CRectL& frame) : CPane(super, frame, 0, 0, CObjID()) {}
  bool HandleCommand(const CCommandMessage& message) override {
    if (message.GetID() != CObjID("Tarvo/Message/PopupClosed")) return false;
    openWhenClosed.push_back(CPopup::CountOpen());
    return true;
  }
  std::vector<std::int32_t> openWhenClosed;
};

class TestPopup : public CPopup {
 public:
  explicit TestPopup(CView* anchor) : CPopup(anchor, kWin_CanTarget, CWindowPlacement(), CObjID()) {}
  CPointL GetPopupSize() const override { return CPointL{80, 60}; }
};

class PopupsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    window = new TestWindow(0, 0, 600, 400, 0xE0E0E0, kWin_CanTarget);
    anchor = new AnchorPane(window, CRectL{10, 10, 110, 40});
    window->BeginExecution();
    first = new TestPopup(anchor);
    second = new TestPopup(anchor);
    Pump();
  }
  void TearDown() override {
    delete second;
    delete first;
    delete window;
    HeadlessTest::TearDown();
  }
  void Pump() {
    for (int i = 0; i < 1000 && process.HasPendingWork(); ++i) process.Pump(CProcess::kNeverBlock);
  }
  void Click(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }
  void OpenBoth() {
    first->OpenAt(CPointL{200, 100}, 0, 0, Round);   // 200..280 x 100..160
    second->OpenAt(CPointL{400, 100}, 0, 0, Round);  // 400..480 x 100..160
    Pump();
    ASSERT_EQ(CPopup::CountOpen(), 2);
  }

  CProcess process;
  TestWindow* window = nullptr;
  AnchorPane* anchor = nullptr;
  TestPopup* first = nullptr;
  TestPopup* second = nullptr;
};

TEST_F(PopupsTest, PressesCloseWhatTheyConcern) {
  struct Case {
    const char* name;
    int x, y;
    bool firstOpen, secondOpen;
  };
  const Case cases[] = {
      {"a press outside every popup closes them all", 300, 300, false, false},
      {"a press on the anchor closes nothing", 50, 20, true, true},
      {"a press inside the topmost popup closes nothing", 440, 130, true, true},
      {"a press inside an older popup closes only the newer", 240, 130, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBoth();
    Click(c.x, c.y);
    EXPECT_EQ(first->IsOpen(), c.firstOpen);
    EXPECT_EQ(second->IsOpen(), c.secondOpen);
    EXPECT_EQ(first->IsRunning(), c.firstOpen);
    CPopup::CloseAll(false);
  }
}

TEST_F(PopupsTest, APressOnAnotherProgramsWindowClosesEveryPopup) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PopupsTestForeign";
  RegisterClassW(&wc);
  HWND foreign = CreateWindowExW(0, u"PopupsTestForeign", u"", WS_POPUP | WS_VISIBLE, 700, 500, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
  OpenBoth();
  Click(720, 520);
  EXPECT_FALSE(CPopup::AnyOpen());
  DestroyWindow(foreign);
}

TEST_F(PopupsTest, ReturnEscapeAndDeactivationEndPopups) {
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    OpenBoth();
    SetFocus(second->GetHandle());
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    Pump();
    // The run ends at the owner's next check; the owner stays open.
    bool end = false;
    EXPECT_TRUE(window->ContinueRunning(end));
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(window->IsRunning());
    CPopup::CloseAll(false);
  }
  OpenBoth();
  SendMessageW(window->GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(CPopup::AnyOpen());
  SendMessageW(window->GetHandle(), WM_ACTIVATEAPP, TRUE, 0);
  // A cancel-mode message hides every popup and asks it to end.
  OpenBoth();
  SendMessageW(window->GetHandle(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(first->IsVisible());
  bool end = false;
  window->ContinueRunning(end);
  EXPECT_FALSE(CPopup::AnyOpen());
}

TEST_F(PopupsTest, TheListAndTheClosingNotice) {
  OpenBoth();
  EXPECT_EQ(CPopup::GetTopmost(), second);
  EXPECT_TRUE(CPopup::IsAnchor(anchor));
  EXPECT_FALSE(CPopup::IsAnchor(window));
  EXPECT_EQ(CPopup::FromPoint(CPointL{240, 130}), first);
  EXPECT_EQ(CPopup::FromPoint(CPointL{300, 300}), nullptr);
  // Opening an open popup changes nothing.
  first->OpenAt(CPointL{0, 0}, 0, 0, Round);
  CRectL content;
  first->GetContentRect(content);
  EXPECT_EQ(content, (CRectL{200, 100, 280, 160}));
  // The anchor hears of each closing after the popup left the list.
  EXPECT_EQ(first->GetSuper(), static_cast<CMessenger*>(anchor));
  EXPECT_TRUE(CPopup::CloseFrom(first, true));
  EXPECT_EQ(anchor->openWhenClosed, (std::vector<std::int32_t>{1, 0}));
  EXPECT_FALSE(CPopup::CloseAll(true));
  // A centred popup: the origin at the middle; kept inside the screen.
  first->OpenAt(CPointL{300, 200}, 0.5, 0.5, Round);
  first->GetContentRect(content);
  EXPECT_EQ(content, (CRectL{260, 170, 340, 230}));
  CPopup::CloseAll(false);
  first->OpenAt(CPointL{1910, 1075}, 0, 0, Round);
  first->GetContentRect(content);
  EXPECT_LE(content.right, 1920);
  EXPECT_LE(content.bottom, 1080);
  EXPECT_EQ(content.right - content.left, 80);
  CPopup::CloseAll(false);
  // Hidden popups close with CloseHidden, shown ones stay.
  OpenBoth();
  CPopup::HideAll();
  second->Show();
  EXPECT_TRUE(CPopup::CloseHidden(false));
  EXPECT_FALSE(first->IsOpen());
  EXPECT_TRUE(second->IsOpen());
  CPopup::CloseAll(false);
}

TEST_F(PopupsTest, APressHeldLongerThanADoubleClickClosesThePopup) {
  KestrinHeadlessSetClock(10000);
  struct Case {
    ULONGLONG held;
    bool expected;
  };
  const ULONGLONG doubleClick = GetDoubleClickTime();
  for (const Case& c : {Case{doubleClick + 100, true}, Case{doubleClick / 2, false}}) {
    const CInputSample press(CPointL{5, 5}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
    KestrinHeadlessAdvanceClock(c.held);
    EXPECT_EQ(first->OpenAndTrack(press, CPointL{200, 100}, 0, 0, Round), c.expected);
    CPopup::CloseAll(false);
  }
}

}  // namespace
}  // namespace Tarvo::test
