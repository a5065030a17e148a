#include "framework/draw/CScreenPort.h"

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;

CPointL Plus(const CPointL& a, const CPointL& b) { return CPointL{a.x + b.x, a.y + b.y}; }
CPointL Minus(const CPointL& a, const CPointL& b) { return CPointL{a.x - b.x, a.y - b.y}; }

struct MonitorAreas {
  CRegion bounds;
  CRegion work;
};

BOOL CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* areas = reinterpret_cast<MonitorAreas*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& m = info.rcMonitor;
    const RECT& w = info.rcWork;
    areas->bounds.Union(CRegion(m.left, m.top, m.right, m.bottom));
    areas->work.Union(CRegion(w.left, w.top, w.right, w.bottom));
  }
  return TRUE;
}

MonitorAreas Monitors() {
  MonitorAreas areas;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

}  // namespace

// ------------------------------------------------------------ screen port

void CScreenPort::GetScreenBounds(CRectL& bounds) const {
  GetPortFrame(bounds);
  const CPointL o = GetScreenOrigin();
  bounds.Offset(o.x, o.y);
}

CPointL CScreenPort::GetScreenOrigin() const {
  CPointL position;
  GetScreenPosition(position);
  return position;
}

CPointL CScreenPort::GetScreenOffset() const { return Minus(GetScreenOrigin(), GetLocalOrigin()); }

CPointL CScreenPort::DeviceToScreen(const CPointL& p) const { return Plus(p, GetScreenOrigin()); }
CPointL CScreenPort::ScreenToDevice(const CPointL& p) const { return Minus(p, GetScreenOrigin()); }
CPointL CScreenPort::LocalToScreen(const CPointL& p) const { return Plus(p, GetScreenOffset()); }
CPointL CScreenPort::ScreenToLocal(const CPointL& p) const { return Minus(p, GetScreenOffset()); }

CRectL CScreenPort::DeviceToScreen(const CRectL& r) const {
  const CPointL o = GetScreenOrigin();
  return CRectL(r).Offset(o.x, o.y);
}

CRectL CScreenPort::ScreenToDevice(const CRectL& r) const {
  const CPointL o = GetScreenOrigin();
  return CRectL(r).OffsetBack(o.x, o.y);
}

CRectL CScreenPort::LocalToScreen(const CRectL& r) const {
  const CPointL o = GetScreenOffset();
  return CRectL(r).Offset(o.x, o.y);
}

CRectL CScreenPort::ScreenToLocal(const CRectL& r) const {
  const CPointL o = GetScreenOffset();
  return CRectL(r).OffsetBack(o.x, o.y);
}

// ------------------------------------------------------------ window port

void CWindowPort::GetPortFrame(CRectL& frame) const {
  RECT client{};
  if (GetClientRect(GetWindowHandle(), &client))
    frame = CRectL(0, 0, client.right - client.left, client.bottom - client.top);
  else
    frame = CRectL(0, 0, 0, 0);
}

void CWindowPort::GetPortBounds(CRectL& bounds) const {
  GetPortFrame(bounds);
  const CPointL o = GetLocalOrigin();
  bounds.Offset(o.x, o.y);
}

void CWindowPort::GetScreenPosition(CPointL& position) const {
  POINT p{0, 0};
  ClientToScreen(GetWindowHandle(), &p);
  position = CPointL{p.x, p.y};
}

void CWindowPort::GetWindowRegion(CRegion& region) const {
  CRectL frame;
  GetPortFrame(frame);
  HWND window = GetWindowHandle();
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  RECT windowRect{};
  if (!shape || GetWindowRgn(window, shape) == 0 || !GetWindowRect(window, &windowRect)) {
    if (shape) DeleteObject(shape);
    region = frame;
    return;
  }
  CRegion screen(shape);
  DeleteObject(shape);
  screen.Offset(windowRect.left, windowRect.top);
  screen.OffsetBack(GetScreenOrigin());
  region = CRegion(screen, CRegion(frame), &CRegion::Intersect);
}

// ----------------------------------------------------------- desktop port

CDesktopPort::CDesktopPort() {
  fRect = Monitors().bounds.GetBounds();
  Open();
}

CDesktopPort::CDesktopPort(const CRectL& rect) : fRect(rect) { Open(); }

void CDesktopPort::Open() {
  fDc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!fDc) {
    const DWORD error = GetLastError();
    throw CSystemError(error ? static_cast<std::int32_t>(error) : kOutOfMemory);
  }
  SetWindowOrgEx(fDc, -fRect.left, -fRect.top, nullptr);
  SetBrushOrgEx(fDc, fRect.left & 7, fRect.top & 7, nullptr);
  // Display device coordinates are screen coordinates.
  const MonitorAreas areas = Monitors();
  SelectClipRgn(fDc, areas.work.GetNative());
}

CDesktopPort::~CDesktopPort() {
  if (fDc) DeleteDC(fDc);
}

void CDesktopPort::GetPortFrame(CRectL& frame) const {
  frame = CRectL(0, 0, fRect.right - fRect.left, fRect.bottom - fRect.top);
}

void CDesktopPort::GetPortBounds(CRectL& bounds) const {
  GetPortFrame(bounds);
  const CPointL o = GetLocalOrigin();
  bounds.Offset(o.x, o.y);
}

void CDesktopPort::GetScreenPosition(CPointL& position) const { position = CPointL{fRect.left, fRect.top}; }

CPointL CDesktopPort::DeviceOffset() const {
  POINT p{0, 0};
  if (!GetWindowOrgEx(fDc, &p)) p = POINT{0, 0};
  return CPointL{p.x, p.y};
}

void CDesktopPort::GetOrigin(CPointL& origin) const { origin = Plus(DeviceOffset(), CPointL{fRect.left, fRect.top}); }

void CDesktopPort::SetOrigin(const CPointL& origin) {
  CSystemPort::SetOrigin(Minus(origin, CPointL{fRect.left, fRect.top}));
}

void CDesktopPort::GetClip(CRegion& clip) const {
  HRGN native = CreateRectRgn(0, 0, 0, 0);
  if (native && GetClipRgn(fDc, native) == 1) {
    clip.Assign(native);
    DeleteObject(native);
    clip.Offset(DeviceOffset());
    return;
  }
  if (native) DeleteObject(native);
  CRectL bounds;
  GetPortBounds(bounds);
  clip = bounds;
}

void CDesktopPort::SetClip(const CRegion& clip) {
  CRegion device(clip);
  device.OffsetBack(DeviceOffset());
  SelectClipRgn(fDc, device.GetNative());
}

void CDesktopPort::SetState(const CPointL& origin, const CRegion& clip) {
  SetOrigin(origin);
  SetClip(clip);
}

}  // namespace Tarvo
