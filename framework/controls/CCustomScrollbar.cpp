/*
 * Draws a scroll bar in a flat or a themed look and turns presses on its arrows, trough and thumb
 * into value changes. ComputeParts derives the rectangles from the bounds, range and page, and
 * both the painting and the conversions between value and thumb offset rest on it. A press goes
 * through a tracker: TrackBegin records the pressed part and the starting value, TrackContinue and
 * TrackIdle drag or repeat, and TrackFinish settles the value. These share fPart, fActivePart and
 * fStartValue, which TrackBegin must set first. The super hears 6 at the start, 7 for changes, 2
 * for a changed result and 8 at the end.
 */
#include "framework/controls/CCustomScrollbar.h"

#include <algorithm>
#include <cmath>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CMouseWait.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

namespace {

// Pixels: thickness is measured across the bar, the arrow length and the shortest thumb along it.
struct StyleMetrics {
  std::int32_t thickness, arrow, thumb;
};

// A style that is not listed gets the default sizes, just as DrawContents gives it the flat look.
StyleMetrics MetricsOf(std::int32_t style) {
  switch (style) {
    case kScrollbarStyle_Tolvek: return {15, 14, 15};
    case kScrollbarStyle_TolvekMini: return {9, 8, 8};
    default: return {16, 18, 18};
  }
}

// A number present in the layout is read as a whole number; the fallback is returned unconverted
// when the key is absent.
double ReadNumber(const CLayoutItem& item, const char* key, double fallback) {
  return item.Has(key) ? item.GetInt(key, static_cast<std::int32_t>(fallback)) : fallback;
}

// Seconds between repeats while a part is held. TrackIdle halves the wait after each repeat,
// 0.333, 0.1665, 0.083 and so on, down to the minimum.
constexpr double kInitialDelay = 0.333;
constexpr double kMinimumDelay = 0.001;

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

CCustomScrollbar::~CCustomScrollbar() { CPane::Dispose(); }

std::int32_t CCustomScrollbar::GetThicknessForStyle(std::int32_t style) { return MetricsOf(style).thickness; }
// 64 leaves room for the largest metrics: two 18 pixel arrows leave 28 pixels of track for an 18
// pixel thumb. GetMinSize and the builder repeat the number, so change them together.
std::int32_t CCustomScrollbar::GetMinimumLengthForStyle(std::int32_t) { return 64; }
std::int32_t CCustomScrollbar::GetOutsetForStyle(std::int32_t) { return 0; }
std::int32_t CCustomScrollbar::GetArrowLengthForStyle(std::int32_t style) { return MetricsOf(style).arrow; }
std::int32_t CCustomScrollbar::GetShortestThumbForStyle(std::int32_t style) { return MetricsOf(style).thumb; }

CPointL CCustomScrollbar::GetMinSize() const {
  const std::int32_t t = GetThicknessForStyle(fStyle);
  return IsVertical() ? CPointL{t, 64} : CPointL{64, t};
}

// The flat looks fill solid parts over what is there: the track, the
// trough halves only when pressed or under the pointer, the arrows and the
// thumb; pressed parts are magenta, parts under the pointer green.
void CCustomScrollbar::DrawFlat(CSystemPort& port) const {
  // Pressed wins over hot when a part is both. A part whose normal colour is kNoFill is left
  // unpainted unless it is in one of those states.
  const auto fill = [&](const CRectL& r, Part part, std::uint32_t normal) {
    if (r.IsEmpty()) return;
    const std::uint32_t rgb = fPressedPart == part ? 0xFF00FF : fHotPart == part ? 0x00FF00 : normal;
    if (rgb != kNoFill) port.FillRect(r, CFillTool(CColor(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF), 0));
  };
  const Parts p = ComputeParts(fValue);
  const bool vertical = IsVertical();
  // The trough halves meet at the thumb's centre.
  CRectL before = p.track, after = p.track;
  // Without a thumb both halves keep the whole track.
  if (!p.thumb.IsEmpty()) {
    const std::int32_t centre = vertical ? (p.thumb.top + p.thumb.bottom) / 2 : (p.thumb.left + p.thumb.right) / 2;
    (vertical ? before.bottom : before.right) = centre;
    (vertical ? after.top : after.left) = centre;
  }
  // Later fills cover earlier ones, so the thumb comes last and hides the seam between the halves.
  fill(p.track, kPart_Track, 0xFFFF00);
  fill(before, kPart_PageUp, kNoFill);
  fill(after, kPart_PageDown, kNoFill);
  fill(p.first, kPart_LineUp, 0x0000FF);
  fill(p.second, kPart_LineDown, 0x0000FF);
  fill(p.thumb, kPart_Thumb, 0xFF0000);
}

// The early return keeps pointer moves within one part from redrawing the bar. The part is
// recorded even while the bar is invisible.
void CCustomScrollbar::SetHotPart(Part part) {
  if (part == fHotPart) return;
  fHotPart = part;
  if (IsVisible()) Refresh();
}

void CCustomScrollbar::SetPressedPart(Part part) {
  if (part == fPressedPart) return;
  fPressedPart = part;
  if (IsVisible()) Refresh();
}

void CCustomScrollbar::MouseEnter(const CPointL& point) { SetHotPart(CanScroll() ? HitPart(point) : kPart_None); }

void CCustomScrollbar::MouseOver(const CInputState& state) {
  CScrollBar::MouseOver(state);
  SetHotPart(CanScroll() ? HitPart(state.position) : kPart_None);
}

void CCustomScrollbar::MouseLeave() { SetHotPart(kPart_None); }

void CCustomScrollbar::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  if (fStyle != kScrollbarStyle_Tolvek && fStyle != kScrollbarStyle_TolvekMini) {
    DrawFlat(*port);
    return;
  }
  DrawThemed(*port, *tools);
}

