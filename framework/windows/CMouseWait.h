// Tells a click from a drag or a long press: a tracker without a view that
// ends as soon as the pointer moved far enough or the button was held long
// enough, and answers whether that happened before the release.
#pragma once

#include "framework/windows/CTracker.h"

namespace Tarvo {

class CMouseWait : public CTracker {
 public:
  explicit CMouseWait(CView* pane);

  bool WaitFor(const CInputSample& sample, const CPointL& distance, const CTimeStamp& delay);
  bool WaitFor(const CInputSample& sample, const CTimeStamp& delay);
  bool WaitFor(const CInputSample& sample, const CPointL& distance);
  bool WaitFor(const CInputSample& sample);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  bool OnIdle(const CTimeStamp& time) override;
  void OnFinish(bool aborted) override;

 private:
  bool Run(const CInputSample& sample, const CPointL& distance, bool hasDistance, const CTimeStamp& delay,
           bool hasDelay);

  CView* fPane;
  CPointL fDistance;
  CTimeStamp fDelay;
  bool fHasDistance = false;
  bool fHasDelay = false;
  bool fCrossed = false;
};

// A tracker whose hooks are the tracked view's view-tracker hooks, with a
// value for the view to read.
class CViewTracker : public CTracker {
 public:
  CViewTracker(CView* view, std::uint32_t options, std::int32_t value);
  CViewTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep, std::int32_t value);

  std::int32_t GetValue() const { return fValue; }
  // Stores the value and tracks from the start sample.
  virtual void TrackValue(const CInputSample& start, std::int32_t value);

  void OnStart() override;
  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  bool OnKey(const CKeyboardMessage& message) override;
  bool OnMouseDown(const CInputSample& sample) override;
  bool OnIdle(const CTimeStamp& time) override;
  void OnFinish(bool aborted) override;
  void OnEnd() override;

 private:
  std::int32_t fValue;
};

}  // namespace Tarvo
