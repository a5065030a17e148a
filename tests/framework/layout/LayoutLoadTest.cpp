#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/data/CBlock.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CUlvoGenerator.h"
#include "framework/layout/NamedConstants.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CViewBuilder.h"
#include "platform/WinResources.h"
#include "tests/framework/windows/WindowTestSupport.h"
#include "tests/support/RunProgram.h"

namespace Tarvo {
namespace {

// What the probes saw, in the order they were made.
struct ProbeRecord {
  std::string id;
  bool windowHadNativeWindow;
  std::string label;
  std::int32_t global;
};
std::vector<ProbeRecord> gProbes;
int gInitializations = 0;
int gCreates = 0;
int gAdjusts = 0;
int gLiveDialogs = 0;

class ProbePane : public CPane {
 public:
  ProbePane(CView* super, const CLayoutItem& item) : CPane(super, item) {
    CWindow* window = super ? super->GetWindow() : nullptr;
    gProbes.push_back(ProbeRecord{item.GetString("view_id", ""), window && window->GetHandle() != nullptr,
                                  item.GetString("label", ""), item.GetInt("probe_value", -1)});
  }
  void Initialize() override { ++gInitializations; }
};

class ProbeBuilder : public CPaneBuilder<ProbePane, CPaneClassBuilder> {
 public:
  ProbeBuilder() : CPaneBuilder("TestProbePane") {}
  void AdjustSize(CView* super, CLayoutContext& context) override {
    ++gAdjusts;
    CPaneBuilder::AdjustSize(super, context);
  }
  CPane* Create(CView* super, CLayoutContext& context) override {
    ++gCreates;
    return CPaneBuilder::Create(super, context);
  }
  void DefineConstants(CLayoutContext& context) override { context.DefineConstant("kPos_Center", 99); }
};
ProbeBuilder gProbeBuilder;

// A builder that completes its definition through the item's setters.
class SettingBuilder : public CPaneClassBuilder {
 public:
  SettingBuilder() : CPaneClassBuilder("TestSettingPane") {}
  void AdjustSize(CView*, CLayoutContext& context) override {
    context.SetInt("height", 33);
    context.SetBool("reverse", true);
  }
};
SettingBuilder gSettingBuilder;

// A dialog that counts how many of it are alive.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog(CMessenger* super, const CLayoutItem& item) : CDialog(super, item) { ++gLiveDialogs; }
  ~ProbeDialog() override { --gLiveDialogs; }
};
CWindowBuilder<ProbeDialog> gProbeDialogBuilder("TestProbeDialog");

const std::string& Fixture() {
  static const std::string text =
      kestrin_test::Slurp(std::string(KESTRIN_TEST_DATA) + "/framework/layout/ChooseImageTypeDialog.ulvo");
  return text;
}

class LayoutLoadTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    gProbes.clear();
    gInitializations = gCreates = gAdjusts = 0;
    static const bool registered = [] {
      static const KestrinResourceEntry entries[] = {
          {"ULVf", "ChooseImageTypeDialog.ulvo", reinterpret_cast<const unsigned char*>(Fixture().data()),
           Fixture().size()},
          {"ULVf", "#700", reinterpret_cast<const unsigned char*>(""), 0},
      };
      KestrinRegisterResources(nullptr, entries, 2);
      return true;
    }();
    ASSERT_TRUE(registered);
    ASSERT_FALSE(Fixture().empty());
  }
  static void ExpectIdle(const CLayoutContext& context) {
    EXPECT_EQ(context.GetGenerator(), nullptr);
    EXPECT_EQ(context.GetOwner(), nullptr);
    EXPECT_EQ(context.GetSuperPane(), nullptr);
    EXPECT_EQ(context.GetTargetWindow(), nullptr);
    EXPECT_EQ(context.GetRootWindow(), nullptr);
    EXPECT_EQ(context.GetContextView(), nullptr);
    EXPECT_EQ(context.GetSizeOut(), nullptr);
  }
};

