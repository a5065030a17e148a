#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/windows/CContext.h"
#include "framework/windows/CPane.h"

namespace Tarvo {
namespace {

// A root without a native window: its port draws nowhere, which is all the
// geometry and state tests need.
class Root : public CContext {
 public:
  explicit Root(const CRectL& frame) : CContext(nullptr, frame, 0, CObjID()) {
    SetSuperVisible(true);
    SetSuperEnabled(true);
  }
  HWND GetWindowHandle() const override { return nullptr; }
};

// A pane that records its hooks in a shared log.
class LogPane : public CPane {
 public:
  LogPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
          std::vector<std::string>* log, std::string name, CObjID id = CObjID())
      : CPane(super, frame, options, binding, id), fLog(log), fName(std::move(name)) {}
  LogPane(CView* super, const CRectL& frame, std::uint32_t binding, std::int32_t bw, std::int32_t bh)
      : CPane(super, frame, 0, binding, bw, bh, CObjID()) {}
  ~LogPane() override {
    if (fLog) fLog->push_back("delete " + fName);
  }
  void Initialize() override { Note("init"); }
  void OnShow() override { Note("show"); }
  void OnHide() override { Note("hide"); }
  void WillScroll(std::int32_t, std::int32_t) override { Note("will"); }
  bool DidScroll(std::int32_t, std::int32_t) override {
    Note("did");
    return false;
  }
  void BoundsChanged(const CRectL& old) override {
    Note("bounds");
    CPane::BoundsChanged(old);
  }
  void Refresh() override {
    Note("refresh");
    CPane::Refresh();
  }

 private:
  void Note(const char* what) {
    if (fLog) fLog->push_back(std::string(what) + " " + fName);
  }
  std::vector<std::string>* fLog = nullptr;
  std::string fName;
};

TEST(ViewTreeTest, OptionsGiveStateBits) {
  struct Case {
    std::uint32_t options;
    std::uint32_t set, clear;
  };
  using V = CView;
  const Case cases[] = {
      {0, V::kState_Shown | V::kState_Enabled, V::kState_Target | V::kState_Bullseye | V::kState_TabStop},
      {kView_TabStop, V::kState_Target | V::kState_Bullseye | V::kState_TabStop, 0},
      {kView_Bullseye, V::kState_Target | V::kState_Bullseye, V::kState_TabStop},
      {kView_Invisible | kView_Disabled, 0, V::kState_Shown | V::kState_Enabled},
      {kView_DrawBuffer | kView_BigCoordinates | kView_SupressSurrenders,
       V::kState_DrawBuffer | V::kState_BigCoordinates | V::kState_SupressSurrenders, V::kState_DrawParts},
      {kView_IgnoreMouseEvents | kView_NoTabNavigate, V::kState_IgnoreMouseEvents | V::kState_NoTabNavigate, 0},
  };
  Root root(CRectL{0, 0, 100, 100});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    CPane pane(&root, CRectL{0, 0, 10, 10}, k.options, 0, CObjID());
    EXPECT_EQ(pane.GetState() & k.set, k.set);
    EXPECT_EQ(pane.GetState() & k.clear, 0u);
  }
  EXPECT_EQ(root.GetMaxSize(), (CPointL{2147483647, 2147483647}));
  EXPECT_EQ(root.GetPortOffset(), root.GetSuperOffset());
}

