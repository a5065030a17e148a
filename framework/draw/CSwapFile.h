// One swap file of the virtual heap. It lives in a folder only this user
// can enter, is made 0600 and must not exist before, and loses its name as
// soon as it is open: nothing of it outlives the process, however it ends.
// Slots are handed out at its end; reads and writes throw CSystemError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/files/CFilePort.h"
#include "framework/core/files/CVolEntry.h"

namespace Tarvo {

class CVirtualTile;

class CSwapFile {
 public:
  static constexpr std::uint64_t kReserve = 8ull << 20;  // free space left on the volume
  static constexpr std::uint64_t kMaximumLength = 64ull << 30;

  // Makes `name` in `folder` (a native path); throws CSystemError.
  CSwapFile(const std::string& folder, const std::string& name, std::uint32_t index);
  CSwapFile(const CSwapFile&) = delete;
  CSwapFile& operator=(const CSwapFile&) = delete;
  // Empties and closes the file; never throws.
  ~CSwapFile();

  // Makes up to n tiles of the class at the file's end, chained in order,
  // as room on the volume allows; `made` tells how many. The file grows
  // on disk only when at least one was made.
  CVirtualTile* Grow(std::uint32_t n, std::uint8_t sizeClass, std::uint32_t& made);
  void Write(std::uint64_t offset, const void* bytes, std::uint32_t count);
  void Read(std::uint64_t offset, void* bytes, std::uint32_t count);

  std::uint32_t GetIndex() const { return fIndex; }
  std::uint64_t GetLength() const { return fLength; }
  std::uint64_t GetVolumeFreeSpace() const;
  // Free bytes for this user on the volume of a folder (a native path).
  static std::uint64_t FreeSpaceOf(const std::string& folder);

  // Stands in for the free space of the volume of all swap files, which
  // then drops as they grow, for trying the growth rules; UINT64_MAX
  // restores the real query.
  static void OverrideFreeSpace(std::uint64_t bytes);

 private:
  // The folder's parent: the swap folder itself loses its name once the
  // files are open, and the free space is asked of the volume through it.
  std::string fFolder;
  CFile fFile;
  CFilePort fPort;
  std::uint32_t fIndex;
  std::uint64_t fReserve = kReserve;
  std::uint64_t fMaximumLength = kMaximumLength;
  std::uint64_t fLength = 0;
};

}  // namespace Tarvo
