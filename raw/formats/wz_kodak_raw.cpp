/*
 * Builds negatives for three groups of Kodak models, told apart by model code and by how the
 * directories describe the data. Each reader returns null for a file it does not recognise, then
 * sets crop and orientation and leaves early if the host needs no pixels or wz_from_negative_cache
 * succeeds. Otherwise it reads the raw image, through ReadImage or the Kodak decoders, sets the
 * levels and hands the image over as Bayer or linear data. The DCS readers also read a curve and
 * install it as the linearization table unless it is empty.
 */
#include "raw/formats/wz_kodak_raw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_kodak_decoder.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"
#include "raw/stages/wz_white_balance.h"

namespace {

constexpr uint32 kKodakCFA = 32803;
constexpr uint32 kKodak65000 = 65000;
constexpr uint32 kKodak262 = 262;
constexpr uint32 kKodakMaxCurve = 65536;
constexpr int32 kKodakSmoothHalf = 32;  // a window of 65 entries

// The first directory marked as the full-size image, or -1.
int32 KodakRawIFDIndex(const wz_info& info) {
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const wz_ifd* ifd = wz_info_ifd(info, i);
    if (ifd && ifd->fUsesNewSubFileType && ifd->fNewSubFileType == 0) return int32(i);
  }
  return -1;
}

// Both limits are inclusive. The lower limit of 16 the readers pass also keeps their crop sizes
// positive when they subtract margins from the unsigned width and length.
bool KodakSizeWithin(const wz_ifd& ifd, uint32 low, uint32 high) {
  return ifd.fImageWidth >= low && ifd.fImageWidth <= high && ifd.fImageLength >= low && ifd.fImageLength <= high;
}

void KodakCrop(dng_negative& negative, uint32 left, uint32 top, uint32 width, uint32 height) {
  negative.SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
  negative.SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
}

// N 16-bit values at the offset, in the stream's byte order; none for N =
// 0. The count comes from the file, so the values must all be there before
// anything is allocated.
std::vector<uint16> KodakReadCurve(dng_stream& stream, uint64 offset, uint64 count) {
  if (count == 0) return {};
  if (count > kKodakMaxCurve) dng_throw_bad_format("Kodak curve length");
  const uint64 length = stream.Length();
  // Comparing with the bytes left divided by 2 avoids overflow: with five bytes left, two values
  // fit and a count of 3 throws.
  if (offset > length || count > (length - offset) / 2) dng_throw_end_of_file();
  std::vector<uint16> curve(count);
  stream.SetPositionUnchecked(offset);
  for (uint16& v : curve) v = stream.ReadUInt16();
  return curve;
}

// True for an empty curve too. A curve shorter than the data range counts as identity if the
// entries it has match their indexes.
bool KodakIsIdentity(const std::vector<uint16>& curve) {
  for (size_t i = 0; i < curve.size(); ++i)
    if (curve[i] != i) return false;
  return true;
}

void KodakSetLinearization(dng_host& host, dng_negative& negative, const std::vector<uint16>& curve) {
  // An empty curve means the samples are used as they are, so no table is installed.
  if (curve.empty()) return;
  std::unique_ptr<dng_memory_block> block = host.Allocate(curve.size() * 2);
  std::copy(curve.begin(), curve.end(), block->Buffer_T<uint16>());
  negative.SetLinearizationTable(std::move(block));
}

// Takes the image over, so callers must not use it afterwards. Clearing the mosaic description
// keeps the samples from being treated as a colour filter pattern; this serves three-plane images
// and the monochrome models.
void KodakAdoptLinear(dng_negative& negative, std::unique_ptr<dng_image>& image) {
  negative.SetStage1Image(std::move(image));
  negative.ClearMosaicInfo();
}

