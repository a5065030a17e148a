#include "raw/input/wz_read_negative.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_camera_profile.h"
#include "raw/formats/wz_canon_cr2.h"
#include "raw/formats/wz_canon_crw.h"
#include "raw/formats/wz_canon_crw_ciff.h"
#include "raw/formats/wz_canon_tiff.h"
#include "raw/formats/wz_contax.h"
#include "raw/formats/wz_epson.h"
#include "raw/formats/wz_sony_a100.h"
#include "raw/formats/wz_sony_arw.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/formats/wz_sony_raw.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/formats/wz_hasselblad_raw.h"
#include "raw/formats/wz_fuji_reader.h"
#include "raw/formats/wz_kodak_raw.h"
#include "raw/formats/wz_leaf_raw.h"
#include "raw/formats/wz_minolta_raw.h"
#include "raw/formats/wz_reader.h"
#include "raw/formats/wz_nikon_nef.h"
#include "raw/formats/wz_olympus_raw.h"
#include "raw/formats/wz_panasonic_raw.h"
#include "raw/formats/wz_pentax_raw.h"
#include "raw/formats/wz_phase_one_reader.h"
#include "raw/formats/wz_samsung_raw.h"
#include "raw/formats/wz_pixel_pitch.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_shared.h"
#include "raw/input/wz_sniffer_task.h"
#include "raw/input/wz_x3f.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/stages/wz_noise_profiles.h"

namespace {

bool IsTransient(dng_host& host, const dng_exception& e) { return host.IsTransientError(e.ErrorCode()); }

// What the first directory of an EXIF block or TIFF file tells about the
// picture beside its pixels.
void TakeMetadata(wz_negative& negative, wz_info& info) {
  if (info.fIFDCount > 0 && info.fIFD[0]) {
    const dng_ifd& first = *info.fIFD[0];
    if (first.fOrientation >= 1 && first.fOrientation <= 8) {
      negative.Metadata().SetBaseOrientation(dng_orientation(first.fOrientation));
      negative.SetRawOrientation(first.fOrientation);
    }
    if (first.fXResolution > 0 && first.fYResolution > 0) {
      negative.SetSourceResolution(first.fXResolution, first.fYResolution, first.fResolutionUnit);
    }
  }
  if (info.fExif) negative.Metadata().SetExif(std::move(info.fExif));
}

// A rendered image of `planes` planes: its whole area is the default crop,
// and its pixels, where read, the stage-3 image.
void AdoptRenderedFrame(wz_negative& negative, uint32 width, uint32 height, uint32 planes, uint32 kind,
                        int32 photometric, uint32 bits) {
  negative.SetSourceKind(kind);
  negative.SetRendered(true);
  negative.SetSourcePhotometric(photometric);
  negative.SetSourceBitsPerSample(bits);
  negative.SetColorChannels(planes);
  negative.SetDefaultCropOrigin(dng_unsigned_rational(0, 1), dng_unsigned_rational(0, 1));
  negative.SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  wz_add_rendered_camera_profile(negative);
}

void AdoptRenderedImage(wz_negative& negative, std::unique_ptr<dng_image> image, uint32 kind, int32 photometric,
                        uint32 bits) {
  AdoptRenderedFrame(negative, image->Width(), image->Height(), image->Planes(), kind, photometric, bits);
  negative.SetStage3Image(std::move(image));
}

// The first planes of an image as an image of their own.
std::unique_ptr<dng_image> FirstPlanes(dng_host& host, const dng_image& image, uint32 planes) {
  std::unique_ptr<dng_image> out = host.MakeImage(image.Bounds(), planes, image.PixelType());
  const uint32 size = image.PixelSize();
  const dng_int_rect& bounds = image.Bounds();
  std::unique_ptr<dng_memory_block> row = host.Allocate(uint64(bounds.Width()) * planes * size);
  for (int32 r = bounds.t; r < bounds.b; ++r) {
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(r, bounds.l, r + 1, bounds.r);
    buffer.fPlane = 0;
    buffer.fPlanes = planes;
    buffer.fColStep = static_cast<int32>(planes);
    buffer.fRowStep = static_cast<int32>(planes * bounds.Width());
    buffer.fPlaneStep = 1;
    buffer.fPixelType = image.PixelType();
    buffer.fPixelSize = size;
    buffer.fData = row->Buffer();
    image.Get(buffer);
    out->Put(buffer);
  }
  return out;
}

// Olympus raw files carry "OR" or "SR" where TIFF has 42.
bool StartsTIFF(const uint8* b) {
  const auto magic = [b](uint32 m) {
    return (b[0] == 'I' && b[1] == 'I' && b[2] == (m & 0xFF) && b[3] == (m >> 8)) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == (m >> 8) && b[3] == (m & 0xFF));
  };
  // Panasonic's raw files are little-endian TIFF files of magic 85.
  return magic(42) || magic(43) || magic(0x4F52) || magic(0x5352) ||
         (b[0] == 'I' && b[1] == 'I' && b[2] == 85 && b[3] == 0);
}

