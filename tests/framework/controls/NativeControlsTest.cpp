// The button and text panes over the layer's native controls, driven by
// injected input in a headless window: the native windows kept in step
// with their panes, presses and their messages, Return and Escape, and the
// text field's key routing, messages, limits, clipboard and menu states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CMenuBar.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CZoomPane.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace {

// Drains the thread's queue without waiting. TranslateMessage posts character messages that the
// same loop then picks up, so one call sees a key through to its text. The bound of 10000 rounds
// ends the loop even if handlers keep posting new messages.
void Pump() {
  MSG msg{};
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Modifiers go down before the key and come up after it, so the key is struck while they are held.
// Pump runs once at the end, after every release has been injected.
void Key(UINT key, std::vector<UINT> held = {}) {
  for (UINT m : held) KestrinHeadlessKey(m, TRUE);
  KestrinHeadlessKey(key, TRUE);
  KestrinHeadlessKey(key, FALSE);
  for (UINT m : held) KestrinHeadlessKey(m, FALSE);
  Pump();
}

// Injects characters directly, with no key press behind them, so key handling is reached through
// Key instead. It goes by UTF-16 units: a character outside the basic plane would arrive as two.
void Type(const std::u16string& text) {
  for (char16_t c : text) KestrinHeadlessChar(c);
  Pump();
}

// A click at a point of a native window's client area.
void Click(HWND control, int x = 4, int y = 4) {
  // Mouse input is injected in screen coordinates, so the client point is converted in place
  // first. The default of 4, 4 lies inside even the 15 pixel high check boxes used below.
  POINT p{x, y};
  ClientToScreen(control, &p);
  KestrinHeadlessMouseMove(p.x, p.y);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  Pump();
}

// A document window that records the commands and value messages sent up
// to it, as "command ID" and "value ID KIND".
class RecordingWindow : public CWindow {
 public:
  // Describe is static because it runs before the base class is constructed, when no member of
  // this object may be used yet.
  RecordingWindow() : CWindow(Describe()) {}
  // The command is logged before it is decided who handles it, so refused commands show up too.
  // While the flag is false the base class gives the answer, and a false answer lets a field's
  // Return go on to the default button.
  bool HandleCommand(const CCommandMessage& message) override {
    log.push_back("command " + message.GetID().GetName().ToUTF8String());
    return handlesCommands || CWindow::HandleCommand(message);
  }
  // Logs each value message and claims it, without asking the base class. A button's message gets
  // the new and the previous value appended: "value t/box 2 1<2" is message value 2, the box now
  // 1, before that 2.
  bool HandleValue(const CValueMessage& message) override {
    std::string line = "value " + message.GetID().GetName().ToUTF8String() + " " + std::to_string(message.GetValue());
    // Only button messages have this type; for a text field the cast gives null and the line ends
    // after the message value, as in "value t/field 5".
    if (auto* button = dynamic_cast<const CValMsg<EButtonValue>*>(&message))
      line += " " + std::to_string(static_cast<int>(button->GetTyped())) + "<" +
              std::to_string(static_cast<int>(button->GetPrevious()));
    log.push_back(line);
    return true;
  }
  // Swapping with an empty vector hands out the log and clears it in one step, so each check sees
  // only what arrived since the last call. Tests also call it just to discard messages that their
  // setup caused.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;
  bool handlesCommands = false;

 private:
  // The window is 400 by 300, so a pane placed at 900, 900 lies wholly outside it.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 500, 400});
    return d;
  }
};

// A field that keeps the target while it holds "bad".
class StubbornField : public CEditString {
 public:
  using CEditString::CEditString;
  // Refuses whatever the argument says, and only for exactly this text; setting any other text
  // lets the target go again.
  bool CanResignTarget(bool) override { return GetText() != CString("bad"); }
};

