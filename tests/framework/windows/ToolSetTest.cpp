// Tools, groups and sets: the current tool and its notifications, finding
// by identifier, delegation of input by modifiers, and destruction in any
// order leaving no dangling links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/windows/CTool.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace tool_set_test {
namespace {

using test::HeadlessTest;
using test::TestWindow;

std::vector<std::string> g_log;

std::string NameOf(const CObjID& id) { return id == CObjID() ? "-" : id.GetName().ToUTF8String(); }

class LogTool : public CTool {
 public:
  LogTool(CToolGroup* group, const char* id) : CTool(group, nullptr, CObjID(id)) {}
  CTool* GetDelegate(const CInputState& state) override {
    return state.modifiers.Has(CKeyModifiers::kOption) ? altDelegate : nullptr;
  }
  void PressPrimary(CView*, const CInputSample&) override { g_log.push_back(NameOf(GetID()) + " press"); }
  bool MultiClickPrimary(CView*, const CInputSample&, std::uint32_t n) override {
    g_log.push_back(NameOf(GetID()) + " multi" + std::to_string(n));
    return true;
  }
  CTool* altDelegate = nullptr;
};

class LogGroup : public CToolGroup {
 public:
  using CToolGroup::CToolGroup;
  void OnToolChanged(CTool* now, CTool* old) override {
    g_log.push_back("group " + NameOf(now->GetID()) + " from " + (old ? NameOf(old->GetID()) : "-"));
  }
};

class LogSet : public CToolSet {
 public:
  using CToolSet::CToolSet;
  void OnToolChanged(CToolGroup* g, CTool* t, CToolGroup* og, CTool* ot) override {
    g_log.push_back("set " + NameOf(g->GetID()) + "/" + NameOf(t->GetID()) + " from " +
                    (og ? NameOf(og->GetID()) : "-") + "/" + (ot ? NameOf(ot->GetID()) : "-"));
  }
};

class ClientPane : public CPane {
 public:
  ClientPane(CView* super) : CPane(super, CRectL{0, 0, 10, 10}, 0, kBind_Fixed, CObjID()) {}
  void ToolChanged(CToolGroup* g, CTool* t, std::int32_t flag) override {
    g_log.push_back("client " + NameOf(g->GetID()) + "/" + NameOf(t->GetID()) + " " + std::to_string(flag));
  }
  void ToolSetGone(CToolSet* set) override { g_log.push_back("client gone " + NameOf(set->GetID())); }
};

std::vector<std::string> Take() {
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}

class ToolSetTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_log.clear();
  }
};

TEST_F(ToolSetTest, TheFirstToolIsCurrentUntilAnotherIsChosen) {
  TestWindow window(0, 0, 50, 50);
  auto* client = new ClientPane(&window);
  LogSet set("Test/Tool/Set");
  set.AddClient(client);
  LogGroup group(&set, "Test/Tool/Group");
  LogTool zoom(&group, "Test/Tool/Zoom"), hand(&group, "Test/Tool/Hand");
  EXPECT_EQ(group.GetCurrentTool(), &zoom);
  EXPECT_EQ(set.GetCurrentGroup(), &group);
  EXPECT_EQ(set.GetCurrentTool(), &zoom);

  struct Step {
    CTool* choose;
    std::vector<std::string> log;
  };
  const Step steps[] = {
      // Choosing what is already reported current changes nothing.
      {&zoom, {}},
      {&hand,
       {"group Test/Tool/Hand from Test/Tool/Zoom", "client Test/Tool/Group/Test/Tool/Hand 1",
        "set Test/Tool/Group/Test/Tool/Hand from Test/Tool/Group/Test/Tool/Zoom"}},
      {&hand, {}},
      {nullptr, {}},
  };
  for (const Step& s : steps) {
    set.SetCurrentTool(s.choose);
    EXPECT_EQ(Take(), s.log);
  }
  EXPECT_EQ(set.GetCurrentTool(), &hand);
  set.SetCurrentToolByID("Test/Tool/Zoom");
  EXPECT_EQ(set.GetCurrentTool(), &zoom);
  EXPECT_EQ(Take().size(), 3u);
  set.RemoveClient(client);
}

