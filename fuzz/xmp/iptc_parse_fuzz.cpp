// IPTC blocks written by others: parsing, the import under every digest state
// and the export back must end in an XMP_Error or a result, never a crash.
// A rebuilt block must parse back to the same record-2 values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmp/IPTC_Manager.h"
#include "xmp/XMP.hpp"
#include "xmp/XMP_Error.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace iptc_parse_fuzz {

namespace {

std::string Record2(const IPTC_Manager& iptc) {
  std::string all, text;
  for (int id = 1; id < 256; ++id) {  // 2:0 is rewritten
    for (std::size_t i = 0; iptc.GetDataSetUTF8(XMP_Uns8(id), &text, i) != 0; ++i) {
      all += std::to_string(id) + "=" + text + "\n";
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = SXMPMeta::Initialize();
  if (!started) return 0;

  IPTC_Writer iptc;
  try {
    iptc.ParseMemory(data, static_cast<XMP_Uns32>(size), true);
  } catch (const XMP_Error&) {
    return 0;
  }
  for (int state : {kDigestMissing, kDigestDiffers}) {
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "format", "image/jpeg");
    try {
      ImportLegacyMetadata(&xmp, nullptr, &iptc, nullptr, state, kLegacy_HasIPTC);
      ExportLegacyMetadata(nullptr, &iptc, kXMP_JPEGFile, &xmp, nullptr);
    } catch (const XMP_Error&) {
      return 0;
    }
  }
  // Whatever the manager holds after an edit is what its rebuilt block holds.
  iptc.SetDataSet(105, "headline", 8);
  const std::string before = Record2(iptc);
  iptc.UpdateMemory();
  IPTC_Reader reread;
  try {
    reread.ParseMemory(iptc.BlockData(), iptc.BlockLength(), true);
  } catch (const XMP_Error&) {
    std::abort();
  }
  if (Record2(reread) != before) std::abort();
  return 0;
}

}  // namespace iptc_parse_fuzz
