// Sending, posting, retrieving, translating and dispatching messages;
// timers and accelerator tables.
#include <algorithm>
#include <chrono>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

// As a filter this picks only messages that belong to no window, such as those from
// PostThreadMessageW.
#define KESTRIN_THREAD_ONLY (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))

bool InRange(UINT message, UINT first, UINT last) {
  // Zero for both bounds means no filter; a reversed range is treated the same way and lets
  // everything through.
  if ((first == 0 && last == 0) || first > last) return true;
  return message >= first && message <= last;
}

bool WindowMatches(State& state, HWND filter, HWND window) {
  if (!filter) return true;
  if (filter == KESTRIN_THREAD_ONLY) return window == nullptr;
  return window && IsInTreeLocked(state, filter, window);
}

MSG MakeMessage(State& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The time is cut to 32 bits, and the position is where the cursor is when the message is built,
  // not when it is read.
  return MSG{window, message, wParam, lParam, static_cast<DWORD>(Now()), state.cursor};
}

// Runs the messages other threads sent to this thread's windows.
void ProcessSent(const std::shared_ptr<Queue>& queue) {
  State& state = GetState();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(state.mutex);
      if (queue->sent.empty()) return;
      // Taken off the queue before it runs: the procedure may itself send or peek and come back
      // here, and must not run the same message twice.
      sent = queue->sent.front();
      queue->sent.pop_front();
    }
    // Called without the lock, since the window procedure uses functions that take it.
    const LRESULT result = CallProc(sent->window, sent->message, sent->wParam, sent->lParam);
    std::lock_guard lock(state.mutex);
    // The result is stored before `done`, both under the lock, because the sender in SendMessageW
    // reads the result as soon as it sees `done`.
    sent->result = result;
    sent->done = true;
    if (sent->sender) WakeLocked(*sent->sender);
  }
}

// The first window of the thread (top-levels in z-order, parents before
// their children) with an update area that the filter lets through.
HWND FindPaintLocked(State& state, const std::vector<HWND>& list, DWORD threadId, HWND filter) {
  for (HWND h : list) {
    auto w = FindWindowLocked(state, h);
    // A hidden window ends the search of its whole subtree, so its children get no WM_PAINT
    // either.
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // The thread is checked per window and not per subtree, so a child of this thread is still
    // found under a parent of another.
    if (w->threadId == threadId && w->hasUpdate && WindowMatches(state, filter, h)) return h;
    if (HWND child = FindPaintLocked(state, w->children, threadId, filter)) return child;
  }
  return nullptr;
}

bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN || message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN ||
         message == WM_NCMBUTTONDOWN || message == WM_NCXBUTTONDOWN;
}

// Presses, releases and double clicks of the client area's buttons.
bool IsMouseButton(UINT message) {
  // The numeric range also contains the wheel message, which is excluded by name.
  return message >= WM_LBUTTONDOWN && message <= WM_XBUTTONDBLCLK && message != WM_MOUSEWHEEL;
}

// Pointer messages that set the cursor: moves and buttons, not the wheel.