TEST_F(ToolSetTest, FindingByIdentifier) {
  CToolSet set("Test/Find/Set");
  CToolGroup first(&set, "Test/Find/First"), second(&set, "Test/Find/Second");
  CTool a(&first, nullptr, "Test/Find/A"), b(&second, nullptr, "Test/Find/B");
  // A tool that bears a group's identifier is shadowed by the group.
  CTool shadow(&second, nullptr, "Test/Find/First");
  struct Case {
    const char* id;
    CToolGroup* group;
    CTool* tool;
  };
  const Case cases[] = {
      {"Test/Find/A", &first, &a},          {"Test/Find/B", &second, &b},
      {"Test/Find/First", &first, nullptr}, {"Test/Find/Second", &second, nullptr},
      {"Test/Find/None", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CToolGroup* g = reinterpret_cast<CToolGroup*>(1);
    CTool* t = reinterpret_cast<CTool*>(1);
    set.FindTool(c.id, g, t);
    EXPECT_EQ(g, c.group);
    EXPECT_EQ(t, c.tool);
  }
  EXPECT_EQ(set.FindToolByID("Test/Find/First"), &shadow);
  EXPECT_EQ(set.FindGroup("Test/Find/Second"), &second);
  EXPECT_EQ(CToolSet::Find("Test/Find/Set"), &set);
  EXPECT_EQ(CToolSet::Find("Test/Find/Other"), nullptr);
}

TEST_F(ToolSetTest, InputGoesToTheDelegateWhileItsModifierIsHeld) {
  CToolSet set("Test/Delegate/Set");
  CToolGroup group(&set, "Test/Delegate/Group");
  LogTool hand(&group, "Test/Delegate/Hand"), zoom(&group, "Test/Delegate/Zoom");
  hand.altDelegate = &zoom;
  zoom.altDelegate = &zoom;  // itself: handled as no delegate
  struct Case {
    CTool* tool;
    std::uint32_t modifiers;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {&hand, 0, {"Test/Delegate/Hand press", "Test/Delegate/Hand multi2"}},
      {&hand, CKeyModifiers::kOption, {"Test/Delegate/Zoom press", "Test/Delegate/Zoom multi2"}},
      {&zoom, CKeyModifiers::kOption, {"Test/Delegate/Zoom press", "Test/Delegate/Zoom multi2"}},
  };
  for (const Case& c : cases) {
    const CInputSample s(CPointL{1, 2}, CKeyModifiers(c.modifiers), CTimeStamp(), PrimaryButtonID(), MouseDownID());
    c.tool->ToolPressPrimary(nullptr, s);
    EXPECT_TRUE(c.tool->ToolMultiClickPrimary(nullptr, s, 2));
    EXPECT_EQ(Take(), c.log);
  }
  // Handlers a tool does not override answer "not handled".
  const CInputSample s(CPointL{}, CKeyModifiers(), CTimeStamp(), ContextButtonID(), MouseDownID());
  EXPECT_FALSE(hand.ToolMultiClickContext(nullptr, s, 2));
}

TEST_F(ToolSetTest, DestructionInAnyOrderLeavesNoDanglingLinks) {
  TestWindow window(0, 0, 50, 50);
  auto* client = new ClientPane(&window);
  auto set = std::make_unique<CToolSet>("Test/Gone/Set");
  set->AddClient(client);
  auto group = std::make_unique<CToolGroup>(set.get(), "Test/Gone/Group");
  auto a = std::make_unique<CTool>(group.get(), nullptr, "Test/Gone/A");
  auto b = std::make_unique<CTool>(group.get(), nullptr, "Test/Gone/B");
  set->SetCurrentTool(b.get());
  Take();
  // The current tool goes: the group falls back to its first tool.
  b.reset();
  EXPECT_EQ(group->CountTools(), 1);
  EXPECT_EQ(set->GetCurrentTool(), a.get());
  // The set goes before its group and tool.
  set.reset();
  EXPECT_EQ(Take(), std::vector<std::string>{"client gone Test/Gone/Set"});
  EXPECT_EQ(group->GetSet(), nullptr);
  EXPECT_EQ(a->GetToolSet(), nullptr);
  EXPECT_EQ(CToolSet::Find("Test/Gone/Set"), nullptr);
  // The group goes before its tool.
  group.reset();
  EXPECT_EQ(a->GetGroup(), nullptr);
  a.reset();
}

TEST_F(ToolSetTest, AToolOfAnotherSetOrWithoutAGroupIsNotChosen) {
  CToolSet one("Test/Other/One"), two("Test/Other/Two");
  CToolGroup g1(&one, "Test/Other/G1"), g2(&two, "Test/Other/G2");
  CTool t1(&g1, nullptr, "Test/Other/T1"), t2(&g2, nullptr, "Test/Other/T2"), loose(nullptr, nullptr, "Test/Other/L");
  one.SetCurrentTool(&t2);
  one.SetCurrentTool(&loose);
  EXPECT_EQ(one.GetCurrentGroup(), &g1);
  EXPECT_EQ(one.GetCurrentTool(), &t1);
  EXPECT_EQ(two.GetCurrentTool(), &t2);
}

TEST_F(ToolSetTest, AToolWhoseImageIsMissingStillJoinsItsGroup) {
  CToolSet set("Test/Image/Set");
  CToolGroup group(&set, "Test/Image/Group");
  CTool tool(&group, "NoSuchToolImage.png", "Test/Image/Tool");
  EXPECT_EQ(group.CountTools(), 1);
  EXPECT_EQ(set.GetCurrentTool(), &tool);
}

}  // namespace
}  // namespace tool_set_test
}  // namespace Tarvo
