// Window classes, windows and their lifetime, window longs and texts,
// geometry and z-order, visibility, activation, focus and capture.
#include <algorithm>
#include <cstring>

#include "platform/WinUserState.h"

namespace kestrin::user {

namespace {

// Forgets a thread's queue and windows when the thread ends. The flag is
// trivially destructible, so code running after the cleanup (static
// destructors on the main thread) can still read it and does not register
// again with an object that is gone.
thread_local bool t_cleanupDone = false;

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

std::u16string UpperKey(LPCWSTR name) {
  std::u16string key;
  for (; *name; ++name) {
    char16_t c = *name;
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    key.push_back(c);
  }
  return key;
}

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

// Places a window in its sibling list; topmost top-levels stay above the
// others.
void PlaceLocked(State& state, Window& window, HWND after) {
  std::vector<HWND>* list = SiblingsLocked(state, window);
  if (!list) return;
  list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
  const bool topLevel = !window.parent;
  if (topLevel && after == HWND_TOPMOST) window.exStyle |= WS_EX_TOPMOST;
  if (topLevel && after == HWND_NOTOPMOST) window.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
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
    at = (topLevel && (window.exStyle & WS_EX_TOPMOST)) ? list->begin() : firstPlain();
  } else {
    at = std::find(list->begin(), list->end(), after);
    if (at != list->end()) ++at;
    else at = firstPlain();
  }
  list->insert(at, window.handle);
}

void FreeWindowLocked(State& state, Window& window) {
  if (window.destroyed) return;
  window.destroyed = true;
  if (std::vector<HWND>* list = SiblingsLocked(state, window))
    list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
  if (window.cls) --window.cls->windowCount;
  if (auto queue = QueueOfLocked(state, window.threadId)) {
    auto drop = [&](std::deque<MSG>& messages) {
      messages.erase(std::remove_if(messages.begin(), messages.end(),
                                    [&](const MSG& m) { return m.hwnd == window.handle; }),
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
  state.windows.erase(window.handle);
}

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// The kind of size change WM_SIZE reports for a window's state.
static WPARAM SizeKind(DWORD style) {
  return (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

void SendSizeMove(HWND handle) {
  State& state = GetState();
  RECT rect;
  DWORD style;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    if (!w) return;
    w->needSizeMove = false;
    rect = w->rect;
    style = w->style;
  }
  SendMessageW(handle, WM_SIZE, SizeKind(style), MAKELPARAM(RectWidth(rect), RectHeight(rect)));
  SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
}

// WM_PARENTNOTIFY climbs while the notifying window is a child that asks
// for it.
void ParentNotify(HWND handle, UINT event) {
  State& state = GetState();
  HWND current = handle;
  LONG_PTR id = 0;
  {
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, handle)) id = w->id;
  }
  for (;;) {
    HWND parent = nullptr;
    {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, current);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
      parent = w->parent;
    }
    if (!parent) return;
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(handle));
    current = parent;
  }
}

std::vector<HWND> ChildrenOf(HWND handle) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, handle);
  return w ? w->children : std::vector<HWND>{};
}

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
  if (active) ActivateOther(handle);
  SendMessageW(handle, WM_DESTROY, 0, 0);
  for (HWND child : ChildrenOf(handle)) SendDestroyMessages(child);
}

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
  if (auto w = FindWindowLocked(state, handle)) FreeWindowLocked(state, *w);
}

bool InTree(State& state, HWND root, HWND window) {
  while (window) {
    if (window == root) return true;
    auto w = FindWindowLocked(state, window);
    if (!w) return false;
    window = w->parent;
  }
  return false;
}

HWND DeepestAt(State& state, const Window& window, POINT clientPoint) {
  for (HWND childHandle : window.children) {
    auto child = FindWindowLocked(state, childHandle);
    if (!child || !(child->style & WS_VISIBLE) || (child->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!RectContains(child->rect, clientPoint)) continue;
    if (child->style & WS_DISABLED) return window.handle;
    return DeepestAt(state, *child, POINT{clientPoint.x - child->rect.left, clientPoint.y - child->rect.top});
  }
  return window.handle;
}

RECT PrimaryWork(State& state) {
  return state.monitors.empty() ? RECT{0, 0, 1920, 1080} : state.monitors.front().work;
}

int g_cascade = 0;

}  // namespace