// The camera's white, from its preset and colour temperature.
void KodakProWhite(const wz_shared& shared, int32 code, dng_negative& negative) {
  const int32 preset = shared.fKodakWBPreset, temperature = shared.fKodakColorTemperature;
  // The range check also guards the index into fKodakWBNeutrals below.
  if (preset < 0 || preset > 5) return;
  // Presets 0 to 3 go by the recorded temperature. Presets 4 and 5, or a temperature below 1, fall
  // back to the recorded neutral, and without three channels there the negative's white is left
  // alone.
  if (temperature >= 1 && preset <= 3) {
    if (code == 148) {
      // On code 148 preset 2 keeps its temperature and adds a tint of 35; on the other codes it
      // ignores the temperature and takes a fixed illuminant.
      negative.SetCameraWhiteXY(wz_temperature_tint_to_xy(temperature, preset == 2 ? 35 : 0));
    } else {
      // Preset 2 is fluorescent light on these bodies.
      negative.SetCameraWhiteXY(preset == 2 ? wz_illuminant_white_xy(6) : wz_temperature_tint_to_xy(temperature, 0));
    }
  } else if (shared.fKodakWBNeutrals[preset].Count() == 3) {
    negative.SetCameraNeutral(shared.fKodakWBNeutrals[preset]);
  }
}

// A reduced image from the first preview directory nearest the host's
// size; none when none fits or its read fails for a reason that is not
// the host's to hear.
std::unique_ptr<dng_image> KodakPreviewImage(dng_host& host, dng_stream& stream, const wz_info& info,
                                             const dng_negative& negative) {
  wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const wz_ifd* ifd = wz_info_ifd(info, i);
    // The directory must also pass the check for what wz_read_kodak_image can read, so a chosen
    // candidate is one it has a path for.
    if (ifd && ifd->fUsesNewSubFileType && ifd->fNewSubFileType == 1 && wz_is_kodak_raw_ifd(*ifd))
      chooser.AddCandidate(i, std::max(ifd->fImageWidth, ifd->fImageLength));
  }
  const uint32 best = chooser.BestIndex();
  if (best == kWZNoPreview) return nullptr;
  try {
    return wz_read_kodak_image(*wz_info_ifd(info, best), host, stream);
  } catch (const dng_exception& e) {
    // Transient errors, as the host defines them, must reach the caller. Other errors end in null,
    // and the caller then reads the full raw image.
    if (host.IsTransientError(e.ErrorCode())) throw;
  }
  return nullptr;
}

}  // namespace

// Accepts two layouts: uncompressed 16-bit samples, and compression 65000 with 12-bit samples and
// a block table. A zero data offset or table offset counts as absent.
bool wz_is_kodak_raw_ifd(const wz_ifd& ifd) {
  if (ifd.fTileOffset[0] == 0 || !KodakSizeWithin(ifd, 16, 30000)) return false;
  const uint32 spp = ifd.fSamplesPerPixel;
  if (ifd.fCompression == 1) return ifd.fBitsPerSample[0] == 16 && (spp == 1 || spp == 3);
  if (ifd.fCompression != kKodak65000 || ifd.fTag65001Offset == 0 || ifd.fBitsPerSample[0] != 12) return false;
  // YCbCr data may declare one sample or three, because the reader below takes the plane count
  // from the photometric interpretation and not from this field.
  return ifd.fPhotometricInterpretation == piYCbCr ? (spp == 1 || spp == 3) : spp == 1;
}

std::unique_ptr<dng_image> wz_read_kodak_image(const wz_ifd& ifd, dng_host& host, dng_stream& stream) {
  const uint32 pi = ifd.fPhotometricInterpretation;
  // Must agree with the decoders: the YCbCr one writes three planes and the CFA one writes a
  // single plane.
  const uint32 planes = pi == piYCbCr || pi == piRGB ? 3 : 1;
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)), planes, ttShort);
  if (ifd.fCompression != kKodak65000) {
    ifd.ReadImage(host, stream, *image);
  } else if (pi == piYCbCr) {
    wz_decode_kodak_ycbcr_65000(ifd, host, stream, *image);
  } else {
    wz_decode_kodak_65000(ifd, *image, host, stream);
  }
  return image;
}

