#include "raw/input/wz_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_host.h"

namespace {

uint32 ScaledSize(uint32 size, double cropFactor) {
  if (size == 0 || cropFactor == 1.0) return size;
  const double scaled = std::round(double(size) / cropFactor);
  return scaled >= double(kWZNoPreview) ? kWZNoPreview : uint32(scaled);
}

}  // namespace

wz_preview_chooser::wz_preview_chooser(const dng_host& host, uint32 longSide, double cropFactor) {
  if (!(cropFactor > 0.0) || !std::isfinite(cropFactor)) cropFactor = 1.0;
  uint32 minSize = ScaledSize(host.MinimumSize(), cropFactor);
  uint32 preferred = ScaledSize(host.PreferredSize(), cropFactor);
  uint32 maxSize = ScaledSize(host.MaximumSize(), cropFactor);
  if (preferred == 0) preferred = longSide;
  if (minSize == 0) minSize = preferred;
  if (maxSize == 0) maxSize = kWZNoPreview;
  fMinSize = std::max<uint32>(1, std::min(minSize, longSide));
  fMaxSize = std::max(maxSize, fMinSize);
  fPreferredSize = std::clamp(preferred, fMinSize, fMaxSize);
}

void wz_preview_chooser::AddCandidate(uint32 index, uint32 size) {
  if (size < fMinSize || size > fMaxSize || size > kWZMaxPreviewSize || fCount == kWZMaxPreviewCandidates) return;
  fIndex[fCount] = index;
  fSize[fCount] = size;
  ++fCount;
}

uint32 wz_preview_chooser::BestIndex() const {
  uint32 best = kWZNoPreview;
  int64 bestDistance = 0;
  for (uint32 i = 0; i < fCount; ++i) {
    const int64 distance = std::abs(int64(fSize[i]) - int64(fPreferredSize));
    if (best == kWZNoPreview || distance < bestDistance) {
      best = fIndex[i];
      bestDistance = distance;
    }
  }
  return best;
}

dng_int_rect wz_preview_crop_to_aspect(const dng_int_rect& area, double aspect) {
  if (!(aspect > 0.0) || !std::isfinite(aspect) || area.IsEmpty()) return area;
  const double width = area.Width(), height = area.Height();
  if ((width / height < 1.0) != (aspect < 1.0)) aspect = 1.0 / aspect;
  // Below one pixel of the area the truncation cannot overflow.
  const double targetWidth = std::max(1.0, std::trunc(std::min(aspect * height, width + 1.0) + 0.01));
  const double targetHeight = std::max(1.0, std::trunc(std::min(width / aspect, height + 1.0) + 0.01));
  dng_int_rect result = area;
  if (targetHeight < height) {
    result.t += int32((height - targetHeight) / 2);
    result.b = result.t + int32(targetHeight);
  }
  if (targetWidth < width) {
    result.l += int32((width - targetWidth) / 2);
    result.r = result.l + int32(targetWidth);
  }
  return result;
}

std::optional<wz_byte_span> wz_find_thumbnail_iptc(const uint8* data, uint32 size) {
  static const char kIdentifier[] = "Gravenmor 3.0";
  constexpr uint32 kIdentifierBytes = sizeof(kIdentifier);  // with its NUL
  // Length, identifier, "8BIM" and the resource number.
  constexpr uint32 kHeaderBytes = 2 + kIdentifierBytes + 4 + 2;
  std::optional<wz_byte_span> found;
  uint32 pos = 0;
  while (size > 4 && pos < size - 4) {
    if (data[pos++] != 0xFF) continue;
    if (data[pos++] != 0xED) continue;
    const uint32 lengthAt = pos;
    const uint32 length = uint32(data[pos] << 8 | data[pos + 1]);
    if (length < kHeaderBytes || length > size - lengthAt) {
      pos += 2;
      continue;
    }
    const uint8* segment = data + lengthAt;
    pos = lengthAt + length;
    bool same = true;
    for (uint32 i = 0; i < kIdentifierBytes && same; ++i) {
      const uint8 c = segment[2 + i];
      same = (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) ==
             (kIdentifier[i] >= 'a' && kIdentifier[i] <= 'z' ? kIdentifier[i] - 'a' + 'A' : kIdentifier[i]);
    }
    const uint8* resource = segment + 2 + kIdentifierBytes;
    if (!same || std::memcmp(resource, "8BIM", 4) != 0 || resource[4] != 0x04 || resource[5] != 0x04) continue;
    // The resource name and data size come first; the record starts at its
    // first tag marker, at most two bytes before the segment's end.
    for (uint32 at = kHeaderBytes; at + 3 <= length; ++at) {
      if (segment[at] == 0x1C) {
        found = wz_byte_span{lengthAt + at, length - at};
        break;
      }
    }
  }
  return found;
}

uint32 wz_read_thumbnail_file(wz_host& host, dng_negative& negative, std::unique_ptr<dng_memory_block>& blockOut) {
  const bool wantsMeta = host.NeedsMeta() && negative.Metadata().IPTCLength() == 0;
  bool wantsPreview = false;
  if (host.ForPreview()) {
    wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
    chooser.AddCandidate(0, kWZThumbnailSize);
    wantsPreview = chooser.BestIndex() == 0;
  }
  if (!wantsMeta && !wantsPreview) return 0;
  try {
    std::unique_ptr<dng_memory_block> block = host.ReadThumbnailFile();
    if (!block) return 0;
    if (wantsMeta) {
      const auto* bytes = block->Buffer_T<uint8>();
      if (const auto iptc = wz_find_thumbnail_iptc(bytes, uint32(block->LogicalSize()))) {
        auto record = host.Allocate(iptc->fLength);
        std::memcpy(record->Buffer(), bytes + iptc->fOffset, iptc->fLength);
        negative.Metadata().SetIPTC(std::move(record));
      }
    }
    if (!wantsPreview) return 0;
    blockOut = std::move(block);
    return kWZThumbnailSize;
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
    return 0;
  }
}
