// Localisation members of CString: "$$$/key=default" texts, caret escapes
// and "^n" parameters.
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/messaging/CProcessHooks.h"
#include "framework/core/text/CString.h"
#include "framework/core/text/CStringTable.h"

namespace Tarvo {

namespace {

// The text a caret escape stands for, or null when the character after the
// caret is not an escape.
const char* EscapeText(std::uint32_t c) {
  switch (c) {
    case '!': return "\xC2\xAC";
    case '"': return "\"";
    case '#': return "\xE2\x8C\x98";
    case 'A': return "'";
    case 'B': return "\xE2\x80\xA2";
    case 'C': return "\xC2\xA9";
    case 'D': return "\xC2\xB0";
    case 'E': return "\xC3\xAA";
    case 'F': return "/";
    case 'I': return "\xE2\x88\x86";
    case 'L': return "\\";
    case 'N': return "\r\n";
    case 'O': return "Control";
    case 'P': return "Alt";
    case 'Q': return "?";
    case 'R': return "\xC2\xAE";
    case 'S': return "\xE2\x88\x91";
    case 'T': return "\xE2\x84\xA2";
    case 'U': return "\"";
    case 'V': return "|";
    case '[': return "\xE2\x80\x9C";
    case ']': return "\xE2\x80\x9D";
    case '^': return "^";
    case '`': return "`";
    case 'b': return "\b";
    case 'e': return "\xC3\xA9";
    case 'l': return "\\";
    case 'n': return "\n";
    case 'o': return "control";
    case 'p': return "alt";
    case 'r': return "\r";
    case 't': return "\t";
    case '{': return "\xE2\x80\x98";
    case '}': return "\xE2\x80\x99";
    default: return nullptr;
  }
}

CString Placeholder(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "^%lu", static_cast<unsigned long>(n));
  return CString(text);
}

}  // namespace

CString& CString::ExpandEscapes() {
  const std::uint8_t* bytes = GetBytes();
  const std::uint32_t n = GetByteLength();
  if (!bytes || !std::memchr(bytes, '^', n)) return *this;
  std::vector<std::uint8_t> out;
  out.reserve(n);
  bool recognised = false;
  CStringIterator it = Begin();
  while (!it.IsAtEnd()) {
    const std::uint32_t start = it.GetOffset();
    const std::uint32_t c = it.GetAndNext();
    if (c == '^' && !it.IsAtEnd()) {
      const std::uint32_t nextStart = it.GetOffset();
      const std::uint32_t next = it.GetAndNext();
      if (const char* text = EscapeText(next)) {
        out.insert(out.end(), text, text + std::strlen(text));
        recognised = true;
      } else {
        out.insert(out.end(), bytes + start, bytes + it.GetOffset());
      }
      (void)nextStart;
      continue;
    }
    out.insert(out.end(), bytes + start, bytes + it.GetOffset());
  }
  // Bytes after the last whole character (a malformed tail) are kept.
  if (it.GetOffset() < n) out.insert(out.end(), bytes + it.GetOffset(), bytes + n);
  if (recognised) AssignUTF8(reinterpret_cast<const char*>(out.data()), 0, static_cast<std::uint32_t>(out.size()));
  return *this;
}

CString& CString::Localize() {
  if (!IsLocalizable()) return *this;
  const std::uint8_t* bytes = GetBytes();
  const std::uint32_t n = GetByteLength();
  const std::uint8_t* equals = nullptr;
  for (std::uint32_t i = 3; i < n; ++i) {
    if (bytes[i] == '=') {
      equals = bytes + i;
      break;
    }
  }
  const std::uint32_t keyEnd = equals ? static_cast<std::uint32_t>(equals - bytes) : n;
  if (keyEnd == 3) {
    Release();
    return *this;
  }
  CProcessHooks* process = GetProcessHooks();
  const bool defaultsOnly = process ? process->UsesDefaultTextsOnly() : false;

  const std::string key(reinterpret_cast<const char*>(bytes) + 3, keyEnd - 3);
  const auto keyLength = static_cast<std::uint32_t>(key.size());
  // Resolved defaults are cached under the whole text, apart from the
  // translations (whose keys start after the "$$$"): two texts with one key
  // but different defaults each keep their own, and a translation of the
  // key still wins over both.
  const std::string whole(reinterpret_cast<const char*>(bytes), n);
  const auto wholeLength = static_cast<std::uint32_t>(whole.size());
  CString found;
  {
    // The table is only touched under the service lock, so that a rebuild on
    // another thread cannot delete it underneath.
    CService::Guard guard;
    CStringTable* table = GetStringTable(true);
    if (table && (table->Lookup(key.data(), keyLength, found) || table->Lookup(whole.data(), wholeLength, found))) {
      *this = found;
      return *this;
    }
  }
  if (!process || defaultsOnly || !process->LocalizeText(*this)) {
    if (equals) {
      AssignUTF8(reinterpret_cast<const char*>(GetBytes()), keyEnd + 1, GetByteLength() - keyEnd - 1);
    } else {
      Release();
    }
    ExpandEscapes();
  }
  CService::Guard guard;
  if (CStringTable* table = GetStringTable(true)) table->Store(whole.data(), wholeLength, *this, false);
  return *this;
}

CString& CString::ReplaceParam(std::uint32_t n, const CString& value) {
  CString localized(value);
  localized.Localize();
  const CString placeholder = Placeholder(n);
  CStringIterator it = Begin();
  if (it.Find(placeholder)) ReplaceRange(it, placeholder.GetLength(), localized);
  return *this;
}

bool CString::HasParam(std::uint32_t n) const {
  CStringIterator it = Begin();
  return it.Find(Placeholder(n));
}

}  // namespace Tarvo