// Calls `segment` with each marker segment's marker, body and body length
// before a JPEG stream's first scan, in order, until it answers true or the
// segments end or break off.
void ForEachJPEGHeaderSegment(const uint8* data, uint64 size,
                              const std::function<bool(uint8, const uint8*, uint32)>& segment) {
  uint64 pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return;
    const uint8 marker = data[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const uint32 length = uint32(data[pos + 2]) << 8 | data[pos + 3];
    if (length < 2 || pos + 2 + length > size) return;
    if (segment(marker, data + pos + 4, length - 2)) return;
    pos += 2 + length;
  }
}

// The EXIF block of a JPEG stream's APP1 segment, read before the first
// scan; empty when there is none.
std::vector<uint8> FindJPEGExif(const uint8* data, uint64 size) {
  std::vector<uint8> exif;
  ForEachJPEGHeaderSegment(data, size, [&](uint8 marker, const uint8* body, uint32 length) {
    if (marker != 0xE1 || length < 14 || std::memcmp(body, "Exif\0\0", 6) != 0) return false;
    exif.assign(body + 6, body + length);
    return true;
  });
  return exif;
}

// Why a JPEG stream's frame is of a kind the decoder does not read (the
// first frame header says it), as a refusal's reason; empty for the kinds
// it reads and for a stream without a frame header.
std::string JPEGFrameKindRefusal(const uint8* data, uint64 size) {
  std::string kind;
  ForEachJPEGHeaderSegment(data, size, [&](uint8 m, const uint8* body, uint32 length) {
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) return false;
    if (m >= 0xC9)
      kind = "an arithmetic-coded JPEG";
    else if (m >= 0xC5)
      kind = "a hierarchical JPEG";
    else if (m == 0xC3)
      kind = "a lossless JPEG";
    else if (length >= 1 && body[0] != 8)
      kind = "a " + std::to_string(body[0]) + "-bit JPEG";
    return true;
  });
  if (kind.empty()) return kind;
  return "it is " + kind +
         ", which is not read: JPEG photographs are read when 8-bit and Huffman-coded (baseline, extended or "
         "progressive)";
}

// The ICC profile of a JPEG stream: the APP2 "ICC_PROFILE" chunks before the
// first scan, joined in the order of their sequence numbers (1 to count).
// Empty when there is none or the chunks do not make one whole profile.
std::vector<uint8> FindJPEGICCProfile(const uint8* data, uint64 size) {
  static const uint8 kTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  std::vector<std::vector<uint8>> chunks;
  uint32 count = 0;
  bool broken = false;
  ForEachJPEGHeaderSegment(data, size, [&](uint8 marker, const uint8* body, uint32 length) {
    if (marker != 0xE2 || length < 14 || std::memcmp(body, kTag, 12) != 0) return false;
    const uint32 sequence = body[12], total = body[13];
    if (total == 0 || sequence == 0 || sequence > total || (count && total != count)) return broken = true;
    count = total;
    chunks.resize(total);
    if (!chunks[sequence - 1].empty()) return broken = true;
    chunks[sequence - 1].assign(body + 14, body + length);
    return false;
  });
  if (broken) return {};
  std::vector<uint8> profile;
  for (const std::vector<uint8>& chunk : chunks) {
    if (chunk.empty()) return {};
    profile.insert(profile.end(), chunk.begin(), chunk.end());
  }
  return profile;
}

