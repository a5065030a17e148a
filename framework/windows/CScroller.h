// A frame pane that puts scroll bars (and a size box in the corner) around
// one scroll pane, keeps them in step with the pane's scroll position and
// range, scrolls the pane when a bar moves or a paging key is pressed, and
// can hide a bar that has nothing to scroll, giving its room to the pane.
#pragma once

#include <cstdint>

#include "framework/windows/CFramePane.h"

namespace Tarvo {

class CScrollbarControl;
class CScrollPane;
class CSizeBox;

enum : std::uint32_t {
  kScroller_NoControls = 0,
  kScroller_XBar = 1,
  kScroller_YBar = 2,
  kScroller_SizeBox = 4,
  kScroller_AllControls = 7,
  kScroller_WellFrame = 8,
  kScroller_AutoHideScrollBars = 16,
};

enum : std::int32_t {
  kScrollbarStyle_Default = 0,
  kScrollbarStyle_Outline = 1,
  kScrollbarStyle_Tolvek = 2,
  kScrollbarStyle_TolvekMini = 3,
};

// Thickness, minimum length and overlap of the bars of a style.
struct CScrollbarMetrics {
  std::int32_t thickness = 16;
  std::int32_t minimumLength = 64;
  std::int32_t overlap = 0;
};
CScrollbarMetrics GetScrollbarMetrics(std::int32_t style);

// Makes the drawn scroll bars of the custom styles. The widgets library,
// which sits above this one, installs one; without it every style gets the
// plain scroll bar.
class CCustomScrollbarMaker {
 public:
  virtual ~CCustomScrollbarMaker() = default;
  virtual CPane* MakeScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                               CObjID id, std::int32_t style, std::int32_t orientation) = 0;
  static CCustomScrollbarMaker* GetInstalled();
  static void Install(CCustomScrollbarMaker* maker);
};

class CScroller : public CFramePane {
 public:
  enum : std::uint32_t {
    kBar_XHidden = 1,
    kBar_YHidden = 2,
    kBar_XHiding = 4,
    kBar_YHiding = 8,
  };

  CScroller(CView* super, const CLayoutItem& item);
  CScroller(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
            const CRectL& gaps, std::uint32_t attributes, std::int32_t frameKind, std::int32_t barStyle);
  ~CScroller() override;

  static CObjID HorizontalBarID();
  static CObjID VerticalBarID();
  static CObjID SizeBoxID();

  virtual void SetScrollPane(CObjID id);
  virtual CScrollPane* GetScrollPane() const;
  virtual CScrollbarControl* GetHorizontalBar() const;
  virtual CScrollbarControl* GetVerticalBar() const;
  virtual CSizeBox* GetSizeBox() const;
  virtual void UpdateScrollBars();
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void ScrollHome();
  virtual void ScrollEnd();

  std::uint32_t GetAttributes() const { return fAttributes; }
  std::uint32_t GetBarState() const { return fBarState; }
  std::int32_t GetBarStyle() const { return fBarStyle; }
  const CRectL& GetGaps() const { return fGaps; }
  const CRectL& GetPaneInsets() const { return fPaneInsets; }
  CObjID GetScrollPaneID() const { return fScrollPaneID; }

  // View overrides.
  void ResizeFrameBy(const CRectL& delta) override;
  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  bool Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) override;
  bool Input2(const CInputState& state, std::int32_t value) override;

  // Messenger overrides.
  bool HandleValue(const CValueMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;
  bool HandleOther(const CMessage& message) override;

 protected:
  // Makes one bar: the plain scroll bar for style 0, else the installed
  // custom maker's (the plain one when none is installed).
  virtual CPane* MakeBar(const CRectL& frame, std::uint32_t binding, CObjID id, std::int32_t orientation);

 private:
  void CreateBars();
  void ScrollByStep(bool page, std::int32_t sign);
  void ScrollSideways(std::int32_t sign);
  CPane* FindDirect(CObjID id) const;
  void SyncBar(CScrollbarControl* bar, bool horizontal, CScrollPane* pane, const CPointL& line, const CPointL& page);

  std::uint32_t fAttributes = kScroller_AllControls;
  std::uint32_t fBarState = 0;
  std::int32_t fBarStyle = kScrollbarStyle_Default;
  CRectL fGaps{0, 0, 0, 0};
  CRectL fPaneInsets{0, 0, 0, 0};
  CObjID fScrollPaneID;
};

class CScrollerBuilder : public CFramePaneBuilder {
 public:
  explicit CScrollerBuilder(const char* name = "CScroller") : CFramePaneBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

template <>
class CPaneBuilder<CScroller> : public CScrollerBuilder {
 public:
  using CScrollerBuilder::CScrollerBuilder;
};

CPaneBuilder<CScroller>& GetScrollerBuilder();

}  // namespace Tarvo
