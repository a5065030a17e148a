// The scroll bar the framework draws in its own looks (styles 1 to 3): the
// plain bar's model and input, with the look's thickness, arrow length and
// shortest thumb, flat fills, and whole values from thumb drags.
#pragma once

#include <cstdint>

#include "framework/controls/CScrollBar.h"

namespace Tarvo {

class CCustomScrollbar : public CScrollBar {
 public:
  CCustomScrollbar(CView* super, const CLayoutItem& item);
  CCustomScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                   std::int32_t style, std::int32_t orientation, const CNumber& value, const CNumber& minimum,
                   const CNumber& maximum, const CNumber& page, bool roundValues);
  ~CCustomScrollbar() override;

  static std::int32_t GetThicknessForStyle(std::int32_t style);
  static std::int32_t GetMinimumLengthForStyle(std::int32_t style);
  static std::int32_t GetOutsetForStyle(std::int32_t style);
  static std::int32_t GetArrowLengthForStyle(std::int32_t style);
  static std::int32_t GetShortestThumbForStyle(std::int32_t style);

  std::int32_t GetStyle() const { return fStyle; }
  bool IsHorizontal() const { return !IsVertical(); }
  bool CanScroll() const { return HasRange(); }

  CPointL GetMinSize() const override;
  void DrawContents(const CViewRegion& region) override;

 protected:
  std::int32_t ArrowLength() const override { return GetArrowLengthForStyle(fStyle); }
  std::int32_t ShortestThumb() const override { return GetShortestThumbForStyle(fStyle); }
  bool RoundsThumbValues() const override { return fRoundValues; }

 private:
  std::int32_t fStyle = 0;
  bool fRoundValues = true;
};

template <>
class CPaneBuilder<CCustomScrollbar> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CCustomScrollbar") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CCustomScrollbar(super, context.GetItem());
  }
};

// Installs the widgets' makers into the window library below it: custom
// scroll bars for scrollers and the live resizer for size boxes, and
// registers the widgets' builders. Safe to call more than once.
void InstallWidgets();

}  // namespace Tarvo
