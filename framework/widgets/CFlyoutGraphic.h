// The flyout arrow button of flyout popups, drawn from a state image: the
// small icon-bar flyout for kind 1, the standard one otherwise.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CSystemPort;

class CFlyoutGraphic {
 public:
  CFlyoutGraphic(std::int32_t state, std::int32_t kind) : fState(state), fKind(kind) {}
  CFlyoutGraphic(const CRectL& rect, std::int32_t state, std::int32_t kind) : fRect(rect), fState(state), fKind(kind) {}
  CFlyoutGraphic(const CFlyoutGraphic&) = default;
  CFlyoutGraphic& operator=(const CFlyoutGraphic&) = default;

  void Draw(CSystemPort& port) const;
  std::int32_t GetState() const { return fState; }
  // 14 x 7 for kind 1, else 18 x 13.
  static CPointL SizeFor(std::int32_t kind) { return kind == 1 ? CPointL{14, 7} : CPointL{18, 13}; }

 private:
  CRectL fRect{0, 0, 0, 0};
  std::int32_t fState = 0;
  std::int32_t fKind = 0;
};

}  // namespace Tarvo
