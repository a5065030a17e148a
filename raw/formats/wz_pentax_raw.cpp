/*
 * Builds a wz_negative from a Pentax raw file whose IFDs are already parsed. ReadPentaxNegative
 * settles the model code, gets the model's area, depth and fallback phase from
 * wz_pentax_model_for, and checks that area, the picture area and the frame against each other
 * before it creates anything. Metadata follows, and a preview, a host that needs no image or a
 * cached negative can end the work there. Otherwise wz_decode_pentax or the IFD's own reader fills
 * the full stored frame. That frame is not trimmed: the model's area is recorded as the active
 * area, and the phase and the crop origin count from its corner.
 */
#include "raw/formats/wz_pentax_raw.h"

#include <cmath>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_pentax_decoder.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/stages/wz_white_balance.h"

namespace {

constexpr uint32 kPentaxHuffman = 65535;

// The intersection of A and S is S.
bool PentaxContains(const dng_int_rect& a, const dng_int_rect& s) {
  return s.t >= a.t && s.l >= a.l && s.b <= a.b && s.r <= a.r;
}

bool PentaxNear1(real64 v) { return std::fabs(v - 1.0) < 0.001; }

// The K-5's data the camera already balanced to D55.
void PentaxPreBalanced(const wz_shared& shared, wz_negative& negative) {
  const dng_vector& n = shared.fMakerNeutral;
  // The count is tested first so that the indexing is valid, then green, which is the divisor. Red
  // and blue must both lie within 0.001 of green, as with a neutral of 1, 1, 1; otherwise nothing
  // is changed.
  if (n.Count() != 3 || !(n[1] != 0) || !PentaxNear1(n[0] / n[1]) || !PentaxNear1(n[2] / n[1])) return;
  std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(dng_camera_profile_id());
  spec->SetWhitePointXY(wz_d55_white_xy());
  // The balance is the reciprocal of the neutral the camera would show under D55: a neutral of
  // 0.5, 1, 0.8 gives gains of 2, 1 and 1.25.
  const dng_vector& white = spec->CameraNeutralVector();
  if (white.Count() == 3 && white.MinEntry() > 0)
    negative.SetAnalogBalance(dng_vector_3(1 / white[0], 1 / white[1], 1 / white[2]));
}

}  // namespace

// Fills in the model's area, and for some models its depth and phase, from the code and the stored
// size; false for a code it does not list. Some areas have fixed edges that a smaller frame may
// not reach, so the caller has to compare the result with the real frame.
bool wz_pentax_model_for(int32 code, uint32 W, uint32 L, wz_pentax_model& m) {
  const int32 w = int32(W), l = int32(L);
  // Clears what the caller's structure held, so that branches that set neither bits nor phase
  // leave the defaults.
  m = wz_pentax_model();
  if (code == 280 || (code >= 282 && code <= 287) || code == 316 || code == 317) {
    m.area = dng_int_rect(0, 0, l, w);
  } else if (code == 281) {
    // A frame of two rows or fewer gives an empty area here, which the caller declines.
    m.area = dng_int_rect(0, 0, l - 2, w);
  } else if (code == 288) {
    m.area = dng_int_rect(0, 0, 2608, 3888);
  } else if (code == 289) {
    m.area = dng_int_rect(0, 0, 3124, 4688), m.phase = 2;
  } else if (code >= 290 && code <= 292) {
    m.area = dng_int_rect(0, 0, 2616, 3896);
  } else if (code == 293) {
    m.area = dng_int_rect(2, 0, 3124, 4684), m.phase = 2;
  } else if (code == 294) {
    m.area = dng_int_rect(0, 0, l, 4960), m.bits = 14, m.phase = 2;
  } else if (code == 295 || code == 296) {
    m.area = dng_int_rect(0, 0, l, 4309), m.phase = 2;
  } else if (code == 297) {
    m.area = dng_int_rect(29, 48, 5531, 7376), m.bits = 14, m.phase = 0;
  } else {
    return false;
  }
  return true;
}

// A result of 0 is not a level but asks the caller to measure one from the image.
uint32 wz_pentax_white_level(int32 code, uint32 makerWhite) {
  if ((code >= 281 && code <= 287) || code == 316 || code == 317) return 0;
  // The maker's value can lower the limit but not raise it: 15000 is used as it is, while 0 and
  // 16383 both give 16315.
  if (code == 294) return makerWhite != 0 && makerWhite < 16315 ? makerWhite : 16315;
  if (code == 296) return makerWhite != 0 && makerWhite < 4095 ? makerWhite : 4095;
  // Here a nonzero maker value is taken without a limit.
  if (code == 297) return makerWhite != 0 ? makerWhite : 16383;
  return 4095;
}

