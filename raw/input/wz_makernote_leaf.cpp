// A Leaf back's private data as far as the Leaf reader needs it. No format
// description comes with the backs: the packets read here ("PKTS", version,
// name, big-endian size, value) and their names are the project's reading
// of what the backs store, numbers as text separated by blanks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kLeafNameSize = 40;
constexpr uint32 kLeafHeadSize = 4 + 4 + kLeafNameSize + 4;
// Text values longer than this hold no numbers the reader wants.
constexpr uint32 kLeafMaxText = 4096;

// The numbers of a text value, up to `most`; parsing stops at the first
// thing that is not a finite number.
std::vector<real64> LeafNumbers(const std::string& text, size_t most) {
  std::vector<real64> out;
  const char* at = text.data();
  const char* end = at + text.size();
  while (out.size() < most) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == ',')) ++at;
    if (at >= end) break;
    real64 v = 0;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || next == at || !std::isfinite(v)) break;
    out.push_back(v);
    at = next;
  }
  return out;
}

bool LeafIs(const char* name, const char* wanted) { return std::strncmp(name, wanted, kLeafNameSize) == 0; }

}  // namespace

bool wz_shared::ParseLeafData(dng_stream& stream, uint32 tagCount, uint64 tagOffset) {
  wz_leaf_data leaf;
  uint64 previewOffset = 0;
  uint32 previewLength = 0;
  dng_int_rect crop;
  try {
    const uint64 end = tagOffset + tagCount;
    uint64 at = tagOffset;
    while (at + kLeafHeadSize <= end) {
      stream.SetPositionUnchecked(at);
      char mark[4];
      stream.ReadBytes(mark, 4);
      if (std::memcmp(mark, "PKTS", 4) != 0) break;
      stream.Skip(4);
      char name[kLeafNameSize + 1] = {};
      stream.ReadBytes(name, kLeafNameSize);
      const uint32 size = uint32(stream.ReadUInt8()) << 24 | uint32(stream.ReadUInt8()) << 16 |
                          uint32(stream.ReadUInt8()) << 8 | stream.ReadUInt8();
      const uint64 value = at + kLeafHeadSize;
      if (size > end - value) break;
      leaf.fPresent = true;
      at = value + size;
      if (LeafIs(name, "JPEG_preview_data")) {
        previewOffset = value;
        previewLength = size;
        continue;
      }
      if (size > kLeafMaxText) continue;
      std::string text(size, '\0');
      stream.ReadBytes(text.data(), size);
      const auto numbers = [&text](size_t most) { return LeafNumbers(text, most); };
      // A number the field cannot hold (a negative one for an unsigned
      // field, say) leaves it unset.
      const auto one = [&numbers](auto& field) {
        using Field = std::decay_t<decltype(field)>;
        const std::vector<real64> v = numbers(1);
        const real64 low = std::max(-1e9, real64(std::numeric_limits<Field>::lowest()));
        const real64 high = std::min(1e9, real64(std::numeric_limits<Field>::max()));
        if (v.size() == 1 && v[0] >= low && v[0] <= high) field = static_cast<Field>(v[0]);
      };
      if (LeafIs(name, "CaptProf_back_type")) {
        one(leaf.fModel);
      } else if (LeafIs(name, "CaptProf_iso_index")) {
        one(leaf.fISOIndex);
      } else if (LeafIs(name, "CaptProf_rotation_angle")) {
        one(leaf.fCFARotation);
      } else if (LeafIs(name, "ImgProf_rotation_angle")) {
        one(leaf.fImageRotation);
      } else if (LeafIs(name, "CaptProf_number_of_planes")) {
        one(leaf.fPlanes);
      } else if (LeafIs(name, "CaptProf_sensor_size")) {
        const std::vector<real64> v = numbers(2);
        if (v.size() == 2 && v[0] >= 0 && v[1] >= 0 && v[0] <= 1e6 && v[1] <= 1e6)
          leaf.fSensorWidth = uint32(v[0]), leaf.fSensorHeight = uint32(v[1]);
      } else if (LeafIs(name, "CaptProf_mosaic_pattern")) {
        const std::vector<real64> v = numbers(4);
        if (v.size() == 4 && std::all_of(v.begin(), v.end(), [](real64 x) { return x >= 0 && x <= 3; }))
          for (int i = 0; i < 4; ++i) leaf.fCFA[i] = uint32(v[i]);
      } else if (LeafIs(name, "CaptProf_crop")) {
        const std::vector<real64> v = numbers(4);
        if (v.size() == 4 && std::all_of(v.begin(), v.end(), [](real64 x) { return x >= 0 && x <= 1e6; }))
          crop = dng_int_rect(int32(v[0]), int32(v[1]), int32(v[2]), int32(v[3]));
      } else if (LeafIs(name, "NeutObj_neutrals_1") || LeafIs(name, "NeutObj_neutrals_2")) {
        const std::vector<real64> v = numbers(3);
        if (v.size() == 3) leaf.fNeutral[name[17] - '1'] = dng_vector_3(v[0], v[1], v[2]);
      } else if (std::strncmp(name, "CaptProf_matrix_", 16) == 0 && name[16] >= '1' && name[16] <= '4' && !name[17]) {
        const std::vector<real64> v = numbers(9);
        if (v.size() == 9)
          leaf.fMatrix[name[16] - '1'] = dng_matrix_3by3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      }
    }
  } catch (const dng_exception& e) {
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
  }
  if (!leaf.fPresent) return false;
  fLeafData = leaf;
  fMakerCropRect = crop;
  if (previewLength) fPreviewOffset = previewOffset, fPreviewLength = previewLength;
  return true;
}
