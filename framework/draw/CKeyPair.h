// The key of a keyboard message and the character it produced, with the
// small tests that edit fields, number fields and sliders apply to a key
// stroke; and the clamp that number fields, scroll bars and sliders share.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Tarvo {

class CKeyPair {
 public:
  CKeyPair() = default;
  CKeyPair(std::uint32_t virtualKey, std::uint32_t character) : fVirtualKey(virtualKey), fCharacter(character) {}
  // From a native message; both fields are 0 for anything but a key or
  // character message.
  CKeyPair(UINT message, WPARAM wParam, LPARAM lParam);

  bool operator==(const CKeyPair& other) const = default;

  std::uint32_t GetVirtualKey() const { return fVirtualKey; }
  std::uint32_t GetCharacter() const { return fCharacter; }

  bool IsLeftArrow() const { return fVirtualKey == 37; }
  bool IsRightArrow() const { return fVirtualKey == 39; }
  bool IsHorizontalArrow() const { return IsLeftArrow() || IsRightArrow(); }
  bool IsVerticalArrow() const { return fVirtualKey == 38 || fVirtualKey == 40; }
  bool IsArrow() const { return IsHorizontalArrow() || IsVerticalArrow(); }
  bool IsFunctionKey() const { return fVirtualKey >= 0x70 && fVirtualKey <= 0x7B; }
  // Ctrl+[ also produces 27, and Ctrl+M and Ctrl+C produce 13 and 3.
  bool IsEscape() const { return fCharacter == 27 && fVirtualKey != 219; }
  bool IsEnter() const { return (fCharacter == 13 && fVirtualKey != 'M') || (fCharacter == 3 && fVirtualKey != 'C'); }
  bool IsControl() const { return fCharacter < 32 || fCharacter == 127; }
  bool IsPrintable() const { return (fCharacter >= 32 && fCharacter <= 126) || fCharacter >= 128; }
  bool IsDigit() const { return fCharacter >= '0' && fCharacter <= '9'; }
  bool IsUpper() const { return fCharacter >= 'A' && fCharacter <= 'Z'; }
  bool IsLower() const { return fCharacter >= 'a' && fCharacter <= 'z'; }
  bool IsLetter() const { return IsUpper() || IsLower(); }
  bool IsAlphanumeric() const { return IsDigit() || IsLetter(); }
  bool IsSign() const { return fCharacter == '+' || fCharacter == '-'; }
  // '.' or the user locale's decimal separator.
  bool IsDecimalPoint() const;

  // The locale's decimal separator, read on first use and kept; setting it
  // stands for a change of locale.
  static char16_t GetDecimalSeparator();
  static void SetDecimalSeparator(char16_t separator);

 private:
  std::uint32_t fVirtualKey = 0;
  std::uint32_t fCharacter = 0;
};

// A value below low becomes low, above high becomes high; anything else,
// a NaN included, is left alone.
inline void clamp_double(double& value, double low, double high) {
  if (low > value) {
    value = low;
  } else if (value > high) {
    value = high;
  }
}

}  // namespace Tarvo