// ----------------------------------------------------------------- state

State& GetState() {
  static State* const state = [] {
    auto* s = new State();
    s->monitors.push_back(Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}});
    return s;
  }();
  return *state;
}

ULONGLONG Now() { return GetTickCount64(); }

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

std::shared_ptr<Queue> CurrentQueueLocked(State& state) {
  const DWORD tid = GetCurrentThreadId();
  auto it = state.queues.find(tid);
  if (it != state.queues.end()) return it->second;
  auto queue = std::make_shared<Queue>();
  queue->threadId = tid;
  state.queues[tid] = queue;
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
  ++queue.changes;
  queue.wake.notify_all();
}

void WakeAllLocked(State& state) {
  for (auto& [tid, queue] : state.queues) WakeLocked(*queue);
}

void ForgetThreadLocked(State& state, DWORD threadId) {
  auto queue = QueueOfLocked(state, threadId);
  if (!queue) return;
  queue->alive = false;
  for (auto& sent : queue->sent) {
    sent->done = true;
    if (sent->sender) WakeLocked(*sent->sender);
  }
  queue->sent.clear();
  std::vector<std::shared_ptr<Window>> gone;
  for (auto& [handle, w] : state.windows)
    if (w->threadId == threadId) gone.push_back(w);
  for (auto& w : gone) FreeWindowLocked(state, *w);
  state.queues.erase(threadId);
}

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

POINT ClientOriginLocked(State& state, const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  HWND parent = window.parent;
  while (parent) {
    auto p = FindWindowLocked(state, parent);
    if (!p) break;
    origin.x += p->rect.left;
    origin.y += p->rect.top;
    parent = p->parent;
  }
  return origin;
}

RECT ScreenRectLocked(State& state, const Window& window) {
  const POINT origin = ClientOriginLocked(state, window);
  return RECT{origin.x, origin.y, origin.x + RectWidth(window.rect), origin.y + RectHeight(window.rect)};
}

HWND RootLocked(State& state, HWND window) {
  auto w = FindWindowLocked(state, window);
  while (w && w->parent) {
    auto parent = FindWindowLocked(state, w->parent);
    if (!parent) break;
    w = parent;
  }
  return w ? w->handle : nullptr;
}

void InvalidateLocked(State& state, Window& window, const RECT* rect, bool erase) {
  if (!IsVisibleLocked(state, window)) return;
  const RECT client{0, 0, RectWidth(window.rect), RectHeight(window.rect)};
  RECT area = client;
  if (rect && !RectIntersect(area, *rect, client)) return;
  if (RectEmpty(area)) return;
  window.update = window.hasUpdate ? RectUnion(window.update, area) : area;
  window.hasUpdate = true;
  window.erasePending = window.erasePending || erase;
  if (auto queue = QueueOfLocked(state, window.threadId)) WakeLocked(*queue);
  if (window.style & WS_CLIPCHILDREN) return;
  for (HWND childHandle : window.children) {
    auto child = FindWindowLocked(state, childHandle);
    if (!child) continue;
    RECT inChild{area.left - child->rect.left, area.top - child->rect.top, area.right - child->rect.left,
                 area.bottom - child->rect.top};
    InvalidateLocked(state, *child, &inChild, erase);
  }
}

bool IsInTreeLocked(State& state, HWND root, HWND window) { return InTree(state, root, window); }

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT RectUnion(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool RectIntersect(RECT& out, const RECT& a, const RECT& b) {
  out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  if (RectEmpty(out)) {
    out = RECT{0, 0, 0, 0};
    return false;
  }
  return true;
}

bool RectContains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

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

HWND ActivateWindow(HWND window, WORD how) {
  State& state = GetState();
  HWND old = nullptr;
  bool threadWasForeground = false;
  std::vector<HWND> threadTopLevels;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window) {
      window = RootLocked(state, window);
      auto w = FindWindowLocked(state, window);
      if (!w || w->threadId != queue->threadId) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    old = queue->active;
    if (old == window) {
      if (window) state.foreground = window;
      return old;
    }
    auto fg = FindWindowLocked(state, state.foreground);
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
    queue->active = window && FindWindowLocked(state, window) ? window : nullptr;
    if (queue->active) state.foreground = queue->active;
    else if (state.foreground == old) state.foreground = nullptr;
  }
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
    if (queue->focus && !(queue->active && InTree(state, queue->active, queue->focus))) {
      staleFocus = queue->focus;
      queue->focus = nullptr;
    }
  }
  if (staleFocus && IsWindow(staleFocus)) SendMessageW(staleFocus, WM_KILLFOCUS, 0, 0);
  return old;
}

