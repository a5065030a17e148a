/*
 * Fetches the display's ICC profile from the platform layer, wraps it as an in-memory profile and
 * decides whether it can serve for display. The verdict is kept in two places: the context holds
 * the checksum of a profile that failed the conversion test, and each profile's analysis cache
 * holds its own answer. Memory errors pass through to the caller and are never recorded as a
 * verdict.
 */
#include "color/engine/transforms/ZelvDisplayProfile.h"

#include <cstring>
#include <string>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "platform/x11/X11Icc.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

}  // namespace

std::vector<uint8_t> ZelvReadDisplayProfileBytes(const char* device) {
  if (device && (!std::strcmp(device, "DISPLAY") || !std::strcmp(device, "display") || !std::strcmp(device, "Display")))
    device = nullptr;
  // The platform layer reads the display; a property that is not a profile
  // counts as none.
  return KestrinDisplayProfile(device);
}

ZelvProfile* ZelvLoadSystemMonitorProfile(ZelvGlobals* context, const char* device) {
  const std::vector<uint8_t> bytes = ZelvReadDisplayProfileBytes(device);
  // An ICC header alone takes 128 bytes, so anything shorter can't be a profile, and that includes
  // the empty result for no display.
  if (bytes.size() < 128) return nullptr;
  return ZelvMemoryProfile::MakeCopy(context, bytes.data(), uint32_t(bytes.size()));
}

bool ZelvIsDisplayUsable(ZelvProfile& p) {
  const uint32_t space = p.ColorSpace();
  if (!p.CanBeSource() || !p.CanBeDestination() || (space != F("RGB ") && space != F("GRAY"))) return false;
  try {
    // The text itself isn't used. Reading it shows whether the profile has a description that can
    // be read, and a failure here refuses the profile without recording its checksum.
    ZelvHold<ZelvString> description(p.Description());
  } catch (const ZelvException& e) {
    if (ZelvIsMemoryClass(e.code)) throw;
    return false;
  }
  ZelvGlobals* context = p.Context();
  const uint32_t checksum = p.ContentChecksum();
  // The context keeps one checksum, so a newly failed profile replaces the one before it.
  if (checksum == context->UnusableDisplayChecksum()) return false;
  bool usable = false;
  try {
    ZelvTransformOptions options;
    options.rle = true;
    ZelvHold<ZelvProfile> lab(ZelvLabProfile(context));
    ZelvHold<ZelvTransform> in(ZelvMakeProfileTransform(lab.Get(), &p, 1, options, 0));
    ZelvHold<ZelvTransform> out(ZelvMakeProfileTransform(&p, lab.Get(), 1, options, 0));
    const uint16_t white[4] = {0, 0x8000, 0x4000, 0x4000};
    uint16_t back[4] = {};
    if (space == F("RGB ")) {
      uint16_t rgb[4] = {};
      in->ApplyRun(white, rgb, 1, F("PLAB"), F("PRGB"), 0);
      // The way back starts from full device values and not from the result above, so an error in
      // one direction can't hide an error in the other.
      const uint16_t full[4] = {0, 0x8000, 0x8000, 0x8000};
      out->ApplyRun(full, back, 1, F("PRGB"), F("PLAB"), 0);
      usable = rgb[1] >= 31868 && rgb[2] >= 31868 && rgb[3] >= 31868;
    } else {
      uint16_t gray = 0;
      in->ApplyRun(white, &gray, 1, F("PLAB"), F("G15K"), 0);
      const uint16_t full = 0x8000;
      out->ApplyRun(&full, back, 1, F("G15K"), F("PLAB"), 0);
      usable = gray >= 31868;
    }
    // White must come back with a lightness of at least 31868 of 32768, about 97 percent, and with
    // a and b within 384 of the neutral 0x4000.
    usable =
        usable && back[1] >= 31868 && back[2] >= 0x3E80 && back[2] <= 0x4180 && back[3] >= 0x3E80 && back[3] <= 0x4180;
  } catch (const ZelvException& e) {
    if (ZelvIsMemoryClass(e.code)) throw;
    usable = false;
  }
  if (!usable) context->UnusableDisplayChecksum() = checksum;
  return usable;
}

bool ZelvIsDisplayUsableCached(ZelvProfile& p) {
  int8_t& cached = p.Analysis().displayUsable;
  // A negative value means not tested yet. If the test throws, it stays negative and the next call
  // tries again.
  if (cached < 0) cached = ZelvIsDisplayUsable(p) ? 1 : 0;
  return cached != 0;
}
