// The screen as a whole: the display monitors with their bounds, work areas
// and device capabilities; the monitor that best holds a rectangle; the
// count of modal windows shown (menus and application commands stand still
// while one is up); the full-screen (zoom) mode; and the window under an
// OLE drag. One instance, made on first use through its service holder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/messaging/CRectL.h"
#include "framework/core/messaging/CService.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CRegion;
class CWindow;

// One display monitor. A record without a handle stands for the primary
// screen when no monitor could be read.
class CMonitor {
 public:
  enum : std::uint32_t { kPrimary = 0x1, kColor = 0x2 };

  CMonitor();
  explicit CMonitor(HMONITOR monitor);
  virtual ~CMonitor() = default;

  // Reads the monitor's rectangles and capabilities again.
  virtual void Refresh();

  // The system's device name, else "DISPLAY".
  void GetDeviceName(std::string& name) const;

  HMONITOR GetHandle() const { return fHandle; }
  void GetBounds(CRectL& out) const { out = fBounds; }
  void GetWorkArea(CRectL& out) const { out = fWorkArea; }
  void GetAvailableArea(CRectL& out) const { out = fAvailableArea; }
  const CRectL& GetBounds() const { return fBounds; }
  const CRectL& GetWorkArea() const { return fWorkArea; }
  std::int32_t GetDepth() const { return fDepth; }
  double GetResolutionX() const { return fResolutionX; }
  double GetResolutionY() const { return fResolutionY; }
  std::uint32_t GetFlags() const { return fFlags; }
  bool IsPrimary() const { return (fFlags & kPrimary) != 0; }
  bool IsColor() const { return (fFlags & kColor) != 0; }

 private:
  void ReadCapabilities(HDC dc);

  HMONITOR fHandle = nullptr;
  CRectL fBounds{0, 0, 0, 0};
  CRectL fWorkArea{0, 0, 0, 0};
  CRectL fAvailableArea{0, 0, 0, 0};
  std::int32_t fDepth = 1;
  double fResolutionX = 72.0;
  double fResolutionY = 72.0;
  std::uint32_t fFlags = 0;
};

class CDesktop {
 public:
  CDesktop();
  virtual ~CDesktop();
  CDesktop(const CDesktop&) = delete;
  CDesktop& operator=(const CDesktop&) = delete;

  // The instance, made when `create` is true and there is none.
  static CDesktop* Get(bool create = true);

  // Rebuilds the monitor list: the primary monitor first, then the others
  // in the system's order.
  virtual void Refresh();
  virtual void GetBounds(CRectL& out) const;
  virtual void GetBoundsRegion(CRegion& out) const;
  virtual void GetWorkArea(CRectL& out) const;
  virtual void GetWorkRegion(CRegion& out) const;
  virtual void GetAvailableArea(CRectL& out) const;
  virtual void GetAvailableRegion(CRegion& out) const;
  virtual std::int32_t GetMonitorCount() const;
  // No range check: the index must be below the count.
  virtual CMonitor* GetMonitor(std::int32_t index) const;
  // The first primary monitor, else the first.
  virtual CMonitor* GetMainMonitor() const;
  // Monitor numbers of placements all mean the main monitor.
  virtual CMonitor* GetMonitorForNumber(std::int32_t number) const;
  virtual std::int32_t CountMonitorsTouching(const CRectL& rect) const;
  virtual CMonitor* GetMonitorForRect(const CRectL& rect) const;
  virtual CMonitor* GetLargestMonitorTouching(const CRectL& rect) const;
  virtual CMonitor* GetDeepestMonitorTouching(const CRectL& rect) const;
  // Asks the process to update its menu bar.
  virtual void UpdateMenus(bool first, bool second);
  virtual void OnFirstModal() {}
  virtual void OnLastModal() {}
  virtual void EnterModal() { BeginModal(); }
  virtual void LeaveModal() { EndModal(); }
  virtual void SetZoomMode(bool on);
  virtual void ResumeZoomMode();
  virtual void SuspendZoomMode();

  bool IsModal() const { return fModalCount != 0; }
  std::int32_t GetModalCount() const { return fModalCount; }
  void BeginModal();
  void EndModal();
  void BeginNested();
  void EndNested();
  bool IsNested() const { return fNestedCount > 0; }
  void BeginZoom(bool option);
  void EndZoom();
  bool IsZoomed() const { return fZoomCount > 0; }
  void ToggleZoom(bool option);
  bool GetZoomMode() const { return fZoomMode; }
  bool GetZoomOption() const { return fZoomOption; }
  void SetApplicationActive(bool active);
  bool IsApplicationActive() const { return fApplicationActive; }
  CWindow* GetDragWindow() const { return fDragWindow; }
  void SetDragWindow(CWindow* window) { fDragWindow = window; }

 private:
  void BuildMonitorList();

  std::vector<std::unique_ptr<CMonitor>> fMonitors;
  CWindow* fDragWindow = nullptr;
  std::int32_t fModalCount = 0;
  std::int32_t fNestedCount = 0;
  std::int32_t fZoomCount = 0;
  bool fApplicationActive = true;
  bool fZoomMode = false;
  bool fZoomOption = true;
};

// The desktop's service holder.
CServiceT<CDesktop>& GetDesktopService();

}  // namespace Tarvo
