#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <string>

#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using LayoutBuilderTest = test::HeadlessTest;

// A solid pane as a layout names it: "colour" holds its 0xRRGGBB value.
class LayoutSolidPane : public test::SolidPane {
 public:
  LayoutSolidPane(CView* super, const CLayoutItem& item)
      : SolidPane(super, GetLayoutInterior(item, super), static_cast<std::uint32_t>(item.GetInt("colour", 0)),
                  ReadViewBinding(item, 0, 0, 0)) {
    SetID(ReadViewID(item, CObjID()));
  }
};

// A plain popup window from a layout, drawn grey where no pane lies.
class LayoutWindow : public CWindow {
 public:
  LayoutWindow(CMessenger* super, const CLayoutItem& item) : CWindow(super, item) {}
  void DrawContents(const CViewRegion& region) override {
    GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(0xE0E0E0), 0));
  }
};

// A builder that counts the constants calls it gets.
class CountingBuilder : public CPaneBuilder<LayoutSolidPane, CPaneClassBuilder> {
 public:
  explicit CountingBuilder(const char* name) : CPaneBuilder(name) {}
  void DefineConstants(CLayoutContext& context) override {
    ++defines;
    context.DefineConstant("kTest_Colour", 0xE0C020);
  }
  int defines = 0;
};

CountingBuilder gSolidBuilder("TestSolidPane");
CWindowBuilder<LayoutWindow> gLayoutWindowBuilder("TestLayoutWindow");

CLayoutItem Solid(int left, int top, int width, int height, const char* colour, const char* id = nullptr) {
  CLayoutItem item("TestSolidPane");
  item.left = left, item.top = top, item.width = width, item.height = height;
  item.Set("colour", colour);
  if (id) item.Set("view_id", id);
  return item;
}

TEST_F(LayoutBuilderTest, RegistryFindsBuildersByExactName) {
  RegisterFrameworkBuilders();
  EXPECT_NE(LookupBuilder("CPane"), nullptr);
  EXPECT_NE(dynamic_cast<CPaneBuilderBase*>(LookupBuilder("CPane")), nullptr);
  EXPECT_NE(dynamic_cast<CWindowBuilderBase*>(LookupBuilder("CWindow")), nullptr);
  EXPECT_EQ(LookupBuilder("cpane"), nullptr);
  EXPECT_EQ(LookupBuilder(nullptr), nullptr);
  // The bucket of a name among 1021.
  const std::map<std::string, std::uint32_t> buckets{
      {"CView", 411}, {"CPane", 297}, {"CWindow", 13}, {"CContext", 292}};
  for (const auto& [name, bucket] : buckets)
    EXPECT_EQ(CBuilderTable::Hash(name.data(), std::uint32_t(name.size()), 1021), bucket) << name;

  // A second builder of a name wins; inserting without replace keeps the
  // first. Builders live as long as the program, as the registry expects.
  static CPaneClassBuilder first("TestTwice");
  static CPaneClassBuilder second("TestTwice");
  EXPECT_EQ(LookupBuilder("TestTwice"), &second);
  EXPECT_FALSE(GetBuilderRegistry().Insert("TestTwice", 9, &first, false));
  EXPECT_EQ(LookupBuilder("TestTwice"), &second);

  // Every builder is asked for its constants once.
  CLayoutContext context;
  const int before = gSolidBuilder.defines;
  DefineAllConstants(context);
  EXPECT_EQ(gSolidBuilder.defines, before + 1);
}

TEST_F(LayoutBuilderTest, PaneBuilderAddsCushionsToGivenSizes) {
  struct Case {
    std::int32_t width, height;
    const char* cushionKey;
    std::int32_t left, top, right, bottom;  // the cushions the key gives
  };
  const Case cases[] = {
      {100, 20, "cushion", 4, 4, 4, 4},
      {100, kLayoutUnset, "cushion", 4, 4, 4, 4},  // an unset size stays unset: an empty frame
      {100, 20, "cushion_x", 4, 0, 4, 0},
      {100, 20, "cushion_top", 0, 4, 0, 0},
      {100, 20, "cushion_bottom", 0, 0, 0, 4},
  };
  RegisterFrameworkBuilders();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cushionKey);
    CLayoutItem item("CPane");
    item.width = k.width, item.height = k.height;
    item.Set(k.cushionKey, 4);
    // The cell grows by the cushions on each side.
    {
      CLayoutItem cell = item;
      CLayoutContext context;
      context.SetItem(cell);
      auto* builder = dynamic_cast<CPaneBuilderBase*>(LookupBuilder("CPane"));
      ASSERT_NE(builder, nullptr);
      builder->AdjustSize(nullptr, context);
      EXPECT_EQ(cell.width, k.width + k.left + k.right);
      EXPECT_EQ(cell.height, k.height == kLayoutUnset ? kLayoutUnset : k.height + k.top + k.bottom);
    }
    // Built through a real generation, the pane sits in its cell inset by
    // the cushions and keeps the declared size.
    CLayoutItem layout("TestLayoutWindow");
    layout.width = 200, layout.height = 200;
    CLayoutItem child = item;
    child.left = 10, child.top = 30;
    child.Set("view_id", "Test/Cushioned");
    layout.AddChild(child);
    std::unique_ptr<CWindow> made(CreateWindowFromLayout(layout, nullptr));
    ASSERT_NE(made, nullptr);
    auto* pane = dynamic_cast<CPane*>(made->FindSubViewByID(CObjID("Test/Cushioned"), true));
    ASSERT_NE(pane, nullptr);
    const CRectL f = pane->GetFrameInSuper();
    EXPECT_EQ(f.left, 10 + k.left);
    EXPECT_EQ(f.top, 30 + k.top);
    EXPECT_EQ(f.right - f.left, k.width);
    EXPECT_EQ(f.bottom - f.top, k.height == kLayoutUnset ? 0 : k.height);
  }
}

