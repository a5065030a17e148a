// Keyboard messages made from what the platform's queue and TranslateMessage
// hand out for keys pressed in a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinUser.h"
#include "platform/WinUserState.h"

namespace Tarvo {
namespace {

using M = CKeyModifiers;

// Gives each test a focused window of its own and a reset keyboard. The reset on both sides keeps
// toggles such as caps lock, and keys still held, from reaching the next test.
class KeyboardMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KestrinKeyboardMessageTest";
    RegisterClassW(&wc);
    fWindow = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
    // A visible window has a paint pending, and PeekMessageW hands out WM_PAINT again and again
    // until the window is validated. Drain dispatches nothing, so without this call its loop would
    // not end.
    ValidateRect(fWindow, nullptr);
    // Key messages go to the window with the focus.
    SetFocus(fWindow);
  }
  void TearDown() override {
    DestroyWindow(fWindow);
    KestrinHeadlessReset();
  }

  // Presses (positive) and releases (negative) the keys in turn, then takes
  // every message through TranslateMessage into keyboard messages, as the
  // windows' pump does.
  static std::vector<CKeyboardMessage> Type(std::initializer_list<int> keys) {
    // The sign carries the direction: VK_CONTROL presses the key and -VK_CONTROL releases it. All
    // keys are queued before the first message is taken, so by the time Drain runs they are up
    // again. The modifiers a test expects must therefore belong to the moment of the message, not
    // to the keys' present state.
    for (int key : keys) KestrinHeadlessKey(static_cast<UINT>(key < 0 ? -key : key), key > 0);
    return Drain();
  }
  static std::vector<CKeyboardMessage> Drain() {
    std::vector<CKeyboardMessage> messages;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // TranslateMessage posts the character message to the same queue, so a later turn of this
      // loop picks it up. The key-down itself is recorded as well.
      TranslateMessage(&msg);
      messages.emplace_back(msg, false);
    }
    return messages;
  }
  // Returns the first message of that kind, or null. The pointer leads into the caller's vector
  // and is good only as long as that vector is alive and unchanged.
  static const CKeyboardMessage* Find(const std::vector<CKeyboardMessage>& messages, const char* kind) {
    for (const CKeyboardMessage& m : messages)
      if (m.GetID() == CObjID(kind)) return &m;
    return nullptr;
  }

  HWND fWindow = nullptr;
};

TEST(KeyboardMessageIds, TheEightKeyIdentifiersAreRegisteredAtStartUpInOrder) {
  // Start-up registration has to run before the first CObjID here, since the numbers to check are
  // the ones it hands out. They must be consecutive: SysKeyUp, at index 5, is the KeyDown number
  // plus 5.
  GetFrameworkIDs();
  const char* const names[] = {"Tarvo/Message/KeyDown",     "Tarvo/Message/KeyUp",         "Tarvo/Message/KeyChar",
                               "Tarvo/Message/KeyDeadChar", "Tarvo/Message/SysKeyDown",    "Tarvo/Message/SysKeyUp",
                               "Tarvo/Message/SysKeyChar",  "Tarvo/Message/SysKeyDeadChar"};
  const std::uint32_t first = CObjID(names[0]).GetNumber();
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(CObjID(names[i]).GetNumber(), first + i) << names[i];
}

