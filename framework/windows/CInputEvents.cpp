#include "framework/windows/CInputEvents.h"

namespace Tarvo {

CObjID PrimaryButtonID() {
  static const CObjID id("Tarvo/MouseButton/Primary");
  return id;
}
CObjID ContextButtonID() {
  static const CObjID id("Tarvo/MouseButton/Context");
  return id;
}
CObjID TertiaryButtonID() {
  static const CObjID id("Tarvo/MouseButton/Tertiary");
  return id;
}
CObjID BackwardButtonID() {
  static const CObjID id("Tarvo/MouseButton/Backward");
  return id;
}
CObjID ForwardButtonID() {
  static const CObjID id("Tarvo/MouseButton/Forward");
  return id;
}
CObjID MouseDownID() {
  static const CObjID id("Tarvo/Message/MouseDown");
  return id;
}
CObjID MouseUpID() {
  static const CObjID id("Tarvo/Message/MouseUp");
  return id;
}
CObjID MouseMovedID() {
  static const CObjID id("Tarvo/Message/MouseMoved");
  return id;
}

CPointL GetCursorPoint() {
  CPointL point;
  GetCursorPoint(point);
  return point;
}

void GetCursorPoint(CPointL& point) {
  POINT p{0, 0};
  GetCursorPos(&p);
  point = CPointL{p.x, p.y};
}

namespace {
bool Swapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }
}  // namespace

std::uint32_t PrimaryButtonKey() { return Swapped() ? VK_RBUTTON : VK_LBUTTON; }
std::uint32_t ContextButtonKey() { return Swapped() ? VK_LBUTTON : VK_RBUTTON; }
std::uint32_t TertiaryButtonKey() { return VK_MBUTTON; }
std::uint32_t BackwardButtonKey() { return VK_XBUTTON1; }
std::uint32_t ForwardButtonKey() { return VK_XBUTTON2; }

std::uint32_t ButtonKeyOf(CObjID button) {
  if (button == PrimaryButtonID()) return PrimaryButtonKey();
  if (button == ContextButtonID()) return ContextButtonKey();
  if (button == TertiaryButtonID()) return TertiaryButtonKey();
  if (button == BackwardButtonID()) return BackwardButtonKey();
  if (button == ForwardButtonID()) return ForwardButtonKey();
  return 0;
}

bool IsPrimaryButtonDown(bool synchronous) { return GetKeyDown(PrimaryButtonKey(), synchronous); }
bool IsContextButtonDown(bool synchronous) { return GetKeyDown(ContextButtonKey(), synchronous); }
bool IsTertiaryButtonDown(bool synchronous) { return GetKeyDown(TertiaryButtonKey(), synchronous); }
bool IsBackwardButtonDown(bool synchronous) { return GetKeyDown(BackwardButtonKey(), synchronous); }
bool IsForwardButtonDown(bool synchronous) { return GetKeyDown(ForwardButtonKey(), synchronous); }
bool IsMouseDown() { return IsPrimaryButtonDown(false); }

}  // namespace Tarvo
