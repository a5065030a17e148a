#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/core/process/CWinClass.h"
#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::Screenshot;
using test::SolidPane;
using test::TestWindow;
using WindowTest = HeadlessTest;

// A window with nested panes: A holds B and C (B first, so in front where
// they overlap), C holds D.
struct NestedLayout {
  TestWindow window{100, 100, 160, 120};
  SolidPane* a = new SolidPane(&window, CRectL{10, 10, 150, 110}, 0x3060C0);
  SolidPane* b = new SolidPane(a, CRectL{10, 10, 70, 50}, 0xC03030);
  SolidPane* c = new SolidPane(a, CRectL{50, 30, 120, 90}, 0x30A030);
  SolidPane* d = new SolidPane(c, CRectL{10, 10, 40, 40}, 0xE0C020);
  void ResetCounts() {
    window.ResetCounts();
    for (SolidPane* p : {a, b, c, d}) p->Reset();
  }
};

TEST_F(WindowTest, NestedPanesMatchGolden) {
  NestedLayout l;
  l.window.BeginExecution();
  Drain();
  ASSERT_TRUE(IsWindowVisible(l.window.GetHandle()));
  Screenshot shot(l.window.GetHandle());
  ASSERT_EQ(shot.width, 160);
  ASSERT_EQ(shot.height, 120);
  // Window background, each pane, the overlap (front pane B), and D inside C.
  EXPECT_EQ(shot.At(3, 3), 0xE0E0E0u);
  EXPECT_EQ(shot.At(12, 12), 0x3060C0u);
  EXPECT_EQ(shot.At(25, 25), 0xC03030u);
  EXPECT_EQ(shot.At(75, 55), 0xC03030u);
  EXPECT_EQ(shot.At(120, 90), 0x30A030u);
  EXPECT_EQ(shot.At(90, 70), 0xE0C020u);
  test::ExpectMatchesGolden(shot, "nested_panes");
  // Every pixel was drawn once: nothing lies under a front pane twice.
  EXPECT_EQ(l.b->drawn.GetBounds(), (CRectL{0, 0, 60, 40}));
  CRegion cExpected(0, 0, 70, 60);
  cExpected = cExpected - CRegion(0, 0, 20, 20) - CRegion(10, 10, 40, 40);
  EXPECT_TRUE(l.c->drawn == cExpected);
}

