// Number fields kept in step with a slider. The edit slider shows its
// field at the top right and a themed slider along its bottom edge; the
// edit popup slider is a field with a drop-down arrow that opens a slider
// popup. Each is one slider control to its owner: every change of a part
// arrives under the control's own identifier with the part's change kind,
// and Up and Down step it (Shift: the major increment).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/messaging/CNumber.h"
#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CEditNumber;
class CFont;
class CKelboSlider;
class CSliderPopup;

// What both controls read of a layout.
struct CEditSliderValues {
  CNumber value, minimum, maximum, minorIncrement{1}, majorIncrement{10};
  const CFont* font = nullptr;
  std::int32_t ticks = 0;
  CNumber tickValue;
  std::uint32_t numberFormat = 0;
  std::int32_t decimalDigits = 2;
  std::int32_t maxCharacters = 0;
  std::int32_t textAlign = 0;
  static CEditSliderValues Read(const CLayoutItem& item);
};

class CEditSlider : public CPane, public CSliderControl {
 public:
  // Beyond the shared values: "slider_style", "edit_indent", "edit_gap",
  // the white space, the field size keys, the fill and "slider_default".
  CEditSlider(CView* super, const CLayoutItem& item);
  ~CEditSlider() override;

  static CObjID EditID();
  static CObjID SliderID();
  // The number field's size for the layout's keys.
  static CPointL FieldSize(const CLayoutItem& item, const CFont* font);
  // The track margin m and the cross size of a style at the small size.
  static std::int32_t TrackMargin(std::int32_t style);
  static std::int32_t CrossSize(std::int32_t style);

  CEditNumber* GetField() const { return fField; }
  CKelboSlider* GetSlider() const { return fSlider; }
  const CNumber& GetMinorIncrement() const { return fMinorIncrement; }
  const CNumber& GetMajorIncrement() const { return fMajorIncrement; }
  virtual void SetMinorIncrement(const CNumber& increment);
  virtual void SetMajorIncrement(const CNumber& increment);
  virtual void SetDefaultValue(const CNumber& value);
  virtual void ClearDefaultValue();
  virtual bool IsBlank() const;
  virtual void SetBlank(bool blank);

  // The slider control.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  CNumber GetValue() const override { return fValue; }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  void Initialize() override;
  // The areas beside the field for labels: 0 left down to the slider, 1
  // left beside the field, 2 and 3 the same on the right.
  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override;
  bool TakeTarget(bool force) override;
  bool AcceptsLabelTracking() const override;
  void TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 private:
  CEditNumber* fField = nullptr;
  CKelboSlider* fSlider = nullptr;
  CNumber fMinorIncrement;
  CNumber fMajorIncrement;
  std::int32_t fTrackMargin = 0;
  std::int32_t fFieldLeft = 0, fFieldRight = 0, fFieldBottom = 0;
  std::int32_t fSliderTop = 0;
  bool fKeepTarget = false;
};

class CEditPopupSlider : public CPane, public CSliderControl {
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

  CEditNumber* GetField() const { return fField; }
  CSliderPopup* GetPopup() const { return fPopup.get(); }
  virtual bool IsBlank() const;
  virtual void SetBlank(bool blank);
  virtual void StepUp(bool large);
  virtual void StepDown(bool large);
  virtual CRectL GetFieldRect() const;
  virtual CRectL GetEditRect() const;
  virtual CRectL GetArrowRect() const;
  virtual void TrackArrowHot(const CPointL& point);
  bool IsArrowHot() const { return fArrowHot; }
  bool IsArrowPressed() const { return fArrowPressed; }

  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  CNumber GetValue() const override { return fValue; }
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;

  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override { TrackArrowHot(point); }
  void MouseOver(const CInputState& state) override;
  void MouseHover(const CInputState& state) override { TrackArrowHot(state.position); }
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  bool TakeTarget(bool force) override;
  bool AcceptsLabelTracking() const override;
  void TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) override;
  void Dispose() override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 private:
  void RedrawArrow();
  void ClosePopup();

  CEditNumber* fField = nullptr;
  std::unique_ptr<CSliderPopup> fPopup;
  const CFont* fFont = nullptr;
  std::int32_t fPositions = 101;
  CNumber fMinorIncrement;
  CNumber fMajorIncrement;
  std::int32_t fTicks = 0;
  CNumber fTickValue;
  bool fArrowHot = false;
  bool fArrowPressed = false;
  bool fKeepTarget = false;
};

template <>
class CPaneBuilder<CEditSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CEditSlider") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CEditSlider(super, context.GetItem()); }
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
