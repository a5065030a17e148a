// Button graphics: the exchangeable look of a drawn button. A graphic
// knows the frame it paints, the button's draw state (0 normal, 1 pressed,
// 2 hot, 3 inactive, 4 disabled, 5 disabled and inactive) and its value,
// and paints the background for that combination, through the "TOOLBAR"
// visual style when one is open, else with bevels in the system colours.
// Graphics are made by registered class name or by button style.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/draw/CFrameGraphic.h"

namespace Tarvo {

class CFillTool;
class CLayoutItem;

enum : std::int32_t {
  kButtonStyle_Default = 0,
  kButtonStyle_Bevel = 1,
  kButtonStyle_Push = 2,
  kButtonStyle_Check = 3,
  kButtonStyle_Radio = 4,
  kButtonStyle_Round = 5,
  kButtonStyle_SmallCheck = 6,
  kButtonStyle_SmallRadio = 7,
  kButtonStyle_SmallRound = 8,
  kButtonStyle_Disclosure = 9,
  kButtonStyle_Tool = 10,
};

enum : std::int32_t {
  kDrawState_Normal = 0,
  kDrawState_Pressed = 1,
  kDrawState_Hot = 2,
  kDrawState_Inactive = 3,
  kDrawState_Disabled = 4,
  kDrawState_DisabledInactive = 5,
};

// The draw state of (enabled, window active, pressed, hot); pressed wins.
std::int32_t ComputeDrawState(bool enabled, bool active, bool pressed, bool hot);

class CButtonGraphic : public CGraphic {
 public:
  CButtonGraphic(std::int32_t state = 0, std::int32_t value = 0) : fState(state), fValue(value) {}
  CButtonGraphic(const CRectL& frame, std::int32_t state, std::int32_t value)
      : fFrame(frame), fState(state), fValue(value) {}
  CButtonGraphic(const CRectL& frame, std::int32_t value, bool enabled, bool active, bool pressed, bool hot)
      : fFrame(frame), fState(ComputeDrawState(enabled, active, pressed, hot)), fValue(value) {}
  CButtonGraphic(const CButtonGraphic&) = default;
  CButtonGraphic& operator=(const CButtonGraphic&) = default;

  void Draw(CSystemPort& port) const override;
  virtual void GetContentRect(CRectL& out) const;
  virtual void GetInsets(CRectL& out) const { out = CRectL{2, 2, 2, 3}; }
  virtual void GetOutsets(CRectL& out) const { out = CRectL{0, 0, 0, 0}; }
  virtual std::int32_t GetPreferredWidth() const;
  virtual std::int32_t GetPreferredHeight() const;
  virtual std::int32_t GetContentWidth() const { return 22; }
  virtual std::int32_t GetContentHeight() const { return 18; }
  virtual bool NeedsFullBackdrop() const { return false; }
  virtual void DrawNormalOff(CSystemPort& port) const;
  virtual void DrawNormalOn(CSystemPort& port) const;
  virtual void DrawNormalNeutral(CSystemPort& port) const { DrawNormalOn(port); }
  virtual void DrawPressedOff(CSystemPort& port) const;
  virtual void DrawPressedOn(CSystemPort& port) const { DrawPressedOff(port); }
  virtual void DrawPressedNeutral(CSystemPort& port) const { DrawPressedOn(port); }
  virtual void DrawHotOff(CSystemPort& port) const;
  virtual void DrawHotOn(CSystemPort& port) const;
  virtual void DrawHotNeutral(CSystemPort& port) const { DrawHotOn(port); }
  virtual void DrawInactiveOff(CSystemPort& port) const;
  virtual void DrawInactiveOn(CSystemPort& port) const;
  virtual void DrawInactiveNeutral(CSystemPort& port) const { DrawInactiveOn(port); }
  virtual void DrawDisabledOff(CSystemPort& port) const { DrawInactiveOff(port); }
  virtual void DrawDisabledOn(CSystemPort& port) const { DrawInactiveOn(port); }
  virtual void DrawDisabledNeutral(CSystemPort& port) const { DrawInactiveNeutral(port); }
  virtual void DrawDisabledInactiveOff(CSystemPort& port) const { DrawDisabledOff(port); }
  virtual void DrawDisabledInactiveOn(CSystemPort& port) const { DrawDisabledOn(port); }
  virtual void DrawDisabledInactiveNeutral(CSystemPort& port) const { DrawDisabledNeutral(port); }

  void SetState(bool enabled, bool active, bool pressed, bool hot) {
    fState = ComputeDrawState(enabled, active, pressed, hot);
  }
  void SetValue(std::int32_t value) { fValue = value; }
  void SetFrame(const CRectL& frame) { fFrame = frame; }
  std::int32_t GetState() const { return fState; }
  std::int32_t GetValue() const { return fValue; }
  const CRectL& GetFrame() const { return fFrame; }