void CCustomScrollbar::DrawThemed(CSystemPort& port, CDrawTools& tools) const {
  // The looks' pictures follow each other in the drawing tools: track,
  // thumb start, middle and end, the grip (the full look only), the arrows.
  const bool full = fStyle == kScrollbarStyle_Tolvek;
  const bool vertical = IsVertical();
  // The four picture sets lie end to end: full horizontal 186 to 192, full vertical 193 to 199,
  // small horizontal 200 to 205, small vertical 206 to 211. The small sets have no grip, so their
  // arrows start one entry earlier.
  const int base = full ? (vertical ? 193 : 186) : (vertical ? 206 : 200);
  const int arrows = base + (full ? 5 : 4);
  const bool enabled = IsEnabled(), active = IsViewActive();
  const auto draw = [&](int entry, const CRectL& r, bool pressed, bool hot) {
    if (r.IsEmpty()) return;
    if (CStateImage* image = tools.GetStateImage(entry))
      port.DrawPicture(image->GetImage(enabled, active, pressed, hot), r);
  };
  // White goes under everything, so a part with an empty rectangle or no image shows white.
  port.FillRect(fBounds, *tools.GetWhiteFill());
  const Parts p = ComputeParts(fValue);
  draw(base, p.track, false, false);
  draw(arrows, p.first, fPressedPart == kPart_LineUp, fHotPart == kPart_LineUp);
  draw(arrows + 1, p.second, fPressedPart == kPart_LineDown, fHotPart == kPart_LineDown);
  if (p.thumb.IsEmpty()) return;
  const bool pressed = fPressedPart == kPart_Thumb, hot = fHotPart == kPart_Thumb;
  constexpr std::int32_t kCap = 3;
  // The thumb is cut into two end caps of 3 pixels and a stretched middle. One from 50 to 70 gives
  // 50-53, 53-67 and 67-70. In a very short thumb the first cap has priority and the others
  // shrink, down to empty rectangles that draw skips.
  CRectL first = p.thumb, mid = p.thumb, last = p.thumb;
  if (vertical) {
    first.bottom = std::min(p.thumb.bottom, p.thumb.top + kCap);
    last.top = std::max(first.bottom, p.thumb.bottom - kCap);
    mid.top = first.bottom;
    mid.bottom = last.top;
  } else {
    first.right = std::min(p.thumb.right, p.thumb.left + kCap);
    last.left = std::max(first.right, p.thumb.right - kCap);
    mid.left = first.right;
    mid.right = last.left;
  }
  draw(base + 1, first, pressed, hot);
  draw(base + 2, mid, pressed, hot);
  draw(base + 3, last, pressed, hot);
  if (!full || !enabled || !active) return;
  const std::int32_t cx = (p.thumb.left + p.thumb.right) / 2, cy = (p.thumb.top + p.thumb.bottom) / 2;
  // The grip is centred on the thumb: 5 wide and 7 high on a vertical bar, 7 wide and 5 high on a
  // horizontal one.
  draw(base + 4, vertical ? CRectL(cx - 2, cy - 3, cx + 3, cy + 4) : CRectL(cx - 3, cy - 2, cx + 4, cy + 3), pressed,
       hot);
}