class NativeControlsTest : public ::testing::Test {
 protected:
  // The headless state is reset before the clock is set, so the start time holds for every test.
  // No window is made here: Window creates it on first use, which lets a test add panes before
  // execution begins.
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);  // clicks are double clicks until it moves
    // The target's focus goes to the native windows, as in the program.
    SetDesktopHost(&GetPlatformDesktopHost());
  }
  // The order matters: the window ends execution and is destroyed while the desktop host is still
  // set, then leftover messages are drained, and only then are the host and the headless state
  // taken away. Nothing queued by one test reaches the next.
  void TearDown() override {
    if (window_) window_->EndExecution();
    window_.reset();
    Pump();
    SetDesktopHost(nullptr);
    KestrinHeadlessReset();
  }
  RecordingWindow& Window() {
    if (!window_) window_ = std::make_unique<RecordingWindow>();
    return *window_;
  }
  // Panes made before this call have no native window until it runs; those made afterwards have
  // one at once. Tests that read a control handle must therefore call it first.
  void Start() {
    Window().BeginExecution();
    Pump();
  }
  // A field with an identifier; the text options and most characters given.
  CEditString* Field(const CRectL& frame, std::uint32_t textOptions = 0, std::int32_t most = 0,
                     const char* id = "t/field") {
    // A limit of 0 leaves the length free. A null identifier gives a field that sends no messages.
    return new CEditString(&Window(), frame, CRectL(1, 1, 1, 1), kView_Bullseye, 0, CObjID(id), textOptions, nullptr, 0,
                           most);
  }
  static std::u16string Text(const CEditString* field) { return field->GetText().ToU16String(); }
  // GetWindowRect reports screen coordinates; converting them to the parent's client area makes
  // them comparable with the frame given to the pane.
  static POINT TopLeftInParent(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(control), &p);
    return p;
  }

  std::unique_ptr<RecordingWindow> window_;
};

TEST_F(NativeControlsTest, NativeWindowsFollowTheirPanes) {
  Start();
  auto* button = new CPushButton(&Window(), CRectL{10, 10, 90, 34}, 0, 0, CObjID("t/ok"), nullptr, "&Go", false, false);
  HWND handle = button->GetControlHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(CSystemControl::FromHandle(handle), button);
  EXPECT_EQ(TopLeftInParent(handle).x, 10);
  EXPECT_EQ(button->GetKeyEquivalent(), 'g') << "the label's mnemonic";
  // Wholly outside the super view: parked, its size kept; back in view: back.
  button->SetFrameInSuper(CRectL{900, 900, 980, 924});
  // Parking moves both coordinates to a fixed position instead of hiding or shrinking the window.
  // The width checked below is 980 - 900 = 80, the same as before.
  EXPECT_EQ(TopLeftInParent(handle).x, CSystemControl::kParkingPosition);
  EXPECT_EQ(TopLeftInParent(handle).y, CSystemControl::kParkingPosition);
  RECT r{};
  GetWindowRect(handle, &r);
  EXPECT_EQ(r.right - r.left, 80);
  button->SetFrameInSuper(CRectL{20, 40, 100, 64});
  EXPECT_EQ(TopLeftInParent(handle).x, 20);
  EXPECT_EQ(TopLeftInParent(handle).y, 40);
  // Enabled only while the pane is enabled and active.
  EXPECT_TRUE(IsWindowEnabled(handle));
  // Deactivating leaves the pane's own enabled flag alone and turns off only the native window, so
  // activating the view brings it back without a call to Enable.
  button->DeactivateView();
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_FALSE(IsWindowEnabled(handle));
  button->ActivateView();
  EXPECT_TRUE(IsWindowEnabled(handle));
  button->Disable();
  EXPECT_FALSE(IsWindowEnabled(handle));
  button->Hide();
  EXPECT_FALSE(IsWindowVisible(handle));
  // The framework sets the cursor.
  EXPECT_EQ(SendMessageW(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), HTCLIENT), 1);
  // Deleting the pane destroys its native window as well, so the handle must not be used
  // afterwards.
  delete button;
  EXPECT_FALSE(IsWindow(handle));
}

