#include "framework/draw/CSwapFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CVirtualTile.h"
#include "platform/NativeFile.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinVolume.h"

namespace Tarvo {

namespace {

std::atomic<std::uint64_t> gFreeSpaceOverride{UINT64_MAX};

std::int32_t CreationError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_CANNOT_MAKE;
  }
}

}  // namespace

CSwapFile::CSwapFile(const std::string& folder, const std::string& name, std::uint32_t index)
    : fFolder(folder.substr(0, std::max<std::size_t>(folder.rfind('/'), 1))), fIndex(index) {
  const std::string path = folder + "/" + name;
  int fd = -1;
  // Exclusive creation never follows a link at the name, and the folder is
  // private, so nobody can put one there between creating and opening.
  if (const int error = KestrinCreateNewFile(path, 0600, fd)) throw CSystemError(CreationError(error));
  KestrinCloseFile(fd);
  try {
    fFile = CFile(CString(KestrinNativeToPath(path)));
    fPort.Open(fFile, 1);
    fPort.SetSize(0);
  } catch (...) {
    KestrinDeleteFile(path);
    throw;
  }
  // The open handle keeps the data; without a name nothing is left behind.
  KestrinDeleteFile(path);
}

CSwapFile::~CSwapFile() {
  try {
    fPort.SetSize(0);
  } catch (...) {
  }
  try {
    fPort.Close();
  } catch (...) {
  }
}

void CSwapFile::OverrideFreeSpace(std::uint64_t bytes) { gFreeSpaceOverride.store(bytes); }

std::uint64_t CSwapFile::GetVolumeFreeSpace() const { return FreeSpaceOf(fFolder); }

std::uint64_t CSwapFile::FreeSpaceOf(const std::string& native) {
  const std::uint64_t forced = gFreeSpaceOverride.load();
  if (forced != UINT64_MAX) return forced;
  ULARGE_INTEGER available{}, total{}, free{};
  const std::u16string folder = KestrinNativeToPath(native);
  if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(folder.c_str()), &available, &total, &free)) return 0;
  return available.QuadPart;
}

CVirtualTile* CSwapFile::Grow(std::uint32_t n, std::uint8_t sizeClass, std::uint32_t& made) {
  made = 0;
  if (n == 0) return nullptr;
  const std::uint64_t size = TileBytes(sizeClass);
  const std::uint64_t free = GetVolumeFreeSpace();
  std::uint64_t room = free > fReserve ? free - fReserve : 0;
  if (room > fMaximumLength - fLength) room = fMaximumLength - fLength;
  CVirtualTile* head = nullptr;
  CVirtualTile** tail = &head;
  std::uint64_t length = fLength;
  try {
    while (room >= size && made < n) {
      *tail = new CVirtualTile(static_cast<std::uint32_t>((std::uint64_t{fIndex} << 28) | (length / 256)), sizeClass);
      tail = &(*tail)->fNext;
      length += size;
      room -= size;
      ++made;
    }
    if (made > 0) {
      fPort.SetSize(length);
      // A stand-in volume fills as its files grow, as a real one does.
      std::uint64_t forced = gFreeSpaceOverride.load();
      while (forced != UINT64_MAX &&
             !gFreeSpaceOverride.compare_exchange_weak(forced, forced - std::min(forced, length - fLength))) {
      }
    }
  } catch (...) {
    while (head) {
      CVirtualTile* next = head->fNext;
      delete head;
      head = next;
    }
    made = 0;
    throw;
  }
  fLength = length;
  return head;
}

void CSwapFile::Write(std::uint64_t offset, const void* bytes, std::uint32_t count) {
  fPort.WriteAt(bytes, count, offset);
}

void CSwapFile::Read(std::uint64_t offset, void* bytes, std::uint32_t count) { fPort.ReadAt(bytes, count, offset); }

}  // namespace Tarvo