// ------------------------------------------------------------ geometry

CCustomScrollbar::Parts CCustomScrollbar::ComputeParts(const CNumber& value) const {
  Parts p{fBounds, CRectL(0, 0, 0, 0), CRectL(0, 0, 0, 0), CRectL(0, 0, 0, 0)};
  double range = fMaximum.GetDouble() - fMinimum.GetDouble();
  double position = value.GetDouble() - fMinimum.GetDouble();
  // A maximum below the minimum is allowed. With minimum 100, maximum 0 and value 25, range and
  // position become 100 and 75, so the thumb still starts from the minimum's end.
  if (range < 0) range = -range, position = -position;
  // Written as a negation so that a NaN range also stops here, before the division below.
  if (!(range > 0)) return p;
  const double page = std::fabs(fPage.GetDouble());
  // The thumb's share is the page relative to the whole content: a range of 90 with a page of 10
  // gives 10 / 100.
  const double thumbShare = std::min(page / (range + page), 1.0);
  const double positionShare = std::clamp(position, 0.0, range) / range;
  const std::int32_t arrow = GetArrowLengthForStyle(fStyle), shortest = GetShortestThumbForStyle(fStyle);
  const bool vertical = IsVertical();
  // Offsets along the bar turn into rectangles across its whole thickness.
  const auto span = [&](std::int32_t from, std::int32_t to) {
    return vertical ? CRectL(fBounds.left, from, fBounds.right, to) : CRectL(from, fBounds.top, to, fBounds.bottom);
  };
  const std::int32_t start = vertical ? fBounds.top : fBounds.left;
  const std::int32_t end = vertical ? fBounds.bottom : fBounds.right;
  p.first = span(start, start + arrow);
  p.second = span(end - arrow, end);
  p.track = span(start + arrow, end - arrow);
  // Worked example: a bar from 0 to 200 with 18 pixel arrows has a length of 164. A share of 0.1
  // gives 16, raised to the shortest thumb, 18. That leaves 146 pixels of travel, so a value
  // halfway puts the thumb at 18 + 73 = 91, and the maximum puts it at 164, ending exactly at the
  // second arrow.
  const std::int32_t length = end - start - 2 * arrow;
  std::int32_t thumb = RoundToInt32(length * thumbShare);
  if (thumb < shortest)
    thumb = shortest;
  else if (thumb > length)
    thumb = length;
  const std::int32_t from = start + arrow + RoundToInt32((length - thumb) * positionShare);
  p.thumb = span(from, from + thumb);
  return p;
}