TEST_F(WindowTest, OnlyInvalidAreasRepaint) {
  NestedLayout l;
  l.window.BeginExecution();
  Drain();
  struct Case {
    const char* name;
    CRectL rect;  // window client coordinates
    int window, a, b, c, d;
  };
  const Case cases[] = {
      {"inside B only", {25, 25, 35, 35}, 0, 0, 1, 0, 0},
      {"inside D only", {85, 65, 95, 75}, 0, 0, 0, 0, 1},
      {"A's own area and C", {12, 95, 70, 105}, 0, 1, 0, 1, 0},
      {"the window's margin", {0, 0, 160, 5}, 1, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    l.ResetCounts();
    l.window.InvalidateRegion(CRegion(k.rect));
    Drain();
    EXPECT_EQ(l.window.draws, k.window);
    EXPECT_EQ(l.a->draws, k.a);
    EXPECT_EQ(l.b->draws, k.b);
    EXPECT_EQ(l.c->draws, k.c);
    EXPECT_EQ(l.d->draws, k.d);
    // What was drawn, in window coordinates, is exactly the invalid area.
    CRegion all(l.window.drawn);
    for (SolidPane* p : {l.a, l.b, l.c, l.d}) {
      CRegion r(p->drawn);
      p->LocalToPortRegion(r);
      all.UnionWith(r);
    }
    EXPECT_TRUE(all == CRegion(k.rect)) << all.GetBounds().left << "," << all.GetBounds().top;
  }
  // Nothing pending: a redraw draws nothing.
  l.ResetCounts();
  l.window.Redraw(true);
  Drain();
  EXPECT_EQ(l.window.draws + l.a->draws + l.b->draws + l.c->draws + l.d->draws, 0);
}

// A scrollable pane whose contents are horizontal bands of ten rows, each
// band its own colour, so that moved pixels can be told apart.
class BandPane : public CPane {
 public:
  BandPane(CView* super, const CRectL& frame, std::int32_t boundsHeight)
      : CPane(super, frame, 0, kBind_YScrollable, frame.right - frame.left, boundsHeight, CObjID()) {}
  static std::uint32_t BandColour(int y) { return 0x102030u + std::uint32_t((y / 10) % 16) * 0x0B0907u; }
  void DrawContents(const CViewRegion& region) override {
    ++draws;
    drawn.UnionWith(region.GetRegion());
    const CRectL box = region.GetBounds();
    for (int y = (box.top / 10) * 10; y < box.bottom; y += 10) {
      CRegion band(box.left, y, box.right, y + 10);
      if (region_intersect_in_place(band, region.GetRegion()))
        GetPort()->FillRegion(band, CFillTool(CColor(BandColour(y)), 0));
    }
  }
  int draws = 0;
  CRegion drawn;
};

TEST_F(WindowTest, BlitScrollMovesPixelsAndDrawsOnlyTheStrip) {
  TestWindow window(0, 0, 100, 100);
  auto* pane = new BandPane(&window, CRectL{10, 10, 90, 90}, 400);
  window.BeginExecution();
  Drain();
  const Screenshot before(window.GetHandle());
  pane->draws = 0;
  pane->drawn.MakeEmpty();

  pane->ScrollBy(0, 7, false, false);
  EXPECT_EQ(pane->GetScrollY(), 7);
  const Screenshot after(window.GetHandle());
  // Rows that stayed visible moved up by 7 pixels.
  for (int y = 10; y < 83; ++y) EXPECT_EQ(after.At(50, y), before.At(50, y + 7)) << "row " << y;
  // Only the uncovered strip at the bottom (local rows 80 to 87) was drawn.
  EXPECT_EQ(pane->draws, 1);
  EXPECT_TRUE(pane->drawn == CRegion(0, 80, 80, 87));
  for (int y = 83; y < 90; ++y) EXPECT_EQ(after.At(50, y), BandPane::BandColour(y - 10 + 7)) << "row " << y;
  // Outside the pane nothing changed.
  EXPECT_EQ(after.At(5, 50), before.At(5, 50));
  EXPECT_EQ(after.At(50, 95), before.At(50, 95));

  // A scroll of the whole visible height draws everything instead.
  pane->draws = 0;
  pane->drawn.MakeEmpty();
  pane->ScrollBy(0, 80, false, false);
  EXPECT_TRUE(pane->drawn == CRegion(0, 87, 80, 167));
  const Screenshot jumped(window.GetHandle());
  for (int y = 10; y < 90; ++y) EXPECT_EQ(jumped.At(50, y), BandPane::BandColour(y - 10 + 87)) << "row " << y;
}

// The framework procedure, with every message recorded on the way.
std::vector<UINT> gTrace;
LRESULT CALLBACK_TraceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gTrace.push_back(message);
  return FrameworkWindowProc(window, message, wParam, lParam);
}

// Whether `wanted` appears in `trace` in this order (other messages may lie
// between).
bool InOrder(const std::vector<UINT>& trace, const std::vector<UINT>& wanted) {
  auto it = trace.begin();
  for (UINT m : wanted) {
    it = std::find(it, trace.end(), m);
    if (it == trace.end()) return false;
    ++it;
  }
  return true;
}

