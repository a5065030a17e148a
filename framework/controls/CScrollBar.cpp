/*
 * Keeps a scroll bar's value, limits and page as numbers in the pane and shows them through a
 * native Windows bar or, where the pane has no native handle, by drawing the parts itself. For the
 * native bar the numbers are scaled to whole positions from 0 and scaled back when it reports a
 * thumb position. Native notifications enter through ForwardScroll and meet presses on the drawn
 * arrows and page areas in HandleScroll, which changes the value and tells the super view. A drag
 * of the drawn thumb goes through a tracker to DragThumb instead. The start value of an
 * interaction is shared by the bars, so the code counts on one interaction at a time.
 */
#include "framework/controls/CScrollBar.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CMouseWait.h"
#include "platform/WinUserControls.h"

namespace Tarvo {

namespace {

// The number is read with GetInt, so the fallback loses its fraction on the way in. A null
// fallbackKey means there is no second key to try, and the fallback is returned as it is.
double ReadNumber(const CLayoutItem& item, const char* key, const char* fallbackKey, double fallback) {
  const char* use = item.Has(key) ? key : fallbackKey;
  if (!use || !item.Has(use)) return fallback;
  return item.GetInt(use, static_cast<std::int32_t>(fallback));
}

std::int32_t OrientationFor(std::int32_t requested, const CRectL& frame) {
  if (requested == kControlOrient_Horizontal || requested == kControlOrient_Vertical) return requested;
  // Without a valid request the longer side decides; a square frame, such as 16 by 16, becomes
  // horizontal.
  return (frame.bottom - frame.top) > (frame.right - frame.left) ? kControlOrient_Vertical : kControlOrient_Horizontal;
}

// The value at the start of the current interaction of any native bar;
// none between interactions.
std::optional<CNumber> gScrollStart;

}  // namespace

CScrollBar::CScrollBar(CView* super, const CLayoutItem& item) : CScrollBar(super, item, true) {}

// With native false no control is created, so the handle stays null and DrawContents paints the
// bar. The orientation can be taken from GetFrame() because the pane base is constructed before
// fVertical.
CScrollBar::CScrollBar(CView* super, const CLayoutItem& item, bool native)
    : CSystemControlPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kView_InvalidOnActivate, 0),
                         ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      CScrollbarControl(
          ReadNumber(item, "slider_value", "number_value", 0), ReadNumber(item, "slider_minimum", "number_minimum", 0),
          ReadNumber(item, "slider_maximum", "number_maximum", 0), ReadNumber(item, "scroll_page", nullptr, 0),
          ReadNumber(item, "scroll_button_increment", nullptr, 1),
          ReadNumber(item, "scroll_page_increment", nullptr, 10)),
      fVertical(OrientationFor(item.GetInt("slider_orientation", 0), GetFrame()) == kControlOrient_Vertical) {
  ReadViewTips(item, *this);
  // Comes before the native control is created, so that the control is filled from numbers that
  // have already been constrained.
  Constrain();
  if (native) CreateNativeControl(*this, u"SCROLLBAR", fVertical ? SBS_VERT : SBS_HORZ, 0, nullptr);
}

CScrollBar::CScrollBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       std::int32_t orientation, const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                       const CNumber& page, bool native)
    : CSystemControlPane(super, frame, options | kView_InvalidOnActivate, binding, id),
      CScrollbarControl(value, minimum, maximum, page, 1, 10),
      fVertical(OrientationFor(orientation, frame) == kControlOrient_Vertical) {
  Constrain();
  if (native) CreateNativeControl(*this, u"SCROLLBAR", fVertical ? SBS_VERT : SBS_HORZ, 0, nullptr);
}

CScrollBar::~CScrollBar() { CSystemControlPane::Dispose(); }

