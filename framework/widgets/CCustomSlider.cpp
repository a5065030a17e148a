/*
 * Keeps a number within a range, shows it as a thumb on a track and reports its changes to the
 * super view. ValueToPosition and PositionToValue convert between the number and a pixel position,
 * optionally through a mapping callback. Input reaches the slider by three ways: steps, a double
 * click that restores a default, and a drag run by CSliderTracker. The tracker reads and writes
 * the slider through GetTrackState and SetTrackState, and brackets its messages with a begin and
 * an end. Subclasses supply the geometry and the drawing of thumb and track.
 */
#include "framework/widgets/CCustomSlider.h"

#include <cmath>
#include <cstdlib>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CViewInput.h"

namespace Tarvo {

namespace {

bool IsShiftDown(const CKeyModifiers& modifiers) { return modifiers.Has(CKeyModifiers::kShift); }

}  // namespace

// The slider's own key wins over the general number key, and the last argument is used when the
// item has neither.
CNumber ReadSliderNumber(const CLayoutItem& item, const char* key, const char* fallback, double otherwise) {
  double out = 0;
  if (item.FindDouble(key, out) || item.FindDouble(fallback, out)) return CNumber(out);
  return CNumber(otherwise);
}

CCustomSlider::CCustomSlider(CView* super, const CLayoutItem& item)
    : CPane(super, item),
      CSliderControl(ReadSliderNumber(item, "slider_value", "number_value"),
                     ReadSliderNumber(item, "slider_minimum", "number_minimum"),
                     ReadSliderNumber(item, "slider_maximum", "number_maximum")),
      fControlSize(ReadControlSize(item, 0)),
      fOrientation(ReadControlOrient(item, 0)) {
  SetMultiOnMouseUp(true);
  double fallback = 0;
  // Without "slider_default" the slider has no default, and MultiClickPrimary then declines double
  // clicks.
  if (item.FindDouble("slider_default", fallback)) SetDefaultValue(CNumber(fallback));
}

CCustomSlider::CCustomSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                             std::int32_t controlSize, std::int32_t orientation, const CNumber& value,
                             const CNumber& minimum, const CNumber& maximum)
    : CPane(super, frame, options, binding, id),
      CSliderControl(value, minimum, maximum),
      fControlSize(controlSize),
      fOrientation(orientation) {
  SetMultiOnMouseUp(true);
}

void CCustomSlider::UpdatePosition() {
  // The value is brought into range first, because the position is computed from it.
  Constrain();
  fPosition = ValueToPosition(fValue);
}

// Changes how values map to pixels but not the value itself, so just the position is computed
// again. A null mapping means the linear one, and its data is cleared too.
void CCustomSlider::SetValueMapping(SliderMapping mapping, std::uint32_t data) {
  fMapping = mapping;
  fMappingData = mapping ? data : 0;
  fPosition = ValueToPosition(fValue);
  if (IsVisible()) RefreshAll();
}

// The default is stored as given and clamped when it is used, so the range may still change
// afterwards.
void CCustomSlider::SetDefaultValue(const CNumber& value) {
  fDefault = value;
  fHasDefault = true;
}

void CCustomSlider::SetAlternateDefaultValue(const CNumber& value) {
  fAlternate = value;
  fHasAlternate = true;
}

bool CCustomSlider::ThumbContains(const CPointL& point) const {
  CRegion thumb;
  GetThumbRegion(thumb, GetThumbPosition());
  return thumb.Contains(point);
}

bool CCustomSlider::TrackContains(const CPointL& point) const {
  CRegion track;
  GetTrackRegion(track);
  return track.Contains(point);
}

// Says how far the pointer may stray before a drag falls back to its start: 100 pixels past the
// ends and 50 past the long sides. A horizontal slider with a frame from 0,0 to 200,20 accepts x
// from -100 to 299 and y from -50 to 69.
bool CCustomSlider::InTrackingZone(const CPointL& point) const {
  const CRectL b = GetFrame();
  const std::int32_t dx = IsHorizontal() ? 100 : 50;
  const std::int32_t dy = IsHorizontal() ? 50 : 100;
  return point.x >= b.left - dx && point.x < b.right + dx && point.y >= b.top - dy && point.y < b.bottom + dy;
}

