#include "framework/core/messaging/CKeyCommand.h"

#include "framework/core/messaging/CKeyNames.h"
#include "framework/core/messaging/CMessage.h"
#include "platform/WinUser.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Tarvo {
namespace {

struct NamedKey {
  std::int32_t key;
  const char* text;
};

constexpr NamedKey kNamedKeys[] = {
    {1, "$$$/Tarvo/KeyCommand/Space=Space"},
    {2, "$$$/Tarvo/KeyCommand/Backspace=Delete"},
    {3, "$$$/Tarvo/KeyCommand/Tab=Tab"},
    {4, "$$$/Tarvo/KeyCommand/Enter=Enter"},
    {99, "$$$/Tarvo/KeyCommand/Escape=Esc"},
    {100, "$$$/Tarvo/KeyCommand/F1=F1"},
    {101, "$$$/Tarvo/KeyCommand/F2=F2"},
    {102, "$$$/Tarvo/KeyCommand/F3=F3"},
    {103, "$$$/Tarvo/KeyCommand/F4=F4"},
    {104, "$$$/Tarvo/KeyCommand/F5=F5"},
    {105, "$$$/Tarvo/KeyCommand/F6=F6"},
    {106, "$$$/Tarvo/KeyCommand/F7=F7"},
    {107, "$$$/Tarvo/KeyCommand/F8=F8"},
    {108, "$$$/Tarvo/KeyCommand/F9=F9"},
    {109, "$$$/Tarvo/KeyCommand/F10=F10"},
    {110, "$$$/Tarvo/KeyCommand/F11=F11"},
    {111, "$$$/Tarvo/KeyCommand/F12=F12"},
    {112, "$$$/Tarvo/KeyCommand/PrintScreen=Print Screen"},
    {113, "$$$/Tarvo/KeyCommand/ScrollLock=Scroll Lock"},
    {114, "$$$/Tarvo/KeyCommand/Pause=Pause"},
    {130, "$$$/Tarvo/KeyCommand/Insert=Insert"},
    {131, "$$$/Tarvo/KeyCommand/Delete=Del"},
    {132, "$$$/Tarvo/KeyCommand/Home=Home"},
    {133, "$$$/Tarvo/KeyCommand/End=End"},
    {134, "$$$/Tarvo/KeyCommand/PageUp=Page Up"},
    {135, "$$$/Tarvo/KeyCommand/PageDown=Page Down"},
    {140, "$$$/Tarvo/KeyCommand/Left=Left Arrow"},
    {141, "$$$/Tarvo/KeyCommand/Right=Right Arrow"},
    {142, "$$$/Tarvo/KeyCommand/Up=Up Arrow"},
    {143, "$$$/Tarvo/KeyCommand/Down=Down Arrow"},
    {166, "$$$/Tarvo/KeyCommand/NumLock=Num Lock"},
    {167, "$$$/Tarvo/KeyCommand/PadEnter=Num Enter"},
};

// Keys that show one character, by runs of consecutive codes.
struct CharacterRun {
  std::int32_t first;
  const char* characters;
};

constexpr CharacterRun kCharacterRuns[] = {
    {10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {40, "1234567890"},
    {50, "!@#$%^&*()"},
    {60, "`-=[]\\;',./"},
    {80, "~_+{}|:\"<>?"},
    {150, "1234567890"},
    {160, ".+-*/="},
};

constexpr const char* kTemplates[8] = {
    "$$$/Tarvo/KeyCommand/ModXXX=^0",          "$$$/Tarvo/KeyCommand/ModXXC=Ctrl+^0",
    "$$$/Tarvo/KeyCommand/ModXAX=Alt+^0",      "$$$/Tarvo/KeyCommand/ModXAC=Ctrl+Alt+^0",
    "$$$/Tarvo/KeyCommand/ModSXX=Shft+^0",     "$$$/Tarvo/KeyCommand/ModSXC=Ctrl+Shft+^0",
    "$$$/Tarvo/KeyCommand/ModSAX=Shft+Alt+^0", "$$$/Tarvo/KeyCommand/ModSAC=Ctrl+Shft+Alt+^0",
};

// One character texts, kept for the run so GetKeyText can hand out pointers.
const std::map<std::int32_t, std::string>& CharacterKeys() {
  static const std::map<std::int32_t, std::string> keys = [] {
    std::map<std::int32_t, std::string> map;
    for (const CharacterRun& run : kCharacterRuns) {
      for (std::int32_t i = 0; run.characters[i]; ++i) map[run.first + i] = std::string(1, run.characters[i]);
    }
    return map;
  }();
  return keys;
}

}  // namespace

const char* GetKeyText(std::int32_t key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return named.text;
  }
  const auto& characters = CharacterKeys();
  const auto it = characters.find(key);
  return it == characters.end() ? nullptr : it->second.c_str();
}