bool IsPointerMessage(UINT message) {
  return (message >= WM_MOUSEMOVE && message <= WM_XBUTTONDBLCLK && message != WM_MOUSEWHEEL) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// kAgain means an input message was removed but must not reach the caller, who has to peek once
// more.
enum class Peeked { kNone, kMessage, kAgain };

// One pass over the sources in fixed order: sent messages, posted ones, quit, input, paint,
// timers. The first match wins, so painting and timers wait until nothing else suits the filter.
Peeked PeekOnce(const std::shared_ptr<Queue>& queue, MSG* out, HWND filter, UINT first, UINT last, UINT flags) {
  // The upper 16 bits of the flags limit the pass to some sources; none set allows them all.
  const UINT categories = flags >> 16;
  auto allow = [&](UINT bits) { return categories == 0 || (categories & bits); };
  const bool remove = flags & PM_REMOVE;
  KestrinBackendPump();
  // Comes before the lock is taken, since it takes the lock itself and runs window procedures.
  if (allow(QS_SENDMESSAGE)) ProcessSent(queue);

  State& state = GetState();
  std::unique_lock lock(state.mutex);
  // Also feeds GetMessageTime and GetMessagePos, even when the message is only looked at and stays
  // queued.
  auto record = [&](const MSG& msg) {
    *out = msg;
    queue->lastTime = msg.time;
    queue->lastPos = static_cast<DWORD>(MAKELONG(msg.pt.x, msg.pt.y));
  };
  if (allow(QS_POSTMESSAGE)) {
    for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
      if (!InRange(it->message, first, last) || !WindowMatches(state, filter, it->hwnd)) continue;
      record(*it);
      if (remove) queue->posted.erase(it);
      return Peeked::kMessage;
    }
    // Quit is a flag and not a queue entry, so it comes up only after every matching posted
    // message is gone, and not under a filter that names a window.
    if (queue->quitPosted && InRange(WM_QUIT, first, last) && (!filter || filter == KESTRIN_THREAD_ONLY)) {
      record(MakeMessage(state, nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0));
      if (remove) queue->quitPosted = false;
      return Peeked::kMessage;
    }
  }
  if (allow(QS_INPUT)) {
    for (auto it = queue->input.begin(); it != queue->input.end(); ++it) {
      if (!InRange(it->message, first, last) || !WindowMatches(state, filter, it->hwnd)) continue;
      record(*it);
      // Merely looking has no side effects: key state, activation and cursor change only when the
      // message is removed.
      if (!remove) return Peeked::kMessage;
      // Copied because the erase below invalidates the iterator, and the message is needed until
      // the end.
      const MSG msg = *it;
      queue->input.erase(it);
      // The key state moves on with removal and not with arrival, so TranslateMessage sees the
      // keys as they were at this message.
      ApplyInputToKeyState(*queue, msg);
      // A window under a disabled top-level window takes no clicks: the
      // window is told with an HTERROR cursor request (its default handling
      // beeps on a press) and a press activates its enabled owned popup.
      const HWND root = RootLocked(state, msg.hwnd);
      if (IsMouseButton(msg.message) && !state.capture) {
        auto top = FindWindowLocked(state, root);
        if (top && (top->style & WS_DISABLED)) {
          // Found while the lock is held; the send below may destroy it, hence the IsWindow check
          // before activating.
          const HWND popup = IsButtonDown(msg.message) ? EnabledPopupOfLocked(state, root) : nullptr;
          lock.unlock();
          SendMessageW(root, WM_SETCURSOR, reinterpret_cast<WPARAM>(root),
                       MAKELPARAM(static_cast<WORD>(HTERROR), msg.message));
          if (popup && IsWindow(popup)) ActivateWindow(popup, WA_CLICKACTIVE);
          return Peeked::kAgain;
        }
      }
      // A press in a window that is not active first offers activation;
      // then, unless the mouse is captured, the window sets the cursor.
      const bool offer = IsButtonDown(msg.message) && root && root != queue->active;
      const bool pointer = IsPointerMessage(msg.message) && !state.capture;
      if (!offer && !pointer) return Peeked::kMessage;
      // Everything from here on sends messages, which must not happen under the lock. Any handler
      // may destroy windows, so root and target are checked again before use.
      lock.unlock();
      // Stays HTCLIENT while the mouse is captured, as the window is then not asked.
      LRESULT hit = HTCLIENT;
      if (pointer) hit = SendMessageW(msg.hwnd, WM_NCHITTEST, 0, MAKELPARAM(msg.pt.x, msg.pt.y));
      bool eat = false;
      if (offer) {
        const LRESULT answer = SendMessageW(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                            MAKELPARAM(static_cast<WORD>(hit), msg.message));
        // The MA_NOACTIVATE answers leave the window inactive; the two ANDEAT answers,
        // independently of that, swallow the press.
        if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && IsWindow(root))
          ActivateWindow(root, WA_CLICKACTIVE);
        eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
      }
      if (pointer && IsWindow(msg.hwnd))
        SendMessageW(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                     MAKELPARAM(static_cast<WORD>(hit), msg.message));
      // A swallowed press is already off the queue, so kAgain makes the caller look for the next
      // message.
      return eat ? Peeked::kAgain : Peeked::kMessage;
    }
  }
  if (allow(QS_PAINT) && InRange(WM_PAINT, first, last)) {
    // WM_PAINT is made up from the window's state and not queued, so PM_REMOVE does not remove it:
    // it returns until the update area is cleared.
    if (HWND h = FindPaintLocked(state, state.topLevels, queue->threadId, filter)) {
      record(MakeMessage(state, h, WM_PAINT, 0, 0));
      return Peeked::kMessage;
    }
  }
  if (allow(QS_TIMER) && InRange(WM_TIMER, first, last)) {
    const ULONGLONG now = Now();
    for (Timer& timer : queue->timers) {
      if (timer.due > now || !WindowMatches(state, filter, timer.window)) continue;
      record(MakeMessage(state, timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc)));
      // Counted from now and not from the old due time, so missed ticks merge: a 100 ms timer due
      // at 1000 but read at 1350 gives one message and is next due at 1450.
      if (remove) timer.due = now + timer.elapse;
      return Peeked::kMessage;
    }
  }
  return Peeked::kNone;
}

