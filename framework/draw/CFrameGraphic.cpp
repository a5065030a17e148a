/*
 * Draws a frame or divider chosen by a kind number and tells how much room each kind takes from a
 * rectangle. A graphic object only stores a rectangle and a kind and forwards to the free
 * functions, which can also be called directly. Drawing goes inward from the outer edge, and for
 * the rings and dividers painted here the insets equal the painted thickness, so the two switches
 * must change together. Group kinds and dividers try the window's theme first and otherwise use
 * the shared drawing tools.
 */
#include "framework/draw/CFrameGraphic.h"

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"
#include "framework/draw/CTheme.h"

namespace Tarvo {

namespace {

// Part numbers have meaning only within their theme class: this one goes with BUTTON, the two
// separators with TOOLBAR.
constexpr int kButtonGroupBox = 4;
constexpr int kToolbarSeparator = 5;      // vertical lines, left and right edges
constexpr int kToolbarSeparatorVert = 6;  // horizontal lines, top and bottom edges
constexpr int kFillColorHint = 3821;

// A window port, or null: only windows have a theme.
HWND ThemedWindow(CSystemPort& port) {
  auto* window = dynamic_cast<CWindowPort*>(&port);
  return window ? window->GetWindowHandle() : nullptr;
}

// Used as four edge thicknesses, not as a position.
const CRectL kOnePixel(1, 1, 1, 1);

// Nothing is clamped: a rectangle one pixel wide inset by 1 ends with its left edge beyond its
// right.
CRectL Inset(const CRectL& r, std::int32_t by) { return CRectL(r.left + by, r.top + by, r.right - by, r.bottom - by); }

// The eight-piece ring with the left edge, top-left corner and top edge in
// `a` and the other five pieces in `b`.
void Ring(CSystemPort& port, const CRectL& rect, const CFillTool* a, const CFillTool* b) {
  port.DrawFramePieces(rect, kOnePixel, a, a, a, b, b, b, b, b);
}

// The inner ring swaps the two fills of the outer one, which makes a groove two pixels wide: from
// the left edge inward shadow then highlight, from the right edge inward highlight then shadow.
void Etched(CSystemPort& port, const CRectL& rect, CDrawTools& tools) {
  Ring(port, rect, tools.GetShadowFill(), tools.GetHiliteFill());
  Ring(port, Inset(rect, 1), tools.GetHiliteFill(), tools.GetShadowFill());
}

// Paints a two-pixel band along each edge the kind names; the rest of the rectangle is left alone.
void Divider(CSystemPort& port, const CRectL& rect, std::int32_t kind, CDrawTools& tools) {
  const bool left = kind == kDividerLeft || kind == kDividerLeftRight;
  const bool right = kind == kDividerRight || kind == kDividerLeftRight;
  const bool top = kind == kDividerTop || kind == kDividerTopBottom;
  const bool bottom = kind == kDividerBottom || kind == kDividerTopBottom;
  // The order left, top, right, bottom is shared by `bands`, `named` and the switch on `edge`, so
  // all three must agree. For a rectangle (0, 0, 100, 20) the right band covers x 98 to 100 and
  // the bottom band y 18 to 20.
  const CRectL bands[4] = {
      CRectL(rect.left, rect.top, rect.left + 2, rect.bottom),
      CRectL(rect.left, rect.top, rect.right, rect.top + 2),
      CRectL(rect.right - 2, rect.top, rect.right, rect.bottom),
      CRectL(rect.left, rect.bottom - 2, rect.right, rect.bottom),
  };
  const bool named[4] = {left, top, right, bottom};
  HWND window = ThemedWindow(port);
  CTheme theme = window ? CTheme(window, u"TOOLBAR") : CTheme();
  for (int edge = 0; edge < 4; ++edge) {
    if (!named[edge]) continue;
    const CRectL& band = bands[edge];
    if (theme.IsOpen()) {
      const bool vertical = edge == 0 || edge == 2;
      const CFillTool outer(theme.GetColor(vertical ? kToolbarSeparator : kToolbarSeparatorVert, 1, kFillColorHint), 0);
      // The outer line lies at the very edge, the inner one next to it.
      CRectL outerLine = band, innerLine = band;
      // Splits the band into two one-pixel lines. For a right band from 98 to 100 the outer line
      // is 99 to 100 and the inner one 98 to 99; on the left edge the order is mirrored.
      switch (edge) {
        case 0: outerLine.right = band.left + 1, innerLine.left = band.left + 1; break;
        case 1: outerLine.bottom = band.top + 1, innerLine.top = band.top + 1; break;
        case 2: outerLine.left = band.right - 1, innerLine.right = band.right - 1; break;
        default: outerLine.top = band.bottom - 1, innerLine.bottom = band.bottom - 1; break;
      }
      port.FillRect(innerLine, *tools.GetFaceFill2());
      port.FillRect(outerLine, outer);
    } else {
      // One-pixel edges on a two-pixel band meet in the middle and leave no interior.
      port.DrawBevel(band, kOnePixel, tools.GetShadowFill(), tools.GetShadowFill(), tools.GetHiliteFill(),
                     tools.GetHiliteFill(), false);
    }
  }
}

}  // namespace

// The result carries four widths in a rectangle's fields. A kind added to DrawFrame needs an entry
// here too, or its interior will include the frame itself.
CRectL GetFrameInsets(std::int32_t kind) {
  switch (kind) {
    case kFramePrimaryGroup:
    case kFrameSecondaryGroup:
    case kFrameActiveBorder:
    case kFrameDimBorder:
    case kFrameScrollerWell:
    case kFrameEtched:
    case kFrameTargetRing:
    case kFramePlacard: return CRectL(2, 2, 2, 2);
    case kFrameSolidDark:
    case kFrameSolidGray:
    case kFrameSolidLight:
    case kFrameOut3D:
    case kFrameIn3D: return CRectL(1, 1, 1, 1);
    case kDividerLeft: return CRectL(2, 0, 0, 0);
    case kDividerTop: return CRectL(0, 2, 0, 0);
    case kDividerRight: return CRectL(0, 0, 2, 0);
    case kDividerBottom: return CRectL(0, 0, 0, 2);
    case kDividerLeftRight: return CRectL(2, 0, 2, 0);
    case kDividerTopBottom: return CRectL(0, 2, 0, 2);
    default: return CRectL(0, 0, 0, 0);
  }
}

std::int32_t GetFrameInsetLeft(std::int32_t kind) { return GetFrameInsets(kind).left; }
std::int32_t GetFrameInsetTop(std::int32_t kind) { return GetFrameInsets(kind).top; }
std::int32_t GetFrameInsetRight(std::int32_t kind) { return GetFrameInsets(kind).right; }
std::int32_t GetFrameInsetBottom(std::int32_t kind) { return GetFrameInsets(kind).bottom; }

// Each side moves by its own inset: (10, 10, 50, 30) with kDividerLeftRight becomes (12, 10, 48,
// 30). A rectangle narrower than the two insets comes out with its sides crossed.
void InsetByFrame(CRectL& rect, std::int32_t kind) {
  const CRectL i = GetFrameInsets(kind);
  rect.Set(rect.left + i.left, rect.top + i.top, rect.right - i.right, rect.bottom - i.bottom);
}

CRectL InsetByFrame(const CRectL& rect, std::int32_t kind) {
  CRectL r = rect;
  InsetByFrame(r, kind);
  return r;
}

// Exactly reverses InsetByFrame for the same kind, since neither function clamps.
void OutsetByFrame(CRectL& rect, std::int32_t kind) {
  const CRectL i = GetFrameInsets(kind);
  rect.Set(rect.left - i.left, rect.top - i.top, rect.right + i.right, rect.bottom + i.bottom);
}

CRectL OutsetByFrame(const CRectL& rect, std::int32_t kind) {
  CRectL r = rect;
  OutsetByFrame(r, kind);
  return r;
}

// Lists the same five kinds as the themed case in DrawFrame, and the two lists must stay in step.
// True means the kind can be themed, not that a theme is in use.
bool CFrameGraphic::IsThemedKind() const {
  return fKind == kFramePrimaryGroup || fKind == kFrameSecondaryGroup || fKind == kFrameActiveBorder ||
         fKind == kFrameDimBorder || fKind == kFramePlacard;
}

CRectL CFrameGraphic::GetInterior() const { return InsetByFrame(fRect, fKind); }

void CFrameGraphic::Draw(CSystemPort& port) const { DrawFrame(port, fRect, fKind); }

void DrawFrame(CSystemPort& port, const CRectL& rect, std::int32_t kind) {
  CDrawTools& tools = *GetDrawTools(true);
  switch (kind) {
    case kFramePrimaryGroup:
    case kFrameSecondaryGroup:
    case kFrameActiveBorder:
    case kFrameDimBorder:
    case kFramePlacard: {
      // Without a window, or when the theme does not open, control falls through to the etched
      // frame.
      if (HWND window = ThemedWindow(port)) {
        const CTheme theme(window, u"BUTTON");
        if (theme.IsOpen()) {
          const RECT r{rect.left, rect.top, rect.right, rect.bottom};
          theme.DrawBackground(port.GetSystemContext(), kButtonGroupBox, 1, r, nullptr);
          return;
        }
      }
      Etched(port, rect, tools);
      return;
    }
    // Does not ask for a theme, so it is drawn with the tools even in a themed window.
    case kFrameEtched: Etched(port, rect, tools); return;
    case kFrameSolidDark: port.FillFrame(rect, kOnePixel, *tools.GetBlackFill()); return;
    case kFrameSolidGray: port.FillFrame(rect, kOnePixel, *tools.GetShadowFill()); return;
    case kFrameSolidLight: port.FillFrame(rect, kOnePixel, *tools.GetHiliteFill()); return;
    case kFrameOut3D: {
      const CFillTool* h = tools.GetHiliteFill();
      const CFillTool* s = tools.GetShadowFill();
      // Differs from Ring in that the fourth and eighth pieces also take the highlight: five
      // pieces are light and three are shadow.
      port.DrawFramePieces(rect, kOnePixel, h, h, h, h, s, s, s, h);
      return;
    }
    case kFrameIn3D: Ring(port, rect, tools.GetShadowFill(), tools.GetHiliteFill()); return;
    case kFrameScrollerWell:
      Ring(port, rect, tools.GetShadowFill(), tools.GetHiliteFill());
      // The first ring equals kFrameIn3D; this second one lies a pixel further in and brings the
      // total to the inset of 2.
      Ring(port, Inset(rect, 1), tools.GetDarkShadowFill(), tools.GetFaceFill2());
      return;
    case kFrameTargetRing: {
      const CColor shadow = *tools.GetShadowColor();
      // Three quarters of each shadow component: 160 becomes 120. Multiplying first matters, as 3
      // / 4 alone is 0 in integers, and the largest result, 191, still fits a byte.
      const CFillTool t(CColor(static_cast<std::uint8_t>(shadow.GetRed() * 3 / 4),
                               static_cast<std::uint8_t>(shadow.GetGreen() * 3 / 4),
                               static_cast<std::uint8_t>(shadow.GetBlue() * 3 / 4)),
                        0);
      const CFillTool* s = tools.GetShadowFill();
      const CFillTool* f = tools.GetFaceFill();
      // The fills alternate from piece to piece, shadow with face on the outer ring and the
      // darkened colour with shadow on the inner one.
      port.DrawFramePieces(rect, kOnePixel, s, f, s, f, s, f, s, f);
      port.DrawFramePieces(Inset(rect, 1), kOnePixel, &t, s, &t, s, &t, s, &t, s);
      return;
    }
    case kDividerLeft:
    case kDividerTop:
    case kDividerRight:
    case kDividerBottom:
    case kDividerLeftRight:
    case kDividerTopBottom: Divider(port, rect, kind, tools); return;
    default: return;
  }
}

}  // namespace Tarvo
