// The display backend's input mappings that need no X server: keys, text,
// buttons, monitors, cursors and the display profile's property, and the
// layer's scan codes and double clicks that X input shares with injection.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "platform/WinUserState.h"
#include "platform/x11/X11Cursor.h"
#include "platform/x11/X11Icc.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/X11Monitor.h"

namespace x11_input_mapping_test {

namespace {

using namespace kestrin::x11;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(X11Keys, KeysymsGiveVirtualKeysWithStableScanCodes) {
  struct Case {
    unsigned long keysym;
    UINT vk;
    UINT scan;
  };
  const Case cases[] = {
      {XK_a, 'A', 0x1E},
      {XK_Q, 'Q', 0x10},
      {XK_m, 'M', 0x32},
      {XK_1, '1', 0x02},
      {XK_0, '0', 0x0B},
      {XK_F1, VK_F1, 0x3B},
      {XK_F10, VK_F10, 0x44},
      {XK_F11, VK_F1 + 10, 0x57},
      {XK_F12, VK_F12, 0x58},
      {XK_F24, VK_F24, 0x6F},
      {XK_Left, VK_LEFT, 0x14B},
      {XK_Next, VK_NEXT, 0x151},
      {XK_Delete, VK_DELETE, 0x153},
      {XK_Return, VK_RETURN, 0x1C},
      {XK_Escape, VK_ESCAPE, 0x01},
      {XK_ISO_Left_Tab, VK_TAB, 0x0F},  // Shift+Tab
      {XK_BackSpace, VK_BACK, 0x0E},
      {XK_space, VK_SPACE, 0x39},
      {XK_Shift_R, VK_RSHIFT, 0x36},
      {XK_Control_R, VK_RCONTROL, 0x11D},
      {XK_Alt_L, VK_LMENU, 0x38},
      {XK_KP_7, VK_NUMPAD0 + 7, 0x47},
      {XK_KP_Home, VK_HOME, 0x47},  // the keypad's Home is not the extended one
      {XK_KP_Enter, VK_RETURN, 0x11C},
      {XK_KP_Divide, VK_DIVIDE, 0x135},
      {XK_slash, VK_OEM_2, 0x35},
      {XK_apostrophe, VK_OEM_7, 0x28},
      {XK_exclam, 0, 0},      // shifted: the key is '1'
      {XK_Cyrillic_a, 0, 0},  // text only
      {XK_ISO_Level3_Shift, 0, 0},
  };
  for (const Case& c : cases) {
    const LayerKey key = KeyOfKeysym(c.keysym);
    EXPECT_EQ(key.virtualKey, c.vk) << std::hex << c.keysym;
    EXPECT_EQ(key.scanCode, c.scan) << std::hex << c.keysym;
    // Outside the keypad, injection of the same key posts the same code.
    const bool keypad = c.keysym >= XK_KP_Space && c.keysym <= XK_KP_Equal;
    if (c.vk && !keypad) {
      EXPECT_EQ(kestrin::user::ScanCodeOfKey(c.vk), c.scan) << std::hex << c.keysym;
    }
    // The scan byte of a key that types leads back to a key typing the same
    // character (the keypad's '/' to the main one).
    static constexpr BYTE kNoKeysHeld[256] = {};
    const WCHAR typed = kestrin::user::CharForKey(c.vk, kNoKeysHeld);
    if (c.vk && typed) {
      const UINT back = MapVirtualKeyW(c.scan & 0xFF, MAPVK_VSC_TO_VK);
      EXPECT_EQ(kestrin::user::CharForKey(back, kNoKeysHeld), typed) << std::hex << c.keysym;
    }
  }
  EXPECT_EQ(KeysymOfPress(XK_1, XK_exclam), static_cast<unsigned long>(XK_1));
  EXPECT_EQ(KeysymOfPress(XK_KP_Home, XK_KP_7), static_cast<unsigned long>(XK_KP_7));
}

// Key messages carry the set-1 scan code, from which the layer tells the
// sides of a modifier apart and the framework finds a character's key.
TEST(X11Keys, InjectedKeysCarryScanCodesThatKeepTheModifiersSides) {
  KestrinHeadlessReset();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinScanCodeTestClass";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
  SetFocus(top);
  // Key messages only (an unpainted window would give WM_PAINT forever).
  auto nextKey = [](MSG& msg) { return PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_SYSDEADCHAR, PM_REMOVE) != FALSE; };
  struct Case {
    UINT injected;
    WPARAM posted;
    LPARAM scanBits;  // bits 16-24 of lParam
    int down;         // the key GetKeyState then finds down
    int up;           // and its other side, still up
  };
  const Case cases[] = {
      {VK_RSHIFT, VK_SHIFT, 0x36, VK_RSHIFT, VK_LSHIFT},
      {VK_SHIFT, VK_SHIFT, 0x2A, VK_LSHIFT, VK_RSHIFT},
      {VK_RCONTROL, VK_CONTROL, 0x11D, VK_RCONTROL, VK_LCONTROL},
      {VK_LCONTROL, VK_CONTROL, 0x1D, VK_LCONTROL, VK_RCONTROL},
      {VK_RMENU, VK_MENU, 0x138, VK_RMENU, VK_LMENU},
      {'A', 'A', 0x1E, 'A', 'B'},
      {VK_DELETE, VK_DELETE, 0x153, VK_DELETE, VK_DECIMAL},
  };
  for (const Case& c : cases) {
    KestrinHeadlessKey(c.injected, TRUE);
    MSG msg;
    ASSERT_TRUE(nextKey(msg));
    EXPECT_EQ(msg.wParam, c.posted);
    EXPECT_EQ((msg.lParam >> 16) & 0x1FF, c.scanBits) << c.injected;
    EXPECT_LT(GetKeyState(c.down), 0) << c.injected;
    EXPECT_GE(GetKeyState(c.up), 0) << c.injected;
    KestrinHeadlessKey(c.injected, FALSE);
    while (nextKey(msg)) {
    }
    EXPECT_GE(GetKeyState(c.down), 0) << c.injected;
  }
  DestroyWindow(top);
  KestrinHeadlessReset();
}

TEST(X11Keys, KeyPressesGiveKeysOrTextButNeverBoth) {
  const LayerKey f = KeyOfKeysym(XK_f);
  const LayerKey seven = KeyOfKeysym(XK_7);
  const LayerKey e = KeyOfKeysym(XK_e);
  const LayerKey none{};
  struct Case {
    LayerKey key;
    WCHAR layerChar;
    std::string text;
    UINT vk;
    std::u16string chars;
  };
  const Case cases[] = {
      {f, u'f', "f", 'F', u""},     // the layer translates it
      {f, 0x06, "\x06", 'F', u""},  // Ctrl+F
      {KeyOfKeysym(XK_Delete), 0, "\x7f", VK_DELETE, u""},
      {KeyOfKeysym(XK_Home), 0, "", VK_HOME, u""},
      {seven, u'&', "/", 0, u"/"},                        // Shift+7 on another layout
      {e, u'e', "\xC3\xA9", 0, u"\u00E9"},                // composed after a dead key
      {none, 0, "\xD0\xB0", 0, u"\u0430"},                // a Cyrillic letter
      {none, 0, "\xF0\x9F\x98\x80", 0, u"\xD83D\xDE00"},  // a surrogate pair
      {none, 0, "\x01", 0, u""},                          // a control character alone
      {none, 0, "", 0, u""},
  };
  for (const Case& c : cases) {
    const KeyOutcome press = PlanKeyPress(c.key, c.layerChar, c.text);
    EXPECT_EQ(press.key.virtualKey, c.vk) << c.text;
    EXPECT_EQ(press.chars, c.chars) << c.text;
  }
  // With Ctrl or Alt held a key stays a key whatever the layout writes on
  // it (Ctrl on the Cyrillic layout's S key); a key without one still types.
  const KeyOutcome ctrlS = PlanKeyPress(KeyOfPlace("AC02"), 0x13, "\xD1\x8B", true);
  EXPECT_EQ(ctrlS.key.virtualKey, static_cast<UINT>('S'));
  EXPECT_EQ(ctrlS.chars, u"");
  EXPECT_EQ(PlanKeyPress(none, 0, "\xD1\x8B", true).chars, u"\u044B");
}

TEST(X11Keys, PlacesOnTheKeyboardGiveTheUsKeysThere) {
  struct Case {
    const char* place;
    UINT vk;
    UINT scanCode;
  };
  const Case cases[] = {
      {"AE01", '1', 0x02},      {"AE10", '0', 0x0B},      {"AE12", VK_OEM_PLUS, 0x0D},
      {"AD01", 'Q', 0x10},      {"AD12", VK_OEM_6, 0x1B}, {"AC02", 'S', 0x1F},
      {"AC11", VK_OEM_7, 0x28}, {"AB01", 'Z', 0x2C},      {"AB10", VK_OEM_2, 0x35},
      {"TLDE", VK_OEM_3, 0x29}, {"BKSL", VK_OEM_5, 0x2B}, {"LSGT", 0xE2, 0x56},
      {"AE13", 0, 0},           {"AC00", 0, 0},           {"ESC", 0, 0},
      {"AXx1", 0, 0},           {"RALT", 0, 0},           {"", 0, 0},
  };
  for (const Case& c : cases) {
    const LayerKey key = KeyOfPlace(c.place);
    EXPECT_EQ(key.virtualKey, c.vk) << c.place;
    EXPECT_EQ(key.scanCode, c.scanCode) << c.place;
    // The scan code is the one the layer gives the same key when injected.
    if (c.vk && c.vk != 0xE2) {
      EXPECT_EQ(key.scanCode, kestrin::user::ScanCodeOfKey(c.vk)) << c.place;
    }
  }
}

TEST(X11Keys, MalformedUtf8BecomesReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\xC3", u"a\uFFFD"},            // cut short
      {"\xC3(b", u"\uFFFD(b"},          // a missing continuation
      {"\xC0\xAF", u"\uFFFD"},          // overlong
      {"\xED\xA0\x80x", u"\uFFFDx"},    // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // past U+10FFFF
      {"\x80\x80z", u"\uFFFD\uFFFDz"},  // stray continuations
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Utf16OfUtf8(in), out) << in;
}