TEST_F(WindowTest, LifecycleMessagesComeInWindowsOrder) {
  TestWindow window(0, 0, 60, 40);
  SetFrameworkWindowProcedures(CALLBACK_TraceProc, CALLBACK_TraceProc);
  struct Restore {
    ~Restore() { InstallWindowProcedures(); }
  } restore;

  gTrace.clear();
  window.CreateNative();
  EXPECT_TRUE(InOrder(gTrace, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), WM_SHOWWINDOW), 0);

  gTrace.clear();
  window.Open();
  EXPECT_TRUE(InOrder(
      gTrace, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
  EXPECT_TRUE(window.IsVisible());

  gTrace.clear();
  MoveWindow(window.GetHandle(), 30, 20, 80, 50, TRUE);
  EXPECT_TRUE(InOrder(gTrace, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(window.GetFrameSize(), (CPointL{80, 50}));

  gTrace.clear();
  window.Hide();
  EXPECT_TRUE(InOrder(gTrace, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_FALSE(window.IsVisible());
  EXPECT_EQ(window.GetPlacement().last, (CRectL{30, 20, 110, 70}));

  gTrace.clear();
  const HWND handle = window.GetHandle();
  window.DestroyNative();
  // The tag goes before the native window, so destruction messages take
  // the default way and never reach the view tree.
  EXPECT_TRUE(InOrder(gTrace, {WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.GetHandle(), nullptr);
}

TEST_F(WindowTest, WindowLongZeroHoldsTheWholePointer) {
  static_assert(sizeof(LONG_PTR) == sizeof(void*));
  TestWindow window(0, 0, 20, 20);
  EXPECT_EQ(CWindow::FromHandle(nullptr), nullptr);
  EXPECT_FALSE(IsFrameworkWindow(nullptr));
  window.CreateNative();
  const HWND handle = window.GetHandle();
  EXPECT_EQ(GetWindowLongPtrW(handle, 0), reinterpret_cast<LONG_PTR>(static_cast<CWindow*>(&window)));
  EXPECT_EQ(static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWLP_USERDATA)), GetWindowTag(0));
  EXPECT_EQ(CWindow::FromHandle(handle), &window);
  // A native window without the tag is not the framework's.
  const HWND plain = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  if (plain) {
    EXPECT_EQ(CWindow::FromHandle(plain), nullptr);
    DestroyWindow(plain);
  }
  window.DestroyNative();
}

// A pane that holds the target and may refuse to give it up.
class StubbornPane : public CPane {
 public:
  explicit StubbornPane(CView* super) : CPane(super, CRectL{0, 0, 10, 10}, kView_Bullseye, 0, CObjID()) {}
  bool CanResignTarget(bool) override { return yields; }
  bool yields = false;
};

TEST_F(WindowTest, CloseMessageClosesWhenTheTargetLetsGo) {
  TestWindow window(0, 0, 50, 50, 0xE0E0E0, kWin_CanTarget);
  auto* pane = new StubbornPane(&window);
  window.BeginExecution();
  const HWND handle = window.GetHandle();
  ASSERT_TRUE(pane->TakeTarget(true));
  ASSERT_TRUE(pane->IsTarget());

  // The focused pane refuses: the window stays open.
  EXPECT_EQ(SendMessageW(handle, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(window.IsEnding());
  bool end = false;
  EXPECT_TRUE(window.ContinueRunning(end));
  EXPECT_TRUE(IsWindow(handle));

  pane->yields = true;
  SendMessageW(handle, WM_CLOSE, 0, 0);
  end = false;
  EXPECT_FALSE(window.ContinueRunning(end));
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_FALSE(window.IsRunning());
}

TEST_F(WindowTest, KindsGiveTheirStyles) {
  struct Case {
    std::int32_t kind;
    std::uint32_t features;
    DWORD style, exStyle;
    std::uint32_t state;
  };
  using W = CWindow;
  const Case cases[] = {
      // A document always has a caption and a system menu; edge only when fixed.
      {kWin_Document, 0, WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, W::kWS_CloseBox | W::kWS_Caption},
      {kWin_Document, kWin_CanSize | kWin_CanZoom, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, 0,
       W::kWS_CloseBox | W::kWS_Caption | W::kWS_Sizable | W::kWS_MaximizeBox},
      // An alert never has a close box.
      {kWin_Alert, kWin_CanClose | kWin_CanMove, WS_CAPTION, WS_EX_DLGMODALFRAME,
       W::kWS_Modal | W::kWS_DisablesOwner | W::kWS_Caption},
      // A dialog that cannot move has no caption, menu or sizing.
      {kWin_Dialog, kWin_CanClose | kWin_CanSize | kWin_CanZoom, WS_POPUP | WS_DLGFRAME, 0,
       W::kWS_Modal | W::kWS_DisablesOwner},
      {kWin_Dialog, kWin_CanMove | kWin_CanClose, WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME,
       W::kWS_Modal | W::kWS_DisablesOwner | W::kWS_CloseBox | W::kWS_Caption},
      {kWin_Palette, kWin_CanClose, WS_CAPTION | WS_SYSMENU | WS_BORDER, WS_EX_TOOLWINDOW,
       W::kWS_Floating | W::kWS_CloseBox | W::kWS_Caption},
      // A toolbar has no caption whatever its features.
      {kWin_Toolbar, kWin_AllFeatures, WS_POPUP | WS_BORDER, 0, W::kWS_Floating},
      // A popup never disables its owner.
      {kWin_Popup, kWin_DisableOwner | kWin_CanClose, WS_POPUP | WS_DLGFRAME, WS_EX_TOPMOST, W::kWS_Popup},
      {kWin_LayeredToolPopup, kWin_CanClose, WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW,
       W::kWS_Layered | W::kWS_CloseBox},
      {kWin_PlainToolPopup, 0, WS_POPUP, WS_EX_TOOLWINDOW, 0},
      {kWin_TopmostTool, kWin_CanSize, WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       W::kWS_TopmostTool | W::kWS_Caption | W::kWS_Sizable},
      {kWin_MDIFrame, 0, WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, W::kWS_MDIFrame | W::kWS_CloseBox | W::kWS_Caption},
      // Unknown kinds: an overlapped window without kind bits.
      {0, kWin_CanSize, 0, 0, W::kWS_Sizable},
      {12, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " features " << k.features);
    const CWindowStyle s = StyleForKind(k.kind, k.features);
    EXPECT_EQ(s.style, k.style);
    EXPECT_EQ(s.exStyle, k.exStyle);
    EXPECT_EQ(s.state, k.state);
  }
  EXPECT_EQ(NormalizeWindowFeatures(kWin_CanTabStop), kWin_AllTargeting);
  EXPECT_STREQ(GetWindowClassName(3), "Tarvo_FloatingClass");
  EXPECT_STREQ(GetWindowClassName(1), "Tarvo_WindowClass");
  EXPECT_STREQ(GetWindowClassName(42), "Tarvo_WindowClass");
}

TEST_F(WindowTest, ShowMessagesFromTheSystemLeaveTheViewAlone) {
  TestWindow window(0, 0, 30, 30);
  window.BeginExecution();
  const HWND handle = window.GetHandle();
  // Hidden because the owner closed or was minimized (a status in lParam):
  // the default procedure's, the view keeps its shown bit.
  EXPECT_EQ(SendMessageW(handle, WM_SHOWWINDOW, FALSE, 1), 0);
  EXPECT_TRUE(window.IsShown());
  // The view follows a plain hide without touching the native window.
  SendMessageW(handle, WM_SHOWWINDOW, FALSE, 0);
  EXPECT_FALSE(window.IsShown());
  EXPECT_TRUE(IsWindowVisible(handle));
  // Unicode notifications, asked again.
  EXPECT_EQ(SendMessageW(handle, 0x0055, 0, 3), 2);
  window.EndExecution();
  EXPECT_FALSE(IsWindow(handle));
}

TEST_F(WindowTest, MinMaxInfoAddsTheFrameAndKeepsLimits) {
  TestWindow window(0, 0, 50, 50);
  window.CreateNative();
  MINMAXINFO info{};
  info.ptMaxSize = POINT{1000, 20000};
  info.ptMaxTrackSize = POINT{40000, 100};
  SendMessageW(window.GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // No frame here (a plain popup): the minimum is 16 x 16 content pixels.
  EXPECT_GE(info.ptMinTrackSize.x, 16);
  EXPECT_GE(info.ptMinTrackSize.y, 16);
  EXPECT_LE(info.ptMaxTrackSize.x, 32767);
  EXPECT_LE(info.ptMaxSize.y, 32767);
  window.DestroyNative();
}

}  // namespace
}  // namespace Tarvo
