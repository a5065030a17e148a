// The tooltip control: its tool records, its delays under the settable
// clock, callback texts, popping, and where the tip lands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/WinCommDlg.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace win_user_tooltip_test {

namespace {

// Plays the owner of a tooltip control and checks what the tip does in reply. Each test registers
// tools with the tip, relays hand-built mouse messages to it and steps a settable clock, so that
// delays run without real waiting. When a tool's text is a callback, the tip sends a notification
// to the owner's window procedure, which answers from the globals below and counts the request.
// The fixture puts those globals back before each test, since the procedure has no other link to
// the test. A delay takes effect only once the clock has moved and the queue has been pumped, in
// that order.
int g_requests = 0;
bool g_destroyTip = false;  // the owner destroys the tip when asked
// Added to the flags of each answer. With TTF_DI_SETITEM the tip stores the text in the tool and
// stops asking for it.
UINT g_answerFlags = 0;
// The answer hands out a pointer into this string, so it has to outlive the notification. Tests
// change it only between requests.
std::u16string g_answer;

// Counts a request before answering it, so g_requests tells whether a showing asked for its text
// or used a stored one.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TTN_GETDISPINFOW) {
      ++g_requests;
      auto* request = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      request->lpszText = g_answer.data();
      request->uFlags |= g_answerFlags;
      // Comes after the answer is filled in: the tip gets a complete reply, but its window is gone
      // when the notification returns.
      if (g_destroyTip) DestroyWindow(header->hwndFrom);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Holds up to 255 characters; the buffer starts zeroed, so a failed call gives an empty string.
std::u16string TextOf(HWND window) {
  char16_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

class WinUserTooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    g_requests = 0;
    g_answerFlags = 0;
    g_destroyTip = false;
    g_answer = u"Asked for";
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"KestrinTooltipTestOwner";
    RegisterClassW(&wc);  // stays registered across tests
    owner_ = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    SetActiveWindow(owner_);
    SetFocus(owner_);
    // Lies at x 200 to 250, clear of the rectangle tools ending at x 110, so a point belongs to
    // one tool at most.
    child_ =
        CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 200, 10, 50, 20, owner_, nullptr, nullptr, nullptr);
    // Created without an owner window, so destroying owner_ does not take it along and TearDown
    // destroys it by itself.
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    Pump();
  }
  void TearDown() override {
    // The callback test ends with the tip already destroyed, hence the check.
    if (IsWindow(tip_)) DestroyWindow(tip_);
    if (IsWindow(owner_)) DestroyWindow(owner_);
    Pump();
    KestrinHeadlessReset();
  }

  // A tool is known by owner_ together with id. With TTF_IDISHWND the id is a window handle, and
  // that window is the tool's area instead of rect.
  BOOL Add(UINT flags, UINT_PTR id, RECT rect, LPWSTR text) {
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = flags;
    info.hwnd = owner_;
    info.uId = id;
    info.rect = rect;
    info.lpszText = text;
    return static_cast<BOOL>(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Sends the move straight to the tip, with x and y in the client area of window. Neither the
  // cursor nor msg.pt is set, so the position travels in hwnd and lParam alone.
  void MoveOver(HWND window, int x, int y) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(x, y);
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  void Relay(UINT message) {
    MSG msg{};
    msg.hwnd = owner_;
    msg.message = message;
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  // The clock moves first, so the pump finds the timers that are now due. Advance(0) runs those
  // already due without letting time pass.
  void Advance(ULONGLONG ms) {
    KestrinHeadlessAdvanceClock(ms);
    Pump();
  }
  bool Shown() const { return IsWindowVisible(tip_) != FALSE; }

  HWND owner_ = nullptr;
  HWND child_ = nullptr;
  HWND tip_ = nullptr;
};

TEST_F(WinUserTooltipTest, ToolRecordsReadBackAndForeignSizesAreRefused) {
  std::u16string text = u"Select zoom level";
  struct Case {
    UINT flags;
    UINT_PTR id;
    RECT rect;
    LPWSTR text;
  };
  const Case cases[] = {
      {TTF_TRANSPARENT, 1, {10, 20, 110, 60}, LPSTR_TEXTCALLBACKW},
      {TTF_TRANSPARENT, 2, {0, 0, 50, 50}, text.data()},
      {TTF_IDISHWND | TTF_TRANSPARENT, reinterpret_cast<UINT_PTR>(child_), {0, 0, 0, 0}, LPSTR_TEXTCALLBACKW},
  };
  for (const Case& c : cases) EXPECT_TRUE(Add(c.flags, c.id, c.rect, c.text));
  ASSERT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 3);
  // Tools are enumerated by index in the order they were added, which lets cases[i] be compared
  // with tool i.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    char16_t buffer[80] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszText = buffer;
    ASSERT_TRUE(SendMessageW(tip_, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.uFlags, cases[i].flags);
    EXPECT_EQ(info.hwnd, owner_);
    EXPECT_EQ(info.uId, cases[i].id);
    EXPECT_EQ(info.rect.left, cases[i].rect.left);
    EXPECT_EQ(info.rect.top, cases[i].rect.top);
    EXPECT_EQ(info.rect.right, cases[i].rect.right);
    EXPECT_EQ(info.rect.bottom, cases[i].rect.bottom);
    // LPSTR_TEXTCALLBACKW is a marker value and not a readable string, so it is compared as a
    // pointer. Other texts are read as strings.
    if (cases[i].text == LPSTR_TEXTCALLBACKW)
      EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKW);
    else
      EXPECT_EQ(std::u16string(info.lpszText), text);
  }
  // A record laid out for 32-bit pointers (44 bytes) is refused, not misread.
  TTTOOLINFOW narrow{};
  narrow.cbSize = 44;
  narrow.hwnd = owner_;
  narrow.uId = 9;
  EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&narrow)));
  EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, 0));
  EXPECT_FALSE(SendMessageW(tip_, TTM_ENUMTOOLSW, 3, reinterpret_cast<LPARAM>(&narrow)));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 3);
  // Adding the same window and id again replaces the tool.
  EXPECT_TRUE(Add(TTF_TRANSPARENT, 1, {0, 0, 5, 5}, text.data()));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 3);
  // Size, window and id are enough to find a tool for deletion or lookup; the other fields stay
  // zero.
  TTTOOLINFOW gone{};
  gone.cbSize = sizeof(gone);
  gone.hwnd = owner_;
  gone.uId = 2;
  SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&gone));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_FALSE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&gone)));
}

