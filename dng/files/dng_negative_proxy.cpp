/*
 * Replaces a negative's raw data with a smaller or lower-depth copy made from its stage 3 image.
 * ConvertToProxy drops the old raw state, trims and resamples stage 3, then stores 16-bit data as
 * dithered 8-bit and floating-point data at 16 bits. For the 8-bit case, EncodeRawProxy picks a
 * black and white point per plane from histograms and runs the area task, whose lookup tables come
 * from the gamma curve. It also appends the polynomial that undoes that curve to the opcode list,
 * so curve and coefficients have to change together.
 */
#include "dng/files/dng_negative_proxy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_float_depth.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_random.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5) alone would give
// -2.
real64 ProxyRoundHalfAway(real64 x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// Per-plane counts of every 16-bit value, read in bands.
std::vector<std::vector<uint64>> Histograms(const dng_image& image) {
  const uint32 planes = image.Planes();
  std::vector<std::vector<uint64>> hist(planes, std::vector<uint64>(65536, 0));
  const dng_int_rect bounds = image.Bounds();
  const uint32 width = bounds.Width();
  // Rows per read are chosen to keep the buffer near 262144 samples: 6000 columns of 3 planes give
  // 262144 / 18000 = 14 rows. The inner max avoids dividing by zero on an empty width; the outer
  // one keeps the loop advancing when a single row exceeds the budget.
  const int32 band = std::max<int32>(1, static_cast<int32>(262144 / std::max<uint32>(1, width * planes)));
  std::vector<uint16> data(size_t(band) * width * planes);
  for (int32 top = bounds.t; top < bounds.b; top += band) {
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(top, bounds.l, std::min(bounds.b, top + band), bounds.r);
    buffer.fPlanes = planes;
    buffer.fColStep = static_cast<int32>(planes);
    buffer.fRowStep = static_cast<int32>(planes * width);
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = data.data();
    image.Get(buffer);
    const size_t n = size_t(buffer.fArea.Height()) * width;
    for (uint32 p = 0; p < planes; ++p) {
      uint64* h = hist[p].data();
      for (size_t i = 0; i < n; ++i) ++h[data[i * planes + p]];
    }
  }
  return hist;
}

}  // namespace

// White must differ from black or fScale is infinite; EncodeRawProxy keeps them at least 255/65535
// apart. fK is 1/sqrt(91125), the constant part of the cubic root formula, computed once here.
dng_gamma_encode_proxy::dng_gamma_encode_proxy(real64 black, real64 white, bool isCubic)
    : fBlack(black),
      fWhite(white),
      fIsCubic(isCubic),
      fScale(1.0 / (white - black)),
      fK(1.0 / (std::pow(5.0, 1.5) * 27.0)) {}

// Solves 15y^2 + y - 16a = 0, or 15y^3 + y - 16a = 0 when cubic, for its real root in 0..1.
// Quadratic example: a = 0.265625 gives sqrt(256) = 16, then 15 / 30 = 0.5. The cubic branch is
// Cardano's formula; s is at least 1, so c stays above zero and the final division is defined,
// even at a = 0.
real64 dng_gamma_encode_proxy::Evaluate(real64 x) const {
  const real64 a = std::clamp((x - fBlack) * fScale, 0.0, 1.0);
  if (!fIsCubic) return (std::sqrt(960.0 * a + 1.0) - 1.0) / 30.0;
  const real64 s = std::sqrt(25920.0 * a * a + 1.0);
  const real64 c = std::cbrt(s * fK + a * 8.0 / 15.0);
  return c - 1.0 / (45.0 * c);
}

dng_encode_proxy_task::dng_encode_proxy_task(dng_host& host, const dng_image& srcImage, dng_image& dstImage,
                                             const real64* black, const real64* white, bool isCubic)
    : fSrcImage(srcImage), fDstImage(dstImage) {
  fMaxThreads = 8;
  fMinTaskArea = 65536;
  fUnitCell = dng_int_point(1, 1);
  fMaxTileSize = dng_int_point(256, 256);
  // fTable16 has kMaxPlanes slots, so the check has to come before the loop that fills them. The
  // black and white arrays need one entry per source plane.
  if (srcImage.Planes() > kMaxPlanes) dng_throw_program_error();
  for (uint32 p = 0; p < srcImage.Planes(); ++p) {
    const dng_gamma_encode_proxy curve(black[p], white[p], isCubic);
    dng_1d_table table;
    table.Initialize(host.Allocator(), curve, false);
    fTable16[p] = host.Allocate(65536 * sizeof(uint16));
    // The curve is expanded to one entry per 16-bit input here, so Process does no curve
    // arithmetic. Its threads share these tables without locking because they just read them.
    table.Expand16(fTable16[p]->Buffer_T<uint16>());
  }
}

