/*
 * Decides which embedded preview of a negative suits the host's size request, and reads it. The
 * chooser turns the host's minimum, preferred and maximum sizes into limits and picks the nearest
 * candidate. JudgePreview applies it to one directory for both the probe, which reports a size,
 * and the read, which stores the result in the negative. The stream, block, offset and companion
 * entry points wrap a JPEG in a made-up directory and go through that same pair. Exceptions the
 * host calls transient are thrown on; other dng_exceptions count as no preview.
 */
#include "raw/input/wz_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"

namespace {

// Zero stays zero because the chooser takes it as "no request". Results too large for the type
// stop at kWZNoPreview: 1000 with a crop factor of 1.5 gives 667.
uint32 ScaledSize(uint32 size, double cropFactor) {
  if (size == 0 || cropFactor == 1.0) return size;
  const double scaled = std::round(double(size) / cropFactor);
  return scaled >= double(kWZNoPreview) ? kWZNoPreview : uint32(scaled);
}

}  // namespace

wz_preview_chooser::wz_preview_chooser(const dng_host& host, uint32 longSide, double cropFactor) {
  // Written as a negated test so that a NaN factor also falls back to 1.0.
  if (!(cropFactor > 0.0) || !std::isfinite(cropFactor)) cropFactor = 1.0;
  uint32 minSize = ScaledSize(host.MinimumSize(), cropFactor);
  uint32 preferred = ScaledSize(host.PreferredSize(), cropFactor);
  uint32 maxSize = ScaledSize(host.MaximumSize(), cropFactor);
  // The order matters: an unset minimum takes the preferred size, which must have its own default
  // by then. With a preferred size of 1024, nothing else set and a long side of 6000, the limits
  // become 1024 to kWZNoPreview.
  if (preferred == 0) preferred = longSide;
  if (minSize == 0) minSize = preferred;
  if (maxSize == 0) maxSize = kWZNoPreview;
  // The long side caps the minimum, so a small image can still offer a preview at its full size.
  // The floor of 1 makes AddCandidate refuse a size of zero.
  fMinSize = std::max<uint32>(1, std::min(minSize, longSide));
  // Raising the maximum to the minimum keeps the range valid, which std::clamp below requires.
  fMaxSize = std::max(maxSize, fMinSize);
  fPreferredSize = std::clamp(preferred, fMinSize, fMaxSize);
}

// Candidates out of range, or arriving once the list is full, are dropped silently; callers learn
// of it through BestIndex.
void wz_preview_chooser::AddCandidate(uint32 index, uint32 size) {
  if (size < fMinSize || size > fMaxSize || size > kWZMaxPreviewSize || fCount == kWZMaxPreviewCandidates) return;
  fIndex[fCount] = index;
  fSize[fCount] = size;
  ++fCount;
}

// Returns the caller's index, or kWZNoPreview when no candidate was accepted. The strict
// comparison lets the earlier one win a tie: for a preferred 1000, sizes 900 and 1100 added in
// that order give 900.
uint32 wz_preview_chooser::BestIndex() const {
  uint32 best = kWZNoPreview;
  int64 bestDistance = 0;
  for (uint32 i = 0; i < fCount; ++i) {
    // Widened to signed 64 bits, since an unsigned difference would wrap when the candidate is
    // smaller than preferred.
    const int64 distance = std::abs(int64(fSize[i]) - int64(fPreferredSize));
    if (best == kWZNoPreview || distance < bestDistance) {
      best = fIndex[i];
      bestDistance = distance;
    }
  }
  return best;
}