TEST_F(LayoutLoadTest, DialogFromItsResourceIsBuiltPlacedAndInitialisedOnce) {
  CLayoutContext context;
  // The resource name is found whatever its case.
  std::unique_ptr<CWindow> window(context.CreateWindow(CLayoutSource::Resource("chooseimagetypedialog.ULVO"), nullptr));
  ExpectIdle(context);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(dynamic_cast<CDialog*>(window.get()), nullptr);
  EXPECT_EQ(window->GetSuper(), static_cast<CMessenger*>(CProcess::GetProcess()));
  CString title;
  window->GetTitle(title);
  EXPECT_EQ(title.ToUTF8String(), "Choose Image Type");

  // The window existed with its native window before the first pane.
  ASSERT_EQ(gProbes.size(), 4u);
  for (const ProbeRecord& p : gProbes) EXPECT_TRUE(p.windowHadNativeWindow) << p.id;
  EXPECT_EQ(gProbes[0].id, "Probe/Title");
  EXPECT_EQ(gProbes[0].label, "Open");  // a four-character text reaches the builder
  EXPECT_EQ(gInitializations, 4);       // once each
  EXPECT_TRUE(window->IsInitialized());

  // Placed as a column: margin 12, spacing 8.
  const struct {
    const char* id;
    CRectL frame;
  } frames[] = {{"Probe/Title", {12, 12, 212, 32}},
                {"Choices", {12, 40, 176, 64}},
                {"Probe/Raw", {0, 0, 80, 24}},
                {"Probe/Rendered", {84, 0, 164, 24}},
                {"Probe/Buttons", {122, 72, 212, 96}}};
  for (const auto& f : frames) {
    const CView* view = window->FindSubViewByID(CObjID(f.id), true);
    ASSERT_NE(view, nullptr) << f.id;
    EXPECT_EQ(view->GetFrameInSuper(), f.frame) << f.id;
  }
  const CRectL bounds = window->GetBounds();
  EXPECT_EQ(bounds.right - bounds.left, 224);
  EXPECT_EQ(bounds.bottom - bounds.top, 108);
}

TEST_F(LayoutLoadTest, SourcesAndTheirFailures) {
  CLayoutContext context;
  // A missing resource and a null text load nothing and raise nothing.
  EXPECT_EQ(context.CreateWindow(CLayoutSource::Resource("NoSuchLayout.ulvo"), nullptr), nullptr);
  EXPECT_EQ(context.CreateWindow(CLayoutSource::Resource(std::uint16_t{701}), nullptr), nullptr);
  EXPECT_EQ(context.CreateWindow(CLayoutSource::Text(nullptr), nullptr), nullptr);
  EXPECT_EQ(context.MeasureLayout(CLayoutSource::Resource("NoSuchLayout.ulvo"), nullptr, 0), (CPointL{0, 0}));
  // An empty resource loads as an empty text, which the parser refuses.
  EXPECT_THROW(context.LoadResource(std::uint16_t{700}), std::logic_error);
  ExpectIdle(context);
  // A block is read as text.
  const std::string text = "TestProbeDialog(width: 50, height: 40) { TestProbePane(view_id: 'b', height: 5); }";
  CMemoryBlock block;
  block.Assign(text.data(), 0, static_cast<std::uint32_t>(text.size()));
  std::unique_ptr<CWindow> window(context.CreateWindow(CLayoutSource::Block(block), nullptr));
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->FindSubViewByID(CObjID("b"), true), nullptr);
  window.reset();
  EXPECT_EQ(gLiveDialogs, 0);
}

TEST_F(LayoutLoadTest, AFailedLoadLeavesNoWindowBehind) {
  // The window is made when the top-level head is read, before the error.
  const char* broken = "TestProbeDialog(width: 50) { TestProbePane(height: 5) }";
  CLayoutContext context;
  EXPECT_THROW(context.CreateWindow(CLayoutSource::Text(broken), nullptr), std::logic_error);
  EXPECT_EQ(gLiveDialogs, 0);
  ExpectIdle(context);
  EXPECT_THROW(context.RunWindow(CLayoutSource::Text(broken), nullptr), std::logic_error);
  EXPECT_EQ(gLiveDialogs, 0);
  ExpectIdle(context);
  // An undefined name after the window was made.
  EXPECT_THROW(RunWindowFromLayout(CLayoutSource::Text("TestProbeDialog() { TestProbePane(x: nothing); }"), nullptr),
               std::logic_error);
  EXPECT_EQ(gLiveDialogs, 0);
  // The context can be used again.
  std::unique_ptr<CWindow> window(context.CreateWindow(CLayoutSource::Text("TestProbeDialog();"), nullptr));
  EXPECT_NE(window, nullptr);
}

