// Windows and their lifetime, the helpers the WinUser*.cpp files share,
// the window manager's state, activation, focus and capture.
#include <algorithm>
#include <cstring>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"

namespace kestrin::user {

namespace {

// Forgets a thread's queue and windows when the thread ends. The flag is
// trivially destructible, so code running after the cleanup (static
// destructors on the main thread) can still read it and does not register
// again with an object that is gone.
thread_local bool t_cleanupDone = false;

// CurrentQueueLocked fills in threadId when it creates the thread's queue. A thread that got no
// queue keeps 0 here, and its end leaves the shared state untouched.
struct ThreadCleanup {
  DWORD threadId = 0;
  ~ThreadCleanup() {
    t_cleanupDone = true;
    if (!threadId) return;
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ForgetThreadLocked(state, threadId);
  }
};
thread_local ThreadCleanup t_cleanup;

// The list a window is ordered in: its parent's children, or the top-levels. The pointer leads
// into live state, so use it under the lock alone; it is null when the parent is already gone.
std::vector<HWND>* SiblingsLocked(State& state, const Window& window) {
  if (window.parent) {
    auto parent = FindWindowLocked(state, window.parent);
    return parent ? &parent->children : nullptr;
  }
  return &state.topLevels;
}

bool IsTopmost(State& state, HWND handle) {
  auto w = FindWindowLocked(state, handle);
  return w && (w->exStyle & WS_EX_TOPMOST);
}

// Takes a window out of all the shared state that names it, sending no messages. The `destroyed`
// flag makes a second call harmless and hides the record from FindWindowLocked, even for code that
// still holds a shared_ptr to it.
void FreeWindowLocked(State& state, Window& window) {
  if (window.destroyed) return;
  window.destroyed = true;
  if (std::vector<HWND>* list = SiblingsLocked(state, window))
    list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
  if (window.cls) --window.cls->windowCount;
  if (auto queue = QueueOfLocked(state, window.threadId)) {
    // Messages and timers still waiting for the handle go too, or they would later come up for a
    // window that no longer exists.
    auto drop = [&](std::deque<MSG>& messages) {
      messages.erase(
          std::remove_if(messages.begin(), messages.end(), [&](const MSG& m) { return m.hwnd == window.handle; }),
          messages.end());
    };
    drop(queue->posted);
    drop(queue->input);
    queue->timers.remove_if([&](const Timer& t) { return t.window == window.handle; });
    if (queue->active == window.handle) queue->active = nullptr;
    if (queue->focus == window.handle) queue->focus = nullptr;
  }
  if (state.foreground == window.handle) state.foreground = nullptr;
  if (state.capture == window.handle) state.capture = nullptr;
  // Windows owned by this one (of other threads) lose their owner.
  for (auto& [handle, other] : state.windows)
    if (other->owner == window.handle) other->owner = nullptr;
  // This drops the map's reference, so it comes last. Callers keep a shared_ptr of their own,
  // otherwise `window` would dangle from here on.
  state.windows.erase(window.handle);
}

// WM_PARENTNOTIFY climbs while the notifying window is a child that asks
// for it.
void ParentNotify(HWND handle, UINT event) {
  State& state = GetState();
  HWND current = handle;
  LONG_PTR id = 0;
  {
    std::lock_guard lock(state.mutex);
    // Read once, since each ancestor is told the id and handle of the window where the event
    // began, not of the one that passed it on.
    if (auto w = FindWindowLocked(state, handle)) id = w->id;
  }
  for (;;) {
    HWND parent = nullptr;
    {
      std::lock_guard lock(state.mutex);
      // Looked up in each round because a handler may have destroyed the window. For a grandchild
      // inside a child inside a top-level window, the child is told first, then the top-level, and
      // the climb ends there because that one lacks WS_CHILD.
      auto w = FindWindowLocked(state, current);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
      parent = w->parent;
    }
    if (!parent) return;
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(handle));
    current = parent;
  }
}

// Returns a copy, so callers can walk it while the real list shrinks under them.
std::vector<HWND> ChildrenOf(HWND handle) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, handle);
  return w ? w->children : std::vector<HWND>{};
}

// First pass of destruction, from the top down: a window gets WM_DESTROY before its children do,
// while all of their records still exist.
void SendDestroyMessages(HWND handle) {
  State& state = GetState();
  bool active = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    if (!w) return;
    w->destroying = true;
    auto queue = QueueOfLocked(state, w->threadId);
    active = queue && queue->active == handle;
  }
  // Activation moves on before WM_DESTROY. The window is already marked as destroying, so it will
  // not be picked again.
  if (active) ActivateOther(handle);
  SendMessageW(handle, WM_DESTROY, 0, 0);
  // The children are read after WM_DESTROY was handled, so those the handler added or removed are
  // accounted for.
  for (HWND child : ChildrenOf(handle)) SendDestroyMessages(child);
}

