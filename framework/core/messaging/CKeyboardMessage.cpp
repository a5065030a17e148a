#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

enum class KeyKind { kNone, kKeyDown, kKeyUp, kChar, kDeadChar, kSysKeyDown, kSysKeyUp, kSysChar, kSysDeadChar };

KeyKind KindOf(UINT message) {
  switch (message) {
    case WM_KEYDOWN: return KeyKind::kKeyDown;
    case WM_KEYUP: return KeyKind::kKeyUp;
    case WM_CHAR: return KeyKind::kChar;
    case WM_DEADCHAR: return KeyKind::kDeadChar;
    case WM_SYSKEYDOWN: return KeyKind::kSysKeyDown;
    case WM_SYSKEYUP: return KeyKind::kSysKeyUp;
    case WM_SYSCHAR: return KeyKind::kSysChar;
    case WM_SYSDEADCHAR: return KeyKind::kSysDeadChar;
    default: return KeyKind::kNone;
  }
}

bool IsDown(KeyKind kind) { return kind == KeyKind::kKeyDown || kind == KeyKind::kSysKeyDown; }
bool IsCharacter(KeyKind kind) { return kind == KeyKind::kChar || kind == KeyKind::kSysChar; }

std::uint32_t OtherCase(std::uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  return c;
}

bool CharMatches(std::uint32_t typed, std::uint32_t wanted) { return typed == wanted || typed == OtherCase(wanted); }

}  // namespace

CKeyboardMessage::CKeyboardMessage(const MSG& message) : fNative(message) { Fill(false); }

CKeyboardMessage::CKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam, bool repeat)
    : CMessage(CKeyModifiers::Current(true), CTimeStamp::Now(), CObjID()), fNative{nullptr, message, wParam,
                                                                                   lParam,  0,       {0, 0}} {
  Fill(repeat);
}

CKeyboardMessage::CKeyboardMessage(const MSG& queued, bool repeat)
    : CMessage(CKeyModifiers::Current(true), CTimeStamp::FromMessageTime(queued.time), CObjID()), fNative(queued) {
  Fill(repeat);
}

CKeyboardMessage::CKeyboardMessage(const MSG& message, CKeyModifiers modifiers, bool repeat)
    : CMessage(modifiers, CTimeStamp::Now(), CObjID()), fNative(message) {
  Fill(repeat);
}

void CKeyboardMessage::Fill(bool repeat) {
  const KeyKind kind = KindOf(fNative.message);
  const auto lParam = static_cast<std::uint64_t>(fNative.lParam);
  const auto repeatCount = static_cast<std::uint32_t>(lParam & 0xFFFF);
  switch (kind) {
    case KeyKind::kNone: fRepeatCount = 1; break;
    case KeyKind::kKeyDown:
    case KeyKind::kKeyUp:
    case KeyKind::kSysKeyDown:
    case KeyKind::kSysKeyUp:
      fVirtualKey = static_cast<std::uint32_t>(fNative.wParam);
      fCharacter = MapVirtualKeyW(fVirtualKey, MAPVK_VK_TO_CHAR);
      fRepeatCount = IsDown(kind) ? repeatCount : 1;
      break;
    default:
      // A character keeps the key that typed it through its scan code.
      fCharacter = static_cast<std::uint32_t>(fNative.wParam);
      fVirtualKey = MapVirtualKeyW(static_cast<UINT>((lParam >> 16) & 0xFF), MAPVK_VSC_TO_VK);
      fRepeatCount = repeatCount;
      break;
  }
  if (repeat || fRepeatCount > 1) fKeyFlags |= kAutoRepeat;
  SetID(GetKindID());
}

bool CKeyboardMessage::IsKeyMessage() const {
  const KeyKind kind = KindOf(fNative.message);
  return kind == KeyKind::kKeyDown || kind == KeyKind::kKeyUp || kind == KeyKind::kChar || kind == KeyKind::kDeadChar;
}

bool CKeyboardMessage::IsSysKeyMessage() const {
  const KeyKind kind = KindOf(fNative.message);
  return kind == KeyKind::kSysKeyDown || kind == KeyKind::kSysKeyUp || kind == KeyKind::kSysChar ||
         kind == KeyKind::kSysDeadChar;
}

bool CKeyboardMessage::IsChar(std::uint32_t character) const {
  return KindOf(fNative.message) == KeyKind::kChar && fCharacter == character;
}

bool CKeyboardMessage::IsCharCommand(std::uint32_t character, CKeyModifiers modifiers, bool allowRepeat) const {
  return IsCharOrKeyCommand(character, modifiers, allowRepeat, false);
}

