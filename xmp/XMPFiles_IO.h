// The read window the handlers scan files through, and streams over bytes in
// memory and over files, each with its temporary for rewrites.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "xmp/XMPStream.h"
#include "xmp/XMP_Const.h"

struct ReadBuffer {
  static constexpr XMP_Uns32 kBufferSize = 128 * 1024;

  std::unique_ptr<XMP_Uns8[]> storage{new XMP_Uns8[kBufferSize]};
  XMP_Int64 windowPosition = 0;  // file position of storage[0]
  const XMP_Uns8* current = nullptr;
  const XMP_Uns8* limit = nullptr;
  XMP_Uns32 validLength = 0;

  ReadBuffer() : current(storage.get()), limit(storage.get()) {}
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  // Moves the window on past the consumed bytes and reads as much as fits.
  void Fill(XMPStream* stream);
  // Whether n bytes lie at current, filling once when they do not.
  bool Ensure(XMPStream* stream, XMP_Uns32 n);
  void FillAt(XMPStream* stream, XMP_Int64 offset);
  void MoveTo(XMPStream* stream, XMP_Int64 offset);

  XMP_Uns32 Available() const { return XMP_Uns32(limit - current); }
  XMP_Int64 Position() const { return windowPosition + (current - storage.get()); }

 private:
  void ReadFrom(XMPStream* stream);
};

class XMPMemoryStream : public XMPStream {
 public:
  XMPMemoryStream() = default;
  explicit XMPMemoryStream(std::string bytes) : bytes(std::move(bytes)) {}

  XMP_Uns32 Read(void* buffer, XMP_Uns32 count, bool readAll = false) override;
  void Write(const void* buffer, XMP_Uns32 count) override;
  XMP_Int64 Seek(XMP_Int64 offset, SeekMode mode) override;
  XMP_Int64 Length() override { return XMP_Int64(bytes.size()); }
  void Truncate(XMP_Int64 length) override;
  XMPStream* DeriveTemp() override;
  void AbsorbTemp() override;
  void DeleteTemp() override { temp.reset(); }

  const std::string& Bytes() const { return bytes; }

 private:
  std::string bytes;
  std::size_t position = 0;
  std::unique_ptr<XMPMemoryStream> temp;
};

class KestrinAtomicFile;

// A stream over a file. Made over an open descriptor (not owned) it reads
// and writes that file in place; given the file's path too, a rewrite goes
// through a temporary beside the file (DeriveTemp) that AbsorbTemp renames
// over it, so that the file is whole, old or new, at every moment.
class XMPFileStream : public XMPStream {
 public:
  explicit XMPFileStream(int fd, std::string path = {});
  ~XMPFileStream() override;
  XMPFileStream(const XMPFileStream&) = delete;
  XMPFileStream& operator=(const XMPFileStream&) = delete;

  XMP_Uns32 Read(void* buffer, XMP_Uns32 count, bool readAll = false) override;
  void Write(const void* buffer, XMP_Uns32 count) override;
  XMP_Int64 Seek(XMP_Int64 offset, SeekMode mode) override;
  XMP_Int64 Length() override;
  void Truncate(XMP_Int64 length) override;
  XMPStream* DeriveTemp() override;
  void AbsorbTemp() override;
  void DeleteTemp() override;

 private:
  friend void XMP_SafeFileUpdate(const std::string&, const std::function<void(XMPStream*)>&);
  // A stream whose content takes the path's place only at Commit: it reads
  // the file at fd (owned) until its first change, which goes to a copy.
  static std::unique_ptr<XMPFileStream> Deferred(int ownedFd, std::string path, unsigned mode);
  std::unique_ptr<KestrinAtomicFile> BeginTemporary() const;
  void CopyBeforeChanging();
  // Makes `file`'s descriptor this stream's, at position 0.
  void Adopt(std::unique_ptr<KestrinAtomicFile> file);
  void Commit();

  int fd;
  std::string path;
  int ownedFd = -1;
  int fileMode = -1;  // the mode temporaries get, when not the file's at the path
  // Changes wait for Commit: made on `pending`, never on the file itself.
  bool deferred = false;
  std::unique_ptr<KestrinAtomicFile> pending;  // fd is its descriptor when set
  std::unique_ptr<XMPFileStream> temp;
};

// Changes a file so that a failure never leaves it half written: edit's
// changes, and any rewrite it makes through DeriveTemp, go to a file in the
// same folder, which is flushed and renamed over the file only when edit
// returns. An edit that changes nothing leaves the file alone. Any exception
// leaves the file as it was, with no temporary behind, and is passed on.
void XMP_SafeFileUpdate(const std::string& path, const std::function<void(XMPStream*)>& edit);
