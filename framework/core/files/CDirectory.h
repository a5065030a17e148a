// Folders: a path ending with the separator that names a folder.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/files/CVolEntry.h"

namespace Tarvo {

class CVolume;

enum : std::int32_t {
  kDirectory_System = 1,
  kDirectory_Temporary = 2,
  kDirectory_Desktop = 5,
  kDirectory_Documents = 6,
  kDirectory_Windows = 7,
  kDirectory_ApplicationData = 8,
  kDirectory_ProgramFiles = 9,
  kDirectory_CommonFiles = 10,
  kDirectory_LocalApplicationData = 11,
  kDirectory_CommonApplicationData = 12,
};

class CDirectory : public CVolEntry {
 public:
  CDirectory() = default;
  CDirectory(const CDirectory& other) : CVolEntry(other) {}
  CDirectory(const CVolEntry& other) : CVolEntry(other) {}  // NOLINT(google-explicit-constructor)
  CDirectory& operator=(const CVolEntry& other) {
    CVolEntry::operator=(other);
    return *this;
  }
  CDirectory& operator=(const CDirectory& other) {
    CVolEntry::operator=(other);
    return *this;
  }
  // The sub-folder of that name; only the last level is made when `create`
  // is true. Throws CSystemError 267 for a missing one without `create` or
  // for a file there, the system's error when it cannot be made.
  CDirectory(const CVolEntry& parent, const CPathText& name, bool create);
  // Throws CSystemError 267 unless the path names an existing folder.
  explicit CDirectory(const CPathText& path);
  // A standard folder by kind (kDirectory_...; any other kind is the
  // current folder).
  explicit CDirectory(std::int32_t kind);
  CDirectory(const CVolume& volume, std::int32_t kind);
  // The folder `levels` up, or the highest reached.
  CDirectory(const CVolEntry& entry, std::int32_t levels);
  explicit CDirectory(const CFile& file);
  explicit CDirectory(const CVolume& volume);

  bool Exists() const override;
  bool IsFile() const override { return false; }
  bool IsDirectory() const override { return true; }
  void DeleteEntry() override;
  bool IsRoot() const;

  // The entries inside, in the system's order ("." and ".." left out);
  // an entry gone meanwhile is an empty entry.
  std::vector<CVolEntry> GetEntries() const;
};

}  // namespace Tarvo
