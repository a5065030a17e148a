// The small popup window of a popup slider: a themed slider with one pixel
// per position, arrow keys that step it, and its value messages passed on
// to the owner under the popup's identifier.
#pragma once

#include <cstdint>

#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {

class CKelboSlider;

class CSliderPopup : public CPopup, public CSliderControl {
 public:
  CSliderPopup(CView* owner, std::int32_t positions, CObjID id, std::int32_t controlSize, std::int32_t orientation,
               std::int32_t ticks, const CNumber& tickValue, const CNumber& value, const CNumber& minimum,
               const CNumber& maximum, const CNumber& minorIncrement, const CNumber& majorIncrement);
  ~CSliderPopup() override;

  // (along, across) = (2m + 1 + positions + 5, cross size + 9), turned when
  // vertical: the slider inside has one pixel per position.
  CPointL GetPopupSize() const override;
  CKelboSlider* GetSlider() const { return fSlider; }
  bool IsVertical() const { return fOrientation >= 2 && fOrientation <= 4; }

  // Slider control.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;
  // The opening press goes on as a drag of the slider.
  void PressPrimary(const CInputSample& press) override;
  void OnNativeCreated() override;
  void OnHideForDispose() override;

 private:
  CKelboSlider* fSlider = nullptr;
  std::int32_t fPositions;
  CNumber fMinorIncrement;
  CNumber fMajorIncrement;
  std::int32_t fControlSize;
  std::int32_t fOrientation;
  std::int32_t fTicks;
  CNumber fTickValue;
};

}  // namespace Tarvo
