// Trimming, mapping, splitting, mnemonics, path pieces and number texts.
#include <cmath>
#include <string>

#include "framework/core/data/CBlock.h"
#include "framework/core/text/CString.h"
#include "framework/core/text/Locale.h"
#include "framework/core/text/TextUtilities.h"

namespace Tarvo {
namespace {

constexpr std::uint32_t kBackslash = '\\';

std::u32string CodePoints(const CString& text) {
  CMemoryBlock block;
  const std::uint32_t n = text.ToUTF32Block(block);
  const auto* values = reinterpret_cast<const char32_t*>(block.GetData());
  return n ? std::u32string(values, n) : std::u32string();
}

void AssignCodePoints(CString& text, const std::u32string& values) {
  if (values.empty()) {
    text.Clear();
  } else {
    text.Assign(values.data(), 0, static_cast<std::uint32_t>(values.size()));
  }
}

bool IsSeparator(char32_t c) { return c == '/' || c == kBackslash; }

}  // namespace

// ----------------------------------------------------------- clean-ups

CString& CString::TrimSpaces() {
  const std::u16string units = ToU16String();
  std::size_t first = 0, last = units.size();
  while (first < last && units[first] == u' ') ++first;
  while (last > first && units[last - 1] == u' ') --last;
  if (first != 0 || last != units.size()) Assign(units.substr(first, last - first));
  return *this;
}

CString& CString::StripEllipsis() {
  std::u16string units = ToU16String();
  if (!units.empty() && units.back() == u'\u2026') {
    units.pop_back();
  } else if (units.size() > 2 && units.compare(units.size() - 3, 3, u"...") == 0) {
    units.resize(units.size() - 3);
  } else {
    return *this;
  }
  Assign(units);
  return *this;
}

CString& CString::EnsureTrailingNUL() {
  std::u32string values = CodePoints(*this);
  if (values.empty() || values.back() != 0) {
    values.push_back(0);
    AssignCodePoints(*this, values);
  }
  return *this;
}

CString& CString::RemoveTrailingNUL() {
  std::u32string values = CodePoints(*this);
  if (!values.empty() && values.back() == 0) {
    values.pop_back();
    AssignCodePoints(*this, values);
  }
  return *this;
}

CString& CString::TrimTrailingNULs() {
  std::u32string values = CodePoints(*this);
  const std::size_t size = values.size();
  while (!values.empty() && values.back() == 0) values.pop_back();
  if (values.size() != size) AssignCodePoints(*this, values);
  return *this;
}

CString& CString::AddLineFeeds() {
  const std::u32string values = CodePoints(*this);
  std::u32string out;
  for (char32_t c : values) {
    out.push_back(c);
    if (c == U'\r') out.push_back(U'\n');
  }
  if (out.size() != values.size()) AssignCodePoints(*this, out);
  return *this;
}

CString& CString::MapCharacters(const std::uint32_t* codes, const std::uint32_t* replacements, std::uint32_t count) {
  std::u32string values = CodePoints(*this);
  bool changed = false;
  for (char32_t& c : values) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (c != codes[i]) continue;
      if (replacements[i] != 0 && replacements[i] != c) {
        c = replacements[i];
        changed = true;
      }
      break;
    }
  }
  if (changed) AssignCodePoints(*this, values);
  return *this;
}

CString& CString::MakeFileNameSafe() {
  static const std::uint32_t codes[] = {'/', '\\', '|', ':', '*', '?', '"', '<', '>'};
  static const std::uint32_t replacements[] = {'_', '_', '_', '-', '-', '-', '\'', '(', ')'};
  return MapCharacters(codes, replacements, 9);
}

void CString::Split(std::vector<CString>& pieces, std::uint32_t separator) const {
  std::u32string piece;
  for (char32_t c : CodePoints(*this)) {
    if (c == separator) {
      pieces.emplace_back();
      AssignCodePoints(pieces.back(), piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  pieces.emplace_back();
  AssignCodePoints(pieces.back(), piece);
}

CString& CString::Join(const std::vector<CString>& pieces, std::uint32_t separator) {
  Clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) AppendChar(separator);
    Append(pieces[i]);
  }
  return *this;
}

// ----------------------------------------------------------- mnemonics

CString& CString::StripMnemonic() {
  std::u32string values = CodePoints(*this);
  bool changed = false;
  std::size_t i = 0;
  while (i + 1 < values.size()) {
    if (values[i] != '&') {
      ++i;
      continue;
    }
    values.erase(i, 1);
    changed = true;
    if (values[i] == '&') {  // "&&" stands for one ampersand
      ++i;
      continue;
    }
    if (i > 0 && i + 1 < values.size() && values[i - 1] == '(' && values[i + 1] == ')') values.erase(i - 1, 3);
    break;
  }
  if (changed) AssignCodePoints(*this, values);
  return *this;
}

CString& CString::EscapeAmpersands() {
  if (Count('&') != 0) ReplaceAll(CString("&"), CString("&&"));
  return *this;
}

std::uint32_t CString::GetMnemonic() const {
  const std::u32string values = CodePoints(*this);
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    if (values[i] != '&') continue;
    if (values[i + 1] == '&') {
      ++i;
      continue;
    }
    return values[i + 1];
  }
  return 0;
}