std::unique_ptr<wz_negative> ReadPentaxNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount == 0 || !info.fIFD[0]) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = shared.fModelCode;
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  if (!((code >= 280 && code <= 297) || code == 316 || code == 317)) return nullptr;
  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  // 32803 is the TIFF value for a colour filter array, so IFD 0 itself has to hold the mosaic,
  // with one sample per pixel.
  if (!first || first->fPhotometricInterpretation != 32803 || first->fSamplesPerPixel != 1) return nullptr;
  const uint32 width = first->fImageWidth, length = first->fImageLength;
  wz_pentax_model model;
  if (!wz_pentax_model_for(code, width, length, model)) return nullptr;
  const dng_int_rect& A = model.area;
  // A note without the picture's area (older bodies write none) has the
  // model's whole area as its picture.
  const dng_int_rect S = shared.fMakerCropRect.IsEmpty() ? A : shared.fMakerCropRect;
  // The picture area counts from the stored frame's first sample and must lie inside that frame.
  if (S.IsEmpty() || S.r > int32(width) || S.b > int32(length) || S.t < 0 || S.l < 0) return nullptr;
  // Settled before the negative takes the parsed EXIF record, which the
  // readers after this one need.
  if (A.IsEmpty() || int64(width) < A.r || int64(length) < A.b || !PentaxContains(A, S)) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-pentax-raw");
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));

  // A copy, so that the depth and compression set below for reading leave the parsed IFD as it
  // was.
  wz_ifd raw(*first);
  if (code == 280) raw.fBitsPerSample[0] = 16;
  // These models are read as uncompressed, whatever the compression tag says.
  if ((code >= 281 && code <= 287) || code == 316 || code == 317) raw.fCompression = 1;
  // The origin counts from the model's area, which becomes the active area: with code 297 that
  // area starts at column 48, so a picture from column 56 gives 8. Containment was checked above,
  // so neither difference is negative.
  negative->SetDefaultCropOrigin(dng_unsigned_rational(uint32(S.l - A.l), 1),
                                 dng_unsigned_rational(uint32(S.t - A.t), 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(S.Width(), 1), dng_unsigned_rational(S.Height(), 1));
  // One stop is added to whatever baseline exposure the negative already has, which doubles the
  // rendered brightness.
  if (code >= 289 && code <= 297 && shared.fPentaxOneStop)
    negative->SetBaselineExposure(negative->BaselineExposure() + 1.0);
  if (first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));

  // Up to three previews are offered: the maker note's JPEG, then the first and second chained
  // IFDs. Those the file lacks are passed as null.
  if (wz_host* engine = dynamic_cast<wz_host*>(&host)) {
    wz_ifd jpeg;
    const bool hasJPEG = shared.fPreviewOffset != 0 && shared.fPreviewLength != 0;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    const wz_ifd* chained1 =
        info.fChainedIFDCount > 0 ? dynamic_cast<const wz_ifd*>(info.fChainedIFD[0].get()) : nullptr;
    const wz_ifd* chained2 =
        info.fChainedIFDCount > 1 ? dynamic_cast<const wz_ifd*>(info.fChainedIFD[1].get()) : nullptr;
    if (wz_read_preview_shortcut(*engine, stream, *negative,
                                 {{hasJPEG ? &jpeg : nullptr, true, true, false},
                                  {chained1, true, true, false},
                                  {chained2, true, false, false}},
                                 false))
      return negative;
  }
  if (code == 294) PentaxPreBalanced(shared, *negative);
  // A neutral with a zero or negative entry is left out, and the negative keeps what it had.
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0)
    negative->SetCameraNeutral(shared.fMakerNeutral);
  if (!host.NeedsImage()) return negative;
  if (wz_host* engine = dynamic_cast<wz_host*>(&host); engine && engine->ReadFromNegativeCache(*negative))
    return negative;

  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(length), int32(width)), 1, ttShort);
  if (raw.fCompression == kPentaxHuffman) {
    wz_decode_pentax(host, stream, raw.fTileOffset[0], shared.fPentaxHuffman, *image, model.bits);
  } else {
    // 32773 is PackBits in TIFF, but the samples are read here as plain uncompressed data.
    if (raw.fCompression == 32773) raw.fCompression = 1;
    // The model's depth of 14 bits goes to the Huffman decoder alone; uncompressed samples of
    // these two models are read as 16-bit words.
    if (code == 294 || code == 297) raw.fBitsPerSample[0] = 16;
    raw.ReadImage(host, stream, *image);
  }

  negative->SetActiveArea(A);
  // IFD 0's own CFAPattern, counted from the stored frame's first sample.
  const uint32 phase = wz_ifd_bayer_phase(*first, uint32(A.t), uint32(A.l), model.phase);
  // Needs the phase just found, since it places the maker's black levels by colour.
  wz_set_colour_blacks(*negative, shared.fMakerBlackLevel, phase);
  uint32 white = wz_pentax_white_level(code, shared.fMakerWhiteLevel);
  // The measurement covers the whole stored image, not just the active area.
  if (white == 0) white = wz_area_white_level(host, *image, image->Bounds(), 4095, 3950, 0.005, 4095);
  negative->SetWhiteLevel(white);
  wz_adopt_bayer_raw_image(*negative, image, phase);
  return negative;
}
