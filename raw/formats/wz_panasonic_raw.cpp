/*
 * Turns a parsed Panasonic-type raw file into a wz_negative, with the model code and the stored
 * frame size deciding most of the outcome. ReadPanasonicNegative tests both, gets the kept area,
 * phase and packing from wz_panasonic_layout_for, and sets crop, neutral, lens correction and
 * orientation before it reads sample data. A preview, a host that needs no image or a cached
 * negative can end the work there. Otherwise one of four decoders fills the whole stored frame,
 * which is then trimmed to the kept area. The phase belongs to that kept area, so the quad blacks,
 * the bad-pixel opcode and the final mosaic rely on the trim.
 */
#include "raw/formats/wz_panasonic_raw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_panasonic_decoder.h"
#include "raw/formats/wz_panasonic_lens_correction.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kPanasonicMagic = 85;

bool PanasonicIn(int32 code, std::initializer_list<int32> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool PanasonicRange(uint32 h, uint32 lo, uint32 hi) { return h >= lo && h <= hi; }

// The right edge a width maps to; `otherwise` for any other width (-1:
// the width is refused).
int32 PanasonicRightEdge(uint32 width, std::initializer_list<std::pair<uint32, uint32>> edges, int32 otherwise) {
  // Pairs are a stored width and its right edge: with {4060, 4004} a frame 4060 wide keeps columns
  // 0 to 4003.
  for (const auto& [w, right] : edges)
    if (w == width) return int32(right);
  return otherwise;
}

// 16-bit samples, 12 bits in the upper ones, rows of the frame's width.
void PanasonicReadUnpacked(dng_host& host, dng_stream& stream, dng_image& image) {
  const dng_int_rect& bounds = image.Bounds();
  const uint32 width = bounds.Width(), height = bounds.Height();
  constexpr uint32 kBand = 16;
  // A frame of fewer than 16 rows gets a band of its own height, and the last band of a taller one
  // may be partly filled.
  std::unique_ptr<dng_memory_block> band = host.Allocate(uint64(width) * std::min(height, kBand) * 2);
  std::vector<uint8> row(size_t(width) * std::min(height, kBand) * 2);
  for (uint32 top = 0; top < height; top += kBand) {
    host.SniffForAbort();
    const uint32 rows = std::min(kBand, height - top);
    uint16* out = band->Buffer_T<uint16>();
    const uint64 count = uint64(rows) * width;
    stream.ReadBytes(row.data(), uint32(count * 2));
    const bool big = stream.IsBigEndian();
    for (uint64 i = 0; i < count; ++i) {
      const uint32 a = row[2 * i], b = row[2 * i + 1];
      // The two bytes are joined in the stream's byte order, then the four low bits are dropped:
      // the bytes F0 FF in a little-endian file make 0xFFF0, which becomes 0xFFF, or 4095.
      out[i] = uint16((big ? a << 8 | b : b << 8 | a) >> 4);
    }
    wz_put_sample_rows(image, top, rows, width, out);
  }
}

// The largest sample of the image's plane 0.
uint32 PanasonicMaxSample(const dng_image& image) {
  const dng_int_rect& bounds = image.Bounds();
  std::vector<uint16> samples(size_t(bounds.Width()) * bounds.Height());
  // Describes the vector as one tightly packed plane. Steps count samples, not bytes, so the next
  // row lies one width further on. The buffer covers the image's present bounds, which means that
  // samples trimmed off beforehand do not take part.
  dng_pixel_buffer buffer;
  buffer.fArea = bounds;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(bounds.Width());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = samples.data();
  image.Get(buffer);
  uint32 m = 0;
  for (uint16 v : samples) m = std::max<uint32>(m, v);
  return m;
}

}  // namespace

// Bit 1 of the phase shifts the row and bit 0 the column; equal parities are green, and of the
// rest the even shifted row is red. The first two rows are therefore G R, B G for phase 0; R G, G
// B for phase 1; B G, G R for phase 2; and G B, R G for phase 3.
uint32 wz_bayer_color_at(uint32 row, uint32 column, uint32 phase) {
  const uint32 r = (row + (phase >> 1)) & 1, c = (column + phase) & 1;
  if (r == c) return 1;
  return r == 0 ? 0 : 2;
}

