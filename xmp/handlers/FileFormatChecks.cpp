/*
 * Recognises two formats by the signature and minimum length at the start of a stream, whatever
 * the file's name. Both checks go through Head, whose pointer refers into the caller's buffer.
 */
#include "xmp/handlers/FileFormatChecks.h"

#include <cstring>

#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace {

// The first n bytes of the stream in a fresh window, or null when fewer.
const XMP_Uns8* Head(ReadBuffer& buffer, XMPStream* stream, XMP_Uns32 n) {
  stream->Seek(0, XMPStream::kSeekFromStart);
  buffer.Fill(stream);
  return buffer.Ensure(stream, n) ? buffer.current : nullptr;
}

}  // namespace

bool CheckGVDFormat(XMP_FileFormat, XMP_StringPtr, XMPStream* stream, XMPFiles*) {
  ReadBuffer buffer;
  const XMP_Uns8* head = Head(buffer, stream, 34);
  // memcmp runs only on a full head; a short file fails first.
  if (head == nullptr || std::memcmp(head, "8BGV", 4) != 0) return false;
  const XMP_Uns16 version = XMP_Uns16((head[4] << 8) | head[5]);
  return version == 1 || version == 2;
}

bool CheckTIFFFormat(XMP_FileFormat, XMP_StringPtr, XMPStream* stream, XMPFiles*) {
  ReadBuffer buffer;
  const XMP_Uns8* head = Head(buffer, stream, 26);
  if (head == nullptr) return false;
  // Accepts either byte order; the signatures contain a zero byte, so memcmp is used.
  return std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0;
}