TEST(X11Input, ButtonsWheelsAndSideButtons) {
  struct Case {
    unsigned button;
    bool press;
    ButtonInput::Kind kind;
    UINT vk;
    int delta;
  };
  const Case cases[] = {
      {1, true, ButtonInput::kButton, VK_LBUTTON, 0},
      {2, false, ButtonInput::kButton, VK_MBUTTON, 0},
      {3, true, ButtonInput::kButton, VK_RBUTTON, 0},
      {4, true, ButtonInput::kWheel, 0, WHEEL_DELTA},
      {5, true, ButtonInput::kWheel, 0, -WHEEL_DELTA},
      {6, true, ButtonInput::kHorizontalWheel, 0, -WHEEL_DELTA},
      {7, true, ButtonInput::kHorizontalWheel, 0, WHEEL_DELTA},
      {4, false, ButtonInput::kNone, 0, 0},
      {8, true, ButtonInput::kButton, VK_XBUTTON1, 0},
      {9, false, ButtonInput::kButton, VK_XBUTTON2, 0},
      {10, true, ButtonInput::kNone, 0, 0},
      {0, true, ButtonInput::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    const ButtonInput in = InputOfButton(c.button, c.press);
    EXPECT_EQ(in.kind, c.kind) << c.button;
    EXPECT_EQ(in.button, c.vk) << c.button;
    EXPECT_EQ(in.delta, c.delta) << c.button;
  }
}

TEST(X11Input, DoubleClicksNeedClassWindowButtonTimeAndPlace) {
  using kestrin::user::ClickRecord;
  HWND a = reinterpret_cast<HWND>(0x10);
  HWND b = reinterpret_cast<HWND>(0x20);
  const ClickRecord first{a, VK_LBUTTON, 1000, {50, 50}};
  struct Case {
    ClickRecord press;
    UINT style;
    bool expected;
  };
  const Case cases[] = {
      {{a, VK_LBUTTON, 1500, {52, 48}}, CS_DBLCLKS, true},
      {{a, VK_LBUTTON, 1501, {50, 50}}, CS_DBLCLKS, false},  // too late
      {{a, VK_LBUTTON, 1100, {53, 50}}, CS_DBLCLKS, false},  // too far
      {{a, VK_LBUTTON, 1100, {50, 50}}, 0, false},           // the class wants none
      {{b, VK_LBUTTON, 1100, {50, 50}}, CS_DBLCLKS, false},  // another window
      {{a, VK_RBUTTON, 1100, {50, 50}}, CS_DBLCLKS, false},  // another button
      {{a, VK_LBUTTON, 900, {50, 50}}, CS_DBLCLKS, false},   // a clock set back
  };
  for (const Case& c : cases)
    EXPECT_EQ(kestrin::user::IsDoubleClick(first, c.press, c.style), c.expected) << c.press.time;
  EXPECT_FALSE(kestrin::user::IsDoubleClick(ClickRecord{}, ClickRecord{}, CS_DBLCLKS));
}

TEST(X11Monitor, OutputsGivePrimaryFirstWithTheirWorkAreas) {
  const std::vector<RECT> outputs{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}, {0, 0, 0, 0}, {1280, 0, 3200, 1080}};
  const RECT work{0, 30, 3200, 1080};  // a panel across the top
  const auto monitors = MonitorsOfOutputs(outputs, 1, work);
  ASSERT_EQ(monitors.size(), 2u);  // the empty and the mirrored output drop out
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{1280, 0, 3200, 1080}));
  EXPECT_TRUE(SameRect(monitors[0].work, RECT{1280, 30, 3200, 1080}));
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{0, 0, 1280, 1024}));
  EXPECT_TRUE(SameRect(monitors[1].work, RECT{0, 30, 1280, 1024}));
  // A work area beside a monitor leaves it whole; no primary keeps the order.
  const auto apart = MonitorsOfOutputs(outputs, -1, RECT{5000, 0, 6000, 100});
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_TRUE(SameRect(apart[0].work, outputs[0]));
  EXPECT_TRUE(MonitorsOfOutputs({{0, 0, 0, 0}}, 0, std::nullopt).empty());
}