// Rounds half away from zero into the 32-bit range; NaN gives 0.
std::int32_t RoundToInt32(double v) {
  // NaN is the one value unequal to itself; it has to be caught here, as clamp would let it
  // through to the cast.
  if (!(v == v)) return 0;
  v = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
  // The clamp must precede the cast, because converting a double outside the 32-bit range is
  // undefined. Infinities end at the limits. For the rounding above, -2.5 becomes ceil(-3.0) = -3
  // and 2.5 becomes floor(3.0) = 3.
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// ------------------------------------------------------------ model

void CScrollBar::SetAllWithPage(const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                                const CNumber& page) {
  // The old state is compared with the result of Constrain, not with the arguments, so a request
  // that is constrained back to the present state causes no native update and no redraw.
  const CNumber oldValue = fValue, oldMinimum = fMinimum, oldMaximum = fMaximum, oldPage = fPage;
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  fPage = page < CNumber(0) ? CNumber(0) : page;
  Constrain();
  const bool changed = fValue != oldValue || fMinimum != oldMinimum || fMaximum != oldMaximum || fPage != oldPage;
  if (!changed) return;
  PushNativeInfo();
  // Whether the native bar is enabled depends on the range, so this follows the new numbers.
  SyncNativeState();
  if (IsVisible()) Refresh();
}

void CScrollBar::NativeCreated() { PushNativeInfo(); }

// Does nothing for a bar without a native control, so callers need not ask which sort they have.
void CScrollBar::PushNativeInfo() {
  HWND handle = GetControlHandle();
  if (!handle) return;
  // The native minimum is always 0; fMinimum enters only through the scaling. SIF_DISABLENOSCROLL
  // makes Windows disable a bar that has nothing to scroll instead of hiding it.
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                  0,
                  GetNativeMaximum(),
                  static_cast<UINT>(GetNativePage()),
                  PositionOfValue(fValue),
                  0};
  SetScrollInfo(handle, SB_CTL, &info, TRUE);
}

void CScrollBar::SyncNativeState() {
  CSystemControlPane::SyncNativeState();
  // Runs after the base has applied its state, so that an empty range wins over an enabled pane.
  // Enabling is left to the base.
  if (HWND handle = GetControlHandle(); handle && !HasRange()) EnableWindow(handle, FALSE);
}

// The number of steps between the lowest and highest native position: 0 to 2.5 gives 3, 0 to
// 100000 gives 32767. The cap keeps positions within the 16 bits that scroll messages carry. A NaN
// span gives 0.
std::int32_t CScrollBar::GetNativeRange() const {
  const double span = std::fabs(fMaximum.GetDouble() - fMinimum.GetDouble());
  if (!(span == span)) return 0;
  return static_cast<std::int32_t>(std::min(std::ceil(span), 32767.0));
}

// Scales the page by the same factor as the positions: a page of 50 over 0 to 100000 gives 50 *
// 32767 / 100000, rounded to 16. The test also rejects NaN and prevents a division by zero.
std::int32_t CScrollBar::GetNativePage() const {
  const double span = std::fabs(fMaximum.GetDouble() - fMinimum.GetDouble());
  if (!(span > 0)) return 0;
  return RoundToInt32(fPage.GetDouble() * GetNativeRange() / span);
}

// Windows stops the thumb at the maximum less (page - 1), so that much is added to keep the last
// step reachable. With range 100 and page 20 the maximum is 119, and the thumb stops at 119 - 19 =
// 100.
std::int32_t CScrollBar::GetNativeMaximum() const {
  const std::int32_t page = GetNativePage();
  return GetNativeRange() + (page >= 2 ? page - 1 : 0);
}

// Inverse of PositionOfValue up to rounding. For 10 to 12.5 there are 3 steps, so position 1 is 10
// + 2.5 / 3, about 10.83, which maps back to 1. When the span exceeds 32767 several values share a
// position.
CNumber CScrollBar::ValueOfPosition(std::int32_t position) const {
  const std::int32_t n = GetNativeRange();
  if (n == 0) return fMinimum;
  return CNumber(fMinimum.GetDouble() + position * (fMaximum.GetDouble() - fMinimum.GetDouble()) / n);
}

std::int32_t CScrollBar::PositionOfValue(const CNumber& value) const {
  // Equal limits would divide by zero below.
  if (fMaximum == fMinimum) return 0;
  return RoundToInt32((value.GetDouble() - fMinimum.GetDouble()) * GetNativeRange() /
                      (fMaximum.GetDouble() - fMinimum.GetDouble()));
}

