// Choosing among the previews a camera stored for the size the host asks
// for, trimming one to the image's aspect ratio, and the IPTC record of a
// ".THM" thumbnail's image-editor resource block.
#pragma once

#include <memory>
#include <optional>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_memory_block;
class dng_negative;
class dng_stream;
class wz_host;
class wz_ifd;
class wz_negative;

inline constexpr uint32 kWZNoPreview = 0xFFFFFFFF;
inline constexpr uint32 kWZMaxPreviewCandidates = 100;
// Longer sides above this are never previews.
inline constexpr uint32 kWZMaxPreviewSize = 65000;
// What a ".THM" thumbnail offers as its size.
inline constexpr uint32 kWZThumbnailSize = 160;

class wz_preview_chooser {
 public:
  // The range from the host's minimum, preferred and maximum sizes (0 for
  // not given) for an image whose longer side is longSide; with a crop factor
  // that is positive and finite the sizes are first divided by it.
  wz_preview_chooser(const dng_host& host, uint32 longSide, double cropFactor = 1.0);

  // Kept when the size is within the range and at most 65000, up to the
  // first 100 kept.
  void AddCandidate(uint32 index, uint32 size);
  // The candidate nearest the preferred size (the earlier on a tie), or
  // kWZNoPreview.
  uint32 BestIndex() const;

  uint32 MinSize() const { return fMinSize; }
  uint32 PreferredSize() const { return fPreferredSize; }
  uint32 MaxSize() const { return fMaxSize; }

 private:
  uint32 fCount = 0;
  uint32 fIndex[kWZMaxPreviewCandidates] = {};
  uint32 fSize[kWZMaxPreviewCandidates] = {};
  uint32 fMinSize = 1;
  uint32 fMaxSize = kWZNoPreview;
  uint32 fPreferredSize = 1;
};

// The centred part of area with the aspect ratio (width over height) of the
// image, turned to the area's orientation; the area itself when the ratio
// is not positive and finite.
dng_int_rect wz_preview_crop_to_aspect(const dng_int_rect& area, double aspect);

struct wz_byte_span {
  uint32 fOffset = 0;
  uint32 fLength = 0;
};

// The IPTC record inside the last image-editor resource block of the JPEG
// APP13 segments among these bytes; none when no segment holds one. A
// segment whose length is below its fixed header or runs past the bytes is
// passed over.
std::optional<wz_byte_span> wz_find_thumbnail_iptc(const uint8* data, uint32 size);

// From the raw file's ".THM" thumbnail: its IPTC record into the negative
// when the host wants metadata and the negative has none, and the whole
// thumbnail in blockOut when a 160-pixel preview is wanted; returns 160 when
// blockOut was filled, else 0. Errors other than cancel and memory full
// only mean no thumbnail.
uint32 wz_read_thumbnail_file(wz_host& host, dng_negative& negative, std::unique_ptr<dng_memory_block>& blockOut);

// A preview directory judged against the host's size range and, when it
// fits, read into the negative: its compressed bytes when the host keeps
// that kind of baseline JPEG, its decoded pixels otherwise or when also
// wanted. adoptJPEG takes the directory's JPEG frame as its description;
// cropToAspect trims the preview to the negative's aspect ratio; lenient
// passes a damaged first JPEG byte. False, with the negative unchanged, when
// refused or unreadable; cancel and memory full pass on.
bool wz_read_preview_ifd(wz_host& host, wz_negative& negative, dng_stream& stream, const wz_ifd& ifd, bool adoptJPEG,
                         bool cropToAspect, bool lenient);
// The same judgement without reading: the preview's size, 0 when refused.
uint32 wz_probe_preview_ifd(wz_host& host, const wz_negative& negative, dng_stream& stream, const wz_ifd& ifd,
                            bool adoptJPEG, bool cropToAspect, bool lenient);
// The whole stream as one JPEG preview.
bool wz_read_preview_stream(wz_host& host, wz_negative& negative, dng_stream& stream);
// A JPEG held in memory (a thumbnail file), trimmed to the negative's aspect.
bool wz_read_preview_block(wz_host& host, wz_negative& negative, const dng_memory_block& block);
// A JPEG of known dimensions at a known place in the stream, when its size
// is the host's choice.
bool wz_read_preview_jpeg_at(wz_host& host, wz_negative& negative, dng_stream& stream, uint32 width, uint32 height,
                             uint64 offset, uint32 length);
// The camera's companion ".JPG" file, when the host allows companion files
// and it fits: its open stream goes to holder and its size is returned; 0
// otherwise.
uint32 wz_read_companion_preview(wz_host& host, const wz_negative& negative, std::unique_ptr<dng_stream>& holder);
