// The free functions of the file layer: existence tests, entries from path
// texts (making missing folders on the way when asked), standard folders,
// copies, and the shell's openers. Path texts follow CPathText: program
// literals are localised, other texts are taken as they are.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/files/NativePath.h"

namespace Tarvo {

bool PathExists(const CPathText& path);
bool PathIsFile(const CPathText& path);
bool PathIsDirectory(const CPathText& path);
bool EntryExists(const CDirectory& folder, const CPathText& name);
bool FileExists(const CDirectory& folder, const CPathText& name);
bool DirectoryExists(const CDirectory& folder, const CPathText& name);

bool FindFile(const CDirectory& folder, const CPathText& name, CFile& file, bool create);
bool FindDirectory(const CDirectory& folder, const CPathText& name, CDirectory& found, bool create);

bool PathToEntry(const CPathText& path, CVolEntry& entry);
bool PathToFile(const CPathText& path, CFile& file, bool create);
bool PathToDirectory(const CPathText& path, CDirectory& folder, bool create);
CVolEntry EntryFromPath(const CPathText& path);
CFile FileFromPath(const CPathText& path, bool create);
CDirectory DirectoryFromPath(const CPathText& path, bool create);
// Splits a path into its folder and the last name (empty for a volume's
// root); with `create` missing folders are made from the top down.
bool ResolvePath(const CPathText& path, CDirectory& folder, CString& leaf, bool create);
bool ResolvePathComponents(const CString& text, std::uint32_t separator, CDirectory& folder, CString& leaf,
                           bool create);
bool EntryToFile(const CVolEntry& entry, CFile& file, bool create);
bool EntryToDirectory(const CVolEntry& entry, CDirectory& folder, bool create);
CFile FileFromEntry(const CVolEntry& entry, bool create);
CDirectory DirectoryFromEntry(const CVolEntry& entry, bool create);

// Standard folders, each ending with the separator and a NUL. The first
// four throw the system's error; the special folder throws CSystemError 3.
void GetCurrentDirectoryPath(CPathBlock& path);
void GetWindowsDirectoryPath(CPathBlock& path);
void GetSystemDirectoryPath(CPathBlock& path);
void GetTempDirectoryPath(CPathBlock& path);
void GetSpecialFolderPath(CPathBlock& path, std::int32_t csidl, bool create);

std::int32_t CountLogicalDrives();
std::uint64_t GetCurrentFileTime();
// Opens the folder in the file manager.
void OpenInExplorer(const CPathText& path);
// Runs the program with the document as its one argument.
void OpenWithApplication(const CFile& document, const CFile& program);
// "file://" and the absolute path, percent-encoded; empty for a missing file.
CString GetFileURL(const CFile& file);
bool IsShortcut(const CFile& file);
inline bool ResolveShortcut(const CFile&) { return false; }

// Copies a file or a whole folder into the target folder and returns what
// was made. A file is written beside its target and renamed over it, so a
// failed copy leaves the target as it was; a file that exists is kept when
// `overwrite` is false (an empty entry comes back). Symbolic links to
// folders are copied as links, and a folder is never copied into itself.
CVolEntry CopyEntry(const CVolEntry& source, const CDirectory& targetFolder, bool overwrite, const CPathText& newName);
void CopyDirectoryContents(const CDirectory& source, const CDirectory& target);

// Writes a file's new content beside it through `fill`, flushes it to the
// disk and renames it over the file: a failure anywhere leaves the old file
// (or no file) in place and removes the partial one.
CFile ReplaceFileContents(const CDirectory& folder, const CPathText& name, const std::function<void(CFilePort&)>& fill,
                          bool readOnly = false);

// A folder and a name in it (a file that need not exist yet).
class CFileLocation {
 public:
  CFileLocation() = default;
  CFileLocation(const CDirectory& folder, const CString& leaf) : fFolder(folder), fLeaf(leaf) {}
  explicit CFileLocation(const CPathBlock& path);
  explicit CFileLocation(const CVolEntry& entry);
  explicit CFileLocation(const CPathText& path);

  bool Exists() const { return EntryExists(fFolder, fLeaf); }
  CString GetFullPath() const;
  CString GetBaseName() const;
  CString GetExtension() const;
  const CDirectory& GetFolder() const { return fFolder; }
  const CString& GetLeaf() const { return fLeaf; }

 private:
  CDirectory fFolder;
  CString fLeaf;
};

}  // namespace Tarvo
