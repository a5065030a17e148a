/*
 * Draws a round dial and turns pointer positions on it into values. A press, once the view is
 * active and enabled, runs a tracker whose begin, continue and finish steps turn each point into
 * an angle, the angle into a value, and store both through SetTrackState, which also decides
 * whether to repaint. Send then reports the change to the super view. Dial angles run from 0 along
 * the arc; the offset and the clockwise option enter only where dial angles meet screen points, in
 * AngleOfPoint and GetPointerLine, which must stay inverses of each other. While dragging, the
 * shown angle is fAngle; otherwise it is derived from fValue.
 */
#include "framework/widgets/CAngleSlider.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CCustomSlider.h"
#include "framework/windows/CMouseWait.h"

namespace Tarvo {

namespace {

std::uint32_t DialOptionsOf(const CLayoutItem& item) {
  std::uint32_t options = item.GetFlags("angle_slider_options", 0);
  const struct {
    const char* key;
    std::uint32_t bit;
  } keys[] = {{"angle_slider_clockwise", kAngleSlider_CW},
              {"angle_slider_bidirectional", kAngleSlider_BiDirectional},
              {"angle_slider_pin_value", kAngleSlider_PinValue}};
  // A named key overrides its bit only when the layout holds it, so flags of 1 with
  // "angle_slider_clockwise" set to false give 0, while an absent key leaves the flag as it was.
  for (const auto& k : keys) {
    bool on = false;
    if (item.FindBool(k.key, on)) options = on ? options | k.bit : options & ~k.bit;
  }
  return options;
}

// Folds any angle into 0 up to but not including 360. fmod keeps the sign of its input, so -90
// stays -90 there and needs the added turn to become 270.
double Turn(double degrees) {
  const double a = std::fmod(degrees, 360.0);
  return a < 0 ? a + 360.0 : a;
}

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and opposite rim
// points lie equally far from the centre.
std::int32_t RoundOut(double v) { return static_cast<std::int32_t>(std::round(v)); }

// The state bits SetTrackState may change; other bits in its argument are ignored, and those in
// fState are kept.
constexpr std::uint32_t kTrackBits = CCustomSlider::kState_Pressed | CCustomSlider::kState_Inside |
                                     CCustomSlider::kState_Hot | CCustomSlider::kState_Dragging;

}  // namespace

CAngleSlider::CAngleSlider(CView* super, const CLayoutItem& item)
    : CPane(super, item),
      CSliderControl(ReadSliderNumber(item, "slider_value", "number_value"),
                     ReadSliderNumber(item, "slider_minimum", "number_minimum"),
                     ReadSliderNumber(item, "slider_maximum", "number_maximum")),
      fOptions(DialOptionsOf(item)),
      fOffset(std::fmod(item.GetDouble("angle_offset", 0), 360.0)),
      fRange(std::clamp(item.GetDouble("angle_range", 360), 0.0, 360.0)) {
  SetDrawBuffer(true);
  // Runs in the body because it needs the options and limits already set. The call is virtual, but
  // during construction it reaches this class's version, not a descendant's override.
  fValue = NormalizeValue(fValue);
}

CAngleSlider::CAngleSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::uint32_t dialOptions, double offset, double range, const CNumber& value,
                           const CNumber& minimum, const CNumber& maximum)
    : CPane(super, frame, options, binding, id),
      CSliderControl(value, minimum, maximum),
      fOptions(dialOptions),
      fOffset(std::fmod(offset, 360.0)),
      fRange(std::clamp(range, 0.0, 360.0)) {
  SetDrawBuffer(true);
  fValue = NormalizeValue(fValue);
}

// Tests the whole frame rectangle, corners outside the round face included. The right and bottom
// edges are outside.
bool CAngleSlider::HitTest(const CPointL& point) const {
  const CRectL b = GetFrame();
  return point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom;
}

double CAngleSlider::GetDisplayAngle() const {
  return (fState & CCustomSlider::kState_Dragging) ? fAngle : ValueToAngle(fValue);
}

