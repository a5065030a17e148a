// Message queues: retrieval order and filters, quitting, timers on the
// settable clock, threads, translation, dispatch and accelerators.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/WinUser.h"

namespace {

// Log of the messages that reach QueueProc, whether dispatched from the queue or sent straight to
// a window. It has no lock, so the tests with helper threads rely on QueueProc running on the
// thread that owns the window. Creating a window can write here too, so it is cleared after Make
// where entries are counted.
std::vector<MSG> g_dispatched;
int g_timerProcCalls = 0;

LRESULT QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_dispatched.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  // A reply worked out from the input lets a sender on another thread prove that this procedure
  // ran: 21 comes back as 42.
  if (message == WM_USER + 1) return static_cast<LRESULT>(wParam * 2);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT IgnorePaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) return 0;  // never calls BeginPaint
  return DefWindowProcW(window, message, wParam, lParam);
}

void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcCalls; }

class WinUserMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = QueueProc;
    wc.lpszClassName = u"KestrinQueueTestClass";
    RegisterClassW(&wc);
    wc.lpfnWndProc = IgnorePaintProc;
    wc.lpszClassName = u"KestrinIgnorePaintClass";
    RegisterClassW(&wc);
    g_dispatched.clear();
    g_timerProcCalls = 0;
  }
  void TearDown() override {
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    KestrinHeadlessReset();
  }
  // The default is a hidden popup; tests that need WM_PAINT or input pass WS_VISIBLE. The handle
  // is recorded for Quiet and TearDown, which check it with IsWindow because a test may have
  // destroyed the window by then.
  HWND Make(DWORD style = WS_POPUP, HWND parent = nullptr, const char16_t* cls = u"KestrinQueueTestClass") {
    HWND h = CreateWindowExW(0, cls, u"", style, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    created_.push_back(h);
    return h;
  }
  // Validates every window so the queue starts empty.
  void Quiet() {
    for (HWND h : created_)
      if (IsWindow(h)) ValidateRect(h, nullptr);
  }
  std::vector<HWND> created_;
};

