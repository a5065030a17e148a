// A number field kept in step with a themed slider: the field at the top
// right, its right edge on the end of the slider's track, the slider along
// the bottom edge, and room beside the field for labels. A label inside
// focuses and scrubs the edit slider unless the layout names other targets;
// Up and Down step the slider.
#pragma once

#include <cstdint>

#include "framework/widgets/CEditSliderBase.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CKelboSlider;

class CEditSlider : public CEditSliderBase {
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

  CKelboSlider* GetSlider() const { return fSlider; }
  virtual void SetMinorIncrement(const CNumber& increment);
  virtual void SetMajorIncrement(const CNumber& increment);
  virtual void SetDefaultValue(const CNumber& value);
  virtual void ClearDefaultValue();

  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override;
  void Initialize() override;
  // The areas beside the field for labels: 0 left down to the slider, 1
  // left beside the field, 2 and 3 the same on the right.
  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 protected:
  bool HasSteppedPart() const override { return fSlider != nullptr; }

 private:
  CKelboSlider* fSlider = nullptr;
  std::int32_t fTrackMargin = 0;
  std::int32_t fFieldLeft = 0, fFieldRight = 0, fFieldBottom = 0;
  std::int32_t fSliderTop = 0;
};

template <>
class CPaneBuilder<CEditSlider> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CEditSlider") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CEditSlider(super, context.GetItem()); }
};

}  // namespace Tarvo
