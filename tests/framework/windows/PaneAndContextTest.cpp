#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/windows/CFrameBorder.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::SolidPane;
using test::TestWindow;
using PaneTest = test::HeadlessTest;
using ContextTest = test::HeadlessTest;

// A shown window with nothing pending.
void OpenQuietly(TestWindow& window) {
  window.BeginExecution();
  test::HeadlessTest::Drain();
  window.ResetCounts();
}

TEST_F(ContextTest, PendingAreasFollowVisibility) {
  TestWindow window(0, 0, 100, 100);
  window.CreateNative();  // hidden
  CRegion pending;
  window.InvalidatePortRegion(CRegion(0, 0, 10, 10));
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());

  window.Open();
  Drain();
  window.InvalidatePortRegion(CRegion(0, 0, 10, 10));
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending == CRegion(0, 0, 10, 10));
  // A region that misses what is pending draws nothing and keeps it.
  window.ResetCounts();
  window.UpdatePortRegionNow(CRegion(50, 50, 60, 60));
  EXPECT_EQ(window.draws, 0);
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending == CRegion(0, 0, 10, 10));
  // Hidden, it drops what was pending.
  window.Hide();
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());
  window.Show();
  Drain();
  // UpdateNow leaves nothing pending, also outside the visible area.
  window.InvalidatePortRegion(CRegion(-50, -50, 500, 500));
  window.UpdateNow();
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());
}

// A pane whose drawing fails.
class FailingPane : public CPane {
 public:
  FailingPane(CView* super, std::uint32_t options) : CPane(super, CRectL{0, 0, 20, 20}, options, 0, CObjID()) {}
  void DrawContents(const CViewRegion&) override {
    portWhileDrawing = GetPort();
    throw std::runtime_error("drawing failed");
  }
  CSystemPort* portWhileDrawing = nullptr;
};

TEST_F(ContextTest, BufferedDrawingThatFailsGivesThePortBack) {
  TestWindow window(0, 0, 50, 50);
  OpenQuietly(window);
  auto* pane = new FailingPane(&window, kView_DrawBuffer);
  EXPECT_THROW(pane->DrawAllNow(true), std::runtime_error);
  EXPECT_NE(pane->portWhileDrawing, nullptr);
  EXPECT_NE(pane->portWhileDrawing, static_cast<CSystemPort*>(&window));  // it drew into the buffer
  EXPECT_EQ(pane->GetPort(), static_cast<CSystemPort*>(&window));
  // An error escaping a paint is reported by the window procedure, not thrown on.
  pane->Refresh();
  Drain();
  delete pane;
}

TEST_F(ContextTest, BufferedPaneLandsOnScreen) {
  TestWindow window(0, 0, 60, 60);
  new SolidPane(&window, CRectL{10, 10, 40, 40}, 0x2040A0, kBind_Fixed, kView_DrawBuffer);
  window.BeginExecution();
  Drain();
  const test::Screenshot shot(window.GetHandle());
  EXPECT_EQ(shot.At(5, 5), 0xE0E0E0u);
  EXPECT_EQ(shot.At(10, 10), 0x2040A0u);
  EXPECT_EQ(shot.At(39, 39), 0x2040A0u);
  EXPECT_EQ(shot.At(40, 40), 0xE0E0E0u);
}

// A view drawn in parts: inside its bounds blue, outside red.
class PartsPane : public CPane {
 public:
  PartsPane(CView* super, std::int32_t bw, std::int32_t bh)
      : CPane(super, CRectL{0, 0, 40, 40}, kView_DrawParts, kBind_Scrollable | kBind_LimitTopLeft, bw, bh, CObjID()) {}
  void DrawBoundsBackground(const CViewRegion& r) override { inside.UnionWith(r.GetRegion()); }
  void DrawOutsideBackground(const CViewRegion& r) override { outside.UnionWith(r.GetRegion()); }
  CRegion inside, outside;
};

TEST_F(ContextTest, DrawingInPartsSplitsAtTheBounds) {
  TestWindow window(0, 0, 60, 60);
  auto* pane = new PartsPane(&window, 30, 10);
  window.BeginExecution();
  Drain();
  EXPECT_TRUE(pane->inside == CRegion(0, 0, 30, 10));
  EXPECT_TRUE(pane->outside == CRegion(0, 0, 40, 40) - CRegion(0, 0, 30, 10));
}

// A super view that records the commands it is sent.
class RecordingPane : public CPane {
 public:
  explicit RecordingPane(CView* super) : CPane(super, CRectL{0, 0, 50, 50}, 0, 0, CObjID()) {}
  bool HandleCommand(const CCommandMessage& m) override {
    commands.push_back(m.GetID());
    return true;
  }
  std::vector<CObjID> commands;
};

TEST_F(PaneTest, DisposalTellsTheSuperViewAndUnregisters) {
  TestWindow window(0, 0, 60, 60);
  window.CreateNative();
  auto* group = new RecordingPane(&window);
  auto* pane = new CPane(group, CRectL{0, 0, 10, 10}, 0, 0, CObjID());
  pane->SetKeyEquivalent('a');
  pane->SetKeyEquivalent('b');
  EXPECT_EQ(window.GetKeyEquivalentPanes().size(), 1u);
  delete pane;
  EXPECT_TRUE(window.GetKeyEquivalentPanes().empty());
  ASSERT_EQ(group->commands.size(), 1u);
  EXPECT_EQ(group->commands[0], CObjID("Tarvo/Message/DisposePane"));
  EXPECT_EQ(group->CountSubViews(), 0);
  // A detached pane has nobody to tell.
  CPane loose(nullptr, CRectL{0, 0, 5, 5}, 0, 0, CObjID());
  loose.Dispose();
  EXPECT_EQ(loose.GetSuperView(), nullptr);
  window.DestroyNative();
}

TEST_F(PaneTest, TargetRingGrowsTheOuterAreaAndRefreshesOnlyOnChange) {
  TestWindow window(0, 0, 100, 100);
  OpenQuietly(window);
  auto* pane = new SolidPane(&window, CRectL{20, 20, 60, 60}, 0x808080, kBind_Fixed, kView_TargetRing);
  Drain();
  window.ResetCounts();
  pane->Reset();

  pane->SetTargetRing(nullptr, false);  // none to none: nothing to do
  CRegion pending;
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());

  auto* ring = new CFrameBorder(kFrameTargetRing);
  pane->SetTargetRing(ring, false);
  EXPECT_EQ(ring->GetOwner(), pane);
  CRegion outer;
  pane->GetOuterRegion(outer);
  EXPECT_TRUE(outer == CRegion(-2, -2, 42, 42));
  // The context's own record (the layer's native one is a bounding box).
  window.CContext::GetInvalidRegion(pending);
  EXPECT_TRUE(pending == CRegion(18, 18, 62, 62) - CRegion(20, 20, 60, 60));
  Drain();
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());
  pane->SetTargetRing(ring, true);  // the same border again
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());

  // A hidden pane takes a ring without invalidating anything.
  pane->Hide();
  Drain();
  pane->SetTargetRing(new CFrameBorder(kFrameTargetRing), true);
  window.GetInvalidRegion(pending);
  EXPECT_TRUE(pending.IsEmpty());
}

}  // namespace
}  // namespace Tarvo