// The trough parts stop at the thumb's edges here, unlike the halves in DrawFlat, which meet under
// it. They are empty when there is no thumb, and so is any part not listed.
CRectL CCustomScrollbar::GetPartRect(Part part) const {
  const Parts p = ComputeParts(fValue);
  const bool vertical = IsVertical();
  const bool hasThumb = !p.thumb.IsEmpty();
  CRectL r = p.track;
  switch (part) {
    case kPart_LineUp: return p.first;
    case kPart_LineDown: return p.second;
    case kPart_Thumb: return p.thumb;
    case kPart_PageUp:
      if (!hasThumb) return CRectL(0, 0, 0, 0);
      (vertical ? r.bottom : r.right) = vertical ? p.thumb.top : p.thumb.left;
      return r;
    case kPart_PageDown:
      if (!hasThumb) return CRectL(0, 0, 0, 0);
      (vertical ? r.top : r.left) = vertical ? p.thumb.bottom : p.thumb.right;
      return r;
    default: return CRectL(0, 0, 0, 0);
  }
}

// Pixels from the track's start to where the thumb would be for the given value, which need not be
// the current one.
std::int32_t CCustomScrollbar::GetThumbOffset(const CNumber& value) const {
  const Parts p = ComputeParts(value);
  if (p.thumb.IsEmpty()) return 0;
  return IsVertical() ? p.thumb.top - p.track.top : p.thumb.left - p.track.left;
}

// The inverse of GetThumbOffset. Placing the thumb at the maximum measures the full travel, so
// with a range of 0 to 90 and 146 pixels of travel, offset 73 gives 45. Offsets beyond either end
// are clamped, and a reversed range works because the signed difference is used.
CNumber CCustomScrollbar::ValueFromOffset(std::int32_t offset) const {
  const Parts p = ComputeParts(fMaximum);
  const std::int32_t travel = IsVertical() ? p.thumb.top - p.track.top : p.thumb.left - p.track.left;
  if (p.thumb.IsEmpty() || travel <= 0) return fMinimum;
  const double at = std::clamp(offset, 0, travel);
  const double value = fMinimum.GetDouble() + (fMaximum.GetDouble() - fMinimum.GetDouble()) * at / travel;
  return CNumber(fRoundValues ? static_cast<double>(RoundToInt32(value)) : value);
}

// ------------------------------------------------------------ tracking

void CCustomScrollbar::PressPrimary(const CInputSample& sample) {
  if (!CanScroll() || !IsEnabled() || !IsViewActive()) return;
  const Part part = HitPart(sample.position);
  if (part == kPart_None) return;
  CViewTracker tracker(this, kTracker_Idle, part);
  tracker.TrackValue(sample, part);
}

// Limits and page are passed on unchanged. Callers look at fValue afterwards rather than at the
// value they passed, so a step that leaves it as it was reports no change.
void CCustomScrollbar::SetTrackedValue(const CNumber& value) { SetAllWithPage(value, fMinimum, fMaximum, fPage); }

// Every message also carries fStartValue, so TrackBegin must set that before the first call.
void CCustomScrollbar::Tell(CViewTracker* tracker, std::uint32_t kind, const CNumber& value, const CNumber& previous) {
  const CInputState& state = tracker->GetCurrentState();
  SendValueToSuper(CValMsg<CNumber>(this, state.modifiers, state.time, GetID(), kind, value, previous, fStartValue));
}

bool CCustomScrollbar::TrackBegin(CViewTracker* tracker) {
  const CInputSample& press = tracker->GetStart();
  fRepeatDelay = kInitialDelay;
  fLastRepeatTime = press.time.GetSeconds();
  fPart = fActivePart = HitPart(press.position);
  fStartValue = fValue;
  fHotPart = kPart_None;
  SetPressedPart(fPart);
  const bool reversed = fMaximum < fMinimum;
  switch (fPart) {
    // Dragging works from the thumb's offset at the press, so the thumb keeps its place under the
    // pointer instead of jumping to it.
    case kPart_Thumb: fGrabOffset = GetThumbOffset(fStartValue); break;
    case kPart_LineUp:
    case kPart_LineDown:
    case kPart_PageUp:
    case kPart_PageDown: {
      const bool line = fPart == kPart_LineUp || fPart == kPart_LineDown;
      fStep = line ? fButtonIncrement : fPageIncrement;
      // The first arrow and the trough before the thumb step towards the minimum. On a normal
      // range that negates the step; on a reversed one, with minimum 100 and maximum 0, the step
      // stays positive and leads towards 100.
      if (reversed != (fPart == kPart_LineUp || fPart == kPart_PageUp)) fStep = -fStep;
      SetTrackedValue(fValue + fStep);
      if (HitPart(press.position) != fPart) {
        fActivePart = kPart_None;  // the thumb came under the pointer
        SetPressedPart(kPart_None);
      }
      break;
    }
    default: SetPressedPart(kPart_None); return false;
  }
  // Kind 6 reports the starting value even though the first step has already been applied; that
  // step follows as kind 7.
  Tell(tracker, 6, fStartValue, fStartValue);
  if (fValue != fStartValue) Tell(tracker, 7, fValue, fStartValue);
  return true;
}