// Second pass, from the bottom up: children are freed before their parent. A record outlives its
// own WM_NCDESTROY, so the procedure can still reach its extra bytes and free what they point to.
void FreeWindowTree(HWND handle) {
  State& state = GetState();
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    if (!w) return;
    w->destroying = true;
  }
  for (HWND child : ChildrenOf(handle)) FreeWindowTree(child);
  SendMessageW(handle, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(state.mutex);
  // Found again because the handler ran without the lock. The shared_ptr keeps the record alive
  // through FreeWindowLocked.
  if (auto w = FindWindowLocked(state, handle)) FreeWindowLocked(state, *w);
}

// Counts the overlapped windows placed by default; CreateWindowExW changes it under the state
// lock.
int g_cascade = 0;

}  // namespace

// Folds a to z and leaves other characters as they are, so "Button" becomes "BUTTON". The name
// must not be null.
std::u16string UpperKey(LPCWSTR name) {
  std::u16string key;
  for (; *name; ++name) {
    char16_t c = *name;
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    key.push_back(c);
  }
  return key;
}

// Finds a class by atom, when the pointer carries a small integer instead of an address, or by its
// folded name. A null name finds nothing.
std::shared_ptr<WindowClass> FindClassLocked(State& state, LPCWSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& cls : state.classes)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  const std::u16string key = UpperKey(name);
  for (auto& cls : state.classes)
    if (cls->key == key) return cls;
  return nullptr;
}