void ActivateOther(HWND leaving) {
  State& state = GetState();
  HWND next = nullptr;
  {
    std::lock_guard lock(state.mutex);
    const DWORD tid = GetCurrentThreadId();
    auto usable = [&](HWND h) {
      auto w = FindWindowLocked(state, h);
      return w && h != leaving && !w->destroying && w->threadId == tid && !w->messageOnly &&
             (w->style & WS_VISIBLE) && !(w->style & (WS_DISABLED | WS_MINIMIZE)) &&
             !(w->exStyle & WS_EX_NOACTIVATE);
    };
    if (auto w = FindWindowLocked(state, leaving); w && w->owner && usable(w->owner)) next = w->owner;
    for (size_t i = 0; !next && i < state.topLevels.size(); ++i)
      if (usable(state.topLevels[i])) next = state.topLevels[i];
  }
  ActivateWindow(next, WA_ACTIVE);
}

}  // namespace kestrin::user

using namespace kestrin::user;

// ---------------------------------------------------------------- classes

static ATOM RegisterClassCommon(const WNDCLASSEXW& wc) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || wc.cbClsExtra < 0 ||
      wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (FindClassLocked(state, wc.lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc.lpszClassName;
  cls->key = UpperKey(wc.lpszClassName);
  cls->atom = state.nextAtom++;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->clsExtra = wc.cbClsExtra;
  cls->wndExtra = wc.cbWndExtra;
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->iconSmall = wc.hIconSm;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  state.classes.push_back(cls);
  return cls->atom;
}

ATOM RegisterClassW(const WNDCLASSW* wndClass) {
  if (!wndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wndClass->style, wndClass->lpfnWndProc, wndClass->cbClsExtra,
                 wndClass->cbWndExtra, wndClass->hInstance, wndClass->hIcon, wndClass->hCursor,
                 wndClass->hbrBackground, wndClass->lpszMenuName, wndClass->lpszClassName, nullptr};
  return RegisterClassCommon(ex);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wndClass) {
  if (!wndClass || wndClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterClassCommon(*wndClass);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto cls = FindClassLocked(state, className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  state.classes.erase(std::remove(state.classes.begin(), state.classes.end(), cls), state.classes.end());
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW wndClass) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto cls = FindClassLocked(state, className);
  if (!cls || !wndClass) {
    SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wndClass = WNDCLASSW{cls->style, cls->proc, cls->clsExtra, cls->wndExtra, cls->instance, cls->icon,
                        cls->cursor, cls->background, nullptr, cls->name.c_str()};
  return cls->atom;
}

static int CopyText(const std::u16string& text, LPWSTR out, int maxCount) {
  if (!out || maxCount <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
  return n;
}

int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  return CopyText(w->cls->name, className, maxCount);
}

// ---------------------------------------------------------------- windows

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& state = GetState();
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  const HWND parentArgument = parent;
  const bool visible = style & WS_VISIBLE;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    cls = FindClassLocked(state, className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly) parent = nullptr;
    if ((style & WS_CHILD) && !parent) {
      SetLastError(messageOnly ? ERROR_INVALID_PARAMETER : ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    HWND owner = nullptr;
    if (parent) {
      if (!FindWindowOrFailLocked(state, parent)) return nullptr;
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
    w->normalRect = w->rect;
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    state.windows[handle] = w;
    ++cls->windowCount;
    PlaceLocked(state, *w, HWND_TOP);
  }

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
      width = std::clamp<int>(width, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
      height = std::clamp<int>(height, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
      w->normalRect = w->rect;
    }
  }

  CREATESTRUCTW create{param,  instance, menu,      parentArgument,        height, width,
                       0,      0,        static_cast<LONG>(style), windowName, className, exStyle};
  {
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, handle)) {
      create.x = w->rect.left;
      create.y = w->rect.top;
      create.cx = RectWidth(w->rect);
      create.cy = RectHeight(w->rect);
    }
  }
  if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    FreeWindowTree(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  RECT calc;
  GetWindowRect(handle, &calc);
  SendMessageW(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  bool needSizeMove;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    needSizeMove = w && w->needSizeMove;
  }
  if (needSizeMove) SendSizeMove(handle);
  if (style & WS_CHILD) ParentNotify(handle, WM_CREATE);
  if (visible && IsWindow(handle))
    ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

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
          w->owner = nullptr;
        }
      }
      if (!owned) break;
      DestroyWindow(owned);
    }
  }
  SendDestroyMessages(window);
  FreeWindowTree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindWindowLocked(state, window) != nullptr;
}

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
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return RootLocked(state, window);
    case GA_ROOTOWNER: {
      HWND h = RootLocked(state, window);
      for (auto r = FindWindowLocked(state, h); r && r->owner; r = FindWindowLocked(state, r->owner)) h = r->owner;
      return h;
    }
    default:
      return nullptr;
  }
}