// Replaces x with its moving average over 65 entries, three times over. A running sum makes each
// pass linear in n, whatever the window's width.
void wz_smooth_black_deltas(dng_host& host, real64* x, uint32 n) {
  if (n == 0) return;
  std::unique_ptr<dng_memory_block> scratch = host.Allocate(uint64(n) * sizeof(real64));
  real64* out = scratch->Buffer_T<real64>();
  const int64 last = int64(n) - 1;
  // Reflected through the end entries; a list shorter than the window
  // reflects no further than its other end.
  const auto at = [x, last](int64 i) {
    // Mirrors through the end point and not just the index, so a slope continues past the edge:
    // with x[0] = 10 and x[1] = 12, entry -1 reads as 8. A straight ramp therefore keeps its ends.
    if (i < 0) return 2 * x[0] - x[std::min(-i, last)];
    if (i > last) return 2 * x[last] - x[last - std::min(i - last, last)];
    return x[i];
  };
  for (int pass = 0; pass < 3; ++pass) {
    real64 sum = 0;
    // In a list this long, entries -k and k add up to 2 * x[0], so the 32 pairs and the middle
    // make 65 * x[0]. In a short list the clamped reflection breaks that pairing, and the sum is
    // taken term by term.
    if (last > kKodakSmoothHalf) {
      sum = 65 * x[0];
    } else {
      for (int64 k = -kKodakSmoothHalf; k <= kKodakSmoothHalf; ++k) sum += at(k);
    }
    for (int64 i = 0; i <= last; ++i) {
      out[i] = sum / 65;
      // Slides the window from i to i + 1: entry i + 33 comes in and entry i - 32 leaves. Both
      // must still be unsmoothed values, which is why results go to out and are copied back only
      // after the pass.
      sum += at(i + kKodakSmoothHalf + 1) - at(i - kKodakSmoothHalf);
    }
    std::copy(out, out + n, x);
  }
}

// Fills one black offset per column and one per row, smooths both lists and stores them in the
// negative. The counts come from the image bounds, so the image has to exist first, and the caller
// has checked that neither offset is 0.
void wz_read_kodak_black_deltas(const wz_shared& shared, dng_host& host, dng_negative& negative, const dng_image& image,
                                dng_stream& stream) {
  const uint32 width = image.Bounds().Width(), height = image.Bounds().Height();
  std::unique_ptr<dng_memory_block> columns = host.Allocate(uint64(std::max(width, 1u)) * sizeof(real64));
  std::unique_ptr<dng_memory_block> rows = host.Allocate(uint64(std::max(height, 1u)) * sizeof(real64));
  const auto read = [&stream](uint64 offset, real64* values, uint32 count) {
    stream.SetPositionUnchecked(offset);
    // The stored values are signed 16-bit and change sign here: 0xFFFE is -2 in the file and
    // becomes 2.0.
    for (uint32 i = 0; i < count; ++i) values[i] = -real64(int16(stream.ReadUInt16()));
  };
  read(shared.fKodakBlackDeltaHOffset, columns->Buffer_T<real64>(), width);
  read(shared.fKodakBlackDeltaVOffset, rows->Buffer_T<real64>(), height);
  wz_smooth_black_deltas(host, columns->Buffer_T<real64>(), width);
  wz_smooth_black_deltas(host, rows->Buffer_T<real64>(), height);
  negative.SetBlackLevelDeltaV(rows->Buffer_T<real64>(), height);
  negative.SetBlackLevelDeltaH(columns->Buffer_T<real64>(), width);
}

