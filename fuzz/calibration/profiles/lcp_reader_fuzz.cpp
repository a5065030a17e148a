// Lens-profile files are outside input: any bytes must read into the
// collection or be refused, and whatever was read must write back and pass
// through the append check without a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "xmp/XMP.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = SXMPMeta::Initialize();
  if (!started) return 0;
  const std::string packet(reinterpret_cast<const char*>(data), size);
  TCameraProfiles* profiles = TCameraProfiles::Instance();
  profiles->ReadFromPacket(packet.data(), packet.size());
  auto lock = profiles->Lock();
  for (const auto& list : {&profiles->RectilinearList(), &profiles->FisheyeList()}) {
    for (const auto& p : *list) {
      std::string copy = packet;
      p->WriteToPacket(copy);
      CameraProfileXMP::MatchesPacketProfiles(*p, packet, p->IsRawProfile(), p->IsFisheyeProfile());
      (void)p->IsUsable();
    }
  }
  TCameraProfile record;
  record.SetImageSize(4000, 3000);
  CameraProfileXMP::FillFromImageXmp(record, packet.data(), packet.size());
  return 0;
}