// Windows owned by `owner` (directly or not) lie just above it, keeping
// their order among themselves; a topmost owner's owned windows join its
// band (an owned topmost window of a plain owner stays in its own).
void KeepOwnedAboveLocked(State& state, HWND owner) {
  // Follows the owner links upwards. The limit of 64 steps ends the walk even if owners set
  // through GWLP_HWNDPARENT form a ring.
  auto ownedBy = [&](HWND h) {
    for (int depth = 0; h && depth < 64; ++depth) {
      auto w = FindWindowLocked(state, h);
      if (!w) return false;
      if (w->owner == owner) return true;
      h = w->owner;
    }
    return false;
  };
  auto ownerWindow = FindWindowLocked(state, owner);
  if (!ownerWindow) return;
  const bool topmost = ownerWindow->exStyle & WS_EX_TOPMOST;
  std::vector<HWND>& list = state.topLevels;
  // Without a place in the top-level list there is nothing to arrange around.
  if (std::find(list.begin(), list.end(), owner) == list.end()) return;
  if (topmost)
    for (auto& [handle, w] : state.windows)
      if (!w->parent && ownedBy(handle)) w->exStyle |= WS_EX_TOPMOST;
  // Owned windows of the owner's band travel with it.
  std::vector<HWND> lifted;
  // Pulls the owned windows out in list order and puts them back just before the owner. With B and
  // C owned by O, the list A, O, B, C becomes A, B, C, O.
  for (auto it = list.begin(); it != list.end();) {
    auto w = *it == owner ? nullptr : FindWindowLocked(state, *it);
    if (w && ownedBy(*it) && bool(w->exStyle & WS_EX_TOPMOST) == topmost) {
      lifted.push_back(*it);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  // The owner is searched for again because the erasures above moved the elements.
  list.insert(std::find(list.begin(), list.end(), owner), lifted.begin(), lifted.end());
}

// Places a window in its sibling list; topmost top-levels stay above the
// others and owned windows above their owner.
void PlaceLocked(State& state, Window& window, HWND after) {
  std::vector<HWND>* list = SiblingsLocked(state, window);
  if (!list) return;
  // Taken out first, so the position below is worked out without the window itself. For a new
  // window this removes nothing.
  list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
  const bool topLevel = !window.parent;
  if (topLevel && after == HWND_TOPMOST) window.exStyle |= WS_EX_TOPMOST;
  if (topLevel && after == HWND_NOTOPMOST) window.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  // The first position below the topmost band; in a list of children it is simply the front.
  auto firstPlain = [&] {
    auto it = list->begin();
    if (topLevel)
      while (it != list->end() && IsTopmost(state, *it)) ++it;
    return it;
  };
  std::vector<HWND>::iterator at;
  if (after == HWND_BOTTOM) {
    at = list->end();
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // The front of the list is the top of the order. A plain window N raised over T1, T2, P1,
    // where the first two are topmost, gives T1, T2, N, P1.
    at = (topLevel && (window.exStyle & WS_EX_TOPMOST)) ? list->begin() : firstPlain();
  } else {
    // Any other value is a sibling to go right behind. One that is not in the list, the window's
    // own handle included since it was just removed, falls back to the first plain position.
    at = std::find(list->begin(), list->end(), after);
    if (at != list->end())
      ++at;
    else
      at = firstPlain();
  }
  list->insert(at, window.handle);
  if (!topLevel) return;
  if (after == HWND_NOTOPMOST) {
    // Leaving the topmost band takes the windows it owns along.
    for (auto& [handle, w] : state.windows) {
      // Climbs from each window without a parent through its owners, so windows owned indirectly
      // lose the topmost bit as well.
      HWND o = w->parent ? nullptr : w->owner;
      for (int depth = 0; o && depth < 64; ++depth) {
        if (o == window.handle) {
          w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
          break;
        }
        auto ow = FindWindowLocked(state, o);
        o = ow ? ow->owner : nullptr;
      }
    }
  }
  // Finds the end of the owner chain. For a window without an owner that is the window itself, so
  // the call at the end arranges its own owned windows.
  HWND root = window.handle;
  for (int depth = 0; depth < 64; ++depth) {
    auto w = FindWindowLocked(state, root);
    if (!w || !w->owner) break;
    root = w->owner;
  }
  // An owned window raised in its owner's band brings the owner along,
  // just below the owned windows.
  auto rootWindow = FindWindowLocked(state, root);
  // Example: D1 and D2 are owned by R, the order is X, D1, D2, R, and D2 is raised. That gives D2,
  // X, D1, R; moving R behind D2 gives D2, R, X, D1; KeepOwnedAboveLocked then lifts both dialogs,
  // for D2, D1, R, X.
  if (root != window.handle && after != HWND_BOTTOM && rootWindow &&
      (rootWindow->exStyle & WS_EX_TOPMOST) == (window.exStyle & WS_EX_TOPMOST)) {
    list->erase(std::remove(list->begin(), list->end(), root), list->end());
    list->insert(std::find(list->begin(), list->end(), window.handle) + 1, root);
  }
  KeepOwnedAboveLocked(state, root);
}

// The kind of size change WM_SIZE reports for a window's state.
WPARAM SizeKind(DWORD style) {
  // Minimized wins when both bits are set.
  return (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// Reports the current client area. The values are copied out under the lock and sent after its
// release.
void SendSizeMove(HWND handle) {
  State& state = GetState();
  RECT rect;
  DWORD style;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    if (!w) return;
    // Cleared before the messages go out; CreateWindowExW reads the flag to decide whether they
    // are still owed.
    w->needSizeMove = false;
    rect = ClientInParent(*w);
    style = w->style;
  }
  SendMessageW(handle, WM_SIZE, SizeKind(style), MAKELPARAM(RectWidth(rect), RectHeight(rect)));
  SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
}

// A window counts as part of its own tree. The climb uses parents and not owners, so an owned
// popup is outside its owner's tree.
bool IsInTreeLocked(State& state, HWND root, HWND window) {
  while (window) {
    if (window == root) return true;
    auto w = FindWindowLocked(state, window);
    if (!w) return false;
    window = w->parent;
  }
  return false;
}

// Finds the innermost child under a point given in the client coordinates of `window`. Children
// are tried front to back, so the upper one of two overlapping siblings wins; with no child hit,
// the answer is the window itself.
HWND DeepestAt(State& state, const Window& window, POINT clientPoint) {
  for (HWND childHandle : window.children) {
    auto child = FindWindowLocked(state, childHandle);
    // Hidden and transparent children are passed over, which lets a sibling behind them take the
    // point.
    if (!child || !(child->style & WS_VISIBLE) || (child->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!RectContains(child->rect, clientPoint)) continue;
    // A disabled child still covers what lies behind it: the point goes to the parent, not to a
    // lower sibling.
    if (child->style & WS_DISABLED) return window.handle;
    // From the parent's client coordinates to the child's: with the child at (10, 10) and its
    // client area offset by (2, 20), the point (15, 40) becomes (3, 10).
    const POINT inner{clientPoint.x - child->rect.left - child->client.left,
                      clientPoint.y - child->rect.top - child->client.top};
    if (!RectContains(ClientRectOf(*child), inner)) return child->handle;  // over its frame
    return DeepestAt(state, *child, inner);
  }
  return window.handle;
}

// The fallback has the size of the monitor GetState starts with and covers an empty monitor list.
RECT PrimaryWork(State& state) {
  return state.monitors.empty() ? RECT{0, 0, 1920, 1080} : PrimaryMonitorLocked(state).work;
}

// maxCount includes the terminator: "hello" with room for 4 gives "hel" and returns 3. With no
// buffer or no room, nothing is written.
int CopyText(const std::u16string& text, LPWSTR out, int maxCount) {
  if (!out || maxCount <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
  return n;
}

// ----------------------------------------------------------------- state

State& GetState() {
  // Built once, on first use, and not deleted, so thread cleanups and static destructors that run
  // late can still reach it.
  static State* const state = [] {
    auto* s = new State();
    s->monitors.push_back(Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}});
    return s;
  }();
  return *state;
}

// The 64-bit count does not wrap after about 49.7 days as the 32-bit one does.
ULONGLONG Now() { return GetTickCount64(); }

// The lock must be held for the lookup. The returned shared_ptr keeps the record alive beyond it,
// but the window may be destroyed as soon as the lock is released, so look it up again after
// sending messages.
std::shared_ptr<Window> FindWindowLocked(State& state, HWND window) {
  auto it = state.windows.find(window);
  if (it == state.windows.end() || it->second->destroyed) return nullptr;
  return it->second;
}

std::shared_ptr<Window> FindWindowOrFailLocked(State& state, HWND window) {
  auto w = FindWindowLocked(state, window);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Creates the calling thread's queue on first use; QueueOfLocked, by contrast, returns null for a
// thread that has none.
std::shared_ptr<Queue> CurrentQueueLocked(State& state) {
  const DWORD tid = GetCurrentThreadId();
  auto it = state.queues.find(tid);
  if (it != state.queues.end()) return it->second;
  auto queue = std::make_shared<Queue>();
  queue->threadId = tid;
  state.queues[tid] = queue;
  // Setting the id is what makes the destructor of t_cleanup do its work at the end of the thread.
  if (!t_cleanupDone) t_cleanup.threadId = tid;
  return queue;
}

std::shared_ptr<Queue> CurrentQueue() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return CurrentQueueLocked(state);
}

std::shared_ptr<Queue> QueueOfLocked(State& state, DWORD threadId) {
  auto it = state.queues.find(threadId);
  return it == state.queues.end() ? nullptr : it->second;
}

void WakeLocked(Queue& queue) {
  // A notification is lost on a thread that is not waiting yet; the count keeps a trace of it.
  ++queue.changes;
  queue.wake.notify_all();
}

void WakeAllLocked(State& state) {
  for (auto& [tid, queue] : state.queues) WakeLocked(*queue);
}

// Clears up after a thread that has ended. Its windows are freed directly, without WM_DESTROY or
// WM_NCDESTROY, since their thread can no longer run the procedures.
void ForgetThreadLocked(State& state, DWORD threadId) {
  auto queue = QueueOfLocked(state, threadId);
  if (!queue) return;
  queue->alive = false;
  // Messages sent to this thread will get no answer now. They are marked done and their senders
  // woken, or those would go on waiting.
  for (auto& sent : queue->sent) {
    sent->done = true;
    if (sent->sender) WakeLocked(*sent->sender);
  }
  queue->sent.clear();
  // Collected first because FreeWindowLocked erases from state.windows, which must not happen
  // inside a loop over it. The copies also keep the records alive during the call.
  std::vector<std::shared_ptr<Window>> gone;
  for (auto& [handle, w] : state.windows)
    if (w->threadId == threadId) gone.push_back(w);
  for (auto& w : gone) FreeWindowLocked(state, *w);
  state.queues.erase(threadId);
}

// A window is visible when it and all its ancestors have WS_VISIBLE; a broken parent link counts
// as hidden. The raw pointer stays good because the map holds the records while the lock is held.
bool IsVisibleLocked(State& state, const Window& window) {
  const Window* w = &window;
  for (;;) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    auto parent = FindWindowLocked(state, w->parent);
    if (!parent) return false;
    w = parent.get();
  }
}

// Screen position of the window's corner. It and ClientOriginLocked call each other up the parent
// chain: with a top-level at (100, 50), its client area offset by (4, 24) and a child at (10, 10),
// the child's origin is (114, 84).
POINT WindowOriginLocked(State& state, const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  if (window.parent) {
    if (auto p = FindWindowLocked(state, window.parent)) {
      const POINT base = ClientOriginLocked(state, *p);
      origin.x += base.x;
      origin.y += base.y;
    }
  }
  return origin;
}

POINT ClientOriginLocked(State& state, const Window& window) {
  POINT origin = WindowOriginLocked(state, window);
  origin.x += window.client.left;
  origin.y += window.client.top;
  return origin;
}

RECT ScreenRectLocked(State& state, const Window& window) {
  const POINT origin = WindowOriginLocked(state, window);
  return RECT{origin.x, origin.y, origin.x + RectWidth(window.rect), origin.y + RectHeight(window.rect)};
}

// Climbs parents and not owners, so an owned dialog is its own root. An unknown window gives null.
HWND RootLocked(State& state, HWND window) {
  auto w = FindWindowLocked(state, window);
  while (w && w->parent) {
    auto parent = FindWindowLocked(state, w->parent);
    if (!parent) break;
    w = parent;
  }
  return w ? w->handle : nullptr;
}

// Adds to the area waiting to be painted. A null rect means the whole client area; hidden windows
// and areas outside the client are dropped without a mark.
void InvalidateLocked(State& state, Window& window, const RECT* rect, bool erase) {
  if (!IsVisibleLocked(state, window)) return;
  const RECT client = ClientRectOf(window);
  RECT area = client;
  if (rect && !RectIntersect(area, *rect, client)) return;
  if (RectEmpty(area)) return;
  // One bounding rectangle is kept, not a region: adding (90, 90, 100, 100) to (0, 0, 10, 10)
  // marks all of (0, 0, 100, 100).
  window.update = window.hasUpdate ? RectUnion(window.update, area) : area;
  window.hasUpdate = true;
  window.erasePending = window.erasePending || erase;
  if (auto queue = QueueOfLocked(state, window.threadId)) WakeLocked(*queue);
  // With WS_CLIPCHILDREN the children are left alone; otherwise the area is passed down to them.
  if (window.style & WS_CLIPCHILDREN) return;
  for (HWND childHandle : window.children) {
    auto child = FindWindowLocked(state, childHandle);
    if (!child) continue;
    const RECT at = ClientInParent(*child);
    // Shifted into the child's client coordinates. The call clips it to the child, so one that the
    // area misses is not marked.
    RECT inChild{area.left - at.left, area.top - at.top, area.right - at.left, area.bottom - at.top};
    InvalidateLocked(state, *child, &inChild, erase);
  }
}

// Rectangles turned inside out count as empty too.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Empty rectangles are not treated apart and would stretch the result, so InvalidateLocked checks
// hasUpdate before it calls this.
RECT RectUnion(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Rectangles that merely touch do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) give false and
// a zero rectangle. `out` may be one of the inputs, since the result is complete before it is
// assigned.
bool RectIntersect(RECT& out, const RECT& a, const RECT& b) {
  out =
      RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(out)) {
    out = RECT{0, 0, 0, 0};
    return false;
  }
  return true;
}

// The right and bottom edges lie outside, so a point on the border of two adjoining rectangles
// belongs to one of them.
bool RectContains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The procedure is read under the lock but called after its release, since it may call back into
// functions that take it. A window that is gone yields 0.
LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// --------------------------------------------------------- activation

HWND ActivateWindow(HWND window, WORD how, bool raise) {
  // Makes a window the calling thread's active one, or none when it is null. The old window is
  // told first, then the state changes, and the new window is told last. Handlers run between the
  // steps without the lock, so the windows are checked again along the way.
  State& state = GetState();
  HWND old = nullptr;
  bool threadWasForeground = false;
  std::vector<HWND> threadTopLevels;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window) {
      // A child stands for its top-level window. Windows of other threads are refused, because the
      // active window is kept per queue.
      window = RootLocked(state, window);
      auto w = FindWindowLocked(state, window);
      if (!w || w->threadId != queue->threadId) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    old = queue->active;
    // Already active: the foreground is brought up to date, but no messages are sent.
    if (old == window) {
      if (window) state.foreground = window;
      return old;
    }
    auto fg = FindWindowLocked(state, state.foreground);
    // Noted before anything changes; it decides below whether WM_ACTIVATEAPP is due.
    threadWasForeground = fg && fg->threadId == queue->threadId;
    for (HWND h : state.topLevels) {
      auto w = FindWindowLocked(state, h);
      if (w && w->threadId == queue->threadId && !w->messageOnly) threadTopLevels.push_back(h);
    }
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(window));
  }
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    // The old window's handlers may have destroyed the new one, and then nothing becomes active.
    queue->active = window && FindWindowLocked(state, window) ? window : nullptr;
    if (queue->active)
      state.foreground = queue->active;
    else if (state.foreground == old)
      state.foreground = nullptr;
  }
  // SWP_NOACTIVATE because the activation is already under way here; the call is wanted for the
  // order alone.
  if (raise && window && IsWindow(window))
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (window) KestrinBackendActivated(window);
  // Sent when the thread gains or gives up the foreground. Switching between two windows of the
  // foreground thread sends neither form.
  if (!threadWasForeground && window) {
    for (HWND h : threadTopLevels)
      if (IsWindow(h)) SendMessageW(h, WM_ACTIVATEAPP, TRUE, 0);
  } else if (threadWasForeground && !window) {
    for (HWND h : threadTopLevels)
      if (IsWindow(h)) SendMessageW(h, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (window && IsWindow(window)) {
    SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(window) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
  // Focus left behind in a window that is no longer active goes away.
  HWND staleFocus = nullptr;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    // Focus may stay in the active window or a descendant of it. Elsewhere it is cleared under the
    // lock before its window hears WM_KILLFOCUS.
    if (queue->focus && !(queue->active && IsInTreeLocked(state, queue->active, queue->focus))) {
      staleFocus = queue->focus;
      queue->focus = nullptr;
    }
  }
  if (staleFocus && IsWindow(staleFocus)) SendMessageW(staleFocus, WM_KILLFOCUS, 0, 0);
  return old;
}

// Finds the frontmost visible, enabled window that `disabled` owns directly or through others,
// such as a dialog whose owner was disabled while it is open. Windows being destroyed are passed
// over.
HWND EnabledPopupOfLocked(State& state, HWND disabled) {
  for (HWND h : state.topLevels) {
    auto w = FindWindowLocked(state, h);
    if (!w || w->destroying || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED) || w->messageOnly) continue;
    HWND o = w->owner;
    for (int depth = 0; o && depth < 64; ++depth) {
      if (o == disabled) return h;
      auto ow = FindWindowLocked(state, o);
      o = ow ? ow->owner : nullptr;
    }
  }
  return nullptr;
}