// Returns the largest centred part of the area with the given aspect, or the area unchanged when
// the aspect is unusable. For 160 by 120 and aspect 1.5 the height becomes 106, with 7 rows cut
// above and 7 below.
dng_int_rect wz_preview_crop_to_aspect(const dng_int_rect& area, double aspect) {
  if (!(aspect > 0.0) || !std::isfinite(aspect) || area.IsEmpty()) return area;
  const double width = area.Width(), height = area.Height();
  // Turns the aspect to the area's orientation, so a portrait preview is not cut down to a
  // landscape strip.
  if ((width / height < 1.0) != (aspect < 1.0)) aspect = 1.0 / aspect;
  // Below one pixel of the area the truncation cannot overflow.
  const double targetWidth = std::max(1.0, std::trunc(std::min(aspect * height, width + 1.0) + 0.01));
  // The 0.01 keeps a quotient that lands just under a whole number from losing a pixel to
  // truncation.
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

// Scans for 0xFF 0xED segments and returns the offset and length, relative to data, of the IPTC
// record inside. When several segments qualify, the last one wins.
std::optional<wz_byte_span> wz_find_thumbnail_iptc(const uint8* data, uint32 size) {
  static const char kIdentifier[] = "Gravenmor 3.0";
  constexpr uint32 kIdentifierBytes = sizeof(kIdentifier);  // with its NUL
  // Length, identifier, "8BIM" and the resource number.
  constexpr uint32 kHeaderBytes = 2 + kIdentifierBytes + 4 + 2;
  std::optional<wz_byte_span> found;
  uint32 pos = 0;
  // Testing size first keeps size - 4 from wrapping. The bound leaves room for the two marker
  // bytes and the two length bytes read below.
  while (size > 4 && pos < size - 4) {
    if (data[pos++] != 0xFF) continue;
    if (data[pos++] != 0xED) continue;
    const uint32 lengthAt = pos;
    // The length is big-endian and counts its own two bytes, so the segment ends at lengthAt +
    // length.
    const uint32 length = uint32(data[pos] << 8 | data[pos + 1]);
    // The minimum length lets the identifier and resource header be read without further bounds
    // checks. A length that does not fit is taken for a chance match, and scanning resumes after
    // it.
    if (length < kHeaderBytes || length > size - lengthAt) {
      pos += 2;
      continue;
    }
    const uint8* segment = data + lengthAt;
    pos = lengthAt + length;
    bool same = true;
    // The identifier is compared without regard to ASCII case, including its closing NUL.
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

// Serves two needs with one file read: missing IPTC goes into the negative, and a wanted preview
// goes to blockOut. A return of 0 leaves blockOut untouched, though IPTC may still have been set.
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
        // The record gets its own copy because the block goes to the caller or is freed on return.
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

namespace {

uint32 LongSide(const dng_negative& negative) { return std::max(negative.FinalWidth(), negative.FinalHeight()); }

// What both the probe and the read decide: the size offered, 0 when refused,
// with the directory copy and the area to take.
uint32 JudgePreview(wz_host& host, const wz_negative& negative, dng_stream& stream, const wz_ifd& ifd, bool adoptJPEG,
                    bool cropToAspect, bool lenient, wz_ifd& copy, dng_int_rect& area) {
  // A null digest from the host accepts previews of any settings; otherwise the digests must
  // match.
  const dng_digest16& wanted = host.PreviewSettingsDigest();
  if (!wanted.IsNull() && !(wanted == ifd.fPreviewInfo.fSettingsDigest)) return 0;
  // The JPEG's frame data goes into the copy, so the caller's directory stays as it was.
  copy = ifd;
  if (adoptJPEG && copy.AdoptJPEGFrame(stream, lenient)) {
    if (copy.fSamplesPerPixel != 3) return 0;
    copy.fPhotometricInterpretation = piYCbCr;
  }
  // This looser limit applies before cropping; the chooser then holds the cropped long side to
  // kWZMaxPreviewSize.
  if (copy.fImageWidth == 0 || copy.fImageLength == 0 || copy.fImageWidth > kWZMaxPreviewSize * 4u ||
      copy.fImageLength > kWZMaxPreviewSize * 4u) {
    return 0;
  }
  area = dng_int_rect(0, 0, int32(copy.fImageLength), int32(copy.fImageWidth));
  if (cropToAspect) area = wz_preview_crop_to_aspect(area, negative.AspectRatio());
  const uint32 size = std::max(area.Width(), area.Height());
  wz_preview_chooser chooser(host, LongSide(negative));
  chooser.AddCandidate(0, size);
  if (chooser.BestIndex() != 0) return 0;
  uint32 photometric = copy.fPhotometricInterpretation;
  // JPEG YCbCr is judged as RGB in a local variable. The copy keeps piYCbCr, which
  // wz_read_preview_ifd tests when deciding whether to keep the compressed bytes.
  if (copy.fCompression == ccJPEG && photometric == piYCbCr) photometric = piRGB;
  const uint32 bits = copy.fBitsPerSample[0];
  const bool layout = (photometric == piBlackIsZero && copy.fSamplesPerPixel == 1) ||
                      (photometric == piRGB && copy.fSamplesPerPixel == 3);
  if (!copy.CanRead() || (bits != 8 && bits != 16) || !layout) return 0;
  return size;
}

// Translates the directory's colour space number into the one stored with the preview: 2 becomes
// 5, and anything outside 1 to 4 becomes 0.
int32 PreviewColorSpaceCode(int32 space) {
  switch (space) {
    case 1: return 11;
    case 2: return 5;
    case 3: return 2;
    case 4: return 4;
    default: return 0;
  }
}

}  // namespace

// Gives the long side a read would offer, after any crop, without decoding or changing the
// negative; 0 means refused.
uint32 wz_probe_preview_ifd(wz_host& host, const wz_negative& negative, dng_stream& stream, const wz_ifd& ifd,
                            bool adoptJPEG, bool cropToAspect, bool lenient) {
  if (!host.ForPreview()) return 0;
  try {
    wz_ifd copy;
    dng_int_rect area;
    return JudgePreview(host, negative, stream, ifd, adoptJPEG, cropToAspect, lenient, copy, area);
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
    return 0;
  }
}

bool wz_read_preview_ifd(wz_host& host, wz_negative& negative, dng_stream& stream, const wz_ifd& ifd, bool adoptJPEG,
                         bool cropToAspect, bool lenient) {
  if (!host.ForPreview()) return false;
  // Taken outside the try block so that the handler can restore it too.
  const uint64 savedPosition = stream.Position();
  try {
    wz_ifd copy;
    dng_int_rect area;
    if (!JudgePreview(host, negative, stream, ifd, adoptJPEG, cropToAspect, lenient, copy, area)) return false;
    const dng_int_rect full(0, 0, int32(copy.fImageLength), int32(copy.fImageWidth));
    const uint32 photometric = copy.fPhotometricInterpretation;
    const bool keepable = (photometric == piYCbCr && host.KeepCompressedYCbCrPreview()) ||
                          (photometric == piBlackIsZero && host.KeepCompressedGrayPreview());
    std::unique_ptr<dng_memory_block> compressed;
    uint32 planes = 0;
    // The bytes can be kept as they are when one JPEG tile covers the whole image, needs no
    // separate tables and is not to be cropped.
    if (keepable && copy.IsBaselineJPEG() && area == full && copy.fTileWidth == copy.fImageWidth &&
        copy.fTileLength == copy.fImageLength && copy.fJPEGTablesCount == 0) {
      const uint64 offset = copy.fTileOffset[0];
      const uint32 count = copy.fTileByteCount[0];
      const uint64 length = stream.Length();
      // Comparing count with the remaining length avoids the overflow that offset + count could
      // cause.
      if (count == 0 || offset > length || count > length - offset) return false;
      compressed = host.Allocate(count);
      stream.SeekForRead(offset);
      stream.ReadBytes(compressed->Buffer(), count);
      stream.SetPositionUnchecked(savedPosition);
      // A JPEG starts with 0xFF, so the first byte is rewritten here; count is known to be
      // nonzero.
      if (lenient || copy.fPatchFirstJPEGByte) compressed->Buffer_T<uint8>()[0] = 0xFF;
      planes = copy.fSamplesPerPixel;
    }
    std::unique_ptr<dng_image> image;
    // Decoding is skipped when the compressed bytes suffice, and the negative then receives a null
    // image. Without compressed bytes, planes stays 0.
    if (!compressed || host.WantsDecodedPreview()) {
      image = host.MakeImage(full, copy.fSamplesPerPixel, copy.fBitsPerSample[0] == 8 ? ttByte : ttShort);
      // Through the JPEG-keeping read: the direct read of a single JPEG
      // tile without tables loses its start marker. A truncated preview is
      // no preview.
      dng_jpeg_image tiles;
      if (copy.ReadImage(host, stream, *image, copy.IsBaselineJPEG() ? &tiles : nullptr)) return false;
      // The crop follows the decode because ReadImage fills the full frame.
      image->Trim(area);
    }
    negative.SetEmbeddedPreview(std::move(image), std::move(compressed), planes,
                                PreviewColorSpaceCode(copy.fPreviewInfo.fColorSpace),
                                copy.fPreviewInfo.fSettingsDigest);
    stream.SetPositionUnchecked(savedPosition);
    return true;
  } catch (const dng_exception& e) {
    stream.SetPositionUnchecked(savedPosition);
    if (host.IsTransientError(e.ErrorCode())) throw;
    return false;
  }
}

namespace {

// A directory describing the whole stream as one interchange JPEG.
wz_ifd WholeStreamJPEG(dng_stream& stream) {
  wz_ifd ifd;
  ifd.fJPEGInterchangeFormat = 0;
  // Longer streams are clamped, as a plain cast would wrap to a misleadingly small length.
  ifd.fJPEGInterchangeFormatLength = uint32(std::min<uint64>(stream.Length(), 0xFFFFFFFFu));
  return ifd;
}

}  // namespace

bool wz_read_preview_stream(wz_host& host, wz_negative& negative, dng_stream& stream) {
  if (!host.ForPreview()) return false;
  // JPEG fields are big-endian; the stream's former order returns when this object goes out of
  // scope.
  TempBigEndian jpegOrder(stream);
  return wz_read_preview_ifd(host, negative, stream, WholeStreamJPEG(stream), true, false, false);
}

// Unlike the other whole-JPEG entry points, this one crops to the negative's aspect. The size test
// protects the 32-bit stream length.
bool wz_read_preview_block(wz_host& host, wz_negative& negative, const dng_memory_block& block) {
  if (!host.ForPreview() || block.LogicalSize() > 0xFFFFFFFFu) return false;
  dng_stream stream(block.Buffer(), uint32(block.LogicalSize()));
  stream.SetBigEndian();
  return wz_read_preview_ifd(host, negative, stream, WholeStreamJPEG(stream), true, true, false);
}

bool wz_read_preview_jpeg_at(wz_host& host, wz_negative& negative, dng_stream& stream, uint32 width, uint32 height,
                             uint64 offset, uint32 length) {
  if (!host.ForPreview()) return false;
  // The stated width and height are judged first, so an unsuitable size is refused before the
  // stream is touched. JudgePreview later judges the size it finds in the directory copy.
  wz_preview_chooser chooser(host, LongSide(negative));
  chooser.AddCandidate(0, std::max(width, height));
  if (chooser.BestIndex() != 0) return false;
  wz_ifd ifd;
  ifd.fJPEGInterchangeFormat = offset;
  ifd.fJPEGInterchangeFormatLength = length;
  TempBigEndian jpegOrder(stream);
  return wz_read_preview_ifd(host, negative, stream, ifd, true, false, false);
}

// Probes the companion JPEG and hands its open stream to holder when the size is nonzero, ready
// for wz_read_preview_stream, which uses the same flags. Otherwise holder is unchanged.
uint32 wz_read_companion_preview(wz_host& host, const wz_negative& negative, std::unique_ptr<dng_stream>& holder) {
  if (!host.ForPreview()) return 0;
  try {
    std::unique_ptr<dng_stream> stream = host.OpenCompanionJPEG();
    if (!stream) return 0;
    uint32 size = 0;
    {
      // The inner scope restores the byte order before the stream changes owner.
      TempBigEndian jpegOrder(*stream);
      size = wz_probe_preview_ifd(host, negative, *stream, WholeStreamJPEG(*stream), true, false, false);
    }
    if (size == 0) return 0;
    holder = std::move(stream);
    return size;
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
    return 0;
  }
}