// The ICC profile a TIFF directory embeds, when it lies within the file;
// a profile that cannot be read costs the profile, not the picture.
std::vector<uint8> ReadTIFFICCProfile(dng_host& host, dng_stream& stream, const wz_ifd& ifd) {
  const uint64 size = ifd.fICCProfileSize, offset = ifd.fICCProfileOffset;
  if (size < 128 || size > 0xFFFFFFFFu || offset > stream.Length() || size > stream.Length() - offset) return {};
  std::vector<uint8> profile(size);
  try {
    stream.SetPositionUnchecked(offset);
    stream.ReadBytes(profile.data(), uint32(size));
  } catch (const dng_exception& e) {
    if (IsTransient(host, e)) throw;
    return {};
  }
  return profile;
}

// A JPEG file up to this size is read whole without a look at its
// structure first; it holds what a photograph's data and metadata take.
constexpr uint64 kJPEGWholeReadBytes = 64u << 20;

// Where a JPEG stream's first image ends (past its end-of-image marker, or
// the file's end when it has none), and the samples its frame states (0
// when no frame header came first).
struct JPEGExtent {
  uint64 end = 0;
  uint64 samples = 0;
};

// The most data a JPEG file may have read for pixels of `samples` samples:
// two bytes a sample, far beyond what any encoder spends, besides room for
// metadata segments.
uint64 JPEGDataBound(uint64 samples) { return (16u << 20) + 2 * samples; }

// Walks the markers and the entropy-coded data of a large JPEG stream a
// block at a time, so that neither padding after the image nor a file of
// no image is ever held in memory.
JPEGExtent ScanJPEGExtent(dng_stream& stream, uint64 length) {
  constexpr uint32 kBlock = 1u << 20;
  std::vector<uint8> block(kBlock);
  uint64 blockAt = 0;
  uint32 blockSize = 0;
  const auto byteAt = [&](uint64 at, uint8& out) {
    if (at >= length) return false;
    if (at < blockAt || at >= blockAt + blockSize) {
      blockAt = at;
      blockSize = uint32(std::min<uint64>(kBlock, length - at));
      stream.SetPositionUnchecked(at);
      stream.ReadBytes(block.data(), blockSize);
    }
    out = block[at - blockAt];
    return true;
  };
  JPEGExtent extent;
  extent.end = length;
  uint64 at = 2;
  bool entropy = false;
  for (;;) {
    uint8 b = 0;
    if (entropy) {
      // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte), a
      // restart marker, fill or the next marker.
      if (!byteAt(at, b)) return extent;
      if (b != 0xFF) {
        const uint64 inBlock = at - blockAt;
        const void* next = std::memchr(block.data() + inBlock, 0xFF, blockSize - inBlock);
        at = next ? blockAt + uint64(static_cast<const uint8*>(next) - block.data()) : blockAt + blockSize;
        continue;
      }
      uint8 m = 0;
      if (!byteAt(at + 1, m)) return extent;
      if (m == 0x00 || (m >= 0xD0 && m <= 0xD7) || m == 0xFF) {
        at += m == 0xFF ? 1 : 2;
        continue;
      }
      entropy = false;
    }
    if (!byteAt(at, b) || b != 0xFF) return extent;
    uint8 marker = 0;
    if (!byteAt(at + 1, marker)) return extent;
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0xD9) {
      extent.end = at;
      return extent;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD8 || marker == 0x00) return extent;
    uint8 l[2];
    if (!byteAt(at, l[0]) || !byteAt(at + 1, l[1])) return extent;
    const uint32 segment = uint32(l[0]) << 8 | l[1];
    if (segment < 2) return extent;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && extent.samples == 0 && segment >= 8) {
      uint8 f[6];
      for (uint32 k = 0; k < 6; ++k)
        if (!byteAt(at + 2 + k, f[k])) return extent;
      const uint64 height = uint32(f[1]) << 8 | f[2], width = uint32(f[3]) << 8 | f[4];
      extent.samples = height * width * f[5];
    }
    at += segment;
    if (marker == 0xDA) entropy = true;
  }
}

}  // namespace

wz_shared& wz_info::Shared() const {
  if (!fShared) dng_throw_program_error();
  return static_cast<wz_shared&>(*fShared);
}

wz_ifd& wz_info::FirstIFD() const {
  if (fIFDCount == 0 || !fIFD[0]) dng_throw_bad_format("no image directory");
  return static_cast<wz_ifd&>(*fIFD[0]);
}

std::unique_ptr<dng_exif> wz_info::MakeExif(dng_host&) { return std::make_unique<wz_exif>(); }

std::unique_ptr<dng_shared> wz_info::MakeShared(dng_host&) { return std::make_unique<wz_shared>(); }