HWND EnabledPopupOf(HWND disabled) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return EnabledPopupOfLocked(state, disabled);
}

// Chooses the calling thread's next active window when `leaving` goes away.
void ActivateOther(HWND leaving) {
  State& state = GetState();
  HWND next = nullptr;
  {
    std::lock_guard lock(state.mutex);
    const DWORD tid = GetCurrentThreadId();
    // Hidden, disabled, minimized, message-only and dying windows do not qualify, nor do those
    // with WS_EX_NOACTIVATE.
    auto usable = [&](HWND h) {
      auto w = FindWindowLocked(state, h);
      return w && h != leaving && !w->destroying && w->threadId == tid && !w->messageOnly && (w->style & WS_VISIBLE) &&
             !(w->style & (WS_DISABLED | WS_MINIMIZE)) && !(w->exStyle & WS_EX_NOACTIVATE);
    };
    // The owner comes first, so closing a dialog returns to the window that owns it; failing that,
    // the frontmost usable window is taken.
    if (auto w = FindWindowLocked(state, leaving); w && w->owner && usable(w->owner)) next = w->owner;
    for (size_t i = 0; !next && i < state.topLevels.size(); ++i)
      if (usable(state.topLevels[i])) next = state.topLevels[i];
  }
  // With no candidate, next is null and the thread is left without an active window.
  ActivateWindow(next, WA_ACTIVE);
}

}  // namespace kestrin::user

