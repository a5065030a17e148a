/*
 * Turns a native keyboard message into a virtual key and a character, and answers the
 * decimal-point test. A character message carries only the character, so its key is looked up from
 * the scan code; a key message carries the key, so its character is looked up instead. The decimal
 * separator is held in one atomic shared by all threads, where 0 means it has not been read yet.
 */
#include "framework/draw/CKeyPair.h"

#include <atomic>

#include "platform/WinNls.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

// The platform answers no keyboard layout, so the two mappings a key pair
// needs are those of a US keyboard: set-1 scan codes to virtual keys, and
// virtual keys to their unshifted characters.
std::uint32_t ScanCodeToVirtualKey(std::uint32_t scan) {
  static constexpr std::uint8_t kKeys[0x59] = {
      0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,  // 0x00
      'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',   // 0x10
      'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',   // 0x20
      'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
      0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 0x40
      0x28, 0x22, 0x2D, 0x2E, 0,    0,    0xE2, 0x7A, 0x7B,                                            // 0x50
  };
  // 0 means no key; the bound matters because the caller can pass any scan code up to 0xFF.
  return scan < sizeof kKeys ? kKeys[scan] : 0;
}

std::uint32_t VirtualKeyToCharacter(std::uint32_t key) {
  // These virtual keys equal the ASCII codes of the digits and capital letters, so a letter comes
  // out in upper case.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
  if (key >= 0x60 && key <= 0x69) return '0' + (key - 0x60);  // the keypad's digits
  switch (key) {
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
    case 0x20: return key;
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
  }
}

std::atomic<char16_t> gDecimalSeparator{0};

}  // namespace

CKeyPair::CKeyPair(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
      fCharacter = static_cast<std::uint32_t>(wParam);
      // Bits 16 to 23 of lParam hold the scan code; the mask drops the flags above them.
      fVirtualKey = ScanCodeToVirtualKey(static_cast<std::uint32_t>((lParam >> 16) & 0xFF));
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      fVirtualKey = static_cast<std::uint32_t>(wParam);
      fCharacter = VirtualKeyToCharacter(fVirtualKey);
      break;
    default: break;
  }
}

char16_t CKeyPair::GetDecimalSeparator() {
  char16_t separator = gDecimalSeparator.load();
  if (separator == 0) {
    WCHAR text[8] = {};
    // The count returned includes the terminating null, so only a result above 1 means there is a
    // character; otherwise '.' is used and kept.
    separator = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) > 1 ? text[0] : u'.';
    gDecimalSeparator.store(separator);
  }
  return separator;
}

// Setting 0 makes the next GetDecimalSeparator read the locale again.
void CKeyPair::SetDecimalSeparator(char16_t separator) { gDecimalSeparator.store(separator); }

bool CKeyPair::IsDecimalPoint() const { return fCharacter == '.' || fCharacter == GetDecimalSeparator(); }

}  // namespace Tarvo