TEST_F(WinUserTooltipTest, ShowsAfterTheInitialDelayAndPopsOnButtonsKeysOfOwnerAndTimeout) {
  std::u16string text = u"Zoom";
  ASSERT_TRUE(Add(TTF_TRANSPARENT, 1, {10, 10, 110, 60}, text.data()));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  MoveOver(owner_, 20, 20);
  // 400 of the 500 ms have passed, so nothing shows yet; the next 150 make it 550.
  Advance(400);
  EXPECT_FALSE(Shown());
  Advance(150);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(TextOf(tip_), u"Zoom");
  // Showing takes neither activation nor focus from the owner.
  EXPECT_EQ(GetActiveWindow(), owner_);
  EXPECT_EQ(GetFocus(), owner_);
  EXPECT_TRUE(GetWindowLongW(tip_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Moves within the tool keep it; a button pops it.
  MoveOver(owner_, 30, 30);
  EXPECT_TRUE(Shown());
  Relay(WM_LBUTTONDOWN);
  EXPECT_FALSE(Shown());

  // Delay 0: the next move shows it at once; TTM_POP hides it.
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 0);
  // Neither the clock nor the queue is touched before the check: with no delay, the relayed move
  // itself shows the tip.
  MoveOver(owner_, 25, 25);
  ASSERT_TRUE(Shown());
  SendMessageW(tip_, TTM_POP, 0, 0);
  EXPECT_FALSE(Shown());

  // Leaving every tool, and the auto-pop delay, hide it too.
  MoveOver(owner_, 300, 200);
  // The move before this one left the tool, so this one enters it anew after the pop.
  MoveOver(owner_, 20, 20);
  Advance(0);
  ASSERT_TRUE(Shown());
  MoveOver(owner_, 300, 200);
  EXPECT_FALSE(Shown());
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 1000);
  MoveOver(owner_, 20, 20);
  Advance(0);
  ASSERT_TRUE(Shown());
  Advance(1001);
  EXPECT_FALSE(Shown());
}