std::unique_ptr<dng_ifd> wz_info::MakeIFD(dng_host&) { return std::make_unique<wz_ifd>(); }

std::unique_ptr<wz_negative> ReadTIFFNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fIFDCount == 0 || !info.fIFD[0]) return nullptr;
  wz_ifd& ifd = info.FirstIFD();
  const uint32 extra = std::min(ifd.fExtraSamplesCount, ifd.fSamplesPerPixel);
  const uint32 colors = ifd.fSamplesPerPixel - extra;
  const uint32 pi = ifd.fPhotometricInterpretation;
  const uint32 bits = ifd.fBitsPerSample[0];
  const bool supported = ((pi == piBlackIsZero && colors == 1) || (pi == piRGB && colors == 3) ||
                          (pi == piYCbCr && colors == 3 && ifd.fCompression == ccJPEG)) &&
                         (bits == 8 || bits == 16) && ifd.fSampleFormat[0] == 1;
  if (!supported) {
    // The kinds a user meets, by name; the calibration's reasons list the
    // kinds it reads.
    if (wz_host* engine = dynamic_cast<wz_host*>(&host)) {
      if (ifd.fSampleFormat[0] == 3)
        engine->NoteRefusal(
            "it is a floating-point TIFF, which is not read: calibration reads 8- or 16-bit grey or RGB TIFF files");
      else if (pi == 5)  // separated: CMYK inks
        engine->NoteRefusal("it is a CMYK image: calibration reads grey, RGB or raw samples");
    }
    return nullptr;
  }
  if (!ifd.CanRead()) return nullptr;

  const dng_int_rect bounds(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth));
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  const int32 photometric = int32(pi == piYCbCr ? piRGB : pi);
  if (host.NeedsImage()) {
    std::unique_ptr<dng_image> image = host.MakeImage(bounds, ifd.fSamplesPerPixel, ifd.PixelType());
    if (ifd.ReadImage(host, stream, *image)) negative->SetIsDamaged(true);
    if (extra) image = FirstPlanes(host, *image, colors);
    AdoptRenderedImage(*negative, std::move(image), wz_source_tiff, photometric, bits);
  } else {
    // A read for the metadata alone (a file added to a project) takes the
    // frame from the directory: decoding it there held the caller up for
    // as long as the whole picture takes.
    AdoptRenderedFrame(*negative, bounds.Width(), bounds.Height(), colors, wz_source_tiff, photometric, bits);
  }
  if (extra) negative->SetHasTransparency(true);
  if (info.fValuesLost) negative->SetIsDamaged(true);
  negative->SetSourceICCProfile(ReadTIFFICCProfile(host, stream, ifd));
  // Damaged metadata blocks cost the metadata, not the picture.
  try {
    negative->ReadMetadataBlocks(host, stream, info);
  } catch (const dng_exception& e) {
    if (IsTransient(host, e)) throw;
    negative->SetIsDamaged(true);
  }
  TakeMetadata(*negative, info);
  return negative;
}

