#include "framework/core/files/CVolEntry.h"

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CVolume.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"
#include "platform/WinShellExecute.h"

namespace Tarvo {

namespace {

bool Readable(std::uint32_t attributes) { return attributes != INVALID_FILE_ATTRIBUTES; }
bool Folder(std::uint32_t attributes) { return Readable(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY); }
bool PlainFile(std::uint32_t attributes) { return Readable(attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY); }

}  // namespace

CVolEntry& CVolEntry::operator=(const CVolEntry& other) {
  if (this != &other) fPath = other.fPath;
  return *this;
}

CVolEntry::CVolEntry(const CVolEntry& parent, const CPathText& name) {
  JoinPath(parent.fPath, name, false, fPath);
  if (!Readable(GetAttributes())) throw CSystemError(ERROR_FILE_NOT_FOUND);
}

CVolEntry::CVolEntry(const CPathText& path) {
  PathFromText(path, fPath);
  if (!Readable(GetAttributes())) throw CSystemError(ERROR_FILE_NOT_FOUND);
}

std::uint32_t CVolEntry::GetAttributes() const {
  if (PathLength(fPath) == 0) return INVALID_FILE_ATTRIBUTES;
  CPathBlock scratch;
  return GetFileAttributesW(SystemPath(fPath, scratch));
}

bool CVolEntry::IsSymbolicLink() const {
  const std::uint32_t attributes = GetAttributes();
  return Readable(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CVolEntry::GetFileId(CFileId& id) const {
  if (PathLength(fPath) == 0) return false;
  CPathBlock scratch;
  const HANDLE handle =
      CreateFileW(SystemPath(fPath, scratch), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (ok) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return ok;
}

bool CVolEntry::Exists() const { return Readable(GetAttributes()); }
bool CVolEntry::IsFile() const { return PlainFile(GetAttributes()); }
bool CVolEntry::IsDirectory() const { return Folder(GetAttributes()); }

void CVolEntry::GetPath(CString& out) const { out = PathToString(fPath); }

void CVolEntry::GetName(CString& out) const {
  CPathBlock volume, folders, name;
  SplitNativePath(fPath, &volume, &folders, &name, nullptr, false);
  if (name.GetCount()) {
    out = PathToString(name);
  } else if (folders.GetCount()) {
    CPathBlock joined(volume);
    for (std::uint32_t i = 0; i < folders.GetCount(); ++i) joined.Append(folders[i]);
    StripTrailingBackslash(joined);
    SplitNativePath(joined, nullptr, nullptr, &name, nullptr, false);
    out = PathToString(name);
  } else if (volume.GetCount()) {
    CVolume(*this).GetName(out);
  } else {
    out.Clear();
  }
}

void CVolEntry::GetBaseName(CString& out) const {
  const CString name = GetName();
  if (!SplitAtLastDot(name, &out, nullptr)) out = name;
}

void CVolEntry::GetExtension(CString& out) const {
  if (!SplitAtLastDot(GetName(), nullptr, &out)) out.Clear();
}

std::uint32_t CVolEntry::GetFileType() const {
  const CString extension = GetExtension();
  const std::uint32_t n = extension.GetLength();
  if (n == 0 || n > 4) return 0;
  std::uint32_t code = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t c = i < n ? extension.GetCharAt(i) : 0;
    code |= (c >= 32 && c <= 126 ? c : 0) << (24 - 8 * i);
  }
  return code;
}

void CVolEntry::RevealInExplorer() const {
  if (PathLength(fPath) == 0) return;
  CPathBlock scratch;
  KestrinRevealInFileManagerW(SystemPath(fPath, scratch));
}

std::int32_t CVolEntry::GetDepth() const {
  CPathBlock current(fPath), parent;
  std::int32_t depth = 0;
  while (Tarvo::GetParentPath(current, parent)) {
    current = parent;
    ++depth;
  }
  return depth;
}

CDirectory CVolEntry::GetParent() const { return CDirectory(*this, 1); }

std::int32_t CVolEntry::GetParentPath(CVolEntry& parent) const {
  CPathBlock path;
  const std::uint32_t climbed = GetAncestorPath(fPath, 1, path);
  parent.fPath = path;
  return climbed ? 1 : 0;
}

void CVolEntry::GetTimes(std::uint64_t& created, std::uint64_t& modified, std::uint64_t& accessed) const {
  created = modified = accessed = 0;
  if (PathLength(fPath) == 0) return;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  CPathBlock scratch;
  if (!GetFileAttributesExW(SystemPath(fPath, scratch), GetFileExInfoStandard, &data)) return;
  const auto value = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  created = value(data.ftCreationTime);
  modified = value(data.ftLastWriteTime);
  accessed = value(data.ftLastAccessTime);
}

std::uint64_t CVolEntry::GetCreationTime() const {
  std::uint64_t created, modified, accessed;
  GetTimes(created, modified, accessed);
  return created;
}

std::uint64_t CVolEntry::GetModificationTime() const {
  std::uint64_t created, modified, accessed;
  GetTimes(created, modified, accessed);
  return modified;
}

std::uint64_t CVolEntry::GetAccessTime() const {
  std::uint64_t created, modified, accessed;
  GetTimes(created, modified, accessed);
  return accessed;
}

void CVolEntry::DeleteEntry() {
  const std::uint32_t attributes = GetAttributes();
  if (Folder(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    CDirectory(*this).DeleteEntry();
  else
    RemoveEntry();
}

void CVolEntry::RemoveEntry() const {
  CPathBlock scratch;
  const char16_t* path = SystemPath(fPath, scratch);
  // Windows marks the long-path form with "\\?\"; POSIX paths need no prefix.
  OSThrowLastFalse(Folder(GetAttributes()) ? RemoveDirectoryW(path) : DeleteFileW(path));
}

bool CVolEntry::operator==(const CVolEntry& other) const {
  CPathBlock a(fPath), b(other.fPath);
  StripTrailingBackslash(a);
  TerminatePath(a);
  StripTrailingBackslash(b);
  TerminatePath(b);
  return a.IsEqual(b);
}

CFile::CFile(const CDirectory& folder, const CPathText& name, bool create) {
  JoinPath(folder.GetPathBlock(), name, false, fPath);
  const std::uint32_t attributes = GetAttributes();
  if (Folder(attributes)) throw CSystemError(ERROR_FILE_NOT_FOUND);
  if (Readable(attributes)) return;
  if (!create) throw CSystemError(ERROR_FILE_NOT_FOUND);
  CPathBlock scratch;
  const HANDLE handle = CreateFileW(SystemPath(fPath, scratch), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) OSThrowLastFalse(FALSE);
  CloseHandle(handle);
}

CFile::CFile(const CPathText& path) {
  PathFromText(path, fPath);
  if (!PlainFile(GetAttributes())) throw CSystemError(ERROR_FILE_NOT_FOUND);
}

bool CFile::Exists() const { return PlainFile(GetAttributes()); }

void CFileInfo::Fill(const CVolEntry& entry) {
  entry.GetTimes(created, modified, accessed);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  CPathBlock scratch;
  if (PathLength(entry.GetPathBlock()) == 0 ||
      !GetFileAttributesExW(SystemPath(entry.GetPathBlock(), scratch), GetFileExInfoStandard, &data))
    return;
  isDirectory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  readOnly = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  hidden = data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
  size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace Tarvo
