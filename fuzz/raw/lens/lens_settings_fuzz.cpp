// Lens-profile settings and a stored lens default read from a packet:
// whatever the bytes, settings that read have a known setup and amounts in
// 0..200, write without an error and read back to the same choice; nothing
// but a dng_exception of memory leaves the reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_profile_default.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"

namespace lens_settings_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckAmounts(const wz_lens_profile_params& params) {
  for (int32 amount : params.fAmount) Check(amount >= 0 && amount <= 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  dng_host host;
  wz_xmp packet(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, packet, data, size)) return 0;
  try {
    wz_lens_profile_settings settings;
    if (settings.Read(wzs::wz_params_reader(packet))) {
      Check(settings.fSetup >= 0 && settings.fSetup <= 2);
      CheckAmounts(settings.fResolved);
      CheckAmounts(settings.fCustom);
      wz_xmp written(host.Allocator());
      wzs::wz_params_writer writer(written);
      settings.Write(writer);
      wz_lens_profile_settings back;
      Check(back.Read(wzs::wz_params_reader(written)));
      Check(back.fSetup == settings.fSetup && back.Active() == settings.Active());
    }
    wz_lens_profile_default stored;
    if (stored.Read(wzs::wz_params_reader(packet))) {
      Check(stored.fKey.IsValid() && stored.fParams.fId.fName.NotEmpty());
      CheckAmounts(stored.fParams);
    }
  } catch (const dng_exception& e) {
    Check(e.ErrorCode() == dng_error_memory_full);
  }
  return 0;
}

}  // namespace lens_settings_fuzz
