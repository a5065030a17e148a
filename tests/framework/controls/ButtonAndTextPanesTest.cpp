// The button and text pane shells: what a press sends, when it cannot act,
// the check box's value, typing into a field, label forwarding and the
// size rules the alert builds on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CInputEvents.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

// A root that records what reaches it.
class Recorder : public CWindow {
 public:
  Recorder() : CWindow(Describe()) {
    KestrinHeadlessReset();
    BeginExecution();
  }
  ~Recorder() override { EndExecution(); }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_PlainToolPopup;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 300, 200});
    return d;
  }
  bool HandleCommand(const CCommandMessage& message) override {
    log.push_back("command " + message.GetID().GetName().ToUTF8String());
    return true;
  }
  bool HandleValue(const CValueMessage& message) override {
    std::string line = "value " + message.GetID().GetName().ToUTF8String() + " " + std::to_string(message.GetValue());
    if (auto* typed = dynamic_cast<const CValMsg<EButtonValue>*>(&message))
      line += typed->GetTyped() == EButtonValue::kOn ? " on" : " off";
    log.push_back(line);
    return true;
  }
  std::vector<std::string> log;
};

// A pane that takes its label's presses.
class LabelledPane : public CPane {
 public:
  explicit LabelledPane(CView* super) : CPane(super, CRectL{100, 0, 200, 20}, 0, 0, CObjID()) {}
  bool AcceptsLabelTracking() const override { return true; }
  void TrackFromLabel(const CPointL& point, std::int32_t a, std::int32_t b) override {
    tracked.push_back(point.x * 1000 + a * 10 + b);
  }
  std::vector<std::int32_t> tracked;
};

CKeyboardMessage Char(char16_t c) { return CKeyboardMessage(MSG{nullptr, WM_CHAR, c, 1, 0, {0, 0}}); }

TEST(ButtonAndTextPanes, PressesSendTheirMessagesOnlyWhenUsable) {
  Recorder root;
  auto* button = new CPushButton(&root, CRectL{0, 0, 80, 24}, 0, 0, CObjID("t/button"), nullptr, "Go", false, false);
  auto* box = new CCheckButton(&root, CRectL{0, 30, 80, 45}, 0, 0, CObjID("t/box"), nullptr, "Box", false);
  struct Case {
    const char* name;
    void (*prepare)(CPushButton*, CCheckButton*);
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"usable", [](CPushButton*, CCheckButton*) {}, {"command t/button", "value t/box 2 on"}},
      {"hidden",
       [](CPushButton* b, CCheckButton* c) {
         b->Hide();
         c->Hide();
       },
       {}},
      {"disabled",
       [](CPushButton* b, CCheckButton* c) {
         b->Disable();
         c->Disable();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.log.clear();
    button->Show();
    button->Enable();
    box->Show();
    box->Enable();
    box->SetOn(false);
    c.prepare(button, box);
    root.ActivateView();
    const bool acted = button->Press();
    box->Press();
    EXPECT_EQ(acted, !c.log.empty());
    EXPECT_EQ(root.log, c.log);
  }
  // A second press turns the box off again; SetOn sends nothing.
  root.log.clear();
  box->Enable();
  box->SetOn(true);
  box->Press();
  box->SetOn(true);
  EXPECT_EQ(root.log, std::vector<std::string>{"value t/box 2 off"});
  EXPECT_TRUE(box->IsOn());
}

TEST(ButtonAndTextPanes, MnemonicsMatchCharactersWithoutCtrl) {
  Recorder root;
  root.ActivateView();
  auto* button = new CPushButton(&root, CRectL{0, 0, 80, 24}, 0, 0, CObjID("t/button"), nullptr, "Go", false, false);
  button->SetKeyEquivalent('g');
  struct Case {
    MSG msg;
    CKeyModifiers modifiers;
    bool acts;
  };
  CKeyModifiers ctrl;
  ctrl.SetControl(true);
  const Case cases[] = {
      {MSG{nullptr, WM_CHAR, 'g', 1, 0, {0, 0}}, CKeyModifiers(), true},
      {MSG{nullptr, WM_SYSCHAR, 'G', 1, 0, {0, 0}}, CKeyModifiers(), true},
      {MSG{nullptr, WM_CHAR, 'g', 1, 0, {0, 0}}, ctrl, false},
      {MSG{nullptr, WM_KEYDOWN, 'G', 1, 0, {0, 0}}, CKeyModifiers(), false},
      {MSG{nullptr, WM_CHAR, 'h', 1, 0, {0, 0}}, CKeyModifiers(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.msg.message << " " << c.msg.wParam);
    EXPECT_EQ(button->HandleKeyEquivalent(CKeyboardMessage(c.msg, c.modifiers, false)), c.acts);
  }
}

TEST(ButtonAndTextPanes, TypingLabelsAndSizes) {
  Recorder root;
  root.ActivateView();
  auto* field = new CEditString(&root, CRectL{0, 0, 100, 20}, 0, 0, CObjID("t/field"), nullptr);
  field->SetText("abc", true);
  EXPECT_TRUE(field->IsAllSelected());
  struct Step {
    char16_t c;
    const char* text;
  };
  // A full selection is replaced; Backspace removes one; Tab is not text.
  for (const Step& s : {Step{u'x', "x"}, Step{u'y', "xy"}, Step{8, "x"}, Step{8, ""}, Step{8, ""}, Step{9, ""}}) {
    field->HandleKey(Char(s.c));
    EXPECT_EQ(field->GetText().ToUTF8String(), s.text);
  }
  // Editing is a state of the field as the target, not of typing.
  EXPECT_FALSE(field->IsEditing());
  field->SetEditing(true);
  EXPECT_TRUE(field->IsEditing());

  auto* pane = new LabelledPane(&root);
  auto* label = new CStaticText(&root, CRectL{0, 30, 90, 50}, 0, 0, CObjID(), "Label");
  label->SetLabelled(pane);
  label->PressPrimary(CInputSample(CPointL{7, 3}, CKeyModifiers(), CTimeStamp(), CObjID(), CObjID()));
  // A press whose button is up already begins and ends a scrub.
  EXPECT_EQ(pane->tracked, (std::vector<std::int32_t>{7006, 7008}));

  // Heights: lines of the font plus margins, plus the border when asked.
  const std::int32_t one = CEditString::GetHeightForLines(nullptr, 1, false);
  EXPECT_EQ(CEditString::GetHeightForLines(nullptr, 1, true), one + 2);
  EXPECT_EQ(CEditString::GetHeightForLines(nullptr, 3, false) - 4, 3 * (one - 4));
  EXPECT_EQ(CEditString::GetHeightForLines(nullptr, 0, false), one);  // never under one line
  EXPECT_EQ(CPushButton::GetTextPadding(), 26);
  EXPECT_EQ(CCheckButton::GetTextPadding(), 21);
  EXPECT_EQ(CCheckButton::GetHeight(), 15);
  EXPECT_EQ(MeasureTextWidth(nullptr, ""), 0);
  EXPECT_GT(MeasureTextWidth(nullptr, "Wide text"), MeasureTextWidth(nullptr, "W"));
}

}  // namespace
}  // namespace Tarvo
