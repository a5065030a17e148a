#include "framework/core/messaging/CKeyNames.h"

#include <string>
#include <vector>

#include "framework/core/messaging/CKeyCommand.h"

namespace Tarvo {
namespace {

constexpr std::int32_t kNameTableBuckets = 1021;

struct NamedValue {
  const char* name;
  std::uint32_t value;
};

// Word names come before single characters, so KeyNameOf gives the word.
constexpr NamedValue kKeyNames[] = {
    {"nil", 0},
    {"nul", 0},
    {"null", 0},
    {"none", 0},
    {"space", 1},
    {" ", 1},
    {"backspace", 2},
    {"tab", 3},
    {"enter", 4},
    {"return", 4},
    {"exclamation", 50},
    {"at", 51},
    {"number", 52},
    {"dollar", 53},
    {"percent", 54},
    {"circumflex", 55},
    {"ampersand", 56},
    {"asterisk", 57},
    {"leftparenthesis", 58},
    {"rightparenthesis", 59},
    {"accent", 60},
    {"minus", 61},
    {"equal", 62},
    {"leftbracket", 63},
    {"rightbracket", 64},
    {"backslash", 65},
    {"semicolon", 66},
    {"apostrophe", 67},
    {"comma", 68},
    {"period", 69},
    {"slash", 70},
    {"tilde", 80},
    {"underscore", 81},
    {"plus", 82},
    {"leftbrace", 83},
    {"rightbrace", 84},
    {"verticalbar", 85},
    {"colon", 86},
    {"quotation", 87},
    {"lessthan", 88},
    {"greaterthan", 89},
    {"question", 90},
    {"escape", 99},
    {"f13", 112},
    {"printscreen", 112},
    {"f14", 113},
    {"scrolllock", 113},
    {"f15", 114},
    {"pause", 114},
    {"insert", 130},
    {"help", 130},
    {"delete", 131},
    {"home", 132},
    {"end", 133},
    {"pageup", 134},
    {"pagedown", 135},
    {"left", 140},
    {"right", 141},
    {"up", 142},
    {"down", 143},
    {"pad0", 159},
    {"paddecimal", 160},
    {"padplus", 161},
    {"padminus", 162},
    {"padmultiply", 163},
    {"paddivide", 164},
    {"padequal", 165},
    {"padnumlock", 166},
    {"padclear", 166},
    {"padenter", 167},
};

// Runs of consecutive codes named by one character each.
struct CharacterNameRun {
  std::int32_t first;
  const char* characters;
};

constexpr CharacterNameRun kCharacterNameRuns[] = {
    {10, "abcdefghijklmnopqrstuvwxyz"},
    {40, "1234567890"},
    {50, "!@#$%^&*()"},
    {60, "`-=[]\\;',./"},
    {80, "~_+{}|:\"<>?"},
};

// "f1" to "f12" and "pad1" to "pad9", spelled out on first use.
struct NumberedNameRun {
  const char* prefix;
  std::int32_t first;
  std::int32_t count;
};

constexpr NumberedNameRun kNumberedNameRuns[] = {{"f", 100, 12}, {"pad", 150, 9}};

constexpr NamedValue kModifierNames[] = {
    {"nil", 0},
    {"nul", 0},
    {"null", 0},
    {"none", 0},
    {"command", CKeyModifiers::kControl},
    {"cmd", CKeyModifiers::kControl},
    {"cmnd", CKeyModifiers::kControl},
    {"oscmnd", CKeyModifiers::kControl},
    {"control", CKeyModifiers::kControl},
    {"ctl", CKeyModifiers::kControl},
    {"ctrl", CKeyModifiers::kControl},
    {"option", CKeyModifiers::kOption},
    {"opt", CKeyModifiers::kOption},
    {"alternate", CKeyModifiers::kOption},
    {"alt", CKeyModifiers::kOption},
    {"shift", CKeyModifiers::kShift},
    {"shft", CKeyModifiers::kShift},
};

void AddName(CNameTable& table, const std::string& name, std::uint32_t value) {
  table.Insert(name.data(), static_cast<std::uint32_t>(name.size()), value, false);
}

template <class Table>
bool LookUpName(CServiceT<Table>& service, const CString& name, std::uint32_t& value) {
  const std::string wanted = LowerKeyName(name);
  if (wanted.empty()) return false;
  CService::Guard guard;
  const Table* table = service.Get(true);
  if (!table) return false;
  const auto* entry = table->Find(wanted.data(), static_cast<std::uint32_t>(wanted.size()));
  if (!entry) return false;
  value = entry->value;
  return true;
}

}  // namespace

CKeyStrTable::CKeyStrTable() : CNameTable(kNameTableBuckets) {
  for (const NamedValue& n : kKeyNames) AddName(*this, n.name, n.value);
  for (const CharacterNameRun& run : kCharacterNameRuns) {
    for (std::int32_t i = 0; run.characters[i]; ++i)
      AddName(*this, std::string(1, run.characters[i]), static_cast<std::uint32_t>(run.first + i));
  }
  for (const NumberedNameRun& run : kNumberedNameRuns) {
    for (std::int32_t i = 0; i < run.count; ++i)
      AddName(*this, run.prefix + std::to_string(i + 1), static_cast<std::uint32_t>(run.first + i));
  }
}

CModStrTable::CModStrTable() : CNameTable(kNameTableBuckets) {
  for (const NamedValue& n : kModifierNames) AddName(*this, n.name, n.value);
}

CServiceT<CKeyStrTable>& GetKeyStrTableService() {
  // Kept for the whole run: services are disposed, not destroyed, at exit.
  static auto* service = new CServiceT<CKeyStrTable>;
  return *service;
}

CServiceT<CModStrTable>& GetModStrTableService() {
  static auto* service = new CServiceT<CModStrTable>;
  return *service;
}

std::string LowerKeyName(const CString& name) {
  CString text(name);
  text.Localize();
  text.ToLower();
  return text.ToUTF8String();
}

std::int32_t KeyCodeFromName(const CString& name) {
  std::uint32_t code = 0;
  return LookUpName(GetKeyStrTableService(), name, code) ? static_cast<std::int32_t>(code) : 0;
}

std::uint32_t VirtualKeyFromName(const CString& name) { return KeyCodeToVirtualKey(KeyCodeFromName(name)); }

std::uint32_t ModifierFromName(const CString& name) {
  std::uint32_t bits = 0;
  return LookUpName(GetModStrTableService(), name, bits) ? bits : 0;
}

CKeyModifiers ModifiersFromString(const CString& text) {
  CString copy(text);
  copy.Localize();
  std::vector<CString> pieces;
  if (copy.IsNotEmpty()) copy.Split(pieces, '+');
  std::uint32_t bits = 0;
  for (const CString& piece : pieces) bits |= ModifierFromName(piece);
  return CKeyModifiers(bits);
}

const char* KeyNameOf(std::int32_t key) {
  static const std::string* names = [] {
    auto* table = new std::string[256];
    // The words first, so that a punctuation key prints as its word; the
    // table adds the names built from runs.
    const CKeyStrTable all;
    for (const NamedValue& n : kKeyNames)
      if (table[n.value].empty()) table[n.value] = n.name;
    all.ForEach([&](const char* name, std::uint32_t length, std::uint32_t value) {
      if (value < 256 && table[value].empty()) table[value].assign(name, length);
      return true;
    });
    return table;
  }();
  if (key < 0 || key > 255 || names[key].empty()) return nullptr;
  return names[key].c_str();
}

const char* ModifierNameOf(std::uint32_t bits) {
  for (const NamedValue& n : kModifierNames)
    if (n.value == bits) return n.name;
  return nullptr;
}

}  // namespace Tarvo