// Handles codes 143 to 151, whose raw data is compression 65000, either as one CFA plane or as
// YCbCr that decodes to RGB. Code 145 takes its own way throughout: no white, no preview, and
// linear data.
std::unique_ptr<wz_negative> ReadKodakDCSProNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount < 2) return nullptr;
  wz_shared& shared = info.Shared();
  const int32 code = wz_maker_model_code(info);
  if (code < 143 || code > 151) return nullptr;
  const int32 rawIndex = KodakRawIFDIndex(info);
  if (rawIndex < 1 || !wz_info_ifd(info, uint32(rawIndex))) return nullptr;
  const wz_ifd raw(*wz_info_ifd(info, uint32(rawIndex)));
  const uint32 pi = raw.fPhotometricInterpretation, spp = raw.fSamplesPerPixel;
  // Narrower than wz_is_kodak_raw_ifd, which also accepts uncompressed data and sides of up to
  // 30000.
  if (!wz_is_kodak_raw_ifd(raw) || !KodakSizeWithin(raw, 16, 10000) || raw.fCompression != kKodak65000) return nullptr;
  if (!((pi == kKodakCFA && spp == 1) || (pi == piYCbCr && (spp == 1 || spp == 3)))) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_make_maker_negative(host, info, code, "image/x-kodak-raw");
  const uint32 W = raw.fImageWidth, L = raw.fImageLength;
  if (code >= 148) {
    uint32 w = W - 8, h = L - 8;
    // For three known sizes the crop is a round number centred in the frame: 4516 x 3012 with
    // origin (8, 6) leaves 8 columns and 6 rows on the far sides too. Other sizes run to the right
    // edge and stop two rows above the bottom.
    if (W == 4516 && L == 3012) w = 4500, h = 3000;
    if (W == 3016 && L == 2012) w = 3000, h = 2000;
    if (W == 2266 && L == 1512) w = 2250, h = 1500;
    KodakCrop(*negative, 8, 6, w, h);
  } else {
    KodakCrop(*negative, 4, 4, W - 8, L - 8);
  }
  wz_ifd0_base_orientation(*negative, info);
  if (!host.NeedsImage()) return negative;

  // The DCS760M is monochrome: it has no white balance and no colour preview.
  if (code != 145) KodakProWhite(shared, code, *negative);
  const dng_exif* exif = negative->Metadata().GetExif();
  if (shared.fKodakBaseISO > 0 && exif && exif->fISOSpeedRatings[0] > 0) {
    // One stop for each doubling over the base: ISO 400 on a base of 100 adds 2. The clamp leaves
    // speeds below the base unchanged and caps the gain at 4.
    const real64 stops = std::log2(exif->fISOSpeedRatings[0] / shared.fKodakBaseISO);
    negative->SetBaselineExposure(negative->BaselineExposure() + std::clamp(stops, 0.0, 4.0));
  }
  // White and baseline exposure are set before this point, so they are in place even when the
  // function returns here.
  if (wz_from_negative_cache(host, *negative)) return negative;

  std::unique_ptr<dng_image> image;
  // A reduced image is tried only for a preview with a stated size. If that yields nothing, the
  // raw directory is decoded as usual.
  if (host.ForPreview() && host.PreferredSize() != 0 && code != 145)
    image = KodakPreviewImage(host, stream, info, *negative);
  const bool fromPreview = image != nullptr;
  if (!image) image = wz_read_kodak_image(raw, host, stream);

  // The curve applies to whichever image was read, reduced or full. An identity curve is dropped,
  // which also selects the plain 1023 white level below.
  std::vector<uint16> curve = KodakReadCurve(stream, shared.fKodakLinearizationOffset, shared.fKodakLinearizationCount);
  if (KodakIsIdentity(curve)) curve.clear();
  if (code <= 147) {
    // Codes 143 to 147 take their white from the brightest sample found, held to 3500..4095, so a
    // dark picture with a maximum of 2000 still gets 3500.
    const uint32 top = wz_image_max_value(host, *image, 0, 1, image->Bounds());
    negative->SetWhiteLevel(std::clamp(top, 3500u, 4095u));
  } else {
    // A curve shorter than the 10-bit range gives its last entry.
    negative->SetWhiteLevel(curve.empty() ? 1023 : curve[std::min<size_t>(1023, curve.size() - 1)]);
  }
  KodakSetLinearization(host, *negative, curve);
  if (image->Planes() != 3 && code != 145) {
    wz_adopt_bayer_raw_image(*negative, image, 0);
  } else {
    if (fromPreview) negative->SetIsPreview(true);
    KodakAdoptLinear(*negative, image);
  }
  return negative;
}

