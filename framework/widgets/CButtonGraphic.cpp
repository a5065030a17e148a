/*
 * Paints button backgrounds and creates the graphic objects that do so, by registered name, style
 * number or layout item. Draw picks one virtual method from the stored state and value; most of
 * those methods try the system's toolbar theme first and paint edges and fills by hand when
 * DrawThemed answers false. The tool, bevel and disclosure kinds replace parts of this: the
 * content rectangle, some looks, or the face with a chevron picture. State, value and frame must
 * be set before drawing. The create functions return a new object that the caller must delete, and
 * may return null when a registered factory is null or yields null.
 */
#include "framework/widgets/CButtonGraphic.h"

#include <map>
#include <memory>
#include <string>

#include "framework/controls/CWidgetMaker.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CContext.h"

namespace Tarvo {

namespace {

// Visual-style states of the toolbar's button part.
enum : std::int32_t {
  // These numbers are the system's own for a toolbar button and go straight to the theme call, so
  // they can't be renumbered.
  kTS_Normal = 1,
  kTS_Hot = 2,
  kTS_Pressed = 3,
  kTS_Disabled = 4,
  kTS_Checked = 5,
  kTS_HotChecked = 6
};

using Registry = std::map<std::string, CButtonGraphicFactory>;

// A static inside a function is built at the first call, so registration during static
// initialization works whichever source file comes first. The pointer stays null until something
// is registered.
std::unique_ptr<Registry>& TheRegistry() {
  static std::unique_ptr<Registry> registry;
  return registry;
}

CDrawTools& Tools() { return *GetDrawTools(true); }

template <class T>
CButtonGraphic* Make() {
  return new T();
}

const CButtonGraphicRegistrar gDefault("CButtonGraphic", &Make<CButtonGraphic>);
const CButtonGraphicRegistrar gTool("CToolButtonGraphic", &Make<CToolButtonGraphic>);
const CButtonGraphicRegistrar gDisclosure("CDisclosureButtonGraphic", &Make<CDisclosureButtonGraphic>);
const CButtonGraphicRegistrar gBevel("CBevelButtonGraphic", &Make<CBevelButtonGraphic>);
const CButtonGraphicRegistrar gEmpty("CEmptyButtonGraphic", &Make<CEmptyButtonGraphic>);

}  // namespace

// Activity and enabling outrank the mouse: an inactive or disabled button ignores pressed and hot,
// and pressed wins over hot when both are set.
std::int32_t ComputeDrawState(bool enabled, bool active, bool pressed, bool hot) {
  if (enabled) {
    if (!active) return kDrawState_Inactive;
    return pressed ? kDrawState_Pressed : hot ? kDrawState_Hot : kDrawState_Normal;
  }
  return active ? kDrawState_Disabled : kDrawState_DisabledInactive;
}

// A value of 1 counts as on and 2 as neutral; any other value draws as off. A state without a case
// of its own draws as normal.
void CButtonGraphic::Draw(CSystemPort& port) const {
  const bool on = fValue == 1, neutral = fValue == 2;
  switch (fState) {
    case kDrawState_Pressed:
      on ? DrawPressedOn(port) : neutral ? DrawPressedNeutral(port) : DrawPressedOff(port);
      return;
    case kDrawState_Hot: on ? DrawHotOn(port) : neutral ? DrawHotNeutral(port) : DrawHotOff(port); return;
    case kDrawState_Inactive:
      on ? DrawInactiveOn(port) : neutral ? DrawInactiveNeutral(port) : DrawInactiveOff(port);
      return;
    case kDrawState_Disabled:
      on ? DrawDisabledOn(port) : neutral ? DrawDisabledNeutral(port) : DrawDisabledOff(port);
      return;
    case kDrawState_DisabledInactive:
      on ? DrawDisabledInactiveOn(port) : neutral ? DrawDisabledInactiveNeutral(port) : DrawDisabledInactiveOff(port);
      return;
    default: on ? DrawNormalOn(port) : neutral ? DrawNormalNeutral(port) : DrawNormalOff(port); return;
  }
}

void CButtonGraphic::GetContentRect(CRectL& out) const {
  CRectL in;
  GetInsets(in);
  out = CRectL{fFrame.left + in.left, fFrame.top + in.top, fFrame.right - in.right, fFrame.bottom - in.bottom};
}

// The content plus the insets. Outsets are not included, so this is the width of the graphic's
// frame, not of the view around it.
std::int32_t CButtonGraphic::GetPreferredWidth() const {
  CRectL in;
  GetInsets(in);
  return GetContentWidth() + in.left + in.right;
}

std::int32_t CButtonGraphic::GetPreferredHeight() const {
  CRectL in;
  GetInsets(in);
  return GetContentHeight() + in.top + in.bottom;
}

// Paints four strips one pixel thick inside the rectangle. They overlap at the corners, and the
// later pair wins the top right and bottom left ones: in a 10 by 10 rectangle at the origin, pixel
// 9, 0 belongs to both the top and right strips and takes the leftTop fill when leftTopLast is
// true.
void CButtonGraphic::PaintEdges(CSystemPort& port, const CRectL& r, const CFillTool& leftTop,
                                const CFillTool& rightBottom, bool leftTopLast) {
  if (r.IsEmpty()) return;
  const CRectL top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
  const CRectL bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
  if (leftTopLast) {
    port.FillRect(bottom, rightBottom);
    port.FillRect(right, rightBottom);
    port.FillRect(top, leftTop);
    port.FillRect(left, leftTop);
  } else {
    port.FillRect(top, leftTop);
    port.FillRect(left, leftTop);
    port.FillRect(bottom, rightBottom);
    port.FillRect(right, rightBottom);
  }
}

void CButtonGraphic::PaintRing(CSystemPort& port, const CRectL& r, const CFillTool& fill) {
  // With one fill for all sides, the painting order makes no difference.
  PaintEdges(port, r, fill, fill, false);
}

// Answers whether it painted. Both failure exits come before the first fill, so the caller's own
// drawing starts on an untouched frame.
bool CButtonGraphic::DrawThemed(CSystemPort& port, std::int32_t themeState) const {
  // Opening the theme needs a container handle, which only a CContext port provides here; other
  // kinds of port get the hand-drawn look.
  auto* context = dynamic_cast<CContext*>(&port);
  if (!context) return false;
  const CTheme theme(context->GetContainerHandle(), u"TOOLBAR");
  if (!theme.IsOpen()) return false;
  // Laid down first because a theme part can be partly transparent, and the face colour then shows
  // through.
  port.FillRect(fFrame, *Tools().GetFaceFill2());
  const RECT r{fFrame.left, fFrame.top, fFrame.right, fFrame.bottom};
  theme.DrawBackground(port.GetSystemContext(), 1, themeState, r, nullptr);
  return true;
}

void CButtonGraphic::DrawFlat(CSystemPort& port) const { port.FillRect(fFrame, *Tools().GetFaceFill()); }

// Works inwards in one pixel steps. For a frame from 0 to 20, the outer ring is at 0, the dark
// edge at 1, and the fill runs from 2 to 18. Black is painted last and so owns the shared corners.
void CButtonGraphic::DrawSunken(CSystemPort& port, bool windowInside) const {
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetFaceFill2());
  const CRectL edge = Inset(fFrame, 1);
  PaintEdges(port, edge, *t.GetBlackFill(), *t.GetShadowFill(), true);
  port.FillRect(Inset(edge, 1), windowInside ? *t.GetWindowFill() : *t.GetFaceFill());
}