HWND GetWindow(HWND window, UINT command) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return nullptr;
  if (command == GW_OWNER) return w->owner;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  std::vector<HWND>* list = SiblingsLocked(state, *w);
  if (!list || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), window);
  switch (command) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == list->end() || it == list->begin()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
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

// Enumerations work on a snapshot and skip windows destroyed meanwhile, so
// callbacks may create and destroy windows.
static BOOL EnumSnapshot(const std::vector<HWND>& handles, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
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
  if (handles.empty()) return FALSE;
  return EnumSnapshot(handles, proc, param);
}

static void CollectDescendants(State& state, const Window& w, std::vector<HWND>& out) {
  for (HWND h : w.children) {
    auto child = FindWindowLocked(state, h);
    if (!child) continue;
    out.push_back(h);
    CollectDescendants(state, *child, out);
  }
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> handles;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, parent);
    if (!w) return FALSE;
    CollectDescendants(state, *w, handles);
  }
  return EnumSnapshot(handles, proc, param);
}

// ------------------------------------------------------------ window longs

// A value in the window's extra bytes, also overwritten when `replacement`
// is given; returns the value there before.
template <typename T>
static T ExtraValueLocked(Window& w, int index, const T* replacement) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  T old;
  std::memcpy(&old, w.extra.data() + index, sizeof old);
  if (replacement) std::memcpy(w.extra.data() + index, replacement, sizeof *replacement);
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    default:
      return ExtraValueLocked<LONG_PTR>(*w, index, nullptr);
  }
}

static LONG_PTR SetStyle(HWND window, int index, LONG_PTR value) {
  State& state = GetState();
  STYLESTRUCT change{};
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return 0;
    change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    change.styleNew = static_cast<DWORD>(value);
  }
  SendMessageW(window, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return 0;
    (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
  }
  SendMessageW(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  return static_cast<LONG_PTR>(static_cast<LONG>(change.styleOld));
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    if (!IsWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return SetStyle(window, index, value);
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // Sets the owner of a top-level window, as on Windows.
      old = reinterpret_cast<LONG_PTR>(w->owner);
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      return ExtraValueLocked(*w, index, &value);
  }
}

// The 32-bit forms read and write what the pointer-sized ones do, except the
// pointer-sized values, which do not fit, as on 64-bit Windows.
static LONG WindowLong(HWND window, int index, const LONG* replacement) {
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index < 0) {
    return static_cast<LONG>(replacement ? SetWindowLongPtrW(window, index, *replacement)
                                         : GetWindowLongPtrW(window, index));
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  return ExtraValueLocked(*w, index, replacement);
}

LONG GetWindowLongW(HWND window, int index) { return WindowLong(window, index, nullptr); }

LONG SetWindowLongW(HWND window, int index, LONG value) { return WindowLong(window, index, &value); }

// ------------------------------------------------------------------ texts

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  text[0] = 0;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// -------------------------------------------------------- default handling

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

static void StoreText(HWND window, LPCWSTR text) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (auto w = FindWindowLocked(state, window)) w->text = text ? std::u16string(text) : std::u16string();
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& state = GetState();
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) StoreText(window, create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      StoreText(window, reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return (w && w->cls->background) ? 1 : 0;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      if (parent) {
        const LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (answer) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      RECT rect;
      DWORD style;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w || !pos) return 0;
        w->needSizeMove = false;
        rect = w->rect;
        style = w->style;
      }
      if (!(pos->flags & SWP_NOCLIENTMOVE)) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
      if (!(pos->flags & SWP_NOCLIENTSIZE) || (pos->flags & SWP_STATECHANGED)) {
        SendMessageW(window, WM_SIZE, SizeKind(style), MAKELPARAM(RectWidth(rect), RectHeight(rect)));
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(window, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(window, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1L << 29))) {
        HWND root = GetAncestor(window, GA_ROOT);
        if (root) SendMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    default:
      return 0;
  }
}