// The sources are set up in the reverse of the expected order, timer first and posted messages
// last, so the result cannot come from the order of arrival.
TEST_F(WinUserMessagesTest, PostedThenInputThenPaintThenTimer) {
  KestrinHeadlessSetClock(1000);
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  Quiet();
  SetTimer(h, 9, 50, nullptr);
  KestrinHeadlessAdvanceClock(60);
  InvalidateRect(h, nullptr, FALSE);
  KestrinHeadlessMouseMove(10, 10);
  PostMessageW(h, WM_USER, 1, 0);
  PostMessageW(h, WM_USER, 2, 0);

  std::vector<UINT> order;
  MSG msg;
  // The bound of five ends the loop even if one message kept coming back. Dispatching matters
  // here: WM_PAINT goes away only once QueueProc has painted, and the timer ranks below it.
  for (int i = 0; i < 5 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  const std::vector<UINT> expected = {WM_USER, WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // The timer's next period starts when its message was removed.
  KestrinHeadlessAdvanceClock(49);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Removal at 1060 puts the next due time at 1060 + 50 = 1110. Counting from the old due time of
  // 1050 would give 1100 and fail the check made at 1109.
  KestrinHeadlessAdvanceClock(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(msg.time, 1110u);
  EXPECT_EQ(GetMessageTime(), 1110);
}

TEST_F(WinUserMessagesTest, PaintRepeatsUntilValidated) {
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  MSG msg;
  // WM_PAINT is made from the window's update area rather than stored, so even PM_REMOVE leaves it
  // pending and the second peek finds it again.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageW(&msg);  // BeginPaint validates
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // A handler that ignores WM_PAINT does not get it forever.
  HWND lazy = Make(WS_POPUP | WS_VISIBLE, nullptr, u"KestrinIgnorePaintClass");
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, lazy);
  DispatchMessageW(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // UpdateWindow paints at once, outside the queue.
  InvalidateRect(h, nullptr, FALSE);
  g_dispatched.clear();
  UpdateWindow(h);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].message, static_cast<UINT>(WM_PAINT));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WinUserMessagesTest, PeekFilters) {
  HWND a = Make();
  HWND child = Make(WS_CHILD, a);
  HWND b = Make();
  Quiet();
  // The posting order decides the answers below: b's WM_USER, the thread's WM_APP, the child's
  // WM_USER + 5, then a's WM_CLOSE. Where a filter lets several through, the oldest wins.
  PostMessageW(b, WM_USER, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  PostMessageW(child, WM_USER + 5, 0, 0);
  PostMessageW(a, WM_CLOSE, 0, 0);
  MSG msg;
  // A window filter takes the window's children as well.
  ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, child);
  // -1 takes only thread messages.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  // A range, and PM_NOREMOVE leaves the message where it was.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_APP, PM_NOREMOVE));
  // The child's WM_USER + 5 lies in the range as well, but WM_APP is older. The upper end is
  // inclusive, or WM_APP would be left out.
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  // A reversed range is no filter.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_USER, PM_REMOVE));
  // Read literally, a range from WM_APP down to WM_USER would match nothing; instead the oldest
  // message left is returned.
  EXPECT_EQ(msg.hwnd, b);
  // PM_QS_PAINT skips posted messages.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT));
  // A bad filter window fails.
  SetLastError(0);
  EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // GetMessageW has three outcomes: above 0 for a message, 0 for WM_QUIT and -1 for an error, so a
  // loop has to test for > 0 rather than for nonzero.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

TEST_F(WinUserMessagesTest, QuitComesAfterPostedMessages) {
  PostQuitMessage(3);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinUserMessagesTest, ThreadTimerWakesGetMessageOnTheSettableClock) {
  KestrinHeadlessSetClock(5000);
  const UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
  ASSERT_NE(id, 0u);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  // Nothing in this test advances the clock: a GetMessageW with nothing to return moves the set
  // clock to the next due time, 5000 + 100.
  EXPECT_EQ(GetTickCount64(), 5100u);
  // An id that exists is reused; an unknown one is replaced by a fresh id.
  EXPECT_EQ(SetTimer(nullptr, id, 200, nullptr), id);
  const UINT_PTR other = SetTimer(nullptr, 0xABCDEF, 100, nullptr);
  EXPECT_NE(other, 0xABCDEFu);
  EXPECT_TRUE(KillTimer(nullptr, other));
  EXPECT_FALSE(KillTimer(nullptr, other));
  // The restarted timer counts from 5100 and is due at 5300. The other one would have been due at
  // 5200, so it had to be killed for this wait to reach 5300.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(GetTickCount64(), 5300u);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WinUserMessagesTest, TimersSurviveTheThirtyTwoBitWrap) {
  // Starting 30 below the top of 32 bits, a period of 100 ends at 0xFFFFFFFF + 70, which is
  // 0x100000000 + 69. Due times have to be compared in 64 bits, because the low half of this one,
  // 69, is smaller than the clock the timer started from.
  KestrinHeadlessSetClock(0xFFFFFFFFull - 30);
  HWND h = Make();
  SetTimer(h, 1, 100, nullptr);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, WM_TIMER, WM_TIMER), 1);
  EXPECT_EQ(msg.time, 69u);  // the low 32 bits after the wrap
  EXPECT_EQ(GetTickCount64(), 0x100000000ull + 69);
  KestrinHeadlessAdvanceClock(50);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  KestrinHeadlessAdvanceClock(50);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WinUserMessagesTest, RealClockTimerWakesAWaitingGetMessage) {
  // No clock is set here, so the wait takes real time. The start is read before SetTimer, which
  // makes 10 a lower bound; there is no upper one because the scheduler may be late.
  const ULONGLONG start = GetTickCount64();
  const UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_GE(GetTickCount64() - start, 10u);
  KillTimer(nullptr, id);
}

TEST_F(WinUserMessagesTest, TimerProceduresAreCalledOnlyForTheirTimer) {
  KestrinHeadlessSetClock(0);
  HWND h = Make();
  g_dispatched.clear();
  SetTimer(h, 4, 10, CountingTimerProc);
  KestrinHeadlessAdvanceClock(1000);  // many periods: still one message
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&CountingTimerProc));
  DispatchMessageW(&msg);
  EXPECT_EQ(g_timerProcCalls, 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // A WM_TIMER whose procedure is not the timer's calls nothing.
  MSG forged{h, WM_TIMER, 4, reinterpret_cast<LPARAM>(&QueueProc), 0, {0, 0}};
  // First the right timer id with the wrong procedure: had it been called, QueueProc would have
  // logged an entry.
  DispatchMessageW(&forged);
  forged.lParam = reinterpret_cast<LPARAM>(&CountingTimerProc);
  // Then the right procedure with an id, 5, that was never set; a call would raise the counter to
  // 2.
  forged.wParam = 5;
  DispatchMessageW(&forged);
  EXPECT_EQ(g_timerProcCalls, 1);
  EXPECT_TRUE(g_dispatched.empty());
}