// Brings a value into the range, whichever limit is the larger. With limits 0 and 100, pinning
// turns 130 into 100, while wrapping turns 130 into 30 and -30 into 70. A value equal to either
// limit is kept, so 100 does not wrap to 0.
CNumber CAngleSlider::NormalizeValue(const CNumber& value) const {
  const double lo = std::min(fMinimum.GetDouble(), fMaximum.GetDouble());
  const double hi = std::max(fMinimum.GetDouble(), fMaximum.GetDouble());
  const double v = value.GetDouble();
  if (fOptions & kAngleSlider_PinValue) return CNumber(std::clamp(v, lo, hi));
  // Equal limits must leave here, as the fmod below would divide by a zero span.
  if (lo == hi) return fMinimum;
  if (v >= lo && v <= hi) return value;
  double r = std::fmod(v - lo, hi - lo);
  if (r < 0) r += hi - lo;
  return CNumber(lo + r);
}

// Moves an angle in the gap after the arc to the nearer end of the arc. With a range of 270 the
// gap is 90 wide: 300 lies 30 past the end and gives 270, while 330 lies 60 past, more than half
// the gap, and gives 0. The arithmetic relies on the arc starting at 0, as GetAngleRange sets it.
double CAngleSlider::PinAngle(double angle) const {
  const double a = Turn(angle);
  double start = 0, end = 0;
  GetAngleRange(start, end);
  if (a <= end) return a;
  return a - end > (360.0 - end) / 2 ? start : end;
}

// Maps linearly and does not pin, so the value should already be normalized. Reversed limits work
// because both differences change sign: with minimum 100, maximum 0 and a full arc, 25 gives -75 *
// 360 / -100 = 270. Equal limits give the start angle instead of a division by zero.
double CAngleSlider::ValueToAngle(const CNumber& value) const {
  double start = 0, end = 0;
  GetAngleRange(start, end);
  const double lo = fMinimum.GetDouble(), hi = fMaximum.GetDouble();
  return hi != lo ? start + (value.GetDouble() - lo) * (end - start) / (hi - lo) : start;
}

// The inverse of ValueToAngle: 90 on a full arc with limits 0 and 100 gives 25. An arc of no
// length has one direction, which stands for the minimum.
CNumber CAngleSlider::AngleToValue(double angle) const {
  double start = 0, end = 0;
  GetAngleRange(start, end);
  if (end == start) return fMinimum;
  const double lo = fMinimum.GetDouble(), hi = fMaximum.GetDouble();
  return CNumber(lo + (hi - lo) * (angle - start) / (end - start));
}

void CAngleSlider::GetTrackState(std::uint32_t& state, CNumber& value, double& angle) const {
  state = fState;
  value = fValue;
  angle = GetDisplayAngle();
}