// Handles codes 152 to 158, whose sensor data is located by maker fields and a private tag in IFD
// 1 instead of by an ordinary raw directory. The reader builds a description of that data and lets
// ReadImage do the decoding.
std::unique_ptr<wz_negative> ReadKodakEasyShareNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount < 2 || !wz_info_ifd(info, 1)) return nullptr;
  wz_shared& shared = info.Shared();
  const int32 code = wz_maker_model_code(info);
  if (code < 152 || code > 158 || !shared.fKodakIFDTags) return nullptr;
  // A copy, because the fields below are overwritten to describe the sensor data while the parsed
  // directory in info must stay as it was.
  wz_ifd raw(*wz_info_ifd(info, 1));
  const uint32 w = shared.fMakerImageSize[0], h = shared.fMakerImageSize[1];
  const uint32 RW = shared.fKodakRawSize[0], RH = shared.fKodakRawSize[1];
  // The picture size must fit inside the raw size, since it becomes the centred crop below.
  if (raw.fTag64772Position == 0 || w < 8 || h < 8 || RW < w || RH < h) return nullptr;
  raw.fImageWidth = RW;
  raw.fImageLength = RH;
  raw.fBitsPerSample[0] = 12;
  // A CFA description: one sample, whatever picture IFD 1 holds besides.
  raw.fSamplesPerPixel = 1;
  raw.fPhotometricInterpretation = kKodakCFA;
  raw.SetSingleStrip();
  raw.fTileOffsetsCount = 1;
  raw.fTileOffset[0] = raw.fTag64772Position;
  raw.fTileByteCountsCount = 1;
  // Twelve bits a sample, rounded up to whole bytes: 3000 x 2000 gives 9,000,000. The product is
  // formed in 64 bits and then limited to what the 32-bit field can hold.
  raw.fTileByteCount[0] = uint32(std::min<uint64>((uint64(RW) * RH * 12 + 7) / 8, 0xFFFFFFFFu));

  std::unique_ptr<wz_negative> negative = wz_make_maker_negative(host, info, code, "image/x-kodak-raw");
  negative->SetDefaultCropSize(dng_unsigned_rational(w, 1), dng_unsigned_rational(h, 1));
  wz_center_default_crop(*negative, dng_int_point(int32(RH), int32(RW)));
  wz_ifd0_base_orientation(*negative, info);
  // The shortcut needs a wz_host; with a plain dng_host the cast gives null and the step is
  // skipped.
  if (wz_host* engine = dynamic_cast<wz_host*>(&host)) {
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{wz_info_ifd(info, 0), true, false, false}}, false))
      return negative;
  }
  if (!host.NeedsImage() || wz_from_negative_cache(host, *negative)) return negative;

  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(RH), int32(RW)), 1, ttShort);
  raw.ReadImage(host, stream, *image);
  negative->SetWhiteLevel(code == 154 ? 4030 : code == 158 ? 4000 : 4095);
  wz_adopt_bayer_raw_image(*negative, image, code == 156 ? 1 : code == 157 ? 0 : 2);
  return negative;
}

