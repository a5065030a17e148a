// Scroll panes and sheets: steps, the wheel with and without a scroller,
// the scroll message, arrow and paging keys through injected input, and
// the sheet's in-place edit and what ends it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSheet.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::TestWindow;

// A plain pane that keeps the scroll messages that reach it.
class ListeningPane : public CPane {
 public:
  ListeningPane(CView* super, const CRectL& frame) : CPane(super, frame, 0, kBind_Fixed, CObjID()) {}
  // Claims scroll messages by returning true and leaves the rest unhandled. The argument is a
  // reference owned by the sender, so a copy goes into the list for the test to read after the
  // call has ended.
  bool HandleOther(const CMessage& message) override {
    if (const auto* scroll = dynamic_cast<const CScrollMessage*>(&message)) {
      heard.push_back(*scroll);
      return true;
    }
    return false;
  }
  std::vector<CScrollMessage> heard;
};

// Each test starts from the same clock reading, set once the base fixture is up. Wheel takes
// points in the window's client area and adds the window's (100, 100) origin, so a test that uses
// it must place its window there.
class ScrollPaneTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    KestrinHeadlessSetClock(10000);
  }
  // Window client coordinates; the window's client lies at (100, 100).
  static void Wheel(int x, int y, int notches, UINT heldKey = 0) { WheelAt(100 + x, 100 + y, notches, heldKey); }
};

TEST_F(ScrollPaneTest, StepsFollowTheFrame) {
  struct Case {
    std::int32_t w, h;
    // A page is the frame less one 16-pixel line, kept at 16 or more on each axis: 300 gives 284,
    // while 20 would give 4 and an empty frame -16, so both become 16.
    CPointL page;
  } cases[] = {{100, 100, {84, 84}}, {300, 20, {284, 16}}, {0, 0, {16, 16}}};
  for (const Case& c : cases) {
    CScrollPane pane(nullptr, CRectL(0, 0, c.w, c.h), 0, kBind_Scrollable, 500, 500, CObjID());
    CPointL line, page;
    pane.GetScrollSteps(line, page);
    EXPECT_EQ(line, (CPointL{16, 16}));
    EXPECT_EQ(page, c.page) << c.w << "x" << c.h;
  }
}

