#include "raw/formats/wz_contax.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"

namespace {

constexpr uint32 kContaxWidth = 3072, kContaxHeight = 2048;
constexpr uint64 kContaxDataOffset = 2048;
constexpr uint32 kContaxModelCode = 61;

}  // namespace

bool wz_parse_contax(dng_host&, dng_stream& stream, wz_info& info) {
  // The camera writes its container name 25 bytes into the head.
  constexpr uint64 kMarkAt = 25;
  char head[7];
  if (stream.Length() < kMarkAt + sizeof(head)) return false;
  stream.SetPositionUnchecked(kMarkAt);
  stream.ReadBytes(head, sizeof(head));
  if (std::memcmp(head, "ARECOYK", 7) != 0) return false;
  auto exif = std::make_unique<wz_exif>();
  exif->fMake.Set("Contax");
  exif->fModel.Set("N Digital");
  info.fMagic = kWZMagicContax;
  info.fExif = std::move(exif);
  info.fShared = std::make_unique<wz_shared>();
  // The as-shot levels: four big-endian words at byte 60, red, green,
  // green, blue.
  constexpr uint64 kLevelsAt = 60;
  if (stream.Length() >= kLevelsAt + 16) {
    TempBigEndian order(stream, true);
    stream.SetPositionUnchecked(kLevelsAt);
    real64 levels[4];
    for (real64& v : levels) v = stream.ReadUInt32();
    info.Shared().SetMakerNeutralFromLevels(levels);
  }
  return true;
}

std::unique_ptr<wz_negative> ReadContaxNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != kWZMagicContax) return nullptr;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-contax-raw");
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, kContaxModelCode);
  negative->SetDefaultCropOrigin(dng_unsigned_rational(30, 1), dng_unsigned_rational(19, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(3008, 1), dng_unsigned_rational(2008, 1));
  if (!host.NeedsImage()) return negative;
  if (info.fShared) wz_set_maker_neutral(*negative, info.Shared());

  // The strip: two samples in three bytes, most significant bits first, as
  // an uncompressed 12-bit TIFF strip holds them. Read here in bands, since
  // the file has no TIFF byte-order mark for the directory reader.
  constexpr uint64 kRowBytes = kContaxWidth / 2 * 3;
  const uint64 length = stream.Length();
  if (length < kContaxDataOffset || (length - kContaxDataOffset) / kRowBytes < kContaxHeight) dng_throw_end_of_file();
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(kContaxHeight), int32(kContaxWidth)), 1, ttShort);
  constexpr uint32 kBand = 16;
  std::vector<uint8> bytes(kRowBytes * kBand);
  std::vector<uint16> samples(size_t(kContaxWidth) * kBand);
  stream.SetPositionUnchecked(kContaxDataOffset);
  for (uint32 top = 0; top < kContaxHeight; top += kBand) {
    host.SniffForAbort();
    stream.ReadBytes(bytes.data(), uint32(bytes.size()));
    for (size_t i = 0, j = 0; i < samples.size(); i += 2, j += 3) {
      samples[i] = uint16(bytes[j] << 4 | bytes[j + 1] >> 4);
      samples[i + 1] = uint16((bytes[j + 1] & 0x0F) << 8 | bytes[j + 2]);
    }
    wz_put_sample_rows(*image, top, kBand, kContaxWidth, samples.data());
  }
  // The first stored row is the container's; every row below it is the
  // picture's, the last one too.
  const dng_int_rect active(1, 0, int32(kContaxHeight), int32(kContaxWidth));
  const uint32 brightest = wz_image_max_value(host, *image, 0, 1, active);
  negative->SetWhiteLevel(std::clamp<uint32>(brightest, 3800, 4095));
  wz_adopt_bayer_raw_image(*negative, image, 0);
  negative->SetActiveArea(active);
  return negative;
}
