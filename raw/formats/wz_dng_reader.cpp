/*
 * Reads a DNG into a negative by the cheapest route that serves the host. ReadDNGNegative checks
 * size and validity, parses the metadata, and then tries an embedded preview, a reduced linear
 * rendition, the engine's cache and the full raw image in that order, returning at the first that
 * works. Parsing has to come first because the later steps use the negative's final size and crop.
 * The steps share the directories in info, and the rendition route swaps info's main and mask
 * indexes while it reads.
 */
#include "raw/formats/wz_dng_reader.h"

#include <algorithm>
#include <cstdlib>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"

namespace {

constexpr uint32 kPrimaryPreview = 1;
constexpr uint32 kAlternatePreview = 0x10001;

// The preview directory the host's size range and settings digest choose,
// read into the negative; false when none qualifies or it cannot be read.
bool ReadChosenPreview(wz_host& host, dng_stream& stream, wz_info& info, wz_negative& negative) {
  const dng_digest16& wanted = host.PreviewSettingsDigest();
  // Sizes are compared by the longer side: that of the final image here, that of the active area
  // for the candidates below.
  wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    dng_ifd* ifd = info.fIFD[i].get();
    if (!ifd || ifd->fPhotometricInterpretation == piLinearRaw) continue;
    if (ifd->fNewSubFileType != kPrimaryPreview && ifd->fNewSubFileType != kAlternatePreview) continue;
    // Directory 0 is passed as 0 and the later ones as numbers from 0x10000 up, so directory 1
    // gives 0xFFFF + 1 = 0x10000.
    if (!ifd->IsValidDNG(*info.fShared, i == 0 ? 0 : 0xFFFF + i)) continue;
    // With no digest wanted, a primary preview will do whatever its settings; with one, the
    // digests must be equal, and an alternate preview may then qualify as well.
    if (wanted.IsNull() ? ifd->fNewSubFileType != kPrimaryPreview : ifd->fPreviewInfo.fSettingsDigest != wanted) {
      continue;
    }
    const dng_int_rect& area = ifd->fActiveArea;
    chooser.AddCandidate(i, std::max(area.Width(), area.Height()));
  }
  const uint32 best = chooser.BestIndex();
  if (best == kWZNoPreview) return false;
  // The cast relies on the directories in info having been created as wz_ifd objects.
  return wz_read_preview_ifd(host, negative, stream, static_cast<const wz_ifd&>(*info.fIFD[best]), false, false, false);
}

// A rendition's cache version is usable when absent (0) or when it is the
// engine's own; the two flag bits 16 and 17 do not count.
bool MatchesCacheVersion(uint32 version) { return version == 0 || ((version ^ kWZDNGCacheVersion) & ~0x30000u) == 0; }

// The same test serves the search for a rendition and the flag that one exists, so a change here
// affects both.
bool IsReducedLinear(dng_ifd& ifd, dng_shared& shared, uint32 index) {
  return ifd.fNewSubFileType == kPrimaryPreview && ifd.fPhotometricInterpretation == piLinearRaw &&
         ifd.IsValidDNG(shared, index == 0 ? 0 : 0xFFFF + index) && MatchesCacheVersion(ifd.fPreviewInfo.fCacheVersion);
}

