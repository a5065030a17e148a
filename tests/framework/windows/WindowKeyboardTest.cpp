// The window's keyboard through injected keys: Return and Escape on the
// default and cancel buttons, a focused push button acting as the default,
// mnemonics only while the key cues show, Alt+F4 and Ctrl+F4, the
// character of a handled key-down swallowed, and repeats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "platform/WinUser.h"

namespace Tarvo::test {
namespace {

void Press(UINT key) {
  KestrinHeadlessKey(key, TRUE);
  HeadlessTest::Pump();
  KestrinHeadlessKey(key, FALSE);
  HeadlessTest::Pump();
}

// A key with modifiers held around it.
void Chord(std::vector<UINT> modifiers, UINT key) {
  for (UINT m : modifiers) KestrinHeadlessKey(m, TRUE);
  HeadlessTest::Pump();
  Press(key);
  for (UINT m : modifiers) KestrinHeadlessKey(m, FALSE);
  HeadlessTest::Pump();
}

// A document window that records the commands it is sent.
class KeyWindow : public CWindow {
 public:
  explicit KeyWindow(std::uint32_t kind = kWin_Document) : CWindow(Describe(kind)) {}
  bool HandleCommand(const CCommandMessage& message) override {
    commands.push_back(message.GetID().GetName().ToUTF8String());
    return CWindow::HandleCommand(message);
  }
  std::vector<std::string> commands;

 private:
  static CWindowDescription Describe(std::uint32_t kind) {
    CWindowDescription d;
    d.kind = static_cast<std::int32_t>(kind);
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 400, 300});
    return d;
  }
};

struct Layout {
  KeyWindow window;
  CPushButton* ok;
  CPushButton* cancel;
  CPushButton* other;
  CEditString* field;
  explicit Layout(std::uint32_t kind = kWin_Document) : window(kind) {
    field = new CEditString(&window, CRectL{10, 10, 200, 30}, kView_TabStop | kView_Bullseye, 0, CObjID("t/field"),
                            nullptr);
    ok = new CPushButton(&window, CRectL{10, 100, 90, 124}, 0, 0, CObjID("t/ok"), nullptr, "OK", true, false);
    cancel =
        new CPushButton(&window, CRectL{100, 100, 180, 124}, 0, 0, CObjID("t/cancel"), nullptr, "Cancel", false, true);
    other =
        new CPushButton(&window, CRectL{190, 100, 270, 124}, 0, 0, CObjID("t/other"), nullptr, "Other", false, false);
    window.BeginExecution();
    other->SetKeyEquivalent('x');
    HeadlessTest::Pump();
    field->TakeTarget(true);
  }
  ~Layout() { window.EndExecution(); }
};

class WindowKeyboardTest : public HeadlessTest {};

TEST_F(WindowKeyboardTest, AltShowsTheKeyCues) {
  Layout l;
  const HWND handle = l.window.GetHandle();
  EXPECT_FALSE(l.window.AreKeyCuesShown());
  EXPECT_FALSE(l.window.AreFocusCuesShown());
  Press(VK_MENU);
  EXPECT_TRUE(l.window.AreKeyCuesShown());
  EXPECT_TRUE(l.window.AreFocusCuesShown());
  EXPECT_EQ(SendMessageW(handle, WM_QUERYUISTATE, 0, 0), 0);
  l.window.ShowKeyCues(false);
  EXPECT_FALSE(l.window.AreKeyCuesShown());
  EXPECT_TRUE(l.window.AreFocusCuesShown());
  l.window.ShowFocusCues(false);
  EXPECT_FALSE(l.window.AreFocusCuesShown());
  // Without a native window the cues count as hidden and the setters do nothing.
  KeyWindow closed;
  closed.ShowKeyCues(true);
  EXPECT_FALSE(closed.AreKeyCuesShown());
}