  // The plain looks, shared with the buttons that draw without a graphic.
  // Edges are one pixel wide; the pair named first (left and top) owns the
  // top-right and bottom-left corners when `leftTopLast`.
  static void PaintEdges(CSystemPort& port, const CRectL& rect, const CFillTool& leftTop, const CFillTool& rightBottom,
                         bool leftTopLast);
  static void PaintRing(CSystemPort& port, const CRectL& rect, const CFillTool& fill);
  static CRectL Inset(const CRectL& r, std::int32_t by) {
    return CRectL{r.left + by, r.top + by, r.right - by, r.bottom - by};
  }

 protected:
  // Through the "TOOLBAR" theme's button part; false when no theme opens
  // (visual styles off, or a port that is not a window's).
  bool DrawThemed(CSystemPort& port, std::int32_t themeState) const;
  void DrawFlat(CSystemPort& port) const;
  void DrawSunken(CSystemPort& port, bool windowInside) const;
  void DrawRaised(CSystemPort& port) const;
  void DrawShadowRing(CSystemPort& port) const;

  CRectL fFrame{0, 0, 0, 0};
  std::int32_t fState = 0;
  std::int32_t fValue = 0;
};

class CToolButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  void GetContentRect(CRectL& out) const override;
  void GetInsets(CRectL& out) const override { out = CRectL{2, 2, 2, 2}; }
  std::int32_t GetContentWidth() const override { return 23; }
  std::int32_t GetContentHeight() const override { return 19; }
};

class CBevelButtonGraphic : public CToolButtonGraphic {
 public:
  using CToolButtonGraphic::CToolButtonGraphic;
  void DrawNormalOff(CSystemPort& port) const override;
  void DrawNormalOn(CSystemPort& port) const override;
  void DrawPressedOff(CSystemPort& port) const override { DrawNormalOn(port); }
  void DrawHotOff(CSystemPort& port) const override { DrawNormalOff(port); }
  void DrawHotOn(CSystemPort& port) const override { DrawNormalOn(port); }
  void DrawInactiveOff(CSystemPort& port) const override;
  void DrawInactiveOn(CSystemPort& port) const override { DrawInactiveOff(port); }
};

// Chevron images scaled into the frame: down while off, up while on.
class CDisclosureButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  void GetInsets(CRectL& out) const override { out = CRectL{1, 1, 1, 1}; }
  std::int32_t GetContentWidth() const override;
  std::int32_t GetContentHeight() const override;
  bool NeedsFullBackdrop() const override;
  void DrawNormalOff(CSystemPort& port) const override;
  void DrawNormalOn(CSystemPort& port) const override;
  void DrawPressedOff(CSystemPort& port) const override;
  void DrawPressedOn(CSystemPort& port) const override;
  void DrawHotOff(CSystemPort& port) const override;
  void DrawHotOn(CSystemPort& port) const override;
  void DrawInactiveOff(CSystemPort& port) const override;
  void DrawInactiveOn(CSystemPort& port) const override;

 private:
  void DrawChevron(CSystemPort& port, bool up) const;
};

// Draws nothing: the owner shows what lies behind it.
class CEmptyButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  void Draw(CSystemPort&) const override {}
  void GetContentRect(CRectL& out) const override { out = Inset(fFrame, 2); }
  void GetInsets(CRectL& out) const override { out = CRectL{2, 2, 2, 2}; }
  bool NeedsFullBackdrop() const override { return true; }
};

// The registry of graphics by class name. A name registers once: a second
// registration keeps the first factory. Unregistering and creating never
// make the registry.
using CButtonGraphicFactory = CButtonGraphic* (*)();
void RegisterButtonGraphic(const char* name, CButtonGraphicFactory factory);
void UnregisterButtonGraphic(const char* name);
// A new graphic (the caller owns it): the registered class, else the
// default graphic.
CButtonGraphic* CreateButtonGraphic(const char* name);
CButtonGraphic* CreateButtonGraphicForStyle(std::int32_t style);
// "button_style_class" when given, else "button_style".
CButtonGraphic* CreateButtonGraphicFromLayout(const CLayoutItem& item);
CRectL GetButtonGraphicOutsets(const CLayoutItem& item);
CRectL GetButtonGraphicOutsets(std::int32_t style);

// Registers a name for the program's life (from static initialisation).
class CButtonGraphicRegistrar {
 public:
  CButtonGraphicRegistrar(const char* name, CButtonGraphicFactory factory) : fName(name) {
    RegisterButtonGraphic(name, factory);
  }
  ~CButtonGraphicRegistrar() { UnregisterButtonGraphic(fName); }
  CButtonGraphicRegistrar(const CButtonGraphicRegistrar&) = delete;
  CButtonGraphicRegistrar& operator=(const CButtonGraphicRegistrar&) = delete;

 private:
  const char* fName;
};

}  // namespace Tarvo