uint32 wz_panasonic_cfa_phase(uint32 cfaCode, const dng_int_rect& kept, uint32 fallback) {
  static const uint8 kCells[4][2][2] = {{{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
  // Code 0 and other values outside 1 to 4 would index past the four cells, and a negative edge
  // would turn into a huge unsigned offset, so these cases take the model's phase.
  if (cfaCode < 1 || cfaCode > 4 || kept.t < 0 || kept.l < 0) return fallback;
  return wz_bayer_phase_of(kCells[cfaCode - 1], uint32(kept.t), uint32(kept.l), fallback);
}

// Codes up to 259 are tied to exact widths, with either an exact height or a range of heights.
// From 260 on the size just has to be nonzero here.
bool wz_panasonic_accepts(int32 code, uint32 w, uint32 h) {
  switch (code) {
    case 125:
    case 252: return w == 2568 && h == 1928;
    case 126:
    case 255: return w == 3880 && h == 2170;
    case 253: return w == 3304 && PanasonicRange(h, 1846, 2458);
    // The height range depends on the width: a height of 2760 passes at width 3770 but not at
    // 3690, whose range ends at 2751.
    case 254: return w == 3770 ? PanasonicRange(h, 2067, 2799) : w == 3690 && PanasonicRange(h, 2067, 2751);
    case 256: return w == 4330 ? h == 2439 : w == 4290 && h == 2391;
    case 257: return w == 3213 ? PanasonicRange(h, 1779, 2383) : w == 3177 && PanasonicRange(h, 1779, 2367);
    case 258: return w == 3170 ? PanasonicRange(h, 1728, 2367) : w == 3130 && PanasonicRange(h, 1728, 2319);
    case 259: return w == 3370 ? PanasonicRange(h, 1500, 2511) : w == 3330 && PanasonicRange(h, 1500, 2479);
    // Widths of these codes are judged later, in wz_panasonic_layout_for, so acceptance here does
    // not yet mean that the frame can be read.
    default: return code >= 260 && code <= 279 && w != 0 && h != 0;
  }
}

// Starts from the whole frame and lets the case for the model narrow it; whatever a case leaves
// alone keeps the structure's defaults, such as phase 1 and unpacked data. The phase set here is
// counted from the kept area's first sample, not the stored frame's. Changing a top or left edge
// by an odd number therefore calls for a new phase as well.
wz_panasonic_layout wz_panasonic_layout_for(int32 code, uint32 w, uint32 h) {
  wz_panasonic_layout l;
  // Holding the sizes to the largest signed value keeps them from turning negative, since a
  // negative right edge means refusal further down.
  const int32 W = int32(std::min<uint32>(w, 0x7FFFFFFF)), H = int32(std::min<uint32>(h, 0x7FFFFFFF));
  int32 top = 0, left = 0, bottom = H, right = W;
  // Moves both edges of each pair by the same amount, so the border keeps its size. Cases that
  // also change the height set moveTop and moveBottom themselves.
  auto shift = [&l](int32 dv, int32 dh) {
    l.moveTop = l.moveBottom = dv;
    l.moveLeft = l.moveRight = dh;
  };
  switch (code) {
    case 125:
    case 252: break;
    case 126:
    case 255:
      left = 6;
      right = 3863;
      break;
    case 253: right = 3288; break;
    case 254:
      if (w == 3770) {
        left = 27;
        right = 3699;
        if (h == 2799) {
          top = 21;
          bottom = 2779;
        }
        // The tall frame starts its kept area at row 21 and the others at row 0. An odd number of
        // rows swaps the two row kinds, which flips bit 1 of the phase and turns 3 into 1.
        l.phase = h == 2799 ? 1 : 3;
      } else {
        left = 9;
        right = 3680;
        bottom = std::min(H, 2748);
        l.phase = 3;
      }
      break;
    case 256:
      if (w == 4330) {
        top = 15;
        left = 17;
        bottom = 2415;
        right = 4265;
      } else {
        left = 3;
        bottom = 2388;
        right = 4251;
        l.phase = 3;
      }
      break;
    case 257:
      right = w == 3213 ? 3183 : 3166;
      l.phase = 3;
      break;
    case 258:
      left = w == 3170 ? 18 : 4;
      right = w == 3170 ? 3114 : 3100;
      l.packed = true;
      break;
    case 259:
      top = h == 2511 ? 10 : 0;
      left = w == 3370 ? 15 : 11;
      right = w == 3370 ? 3303 : 3299;
      l.phase = 3;
      l.packed = true;
      break;
    case 260:
      right = std::min(W, 3679);
      l.phase = 3;
      break;
    case 261:
      // Width 4508 is the one width this model is read at.
      l.refused = w != 4508;
      bottom = h == 3330 ? 3324 : H;
      right = 4429;
      l.phase = 2;
      break;
    case 262:
    case 263:
      // A width that is not in the list gives -1 and so ends as a refusal, unlike the lists of
      // other models that fall back to the full width W.
      right = PanasonicRightEdge(w, {{4060, 4004}, {3836, 3808}, {3724, 3668}, {2828, 2772}}, -1);
      l.phase = 2;
      if (code == 263) shift(-3, -1);
      break;
    case 264:
      // Sizes that match none of these branches keep the full frame, with the same phase and
      // border moves as the rest.
      if (w == 3864 && h == 2754) {
        bottom = 2751;
        right = 3664;
      } else if (w == 3864 && h == 2538) {
        right = 3792;
      } else if (w == 4088 && h == 2250) {
        right = 3984;
      } else if (w == 2968 && (h == 2754 || h == 2070)) {
        right = 2752;
      } else if (w == 2968 && h == 1914) {
        right = 2856;
      } else if (w == 3192 && h == 1698) {
        right = 2992;
      }
      l.phase = 0;
      shift(-3, -1);
      break;
    case 265:
    case 266:
    case 268:
    case 269:
      right = PanasonicRightEdge(w, {{4060, 4008}, {4172, 4144}, {4396, 4368}, {3052, 3010}}, -1);
      bottom = h == 3016 ? 3004 : H;
      l.phase = 3;
      break;
    case 267:
    case 279:
      right = PanasonicRightEdge(w, {{4760, 4608}, {3640, 3440}}, W);
      l.phase = 0;
      break;
    case 270:
      right = PanasonicRightEdge(w, {{4760, 4624}, {4984, 4768}, {5208, 4992}, {3640, 3472}}, W);
      l.phase = 2;
      break;
    case 271:
      right = w == 4060 ? 4032 : W;
      l.phase = 2;
      shift(-3, -1);
      break;
    case 272:
      right = PanasonicRightEdge(w, {{3052, 3010}, {4060, 4018}}, -1);
      l.phase = 3;
      break;
    case 273:
      right = w == 4088 ? 4018 : W;
      l.phase = 3;
      break;
    case 274:
      right = PanasonicRightEdge(w, {{4088, 4018}, {3192, 3008}}, W);
      l.phase = 3;
      break;
    case 275:
      right = PanasonicRightEdge(w, {{4144, 4016}, {3024, 3008}}, W);
      l.phase = 3;
      break;
    case 276:
      if (w == 4396 && h == 3258) {
        bottom = 3253;
        right = 4334;
        shift(-2, 0);
      } else if (w == 4396 && h == 2898) {
        right = 4334;
        shift(-2, 0);
      } else if (w == 4396 && h == 2454) {
        right = 4334;
        // The bottom edge moves up four rows more than the top one, so the border loses four rows
        // here, whereas the two taller frames of this width keep theirs.
        l.moveTop = -2;
        l.moveBottom = -6;
      } else if (w == 3276 && h == 3252) {
        right = 3248;
        l.moveTop = -3;
        l.moveBottom = -5;
      }
      l.phase = 3;
      break;
    case 277:
      if (w == 4536 && (h == 3256 || h == 2896 || h == 2448))
        right = 4336;
      else if (w == 3416 && h == 3248)
        right = 3248;
      l.phase = 3;
      break;
    case 278:
      if (w == 4144 && (h == 3016 || h == 2688 || h == 2264))
        right = 4016;
      else if (w == 3024 && h == 3008)
        right = 3008;
      l.phase = 3;
      break;
    default: l.refused = true;
  }
  // This is where the -1 of PanasonicRightEdge becomes a refusal.
  if (right < 0) l.refused = true;
  // A kept area is never more than the frame: edges the table gives past a
  // frame smaller than the model's own are held to it.
  l.kept = dng_int_rect_intersection(dng_int_rect(top, left, bottom, right), dng_int_rect(0, 0, H, W));
  if (l.kept.IsEmpty()) l.refused = true;
  return l;
}

uint32 wz_panasonic_white_level(int32 code, uint32 iso, const real64* neutral, uint32 count) {
  // The caller passes ISO 0 when there is no EXIF, which counts as a low speed and gives 3900.
  if (code == 266 || code == 268) return iso <= 800 ? 3900 : 4095;
  if (code == 270) return 3800;
  if (count == 3) {
    const real64 m = std::max({neutral[0], neutral[1], neutral[2]});
    // Rounds to the nearest integer: a largest neutral value of 0.95 gives 3890.25, hence 3890.
    // Outside 0.5 to 1.0 the neutral is ignored and the full 4095 is used.
    if (m >= 0.5 && m <= 1.0) return uint32(4095 * m + 0.5);
  }
  return 4095;
}

std::unique_ptr<wz_negative> ReadPanasonicNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != kPanasonicMagic || !info.fShared || info.fIFDCount == 0) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = shared.fModelCode;
  // The lookup needs the EXIF record; without one an unknown code stays unknown and the file is
  // declined just below.
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  const bool known = code == 125 || code == 126 || (code >= 252 && code <= 279);
  if (!known) return nullptr;
  shared.fModelCode = code;
  const uint32 w = shared.fPanasonicSensorSize[0], h = shared.fPanasonicSensorSize[1];
  if (!wz_panasonic_accepts(code, w, h)) return nullptr;
  // The cast gives null both for an empty slot and for an IFD of another class.
  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  if (!first) return nullptr;
  const uint64 stripAt = first->fTileOffsetsCount >= 1 ? first->fTileOffset[0] : 0;
  const uint32 format = shared.fPanasonicDataFormat;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-panasonic-raw");
  // From here on the EXIF record belongs to the negative, so the code below asks the negative for
  // it and not info.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));

  const wz_panasonic_layout layout = wz_panasonic_layout_for(code, w, h);
  if (layout.refused) return nullptr;
  const dng_int_rect& k = layout.kept;
  // The colour filter code in the file takes precedence over the model's phase.
  const uint32 phase = wz_panasonic_cfa_phase(shared.fPanasonicCfaCode, k, layout.phase);
  if (code == 125 || code == 252) {
    // These models have a fixed margin of 8 columns and 4 rows on each side: the accepted 2568 by
    // 1928 frame gives a crop of 2552 by 1920. The exact size test in wz_panasonic_accepts keeps
    // the subtractions from wrapping.
    negative->SetDefaultCropOrigin(dng_unsigned_rational(8, 1), dng_unsigned_rational(4, 1));
    negative->SetDefaultCropSize(dng_unsigned_rational(w - 16, 1), dng_unsigned_rational(h - 8, 1));
  } else {
    // This is a reference into the shared record, so the moves and the clipping below change the
    // record itself.
    dng_int_rect& b = shared.fMakerCropRect;
    b.t += layout.moveTop;
    b.b += layout.moveBottom;
    b.l += layout.moveLeft;
    b.r += layout.moveRight;
    // A border past the columns or rows the body keeps is held to them, as
    // the other readers keep the frame whatever the border says.
    b = dng_int_rect_intersection(b, k);
    if (b.IsEmpty()) return nullptr;
    const uint32 down = code == 274 ? 4 : 0;
    // The crop counts from the kept area because the image is trimmed to it: a border starting at
    // column 20 with a kept area from column 17 gives 3. The intersection above ensures that
    // neither difference is negative.
    negative->SetDefaultCropOrigin(dng_unsigned_rational(uint32(b.l - k.l), 1),
                                   dng_unsigned_rational(uint32(b.t - k.t) + down, 1));
    negative->SetDefaultCropSize(dng_unsigned_rational(b.Width(), 1), dng_unsigned_rational(b.Height(), 1));
  }
  const bool hasExif = negative->Metadata().GetExif() != nullptr;
  // Has to run before the test for aberration data, since it may supply the very data that test
  // looks for.
  if (code == 263 && hasExif) wz_apply_lx3_ca_table(negative->Exif(), shared);
  // The white balance as shot, from IFD 0's levels.
  if (shared.fMakerNeutral.Count() == 3) negative->SetCameraNeutral(shared.fMakerNeutral);
  if (wz_panasonic_has_distortion_data(shared) || wz_panasonic_has_ca_data(shared))
    wz_add_panasonic_lens_correction(shared, k, *negative);
  if (first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));

  // Null for a host of another class, which then goes without the preview shortcut and the
  // negative cache.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine) {
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = shared.fPanasonicPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPanasonicPreviewLength;
    // The JPEG header is read just when both offset and length are nonzero; otherwise the shortcut
    // gets a null candidate.
    const bool embedded = shared.fPanasonicPreviewOffset != 0 && shared.fPanasonicPreviewLength != 0 &&
                          jpeg.AdoptJPEGFrame(stream, false);
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{embedded ? &jpeg : nullptr, true, true, false}}, true))
      return negative;
  }
  // The negative returned here has its crop, neutral and orientation, but not the levels and
  // opcode set after decoding.
  if (!host.NeedsImage()) return negative;
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // The data must be there before the frame is allocated.
  uint64 at = stripAt, bytes = 0;
  if (code >= 260) {
    if (format != 3 && format != 4) return nullptr;
    // Format 4 has its own data offset in the shared record, while format 3 starts at the first
    // strip.
    if (format == 4) at = shared.fPanasonicDataOffset;
    // Each 16-byte block holds 14 samples and a row is rounded up to whole blocks: 4060 columns
    // take 290 blocks or 4640 bytes, 4061 would take 291.
    bytes = uint64((w + 13) / 14) * 16 * h;
  } else if (layout.packed) {
    // Here 16 bytes hold 10 samples: a row of 3170 takes 317 groups, or 5072 bytes.
    bytes = uint64((w + 9) / 10) * 16 * h;
  } else {
    bytes = uint64(w) * h * 2;
  }
  // The offset is tested first so that the subtraction cannot wrap. This test also stands in for
  // the range check that the unchecked seek leaves out.
  if (at > stream.Length() || bytes > stream.Length() - at) dng_throw_end_of_file();
  stream.SetPositionUnchecked(at);

  // The image has the full stored size, since the decoders work on whole rows; the unwanted edges
  // go with the trim.
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(h), int32(w)), 1, ttShort);
  if (code >= 260 && format == 3) {
    wz_decode_panasonic_blocks(host, *image, stream);
  } else if (code >= 260) {
    // A true result means that the data ended early, which is reported as a warning while the
    // image is kept.
    if (wz_decode_panasonic_bitstream(host, stream, *image))
      negative->AddWarning(
          "The raw data end early: the last rows are decoded from bytes the file lacks and are wrong.");
  } else if (layout.packed) {
    wz_read_packed12_padded(host, stream, *image, true);
  } else {
    PanasonicReadUnpacked(host, stream, *image);
  }
  if (code >= 260 && format == 4) {
    // These codes take a black level per colour from the file, raised by 15; the other codes from
    // 260 on use a flat 15.
    if (PanasonicIn(code, {264, 267}) || code >= 270) {
      real64 cell[4];
      // The cells run along the first row, then the second. With phase 0 their colours are 1, 0,
      // 2, 1, so the levels are taken in the order green, red, blue, green.
      for (uint32 i = 0; i < 4; ++i)
        cell[i] = shared.fPanasonicBlackLevels[wz_bayer_color_at(i >> 1, i & 1, phase)] + 15;
      negative->SetQuadBlacks(cell[0], cell[1], cell[2], cell[3]);
    } else {
      negative->SetBlackLevel(15);
    }
  }
  // Comes before the opcode, the white level and the mosaic below, which all refer to the kept
  // area.
  image->Trim(k);

  // The opcode treats samples of exactly 0 as bad pixels and repairs them from neighbours of the
  // same colour, for which it needs the phase of the trimmed image.
  if (code == 254 || code >= 256)
    negative->OpcodeList1().Append(std::make_unique<dng_opcode_FixBadPixelsConstant>(0, phase));
  if (code == 125 || code == 252) {
    // The level is measured on the trimmed image and held to 4000 to 4095: a brightest sample of
    // 3700 still gives 4000.
    negative->SetWhiteLevel(std::clamp<uint32>(PanasonicMaxSample(*image), 4000, 4095));
  } else {
    const dng_vector& n = shared.fMakerNeutral;
    // Absent entries are filled with 0 so that the array is complete; the count passed along tells
    // whether the neutral may be used.
    const real64 values[3] = {n.Count() > 0 ? n[0] : 0, n.Count() > 1 ? n[1] : 0, n.Count() > 2 ? n[2] : 0};
    negative->SetWhiteLevel(wz_panasonic_white_level(code, hasExif ? negative->ExifISOSpeed() : 0, values, n.Count()));
  }
  wz_adopt_bayer_raw_image(*negative, image, phase);
  return negative;
}
