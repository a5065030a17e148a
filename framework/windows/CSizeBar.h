// A splitter: a thin bar between two panes (left and right, or upper and
// lower) that the user drags to move the boundary between them. It finds
// the panes by identifier every time it needs them, keeps each at or near a
// minimum size (hard or soft limits), can collapse one of them and bring it
// back (snapping, by double-click, optionally animated), and draws itself
// as a raised bar with a grip.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CSizeBarTracker;

enum : std::int32_t {
  kSizeBar_LimitNone = 0,
  kSizeBar_LimitHard = 1,
  kSizeBar_LimitSoft = 2,
  kSizeBar_SnapNone = 0,
  kSizeBar_SnapLeft = 1,
  kSizeBar_SnapRight = 2,
  kSizeBar_Vertical = 0,
  kSizeBar_Horizontal = 1,
};

class CSizeBar : public CPane {
 public:
  static constexpr std::uint32_t kVerticalBarCursor = 25021;
  static constexpr std::uint32_t kHorizontalBarCursor = 25022;
  // Within this distance of its minimum a soft-limited pane sticks to it,
  // and within this size of nothing it closes.
  static constexpr std::int32_t kSoftLimitReach = 10;

  CSizeBar(CView* super, const CLayoutItem& item);
  CSizeBar(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
           CObjID id, CObjID leftID, CObjID rightID, std::int32_t orientation, std::int32_t snapDirection,
           std::int32_t limitKind, std::int32_t leftMin, std::int32_t rightMin, bool animated);
  CSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, CObjID leftID,
           CObjID rightID, std::int32_t orientation, std::int32_t snapDirection, std::int32_t limitKind,
           std::int32_t leftMin, std::int32_t rightMin, bool animated);
  ~CSizeBar() override;

  virtual bool IsSnapped() const { return fSnapDirection != kSizeBar_SnapNone && fSnapped; }
  virtual void ToggleSnap();
  virtual bool IsAnimated() const { return fAnimated; }
  virtual void SetAnimated(bool on) { fAnimated = on; }
  virtual std::int32_t GetPosition() const;
  virtual void SetPosition(std::int32_t position);
  virtual void SetPaneFrame(CView* pane, const CRectL& rect);
  // A new tracker for one drag; the caller owns it.
  virtual CSizeBarTracker* MakeTracker();

  bool MovesHorizontally() const { return fOrientation == kSizeBar_Vertical; }
  std::int32_t GetOrientation() const { return fOrientation; }
  std::int32_t GetSnapDirection() const { return fSnapDirection; }
  std::int32_t GetLimitKind() const { return fLimitKind; }
  std::int32_t GetLeftMin() const { return fLeftMin; }
  std::int32_t GetRightMin() const { return fRightMin; }
  std::int32_t GetSavedSize() const { return fSavedSize; }
  CView* FindLeftPane() const;
  CView* FindRightPane() const;

  // View overrides.
  void DrawBackground(const CViewRegion& region) override;
  void AdjustCursor(const CInputState& state) override;
  void PressPrimary(const CInputSample& sample) override;
  bool MultiClickPrimary(const CInputSample& sample, std::uint32_t count) override;
  CPointL GetMinSize() const override { return MovesHorizontally() ? CPointL{7, 11} : CPointL{11, 7}; }
  CPointL GetDefaultSize() const override { return GetMinSize(); }

 private:
  CView* FindPane(CObjID id) const;
  // The snap side's size: the left pane's from its near edge to the bar,
  // or the right pane's from the bar to its far edge.
  std::int32_t SnapSideSize(const CRectL& bar, const CRectL& left, const CRectL& right) const;
  // The bar at `from` moved by `d` along its axis, the panes following.
  void PlaceAt(const CRectL& barFrom, const CRectL& leftFrom, const CRectL& rightFrom, std::int32_t d, CView* left,
               CView* right);

  std::int32_t fOrientation = kSizeBar_Vertical;
  std::int32_t fSnapDirection = kSizeBar_SnapNone;
  std::int32_t fLimitKind = kSizeBar_LimitNone;
  CObjID fLeftID;
  CObjID fRightID;
  std::int32_t fLeftMin = 0;
  std::int32_t fRightMin = 0;
  bool fSnapped = false;
  std::int32_t fSavedSize = 0;
  bool fAnimated = false;
};

class CSizeBarTracker : public CTracker {
 public:
  CSizeBarTracker(CSizeBar* bar, CView* leftPane, CView* rightPane, bool movesHorizontally);

  virtual void LimitDelta(std::int32_t& delta);
  virtual void SetLeftFrame(const CRectL& rect);
  virtual void SetRightFrame(const CRectL& rect);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;

  std::int32_t GetLastDelta() const { return fLastDelta; }

 private:
  std::int32_t SizeOf(const CRectL& r) const;
  // `r` with its far (or near) edge moved by d along the axis.
  CRectL MoveFar(CRectL r, std::int32_t d) const;
  CRectL MoveNear(CRectL r, std::int32_t d) const;
  CRectL MoveBoth(CRectL r, std::int32_t d) const;
  void Place(std::int32_t d);
  // A pane left open below its minimum closes or opens to it.
  void SettleBelowMinimum();

  CSizeBar* fBar;
  CView* fLeftPane;
  CView* fRightPane;
  std::int32_t fLeftStart[3] = {0, 0, 0};
  std::int32_t fLeftMinimum = 0;
  std::int32_t fLeftMaximum = 2147483647;
  std::int32_t fRightStart[3] = {0, 0, 0};
  std::int32_t fRightMinimum = 0;
  std::int32_t fRightMaximum = 2147483647;
  CRectL fBarFrame{0, 0, 0, 0};
  CRectL fLeftFrame{0, 0, 0, 0};
  CRectL fRightFrame{0, 0, 0, 0};
  std::int32_t fLastDelta = 0;
  bool fMovesHorizontally;
};

template <>
class CPaneBuilder<CSizeBar> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CSizeBar") : CPaneClassBuilder(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CSizeBar(super, context.GetItem()); }
};

CPaneBuilder<CSizeBar>& GetSizeBarBuilder();

}  // namespace Tarvo
