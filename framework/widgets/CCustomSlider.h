// The owner-drawn linear slider: the value model, the mapping between values
// and pixel positions along the track, stepping, the double-click default
// and the value messages. Subclasses lay out and draw track and thumb.
#pragma once

#include <cstdint>

#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CSliderControl;

enum : std::int32_t { kControlSize_Normal = 0, kControlSize_Small = 1, kControlSize_Large = 2 };
// Orientations: 0 default, 1 horizontal, 2 vertical, 3 left, 4 right, 5 up,
// 6 down; 2 to 4 are vertical, 4 and 6 point down or right.

// Rewrites a track offset (direction 0, value to position) or a value
// (direction 1, position to value); `length` is the track's length.
using SliderMapping = void (*)(std::int32_t* offset, CNumber* value, std::int32_t direction, CSliderControl* slider,
                               std::int32_t length, std::uint32_t data);

// A slider number of a layout: `key`, else `fallback`, else `otherwise`.
CNumber ReadSliderNumber(const CLayoutItem& item, const char* key, const char* fallback, double otherwise = 0);

class CCustomSlider : public CPane, public CSliderControl {
 public:
  static constexpr std::uint32_t kState_Pressed = 1, kState_Inside = 2, kState_Hot = 4, kState_Dragging = 8;
  // Change kinds of the value messages.
  static constexpr std::uint32_t kChange_Set = 2, kChange_Step = 3, kChange_TrackBegin = 6, kChange_Tracking = 7,
                                 kChange_TrackEnd = 8, kChange_TrackEvent = 9;

  CCustomSlider(CView* super, const CLayoutItem& item);
  CCustomSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                std::int32_t controlSize, std::int32_t orientation, const CNumber& value, const CNumber& minimum,
                const CNumber& maximum);

  virtual void SetValueMapping(SliderMapping mapping, std::uint32_t data);
  virtual void SetDefaultValue(const CNumber& value);
  virtual void ClearDefaultValue() { fHasDefault = false; }
  virtual void SetAlternateDefaultValue(const CNumber& value);
  virtual void ClearAlternateDefaultValue() { fHasAlternate = false; }
  virtual bool IsHorizontal() const { return !IsVertical(); }
  virtual bool IsVertical() const { return fOrientation >= 2 && fOrientation <= 4; }
  virtual bool PointsDownOrRight() const { return fOrientation == 4 || fOrientation == 6; }
  virtual std::int32_t GetControlSize() const { return fControlSize; }
  virtual bool ThumbContains(const CPointL& point) const;
  virtual bool TrackContains(const CPointL& point) const;
  virtual bool InTrackingZone(const CPointL& point) const;
  virtual std::int32_t GetThumbPosition() const;
  virtual std::int32_t PinPosition(std::int32_t position) const;
  virtual std::int32_t ValueToPosition(const CNumber& value) const;
  virtual CNumber PositionToValue(std::int32_t position) const;
  virtual void GetTrackState(std::uint32_t& state, CNumber& value, std::int32_t& position) const;
  virtual void SetTrackState(std::uint32_t state, const CNumber& value, std::int32_t position, bool drawNow);
  virtual bool Increment(const CNumber& step);
  virtual bool Decrement(const CNumber& step);
  virtual void GetTrackRange(std::int32_t& start, std::int32_t& end) const = 0;
  virtual void GetTrackRegion(CRegion& region) const = 0;
  virtual void GetThumbRegion(CRegion& region, std::int32_t position) const = 0;
  virtual void DrawThumb(const CRegion& region, const CRegion& thumb, std::int32_t position) = 0;
  virtual void DrawTrack(const CRegion& region, const CRegion& track) = 0;
  virtual void DrawBackdrop(const CViewRegion& region);

  // Containers whose sliders must never snap back pin the pointer into the
  // slider's bounds while tracking.
  void SetTrackInBounds(bool on) { fTrackInBounds = on; }
  bool TracksInBounds() const { return fTrackInBounds; }
  std::uint32_t GetSliderState() const { return fState; }
  // A value message of `kind` to the super messenger.
  void SendSliderValue(std::uint32_t kind, const CNumber& now, const CNumber& previous, const CNumber& start,
                       const CKeyModifiers& modifiers, const CTimeStamp& time);

  // Slider control.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  // View overrides.
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample& sample) override { PressPrimary(sample); }
  bool MultiClickPrimary(const CInputSample& sample, std::uint32_t count) override;

 protected:
  // Raises the maximum to the minimum, clamps the value and places the
  // thumb; the concrete slider's constructor ends with it.
  void UpdatePosition();
  void SetHot(bool on);

 private:
  std::int32_t fControlSize = 0;
  std::int32_t fOrientation = 0;
  std::uint32_t fState = 0;
  std::int32_t fPosition = 0;
  SliderMapping fMapping = nullptr;
  std::uint32_t fMappingData = 0;
  CNumber fDefault;
  bool fHasDefault = false;
  CNumber fAlternate;
  bool fHasAlternate = false;
  bool fTrackInBounds = false;
};

// Follows one press on a slider: the thumb follows the pointer while it
// stays near the slider and snaps back to the start value when it leaves.
class CSliderTracker : public CTracker {
 public:
  explicit CSliderTracker(CCustomSlider* slider);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  bool OnMouseDown(const CInputSample& sample) override;
  void OnFinish(bool aborted) override;

 private:
  std::int32_t Along(const CPointL& point) const { return fSlider->IsHorizontal() ? point.x : point.y; }
  // The value and position for the pointer at `point` (the start ones
  // outside the zone), with the state bits to match.
  void Follow(const CPointL& point, std::uint32_t& state, CNumber& value, std::int32_t& position) const;

  CCustomSlider* fSlider;
  std::uint32_t fStartState = 0;
  CNumber fStartValue;
  std::int32_t fStartPosition = 0;
  std::int32_t fGrab = 0;
  bool fOnTrack = false;
  bool fInZone = false;
};

// Only subclasses are built from layouts.
template <>
class CPaneBuilder<CCustomSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CCustomSlider") : CPaneClassBuilder(name) {}
  CPane* Create(CView*, CLayoutContext&) override { return nullptr; }
};

}  // namespace Tarvo