dng_int_rect dng_encode_proxy_task::RepeatingTile1() const { return fSrcImage.RepeatingTile(); }

dng_int_rect dng_encode_proxy_task::RepeatingTile2() const { return fDstImage.RepeatingTile(); }

// Reads one tile into a local interleaved buffer, maps and dithers it plane by plane, and writes
// it back as bytes. Buffers are local to the call, so concurrent tiles don't share scratch memory.
void dng_encode_proxy_task::Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) {
  const uint32 planes = fSrcImage.Planes();
  const uint32 width = tile.Width();
  std::vector<uint16> src(size_t(tile.Height()) * width * planes);
  std::vector<uint8> dst(src.size());
  dng_pixel_buffer in;
  in.fArea = tile;
  in.fPlanes = planes;
  in.fColStep = static_cast<int32>(planes);
  in.fRowStep = static_cast<int32>(planes * width);
  in.fPixelType = ttShort;
  in.fPixelSize = 2;
  in.fData = src.data();
  fSrcImage.Get(in);
  const uint16* random = dng_random_table::Get();
  for (uint32 p = 0; p < planes; ++p) {
    const uint16* table = fTable16[p]->Buffer_T<uint16>();
    for (int32 row = tile.t; row < tile.b; ++row) {
      // The dither value depends on the absolute row and column modulo 128, not on the position in
      // the tile. The result is therefore the same however the image is split into tiles.
      const uint16* r = random + (uint32(row) & 127) * 128;
      const size_t base = size_t(row - tile.t) * width * planes + p;
      for (int32 col = tile.l; col < tile.r; ++col) {
        const size_t i = base + size_t(col - tile.l) * planes;
        // Scales 0..65535 to 0..255 with a random fraction in place of fixed rounding. An entry of
        // 32768 gives 127.5 before the shift, so it becomes 127 or 128 depending on r. The largest
        // sum, 65535 * 255 + 65535, still shifts down to 255, so the byte can't overflow, and an
        // entry of 0 stays 0.
        dst[i] = static_cast<uint8>((uint32(table[src[i]]) * 255 + r[uint32(col) & 127]) >> 16);
      }
    }
  }
  // Copying the descriptor keeps area and steps; the steps count samples rather than bytes, so
  // they hold for the 8-bit buffer too.
  dng_pixel_buffer out(in);
  out.fPixelType = ttByte;
  out.fPixelSize = 1;
  out.fData = dst.data();
  fDstImage.Put(out);
}