std::int32_t CCustomSlider::GetThumbPosition() const {
  // During a drag the thumb stays at the stored pixel position; otherwise it is placed from the
  // value.
  return (fState & kState_Dragging) ? fPosition : ValueToPosition(fValue);
}

std::int32_t CCustomSlider::PinPosition(std::int32_t position) const {
  std::int32_t start = 0, end = 0;
  GetTrackRange(start, end);
  // Both ends are valid positions, so the end itself is allowed, unlike the right edge of a
  // rectangle.
  return position < start ? start : position > end ? end : position;
}

// Scales the value onto the track and rounds to a whole pixel. With a range of 0 to 10 and a track
// from 20 to 120, the value 2.5 gives an offset of 25 and the position 45.
std::int32_t CCustomSlider::ValueToPosition(const CNumber& value) const {
  std::int32_t start = 0, end = 0;
  GetTrackRange(start, end);
  const double lo = fMinimum.GetDouble(), hi = fMaximum.GetDouble();
  // An empty range would divide by zero, so its thumb rests at the start of the track.
  if (hi == lo) return start;
  const double scaled = std::round((value.GetDouble() - lo) * (end - start) / (hi - lo));
  std::int32_t offset = static_cast<std::int32_t>(static_cast<std::int64_t>(scaled));
  if (!fMapping) return start + offset;
  CNumber copy = value;
  // The callback receives the linear offset and may replace it; 0 asks for value to position. It
  // works on a copy of the value, and its result is pinned to the track.
  fMapping(&offset, &copy, 0, const_cast<CCustomSlider*>(this), end - start, fMappingData);
  const std::int32_t p = offset + start;
  return p < start ? start : p > end ? end : p;
}

// The inverse of ValueToPosition: position 45 on a track from 20 to 120 with a range of 0 to 10
// gives 2.5. The result is not rounded, and a track of no length gives the minimum.
CNumber CCustomSlider::PositionToValue(std::int32_t position) const {
  std::int32_t start = 0, end = 0;
  GetTrackRange(start, end);
  if (end == start) return fMinimum;
  const double lo = fMinimum.GetDouble(), hi = fMaximum.GetDouble();
  CNumber v((hi - lo) * (position - start) / (end - start) + lo);
  if (!fMapping) return v;
  std::int32_t offset = position - start;
  // Here 1 asks for position to value. The callback finds the linear value already in v, and
  // whatever it leaves there is clamped to the range.
  fMapping(&offset, &v, 1, const_cast<CCustomSlider*>(this), end - start, fMappingData);
  return CNumber::Clamp(v, fMinimum, fMaximum);
}

void CCustomSlider::GetTrackState(std::uint32_t& state, CNumber& value, std::int32_t& position) const {
  state = fState;
  value = fValue;
  position = GetThumbPosition();
}

