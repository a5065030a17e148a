/*
 * Lets handlers scan a stream through a sliding window of bytes, and supplies the streams
 * themselves, one over memory and one over a file descriptor. Rewrites go to a stream from
 * DeriveTemp and replace the content only at AbsorbTemp. A plain file stream writes its file in
 * place and renames an absorbed temporary over it at once. A deferred one copies the file at its
 * first change, works on that copy from then on, and touches the path only at Commit.
 * XMP_SafeFileUpdate wraps one edit in such a deferred stream.
 */
#include "xmp/XMPFiles_IO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/AtomicWrite.h"
#include "platform/NativeFile.h"
#include "xmp/XMP_Error.h"

// The stream must already stand at windowPosition. A short read is accepted: near the end of the
// file the window is just smaller, and at the end it is empty.
void ReadBuffer::ReadFrom(XMPStream* stream) {
  const XMP_Uns32 got = stream->Read(storage.get(), kBufferSize, false);
  current = storage.get();
  limit = storage.get() + got;
  validLength = got;
}

// Relies on the stream standing at the window's end, where the last read left it. With a window at
// 0 holding 131072 bytes and current at 131000, the 72 unread bytes are given back by seeking to
// 131000, and the new window starts there.
void ReadBuffer::Fill(XMPStream* stream) {
  windowPosition += current - storage.get();
  if (current < limit)
    windowPosition = stream->Seek(-XMP_Int64(limit - current), XMPStream::kSeekFromCurrent);
  ReadFrom(stream);
}

bool ReadBuffer::Ensure(XMPStream* stream, XMP_Uns32 n) {
  if (Available() >= n) return true;
  if (n > kBufferSize) return false;
  Fill(stream);
  return Available() >= n;
}

void ReadBuffer::FillAt(XMPStream* stream, XMP_Int64 offset) {
  if (stream->Seek(offset, XMPStream::kSeekFromStart) != offset) {
    XMP_Throw("Seek failure in FillBuffer", kXMPErr_ExternalFailure);
  }
  windowPosition = offset;
  ReadFrom(stream);
}

void ReadBuffer::MoveTo(XMPStream* stream, XMP_Int64 offset) {
  // Inside the window only current moves; the stream stays at the window's end, as Fill needs. An
  // offset equal to that end is outside and reads anew.
  if (windowPosition <= offset && offset < windowPosition + XMP_Int64(validLength)) {
    current = storage.get() + (offset - windowPosition);
  } else {
    FillAt(stream, offset);
  }
}

XMP_Uns32 XMPMemoryStream::Read(void* buffer, XMP_Uns32 count, bool readAll) {
  const std::size_t left = position < bytes.size() ? bytes.size() - position : 0;
  const XMP_Uns32 n = XMP_Uns32(std::min<std::size_t>(count, left));
  if (readAll && n < count) XMP_Throw("Not enough data", kXMPErr_ExternalFailure);
  if (n != 0) std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  return n;
}

void XMPMemoryStream::Write(const void* buffer, XMP_Uns32 count) {
  // A seek may have gone past the end; the gap is filled with zero bytes.
  if (position > bytes.size()) bytes.resize(position, '\0');
  // Overwrites what exists and appends the rest: 5 bytes written at position 8 of 10 replace 2 and
  // grow the content to 13.
  const std::size_t overlap = std::min<std::size_t>(count, bytes.size() - position);
  bytes.replace(position, overlap, static_cast<const char*>(buffer), count);
  position += count;
}

XMP_Int64 XMPMemoryStream::Seek(XMP_Int64 offset, SeekMode mode) {
  const XMP_Int64 base = mode == kSeekFromStart     ? 0
                         : mode == kSeekFromCurrent ? XMP_Int64(position)
                                                    : Length();
  const XMP_Int64 target = base + offset;
  if (target < 0) XMP_Throw("Invalid seek offset", kXMPErr_BadParam);
  position = std::size_t(target);
  return target;
}