TEST_F(WindowKeyboardTest, KeysReachButtonsMnemonicsAndTheCloseBox) {
  struct Case {
    const char* name;
    void (*setUp)(Layout&);
    void (*input)();
    std::vector<std::string> commands;
    bool closes;
  };
  const Case cases[] = {
      {"Return presses the default button", nullptr, [] { Press(VK_RETURN); }, {"t/ok"}, false},
      {"Escape presses the cancel button", nullptr, [] { Press(VK_ESCAPE); }, {"t/cancel"}, false},
      {"a focused push button acts as the default",
       [](Layout& l) { l.other->TakeTarget(true); },
       [] { Press(VK_RETURN); },
       {"t/other"},
       false},
      {"a hidden default button presses nothing", [](Layout& l) { l.ok->Hide(); }, [] { Press(VK_RETURN); }, {}, false},
      {"a disabled cancel button presses nothing",
       [](Layout& l) { l.cancel->Disable(); },
       [] { Press(VK_ESCAPE); },
       {},
       false},
      {"a mnemonic does nothing while the cues are hidden", nullptr, [] { Press('X'); }, {}, false},
      // A text field takes plain characters: the mnemonic is tried with a button focused.
      {"a mnemonic presses its button once the cues show",
       [](Layout& l) {
         l.window.ShowKeyCues(true);
         l.cancel->TakeTarget(true);
       },
       [] { Press('X'); },
       {"t/other"},
       false},
      {"a mnemonic presses its button when the user keeps the cues on",
       [](Layout& l) {
         SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(1), 0);
         SendMessageW(l.window.GetHandle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
         l.cancel->TakeTarget(true);
       },
       [] { Press('X'); },
       {"t/other"},
       false},
      {"Alt and the mnemonic press it", nullptr, [] { Chord({VK_MENU}, 'X'); }, {"t/other"}, false},
      {"Ctrl and the mnemonic do not",
       [](Layout& l) {
         l.window.ShowKeyCues(true);
         l.cancel->TakeTarget(true);
       },
       [] { Chord({VK_CONTROL}, 'X'); },
       {},
       false},
      {"Alt+F4 closes a window with a close box",
       nullptr,
       [] { Chord({VK_MENU}, VK_F4); },
       {"Tarvo/Window/CloseBox"},
       true},
      {"Ctrl+F4 does not close a window without a parent", nullptr, [] { Chord({VK_CONTROL}, VK_F4); }, {}, false},
      // Not the window's close key; the system's Alt+F4 still closes it.
      {"Shift+Alt+F4 is left to the system",
       nullptr,
       [] {
         Chord({VK_SHIFT, VK_MENU}, VK_F4);
       },
       {"Tarvo/Window/CloseBox"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, nullptr, 0);
    Layout l;
    if (c.setUp) c.setUp(l);
    l.window.commands.clear();
    c.input();
    EXPECT_EQ(l.window.commands, c.commands);
    EXPECT_EQ(l.window.IsEnding(), c.closes);
  }
}

TEST_F(WindowKeyboardTest, AWindowWithoutACloseBoxIgnoresTheCloseKeys) {
  // An alert never has a close box.
  Layout l(kWin_Alert);
  Chord({VK_MENU}, VK_F4);
  EXPECT_TRUE(l.window.commands.empty());
  EXPECT_FALSE(l.window.IsEnding());
}

TEST_F(WindowKeyboardTest, AHandledKeyDownSwallowsItsCharacter) {
  Layout l;
  Press(VK_RETURN);  // pressed OK: the '\r' must not reach the field
  Press('A');        // nobody took the key-down: its character is typed
  EXPECT_EQ(l.ok->GetPressCount(), 1);
  EXPECT_EQ(l.field->GetText().ToUTF8String(), "a");
  // Return with no usable default button: the key goes on up the chain.
  l.ok->Disable();
  Press(VK_RETURN);
  EXPECT_EQ(l.ok->GetPressCount(), 1);
}

// Records the repeat flag of the key-downs it gets.
class RepeatPane : public CPane {
 public:
  explicit RepeatPane(CView* super) : CPane(super, CRectL{0, 0, 10, 10}, kView_Bullseye, 0, CObjID()) {}
  bool HandleKey(const CKeyboardMessage& message) override {
    if (message.GetNative().message == WM_KEYDOWN) repeats.push_back(message.IsAutoRepeat());
    return false;
  }
  std::vector<bool> repeats;
};

TEST_F(WindowKeyboardTest, HeldKeysRepeatUntilAnyKeyUp) {
  KeyWindow window;
  auto* pane = new RepeatPane(&window);
  window.BeginExecution();
  HeadlessTest::Pump();
  ASSERT_TRUE(pane->TakeTarget(true));
  for (int i = 0; i < 3; ++i) {
    KestrinHeadlessKey('Q', TRUE);
    HeadlessTest::Pump();
  }
  KestrinHeadlessKey('Q', FALSE);
  KestrinHeadlessKey('Q', TRUE);
  HeadlessTest::Pump();
  KestrinHeadlessKey('Q', FALSE);
  HeadlessTest::Pump();
  EXPECT_EQ(pane->repeats, (std::vector<bool>{false, true, true, false}));
  window.EndExecution();
}

TEST_F(WindowKeyboardTest, DefaultRingAndArrangement) {
  Layout l;
  EXPECT_TRUE(l.ok->IsDrawnAsDefault());
  // The ring follows the target: onto a focused push button, and back to
  // the default one when the focus moves on.
  l.other->TakeTarget(true);
  EXPECT_TRUE(l.other->IsDrawnAsDefault());
  EXPECT_FALSE(l.ok->IsDrawnAsDefault());
  l.field->TakeTarget(true);
  EXPECT_TRUE(l.ok->IsDrawnAsDefault());
  EXPECT_FALSE(l.other->IsDrawnAsDefault());
  l.other->TakeTarget(true);
  l.window.RefreshDefaultRing();
  EXPECT_TRUE(l.other->IsDrawnAsDefault());
  EXPECT_FALSE(l.ok->IsDrawnAsDefault());
  l.window.SetDefaultButton(l.cancel);
  EXPECT_FALSE(l.ok->IsDefault());
  EXPECT_TRUE(l.cancel->IsDefault());
  l.window.SetDefaultButton(l.ok);
  const CRectL okFrame = l.ok->GetFrameInSuper(), cancelFrame = l.cancel->GetFrameInSuper();
  l.window.ArrangeDefaultAndCancel();
  EXPECT_EQ(l.ok->GetFrameInSuper(), cancelFrame);
  EXPECT_EQ(l.cancel->GetFrameInSuper(), okFrame);
  // Null buttons are ignored; a removed button no longer acts.
  l.window.AddButton(nullptr);
  l.window.RemoveButton(l.cancel);
  EXPECT_EQ(l.window.GetCancelButton(), nullptr);
}

}  // namespace
}  // namespace Tarvo::test
