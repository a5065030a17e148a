// Ports on the screen: a screen port converts between its coordinates and
// the screen's; a window port draws in a native window's client area; a
// desktop port draws over the whole display for feedback that crosses
// windows. Screen = device + GetScreenOrigin = local + GetScreenOffset.
#pragma once

#include "framework/draw/CSystemPort.h"

namespace Tarvo {

class CScreenPort : public CSystemPort {
 public:
  HDC DoGetSystemContext() const override = 0;
  void GetPortFrame(CRectL& frame) const override = 0;
  void GetPortBounds(CRectL& bounds) const override = 0;
  void GetScreenPosition(CPointL& position) const override = 0;

  // The drawable area in screen coordinates.
  virtual void GetScreenBounds(CRectL& bounds) const;
  virtual CPointL GetScreenOrigin() const;
  virtual CPointL GetScreenOffset() const;

  CPointL DeviceToScreen(const CPointL& p) const;
  CPointL ScreenToDevice(const CPointL& p) const;
  CPointL LocalToScreen(const CPointL& p) const;
  CPointL ScreenToLocal(const CPointL& p) const;
  CRectL DeviceToScreen(const CRectL& r) const;
  CRectL ScreenToDevice(const CRectL& r) const;
  CRectL LocalToScreen(const CRectL& r) const;
  CRectL ScreenToLocal(const CRectL& r) const;
  void DeviceToScreen(CRegion& region) const { region.Offset(GetScreenOrigin()); }
  void ScreenToDevice(CRegion& region) const { region.OffsetBack(GetScreenOrigin()); }
  void LocalToScreen(CRegion& region) const { region.Offset(GetScreenOffset()); }
  void ScreenToLocal(CRegion& region) const { region.OffsetBack(GetScreenOffset()); }

 protected:
  CScreenPort() = default;
};

class CWindowPort : public CScreenPort {
 public:
  // The client rectangle (0, 0, width, height); empty when it cannot be read.
  void GetPortFrame(CRectL& frame) const override;
  void GetPortBounds(CRectL& bounds) const override;
  void GetScreenPosition(CPointL& position) const override;

  virtual HWND GetWindowHandle() const = 0;
  // The window's shape in device coordinates, cut to the client area; the
  // client rectangle for a window without a window region.
  virtual void GetWindowRegion(CRegion& region) const;

 protected:
  CWindowPort() = default;
};

class CDesktopPort : public CScreenPort {
 public:
  // The union of all monitors.
  CDesktopPort();
  // A screen rectangle. Both clip to the monitors' work areas and throw
  // CSystemError when the display context cannot be made.
  explicit CDesktopPort(const CRectL& rect);
  ~CDesktopPort() override;

  HDC DoGetSystemContext() const override { return fDc; }
  void GetPortFrame(CRectL& frame) const override;
  void GetPortBounds(CRectL& bounds) const override;
  void GetScreenPosition(CPointL& position) const override;
  // The origin excludes the built-in offset of the rectangle's corner.
  void GetOrigin(CPointL& origin) const override;
  void SetOrigin(const CPointL& origin) override;
  void GetClip(CRegion& clip) const override;
  void SetClip(const CRegion& clip) override;
  void SetState(const CPointL& origin, const CRegion& clip) override;

  const CRectL& GetRect() const { return fRect; }

 private:
  void Open();
  // The window origin less the rectangle's corner: local = device + this.
  CPointL DeviceOffset() const;

  HDC fDc = nullptr;
  CRectL fRect;
};

}  // namespace Tarvo
