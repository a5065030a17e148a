/*
 * Tracks the monitors and the counted modes of the screen. CDesktop builds a list of CMonitor
 * records, each of which reads its own rectangles and capabilities, and answers rectangle queries
 * by scoring the monitors that the rectangle meets. Modal, nested and zoom states are counters
 * whose effects happen on the step from 0 to 1 and back to 0, so begin and end calls have to be
 * paired. Zoom mode also depends on the application being active, and each change of it rebuilds
 * the monitor list.
 */
#include "framework/windows/CDesktop.h"

#include "framework/core/process/CProcess.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CRegion.h"
#include "framework/windows/CRectOps.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace Tarvo {

using RectOps::FromRECT;

// ------------------------------------------------------------ monitor

CMonitor::CMonitor() { Refresh(); }

// The handle has to be set before Refresh, which chooses between the monitor's own data and the
// primary screen by it.
CMonitor::CMonitor(HMONITOR monitor) : fHandle(monitor) { Refresh(); }

void CMonitor::ReadCapabilities(HDC dc) {
  // A monitor without a readable device context counts as one bit deep at 72 dots per inch, which
  // also leaves it without the colour flag.
  if (!dc) {
    fDepth = 1;
    fResolutionX = fResolutionY = 72.0;
    return;
  }
  fDepth = GetDeviceCaps(dc, BITSPIXEL);
  fResolutionX = GetDeviceCaps(dc, LOGPIXELSX);
  fResolutionY = GetDeviceCaps(dc, LOGPIXELSY);
}

void CMonitor::Refresh() {
  fDepth = 1;
  fResolutionX = fResolutionY = 72.0;
  // Cleared because the lines below add flags by OR; a monitor that is no longer primary would
  // otherwise keep the flag.
  fFlags = 0;
  MONITORINFOEXW info{};
  // The size of the extended structure is what makes GetMonitorInfoW fill in szDevice as well,
  // which CreateICW needs.
  info.cbSize = sizeof info;
  if (fHandle && GetMonitorInfoW(fHandle, reinterpret_cast<LPMONITORINFO>(&info))) {
    if (info.dwFlags & MONITORINFOF_PRIMARY) fFlags |= kPrimary;
    fBounds = FromRECT(info.rcMonitor);
    fWorkArea = fAvailableArea = FromRECT(info.rcWork);
    // An information context is enough for reading capabilities. It was created, so it is freed
    // with DeleteDC, while the one from GetDC below goes back through ReleaseDC.
    HDC ic = CreateICW(info.szDevice, nullptr, nullptr, nullptr);
    ReadCapabilities(ic);
    if (ic) DeleteDC(ic);
  } else {
    fFlags |= kPrimary;
    fBounds = CRectL{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT work{};
    fWorkArea = SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) ? FromRECT(work) : fBounds;
    fAvailableArea = fWorkArea;
    // The screen's own device context stands for the desktop window's.
    HDC dc = GetDC(nullptr);
    ReadCapabilities(dc);
    if (dc) ReleaseDC(nullptr, dc);
  }
  // Has to follow ReadCapabilities, which sets the depth: 32 bits per pixel gives the flag, 1 does
  // not.
  if (fDepth > 1) fFlags |= kColor;
}

void CMonitor::GetDeviceName(std::string& name) const {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (fHandle && GetMonitorInfoW(fHandle, reinterpret_cast<LPMONITORINFO>(&info)) && info.szDevice[0]) {
    std::u16string device;
    for (std::size_t i = 0; i < CCHDEVICENAME && info.szDevice[i]; ++i) device += info.szDevice[i];
    name = CString(device).ToUTF8String();
    return;
  }
  name = "DISPLAY";
}

// ------------------------------------------------------------ desktop

CServiceT<CDesktop>& GetDesktopService() {
  // Never destroyed here: the service list disposes the instance.
  static CServiceT<CDesktop>* holder = new CServiceT<CDesktop>;
  return *holder;
}

CDesktop* CDesktop::Get(bool create) { return GetDesktopService().Get(create); }

CDesktop::CDesktop() {
  BuildMonitorList();
  // Without a process the flag keeps its initial value, true.
  if (CProcess* process = CProcess::GetProcess()) fApplicationActive = process->IsProcessActive();
}

CDesktop::~CDesktop() = default;

namespace {

BOOL CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  // data is the address of the vector in BuildMonitorList, which stays alive because the
  // enumeration finishes before that call returns.
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

}  // namespace

