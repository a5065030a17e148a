// A strip for the bottom edge of a document view: the zoom panel on the
// left and a progress bar on the right inside a one-pixel frame. In the gap
// beside a horizontal scroll bar it is 16 pixels high (its frame line one
// pixel left of its bounds), elsewhere 18. It only lays out and frames its
// two parts; they do their own work.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CSystemProgress;
class CZoomPanel;

// The progress part's width for panes sized from now on (120 at start).
std::int32_t GetZoomProgressWidth();
void SetZoomProgressWidth(std::int32_t width);

class CZoomProgressCombo : public CPane {
 public:
  // "view_id", "view_bounds_height", "view_bounds_width", "view_binding",
  // "view_options" (always a target), the frame and "in_scroll_gap".
  CZoomProgressCombo(CView* super, const CLayoutItem& item);
  CZoomProgressCombo(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                     bool inScrollGap);
  ~CZoomProgressCombo() override;

  static CObjID ZoomID();
  static CObjID ProgressID();
  // The zoom part's width: the zoom panel's, one more outside the gap.
  static std::int32_t ZoomPartWidth(bool inScrollGap);
  // (zoom part + progress width, 16 in the gap or 18).
  static CPointL DefaultSize(bool inScrollGap);

  // The bounds, one pixel further left in the gap.
  virtual CRectL GetFrameRect() const;
  CZoomPanel* GetZoomPanel() const;
  CSystemProgress* GetProgress() const;
  bool IsInScrollGap() const { return fInScrollGap; }

  CPointL GetMinSize() const override { return fSize; }
  CPointL GetDefaultSize() const override { return fSize; }
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawContents(const CViewRegion& region) override;

 private:
  void MakeParts();

  bool fInScrollGap = false;
  CPointL fSize{0, 0};  // taken when the pane was made
};

// "kZoomCombo_DefaultWidth" is the in-gap width; unset sizes come from
// "in_scroll_gap".
template <>
class CPaneBuilder<CZoomProgressCombo> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CZoomProgressCombo") : CPaneClassBuilder(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
