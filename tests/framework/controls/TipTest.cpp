// Tips in a headless window: the tool each tip registers with its tooltip
// window, the quick switch between tips, dismissing on keys and buttons,
// and texts asked of the view; help texts handed to the window's help
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTip.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindowDesktopHost.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace tip_test {
namespace {

void Pump() {
  MSG msg{};
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The tooltip messages a tip window receives, by subclassing it.
std::vector<UINT> g_tipMessages;
WNDPROC g_tipProc = nullptr;
LRESULT RecordingTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) g_tipMessages.push_back(message);
  return CallWindowProcW(g_tipProc, window, message, wParam, lParam);
}
void Record(HWND tip) {
  g_tipProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingTipProc)));
}

class TipWindow : public CWindow {
 public:
  TipWindow() : CWindow(Describe()) {}

 private:
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 500, 400});
    return d;
  }
};

// A list-like pane that gives each tip its text when asked.
class RowsPane : public CPane {
 public:
  using CPane::CPane;
  void TipHook(CTip*, CString& text) override { text = CString("Row 3"); }
};

TTTOOLINFOW FirstTool(HWND tip) {
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  EXPECT_TRUE(SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)));
  return info;
}

class TipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    SetDesktopHost(&GetPlatformDesktopHost());
    g_tipMessages.clear();
    window_ = std::make_unique<TipWindow>();
    window_->BeginExecution();
    Pump();
  }
  void TearDown() override {
    CTip::HideTip();
    window_->EndExecution();
    window_.reset();
    Pump();
    SetDesktopHost(nullptr);
    KestrinHeadlessReset();
  }
  // What the pump hands the tips for a message to the window.
  void Filter(UINT message, int x = 0, int y = 0) {
    MSG msg{};
    msg.hwnd = window_->GetHandle();
    msg.message = message;
    msg.lParam = MAKELPARAM(x, y);
    CTip::FilterMessage(msg);
  }
  void Advance(ULONGLONG ms) {
    KestrinHeadlessAdvanceClock(ms);
    Pump();
  }
  CPane* Pane(const CRectL& frame) { return new CPane(window_.get(), frame, 0, 0, CObjID()); }

  std::unique_ptr<TipWindow> window_;
};