void CDesktop::BuildMonitorList() {
  // Destroys the old records, so a CMonitor pointer obtained earlier dangles after a rebuild.
  // Fetch it again after Refresh or a change of zoom mode.
  fMonitors.clear();
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&handles));
  for (HMONITOR handle : handles) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) continue;
    try {
      auto monitor = std::make_unique<CMonitor>(handle);
      // Handles A, B, C with B primary end up as B, A, C.
      if (info.dwFlags & MONITORINFOF_PRIMARY)
        fMonitors.insert(fMonitors.begin(), std::move(monitor));
      else
        fMonitors.push_back(std::move(monitor));
    } catch (...) {
      // A monitor that cannot be recorded is left out.
    }
  }
  // On a normal return the list holds at least one record; if even the fallback cannot be made,
  // the exception goes on to the caller.
  if (fMonitors.empty()) {
    try {
      fMonitors.push_back(std::make_unique<CMonitor>());
    } catch (...) {
      fMonitors.clear();
      throw;
    }
  }
}

void CDesktop::Refresh() { BuildMonitorList(); }

// Gives one rectangle around all monitors, including corners that no monitor covers. Monitors of
// 1920 by 1080 and 1280 by 1024, side by side with their tops level, give 3200 by 1080;
// GetBoundsRegion leaves out the strip of 56 below the smaller one.
void CDesktop::GetBounds(CRectL& out) const {
  out = CRectL{0, 0, 0, 0};
  for (const auto& m : fMonitors) RectOps::UnionWith(out, m->GetBounds());
}

void CDesktop::GetWorkArea(CRectL& out) const {
  out = CRectL{0, 0, 0, 0};
  for (const auto& m : fMonitors) RectOps::UnionWith(out, m->GetWorkArea());
}

void CDesktop::GetAvailableArea(CRectL& out) const {
  out = CRectL{0, 0, 0, 0};
  for (const auto& m : fMonitors) {
    CRectL a;
    m->GetAvailableArea(a);
    RectOps::UnionWith(out, a);
  }
}

namespace {

template <class Getter>
void RegionOf(const std::vector<std::unique_ptr<CMonitor>>& monitors, CRegion& out, Getter get) {
  out.MakeEmpty();
  for (const auto& m : monitors) out.UnionWith(CRegion(get(*m)));
}

}  // namespace

void CDesktop::GetBoundsRegion(CRegion& out) const {
  RegionOf(fMonitors, out, [](const CMonitor& m) { return m.GetBounds(); });
}

void CDesktop::GetWorkRegion(CRegion& out) const {
  RegionOf(fMonitors, out, [](const CMonitor& m) { return m.GetWorkArea(); });
}

void CDesktop::GetAvailableRegion(CRegion& out) const {
  RegionOf(fMonitors, out, [](const CMonitor& m) {
    CRectL a;
    m.GetAvailableArea(a);
    return a;
  });
}

std::int32_t CDesktop::GetMonitorCount() const { return static_cast<std::int32_t>(fMonitors.size()); }

CMonitor* CDesktop::GetMonitor(std::int32_t index) const { return fMonitors[std::size_t(index)].get(); }

CMonitor* CDesktop::GetMainMonitor() const {
  for (const auto& m : fMonitors)
    if (m->IsPrimary()) return m.get();
  return fMonitors.empty() ? nullptr : fMonitors.front().get();
}

CMonitor* CDesktop::GetMonitorForNumber(std::int32_t) const { return GetMainMonitor(); }

std::int32_t CDesktop::CountMonitorsTouching(const CRectL& rect) const {
  std::int32_t count = 0;
  for (const auto& m : fMonitors)
    if (RectOps::Intersects(m->GetBounds(), rect)) ++count;
  return count;
}

namespace {

// The monitor with the greatest score among those the rectangle meets; on
// a tie the primary one wins; none met gives null.
template <class Score>
CMonitor* BestMonitor(const std::vector<std::unique_ptr<CMonitor>>& monitors, const CRectL& rect, Score score) {
  CMonitor* best = nullptr;
  // Starting from zero means a monitor that scores 0 can be chosen only through the tie branch, if
  // it is primary.
  double bestScore = 0;
  for (const auto& m : monitors) {
    // A copy, because Intersect narrows it to the overlap, which is then passed to the scorer.
    CRectL c = m->GetBounds();
    if (!RectOps::Intersect(c, rect)) continue;
    const double s = score(*m, c);
    // Strictly greater, so that among equal monitors that are not primary the earlier one in the
    // list stays.
    if (s > bestScore) {
      best = m.get();
      bestScore = s;
    } else if (s == bestScore && m->IsPrimary()) {
      best = m.get();
    }
  }
  return best;
}

}  // namespace

