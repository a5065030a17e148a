// TIFF streams written by others (TIFF files, EXIF blocks of JPEG files):
// both managers must parse or fail with an XMP_Error, read every tag they
// report within the stream, and write an edit back into a stream and a file
// that parse again with the edit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace tiff_parse_fuzz {

namespace {

volatile XMP_Uns8 sink;

void ReadEverything(const TIFF_Manager& m) {
  for (XMP_Uns8 ifd = 0; ifd <= kTIFF_LastRealIFD; ++ifd) {
    TagInfoMap tags;
    if (!m.GetIFD(ifd, &tags)) continue;
    for (const auto& [id, info] : tags) {
      const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
      if (p == nullptr) continue;
      XMP_Uns8 sum = 0;
      for (XMP_Uns32 i = 0; i < info.dataLen; ++i) sum = XMP_Uns8(sum + p[i]);
      sink = sum;
      std::string text;
      m.GetTagEncodedString(ifd, id, &text);
    }
  }
}

void CheckEdit(const void* data, XMP_Uns32 length) {
  TIFF_FileWriter again;
  again.ParseMemory(data, length);
  XMP_StringPtr text = nullptr;
  if (!again.GetTagASCII(kTIFF_PrimaryIFD, 305, &text, nullptr) || std::strcmp(text, "fuzz edit") != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const auto length = static_cast<XMP_Uns32>(size);
  try {
    TIFF_MemoryReader reader;
    reader.ParseMemory(data, length, true);
    ReadEverything(reader);
  } catch (const XMP_Error&) {
  }

  for (bool condense : {false, true}) {
    TIFF_FileWriter writer;
    const void* out = nullptr;
    XMP_Uns32 outLength = 0;
    try {
      writer.ParseMemory(data, length, true);
      ReadEverything(writer);
      writer.SetTagASCII(kTIFF_PrimaryIFD, 305, "fuzz edit");
      outLength = writer.UpdateMemory(&out, condense);
    } catch (const XMP_Error&) {
      continue;
    }
    try {
      CheckEdit(out, outLength);
    } catch (const XMP_Error&) {
      std::abort();
    }
  }

  XMPMemoryStream file(std::string(reinterpret_cast<const char*>(data), size));
  TIFF_FileWriter writer;
  try {
    writer.ParseFile(&file);
    ReadEverything(writer);
    writer.SetTagASCII(kTIFF_PrimaryIFD, 305, "fuzz edit");
    writer.UpdateFile(&file);
  } catch (const XMP_Error&) {
    return 0;
  }
  try {
    CheckEdit(file.Bytes().data(), XMP_Uns32(file.Bytes().size()));
  } catch (const XMP_Error&) {
    std::abort();
  }
  return 0;
}

}  // namespace tiff_parse_fuzz