// Turns one scroll code into a value change and its messages: 6 at the start, 7 for a change, 2
// for a net change at the end, 8 at the end. A single line step from 10 to 11 sends all four at
// once. A drag sends 6 and 7s while ThumbTrack arrives, then 2 and 8 on ThumbPosition.
bool CScrollBar::HandleScroll(std::int32_t code, std::int32_t position) {
  const CNumber old = fValue;
  CNumber next = fValue;
  bool setPosition = true, begin = false, track = true, end = true;
  if (!gScrollStart) {
    gScrollStart = fValue;
    begin = true;
  }
  switch (code) {
    // Steps start from fValue, not from the native position, so a step too small to move the
    // native thumb still counts.
    case kScrollCode_LineUp: next = fValue - fButtonIncrement; break;
    case kScrollCode_LineDown: next = fValue + fButtonIncrement; break;
    case kScrollCode_PageUp: next = fValue - fPageIncrement; break;
    case kScrollCode_PageDown: next = fValue + fPageIncrement; break;
    case kScrollCode_ThumbPosition: next = ValueOfPosition(position); break;
    case kScrollCode_ThumbTrack:
      // The native thumb already shows where it is being dragged.
      next = ValueOfPosition(position);
      setPosition = false;
      end = false;
      break;
    case kScrollCode_Top: next = fMinimum; break;
    case kScrollCode_Bottom: next = fMaximum; break;
    default:
      // SB_ENDSCROLL, and anything unknown, closes the interaction quietly.
      gScrollStart.reset();
      // A start value stored just above is dropped again and no message is sent. Only the known
      // end code counts as handled.
      return code == kScrollCode_EndScroll;
  }
  if (next < fMinimum) next = fMinimum;
  if (next > fMaximum) next = fMaximum;
  // At a limit, or when the thumb is reported where it already was, there is no change to
  // announce.
  if (next == old) track = false;
  // Copied out, so the messages below still have the start value if a receiver causes another
  // scroll that resets gScrollStart.
  const CNumber start = *gScrollStart;
  if (begin || track || end) {
    // Stored before any message goes out, so a receiver that asks the bar gets the new value.
    fValue = next;
    if (next != old && IsVisible()) Refresh();
    if (HWND handle = GetControlHandle(); handle && setPosition)
      SetScrollPos(handle, SB_CTL, PositionOfValue(fValue), TRUE);
    if (begin) SendValueToSuper(CValMsg<CNumber>(this, GetID(), 6, start, start, start));
    if (track) SendValueToSuper(CValMsg<CNumber>(this, GetID(), 7, next, old, start));
    if (end) {
      // Compares with the start of the interaction, not the last step: a thumb dragged away and
      // back to its start ends with 8 alone.
      if (next != start) SendValueToSuper(CValMsg<CNumber>(this, GetID(), 2, next, start, start));
      SendValueToSuper(CValMsg<CNumber>(this, GetID(), 8, next, old, start));
    }
  }
  if (end) gScrollStart.reset();
  return true;
}

// The result tells whether the handle belongs to a CScrollBar, not whether the code was handled.
bool CScrollBar::ForwardScroll(HWND handle, std::int32_t code, std::int32_t position) {
  auto* bar = dynamic_cast<CScrollBar*>(CSystemControl::FromHandle(handle));
  if (!bar) return false;
  bar->HandleScroll(code, position);
  return true;
}

// ------------------------------------------------------------ geometry

std::int32_t CScrollBar::Length() const { return fVertical ? GetFrameHeight() : GetFrameWidth(); }
std::int32_t CScrollBar::Thickness() const { return fVertical ? GetFrameWidth() : GetFrameHeight(); }
// Limits each arrow to half the bar: with an arrow length of 16, a bar 20 long gets two arrows of
// 10 and no track. Never negative.
std::int32_t CScrollBar::FittedArrowLength() const { return std::max(0, std::min(ArrowLength(), Length() / 2)); }