TEST(X11Monitor, WorkAreaPropertyIsCheckedBeforeUse) {
  const long two[] = {0, 24, 1920, 1056, 0, 0, 1920, 1080};
  std::string error;
  auto second = WorkAreaOfProperty(two, 8, 1, &error);
  ASSERT_TRUE(second);
  EXPECT_TRUE(SameRect(*second, RECT{0, 0, 1920, 1080}));
  auto fallback = WorkAreaOfProperty(two, 8, 7, &error);  // no such desktop: the first
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(SameRect(*fallback, RECT{0, 24, 1920, 1080}));
  const long negative[] = {0, 0, -5, 10};
  const long huge[] = {0, 0, 1L << 40, 10};
  const long overflow[] = {0x7FFFFFF0, 0, 100, 10};
  struct Bad {
    const long* values;
    unsigned long count;
  };
  for (const Bad& bad : {Bad{two, 3}, Bad{two, 6}, Bad{nullptr, 0}, Bad{negative, 4}, Bad{huge, 4}, Bad{overflow, 4}}) {
    error.clear();
    EXPECT_FALSE(WorkAreaOfProperty(bad.values, bad.count, 0, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(X11Cursor, SystemShapesHaveThemeNamesAndACoreFallback) {
  const auto names = ThemeNamesOfCursor("xterm");
  ASSERT_GE(names.size(), 2u);
  EXPECT_STREQ(names[0], "xterm");
  EXPECT_EQ(ThemeNamesOfCursor("unknown-shape").size(), 1u);
  EXPECT_TRUE(ThemeNamesOfCursor(nullptr).empty());
  EXPECT_EQ(CoreShapeOfCursor("xterm"), 152u);         // XC_xterm
  EXPECT_EQ(CoreShapeOfCursor("unknown-shape"), 68u);  // XC_left_ptr
  // Every system cursor the layer names has a theme name.
  for (int id : {32512, 32513, 32514, 32515, 32516, 32642, 32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651}) {
    const char* name = KestrinCursorThemeName(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)));
    ASSERT_TRUE(name) << id;
    const auto themeNames = ThemeNamesOfCursor(name);
    EXPECT_GE(themeNames.size(), 2u) << name;
    EXPECT_STREQ(themeNames.front(), name);
  }
}

TEST(X11Cursor, MonochromeMasksBecomeArgb) {
  // 2 x 2 in 4-byte rows: transparent, black / white, inverted.
  const BYTE andMask[] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  const BYTE xorMask[] = {0x00, 0, 0, 0, 0xC0, 0, 0, 0};
  const auto pixels = PixelsOfMonochromeCursor(2, 2, andMask, xorMask, 4, sizeof andMask);
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u}));
  EXPECT_TRUE(PixelsOfMonochromeCursor(2, 3, andMask, xorMask, 4, sizeof andMask).empty());  // short masks
  EXPECT_TRUE(PixelsOfMonochromeCursor(0, 2, andMask, xorMask, 4, sizeof andMask).empty());
  EXPECT_TRUE(PixelsOfMonochromeCursor(300, 1, andMask, xorMask, 40, 4000).empty());
  EXPECT_TRUE(PixelsOfMonochromeCursor(9, 1, andMask, xorMask, 1, 8).empty());  // rows narrower than the image
}

