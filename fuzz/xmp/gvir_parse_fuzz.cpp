// Image-resource blocks written by others, parsed from memory and from a
// file: lookups, edits and both rebuilds must end in an XMP_Error or a
// result, never a crash, and a rebuilt block must parse back to the same
// resources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "xmp/GVIR_Manager.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace gvir_parse_fuzz {

namespace {

std::map<XMP_Uns16, std::string> Held(const GVIR_Manager& gvir) {
  std::map<XMP_Uns16, std::string> out;
  ResourceInfo info;
  for (XMP_Uns16 id : {kGVIR_IPTC, kGVIR_CopyrightFlag, kGVIR_CopyrightURL, kGVIR_Exif, kGVIR_XMP, kGVIR_IPTCDigest})
    if (gvir.GetResource(id, &info) && info.data != nullptr)
      out[id] = std::string(static_cast<const char*>(info.data), info.dataLength);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const XMP_Uns32 length = static_cast<XMP_Uns32>(size);
  GVIR_MemoryReader reader;
  reader.ParseMemory(data, length, true);

  GVIR_FileWriter writer;
  writer.ParseMemory(data, length, true);
  if (Held(writer) != Held(reader)) std::abort();
  writer.SetResource(kGVIR_CopyrightFlag, "\x01", 1);
  std::map<XMP_Uns16, std::string> expected = Held(writer);
  const void* block = nullptr;
  const XMP_Uns32 rebuilt = writer.UpdateMemory(&block);
  GVIR_MemoryReader reread;
  reread.ParseMemory(block, rebuilt, true);
  if (Held(reread) != expected) std::abort();

  // From a file, with a prefix so that offsets are not block offsets.
  XMPMemoryStream source("pre" + std::string(reinterpret_cast<const char*>(data), size));
  source.Seek(3, XMPStream::kSeekFromStart);
  GVIR_FileWriter fromFile;
  try {
    fromFile.ParseFile(&source, XMP_Int64(size));
    fromFile.DeleteResource(kGVIR_XMP);
    expected = Held(fromFile);
    XMPMemoryStream out;
    const XMP_Uns32 total = fromFile.UpdateFile(&source, &out);
    if (out.Bytes().size() != std::size_t(total) + 4) std::abort();
    GVIR_MemoryReader fileBack;
    fileBack.ParseMemory(out.Bytes().data() + 4, total, true);
    if (Held(fileBack) != expected) std::abort();
  } catch (const XMP_Error&) {
    return 0;
  }
  return 0;
}

}  // namespace gvir_parse_fuzz
