// The progress bar in the classic system look: a sunken frame with a
// face-coloured inner border, the done part in the selection colour and,
// while the progress is indeterminate, diagonal stripes that move down a
// row each time the bar steps.
#pragma once

#include <cstdint>

#include "framework/controls/CProgressBar.h"

namespace Tarvo {

class CSystemProgress : public CProgressBar {
 public:
  CSystemProgress(CView* super, const CLayoutItem& item);
  CSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                  bool autoHide = false);

  // Row `row` of the stripe pattern in phase `phase` (bit 7 at the left).
  static std::uint8_t StripeRowOf(std::int32_t row, std::uint32_t phase);
  // The done part's width in a bar `width` wide.
  static std::int32_t DoneWidth(std::int32_t width, double value);

  void GetBarRegion(CRegion& region) const override;
  void DrawBar(const CViewRegion& region) override;
  virtual void DrawFrame(const CViewRegion& region);
  void DrawContents(const CViewRegion& region) override;
  CPointL GetMinSize() const override { return CPointL{16, 14}; }
  CPointL GetDefaultSize() const override { return CPointL{100, 14}; }

 private:
  CRectL BarRect() const;
};

// Unset sizes: 100 by 14.
template <>
class CPaneBuilder<CSystemProgress> : public CPaneBuilder<CProgressBar> {
 public:
  explicit CPaneBuilder(const char* name = "CSystemProgress") : CPaneBuilder<CProgressBar>(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CSystemProgress(super, context.GetItem());
  }
};

}  // namespace Tarvo