bool CCustomScrollbar::TrackContinue(CViewTracker* tracker, bool, bool modifiersChanged) {
  const CPointL& now = tracker->GetCurrentState().position;
  if (fPart == kPart_Thumb) {
    const CPointL& start = tracker->GetStart().position;
    const std::int32_t moved = IsVertical() ? now.y - start.y : now.x - start.x;
    const CNumber previous = fValue;
    // The move is measured from the press, not from the last event, so rounding does not add up.
    // Back at zero the exact start value is restored, because an offset stands for whole pixels:
    // over 0 to 90 with 146 pixels of travel, 45.2 would come back as 45.
    SetTrackedValue(moved == 0 ? fStartValue : ValueFromOffset(fGrabOffset + moved));
    if (fValue != previous || modifiersChanged) Tell(tracker, 7, fValue, previous);
    return true;
  }
  // Leaving the pressed part pauses the repeat and returning resumes it, at the pace already
  // reached, since the delay is not reset.
  fActivePart = HitPart(now) == fPart ? fPart : kPart_None;
  SetPressedPart(fActivePart);
  return true;
}

bool CCustomScrollbar::TrackIdle(CViewTracker* tracker, const CTimeStamp& time) {
  if (fActivePart == kPart_None || fActivePart == kPart_Thumb) return true;
  if (time.GetSeconds() - fLastRepeatTime < fRepeatDelay) return true;
  const CNumber previous = fValue;
  fLastRepeatTime = time.GetSeconds();
  fRepeatDelay = std::max(fRepeatDelay / 2, kMinimumDelay);
  SetTrackedValue(fValue + fStep);
  // A trough press stops once the thumb has come under the pointer.
  if (HitPart(tracker->GetCurrentState().position) != fPart) {
    fActivePart = kPart_None;
    SetPressedPart(kPart_None);
  }
  if (fValue != previous) Tell(tracker, 7, fValue, previous);
  return true;
}

// An aborted track returns to the start value. Started at 10 and dragged to 30, it sends 7 with 10
// and then 8; a completed one sends 2 with 30 and then 8. Kind 8 comes last in both cases, and the
// parts are cleared after it.
void CCustomScrollbar::TrackFinish(CViewTracker* tracker, bool aborted) {
  const CNumber previous = fValue;
  SetPressedPart(kPart_None);
  SetTrackedValue(aborted ? fStartValue : previous);
  const CNumber value = fValue;
  if (value != previous) Tell(tracker, 7, value, previous);
  if (value != fStartValue) Tell(tracker, 2, value, fStartValue);
  Tell(tracker, 8, value, fStartValue);
  fPart = fActivePart = kPart_None;
}

// ------------------------------------------------------------ builder

void CPaneBuilder<CCustomScrollbar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Only unset dimensions are filled in, before the base class adjusts the item. A horizontal bar
  // in the Tolvek style gets 64 by 15, while a size given in the layout is kept.
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const std::int32_t t = CCustomScrollbar::GetThicknessForStyle(item.GetInt("scrollbar_style", 0));
    const std::int32_t orientation = item.GetInt("slider_orientation", 0);
    if (item.width == kLayoutUnset) item.width = orientation == kControlOrient_Horizontal ? 64 : t;
    if (item.height == kLayoutUnset) item.height = orientation == kControlOrient_Vertical ? 64 : t;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
