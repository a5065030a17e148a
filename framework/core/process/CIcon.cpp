#include "framework/core/process/CIcon.h"

#include "framework/core/messaging/CException.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {

CIcon::CIcon(std::uint16_t resourceID, std::int32_t width, std::int32_t height)
    : fIcon(static_cast<HICON>(
          LoadImageW(GetInstanceHandle(), MAKEINTRESOURCEW(resourceID), IMAGE_ICON, width, height, LR_DEFAULTCOLOR))) {
  OSThrowLastNull(fIcon);
  Measure();
}

CIcon::CIcon(HICON icon) : fIcon(icon) { Measure(); }

CIcon::~CIcon() {
  if (fIcon) DestroyIcon(fIcon);
}

void CIcon::Measure() {
  fWidth = 0;
  fHeight = 0;
  ICONINFO info{};
  if (!fIcon || !GetIconInfo(fIcon, &info)) return;
  // A monochrome icon has no colour bitmap; its mask holds the AND and XOR
  // halves one above the other.
  HBITMAP measured = info.hbmColor ? info.hbmColor : info.hbmMask;
  BITMAP bitmap{};
  if (measured && GetObjectW(measured, sizeof bitmap, &bitmap) != 0) {
    fWidth = bitmap.bmWidth;
    fHeight = bitmap.bmHeight < 0 ? -bitmap.bmHeight : bitmap.bmHeight;
    if (!info.hbmColor) fHeight /= 2;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

}  // namespace Tarvo
