/*
 * Checks the functions that turn a layout item's keys into frames, options, colours, fonts and
 * ids, including which key wins and when the default applies. For each table row a small layout is
 * loaded, and the test builder runs the row's reader on the item while the pane is being created.
 * The reader and its result pass through two globals, so the reader must be set before the load
 * and the result compared after it. The remaining tests look at the tips of loaded panes, and call
 * the interior and easing functions directly without a load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/controls/CTip.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/LayoutFrameReaders.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CViewBuilder.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

// Runs the reader under test on the item a layout gives its builder.
std::function<std::string(const CLayoutItem&)> gReader;
// Holds the text of the latest read, since the builder has no other way to hand it back to the
// test.
std::string gRead;

// An ordinary pane builder that also runs the current reader, so readers see an item as the loader
// prepares it and not one filled in by hand.
class ReaderBuilder : public CPaneClassBuilder {
 public:
  ReaderBuilder() : CPaneClassBuilder("TestReaderPane") {}
  CPane* Create(CView* super, CLayoutContext& context) override {
    // The item is read here because the context offers it during the load; the base class then
    // builds a normal pane, so the load finishes as usual.
    gRead = gReader(context.GetItem());
    return CPaneClassBuilder::Create(super, context);
  }
};
// Nothing refers to this object by name: constructing it is enough for layouts to find
// TestReaderPane.
ReaderBuilder gReaderBuilder;

std::string Rect(const CRectL& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

std::string Colour(std::uint32_t c) {
  // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x010203 reads "1 2 3".
  return std::to_string((c >> 16) & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string(c & 0xFF);
}

using KeyReadersTest = test::HeadlessTest;

TEST_F(KeyReadersTest, KeysWithTheirFallbacksAndDefaults) {
  // The more specific key wins, whatever the order in the text. In the first row left takes its
  // own 8, right takes 6 from frame_size_x, and top and bottom fall back to frame_size, 4. A side
  // with no key at all keeps the caller's default.
  const struct {
    const char* arguments;
    // For the view readers, the last two arguments are bits to impose and the mask they replace,
    // and they beat the layout: kBind_Left + kBind_Top under the mask of both, with kBind_Top
    // imposed, leaves 32. text_framed works against its bit: true clears 4 and false sets it.
    std::function<std::string(const CLayoutItem&)> read;
    std::string expected;
  } cases[] = {
      {"frame_size: 4, frame_size_x: 6, frame_size_left: 8",
       [](const CLayoutItem& i) { return Rect(ReadFrameSize(i, CRectL(1, 1, 1, 1))); }, "8 4 6 4"},
      {"", [](const CLayoutItem& i) { return Rect(ReadFrameSize(i, CRectL(1, 2, 3, 4))); }, "1 2 3 4"},
      {"pad_y: 3, pad: 1", [](const CLayoutItem& i) { return Rect(ReadPad(i, CRectL())); }, "1 3 1 3"},
      {"text_align: kAlign_Center",
       [](const CLayoutItem& i) {
         // text_align gives the horizontal alignment alone; the vertical one keeps the default 9.
         return std::to_string(ReadTextAlignX(i, 9)) + " " + std::to_string(ReadTextAlignY(i, 9));
       },
       "2 9"},
      {"view_options: kView_Target + kView_Bullseye, view_target: false",
       [](const CLayoutItem& i) { return std::to_string(ReadViewOptions(i, 0, 0, 0)); }, "8"},
      {"view_options: kView_Target, view_target: false",
       [](const CLayoutItem& i) { return std::to_string(ReadViewOptions(i, 0, kView_Target, kView_Target)); }, "4"},
      {"view_binding: kBind_Left + kBind_Top",
       [](const CLayoutItem& i) { return std::to_string(ReadViewBinding(i, 0, kBind_Top, kBind_Top | kBind_Left)); },
       "32"},
      {"text_framed: true", [](const CLayoutItem& i) { return std::to_string(ReadTextOptions(i, 4 | 8, 0, 0)); }, "8"},
      {"text_framed: false", [](const CLayoutItem& i) { return std::to_string(ReadTextOptions(i, 0, 0, 0)); }, "4"},
      {"text_options: kEdit_NoFrame", [](const CLayoutItem& i) { return std::to_string(ReadTextOptions(i, 0, 0, 0)); },
       "4"},
      {"ok_button: false, default_button: true",
       [](const CLayoutItem& i) {
         return std::to_string(ReadOKButton(i, false)) + " " + std::to_string(ReadDefaultButton(i, true));
       },
       "1 0"},
      {"grow_anchor: 2, min_grow_width: 5, max_grow_lines: 6",
       [](const CLayoutItem& i) {
         // Width and line limits are independent keys, so the two that are missing return the
         // defaults passed here, 128 and 1.
         return std::to_string(ReadGrowAnchor(i, 0)) + " " + std::to_string(ReadMinGrowWidth(i, 3)) + " " +
                std::to_string(ReadMaxGrowWidth(i, 128)) + " " + std::to_string(ReadMinGrowLines(i, 1)) + " " +
                std::to_string(ReadMaxGrowLines(i, 3));
       },
       "2 5 128 1 6"},
      {"increment: 2",
       [](const CLayoutItem& i) {
         // increment feeds both readers: the minor step is the 2 itself, ahead of the default 7,
         // and the major step is ten times that.
         return std::to_string(ReadMajorIncrement(i).GetDouble()) + " " +
                std::to_string(ReadMinorIncrement(i, CNumber(7)).GetDouble());
       },
       "20.000000 2.000000"},
      {"", [](const CLayoutItem& i) { return std::to_string(ReadMajorIncrement(i).GetDouble()); }, "10.000000"},
      {"number_value: 5",
       [](const CLayoutItem& i) { return std::to_string(ReadSliderValue(i, CNumber(1)).GetDouble()); }, "5.000000"},
      {"zoom: '2.5', zoom_min: 7, zoom_max: '', scale: 'abc'",
       [](const CLayoutItem& i) {
         // Numbers may be given as text. An empty text counts as missing and yields the default 1,
         // but one that is not a number, like 'abc', yields 0.
         return std::to_string(ReadZoom(i, 1)) + " " + std::to_string(ReadZoomMin(i, 1)) + " " +
                std::to_string(ReadZoomMax(i, 1)) + " " + std::to_string(ReadScale(i, 1));
       },
       "2.500000 7.000000 1.000000 0.000000"},
      {"resolution: 72, base_resolution_y: 300",
       [](const CLayoutItem& i) {
         // The x reader has no key of its own here and falls back to resolution, while y uses its
         // own 300.
         return std::to_string(ReadBaseResolutionX(i, 1)) + " " + std::to_string(ReadBaseResolutionY(i, 1));
       },
       "72.000000 300.000000"},
      {"color1_r: 300, color1_g: -4",
       [](const CLayoutItem& i) { return Colour(ReadColor1(i, (18u << 16) | (52u << 8) | 86u)); }, "255 0 86"},
      {"color2_h: 9, color2_r: 1, color2_v: 7", [](const CLayoutItem& i) { return Colour(ReadColor2(i, 0x010203)); },
       "1 2 7"},
      {"control_font: kFont_UIBold",
       [](const CLayoutItem& i) { return std::to_string(ReadControlFont(i) == GetStandardFont(3)); }, "1"},
      {"control_font: 0",
       [](const CLayoutItem& i) {
         // Zero is a real font number and not a missing key; without control_font the reader gives
         // standard font 2, as the next row shows.
         return std::to_string(ReadControlFont(i) == GetStandardFont(0)) +
                std::to_string(ReadMenuFont(i) == GetStandardFont(0));
       },
       "11"},
      {"", [](const CLayoutItem& i) { return std::to_string(ReadControlFont(i) == GetStandardFont(2)); }, "1"},
      {"cell_count: 3, cell_count_y: 4",
       [](const CLayoutItem& i) {
         const CPointL p = ReadCellCounts(i, CPointL{0, 0});
         return std::to_string(p.x) + " " + std::to_string(p.y);
       },
       "3 4"},
      {"window_features: kWin_CanClose + kWin_CanMove, window_can_move: false, window_can_zoom: true",
       [](const CLayoutItem& i) { return std::to_string(ReadWindowFeatures(i, 0, 0, 0)); }, "33"},
      {"command_id: 'Test/Command'",
       [](const CLayoutItem& i) {
         // A text id is built within the range for commands, so the expected id needs the same
         // range tag; the view id below takes none.
         return std::to_string(ReadCommandID(i, CObjID()) == CObjID(CCommandRange{}, "Test/Command"));
       },
       "1"},
      {"view_id: 'Project/Dialog/AppendProfileDialog'",
       [](const CLayoutItem& i) {
         return std::to_string(ReadViewID(i, CObjID()) == CObjID("Project/Dialog/AppendProfileDialog"));
       },
       "1"},
      {"menu_id: 'Test/Menu', small: 258, short: 65537",
       [](const CLayoutItem& i) {
         // Values too wide for the type lose their high bits and are not clamped: 258 - 256 = 2 as
         // a byte, and 65537 - 65536 = 1 as a word.
         return std::to_string(ReadMenuID(i, CObjID()) == CObjID(CMenuRange{}, "Test/Menu")) + " " +
                std::to_string(i.GetByte("small", 0)) + " " + std::to_string(i.GetWord("short", 0));
       },
       "1 2 1"},
      {"view_id: 4000", [](const CLayoutItem& i) { return std::to_string(ReadViewID(i, CObjID()).GetNumber()); },
       "4000"},
      {"view_id: kNothing + 1",
       [](const CLayoutItem& i) { return std::to_string(ReadViewID(i, CObjID("x")) == CObjID()); }, "0"},
      {"label: 12", [](const CLayoutItem& i) { return "[" + ReadLabel(i, "none") + "]"; }, "[]"},
      // The top level sits at (0, 0); the pane builder adds the cushions
      // to the given size, which the frame takes off again.
      {"left: 10, top: 20, width: 100, height: 50, cushion: 4",
       [](const CLayoutItem& i) { return Rect(GetLayoutInterior(i, nullptr)); }, "4 4 104 54"},
      {"cushion: 2, cushion_x: 3",
       [](const CLayoutItem& i) {
         return std::to_string(GetCushionLeft(i, 0)) + " " + std::to_string(GetCushionTop(i, 0));
       },
       "3 2"},
      {"icon: kNothing + 1",
       [](const CLayoutItem& i) {
         // An undefined name alone would stop the load with an exception; inside a sum it becomes
         // the undefined value, which both icon readers answer with an empty picture.
         return std::to_string(ReadIconPicture(i).IsEmpty()) +
                std::to_string(ReadIcon(i).GetImage(true, true, false, false).IsEmpty());
       },
       "11"},
      {"icon: 'NoSuchPicture.png'", [](const CLayoutItem& i) { return std::to_string(ReadIconPicture(i).IsEmpty()); },
       "1"},
      {"margin: 2, margin_height: 5, margin_left: 1",
       [](const CLayoutItem& i) { return Rect(GetMargins(i, CRectL())); }, "1 5 2 5"},
  };
  test::TestWindow window(0, 0, 300, 200);
  for (const auto& c : cases) {
    gReader = c.read;
    // Without this reset, a layout that never reached the builder could pass on the previous row's
    // text.
    gRead = "not built";
    // Empty arguments give "TestReaderPane();", the item with no keys that the default rows need.
    const std::string layout = std::string("TestReaderPane(") + c.arguments + ");";
    LoadPaneLayout(CLayoutSource::Text(layout.c_str()), &window);
    EXPECT_EQ(gRead, c.expected) << c.arguments;
  }
}

TEST_F(KeyReadersTest, TipsPreferTheirPlatformText) {
  test::TestWindow window(0, 0, 300, 200);
  CPane* pane =
      LoadPaneLayout(CLayoutSource::Text("CPane(view_help_win: 'Windows help', view_help: 'Help', view_tip: 'Tip', "
                                         "tip_placement: kTip_PlaceBelow);"),
                     &window);
  ASSERT_NE(pane, nullptr);
  const CTip* help = pane->FindTip(kTip_GeneralHelp, kTip_GeneralHelp);
  ASSERT_NE(help, nullptr);
  // Both help keys are given, and the one for this platform takes the place of the general text.
  EXPECT_EQ(help->GetText().ToUTF8String(), "Windows help");
  EXPECT_EQ(help->GetPlacement(), kTip_PlaceBelow);
  ASSERT_NE(pane->FindTip(kTip_General, kTip_General), nullptr);
  // No key asked for a disabled tip, so none may be made up from the others.
  EXPECT_EQ(pane->FindTip(kTip_Disabled, kTip_Disabled), nullptr);
}

// The controls' builders read the tip keys like every pane's: a label or a
// field of a settings layout shows its tip.
TEST_F(KeyReadersTest, ControlsBuiltFromALayoutCarryTheirTips) {
  test::TestWindow window(0, 0, 300, 200);
  for (const char* layout :
       {"CStaticText(text: 'Version:', view_tip: 'Tip', width: 80, height: 20);",
        "CEditString(view_tip: 'Tip', width: 80, height: 20);", "CEditNumber(view_tip: 'Tip', width: 80, height: 20);",
        "CPushButton(button_label: 'Go', view_tip: 'Tip');", "CCheckButton(button_label: 'On', view_tip: 'Tip');"}) {
    CPane* pane = LoadPaneLayout(CLayoutSource::Text(layout), &window);
    ASSERT_NE(pane, nullptr) << layout;
    const CTip* tip = pane->FindTip(kTip_General, kTip_General);
    ASSERT_NE(tip, nullptr) << layout;
    EXPECT_EQ(tip->GetText().ToUTF8String(), "Tip") << layout;
    // Tips form a chain, so a builder that read the keys again after its base class would leave a
    // second tip here.
    EXPECT_EQ(tip->GetNext(), nullptr) << layout;  // read once
  }
}

TEST(LayoutFrames, ACellWithCushions) {
  CLayoutItem item("CPane");
  item.left = 10, item.top = 20, item.width = 100, item.height = 50;
  item.Set("cushion", std::int64_t{4});
  // No builder has widened this item, so the cushion comes out of the given size: 10 + 4, 20 + 4,
  // 10 + 100 - 4 and 20 + 50 - 4.
  EXPECT_EQ(Rect(GetLayoutInterior(item, nullptr)), "14 24 106 66");
}

TEST(LayoutEasing, EasesOutBetweenItsEnds) {
  const struct {
    // The last row spans nearly 2^32, more than a 32-bit difference can hold, so the distance has
    // to be computed in a wider type.
    std::int32_t from, to;
    double t;
    // The middle values fit a quarter sine: 100 * sin(45°) is 70.7, rounded to 71, and -50 + 100 *
    // sin(22.5°) is -11.7, rounded to -12. A time outside 0 to 1, or a range that runs downwards,
    // gives the starting value.
    std::int32_t expected;
  } cases[] = {{0, 100, 0, 0},  {0, 100, 1, 100}, {0, 100, 0.5, 71},    {100, 0, 0.5, 100},
               {10, 20, 2, 10}, {0, 100, -1, 0},  {-50, 50, 0.25, -12}, {INT32_MIN + 1, INT32_MAX, 1, INT32_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(EaseBetween(c.from, c.to, c.t), c.expected) << c.from << " " << c.to << " " << c.t;
}

}  // namespace
}  // namespace Tarvo