// The same layers as DrawSunken with a light top left, but here the dark side is painted last and
// takes the shared corners.
void CButtonGraphic::DrawRaised(CSystemPort& port) const {
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetFaceFill2());
  const CRectL edge = Inset(fFrame, 1);
  PaintEdges(port, edge, *t.GetHiliteFill(), *t.GetDarkShadowFill(), false);
  port.FillRect(Inset(edge, 1), *t.GetFaceFill());
}

// A shadow line of even colour on all four sides, so the button looks outlined, neither raised nor
// sunken.
void CButtonGraphic::DrawShadowRing(CSystemPort& port) const {
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetFaceFill2());
  PaintRing(port, Inset(fFrame, 1), *t.GetShadowFill());
  port.FillRect(Inset(fFrame, 2), *t.GetFaceFill());
}

void CButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Normal)) DrawFlat(port);
}
void CButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Checked)) DrawSunken(port, true);
}
// Without a theme, a pressed button looks just like one that is on; only the theme tells them
// apart.
void CButtonGraphic::DrawPressedOff(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Pressed)) DrawSunken(port, true);
}
void CButtonGraphic::DrawHotOff(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Hot)) DrawRaised(port);
}
void CButtonGraphic::DrawHotOn(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_HotChecked)) DrawSunken(port, false);
}
void CButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Disabled)) DrawFlat(port);
}
// The theme state is the same as for an inactive button that is off; the hand-drawn look still
// shows the difference with its ring.
void CButtonGraphic::DrawInactiveOn(CSystemPort& port) const {
  if (!DrawThemed(port, kTS_Disabled)) DrawShadowRing(port);
}