// Stores state, value and position and repaints as little as it can. When the state bits are
// unchanged, just the old and new thumb areas are redrawn; a changed bit may alter the whole look,
// so everything is.
void CCustomSlider::SetTrackState(std::uint32_t state, const CNumber& value, std::int32_t position, bool drawNow) {
  constexpr std::uint32_t kBits = kState_Pressed | kState_Inside | kState_Hot | kState_Dragging;
  const CNumber v = CNumber::Clamp(value, fMinimum, fMaximum);
  const std::int32_t p = PinPosition(position);
  if ((state & kBits) == (fState & kBits)) {
    const bool dragging = (fState & kState_Dragging) != 0;
    // The old thumb place must be worked out before fValue and fPosition are overwritten, or the
    // area the thumb leaves would not be repainted.
    const std::int32_t before = dragging ? fPosition : ValueToPosition(fValue);
    const std::int32_t after = dragging ? p : ValueToPosition(v);
    fValue = v;
    fPosition = p;
    // A value change too small to move the thumb by a pixel is stored without a repaint.
    if (before == after || !IsVisible()) return;
    CRegion region, next;
    GetThumbRegion(region, before);
    GetThumbRegion(next, after);
    region.UnionWith(next);
    if (drawNow)
      DrawRegionNow(region, true);
    else
      RefreshRegion(region);
    return;
  }
  fValue = v;
  fPosition = p;
  // Bits outside kBits keep their present setting whatever the caller passes.
  fState = (fState & ~kBits) | (state & kBits);
  if (!IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

void CCustomSlider::SendSliderValue(std::uint32_t kind, const CNumber& now, const CNumber& previous,
                                    const CNumber& start, const CKeyModifiers& modifiers, const CTimeStamp& time) {
  const CValMsg<CNumber> message(this, modifiers, time, GetID(), kind, now, previous, start);
  SendValueToSuper(message);
}

// The sign of the step is ignored, so a step of -3 also raises the value. From 9 with a maximum of
// 10, a step of 3 stops at 10; a further call returns false and sends nothing.
bool CCustomSlider::Increment(const CNumber& step) {
  const CNumber old = fValue;
  const CNumber now = CNumber::Clamp(CNumber(old.GetDouble() + std::fabs(step.GetDouble())), fMinimum, fMaximum);
  if (now == old) return false;
  SetValue(now);
  // Paints first so that the slider already shows the new value while the super view handles the
  // message.
  if (IsVisible()) UpdateNow();
  SendSliderValue(kChange_Step, now, old, old, CKeyModifiers::Current(false), CTimeStamp::Now());
  return true;
}

// Mirrors Increment, with the step always taken downward and the minimum as the stop.
bool CCustomSlider::Decrement(const CNumber& step) {
  const CNumber old = fValue;
  const CNumber now = CNumber::Clamp(CNumber(old.GetDouble() - std::fabs(step.GetDouble())), fMinimum, fMaximum);
  if (now == old) return false;
  SetValue(now);
  if (IsVisible()) UpdateNow();
  SendSliderValue(kChange_Step, now, old, old, CKeyModifiers::Current(false), CTimeStamp::Now());
  return true;
}

void CCustomSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  const CNumber v = fValue, lo = fMinimum, hi = fMaximum;
  // All three are assigned before Constrain, so the value is checked against the new range alone.
  // Moving from 0 to 10 with value 5 to 50 to 100 with value 60 never clamps 60 to the old
  // maximum.
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  Constrain();
  // Compared after Constrain, so a value that was pulled back to where it stood causes no repaint.
  if (v == fValue && lo == fMinimum && hi == fMaximum) return;
  fPosition = ValueToPosition(fValue);
  if (IsVisible()) RefreshAll();
}

void CCustomSlider::DrawContents(const CViewRegion& region) {
  // Works from front to back: thumb, track, then backdrop, each painted part being taken out of
  // what remains. No pixel is handed to two parts, which avoids flicker, but DrawThumb and
  // DrawTrack must cover the whole overlap they are given.
  CRegion remaining(region.GetRegion());
  const std::int32_t p = GetThumbPosition();
  CRegion part, overlap;
  GetThumbRegion(part, p);
  if (CRegion::Intersect(part, remaining, overlap) && overlap.IsNotEmpty()) {
    DrawThumb(overlap, part, p);
    remaining.SubtractInto(remaining, overlap);
  }
  GetTrackRegion(part);
  if (CRegion::Intersect(part, remaining, overlap) && overlap.IsNotEmpty()) {
    DrawTrack(overlap, part);
    remaining.SubtractInto(remaining, overlap);
  }
  if (remaining.IsNotEmpty()) DrawBackdrop(CViewRegion(region, remaining));
}

void CCustomSlider::DrawBackdrop(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  if (!IsDrawBuffered() || !port) return DrawBackground(region);
  // The buffer holds nothing of the views under the slider: it is erased
  // with the background the pane shows, not the port's default white.
  FocusPort();
  CFillTool fill;
  GetBackground(fill, nullptr);
  port->EraseRegion(region.GetRegion(), fill);
}

void CCustomSlider::SetHot(bool on) {
  const std::uint32_t state = on ? fState | kState_Hot : fState & ~std::uint32_t{kState_Hot};
  // The first hover changes a state bit and repaints the slider; repeats leave state and thumb as
  // they are and end early in SetTrackState.
  SetTrackState(state, fValue, fPosition, true);
}

void CCustomSlider::MouseEnter(const CPointL&) { SetHot(true); }
void CCustomSlider::MouseHover(const CInputState&) { SetHot(true); }
void CCustomSlider::MouseLeave() { SetHot(false); }

void CCustomSlider::PressPrimary(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  CSliderTracker tracker(this);
  // A double click counts only on the thumb.
  if (!ThumbContains(sample.position)) ResetClickCount();
  tracker.Track(sample);
}

bool CCustomSlider::MultiClickPrimary(const CInputSample& sample, std::uint32_t count) {
  // Returning false leaves the click unhandled here; that covers a missing default, any count but
  // 2 and a click off the thumb.
  if (!fHasDefault || count != 2 || !ThumbContains(sample.position)) return false;
  // Shift selects the alternate default when one has been set; otherwise it makes no difference.
  CNumber target = fHasAlternate && IsShiftDown(sample.modifiers) ? fAlternate : fDefault;
  target = CNumber::Clamp(target, fMinimum, fMaximum);
  // A slider already at its default sends no message, yet the double click still counts as
  // handled.
  if (target != fValue) {
    const CNumber old = fValue;
    SetValue(target);
    if (IsVisible()) UpdateNow();
    SendSliderValue(kChange_Set, target, old, old, sample.modifiers, sample.time);
  }
  return true;
}

// ------------------------------------------------------------ tracker

CSliderTracker::CSliderTracker(CCustomSlider* slider)
    : CTracker(slider, slider->TracksInBounds() ? std::uint32_t{kTracker_Constrain} : 0u), fSlider(slider) {}

// Works out what the slider should show for a pointer position without changing anything. Pressed
// follows fOnTrack and Inside follows fInZone; when the pointer is out of the zone, the value and
// position from the start of the press come back.
void CSliderTracker::Follow(const CPointL& point, std::uint32_t& state, CNumber& value, std::int32_t& position) const {
  state = (state & ~std::uint32_t{CCustomSlider::kState_Pressed | CCustomSlider::kState_Inside}) |
          CCustomSlider::kState_Dragging | (fOnTrack ? CCustomSlider::kState_Pressed : 0) |
          (fInZone ? CCustomSlider::kState_Inside : 0);
  if (fInZone) {
    // Adding fGrab keeps the thumb at the same distance from the pointer. A press at 103 on a
    // thumb at 100 gives a grab of -3, so moving to 120 puts the thumb at 117, not at 120.
    position = fSlider->PinPosition(Along(point) + fGrab);
    value = fSlider->PositionToValue(position);
  } else {
    position = fStartPosition;
    value = fStartValue;
  }
}

bool CSliderTracker::OnBegin() {
  const CPointL p = GetStart().position;
  // The state before the press is saved ahead of any change, since leaving the zone, aborting and
  // finishing all go back to it.
  fSlider->GetTrackState(fStartState, fStartValue, fStartPosition);
  // A press off the thumb has no grab distance, so on the track the thumb jumps straight to the
  // pointer.
  fGrab = fSlider->ThumbContains(p) ? fSlider->GetThumbPosition() - Along(p) : 0;
  fOnTrack = fSlider->TrackContains(p);
  fInZone = fOnTrack && fSlider->InTrackingZone(p);
  std::uint32_t state = fStartState;
  CNumber value;
  std::int32_t position = 0;
  Follow(p, state, value, position);
  fSlider->SetTrackState(state, value, position, true);
  if (fOnTrack) {
    const CInputSample& s = GetStart();
    fSlider->SendSliderValue(CCustomSlider::kChange_TrackBegin, fStartValue, fStartValue, fStartValue, s.modifiers,
                             s.time);
    // A press beside the thumb may already have changed the value; that is reported after the
    // begin message, so receivers see the begin first.
    if (fSlider->GetValue() != fStartValue)
      fSlider->SendSliderValue(CCustomSlider::kChange_Tracking, fSlider->GetValue(), fStartValue, fStartValue,
                               s.modifiers, s.time);
  }
  return true;
}

bool CSliderTracker::OnContinue(bool, bool modifiersChanged) {
  const CPointL p = GetCurrentState().position;
  std::uint32_t state = 0;
  CNumber previous;
  std::int32_t position = 0;
  // The previous value is read before SetTrackState replaces it, to tell whether this move changed
  // anything.
  fSlider->GetTrackState(state, previous, position);
  bool entered = false;
  // A press that began off the track turns into a real drag once the pointer reaches the track.
  // From then on fOnTrack stays set, and the begin message is sent at that moment.
  if (!fOnTrack && fSlider->TrackContains(p)) fOnTrack = entered = true;
  fInZone = fOnTrack && fSlider->InTrackingZone(p);
  CNumber value;
  Follow(p, state, value, position);
  fSlider->SetTrackState(state, value, position, true);
  if (fOnTrack) {
    const CInputState& s = GetCurrentState();
    if (entered)
      fSlider->SendSliderValue(CCustomSlider::kChange_TrackBegin, fStartValue, fStartValue, fStartValue, s.modifiers,
                               s.time);
    // A changed modifier key is reported even when the value is the same, so that receivers can
    // respond to the key alone.
    if (fSlider->GetValue() != previous || modifiersChanged)
      fSlider->SendSliderValue(CCustomSlider::kChange_Tracking, fSlider->GetValue(), previous, fStartValue, s.modifiers,
                               s.time);
  }
  return true;
}

bool CSliderTracker::OnMouseDown(const CInputSample&) {
  const CValueMessage message(fSlider, fSlider->GetID(), CCustomSlider::kChange_TrackEvent);
  fSlider->SendValueToSuper(message);
  return true;
}

void CSliderTracker::OnFinish(bool aborted) {
  std::uint32_t state = 0;
  CNumber current;
  std::int32_t position = 0;
  fSlider->GetTrackState(state, current, position);
  // The pointer never reached the track, so no begin message was sent; the old state is put back
  // without any message.
  if (!fOnTrack) {
    fSlider->SetTrackState(fStartState, fStartValue, fStartPosition, false);
    return;
  }
  const CNumber final = aborted ? fStartValue : current;
  // Going back to fStartState drops the dragging bit that Follow added, after which the thumb is
  // placed from the value again.
  fSlider->SetTrackState(fStartState, final, aborted ? fStartPosition : position, true);
  const CInputState& s = GetCurrentState();
  // After an abort, receivers that followed the drag are led back to the starting value. Dragging
  // from 3 to 7 and aborting sends tracking 3 and then the end, while a normal release sends set 7
  // and then the end.
  if (final != current)
    fSlider->SendSliderValue(CCustomSlider::kChange_Tracking, final, current, fStartValue, s.modifiers, s.time);
  if (final != fStartValue)
    fSlider->SendSliderValue(CCustomSlider::kChange_Set, final, fStartValue, fStartValue, s.modifiers, s.time);
  // The end message is sent even if the value did not change, so it matches the begin message sent
  // earlier.
  fSlider->SendSliderValue(CCustomSlider::kChange_TrackEnd, final, fStartValue, fStartValue, s.modifiers, s.time);
}

}  // namespace Tarvo