// ------------------------------------------------------------- geometry

BOOL GetWindowRect(HWND window, LPRECT rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenRectLocked(state, *w);
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
  return TRUE;
}

static bool OriginOf(HWND window, POINT& origin) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w) return false;
  origin = ClientOriginLocked(state, *w);
  return true;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  POINT origin;
  if (!point || !OriginOf(window, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  POINT origin;
  if (!point || !OriginOf(window, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if ((from && !OriginOf(from, a)) || (to && !OriginOf(to, b))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  State& state = GetState();
  WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
  bool child;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    child = w->style & WS_CHILD;
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = RectWidth(w->rect);
      pos.cy = RectHeight(w->rect);
    }
    if (pos.flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (pos.cx == RectWidth(w->rect) && pos.cy == RectHeight(w->rect)) pos.flags |= SWP_NOSIZE;
    if (pos.x == w->rect.left && pos.y == w->rect.top) pos.flags |= SWP_NOMOVE;
    const bool visible = w->style & WS_VISIBLE;
    if (visible) pos.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
    if (!visible) pos.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
    if (child) pos.flags |= SWP_NOACTIVATE;
    if (auto queue = QueueOfLocked(state, w->threadId); queue && queue->active == window)
      pos.flags |= SWP_NOACTIVATE;
  }
  if (!(pos.flags & SWP_NOSENDCHANGING))
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  pos.hwnd = window;
  bool activate = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return FALSE;
    const RECT old = w->rect;
    const bool wasVisible = IsVisibleLocked(state, *w);
    if (!(pos.flags & SWP_NOSIZE) || !(pos.flags & SWP_NOMOVE)) {
      const int cx = (pos.flags & SWP_NOSIZE) ? RectWidth(old) : std::max(pos.cx, 0);
      const int cy = (pos.flags & SWP_NOSIZE) ? RectHeight(old) : std::max(pos.cy, 0);
      const int nx = (pos.flags & SWP_NOMOVE) ? old.left : pos.x;
      const int ny = (pos.flags & SWP_NOMOVE) ? old.top : pos.y;
      w->rect = RECT{nx, ny, nx + cx, ny + cy};
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
    }
    if (!(pos.flags & SWP_NOZORDER)) PlaceLocked(state, *w, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      w->hasUpdate = false;
      w->erasePending = false;
      if (w->parent) {
        if (auto parent = FindWindowLocked(state, w->parent)) InvalidateLocked(state, *parent, &old, true);
      }
    }
    const bool nowVisible = IsVisibleLocked(state, *w);
    const bool sized = RectWidth(old) != RectWidth(w->rect) || RectHeight(old) != RectHeight(w->rect);
    if (!(pos.flags & SWP_NOREDRAW) && nowVisible && (!wasVisible || sized)) InvalidateLocked(state, *w, nullptr, true);
    if (RectWidth(old) == RectWidth(w->rect) && RectHeight(old) == RectHeight(w->rect)) pos.flags |= SWP_NOCLIENTSIZE;
    if (old.left == w->rect.left && old.top == w->rect.top) pos.flags |= SWP_NOCLIENTMOVE;
    activate = !(pos.flags & SWP_NOACTIVATE) && !child && nowVisible && !w->messageOnly &&
               !(w->exStyle & WS_EX_NOACTIVATE) && w->threadId == GetCurrentThreadId();
  }
  if (activate) ActivateWindow(window, WA_ACTIVE);
  if (IsWindow(window)) SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL ShowWindow(HWND window, int command) {
  State& state = GetState();
  bool wasVisible, child;
  DWORD style;
  RECT normal;
  RECT work;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    wasVisible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
    style = w->style;
    normal = w->normalRect;
    const RECT screen = ScreenRectLocked(state, *w);
    work = PrimaryWork(state);
    for (const Monitor& m : state.monitors)
      if (RectContains(m.rect, POINT{screen.left, screen.top})) work = m.work;
  }
  UINT swp = 0;
  bool show = true;
  enum { kKeep, kNormal, kMin, kMax } target = kKeep;
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      show = false;
      swp = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      target = kMin;
      break;
    case SW_SHOWMINIMIZED:
      swp = SWP_SHOWWINDOW;
      target = kMin;
      break;
    case SW_SHOWMAXIMIZED:
      swp = SWP_SHOWWINDOW;
      target = kMax;
      break;
    case SW_SHOWNA:
      swp = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOW:
      swp = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
      break;
    case SW_SHOWNOACTIVATE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      target = kNormal;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      swp = SWP_SHOWWINDOW;
      target = kNormal;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  const int current = (style & WS_MINIMIZE) ? kMin : (style & WS_MAXIMIZE) ? kMax : kNormal;
  RECT rect{};
  if (target != kKeep && target != current) {
    swp |= SWP_STATECHANGED | SWP_FRAMECHANGED;
    swp &= ~static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE);
    if (target == kMin)
      rect = RECT{-32000, -32000, -32000 + 160, -32000 + 28};
    else if (target == kMax)
      rect = work;
    else
      rect = normal;
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window)) {
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
      if (target == kMin) w->style |= WS_MINIMIZE;
      if (target == kMax) w->style |= WS_MAXIMIZE;
    }
  } else if (target != kKeep) {
    swp |= SWP_NOSIZE | SWP_NOMOVE;
  }
  if (show != wasVisible) SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(window)) return wasVisible;
  SetWindowPos(window, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, swp);
  if (!IsWindow(window)) return wasVisible;
  {
    // Minimised and hidden windows give up activation and focus.
    bool active = false, focusInside = false;
    HWND parent = nullptr;
    {
      std::lock_guard lock(state.mutex);
      auto queue = CurrentQueueLocked(state);
      auto w = FindWindowLocked(state, window);
      active = queue->active == window && w && (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) &&
               (command == SW_HIDE || command == SW_MINIMIZE || command == SW_FORCEMINIMIZE ||
                command == SW_SHOWMINNOACTIVE);
      focusInside = command == SW_HIDE && queue->focus && InTree(state, window, queue->focus);
      if (w) parent = w->parent;
    }
    if (active) ActivateOther(window);
    if (focusInside && IsWindow(window)) SetFocus(parent);
  }
  bool needSizeMove = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    needSizeMove = w && w->needSizeMove && show;
  }
  if (needSizeMove) SendSizeMove(window);
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && IsVisibleLocked(state, *w);
}