TEST_F(LayoutLoadTest, WindowsPanesAndMeasuring) {
  // LoadWindow builds into an existing window, which makes its native
  // window during the load; a nested window definition makes no second one.
  test::TestWindow target(0, 0, 10, 10);
  CLayoutContext context;
  context.LoadWindow(CLayoutSource::Text("CDialog(width: 90, height: 60) { TestProbePane(view_id: 'x', height: 5); "
                                         "CWindow() { TestProbePane(view_id: 'y', height: 5); } }"),
                     target);
  ExpectIdle(context);
  EXPECT_NE(target.FindSubViewByID(CObjID("x"), false), nullptr);
  EXPECT_NE(target.FindSubViewByID(CObjID("y"), false), nullptr);  // into the root window
  EXPECT_TRUE(gProbes.front().windowHadNativeWindow);

  // A pane layout loaded into a window without a super pane builds nothing.
  test::TestWindow empty(0, 0, 10, 10);
  context.LoadWindow(CLayoutSource::Text("CPane() { TestProbePane(); }"), empty);
  EXPECT_EQ(empty.CountSubViews(), 0);

  // LoadPane into a view not yet initialised leaves the pane uninitialised.
  gInitializations = 0;
  test::TestWindow host(0, 0, 300, 200);
  CPane* pane = LoadPaneLayout(
      CLayoutSource::Text("CPane(view_id: 'p', margin: 4) { TestProbePane(view_id: 'q', width: 30, height: 10); }"),
      &host);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetFrameInSuper(), (CRectL{0, 0, 38, 18}));
  EXPECT_EQ(gInitializations, 0);
  EXPECT_EQ(pane->GetSuperView(), &host);
  // Into one that is: the new pane's tree is initialised once.
  host.InitializeAll();
  gInitializations = 0;
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text("CPane() { TestProbePane(); TestProbePane(); }"), &host), nullptr);
  EXPECT_EQ(gInitializations, 2);

  // Measuring creates nothing but still lets builders adjust sizes.
  gCreates = gAdjusts = 0;
  const CPointL size = MeasurePaneLayout(CLayoutSource::Resource("ChooseImageTypeDialog.ulvo"), &host);
  EXPECT_EQ(size, (CPointL{224, 108}));
  EXPECT_EQ(gCreates, 0);
  EXPECT_EQ(gLiveDialogs, 0);
  const CPointL given =
      MeasurePaneLayout(CLayoutSource::Text("CPane(width: 500, height: 7) { TestProbePane(height: 20); }"), &host);
  EXPECT_EQ(given, (CPointL{500, 20}));
  EXPECT_GT(gAdjusts, 0);
  EXPECT_EQ(gCreates, 0);
  EXPECT_EQ(MeasurePaneLayout(CLayoutSource::Text("CPane(width: 9) {"), &host), (CPointL{0, 0}));

  // What a builder sets while preparing is written back into the definition.
  EXPECT_EQ(MeasurePaneLayout(CLayoutSource::Text("TestSettingPane(width: 5);"), &host), (CPointL{5, 33}));
  CPane* set = LoadPaneLayout(CLayoutSource::Text("TestSettingPane() { TestProbePane(view_id: 'one', height: 10); "
                                                  "TestProbePane(view_id: 'two', height: 10); }"),
                              &host);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->FindSubViewByID(CObjID("two"), false)->GetFrameInSuper().top, 3);  // reversed, centred in 33
}

TEST_F(LayoutLoadTest, NamedConstantsFollowTheirTableAndBuildersOverrideThem) {
  std::size_t total = 0;
  for (const NamedConstantFamily& f : kNamedConstantFamilies) total += f.count;
  EXPECT_EQ(total, 313u);
  // Families in order, with their first and last names.
  const struct {
    std::size_t family;
    const char* first;
    const char* last;
  } spots[] = {{0, "kView_NoOptions", "kView_SupressSurrenders"},
               {1, "kBind_XSizeable", "kBind_ScrollBottomRight"},
               {12, "kFont_System", "kFont_UIMicroBoldItalic"},
               {32, "kPos_TopLeft", "kPos_BottomRight"}};
  for (const auto& s : spots) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.family; ++i) start += kNamedConstantFamilies[i].count;
    EXPECT_STREQ(kNamedConstants[start].name, s.first);
    EXPECT_STREQ(kNamedConstants[start + kNamedConstantFamilies[s.family].count - 1].name, s.last);
  }
  // The constants agree with the framework's own enumerations.
  const std::pair<const char*, std::int32_t> known[] = {
      {"kBind_FixedTopLeft", kBind_FixedTopLeft}, {"kView_TabStop", kView_TabStop}, {"kWin_CanZoom", kWin_CanZoom}};
  for (const auto& [name, value] : known) {
    std::int32_t v = 0;
    ASSERT_TRUE(LookUpLayoutConstant(name, v)) << name;
    EXPECT_EQ(v, value) << name;
  }

  // Inside a load: sums of constants, and a builder's constant wins.
  test::TestWindow host(0, 0, 300, 200);
  LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                     "  TestProbePane(view_id: 'a', probe_value: kBind_XSizeable + kBind_FixedTop);"
                                     "  TestProbePane(view_id: 'b', probe_value: kWin_CanMove + kWin_CanTarget + "
                                     "kWin_CanBullseye);"
                                     "  TestProbePane(view_id: 'c', probe_value: kWin_CanMaximize * 1000 + "
                                     "kWin_CanMinimize);"
                                     "  TestProbePane(view_id: 'd', probe_value: kPos_Center); }"),
                 &host);
  ASSERT_EQ(gProbes.size(), 4u);
  EXPECT_EQ(gProbes[0].global, 33);
  EXPECT_EQ(gProbes[1].global, 386);
  EXPECT_EQ(gProbes[2].global, 32064);
  EXPECT_EQ(gProbes[3].global, 99);
}

}  // namespace
}  // namespace Tarvo