using namespace kestrin::user;

// ---------------------------------------------------------------- windows

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The record is built and listed under the lock; then messages go out without it, in this order:
  // WM_GETMINMAXINFO where it applies, WM_NCCREATE, WM_CREATE, any size and move still owed, and
  // WM_PARENTNOTIFY for a child. The window is shown last. Handlers may destroy it on the way,
  // hence the repeated IsWindow checks.
  State& state = GetState();
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  // Kept because `parent` is rewritten below, while CREATESTRUCTW reports what the caller passed.
  const HWND parentArgument = parent;
  // Remembered here because WS_VISIBLE is taken out of the style below; the window stays hidden
  // until ShowWindow at the end.
  const bool visible = style & WS_VISIBLE;
  EnsureSystemClass(className);
  ImposeControlStyles(className, style, exStyle);
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    cls = FindClassLocked(state, className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    // Cleared before the child test, so a WS_CHILD window under HWND_MESSAGE is refused with an
    // error of its own.
    if (messageOnly) parent = nullptr;
    if ((style & WS_CHILD) && !parent) {
      SetLastError(messageOnly ? ERROR_INVALID_PARAMETER : ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    HWND owner = nullptr;
    if (parent) {
      if (!FindWindowOrFailLocked(state, parent)) return nullptr;
      // For a window that is not a child, the parent argument names an owner. The owner is the
      // root of the given window, so passing a button makes its top-level window the owner.
      if (!(style & WS_CHILD)) {
        owner = RootLocked(state, parent);
        parent = nullptr;
      }
    }
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    style &= ~static_cast<DWORD>(WS_VISIBLE);

    const bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    const RECT work = PrimaryWork(state);
    if (x == CW_USEDEFAULT) {
      if (overlapped) {
        // Default positions step by 26 pixels and start over after eight: the third window is 52
        // from the corner, the ninth is back at 0. The caller's y is ignored when x is
        // CW_USEDEFAULT.
        const int step = 26 * (g_cascade++ % 8);
        x = work.left + step;
        y = work.top + step;
      } else {
        x = 0;
        y = 0;
      }
    }
    if (width == CW_USEDEFAULT) {
      if (overlapped) {
        // Three quarters of the work area: 1440 x 810 on a 1920 x 1080 one.
        width = RectWidth(work) * 3 / 4;
        height = RectHeight(work) * 3 / 4;
      } else {
        width = 0;
        height = 0;
      }
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto w = std::make_shared<Window>();
    // The counter moves up with each window and a freed handle is not given back to it, so a stale
    // handle does not come to mean a newer window.
    handle = reinterpret_cast<HWND>(state.nextHandle);
    state.nextHandle += 4;
    w->handle = handle;
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->messageOnly = messageOnly;
    w->threadId = queue->threadId;
    w->rect = RECT{x, y, x + width, y + height};
    // The client area covers the whole window until RecalcClientArea runs after WM_NCCREATE.
    w->client = RECT{0, 0, width, height};
    w->normalRect = w->rect;
    // The menu argument has two meanings: the id of a child, or the menu of another window.
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    if (!(style & WS_CHILD) && menu) {
      w->hasMenu = true;
      w->menu = menu;
    }
    // A child starts with its parent's cue state, so it matches a window whose cues have already
    // changed.
    if (parent) {
      if (auto p = FindWindowLocked(state, parent)) w->uiState = p->uiState;
    } else if (state.keyboardCues) {
      w->uiState = 0;
    }
    // Must be in the map before PlaceLocked, which looks windows up by handle.
    state.windows[handle] = w;
    ++cls->windowCount;
    PlaceLocked(state, *w, HWND_TOP);
  }

  // Sizable and overlapped windows may limit their size before WM_NCCREATE; a plain popup or child
  // is not asked.
  if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO info{};
    {
      std::lock_guard lock(state.mutex);
      const RECT work = PrimaryWork(state);
      info.ptMaxSize = POINT{RectWidth(work), RectHeight(work)};
      info.ptMaxPosition = POINT{work.left, work.top};
      info.ptMinTrackSize = POINT{0, 0};
      info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    }
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, handle)) {
      // The upper limit is raised to the lower one where needed, because std::clamp requires them
      // in order: a minimum of 300 with a maximum of 200 gives 300.
      width = std::clamp<int>(width, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
      height = std::clamp<int>(height, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
      w->client = RECT{0, 0, width, height};
      w->normalRect = w->rect;
    }
  }

  // Children and message-only windows are not announced to the backend.
  if (!(style & WS_CHILD) && parentArgument != HWND_MESSAGE) KestrinBackendCreated(handle);
  CREATESTRUCTW create{param,      instance,  menu,   parentArgument, height, width, 0, 0, static_cast<LONG>(style),
                       windowName, className, exStyle};
  {
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, handle)) {
      // Filled from the record, so the procedure sees the final numbers and not CW_USEDEFAULT.
      create.x = w->rect.left;
      create.y = w->rect.top;
      create.cx = RectWidth(w->rect);
      create.cy = RectHeight(w->rect);
    }
  }
  // A refusal here frees the window without WM_DESTROY; it gets WM_NCDESTROY alone. A -1 from
  // WM_CREATE below goes through DestroyWindow and so gets both.
  if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    FreeWindowTree(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  RecalcClientArea(handle);
  if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  bool needSizeMove;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    // Read after WM_CREATE, because a handler that already caused the pair to be sent has cleared
    // the flag.
    needSizeMove = w && w->needSizeMove;
  }
  if (needSizeMove) SendSizeMove(handle);
  if (style & WS_CHILD) ParentNotify(handle, WM_CREATE);
  if (visible && IsWindow(handle))
    ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