bool CKeyboardMessage::IsKeyDown(std::int32_t key) const {
  const std::uint32_t virtualKey = KeyCodeToVirtualKey(key);
  return IsDown(KindOf(fNative.message)) && virtualKey != 255 && fVirtualKey == virtualKey;
}

bool CKeyboardMessage::IsKeyCommand(std::int32_t key, CKeyModifiers modifiers, bool allowRepeat) const {
  if (IsAutoRepeat() && !allowRepeat) return false;
  return IsKeyDown(key) && SameShiftOptionControl(GetModifiers(), modifiers);
}

bool CKeyboardMessage::MatchesKeyCommand(const CKeyCommand& command, bool allowRepeat) const {
  return command.GetKey() != 0 && IsKeyCommand(command.GetKey(), command.GetModifiers(), allowRepeat);
}

bool CKeyboardMessage::IsSysKeyCommand(std::int32_t key, CKeyModifiers modifiers, bool allowRepeat) const {
  if (IsAutoRepeat() && !allowRepeat) return false;
  const KeyKind kind = KindOf(fNative.message);
  if (kind != KeyKind::kSysKeyDown && kind != KeyKind::kChar) return false;
  const std::uint32_t virtualKey = KeyCodeToVirtualKey(key);
  return virtualKey != 255 && fVirtualKey == virtualKey && SameShiftOptionControl(GetModifiers(), modifiers);
}

bool CKeyboardMessage::IsPlainChar(std::uint32_t character) const {
  if (GetModifiers().Has(CKeyModifiers::kCtrlKey | CKeyModifiers::kOption | CKeyModifiers::kControl)) return false;
  return KindOf(fNative.message) == KeyKind::kChar && CharMatches(fCharacter, character);
}

bool CKeyboardMessage::IsCharOrKeyCommand(std::uint32_t character, CKeyModifiers modifiers, bool allowRepeat,
                                          bool acceptKeyDown) const {
  if (IsAutoRepeat() && !allowRepeat) return false;
  const KeyKind kind = KindOf(fNative.message);
  if (!IsCharacter(kind) && !(acceptKeyDown && IsDown(kind))) return false;
  return SameShiftOptionControl(GetModifiers(), modifiers) && CharMatches(fCharacter, character);
}

bool CKeyboardMessage::IsMnemonicChar(std::uint32_t character) const {
  if (GetModifiers().Has(CKeyModifiers::kCtrlKey | CKeyModifiers::kControl)) return false;
  return IsCharacter(KindOf(fNative.message)) && CharMatches(fCharacter, character);
}

bool CKeyboardMessage::IsReturnKey() const {
  const KeyKind kind = KindOf(fNative.message);
  if (kind != KeyKind::kChar && kind != KeyKind::kKeyDown) return false;
  return (fCharacter == '\r' && fVirtualKey != 'M') || (fCharacter == 3 && fVirtualKey != 'C');
}

bool CKeyboardMessage::IsEscapeKey() const {
  return KindOf(fNative.message) == KeyKind::kChar && fCharacter == 27 && fVirtualKey != VK_OEM_4;
}

bool CKeyboardMessage::IsKeyEquivalent(std::int32_t key) const {
  if (key <= 0 || !IsCharacter(KindOf(fNative.message))) return false;
  if (GetModifiers().Has(CKeyModifiers::kCommand | CKeyModifiers::kControl)) return false;
  return CharMatches(fCharacter, static_cast<std::uint32_t>(key));
}

CObjID CKeyboardMessage::GetKindID() const {
  switch (KindOf(fNative.message)) {
    case KeyKind::kKeyDown: return CObjID("Tarvo/Message/KeyDown");
    case KeyKind::kKeyUp: return CObjID("Tarvo/Message/KeyUp");
    case KeyKind::kChar: return CObjID("Tarvo/Message/KeyChar");
    case KeyKind::kDeadChar: return CObjID("Tarvo/Message/KeyDeadChar");
    case KeyKind::kSysKeyDown: return CObjID("Tarvo/Message/SysKeyDown");
    case KeyKind::kSysKeyUp: return CObjID("Tarvo/Message/SysKeyUp");
    case KeyKind::kSysChar: return CObjID("Tarvo/Message/SysKeyChar");
    case KeyKind::kSysDeadChar: return CObjID("Tarvo/Message/SysKeyDeadChar");
    case KeyKind::kNone: break;
  }
  return CObjID();
}

}  // namespace Tarvo