TEST_F(WinUserMessagesTest, TimerProcedureMayKillItsOwnAndOtherTimers) {
  KestrinHeadlessSetClock(0);
  static HWND window;
  window = Make();
  // Timers 1 and 2 are both due at 10 when this runs for timer 1. It kills 2 before its message is
  // fetched, so 2 must not show up, and timer 3, set at 10, comes next at 20. The lambda captures
  // nothing because it has to convert to a plain function pointer.
  SetTimer(window, 1, 10, [](HWND w, UINT, UINT_PTR id, DWORD) {
    ++g_timerProcCalls;
    KillTimer(w, id);
    KillTimer(w, 2);
    SetTimer(w, 3, 10, nullptr);
  });
  SetTimer(window, 2, 10, nullptr);
  KestrinHeadlessAdvanceClock(10);
  MSG msg;
  std::vector<UINT_PTR> ids;
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    ids.push_back(msg.wParam);
    DispatchMessageW(&msg);
    KestrinHeadlessAdvanceClock(10);
    // Timer 3 is not killed and the clock moves on by its period each round, so without this limit
    // the loop would not end. It stops after 1, 3, 3, 3.
    if (ids.size() > 3) break;
  }
  EXPECT_EQ(g_timerProcCalls, 1);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 3u);
  DestroyWindow(window);  // its timers go with it
  KestrinHeadlessAdvanceClock(100);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinUserMessagesTest, PostThreadMessageFromAnotherThreadWakesGetMessage) {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageW(self, WM_APP + 7, 11, 22);
  });
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  poster.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 7));
  EXPECT_EQ(msg.wParam, 11u);

  std::atomic<DWORD> otherId{0};
  std::thread quiet([&] { otherId = GetCurrentThreadId(); });
  quiet.join();
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(otherId, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(WinUserMessagesTest, SendMessageAcrossThreadsRunsOnTheOwningThread) {
  HWND h = Make();
  Quiet();
  g_dispatched.clear();
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    // The call blocks until the main thread runs QueueProc from inside GetMessageW, which does not
    // return a sent message to its caller. The post comes after the answer and is what ends the
    // loop below; without it the main thread would wait on.
    answer = SendMessageW(h, WM_USER + 1, 21, 0);
    done = true;
    PostMessageW(h, WM_USER + 2, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    if (msg.message == WM_USER + 2) break;
  }
  sender.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(answer, 42);
  ASSERT_GE(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].message, static_cast<UINT>(WM_USER + 1));
  // Other threads may not destroy the window.
  std::thread destroyer([&] { EXPECT_FALSE(DestroyWindow(h)); });
  destroyer.join();
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WinUserMessagesTest, ThreadsSendingToEachOtherDoNotLockUp) {
  // The worker's window answers by sending back to the main thread's
  // window while the main thread still waits for its own send.
  static HWND mainWindow;
  mainWindow = Make();
  Quiet();
  g_dispatched.clear();
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    WNDCLASSW wc{};
    wc.lpszClassName = u"KestrinEchoClass";
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_USER + 3) return SendMessageW(mainWindow, WM_USER + 1, wp, 0) + 1;
      return DefWindowProcW(w, m, wp, lp);
    };
    RegisterClassW(&wc);
    workerWindow =
        CreateWindowExW(0, u"KestrinEchoClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    // Peeking and sleeping, rather than GetMessageW, lets the worker notice the stop flag without
    // a message to wake it.
    while (!stop) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!workerWindow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The 5 goes to the worker, which sends it back as WM_USER + 1; QueueProc answers 10 and the
  // worker adds 1. The main thread has to serve that inner message while it is blocked here.
  EXPECT_EQ(SendMessageW(workerWindow, WM_USER + 3, 5, 0), 11);
  ASSERT_EQ(g_dispatched.size(), 1u);
  EXPECT_EQ(g_dispatched[0].message, static_cast<UINT>(WM_USER + 1));
  stop = true;
  worker.join();
  // The worker's windows end with their thread.
  EXPECT_FALSE(IsWindow(workerWindow));
  EXPECT_FALSE(PostMessageW(workerWindow, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(workerWindow, WM_USER, 0, 0), 0);
}

TEST_F(WinUserMessagesTest, BroadcastSurvivesWindowsDestroyedOnTheWay) {
  static std::vector<HWND> reached;
  static HWND victim;
  reached.clear();
  WNDCLASSW wc{};
  wc.lpszClassName = u"KestrinBroadcastClass";
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_APP) {
      reached.push_back(w);
      // IsWindow stops a second destruction, and the comparison keeps a window from destroying
      // itself in the middle of its own message.
      if (IsWindow(victim) && victim != w) DestroyWindow(victim);
    }
    return DefWindowProcW(w, m, wp, lp);
  };
  RegisterClassW(&wc);
  HWND first = Make(WS_POPUP, nullptr, u"KestrinBroadcastClass");
  victim = Make(WS_POPUP, nullptr, u"KestrinBroadcastClass");
  HWND last = Make(WS_POPUP, nullptr, u"KestrinBroadcastClass");
  // z-order: last, victim, first; the first one reached destroys the victim.
  SendMessageW(HWND_BROADCAST, WM_APP, 0, 0);
  EXPECT_EQ(reached, (std::vector<HWND>{last, first}));
}

