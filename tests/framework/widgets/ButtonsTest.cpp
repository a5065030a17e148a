// Button graphics and their registry, the drawn button's press tracking
// and messages, tool buttons with their tool set, and the tool grid.
#include <gtest/gtest.h>

#include <memory>

#include "framework/draw/CDrawTools.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CButton.h"
#include "framework/widgets/CButtonGraphic.h"
#include "framework/widgets/CGridPane.h"
#include "framework/widgets/CToolButton.h"
#include "framework/widgets/CToolGrid.h"
#include "framework/windows/CTool.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::WidgetTest;

TEST(ButtonGraphics, DrawStatesPutPressedBeforeHot) {
  const struct {
    bool enabled, active, pressed, hot;
    std::int32_t state;
  } cases[] = {{true, true, false, false, 0}, {true, true, true, true, 1},   {true, true, false, true, 2},
               {true, false, true, true, 3},  {false, true, true, false, 4}, {false, false, false, true, 5}};
  for (const auto& c : cases) EXPECT_EQ(ComputeDrawState(c.enabled, c.active, c.pressed, c.hot), c.state) << c.state;
}

TEST(ButtonGraphics, StylesAndNamesChooseTheGraphic) {
  const struct {
    const char* keys;  // "class" or a style number
    const char* kind;
    std::int32_t width, height;
    bool fullBackdrop;
  } cases[] = {
      {"0", "CButtonGraphic", 26, 23, false},
      {"1", "CBevelButtonGraphic", 27, 23, false},
      {"2", "CButtonGraphic", 26, 23, false},
      {"3", "CButtonGraphic", 26, 23, false},
      {"9", "CDisclosureButtonGraphic", 17, 16, false},
      {"10", "CToolButtonGraphic", 27, 23, false},
      {"11", "CEmptyButtonGraphic", 26, 22, true},
      {"99", "CButtonGraphic", 26, 23, false},
      {"CToolButtonGraphic", "CToolButtonGraphic", 27, 23, false},
      {"NoSuchGraphic", "CButtonGraphic", 26, 23, false},
  };
  for (const auto& c : cases) {
    CLayoutItem item("CButton");
    const std::string keys = c.keys;
    if (std::isdigit(static_cast<unsigned char>(keys[0])))
      item.Set("button_style", std::stoi(keys));
    else
      item.Set("button_style_class", keys).Set("button_style", 11);  // the class wins
    std::unique_ptr<CButtonGraphic> g(CreateButtonGraphicFromLayout(item));
    ASSERT_NE(g, nullptr) << c.keys;
    const CButtonGraphic& made = *g;
    const bool kindMatches = std::string(c.kind) == "CButtonGraphic"
                                 ? typeid(made) == typeid(CButtonGraphic)
                                 : std::string(typeid(made).name()).find(c.kind) != std::string::npos;
    EXPECT_TRUE(kindMatches) << c.keys;
    EXPECT_EQ(g->GetPreferredWidth(), c.width) << c.keys;
    EXPECT_EQ(g->GetPreferredHeight(), c.height) << c.keys;
    EXPECT_EQ(g->NeedsFullBackdrop(), c.fullBackdrop) << c.keys;
    EXPECT_EQ(GetButtonGraphicOutsets(item), (CRectL{0, 0, 0, 0})) << c.keys;
  }
}

TEST(ButtonGraphics, TheRegistryKeepsTheFirstFactory) {
  RegisterButtonGraphic("TestGraphic", [] { return static_cast<CButtonGraphic*>(new CBevelButtonGraphic()); });
  RegisterButtonGraphic("TestGraphic", [] { return static_cast<CButtonGraphic*>(new CEmptyButtonGraphic()); });
  std::unique_ptr<CButtonGraphic> g(CreateButtonGraphic("TestGraphic"));
  EXPECT_NE(dynamic_cast<CBevelButtonGraphic*>(g.get()), nullptr);
  UnregisterButtonGraphic("TestGraphic");
  g.reset(CreateButtonGraphic("TestGraphic"));
  const CButtonGraphic& fallback = *g;
  EXPECT_EQ(typeid(fallback), typeid(CButtonGraphic));
}

TEST(ButtonGraphics, PressedToolAndBevelContentShiftsOnePixel) {
  const CRectL frame{10, 10, 37, 33};
  CButtonGraphic plain(frame, 1, 0);
  CToolButtonGraphic tool(frame, 1, 0);
  CBevelButtonGraphic bevel(frame, 1, 0);
  CRectL r;
  plain.GetContentRect(r);
  EXPECT_EQ(r, (CRectL{12, 12, 35, 30}));
  tool.GetContentRect(r);
  EXPECT_EQ(r, (CRectL{13, 13, 36, 32}));
  bevel.GetContentRect(r);
  EXPECT_EQ(r, (CRectL{13, 13, 36, 32}));
  tool.SetState(true, true, false, true);
  tool.GetContentRect(r);
  EXPECT_EQ(r, (CRectL{12, 12, 35, 31}));
}

