// Spot lists from outside bytes: a settings packet with a structured list
// under "RetouchAreas", or lines of the one-line text form. Reading ends in
// spots or a refusal, never a crash; every spot read is normalised, writes
// again and reads back equal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_fingerprint_structured_writer.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace retouch_spots_fuzz {

namespace {

// What every later conversion to pixels relies on.
void CheckSpot(const wz_retouch_area& a) {
  const dng_point_real64 c = a.Center();
  if (!std::isfinite(c.v) || !std::isfinite(c.h) || !std::isfinite(a.Radius())) std::abort();
  // The opacity range is a negated pair of comparisons so that NaN fails too.
  if (!std::isfinite(a.Source().v) || !std::isfinite(a.Source().h) || !(a.Opacity() >= 0.0 && a.Opacity() <= 1.0))
    std::abort();
  // Only circles have their centre and radius limited: one at v 1.0 with radius 0.15 passes, with
  // 0.16 it aborts. These comparisons are false for NaN, so they rely on the finite checks above.
  if (a.IsCircle() && (c.v < 0.0 || c.v > 1.0 || c.h < 0.0 || c.h > 1.0 || a.Radius() > 0.15)) std::abort();
}

// Each line is tried alone, and a refused one does not stop the rest. FromText gets a C string, so
// it sees a line only up to its first zero byte.
void ReadTexts(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  wz_retouch_list list;
  while (std::getline(lines, line)) {
    wz_retouch_area spot(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
    if (!spot.FromText(line.c_str())) continue;
    CheckSpot(spot);
    wz_retouch_area back(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
    if (!back.FromText(spot.ToText().c_str()) || !back.SameSpot(spot)) std::abort();
    list.Append(spot);
  }
  list.Fingerprint();
}

void ReadPacket(const uint8_t* data, size_t size) {
  dng_host host;
  wz_xmp xmp(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, xmp, data, size)) return;
  wz_retouch_list list;
  try {
    wz_xmp_structured_reader reader(xmp, kXMP_NS_WZS, "RetouchAreas");
    list.ReadAreas(reader);
  } catch (const dng_exception& e) {
    // Bad format ends the reading but not the test: spots the list already holds are still
    // checked, written and reread. Any other error leaves the entry point.
    if (e.ErrorCode() != dng_error_bad_format) throw;
  }
  for (uint32 i = 0; i < list.Count(); ++i) CheckSpot(list.Area(i));
  list.Fingerprint();
  wz_xmp again(host.Allocator());
  {
    // The block ends the writer's life before a reader opens the same packet.
    wz_xmp_structured_writer writer(again, kXMP_NS_WZS, "RetouchAreas");
    list.WriteAreas(writer);
  }
  wz_retouch_list back;
  wz_xmp_structured_reader reader(again, kXMP_NS_WZS, "RetouchAreas");
  // An empty list must read back too; only the number of spots is compared here.
  if (!back.ReadAreas(reader) || back.Count() != list.Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  if (size > 1 << 20) return 0;
  // The first byte picks the form. Empty input must not be indexed, and goes to ReadTexts, which
  // finds no line in it.
  if (size > 0 && data[0] == '<')
    ReadPacket(data, size);
  else
    ReadTexts(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace retouch_spots_fuzz
