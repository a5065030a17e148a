// Icons drawn into device contexts.
#include <cstdint>
#include <cstring>

#include "platform/WinError.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"

namespace {

constexpr int kSystemIconSize = 32;  // as LoadImageW with LR_DEFAULTSIZE

// A bitmap selected into a memory DC for the length of one draw.
struct Source {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old;
  explicit Source(HBITMAP bitmap) : old(SelectObject(dc, bitmap)) {}
  ~Source() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
};

}  // namespace

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return FALSE;
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  const int iconWidth = mask.bmWidth;
  const int iconHeight = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  if (width == 0) width = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : iconWidth;
  if (height == 0) height = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : iconHeight;
  BOOL ok = TRUE;
  // Icons are scaled by the nearest pixel, never averaged.
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  if (oldMode == 0) ok = FALSE;
  if (ok && info.hbmColor && (flags & DI_NORMAL) == DI_NORMAL) {
    // Colour icons carry straight alpha (0 where the mask is set); the
    // blend wants it premultiplied.
    DIBSECTION section{};
    GetObjectW(info.hbmColor, sizeof section, &section);
    auto* p = static_cast<std::uint8_t*>(section.dsBm.bmBits);
    for (int i = 0; p && i < iconWidth * iconHeight; ++i, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
    Source source(info.hbmColor);
    ok = AlphaBlend(dc, x, y, width, height, source.dc, 0, 0, iconWidth, iconHeight,
                    BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  } else if (ok) {
    // Mask bits expand to black and white whatever colours the DC holds.
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    Source maskSource(info.hbmMask);
    if (flags & DI_MASK)
      ok = StretchBlt(dc, x, y, width, height, maskSource.dc, 0, 0, iconWidth, iconHeight,
                      (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
    if (ok && (flags & DI_IMAGE)) {
      const DWORD rop = (flags & DI_MASK) ? SRCINVERT : SRCCOPY;
      if (info.hbmColor) {
        Source image(info.hbmColor);
        ok = StretchBlt(dc, x, y, width, height, image.dc, 0, 0, iconWidth, iconHeight, rop);
      } else {
        // A monochrome icon keeps its image below the AND mask.
        ok = StretchBlt(dc, x, y, width, height, maskSource.dc, 0, iconHeight, iconWidth, iconHeight, rop);
      }
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
  }
  if (oldMode) SetStretchBltMode(dc, oldMode);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return ok;
}
