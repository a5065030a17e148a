// A pane whose contents are larger than what it shows and that scrolls
// them. The scroll state is the view's own; this adds the link to the
// scroller around it, line and page steps, the wheel, the scroll message
// sent after every notifying scroll, home and end positions and a white
// background.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CScroller;

class CScrollPane : public CPane {
 public:
  CScrollPane(CView* super, const CLayoutItem& item);
  CScrollPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
              std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id);
  CScrollPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, std::int32_t boundsWidth,
              std::int32_t boundsHeight, CObjID id);
  ~CScrollPane() override;

  virtual CScroller* GetScroller(bool searchUp) const;
  virtual void AttachScroller();
  virtual void GetScrollSteps(CPointL& line, CPointL& page) const;
  virtual void AdjustWheelScroll(CPointL&, std::int32_t&, std::int32_t, const CKeyModifiers&) {}
  virtual void GetHomePosition(CPointL& point) const { point = CPointL{0, 0}; }
  virtual void GetEndPosition(CPointL& point) const { point = GetScrollRange(); }

  // View overrides.
  void SetBoundsAnchored(const CRectL& rect, const CPointL& anchor, double fx, double fy, RoundingFunction round,
                         bool refresh) override;
  void ScrollPositionChanged(const CPointL& delta, const CPointL& position, const CPointL& range,
                             const CPointL& frameSize) override;
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawBackground(const CViewRegion& region) override;
  void DrawBoundsBackground(const CViewRegion& region) override;
  void DrawOutsideBackground(const CViewRegion& region) override;
  bool Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) override;
  bool Input2(const CInputState& state, std::int32_t value) override;

 protected:
  void FillWithBackground(const CViewRegion& region);
};

template <>
class CPaneBuilder<CScrollPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CScrollPane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CScrollPane(super, context.GetItem()); }
};

CPaneBuilder<CScrollPane>& GetScrollPaneBuilder();

}  // namespace Tarvo