// A graphic that names the drawer the dispatch reached.
class ProbeGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  void DrawNormalOff(CSystemPort&) const override { drawn = "NormalOff"; }
  void DrawNormalOn(CSystemPort&) const override { drawn = "NormalOn"; }
  void DrawPressedOff(CSystemPort&) const override { drawn = "PressedOff"; }
  void DrawInactiveOff(CSystemPort&) const override { drawn = "InactiveOff"; }
  void DrawInactiveOn(CSystemPort&) const override { drawn = "InactiveOn"; }
  mutable std::string drawn;
};

TEST_F(WidgetTest, DrawDispatchFollowsTheDelegations) {
  const struct {
    std::int32_t state, value;
    const char* drawer;
  } cases[] = {{0, 0, "NormalOff"},  {0, 2, "NormalOn"},    {0, 7, "NormalOff"}, {1, 1, "PressedOff"},
               {5, 1, "InactiveOn"}, {4, 0, "InactiveOff"}, {9, 1, "NormalOn"},  {3, 2, "InactiveOn"}};
  for (const auto& c : cases) {
    ProbeGraphic g(CRectL{0, 0, 10, 10}, c.state, c.value);
    g.Draw(*window);
    EXPECT_EQ(g.drawn, c.drawer) << c.state << "/" << c.value;
  }
}

TEST_F(WidgetTest, PlainLooksOfTheDefaultGraphic) {
  CDrawTools* tools = GetDrawTools(true);
  const auto rgb = [](const CColor* c) { return c->ToColorRef() & 0xFFFFFFu; };
  // On: a face ring, black top-left and shadow bottom-right edges, window inside.
  CButtonGraphic on(CRectL{10, 10, 36, 33}, 0, 1);
  window->CSystemPort::Draw(on);
  EXPECT_EQ(window->Pixel(10, 10), rgb(tools->GetFaceColor()));
  EXPECT_EQ(window->Pixel(11, 11), rgb(tools->GetBlackColor()));
  EXPECT_EQ(window->Pixel(34, 11), rgb(tools->GetBlackColor())) << "the top edge owns the corner";
  EXPECT_EQ(window->Pixel(34, 20), rgb(tools->GetShadowColor()));
  EXPECT_EQ(window->Pixel(20, 20), rgb(tools->GetWindowColor()));
  // Disabled on draws as inactive on: the shadow ring.
  CButtonGraphic disabled(CRectL{40, 10, 66, 33}, 4, 1);
  window->CSystemPort::Draw(disabled);
  EXPECT_EQ(window->Pixel(41, 20), rgb(tools->GetShadowColor()));
  EXPECT_EQ(window->Pixel(50, 20), rgb(tools->GetFaceColor()));
}

class ButtonTest : public WidgetTest {
 protected:
  CButton* Button(EButtonValue value = EButtonValue::kOff, CButtonControl::EKind kind = CButtonControl::kPushButton) {
    return new CButton(window.get(), CRectL{20, 20, 46, 43}, 0, 0, CObjID("b"), kind, value, kButtonStyle_Default);
  }
};

TEST_F(ButtonTest, ALaidOutButtonIs26By23) {
  Load(
      "CPane() { CButton(view_id: 'b'); CButton(view_id: 't', button_style: kButtonStyle_Tool);"
      " CButton(view_id: 'i', interior_width: 40); CCustomButton(view_id: 'c'); }");
  EXPECT_EQ(Find<CButton>("b")->GetFrameSize(), (CPointL{26, 23}));
  EXPECT_EQ(Find<CButton>("b")->GetMinSize(), (CPointL{26, 23}));
  EXPECT_EQ(Find<CButton>("t")->GetFrameSize(), (CPointL{27, 23}));
  EXPECT_EQ(Find<CButton>("i")->GetFrameSize(), (CPointL{44, 23}));
  EXPECT_EQ(Find<CCustomButton>("c")->GetFrameSize(), (CPointL{16, 16}));
}

TEST_F(ButtonTest, AClickSendsTheCommandButADragOutSendsNothing) {
  CButton* b = Button();
  window->UpdateNow();
  Click(b, CPointL{10, 10});
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], CObjID("b"));
  Click(b, CPointL{10, 10}, true);
  EXPECT_EQ(window->commands.size(), 2u) << "the right button presses too";
  Drag(b, CPointL{10, 10}, {CPointL{100, 100}});
  EXPECT_EQ(window->commands.size(), 2u);
  EXPECT_EQ(b->GetFlags() & (CCustomButton::kFlag_Tracking | CCustomButton::kFlag_Pressed), 0u);
  Drag(b, CPointL{10, 10}, {CPointL{100, 100}, CPointL{12, 12}});
  EXPECT_EQ(window->commands.size(), 3u) << "back inside before the release";
}

