/*
 * Converts paths, names and metadata numbers between forms, and finds, lists and creates folders
 * through the framework's file classes. The string versions work on UTF-8 bytes, and the CString
 * overloads convert, call them and convert back where a text is returned. Splitting by bytes works
 * because '/' and '.' do not occur inside a multi-byte UTF-8 character. Exceptions from the
 * framework's directory objects become an empty path or false in the standard-folder, creation and
 * search functions.
 */
#include "app/shell/PathUtilities.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "framework/core/files/PathServices.h"
#include "platform/WinShell.h"
#include "raw/pipe/wz_file_system.h"

std::string string_convert_utf8(const Tarvo::CString& text) { return text.ToUTF8String(); }

namespace kst {

using Tarvo::CString;

std::string FolderOf(const std::string& path) {
  // "a/b/c.dng" gives "a/b/". Keeping the separator lets FileNameOf cut by length alone; a path
  // ending in '/' has an empty file name.
  const size_t last = path.rfind('/');
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string FileNameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

CString FolderOf(const CString& path) { return CString::FromUTF8(FolderOf(path.ToUTF8String())); }

CString FileNameOf(const CString& path) { return CString::FromUTF8(FileNameOf(path.ToUTF8String())); }

std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool IsDNGName(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  // The length test comes first, so positions 1 to 3 exist. The casts are needed because tolower
  // is undefined for negative values, which a char from a UTF-8 sequence can have.
  return extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 'd' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'n' &&
         std::tolower(static_cast<unsigned char>(extension[3])) == 'g';
}

bool IsDNGName(const CString& path) { return IsDNGName(path.ToUTF8String()); }

std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  // "  a b " has its first other character at 2 and its last at 4, so 3 characters stay. The last
  // one surely exists, as the search above found one.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

// Failure shows as an empty path, which CreateFolders in turn refuses as a base.
CString StandardFolderPath(int32_t kind) {
  try {
    return Tarvo::CDirectory(kind).GetPath();
  } catch (...) {
    return CString();
  }
}

std::string UpperExtension(std::string extension) {
  // One leading dot goes, so ".dng" and "dng" both become "DNG".
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

// The wanted extension must already have gone through UpperExtension. False from a subfolder ends
// the whole search, but files found until then stay in out.
bool SearchFolder(const Tarvo::CDirectory& folder, std::vector<Tarvo::CFile>& out, const std::string& wanted) {
  if (!folder.Exists()) return false;
  for (const Tarvo::CVolEntry& entry : folder.GetEntries()) {
    if (Tarvo::PathLength(entry.GetPathBlock()) == 0) continue;  // gone while listing
    if (entry.IsDirectory()) {
      if (entry.IsSymbolicLink() || entry.GetName().ToUTF8String().starts_with('.')) continue;
      if (!SearchFolder(Tarvo::CDirectory(entry), out, wanted)) return false;
    } else if (entry.IsFile() && UpperExtension(ExtensionOf(entry.GetName().ToUTF8String())) == wanted) {
      // The name alone was tested, not the path, so a dot in a folder's name cannot pass for an
      // extension.
      out.emplace_back(entry);
    }
  }
  return true;
}

constexpr char kIllegalNameCharacters[] = "/\\:*?\"<>|\n\r";

}  // namespace

CString ApplicationDataPath() { return StandardFolderPath(Tarvo::kDirectory_ApplicationData); }
CString CommonProgramFilesPath() { return StandardFolderPath(Tarvo::kDirectory_CommonFiles); }
CString CommonApplicationDataPath() { return StandardFolderPath(Tarvo::kDirectory_CommonApplicationData); }
CString DocumentsPath() { return StandardFolderPath(Tarvo::kDirectory_Documents); }

bool CreateFolders(const CString& base, const CString& relative, Tarvo::CDirectory& out) {
  if (base.GetLength() == 0 || !Tarvo::PathIsDirectory(base)) return false;
  try {
    Tarvo::CDirectory current{Tarvo::CPathText(base)};
    // From here on out follows each level, so after a failure it holds the deepest folder reached.
    // Levels already made are not removed again.
    out = current;
    std::stringstream parts(relative.ToUTF8String());
    std::string name;
    while (std::getline(parts, name, '/')) {
      // Leading, doubled and trailing separators give empty parts: "/a//b/" opens or makes only a
      // and then b.
      if (name.empty()) continue;
      current = Tarvo::CDirectory(current, CString::FromUTF8(name), true);
      out = current;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool FindFilesRecursive(const Tarvo::CDirectory& folder, std::vector<Tarvo::CFile>& out, const std::string& extension) {
  try {
    return SearchFolder(folder, out, UpperExtension(extension));
  } catch (...) {
    return false;
  }
}

void RemoveIllegalFileNameCharacters(std::string& name) {
  // Removing single bytes cannot split a character, since multi-byte UTF-8 sequences hold no ASCII
  // bytes. Different names can become equal, as "a:b" and "ab" do, and a name can end up empty.
  std::erase_if(name,
                [](char c) { return std::string_view(kIllegalNameCharacters).find(c) != std::string_view::npos; });
}

void RemoveIllegalFileNameCharacters(CString& name) {
  std::string text = name.ToUTF8String();
  RemoveIllegalFileNameCharacters(text);
  name = CString::FromUTF8(text);
}

std::string IntToString(int64_t value) { return std::to_string(value); }

std::string FloatToString(double value) {
  std::ostringstream out;
  // The classic locale keeps '.' as the decimal sign whatever the global locale is. The stream's
  // default precision gives six significant digits: 0.1234567 becomes 0.123457.
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

namespace {

// A decimal number as the C library's "%lu" finds it (blanks, then an
// optional sign), but read with from_chars: a sign is kept rather than
// wrapped around, and out-of-range text saturates.
bool ReadNumber(const char*& text, bool allowSign, bool& negative, uint64_t& magnitude) {
  // A local pointer runs ahead, so the caller's position is unchanged when no number is found.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (negative && !allowSign) return false;
  const char* end = p;
  while (*end >= '0' && *end <= '9') ++end;
  if (end == p) return false;
  // from_chars leaves its target untouched when the value does not fit, so the limit is set by
  // hand.
  if (std::from_chars(p, end, magnitude).ec == std::errc::result_out_of_range) magnitude = UINT64_MAX;
  // The caller's position is now just past the last digit, where ParseRational looks for the '/'.
  text = end;
  return true;
}

}  // namespace

uint64_t ParseUnsigned(const std::string& text) {
  const char* p = text.c_str();
  bool negative = false;
  uint64_t value = 0;
  return ReadNumber(p, false, negative, value) ? value : 0;
}

double ParseRational(const std::string& text) {
  const char* p = text.c_str();
  bool negative = false, negativeBelow = false;
  uint64_t numerator = 0, denominator = 0;
  if (!ReadNumber(p, true, negative, numerator)) return 0.0;
  // The sign is applied after the conversion to double, as the unsigned magnitude cannot hold it.
  const double above = negative ? -static_cast<double>(numerator) : static_cast<double>(numerator);
  if (*p == '/') {
    ++p;
    // "-5/3" gives -5 / 3, about -1.67. For "7/0" and "7/x" the condition fails and the result is
    // 7.
    if (ReadNumber(p, true, negativeBelow, denominator) && denominator != 0)
      return above / (negativeBelow ? -static_cast<double>(denominator) : static_cast<double>(denominator));
  }
  return above;
}

CString ToCString(const std::string& engineText) { return CString::FromUTF8(engineText); }
std::string ToEngineString(const CString& text) { return text.ToUTF8String(); }

std::unique_ptr<wz_file> OpenEngineFile(const std::string& path) {
  return wz_file_system::Get()->FileForPath(path, false);
}

std::unique_ptr<wz_file> EngineFileOf(const Tarvo::CFile& file) {
  return OpenEngineFile(file.GetPath().ToUTF8String());
}

// Opens the folder holding the file: the name after the last '/' is cut off first.
std::unique_ptr<wz_directory> EngineDirectoryOf(const Tarvo::CFile& file) {
  return wz_file_system::Get()->DirectoryForPath(FolderOf(file.GetPath().ToUTF8String()));
}

// Only the path is carried over; the result is a new framework object built from it.
Tarvo::CFile FrameworkFileOf(const wz_file& file) {
  Tarvo::CFile out;
  Tarvo::CPathBlock path;
  Tarvo::PathFromText(CString::FromUTF8(file.Path()), path);
  out.SetPathBlock(path);
  return out;
}

Tarvo::CDirectory FrameworkDirectoryOf(const wz_directory& folder) {
  return Tarvo::DirectoryFromPath(CString::FromUTF8(folder.Path()), false);
}

}  // namespace kst
