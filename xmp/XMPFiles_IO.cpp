#include "xmp/XMPFiles_IO.h"

#include <algorithm>
#include <cstring>

#include "xmp/XMP_Error.h"

void ReadBuffer::ReadFrom(XMPStream* stream) {
  const XMP_Uns32 got = stream->Read(storage.get(), kBufferSize, false);
  current = storage.get();
  limit = storage.get() + got;
  validLength = got;
}

void ReadBuffer::Fill(XMPStream* stream) {
  windowPosition += current - storage.get();
  if (current < limit) windowPosition = stream->Seek(-XMP_Int64(limit - current), XMPStream::kSeekFromCurrent);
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
  if (position > bytes.size()) bytes.resize(position, '\0');
  const std::size_t overlap = std::min<std::size_t>(count, bytes.size() - position);
  bytes.replace(position, overlap, static_cast<const char*>(buffer), count);
  position += count;
}

XMP_Int64 XMPMemoryStream::Seek(XMP_Int64 offset, SeekMode mode) {
  const XMP_Int64 base = mode == kSeekFromStart ? 0 : mode == kSeekFromCurrent ? XMP_Int64(position) : Length();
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