void XMPMemoryStream::Truncate(XMP_Int64 length) {
  if (length < 0) XMP_Throw("Invalid truncation length", kXMPErr_BadParam);
  if (std::size_t(length) < bytes.size()) bytes.resize(std::size_t(length));
  if (position > bytes.size()) position = bytes.size();
}

XMPStream* XMPMemoryStream::DeriveTemp() {
  if (!temp) temp = std::make_unique<XMPMemoryStream>();
  return temp.get();
}

void XMPMemoryStream::AbsorbTemp() {
  if (!temp) XMP_Throw("No temporary stream", kXMPErr_InternalFailure);
  bytes.swap(temp->bytes);
  temp.reset();
  position = 0;
}

namespace {

// The message of an atomic writer's failed step.
[[noreturn]] void ThrowCommitFailure(const KestrinAtomicFile& file) {
  XMP_Throw(file.FailedStep() != nullptr && std::strcmp(file.FailedStep(), "replace") == 0
                ? "Can't replace the file"
                : "Can't flush the temporary file",
            kXMPErr_ExternalFailure);
}

}  // namespace

XMPFileStream::XMPFileStream(int fd, std::string path) : fd(fd), path(std::move(path)) {}

// fd is closed here only when it is also ownedFd; a descriptor passed to the constructor stays the
// caller's.
XMPFileStream::~XMPFileStream() {
  temp.reset();
  pending.reset();  // an uncommitted temporary is removed
  if (ownedFd >= 0) KestrinCloseFile(ownedFd);
}

std::unique_ptr<XMPFileStream> XMPFileStream::Deferred(int ownedFd, std::string path,
                                                       unsigned mode) {
  auto stream = std::make_unique<XMPFileStream>(ownedFd, std::move(path));
  stream->ownedFd = ownedFd;
  stream->deferred = true;
  stream->fileMode = int(mode);
  return stream;
}

std::unique_ptr<KestrinAtomicFile> XMPFileStream::BeginTemporary() const {
  if (path.empty()) XMP_Throw("No file path for a temporary stream", kXMPErr_Unavailable);
  auto file = std::make_unique<KestrinAtomicFile>();
  // Beside the file, created exclusively; it takes the file's mode.
  if (file->Begin(path, KestrinNewFileMode()) != 0)
    XMP_Throw("Can't create a temporary file", kXMPErr_ExternalFailure);
  if (fileMode >= 0) file->SetMode(mode_t(fileMode));
  return file;
}

// The old content must be copied or no longer wanted: replacing pending drops any earlier
// temporary, and an owned source descriptor is closed. From here fd belongs to pending, so ownedFd
// becomes -1 to keep the destructor from closing it a second time.
void XMPFileStream::Adopt(std::unique_ptr<KestrinAtomicFile> file) {
  pending = std::move(file);
  fd = pending->Descriptor();
  if (ownedFd >= 0) KestrinCloseFile(std::exchange(ownedFd, -1));
  Seek(0, kSeekFromStart);
}

void XMPFileStream::CopyBeforeChanging() {
  // Remembered because copying moves this stream; the write that triggered the copy must land at
  // the same offset in it.
  const XMP_Int64 at = Seek(0, kSeekFromCurrent);
  std::unique_ptr<KestrinAtomicFile> copy = BeginTemporary();
  XMPFileStream to(copy->Descriptor());
  Seek(0, kSeekFromStart);
  XIO::Copy(this, &to, Length());
  // Only a complete copy is adopted; if copying throws, the stream still has the original file.
  Adopt(std::move(copy));
  Seek(at, kSeekFromStart);
}

XMP_Uns32 XMPFileStream::Read(void* buffer, XMP_Uns32 count, bool readAll) {
  XMP_Uns32 total = 0;
  while (total < count) {
    std::size_t n = 0;
    if (KestrinReadFile(fd, static_cast<char*>(buffer) + total, count - total, n) != 0)
      XMP_Throw("Read failure", kXMPErr_ExternalFailure);
    if (n == 0) break;
    total += XMP_Uns32(n);
  }
  if (readAll && total < count) XMP_Throw("Not enough data", kXMPErr_ExternalFailure);
  return total;
}

