// A mounted volume, named by its root (the mount point, ending with the
// separator). The queries answer neutral values for a volume that cannot
// be read; IsValid says whether to trust them.
#pragma once

#include <cstdint>

#include "framework/core/files/NativePath.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

class CDirectory;
class CVolEntry;

class CVolume {
 public:
  CVolume() = default;
  CVolume(const CVolume& other) : fRoot(other.fRoot) {}
  CVolume& operator=(const CVolume& other);
  // Kind 1: the volume with that index among the present ones (throws
  // CSystemError 15 past the last); kind 2: the volume of the system folder;
  // any other kind: the volume of the current folder.
  CVolume(std::int32_t kind, std::uint32_t index);
  // The volume that holds the entry; a relative path gives a root that
  // holds only a NUL.
  explicit CVolume(const CVolEntry& entry);
  virtual ~CVolume() = default;

  virtual bool IsValid() const;
  virtual bool IsFixed() const;
  virtual bool IsRemovable() const;
  virtual bool IsFloppy() const;
  virtual bool IsCDROM() const;
  virtual bool IsRemote() const;
  virtual bool IsOptical() const;
  virtual bool IsEjectable() const { return false; }
  virtual std::uint64_t GetCapacity() const;
  virtual std::uint64_t GetFreeSpace() const;
  CString GetName() const;
  virtual void GetName(CString& out) const;
  virtual CDirectory GetRootDirectory() const;
  virtual void GetRootPath(CVolEntry& entry) const;
  virtual std::uint32_t GetAttributes() const;
  virtual std::uint32_t GetDriveType() const;
  virtual void GetDiskFreeSpace(std::uint32_t& sectorsPerCluster, std::uint32_t& bytesPerSector,
                                std::uint32_t& freeClusters, std::uint32_t& totalClusters) const;

  bool operator==(const CVolume& other) const;
  const CPathBlock& GetRoot() const { return fRoot; }

 private:
  void SetFromPath(const CPathBlock& path);

  CPathBlock fRoot;
};

}  // namespace Tarvo
