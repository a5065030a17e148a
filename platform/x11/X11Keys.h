// Keys from the X server: key symbols to the layer's virtual keys with
// their scan codes, and what a key press delivers (key messages, or text
// from the input method). Pure functions, free of Xlib's headers.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace kestrin::x11 {

struct LayerKey {
  UINT virtualKey = 0;  // specific: VK_LSHIFT, VK_RCONTROL, ...; 0 for none
  UINT scanCode = 0;    // set 1, 0x100 marking an extended key
};

// The key of a key symbol; keypad symbols keep the keypad's scan codes
// whatever Num Lock makes of them. Symbols no US key carries unshifted
// (other scripts, shifted punctuation) have none.
LayerKey KeyOfKeysym(unsigned long keysym);

// The key at a place on the keyboard, by the keyboard description's name
// of the place ("AC02", "TLDE", ...): the key a US keyboard has there. It
// names the keys of layouts whose symbols are not a US key's (Cyrillic,
// accented letters), as the place is what key commands go by. Places off
// the typing block have none.
LayerKey KeyOfPlace(std::string_view name);

// The symbol that names a key press: `effective` (after Shift and Num Lock)
// for the keypad, whose meaning Num Lock changes, else `base` (the key's
// unshifted symbol), so that Shift+1 stays the key '1'.
unsigned long KeysymOfPress(unsigned long base, unsigned long effective);

// What a key press delivers. The layer's own translation turns key
// messages into characters as a US keyboard does; where the input method's
// text differs (another layout, a composed or non-Latin character), the
// text goes as characters alone, without key messages that would translate
// to something else.
struct KeyOutcome {
  LayerKey key;          // virtualKey 0: no key messages
  std::u16string chars;  // WM_CHAR units, surrogate pairs included
};
// `key` from KeyOfKeysym, `layerChar` what the layer would translate the key
// to now (0 for nothing), `text` the input method's UTF-8 text. `command`:
// Ctrl or Alt is held, so a key that has a layer key goes as that key
// whatever the layout writes on it (Ctrl+S on a Cyrillic layout).
KeyOutcome PlanKeyPress(LayerKey key, WCHAR layerChar, std::string_view text, bool command = false);

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16OfUtf8(std::string_view text);

}  // namespace kestrin::x11
