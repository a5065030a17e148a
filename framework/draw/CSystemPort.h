// The least of the graphics port that draws through a device context: what
// the image port and the tool state need of it. The port's drawing
// operations come with the graphics ports themselves.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CRegion.h"
#include "platform/Windows.h"

namespace Tarvo {

class CSystemPort {
 public:
  virtual ~CSystemPort() = default;
  virtual HDC GetDeviceContext() const = 0;
  virtual HWND GetWindow() const { return nullptr; }
  virtual void GetDeviceBounds(CRectL& bounds) const = 0;
  virtual void GetLogicalBounds(CRectL& bounds) const = 0;
  virtual std::int32_t GetQuery() const { return 0; }
  virtual void Hook() {}
  // The logical point drawn at the device origin.
  virtual void SetOrigin(const CPointL& origin);
  // Clipping in logical coordinates; the port keeps it in device ones.
  virtual void SetClipRegion(const CRegion& region);
  virtual void SetOriginAndClip(const CPointL& origin, const CRegion& region);

 protected:
  CSystemPort() = default;
  CSystemPort(const CSystemPort&) = delete;
  CSystemPort& operator=(const CSystemPort&) = delete;
};

}  // namespace Tarvo