TEST(ViewTreeTest, SuperViewBoundsMoveSubViewsByTheirBinding) {
  struct Case {
    const char* name;
    std::uint32_t binding;
    CRectL frame;     // in the super view, before
    CRectL grow;      // change of the super view's frame edges
    CRectL expected;  // in the super view, after
  };
  const Case cases[] = {
      {"SizeRight keeps its left edge", kBind_SizeRight, {20, 10, 60, 30}, {0, 0, 10, 0}, {20, 10, 70, 30}},
      {"FixedRight moves", kBind_FixedRight, {20, 10, 60, 30}, {0, 0, 10, 0}, {30, 10, 70, 30}},
      {"FixedBottomRight moves with the corner",
       kBind_FixedBottomRight,
       {20, 10, 60, 30},
       {0, 0, 30, 20},
       {50, 30, 90, 50}},
      {"SizeRight widens by 30", kBind_SizeRight, {20, 10, 60, 30}, {0, 0, 30, 0}, {20, 10, 90, 30}},
      {"FixedMidX stays centred", kBind_FixedMidX, {30, 0, 70, 10}, {0, 0, 30, 0}, {45, 0, 85, 10}},
      // A width of 7 centred on 100 spans 97 to 104 (truncating halves).
      {"odd width centred", kBind_FixedMidX, {0, 0, 7, 10}, {0, 0, 100, 0}, {97, 0, 104, 10}},
      {"Fixed stays", kBind_Fixed, {20, 10, 60, 30}, {0, 0, 30, 30}, {20, 10, 60, 30}},
      {"Sizeable follows both", kBind_Sizeable, {20, 10, 60, 30}, {0, 0, 5, 7}, {20, 10, 65, 37}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Root root(CRectL{0, 0, 100, 100});
    auto* pane = new CPane(&root, k.frame, 0, k.binding, CObjID());
    if (k.binding & (kBind_XCenter | kBind_YCenter)) {
      // Attaching applied the binding once: start from the given frame.
      pane->SetFrameInSuper(k.frame);
    }
    root.MoveFrameBy(k.grow);
    EXPECT_EQ(pane->GetFrameInSuper(), k.expected);
  }
}

TEST(ViewTreeTest, AttachingReappliesTheBinding) {
  Root root(CRectL{0, 0, 200, 100});
  CPane pane(&root, CRectL{0, 0, 40, 10}, 0, kBind_FixedMidX, CObjID());
  EXPECT_EQ(pane.GetFrameInSuper(), (CRectL{80, 0, 120, 10}));
}

TEST(ViewTreeTest, FindsSubViewsBreadthFirstAndByChild) {
  Root root(CRectL{0, 0, 100, 100});
  auto* first = new CPane(&root, CRectL{0, 0, 10, 10}, 0, 0, CObjID("Test/First"));
  auto* deep = new CPane(first, CRectL{0, 0, 5, 5}, 0, 0, CObjID("Test/Wanted"));
  auto* direct = new CPane(&root, CRectL{0, 0, 10, 10}, 0, 0, CObjID("Test/Wanted"));
  EXPECT_EQ(root.FindSubViewByID(CObjID("Test/Wanted"), true), direct);
  EXPECT_EQ(root.FindSubViewByID(CObjID("Test/Wanted"), false), direct);
  // The messenger search goes depth first.
  EXPECT_EQ(root.FindChild(CObjID("Test/Wanted")), deep);
  EXPECT_EQ(deep->FindSuperViewByID(CObjID("Test/First"), false), first);
  EXPECT_EQ(root.FindSubViewByID(CObjID("Test/None"), true), nullptr);
  EXPECT_EQ(root.IndexOfSubView(direct), 1);
  EXPECT_EQ(root.IndexOfSubView(nullptr), 2);
  root.InsertSubView(0, nullptr);
  root.RemoveSubView(nullptr);
  EXPECT_EQ(root.CountSubViews(), 2);
}

TEST(ViewTreeTest, InitialiseOnceAndDeleteLastFirst) {
  std::vector<std::string> log;
  {
    Root root(CRectL{0, 0, 100, 100});
    auto* a = new LogPane(&root, CRectL{0, 0, 10, 10}, 0, 0, &log, "a");
    new LogPane(a, CRectL{0, 0, 5, 5}, 0, 0, &log, "a1");
    new LogPane(&root, CRectL{0, 0, 10, 10}, 0, 0, &log, "b");
    root.InitializeAll();
    root.InitializeAll();
    EXPECT_EQ(log, (std::vector<std::string>{"init b", "init a1", "init a"}));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"delete b", "delete a", "delete a1"}));
}

TEST(ViewTreeTest, ShowAndHideChangeOnlyWhatChanges) {
  std::vector<std::string> log;
  Root root(CRectL{0, 0, 100, 100});
  auto* outer = new LogPane(&root, CRectL{0, 0, 50, 50}, kView_Invisible, 0, &log, "outer");
  new LogPane(outer, CRectL{0, 0, 10, 10}, 0, 0, &log, "inner");
  EXPECT_FALSE(outer->IsVisible());
  log.clear();
  outer->Show();
  EXPECT_EQ(log, (std::vector<std::string>{"show outer", "refresh outer", "show inner"}));
  log.clear();
  outer->Show();
  EXPECT_TRUE(log.empty());
  outer->Hide();
  EXPECT_EQ(log, (std::vector<std::string>{"hide inner", "refresh outer", "hide outer"}));
  log.clear();
  outer->Hide();
  EXPECT_TRUE(log.empty());
  // A zero move does not refresh.
  outer->MoveFrameBy(CRectL{0, 0, 0, 0});
  EXPECT_TRUE(log.empty());
}

