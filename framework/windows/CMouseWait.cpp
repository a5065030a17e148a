#include "framework/windows/CMouseWait.h"

#include <cstdlib>

#include "framework/windows/CView.h"

namespace Tarvo {

CMouseWait::CMouseWait(CView* pane) : CTracker(0, pane ? pane->GetContext() : nullptr), fPane(pane) {}

bool CMouseWait::Run(const CInputSample& sample, const CPointL& distance, bool hasDistance, const CTimeStamp& delay,
                     bool hasDelay) {
  fDistance = hasDistance ? distance : CPointL{0, 0};
  fHasDistance = hasDistance;
  fDelay = hasDelay ? delay : CTimeStamp(0.0);
  fHasDelay = hasDelay;
  fCrossed = false;
  CInputSample start = sample;
  if (fPane) fPane->LocalToScreen(start.position);
  SetWantsIdle(hasDelay);
  Track(start);
  return fCrossed;
}

bool CMouseWait::WaitFor(const CInputSample& sample, const CPointL& distance, const CTimeStamp& delay) {
  return Run(sample, distance, true, delay, true);
}
bool CMouseWait::WaitFor(const CInputSample& sample, const CTimeStamp& delay) {
  return Run(sample, CPointL{0, 0}, false, delay, true);
}
bool CMouseWait::WaitFor(const CInputSample& sample, const CPointL& distance) {
  return Run(sample, distance, true, CTimeStamp(0.0), false);
}
bool CMouseWait::WaitFor(const CInputSample& sample) {
  return Run(sample, CPointL{0, 0}, false, CTimeStamp(0.0), false);
}

bool CMouseWait::OnBegin() {
  if (fHasDistance && (fDistance.x <= 0 || fDistance.y <= 0)) fCrossed = true;
  return !fCrossed;
}

bool CMouseWait::OnContinue(bool, bool) {
  if (fHasDistance && (std::abs(fCurrent.position.x - fStart.position.x) >= fDistance.x ||
                       std::abs(fCurrent.position.y - fStart.position.y) >= fDistance.y))
    fCrossed = true;
  return !fCrossed;
}

bool CMouseWait::OnIdle(const CTimeStamp& time) {
  if (fHasDelay && (time - fStart.time).GetSeconds() >= fDelay.GetSeconds()) fCrossed = true;
  return !fCrossed;
}

void CMouseWait::OnFinish(bool aborted) {
  if (aborted) fCrossed = false;
}

// ------------------------------------------------------------ view tracker

CViewTracker::CViewTracker(CView* view, std::uint32_t options, std::int32_t value)
    : CTracker(view, options), fValue(value) {}

CViewTracker::CViewTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep, std::int32_t value)
    : CTracker(view, options, autoScrollStep), fValue(value) {}

void CViewTracker::TrackValue(const CInputSample& start, std::int32_t value) {
  fValue = value;
  Track(start);
}

void CViewTracker::OnStart() {
  if (fView) fView->TrackStart(this);
}
bool CViewTracker::OnBegin() { return !fView || fView->TrackBegin(this); }
bool CViewTracker::OnContinue(bool moved, bool modifiersChanged) {
  return !fView || fView->TrackContinue(this, moved, modifiersChanged);
}
bool CViewTracker::OnKey(const CKeyboardMessage& message) { return !fView || fView->TrackKey(this, message); }
bool CViewTracker::OnMouseDown(const CInputSample& sample) { return !fView || fView->TrackMouseDown(this, sample); }
bool CViewTracker::OnIdle(const CTimeStamp& time) { return !fView || fView->TrackIdle(this, time); }
void CViewTracker::OnFinish(bool aborted) {
  if (fView) fView->TrackFinish(this, aborted);
}
void CViewTracker::OnEnd() {
  if (fView) fView->TrackEnd(this);
}

}  // namespace Tarvo