std::unique_ptr<wz_negative> ReadJPEGNegative(dng_host& host, dng_stream& stream, wz_jpeg_import import) {
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  const auto refuse = [engine](const char* why) {
    if (engine) engine->NoteRefusal(why);
    dng_throw_bad_format(why);
  };
  const uint64 fileLength = stream.Length();
  if (fileLength < 4) refuse("it is too short for a JPEG file");
  // The signature before any memory is spent on the file.
  uint8 head[2];
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(head, 2);
  if (head[0] != 0xFF || head[1] != 0xD8) refuse("it is not a JPEG file");
  // A file within the smaller bound is read whole at once; a larger one
  // only up to the end of its first image, and only when its pixels can
  // need that much data.
  uint64 length = fileLength;
  if (fileLength > kJPEGWholeReadBytes) {
    const JPEGExtent extent = ScanJPEGExtent(stream, fileLength);
    length = extent.end;
    if (length > JPEGDataBound(extent.samples) || length > 0xFFFFFFFFu)
      refuse("its JPEG data are larger than its pixels can need, beyond the memory a read may take");
  }
  std::unique_ptr<dng_memory_block> bytes = host.Allocate(length);
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(bytes->Buffer(), static_cast<uint32>(length));
  const uint8* data = bytes->Buffer_T<uint8>();

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  const std::vector<uint8> exif = FindJPEGExif(data, length);
  if (exif.size() >= 8 && StartsTIFF(exif.data())) {
    // Damaged EXIF data cost the metadata, not the picture.
    try {
      dng_stream exifStream(exif.data(), static_cast<uint32>(exif.size()));
      wz_info info;
      info.Parse(host, exifStream);
      info.PostParse(host);
      TakeMetadata(*negative, info);
    } catch (const dng_exception& e) {
      if (IsTransient(host, e)) throw;
      negative->SetIsDamaged(true);
    }
  }

  nxjpeg_ensure_lib_init();
  int32 cell = 0;
  std::unique_ptr<dng_image> image;
  try {
    NXJPEGDecodeOptions options;
    NXJPEGDecodeOptionsInitDefault(&options);
    NXJPEG::Decoder decoder(data, static_cast<uint32>(length), options, false);
    NXJPEGHeader header;
    decoder.ReadHeader(header);
    const uint32 planes = header.componentCount;
    int32 colorCode = 0;
    switch (planes) {
      case 1: colorCode = kNXJPEGColorGray; break;
      case 3: colorCode = kNXJPEGColorRGB; break;
      case 4: colorCode = kNXJPEGColorCMYK; break;
      default: dng_throw_bad_format("JPEG components");
    }
    if (header.width == 0 || header.height == 0) dng_throw_bad_format("JPEG size");
    const bool linear = import == wz_jpeg_import::kLinearROMM && planes == 3;
    const dng_int_rect bounds(0, 0, header.height, header.width);
    image = host.MakeImage(bounds, planes, linear ? ttShort : ttByte);
    wz_TiledContentWriter writer(*image, bounds, 0, planes, cell);
    if (linear) writer.SetConversion(dng_space_sRGB::Get(), dng_space_ProPhoto::Get());
    decoder.ReadTiledContent(colorCode, writer);
    // Damaged data the decoder passed over: the image is used, and the user
    // is told.
    uint32_t warnings = 0;
    if (NXJPEGDecoderGetWarningCount(decoder.ref, &warnings) == 0 && warnings > 0) {
      negative->SetIsDamaged(true);
      if (engine) engine->AddDecodeWarnings(warnings);
    }
  } catch (const NXJPEG::Exception& e) {
    const int32 code = cell ? cell : nxjpeg_result_to_dng_error(e.Code());
    if (engine && (code == dng_error_bad_format || code == dng_error_end_of_file)) {
      const std::string kind = JPEGFrameKindRefusal(data, length);
      engine->NoteRefusal(kind.empty() ? "its JPEG data are damaged or cut short" : kind);
    }
    dng_throw_exception(code);
  }
  if (cell) dng_throw_exception(cell);
  const uint32 planes = image->Planes();
  const uint32 bits = image->PixelType() == ttShort ? 16 : 8;
  AdoptRenderedImage(*negative, std::move(image), wz_source_jpeg, planes == 1 ? int32(piBlackIsZero) : int32(piRGB),
                     bits);
  // The linear import holds linear ProPhoto RGB, whatever the file embeds.
  if (bits == 8) negative->SetSourceICCProfile(FindJPEGICCProfile(data, length));
  return negative;
}

wz_negative_readers wz_engine_negative_readers(wz_jpeg_import jpeg) {
  wz_negative_readers readers;
  readers[0] = ReadDNGNegative;
  readers[1] = ReadCanonCR2Negative;
  readers[2] = ReadCanonCRWNegative;
  readers[3] = ReadCanonTIFFRawNegative;
  readers[4] = ReadContaxNegative;
  readers[5] = ReadEpsonNegative;
  readers[6] = [](dng_host& host, dng_stream& stream, wz_info&) {
    const wz_host* engine = dynamic_cast<const wz_host*>(&host);
    return wz_read_x3f(host, stream, engine && engine->AllowsUncalibratedX3FColour());
  };
  readers[7] = ReadFujifilmNegative;
  readers[8] = ReadHasselbladNegative;
  readers[9] = ReadKodakDCSProNegative;
  readers[10] = ReadKodakEasyShareNegative;
  readers[11] = ReadKodakDCSNegative;
  readers[12] = ReadLeafNegative;
  readers[13] = ReadMamiyaNegative;
  readers[14] = ReadMinoltaNegative;
  readers[15] = ReadNikonNEFNegative;
  readers[16] = ReadOlympusNegative;
  readers[17] = ReadPanasonicNegative;
  readers[18] = ReadPentaxNegative;
  readers[19] = ReadPhaseOneNegative;
  readers[20] = ReadSamsungNegative;
  readers[21] = ReadSonyF828Negative;
  readers[22] = ReadSonySR2Negative;
  readers[23] = ReadSonyA100Negative;
  readers[24] = ReadSonyARWNegative;
  readers[25] = [](dng_host& host, dng_stream& stream, wz_info& info) {
    return info.fMagic == magicTIFF || info.fMagic == magicBigTIFF ? ReadTIFFNegative(host, stream, info) : nullptr;
  };
  readers[26] = [jpeg](dng_host& host, dng_stream& stream, wz_info&) -> std::unique_ptr<wz_negative> {
    uint8 head[2] = {0, 0};
    if (stream.Length() < 4) return nullptr;
    stream.SetPositionUnchecked(0);
    stream.ReadBytes(head, 2);
    if (head[0] != 0xFF || head[1] != 0xD8) return nullptr;
    return ReadJPEGNegative(host, stream, jpeg);
  };
  return readers;
}