TEST_F(KeyboardMessageTest, ReturnAndEscapeComeFromTheirOwnKeysOnly) {
  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    std::uint32_t character;  // of the KeyChar
    std::uint32_t virtualKey;
    bool returnKey;
    bool escapeKey;
  };
  // Ctrl+M types character 13 just as Return does, and Ctrl+[ types 27 just as Escape does. The
  // character alone cannot tell them apart, so the virtual key has to decide.
  const Case cases[] = {
      {"Return", {VK_RETURN, -VK_RETURN}, '\r', VK_RETURN, true, false},
      {"Ctrl+M", {VK_CONTROL, 'M', -'M', -VK_CONTROL}, '\r', 'M', false, false},
      {"Ctrl+C", {VK_CONTROL, 'C', -'C', -VK_CONTROL}, 3, 'C', false, false},
      {"Escape", {VK_ESCAPE, -VK_ESCAPE}, 27, VK_ESCAPE, false, true},
      {"Ctrl+[", {VK_CONTROL, VK_OEM_4, -VK_OEM_4, -VK_CONTROL}, 27, VK_OEM_4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto messages = Type(c.keys);
    const CKeyboardMessage* typed = Find(messages, "Tarvo/Message/KeyChar");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetCharacter(), c.character);
    EXPECT_EQ(typed->GetVirtualKey(), c.virtualKey);
    EXPECT_EQ(typed->IsReturnKey(), c.returnKey);
    EXPECT_EQ(typed->IsEscapeKey(), c.escapeKey);
    const CKeyboardMessage* down = nullptr;
    // Find would not do here: in the Ctrl rows the first key-down is that of the Control key
    // itself.
    for (const CKeyboardMessage& m : messages)
      if (m.GetID() == CObjID("Tarvo/Message/KeyDown") && m.GetVirtualKey() == c.virtualKey) down = &m;
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->IsReturnKey(), c.returnKey);
    EXPECT_FALSE(down->IsEscapeKey());  // Escape acts on its character
    const CKeyboardMessage* up = Find(messages, "Tarvo/Message/KeyUp");
    ASSERT_NE(up, nullptr);
    // A release does not count as Return, even when it is the Return key that goes up.
    EXPECT_FALSE(up->IsReturnKey());
    EXPECT_EQ(up->GetRepeatCount(), 1u);
  }
}

TEST_F(KeyboardMessageTest, BothEnterKeysAreKeyCodeFour) {
  // 0x11C is 0x1C with 0x100 added, the mark of an extended key. Both keys send VK_RETURN, so this
  // mark is what tells them apart.
  for (UINT scan : {0x1Cu, 0x11Cu}) {  // the main key, then the keypad's
    SCOPED_TRACE(scan);
    kestrin::user::InjectKey(VK_RETURN, scan, true);
    kestrin::user::InjectKey(VK_RETURN, scan, false);
    const auto messages = Drain();
    const CKeyboardMessage* down = Find(messages, "Tarvo/Message/KeyDown");
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(down->IsKeyDown(4));
    // Either key answers to both codes, 4 for the main key and 167 for "padenter", so a command
    // set on 4 works from the keypad too.
    EXPECT_TRUE(down->IsKeyDown(167));
    EXPECT_TRUE(down->MatchesKeyCommand(CKeyCommand(4, M()), false));
    const CKeyboardMessage* typed = Find(messages, "Tarvo/Message/KeyChar");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->IsReturnKey());
  }
}

TEST_F(KeyboardMessageTest, KeyCommandsCompareOptionControlAndShiftOnly) {
  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    std::uint32_t held;  // what the message's modifiers must include
    bool ctrlS;
  };
  // The order of the rows matters. The third one toggles caps lock and leaves it on, so the plain
  // S row and the check after the loop run with it on. Shift is compared and spoils the Ctrl+S
  // match, while caps lock is not compared and does not.
  const Case cases[] = {
      {"Ctrl+S", {VK_CONTROL, 'S', -'S', -VK_CONTROL}, M::kCtrlKey | M::kControl, true},
      {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT, 'S', -'S', -VK_SHIFT, -VK_CONTROL}, M::kControl | M::kShift, false},
      {"caps lock on, Ctrl+S", {VK_CAPITAL, -VK_CAPITAL, VK_CONTROL, 'S', -'S', -VK_CONTROL}, M::kCapsLock, true},
      {"S", {'S', -'S'}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto messages = Type(c.keys);
    const CKeyboardMessage* down = nullptr;
    for (const CKeyboardMessage& m : messages)
      if (m.GetID() == CObjID("Tarvo/Message/KeyDown") && m.GetVirtualKey() == 'S') down = &m;
    ASSERT_NE(down, nullptr);
    // This asks only that the listed bits are present; other bits may be set too. For the plain S
    // row the mask is 0 and the line holds whatever is held.
    EXPECT_EQ(down->GetModifiers().GetBits() & c.held, c.held);
    // 28 is the key code of S, counted back from Z at 35. The command is tried twice, once as code
    // and modifiers and once parsed from the text "Ctrl+S"; both must agree.
    EXPECT_EQ(down->IsKeyCommand(28, M(M::kControl), false), c.ctrlS);
    EXPECT_EQ(down->MatchesKeyCommand(CKeyCommand(CString("Ctrl+S")), false), c.ctrlS);
    EXPECT_FALSE(down->IsAutoRepeat());
  }
  // Caps lock stays toggled on: a plain s still types as a plain character.
  const auto messages = Type({'S', -'S'});
  const CKeyboardMessage* typed = Find(messages, "Tarvo/Message/KeyChar");
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetCharacter(), static_cast<std::uint32_t>('S'));
  // With caps lock on the character is 'S'. The plain and command tests ignore case and accept
  // 's', while IsChar compares exactly.
  EXPECT_TRUE(typed->IsPlainChar('s'));
  EXPECT_TRUE(typed->IsCharCommand('s', M(), false));
  EXPECT_FALSE(typed->IsChar('s'));
  EXPECT_TRUE(typed->IsChar('S'));
}