// Sorts the remaining DCS codes into three kinds of data: 12-bit lossless JPEG, 8-bit with a curve
// in the raw directory, and 8-bit grey with a curve in directory 0. The kind decides which fields
// are required and where the black level comes from.
std::unique_ptr<wz_negative> ReadKodakDCSNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount < 2) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = wz_maker_model_code(info);
  const bool known =
      code == 59 || code == 60 || (code >= 128 && code <= 131) || code == 133 || (code >= 135 && code <= 142);
  if (!known) return nullptr;
  const int32 rawIndex = KodakRawIFDIndex(info);
  if (rawIndex < 1 || !wz_info_ifd(info, uint32(rawIndex))) return nullptr;
  bool colour = false;
  // A three-sample directory that is not marked full-size shows that the camera records colour.
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const wz_ifd* ifd = wz_info_ifd(info, i);
    if (ifd && int32(i) != rawIndex && !(ifd->fUsesNewSubFileType && ifd->fNewSubFileType == 0) &&
        ifd->fSamplesPerPixel == 3)
      colour = true;
  }
  if ((code == 130 || code == 135) && !colour) return nullptr;
  // Codes 131 and 133 cover a colour and a monochrome body each. Without a colour directory the
  // code moves up by one, which leads to linear data at the end, and the shared record is updated
  // to match.
  if (!colour && code == 131) code = 132;
  if (!colour && code == 133) code = 134;
  shared.fModelCode = code;

  const wz_ifd raw(*wz_info_ifd(info, uint32(rawIndex)));
  const wz_ifd& first = *wz_info_ifd(info, 0);
  const bool coded262 = raw.fCompression == kKodak262 && raw.fSamplesPerPixel == 1 && raw.fBitsPerSample[0] == 8;
  if (!(raw.CanRead() || coded262) || !KodakSizeWithin(raw, 16, 10000) || raw.fSamplesPerPixel != 1) return nullptr;
  // After the change above, each accepted code falls into exactly one of these three groups.
  const bool lossless12 = code == 59 || code == 60 || code >= 137;
  const bool curve8 = code == 128 || code == 129;
  const bool grey8 = code >= 130 && code <= 136;
  const uint32 bits = raw.fBitsPerSample[0], pi = raw.fPhotometricInterpretation;
  if (lossless12 && !(bits == 12 && raw.fCompression == ccJPEG && pi == kKodakCFA)) return nullptr;
  if (curve8 && !(bits == 8 && pi == kKodakCFA && raw.fGrayResponseType == ttShort && raw.fGrayResponseCount == 256))
    return nullptr;
  if (grey8 &&
      !(bits == 8 && pi == piBlackIsZero && first.fGrayResponseType == ttShort && first.fGrayResponseCount == 256))
    return nullptr;

  std::unique_ptr<wz_negative> negative = wz_make_maker_negative(host, info, code, nullptr);
  const int32 W = int32(raw.fImageWidth), L = int32(raw.fImageLength);
  // Grey files keep two masked columns at each side out of the active area. The crop is measured
  // from that area: a width of 1000 leaves 996 active and 988 in the crop.
  const dng_int_rect area = grey8 ? dng_int_rect(0, 2, L, W - 2) : dng_int_rect(0, 0, L, W);
  KodakCrop(*negative, 4, 4, area.Width() - 8, area.Height() - 8);
  wz_ifd0_base_orientation(*negative, info);
  if (!host.NeedsImage()) return negative;
  const int32 preset = shared.fKodakWBPreset;
  if (preset >= 0 && preset <= 5 && shared.fKodakWBNeutrals[preset].Count() == 3)
    negative->SetCameraNeutral(shared.fKodakWBNeutrals[preset]);
  if (wz_from_negative_cache(host, *negative)) return negative;

  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, L, W), 1, ttShort);
  if (coded262) {
    wz_decode_kodak_262(raw, host, stream, *image);
  } else {
    raw.ReadImage(host, stream, *image);
  }
  std::vector<uint16> curve;
  if (grey8) {
    // Kept even when it is an identity, because the white level and the masked columns are looked
    // up in it below. The 256 entries were checked above.
    curve = KodakReadCurve(stream, first.fGrayResponseOffset, 256);
  } else {
    curve = KodakReadCurve(stream, raw.fGrayResponseOffset, raw.fGrayResponseCount);
    if (KodakIsIdentity(curve)) curve.clear();
  }
  if (code == 128) {
    negative->SetBlackLevel(32.0);
    negative->SetWhiteLevel(1023);
  } else if (grey8) {
    negative->SetWhiteLevel(curve[255]);
    // The two columns at each side are masked: their mean code through
    // the curve is the black.
    real64 sum = 0;
    // Holds one column of the full height. A row step of 1 packs its samples one after another.
    std::vector<uint16> column(static_cast<size_t>(L));
    for (int32 c : {0, 1, W - 2, W - 1}) {
      dng_pixel_buffer buffer;
      buffer.fArea = dng_int_rect(0, c, L, c + 1);
      buffer.fPlane = 0;
      buffer.fPlanes = 1;
      buffer.fColStep = 1;
      buffer.fRowStep = 1;
      buffer.fPlaneStep = 1;
      buffer.fPixelType = ttShort;
      buffer.fPixelSize = 2;
      buffer.fData = column.data();
      image->Get(buffer);
      // Samples go through the curve before they are averaged, since the mean code put through a
      // bent curve would give another black. The limit of 255 keeps the index inside the table.
      for (uint16 v : column) sum += curve[std::min<uint16>(v, 255)];
    }
    negative->SetBlackLevel(sum / (4.0 * L));
    negative->SetActiveArea(area);
    // Given in whole-image coordinates: the two strips beside the active area, the same four
    // columns averaged above.
    const dng_int_rect masked[2] = {dng_int_rect(0, 0, L, 2), dng_int_rect(0, W - 2, L, W)};
    negative->SetMaskedAreas(2, masked);
  } else {
    // Without its black deltas the data cannot be levelled: a later
    // reader may know the file.
    if (shared.fKodakBlackDeltaHOffset == 0 || shared.fKodakBlackDeltaVOffset == 0) return nullptr;
    wz_read_kodak_black_deltas(shared, host, *negative, *image, stream);
    negative->SetWhiteLevel(4095);
  }
  KodakSetLinearization(host, *negative, curve);
  // These codes have no colour filter pattern to describe, so their single plane is stored as
  // linear data.
  if (code == 132 || code == 134 || code == 142) {
    KodakAdoptLinear(*negative, image);
  } else {
    wz_adopt_bayer_raw_image(*negative, image, 0);
  }
  return negative;
}