const char* wz_fallback_mime(const wz_negative& negative) {
  switch (negative.SourceKind()) {
    case wz_source_dng: return "image/dng";
    // Rendered images keep theirs as their readers leave it: what a save
    // records as converted from follows it.
    case wz_source_jpeg:
    case wz_source_tiff: return nullptr;
    default: break;
  }
  // The readers that leave it empty are the Sony and the older Kodak ones;
  // the camera's make names the family for any other.
  static const struct {
    const char* make;
    const char* mime;
  } kMakes[] = {{"SONY", "image/x-sony-raw"},           {"KODAK", "image/x-kodak-raw"},
                {"EASTMAN KODAK", "image/x-kodak-raw"}, {"SIGMA", "image/x-sigma-x3f"},
                {"MINOLTA", "image/x-minolta-raw"},     {"KONICA MINOLTA", "image/x-minolta-raw"}};
  if (const dng_exif* exif = negative.Metadata().GetExif()) {
    const char* make = exif->fMake.Get();
    for (const auto& row : kMakes) {
      const size_t n = std::strlen(row.make);
      if (exif->fMake.Length() >= n && strncasecmp(make, row.make, n) == 0) return row.mime;
    }
  }
  return "image/x-raw";
}

std::unique_ptr<wz_negative> wz_read_with_readers(dng_host& host, dng_stream& stream, wz_info& info,
                                                  const wz_negative_readers& readers) {
  for (size_t i = 0; i < readers.size(); ++i) {
    if (!readers[i]) continue;
    stream.SetPositionUnchecked(0);
    if (std::unique_ptr<wz_negative> negative = readers[i](host, stream, info)) return negative;
    if (i == 0 && info.fShared && info.fShared->fDNGVersion != 0) return nullptr;
  }
  return nullptr;
}

namespace {

// Whether a parsed directory's strip or tile starts among its own entries:
// a pointer or an entry count gone wrong, which makes a reader decode the
// directory's bytes (or its entries the data's) as the picture. A byte
// count that runs on over a later directory is left alone: cameras
// overstate them.
bool StripsOverTheirDirectory(dng_stream& stream, const wz_info& info) {
  TempBigEndian order(stream, info.fBigEndian);
  const uint64 length = stream.Length();
  const auto over = [&](const dng_ifd* ifd) {
    if (!ifd || ifd->fThisIFD == 0 || ifd->fThisIFD + (info.IsBigTIFF() ? 8 : 2) > length) return false;
    stream.SetPositionUnchecked(ifd->fThisIFD);
    const uint64 start = ifd->fThisIFD,
                 end = start + info.DirectoryBytes(std::min<uint64>(info.ReadEntryCount(stream), length));
    const uint32 strips = std::min<uint32>(ifd->fTileOffsetsCount, kMaxTileInfo);
    for (uint32 i = 0; i < strips; ++i) {
      const uint64 at = ifd->fTileOffset[i], bytes = ifd->fTileByteCount[i];
      if (bytes != 0 && at >= start && at < end) return true;
    }
    return false;
  };
  for (uint32 i = 0; i < info.fIFDCount && i <= kMaxSubIFDs; ++i)
    if (over(info.fIFD[i].get())) return true;
  for (uint32 i = 0; i < info.fChainedIFDCount && i < kMaxChainedIFDs; ++i)
    if (over(info.fChainedIFD[i].get())) return true;
  return false;
}

}  // namespace