bool FilterValid(HWND filter) { return !filter || filter == KESTRIN_THREAD_ONLY || IsWindow(filter); }

// The earliest due time of the timers a filter lets through (0: none).
ULONGLONG NextDueLocked(State& state, const Queue& queue, HWND filter, UINT first, UINT last) {
  if (!InRange(WM_TIMER, first, last)) return 0;
  // 0 can stand for none because SetTimer adds at least USER_TIMER_MINIMUM to the time, so a real
  // due time is never 0.
  ULONGLONG next = 0;
  for (const Timer& timer : queue.timers)
    if (WindowMatches(state, filter, timer.window) && (!next || timer.due < next)) next = timer.due;
  return next;
}

// Blocks until something arrives that may satisfy the filter. `seen` is
// the change count read before the unsuccessful peek.
void WaitForChange(const std::shared_ptr<Queue>& queue, std::uint64_t seen, HWND filter, UINT first, UINT last) {
  State& state = GetState();
  std::unique_lock lock(state.mutex);
  // Something may have arrived between the peek and this lock. The changed count shows it, and
  // waiting anyway would miss that wake-up.
  if (queue->changes != seen || !queue->sent.empty()) return;
  const ULONGLONG due = NextDueLocked(state, *queue, filter, first, last);
  if (!due) {
    // No condition is tested after waking: the callers loop and peek again, so a wake-up without
    // cause does no harm.
    queue->wake.wait(lock);
    return;
  }
  const ULONGLONG now = Now();
  if (due <= now) return;
  // With a settable clock nobody waits in real time: the clock jumps to the due time, after the
  // lock is released, and the next peek finds the timer ready.
  if (ClockIsSettable()) {
    lock.unlock();
    MoveClockTo(due);
    return;
  }
  queue->wake.wait_for(lock, std::chrono::milliseconds(due - now));
}

std::uint64_t ChangeCount(const std::shared_ptr<Queue>& queue) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return queue->changes;
}

std::vector<HWND> BroadcastTargets() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // A snapshot, so messages can be sent without the lock; a window in it may be gone when its turn
  // comes.
  std::vector<HWND> targets;
  for (HWND h : state.topLevels)
    if (auto w = FindWindowLocked(state, h); w && !w->messageOnly) targets.push_back(h);
  return targets;
}

