// An open file: one native handle with synchronous reads, writes,
// positioning, sizing and flushing; every failure is a CSystemError with
// the system's code. It never creates a file.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Tarvo {

class CFile;

class CFilePort {
 public:
  CFilePort() = default;
  // Mode 1 reads and writes (sharing reading), 2 reads (sharing reading),
  // any other reads (sharing reading and writing).
  CFilePort(const CFile& file, std::int32_t mode, std::int32_t unused = 0, std::uint32_t options = 0);
  CFilePort(const CFilePort&) = delete;
  CFilePort& operator=(const CFilePort&) = delete;
  // Closes without throwing.
  virtual ~CFilePort();

  virtual bool IsOpen() const;
  virtual void Open(const CFile& file, std::int32_t mode, std::int32_t unused = 0);
  // A port that wrote flushes its data to the disk first, and a failure of
  // that flush or of the close is thrown once the handle is released: data
  // that never reached the disk is not reported as written.
  virtual void Close();
  virtual std::uint64_t GetSize();
  virtual void SetSize(std::uint64_t size);
  virtual std::int64_t GetPosition();
  virtual void SetReadPosition(std::uint64_t position);
  virtual void SetWritePosition(std::uint64_t position) { SetReadPosition(position); }
  virtual void MoveReadPosition(std::int64_t offset);
  virtual void MoveWritePosition(std::int64_t offset) { MoveReadPosition(offset); }
  // Writes every byte or throws (ERROR_DISK_FULL when the disk fills).
  virtual void Write(const void* bytes, std::uint32_t count);
  virtual void WriteAt(const void* bytes, std::uint32_t count, std::uint64_t position);
  virtual void WriteRelative(const void* bytes, std::uint32_t count, std::int64_t offset);
  // Reads every byte or throws CSystemError 38 (ERROR_HANDLE_EOF) when the
  // file ends first.
  virtual void Read(void* bytes, std::uint32_t count);
  virtual void ReadAt(void* bytes, std::uint32_t count, std::uint64_t position);
  virtual void ReadRelative(void* bytes, std::uint32_t count, std::int64_t offset);
  virtual void Flush();

  std::uint32_t GetOptions() const { return fOptions; }

 private:
  void Seek(std::int64_t distance, std::uint32_t method);
  // Releases the handle; the error of the flush or the close, else 0.
  std::uint32_t Release();

  HANDLE fHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
  std::uint32_t fOptions = 0;
  bool fWrites = false;
};

}  // namespace Tarvo
