#include "framework/draw/CPixmap.h"

namespace Tarvo {

CPointL CPixmap::GetOrigin() const {
  CPointL origin;
  GetOrigin(origin);
  return origin;
}

CRectL CPixmap::GetBounds() const {
  CRectL bounds;
  GetBounds(bounds);
  return bounds;
}

void CPixmap::SetBounds(const CRectL& bounds) {
  SetSize(bounds.right - bounds.left, bounds.bottom - bounds.top);
  SetOrigin(bounds.left, bounds.top);
}

CPointL CPixmap::GetSize() const {
  CPointL size;
  GetSize(size);
  return size;
}

void CPixmap::SetSize(const CPointL& size) { SetSize(size.x, size.y); }

void CPixmap::Reset() {
  SetSize(0, 0);
  SetOrigin(0, 0);
}

void CPixmap::Erase() {
  switch (GetDepth()) {
    case 8:
    case 16:
    case 32:
    case 64: ZeroPlanes(); break;
    default: break;
  }
}

}  // namespace Tarvo
