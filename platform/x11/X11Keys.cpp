/*
 * Turns what X reports of a key press into the layer's terms. A symbol or a place name becomes a
 * virtual key with a set-1 scan code; places are mostly looked up by way of the symbol a US
 * keyboard has there, so both routes give the same pair. The planning step then weighs that key
 * against the input method's text, converted to UTF-16, and answers with key messages or bare
 * characters, not both. No state is kept between calls.
 */
#include "platform/x11/X11Keys.h"

#include <X11/keysym.h>

#include "platform/WinUser.h"

namespace kestrin::x11 {

namespace {

// Tells apart keys that share a set-1 code: Home is 0x47 | 0x100, the keypad's 7 is 0x47 alone.
constexpr UINT kExtended = 0x100;

// A row of the table that KeyOfKeysym searches last. The first match wins, so a second row for the
// same symbol would never be reached.
struct Entry {
  unsigned long keysym;
  BYTE virtualKey;
  WORD scanCode;
};

// Keys outside the runs of letters, digits and function keys.
constexpr Entry kKeys[] = {
    {XK_Escape, VK_ESCAPE, 0x01},
    {XK_BackSpace, VK_BACK, 0x0E},
    {XK_Tab, VK_TAB, 0x0F},
    {XK_ISO_Left_Tab, VK_TAB, 0x0F},
    {XK_Return, VK_RETURN, 0x1C},
    {XK_space, VK_SPACE, 0x39},
    {XK_Shift_L, VK_LSHIFT, 0x2A},
    {XK_Shift_R, VK_RSHIFT, 0x36},
    {XK_Control_L, VK_LCONTROL, 0x1D},
    {XK_Control_R, VK_RCONTROL, 0x1D | kExtended},
    {XK_Alt_L, VK_LMENU, 0x38},
    {XK_Alt_R, VK_RMENU, 0x38 | kExtended},
    {XK_Meta_L, VK_LMENU, 0x38},
    {XK_Meta_R, VK_RMENU, 0x38 | kExtended},
    {XK_Super_L, VK_LWIN, 0x5B | kExtended},
    {XK_Super_R, VK_RWIN, 0x5C | kExtended},
    {XK_Menu, VK_APPS, 0x5D | kExtended},
    {XK_Caps_Lock, VK_CAPITAL, 0x3A},
    {XK_Num_Lock, VK_NUMLOCK, 0x45 | kExtended},
    {XK_Scroll_Lock, VK_SCROLL, 0x46},
    {XK_Pause, VK_PAUSE, 0x45},
    {XK_Home, VK_HOME, 0x47 | kExtended},
    {XK_Up, VK_UP, 0x48 | kExtended},
    {XK_Prior, VK_PRIOR, 0x49 | kExtended},
    {XK_Left, VK_LEFT, 0x4B | kExtended},
    {XK_Right, VK_RIGHT, 0x4D | kExtended},
    {XK_End, VK_END, 0x4F | kExtended},
    {XK_Down, VK_DOWN, 0x50 | kExtended},
    {XK_Next, VK_NEXT, 0x51 | kExtended},
    {XK_Insert, VK_INSERT, 0x52 | kExtended},
    {XK_Delete, VK_DELETE, 0x53 | kExtended},
    {XK_minus, VK_OEM_MINUS, 0x0C},
    {XK_equal, VK_OEM_PLUS, 0x0D},
    {XK_bracketleft, VK_OEM_4, 0x1A},
    {XK_bracketright, VK_OEM_6, 0x1B},
    {XK_semicolon, VK_OEM_1, 0x27},
    {XK_apostrophe, VK_OEM_7, 0x28},
    {XK_grave, VK_OEM_3, 0x29},
    {XK_backslash, VK_OEM_5, 0x2B},
    {XK_comma, VK_OEM_COMMA, 0x33},
    {XK_period, VK_OEM_PERIOD, 0x34},
    {XK_slash, VK_OEM_2, 0x35},
    // The keypad: digits with Num Lock, movement without it.
    {XK_KP_0, VK_NUMPAD0, 0x52},
    {XK_KP_1, VK_NUMPAD0 + 1, 0x4F},
    {XK_KP_2, VK_NUMPAD0 + 2, 0x50},
    {XK_KP_3, VK_NUMPAD0 + 3, 0x51},
    {XK_KP_4, VK_NUMPAD0 + 4, 0x4B},
    {XK_KP_5, VK_NUMPAD0 + 5, 0x4C},
    {XK_KP_6, VK_NUMPAD0 + 6, 0x4D},
    {XK_KP_7, VK_NUMPAD0 + 7, 0x47},
    {XK_KP_8, VK_NUMPAD0 + 8, 0x48},
    {XK_KP_9, VK_NUMPAD9, 0x49},
    {XK_KP_Insert, VK_INSERT, 0x52},
    {XK_KP_End, VK_END, 0x4F},
    {XK_KP_Down, VK_DOWN, 0x50},
    {XK_KP_Next, VK_NEXT, 0x51},
    {XK_KP_Left, VK_LEFT, 0x4B},
    {XK_KP_Begin, VK_CLEAR, 0x4C},
    {XK_KP_Right, VK_RIGHT, 0x4D},
    {XK_KP_Home, VK_HOME, 0x47},
    {XK_KP_Up, VK_UP, 0x48},
    {XK_KP_Prior, VK_PRIOR, 0x49},
    {XK_KP_Delete, VK_DELETE, 0x53},
    {XK_KP_Decimal, VK_DECIMAL, 0x53},
    {XK_KP_Separator, VK_SEPARATOR, 0x53},
    {XK_KP_Enter, VK_RETURN, 0x1C | kExtended},
    {XK_KP_Add, VK_ADD, 0x4E},
    {XK_KP_Subtract, VK_SUBTRACT, 0x4A},
    {XK_KP_Multiply, VK_MULTIPLY, 0x37},
    {XK_KP_Divide, VK_DIVIDE, 0x35 | kExtended},
};

// Set-1 codes of the letters in keyboard order, rows apart.
constexpr char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";

// The index in the row string plus 0x10 is the code. The NUL fillers hold the rows at their
// distance: 'A' at index 14 gives 0x1E, 'Z' at 28 gives 0x2C.
UINT LetterScanCode(char letter) {
  for (UINT i = 0; i < sizeof kLetterRows - 1; ++i)
    if (kLetterRows[i] == letter) return 0x10 + i;
  return 0;
}

// The range takes in the keypad's digits and its movement symbols alike, so the answer does not
// depend on Num Lock.
bool IsKeypad(unsigned long keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace

LayerKey KeyOfKeysym(unsigned long keysym) {
  // Folded to upper case first, because the virtual key of a letter is its upper-case ASCII code.
  if (keysym >= XK_a && keysym <= XK_z) keysym -= XK_a - XK_A;
  if (keysym >= XK_A && keysym <= XK_Z) {
    const char letter = static_cast<char>('A' + (keysym - XK_A));
    return LayerKey{static_cast<UINT>(letter), LetterScanCode(letter)};
  }
  // A digit's symbol is its ASCII code and its virtual key too. 0 is handled apart because it
  // follows 9 on the keyboard, not precedes 1.
  if (keysym >= XK_1 && keysym <= XK_9) return LayerKey{static_cast<UINT>(keysym), 0x02 + UINT(keysym - XK_1)};
  if (keysym == XK_0) return LayerKey{'0', 0x0B};
  if (keysym >= XK_F1 && keysym <= XK_F24) {
    const UINT n = static_cast<UINT>(keysym - XK_F1);  // F1 is 0
    // Three separate runs: F1-F10 from 0x3B, F11 and F12 from 0x57, F13 onwards from 0x64. F12 has
    // n = 11, which gives 0x57 + 1 = 0x58.
    const UINT scan = n < 10 ? 0x3B + n : n < 12 ? 0x57 + (n - 10) : 0x64 + (n - 12);
    return LayerKey{VK_F1 + n, scan};
  }
  for (const Entry& e : kKeys)
    if (e.keysym == keysym) return LayerKey{e.virtualKey, e.scanCode};
  return LayerKey{};
}

LayerKey KeyOfPlace(std::string_view name) {
  // The rows of the typing block, left to right, as a US keyboard has them.
  struct Row {
    std::string_view prefix;
    std::string_view keys;
  };
  static constexpr Row kRows[] = {
      {"AE", "1234567890-="},
      {"AD", "qwertyuiop[]"},
      {"AC", "asdfghjkl;'"},
      {"AB", "zxcvbnm,./"},
  };
  static constexpr unsigned long kPunctuation[][2] = {
      {'-', XK_minus},       {'=', XK_equal}, {'[', XK_bracketleft}, {']', XK_bracketright}, {';', XK_semicolon},
      {'\'', XK_apostrophe}, {',', XK_comma}, {'.', XK_period},      {'/', XK_slash},
  };
  auto keyOfChar = [](char c) {
    unsigned long keysym = static_cast<unsigned char>(c);  // Latin-1 symbols are their characters
    for (const auto& p : kPunctuation)
      if (p[0] == static_cast<unsigned long>(c)) keysym = p[1];
    return KeyOfKeysym(keysym);
  };
  if (name == "TLDE") return KeyOfKeysym(XK_grave);
  // AC12 must be caught before the row search: the AC row lists eleven keys, so index 12 would be
  // turned down there.
  if (name == "BKSL" || name == "AC12") return KeyOfKeysym(XK_backslash);
  if (name == "LSGT") return LayerKey{0xE2, 0x56};  // the ISO key beside left Shift (VK_OEM_102)
  if (name.size() != 4) return LayerKey{};
  for (const Row& row : kRows) {
    if (name.substr(0, 2) != row.prefix) continue;
    const char tens = name[2], units = name[3];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return LayerKey{};
    // Places count from 01: "AD03" gives 3 and so keys[2], 'e'. "AB00" and "AB11" fall outside
    // their row and have no key.
    const size_t index = static_cast<size_t>((tens - '0') * 10 + (units - '0'));
    if (index < 1 || index > row.keys.size()) return LayerKey{};
    return keyOfChar(row.keys[index - 1]);
  }
  return LayerKey{};
}

unsigned long KeysymOfPress(unsigned long base, unsigned long effective) {
  return IsKeypad(effective) ? effective : base;
}

std::u16string Utf16OfUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence's length; 0 stands for a byte that cannot start
    // one (a continuation byte, or 0xF8 and above).
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    // Checked before the loop, which reads on only while `valid` holds, so a sequence cut off by
    // the end of the text is not read past it.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast holds the smallest code each length may carry: C0 80 decodes to 0, below the 0x80
    // where two bytes begin, and is refused.
    if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    if (!valid) {
      // One replacement for a broken sequence, one for each stray byte.
      out.push_back(u'\uFFFD');
      // At least one byte is consumed, so the outer loop always advances. After a lead byte the
      // continuation bytes go with it; a stray one (length 0) goes alone.
      ++i;
      while (length > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

KeyOutcome PlanKeyPress(LayerKey key, WCHAR layerChar, std::string_view text, bool command) {
  const std::u16string units = Utf16OfUtf8(text);
  const bool control = units.size() == 1 && (units[0] < 0x20 || units[0] == 0x7F);
  // With layerChar 'a', the text "a" goes as the key, while "é" from the same key falls through to
  // characters.
  if (key.virtualKey && (command || units.empty() || control || (units.size() == 1 && units[0] == layerChar)))
    return KeyOutcome{key, {}};
  // Text that the key would not translate to: characters alone, without
  // the control characters a key combination may spell.
  std::u16string chars;
  for (char16_t c : units)
    if (c >= 0x20 && c != 0x7F) chars.push_back(c);
  // Reached with no characters when a text of several units held nothing but control characters;
  // the key, if there is one, then stands for them.
  if (chars.empty() && key.virtualKey) return KeyOutcome{key, {}};
  return KeyOutcome{LayerKey{}, chars};
}

}  // namespace kestrin::x11
