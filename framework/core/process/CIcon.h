// An owned icon with its size in pixels.
#pragma once

#include <cstdint>

#include "platform/WinIcon.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CIcon {
 public:
  // No icon, 0 x 0.
  CIcon() = default;
  // The module's icon resource at that size; throws CSystemError with the
  // last OS error (out of memory when there is none) when it cannot load.
  CIcon(std::uint16_t resourceID, std::int32_t width, std::int32_t height);
  // Takes ownership of the handle.
  explicit CIcon(HICON icon);
  CIcon(const CIcon&) = delete;
  CIcon& operator=(const CIcon&) = delete;
  ~CIcon();

  HICON GetIcon() const { return fIcon; }
  std::int32_t GetWidth() const { return fWidth; }
  std::int32_t GetHeight() const { return fHeight; }

  // The icon's area (0, 0, width, height), or empty without an icon. Any
  // region with SetRect and MakeEmpty will do.
  template <class Region>
  void GetRegion(Region& region) const {
    if (fIcon) {
      region.SetRect(0, 0, fWidth, fHeight);
    } else {
      region.MakeEmpty();
    }
  }

 private:
  void Measure();

  HICON fIcon = nullptr;
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
};

}  // namespace Tarvo
