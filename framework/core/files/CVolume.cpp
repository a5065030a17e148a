#include "framework/core/files/CVolume.h"

#include <vector>

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"
#include "platform/WinVolume.h"

namespace Tarvo {

namespace {

// The calls that may touch an empty drive run with critical errors off,
// and the caller's mode comes back even when something throws.
class CQuietErrors {
 public:
  CQuietErrors() : fOld(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~CQuietErrors() { SetErrorMode(fOld); }
  CQuietErrors(const CQuietErrors&) = delete;
  CQuietErrors& operator=(const CQuietErrors&) = delete;

 private:
  UINT fOld;
};

}  // namespace

CVolume& CVolume::operator=(const CVolume& other) {
  if (this != &other) fRoot = other.fRoot;
  return *this;
}

CVolume::CVolume(std::int32_t kind, std::uint32_t index) {
  CPathBlock path;
  if (kind == 1) {
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    std::vector<WCHAR> roots(needed + 1, 0);
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
    std::uint32_t present = 0;
    for (DWORD i = 0; i < length && roots[i];) {
      const std::u16string_view root(roots.data() + i);
      if (present++ == index) {
        PathFromUnits(root.data(), static_cast<std::uint32_t>(root.size()), fRoot);
        return;
      }
      i += static_cast<DWORD>(root.size()) + 1;
    }
    throw CSystemError(ERROR_INVALID_DRIVE);
  }
  if (kind == 2)
    GetSystemDirectoryPath(path);
  else
    GetCurrentDirectoryPath(path);
  SetFromPath(path);
}

CVolume::CVolume(const CVolEntry& entry) { SetFromPath(entry.GetPathBlock()); }

void CVolume::SetFromPath(const CPathBlock& path) {
  CPathBlock scratch;
  const char16_t* wide = SystemPath(path, scratch);
  std::vector<WCHAR> root(4096, 0);
  const DWORD length = PathLength(path) ? KestrinGetVolumeRootW(wide, static_cast<DWORD>(root.size()), root.data()) : 0;
  if (length == 0 || length >= root.size()) {
    fRoot.Clear();
    TerminatePath(fRoot);
    return;
  }
  PathFromUnits(root.data(), length, fRoot);
}

std::uint32_t CVolume::GetDriveType() const {
  if (PathLength(fRoot) == 0) return DRIVE_NO_ROOT_DIR;
  CPathBlock scratch;
  return GetDriveTypeW(SystemPath(fRoot, scratch));
}

std::uint32_t CVolume::GetAttributes() const {
  if (PathLength(fRoot) == 0) return INVALID_FILE_ATTRIBUTES;
  CQuietErrors quiet;
  CPathBlock scratch;
  return GetFileAttributesW(SystemPath(fRoot, scratch));
}

bool CVolume::IsValid() const {
  return GetDriveType() != DRIVE_NO_ROOT_DIR && GetAttributes() != INVALID_FILE_ATTRIBUTES;
}
bool CVolume::IsFixed() const { return GetDriveType() == DRIVE_FIXED; }
bool CVolume::IsRemovable() const {
  const std::uint32_t type = GetDriveType();
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}
bool CVolume::IsFloppy() const { return GetDriveType() == DRIVE_REMOVABLE && IsValid() && GetCapacity() <= 1474560; }
bool CVolume::IsCDROM() const { return GetDriveType() == DRIVE_CDROM; }
bool CVolume::IsRemote() const { return GetDriveType() == DRIVE_REMOTE; }
bool CVolume::IsOptical() const { return GetDriveType() == DRIVE_CDROM; }

void CVolume::GetDiskFreeSpace(std::uint32_t& sectorsPerCluster, std::uint32_t& bytesPerSector,
                               std::uint32_t& freeClusters, std::uint32_t& totalClusters) const {
  sectorsPerCluster = bytesPerSector = freeClusters = totalClusters = 0;
  if (PathLength(fRoot) == 0) return;
  CQuietErrors quiet;
  CPathBlock scratch;
  DWORD a = 0, b = 0, c = 0, d = 0;
  if (GetDiskFreeSpaceW(SystemPath(fRoot, scratch), &a, &b, &c, &d)) {
    sectorsPerCluster = a;
    bytesPerSector = b;
    freeClusters = c;
    totalClusters = d;
  }
}

std::uint64_t CVolume::GetCapacity() const {
  std::uint32_t perCluster, perSector, free, total;
  GetDiskFreeSpace(perCluster, perSector, free, total);
  return std::uint64_t{perCluster} * perSector * total;
}

std::uint64_t CVolume::GetFreeSpace() const {
  std::uint32_t perCluster, perSector, free, total;
  GetDiskFreeSpace(perCluster, perSector, free, total);
  return std::uint64_t{perCluster} * perSector * free;
}

CString CVolume::GetName() const {
  CString name;
  GetName(name);
  return name;
}

void CVolume::GetName(CString& out) const {
  out.Clear();
  if (PathLength(fRoot) == 0) return;
  CQuietErrors quiet;
  WCHAR label[257] = {};
  CPathBlock scratch;
  if (GetVolumeInformationW(SystemPath(fRoot, scratch), label, 256, nullptr, nullptr, nullptr, nullptr, 0))
    out = CString(label);
}

CDirectory CVolume::GetRootDirectory() const { return CDirectory(*this); }

void CVolume::GetRootPath(CVolEntry& entry) const { entry.SetPathBlock(fRoot); }

bool CVolume::operator==(const CVolume& other) const { return fRoot.IsEqual(other.fRoot); }

}  // namespace Tarvo
