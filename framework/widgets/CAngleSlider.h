// A round dial that chooses a value as the direction of a pointer line from
// its centre. The value range maps linearly onto an arc from angle 0 that
// spans up to 360 degrees; values wrap around the range unless pinned.
// Reports changes with the value messages of the linear slider.
#pragma once

#include <cstdint>

#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

enum : std::uint32_t {
  kAngleSlider_Default = 0,
  kAngleSlider_CCW = 0,
  kAngleSlider_CW = 1,
  kAngleSlider_BiDirectional = 2,
  kAngleSlider_PinValue = 4
};

class CAngleSlider : public CPane, public CSliderControl {
 public:
  CAngleSlider(CView* super, const CLayoutItem& item);
  CAngleSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::uint32_t dialOptions, double offset, double range, const CNumber& value, const CNumber& minimum,
               const CNumber& maximum);

  virtual bool HitTest(const CPointL& point) const;
  virtual bool InTrackingZone(const CPointL&) const { return true; }
  virtual double GetDisplayAngle() const;
  virtual CNumber NormalizeValue(const CNumber& value) const;
  virtual double PinAngle(double angle) const;
  virtual double ValueToAngle(const CNumber& value) const;
  virtual CNumber AngleToValue(double angle) const;
  virtual void GetTrackState(std::uint32_t& state, CNumber& value, double& angle) const;
  virtual void SetTrackState(std::uint32_t state, const CNumber& value, double angle, bool drawNow);
  virtual bool Increment(const CNumber& step);
  virtual bool Decrement(const CNumber& step) { return Increment(-step); }
  virtual void GetAngleRange(double& start, double& end) const;

  // The dial angle of a local point, after the direction option, the offset
  // and the pinning to the arc.
  double AngleOfPoint(const CPointL& point) const;
  // The pointer line as drawn: from its start (the centre, or the opposite
  // rim when bidirectional) to its tip.
  void GetPointerLine(CPointL& from, CPointL& tip) const;
  std::uint32_t GetDialOptions() const { return fOptions; }
  std::uint32_t GetSliderState() const { return fState; }

  // Slider control.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  // View overrides.
  CPointL GetMinSize() const override { return CPointL{36, 36}; }
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample& sample) override { PressPrimary(sample); }
  bool TrackBegin(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  void TrackFinish(CViewTracker* tracker, bool aborted) override;

 private:
  void SetHot(bool on);
  CPointL Centre() const;
  void Send(std::uint32_t kind, const CNumber& now, const CNumber& previous, const CNumber& start,
            const CKeyModifiers& modifiers, const CTimeStamp& time);
  // The state bits and value for the pointer at `point`.
  void Follow(const CPointL& point, std::uint32_t& state, CNumber& value, double& angle) const;

  std::uint32_t fOptions = 0;
  double fOffset = 0;
  double fRange = 360;
  std::uint32_t fState = 0;
  double fAngle = 0;
  std::uint32_t fStartState = 0;
  CNumber fStartValue;
  double fStartAngle = 0;
  bool fOnDial = false;
  bool fInZone = false;
};

// Unset sizes: 36 by 36.
template <>
class CPaneBuilder<CAngleSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CAngleSlider") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CAngleSlider(super, context.GetItem()); }
};

}  // namespace Tarvo
