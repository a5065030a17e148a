// Entries of the file system named by their full native path: any entry
// (CVolEntry), a file (CFile) and, in CDirectory.h, a folder. An entry holds
// nothing but its path; every question goes to the system when asked, and
// the queries answer false, empty or 0 instead of throwing.
#pragma once

#include <cstdint>
#include <tuple>

#include "framework/core/files/NativePath.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

class CDirectory;

using CFileId = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

class CVolEntry {
 public:
  CVolEntry() = default;
  CVolEntry(const CVolEntry& other) : fPath(other.fPath) {}
  CVolEntry& operator=(const CVolEntry& other);
  // Throw CSystemError 2 when nothing exists there.
  CVolEntry(const CVolEntry& parent, const CPathText& name);
  explicit CVolEntry(const CPathText& path);
  virtual ~CVolEntry() = default;

  virtual bool Exists() const;
  virtual bool IsFile() const;
  virtual bool IsDirectory() const;
  virtual void GetPath(CString& out) const;
  virtual void GetName(CString& out) const;
  virtual void GetBaseName(CString& out) const;
  virtual void GetExtension(CString& out) const;
  virtual std::uint32_t GetFileType() const;
  // Shows the file manager with the entry selected; failures are ignored.
  virtual void RevealInExplorer() const;
  virtual void GetDisplayName(CString& out) const { GetName(out); }
  virtual void GetNativePath(CString& out) const { GetPath(out); }
  virtual std::int32_t GetDepth() const;
  virtual CDirectory GetParent() const;
  virtual std::int32_t GetParentPath(CVolEntry& parent) const;
  virtual void GetTimes(std::uint64_t& created, std::uint64_t& modified, std::uint64_t& accessed) const;
  virtual std::uint64_t GetCreationTime() const;
  virtual std::uint64_t GetModificationTime() const;
  virtual std::uint64_t GetAccessTime() const;
  // A folder goes with everything in it; a symbolic link goes by itself,
  // never what it leads to.
  virtual void DeleteEntry();

  CString GetPath() const { return Text(&CVolEntry::GetPath); }
  CString GetName() const { return Text(&CVolEntry::GetName); }
  CString GetBaseName() const { return Text(&CVolEntry::GetBaseName); }
  CString GetExtension() const { return Text(&CVolEntry::GetExtension); }
  CString GetDisplayName() const { return Text(&CVolEntry::GetDisplayName); }
  CString GetNativePath() const { return Text(&CVolEntry::GetNativePath); }

  // Exact, unit by unit, ignoring one trailing separator.
  bool operator==(const CVolEntry& other) const;
  bool operator!=(const CVolEntry& other) const { return !(*this == other); }
  // Removes the entry itself without looking inside it.
  void RemoveEntry() const;

  const CPathBlock& GetPathBlock() const { return fPath; }
  void SetPathBlock(const CPathBlock& path) { fPath = path; }
  // The attributes of the entry (INVALID_FILE_ATTRIBUTES when unreadable).
  std::uint32_t GetAttributes() const;
  bool IsSymbolicLink() const;
  // Which file this is (volume, index high, index low): equal identities
  // are one file whatever the paths. False when it cannot be opened.
  bool GetFileId(CFileId& id) const;

 protected:
  CPathBlock fPath;

 private:
  CString Text(void (CVolEntry::*get)(CString&) const) const {
    CString out;
    (this->*get)(out);
    return out;
  }
};

class CFile : public CVolEntry {
 public:
  CFile() = default;
  CFile(const CFile& other) : CVolEntry(other) {}
  CFile(const CVolEntry& other) : CVolEntry(other) {}  // NOLINT(google-explicit-constructor)
  CFile& operator=(const CVolEntry& other) {
    CVolEntry::operator=(other);
    return *this;
  }
  CFile& operator=(const CFile& other) {
    CVolEntry::operator=(other);
    return *this;
  }
  // The name in the folder; a missing file is made empty when `create`
  // is true. Throws CSystemError 2 for a folder there, or a missing file
  // without `create`.
  CFile(const CDirectory& folder, const CPathText& name, bool create);
  // Throws CSystemError 2 unless the path names an existing file.
  explicit CFile(const CPathText& path);

  bool Exists() const override;
  bool IsFile() const override { return true; }
  bool IsDirectory() const override { return false; }
};

// What an entry can tell about itself in one record.
struct CFileInfo {
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  std::uint64_t accessed = 0;
  bool isDirectory = false;
  std::uint64_t size = 0;
  bool readOnly = false;
  bool hidden = true;
  std::int32_t reserved1 = 0;
  std::int32_t reserved2 = 0;

  void Fill(const CVolEntry& entry);
};

}  // namespace Tarvo