// ------------------------------------------------------------ tool and bevel

void CToolButtonGraphic::GetContentRect(CRectL& out) const {
  out = Inset(fFrame, 2);
  if (fState == kDrawState_Pressed) out.Offset(1, 1);
}

void CBevelButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  // Asks for the hot look even at rest, so that the bevel button has a visible edge where the
  // plain toolbar button may show none.
  if (DrawThemed(port, kTS_Hot)) return;
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetBlackFill());
  const CRectL edge = Inset(fFrame, 1);
  PaintEdges(port, edge, *t.GetHiliteFill(), *t.GetShadowFill(), true);
  port.FillRect(Inset(edge, 1), *t.GetFaceFill());
}

void CBevelButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  // As with the off look, the resting state borrows the hot variant of the checked theme state.
  if (DrawThemed(port, kTS_HotChecked)) return;
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetBlackFill());
  const CRectL edge = Inset(fFrame, 1);
  PaintEdges(port, edge, *t.GetDarkShadowFill(), *t.GetShadowFill(), true);
  port.FillRect(Inset(edge, 1), *t.GetShadowFill());
}

void CBevelButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  if (DrawThemed(port, kTS_Hot)) return;
  CDrawTools& t = Tools();
  PaintRing(port, fFrame, *t.GetShadowFill());
  port.FillRect(Inset(fFrame, 1), *t.GetFaceFill());
}

// ------------------------------------------------------------ disclosure

namespace {

// The chevron pair chosen at first use: the themed images while visual
// styles were on then, else the plain ones.
CStateImage& Chevron(bool up) {
  static const bool themed = UxThemeIsAppThemed();
  static CStateImage down(themed ? "DiscloseChevronXPDown.png" : "DiscloseChevronDown.png");
  static CStateImage upImage(themed ? "DiscloseChevronXPUp.png" : "DiscloseChevronUp.png");
  return up ? upImage : down;
}

}  // namespace

std::int32_t CDisclosureButtonGraphic::GetContentWidth() const { return UxThemeIsAppThemed() ? 16 : 15; }
std::int32_t CDisclosureButtonGraphic::GetContentHeight() const { return UxThemeIsAppThemed() ? 17 : 14; }
// With visual styles on, the drawing methods paint nothing but the chevron picture, so the pane's
// background has to lie under the whole frame.
bool CDisclosureButtonGraphic::NeedsFullBackdrop() const { return UxThemeIsAppThemed(); }

void CDisclosureButtonGraphic::DrawChevron(CSystemPort& port, bool up) const {
  // The picture is drawn into the full frame, not the content rectangle, and the draw state
  // selects its variant.
  port.DrawPicture(Chevron(up).GetStateImage(fState), fFrame);
}

void CDisclosureButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawNormalOff(port);
  DrawChevron(port, false);
}
void CDisclosureButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  // The off face is used on purpose of showing the value through the chevron's direction alone.
  // The qualified name calls the base look directly; an unqualified call would draw this class's
  // down chevron first.
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawNormalOff(port);
  DrawChevron(port, true);
}
void CDisclosureButtonGraphic::DrawPressedOff(CSystemPort& port) const {
  // The base look for on serves as the pressed-in face, whichever value the button has.
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawNormalOn(port);
  DrawChevron(port, false);
}
void CDisclosureButtonGraphic::DrawPressedOn(CSystemPort& port) const {
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawNormalOn(port);
  DrawChevron(port, true);
}
void CDisclosureButtonGraphic::DrawHotOff(CSystemPort& port) const {
  // DrawNormalOff already draws the chevron, and fState is still hot there, so the hot picture is
  // chosen.
  if (UxThemeIsAppThemed()) return DrawNormalOff(port);
  CButtonGraphic::DrawHotOff(port);
  DrawChevron(port, false);
}
void CDisclosureButtonGraphic::DrawHotOn(CSystemPort& port) const {
  if (UxThemeIsAppThemed()) return DrawNormalOn(port);
  CButtonGraphic::DrawHotOff(port);
  DrawChevron(port, true);
}
void CDisclosureButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawInactiveOff(port);
  DrawChevron(port, false);
}
void CDisclosureButtonGraphic::DrawInactiveOn(CSystemPort& port) const {
  // Again the off face with the up chevron, as in the normal state.
  if (!UxThemeIsAppThemed()) CButtonGraphic::DrawInactiveOff(port);
  DrawChevron(port, true);
}

// ------------------------------------------------------------ registry

void RegisterButtonGraphic(const char* name, CButtonGraphicFactory factory) {
  std::unique_ptr<Registry>& registry = TheRegistry();
  if (!registry) registry = std::make_unique<Registry>();
  registry->emplace(name, factory);
}

void UnregisterButtonGraphic(const char* name) {
  // Removing an unknown name, or removing before anything was registered, does nothing.
  if (std::unique_ptr<Registry>& registry = TheRegistry()) registry->erase(name);
}

// An unregistered name yields the plain graphic, but a name registered with a null factory yields
// null, so callers have to check the result.
CButtonGraphic* CreateButtonGraphic(const char* name) {
  if (const std::unique_ptr<Registry>& registry = TheRegistry()) {
    const auto it = registry->find(name ? name : "");
    if (it != registry->end()) return it->second ? it->second() : nullptr;
  }
  return new CButtonGraphic();
}

CButtonGraphic* CreateButtonGraphicForStyle(std::int32_t style) {
  switch (style) {
    case kButtonStyle_Bevel: return new CBevelButtonGraphic();
    case kButtonStyle_Disclosure: return new CDisclosureButtonGraphic();
    case kButtonStyle_Tool: return new CToolButtonGraphic();
    case kButtonStyle_None: return new CEmptyButtonGraphic();
    // Unknown style numbers get the plain graphic, so this function never answers null.
    default: return new CButtonGraphic();
  }
}

// A class name in the layout takes precedence, and "button_style" is then not read.
CButtonGraphic* CreateButtonGraphicFromLayout(const CLayoutItem& item) {
  std::string name;
  if (item.FindString("button_style_class", name)) return CreateButtonGraphic(name.c_str());
  return CreateButtonGraphicForStyle(item.GetInt("button_style", kButtonStyle_Default));
}

namespace {

// Takes ownership: the graphic exists only to be measured and is deleted here. A null graphic has
// zero outsets.
CRectL OutsetsOf(CButtonGraphic* graphic) {
  CRectL out{0, 0, 0, 0};
  if (graphic) graphic->GetOutsets(out);
  delete graphic;
  return out;
}

}  // namespace

// Each call creates and destroys a graphic, so a button's constructor can ask for the outsets
// before it has one of its own.
CRectL GetButtonGraphicOutsets(const CLayoutItem& item) { return OutsetsOf(CreateButtonGraphicFromLayout(item)); }
CRectL GetButtonGraphicOutsets(std::int32_t style) { return OutsetsOf(CreateButtonGraphicForStyle(style)); }

}  // namespace Tarvo