TEST_F(KeyboardMessageTest, CharacterTests) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM character;
    std::uint32_t held;
    bool isChar, charCommand, plain, mnemonic, keyDownCommand;  // all for 's'
  };
  // Alt+s arrives as a system character, which only the mnemonic test accepts. The key-down row
  // has 'S' in the same field, but there it is a virtual key, so the character tests must refuse
  // it.
  const Case cases[] = {
      {"s", WM_CHAR, 's', 0, true, true, true, true, false},
      {"S", WM_CHAR, 'S', 0, false, true, true, true, false},
      {"Alt+s", WM_SYSCHAR, 's', M::kOption, false, false, false, true, false},
      {"Ctrl key held", WM_CHAR, 's', M::kCtrlKey, true, true, false, false, false},  // its bit is not compared
      {"t", WM_CHAR, 't', 0, false, false, false, false, false},
      {"key down of S", WM_KEYDOWN, 'S', 0, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The low word of 0x1F0001 is a repeat count of 1, and bits 16 to 23 hold scan code 0x1F. A
    // character message has no virtual key in it, so GetVirtualKey works from the scan code and
    // gives 'S' even in the row that types 't'.
    const MSG msg{nullptr, c.message, c.character, 0x1F0001, 0, {0, 0}};  // scan code of S
    const CKeyboardMessage m(msg, M(c.held), false);
    EXPECT_EQ(m.IsChar('s'), c.isChar);
    EXPECT_EQ(m.IsCharCommand('s', M(), false), c.charCommand);
    EXPECT_EQ(m.IsPlainChar('s'), c.plain);
    EXPECT_EQ(m.IsMnemonicChar('s'), c.mnemonic);
    // With its last argument true this test is the union of two: a matching character or a
    // key-down of that key.
    EXPECT_EQ(m.IsCharOrKeyCommand('s', M(), false, true), c.charCommand || c.keyDownCommand);
    EXPECT_EQ(m.GetVirtualKey(), static_cast<std::uint32_t>('S'));
  }
  // A system key-down or a plain character is a system key command.
  const MSG altS{nullptr, WM_SYSKEYDOWN, 'S', 0x1F0001, 0, {0, 0}};
  EXPECT_TRUE(CKeyboardMessage(altS, M(M::kOption), false).IsSysKeyCommand(28, M(M::kOption), false));
  EXPECT_FALSE(CKeyboardMessage(altS, M(M::kOption), false).IsKeyMessage());
  EXPECT_TRUE(CKeyboardMessage(altS, M(M::kOption), false).IsSysKeyMessage());
}