// Only the thread that made the window may destroy it. The order is: tell the parent, hide,
// destroy the owned windows, send WM_DESTROY down the tree, then free it from the leaves up.
BOOL DestroyWindow(HWND window) {
  State& state = GetState();
  bool child;
  bool visible;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A call made from a handler during destruction reports success and leaves the work to the
    // outer call.
    if (w->destroying) return TRUE;
    w->destroying = true;
    child = w->style & WS_CHILD;
    visible = w->style & WS_VISIBLE;
  }
  if (child) ParentNotify(window, WM_DESTROY);
  if (!IsWindow(window)) return TRUE;
  if (visible) {
    if (child)
      ShowWindow(window, SW_HIDE);
    else
      SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  if (!IsWindow(window)) return TRUE;
  if (!child) {
    // Searches from the start in each round because destroying a window changes the list. Windows
    // already being destroyed are skipped, so the loop ends.
    for (;;) {
      HWND owned = nullptr;
      {
        std::lock_guard lock(state.mutex);
        for (HWND h : state.topLevels) {
          auto w = FindWindowLocked(state, h);
          if (!w || w->owner != window || w->destroying) continue;
          if (w->threadId == GetCurrentThreadId()) {
            owned = h;
            break;
          }
          // Another thread's window cannot be destroyed from here, so it is cut loose and lives on
          // without an owner.
          w->owner = nullptr;
        }
      }
      if (!owned) break;
      DestroyWindow(owned);
    }
  }
  SendDestroyMessages(window);
  FreeWindowTree(window);
  if (!child) KestrinBackendDestroyed(window);
  return TRUE;
}

