// A settings packet with a mask under "Mask": parsing and reading any bytes
// ends in a mask or a refusal, never a crash; a mask read is written again,
// fingerprinted and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_fingerprint_structured_writer.h"
#include "raw/local/wz_mask.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace mask_settings_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  if (size > 1 << 20) return 0;
  dng_host host;
  wz_xmp xmp(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, xmp, data, size)) return 0;
  wz_mask_ref mask;
  {
    wz_xmp_structured_reader reader(xmp, kXMP_NS_WZS, "Mask");
    if (!ReadMask(mask, reader, kWZMaskAnyKind) || !mask) return 0;
  }
  mask->Fingerprint();
  dng_md5_printer printer;
  wz_fingerprint_structured_writer digest(printer, "Mask", nullptr);
  WriteMask(*mask, digest);
  wz_xmp again(host.Allocator());
  {
    wz_xmp_structured_writer writer(again, kXMP_NS_WZS, "Mask");
    WriteMask(*mask, writer);
  }
  wz_mask_ref back;
  wz_xmp_structured_reader reader(again, kXMP_NS_WZS, "Mask");
  // What was written must read again as a mask of the same kind.
  if (!ReadMask(back, reader, mask->Kind()) || !back || back->Kind() != mask->Kind()) std::abort();
  return 0;
}

}  // namespace mask_settings_fuzz
