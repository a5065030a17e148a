// The preview chooser and the aspect crop with any host sizes, crop factor,
// candidates and areas: the choice is always a candidate within the range,
// and a crop lies within its area.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "raw/input/wz_preview.h"

namespace preview_chooser_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Reader {
  const uint8_t* data;
  size_t size;
  template <typename T>
  bool Take(T& value) {
    if (size < sizeof(T)) return false;
    std::memcpy(&value, data, sizeof(T));
    data += sizeof(T);
    size -= sizeof(T);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  uint32_t sizes[4] = {};
  double cropFactor = 0, aspect = 0;
  int32_t area[4] = {};
  if (!in.Take(sizes) || !in.Take(cropFactor) || !in.Take(aspect) || !in.Take(area)) return 0;

  dng_int_rect rect(area[0], area[1], area[2], area[3]);
  // Areas are image rectangles: sides that fit in 32 bits.
  if (!rect.IsEmpty() && int64_t(area[2]) - area[0] <= INT32_MAX && int64_t(area[3]) - area[1] <= INT32_MAX) {
    const dng_int_rect crop = wz_preview_crop_to_aspect(rect, aspect);
    Check(crop.NotEmpty() && crop.t >= rect.t && crop.l >= rect.l && crop.b <= rect.b && crop.r <= rect.r);
  }

  dng_host host;
  host.SetMinimumSize(sizes[0]);
  host.SetPreferredSize(sizes[1]);
  host.SetMaximumSize(sizes[2]);
  wz_preview_chooser chooser(host, sizes[3], cropFactor);
  Check(chooser.MinSize() >= 1 && chooser.MinSize() <= chooser.PreferredSize() &&
        chooser.PreferredSize() <= chooser.MaxSize());
  std::vector<uint32_t> accepted;
  uint32_t candidate = 0;
  for (uint32_t index = 0; in.Take(candidate); ++index) {
    chooser.AddCandidate(index, candidate);
    if (candidate >= chooser.MinSize() && candidate <= chooser.MaxSize() && candidate <= kWZMaxPreviewSize &&
        accepted.size() < kWZMaxPreviewCandidates) {
      accepted.push_back(index);
    }
  }
  const uint32_t best = chooser.BestIndex();
  if (accepted.empty()) {
    Check(best == kWZNoPreview);
  } else {
    Check(std::find(accepted.begin(), accepted.end(), best) != accepted.end());
  }
  return 0;
}

}  // namespace preview_chooser_fuzz