CMonitor* CDesktop::GetMonitorForRect(const CRectL& rect) const {
  // Scores by overlap: a 100 by 100 rectangle with 70 columns on one monitor and 30 on the next
  // scores 7000 against 3000.
  CMonitor* best = BestMonitor(fMonitors, rect, [](const CMonitor&, const CRectL& c) { return RectOps::Area(c); });
  return best ? best : GetMainMonitor();
}

CMonitor* CDesktop::GetLargestMonitorTouching(const CRectL& rect) const {
  // Scores by the monitor's whole area, so a narrow overlap with a big monitor beats a wide one
  // with a small monitor.
  CMonitor* best =
      BestMonitor(fMonitors, rect, [](const CMonitor& m, const CRectL&) { return RectOps::Area(m.GetBounds()); });
  return best ? best : GetMainMonitor();
}

CMonitor* CDesktop::GetDeepestMonitorTouching(const CRectL& rect) const {
  CMonitor* best = BestMonitor(fMonitors, rect, [](const CMonitor& m, const CRectL&) { return double(m.GetDepth()); });
  return best ? best : GetMainMonitor();
}

void CDesktop::UpdateMenus(bool first, bool second) {
  if (CProcess* process = CProcess::GetProcess()) process->UpdateMenus(first, second);
}

// ------------------------------------------------------------ modal count

void CDesktop::BeginModal() {
  if (++fModalCount == 1) {
    // The modal window takes the pointer and the keys: a menu still open
    // (a timer's alert came up under it) closes first.
    EndMenu();
    OnFirstModal();
    UpdateMenus(false, true);
  }
}

void CDesktop::EndModal() {
  // A surplus call is ignored; a negative count would make IsModal true and spoil the next
  // BeginModal.
  if (fModalCount <= 0) return;
  if (--fModalCount == 0) {
    OnLastModal();
    UpdateMenus(false, true);
  }
}

void CDesktop::BeginNested() {
  // However deep the nesting, it adds a single modal level: two BeginNested calls take
  // fNestedCount to 2 but call EnterModal once.
  if (++fNestedCount == 1) EnterModal();
}

void CDesktop::EndNested() {
  if (fNestedCount <= 0) return;
  if (--fNestedCount == 0) LeaveModal();
}

// ------------------------------------------------------------ zoom

void CDesktop::BeginZoom(bool option) {
  if (++fZoomCount == 1) {
    // The option of the outermost BeginZoom holds; inner calls leave it alone.
    fZoomOption = option;
    ResumeZoomMode();
  }
}

void CDesktop::EndZoom() {
  if (fZoomCount <= 0) return;
  if (--fZoomCount == 0) SuspendZoomMode();
}

void CDesktop::ToggleZoom(bool option) {
  if (IsZoomed())
    EndZoom();
  else
    BeginZoom(option);
}

void CDesktop::ResumeZoomMode() {
  // While the application is inactive just the count is kept, and SetApplicationActive turns the
  // mode on later.
  if (fApplicationActive) SetZoomMode(true);
}

void CDesktop::SuspendZoomMode() { SetZoomMode(false); }

void CDesktop::SetApplicationActive(bool active) {
  if (active == fApplicationActive) return;
  fApplicationActive = active;
  SetZoomMode(active && fZoomCount > 0);
}

void CDesktop::SetZoomMode(bool on) {
  if (on == fZoomMode) return;
  // Stored before the activation below, so a nested call with the same value returns at the check
  // above.
  fZoomMode = on;
  if (!on) {
    // Leaving zoom mode hands activation to the nearest ordinary window:
    // popups, palettes and topmost tools pass it on to their owners.
    CWindow* active = CWindow::FromHandle(GetActiveWindow());
    CWindow* window = active;
    constexpr std::uint32_t kPassing = CWindow::kWS_Popup | CWindow::kWS_Floating | CWindow::kWS_TopmostTool;
    while (window && (window->GetWindowState() & kPassing)) window = CWindow::FromHandle(window->GetParentHandle());
    // If the climb through the parents finds no ordinary window, the window that was active is
    // activated again.
    CWindow* chosen = window ? window : active;
    if (chosen && chosen->GetHandle()) SetActiveWindow(chosen->GetHandle());
  }
  Refresh();
}

}  // namespace Tarvo