TEST_F(KeyboardMessageTest, RepeatCountsAndOtherMessages) {
  // This constructor takes the two raw message parameters, so 3 is a bare repeat count without a
  // scan code. A count above 1 makes an auto-repeat, and so does the last argument when the count
  // is 1. IsKeyCommand refuses repeats unless its own last argument lets them in.
  const CKeyboardMessage repeated(WM_KEYDOWN, 'S', 3, false);
  EXPECT_EQ(repeated.GetRepeatCount(), 3u);
  EXPECT_TRUE(repeated.IsAutoRepeat());
  EXPECT_FALSE(repeated.IsKeyCommand(28, M(), false));
  EXPECT_TRUE(repeated.IsKeyCommand(28, M(), true));
  EXPECT_TRUE(CKeyboardMessage(WM_KEYDOWN, 'S', 1, true).IsAutoRepeat());
  EXPECT_FALSE(CKeyboardMessage(WM_KEYDOWN, 'S', 1, false).IsAutoRepeat());
  // A release reports one repeat whatever its count field says.
  EXPECT_EQ(CKeyboardMessage(WM_KEYUP, 'S', 3, false).GetRepeatCount(), 1u);

  // The parameters would read as a press of S if the message kind were not looked at first. Each
  // query must give its neutral answer: the empty identifier, zero, a count of 1 or false.
  const CKeyboardMessage mouse(WM_MOUSEMOVE, 'S', 0x1F0001, false);
  EXPECT_EQ(mouse.GetID(), CObjID());
  EXPECT_EQ(mouse.GetVirtualKey(), 0u);
  EXPECT_EQ(mouse.GetCharacter(), 0u);
  EXPECT_EQ(mouse.GetRepeatCount(), 1u);
  EXPECT_FALSE(mouse.IsKeyMessage() || mouse.IsSysKeyMessage() || mouse.IsChar('S') ||
               mouse.IsCharCommand('s', M(), true) || mouse.IsKeyDown(28) || mouse.IsKeyCommand(28, M(), true) ||
               mouse.IsSysKeyCommand(28, M(), true) || mouse.IsPlainChar('s') ||
               mouse.IsCharOrKeyCommand('s', M(), true, true) || mouse.IsMnemonicChar('s') || mouse.IsReturnKey() ||
               mouse.IsEscapeKey() || mouse.MatchesKeyCommand(CKeyCommand(28, M()), true));
  // An empty command and a key-down without a key both amount to "no key", but that must not count
  // as a match.
  EXPECT_FALSE(CKeyboardMessage(WM_KEYDOWN, 0, 0, false).MatchesKeyCommand(CKeyCommand(), true));

  // 0x290001 carries scan code 0x29, from which VK_OEM_3 follows. The 0x60 is the accent
  // character, not a key.
  const CKeyboardMessage dead(WM_DEADCHAR, 0x60, 0x290001, false);
  EXPECT_EQ(dead.GetID(), CObjID("Tarvo/Message/KeyDeadChar"));
  EXPECT_EQ(dead.GetVirtualKey(), static_cast<std::uint32_t>(VK_OEM_3));
  EXPECT_TRUE(dead.IsKeyMessage());
}

TEST_F(KeyboardMessageTest, QueuedMessagesKeepTheirTimeAcrossTheTickWrap) {
  // Just past the 32-bit wrap of the millisecond count.
  const ULONGLONG start = (ULONGLONG{1} << 32) + 250;
  KestrinHeadlessSetClock(start);
  KestrinHeadlessKey('S', TRUE);
  // Two seconds pass between the key press and the reading, so a message stamped when it was read
  // would show 2250 instead of 250.
  KestrinHeadlessAdvanceClock(2000);
  const auto messages = Drain();
  // The key is released and the system clock restored before the assertions, because a failed
  // ASSERT leaves the test at once and would skip them.
  KestrinHeadlessKey('S', FALSE);
  Drain();
  KestrinHeadlessUseSystemClock();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().GetNative().time, 250u);
  EXPECT_DOUBLE_EQ(messages.front().GetTime().GetSeconds(), static_cast<double>(start) / 1000.0);
}

}  // namespace
}  // namespace Tarvo
