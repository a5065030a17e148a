// The window's geometry: content and outer coordinates, frame outsets,
// work areas, moving and sizing, full screen, and saving and applying the
// placement record.
#include <algorithm>
#include <cmath>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CRegion.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CRectOps.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

// A client area this far off screen belongs to a minimised window parked
// out of sight.
constexpr std::int32_t kParkedLimit = -16384;

enum : std::uintptr_t { kNotice_Begin = 6, kNotice_Step = 7, kNotice_End = 8, kNotice_After = 2 };

std::int32_t Width(const CRectL& r) { return r.right - r.left; }
std::int32_t Height(const CRectL& r) { return r.bottom - r.top; }

std::int32_t RoundAway(double value) { return std::int32_t(std::round(value)); }

CDesktop* RefreshedDesktop() {
  CDesktop* desktop = CDesktop::Get(true);
  if (desktop) desktop->Refresh();
  return desktop;
}

CRectL MainWorkArea() {
  CDesktop* desktop = RefreshedDesktop();
  CMonitor* monitor = desktop ? desktop->GetMainMonitor() : nullptr;
  return monitor ? monitor->GetWorkArea() : CRectL{0, 0, 0, 0};
}

}  // namespace

// ------------------------------------------------------------ coordinates

CRectL CWindow::ClientScreenRect() const {
  if (!fHandle) return CRectL{0, 0, 0, 0};
  RECT client{};
  if (!GetClientRect(fHandle, &client)) return CRectL{0, 0, 0, 0};
  POINT origin{0, 0};
  ClientToScreen(fHandle, &origin);
  return CRectL{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

void CWindow::GetContentOrigin(CPointL& out) const {
  out = CPointL{0, 0};
  if (!fHandle) return;
  POINT p{0, 0};
  if (fWinState & kWS_MDIDocument)
    MapWindowPoints(fHandle, fParentHandle, &p, 1);
  else
    ClientToScreen(fHandle, &p);
  out = CPointL{p.x, p.y};
}

CPointL CWindow::ContentOrigin() const {
  CPointL p;
  GetContentOrigin(p);
  return p;
}

CPointL CWindow::ContentToOuter(const CPointL& p) const {
  const CPointL o = ContentOrigin();
  return CPointL{p.x + o.x, p.y + o.y};
}

CPointL CWindow::OuterToContent(const CPointL& p) const {
  const CPointL o = ContentOrigin();
  return CPointL{p.x - o.x, p.y - o.y};
}

CRectL CWindow::ContentToOuter(const CRectL& r) const {
  const CPointL o = ContentOrigin();
  return CRectL(r).Offset(o.x, o.y);
}

CRectL CWindow::OuterToContent(const CRectL& r) const {
  const CPointL o = ContentOrigin();
  return CRectL(r).OffsetBack(o.x, o.y);
}

void CWindow::ContentToOuter(CRegion& region) const { region.Offset(ContentOrigin()); }
void CWindow::OuterToContent(CRegion& region) const { region.OffsetBack(ContentOrigin()); }

// ------------------------------------------------------------ getters

void CWindow::GetMonitorWorkArea(std::int32_t monitor, CRectL& out) const {
  out = CRectL{0, 0, 0, 0};
  if (fWinState & kWS_MDIDocument) {
    RECT r{};
    if (fParentHandle && GetClientRect(fParentHandle, &r)) out = RectOps::FromRECT(r);
    return;
  }
  CDesktop* desktop = RefreshedDesktop();
  if (CMonitor* m = desktop ? desktop->GetMonitorForNumber(monitor) : nullptr) out = m->GetWorkArea();
}

void CWindow::GetWindowMonitorWorkArea(CRectL& out) const {
  if (fWinState & kWS_MDIDocument) return GetMonitorWorkArea(0, out);
  GetCurrentWorkArea(out);
}

void CWindow::GetCurrentWorkArea(CRectL& out) const {
  out = CRectL{0, 0, 0, 0};
  CDesktop* desktop = RefreshedDesktop();
  if (CMonitor* m = desktop ? desktop->GetMonitorForRect(ClientScreenRect()) : nullptr) out = m->GetWorkArea();
}

void CWindow::GetScreenFrame(CRectL& out) const {
  RECT r{};
  out = (fHandle && GetWindowRect(fHandle, &r)) ? RectOps::FromRECT(r) : CRectL{0, 0, 0, 0};
}

void CWindow::GetWindowFrame(CRectL& out) const {
  GetScreenFrame(out);
  const CPointL origin = ContentOrigin();
  const CRectL client = ClientScreenRect();
  out.Offset(origin.x - client.left, origin.y - client.top);
}

void CWindow::GetContentRect(CRectL& out) const {
  const CRectL client = ClientScreenRect();
  const CPointL origin = ContentOrigin();
  out = CRectL{origin.x, origin.y, origin.x + Width(client), origin.y + Height(client)};
}

void CWindow::ComputePlacedContentRect(CRectL& out) { out = fPlacement.ComputeContentRect(*this); }

void CWindow::GetFrameOutsets(CRectL& out) {
  UpdateFrameOutsets();
  out = fFrameOutsets;
}

void CWindow::GetWindowSize(CPointL& out) const {
  CRectL frame;
  GetScreenFrame(frame);
  out = CPointL{Width(frame), Height(frame)};
}

void CWindow::GetContentSize(CPointL& out) const {
  const CRectL client = ClientScreenRect();
  out = CPointL{Width(client), Height(client)};
}

void CWindow::GetMaxContentSize(CPointL& out) const { out = GetMaxSize(); }

void CWindow::GetScreenMargins(CRectL& out) const { out = CRectL{2, 2, 2, 2}; }

void CWindow::UpdateFrameOutsets() {
  if (!fHandle) return;
  CRectL frame;
  GetScreenFrame(frame);
  const CRectL client = ClientScreenRect();
  // A minimised window parked off screen keeps the outsets it had.
  if ((client.left > kParkedLimit && client.top > kParkedLimit) || (Width(client) > 0 && Height(client) > 0))
    fFrameOutsets = RectOps::Subtract(frame, client);
}

bool CWindow::GetZoomedContentRect(CRectL& out) {
  CPointL max;
  GetMaxContentSize(max);
  UpdateFrameOutsets();
  CRectL margins, work;
  GetScreenMargins(margins);
  const CRectL client = ClientScreenRect();
  GetCurrentWorkArea(work);
  const CRectL area =
      RectOps::Subtract(RectOps::Inset(work, margins.left, margins.top, margins.right, margins.bottom), fFrameOutsets);
  const std::int32_t w = std::min(max.x, Width(area)), h = std::min(max.y, Height(area));
  out = RectOps::ConstrainInto(CRectL{client.left, client.top, client.left + w, client.top + h}, area);
  return out == client;
}

// ------------------------------------------------------------ moving and sizing

void CWindow::MoveNativeTo(const CRectL& frame) {
  if (!fHandle) return;
  MoveWindow(fHandle, frame.left, frame.top, Width(frame), Height(frame), IsWindowVisible(fHandle));
}

void CWindow::SizeViewToClient() {
  if (!fHandle) return;
  RECT client{};
  GetClientRect(fHandle, &client);
  const std::int32_t dw = client.right - GetFrameWidth(), dh = client.bottom - GetFrameHeight();
  ResizeFrameBy(CRectL{0, 0, dw, dh});
  Refresh();
  if (IsShownAsOne()) {
    Redraw(true);
    Flush();
  }
}

void CWindow::SetContentRect(const CRectL& rect) {
  ExitFullScreen();
  if (!fHandle) return;
  UpdateFrameOutsets();
  const CRectL first = RectOps::Add(rect, fFrameOutsets);
  MoveNativeTo(first);
  // The frame may change thickness with its size (a menu bar that wraps).
  UpdateFrameOutsets();
  const CRectL second = RectOps::Add(rect, fFrameOutsets);
  if (!(second == first)) MoveNativeTo(second);
  SizeViewToClient();
}

void CWindow::SetWindowFrame(const CRectL& rect) {
  ExitFullScreen();
  if (!fHandle) return;
  UpdateFrameOutsets();
  MoveNativeTo(rect);
  UpdateFrameOutsets();
  SizeViewToClient();
}

void CWindow::MoveContentEdgesBy(const CRectL& d) {
  if (d.left == 0 && d.top == 0 && d.right == 0 && d.bottom == 0) return;
  CRectL r;
  GetContentRect(r);
  SetContentRect(RectOps::Add(r, d));
}

void CWindow::SetContentSize(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return;
  CRectL r;
  GetContentRect(r);
  SetContentRect(CRectL{r.left, r.top, r.left + width, r.top + height});
}

void CWindow::ResizeContentBy(std::int32_t dw, std::int32_t dh) {
  if (dw == 0 && dh == 0) return;
  CRectL r;
  GetContentRect(r);
  SetContentRect(CRectL{r.left, r.top, r.right + dw, r.bottom + dh});
}

void CWindow::SyncViewToContent() {
  if (!fHandle) return;
  RECT client{};
  GetClientRect(fHandle, &client);
  const std::int32_t dw = client.right - GetFrameWidth(), dh = client.bottom - GetFrameHeight();
  if (client.right > 0 && client.bottom > 0 && (dw != 0 || dh != 0)) {
    ResizeFrameBy(CRectL{0, 0, dw, dh});
    Refresh();
    if (IsShownAsOne()) {
      RedrawWindow(fHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW | RDW_FRAME);
      Redraw(true);
      Flush();
    }
  }
  RenewDeviceContext();
}

void CWindow::MoveContentTo(const CPointL& p) {
  ExitFullScreen();
  if (!fHandle) return;
  const CRectL content{p.x, p.y, p.x + GetFrameWidth(), p.y + GetFrameHeight()};
  MoveNativeTo(RectOps::Add(content, fFrameOutsets));
}

void CWindow::MoveWindowTo(const CPointL& p) {
  UpdateFrameOutsets();
  MoveContentTo(CPointL{p.x - fFrameOutsets.left, p.y - fFrameOutsets.top});
}

void CWindow::MoveContentBy(const CPointL& d) {
  const CPointL o = ContentOrigin();
  MoveContentTo(CPointL{o.x + d.x, o.y + d.y});
}

void CWindow::Center(std::int32_t mode) {
  CRectL area;
  if (mode == 1) {
    area = MainWorkArea();
  } else if (mode == 2) {
    if (CWindow* owner = GetOwnerWindow(); owner && owner != this)
      owner->GetWindowFrame(area);
    else
      area = MainWorkArea();
  } else {
    return;
  }
  CRectL frame;
  GetWindowFrame(frame);
  MoveContentTo(
      CPointL{area.left + Width(area) / 2 - Width(frame) / 2, area.top + Height(area) / 2 - Height(frame) / 2});
}

void CWindow::PlaceInWorkArea(double fx, double fy) {
  CRectL area;
  if (fWinState & kWS_MDIDocument)
    GetMonitorWorkArea(0, area);
  else
    area = MainWorkArea();
  CRectL frame;
  GetWindowFrame(frame);
  MoveWindowTo(CPointL{area.left + RoundAway(double(Width(area) - Width(frame)) * fx),
                       area.top + RoundAway(double(Height(area) - Height(frame)) * fy)});
}

void CWindow::KeepOnScreen(bool allowShrink) {
  if (!IsRestored() || !fHandle) return;
  CRegion allowed;
  CRectL target;
  if (fWinState & kWS_MDIDocument) {
    GetMonitorWorkArea(0, target);
    allowed.SetRect(target);
  } else {
    CDesktop* desktop = RefreshedDesktop();
    if (!desktop) return;
    desktop->GetWorkRegion(allowed);
    target = desktop->GetMonitorForRect(ClientScreenRect())->GetWorkArea();
  }
  CRectL frame;
  GetWindowFrame(frame);
  if (CRegion(CRegion(frame), allowed, &CRegion::Subtract).IsEmpty()) return;
  if (allowShrink) {
    const CPointL min = GetMinSize();
    const std::int32_t minW = min.x + (fFrameOutsets.right - fFrameOutsets.left);
    const std::int32_t minH = min.y + (fFrameOutsets.bottom - fFrameOutsets.top);
    const std::int32_t areaW = std::max(Width(target), minW), areaH = std::max(Height(target), minH);
    if (Width(frame) > areaW) frame.right = frame.left + areaW;
    if (Height(frame) > areaH) frame.bottom = frame.top + areaH;
  }
  SetWindowFrame(RectOps::ConstrainInto(frame, target));
}

void CWindow::ClampToSizeLimits() {
  if (!IsRestored()) return;
  const CPointL min = GetMinSize(), max = GetMaxSize();
  const std::int32_t w = GetFrameWidth(), h = GetFrameHeight();
  const std::int32_t cw = std::min(std::max(w, min.x), max.x), ch = std::min(std::max(h, min.y), max.y);
  if (cw != w || ch != h) ResizeContentBy(cw - w, ch - h);
}

// ------------------------------------------------------------ show states

void CWindow::Maximize() {
  ExitFullScreen();
  ShowMaximized();
}

void CWindow::Minimize() {
  ExitFullScreen();
  ShowMinimized();
}

void CWindow::ShowMaximized() {
  ExitFullScreen();
  if (fHandle) ShowWindow(fHandle, SW_SHOWMAXIMIZED);
}

void CWindow::ShowMinimized() {
  ExitFullScreen();
  if (fHandle) ShowWindow(fHandle, SW_SHOWMINIMIZED);
}

void CWindow::ShowRestored() {
  ExitFullScreen();
  if (fHandle) ShowWindow(fHandle, SW_SHOWNORMAL);
}

void CWindow::EnterFullScreen(bool option) {
  if ((fWinState & (kWS_FullScreen | kWS_MDIDocument)) || !fHandle) return;
  fFullScreenRestore = ClientScreenRect();
  CDesktop* desktop = RefreshedDesktop();
  CMonitor* monitor = desktop ? desktop->GetMonitorForRect(fFullScreenRestore) : nullptr;
  if (!monitor) return;
  const CRectL bounds = monitor->GetBounds();
  if (monitor->IsPrimary()) {
    fWinState |= kWS_FullScreenMain;
    desktop->BeginZoom(option);
  } else {
    fWinState &= ~kWS_FullScreenMain;
  }
  SetContentRect(bounds);
  fWinState |= kWS_FullScreen;
}

void CWindow::ExitFullScreen() {
  if (!(fWinState & kWS_FullScreen)) return;
  fWinState &= ~kWS_FullScreen;
  SetContentRect(fFullScreenRestore);
  if (fWinState & kWS_FullScreenMain) {
    fWinState &= ~kWS_FullScreenMain;
    if (CDesktop* desktop = CDesktop::Get(false)) desktop->EndZoom();
  }
}

void CWindow::ToggleFullScreen(bool option) {
  if (IsFullScreen())
    ExitFullScreen();
  else
    EnterFullScreen(option);
}

// ------------------------------------------------------------ placement

void CWindow::ApplyPlacement() {
  if (!fHandle) return;
  CRectL rect;
  switch (fPlacement.state) {
    case kWinState_Default: ComputePlacedContentRect(rect); break;
    case kWinState_FullScreen: rect = fPlacement.user; break;
    default: rect = fPlacement.last; break;
  }
  // A record that was never given a rectangle is placed from its sizing.
  if (!RectOps::IsNonEmpty(rect)) ComputePlacedContentRect(rect);
  SetContentRect(rect);
}

void CWindow::SavePlacement() {
  if (!fHandle) return;
  UpdateFrameOutsets();
  WINDOWPLACEMENT native{};
  native.length = sizeof native;
  const bool haveNative = GetWindowPlacement(fHandle, &native);
  if (fWinState & kWS_FullScreen) {
    CRectL content;
    GetContentRect(content);
    fPlacement.Set(kWinState_FullScreen, content, fFullScreenRestore);
    return;
  }
  const bool zoomed = IsZoomed(fHandle), iconic = IsIconic(fHandle);
  if (haveNative && (zoomed || iconic)) {
    const CRectL normal = RectOps::Subtract(RectOps::FromRECT(native.rcNormalPosition), fFrameOutsets);
    fPlacement.Set(zoomed ? kWinState_Maximized : kWinState_Minimized, normal);
    return;
  }
  if (IsWindowVisible(fHandle)) {
    CRectL content;
    GetContentRect(content);
    fPlacement.Set(kWinState_Normal, content);
  }
}

// ------------------------------------------------------------ notices

void CWindow::SendWindowNotice(const char* id, std::uintptr_t value) {
  if (!IsVisible()) return;
  DispatchValue(CValueMessage(this, CObjID(id), value));
}

void CWindow::NotifyResizeBegin() { SendWindowNotice("Tarvo/Message/WindowResize", kNotice_Begin); }
void CWindow::NotifyResizing() { SendWindowNotice("Tarvo/Message/WindowResize", kNotice_Step); }
void CWindow::NotifyResizeEnd() {
  SendWindowNotice("Tarvo/Message/WindowResize", kNotice_End);
  SendWindowNotice("Tarvo/Message/WindowResize", kNotice_After);
}
void CWindow::NotifyMoveBegin() { SendWindowNotice("Tarvo/Message/WindowMove", kNotice_Begin); }
void CWindow::NotifyMoving() { SendWindowNotice("Tarvo/Message/WindowMove", kNotice_Step); }
void CWindow::NotifyMoveEnd() {
  SendWindowNotice("Tarvo/Message/WindowMove", kNotice_End);
  SendWindowNotice("Tarvo/Message/WindowMove", kNotice_After);
}

void CWindow::SetResizing(bool on) {
  if (on && !(fWinState & kWS_Resizing)) {
    fWinState |= kWS_Resizing;
    NotifyResizeBegin();
  } else if (!on && (fWinState & kWS_Resizing)) {
    fWinState &= ~kWS_Resizing;
    NotifyResizeEnd();
  }
}

void CWindow::SetMoving(bool on) {
  if (on && !(fWinState & kWS_Moving)) {
    fWinState |= kWS_Moving;
    NotifyMoveBegin();
  } else if (!on && (fWinState & kWS_Moving)) {
    fWinState &= ~kWS_Moving;
    NotifyMoveEnd();
  }
}

void CWindow::NoteGeometryChange(bool sized) {
  if (fWinState & kWS_InSizeMove) {
    if (sized) {
      if (IsResizing())
        NotifyResizing();
      else
        SetResizing(true);
    } else {
      if (IsMoving())
        NotifyMoving();
      else
        SetMoving(true);
    }
    return;
  }
  // A change made by the program is a whole sequence at once.
  if (sized) {
    NotifyResizeBegin();
    NotifyResizing();
    NotifyResizeEnd();
  } else {
    NotifyMoveBegin();
    NotifyMoving();
    NotifyMoveEnd();
  }
}

void CWindow::EndSizeMoveNotices() {
  SetResizing(false);
  SetMoving(false);
}

}  // namespace Tarvo
