// The label: a drag on it scrubs its number field, its mnemonic reaches its
// target, and a trimmed text fits its box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace static_text_test {
namespace {

void Pump() {
  MSG msg{};
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A window that records the kinds of the value messages reaching it, and
// runs one scripted step on every idle notice of a scrub.
class Recorder : public CWindow {
 public:
  Recorder() : CWindow(Describe()) {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(10000);
    BeginExecution();
    Pump();
  }
  ~Recorder() override { EndExecution(); }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.features = kWin_CanTarget;
    d.kind = kWin_PlainToolPopup;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 400, 300});
    return d;
  }
  bool HandleValue(const CValueMessage& message) override {
    if (message.GetValue() == CStaticText::kScrubIdle) {
      // Several idle notices in a row count once.
      if (log.empty() || log.back() != 9) log.push_back(9);
      if (script < steps.size()) steps[script++]();
    } else if (dynamic_cast<const CValMsg<CNumber>*>(&message)) {
      log.push_back(static_cast<int>(message.GetValue()));
    }
    return true;
  }
  bool HandleCommand(const CCommandMessage&) override { return ++commands, true; }
  std::vector<int> log;
  std::vector<std::function<void()>> steps;
  size_t script = 0;
  int commands = 0;
};

TEST(StaticText, DragScrubsTheNamedNumberField) {
  Recorder root;
  root.ActivateView();
  auto* field = new CEditNumber(&root, CRectL{100, 10, 160, 30}, CRectL(1, 1, 1, 1), kView_Target, 0,
                                CObjID("t/number"), 0, nullptr, 0, 0, 0, 0, 50, 0, 1000, 2, 20);
  auto* label = new CStaticText(&root, CRectL{10, 10, 90, 30}, 0, 0, CObjID("t/label"), "Size:");
  label->SetScrubID(CObjID("t/number"));
  ASSERT_EQ(label->GetScrubTarget(), field);
  ASSERT_TRUE(label->CanScrub());
  // Press on the label (screen = window + 100), move right 10 pixels while
  // idle passes come, rest, then release.
  root.steps = {[] { KestrinHeadlessMouseMove(130, 120); }, [] {},
                [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
  KestrinHeadlessMouseMove(120, 120);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  Pump();
  Pump();
  std::vector<int> log = root.log;
  // Taking the target may begin editing first; it is no number message.
  EXPECT_EQ(log, (std::vector<int>{6, 9, 7, 9, 8, 2}));
  EXPECT_EQ(field->GetValue().GetDouble(), 70);
  // A field that is hidden cannot be scrubbed.
  field->Hide();
  EXPECT_FALSE(label->CanScrub());
}

TEST(StaticText, MnemonicsReachTheirTargets) {
  Recorder root;
  root.ActivateView();
  auto* field = new CEditNumber(&root, CRectL{100, 10, 160, 30}, CRectL(1, 1, 1, 1), kView_Target, 0,
                                CObjID("t/number"), 0, nullptr, 0, 0, 0, 0, 1, 0, 10, 1, 10);
  auto* button =
      new CPushButton(&root, CRectL{100, 40, 180, 64}, 0, 0, CObjID("t/button"), nullptr, "Go", false, false);
  auto* toField = new CStaticText(&root, CRectL{10, 10, 90, 30}, 0, 0, CObjID(), "&Width:");
  auto* toButton = new CStaticText(&root, CRectL{10, 40, 90, 60}, 0, 0, CObjID(), "Start && &go");
  auto* none = new CStaticText(&root, CRectL{10, 70, 90, 90}, 0, 0, CObjID(), "&Plain");
  toField->SetHotkeyID(CObjID("t/number"));
  toButton->SetHotkeyID(CObjID("t/button"));
  (void)button;
  auto key = [](char16_t c) { return CKeyboardMessage(MSG{nullptr, WM_CHAR, c, 1, 0, {0, 0}}); };
  EXPECT_FALSE(toField->HandleKeyEquivalent(key(u'g')));
  EXPECT_TRUE(toField->HandleKeyEquivalent(key(u'w')));
  EXPECT_TRUE(field->IsTarget());
  EXPECT_TRUE(toButton->HandleKeyEquivalent(key(u'g')));
  EXPECT_EQ(root.commands, 1);
  EXPECT_FALSE(none->HandleKeyEquivalent(key(u'p')));  // no target, no mnemonic
}

TEST(StaticText, TrimmedTextFitsItsBox) {
  Recorder root;
  const CString text("A long file name that will never fit.tif");
  for (const std::int32_t trim : {kTrim_Start, kTrim_Middle, kTrim_End}) {
    auto* label = new CStaticText(&root, CRectL{10, 10, 90, 30}, 0, 0, CObjID(), text);
    label->SetTrim(trim);
    const CString drawn = label->GetDrawnText();
    const std::string u = drawn.ToUTF8String();
    ASSERT_NE(u, text.ToUTF8String());
    EXPECT_LE(MeasureTextWidth(label->GetFont(), drawn), label->GetFrameWidth() - 2) << u;
    // The kept end is the one the trim does not name.
    const bool keepsStart = u.substr(0, 3) == "A l", keepsEnd = u.substr(u.size() - 4) == ".tif";
    EXPECT_EQ(keepsStart, trim != kTrim_Start) << u;
    EXPECT_EQ(keepsEnd, trim != kTrim_End) << u;
  }
  auto* fits = new CStaticText(&root, CRectL{10, 40, 290, 60}, 0, 0, CObjID(), "Short");
  fits->SetTrim(kTrim_End);
  EXPECT_EQ(fits->GetDrawnText().ToUTF8String(), "Short");
}

}  // namespace
}  // namespace static_text_test
}  // namespace Tarvo