TEST_F(ButtonTest, ACheckButtonTogglesAndReportsTheValue) {
  CButton* b = Button(EButtonValue::kNeutral, CButtonControl::kCheckButton);
  Click(b, CPointL{10, 10});
  EXPECT_EQ(b->GetValue(), EButtonValue::kOn);
  Click(b, CPointL{10, 10});
  EXPECT_EQ(b->GetValue(), EButtonValue::kOff);
  ASSERT_EQ(window->values.size(), 2u);
  const auto* first = dynamic_cast<const CValMsg<EButtonValue>*>(window->values[0].second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTyped(), EButtonValue::kOn);
  EXPECT_EQ(first->GetPrevious(), EButtonValue::kNeutral);
  EXPECT_EQ(first->GetStart(), EButtonValue::kNeutral);
  EXPECT_TRUE(window->commands.empty());
}

TEST_F(ButtonTest, DisabledButtonsAndInactiveWindowsStartNoPress) {
  CButton* b = Button();
  b->Disable();
  Click(b, CPointL{10, 10});
  EXPECT_TRUE(window->commands.empty());
  b->Enable();
  window->DeactivateView();
  Click(b, CPointL{10, 10});
  b->PressPrimary(
      CInputSample(CPointL{10, 10}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), PrimaryButtonID()));
  EXPECT_TRUE(window->commands.empty());
  // Setting the value it has does not invalidate.
  window->ActivateView();
  window->UpdateNow();
  b->SetValue(EButtonValue::kOff);
  CRegion invalid;
  window->GetInvalidRegion(invalid);
  EXPECT_TRUE(invalid.IsEmpty());
}

class ToolButtonTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    set = std::make_unique<CToolSet>(CObjID("Project/Tool/MainSet"));
    group = new CToolGroup(set.get(), CObjID("group"));
    zoom = new CTool(group, "ZoomPlus.png", CObjID("zoom"));
    hand = new CTool(group, "ZoomMinus.png", CObjID("hand"));
    Load(
        "CPane() { CToolGrid(view_id: 'grid', cell_count_x: 3, cell_count_y: 1) {"
        "  CToolButton(view_id: 'zoom', tool_set: 'Project/Tool/MainSet', frame_interior: 0);"
        "  CToolButton(view_id: 'hand', tool_set: 'Project/Tool/MainSet', frame_interior: 1);"
        "  CToolButton(view_id: 'group', tool_set: 'Project/Tool/MainSet', frame_interior: 2); } }");
    zoomButton = Find<CToolButton>("zoom");
    handButton = Find<CToolButton>("hand");
    groupButton = Find<CToolButton>("group");
    ASSERT_TRUE(zoomButton && handButton && groupButton);
  }
  void TearDown() override {
    // The panes go with the window; the tools outlive them here.
    WidgetTest::TearDown();
    delete zoom;
    delete hand;
    delete group;
    set.reset();
  }
  std::unique_ptr<CToolSet> set;
  CToolGroup* group = nullptr;
  CTool* zoom = nullptr;
  CTool* hand = nullptr;
  CToolButton *zoomButton = nullptr, *handButton = nullptr, *groupButton = nullptr;
};

TEST_F(ToolButtonTest, PressesSelectToolsAndTheButtonsFollow) {
  EXPECT_TRUE(zoomButton->IsToolButton());
  EXPECT_TRUE(groupButton->IsGroupButton());
  EXPECT_EQ(zoomButton->GetFrameSize(), (CPointL{25, 21})) << "the grid's cell";
  EXPECT_EQ(set->GetCurrentTool(), zoom);
  EXPECT_TRUE(zoomButton->IsOn());
  EXPECT_TRUE(groupButton->IsOn());
  Click(handButton, CPointL{10, 10});
  EXPECT_EQ(set->GetCurrentTool(), hand);
  EXPECT_TRUE(handButton->IsOn());
  EXPECT_FALSE(zoomButton->IsOn());
  EXPECT_TRUE(groupButton->IsOn()) << "any tool of its group";
  EXPECT_EQ(groupButton->GetTool(), hand);
  Click(zoomButton, CPointL{10, 10}, true);
  EXPECT_EQ(set->GetCurrentTool(), zoom) << "the right button selects too";
  EXPECT_TRUE(window->commands.empty()) << "tool buttons send no command";
  // In an inactive window presses select nothing.
  window->DeactivateView();
  handButton->PressPrimary(
      CInputSample(CPointL{10, 10}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), PrimaryButtonID()));
  EXPECT_EQ(set->GetCurrentTool(), zoom);
}

