// Buttons and text fields built from layouts: the keys they read and the
// sizes their builders give when the layout leaves them unset.
#include <gtest/gtest.h>

#include "framework/controls/ControlBuilders.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace control_builders_test {
namespace {

// Loads small layouts from text into a window and compares the controls built from them with sizes
// measured in the same fonts. Each test makes its own Host, passes it to LoadPaneLayout as the
// parent, fetches the controls through Find by their view_id and then checks their state. Expected
// sizes are computed from MeasureTextWidth and MeasureLineHeight rather than written as numbers,
// so they hold for whichever font is in use; only the fixed additions are literal.
class Host : public CWindow {
 public:
  Host() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    BeginExecution();
  }
  ~Host() override { EndExecution(); }

 private:
  // Static because it is called for the CWindow constructor, before any member of Host exists.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 400, 300});
    return d;
  }
};

// Searches by identifier and casts, so a missing view and one of another class both come back as
// null. The tests assert on the pointers before they use them.
template <class T>
T* Find(CView& host, const char* id) {
  return dynamic_cast<T*>(host.FindSubViewByID(CObjID(id), true));
}

TEST(ControlBuilders, ButtonsReadTheirKeysAndSizeThemselves) {
  Host host;
  // A null result means nothing was built, so the test stops here instead of failing later on each
  // control.
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                               " CPushButton(view_id: 'b/ok', button_label: 'OK', ok_button: true);"
                                               " CPushButton(view_id: 'b/not', button_label: 'OK', ok_button: true,"
                                               "   default_button: false, cancel_button: true, pad_width: 40);"
                                               " CCheckButton(view_id: 'b/box', button_label: '&Box', tri_state: true,"
                                               "   button_value: 2, pad_width: 40);"
                                               "}"),
                           &host),
            nullptr);
  auto* ok = Find<CPushButton>(host, "b/ok");
  auto* other = Find<CPushButton>(host, "b/not");
  auto* box = Find<CCheckButton>(host, "b/box");
  ASSERT_TRUE(ok && other && box);
  EXPECT_TRUE(ok->IsDefault());
  // An explicit default_button: false wins over ok_button: true, which alone makes the first
  // button the default.
  EXPECT_FALSE(other->IsDefault());
  EXPECT_TRUE(other->IsCancel());
  // Measured in the fonts the layouts default to.
  const CLayoutItem none("CPane");
  // The item carries no keys, so the readers return the fonts a layout gets when it names none.
  // Push buttons and check boxes use different readers, and each width has to be measured in its
  // own font.
  const CFont* buttonFont = ReadPushButtonFont(none);
  const CFont* boxFont = ReadControlFont(none);
  const std::int32_t label = MeasureTextWidth(buttonFont, "OK");
  // The default pad of 26 is replaced by the layout's, never added to.
  EXPECT_EQ(ok->GetFrameWidth() - label, 26);
  // 40 and not 66: the width without the label is exactly the layout's pad.
  EXPECT_EQ(other->GetFrameWidth() - label, 40);
  EXPECT_EQ(ok->GetFrameHeight(), MeasureLineHeight(buttonFont) + 8);
  // A check box's pad adds to its room of 21.
  EXPECT_EQ(box->GetFrameWidth(), 21 + MeasureTextWidth(boxFont, "Box") + 40);
  EXPECT_EQ(box->GetFrameHeight(), 15);
  EXPECT_TRUE(box->IsTriState());
  // The layout's button_value of 2 is the neutral state of a button with three states.
  EXPECT_TRUE(box->IsNeutral());
  // The key comes from the letter after the "&" and is kept in lower case, although the label has
  // a capital B.
  EXPECT_EQ(box->GetKeyEquivalent(), 'b');
}

