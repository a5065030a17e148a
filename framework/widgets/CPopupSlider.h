// A button that holds a slider value without showing a track: a press opens
// a popup with a themed slider below it and goes on as a drag of that
// slider; a quick click leaves the popup open for clicks and arrow keys.
// The popup's value messages come back as the button's own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/process/CSliderControl.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CButtonGraphic;
class CSliderPopup;

class CPopupSlider : public CPane, public CSliderControl {
 public:
  static constexpr std::uint32_t kState_Pressed = 2, kState_Hot = 4;

  CPopupSlider(CView* super, const CLayoutItem& item);
  CPopupSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks, const CNumber& tickValue,
               std::int32_t buttonStyle, std::int32_t positions, const CNumber& value, const CNumber& minimum,
               const CNumber& maximum, const CNumber& minorIncrement, const CNumber& majorIncrement);
  CPopupSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks, const CNumber& tickValue,
               std::int32_t buttonStyle, const CStateImage& icon, const CPointL& iconOffset, std::int32_t positions,
               const CNumber& value, const CNumber& minimum, const CNumber& maximum, const CNumber& minorIncrement,
               const CNumber& majorIncrement);
  ~CPopupSlider() override;

  virtual void SetPopupPlacement(double popupX, double popupY, double menuX, double menuY);
  virtual std::uint32_t GetState() const { return fState; }
  virtual void SetState(std::uint32_t state, bool drawNow);
  virtual void DrawIcon(const CRegion& region, const CRectL& content);
  // The point at (popup x, popup y) of `bounds` and the popup's alignment.
  virtual void GetPopupAnchor(const CRectL& bounds, CPointL& point, double& x, double& y) const;

  CSliderPopup* GetPopup() const { return fPopup.get(); }

  // Slider control.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  CPointL GetMinSize() const override;
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  void Dispose() override;

 private:
  void SetHot(bool on);
  void ClosePopup();

  std::unique_ptr<CButtonGraphic> fGraphic;
  std::int32_t fControlSize = 0;
  std::int32_t fOrientation = 0;
  std::int32_t fTicks = 0;
  CNumber fTickValue;
  std::int32_t fButtonStyle = 0;
  CStateImage fIcon;
  CPointL fIconOffset{0, 0};
  std::uint32_t fState = 0;
  double fPopupX = 0, fPopupY = 1, fMenuX = 0, fMenuY = 0;
  std::unique_ptr<CSliderPopup> fPopup;
  std::int32_t fPositions = 101;
  CNumber fMinorIncrement{1.0};
  CNumber fMajorIncrement{10.0};
};

// Unset sizes: the button graphic's content (or the interior keys) and insets.
template <>
class CPaneBuilder<CPopupSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CPopupSlider") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CPopupSlider(super, context.GetItem()); }
};

}  // namespace Tarvo
