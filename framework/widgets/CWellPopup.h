// A well (a sunken field whose content a subclass draws) with a pop-up
// arrow on its right, drawn like a combo box. A press in the well is
// tracked like a button's and sends a command when released inside it; a
// press on the arrow opens the menu as the menu popup does.
#pragma once

#include <cstdint>

#include "framework/widgets/CMenuPopup.h"
#include "framework/windows/CTracker.h"

namespace Tarvo {

class CWellPopup : public CMenuPopup {
 public:
  static constexpr std::int32_t kArrowWidth = 17;

  // "popup_pos_x" (0), "popup_pos_y" (1), "menu_pos_x" (0), "menu_pos_y" (0).
  CWellPopup(CView* super, const CLayoutItem& item);
  CWellPopup(CView* super, const CLayoutItem& item, const CRectL& frame, CObjID id, std::uint32_t binding,
             std::uint32_t options, CMenu* menu);
  CWellPopup(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options, CMenu* menu);

  // The pane size whose well interior is w by h.
  static CPointL SizeForInterior(std::int32_t width, std::int32_t height);

  // The bounds less the arrow; that inset by 2; the arrow with the well's
  // right border.
  virtual CRectL GetWellRect() const;
  virtual CRectL GetWellInterior() const;
  virtual CRectL GetArrowRect() const;
  virtual void MakeArrowRegion(CRegion& region) const;
  virtual void MakeWellRegion(CRegion& region) const;
  virtual bool HitArrow(const CPointL& point) const;
  virtual bool HitWell(const CPointL& point) const;
  // The well's content: white here.
  virtual void DrawWellContent(CSystemPort& port, const CRectL& interior);
  // Draws at once, then sends the command (the view's Click is the mouse's).
  virtual void SendClick(CKeyModifiers modifiers, CTimeStamp time);
  // Flashes the pressed look for 200 ms and clicks; false when the pane
  // cannot be used.
  virtual bool Press();

  void DrawContents(const CViewRegion& region) override;
  void PressPrimary(const CInputSample& sample) override { PressWell(sample); }
  void PressContext(const CInputSample& sample) override { PressWell(sample); }

 private:
  void PressWell(const CInputSample& sample);
};

class CWellPopupTracker : public CTracker {
 public:
  explicit CWellPopupTracker(CWellPopup* well);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;

 private:
  CWellPopup* fWell;
  std::uint32_t fSavedState = 0;
  bool fInside = true;
};

template <>
class CPaneBuilder<CWellPopup> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CWellPopup") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CWellPopup(super, context.GetItem()); }
};

}  // namespace Tarvo
