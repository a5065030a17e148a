// A switch pane with a row of overlapping folder tabs along its top edge,
// one per tabbed pane; the selected tab is drawn in front, joined to its
// page below. A click on a tab selects its page at mouse-down and reports
// the change up the messenger chain; a small flyout button at the row's
// right end opens the current page's option menu. The icon-bar style
// draws square icon tabs instead.
#pragma once

#include <cstdint>

#include "framework/draw/CFont.h"
#include "framework/widgets/CSwitchPane.h"

namespace Tarvo {

class CMenu;
class CTabbedPane;

enum : std::int32_t { kTabStyle_Default = 0, kTabStyle_IconBar = 1 };

// The geometry of the tab row, fixed by the style and the bold font.
struct CTabMetrics {
  std::int32_t rowHeight = 16;
  std::int32_t leftInset = 0;
  std::int32_t rightInset = 2;
  std::int32_t topInset = 1;
  std::int32_t squeezeStep = 8;
  std::int32_t extraTitleWidth = 37;
  std::int32_t minimumTabWidth = 43;
  std::int32_t overlap = 24;

  static CTabMetrics For(std::int32_t style, const CFont* boldFont);
};

class CTabbedFrame : public CSwitchPane {
 public:
  enum : std::uint32_t { kFlyout_Pressed = 2, kFlyout_Hot = 4 };

  // "tab_style", "label_font", "bold_label_font" and the switch pane's
  // "case_id".
  CTabbedFrame(CView* super, const CLayoutItem& item);
  CTabbedFrame(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               CObjID caseID, std::int32_t style);

  virtual std::int32_t CountTabs() const { return CountCases(); }
  virtual std::int32_t CountVisibleTabs() const;
  virtual CTabbedPane* GetTab(std::int32_t index) const;
  virtual CTabbedPane* GetCurrentTab() const;
  virtual std::int32_t GetCurrentTabIndex() const { return GetCurrentIndex(); }
  virtual void GetTabArea(CRectL& rect) const;
  virtual void GetFlyoutRect(CRectL& rect) const;
  // Each announces a change of page with a value message of kind 2.
  virtual void SelectCase(CObjID id);
  virtual void SelectTab(std::int32_t index) { SelectCase(GetCaseIDAt(index)); }
  virtual void SelectTabPane(CTabbedPane* pane);
  virtual void SetTabShownByID(CObjID id, bool shown);
  virtual void SetTabShownAt(std::int32_t index, bool shown);
  virtual void SetTabShown(CTabbedPane* pane, bool shown);
  virtual void InvalidateLayout() { fLaidOutArea = CRectL{0, 0, 0, 0}; }
  virtual void LayoutTabs();
  virtual void DrawTab(CTabbedPane* pane, const CRegion& region, bool front, bool withFlyout);
  virtual void DrawTabRow(const CRegion& region);
  virtual void DrawBody(const CRegion& region);
  virtual CTabbedPane* TabAtPoint(const CPointL& point);
  virtual void SetHotTab(std::int32_t index, bool drawNow);
  virtual void TrackHotTab(const CPointL& point);
  virtual std::uint32_t GetFlyoutState() const { return fFlyoutState; }
  virtual void SetFlyoutState(std::uint32_t state, bool drawNow);
  virtual void TrackFlyoutHot(const CPointL& point);
  virtual void TrackTabPress(const CInputSample& sample, CTabbedPane* pane);
  virtual void PopUpOptionMenu(const CInputSample& sample, CMenu* menu);
  virtual void ClickTabRow(const CInputSample& sample);

  std::int32_t GetTabStyle() const { return fStyle; }
  const CTabMetrics& GetMetrics() const { return fMetrics; }
  CTabbedPane* GetPressedTab() const { return fPressedTab; }
  std::int32_t GetHotTab() const { return fHotTab; }

  // View overrides.
  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseMoved(const CInputState& state) override;
  void MouseLeave() override;
  void UpdateTip(const CInputState& state) override;
  void MouseDown(const CInputSample& sample) override;
  void PressPrimary(const CInputSample& sample) override;

 private:
  void Construct();
  // The tab row: the tab area's top row-height pixels.
  CRectL TabRow() const;
  CRectL Body() const;
  void DrawIconTab(CTabbedPane* pane, bool front);
  void RedrawRect(const CRectL& rect, bool now);
  // The order in which tabs are drawn, back to front.
  void DrawOrder(std::int32_t current, std::int32_t n, CTabbedPane* (&out)[64], std::int32_t& count) const;

  std::int32_t fStyle = kTabStyle_Default;
  CFont fLabelFont;
  CFont fBoldLabelFont;
  CTabMetrics fMetrics;
  CRectL fLaidOutArea{0, 0, 0, 0};
  CTabbedPane* fPressedTab = nullptr;
  std::int32_t fHotTab = 0;
  std::uint32_t fFlyoutState = 0;
};

// Unset sizes and margins from the frame's insets: 2 on every side, the
// tab row added at the top.
template <>
class CPaneBuilder<CTabbedFrame> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CTabbedFrame") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CTabbedFrame(super, context.GetItem()); }
};

}  // namespace Tarvo