// The character a key makes on a US keyboard, 0 for none.
WCHAR CharForKey(UINT vk, const BYTE* keys) {
  const bool shift = keys[VK_SHIFT] & 0x80;
  const bool ctrl = keys[VK_CONTROL] & 0x80;
  const bool alt = keys[VK_MENU] & 0x80;
  // Caps Lock is read from the low bit, which holds the toggle; the high bit tested for the others
  // means held down.
  const bool caps = keys[VK_CAPITAL] & 0x01;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control codes 1 to 26, so Ctrl+C is 3. With Alt also down the
    // key is treated as without Ctrl.
    if (ctrl && !alt) return static_cast<WCHAR>(vk - 'A' + 1);
    // Shift and Caps Lock cancel out: either alone gives a capital, both together a small letter.
    return static_cast<WCHAR>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (ctrl && !alt) {
    switch (vk) {
      case VK_RETURN: return u'\n';
      case VK_BACK: return 0x7F;
      case VK_ESCAPE: return 0x1B;
      case VK_CANCEL: return 0x03;
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      default: return 0;
    }
  }
  // The shifted signs are stored in digit order, so Shift+2 reads index 2, '@'. Caps Lock has no
  // effect here.
  if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : static_cast<WCHAR>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>(u'0' + (vk - VK_NUMPAD0));
  struct Pair {
    UINT vk;
    WCHAR plain;
    WCHAR shifted;
  };
  static constexpr Pair kKeys[] = {
      {VK_SPACE, u' ', u' '},     {VK_RETURN, u'\r', u'\r'},   {VK_BACK, 8, 8},           {VK_TAB, 9, 9},
      {VK_ESCAPE, 0x1B, 0x1B},    {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_COMMA, u',', u'<'},
      {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},    {VK_OEM_3, u'`', u'~'},
      {VK_OEM_4, u'[', u'{'},     {VK_OEM_5, u'\\', u'|'},     {VK_OEM_6, u']', u'}'},    {VK_OEM_7, u'\'', u'"'},
      {VK_MULTIPLY, u'*', u'*'},  {VK_ADD, u'+', u'+'},        {VK_SUBTRACT, u'-', u'-'}, {VK_DECIMAL, u'.', u'.'},
      {VK_DIVIDE, u'/', u'/'},
  };
  for (const Pair& p : kKeys)
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- sending

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // Each window gets its own send, one after the other; the results are dropped.
    for (HWND h : BroadcastTargets())
      if (IsWindow(h)) SendMessageW(h, message, wParam, lParam);
    return TRUE;
  }
  State& state = GetState();
  std::unique_lock lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  // Within one thread the procedure is called directly, ahead of everything queued. The lock is
  // released first, as the procedure may send again.
  if (w->threadId == GetCurrentThreadId()) {
    const WNDPROC proc = w->proc;
    lock.unlock();
    return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  }
  auto target = QueueOfLocked(state, w->threadId);
  if (!target) return 0;
  auto sender = CurrentQueueLocked(state);
  // Shared by both threads, so it lives until the receiver has stored its result and the sender
  // has read it, whichever comes last.
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = sender;
  target->sent.push_back(sent);
  WakeLocked(*target);
  // Wait, running what is sent to this thread meanwhile so that two
  // threads sending to each other do not lock up.
  while (!sent->done) {
    // Checked under the same lock that senders hold when queueing, so a message that arrives just
    // before the wait is not missed.
    if (!sender->sent.empty()) {
      lock.unlock();
      ProcessSent(sender);
      lock.lock();
      continue;
    }
    sender->wake.wait(lock);
  }
  return sent->result;
}

// ---------------------------------------------------------------- posting

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window makes this a thread message, which DispatchMessageW ignores unless it is a timer
  // with a procedure.
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  if (window == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) PostMessageW(h, message, wParam, lParam);
    return TRUE;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  auto queue = w ? QueueOfLocked(state, w->threadId) : nullptr;
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  queue->posted.push_back(MakeMessage(state, window, message, wParam, lParam));
  WakeLocked(*queue);
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueueLocked(state) : QueueOfLocked(state, threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  queue->posted.push_back(MakeMessage(state, nullptr, message, wParam, lParam));
  WakeLocked(*queue);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  // Only one quit can be pending; a second call before it is read replaces the exit code.
  queue->quitPosted = true;
  queue->quitCode = exitCode;
  WakeLocked(*queue);
}

