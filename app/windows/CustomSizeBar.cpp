/*
 * Makes a size bar available to the layouts whose drag does not follow the mouse but switches
 * between snapped and restored. The builder creates the bar, the bar supplies its own tracker, and
 * the tracker compares the mouse with the point of the press.
 */
#include "app/windows/CustomSizeBar.h"

#include "framework/windows/CInputEvents.h"

namespace kst {
namespace {

// The layouts name the snap sides by the vertical bar's constants.
class CustomSizeBarBuilder : public Tarvo::CPaneBuilder<Tarvo::CSizeBar> {
 public:
  CustomSizeBarBuilder() : Tarvo::CPaneBuilder<Tarvo::CSizeBar>("CustomSizeBar") {}
  void DefineConstants(Tarvo::CLayoutContext& context) override {
    Tarvo::CPaneBuilder<Tarvo::CSizeBar>::DefineConstants(context);
    context.DefineConstant("kVerticalSizeBar_SnapNone", Tarvo::kSizeBar_SnapNone);
    context.DefineConstant("kVerticalSizeBar_SnapLeft", Tarvo::kSizeBar_SnapLeft);
    context.DefineConstant("kVerticalSizeBar_SnapRight", Tarvo::kSizeBar_SnapRight);
  }
  Tarvo::CPane* Create(Tarvo::CView* super, Tarvo::CLayoutContext& context) override {
    return new CustomSizeBar(super, context.GetItem());
  }
};

CustomSizeBarBuilder gCustomSizeBarBuilder;

}  // namespace

Tarvo::CSizeBarTracker* CustomSizeBar::MakeTracker() {
  return new CustomSizeBarTracker(this, FindLeftPane(), FindRightPane(), MovesHorizontally());
}

CustomSizeBarTracker::CustomSizeBarTracker(Tarvo::CSizeBar* bar, Tarvo::CView* leftPane, Tarvo::CView* rightPane,
                                           bool movesHorizontally)
    : Tarvo::CSizeBarTracker(bar, leftPane, rightPane, movesHorizontally), fSnapBar(bar), fAlongX(movesHorizontally) {}

bool CustomSizeBarTracker::OnContinue(bool, bool) {
  const Tarvo::CPointL& now = GetCurrentState().position;
  const Tarvo::CPointL& start = GetStart().position;
  // Only travel along the bar's own axis counts. From a press at x = 300, reaching 302 gives 2 and
  // snaps a free bar, while 299 gives -1 and does nothing. The switch goes through the bar's
  // double-click handling, and the IsSnapped checks keep it from being repeated as the drag goes
  // on the same way.
  const std::int32_t d = fAlongX ? now.x - start.x : now.y - start.y;
  // The direction alone decides: right or down snaps, left or up restores.
  if ((d >= 2 && !fSnapBar->IsSnapped()) || (d <= -2 && fSnapBar->IsSnapped()))
    fSnapBar->MultiClickPrimary(GetStart(), 2);
  return true;
}

}  // namespace kst
