// Lens-profile files are outside input: any bytes must read into the
// collection or be refused, and whatever was read must write back and pass
// through the append check without a crash. Reading is faithful: the
// profiles read, written to a new file and read again, are the same records,
// so that writing them once more gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "xmp/XMP.hpp"

namespace lcp_reader_fuzz {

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
  std::string first;
  std::size_t written = 0;
  for (const auto& list : {&profiles->RectilinearList(), &profiles->FisheyeList()}) {
    for (const auto& p : *list) written += p->WriteToPacket(first) ? 1 : 0;
  }
  if (written > 0) {
    TCameraProfiles again;
    again.ReadFromPacket(first.data(), first.size());
    std::string second;
    std::size_t rewritten = 0;
    for (const auto& list : {&again.RectilinearList(), &again.FisheyeList()}) {
      for (const auto& p : *list) rewritten += p->WriteToPacket(second) ? 1 : 0;
    }
    if (rewritten != written || second != first) std::abort();
  }

  TCameraProfile record;
  record.SetImageSize(4000, 3000);
  CameraProfileXMP::FillFromImageXmp(record, packet.data(), packet.size());
  return 0;
}

}  // namespace lcp_reader_fuzz
