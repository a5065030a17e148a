// The drop-down arrow of pop-up fields: a small downward triangle centred in
// its rectangle, black, pushed a pixel down and right when pressed, grey
// with a white shadow when disabled.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CSystemPort;

class CPopupGraphic {
 public:
  // Kind 2 is the drop-down arrow; states 0 normal, 1 pressed, 3 disabled.
  CPopupGraphic(const CRectL& rect, std::int32_t kind, std::int32_t state);

  void Draw(CSystemPort& port) const;
  const CRectL& GetRect() const { return fRect; }

 private:
  CRectL fRect;
  std::int32_t fKind = 2;
  std::int32_t fState = 0;
};

}  // namespace Tarvo