TEST(ControlBuilders, TextFieldsSizeFromTheirTextKeys) {
  Host host;
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text(
                               "CPane() {"
                               " CEditString(view_id: 'f/digits', text_digits: 10, max_characters: 4);"
                               " CEditString(view_id: 'f/lines', text_lines: 3, text_framed: false, white_space: 0);"
                               "}"),
                           &host),
            nullptr);
  auto* digits = Find<CEditString>(host, "f/digits");
  auto* lines = Find<CEditString>(host, "f/lines");
  ASSERT_TRUE(digits && lines);
  // Ten digits, a frame of 2 and white space of 1 on each side, and 2.
  const CFont* font = ReadTextFont(CLayoutItem("CPane"));
  // The additions are 4 for the frame on both sides, 2 for the white space on both sides and the
  // final 2.
  EXPECT_EQ(digits->GetFrameWidth(), 10 * MeasureTextWidth(font, "0") + 4 + 2 + 2);
  // With no frame and no white space nothing is added, so three lines are exactly three line
  // heights.
  EXPECT_EQ(lines->GetFrameHeight(), 3 * MeasureLineHeight(font));
  // max_characters also limits text set by the program, not only typed keys: of six characters the
  // first four stay.
  digits->SetText("123456", false);
  EXPECT_EQ(digits->GetText().ToUTF8String(), "1234");
}

TEST(ControlBuilders, NumberFieldsReadTheirNumberKeys) {
  Host host;
  // The first field starts above its maximum of 999 and asks for several lines, to show how the
  // builder settles keys that conflict. The second gives no number keys and so shows the defaults.
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                               " CEditNumber(view_id: 'f/number', number_value: 1000,"
                                               " number_minimum: 5, number_maximum: 999, integer_pad: true,"
                                               " decimal_digits: 4, increment: 3, text_multi_line: true);"
                                               " CEditNumber(view_id: 'f/plain');"
                                               "}"),
                           &host),
            nullptr);
  auto* number = Find<CEditNumber>(host, "f/number");
  auto* plain = Find<CEditNumber>(host, "f/plain");
  ASSERT_TRUE(number && plain);
  // The value is clamped and padded; the arrows step by the increment.
  EXPECT_EQ(number->GetText().ToUTF8String(), "0999");
  // A number field stays on one line even when its layout sets text_multi_line.
  EXPECT_EQ(number->GetLineCount(), 1);
  // One step down takes the increment of 3 from the clamped 999, not from the 1000 in the layout,
  // and the result is padded to four digits again.
  number->HandleKey(CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}}));
  EXPECT_EQ(number->GetText().ToUTF8String(), "0996");
  EXPECT_EQ(plain->GetText().ToUTF8String(), "0");
  // Without bounds in the layout the field spans the signed 32-bit integers. Both ends are exact
  // in a double, so comparing for equality is sound.
  EXPECT_EQ(plain->GetMinimum().GetDouble(), -2147483648.0);
  EXPECT_EQ(plain->GetMaximum().GetDouble(), 2147483647.0);
}

TEST(ControlBuilders, LabelsReadTheirKeysAndSizeToTheirText) {
  Host host;
  // The field stands before the label whose hotkey_id and scrub_id name it, and both keys must
  // lead to that same control.
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                               " CEditNumber(view_id: 'f/number', number_value: 3);"
                                               " CStaticText(view_id: 'f/label', text: '&Size:', hotkey_id: 'f/number',"
                                               " scrub_id: 'f/number', text_trim: 3);"
                                               " CStaticText(view_id: 'f/wrapped', text: 'one two three four five six"
                                               " seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen"
                                               " seventeen eighteen nineteen twenty', static_wrap: true);"
                                               "}"),
                           &host),
            nullptr);
  auto* number = Find<CEditNumber>(host, "f/number");
  auto* label = Find<CStaticText>(host, "f/label");
  auto* wrapped = Find<CStaticText>(host, "f/wrapped");
  ASSERT_TRUE(number && label && wrapped);
  EXPECT_EQ(label->GetScrubTarget(), number);
  EXPECT_EQ(label->GetHotkeyTarget(), number);
  EXPECT_EQ(label->GetTrim(), kTrim_End);
  const CFont* font = ReadTextFont(CLayoutItem("CPane"));
  // The "&" takes no room; a long wrapped text keeps to 256 pixels inside.
  EXPECT_EQ(label->GetFrameWidth(), MeasureTextWidth(font, "Size:") + 2);
  EXPECT_EQ(label->GetFrameHeight(), MeasureLineHeight(font));
  // 256 pixels for the text and the same 2 as above. The text is far longer than that, so it must
  // wrap, and the next check wants more than one line height.
  EXPECT_EQ(wrapped->GetFrameWidth(), 258);
  EXPECT_GT(wrapped->GetFrameHeight(), MeasureLineHeight(font));
}

}  // namespace
}  // namespace control_builders_test
}  // namespace Tarvo
