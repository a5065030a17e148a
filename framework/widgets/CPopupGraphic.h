// The classic look of a pop-up arrow button: a one-pixel ring, a bevel and
// the button face with a small arrow pointing up, right, left or down.
// Pressed, the bevel sinks and the arrow moves a pixel down and right; in an
// inactive window or disabled, ring and bevel go grey.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CSystemPort;

enum : std::int32_t {
  kPopupDirection_Up = 1,
  kPopupDirection_Right = 2,
  kPopupDirection_Left = 3,
  kPopupDirection_Down = 4
};

class CPopupGraphic {
 public:
  // Directions 1 up, 2 right, 3 left, anything else down; states as the
  // button draw states (0 normal, 1 pressed, 2 hot, 3 inactive, 4 disabled,
  // 5 disabled in an inactive window).
  CPopupGraphic(std::int32_t direction, std::int32_t state) : fDirection(direction), fState(state) {}
  CPopupGraphic(const CRectL& rect, std::int32_t direction, std::int32_t state);
  CPopupGraphic(const CPopupGraphic&) = default;
  CPopupGraphic& operator=(const CPopupGraphic&) = default;

  void Draw(CSystemPort& port) const;
  const CRectL& GetRect() const { return fRect; }
  void SetRect(const CRectL& rect) { fRect = rect; }
  // Where the arrow's centre goes.
  CPointL GetArrowCentre() const;
  // The arrow's theme picture name for the direction.
  const char* GetArrowName() const;

  // The classic field with a right-pointing arrow that the well popup and
  // the edit popup slider show without visual styles: lit, a window-filled
  // interior in a sunken edge and a black ring; otherwise face-filled in
  // face and shadow rings.
  static void DrawArrowField(CSystemPort& port, const CRectL& bounds, const CRectL& interior, const CRectL& arrow,
                             bool lit, bool pressed);

 private:
  CRectL fRect{0, 0, 0, 0};
  std::int32_t fDirection = kPopupDirection_Down;
  std::int32_t fState = 0;
};

}  // namespace Tarvo