TEST_F(NativeControlsTest, PanesMadeBeforeTheirWindowGetTheirNativeWindowsLater) {
  auto* field = Field(CRectL{10, 10, 200, 32});
  auto* box = new CCheckButton(&Window(), CRectL{10, 40, 150, 55}, 0, 0, CObjID("t/box"), nullptr, "Box", true);
  // There is no native window yet to hold the text, so the pane keeps it and passes it on when
  // Start creates the window. The same goes for the box's initial check mark.
  field->SetText("early", false);
  EXPECT_EQ(field->GetControlHandle(), nullptr);
  Start();
  ASSERT_NE(field->GetControlHandle(), nullptr);
  ASSERT_NE(box->GetControlHandle(), nullptr);
  EXPECT_EQ(Text(field), u"early");
  EXPECT_EQ(SendMessageW(box->GetControlHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(NativeControlsTest, ClicksSpaceAndDoubleClicksPressButtons) {
  Start();
  auto* button = new CPushButton(&Window(), CRectL{10, 10, 90, 34}, 0, 0, CObjID("t/ok"), nullptr, "OK", false, false);
  auto* box = new CCheckButton(&Window(), CRectL{10, 40, 150, 55}, 0, 0, CObjID("t/box"), nullptr, "Box", false, true);
  Click(button->GetControlHandle());
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"command t/ok"});
  // The second press of a double click is a press too.
  Click(button->GetControlHandle());
  // The clock has not moved since the first click, so this one came as a double click and still
  // counted: 1 + 1 = 2.
  EXPECT_EQ(button->GetPressCount(), 2);
  // The clicks left the focus on the button, so Space presses it.
  Key(VK_SPACE);
  EXPECT_EQ(button->GetPressCount(), 3);
  // While a zoom pane under the mouse pans with Space, Space is the framework's.
  auto* zoom = new CZoomPane(&Window(), CRectL{200, 100, 300, 200}, 0, 0, 100, 100, CObjID());
  // MouseEnter is called directly, with no injected mouse move. The count of panes under the mouse
  // is shared by all zoom panes, so MouseLeave has to follow before Space can press buttons again.
  zoom->MouseEnter(CPointL{250, 150});
  ASSERT_EQ(CZoomPane::CountPanesWithMouse(), 1);
  Key(VK_SPACE);
  EXPECT_EQ(button->GetPressCount(), 3);
  zoom->MouseLeave();
  Window().Take();
  // A neutral box turns on; the message tells the value before.
  box->SetNeutral();
  // Moves past the double click time, so the next click is a plain single one.
  KestrinHeadlessAdvanceClock(1000);
  Click(box->GetControlHandle());
  // The message value is 2; "1<2" then says that the box is on and was neutral.
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"value t/box 2 1<2"});
  EXPECT_TRUE(box->IsOn());
  // "-" clears the focused box, Ctrl with it goes to the window instead.
  Key(VK_OEM_MINUS, {VK_CONTROL});
  // The window gets the key and the box stays on. No value message is logged either: the next Take
  // finds only the one caused by the plain "-".
  EXPECT_TRUE(box->IsOn());
  Type(u"-");
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"value t/box 2 0<1"});
}

