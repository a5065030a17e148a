// Device contexts of windows: every top-level window has a backing store
// (32-bit BGRX) that its own and its children's DCs draw into; window
// regions kept for GetWindowRgn.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/WinError.h"
#include "platform/WinUser.h"
#include "platform/gdi/GdiState.h"

using namespace kestrin::gdi;

namespace {

struct WindowSurfaces {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Bitmap>> stores;  // by top-level window
  std::set<HDC> windowDcs;                         // answered by GetDC, freed by ReleaseDC
  std::map<HWND, Region> regions;                  // SetWindowRgn, window coordinates
  std::map<HWND, HDC> ownDcs;                      // private DCs of CS_OWNDC windows
  // The store each top-level had before its last resize, kept for a draw
  // that may still hold it on another thread.
  std::map<HWND, std::shared_ptr<Bitmap>> retired;
};

WindowSurfaces& Surfaces() {
  static WindowSurfaces* surfaces = new WindowSurfaces;  // outlives windows destroyed at exit
  return *surfaces;
}

// The store of a top-level window at its current size. A resized window
// gets a new store holding what fits of the old one, and the DCs the
// program keeps (GetDC's, private ones) draw into it from then on: a window
// sized back and forth while its DC is kept, as the manager may do to a new
// window, still shows what that DC draws. Their clips stay as made.
std::shared_ptr<Bitmap> StoreOf(HWND root, int width, int height) {
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  // Forget the stores and regions of windows that are gone.
  for (auto it = s.stores.begin(); it != s.stores.end();) it = IsWindow(it->first) ? std::next(it) : s.stores.erase(it);
  for (auto it = s.retired.begin(); it != s.retired.end();)
    it = IsWindow(it->first) ? std::next(it) : s.retired.erase(it);
  for (auto it = s.regions.begin(); it != s.regions.end();)
    it = IsWindow(it->first) ? std::next(it) : s.regions.erase(it);
  for (auto it = s.ownDcs.begin(); it != s.ownDcs.end();) {
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    DeleteDC(it->second);
    it = s.ownDcs.erase(it);
  }
  auto& store = s.stores[root];
  if (store && store->width == width && store->height == height) return store;
  auto fresh = std::make_shared<Bitmap>();
  if (!fresh->Allocate(width, height, 32)) return nullptr;
  fresh->tracksDamage = true;
  fresh->damage = RECT{0, 0, width, height};
  if (store) {
    const int w = std::min(width, store->width), h = std::min(height, store->height);
    for (int y = 0; y < h; ++y) std::copy_n(store->Row(y), static_cast<std::size_t>(w) * 4, fresh->Row(y));
    auto retarget = [&](HDC handle) {
      if (Dc* dc = DcOf(handle); dc && dc->surface == store) dc->surface = fresh;
    };
    for (HDC dc : s.windowDcs) retarget(dc);
    for (const auto& [window, dc] : s.ownDcs) retarget(dc);
    s.retired[root] = store;
  }
  store = fresh;
  return store;
}

RECT WindowRectIn(HWND window, POINT rootOrigin) {
  RECT r{};
  GetWindowRect(window, &r);
  return RECT{r.left - rootOrigin.x, r.top - rootOrigin.y, r.right - rootOrigin.x, r.bottom - rootOrigin.y};
}

// A DC over the window's part of its top-level's store: the client area
// (the whole window for `whole`), inside every ancestor, without clipped
// children and siblings, cut to `limit` (client coordinates) when given.
// Null for a window that is gone.
struct WindowTarget {
  std::shared_ptr<Bitmap> store;
  Region clip;
  POINT offset{};
};

bool TargetOf(HWND window, const RECT* limit, WindowTarget& out, bool whole = false) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) root = window;
  RECT rootRect{};
  GetWindowRect(root, &rootRect);
  const POINT rootOrigin{rootRect.left, rootRect.top};
  auto store = StoreOf(root, std::max<LONG>(1, rootRect.right - rootRect.left),
                       std::max<LONG>(1, rootRect.bottom - rootRect.top));
  if (!store) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  POINT client{0, 0};
  RECT area{};
  if (whole) {
    RECT r{};
    GetWindowRect(window, &r);
    client = POINT{r.left, r.top};
    area = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  } else {
    ClientToScreen(window, &client);
    GetClientRect(window, &area);
  }
  const POINT offset{client.x - rootOrigin.x, client.y - rootOrigin.y};
  if (limit) {
    area = RECT{std::max(area.left, limit->left), std::max(area.top, limit->top), std::min(area.right, limit->right),
                std::min(area.bottom, limit->bottom)};
  }
  Region clip =
      RectRegion(RECT{area.left + offset.x, area.top + offset.y, area.right + offset.x, area.bottom + offset.y});
  if (!IsWindowVisible(window)) clip = Region{};
  for (HWND up = window; up && up != root;) {
    HWND parent = GetAncestor(up, GA_PARENT);
    if (!parent) break;
    clip = Combine(clip, RectRegion(WindowRectIn(parent, rootOrigin)), RGN_AND);
    if (GetWindowLongW(up, GWL_STYLE) & WS_CLIPSIBLINGS) {
      for (HWND above = GetWindow(up, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (IsWindowVisible(above)) clip = Combine(clip, RectRegion(WindowRectIn(above, rootOrigin)), RGN_DIFF);
    }
    up = parent;
  }
  if (GetWindowLongW(window, GWL_STYLE) & WS_CLIPCHILDREN) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsWindowVisible(child)) clip = Combine(clip, RectRegion(WindowRectIn(child, rootOrigin)), RGN_DIFF);
  }
  out.store = std::move(store);
  out.clip = std::move(clip);
  out.offset = offset;
  return true;
}