// ----------------------------------------------------------- paths

std::uint32_t CString::GetPathSeparator() const {
  if (IsEmpty()) return kBackslash;
  return (GetCharAt(0) == '/' || Count('/') != 0) ? '/' : kBackslash;
}

bool CString::CanStripTrailingSeparator() const {
  const std::u32string values = CodePoints(*this);
  if (values.size() <= 1) return false;
  if (values.size() == 3 && values[1] == ':') return false;
  if (values.size() == 2 && IsSeparator(values[0]) && IsSeparator(values[1])) return false;
  return true;
}

CString& CString::StripTrailingSeparator() {
  if (CanStripTrailingSeparator() && IsSeparator(GetCharAt(GetLength() - 1))) Truncate(GetLength() - 1);
  return *this;
}

void CString::GetLeafName(CString& leaf) const {
  CString path(*this);
  path.StripTrailingSeparator();
  const std::u32string values = CodePoints(path);
  const std::size_t at = values.find_last_of(U"/\\");
  if (at == std::u32string::npos || at + 1 == values.size()) {
    leaf = path;
  } else {
    AssignCodePoints(leaf, values.substr(at + 1));
  }
}

void CString::SplitExtension(CString& name, CString& extension) const {
  CString leaf;
  GetLeafName(leaf);
  const std::u32string values = CodePoints(leaf);
  const std::size_t dot = values.rfind(U'.');
  if (dot == std::u32string::npos) {
    name = leaf;
    extension.Clear();
    return;
  }
  AssignCodePoints(name, values.substr(0, dot));
  AssignCodePoints(extension, values.substr(dot + 1));
}

CString& CString::ToParentPath() {
  if (!CanStripTrailingSeparator()) return *this;
  std::u32string values = CodePoints(*this);
  const bool doubleStart = values.size() >= 2 && IsSeparator(values[0]) && IsSeparator(values[1]);
  if (IsSeparator(values.back())) values.pop_back();
  const std::size_t at = values.find_last_of(U"/\\");
  if (at == std::u32string::npos) return *this;
  const char32_t separator = values[at];
  values.resize(at);
  values.push_back(separator);
  if (doubleStart && values.size() < 3) return *this;
  AssignCodePoints(*this, values);
  return *this;
}

void CString::SplitPath(CString& server, CString& share, CString& drive, std::vector<CString>& folders,
                        CString& leaf) const {
  if (IsEmpty()) return;
  std::vector<CString> pieces;
  Split(pieces, kBackslash);
  std::size_t next = 0;
  if (pieces.size() >= 2 && pieces[0].IsEmpty() && pieces[1].IsEmpty()) {
    next = 2;
    if (next < pieces.size() && pieces[next].IsNotEmpty()) server = pieces[next++];
    if (next < pieces.size() && pieces[next].IsNotEmpty()) share = pieces[next++];
  } else if (pieces[0].GetLength() == 2 && pieces[0].GetCharAt(1) == ':') {
    drive = CString(static_cast<char32_t>(pieces[0].GetCharAt(0)), 1);
    next = 1;
  }
  if (next >= pieces.size()) return;
  for (std::size_t i = next; i + 1 < pieces.size(); ++i) {
    if (pieces[i].IsNotEmpty()) folders.push_back(pieces[i]);
  }
  leaf = pieces.back();
}

void AppendPathSeparator(CString& path) {
  if (path.IsEmpty()) return;
  const std::uint32_t last = path.GetCharAt(path.GetLength() - 1);
  if (IsSeparator(last)) return;
  path.AppendChar(path.Count('/') != 0 ? '/' : kBackslash);
}

void JoinPath(const CString& server, const CString& share, const CString& drive, const std::vector<CString>& folders,
              const CString& leaf, CString& path) {
  std::vector<CString> pieces;
  if (share.IsNotEmpty()) {
    pieces.emplace_back();
    if (server.IsNotEmpty()) {
      pieces.emplace_back();
      pieces.push_back(server);
    }
    pieces.push_back(share);
  } else if (drive.IsNotEmpty()) {
    CString letter(static_cast<char32_t>(drive.GetCharAt(0)), 1);
    letter.AppendChar(':');
    pieces.push_back(letter);
  }
  pieces.insert(pieces.end(), folders.begin(), folders.end());
  pieces.push_back(leaf);
  path.Join(pieces, kBackslash);
}

}  // namespace Tarvo
