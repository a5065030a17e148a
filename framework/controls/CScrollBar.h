// The plain scroll bar: a pane with two arrow ends, a track and a thumb
// whose length shows the visible share, driven by the scroll-bar model
// (value, range, page, line and page steps). Once the pane is in a window
// a native "SCROLLBAR" lies over it, its 16-bit positions standing for the
// real-valued range; before that the framework draws it. Scroll requests
// reach the owner as number messages with the bar's identifier: change
// kind 6 when an interaction begins, 7 for each change during it, 2 once
// at its end when it changed the value, and 8 when it ends.
#pragma once

#include <cstdint>

#include "framework/core/process/CSliderControl.h"
#include "framework/controls/CSystemControl.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

enum : std::int32_t {
  kControlOrient_Horizontal = 1,
  kControlOrient_Vertical = 2,
};

// Scroll requests, numbered as the system's scroll codes.
enum : std::int32_t {
  kScrollCode_LineUp = 0,
  kScrollCode_LineDown = 1,
  kScrollCode_PageUp = 2,
  kScrollCode_PageDown = 3,
  kScrollCode_ThumbPosition = 4,
  kScrollCode_ThumbTrack = 5,
  kScrollCode_Top = 6,
  kScrollCode_Bottom = 7,
  kScrollCode_EndScroll = 8,
};

class CScrollBar : public CSystemControlPane, public CScrollbarControl {
 public:
  enum Part : std::int32_t {
    kPart_None = 0,
    kPart_LineUp,
    kPart_PageUp,
    kPart_Thumb,
    kPart_PageDown,
    kPart_LineDown,
  };

  CScrollBar(CView* super, const CLayoutItem& item);
  CScrollBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
             std::int32_t orientation, const CNumber& value, const CNumber& minimum, const CNumber& maximum,
             const CNumber& page, bool native = true);
  ~CScrollBar() override;

  // One request: a line or page either way, the thumb to a position of
  // the native range (0..GetNativeRange()), or the ends; SB_ENDSCROLL and
  // unknown codes end an interaction without a message.
  virtual bool HandleScroll(std::int32_t code, std::int32_t position);
  // A WM_HSCROLL or WM_VSCROLL from a native bar: handled when the handle
  // is a framework scroll bar's.
  static bool ForwardScroll(HWND handle, std::int32_t code, std::int32_t position);

  bool IsVertical() const { return fVertical; }
  // The range the bar's positions run over: the value range rounded up,
  // at most 32767.
  std::int32_t GetNativeRange() const;
  CNumber ValueOfPosition(std::int32_t position) const;
  std::int32_t PositionOfValue(const CNumber& value) const;
  // The page in native positions, and the native maximum (the range plus
  // the page less one, so that the thumb's far end reaches the range).
  std::int32_t GetNativePage() const;
  std::int32_t GetNativeMaximum() const;

  // Geometry of the parts, in local coordinates.
  virtual CRectL GetPartRect(Part part) const;
  virtual Part HitPart(const CPointL& point) const;

  // Model.
  void SetID(CObjID id) override { CPane::SetID(id); }
  CObjID GetID() const override { return CPane::GetID(); }
  // Bars over an empty range stay disabled whatever the pane's state.
  void SyncNativeState() override;
  void SetAllWithPage(const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                      const CNumber& page) override;

  // View overrides.
  CPointL GetMinSize() const override { return fVertical ? CPointL{16, 64} : CPointL{64, 16}; }
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void DrawContents(const CViewRegion& region) override;
  void PressPrimary(const CInputSample& sample) override;
  // The wheel over a bar belongs to what the bar scrolls.
  bool Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) override;

  // The thumb drag: the tracker's hooks, and the value for `offset` pixels
  // along the bar from where the drag began.
  bool TrackBegin(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  void DragThumb(std::int32_t offset);

 protected:
  CScrollBar(CView* super, const CLayoutItem& item, bool native);
  void NativeCreated() override;
  // The native bar takes the model's range, page and position.
  void PushNativeInfo();
  std::int32_t Length() const;
  std::int32_t Thickness() const;
  bool HasRange() const { return fMaximum > fMinimum; }
  // Sizes that drawn bars of other looks change: the arrow ends' length
  // (the thickness here), the shortest thumb, and whether a dragged thumb
  // gives whole values.
  virtual std::int32_t ArrowLength() const { return Thickness(); }
  virtual std::int32_t ShortestThumb() const { return 8; }
  virtual bool RoundsThumbValues() const { return false; }
  // The arrow ends' length as the bar's length allows it.
  std::int32_t FittedArrowLength() const;

 private:
  bool fVertical = false;
  CNumber fDragStart;
};

template <>
class CPaneBuilder<CScrollBar> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CScrollBar") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CScrollBar(super, context.GetItem()); }
};

CPaneBuilder<CScrollBar>& GetScrollBarBuilder();

// Rounds half away from zero into the 32-bit range; NaN gives 0. Bars and
// scrollers turn their real values into pixels and positions with it.
std::int32_t RoundToInt32(double v);

}  // namespace Tarvo