// Stays TRUE during destruction, until FreeWindowLocked has run, so handlers of WM_DESTROY and
// WM_NCDESTROY can still use the handle.
BOOL IsWindow(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindWindowLocked(state, window) != nullptr;
}

// Indirect children count, but a window is not a child of itself, and owners play no part.
BOOL IsChild(HWND parent, HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = FindWindowLocked(state, w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  // An overlapped window gives null even if it has an owner; GetWindow with GW_OWNER returns that.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return RootLocked(state, window);
    // Goes up to the root by parents, then on by owners, so a control in a dialog leads to the
    // window that owns the dialog.
    case GA_ROOTOWNER: {
      HWND h = RootLocked(state, window);
      for (auto r = FindWindowLocked(state, h); r && r->owner; r = FindWindowLocked(state, r->owner)) h = r->owner;
      return h;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND window, UINT command) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return nullptr;
  if (command == GW_OWNER) return w->owner;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // The sibling list runs from top to bottom, so GW_HWNDFIRST is the uppermost window and
  // GW_HWNDNEXT the one below. The ends of the list give null.
  std::vector<HWND>* list = SiblingsLocked(state, *w);
  if (!list || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), window);
  switch (command) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list->end() || it == list->begin()) ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

namespace {

// Enumerations work on a snapshot and skip windows destroyed meanwhile, so
// callbacks may create and destroy windows.
BOOL EnumSnapshot(const std::vector<HWND>& handles, WNDENUMPROC proc, LPARAM param) {
  // A callback that returns zero stops the walk and makes the result FALSE; an empty list counts
  // as success.
  if (!proc) return FALSE;
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  // The lock covers the copying alone; it is released before the callbacks run.
  std::vector<HWND> handles;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    for (HWND h : state.topLevels)
      if (auto w = FindWindowLocked(state, h); w && !w->messageOnly) handles.push_back(h);
  }
  return EnumSnapshot(handles, proc, param);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> handles;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    for (HWND h : state.topLevels)
      if (auto w = FindWindowLocked(state, h); w && !w->messageOnly && w->threadId == threadId) handles.push_back(h);
  }
  // A thread without windows gives FALSE, where EnumWindows would report success for an empty
  // list.
  if (handles.empty()) return FALSE;
  return EnumSnapshot(handles, proc, param);
}

namespace {

// Lists a child before its own descendants: A with children a1 and a2, followed by B, gives A, a1,
// a2, B.
void CollectDescendants(State& state, const Window& w, std::vector<HWND>& out) {
  for (HWND h : w.children) {
    auto child = FindWindowLocked(state, h);
    if (!child) continue;
    out.push_back(h);
    CollectDescendants(state, *child, out);
  }
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> handles;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, parent);
    // An unknown parent fails, while a parent without children succeeds with no callback. The
    // parent itself is not listed.
    if (!w) return FALSE;
    CollectDescendants(state, *w, handles);
  }
  return EnumSnapshot(handles, proc, param);
}