// Returns null for a source that isn't 16-bit, leaving opcodeList untouched. Otherwise it returns
// the 8-bit image and appends one polynomial per plane, which maps the bytes back to the source
// range.
std::unique_ptr<dng_image> dng_negative::EncodeRawProxy(dng_host& host, const dng_image& srcImage,
                                                        dng_opcode_sequence& opcodeList) const {
  if (srcImage.PixelType() != ttShort) return nullptr;
  const uint32 planes = srcImage.Planes();
  if (planes == 0 || planes > dng_encode_proxy_task::kMaxPlanes) dng_throw_program_error();
  const bool isCubic = fColorimetricReference == 0;
  const dng_int_rect bounds = srcImage.Bounds();
  // Up to 0.001% of the pixels may clip at each end of a plane: 6000 x 4000 gives 240. Below 50000
  // pixels the limit rounds to 0, and the scans stop at the first occupied value.
  const uint64 limit =
      static_cast<uint64>(ProxyRoundHalfAway(real64(bounds.Width()) * real64(bounds.Height()) * 0.00001));

  real64 black[dng_encode_proxy_task::kMaxPlanes];
  real64 white[dng_encode_proxy_task::kMaxPlanes];
  const std::vector<std::vector<uint64>> hist = Histograms(srcImage);
  for (uint32 p = 0; p < planes; ++p) {
    const uint64* h = hist[p].data();
    uint32 w = 65535;
    // Walks down until more than limit pixels lie at or above w. With a limit of 240, 200 pixels
    // at 65535 and 100 at 65000, w ends at 65000. Stopping at 255 keeps w - 255 below from
    // wrapping.
    for (uint64 above = 0;; --w) {
      above += h[w];
      if (above > limit || w == 255) break;
    }
    uint32 b = 0;
    // The same scan from the dark end, halted 255 steps below w, so even a flat plane gets a
    // non-zero range.
    for (uint64 below = 0;; ++b) {
      below += h[b];
      if (below > limit || b == w - 255) break;
    }
    black[p] = b / 65535.0;
    white[p] = w / 65535.0;
  }

  std::unique_ptr<dng_image> dst = host.MakeImage(bounds, planes, ttByte);
  dng_encode_proxy_task task(host, srcImage, *dst, black, white, isCubic);
  host.PerformAreaTask(task, bounds);

  for (uint32 p = 0; p < planes; ++p) {
    const real64 d = white[p] - black[p];
    const dng_area_spec area(bounds, p, 1, 1, 1);
    if (isCubic) {
      // Coefficients run from the constant term upwards. At y = 1 the terms d/16 and 15d/16 add up
      // to d, so full scale returns to white, and y = 0 returns to black.
      const real64 coefficients[4] = {black[p], d / 16.0, 0.0, d * 15.0 / 16.0};
      opcodeList.Append(std::make_unique<dng_opcode_MapPolynomial>(area, 3, coefficients));
    } else {
      const real64 coefficients[3] = {black[p], d / 16.0, d * 15.0 / 16.0};
      opcodeList.Append(std::make_unique<dng_opcode_MapPolynomial>(area, 2, coefficients));
    }
  }
  return dst;
}