std::int32_t ParseKeyName(const CString& name) {
  const std::string wanted = LowerKeyName(name);
  if (wanted.empty()) return 0;
  // Named keys first, so the main row wins over the keypad for digits.
  for (const NamedKey& named : kNamedKeys) {
    if (LowerKeyName(CString(named.text)) == wanted) return named.key;
  }
  for (const CharacterRun& run : kCharacterRuns) {
    for (std::int32_t i = 0; run.characters[i]; ++i) {
      if (LowerKeyName(CString(std::string(1, run.characters[i]).c_str())) == wanted) return run.first + i;
    }
  }
  // Not a display text: a key name ("pageup", "pad0").
  return KeyCodeFromName(name);
}

CKeyModifiers ParseModifierNames(const CString& names) {
  CString text(names);
  text.Localize();
  std::vector<CString> pieces;
  text.Split(pieces, '+');
  std::uint32_t bits = 0;
  // Display texts may space their pieces ("Ctrl + S").
  for (CString& piece : pieces) bits |= ModifierFromName(piece.TrimSpaces());
  return CKeyModifiers(bits);
}

CKeyCommand::CKeyCommand(const CString& text) {
  CString copy(text);
  copy.Localize();
  if (copy.IsEmpty()) return;
  const std::u16string units = copy.ToU16String();
  // A final '+' names the plus key itself ("Ctrl++").
  std::size_t plus = units.size() > 1 ? units.rfind(u'+', units.size() - 2) : std::u16string::npos;
  if (plus == std::u16string::npos) {
    fKey = ParseKeyName(copy);
    return;
  }
  fModifiers = ParseModifierNames(CString(units.substr(0, plus)));
  CString key(units.substr(plus + 1));
  key.TrimSpaces();
  fKey = ParseKeyName(key);
}

bool CKeyCommand::GetText(CString& out) const {
  const char* keyText = GetKeyText(fKey);
  if (!keyText) {
    out.Clear();
    return false;
  }
  std::uint32_t index = 0;
  if (fModifiers.Has(CKeyModifiers::kControl)) index += 1;
  if (fModifiers.Has(CKeyModifiers::kOption)) index += 2;
  if (fModifiers.Has(CKeyModifiers::kShift)) index += 4;
  out = CString(kTemplates[index]);
  out.Localize();
  CString key(keyText);
  key.Localize();
  out.ReplaceParam(0, key);
  return true;
}

std::uint32_t KeyCodeToVirtualKey(std::int32_t key) {
  // The OEM keys of a US layout, for the punctuation codes 60 to 70 and
  // their shifted forms 80 to 90.
  static constexpr std::uint8_t kPunctuation[] = {192, 189, 187, 219, 221, 220, 186, 222, 188, 190, 191};
  static constexpr std::uint8_t kPad[] = {110, 107, 109, 106, 111};  // codes 160 to 164
  if (key >= 10 && key <= 35) return static_cast<std::uint32_t>('A' + key - 10);
  if (key >= 40 && key <= 59) {
    const std::int32_t digit = (key - 40) % 10;  // 1 to 9, then 0
    return digit == 9 ? '0' : static_cast<std::uint32_t>('1' + digit);
  }
  if (key >= 60 && key <= 70) return kPunctuation[key - 60];
  if (key >= 80 && key <= 90) return kPunctuation[key - 80];
  if (key >= 100 && key <= 111) return static_cast<std::uint32_t>(112 + key - 100);
  if (key >= 150 && key <= 158) return static_cast<std::uint32_t>(97 + key - 150);
  if (key >= 160 && key <= 164) return kPad[key - 160];
  switch (key) {
    case 1: return 32;
    case 2: return 8;
    case 3: return 9;
    case 4: return 13;
    case 99: return 27;
    case 112: return 44;
    case 113: return 145;
    case 114: return 19;
    case 130: return 45;
    case 131: return 46;
    case 132: return 36;
    case 133: return 35;
    case 134: return 33;
    case 135: return 34;
    case 140: return 37;
    case 141: return 39;
    case 142: return 38;
    case 143: return 40;
    case 159: return 96;
    case 166: return 144;
    case 167: return 13;
    default: return 255;
  }
}

bool CKeyCommand::Matches(const CKeyboardMessage& message, bool allowRepeat) const {
  return message.IsKeyCommand(fKey, fModifiers, allowRepeat);
}

}  // namespace Tarvo
