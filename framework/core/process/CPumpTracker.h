// What the mouse-tracking pump needs of a tracker (the views' trackers
// implement it): the button it follows, a step per pass, an optional idle
// step, and a way to stop.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CObjID.h"
#include "framework/core/messaging/CTimeStamp.h"

namespace Tarvo {

class CInputState;

class CPumpTracker {
 public:
  enum : std::uint32_t { kIdleSteps = 1024 };

  virtual ~CPumpTracker() = default;
  // "Tarvo/MouseButton/Primary", ".../Context" or ".../Tertiary".
  virtual CObjID GetButton() const = 0;
  virtual std::uint32_t GetTrackOptions() const { return 0; }
  virtual bool IsTracking() const = 0;
  // One step with the pointer's state; true when the pointer moved.
  virtual bool TrackStep(const CInputState& input) = 0;
  virtual void TrackIdle(CTimeStamp) {}
  virtual void StopTracking() = 0;
};

}  // namespace Tarvo
