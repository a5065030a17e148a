// A horizontal bar filled in proportion to a value from 0 to 1, or moving
// diagonal stripes while the value is negative (progress of unknown
// length). The stripes step by a pixel at most every 0.05 s, and only while
// the owner keeps setting negative values. With auto-hide the bar shows
// nothing but what lies behind it while the value is 1 or more.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CTimeStamp.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CProgressBar : public CPane {
 public:
  CProgressBar(CView* super, const CLayoutItem& item);
  CProgressBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               bool autoHide);

  // Values above 1 are kept as 1; any negative value, and not-a-number,
  // is the indeterminate state.
  virtual void SetValue(double value, bool now);
  virtual void RedrawValue(double oldValue, double newValue, bool now);
  virtual void GetBarRegion(CRegion& region) const;
  // Draws the bar into `region` (local, inside the bar region).
  virtual void DrawBar(const CViewRegion& region);
  virtual void DrawBehind(const CViewRegion& region) { DrawUnder(region); }

  // done / total, complete when total is 0.
  void SetFraction(double done, double total, bool now);
  void Reset(bool now) { SetValue(0.0, now); }
  void Complete(bool now) { SetValue(1.0, now); }

  double GetValue() const { return fValue; }
  bool IsIndeterminate() const { return fValue < 0.0; }
  bool IsAutoHide() const { return fAutoHide; }
  std::uint32_t GetPhase() const { return fPhase; }
  // The 8 x 8 stripe pattern of a phase: row k is 0x87 rotated right by
  // (k + phase) mod 8 bits.
  static std::uint8_t StripeRow(std::int32_t row, std::uint32_t phase);

  void DrawContents(const CViewRegion& region) override;

 private:
  double fValue = 0.0;
  bool fAutoHide = false;
  std::uint32_t fPhase = 0;
  CTimeStamp fLastStep;
};

template <>
class CPaneBuilder<CProgressBar> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CProgressBar") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
