// A keyboard shortcut: a key of the framework's key numbering and its
// modifiers, parsed from and shown as localisable texts ("Ctrl+S").
#pragma once

#include <cstdint>

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

class CKeyboardMessage;

class CKeyCommand {
 public:
  CKeyCommand() = default;
  CKeyCommand(std::int32_t key, CKeyModifiers modifiers) : fKey(key), fModifiers(modifiers) {}
  // Parses "Ctrl+Shift+F5" and the like; an unknown key name gives key 0.
  explicit CKeyCommand(const CString& text);

  std::int32_t GetKey() const { return fKey; }
  CKeyModifiers GetModifiers() const { return fModifiers; }
  bool IsEqual(const CKeyCommand& other) const { return fKey == other.fKey && fModifiers == other.fModifiers; }
  // The display text ("Ctrl+Shft+S"); false and an empty text when the key
  // has none.
  bool GetText(CString& out) const;
  // Whether a keyboard message presses this key command.
  bool Matches(const CKeyboardMessage& message, bool allowRepeat) const;

 private:
  std::int32_t fKey = 0;
  CKeyModifiers fModifiers;
};

// The virtual key of a framework key code; 255 for codes without one.
std::uint32_t KeyCodeToVirtualKey(std::int32_t key);
// The localisable display text of a key code, or null when it has none.
const char* GetKeyText(std::int32_t key);
// A key's display text or, failing that, its name (any case, localised)
// to its key code; 0 when unknown.
std::int32_t ParseKeyName(const CString& name);
// "Ctrl+Alt" and the like to modifier bits; unknown names add nothing.
CKeyModifiers ParseModifierNames(const CString& names);

}  // namespace Tarvo
