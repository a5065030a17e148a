// EXIF blocks and TIFF files written by others, reconciled with XMP: any
// stream that parses must import into XMP and export back into a stream that
// parses again, without crashing on odd types, counts or texts.
#include <cstddef>
#include <cstdint>

#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMP.hpp"
#include "xmp/XMP_Error.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace exif_reconcile_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = SXMPMeta::Initialize();
  if (!started || size > (1u << 20)) return 0;
  TIFF_FileWriter tiff;
  try {
    tiff.ParseMemory(data, XMP_Uns32(size));
  } catch (const XMP_Error&) {
    return 0;
  }
  SXMPMeta xmp;
  ImportLegacyMetadata(&xmp, &tiff, nullptr, nullptr, kDigestMissing, kLegacy_HasTIFF);
  std::string packet;
  xmp.SerializeToBuffer(&packet, kXMP_SerializeCompact, 0);
  SXMPMeta reread(packet.data(), XMP_StringLen(packet.size()));

  ExportLegacyMetadata(&tiff, nullptr, kXMP_TIFFFile, &reread, nullptr);
  // An unchanged stream comes back as read, damage included.
  if (!tiff.IsChanged()) return 0;
  const void* out = nullptr;
  XMP_Uns32 length = 0;
  try {
    length = tiff.UpdateMemory(&out, true);
  } catch (const XMP_Error&) {
    return 0;  // e.g. a layout the condensed rewrite refuses
  }
  TIFF_MemoryReader check;
  check.ParseMemory(out, length);
  return 0;
}

}  // namespace exif_reconcile_fuzz
