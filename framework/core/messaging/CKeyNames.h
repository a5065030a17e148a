// The names that key commands are written with: key names ("f5", "pad0",
// "+") to framework key codes, and modifier names ("ctrl", "opt") to
// modifier bits. Names match in any case after localisation, but exactly
// otherwise: surrounding spaces do not match.
#pragma once

#include <cstdint>

#include "framework/core/data/CNameTable.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CService.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

// Each holds every name once, in lower case, with its value.
class CKeyStrTable : public CNameTable {
 public:
  CKeyStrTable();
};

class CModStrTable : public CNameTable {
 public:
  CModStrTable();
};

// The process's tables, built on first use.
CServiceT<CKeyStrTable>& GetKeyStrTableService();
CServiceT<CModStrTable>& GetModStrTableService();

// 0 for an empty name or one missing from the table.
std::int32_t KeyCodeFromName(const CString& name);
// 255 for names without a key.
std::uint32_t VirtualKeyFromName(const CString& name);
std::uint32_t ModifierFromName(const CString& name);
// The modifiers of names joined by '+'; empty or unknown pieces add nothing.
CKeyModifiers ModifiersFromString(const CString& text);

// The first name a key code or modifier bit is given (the word, not the
// character, for the punctuation keys), or null when it has none.
const char* KeyNameOf(std::int32_t key);
const char* ModifierNameOf(std::uint32_t bits);

// A name localised and lower-cased, as the tables store and compare names.
std::string LowerKeyName(const CString& name);

}  // namespace Tarvo