// Value and angle are brought into range separately, so neither is recomputed from the other here.
// If the track bits are unchanged, a repaint happens only when the shown angle moves, which keeps
// repeated hover calls from redrawing; any changed bit repaints. The fields are stored before
// drawing because the drawing code reads them.
void CAngleSlider::SetTrackState(std::uint32_t state, const CNumber& value, double angle, bool drawNow) {
  const CNumber v = NormalizeValue(value);
  const double a = PinAngle(angle);
  bool redraw = true;
  if ((state & kTrackBits) == (fState & kTrackBits)) {
    const bool dragging = (fState & CCustomSlider::kState_Dragging) != 0;
    const double before = dragging ? fAngle : ValueToAngle(fValue);
    const double after = dragging ? a : ValueToAngle(v);
    redraw = before != after;
  } else {
    fState = (fState & ~kTrackBits) | (state & kTrackBits);
  }
  fValue = v;
  fAngle = a;
  if (!redraw || !IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

bool CAngleSlider::Increment(const CNumber& step) {
  const CNumber old = fValue;
  const CNumber now = NormalizeValue(CNumber(old.GetDouble() + step.GetDouble()));
  // Nothing is sent when the value ends where it began: at a pinned limit, or after a step of a
  // whole range, as 30 + 100 wraps back to 30 with limits 0 and 100.
  if (now == old) return false;
  SetValue(now);
  // Brings the view up to date before the message goes out, so a receiver acts on a dial that
  // already shows the new value.
  if (IsVisible()) UpdateNow();
  Send(CCustomSlider::kChange_Step, now, old, old, CKeyModifiers::Current(false), CTimeStamp::Now());
  return true;
}

void CAngleSlider::GetAngleRange(double& start, double& end) const {
  start = 0;
  end = std::clamp(fRange, 0.0, 360.0);
}

void CAngleSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  const CNumber v = fValue, lo = fMinimum, hi = fMaximum;
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  // Must follow the new limits, as the value is fitted to them and not to the old ones.
  fValue = NormalizeValue(fValue);
  if (v == fValue && lo == fMinimum && hi == fMaximum) return;
  // Keeps the stored angle in step, since GetDisplayAngle reads it instead of the value during a
  // drag.
  fAngle = ValueToAngle(fValue);
  if (IsVisible()) RefreshAll();
}

CPointL CAngleSlider::Centre() const {
  const CRectL b = GetFrame();
  return CPointL{b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2};
}

double CAngleSlider::AngleOfPoint(const CPointL& point) const {
  const CPointL c = Centre();
  double a = 0;
  // Screen y grows downwards, so the y difference is reversed to make angles grow counterclockwise
  // from the right. The centre itself has no direction and counts as 0.
  if (!(point == c)) a = Turn(std::atan2(double(c.y - point.y), double(point.x - c.x)) * 180.0 / std::numbers::pi);
  // Mirrors the angle before the offset is taken off. A point straight above the centre is 90, or
  // 270 clockwise; with an offset of 90 the dial angle is then 180.
  if (fOptions & kAngleSlider_CW) a = 360.0 - a;
  return PinAngle(a - Turn(fOffset));
}

void CAngleSlider::GetPointerLine(CPointL& from, CPointL& tip) const {
  // Undoes AngleOfPoint in reverse order: the offset is added first, then the sign is turned for
  // clockwise dials. A dial angle of 180 with offset 90 becomes -270, which points straight up
  // again.
  double a = GetDisplayAngle() + std::fmod(fOffset, 360.0);
  if (fOptions & kAngleSlider_CW) a = -a;
  const CPointL c = Centre();
  const CRectL b = GetFrame();
  // The radius comes from the width alone, one pixel short of the edge: 17 for a width of 36.
  const std::int32_t r = (b.right - b.left) / 2 - 1;
  const auto rim = [&](double degrees) {
    const double t = std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
    return CPointL{c.x + RoundOut(std::cos(t) * r), c.y + RoundOut(-std::sin(t) * r)};
  };
  tip = rim(a);
  from = (fOptions & kAngleSlider_BiDirectional) ? rim(a + 180.0) : c;
}

void CAngleSlider::DrawContents(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  if (!port) return;
  CPointL from, tip;
  GetPointerLine(from, tip);
  // As the linear slider's backdrop: the buffer is erased with the pane's
  // background.
  if (IsDrawBuffered()) {
    FocusPort();
    CFillTool fill;
    GetBackground(fill, nullptr);
    port->EraseRegion(region.GetRegion(), fill);
  } else {
    DrawBackground(region);
  }
  const bool inside = (fState & CCustomSlider::kState_Inside) != 0, hot = (fState & CCustomSlider::kState_Hot) != 0;
  port->DrawPicture(CStateImage("Dial.png").GetImage(IsEnabled(), IsViewActive(), inside, hot), GetFrame());
  const CPointL c = Centre();
  port->DrawPicture(CStateImage("DialHub.png").GetImage(IsEnabled(), IsViewActive(), inside, hot),
                    CRectL{c.x - 1, c.y - 1, c.x + 2, c.y + 2});
  const bool lit = IsEnabled() && IsViewActive();
  // Drawn last so that the pointer lies over both the dial and its hub.
  port->DrawLine(from, tip, CDrawTool(lit ? CColor(85, 85, 85) : CColor(187, 187, 187), 1, 1, 0));
}

void CAngleSlider::SetHot(bool on) {
  // Passes the stored value and angle back unchanged, so a repaint follows only if the hot bit
  // really flips.
  const std::uint32_t state =
      on ? fState | CCustomSlider::kState_Hot : fState & ~std::uint32_t{CCustomSlider::kState_Hot};
  SetTrackState(state, fValue, fAngle, true);
}

void CAngleSlider::MouseEnter(const CPointL&) { SetHot(true); }
void CAngleSlider::MouseHover(const CInputState&) { SetHot(true); }
void CAngleSlider::MouseLeave() { SetHot(false); }

void CAngleSlider::Send(std::uint32_t kind, const CNumber& now, const CNumber& previous, const CNumber& start,
                        const CKeyModifiers& modifiers, const CTimeStamp& time) {
  const CValMsg<CNumber> message(this, modifiers, time, GetID(), kind, now, previous, start);
  SendValueToSuper(message);
}

void CAngleSlider::PressPrimary(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  CViewTracker tracker(this, 0, 0);
  tracker.TrackValue(sample, 0);
}

// Reads fOnDial and fInZone, so callers must set both first. Outside the zone it goes back to the
// angle and value saved at the start. The dragging bit is set in either case, and the hot bit is
// left alone.
void CAngleSlider::Follow(const CPointL& point, std::uint32_t& state, CNumber& value, double& angle) const {
  state = (state & ~std::uint32_t{CCustomSlider::kState_Pressed | CCustomSlider::kState_Inside}) |
          CCustomSlider::kState_Dragging | (fOnDial ? CCustomSlider::kState_Pressed : 0) |
          (fInZone ? CCustomSlider::kState_Inside : 0);
  if (fInZone) {
    angle = AngleOfPoint(point);
    value = AngleToValue(angle);
  } else {
    angle = fStartAngle;
    value = fStartValue;
  }
}

bool CAngleSlider::TrackBegin(CViewTracker* tracker) {
  const CInputSample& s = tracker->GetStart();
  // Saved before anything changes: Follow and TrackFinish return to these, and messages carry the
  // starting value.
  GetTrackState(fStartState, fStartValue, fStartAngle);
  fOnDial = HitTest(s.position);
  fInZone = fOnDial && InTrackingZone(s.position);
  std::uint32_t state = fStartState;
  CNumber value;
  double angle = 0;
  Follow(s.position, state, value, angle);
  SetTrackState(state, value, angle, true);
  if (fOnDial) {
    Send(CCustomSlider::kChange_TrackBegin, fStartValue, fStartValue, fStartValue, s.modifiers, s.time);
    // Compares the stored value, not the local one, because SetTrackState may have normalized it.
    if (fValue != fStartValue)
      Send(CCustomSlider::kChange_Tracking, fValue, fStartValue, fStartValue, s.modifiers, s.time);
  }
  return true;
}

bool CAngleSlider::TrackContinue(CViewTracker* tracker, bool, bool modifiersChanged) {
  const CInputState& s = tracker->GetCurrentState();
  std::uint32_t state = 0;
  CNumber previous;
  double angle = 0;
  GetTrackState(state, previous, angle);
  bool entered = false;
  // Once the pointer has been on the dial, fOnDial stays set for the rest of the track, so the
  // begin message goes out once, either here or in TrackBegin.
  if (!fOnDial && HitTest(s.position)) fOnDial = entered = true;
  fInZone = fOnDial && InTrackingZone(s.position);
  CNumber value;
  Follow(s.position, state, value, angle);
  SetTrackState(state, value, angle, true);
  if (fOnDial) {
    if (entered) Send(CCustomSlider::kChange_TrackBegin, fStartValue, fStartValue, fStartValue, s.modifiers, s.time);
    if (fValue != previous || modifiersChanged)
      Send(CCustomSlider::kChange_Tracking, fValue, previous, fStartValue, s.modifiers, s.time);
  }
  return true;
}

// Restores the starting state bits and closes the message sequence. Dragging from 20 to 35 and
// releasing sends Set with 35, then TrackEnd; aborting sends Tracking from 35 back to 20, then
// TrackEnd with 20 and no Set.
void CAngleSlider::TrackFinish(CViewTracker* tracker, bool aborted) {
  std::uint32_t state = 0;
  CNumber current;
  double angle = 0;
  GetTrackState(state, current, angle);
  // The pointer never reached the dial, so no begin message was sent and none may follow.
  if (!fOnDial) {
    SetTrackState(fStartState, fStartValue, fStartAngle, false);
    return;
  }
  const CNumber final = aborted ? fStartValue : current;
  SetTrackState(fStartState, final, aborted ? fStartAngle : angle, true);
  const CInputState& s = tracker->GetCurrentState();
  if (final != current) Send(CCustomSlider::kChange_Tracking, final, current, fStartValue, s.modifiers, s.time);
  if (final != fStartValue) Send(CCustomSlider::kChange_Set, final, fStartValue, fStartValue, s.modifiers, s.time);
  Send(CCustomSlider::kChange_TrackEnd, final, fStartValue, fStartValue, s.modifiers, s.time);
}

void CPaneBuilder<CAngleSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset) item.width = 36;
  if (item.height == kLayoutUnset) item.height = 36;
  // The inherited step runs after the defaults, so it sees the sizes filled in.
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