// Works out offsets along the bar first and applies the orientation only at the end. Drawing, hit
// testing and dragging all use these rectangles, so they agree on where the parts are.
CRectL CScrollBar::GetPartRect(Part part) const {
  const CRectL b = fBounds;
  const std::int32_t length = Length();
  // Arrow ends share a short bar equally.
  const std::int32_t arrow = FittedArrowLength();
  const std::int32_t track = length - 2 * arrow;
  std::int32_t from = 0, to = 0;  // along the bar, from its start
  // Without a range or a track the thumb stays empty at the end of the first arrow, which leaves
  // the whole track to kPart_PageDown.
  std::int32_t thumbFrom = arrow, thumbTo = arrow;
  if (HasRange() && track > 0) {
    const double range = fMaximum.GetDouble() - fMinimum.GetDouble();
    const double page = fPage.GetDouble();
    const std::int32_t shortest = ShortestThumb();
    // The thumb takes the page's share of range plus page. With a track of 168, limits 0 to 100
    // and page 25 that is 168 * 25 / 125 = 33.6, so 34. Without a page it has the shortest length.
    std::int32_t thumb = page > 0 ? RoundToInt32(track * page / (range + page)) : shortest;
    // The inner min keeps the lower bound from exceeding the track, which clamp requires.
    thumb = std::clamp(thumb, std::min(shortest, track), track);
    const double share = (fValue.GetDouble() - fMinimum.GetDouble()) / range;
    // The thumb moves over what it leaves free of the track. Continuing the example with arrows of
    // 16 and value 50, it starts at 16 + 134 * 0.5 = 83 and ends at 117.
    thumbFrom = arrow + RoundToInt32((track - thumb) * std::clamp(share, 0.0, 1.0));
    thumbTo = thumbFrom + thumb;
  }
  switch (part) {
    case kPart_LineUp: from = 0, to = arrow; break;
    case kPart_PageUp: from = arrow, to = thumbFrom; break;
    case kPart_Thumb: from = thumbFrom, to = thumbTo; break;
    case kPart_PageDown: from = thumbTo, to = length - arrow; break;
    case kPart_LineDown: from = length - arrow, to = length; break;
    default: return CRectL(0, 0, 0, 0);
  }
  return fVertical ? CRectL(b.left, b.top + from, b.right, b.top + to)
                   : CRectL(b.left + from, b.top, b.left + to, b.bottom);
}

CScrollBar::Part CScrollBar::HitPart(const CPointL& p) const {
  for (Part part : {kPart_LineUp, kPart_Thumb, kPart_PageUp, kPart_PageDown, kPart_LineDown}) {
    const CRectL r = GetPartRect(part);
    // Right and bottom edges are excluded, so a point on the border of two parts belongs to just
    // one of them.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return part;
  }
  return kPart_None;
}

// ------------------------------------------------------------ drawing

void CScrollBar::DrawContents(const CViewRegion& region) {
  if (GetControlHandle()) return;  // the native bar lies over the pane
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  (void)region;
  const bool live = HasRange() && IsEnabled();
  port->FillRect(fBounds, *tools->GetLightFill());
  for (Part part : {kPart_LineUp, kPart_LineDown}) {
    const CRectL r = GetPartRect(part);
    if (r.IsEmpty()) continue;
    port->FillRect(r, *tools->GetFaceFill());
    port->FillFrame(r, CRectL(1, 1, 1, 1), *tools->GetShadowFill());
    // A small solid triangle pointing away from the track.
    const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const CFillTool& ink = live ? *tools->GetButtonTextFill() : *tools->GetGrayTextFill();
    for (std::int32_t i = 0; i < 4; ++i) {
      // Half the width of row i: 0 to 3 for the first arrow, giving rows of 1, 3, 5 and 7 pixels,
      // and the reverse for the last arrow.
      const std::int32_t reach = part == kPart_LineUp ? i : 3 - i;
      CRectL row = fVertical ? CRectL(cx - reach, cy - 2 + i, cx + reach + 1, cy - 1 + i)
                             : CRectL(cx - 2 + i, cy - reach, cx - 1 + i, cy + reach + 1);
      port->FillRect(row, ink);
    }
  }
  if (live) {
    const CRectL thumb = GetPartRect(kPart_Thumb);
    if (!thumb.IsEmpty()) {
      port->FillRect(thumb, *tools->GetFaceFill());
      port->FillFrame(thumb, CRectL(1, 1, 1, 1), *tools->GetDarkShadowFill());
    }
  }
}

