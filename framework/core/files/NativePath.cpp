#include "framework/core/files/NativePath.h"

#include "framework/core/messaging/CException.h"
#include "platform/WinError.h"
#include "platform/WinNls.h"

namespace Tarvo {

CPathText::CPathText(const char* literal) : fText(CString::FromUTF8(literal ? literal : "")) { fText.Localize(); }

std::uint32_t PathLength(const CPathBlock& path) {
  const std::uint32_t n = path.GetCount();
  return n && path[n - 1] == 0 ? n - 1 : n;
}

void EnsureTrailingBackslash(CPathBlock& path) {
  const std::uint32_t end = PathLength(path);
  if (end != 0 && path[end - 1] != kPathSeparator) path.InsertAt(end, kPathSeparator);
}

void StripTrailingBackslash(CPathBlock& path) {
  const std::uint32_t end = PathLength(path);
  if (end > 1 && path[end - 1] == kPathSeparator) path.RemoveAt(end - 1);
}

void TerminatePath(CPathBlock& path) {
  const std::uint32_t n = path.GetCount();
  if (n == 0 || path[n - 1] != 0) path.Append(0);
}

void SlashesToBackslashes(CPathBlock&) {}

namespace {

void TakePart(const CPathBlock& path, std::uint32_t from, std::uint32_t to, CPathBlock* out, bool terminate) {
  if (!out) return;
  if (from >= to) {
    out->Clear();
  } else {
    CPathBlock part;
    part.SetCount(to - from);
    for (std::uint32_t i = from; i < to; ++i) part[i - from] = path[i];
    *out = part;
  }
  if (terminate) TerminatePath(*out);
}

}  // namespace

void SplitNativePath(const CPathBlock& path, CPathBlock* volume, CPathBlock* folders, CPathBlock* name,
                     CPathBlock* extension, bool terminate) {
  const std::uint32_t n = PathLength(path);
  std::uint32_t v = 0, d = 0, e = 0;
  for (std::uint32_t j = 0; j < n; ++j) {
    if (path[j] == kPathSeparator) {
      if (j == 0) v = 1;
      d = j + 1;
    } else if (path[j] == u'.') {
      e = j;
    }
  }
  if (e == 0 || d >= e) e = n;
  if (!volume) v = 0;
  // Copies are made from `path` before any output (which may be `path`
  // itself) is written.
  const CPathBlock source(path);
  TakePart(source, 0, v, volume, terminate);
  TakePart(source, v, d, folders, terminate);
  TakePart(source, d, extension ? e : n, name, terminate);
  TakePart(source, e, n, extension, terminate);
}

bool GetParentPath(const CPathBlock& path, CPathBlock& parent) {
  CPathBlock volume, folders, name;
  SplitNativePath(path, &volume, &folders, &name, nullptr, false);
  if (folders.GetCount() == 0 && name.GetCount() == 0) return false;
  CPathBlock result(volume);
  std::uint32_t keep = folders.GetCount();
  if (name.GetCount() == 0) {
    // Up to and including the separator before the last folder.
    keep = 0;
    for (std::uint32_t i = folders.GetCount() - 1; i > 0; --i) {
      if (folders[i - 1] == kPathSeparator) {
        keep = i;
        break;
      }
    }
  }
  for (std::uint32_t i = 0; i < keep; ++i) result.Append(folders[i]);
  EnsureTrailingBackslash(result);
  TerminatePath(result);
  parent = result;
  return true;
}

std::uint32_t GetAncestorPath(const CPathBlock& path, std::uint32_t levels, CPathBlock& ancestor) {
  CPathBlock current(path), next;
  std::uint32_t climbed = 0;
  while (climbed < levels && GetParentPath(current, next)) {
    current = next;
    ++climbed;
  }
  ancestor = current;
  return climbed;
}

void WidePathToANSI(const CPathBlock& wide, CANSIPathBlock& ansi) {
  const std::uint32_t n = PathLength(wide);
  CANSIPathBlock out(n * 3 + 1);
  std::uint32_t written = 0;
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; j <= n; ++j) {
    if (j < n && wide[j] != kPathSeparator) continue;
    // Each name on its own, so that a separator stays one byte.
    if (j > start) {
      const int bytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.Elements() + start),
                                            static_cast<int>(j - start), out.Elements() + written,
                                            static_cast<int>(n * 3 - written), nullptr, nullptr);
      if (bytes > 0) written += static_cast<std::uint32_t>(bytes);
    }
    if (j < n) out[written++] = static_cast<char>(kPathSeparator);
    start = j + 1;
  }
  out[written++] = '\0';
  out.SetCount(written);
  ansi = out;
}

void ANSIPathToWide(const CANSIPathBlock& ansi, CPathBlock& wide) {
  std::uint32_t n = ansi.GetCount();
  if (n && ansi[n - 1] == '\0') --n;
  CPathBlock out(n * 2 + 1);
  std::uint32_t written = 0;
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; j <= n; ++j) {
    if (j < n && IsDBCSLeadByte(static_cast<BYTE>(ansi[j]))) {
      ++j;  // a trail byte is never a separator
      continue;
    }
    if (j < n && ansi[j] != static_cast<char>(kPathSeparator)) continue;
    const std::uint32_t end = j < n ? j : n;
    if (end > start) {
      const int units =
          MultiByteToWideChar(CP_ACP, 0, ansi.Elements() + start, static_cast<int>(end - start),
                              reinterpret_cast<LPWSTR>(out.Elements() + written), static_cast<int>(n * 2 - written));
      if (units > 0) written += static_cast<std::uint32_t>(units);
    }
    if (j < n) out[written++] = kPathSeparator;
    start = j + 1;
  }
  out[written++] = 0;
  out.SetCount(written);
  wide = out;
}

bool SplitAtLastDot(const CString& name, CString* base, CString* extension) {
  CStringIterator dot = name.End();
  if (!dot.FindBackward('.') || dot.GetIndex() == 0) return false;
  if (base) *base = name.Head(dot);
  if (extension) {
    dot.Next();
    *extension = name.Tail(dot);
  }
  return true;
}

CString PathToString(const CPathBlock& path) {
  CString text;
  const std::uint32_t n = PathLength(path);
  if (n) text.Assign(path.Elements(), 0, n);
  return text;
}

void PathFromText(const CPathText& text, CPathBlock& path) {
  CPathBlock units;
  text.GetText().ToUTF16Block(units);
  if (units.GetCount()) TerminatePath(units);
  path = units;
}

void PathFromUnits(const char16_t* units, std::uint32_t count, CPathBlock& path) {
  CPathBlock out(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) out[i] = units[i];
  out[count] = 0;
  path = out;
}

void JoinPath(const CPathBlock& folderPath, const CPathText& name, bool folder, CPathBlock& joined) {
  if (PathLength(folderPath) == 0) throw CSystemError(ERROR_PATH_NOT_FOUND);
  CPathBlock result(folderPath);
  TerminatePath(result);
  EnsureTrailingBackslash(result);
  CPathBlock units;
  name.GetText().ToUTF16Block(units);
  const std::uint32_t at = result.GetCount() - 1;
  result.InsertSpace(at * 2, units.GetLength());
  for (std::uint32_t i = 0; i < units.GetCount(); ++i) result[at + i] = units[i];
  if (folder) EnsureTrailingBackslash(result);
  joined = result;
}

const char16_t* SystemPath(const CPathBlock& path, CPathBlock& scratch) {
  const std::uint32_t n = path.GetCount();
  if (n && path[n - 1] == 0) return path.Elements();
  scratch = path;
  TerminatePath(scratch);
  return scratch.Elements();
}

}  // namespace Tarvo
