#include "framework/core/files/CDirectory.h"

#include <algorithm>
#include <tuple>

#include "framework/core/files/CVolume.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"
#include "platform/WinShell.h"

namespace Tarvo {

namespace {

bool IsFolderAttributes(std::uint32_t a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY); }

void StandardFolder(std::int32_t kind, CPathBlock& path) {
  switch (kind) {
    case kDirectory_System: GetSystemDirectoryPath(path); break;
    case kDirectory_Temporary:
    case 3:
    case 4: GetTempDirectoryPath(path); break;
    case kDirectory_Desktop: GetSpecialFolderPath(path, CSIDL_DESKTOPDIRECTORY, true); break;
    case kDirectory_Documents: GetSpecialFolderPath(path, CSIDL_PERSONAL, true); break;
    case kDirectory_Windows: GetWindowsDirectoryPath(path); break;
    case kDirectory_ApplicationData: GetSpecialFolderPath(path, CSIDL_APPDATA, true); break;
    case kDirectory_ProgramFiles: GetSpecialFolderPath(path, CSIDL_PROGRAM_FILES, true); break;
    case kDirectory_CommonFiles: GetSpecialFolderPath(path, CSIDL_PROGRAM_FILES_COMMON, true); break;
    case kDirectory_LocalApplicationData: GetSpecialFolderPath(path, CSIDL_LOCAL_APPDATA, true); break;
    case kDirectory_CommonApplicationData: GetSpecialFolderPath(path, CSIDL_COMMON_APPDATA, true); break;
    default: GetCurrentDirectoryPath(path); break;
  }
}

// Links are removed, never entered; a folder met again below itself (a
// bind mount) stops the delete instead of looping.
void DeleteTree(const CDirectory& folder, std::vector<CFileId>& ancestors) {
  CFileId id;
  const bool known = folder.GetFileId(id);
  if (known) {
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
      throw CSystemError(ERROR_CANT_RESOLVE_FILENAME);
    ancestors.push_back(id);
  }
  for (const CVolEntry& entry : folder.GetEntries()) {
    const std::uint32_t attributes = entry.GetAttributes();
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
    if (IsFolderAttributes(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      DeleteTree(CDirectory(entry), ancestors);
    else
      entry.RemoveEntry();
  }
  if (known) ancestors.pop_back();
  folder.RemoveEntry();
}

}  // namespace

CDirectory::CDirectory(const CVolEntry& parent, const CPathText& name, bool create) {
  JoinPath(parent.GetPathBlock(), name, true, fPath);
  const std::uint32_t attributes = GetAttributes();
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!create) throw CSystemError(ERROR_DIRECTORY);
    CPathBlock scratch;
    OSThrowLastFalse(CreateDirectoryW(SystemPath(fPath, scratch), nullptr));
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw CSystemError(ERROR_DIRECTORY);
  }
}

CDirectory::CDirectory(const CPathText& path) {
  PathFromText(path, fPath);
  EnsureTrailingBackslash(fPath);
  if (!IsFolderAttributes(GetAttributes())) throw CSystemError(ERROR_DIRECTORY);
}

CDirectory::CDirectory(std::int32_t kind) { StandardFolder(kind, fPath); }

CDirectory::CDirectory(const CVolume& volume, std::int32_t kind) {
  switch (kind) {
    case kDirectory_System:
    case kDirectory_Windows:
    case kDirectory_ApplicationData:
    case kDirectory_LocalApplicationData:
    case kDirectory_CommonApplicationData: StandardFolder(kind, fPath); break;
    case kDirectory_Temporary:
    case 3:
    case 4: {
      CPathBlock temporary;
      GetTempDirectoryPath(temporary);
      CVolEntry entry;
      entry.SetPathBlock(temporary);
      fPath = CVolume(entry) == volume ? temporary : volume.GetRoot();
      break;
    }
    default: GetCurrentDirectoryPath(fPath); break;
  }
}

CDirectory::CDirectory(const CVolEntry& entry, std::int32_t levels) {
  GetAncestorPath(entry.GetPathBlock(), levels < 0 ? 0 : static_cast<std::uint32_t>(levels), fPath);
}

CDirectory::CDirectory(const CFile& file) : CDirectory(static_cast<const CVolEntry&>(file), 1) {}

CDirectory::CDirectory(const CVolume& volume) { fPath = volume.GetRoot(); }

bool CDirectory::Exists() const { return IsFolderAttributes(GetAttributes()); }

bool CDirectory::IsRoot() const {
  CPathBlock volume, folders, name;
  SplitNativePath(fPath, &volume, &folders, &name, nullptr, false);
  return volume.GetCount() && !folders.GetCount() && !name.GetCount();
}

void CDirectory::DeleteEntry() {
  if (IsSymbolicLink()) {
    RemoveEntry();
    return;
  }
  std::vector<CFileId> ancestors;
  DeleteTree(*this, ancestors);
}

std::vector<CVolEntry> CDirectory::GetEntries() const {
  std::vector<CVolEntry> entries;
  if (!Exists()) return entries;
  CPathBlock folder(fPath);
  TerminatePath(folder);
  EnsureTrailingBackslash(folder);
  CPathBlock pattern(folder);
  pattern.InsertAt(pattern.GetCount() - 1, u'*');
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(pattern.Elements(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return entries;
    OSThrow(static_cast<std::int32_t>(error));
    return entries;
  }
  struct Closer {
    HANDLE handle;
    ~Closer() { FindClose(handle); }
  } closer{search};
  for (;;) {
    const std::u16string_view name(data.cFileName);
    if (name != u"." && name != u"..") {
      // Names from the disk are never localised: a name is only a name.
      CVolEntry entry;
      CPathBlock path(folder);
      path.SetCount(path.GetCount() - 1);
      for (const char16_t unit : name) path.Append(unit);
      TerminatePath(path);
      entry.SetPathBlock(path);
      entries.push_back(entry.Exists() ? entry : CVolEntry());
    }
    if (!FindNextFileW(search, &data)) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) OSThrow(static_cast<std::int32_t>(error));
      break;
    }
  }
  return entries;
}

}  // namespace Tarvo
