// The byte stream the file handlers read and write through.
#pragma once

#include "xmp/XMP_Const.h"

class XMPStream {
 public:
  enum SeekMode : XMP_Int32 { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

  virtual ~XMPStream() = default;

  // Returns the bytes read; fewer than count only at the end of the stream,
  // and with readAll set a short read is an error of the stream.
  virtual XMP_Uns32 Read(void* buffer, XMP_Uns32 count, bool readAll = false) = 0;
  virtual void Write(const void* buffer, XMP_Uns32 count) = 0;
  virtual XMP_Int64 Seek(XMP_Int64 offset, SeekMode mode) = 0;
  virtual XMP_Int64 Length() = 0;
  virtual void Truncate(XMP_Int64 length) = 0;
  virtual XMPStream* DeriveTemp() = 0;
  virtual void AbsorbTemp() = 0;
  virtual void DeleteTemp() = 0;
};

namespace XIO {

// Copies length bytes from source to dest at their current positions, in
// chunks of 64 KiB, polling abortProc before every chunk.
void Copy(XMPStream* source, XMPStream* dest, XMP_Int64 length, XMP_AbortProc abortProc = nullptr,
          void* abortArg = nullptr);

}  // namespace XIO