TEST_F(WinUserMessagesTest, TranslateMessageMakesCharactersFromKeys) {
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  Quiet();
  SetFocus(h);
  auto typed = [&](std::initializer_list<std::pair<UINT, bool>> keys) {
    // All the keys go in before the first peek, so by then Shift or Control may already be up
    // again. Translation must therefore follow the key state as of each retrieved message, not the
    // latest state.
    for (auto [vk, down] : keys) KestrinHeadlessKey(vk, down);
    std::u16string text;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      if (msg.message == WM_CHAR) text.push_back(static_cast<char16_t>(msg.wParam));
    }
    return text;
  };
  EXPECT_EQ(typed({{'A', true}, {'A', false}}), u"a");
  EXPECT_EQ(typed({{VK_SHIFT, true}, {'A', true}, {'A', false}, {'1', true}, {'1', false}, {VK_SHIFT, false}}), u"A!");
  EXPECT_EQ(typed({{VK_CONTROL, true}, {'C', true}, {'C', false}, {VK_CONTROL, false}}), u"\x03");
  EXPECT_EQ(typed({{VK_RETURN, true}, {VK_OEM_2, true}}), u"\r/");
  KestrinHeadlessKey(VK_RETURN, FALSE);
  KestrinHeadlessKey(VK_OEM_2, FALSE);
}

TEST_F(WinUserMessagesTest, AcceleratorsSendCommandsForExactModifiers) {
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  Quiet();
  SetFocus(h);
  // Entries with FVIRTKEY match key presses by virtual key and modifiers; the last one has no
  // flags and matches the character '?', which exists only after TranslateMessage.
  ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 100}, {FVIRTKEY, VK_F1, 101}, {0, '?', 102}};
  HACCEL table = CreateAcceleratorTableW(entries, 3);
  ASSERT_TRUE(table);
  EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 3);
  auto press = [&](std::initializer_list<UINT> keys) {
    for (UINT vk : keys) KestrinHeadlessKey(vk, TRUE);
    for (UINT vk : keys) KestrinHeadlessKey(vk, FALSE);
    std::vector<WORD> commands;
    g_dispatched.clear();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!TranslateAcceleratorW(h, table, &msg)) {
        // Keys that are no accelerator are translated, which is how Shift with VK_OEM_2 becomes
        // the '?' that a later turn matches.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    // An accelerator sends WM_COMMAND straight to h, so it is found in the log and not in the
    // queue; the low word holds the command id.
    for (const MSG& m : g_dispatched)
      if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
    return commands;
  };
  EXPECT_EQ(press({VK_CONTROL, 'S'}), std::vector<WORD>{100});
  EXPECT_EQ(press({'S'}), std::vector<WORD>{});
  EXPECT_EQ(press({VK_CONTROL, VK_SHIFT, 'S'}), std::vector<WORD>{});
  EXPECT_EQ(press({VK_F1}), std::vector<WORD>{101});
  EXPECT_EQ(press({VK_SHIFT, VK_OEM_2}), std::vector<WORD>{102});
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  MSG key{h, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorW(h, table, &key), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
}

}  // namespace