TEST(X11Icc, PropertyMustHoldAWholeProfile) {
  std::vector<unsigned char> profile(200, 0);
  profile[3] = 160;  // declared size, padded to 200 in the property
  std::copy_n("acsp", 4, profile.begin() + 36);
  std::string error;
  auto bytes = ProfileOfProperty(8, profile.data(), profile.size(), 0, &error);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 160u);

  auto withSize = [&](unsigned char size) {
    auto p = profile;
    p[3] = size;
    return p;
  };
  auto unsigned_ = profile;
  unsigned_[36] = 'x';
  const auto tooBig = withSize(255), tooSmall = withSize(100);
  struct Bad {
    int format;
    const unsigned char* data;
    unsigned long count, remaining;
  };
  for (const Bad& bad : {Bad{32, profile.data(), 50, 0}, Bad{8, profile.data(), 200, 4}, Bad{8, profile.data(), 127, 0},
                         Bad{8, tooBig.data(), 200, 0}, Bad{8, tooSmall.data(), 200, 0},
                         Bad{8, unsigned_.data(), 200, 0}, Bad{8, nullptr, 0, 0}}) {
    error.clear();
    EXPECT_FALSE(ProfileOfProperty(bad.format, bad.data, bad.count, bad.remaining, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace

}  // namespace x11_input_mapping_test