// -------------------------------------------------------------- retrieval

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (!FilterValid(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = CurrentQueue();
  for (;;) {
    switch (PeekOnce(queue, msg, window, filterMin, filterMax, removeFlags)) {
      case Peeked::kMessage: return TRUE;
      case Peeked::kNone: return FALSE;
      case Peeked::kAgain: break;
    }
  }
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    // Errors give -1, not FALSE, so a loop that tests only for nonzero would go on after an error.
    return -1;
  }
  if (!FilterValid(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = CurrentQueue();
  for (;;) {
    // Must be read before the peek: anything that arrives during it changes the count, and
    // WaitForChange then returns at once.
    const std::uint64_t seen = ChangeCount(queue);
    const Peeked peeked = PeekOnce(queue, msg, window, filterMin, filterMax, PM_REMOVE);
    if (peeked == Peeked::kMessage) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (peeked == Peeked::kAgain) continue;
    WaitForChange(queue, seen, window, filterMin, filterMax);
  }
}

BOOL WaitMessage() {
  auto queue = CurrentQueue();
  for (;;) {
    const std::uint64_t seen = ChangeCount(queue);
    MSG msg;
    // With PM_NOREMOVE the message stays queued for the next retrieval, though sent messages are
    // still run along the way.
    if (PeekOnce(queue, &msg, nullptr, 0, 0, PM_NOREMOVE) != Peeked::kNone) return TRUE;
    WaitForChange(queue, seen, nullptr, 0, 0);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  const WCHAR ch = CharForKey(static_cast<UINT>(msg->wParam), queue->keyState);
  if (ch) {
    const UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Posted messages are read before input, so the character comes out before the next key press.
    // It carries the time and position of the key message.
    queue->posted.push_back(MSG{msg->hwnd, charMessage, ch, msg->lParam, msg->time, msg->pt});
    WakeLocked(*queue);
  }
  // TRUE says that it was a key message, not that a character was made.
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  State& state = GetState();
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = nullptr;
    {
      std::lock_guard lock(state.mutex);
      auto queue = CurrentQueueLocked(state);
      // The procedure is called only if a timer with the same window, id and procedure still
      // exists, so one killed after its message was read does not fire.
      for (const Timer& timer : queue->timers)
        if (timer.window == msg->hwnd && timer.id == msg->wParam && reinterpret_cast<LPARAM>(timer.proc) == msg->lParam)
          proc = timer.proc;
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, msg->hwnd);
    if (!w) return 0;
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    // Reset before the procedure runs, so that the flag afterwards tells whether painting was
    // begun during this call.
    if (msg->message == WM_PAINT) w->paintBegun = false;
    proc = w->proc;
  }
  const LRESULT result = proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
                              : DefWindowProcW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    std::lock_guard lock(state.mutex);
    // If the procedure never began painting, the update is dropped here; otherwise FindPaintLocked
    // would find the window again and WM_PAINT would repeat without end. The window is looked up
    // anew because the procedure may have destroyed it.
    if (auto w = FindWindowLocked(state, msg->hwnd); w && !w->paintBegun) {
      w->hasUpdate = false;
      w->erasePending = false;
    }
  }
  return result;
}

LONG GetMessageTime() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return static_cast<LONG>(CurrentQueueLocked(state)->lastTime);
}

DWORD GetMessagePos() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return CurrentQueueLocked(state)->lastPos;
}

