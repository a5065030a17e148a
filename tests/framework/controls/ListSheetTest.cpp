// The list sheet with a test row class: children built once when first
// needed, the layout following expansion and sizes, rows found at their
// edges and drawn only in the band, selection by clicks and keys, context
// menus whose command deletes the row, and deleted rows forgotten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CViewRegion.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/framework/controls/ListSheetTestRows.h"

namespace Tarvo {
namespace list_sheet_test {
namespace {

using test::DrawLog;
using test::Leaf;
using test::NameOf;
using test::Node;
using test::TestListSheet;
using test::TestNode;
using test::TestRow;

class Host : public CWindow {
 public:
  Host() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    BeginExecution();
  }
  ~Host() override { EndExecution(); }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 300, 200});
    return d;
  }
};

// A: A1, A2 (A2a); B; Z (no height); C (builds nothing).
TestListSheet* MakeSheet(Host& host, std::int32_t height = 100) {
  auto* sheet = new TestListSheet(&host, CRectL{0, 0, 200, height}, [](CListSheetNode& root) {
    Node(root, "A", [](CListSheetNode& a) {
      Leaf(a, "A1");
      Node(a, "A2", [](CListSheetNode& a2) { Leaf(a2, "A2a"); });
    });
    Leaf(root, "B");
    Leaf(root, "Z", 0);
    Node(root, "C", nullptr);
  });
  sheet->Initialize();
  return sheet;
}

CListSheetSlot* Find(CListSheetNode* node, const std::string& name) {
  for (std::uint32_t i = 0; i < node->CountChildren(); ++i) {
    CListSheetSlot* child = node->GetChild(i);
    if (NameOf(child) == name) return child;
    if (CListSheetNode* inner = child->AsNode())
      if (CListSheetSlot* found = Find(inner, name)) return found;
  }
  return nullptr;
}
TestNode* FindNode(CListSheet* sheet, const std::string& name) {
  return dynamic_cast<TestNode*>(Find(sheet->GetRoot(), name));
}
std::int32_t TopOf(CListSheet* sheet, const std::string& name) {
  std::int32_t y = -1;
  return Find(sheet->GetRoot(), name)->GetTop(&y) ? y : -1;
}
std::int32_t Height(CListSheet* sheet) { return sheet->GetBounds().bottom - sheet->GetBounds().top; }

CInputSample Click(std::int32_t x, std::int32_t y, bool context = false) {
  return CInputSample(CPointL{x, y}, {}, CTimeStamp::Now(), context ? ContextButtonID() : PrimaryButtonID(),
                      MouseDownID());
}