TEST_F(TipTest, ShowingRegistersOneToolForTheView) {
  CPane* pane = Pane(CRectL{20, 30, 120, 80});
  auto* button =
      new CPushButton(window_.get(), CRectL{200, 10, 280, 34}, 0, 0, CObjID("t/ok"), nullptr, "Go", false, false);
  ASSERT_NE(button->GetControlHandle(), nullptr);
  const HWND owner = window_->GetHandle();
  struct Case {
    CView* view;
    const char* text;
    CRectL rect;
    std::int32_t kind;
    UINT flags;
    UINT_PTR id;
    RECT area;
  };
  const Case cases[] = {
      {pane, "Select zoom level", {}, 1, TTF_TRANSPARENT, 1, {20, 30, 120, 80}},
      {pane, "", {}, 2, TTF_TRANSPARENT, 2, {20, 30, 120, 80}},
      {pane, "Part", {5, 5, 25, 15}, 1, TTF_TRANSPARENT, 1, {25, 35, 45, 45}},
      {button,
       "Press",
       {},
       1,
       TTF_IDISHWND | TTF_TRANSPARENT,
       reinterpret_cast<UINT_PTR>(button->GetControlHandle()),
       {200, 10, 280, 34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTip tip(c.view, CString(c.text), c.rect, c.kind);
    CTip::SetCurrent(&tip);
    const HWND tipWindow = tip.GetTipWindow();
    ASSERT_NE(tipWindow, nullptr);
    EXPECT_EQ(SendMessageW(tipWindow, TTM_GETMAXTIPWIDTH, 0, 0), 300);
    EXPECT_EQ(SendMessageW(tipWindow, TTM_GETTOOLCOUNT, 0, 0), 1);
    char16_t buffer[80] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszText = buffer;
    ASSERT_TRUE(SendMessageW(tipWindow, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.hwnd, owner);
    EXPECT_EQ(info.uFlags, c.flags);
    EXPECT_EQ(info.uId, c.id);
    if (!(c.flags & TTF_IDISHWND)) {
      EXPECT_EQ(info.rect.left, c.area.left);
      EXPECT_EQ(info.rect.top, c.area.top);
      EXPECT_EQ(info.rect.right, c.area.right);
      EXPECT_EQ(info.rect.bottom, c.area.bottom);
    }
    if (*c.text)
      EXPECT_EQ(std::u16string(info.lpszText), CString(c.text).ToU16String());
    else
      EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKW);
    // Switching tips destroys the old tooltip window.
    CTip::HideTip();
    EXPECT_FALSE(IsWindow(tipWindow));
    EXPECT_EQ(tip.GetTipWindow(), nullptr);
  }
}

TEST_F(TipTest, SwitchingWithinASecondOfAShownTipSkipsTheDelay) {
  CPane* left = Pane(CRectL{0, 0, 100, 100});
  CPane* right = Pane(CRectL{100, 0, 200, 100});
  CTip a(left, CString("Left"), 1);
  CTip b(right, CString("Right"), 1);
  struct Case {
    bool shown;  // the first tip was showing when left
    ULONGLONG wait;
    LRESULT initial;
  };
  const Case cases[] = {{true, 0, 0}, {true, 1000, 0}, {true, 1100, 500}, {false, 0, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    CTip::SetCurrent(&a);
    EXPECT_EQ(SendMessageW(a.GetTipWindow(), TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    if (c.shown) {
      Filter(WM_MOUSEMOVE, 50, 50);
      Advance(600);
      ASSERT_TRUE(a.IsShown());
    }
    CTip::HideTip();
    Advance(c.wait);
    CTip::SetCurrent(&b);
    ASSERT_NE(b.GetTipWindow(), nullptr);
    EXPECT_EQ(SendMessageW(b.GetTipWindow(), TTM_GETDELAYTIME, TTDT_INITIAL, 0), c.initial);
    CTip::HideTip();
    Advance(5000);  // the next case starts with no recent tip
  }
  // A quick tip shows on the first relayed move.
  CTip::SetCurrent(&a);
  Filter(WM_MOUSEMOVE, 50, 50);
  Advance(600);
  CTip::SetCurrent(&b);
  EXPECT_FALSE(b.IsShown());
  Filter(WM_MOUSEMOVE, 150, 50);
  EXPECT_TRUE(b.IsShown());
  EXPECT_EQ(a.GetTipWindow(), nullptr);
}

TEST_F(TipTest, KeysButtonsAndWheelsPopTheTipOthersDoNot) {
  CPane* pane = Pane(CRectL{0, 0, 100, 100});
  CTip tip(pane, CString("Zoom"), 1);
  struct Case {
    UINT message;
    bool dismisses;
  };
  const Case cases[] = {{WM_KEYDOWN, true},      {WM_SYSKEYDOWN, true}, {WM_CHAR, true},
                        {WM_LBUTTONDOWN, true},  {WM_RBUTTONUP, true},  {WM_MOUSEWHEEL, true},
                        {WM_MOUSEHWHEEL, false}, {WM_PAINT, false},     {WM_TIMER, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CTip::SetCurrent(&tip);
    Filter(WM_MOUSEMOVE, 50, 50);
    Advance(600);
    ASSERT_TRUE(tip.IsShown());
    g_tipMessages.clear();
    Record(tip.GetTipWindow());
    Filter(c.message);
    EXPECT_EQ(tip.IsShown(), !c.dismisses);
    EXPECT_EQ(std::count(g_tipMessages.begin(), g_tipMessages.end(), TTM_POP), c.dismisses ? 1 : 0);
    // A shown tip is hidden but stays current; the next key forgets it.
    EXPECT_EQ(CTip::GetCurrent(), &tip);
    if (c.dismisses) {
      Filter(c.message);
      EXPECT_EQ(CTip::GetCurrent(), nullptr);
    }
    CTip::HideTip();
  }
}

TEST_F(TipTest, ATipWithoutTextAsksItsViewWhenItShows) {
  auto* rows = new RowsPane(window_.get(), CRectL{10, 10, 210, 110}, 0, 0, CObjID());
  CTip tip(rows, CString(), 1);
  CTip::SetCurrent(&tip);
  ASSERT_NE(tip.GetTipWindow(), nullptr);
  EXPECT_EQ(FirstTool(tip.GetTipWindow()).lpszText, LPSTR_TEXTCALLBACKW);
  Filter(WM_MOUSEMOVE, 50, 50);
  Advance(600);
  ASSERT_TRUE(tip.IsShown());
  char16_t shown[64] = {};
  GetWindowTextW(tip.GetTipWindow(), shown, 64);
  EXPECT_EQ(std::u16string(shown), u"Row 3");
  // The answer was kept, so the control holds the text now.
  EXPECT_NE(FirstTool(tip.GetTipWindow()).lpszText, LPSTR_TEXTCALLBACKW);
}

TEST_F(TipTest, DeletedViewlessOrUnshownTipsLeaveNothingBehind) {
  CPane* pane = Pane(CRectL{0, 0, 100, 100});
  auto* tip = new CTip(pane, CString("Zoom"), 1);
  CTip::SetCurrent(tip);
  CTip::SetCurrentHelp(tip);
  const HWND tipWindow = tip->GetTipWindow();
  ASSERT_NE(tipWindow, nullptr);
  delete tip;
  EXPECT_EQ(CTip::GetCurrent(), nullptr);
  EXPECT_EQ(CTip::GetCurrentHelp(), nullptr);
  EXPECT_FALSE(IsWindow(tipWindow));

  // No view, an empty area, or a view in a window not yet shown: no
  // tooltip window, though the tip is current.
  CTip bare;
  EXPECT_EQ(bare.GetKind(), 1);
  CPane* empty = Pane(CRectL{0, 0, 0, 0});
  TipWindow unshown;
  CPane* inUnshown = new CPane(&unshown, CRectL{0, 0, 50, 50}, 0, 0, CObjID());
  CTip emptyArea(empty, CString("x"), 1);
  CTip notShown(inUnshown, CString("x"), 1);
  for (CTip* t : {&bare, &emptyArea, &notShown}) {
    CTip::SetCurrent(t);
    EXPECT_EQ(CTip::GetCurrent(), t);
    EXPECT_EQ(t->GetTipWindow(), nullptr);
    Filter(WM_MOUSEMOVE, 5, 5);  // nothing to relay to
  }
  CTip::HideTip();
}

}  // namespace
}  // namespace tip_test
}  // namespace Tarvo

namespace Tarvo {
namespace tip_test {
namespace {

// A window whose help display keeps what it is handed.
class HelpWindow : public TipWindow {
 public:
  void ShowTipText(const CString& text) override { shown.push_back(text.ToUTF8String()); }
  std::vector<std::string> shown;
};

// A pane that supplies its help text when its help record has none.
class HelpfulPane : public CPane {
 public:
  using CPane::CPane;
  void HelpHook(CTip*, CString& text) override { text = CString("Drag to pan"); }
};

TEST(TipHelp, HelpTextsGoToTheHelpDisplayOfTheViewsWindow) {
  KestrinHeadlessReset();
  SetDesktopHost(&GetWindowDesktopHost());
  {
    CProcess process;
    HelpWindow window;
    window.BeginExecution();
    auto* plain = new CPane(&window, CRectL{10, 10, 60, 40}, 0, 0, CObjID());
    CTip* help = plain->AddTip(CString("$$$/Test/Help=Focal length in millimetres"), kTip_GeneralHelp);
    auto* asks = new HelpfulPane(&window, CRectL{70, 10, 120, 40}, 0, 0, CObjID());
    CTip* empty = asks->AddTip(CString(), kTip_GeneralHelp);
    CPane loose(nullptr, CRectL{0, 0, 10, 10}, 0, 0, CObjID());
    CTip* nowhere = loose.AddTip(CString("Nowhere"), kTip_GeneralHelp);

    // The plain help shows for a disabled view too.
    plain->Disable();
    CInputState over;
    over.position = CPointL{20, 20};
    plain->UpdateHelp(over);
    EXPECT_EQ(CTip::GetCurrentHelp(), help);
    CTip::SetCurrentHelp(help);  // already current: not shown again
    CTip::SetCurrentHelp(empty);
    CTip::SetCurrentHelp(nowhere);  // in no window: shown nowhere
    CTip::ClearHelp();              // an empty text for nobody
    EXPECT_EQ(CTip::GetCurrentHelp(), nullptr);
    EXPECT_EQ(window.shown, (std::vector<std::string>{"Focal length in millimetres", "Drag to pan"}));
    window.EndExecution();
  }
  SetDesktopHost(nullptr);
  KestrinHeadlessReset();
}

}  // namespace
}  // namespace tip_test
}  // namespace Tarvo
