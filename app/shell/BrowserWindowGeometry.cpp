// The main window's size rules, its splitters' limits and the placement it
// stores in the preferences at the end of a run and restores at the next.
#include <algorithm>
#include <cmath>

#include "app/shell/BrowserWindow.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CSizeBar.h"
#include "platform/WinUser.h"

namespace kst {

namespace {

constexpr std::int32_t kBaseWidth = 1000, kBaseHeight = 850;
// The left column's heights that do not share out: headings and the bar.
constexpr std::int32_t kLeftFixed = 65, kImageSetFixed = 30;
constexpr std::int32_t kCenterMinimum = 250, kLeftMinimum = 150;
// A fresh layout gives the image sets this share of the column (1 - 0.618).
constexpr double kFirstLayoutRatio = 0.38199999928474426;
// The outer frame's allowance around the view when a stored placement is
// checked against the desktop.
constexpr std::int32_t kFrameAllowanceX = 8, kFrameAllowanceY = 54;

std::int32_t Width(const Tarvo::CRectL& r) { return r.right - r.left; }
std::int32_t Height(const Tarvo::CRectL& r) { return r.bottom - r.top; }

Tarvo::CRectL DesktopBounds() {
  Tarvo::CRectL bounds{0, 0, kBaseWidth, kBaseHeight};
  if (Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(true)) {
    desktop->Refresh();
    desktop->GetBounds(bounds);
  }
  return bounds;
}

Tarvo::CRectL FrameOf(const Tarvo::CView* view) { return view ? view->GetFrameInSuper() : Tarvo::CRectL{0, 0, 0, 0}; }

}  // namespace

Tarvo::CPointL DefaultWindowSize(const Tarvo::CRectL& monitor) {
  const std::int32_t W = Width(monitor), H = Height(monitor);
  if (W <= 0 || H <= 0) return {kBaseWidth, kBaseHeight};
  // The ratio is single precision, the products extended, and every
  // conversion truncates: 1280 x 1024 gives 767.99... and so 767.
  const float ratio = float(W) / float(H);
  std::int32_t w, h;
  if (ratio > 1.5f) {
    h = std::int32_t(static_cast<long double>(H) * static_cast<long double>(0.8));
    w = std::int32_t(static_cast<long double>(h) * static_cast<long double>(ratio));
  } else {
    w = std::int32_t(static_cast<long double>(W) * static_cast<long double>(0.9));
    h = std::int32_t(static_cast<long double>(w) * static_cast<long double>(0.6666666666666666));
  }
  if (W > 1200 && w < 1200) w = 1200;
  if (w >= kBaseWidth && h >= kBaseHeight) return {w, h};
  if (h < kBaseHeight) return {std::min(std::int32_t(static_cast<long double>(ratio) * kBaseHeight), W), kBaseHeight};
  return {kBaseWidth, std::min(std::int32_t(kBaseWidth * static_cast<long double>(1.0f / ratio)), H)};
}

void BrowserWindow::SetMinimumSize(const Tarvo::CPointL& size) { fMinimumSize = Tarvo::CPointL{size.x, size.y + 3}; }

Tarvo::CPointL BrowserWindow::GetMaxSize() const {
  if (fMinimumSize.x == 0 && fMinimumSize.y == 0) return CWindow::GetMaxSize();
  const Tarvo::CRectL desktop = DesktopBounds();
  Tarvo::CRectL outer;
  GetWindowFrame(outer);
  const std::int32_t decorationX = std::max(0, Width(outer) - GetFrameWidth());
  const std::int32_t decorationY = std::max(0, Height(outer) - GetFrameHeight());
  Tarvo::CPointL max{std::max(kBaseWidth, Width(desktop) - decorationX),
                     std::max(kBaseHeight, Height(desktop) - decorationY)};
  max.x = std::max(max.x, fMinimumSize.x);
  max.y = std::max(max.y, fMinimumSize.y);
  return max;
}

void BrowserWindow::ResizeFrameBy(const Tarvo::CRectL& delta) {
  if (!IsStored()) return CWindow::ResizeFrameBy(delta);
  // A native window opens at a small size of its own before its placement
  // applies; the splitters kept to their minimums there would stay where it
  // pushed them once the window grows back, leaving the columns empty.
  const auto tooSmall = [](std::int32_t w, std::int32_t h) {
    return w < kLeftMinimum + kCenterMinimum || h < kLeftFixed + 2 * kImageSetFixed;
  };
  if (tooSmall(GetFrameWidth(), GetFrameHeight()) ||
      tooSmall(GetFrameWidth() + delta.right - delta.left, GetFrameHeight() + delta.bottom - delta.top))
    return CWindow::ResizeFrameBy(delta);
  Tarvo::CRectL left = FrameOf(fLeftFrame);
  const Tarvo::CRectL imageSets = FrameOf(fImageSetFrame);
  double ratio = -1;
  if (Height(left) > kLeftFixed && Height(imageSets) >= kImageSetFixed)
    ratio = double(Height(imageSets) - kImageSetFixed) / double(Height(left) - kLeftFixed);
  if (fFirstLayout) ratio = kFirstLayoutRatio;
  // A splitter moved since the window squeezed the column is the user's.
  if (fLeftWanted > 0 && Width(left) != fLeftSqueezed) fLeftWanted = 0;
  const std::int32_t leftBefore = Width(left);
  CWindow::ResizeFrameBy(delta);
  left = FrameOf(fLeftFrame);
  const Tarvo::CRectL center = FrameOf(fCenterFrame);
  if (fCenterFrame && Width(center) < kCenterMinimum) {
    // The column's width before the window squeezed it comes back as the
    // window grows again.
    if (fLeftWanted == 0) fLeftWanted = leftBefore;
    fLeftSqueezed = std::max(kLeftMinimum, Width(left) + Width(center) - kCenterMinimum);
    fLeftSplitter->SetPosition(fLeftSqueezed);
    fLeftSqueezed = Width(FrameOf(fLeftFrame));
  } else if (fCenterFrame && fLeftWanted > Width(left)) {
    const std::int32_t grown = Width(left) + std::min(fLeftWanted - Width(left), Width(center) - kCenterMinimum);
    fLeftSplitter->SetPosition(grown);
    fLeftSqueezed = Width(FrameOf(fLeftFrame));
    if (fLeftSqueezed >= fLeftWanted) fLeftWanted = 0;
  }
  if (!fImageSetSplitter) return;
  if (ratio < 0) {
    if (FrameOf(fImageSetSplitter).top < kImageSetFixed) fImageSetSplitter->SetPosition(kImageSetFixed);
  } else {
    left = FrameOf(fLeftFrame);
    fImageSetSplitter->SetPosition(std::int32_t((Height(left) - kLeftFixed) * ratio) + kImageSetFixed);
  }
}

void BrowserWindow::RestoreLayout() {
  WorkProjectManager& prefs = WorkProjectManager::Get();
  const Tarvo::CPointL size = prefs.MainWindowSize;
  const Tarvo::CPointL position = prefs.MainWindowPosition;
  const Tarvo::CRectL desktop = DesktopBounds();
  const Tarvo::CRectL stored{position.x + desktop.left, position.y + desktop.top, position.x + desktop.left + size.x,
                             position.y + desktop.top + size.y};
  const bool inside = stored.left >= desktop.left && stored.top >= desktop.top && stored.right <= desktop.right &&
                      stored.bottom <= desktop.bottom;
  if (!inside) {
    // A monitor went away: the present geometry replaces what was stored.
    SaveLayout();
  } else if (size.x > 0 && size.y > 0 && prefs.LeftFrameWidth > 0) {
    SetPlacement(Tarvo::CWindowPlacement(0, size, position));
    ApplyPlacement();
    if (fLeftSplitter) fLeftSplitter->SetPosition(prefs.LeftFrameWidth);
    if (prefs.ImageSetRatio >= 0 && fImageSetSplitter)
      fImageSetSplitter->SetPosition(std::int32_t((Height(FrameOf(fLeftFrame)) - kLeftFixed) * prefs.ImageSetRatio) +
                                     kImageSetFixed);
    if (prefs.RightSplitterSnapped && fRightSplitter) fRightSplitter->ToggleSnap();
    fFirstLayout = false;
    return;
  }
  ResizeFrameBy(Tarvo::CRectL{0, 0, 0, 0});
  fFirstLayout = false;
}

void BrowserWindow::SaveLayout() {
  const Tarvo::CRectL left = FrameOf(fLeftFrame);
  const Tarvo::CRectL imageSets = FrameOf(fImageSetFrame);
  Tarvo::CPointL size{GetFrameWidth(), GetFrameHeight()};
  Tarvo::CPointL position{0, 0};
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (HWND handle = GetHandle(); handle && GetWindowPlacement(handle, &placement)) {
    if (placement.flags == WPF_RESTORETOMAXIMIZED)
      position = {placement.ptMaxPosition.x, placement.ptMaxPosition.y};
    else
      position = {placement.rcNormalPosition.left, placement.rcNormalPosition.top};
  }
  position.x -= 2;
  position.y -= 2;
  const Tarvo::CRectL desktop = DesktopBounds();
  size.x = std::min(size.x, Width(desktop));
  size.y = std::min(size.y, Height(desktop));
  // Kept on the desktop with its frame's allowance.
  const std::int32_t l = position.x + desktop.left, t = position.y + desktop.top;
  const std::int32_t r = l + size.x + kFrameAllowanceX, b = t + size.y + kFrameAllowanceY;
  if (l < desktop.left)
    position.x += desktop.left - l;
  else if (r > desktop.right)
    position.x -= r - desktop.right;
  if (t < desktop.top)
    position.y += desktop.top - t;
  else if (b > desktop.bottom)
    position.y -= b - desktop.bottom;
  double ratio = -1;
  if (Height(left) > kLeftFixed && Height(imageSets) > kImageSetFixed - 1)
    ratio = double(Height(imageSets) - kImageSetFixed) / double(Height(left) - kLeftFixed);
  WorkProjectManager& prefs = WorkProjectManager::Get();
  prefs.MainWindowSize = size;
  prefs.MainWindowPosition = position;
  prefs.LeftFrameWidth = fLeftWanted > Width(left) && Width(left) == fLeftSqueezed ? fLeftWanted : Width(left);
  prefs.ImageSetRatio = ratio;
  prefs.RightSplitterSnapped = fRightSplitter && fRightSplitter->IsSnapped();
  WorkProjectManager::Save();
}

}  // namespace kst