TEST(ListSheet, ChildrenAreBuiltOnceAndTheLayoutFollowsExpansion) {
  Host host;
  TestListSheet* sheet = MakeSheet(host);
  TestNode* a = FindNode(sheet, "A");
  TestNode* c = FindNode(sheet, "C");
  EXPECT_EQ(a->builds, 0) << "a collapsed node builds nothing";
  // The sheet scrolls only up and down: the rows keep its whole width.
  EXPECT_EQ(sheet->GetBounds(), CRectL(0, 0, 200, 60));
  struct Step {
    const char* what;
    void (*act)(TestListSheet*);
    std::int32_t height;
  };
  const Step steps[] = {
      {"expand A", [](TestListSheet* s) { s->ExpandNode(FindNode(s, "A"), false); }, 100},
      {"expand A2", [](TestListSheet* s) { s->ExpandNode(FindNode(s, "A2"), false); }, 120},
      {"collapse A", [](TestListSheet* s) { s->CollapseNode(FindNode(s, "A"), false); }, 60},
      {"expand A again: A2 stays open", [](TestListSheet* s) { s->ExpandNode(FindNode(s, "A"), false); }, 120},
      {"an empty node stays closed", [](TestListSheet* s) { s->ExpandNode(FindNode(s, "C"), false); }, 120},
      {"and builds only once", [](TestListSheet* s) { s->ExpandNode(FindNode(s, "C"), false); }, 120},
  };
  for (const Step& s : steps) {
    s.act(sheet);
    EXPECT_EQ(Height(sheet), s.height) << s.what;
  }
  EXPECT_EQ(a->builds, 1);
  EXPECT_EQ(c->builds, 1);
  EXPECT_FALSE(c->IsExpanded());
  // Rows follow one another; a row of no height sits at the next row's top.
  const std::vector<std::pair<const char*, std::int32_t>> tops = {{"A", 0},  {"A1", 20}, {"A2", 40}, {"A2a", 60},
                                                                  {"B", 80}, {"Z", 100}, {"C", 100}};
  for (const auto& [name, top] : tops) EXPECT_EQ(TopOf(sheet, name), top) << name;
  // A row's bottom edge belongs to the next row; the empty row is never hit.
  const std::vector<std::pair<std::int32_t, const char*>> hits = {
      {0, "A"}, {19, "A"}, {20, "A1"}, {79, "A2a"}, {99, "B"}, {100, "C"}, {119, "C"}, {120, "-"}, {-1, "-"}};
  for (const auto& [y, name] : hits) {
    std::int32_t top = -1;
    EXPECT_EQ(NameOf(sheet->FindRow(CPointL{5, y}, &top)), name) << y;
    if (std::string(name) != "-") {
      EXPECT_EQ(top, TopOf(sheet, name)) << y;
    }
  }
  // A band whose bottom is a row's top leaves that row out.
  DrawLog().clear();
  sheet->DrawContents(CViewRegion(sheet, CRegion(CRectL(0, 20, 200, 60))));
  EXPECT_EQ(DrawLog(), (std::vector<std::string>{"A1@1", "A2@1"}));
  // A size change under a collapsed node leaves the layout alone until the
  // node opens.
  sheet->CollapseNode(FindNode(sheet, "A2"), false);
  ASSERT_TRUE(sheet->IsLayoutValid());
  auto* a2a = dynamic_cast<TestRow*>(Find(sheet->GetRoot(), "A2a"));
  a2a->SetHeight(50);
  a2a->InvalidateSize();
  EXPECT_TRUE(sheet->IsLayoutValid());
  sheet->ExpandNode(FindNode(sheet, "A2"), false);
  EXPECT_EQ(Height(sheet), 150);
  // Tall rows keep their height: nothing wraps round to overlap.
  a2a->SetHeight(70000);
  a2a->InvalidateSize();
  sheet->Relayout(false);
  EXPECT_EQ(a2a->GetSize().y, 70000);
  EXPECT_EQ(TopOf(sheet, "B"), 60 + 70000);
  EXPECT_EQ(NameOf(sheet->FindRow(CPointL{5, 60 + 69999}, nullptr)), "A2a");
  // Ties of the tree: the first row's previous is the root, the last
  // revealed row has no next.
  EXPECT_EQ(NameOf(Find(sheet->GetRoot(), "A")->GetPrevious(true, true)), "root");
  EXPECT_EQ(Find(sheet->GetRoot(), "C")->GetNext(true, true), nullptr);
  EXPECT_EQ(NameOf(Find(sheet->GetRoot(), "B")->GetPrevious(true, true)), "A2a");
}

