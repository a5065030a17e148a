// The selected tools and modes of a device context, saved to be put back.
#pragma once

#include <cstdint>

#include "platform/Windows.h"

namespace Tarvo {

class CToolState {
 public:
  static constexpr std::uint32_t kRestore = 1u << 1;

  CToolState();
  // Saves `dc`; with `restore` RestoreIfSaved puts it back.
  CToolState(HDC dc, bool restore);
  // A copy never restores: only the state saved first does.
  CToolState(const CToolState& other);
  CToolState& operator=(const CToolState& other);

  void Save(HDC dc);
  void Restore(HDC dc) const;
  void RestoreIfSaved() const;

  HDC Port() const { return fPort; }
  std::uint32_t Flags() const { return fFlags; }

 private:
  HDC fPort = nullptr;
  std::uint32_t fFlags = 0;
  HGDIOBJ fBrush = nullptr;
  HGDIOBJ fPen = nullptr;
  HGDIOBJ fFont = nullptr;
  COLORREF fTextColor = 0;
  COLORREF fBackgroundColor = 0;
  POINT fBrushOrigin{};
  std::int32_t fRasterOperation = R2_COPYPEN;
  std::int32_t fBackgroundMode = OPAQUE;
};

}  // namespace Tarvo