TEST(ViewTreeTest, ScrollAreaCentresNarrowBoundsAndClamps) {
  Root root(CRectL{0, 0, 300, 300});
  // Bounds 60 wide in a frame 100 wide on a scrollable axis: the scroll
  // area is centred on the bounds, and the frame moved into it.
  LogPane centred(&root, CRectL{0, 0, 100, 50}, kBind_XScrollable, 60, 50);
  EXPECT_EQ(centred.GetScrollArea().left, -20);
  EXPECT_EQ(centred.GetScrollArea().right, 80);
  EXPECT_EQ(centred.GetFrame().left, -20);
  LogPane limited(&root, CRectL{0, 0, 100, 50}, kBind_XScrollable | kBind_LimitRight, 60, 50);
  EXPECT_EQ(limited.GetScrollArea().right, 60);

  LogPane scrolling(&root, CRectL{0, 0, 50, 20}, kBind_Scrollable, 150, 24);
  CPointL p{-5, 10};
  scrolling.ClampScrollPosition(p);
  EXPECT_EQ(p, (CPointL{0, 4}));
}

TEST(ViewTreeTest, ScrollingHooksAndReveal) {
  std::vector<std::string> log;
  Root root(CRectL{0, 0, 300, 300});
  LogPane pane(&root, CRectL{0, 0, 50, 50}, 0, kBind_Scrollable, &log, "p");
  pane.SetBounds(CRectL{0, 0, 500, 500}, false);
  log.clear();
  pane.ScrollBy(0, 0, true, false);
  EXPECT_TRUE(log.empty());

  // Already inside, or partly visible without whenPartlyHidden: no scroll.
  pane.RevealRect(CRectL{10, 10, 20, 20}, false, false);
  pane.RevealRect(CRectL{40, 10, 70, 20}, false, false);
  EXPECT_EQ(pane.GetScrollPosition(), (CPointL{0, 0}));
  // Narrower than the frame and wholly hidden: just far enough.
  pane.RevealRect(CRectL{100, 0, 120, 10}, false, false);
  EXPECT_EQ(pane.GetScrollPosition(), (CPointL{70, 0}));
  pane.ScrollIntoView(CRectL{60, 0, 130, 10}, true, false, false);
  EXPECT_EQ(pane.GetScrollPosition(), (CPointL{80, 0}));  // wider: its nearer edge shows
  pane.ScrollTo(CPointL{0, 0}, false, false);
  pane.ScrollToCenter(CRectL{100, 100, 110, 110}, false, false);
  EXPECT_EQ(pane.GetScrollPosition(), (CPointL{80, 80}));

  // A hidden view moves and tells its sub-views, but draws nothing.
  pane.Hide();
  log.clear();
  pane.ScrollBy(0, 5, false, false);
  EXPECT_EQ(pane.GetScrollPosition(), (CPointL{80, 85}));
  EXPECT_EQ(log, (std::vector<std::string>{"will p", "bounds p", "did p"}));
}

TEST(ViewTreeTest, BigCoordinatesMoveTheBoundsInstead) {
  Root root(CRectL{0, 0, 300, 300});
  CPane small(&root, CRectL{0, 0, 50, 50}, 0, kBind_Scrollable, 500, 500, CObjID());
  CPane big(&root, CRectL{0, 0, 50, 50}, kView_BigCoordinates, kBind_Scrollable, 500, 500, CObjID());
  small.ScrollBy(10, 20, false, false);
  big.ScrollBy(10, 20, false, false);
  EXPECT_EQ(small.GetScrollPosition(), big.GetScrollPosition());
  EXPECT_EQ(small.GetFrame(), (CRectL{10, 20, 60, 70}));
  EXPECT_EQ(big.GetFrame(), (CRectL{0, 0, 50, 50}));
  EXPECT_EQ(big.GetBounds(), (CRectL{-10, -20, 490, 480}));
}

TEST(ViewTreeTest, AnchoredBoundsOnAFixedAxisChangeNothing) {
  std::vector<std::string> log;
  Root root(CRectL{0, 0, 300, 300});
  LogPane pane(&root, CRectL{0, 0, 50, 50}, 0, 0, &log, "p");
  log.clear();
  pane.SetBoundsAnchored(CRectL{0, 0, 400, 400}, CPointL{0, 0}, 0.5, 0.5, nullptr, false);
  EXPECT_EQ(pane.GetBounds(), (CRectL{0, 0, 50, 50}));
  EXPECT_EQ(log, (std::vector<std::string>{"bounds p"}));
}

}  // namespace
}  // namespace Tarvo