BOOL IsIconic(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND window, BOOL enable) {
  State& state = GetState();
  bool wasDisabled;
  bool loseFocus = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    wasDisabled = w->style & WS_DISABLED;
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      w->style |= WS_DISABLED;
      auto queue = QueueOfLocked(state, w->threadId);
      loseFocus = queue && queue->focus && InTree(state, window, queue->focus) &&
                  w->threadId == GetCurrentThreadId();
    }
  }
  if (loseFocus) SetFocus(nullptr);
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && !(w->style & WS_DISABLED);
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetForegroundWindow() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindWindowLocked(state, state.foreground) ? state.foreground : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  State& state = GetState();
  DWORD thread;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    window = RootLocked(state, window);
    thread = w->threadId;
    if (thread != GetCurrentThreadId()) {
      // Another thread's window: it becomes that thread's active window
      // without messages from here; its own thread sees the change.
      state.foreground = window;
      if (auto queue = QueueOfLocked(state, thread)) queue->active = window;
      PlaceLocked(state, *FindWindowLocked(state, window), HWND_TOP);
      return TRUE;
    }
  }
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ActivateWindow(window, WA_ACTIVE);
  return TRUE;
}

HWND GetActiveWindow() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  return queue->active;
}

HWND SetActiveWindow(HWND window) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return ActivateWindow(window, WA_ACTIVE);
}