// The reduced linear rendition nearest the host's preferred size and the
// transparency mask of the same size, or -1.
int32 FindReducedLinearIFD(dng_host& host, wz_info& info, int32& mask) {
  int32 best = -1;
  uint64 bestDistance = ~uint64(0);
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    dng_ifd* ifd = info.fIFD[i].get();
    if (!ifd || !IsReducedLinear(*ifd, *info.fShared, i)) continue;
    const int64 side = std::max(ifd->fImageWidth, ifd->fImageLength);
    // The nearest side may be smaller than the one asked for: with 1500 preferred, 1024 is 476
    // away and 2048 is 548 away, so 1024 wins. The signed 64-bit difference cannot wrap, and on a
    // tie the earlier directory stays.
    const uint64 distance = uint64(std::abs(side - int64(host.PreferredSize())));
    if (distance < bestDistance) {
      best = int32(i);
      bestDistance = distance;
    }
  }
  mask = -1;
  if (best < 0) return best;
  const dng_ifd& chosen = *info.fIFD[best];
  for (uint32 i = 0; i < info.fIFDCount && mask < 0; ++i) {
    const dng_ifd* ifd = info.fIFD[i].get();
    // In TIFF terms 5 is the mask bit (4) together with the reduced-resolution bit (1). The first
    // mask with exactly the rendition's size ends the search.
    if (ifd && ifd->fNewSubFileType == 5 && ifd->fPhotometricInterpretation == piTransparencyMask &&
        ifd->fImageWidth == chosen.fImageWidth && ifd->fImageLength == chosen.fImageLength) {
      mask = int32(i);
    }
  }
  return best;
}

// The rendition read as the raw image in place of the main one: its own
// levels and no mosaic, the full-size crop and scale carried over so that
// the final size stays the same.
void ReadReducedLinearImage(dng_host& host, dng_stream& stream, wz_info& info, wz_negative& negative, int32 index,
                            int32 mask) {
  const dng_ifd& main = *info.fIFD[info.fMainIndex];
  const dng_ifd& reduced = *info.fIFD[index];
  // A rendition 1500 wide for a main image 6000 wide gives h = 0.25: a crop width of 5984 becomes
  // 1496 and a scale of 1 becomes 4, so the final width is 5984 as before.
  const real64 h = real64(reduced.fImageWidth) / main.fImageWidth;
  const real64 v = real64(reduced.fImageLength) / main.fImageLength;
  // The full-size crop and scale are saved before Parse, which runs on the reduced directory and
  // can overwrite them.
  const real64 originH = negative.DefaultCropOriginH().AsReal64(), originV = negative.DefaultCropOriginV().AsReal64();
  const real64 sizeH = negative.DefaultCropSizeH().AsReal64(), sizeV = negative.DefaultCropSizeV().AsReal64();
  const real64 scaleH = negative.DefaultScaleH().AsReal64(), scaleV = negative.DefaultScaleV().AsReal64();
  const int32 savedMain = info.fMainIndex, savedMask = info.fMaskIndex;
  // Parse and the read calls below find their directories through these two indexes. They are put
  // back on success and on failure alike, so that info goes on describing the full image for the
  // caller.
  info.fMainIndex = index;
  info.fMaskIndex = mask;
  try {
    negative.ClearMosaicInfo();
    negative.Parse(host, stream, info);
    negative.ReadStage1Image(host, stream, info);
    if (mask >= 0) negative.ReadTransparencyMask(host, stream, info);
  } catch (...) {
    info.fMainIndex = savedMain;
    info.fMaskIndex = savedMask;
    throw;
  }
  info.fMainIndex = savedMain;
  info.fMaskIndex = savedMask;
  const auto rational = [](real64 x) {
    dng_unsigned_rational r;
    r.SetReal64(x, 10000);
    return r;
  };
  // These calls must follow Parse, or the values from the reduced directory would stand in place
  // of the scaled ones.
  negative.SetDefaultCropOrigin(rational(originH * h), rational(originV * v));
  negative.SetDefaultCropSize(rational(sizeH * h), rational(sizeV * v));
  negative.SetDefaultScale(rational(scaleH / h), rational(scaleV / v));
}

}  // namespace