TEST_F(ScrollPaneTest, WheelWithoutAScroller) {
  // A 200 x 100 pane on 300 x 160 contents: ranges (100, 60).
  struct Case {
    const char* name;
    // Positive notches scroll down. A notch is three lines of 16, so one gives 48 and two give 96,
    // cut to the range's 60. With Ctrl a notch is a page, 100 - 16 = 84, also cut to 60.
    int notches;
    UINT held;
    bool enabled;
    CPointL expected;
  } cases[] = {
      {"three lines down", 1, 0, true, {0, 48}},           {"clamped at the end", 2, 0, true, {0, 60}},
      {"up at the top stays", -1, 0, true, {0, 0}},        {"shift goes across", 1, VK_SHIFT, true, {48, 0}},
      {"ctrl turns a page", 1, VK_CONTROL, true, {0, 60}}, {"disabled does not scroll", 1, 0, false, {0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh window for each case puts the pane back at (0, 0) and enabled, so no case depends on
    // the one before.
    TestWindow window(100, 100, 240, 140);
    auto* pane = new CScrollPane(&window, CRectL(20, 20, 220, 120), 0, kBind_Scrollable, 300, 160, CObjID());
    if (!c.enabled) pane->Disable();
    window.BeginExecution();
    Pump();
    // The point lands on the pane, which covers 20..220 x 20..120 of the client area.
    Wheel(100, 60, c.notches, c.held);
    EXPECT_EQ(pane->GetScrollPosition(), c.expected) << c.name;
    window.EndExecution();
  }
  CScrollPane lone(nullptr, CRectL(0, 0, 10, 10), 0, kBind_Scrollable, 100, 100, CObjID());
  lone.Disable();
  EXPECT_FALSE(lone.Wheel(CInputState(), 2, 3));
  // Enabled again first, so that the next refusal can come from the pane being hidden and not from
  // its being disabled.
  lone.Enable();
  lone.Hide();
  EXPECT_FALSE(lone.Input2(CInputState(), 5));
}

TEST_F(ScrollPaneTest, NotifyingScrollsSendTheScrollMessageUp) {
  TestWindow window(100, 100, 240, 140);
  auto* listener = new ListeningPane(&window, CRectL(0, 0, 240, 140));
  auto* pane = new CScrollPane(listener, CRectL(20, 20, 220, 120), 0, kBind_Scrollable, 300, 160, CObjID("sp"));
  window.BeginExecution();
  Drain();
  pane->ScrollTo(CPointL{30, 40}, true, false);
  // The second argument decides whether the message is sent. This silent scroll leaves one message
  // heard and puts the pane back at the top, which is why Input2 by 7 ends at exactly 7.
  pane->ScrollTo(CPointL{0, 0}, false, false);
  ASSERT_EQ(listener->heard.size(), 1u);
  // This refers to an element of the list, and a further message may move the elements, so it has
  // to be read before the next notifying scroll.
  const CScrollMessage& m = listener->heard[0];
  EXPECT_EQ(m.GetSender(), static_cast<CMessenger*>(pane));
  EXPECT_EQ(m.GetID(), CObjID("sp"));
  EXPECT_EQ(m.GetPoint(0), (CPointL{30, 40}));
  EXPECT_EQ(m.GetPoint(1), (CPointL{30, 40}));
  // The range is contents less frame, 300 - 200 and 160 - 100; the point after it is the pane's
  // own size.
  EXPECT_EQ(m.GetPoint(2), (CPointL{100, 60}));
  EXPECT_EQ(m.GetPoint(3), (CPointL{200, 100}));
  // Input2 scrolls down by its amount, with the message.
  EXPECT_TRUE(pane->Input2(CInputState(), 7));
  EXPECT_EQ(pane->GetScrollY(), 7);
  EXPECT_EQ(listener->heard.size(), 2u);
  window.EndExecution();
}

TEST_F(ScrollPaneTest, KeysScrollThroughTheScroller) {
  // A sheet in a scroller: 200 x 140 shown of 400 x 300.
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    // With 140 pixels shown a page is 140 - 16 = 124. Two pages make 248, cut to the range's 300 -
    // 140 = 160.
    CPointL expected;
  } cases[] = {
      {"down arrow", {VK_DOWN}, {0, 16}},           {"down, down, up", {VK_DOWN, VK_DOWN, VK_UP}, {0, 16}},
      {"right arrow", {VK_RIGHT}, {16, 0}},         {"left at the edge", {VK_LEFT}, {0, 0}},
      {"page down", {VK_NEXT}, {0, 124}},           {"page down twice, clamped", {VK_NEXT, VK_NEXT}, {0, 160}},
      {"end then home", {VK_END, VK_HOME}, {0, 0}}, {"a letter does nothing", {'A'}, {0, 0}},
  };
  for (const Case& c : cases) {
    TestWindow window(100, 100, 240, 180, 0xE0E0E0, kWin_CanTarget);
    auto* scroller = new CScroller(&window, CRectL(10, 10, 230, 170), 0, kBind_Fixed, CObjID(), CRectL(0),
                                   kScroller_AllControls | kScroller_WellFrame, kFrameEmpty, 0);
    CRectL r;
    // The scroller works out the room left inside its frame and controls, and the sheet is created
    // with exactly that frame; the expected page and end positions depend on it.
    scroller->GetInteriorRect(r, kInterior_ScrollerPane);
    auto* sheet = new CSheet(scroller, r, kView_Target | kView_Bullseye, kBind_Sizeable | kBind_Scrollable, 400, 300,
                             CObjID("sheet"));
    window.BeginExecution();
    Pump();
    // The keys are meant for the sheet, so it must be the target before they are pressed.
    ASSERT_TRUE(sheet->BecomeTarget(true));
    for (UINT key : c.keys) PressKey(key);
    EXPECT_EQ(sheet->GetScrollPosition(), c.expected) << c.name;
    window.EndExecution();
  }
}

// ------------------------------------------------------------ sheets

class NoEditorSheet : public CSheet {
 public:
  using CSheet::CSheet;
  // BeginEdit gets its field from this hook, so a null here stands for a sheet that cannot supply
  // an editor.
  CSheetEditField* CreateEditor(const CRectL&, std::int32_t, std::int32_t) override { return nullptr; }
};

// A running window with a sheet and a second pane that can take the target. The window member must
// stay declared first, because the panes are built on it in declaration order. Execution begins
// once all three exist and ends before they are destroyed.
struct SheetWindow {
  SheetWindow() {
    window.BeginExecution();
    HeadlessTest::Drain();
  }
  ~SheetWindow() { window.EndExecution(); }
  TestWindow window{100, 100, 240, 180, 0xE0E0E0, kWin_CanTarget};
  CSheet* sheet = new CSheet(&window, CRectL(20, 20, 220, 160), kView_Target | kView_Bullseye | kView_DrawParts,
                             kBind_Scrollable, 400, 300, CObjID("sheet"));
  CPane* other = new CPane(&window, CRectL(0, 165, 50, 180), kView_Target | kView_Bullseye, kBind_Fixed, CObjID());
};

TEST_F(ScrollPaneTest, SheetEditsInPlace) {
  SheetWindow w;
  // The sheet was created with kView_DrawParts, yet the state comes out cleared, and redrawing on
  // activation is set instead.
  EXPECT_FALSE(w.sheet->GetState() & CView::kState_DrawParts);
  EXPECT_TRUE(w.sheet->GetState() & CView::kState_InvalidOnActivate);
  CSheetEditField* editor = w.sheet->BeginEdit(CRectL(10, 10, 60, 30), 3, u"cell", 4, true);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(w.sheet->IsEditing());
  EXPECT_EQ(w.sheet->GetActiveEditor(), editor);
  EXPECT_EQ(editor->GetID(), CSheet::EditFieldID());
  EXPECT_EQ(editor->GetText(), u"cell");
  EXPECT_TRUE(editor->IsAllSelected());
  EXPECT_TRUE(editor->IsTarget());
  EXPECT_EQ(editor->GetFieldArg1(), 3);
  EXPECT_EQ(editor->GetFieldArg2(), 4);
  // One pixel more to the left, right and below.
  EXPECT_EQ(editor->GetFrameInSuper(), CRectL(9, 10, 61, 31));
  // A second edit replaces the first field.
  w.sheet->BeginEdit(CRectL(10, 40, 60, 60), 0, u"next", 0, false);
  // The earlier field has left the sheet, so the test asks GetEditor for the current one and no
  // longer uses the old pointer.
  EXPECT_EQ(w.sheet->CountSubViews(), 1);
  EXPECT_FALSE(w.sheet->GetEditor()->IsAllSelected());
}

TEST_F(ScrollPaneTest, WhatEndsAnEdit) {
  struct Case {
    const char* name;
    // Each action should end the edit by itself; a new SheetWindow per case keeps their effects
    // apart.
    std::function<void(SheetWindow&)> act;
  } cases[] = {
      {"scrolling",
       [](SheetWindow& w) {
         w.sheet->ScrollTo(CPointL{0, 20}, true, false);
       }},
      {"resizing", [](SheetWindow& w) { w.sheet->ResizeFrameBy(CRectL(0, 0, -10, 0)); }},
      {"deactivating", [](SheetWindow& w) { w.sheet->DeactivateView(); }},
      {"the target going to another pane", [](SheetWindow& w) { EXPECT_TRUE(w.other->BecomeTarget(true)); }},
  };
  for (const Case& c : cases) {
    SheetWindow w;
    ASSERT_TRUE(w.sheet->BecomeTarget(true));
    w.sheet->BeginEdit(CRectL(10, 10, 60, 30), 0, u"x", 0, false);
    ASSERT_TRUE(w.sheet->IsEditing()) << c.name;
    c.act(w);
    EXPECT_FALSE(w.sheet->IsEditing()) << c.name;
    // Ending an edit hides the field but does not remove it, so GetEditor still answers it while
    // IsEditing is false.
    ASSERT_NE(w.sheet->GetEditor(), nullptr);  // kept until the next edit
    EXPECT_FALSE(w.sheet->GetEditor()->IsShown()) << c.name;
  }
}

TEST_F(ScrollPaneTest, ReturnEndsAnEditAndHandsTheTargetBack) {
  SheetWindow w;
  ASSERT_TRUE(w.sheet->BecomeTarget(true));
  MSG ret{w.window.GetHandle(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  MSG other{w.window.GetHandle(), WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  // Ctrl+M types a carriage return from the M key (scan code 0x32).
  MSG ctrlM{w.window.GetHandle(), WM_CHAR, '\r', (0x32 << 16) | 1, 0, {0, 0}};
  // The result tells whether the key was used. Return comes last below because it ends the edit,
  // and the other keys must be refused while an editor is open.
  EXPECT_FALSE(w.sheet->HandleEditKey(CKeyboardMessage(ret)));  // no editor
  CSheetEditField* editor = w.sheet->BeginEdit(CRectL(10, 10, 60, 30), 0, u"x", 0, true);
  EXPECT_FALSE(w.sheet->HandleEditKey(CKeyboardMessage(other)));
  EXPECT_FALSE(w.sheet->HandleEditKey(CKeyboardMessage(ctrlM)));
  EXPECT_TRUE(w.sheet->IsEditing());
  EXPECT_TRUE(w.sheet->HandleEditKey(CKeyboardMessage(ret)));
  EXPECT_FALSE(w.sheet->IsEditing());
  // The pointer is still good here because an ended edit keeps its field.
  EXPECT_FALSE(editor->IsTarget());
}

TEST_F(ScrollPaneTest, EditorsStayInsideTheSheet) {
  SheetWindow w;
  // A cell at the right edge, and one wider than the sheet.
  CSheetEditField* e = w.sheet->BeginEdit(CRectL(160, 120, 200, 140), 0, u"", 0, false);
  // The cell grows to (159, 120, 201, 141), one pixel past the 200 x 140 sheet to the right and
  // below, so it moves by one each way and keeps its size.
  EXPECT_EQ(e->GetFrameInSuper(), CRectL(158, 119, 200, 140));  // 42 x 21 kept
  e = w.sheet->BeginEdit(CRectL(-50, 0, 300, 20), 0, u"", 0, false);
  // Grown to -51..301 the field is wider than the sheet, so moving cannot help and it is cut to
  // 0..200.
  EXPECT_EQ(e->GetFrameInSuper(), CRectL(0, 0, 200, 21));
  NoEditorSheet none(nullptr, CRectL(0, 0, 100, 100), 0, kBind_Scrollable, 100, 100, CObjID());
  EXPECT_EQ(none.BeginEdit(CRectL(0, 0, 10, 10), 0, u"", 0, true), nullptr);
  EXPECT_FALSE(none.IsEditing());
}

TEST_F(ScrollPaneTest, SheetLayoutDefaults) {
  CLayoutItem item("CSheet");
  item.left = item.top = 0;
  item.width = 100;
  item.height = 80;
  item.Set("view_draw_parts", "true");
  CSheet sheet(nullptr, item);
  // The item names no binding and no context-click option, so these values are the sheet's own
  // defaults.
  EXPECT_EQ(sheet.GetBinding(), 0xC303u);
  EXPECT_TRUE(sheet.GetState() & CView::kState_ContextClick);
  EXPECT_TRUE(sheet.GetState() & CView::kState_InvalidOnActivate);
  // Asking for part drawing in the layout has no more effect than the option passed in code.
  EXPECT_FALSE(sheet.GetState() & CView::kState_DrawParts);
  EXPECT_EQ(sheet.GetFrameSize(), (CPointL{100, 80}));
}

}  // namespace
}  // namespace Tarvo