// ------------------------------------------------------------ input

void CScrollBar::PressPrimary(const CInputSample& sample) {
  // A press on an arrow or page area runs HandleScroll once as a complete interaction; only the
  // thumb starts tracking.
  if (!IsEnabled() || !HasRange()) return;
  switch (HitPart(sample.position)) {
    case kPart_LineUp: HandleScroll(kScrollCode_LineUp, 0); break;
    case kPart_LineDown: HandleScroll(kScrollCode_LineDown, 0); break;
    case kPart_PageUp: HandleScroll(kScrollCode_PageUp, 0); break;
    case kPart_PageDown: HandleScroll(kScrollCode_PageDown, 0); break;
    case kPart_Thumb: {
      // The tracker follows the pointer in the bar's coordinates and calls
      // the bar's tracking hooks (idle too, for bars that animate).
      CViewTracker tracker(this, kTracker_Idle, kPart_Thumb);
      tracker.TrackValue(sample, kPart_Thumb);
      break;
    }
    default: break;
  }
}

bool CScrollBar::TrackBegin(CViewTracker*) {
  // DragThumb adds the whole offset to this value, so it must stay unchanged during the drag.
  fDragStart = fValue;
  return true;
}

bool CScrollBar::TrackContinue(CViewTracker* tracker, bool, bool) {
  const CPointL& now = tracker->GetCurrentState().position;
  const CPointL& start = tracker->GetStart().position;
  // The offset is measured from the press, not from the previous point, so rounding does not build
  // up and returning the pointer restores the value.
  DragThumb(fVertical ? now.y - start.y : now.x - start.x);
  return true;
}

void CScrollBar::DragThumb(std::int32_t offset) {
  const std::int32_t length = Length();
  const std::int32_t arrow = FittedArrowLength();
  const CRectL thumb = GetPartRect(kPart_Thumb);
  const std::int32_t thumbLength = fVertical ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  // The pixels the thumb can move. With length 200, arrows of 16 and a thumb of 34 this is 134, so
  // over 0 to 100 a drag of 67 pixels adds 50. When the thumb fills the track there is no travel,
  // and the division below must not be reached.
  const std::int32_t travel = length - 2 * arrow - thumbLength;
  if (travel <= 0 || !HasRange()) return;
  const double range = fMaximum.GetDouble() - fMinimum.GetDouble();
  const double value = fDragStart.GetDouble() + offset * range / travel;
  ChangeValue(CNumber(RoundsThumbValues() ? std::round(value) : value), false);
}

// The bar does not scroll itself on a wheel turn but hands it to the super view, with the position
// converted in a copy of the state. Without a super view the turn is unhandled.
bool CScrollBar::Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) {
  CView* super = GetSuperView();
  if (!super) return false;
  CInputState there = state;
  LocalToSuper(there.position);
  return super->HandleWheel(there, axis, amount);
}

// ------------------------------------------------------------ builder

void CPaneBuilder<CScrollBar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Sizes already given are kept. If both are unset and no orientation is given, the item becomes
  // 16 by 16, which OrientationFor treats as horizontal. The base is called afterwards, so it
  // works with the filled-in sizes.
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const std::int32_t orientation = item.GetInt("slider_orientation", 0);
    const std::int32_t w = orientation == kControlOrient_Horizontal ? 64 : 16;
    const std::int32_t h = orientation == kControlOrient_Vertical ? 64 : 16;
    if (item.width == kLayoutUnset) item.width = w;
    if (item.height == kLayoutUnset) item.height = h;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

CPaneBuilder<CScrollBar>& GetScrollBarBuilder() {
  // Constructed on the first call and shared by later ones.
  static CPaneBuilder<CScrollBar> builder("CScrollBar");
  return builder;
}

}  // namespace Tarvo
