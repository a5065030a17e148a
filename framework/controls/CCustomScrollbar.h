// The scroll bar the framework draws in its own looks (styles 1 to 3): the
// plain bar's model, with the look's thickness, arrow length and shortest
// thumb, flat fills (style 1) or theme pictures (styles 2 and 3), and whole
// values from thumb drags. A press on an
// arrow or beside the thumb steps at once and then repeats while held,
// first after a third of a second, then at halving intervals, as long as
// the pointer stays on the part; the owner hears change kinds 6, 7, 2 and
// 8 as from the native bar.
#pragma once

#include <cstdint>

#include "framework/controls/CScrollBar.h"

namespace Tarvo {

class CDrawTools;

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
  // The part under the pointer is drawn highlighted, the held one pressed.
  Part GetHotPart() const { return fHotPart; }
  Part GetPressedPart() const { return fPressedPart; }
  void MouseEnter(const CPointL& point) override;
  void MouseOver(const CInputState& state) override;
  void MouseLeave() override;

  // Geometry of the look: arrows of the style's length at both ends, the
  // thumb never shorter than the style's shortest (even over a shorter
  // track); a bar that cannot scroll is a bare track.
  CRectL GetPartRect(Part part) const override;
  // The thumb's distance from the track's start when showing `value`, and
  // the value whose thumb lies `offset` pixels along (whole when rounding).
  std::int32_t GetThumbOffset(const CNumber& value) const;
  CNumber ValueFromOffset(std::int32_t offset) const;

  // Presses track every part: arrows and troughs step and repeat, the
  // thumb follows the pointer.
  void PressPrimary(const CInputSample& sample) override;
  bool TrackBegin(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  bool TrackIdle(CViewTracker* tracker, const CTimeStamp& time) override;
  void TrackFinish(CViewTracker* tracker, bool aborted) override;

 protected:
  std::int32_t ArrowLength() const override { return GetArrowLengthForStyle(fStyle); }
  std::int32_t ShortestThumb() const override { return GetShortestThumbForStyle(fStyle); }
  bool RoundsThumbValues() const override { return fRoundValues; }

 private:
  // The whole track between the arrows, as a part that shows highlighted.
  static constexpr Part kPart_Track = static_cast<Part>(6);
  static constexpr std::uint32_t kNoFill = 0xFFFFFFFF;
  struct Parts {
    CRectL track, thumb, first, second;
  };
  Parts ComputeParts(const CNumber& value) const;
  void SetTrackedValue(const CNumber& value);
  void DrawFlat(CSystemPort& port) const;
  // The two looks painted with theme pictures.
  void DrawThemed(CSystemPort& port, CDrawTools& tools) const;
  void SetHotPart(Part part);
  void SetPressedPart(Part part);
  void Tell(CViewTracker* tracker, std::uint32_t kind, const CNumber& value, const CNumber& previous);

  std::int32_t fStyle = 0;
  bool fRoundValues = true;
  Part fHotPart = kPart_None;
  Part fPressedPart = kPart_None;
  // The interaction under way.
  Part fPart = kPart_None;
  Part fActivePart = kPart_None;  // the part that repeats; none while the pointer is off it
  CNumber fStartValue;
  std::int32_t fGrabOffset = 0;
  CNumber fStep;
  double fLastRepeatTime = 0;
  double fRepeatDelay = 0;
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

}  // namespace Tarvo