HDC WindowDc(HWND window, const RECT* limit, bool whole = false) {
  WindowTarget target;
  if (!TargetOf(window, limit, target, whole)) return nullptr;
  return NewSurfaceDc(std::move(target.store), &target.clip, target.offset);
}

bool HasOwnDc(HWND window) { return window && (GetClassLongW(window, GCL_STYLE) & CS_OWNDC); }

// The private DC of a CS_OWNDC window, pointed at the window's current
// place in its store and clipped to `limit`; what the program selected and
// set in it stays.
HDC OwnDcOf(HWND window, const RECT* limit) {
  WindowTarget target;
  if (!TargetOf(window, limit, target)) return nullptr;
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  HDC& own = s.ownDcs[window];
  if (!own) {
    HDC made = NewSurfaceDc(target.store, &target.clip, target.offset);
    if (!made) {
      s.ownDcs.erase(window);
      return nullptr;
    }
    own = made;
    return made;
  }
  Dc* dc = DcOf(own);
  if (!dc) return nullptr;
  dc->surface = target.store;
  dc->hasMetaClip = true;
  dc->metaClip = target.clip;
  dc->origin = target.offset;
  return own;
}

bool IsOwnDc(HDC dc) {
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  for (const auto& [window, own] : s.ownDcs)
    if (own == dc) return true;
  return false;
}

// Keeps a DC that ReleaseDC is to free.
HDC Remember(HDC dc) {
  if (!dc) return dc;
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  s.windowDcs.insert(dc);
  return dc;
}

}  // namespace

HDC GetDC(HWND window) {
  if (HasOwnDc(window)) return OwnDcOf(window, nullptr);
  return Remember(window ? WindowDc(window, nullptr) : CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
}

HDC GetWindowDC(HWND window) { return window ? Remember(WindowDc(window, nullptr, true)) : GetDC(nullptr); }

int ReleaseDC(HWND, HDC dc) {
  if (IsOwnDc(dc)) return 1;  // a private DC lives as long as its window
  {
    WindowSurfaces& s = Surfaces();
    std::lock_guard lock(s.mutex);
    if (!s.windowDcs.erase(dc)) return 0;
  }
  DeleteDC(dc);
  return 1;
}

HDC KestrinBeginWindowPaint(HWND window, const RECT* paintRect) {
  static const RECT kNothing{0, 0, 0, 0};
  if (HasOwnDc(window)) return OwnDcOf(window, paintRect ? paintRect : &kNothing);
  return WindowDc(window, paintRect ? paintRect : &kNothing);
}

void KestrinEndWindowPaint(HWND window, HDC dc) {
  if (dc && IsOwnDc(dc)) {
    OwnDcOf(window, nullptr);  // no longer cut to the paint area
    return;
  }
  if (dc) DeleteDC(dc);
}

BOOL KestrinCopyWindowSurface(HWND window, void* bits, int width, int height, int stride) {
  if (!IsWindow(window) || width <= 0 || height <= 0) {
    SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT whole{0, 0, width, height};
  return KestrinCopyWindowSurfaceArea(window, &whole, bits, stride);
}

namespace {

// The store of a window's top-level window, if it has one yet; the caller
// holds the surfaces' lock.
Bitmap* ExistingStore(WindowSurfaces& s, HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  auto found = s.stores.find(root ? root : window);
  return found == s.stores.end() ? nullptr : found->second.get();
}

}  // namespace

BOOL KestrinTakeWindowDamage(HWND window, RECT* damage) {
  if (!IsWindow(window) || !damage) {
    SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  Bitmap* store = ExistingStore(s, window);
  *damage = RECT{};
  if (!store) return TRUE;
  const RECT taken = store->TakeDamage();
  if (taken.left < taken.right && taken.top < taken.bottom) *damage = taken;
  return TRUE;
}

BOOL KestrinCopyWindowSurfaceArea(HWND window, const RECT* area, void* bits, int stride) {
  if (!IsWindow(window) || !area || !bits || area->right <= area->left || area->bottom <= area->top ||
      stride < (area->right - area->left) * 4) {
    SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  const Bitmap* store = ExistingStore(s, window);
  const int width = area->right - area->left;
  for (int y = area->top; y < area->bottom; ++y) {
    auto* out = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y - area->top) * stride;
    std::fill_n(out, static_cast<std::size_t>(width) * 4, std::uint8_t{0});
    if (!store || y < 0 || y >= store->height) continue;
    const int from = std::max<int>(area->left, 0), to = std::min<int>(area->right, store->width);
    if (from < to)
      std::copy_n(store->Row(y) + static_cast<std::size_t>(from) * 4, static_cast<std::size_t>(to - from) * 4,
                  out + static_cast<std::size_t>(from - area->left) * 4);
  }
  return TRUE;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Region* given = region ? RegionOf(region) : nullptr;
  if (region && !given) return 0;
  {
    WindowSurfaces& s = Surfaces();
    std::lock_guard lock(s.mutex);
    if (given)
      s.regions[window] = *given;
    else
      s.regions.erase(window);
  }
  // The system owns the region from now on.
  if (region) DeleteObject(region);
  if (redraw) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  Region* out = RegionOf(region);
  if (!out || !IsWindow(window)) {
    if (out) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERROR;
  }
  WindowSurfaces& s = Surfaces();
  std::lock_guard lock(s.mutex);
  auto found = s.regions.find(window);
  if (found == s.regions.end()) return ERROR;
  *out = found->second;
  return out->Complexity();
}