TEST(ListSheet, KeysMoveTheSelectionThroughRevealedRows) {
  Host host;
  TestListSheet* sheet = MakeSheet(host, 50);
  sheet->ExpandNode(FindNode(sheet, "A"), false);
  sheet->ExpandNode(FindNode(sheet, "A2"), false);
  const CKeyModifiers none;
  const CKeyModifiers control(CKeyModifiers::kControl);
  auto key = [](UINT vk, CKeyModifiers modifiers, bool repeat) {
    return CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, vk, repeat ? 0x40000001 : 1, 0, {0, 0}}, modifiers, repeat);
  };
  struct Step {
    UINT vk;
    CKeyModifiers modifiers;
    bool repeat;
    bool handled;
    const char* selected;
    std::int32_t height;
  };
  const Step steps[] = {
      {VK_UP, none, false, true, "C", 120},   // none selected: the last revealed row
      {VK_DOWN, none, true, true, "C", 120},  // the last row: nothing, but handled
      {VK_UP, none, true, true, "Z", 120},    // repeats move too; a row of no height is a row
      {VK_UP, none, false, true, "B", 120},
      {VK_UP, none, false, true, "A2a", 120},
      {VK_UP, none, false, true, "A2", 120},
      {VK_LEFT, control, false, true, "A2", 100},
      {VK_DOWN, none, false, true, "B", 100},
      {VK_UP, none, false, true, "A2", 100},
      {VK_RIGHT, control, true, false, "A2", 100},  // an auto-repeat opens nothing
      {VK_RIGHT, control, false, true, "A2", 120},
      {VK_RIGHT, none, false, false, "A2", 120},  // without Ctrl: not ours
      {VK_UP, none, false, true, "A1", 120},
      {VK_RIGHT, control, false, true, "A1", 120},  // a leaf: nothing
      {VK_UP, none, false, true, "A", 120},
      {VK_UP, none, false, true, "A", 120},  // the first row: nothing, but handled
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.vk) + " " + s.selected);
    EXPECT_EQ(sheet->HandleKey(key(s.vk, s.modifiers, s.repeat)), s.handled);
    EXPECT_EQ(NameOf(sheet->GetSelectedRow()), s.selected);
    EXPECT_EQ(Height(sheet), s.height);
    EXPECT_TRUE(sheet->GetSelectedRow()->IsSelected());
  }
  // The selection is scrolled into the frame (50 high).
  sheet->HandleKey(key(VK_DOWN, none, false));
  sheet->HandleKey(key(VK_DOWN, none, false));
  sheet->HandleKey(key(VK_DOWN, none, false));
  ASSERT_EQ(NameOf(sheet->GetSelectedRow()), "A2a");
  const std::int32_t scroll = sheet->GetScrollPosition().y;
  EXPECT_LE(scroll, 60);
  EXPECT_GE(scroll + 50, 80);
  EXPECT_EQ(sheet->GetScrollPosition().x, 0);
}

TEST(ListSheet, ClicksSelectToggleAndClear) {
  Host host;
  TestListSheet* sheet = MakeSheet(host, 150);
  // As the view delivers them: a multi-click not taken is a press.
  auto press = [&](std::int32_t y, std::uint32_t count) {
    const CInputSample sample = Click(10, y);
    if (count < 2 || !sheet->MultiClickPrimary(sample, count)) sheet->PressPrimary(sample);
  };
  struct Step {
    std::int32_t y;
    std::uint32_t count;
    const char* selected;
    bool aOpen;
  };
  const Step steps[] = {
      {5, 1, "A", false},   {5, 2, "A", true},   // a double click toggles
      {5, 3, "A", false},                        // and a triple click again
      {25, 1, "B", false},  {5, 2, "A", false},  // the second click on another row selects it
      {140, 1, "-", false},                      // below the rows: nothing selected
  };
  for (const Step& s : steps) {
    press(s.y, s.count);
    EXPECT_EQ(NameOf(sheet->GetSelectedRow()), s.selected) << s.y << "/" << s.count;
    EXPECT_EQ(FindNode(sheet, "A")->IsExpanded(), s.aOpen) << s.y << "/" << s.count;
  }
  // Secondary clicks without a menu select like primary ones, or clear.
  sheet->PressContext(Click(10, 25, true));
  EXPECT_EQ(NameOf(sheet->GetSelectedRow()), "B");
  EXPECT_EQ(sheet->GetPressedRow(), nullptr);
  sheet->PressContext(Click(10, 140, true));
  EXPECT_EQ(sheet->GetSelectedRow(), nullptr);
  // Rebuilding a node clears a selection inside it, not the node's own.
  sheet->ExpandNode(FindNode(sheet, "A"), false);
  sheet->Select(Find(sheet->GetRoot(), "A1"), false);
  const int changes = sheet->selectionChanges;
  sheet->RebuildNode(FindNode(sheet, "A"), false);
  EXPECT_EQ(sheet->GetSelectedRow(), nullptr);
  EXPECT_EQ(sheet->selectionChanges, changes + 1);
  sheet->Select(FindNode(sheet, "A"), false);
  sheet->RebuildNode(FindNode(sheet, "A"), false);
  EXPECT_EQ(NameOf(sheet->GetSelectedRow()), "A");
  EXPECT_FALSE(sheet->Select(FindNode(sheet, "A"), false)) << "the same row again changes nothing";
}