wz_dng_source_info wz_make_dng_source_info(const wz_negative& negative, const wz_info& info) {
  wz_dng_source_info source;
  if (info.fShared) {
    source.fDNGVersion = info.fShared->fDNGVersion;
    source.fBackwardVersion = info.fShared->fDNGBackwardVersion;
  }
  if (info.fMainIndex >= 0 && info.fIFD[info.fMainIndex]) {
    const dng_ifd& main = *info.fIFD[info.fMainIndex];
    source.fCFA = main.fPhotometricInterpretation == piCFA;
    source.fLinear = main.fPhotometricInterpretation == piLinearRaw;
    source.fLossyCompressed = main.fCompression == ccLossyJPEG;
    source.fBitDepth = main.fBitsPerSample[0];
    // For samples of more than 16 bits the depth is taken from the white level by counting its
    // bits: 16383 gives 14 and 65535 gives 16. The limit in the next line keeps the conversion to
    // 32 bits in range.
    if (source.fBitDepth > 16 && main.fWhiteLevel[0] >= 1.0) {
      uint32 white = uint32(std::min(main.fWhiteLevel[0], 4294967295.0));
      source.fBitDepth = 0;
      for (; white; white >>= 1) ++source.fBitDepth;
    }
  }
  source.fHasMask = info.fMaskIndex != -1;
  source.fFinalWidth = negative.FinalWidth();
  source.fFinalHeight = negative.FinalHeight();
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const dng_ifd* ifd = info.fIFD[i].get();
    if (ifd && ifd->fNewSubFileType == kPrimaryPreview && ifd->fPhotometricInterpretation != piLinearRaw) {
      source.fLargestPreview = std::max({source.fLargestPreview, ifd->fImageWidth, ifd->fImageLength});
    }
  }
  return source;
}

std::unique_ptr<wz_negative> ReadDNGNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  // Sized before the validity test, which would quietly decline a side
  // over 65000 and so hide why the file cannot be opened.
  const bool dng = info.fShared && info.fShared->fDNGVersion != 0;
  // A file without a DNG version skips the size test, so it is declined below with null instead of
  // raising the size error.
  if (dng && info.fMainIndex >= 0 && info.fIFD[info.fMainIndex]) {
    const dng_ifd& main = *info.fIFD[info.fMainIndex];
    // The sides are tested one by one and then as a product, which is formed in 64 bits because
    // two 32-bit sides can overflow 32.
    if (main.fImageWidth > kWZMaxDNGSide || main.fImageLength > kWZMaxDNGSide ||
        uint64(main.fImageWidth) * main.fImageLength > kWZMaxDNGPixels) {
      dng_throw_exception(wz_error_unsupported_size);
    }
  }
  if (!info.IsValidDNG()) return nullptr;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_dng);
  negative->Parse(host, stream, info);
  // The record takes the final size from the negative, so it is made after Parse. Its bit depth is
  // read before the record is handed over.
  auto source = std::make_unique<wz_dng_source_info>(wz_make_dng_source_info(*negative, info));
  negative->SetSourceBitDepth(source->fBitDepth);
  negative->AdoptDNGSourceInfo(source);
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // When no preview is chosen or the chosen one cannot be read, control goes on to the routes
  // below.
  if (engine && engine->UseEmbeddedPreview() && ReadChosenPreview(*engine, stream, info, *negative)) return negative;
  if (!host.NeedsImage()) return negative;
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    // The flag is set before the routes part, so the negative carries it whether a rendition, the
    // cache or the full image is used below.
    if (info.fIFD[i] && IsReducedLinear(*info.fIFD[i], *info.fShared, i)) negative->SetHasCachedRendition(true);
  }
  if (host.ForPreview() && host.PreferredSize() != 0) {
    int32 mask = -1;
    const int32 reduced = FindReducedLinearIFD(host, info, mask);
    // A rendition that is itself the main directory needs no swap of indexes or rescaled crop, and
    // the ordinary read below handles it.
    if (reduced >= 0 && reduced != info.fMainIndex) {
      ReadReducedLinearImage(host, stream, info, *negative, reduced, mask);
      return negative;
    }
  }
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;
  // This point is reached when no cheaper route applied, and info's indexes still name the main
  // image and its own mask.
  negative->ReadStage1Image(host, stream, info);
  if (info.fMaskIndex != -1) negative->ReadTransparencyMask(host, stream, info);
  return negative;
}