TEST_F(ToolButtonTest, PlainLooksShowTheCurrentToolSunken) {
  CDrawTools* tools = GetDrawTools(true);
  const auto rgb = [](const CColor* c) { return c->ToColorRef() & 0xFFFFFFu; };
  window->UpdateNow();
  const auto at = [&](const CToolButton* b, CPointL p) {
    b->LocalToPort(p);
    return window->Pixel(p.x, p.y);
  };
  // Down: black top and left, shadow bottom and right, the window colour inside.
  EXPECT_EQ(at(zoomButton, CPointL{0, 0}), rgb(tools->GetBlackColor()));
  EXPECT_EQ(at(zoomButton, CPointL{24, 10}), rgb(tools->GetShadowColor()));
  EXPECT_EQ(at(zoomButton, CPointL{1, 19}), rgb(tools->GetWindowColor()));
  // Up and not hot: all face.
  EXPECT_EQ(at(handButton, CPointL{0, 0}), rgb(tools->GetFaceColor()));
  // Down under the pointer: the face inside.
  zoomButton->MouseEnter(CPointL{3, 3});
  EXPECT_EQ(at(zoomButton, CPointL{1, 19}), rgb(tools->GetFaceColor()));
  EXPECT_EQ(at(zoomButton, CPointL{0, 0}), rgb(tools->GetBlackColor()));
  // Inactive: every button is face coloured.
  window->DeactivateView();
  window->UpdateNow();
  EXPECT_EQ(at(zoomButton, CPointL{0, 0}), rgb(tools->GetFaceColor()));
}

TEST_F(ToolButtonTest, ADestroyedSetLeavesNothingBehindToDraw) {
  set.reset();
  EXPECT_EQ(zoomButton->GetToolSet(), nullptr);
  EXPECT_EQ(zoomButton->GetToolGroup(), nullptr);
  EXPECT_EQ(zoomButton->GetTool(), nullptr);
  EXPECT_EQ(zoomButton->GetToolIcon(), nullptr);
  // The tools go too; drawing and clicks must not reach them.
  delete zoom;
  delete hand;
  delete group;
  zoom = hand = nullptr;
  group = nullptr;
  window->RefreshAll();
  window->UpdateNow();
  Click(zoomButton, CPointL{10, 10});
  EXPECT_EQ(zoomButton->GetTool(), nullptr);
}

TEST_F(WidgetTest, ToolGridsAreSizedByTheirCellsAndDivider) {
  Load(
      "CPane() { CToolGrid(view_id: 'plain', cell_count_x: 3, cell_count_y: 1, tool_frame: kToolFrame_Normal);"
      " CToolGrid(view_id: 'ldiv', cell_count_x: 3, cell_count_y: 1, tool_frame: kToolFrame_LDiv);"
      " CToolGrid(view_id: 'odd', cell_count_x: 2, tool_frame: 9);"
      " CGridPane(view_id: 'bare'); CGridPane(view_id: 'g', cell_count_x: 3, cell_size: 10, cell_spacing: 2,"
      "   frame_size: 1, width: 60) { CPane(view_id: 'c4', frame_interior: 4); }"
      " CToolButton(view_id: 'lone'); }");
  EXPECT_EQ(Find<CToolGrid>("plain")->GetFrameSize(), (CPointL{77, 21}));
  EXPECT_EQ(Find<CToolGrid>("ldiv")->GetFrameSize(), (CPointL{81, 23}));
  EXPECT_EQ(Find<CToolGrid>("odd")->GetFrameSize(), (CPointL{51, 21}));
  EXPECT_EQ(Find<CToolGrid>("odd")->GetFrameInsets(), (CRectL{0, 0, 0, 0}));
  EXPECT_EQ(Find<CGridPane>("bare")->GetFrameSize(), (CPointL{1, 1}));
  EXPECT_EQ(Find<CToolButton>("lone")->GetFrameSize(), (CPointL{24, 20}));
  auto* g = Find<CGridPane>("g");
  EXPECT_EQ(g->GetFrameSize(), (CPointL{60, 12})) << "a given width stands";
  // Cell 4 of three columns: column 1, row 1, past the only row.
  const CRectL cell = g->GetCellFrame(1, 1);
  EXPECT_EQ(cell.right - cell.left, 10);
  EXPECT_EQ(Find<CPane>("c4")->GetFrameInSuper(), cell);
  // No columns: every index is the empty rectangle at the inner corner.
  CGridPane none(window.get(), CPointL{5, 5}, CPointL{0, 1}, CPointL{10, 10}, CPointL{0, 0}, CRectL{1, 1, 1, 1}, 0, 0,
                 CObjID());
  CRectL r;
  none.GetInteriorRect(r, 3);
  EXPECT_TRUE(r.IsEmpty());
}

}  // namespace
}  // namespace Tarvo