TEST_F(LayoutBuilderTest, LayoutFrameRules) {
  test::TestWindow window(0, 0, 200, 200);
  CPane super(&window, CRectL{0, 0, 200, 200}, 0, kBind_Scrollable, 300, 300, CObjID());
  super.SetBounds(CRectL{5, 7, 305, 307}, false);
  struct Case {
    const char* name;
    CLayoutItem item;
    CRectL expected;
  };
  CLayoutItem none("CPane");
  CLayoutItem widthOnly("CPane");
  widthOnly.width = 50;
  widthOnly.Set("cushion_left", 3).Set("cushion_right", 2);
  CLayoutItem placed("CPane");
  placed.left = 10, placed.top = 20, placed.width = 108, placed.height = 28;
  placed.Set("cushion", 4);
  CLayoutItem interior("CPane");
  interior.left = 10, interior.width = 10;
  interior.Set("frame_interior", "kInterior_FrameInterior");
  const Case cases[] = {
      {"neither position nor size: empty at the bounds origin", none, {5, 7, 5, 7}},
      {"a width without a left starts at 0", widthOnly, {5, 7, 50, 7}},
      {"a cell of 108 x 28 with cushion 4", placed, {19, 31, 119, 51}},
      {"frame_interior in a plain view: its bounds", interior, {5, 7, 305, 307}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(GetLayoutInterior(k.item, &super), k.expected);
  }
}

TEST_F(LayoutBuilderTest, WindowFromAHandBuiltLayoutShowsNestedPanes) {
  // The same picture as the hand-made tree of the window tests.
  CLayoutItem layout("TestLayoutWindow");
  layout.width = 160, layout.height = 120;
  layout.Set("window_style", kWin_PlainToolPopup);
  layout.Set("window_title", "Layout");
  CLayoutItem& a = layout.AddChild(Solid(10, 10, 140, 100, "0x3060C0", "Test/A"));
  a.AddChild(Solid(10, 10, 60, 40, "0xC03030"));
  CLayoutItem& c = a.AddChild(Solid(50, 30, 70, 60, "0x30A030"));
  c.AddChild(Solid(10, 10, 30, 30, "kTest_Colour"));
  CLayoutItem& missing = layout.AddChild(CLayoutItem("TestNoSuchClass"));
  missing.width = 5;

  std::unique_ptr<CWindow> window(CreateWindowFromLayout(layout, nullptr));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CountSubViews(), 1);  // the class without a builder built nothing
  ASSERT_NE(window->FindSubViewByID(CObjID("Test/A"), false), nullptr);
  EXPECT_TRUE(window->IsInitialized());
  window->BeginExecution();
  Drain();
  CString title;
  window->GetTitle(title);
  EXPECT_EQ(title.ToUTF8String(), "Layout");
  test::Screenshot shot(window->GetHandle());
  test::ExpectMatchesGolden(shot, "nested_panes");

  // A root that is not a window gives no window.
  CLayoutItem notWindow("CPane");
  EXPECT_EQ(CreateWindowFromLayout(notWindow, nullptr), nullptr);
}

TEST(LayoutItemValues, DecimalNumbersIgnoreTheLocaleAndRefuseWhatIsNotOne) {
  // A comma-decimal locale must not change what a layout means.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const struct {
    const char* text;
    double expected;
  } cases[] = {{"1.5", 1.5}, {" 2 ", 2}, {"1e3", 1000}, {"-0.25", -0.25}, {"1,5", 7},  {"abc", 7},
               {"1.5x", 7},  {"", 7},    {"inf", 7},    {"nan", 7},       {"1e999", 7}};
  for (const auto& c : cases) {
    CLayoutItem item("CPane");
    item.Set("zoom", c.text);
    EXPECT_EQ(item.GetDouble("zoom", 7), c.expected) << c.text;
  }
  EXPECT_EQ(CLayoutItem("CPane").GetDouble("zoom", 7), 7);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace Tarvo