// A zero proxySize means 65000, and a zero proxyCount means the square of the size limit.
void dng_negative::ConvertToProxy(dng_host& host, dng_image_writer& writer, uint32 proxySize, uint64 proxyCount) {
  if (proxySize == 0) proxySize = 65000;
  if (proxyCount == 0) proxyCount = uint64(proxySize) * proxySize;

  // This precedes the early return, so limits below the defaults drop the maker note and private
  // data even when the raw image is kept.
  if (proxySize < 65000 || proxyCount < uint64(65000) * 65000) {
    fMetadata->SetMakerNoteSafety(false);
    fMetadata->ClearMakerNote();
    fDNGPrivateData.reset();
  }

  const dng_image* raw = RawImagePointer();
  const dng_image* rawMask = RawTransparencyMask();
  // Raw data already in proxy form and within both limits is left as it is, which avoids a second
  // lossy encoding.
  if (raw && (!rawMask || rawMask->PixelType() == ttByte)) {
    const bool fits =
        raw->Height() <= proxySize && raw->Width() <= proxySize && uint64(raw->Width()) * raw->Height() <= proxyCount;
    const bool eightBitProxy = raw->PixelType() == ttByte && raw->Bounds() == DefaultCropArea() &&
                               (!fMosaicInfo || !fMosaicInfo->IsColorFilterArray()) && fRawJPEGImage;
    const bool floatProxy = raw->PixelType() == ttFloat && fRawFloatBitDepth == 16;
    if (fits && (eightBitProxy || floatProxy)) return;
  }
  // Everything below is built from stage 3, so its presence is checked before the old raw data is
  // released.
  if (!fStage3Image) dng_throw_program_error("no stage 3 image");

  fRawImage.reset();
  fRawJPEGImage.reset();
  fRawFloatBitDepth = 0;
  ClearLinearizationInfo();
  ClearMosaicInfo();
  fOpcodeList1.Clear();
  fOpcodeList2.Clear();
  // The lists described the old raw data. List 2 has to be empty before EncodeRawProxy appends its
  // polynomials to it.
  fOpcodeList3.Clear();
  AdjustProfileForProxy();
  fRawImageDigest = dng_digest16();
  fNewRawImageDigest = dng_digest16();
  fRawJPEGImageDigest = dng_digest16();

  const dng_int_rect crop = DefaultCropArea();
  if (crop != fStage3Image->Bounds()) {
    // Image and mask are trimmed by the same rectangle to stay aligned, and the crop origin then
    // becomes zero because the margin is gone.
    fStage3Image->Trim(crop);
    ++fStage3Generation;
    if (fTransparencyMask) fTransparencyMask->Trim(crop);
    SetDefaultCropOrigin(dng_unsigned_rational(0, 1), dng_unsigned_rational(0, 1));
  }

  // Aspect is width over height, so the longer side gets proxySize: 1024 at 1.5 gives 1024 x 683.
  // The min calls below prevent enlargement.
  const real64 aspect = AspectRatio();
  uint32 height = proxySize;
  uint32 width = proxySize;
  if (aspect >= 1.0) {
    height = std::max<uint32>(1, static_cast<uint32>(ProxyRoundHalfAway(proxySize / aspect)));
  } else {
    width = std::max<uint32>(1, static_cast<uint32>(ProxyRoundHalfAway(proxySize * aspect)));
  }
  height = std::min(height, FinalHeight());
  width = std::min(width, FinalWidth());
  if (uint64(width) * height > proxyCount) {
    if (aspect >= 1.0) {
      // Solves width * width / aspect = proxyCount. For 600000 pixels at 1.5 the width is 948 and
      // the height 632, or 599136 pixels.
      width = static_cast<uint32>(std::sqrt(aspect * real64(proxyCount)));
      height = std::max<uint32>(1, static_cast<uint32>(ProxyRoundHalfAway(width / aspect)));
    } else {
      height = static_cast<uint32>(std::sqrt(real64(proxyCount) / aspect));
      width = std::max<uint32>(1, static_cast<uint32>(ProxyRoundHalfAway(height * aspect)));
    }
  }

  const dng_int_rect stage3 = fStage3Image->Bounds();
  if (uint64(width) * height < uint64(stage3.Width()) * stage3.Height()) {
    std::unique_ptr<dng_image> small =
        host.MakeImage(dng_int_rect(0, 0, static_cast<int32>(height), static_cast<int32>(width)),
                       fStage3Image->Planes(), fStage3Image->PixelType());
    host.ResampleImage(*fStage3Image, *small);
    fStage3Image = std::move(small);
    ++fStage3Generation;
    SetRawToFullScale(1.0, 1.0);
    // The crop size still counts pixels of the larger image, so it is reset to the new dimensions.
    SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
    SetDefaultScale(dng_unsigned_rational(1, 1), dng_unsigned_rational(1, 1));
    SetBestQualityScale(dng_unsigned_rational(1, 1));
  }

  if (fStage3Image->PixelType() != ttFloat) {
    fRawImage = EncodeRawProxy(host, *fStage3Image, fOpcodeList2);
    if (fRawImage) {
      SetWhiteLevel(255);
      // Lower target versions keep just the uncompressed 8-bit image.
      if (host.TargetDNGVersion() >= 0x01040000) {
        auto jpeg = std::make_unique<dng_jpeg_image>();
        jpeg->Encode(host, *this, writer, *fRawImage);
        SetRawJPEGImage(std::move(jpeg));
      }
    }
  } else {
    fRawImage = host.MakeImage(fStage3Image->Bounds(), fStage3Image->Planes(), ttFloat);
    dng_limit_float_depth(host, *fStage3Image, *fRawImage, 16, 32768.0f);
    // A depth of 16 is what the floatProxy test above looks for, so a later call can recognise
    // this result.
    fRawFloatBitDepth = 16;
    SetWhiteLevel(32768);
  }

  if (fTransparencyMask) {
    // The mask is resized once stage 3 has its final size, and the raw mask is a separate clone.
    ResizeTransparencyMask(host, true);
    fRawTransparencyMask = fTransparencyMask->Clone();
  }

  // The old ID described the discarded raw data; the new one is computed last, when the raw image
  // and mask are in place.
  fRawDataUniqueID = dng_digest16();
  ComputeRawDataUniqueID(host);
}