TEST_F(NativeControlsTest, AFieldThatKeepsTheTargetRefusesClicksElsewhere) {
  auto* field = new StubbornField(&Window(), CRectL{10, 10, 200, 32}, 0, 0, CObjID("t/field"), nullptr);
  auto* button = new CPushButton(&Window(), CRectL{10, 40, 90, 64}, 0, 0, CObjID("t/ok"), nullptr, "OK", false, false);
  Start();
  ASSERT_TRUE(field->TakeTarget(true));
  field->SetText("bad", true);
  HWND focus = GetFocus();
  EXPECT_EQ(focus, field->GetControlHandle());
  // The message is sent directly rather than through Click because its result matters: 0 means
  // that the press was consumed. The focus stays on the field and the button counts no press.
  EXPECT_EQ(SendMessageW(button->GetControlHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4)), 0);
  SendMessageW(button->GetControlHandle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(button->GetPressCount(), 0);
  EXPECT_FALSE(button->Press()) << "nor does a press from the keyboard go through";
  field->SetText("good", true);
  KestrinHeadlessAdvanceClock(1000);
  Click(button->GetControlHandle());
  EXPECT_EQ(button->GetPressCount(), 1);
}

TEST_F(NativeControlsTest, ReturnAndEscapePressTheDefaultAndCancelButtons) {
  auto* field = Field(CRectL{10, 10, 200, 32});
  // The last two arguments mark the default button and the cancel button: OK answers Return, and
  // Cancel below answers Escape.
  auto* ok = new CPushButton(&Window(), CRectL{10, 100, 90, 124}, 0, 0, CObjID("t/ok"), nullptr, "OK", true, false);
  auto* cancel =
      new CPushButton(&Window(), CRectL{100, 100, 180, 124}, 0, 0, CObjID("t/cancel"), nullptr, "Cancel", false, true);
  Start();
  EXPECT_TRUE(GetWindowLongW(ok->GetControlHandle(), GWL_STYLE) & BS_DEFPUSHBUTTON) << "the default look";
  ASSERT_TRUE(field->TakeTarget(true));
  // Drops what taking the target logged, so that the next list holds only the effects of Return.
  Window().Take();
  // Return commits the field, whose command nobody handles: OK is pressed.
  Key(VK_RETURN);
  // The order shows the route of the key: the field commits (5), offers its own command, and only
  // because the window does not handle that does the default button get pressed.
  EXPECT_EQ(Window().Take(), (std::vector<std::string>{"value t/field 5", "command t/field", "command t/ok"}));
  Key(VK_ESCAPE);
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"command t/cancel"});
  // With the focus on Cancel, Cancel shows the default style and takes Return.
  ASSERT_TRUE(cancel->TakeTarget(true));
  EXPECT_EQ(GetFocus(), cancel->GetControlHandle());
  Window().Take();
  // The default style follows the focus: Cancel gains it and OK loses it, although OK was created
  // as the default button.
  EXPECT_TRUE(GetWindowLongW(cancel->GetControlHandle(), GWL_STYLE) & BS_DEFPUSHBUTTON);
  EXPECT_FALSE(GetWindowLongW(ok->GetControlHandle(), GWL_STYLE) & BS_DEFPUSHBUTTON);
  Key(VK_RETURN);
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"command t/cancel"});
}

