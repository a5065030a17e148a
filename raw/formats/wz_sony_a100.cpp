#include "raw/formats/wz_sony_a100.h"

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/formats/wz_sony_bit_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

bool wz_parse_sony_a100_private(dng_stream& stream, uint64 offset, wz_sony_a100_private& out) {
  const uint64 length = stream.Length();
  if (offset == 0 || offset > length || length - offset < 8) return false;
  TempBigEndian bigEndian(stream);
  stream.SetPositionUnchecked(offset);
  if (stream.ReadUInt32() != 0x004D524D) return false;  // "\0MRM"
  const uint64 blocks = stream.ReadUInt32();
  const uint64 end = offset + 8 + blocks;
  if (end > length) return false;
  out = wz_sony_a100_private();
  out.rawDataOffset = end;
  uint64 at = offset + 8;
  while (end - at >= 8) {
    stream.SetPositionUnchecked(at);
    const uint32 name = stream.ReadUInt32();
    const uint64 size = stream.ReadUInt32();
    if (size > end - at - 8) return false;
    if (name == 0x00505244 && size >= 4) out.prdVersion = stream.ReadUInt32();  // "\0PRD"
    if (name == 0x00574247 && size >= 12) {                                     // "\0WBG"
      stream.ReadUInt32();
      for (uint32& w : out.whiteBalance) w = stream.ReadUInt16();
    }
    at += 8 + size;
  }
  return true;
}

uint64 wz_sony_a100_container_offset(dng_stream& stream, const dng_shared& shared, bool bigEndian) {
  const uint64 at = shared.fDNGPrivateDataOffset, length = stream.Length();
  // Four bytes or one long: the value lies in the tag itself either way.
  if (shared.fDNGPrivateDataCount == 0 || at > length || length - at < 4) return 0;
  TempBigEndian order(stream, bigEndian);
  stream.SetPositionUnchecked(at);
  return stream.ReadUInt32();
}

namespace {

// IFD 0's tag 0x14A as one LONG: the body's raw-data offset; 0 when absent.
uint64 SonyA100TaggedOffset(dng_stream& stream, bool bigEndian) {
  const uint64 length = stream.Length();
  if (length < 8) return 0;
  TempBigEndian order(stream, bigEndian);
  stream.SetPositionUnchecked(4);
  const uint64 ifd = stream.ReadUInt32();
  if (ifd > length - 2) return 0;
  stream.SetPositionUnchecked(ifd);
  const uint32 count = stream.ReadUInt16();
  if ((length - ifd - 2) / 12 < count) return 0;
  for (uint32 i = 0; i < count; ++i) {
    stream.SetPositionUnchecked(ifd + 2 + 12 * uint64(i));
    const uint32 tag = stream.ReadUInt16(), type = stream.ReadUInt16(), n = stream.ReadUInt32();
    if (tag == 0x14A && type == ttLong && n == 1) return stream.ReadUInt32();
  }
  return 0;
}

}  // namespace

std::unique_ptr<wz_negative> ReadSonyA100Negative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared) return nullptr;
  wz_shared& shared = info.Shared();
  wz_sony_a100_private data;
  const uint64 container = wz_sony_a100_container_offset(stream, shared, info.fBigEndian);
  if (!wz_parse_sony_a100_private(stream, container, data)) return nullptr;
  // The body's firmware writes "2187"; a file of the body by its model name
  // reads whatever its firmware wrote, as the other readers take it.
  if (data.prdVersion != 0x32313837 && shared.fModelCode != 330) return nullptr;
  // The data lies where IFD 0's tag 0x14A says, as the body writes it over
  // its reduced JPEG's directory, or where the directory of the frame's
  // size says; a file with neither has it right after the container. An
  // offset into the header or the container is damage.
  const uint64 containerEnd = data.rawDataOffset;
  if (const uint64 tagged = SonyA100TaggedOffset(stream, info.fBigEndian); tagged != 0) {
    if (tagged < containerEnd) return nullptr;
    data.rawDataOffset = tagged;
  } else {
    for (uint32 i = 0; i < info.fIFDCount; ++i) {
      const dng_ifd* ifd = info.fIFD[i].get();
      if (ifd && ifd->fImageWidth == 3880 && ifd->fImageLength == 2600 && ifd->fTileOffsetsCount >= 1) {
        data.rawDataOffset = ifd->fTileOffset[0];
        break;
      }
    }
  }
  if (data.rawDataOffset >= stream.Length()) return nullptr;

  shared.fModelCode = 330;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, 330);
  negative->SetDefaultCropSize(dng_unsigned_rational(3872, 1), dng_unsigned_rational(2592, 1));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(4, 1), dng_unsigned_rational(4, 1));
  const wz_ifd* first = info.fIFDCount > 0 ? dynamic_cast<const wz_ifd*>(info.fIFD[0].get()) : nullptr;
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));
  }
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && wz_read_preview_shortcut(*engine, stream, *negative, {{first, true, true, false}}, true)) {
    return negative;
  }
  if (!host.NeedsImage()) return negative;

  const uint32* w = data.whiteBalance;
  if (w[0] != 0 && w[1] != 0 && w[2] != 0 && w[3] != 0) {
    negative->SetCameraNeutral(dng_vector_3(256.0 / w[0], 512.0 / (real64(w[1]) + w[2]), 256.0 / w[3]));
  }
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 2600, 3880), 1, ttShort);
  stream.SetPositionUnchecked(data.rawDataOffset);
  wz_decode_sony_a100(host, stream, *image);
  negative->SetWhiteLevel(4095);
  wz_adopt_bayer_raw_image(*negative, image, 0);
  return negative;
}