// A row that offers "Delete" in its context menu and deletes itself.
class DeletableRow : public TestRow {
 public:
  DeletableRow(CListSheetNode* parent, const char* name, std::vector<std::string>& log)
      : TestRow(parent, name, 20), fLog(log) {}
  bool HandleMenu(const CMenuMessage& m) override {
    if (m.GetID().GetNumber() != kDelete) return false;
    fLog.push_back("asked, context row " + NameOf(GetSheet()->GetContextRow()));
    m.SetEnabled(true);
    return true;
  }
  bool HandleCommand(const CCommandMessage& m) override {
    if (m.GetID().GetNumber() != kDelete) return false;
    fLog.push_back("delete " + Name());
    GetParent()->RemoveChild(this, true, false);  // `this` is gone from here on
    return true;
  }
  static constexpr std::uint32_t kDelete = 0x8001;

 private:
  std::vector<std::string>& fLog;
};

TEST(ListSheet, DeletedRowsAreForgottenEverywhere) {
  Host host;
  std::vector<std::string> log;
  auto* sheet = new TestListSheet(&host, CRectL{0, 0, 200, 150}, [&](CListSheetNode& root) {
    root.InsertChild(new DeletableRow(&root, "D", log), 0, false, false);
    Node(root, "N", [](CListSheetNode& n) {
      Leaf(n, "N1");
      Node(n, "N2", [](CListSheetNode& n2) { Leaf(n2, "N2a"); });
    });
  });
  sheet->Initialize();
  CMenu menu(CObjID::FromNumber(16001), 16);
  new CCommandItem(&menu, u"Delete", {}, CObjID::FromNumber(DeletableRow::kDelete), 0);
  sheet->SetContextMenu(&menu);
  // A command from the row's context menu reaches it first; it deletes
  // itself, and the sheet keeps no pointer to it.
  KestrinHeadlessQueuePopupMenuAnswer(DeletableRow::kDelete);
  sheet->PressContext(Click(10, 5, true));
  EXPECT_EQ(log, (std::vector<std::string>{"asked, context row D", "delete D"}));
  EXPECT_EQ(sheet->GetContextRow(), nullptr);
  EXPECT_EQ(NameOf(sheet->FindRow(CPointL{5, 5}, nullptr)), "N");
  EXPECT_EQ(Height(sheet), 20);
  // A node holding the selected, hover and pressed rows goes with them.
  sheet->ExpandNode(FindNode(sheet, "N"), false);
  sheet->ExpandNode(FindNode(sheet, "N2"), false);
  sheet->PressPrimary(Click(10, 65));
  ASSERT_EQ(NameOf(sheet->GetSelectedRow()), "N2a");
  ASSERT_EQ(NameOf(sheet->GetPressedRow()), "N2a");
  sheet->UpdateHover(CPointL{10, 25});
  ASSERT_EQ(NameOf(sheet->GetHoverRow()), "N1");
  sheet->GetRoot()->RemoveChild(FindNode(sheet, "N"), true, false);
  EXPECT_EQ(sheet->GetSelectedRow(), nullptr);
  EXPECT_EQ(sheet->GetHoverRow(), nullptr);
  EXPECT_EQ(sheet->GetHoverPart(), 0);
  EXPECT_EQ(sheet->GetPressedRow(), nullptr);
  EXPECT_EQ(Height(sheet), 0);
  // Nothing left to move to; nothing dangles.
  const CKeyboardMessage down(MSG{nullptr, WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}}, CKeyModifiers(), false);
  EXPECT_TRUE(sheet->HandleKey(down));
  EXPECT_EQ(sheet->GetSelectedRow(), nullptr);
  sheet->Dispose();
  delete sheet;
}

}  // namespace
}  // namespace list_sheet_test
}  // namespace Tarvo
