#include "framework/draw/CSystemPort.h"

namespace Tarvo {

void CSystemPort::SetOrigin(const CPointL& origin) {
  if (HDC dc = GetDeviceContext()) SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
}

void CSystemPort::SetClipRegion(const CRegion& region) {
  HDC dc = GetDeviceContext();
  if (!dc) return;
  POINT origin{0, 0};
  GetWindowOrgEx(dc, &origin);
  CRegion device(region);
  device.Offset(-origin.x, -origin.y);
  SelectClipRgn(dc, device.GetNative());
}

void CSystemPort::SetOriginAndClip(const CPointL& origin, const CRegion& region) {
  SetOrigin(origin);
  SetClipRegion(region);
}

}  // namespace Tarvo