HWND GetFocus() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return CurrentQueueLocked(state)->focus;
}

HWND SetFocus(HWND window) {
  State& state = GetState();
  HWND root = nullptr;
  bool needActivate = false;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window) {
      auto w = FindWindowLocked(state, window);
      if (!w || w->threadId != queue->threadId) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      root = RootLocked(state, window);
      needActivate = queue->active != root;
    }
  }
  if (needActivate) ActivateWindow(root, WA_ACTIVE);
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window && !FindWindowLocked(state, window)) return nullptr;
    old = queue->focus;
    if (old == window) return old;
    queue->focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && GetFocus() == window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindWindowLocked(state, state.capture) ? state.capture : nullptr;
}

HWND SetCapture(HWND window) {
  State& state = GetState();
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    if (!FindWindowOrFailLocked(state, window)) return nullptr;
    old = state.capture;
    state.capture = window;
  }
  if (old && old != window && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  State& state = GetState();
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    old = state.capture;
    state.capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return WindowAtLocked(state, point);
}

HWND kestrin::user::WindowAtLocked(State& state, POINT point) {
  for (HWND h : state.topLevels) {
    auto w = FindWindowLocked(state, h);
    if (!w || w->messageOnly || !(w->style & WS_VISIBLE) || (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!RectContains(w->rect, point)) continue;
    return DeepestAt(state, *w, POINT{point.x - w->rect.left, point.y - w->rect.top});
  }
  return nullptr;
}

// --------------------------------------------------------------- painting

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (!window) {
    for (HWND h : state.topLevels)
      if (auto w = FindWindowLocked(state, h)) InvalidateLocked(state, *w, nullptr, erase);
    return TRUE;
  }
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  InvalidateLocked(state, *w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  if (!w->hasUpdate) return TRUE;
  // With a bounding rectangle, only a rectangle that covers it all, or a
  // band across its full width or height, can take something away.
  if (!rect || (rect->left <= w->update.left && rect->right >= w->update.right && rect->top <= w->update.top &&
                rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->erasePending = false;
    return TRUE;
  }
  RECT& u = w->update;
  if (rect->left <= u.left && rect->right >= u.right) {
    if (rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
    else if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
  } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
    if (rect->left <= u.left && rect->right > u.left) u.left = rect->right;
    else if (rect->right >= u.right && rect->left < u.right) u.right = rect->left;
  }
  if (RectEmpty(u)) w->hasUpdate = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  bool needs;
  std::vector<HWND> children;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    needs = w->hasUpdate && IsVisibleLocked(state, *w);
    if (needs) w->paintBegun = false;
    children = w->children;
  }
  if (needs) {
    SendMessageW(window, WM_PAINT, 0, 0);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window); w && !w->paintBegun) {
      w->hasUpdate = false;
      w->erasePending = false;
    }
  }
  for (HWND child : children)
    if (IsWindow(child)) UpdateWindow(child);
  return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  State& state = GetState();
  bool erase;
  RECT area;
  KestrinPaintHooks hooks;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w || !paint) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    erase = w->erasePending;
    area = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    w->hasUpdate = false;
    w->erasePending = false;
    w->paintBegun = true;
    hooks = state.paintHooks;
  }
  *paint = PAINTSTRUCT{};
  paint->rcPaint = area;
  paint->hdc = hooks.beginPaint ? hooks.beginPaint(window, &area) : nullptr;
  paint->fErase = FALSE;
  if (erase) paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  KestrinPaintHooks hooks;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    hooks = state.paintHooks;
  }
  if (paint && hooks.endPaint) hooks.endPaint(window, paint->hdc);
  return TRUE;
}

void KestrinSetPaintHooks(const KestrinPaintHooks* hooks) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.paintHooks = hooks ? *hooks : KestrinPaintHooks{nullptr, nullptr};
}