// ----------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  std::shared_ptr<Queue> queue;
  if (window) {
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return 0;
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  queue = CurrentQueueLocked(state);
  // An interval of 0 becomes USER_TIMER_MINIMUM, so a timer cannot be due again in the same
  // instant.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const ULONGLONG due = Now() + elapse;
  auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
  // A window's timer keeps the caller's id. Without a window, only the id of an existing timer is
  // honoured; any other is replaced by a fresh one below.
  if (window || (id && existing != queue->timers.end())) {
    if (existing != queue->timers.end()) {
      // Setting a timer again replaces its procedure and interval and starts the wait anew.
      existing->elapse = elapse;
      existing->proc = proc;
      existing->due = due;
    } else {
      queue->timers.push_back(Timer{window, id, elapse, proc, due});
    }
    WakeLocked(*queue);
    // 0 would mean failure, so a window timer with id 0 reports 1; it is still stored, and must be
    // killed, as 0.
    return window ? (id ? id : 1) : id;
  }
  UINT_PTR fresh;
  // Skips 0, which means failure, and ids still used by this thread's windowless timers, in case
  // the counter has wrapped.
  do {
    fresh = state.nextTimerId++;
  } while (fresh == 0 || std::any_of(queue->timers.begin(), queue->timers.end(),
                                     [&](const Timer& t) { return !t.window && t.id == fresh; }));
  queue->timers.push_back(Timer{nullptr, fresh, elapse, proc, due});
  WakeLocked(*queue);
  return fresh;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  std::shared_ptr<Queue> queue;
  if (window) {
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    // A window's timers live in the queue of the thread that owns it, which need not be the
    // caller's.
    queue = QueueOfLocked(state, w->threadId);
  } else {
    queue = CurrentQueueLocked(state);
  }
  if (!queue) return FALSE;
  const auto before = queue->timers.size();
  queue->timers.remove_if([&](const Timer& t) { return t.window == window && t.id == id; });
  if (queue->timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// ----------------------------------------------------------- accelerators

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  HACCEL handle = reinterpret_cast<HACCEL>(state.nextAccel);
  state.nextAccel += 4;
  // The entries are copied, so the caller may free the array afterwards.
  state.accelerators[handle].entries.assign(entries, entries + count);
  return handle;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.accelerators.erase(table) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto it = state.accelerators.find(table);
  if (it == state.accelerators.end()) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  const auto& all = it->second.entries;
  // Without a buffer the answer is the number of entries, for sizing one.
  if (!entries) return static_cast<int>(all.size());
  // Limited to what the table holds; a negative count copies nothing and returns 0.
  const int n = std::min<int>(count, static_cast<int>(all.size()));
  std::copy(all.begin(), all.begin() + std::max(n, 0), entries);
  return std::max(n, 0);
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg) {
  if (!msg) return 0;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const UINT m = msg->message;
  const bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  const bool character = m == WM_CHAR || m == WM_SYSCHAR;
  std::vector<ACCEL> entries;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto it = state.accelerators.find(table);
    if (it == state.accelerators.end()) {
      SetLastError(ERROR_INVALID_ACCEL_HANDLE);
      return 0;
    }
    // Copied out so that the lock is free when WM_COMMAND is sent; its handler may even destroy
    // the table.
    entries = it->second.entries;
  }
  if (!keyDown && !character) return 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // Bit 29 of a key message's lParam says Alt was down when the key was pressed, which counts even
  // if the key state does not show it.
  const bool alt = GetKeyState(VK_MENU) < 0 || (msg->lParam & (1L << 29));
  for (const ACCEL& entry : entries) {
    bool match;
    if (entry.fVirt & FVIRTKEY) {
      // The modifiers must match exactly, not just be included: an entry for Ctrl+S does not fire
      // on Ctrl+Shift+S.
      match = keyDown && entry.key == msg->wParam && ((entry.fVirt & FSHIFT) != 0) == shift &&
              ((entry.fVirt & FCONTROL) != 0) == ctrl && ((entry.fVirt & FALT) != 0) == alt;
    } else {
      // Character entries compare the translated character, so Shift and Ctrl are already part of
      // it; FALT picks WM_SYSCHAR over WM_CHAR.
      match = character && entry.key == msg->wParam && ((entry.fVirt & FALT) != 0) == (m == WM_SYSCHAR);
    }
    if (match) {
      // The 1 in the high word tells the handler that the command came from an accelerator and not
      // from a menu.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
      return 1;
    }
  }
  return 0;
}

BOOL TranslateMDISysAccel(HWND, LPMSG) { return FALSE; }
