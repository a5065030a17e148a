// A number field with a drop-down arrow whose press opens a slider popup
// below the field, right edges aligned; a press that lasts opens, drags
// and closes it in one gesture, and a second press on the arrow closes it.
// Up and Down step the field by the increments (Shift: the major one).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/widgets/CEditSliderBase.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CSliderPopup;

class CEditPopupSlider : public CEditSliderBase {
 public:
  static constexpr std::int32_t kArrowWidth = 17;

  // Beyond the shared values: "slider_positions" (101).
  CEditPopupSlider(CView* super, const CLayoutItem& item);
  ~CEditPopupSlider() override;

  static CObjID EditID();
  static CObjID PopupID();
  // The default width for a range and the layout's keys.
  static std::int32_t DefaultWidth(const CLayoutItem& item, const CFont* font, const CNumber& minimum,
                                   const CNumber& maximum);

  CSliderPopup* GetPopup() const { return fPopup.get(); }
  virtual void StepUp(bool large);
  virtual void StepDown(bool large);
  virtual CRectL GetFieldRect() const;
  virtual CRectL GetEditRect() const;
  virtual CRectL GetArrowRect() const;
  virtual void TrackArrowHot(const CPointL& point);
  bool IsArrowHot() const { return fArrowHot; }
  bool IsArrowPressed() const { return fArrowPressed; }

  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override { TrackArrowHot(point); }
  void MouseOver(const CInputState& state) override;
  void MouseHover(const CInputState& state) override { TrackArrowHot(state.position); }
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  void Dispose() override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 protected:
  bool HasSteppedPart() const override { return fField != nullptr; }

 private:
  void RedrawArrow();
  void ClosePopup();

  std::unique_ptr<CSliderPopup> fPopup;
  const CFont* fFont = nullptr;
  std::int32_t fPositions = 101;
  std::int32_t fTicks = 0;
  CNumber fTickValue;
  bool fArrowHot = false;
  bool fArrowPressed = false;
};

template <>
class CPaneBuilder<CEditPopupSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CEditPopupSlider") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CEditPopupSlider(super, context.GetItem());
  }
};

}  // namespace Tarvo
