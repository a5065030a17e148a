// The zoom control of an image view: a zoom-out and a zoom-in icon button
// over a strip of background art, and a field showing the zoom as a
// percentage with a drop-down arrow. The panel keeps no zoom logic: the
// owner sets the zoom it shows, answers the buttons' commands and supplies
// the menu a click on the field pops up (the owner clears it before the
// menu goes).
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CMenu;

// The default size: 112 x 16 in the gap beside a scroller's horizontal bar,
// 113 x 18 elsewhere; SetZoomPanelWidth changes the base width.
std::int32_t GetZoomPanelWidth(bool inScrollGap);
std::int32_t GetZoomPanelHeight(bool inScrollGap);
void SetZoomPanelWidth(std::int32_t width);

class CZoomPanel : public CPane {
 public:
  // Arrow state bits.
  enum : std::uint32_t { kArrow_Pressed = 2, kArrow_Hot = 4 };

  CZoomPanel(CView* super, const CLayoutItem& item);
  CZoomPanel(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
             bool inScrollGap);

  static CObjID IncButtonID();
  static CObjID DecButtonID();

  // The icon buttons (null when the widgets are not installed).
  virtual CPane* GetIncButton() const;
  virtual CPane* GetDecButton() const;
  virtual CRectL GetPanelRect() const { return GetBounds(); }
  virtual CRectL GetFieldRect() const;
  virtual CRectL GetArrowRect() const;
  virtual CRectL GetButtonsRect() const;
  virtual double GetZoom() const { return fZoom; }
  virtual void SetZoom(double zoom);
  virtual CMenu* GetMenu() const { return fMenu; }
  virtual void SetMenu(CMenu* menu);
  virtual void SetUnderlined(bool on) { fUnderlined = on; }
  virtual bool IsUnderlined() const { return fUnderlined; }
  virtual std::uint32_t GetArrowState() const { return fArrowState; }
  // Takes the pressed and hot bits of `state`.
  virtual void SetArrowState(std::uint32_t state, bool now);
  virtual void UpdateArrowHover(const CPointL& point);

  bool IsInScrollGap() const { return fInScrollGap; }
  // The zoom as shown: "6.3%" for 0.0625.
  CString GetZoomText() const;

  CPointL GetMinSize() const override;
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawContents(const CViewRegion& region) override;
  void PressPrimary(const CInputSample& sample) override;
  void MouseEnter(const CPointL& point) override;
  void MouseOver(const CInputState& state) override;
  void MouseLeave() override;

 private:
  void MakeButtons();
  // Paints `area` (local) as the button strip's ground.
  void PaintStripGround(const CViewRegion& region, const CRectL& area);

  double fZoom = 1.0;
  CString fZoomText;
  CMenu* fMenu = nullptr;
  CStateImage fBackImage;
  std::uint32_t fArrowState = 0;
  bool fInScrollGap = false;
  bool fUnderlined = false;
};

template <>
class CPaneBuilder<CZoomPanel> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CZoomPanel") : CPaneClassBuilder(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
