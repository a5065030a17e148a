#include "raw/formats/wz_sony_a100.h"

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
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

std::unique_ptr<wz_negative> ReadSonyA100Negative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared) return nullptr;
  wz_shared& shared = info.Shared();
  wz_sony_a100_private data;
  const uint64 container = wz_sony_a100_container_offset(stream, shared, info.fBigEndian);
  if (!wz_parse_sony_a100_private(stream, container, data)) return nullptr;
  if (data.prdVersion != 0x32313837) return nullptr;  // "2187"
  // The data lies where the directory of the frame's size says; a file
  // without one has it right after the container.
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const dng_ifd* ifd = info.fIFD[i].get();
    if (ifd && ifd->fImageWidth == 3880 && ifd->fImageLength == 2600 && ifd->fTileOffsetsCount >= 1) {
      data.rawDataOffset = ifd->fTileOffset[0];
      break;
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
