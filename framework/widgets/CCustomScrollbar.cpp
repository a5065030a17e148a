/*
 * Draws a scroll bar in the framework's own looks and supplies the sizes that the base scroll bar
 * asks for. MetricsOf is the one source for thickness, arrow length and shortest thumb, so the
 * layout builder, the minimum size and the base class's part rectangles agree. The base class
 * keeps the value and range, and DrawContents paints from its part rectangles. A static
 * initializer hands InstallWidgets to the framework, and that function installs the maker through
 * which scroll bars of this class are created.
 */
#include "framework/widgets/CCustomScrollbar.h"

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CLiveResizer.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

namespace {

struct StyleMetrics {
  std::int32_t thickness, arrow, thumb;
};

// An unknown style falls to the default row, so each style number yields usable sizes.
StyleMetrics MetricsOf(std::int32_t style) {
  switch (style) {
    case kScrollbarStyle_Tolvek: return {15, 14, 15};
    case kScrollbarStyle_TolvekMini: return {9, 8, 8};
    default: return {16, 18, 18};
  }
}

// Layout numbers are read as whole numbers; the fallback is used when the key is absent.
double ReadNumber(const CLayoutItem& item, const char* key, double fallback) {
  return item.Has(key) ? item.GetInt(key, static_cast<std::int32_t>(fallback)) : fallback;
}

class CustomScrollbarMaker : public CCustomScrollbarMaker {
 public:
  CPane* MakeScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       std::int32_t style, std::int32_t orientation) override {
    // Value, minimum, maximum and page all begin at 0, leaving the range to be set later, and
    // thumb drags give whole values.
    return new CCustomScrollbar(super, frame, options, binding, id, style, orientation, 0, 0, 0, 0, true);
  }
};

}  // namespace

CCustomScrollbar::CCustomScrollbar(CView* super, const CLayoutItem& item)
    : CScrollBar(super, item, false), fStyle(item.GetInt("scrollbar_style", kScrollbarStyle_Default)) {
  SetButtonIncrement(ReadNumber(item, "scroll_button_increment", 1));
  SetPageIncrement(ReadNumber(item, "scroll_page_increment", 10));
  SetEntireScroll();
}

CCustomScrollbar::CCustomScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                   CObjID id, std::int32_t style, std::int32_t orientation, const CNumber& value,
                                   const CNumber& minimum, const CNumber& maximum, const CNumber& page,
                                   bool roundValues)
    : CScrollBar(super, frame, options, binding, id, orientation, value, minimum, maximum, page, false),
      fStyle(style),
      fRoundValues(roundValues) {
  SetEntireScroll();
}

// Disposing here, while the object is still a CCustomScrollbar, lets virtual calls made during
// disposal reach this class's overrides. Once the base destructors run they no longer would.
CCustomScrollbar::~CCustomScrollbar() { CPane::Dispose(); }

std::int32_t CCustomScrollbar::GetThicknessForStyle(std::int32_t style) { return MetricsOf(style).thickness; }
std::int32_t CCustomScrollbar::GetMinimumLengthForStyle(std::int32_t) { return 64; }
std::int32_t CCustomScrollbar::GetOutsetForStyle(std::int32_t) { return 0; }
std::int32_t CCustomScrollbar::GetArrowLengthForStyle(std::int32_t style) { return MetricsOf(style).arrow; }
std::int32_t CCustomScrollbar::GetShortestThumbForStyle(std::int32_t style) { return MetricsOf(style).thumb; }

// The thickness goes across the bar and 64 along it: a vertical bar in the Tolvek style needs at
// least 15 by 64.
CPointL CCustomScrollbar::GetMinSize() const {
  const std::int32_t t = GetThicknessForStyle(fStyle);
  return IsVertical() ? CPointL{t, 64} : CPointL{64, t};
}

// Paints the whole bar whatever region is asked for, from back to front: fill, outline, arrows,
// then thumb.
void CCustomScrollbar::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  // A bar with no range or a disabled one keeps its arrows in gray text color and shows no thumb.
  const bool live = CanScroll() && IsEnabled();
  const bool outline = fStyle == kScrollbarStyle_Outline;
  port->FillRect(fBounds, outline ? *tools->GetWindowFill() : *tools->GetFaceFill());
  if (outline) port->FillFrame(fBounds, CRectL(1, 1, 1, 1), *tools->GetShadowFill());
  const CFillTool& ink = live ? *tools->GetButtonTextFill() : *tools->GetGrayTextFill();
  // Each arrow is a small triangle built from one-pixel strips. A part 16 by 18 gives a size of 16
  // / 4 = 4, so the strips reach 0, 1, 2 and 3 pixels to each side and are 1, 3, 5 and 7 wide. The
  // line-down arrow takes the same strips in reverse, and a horizontal bar swaps the axes.
  for (Part part : {kPart_LineUp, kPart_LineDown}) {
    const CRectL r = GetPartRect(part);
    if (r.IsEmpty()) continue;
    const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The lower limit of 1 keeps a dot visible in parts less than 4 pixels across.
    const std::int32_t size = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
    for (std::int32_t i = 0; i < size; ++i) {
      const std::int32_t reach = part == kPart_LineUp ? i : size - 1 - i;
      const CRectL row = IsVertical() ? CRectL(cx - reach, cy - size / 2 + i, cx + reach + 1, cy - size / 2 + i + 1)
                                      : CRectL(cx - size / 2 + i, cy - reach, cx - size / 2 + i + 1, cy + reach + 1);
      port->FillRect(row, ink);
    }
  }
  if (!live) return;
  CRectL thumb = GetPartRect(kPart_Thumb);
  if (thumb.IsEmpty()) return;
  // The thumb is inset from the bar's long sides by a pixel or two.
  const std::int32_t inset = fStyle == kScrollbarStyle_TolvekMini ? 1 : 2;
  // The inset comes off the sides across the scrolling direction, so the thumb's length still
  // shows the page size exactly as the base class computed it.
  if (IsVertical()) {
    thumb.left += inset;
    thumb.right -= inset;
  } else {
    thumb.top += inset;
    thumb.bottom -= inset;
  }
  port->FillRect(thumb, *tools->GetShadowFill());
}

void CPaneBuilder<CCustomScrollbar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Fills in just the missing sides. With neither side set, a horizontal bar in the default style
  // becomes 64 wide and 16 high, and a vertical one 16 wide and 64 high.
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const std::int32_t t = CCustomScrollbar::GetThicknessForStyle(item.GetInt("scrollbar_style", 0));
    const std::int32_t orientation = item.GetInt("slider_orientation", 0);
    if (item.width == kLayoutUnset) item.width = orientation == kControlOrient_Horizontal ? 64 : t;
    if (item.height == kLayoutUnset) item.height = orientation == kControlOrient_Vertical ? 64 : t;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

namespace {

// Hands the widgets' builders to the framework's builder registration.
[[maybe_unused]] const bool gInstallerHook = (SetWidgetInstaller(&InstallWidgets), true);

}  // namespace

void InstallWidgets() {
  // Function statics are built on the first call and reused by later ones. They also live on after
  // the call, which the maker needs because its address is handed to Install.
  static CustomScrollbarMaker scrollbars;
  static CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
  CCustomScrollbarMaker::Install(&scrollbars);
  InstallLiveResizer();
}

}  // namespace Tarvo
