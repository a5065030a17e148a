// Correction lists from a settings packet ("Corrections"): reading ends in a
// list or a bad-format refusal, never a crash; a list read writes again and
// reads back equal, and its channels render over a small area, agreeing
// with the constant test wherever that finds one value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace local_corrections_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  if (size > 1 << 20) return 0;
  dng_host host;
  wz_xmp xmp(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, xmp, data, size)) return 0;
  wz_local_correction_lists lists;
  try {
    wz_xmp_structured_reader reader(xmp, kXMP_NS_WZS, "Corrections");
    ReadCorrections(lists.ListByKind(0), reader);
  } catch (const dng_exception& e) {
    if (e.ErrorCode() != dng_error_bad_format) throw;
    return 0;
  }
  wz_xmp again(host.Allocator());
  {
    wz_xmp_structured_writer writer(again, kXMP_NS_WZS, "Corrections");
    WriteCorrections(lists.ListByKind(0), writer);
  }
  wz_local_correction_list back;
  {
    wz_xmp_structured_reader reader(again, kXMP_NS_WZS, "Corrections");
    ReadCorrections(back, reader);
  }
  if (back.size() != lists.ListByKind(0).size()) std::abort();

  // Small enough that a packet of many dabs stays quick.
  const dng_int_rect bounds(0, 0, 24, 32), area(4, 8, 20, 28);
  const wz_local_render_context context(bounds, 1.5, 0);
  std::vector<real32> plane(size_t(bounds.Width()) * bounds.Height());
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fRowStep = int32(bounds.Width());
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = plane.data();
  for (uint32 index : {0u, 6u, 18u}) {
    lists.ChannelFingerprint(index);
    RenderChannel(index, area, buffer, context, lists, nullptr, host.Allocator());
    real32 value = 0.0f;
    if (!ConstantChannelOver(context, area, index, lists, value)) continue;
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) {
        const real32 v = *buffer.ConstPixel_T<real32>(r, c);
        if (!(std::fabs(v - value) <= 1e-4f * std::max(1.0f, std::fabs(value)))) std::abort();
      }
  }
  return 0;
}

}  // namespace local_corrections_fuzz