std::unique_ptr<wz_negative> wz_read_reader_negative(dng_host& host, dng_stream& stream, wz_info& info,
                                                     wz_jpeg_import jpeg) {
  uint8 head[4] = {0, 0, 0, 0};
  if (stream.Length() >= 8) {
    stream.SetPositionUnchecked(0);
    stream.ReadBytes(head, 4);
  }
  bool damaged = false;
  if (StartsTIFF(head)) {
    stream.SetPositionUnchecked(0);
    info.Parse(host, stream);
    info.PostParse(host);
    wz_parse_sony_private(host, stream, info);
    damaged = StripsOverTheirDirectory(stream, info);
  } else if (head[0] == 0 && head[1] == 'M' && head[2] == 'R' && head[3] == 'M') {
    wz_parse_minolta_raw(host, stream, info);
  } else if (!wz_parse_ciff(host, stream, info)) {
    wz_parse_contax(host, stream, info);
  }
  std::unique_ptr<wz_negative> negative = wz_read_with_readers(host, stream, info, wz_engine_negative_readers(jpeg));
  if (!negative) {
    const wz_host* source = dynamic_cast<const wz_host*>(&host);
    dng_throw_exception(wz_unread_file_error(source ? source->SourcePath() : std::string()));
  }
  if (damaged) {
    negative->SetIsDamaged(true);
    negative->AddWarning(
        "The file's directory and the image data it points at overlap: the file is damaged, and the picture read "
        "from it may be wrong.");
  }
  return negative;
}

std::unique_ptr<wz_negative> ReadNegative(dng_host& host, dng_stream& stream, wz_jpeg_import jpeg) {
  wz_sniffer_task task(host.Sniffer(), "ReadNegative", 0.0);
  wz_info info;
  std::unique_ptr<wz_negative> negative = wz_read_reader_negative(host, stream, info, jpeg);
  if (negative->Metadata().SourceMIME().IsEmpty()) {
    if (const char* mime = wz_fallback_mime(*negative)) negative->Metadata().SetSourceMIME(mime);
  }
  if (negative->SourceKind() == wz_source_dng) {
    if (host.NeedsMeta()) {
      negative->ReadMetadataBlocks(host, stream, info);
      wz_camera_profile::Build(host, *negative, kBuiltinProfileNoModelCode);
    }
    negative->Metadata().KeepOriginalExif();
    if (negative->Stage1Image()) negative->ValidateRawImageDigest(host);
  }
  // A maker negative's corrections live in its opcode lists and its stage-3
  // merge, so it goes through the same later stages as a DNG before anyone
  // renders it. A negative from the cache or a preview read has no stage 1.
  if ((negative->SourceKind() == wz_source_dng || negative->SourceKind() == wz_source_maker_raw) &&
      negative->Stage1Image() && !negative->Stage3Image()) {
    negative->BuildStage2Image(host);
    negative->BuildStage3Image(host);
  }
  // Raw and DNG negatives of the bodies with a known pixel pitch carry
  // their focal-plane resolution from here on.
  if (host.NeedsMeta() && (negative->SourceKind() == wz_source_maker_raw || negative->SourceKind() == wz_source_dng)) {
    wz_fill_focal_plane_resolution(*negative);
  }
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // The original file travels with a raw negative when the host keeps it
  // and knows where the file lies.
  if (engine && engine->SourceDirectory() && !engine->SourcePath().empty() && host.NeedsMeta() &&
      host.KeepOriginalFile() && negative->IsRaw() && wz_file_system::Get()) {
    if (std::unique_ptr<dng_memory_block> original = wz_make_original_raw_file_data(*engine, stream)) {
      negative->SetOriginalRawFileData(std::move(original));
    }
  }
  AssignBuiltInNoiseProfile(*negative);
  // A developed negative is offered to the negative disk cache, from which
  // the next read of the file with the same settings and sizes is served.
  // One whose reading met damage is not: a read served from the cache could
  // not tell the user so.
  if (engine && host.NeedsImage() && negative->Stage3Image() && !negative->IsDamaged() &&
      negative->Warnings().empty() && engine->DecodeWarnings() == 0) {
    engine->StoreInNegativeCache(*negative);
  }
  return negative;
}