TEST_F(NativeControlsTest, FieldsTellWhenEditingBeganTheTextChangedAndWasCommitted) {
  // Limited to 5 characters, which the checks on typing, pasting and setting text below rely on.
  auto* field = Field(CRectL{10, 10, 200, 32}, 0, 5);
  auto* silent = Field(CRectL{10, 40, 200, 62}, 0, 0, nullptr);
  Start();
  ASSERT_TRUE(field->TakeTarget(true));
  EXPECT_TRUE(field->IsEditing());
  Type(u"abc");
  // Value 1 tells that editing began, and each of the three letters then sends a 4 for the changed
  // text.
  EXPECT_EQ(Window().Take(),
            (std::vector<std::string>{"value t/field 1", "value t/field 4", "value t/field 4", "value t/field 4"}));
  // Text set by code: no message, all selected; an equal text the same.
  field->SetText("hello", true);
  field->SetText("hello", true);
  EXPECT_TRUE(Window().Take().empty());
  EXPECT_TRUE(field->IsAllSelected());
  // The most characters: a sixth letter beeps and is not typed; with a
  // selection a letter replaces it.
  KestrinHeadlessTakeBeeps();
  // An empty selection at the end of "hello" leaves no room: 5 of 5 characters are used. With the
  // first two selected, "J" replaces "he" and gives "Jllo", 4 characters.
  field->SetSelection(5, 5);
  Type(u"x");
  EXPECT_EQ(Text(field), u"hello");
  EXPECT_EQ(KestrinHeadlessTakeBeeps(), std::vector<UINT>{MB_ICONWARNING});
  field->SetSelection(0, 2);
  Type(u"J");
  EXPECT_EQ(Text(field), u"Jllo");
  // Pasted and set text are cut to the most characters too.
  field->SetText("", false);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Eight units hold the seven digits and the terminating zero that CF_UNICODETEXT requires; the
  // copy up to c_str() + 8 includes it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8 * sizeof(char16_t));
  std::u16string seven = u"1234567";
  std::copy(seven.c_str(), seven.c_str() + 8, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  // On success the clipboard owns the block, which is why it is not freed here.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  Key('V', {VK_CONTROL});
  EXPECT_EQ(Text(field), u"12345");
  field->SetText("abcdefgh", true);
  EXPECT_EQ(Text(field), u"abcde");
  // Leaving the field commits it; a field without an identifier sends nothing.
  Window().Take();
  ASSERT_TRUE(silent->TakeTarget(true));
  EXPECT_FALSE(field->IsEditing());
  Type(u"q");
  Key(VK_RETURN);
  // The single 5 comes from the first field, committed as the target moved on. The letter and the
  // Return in the silent field added nothing.
  EXPECT_EQ(Window().Take(), std::vector<std::string>{"value t/field 5"});
  EXPECT_FALSE(silent->SendCommand());
}

TEST_F(NativeControlsTest, FieldKeysGoToTheFieldOrTheWindow) {
  auto* single = Field(CRectL{10, 10, 200, 32});
  auto* multi = Field(CRectL{10, 40, 200, 120}, CEditString::kEdit_MultiLine, 0, "t/multi");
  // Present so that Escape has a button to press once the field has passed it to the window; its
  // command is what the first case expects.
  auto* cancel =
      new CPushButton(&Window(), CRectL{100, 200, 180, 224}, 0, 0, CObjID("t/cancel"), nullptr, "Cancel", false, true);
  (void)cancel;
  Start();
  // Each case names a field, the keys to strike, and the text and messages expected afterwards.
  // Every case starts from the text "ab" with nothing selected.
  struct Case {
    const char* name;
    CEditString* field;
    std::function<void()> keys;
    std::u16string text;
    std::vector<std::string> log;
  } cases[] = {
      {"Escape goes to the window", single, [] { Key(VK_ESCAPE); }, u"ab", {"command t/cancel"}},
      {"Return commits and sends the command",
       single,
       [] { Key(VK_RETURN); },
       u"ab",
       {"value t/field 5", "command t/field"}},
      {"Ctrl+M is Return", single, [] { Key('M', {VK_CONTROL}); }, u"ab", {"value t/field 5", "command t/field"}},
      {"Ctrl+C copies; its character is no Enter", single, [] { Key('C', {VK_CONTROL}); }, u"ab", {}},
      {"Return breaks a multi-line field's line", multi, [] { Key(VK_RETURN); }, u"ab\r\n", {"value t/multi 4"}},
      {"Tab goes to the window", multi, [] { Key(VK_TAB); }, u"ab", {"value t/multi 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is taken and the text set before the log is emptied, so the messages of this
    // preparation, and those of the field left behind, do not mix with those of the keys.
    ASSERT_TRUE(c.field->TakeTarget(true));
    c.field->SetText("ab", false);
    Window().Take();
    c.keys();
    EXPECT_EQ(Text(c.field), c.text);
    EXPECT_EQ(Window().Take(), c.log);
  }
  // With Tab kept by the field, a multi-line one takes the character.
  ASSERT_TRUE(multi->TakeTarget(true));
  multi->SetTabToFramework(false);
  multi->SetText("ab", false);
  Key(VK_TAB);
  EXPECT_EQ(Text(multi), u"ab\t");
  // Enter commits a multi-line field even where Return breaks the line.
  Window().Take();
  // Character 3 is Enter, and Ctrl+C produces the same code. Injected here without Ctrl it
  // commits, while the Ctrl+C case above must send nothing.
  KestrinHeadlessChar(3);
  Pump();
  EXPECT_EQ(Window().Take(), (std::vector<std::string>{"value t/multi 5", "command t/multi"}));
}

TEST_F(NativeControlsTest, FunctionKeysCutCopyAndPasteUnlessIgnored) {
  auto* field = Field(CRectL{10, 10, 200, 32});
  auto* plain = Field(CRectL{10, 40, 200, 62}, CEditString::kEdit_IgnoreFKeys, 0, "t/plain");
  Start();
  ASSERT_TRUE(field->TakeTarget(true));
  field->SetText("word", true);
  // Copying leaves the text and its selection in place, so the cut that follows takes the whole
  // word. Each F4 then inserts it once at the caret, which gives "wordword".
  Key(VK_F1 + 2);  // F3 copies
  EXPECT_EQ(Text(field), u"word");
  Key(VK_F1 + 1);  // F2 cuts
  EXPECT_EQ(Text(field), u"");
  Key(VK_F4);
  Key(VK_F4);
  EXPECT_EQ(Text(field), u"wordword");
  ASSERT_TRUE(plain->TakeTarget(true));
  plain->SetText("x", true);
  // The text is selected, so F2 would empty the field if it were not told to ignore the function
  // keys.
  Key(VK_F1 + 1);
  EXPECT_EQ(Text(plain), u"x");
}

// A menu entry that keeps the state it is given.
class StateItem : public CMenuItem {
 public:
  explicit StateItem(const char* id) : CMenuItem(CObjID(id)) {}
  bool IsEnabled() const override { return enabled; }
  // Stores only the flag and ignores the menu arguments, so a test can ask for an entry's state
  // without building a menu.
  void SetEnabled(bool on, CMenu*, std::uint32_t) override { enabled = on; }
  bool enabled = false;
};

TEST_F(NativeControlsTest, TheEditMenuFollowsTheFieldWhileEditing) {
  auto* field = Field(CRectL{10, 10, 200, 32});
  auto* locked = Field(CRectL{10, 40, 200, 62}, CEditString::kEdit_ReadOnly, 0, "t/locked");
  Start();
  // With an empty clipboard, paste has to be off in the first case, whatever an earlier test
  // copied.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  struct Case {
    const char* name;
    CEditString* field;
    bool select;
    std::vector<std::pair<const char*, int>> states;  // 1 on, 0 off, -1 passed on
  } cases[] = {
      {"no selection",
       field,
       false,
       {{"tarvo/command/copy", 0},
        {"tarvo/command/cut", 0},
        {"tarvo/command/paste", 0},
        {"tarvo/command/selectAll", 1},
        {"tarvo/command/undo", -1},
        {"tarvo/menu/edit", 1}}},
      {"a selection", field, true, {{"tarvo/command/copy", 1}, {"tarvo/command/cut", 1}, {"tarvo/command/clear", 1}}},
      {"read-only", locked, true, {{"tarvo/command/copy", 1}, {"tarvo/command/cut", 0}, {"tarvo/command/clear", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.field->TakeTarget(true));
    c.field->SetText("text", c.select);
    for (const auto& [id, state] : c.states) {
      StateItem item(id);
      // The message carries the item itself and a null menu. The result tells whether the field
      // decided the state; for an entry that it passes on, such as undo, the item's flag is not
      // checked.
      const bool handled = c.field->HandleMenu(CMenuMessage(CObjID(id), &item, nullptr, 0, false));
      EXPECT_EQ(handled, state >= 0) << id;
      if (state >= 0) {
        EXPECT_EQ(item.enabled, state == 1) << id;
      }
    }
  }
  // Copy then paste: paste turns on; the commands act on the field.
  ASSERT_TRUE(field->TakeTarget(true));
  field->SetText("text", true);
  EXPECT_TRUE(field->HandleCommand(CCommandMessage(nullptr, CObjID("tarvo/command/copy"))));
  StateItem paste("tarvo/command/paste");
  // The clipboard now holds the copied text, so the same question that gave "off" in the first
  // case gives "on".
  field->HandleMenu(CMenuMessage(CObjID("tarvo/command/paste"), &paste, nullptr, 0, false));
  EXPECT_TRUE(paste.enabled);
  // Copying kept the whole text selected, so clear removes all of it.
  EXPECT_TRUE(field->HandleCommand(CCommandMessage(nullptr, CObjID("tarvo/command/clear"))));
  EXPECT_EQ(Text(field), u"");
  EXPECT_FALSE(field->HandleCommand(CCommandMessage(nullptr, CObjID("tarvo/command/undo"))));
}

TEST_F(NativeControlsTest, AGrowingFieldAnchoredBottomRightStaysInItsSuperView) {
  // The holder is 200 by 100. The field's frame ends at its bottom edge and 10 pixels from its
  // right edge, so there is no room to grow downwards and little to the right.
  auto* holder = new CPane(&Window(), CRectL{20, 20, 220, 120}, 0, 0, CObjID());
  auto* field = new CEditString(holder, CRectL{150, 80, 190, 100}, CRectL(1, 1, 1, 1), 0, 0, CObjID("t/grow"),
                                CEditString::kEdit_MultiLine | CEditString::kEdit_AutoGrow, nullptr, 0, 0);
  Start();
  field->SetGrowLimits(8, 10, 150, 1, 3);
  // Taken after the growth limits are set, so the comparison shows only what the new text changes.
  const CRectL before = field->GetFrameInSuper();
  field->SetText("a rather long text that needs more than one line to show", false);
  const CRectL after = field->GetFrameInSuper();
  const CRectL bounds = holder->GetBounds();
  EXPECT_GT(after.right - after.left, before.right - before.left);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  EXPECT_LT(after.left, before.left) << "grows to the left";
  EXPECT_LT(after.top, before.top) << "and upwards";
  EXPECT_GE(after.left, bounds.left);
  EXPECT_GE(after.top, bounds.top);
  EXPECT_LE(after.right, bounds.right);
  EXPECT_LE(after.bottom, bounds.bottom);
}

TEST_F(NativeControlsTest, ARefusedCommitKeepsTheTextAndTheKey) {
  auto* field = Field(CRectL{10, 10, 200, 32});
  // The pointer is not needed: the button is there only as the default one that Return would press
  // if the refused key were passed on.
  new CPushButton(&Window(), CRectL{10, 100, 90, 124}, 0, 0, CObjID("t/ok"), nullptr, "OK", true, false);
  Start();
  // Static because the validator is a lambda without captures, which can still reach a static
  // local. The forbidden text reaches it through the data argument, as a pointer to a literal that
  // lives as long as the program.
  static int asked = 0;
  field->SetValidator(
      [](CEditString* f, std::uintptr_t data, bool) {
        ++asked;
        return f->GetText() != CString(reinterpret_cast<const char*>(data));
      },
      reinterpret_cast<std::uintptr_t>("no"));
  ASSERT_TRUE(field->TakeTarget(true));
  field->SetText("no", false);
  Window().Take();
  Key(VK_RETURN);
  // Exactly one question for one Return: neither taking the target nor setting the text asked the
  // validator.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Window().Take().empty()) << "no commit message, and OK is not pressed";
  EXPECT_EQ(Text(field), u"no");
}

}  // namespace
}  // namespace Tarvo