TEST_F(WinUserTooltipTest, CallbackToolsAskTheirWindowAndKeepTheAnswerWhenTold) {
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  ASSERT_TRUE(Add(TTF_TRANSPARENT, 7, {10, 10, 110, 60}, LPSTR_TEXTCALLBACKW));
  ASSERT_TRUE(Add(TTF_IDISHWND | TTF_TRANSPARENT, reinterpret_cast<UINT_PTR>(child_), {}, LPSTR_TEXTCALLBACKW));
  MoveOver(owner_, 20, 20);
  Advance(0);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(TextOf(tip_), u"Asked for");
  EXPECT_EQ(g_requests, 1);
  // The child tool is found by its handle; it is asked afresh each time
  // until an answer carries TTF_DI_SETITEM.
  g_answer = u"Child";
  g_answerFlags = TTF_DI_SETITEM;
  MoveOver(child_, 5, 5);
  // Steps 1000 ms and not 0, so that a delay on passing directly from one tool to another has run
  // out as well.
  Advance(1000);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(TextOf(tip_), u"Child");
  EXPECT_EQ(g_requests, 2);
  g_answer = u"Changed";
  g_answerFlags = 0;
  MoveOver(owner_, 20, 20);
  Advance(1000);
  EXPECT_EQ(TextOf(tip_), u"Changed");
  MoveOver(child_, 5, 5);
  Advance(1000);
  EXPECT_EQ(TextOf(tip_), u"Child");
  // Still 3: the child's tool kept "Child" from its flagged answer and was not asked again, though
  // g_answer had changed.
  EXPECT_EQ(g_requests, 3);
  // An empty answer shows nothing.
  g_answer.clear();
  MoveOver(owner_, 20, 20);
  Advance(1000);
  EXPECT_FALSE(Shown());
  // The owner was asked, so the count rises even though the empty text kept the tip hidden.
  EXPECT_EQ(g_requests, 4);
  // An owner that destroys the tip while answering ends the showing there.
  g_answer = u"Gone";
  g_destroyTip = true;
  MoveOver(owner_, 300, 200);
  MoveOver(owner_, 20, 20);
  Advance(1000);
  EXPECT_EQ(g_requests, 5);
  EXPECT_FALSE(IsWindow(tip_));
}

TEST_F(WinUserTooltipTest, TipSitsUnderThePointerAndStaysOnItsMonitor) {
  const RECT monitors[] = {{0, 0, 800, 600}, {800, 0, 1600, 600}};
  KestrinHeadlessSetMonitors(monitors, monitors, 2);
  // Fills the lower right corner of the first monitor, x 500 to 800 and y 300 to 600, so tips near
  // its right or bottom edge run out of room.
  MoveWindow(owner_, 500, 300, 300, 300, TRUE);
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  std::u16string text = u"A tip long enough to run past the monitor's edge";
  ASSERT_TRUE(Add(TTF_TRANSPARENT, 1, {0, 0, 300, 300}, text.data()));
  struct Case {
    POINT client;  // the pointer in the owner's client area
    bool below;    // the tip lies under the pointer
  };
  // The second pointer is at x 750 or beyond, so the tip must shift left; the third is also at y
  // 550 or lower, so the tip goes above it.
  const Case cases[] = {{{10, 10}, true}, {{250, 10}, true}, {{250, 250}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client.x * 1000 + c.client.y);
    MoveOver(owner_, 500, 500);  // off the tool: the next move starts afresh
    MoveOver(owner_, c.client.x, c.client.y);
    Advance(0);
    ASSERT_TRUE(Shown());
    POINT pointer = c.client;
    ClientToScreen(owner_, &pointer);
    RECT r{};
    GetWindowRect(tip_, &r);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 800);  // never onto the next monitor
    EXPECT_LE(r.bottom, 600);
    // Guards the right-edge case: from x 750 a tip wider than 100 would reach past 800 unless it
    // was moved.
    EXPECT_GT(r.right - r.left, 100);
    EXPECT_EQ(r.top > pointer.y, c.below);
    // Measures from the edge nearer the pointer: the top of a tip below it, the bottom of one
    // above.
    EXPECT_LE(std::abs((c.below ? r.top : r.bottom) - pointer.y), 24);
    MoveOver(owner_, 500, 500);
  }
}

TEST_F(WinUserTooltipTest, MaximumWidthWrapsLongTexts) {
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  // Setting the width answers the previous one; -1 means no limit.
  EXPECT_EQ(SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 300), -1);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETMAXTIPWIDTH, 0, 0), 300);
  std::u16string text(60, u'w');
  // Puts spaces at 5, 11 and so on to 59, giving ten five-letter words with places to break the
  // line.
  for (std::size_t i = 5; i < text.size(); i += 6) text[i] = u' ';
  ASSERT_TRUE(Add(TTF_TRANSPARENT, 1, {0, 0, 300, 200}, text.data()));
  MoveOver(owner_, 10, 10);
  Advance(0);
  ASSERT_TRUE(Shown());
  RECT wrapped{};
  GetWindowRect(tip_, &wrapped);
  // The limit is for the text; the extra ten pixels leave room for the window's edge and margins.
  EXPECT_LE(wrapped.right - wrapped.left, 300 + 10);
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, -1);
  // Leaving and entering again makes the tip lay its text out under the new limit.
  MoveOver(owner_, 500, 500);
  MoveOver(owner_, 10, 10);
  Advance(0);
  RECT single{};
  GetWindowRect(tip_, &single);
  EXPECT_GT(single.right - single.left, wrapped.right - wrapped.left);
  EXPECT_LT(single.bottom - single.top, wrapped.bottom - wrapped.top);
}

}  // namespace

}  // namespace win_user_tooltip_test
