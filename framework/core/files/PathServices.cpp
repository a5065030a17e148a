/*
 * Answers questions about paths on disk, turns path texts and folder-and-name pairs into entries,
 * copies trees and replaces file contents. A text becomes a path block, the block's attributes
 * decide the answer, and a finder writes its output argument only when it succeeds; the FromPath
 * and FromEntry forms turn a failure into an empty entry. When asked to create, the path functions
 * split off the last name, make the missing folders above it and then the item itself. Copies
 * recurse with one shared guard, and each copied file is written through ReplaceFileContents.
 */
#include "framework/core/files/PathServices.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "framework/core/files/CFileContainer.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/CVolume.h"
#include "framework/core/messaging/CException.h"
#include "platform/AtomicWrite.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinShell.h"
#include "platform/WinShellExecute.h"
#include "platform/WinVolume.h"

namespace Tarvo {

namespace {

// An empty path gets the failure value without a system call. The result needs Readable before any
// bit is tested.
std::uint32_t AttributesOf(const CPathBlock& path) {
  if (PathLength(path) == 0) return INVALID_FILE_ATTRIBUTES;
  CPathBlock scratch;
  return GetFileAttributesW(SystemPath(path, scratch));
}

bool Readable(std::uint32_t a) { return a != INVALID_FILE_ATTRIBUTES; }
// The failure value has all its bits set, the directory bit too, so without the Readable test a
// missing path would pass for a folder.
bool IsFolder(std::uint32_t a) { return Readable(a) && (a & FILE_ATTRIBUTE_DIRECTORY); }

// Callers ask this before JoinPath, which throws for an empty folder; they answer false instead.
bool IsEmptyFolder(const CDirectory& folder) { return folder == CDirectory(); }

CVolEntry EntryAt(const CPathBlock& path) {
  CVolEntry entry;
  entry.SetPathBlock(path);
  return entry;
}

// A standard folder through a call with GetCurrentDirectoryW's lengths;
// a longer path than the first buffer gets the buffer it needs.
template <class Call>
void StandardPath(CPathBlock& path, Call call) {
  // The first call is told 261 units, so a success returns at most 260 and a result of 261 or more
  // is the size wanted. A result of 300, for example, leads to a buffer of 301 units and a second
  // call.
  std::vector<WCHAR> buffer(262, 0);
  DWORD length = call(static_cast<DWORD>(buffer.size() - 1), buffer.data());
  if (length >= buffer.size() - 1) {
    buffer.assign(length + 1, 0);
    length = call(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  // A zero length means the call failed; it throws here, before the caller's path is written.
  OSThrowLastZero(length);
  PathFromUnits(buffer.data(), length, path);
  SlashesToBackslashes(path);
  EnsureTrailingBackslash(path);
}

// The folders one copy made or filled: a source folder among them is the
// copy's own output (a folder copied into itself) and is not entered.
struct CopyGuard {
  // Folders are remembered by file identity, not by path text. One whose identity cannot be read
  // is not recorded and never counts as a target.
  std::vector<CFileId> targets;
  bool IsTarget(const CVolEntry& folder) const {
    CFileId id;
    return folder.GetFileId(id) && std::find(targets.begin(), targets.end(), id) != targets.end();
  }
  void Add(const CVolEntry& folder) {
    CFileId id;
    if (folder.GetFileId(id)) targets.push_back(id);
  }
};

// Declared ahead because this function and CopyContentsGuarded call each other, one level of
// folders at a time.
CVolEntry CopyEntryGuarded(const CVolEntry& source, const CDirectory& target, bool overwrite, const CString& newName,
                           CopyGuard& guard);

void CopyContentsGuarded(const CDirectory& source, const CDirectory& target, CopyGuard& guard) {
  if (!source.Exists() || !target.Exists() || source == target) return;
  // The target must be recorded before the source is listed. Copying /a into /a/b makes and
  // records /a/b/a; when the walk later goes through /a/b and meets that folder, its identity is
  // known and it is skipped, where otherwise the copy would keep feeding itself.
  guard.Add(target);
  for (const CVolEntry& entry : source.GetEntries()) {
    if (PathLength(entry.GetPathBlock()) == 0) continue;  // gone meanwhile
    // The empty new name lets each entry keep its source name, and the same guard goes down so
    // that targets recorded at any depth are recognised.
    CopyEntryGuarded(entry, target, true, CString(), guard);
  }
}

// Reads the link's target text and makes a new link from that text in the target folder; the
// contents of the linked folder are not read.
CVolEntry CopyLink(const CVolEntry& source, const CDirectory& target, bool overwrite, const CString& name) {
  CPathBlock scratch, joined, destinationScratch;
  std::vector<WCHAR> text(4096, 0);
  DWORD length = KestrinGetSymbolicLinkTargetW(SystemPath(source.GetPathBlock(), scratch),
                                               static_cast<DWORD>(text.size()), text.data());
  // A result that leaves no room for the NUL is not used: 5000 units, for example, lead to a
  // second read into 5001.
  if (length >= text.size()) {
    text.assign(length + 1, 0);
    length = KestrinGetSymbolicLinkTargetW(SystemPath(source.GetPathBlock(), scratch), static_cast<DWORD>(text.size()),
                                           text.data());
  }
  // The link text must be in hand before an existing entry is removed below, so a link that cannot
  // be read costs the target nothing.
  OSThrowLastZero(length);
  JoinPath(target.GetPathBlock(), name, false, joined);
  CVolEntry existing = EntryAt(joined);
  if (existing.Exists()) {
    if (!overwrite) return CVolEntry();
    // Making a link does not replace a name already in use, so the old entry has to go first.
    existing.RemoveEntry();
  }
  OSThrowLastFalse(
      CreateSymbolicLinkW(SystemPath(joined, destinationScratch), text.data(), SYMBOLIC_LINK_FLAG_DIRECTORY));
  return existing;
}

CVolEntry CopyEntryGuarded(const CVolEntry& source, const CDirectory& target, bool overwrite, const CString& newName,
                           CopyGuard& guard) {
  const CString name = newName.IsNotEmpty() ? newName : source.GetName();
  // Read once and used for the folder, link and read-only decisions, so all three rest on the same
  // answer.
  const std::uint32_t attributes = source.GetAttributes();
  if (IsFolder(attributes)) {
    // A link to a folder is copied as a link: following it could copy a
    // whole home folder, or never end.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return CopyLink(source, target, overwrite, name);
    // This folder was made or filled by the copy now running; an empty entry tells the caller that
    // nothing was copied.
    if (guard.IsTarget(source)) return CVolEntry();
    CDirectory made(target, name, true);
    CopyContentsGuarded(CDirectory(source), made, guard);
    return made;
  }
  if (FileExists(target, name) && !overwrite) return CVolEntry();
  CFileContainer from(CFile(source), 0);
  // The content passes from the source container to one laid over the temporary's port. The
  // read-only bit is carried over only from attributes that could be read, since the failure value
  // would also show it as set.
  return ReplaceFileContents(
      target, name,
      [&](CFilePort& port) {
        CFileContainer to(&port);
        CopyContainer(to, from);
      },
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY));
}

}  // namespace

bool PathExists(const CPathText& path) {
  CPathBlock block;
  PathFromText(path, block);
  return Readable(AttributesOf(block));
}

bool PathIsFile(const CPathText& path) {
  CPathBlock block;
  PathFromText(path, block);
  const std::uint32_t a = AttributesOf(block);
  return Readable(a) && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsDirectory(const CPathText& path) {
  CPathBlock block;
  PathFromText(path, block);
  // Gives the block the form of a folder path, so "/a/b" and "/a/b/" are asked about in the same
  // way.
  EnsureTrailingBackslash(block);
  return IsFolder(AttributesOf(block));
}

bool EntryExists(const CDirectory& folder, const CPathText& name) {
  if (IsEmptyFolder(folder)) return false;
  CPathBlock joined;
  JoinPath(folder.GetPathBlock(), name, false, joined);
  return Readable(AttributesOf(joined));
}

bool FileExists(const CDirectory& folder, const CPathText& name) {
  if (IsEmptyFolder(folder)) return false;
  CPathBlock joined;
  JoinPath(folder.GetPathBlock(), name, false, joined);
  const std::uint32_t a = AttributesOf(joined);
  return Readable(a) && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const CDirectory& folder, const CPathText& name) {
  if (IsEmptyFolder(folder)) return false;
  CPathBlock joined;
  JoinPath(folder.GetPathBlock(), name, true, joined);
  return IsFolder(AttributesOf(joined));
}

// A name held by a folder gives false even with `create`, and an existing file is accepted without
// being opened.
bool FindFile(const CDirectory& folder, const CPathText& name, CFile& file, bool create) {
  if (IsEmptyFolder(folder)) return false;
  CPathBlock joined;
  JoinPath(folder.GetPathBlock(), name, false, joined);
  const std::uint32_t a = AttributesOf(joined);
  if (Readable(a)) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
  } else {
    if (!create) return false;
    CPathBlock scratch;
    // OPEN_ALWAYS accepts a file that another program made since the attribute test and does not
    // empty it. The handle is closed at once because only the file's existence is wanted.
    const HANDLE handle = CreateFileW(SystemPath(joined, scratch), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
  }
  file.SetPathBlock(joined);
  return true;
}

bool FindDirectory(const CDirectory& folder, const CPathText& name, CDirectory& found, bool create) {
  if (IsEmptyFolder(folder)) return false;
  CPathBlock joined;
  JoinPath(folder.GetPathBlock(), name, true, joined);
  const std::uint32_t a = AttributesOf(joined);
  if (!IsFolder(a)) {
    // A readable entry that is not a folder blocks the name, so `create` cannot help.
    if (Readable(a) || !create) return false;
    CPathBlock scratch;
    // Makes one level only; missing folders above it are the work of ResolvePathComponents.
    if (!CreateDirectoryW(SystemPath(joined, scratch), nullptr)) return false;
  }
  found.SetPathBlock(joined);
  return true;
}

bool PathToEntry(const CPathText& path, CVolEntry& entry) {
  CPathBlock block;
  PathFromText(path, block);
  if (!Readable(AttributesOf(block))) return false;
  entry.SetPathBlock(block);
  return true;
}

bool PathToFile(const CPathText& path, CFile& file, bool create) {
  CPathBlock block;
  PathFromText(path, block);
  const std::uint32_t a = AttributesOf(block);
  if (Readable(a) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    file.SetPathBlock(block);
    return true;
  }
  if (!create) return false;
  CDirectory folder;
  CString leaf;
  // Makes the missing folders first and then the file. A path that names a folder also gets here,
  // and FindFile refuses it. Folders already made stay if a later step fails.
  return ResolvePath(path, folder, leaf, true) && FindFile(folder, leaf, file, true);
}

bool PathToDirectory(const CPathText& path, CDirectory& folder, bool create) {
  CPathBlock block;
  PathFromText(path, block);
  EnsureTrailingBackslash(block);
  if (IsFolder(AttributesOf(block))) {
    folder.SetPathBlock(block);
    return true;
  }
  if (!create) return false;
  CDirectory parent;
  CString leaf;
  // The parent chain is made by ResolvePath and the last folder by FindDirectory, so the two share
  // the work without making any level twice.
  return ResolvePath(path, parent, leaf, true) && FindDirectory(parent, leaf, folder, true);
}

CVolEntry EntryFromPath(const CPathText& path) {
  CVolEntry entry;
  return PathToEntry(path, entry) ? entry : CVolEntry();
}

CFile FileFromPath(const CPathText& path, bool create) {
  CFile file;
  return PathToFile(path, file, create) ? file : CFile();
}

CDirectory DirectoryFromPath(const CPathText& path, bool create) {
  CDirectory folder;
  return PathToDirectory(path, folder, create) ? folder : CDirectory();
}

bool ResolvePath(const CPathText& path, CDirectory& folder, CString& leaf, bool create) {
  const CString& text = path.GetText();
  if (text.IsEmpty()) return false;
  // '/' is the one separator here, whatever else the text holds.
  return ResolvePathComponents(text, kPathSeparator, folder, leaf, create);
}

// Splits off the last name and finds the folder before it, calling itself for the parent when that
// is missing and may be made. For "/a/b/c" with only /a on disk, the parent "/a/b" is not found,
// the inner call returns /a and "b", FindDirectory makes /a/b, and the result is that folder with
// the leaf "c".
bool ResolvePathComponents(const CString& text, std::uint32_t separator, CDirectory& folder, CString& leaf,
                           bool create) {
  if (text.IsEmpty()) return false;
  std::u16string copy = text.ToU16String();
  // One trailing separator is dropped, so "/a/b/" splits like "/a/b" and "/" becomes empty. "/a//"
  // still ends in a separator, which leaves an empty name and gives false.
  if (copy.back() == separator) copy.pop_back();
  const std::size_t at = copy.rfind(static_cast<char16_t>(separator));
  if (at != std::u16string::npos) {
    const std::u16string name = copy.substr(at + 1);
    std::u16string parentText = copy.substr(0, at);
    if (name.empty()) return false;
    // On POSIX the parent of "/name" is the root itself.
    if (parentText.empty()) {
      if (at != 0) return false;
      parentText.push_back(static_cast<char16_t>(separator));
    }
    // Passed on as a CString, the parent is not localised again; a literal was already localised
    // when its CPathText was built.
    const CString parent(parentText);
    CDirectory found;
    if (!PathToDirectory(parent, found, false)) {
      CDirectory above;
      CString aboveLeaf;
      if (!create || !ResolvePathComponents(parent, separator, above, aboveLeaf, true) ||
          !FindDirectory(above, aboveLeaf, found, true))
        return false;
    }
    folder = found;
    leaf = CString(name);
    return true;
  }
  // No separator left: the text names a volume (the root "/" here).
  try {
    // For "/" the copy is empty by now, so the original text is used.
    const CVolEntry entry(copy.empty() ? text : CString(copy));
    const CVolume volume(entry);
    // The entry must be the root of its own volume, so a bare relative name such as "notes" is
    // refused rather than taken for a volume.
    if (!volume.IsValid() || !(entry == CVolEntry(volume.GetRootDirectory()))) return false;
    folder = volume.GetRootDirectory();
    leaf.Clear();
    return true;
  } catch (...) {
    // Whatever the entry or volume throws becomes a plain false, like the other failures to
    // resolve.
    return false;
  }
}

bool EntryToFile(const CVolEntry& entry, CFile& file, bool create) {
  return entry.IsFile() && PathToFile(entry.GetPath(), file, create);
}

bool EntryToDirectory(const CVolEntry& entry, CDirectory& folder, bool create) {
  return entry.IsDirectory() && PathToDirectory(entry.GetPath(), folder, create);
}

CFile FileFromEntry(const CVolEntry& entry, bool create) {
  CFile file;
  return EntryToFile(entry, file, create) ? file : CFile();
}

CDirectory DirectoryFromEntry(const CVolEntry& entry, bool create) {
  CDirectory folder;
  return EntryToDirectory(entry, folder, create) ? folder : CDirectory();
}

void GetCurrentDirectoryPath(CPathBlock& path) {
  StandardPath(path, [](DWORD size, LPWSTR buffer) { return GetCurrentDirectoryW(size, buffer); });
}

void GetWindowsDirectoryPath(CPathBlock& path) {
  // This call takes the buffer before the size, unlike GetCurrentDirectoryW; the lambda swaps them
  // into the order StandardPath uses.
  StandardPath(path, [](DWORD size, LPWSTR buffer) { return GetWindowsDirectoryW(buffer, size); });
}

void GetSystemDirectoryPath(CPathBlock& path) {
  StandardPath(path, [](DWORD size, LPWSTR buffer) { return GetSystemDirectoryW(buffer, size); });
}

void GetTempDirectoryPath(CPathBlock& path) {
  StandardPath(path, [](DWORD size, LPWSTR buffer) { return GetTempPathW(size, buffer); });
}

void GetSpecialFolderPath(CPathBlock& path, std::int32_t csidl, bool create) {
  // The shell call takes no buffer size, so the buffer is fixed from MAX_PATH and cannot grow as
  // in StandardPath.
  WCHAR buffer[MAX_PATH + 2] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, create)) {
    // Cleared before the throw, so a caller that catches it does not go on with an earlier path.
    path.Clear();
    throw CSystemError(ERROR_PATH_NOT_FOUND);
  }
  PathFromUnits(buffer, static_cast<std::uint32_t>(std::u16string_view(buffer).size()), path);
  SlashesToBackslashes(path);
  EnsureTrailingBackslash(path);
}

// The mask has one bit for each drive: bits 0 and 2 set give 2.
std::int32_t CountLogicalDrives() { return std::popcount(GetLogicalDrives()); }

std::uint64_t GetCurrentFileTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301. The unit is 100 nanoseconds.
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

void OpenInExplorer(const CPathText& path) {
  CPathBlock block, scratch;
  PathFromText(path, block);
  if (PathLength(block) == 0) return;
  ShellExecuteW(nullptr, u"open", SystemPath(block, scratch), nullptr, nullptr, SW_SHOW);
}

void OpenWithApplication(const CFile& document, const CFile& program) {
  if (!document.Exists() || !program.Exists()) return;
  // SystemPath may return a pointer into its scratch block, so both blocks must live until the
  // program has been started, and each path needs its own.
  CPathBlock documentScratch, programScratch;
  const LPCWSTR arguments[] = {SystemPath(document.GetPathBlock(), documentScratch)};
  KestrinRunProgramW(SystemPath(program.GetPathBlock(), programScratch), arguments, 1, nullptr);
}

CString GetFileURL(const CFile& file) {
  if (!file.Exists()) return CString();
  CPathBlock scratch;
  const char16_t* path = SystemPath(file.GetPathBlock(), scratch);
  const DWORD needed = KestrinGetFileUrlW(path, 0, nullptr);
  if (needed == 0) return CString();
  std::vector<WCHAR> url(needed, 0);
  // The first call counts the NUL and the second does not: a need of 20 units must be followed by
  // a length of 19. Any other result gives an empty text instead of a partial URL.
  if (KestrinGetFileUrlW(path, needed, url.data()) != needed - 1) return CString();
  return CString(url.data());
}

bool IsShortcut(const CFile& file) {
  CString extension = file.GetExtension();
  // Goes by the extension alone, in either case; the file's content is not read.
  return extension.ToLower() == CString("lnk");
}

CVolEntry CopyEntry(const CVolEntry& source, const CDirectory& targetFolder, bool overwrite, const CPathText& newName) {
  // A fresh guard for each copy: targets of an earlier copy are ordinary folders to this one.
  CopyGuard guard;
  return CopyEntryGuarded(source, targetFolder, overwrite, newName.GetText(), guard);
}

void CopyDirectoryContents(const CDirectory& source, const CDirectory& target) {
  CopyGuard guard;
  CopyContentsGuarded(source, target, guard);
}

CFile ReplaceFileContents(const CDirectory& folder, const CPathText& name, const std::function<void(CFilePort&)>& fill,
                          bool readOnly) {
  CPathBlock target, targetScratch;
  // Throws for an empty folder before any temporary exists.
  JoinPath(folder.GetPathBlock(), name, false, target);
  std::string nativeTarget;
  if (!KestrinPathToNative(SystemPath(target, targetScratch), nativeTarget)) throw CSystemError(ERROR_INVALID_NAME);
  // The platform's writer makes and cleans up the temporary, keeps an old
  // file's mode and makes the rename durable; a throw from `fill` discards it.
  KestrinAtomicFile out;
  auto check = [](int error) {
    // The only name that can be missing is the folder's.
    if (error == ENOENT) throw CSystemError(ERROR_PATH_NOT_FOUND);
    if (error != 0) throw CSystemError(static_cast<std::int32_t>(KestrinErrorFromErrno(error)));
  };
  check(out.Begin(nativeTarget, KestrinNewFileMode()));
  {
    // The port lives in this inner block and is closed before Commit renames the temporary. A
    // throw from `fill`, Flush or Close skips Commit, so the target keeps its old content.
    const std::u16string wide = KestrinNativeToPath(out.TemporaryPath());
    CPathBlock temporaryPath;
    PathFromUnits(wide.data(), static_cast<std::uint32_t>(wide.size()), temporaryPath);
    CFile file;
    file.SetPathBlock(temporaryPath);
    CFilePort port(file, 1);
    fill(port);
    port.Flush();
    port.Close();
  }
  // Has to precede Commit, the step that puts the file under its final name.
  out.SetReadOnly(readOnly);
  check(out.Commit());
  CFile result;
  // The result names the target, because the temporary's name is gone after the rename.
  result.SetPathBlock(target);
  return result;
}

CFileLocation::CFileLocation(const CPathBlock& path) {
  const CVolEntry entry = EntryAt(path);
  fFolder = entry.GetParent();
  fLeaf = entry.GetName();
}

CFileLocation::CFileLocation(const CVolEntry& entry) {
  // A missing entry leaves the location empty, while the constructor from a path block makes no
  // such test.
  if (!entry.Exists()) return;
  fFolder = entry.GetParent();
  fLeaf = entry.GetName();
}

// Makes nothing on disk. The folder must exist but the leaf need not; if the text cannot be
// resolved, both fields stay empty.
CFileLocation::CFileLocation(const CPathText& path) { ResolvePath(path, fFolder, fLeaf, false); }

CString CFileLocation::GetFullPath() const {
  CString path = fFolder.GetPath();
  // The emptiness test comes first because an empty text has no last character. "/a" with "b"
  // gives "/a/b", and "/" with "b" gives "/b", not "//b".
  if (path.IsEmpty() || path.GetCharAt(path.GetLength() - 1) != kPathSeparator) path.AppendChar(kPathSeparator);
  return path + fLeaf;
}

CString CFileLocation::GetBaseName() const {
  CString base;
  // "a.tar.gz" gives "a.tar"; names that do not split, such as "readme" or ".profile", give an
  // empty text.
  return SplitAtLastDot(fLeaf, &base, nullptr) ? base : CString();
}

CString CFileLocation::GetExtension() const {
  CString extension;
  return SplitAtLastDot(fLeaf, nullptr, &extension) ? extension : CString();
}

}  // namespace Tarvo