void XMPFileStream::Write(const void* buffer, XMP_Uns32 count) {
  if (deferred && !pending) CopyBeforeChanging();
  if (KestrinWriteFile(fd, buffer, count) != 0) XMP_Throw("Write failure", kXMPErr_ExternalFailure);
}

XMP_Int64 XMPFileStream::Seek(XMP_Int64 offset, SeekMode mode) {
  const int whence = mode == kSeekFromStart     ? SEEK_SET
                     : mode == kSeekFromCurrent ? SEEK_CUR
                                                : SEEK_END;
  long long at = 0;
  if (KestrinSeekFile(fd, offset, whence, at) != 0)
    XMP_Throw("Seek failure", kXMPErr_ExternalFailure);
  return at;
}

XMP_Int64 XMPFileStream::Length() {
  long long size = 0;
  if (KestrinFileSize(fd, size) != 0) XMP_Throw("Stat failure", kXMPErr_ExternalFailure);
  return size;
}

void XMPFileStream::Truncate(XMP_Int64 length) {
  if (deferred && !pending) CopyBeforeChanging();
  if (KestrinTruncateFile(fd, length) != 0) XMP_Throw("Truncate failure", kXMPErr_ExternalFailure);
}

XMPStream* XMPFileStream::DeriveTemp() {
  if (!temp) {
    std::unique_ptr<KestrinAtomicFile> file = BeginTemporary();
    temp = std::make_unique<XMPFileStream>(-1, path);
    // Marked deferred with pending set next, so its writes go straight into the new file with no
    // copy step, and a temporary of its own would be adopted rather than renamed over the path.
    temp->deferred = true;
    temp->Adopt(std::move(file));
  }
  return temp.get();
}

void XMPFileStream::AbsorbTemp() {
  if (!temp) XMP_Throw("No temporary stream", kXMPErr_InternalFailure);
  const std::unique_ptr<XMPFileStream> from = std::move(temp);
  // No rename yet: the rewritten file replaces any earlier pending copy and waits for Commit.
  if (deferred) {
    Adopt(std::move(from->pending));
    return;
  }
  // The file is replaced now. The rename closes the temporary's descriptor,
  // so a second one keeps the new content within this stream's reach.
  int kept = -1;
  if (KestrinDuplicateFile(from->fd, kept) != 0)
    XMP_Throw("Can't keep the temporary file open", kXMPErr_ExternalFailure);
  if (from->pending->Commit() != 0) {
    KestrinCloseFile(kept);
    ThrowCommitFailure(*from->pending);
  }
  // A descriptor kept from an earlier rewrite is closed; one the caller supplied is left open.
  if (ownedFd >= 0) KestrinCloseFile(ownedFd);
  fd = ownedFd = kept;
  Seek(0, kSeekFromStart);
}

void XMPFileStream::DeleteTemp() { temp.reset(); }

void XMPFileStream::Commit() {
  temp.reset();
  if (!pending) return;
  if (pending->Commit() != 0) ThrowCommitFailure(*pending);
  pending.reset();
  // The descriptor belonged to pending, so the stream cannot be used after this.
  fd = -1;
}

void XMP_SafeFileUpdate(const std::string& path, const std::function<void(XMPStream*)>& edit) {
  int source = -1;
  unsigned mode = 0;
  if (const int error = KestrinOpenRegularFile(path, source, mode); error != 0) {
    XMP_Throw(error == EINVAL ? "Not a regular file" : "Can't open the file",
              kXMPErr_ExternalFailure);
  }
  // Until the edit returns, the platform's writer holds every change in a
  // temporary beside the file (removed on any failure); Commit flushes it and
  // renames it over the file.
  const std::unique_ptr<XMPFileStream> stream = XMPFileStream::Deferred(source, path, mode);
  edit(stream.get());
  stream->Commit();
}
