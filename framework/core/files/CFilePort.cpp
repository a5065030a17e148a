#include "framework/core/files/CFilePort.h"

#include "framework/core/files/CVolEntry.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"

namespace Tarvo {

CFilePort::CFilePort(const CFile& file, std::int32_t mode, std::int32_t unused, std::uint32_t options)
    : fOptions(options) {
  Open(file, mode, unused);
}

CFilePort::~CFilePort() { Release(); }

bool CFilePort::IsOpen() const { return fHandle != INVALID_HANDLE_VALUE; }

void CFilePort::Open(const CFile& file, std::int32_t mode, std::int32_t) {
  Release();
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (mode == 1) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = FILE_SHARE_READ;
  } else if (mode == 2) {
    share = FILE_SHARE_READ;
  }
  CPathBlock scratch;
  const HANDLE handle = CreateFileW(SystemPath(file.GetPathBlock(), scratch), access, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) OSThrowLastFalse(FALSE);
  fHandle = handle;
  fWrites = mode == 1;
}

std::uint32_t CFilePort::Release() {
  if (!IsOpen()) return 0;
  std::uint32_t error = 0;
  if (fWrites && !FlushFileBuffers(fHandle)) error = GetLastError();
  if (!CloseHandle(fHandle) && error == 0) error = GetLastError();
  fHandle = INVALID_HANDLE_VALUE;
  fWrites = false;
  return error;
}

void CFilePort::Close() {
  const std::uint32_t error = Release();
  if (error) throw CSystemError(static_cast<std::int32_t>(error));
}

std::uint64_t CFilePort::GetSize() {
  DWORD high = 0;
  const DWORD low = GetFileSize(fHandle, &high);
  if (low == INVALID_FILE_SIZE) OSThrow(static_cast<std::int32_t>(GetLastError()));
  return (std::uint64_t{high} << 32) | low;
}

void CFilePort::Seek(std::int64_t distance, std::uint32_t method) {
  LONG high = static_cast<LONG>(static_cast<std::uint64_t>(distance) >> 32);
  const DWORD low = SetFilePointer(fHandle, static_cast<LONG>(distance), &high, method);
  if (low == INVALID_SET_FILE_POINTER) OSThrow(static_cast<std::int32_t>(GetLastError()));
}

void CFilePort::SetSize(std::uint64_t size) {
  Seek(static_cast<std::int64_t>(size), FILE_BEGIN);
  OSThrowLastFalse(SetEndOfFile(fHandle));
}

std::int64_t CFilePort::GetPosition() {
  LONG high = 0;
  const DWORD low = SetFilePointer(fHandle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER) OSThrow(static_cast<std::int32_t>(GetLastError()));
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

void CFilePort::SetReadPosition(std::uint64_t position) { Seek(static_cast<std::int64_t>(position), FILE_BEGIN); }

void CFilePort::MoveReadPosition(std::int64_t offset) { Seek(offset, FILE_CURRENT); }

void CFilePort::Write(const void* bytes, std::uint32_t count) {
  DWORD written = 0;
  OSThrowLastFalse(WriteFile(fHandle, bytes, count, &written, nullptr));
  // A short write is a full disk, never a success.
  if (written != count) throw CSystemError(ERROR_HANDLE_DISK_FULL);
}

void CFilePort::WriteAt(const void* bytes, std::uint32_t count, std::uint64_t position) {
  SetWritePosition(position);
  Write(bytes, count);
}

void CFilePort::WriteRelative(const void* bytes, std::uint32_t count, std::int64_t offset) {
  MoveWritePosition(offset);
  Write(bytes, count);
}

void CFilePort::Read(void* bytes, std::uint32_t count) {
  if (count == 0) return;
  DWORD read = 0;
  OSThrowLastFalse(ReadFile(fHandle, bytes, count, &read, nullptr));
  // A file that ends early would leave the caller's stale bytes in place.
  if (read != count) throw CSystemError(ERROR_HANDLE_EOF);
}

void CFilePort::ReadAt(void* bytes, std::uint32_t count, std::uint64_t position) {
  SetReadPosition(position);
  Read(bytes, count);
}

void CFilePort::ReadRelative(void* bytes, std::uint32_t count, std::int64_t offset) {
  MoveReadPosition(offset);
  Read(bytes, count);
}

void CFilePort::Flush() { OSThrowLastFalse(FlushFileBuffers(fHandle)); }

}  // namespace Tarvo
