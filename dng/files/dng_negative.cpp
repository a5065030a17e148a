/*
 * Turns a parsed DNG file into image stages and holds the camera data that goes with them. Reading
 * runs in a fixed order: tags fill the negative, metadata blocks follow, stage 1 is read as
 * stored, then linearization gives stage 2 and demosaicing gives stage 3, with an opcode list
 * applied at each stage. The stage builders share fRawImageStage, which decides at what point a
 * copy is kept as the raw image and which tables, opcode lists and digests still apply to that
 * copy. Setters round their values to fixed fractions, and the size methods derive crops and final
 * dimensions from them.
 */
#include "dng/files/dng_negative.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_exif.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_read_image.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// r(x): x + 0.5 truncated, negatives 0.
uint32 RoundUp(real64 x) {
  // The negated test also catches NaN, which fails every comparison and so gives 0. Halves go up:
  // 2.4 gives 2 and 2.5 gives 3. The cap keeps the cast inside the uint32 range, since converting
  // a larger double is undefined.
  if (!(x > 0.0)) return 0;
  return static_cast<uint32>(std::min(x + 0.5, 4294967295.0));
}

// R(x): half away from zero, saturated to 32 bits.
int32 RoundAway(real64 x) {
  // Adding or subtracting the half on the side of the sign makes the result symmetric: 2.5 gives 3
  // and -2.5 gives -3.
  const real64 r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  // NaN passes through floor, ceil and clamp unchanged, so it has to be caught before the cast.
  if (std::isnan(r)) return 0;
  return static_cast<int32>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The scaled value passes through a 32-bit integer, so the result saturates near plus or minus
// 2147.48. For example 0.3333333 becomes 333333 / 1000000.
real64 RoundToMillionths(real64 x) { return RoundAway(x * 1000000.0) / 1000000.0; }

// The lambdas capture nothing and the table has static storage, so the pointer registered by the
// constructor stays valid after any one negative is destroyed.
const dng_negative_queries kNegativeQueries = {
    [](dng_negative& negative) { negative.SetIsPreview(true); },
    [](const dng_negative& negative) { return negative.ColorChannels(); },
    [](const dng_negative& negative) { return negative.PixelAspect(); },
};

// Lets the stage builders copy a transparency mask without first testing whether there is one; no
// mask gives an empty pointer.
std::unique_ptr<dng_image> CloneOrNull(const dng_image* image) { return image ? image->Clone() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

std::unique_ptr<dng_negative> dng_negative::Make(dng_host& host) {
  // Construction has two steps, the constructor and then Initialize, so negatives should be
  // created through here. The non-throwing new lets a failed allocation be reported as the
  // library's own memory error.
  std::unique_ptr<dng_negative> negative(new (std::nothrow) dng_negative(host));
  if (!negative) dng_throw_memory_full();
  negative->Initialize();
  return negative;
}

dng_negative::dng_negative(dng_host& host)
    : fAllocator(host.Allocator()), fMetadata(std::make_unique<dng_metadata>(host)) {
  // Each new negative registers the same static table again, so repeating the call changes
  // nothing.
  dng_set_negative_queries(&kNegativeQueries);
}

dng_negative::~dng_negative() {
  // The release order is spelled out here rather than left to the reverse order of member
  // declaration: profiles and images go first, then opcode lists and the mosaic and linearization
  // tables, then metadata and the raw data blocks.
  fCameraProfiles.clear();
  fUnflattenedStage3Image.reset();
  fRawTransparencyMask.reset();
  fTransparencyMask.reset();
  fRawJPEGImage.reset();
  fRawImage.reset();
  fStage3Image.reset();
  fStage2Image.reset();
  fStage1Image.reset();
  fOpcodeList1.Clear();
  fOpcodeList2.Clear();
  fOpcodeList3.Clear();
  fMosaicInfo.reset();
  fLinearizationInfo.reset();
  fMetadata.reset();
  fDNGPrivateData.reset();
  fOriginalRawFileData.reset();
}

dng_orientation dng_negative::ComputeOrientation(const dng_metadata& metadata) const {
  // The answer comes from the metadata passed in, not from fMetadata, so a caller can ask about a
  // modified copy.
  return metadata.BaseOrientation();
}

std::unique_ptr<dng_linearization_info> dng_negative::MakeLinearizationInfo() {
  std::unique_ptr<dng_linearization_info> info(new (std::nothrow) dng_linearization_info());
  if (!info) dng_throw_memory_full();
  return info;
}

std::unique_ptr<dng_mosaic_info> dng_negative::MakeMosaicInfo() {
  std::unique_ptr<dng_mosaic_info> info(new (std::nothrow) dng_mosaic_info());
  if (!info) dng_throw_memory_full();
  return info;
}

void dng_negative::FlattenTransparency(dng_host&) { dng_throw_not_implemented("dng_negative::FlattenTransparency"); }

void dng_negative::DefloatStage2(dng_host&) { dng_throw_not_implemented("dng_negative::DefloatStage2"); }

void dng_negative::ClearLinearizationInfo() { fLinearizationInfo.reset(); }
// Creates the table when there is none and otherwise leaves it alone, so setters can call this
// first without losing values set earlier.
void dng_negative::NeedLinearizationInfo() {
  if (!fLinearizationInfo) fLinearizationInfo = MakeLinearizationInfo();
}
void dng_negative::ClearMosaicInfo() { fMosaicInfo.reset(); }
// Same rule as for the linearization table: an existing mosaic description, with its plane colors,
// survives the call.
void dng_negative::NeedMosaicInfo() {
  if (!fMosaicInfo) fMosaicInfo = MakeMosaicInfo();
}

void dng_negative::SetOriginalRawFileData(std::unique_ptr<dng_memory_block> data) {
  fOriginalRawFileData = std::move(data);
}

void dng_negative::SetIPTC(std::unique_ptr<dng_memory_block> block, uint64 offset) {
  fMetadata->SetIPTC(std::move(block), offset);
}

void dng_negative::SetRawJPEGImage(std::unique_ptr<dng_jpeg_image> image) { fRawJPEGImage = std::move(image); }

const dng_image* dng_negative::RawImagePointer() const {
  if (fRawImage) return fRawImage.get();
  if (fStage1Image) return fStage1Image.get();
  if (fUnflattenedStage3Image) return fUnflattenedStage3Image.get();
  return fStage3Image.get();
}

const dng_image& dng_negative::RawImage() const {
  // For callers that cannot go on without raw data: an absent image becomes an exception instead
  // of a null pointer.
  const dng_image* image = RawImagePointer();
  if (!image) dng_throw_program_error("no raw image");
  return *image;
}

const dng_image* dng_negative::RawTransparencyMask() const {
  // Without a separate raw copy, the working mask serves as the raw one. The result may still be
  // null.
  return fRawTransparencyMask ? fRawTransparencyMask.get() : fTransparencyMask.get();
}

const dng_image* dng_negative::UnflattenedStage3Image() const {
  return fUnflattenedStage3Image ? fUnflattenedStage3Image.get() : fStage3Image.get();
}

uint32 dng_negative::WhiteLevel(uint32 plane) const {
  // A plane beyond the table reads the last entry, and a fractional level is rounded to the
  // nearest integer.
  if (fLinearizationInfo) return RoundUp(fLinearizationInfo->fWhiteLevel[std::min(plane, kMaxLinearizationPlanes - 1)]);
  // With no linearization table the level follows from the sample type: 1 for floating point and
  // 65535 otherwise, which is also the answer when there is no image at all.
  const dng_image* raw = RawImagePointer();
  return raw && raw->PixelType() == ttFloat ? 1 : 65535;
}

// ---------------------------------------------------------------------------
// Setters with rounding.

void dng_negative::SetBaselineNoise(real64 noise) {
  // Stored in hundredths: 0.256 becomes 26/100. Negative or NaN input becomes 0/100 through
  // RoundUp.
  fBaselineNoise = dng_unsigned_rational(RoundUp(noise * 100.0), 100);
}

void dng_negative::SetBaselineExposure(real64 exposure) {
  // Exposure may be negative, hence the signed rounding: -0.256 becomes -26/100.
  fBaselineExposure = dng_signed_rational(RoundAway(exposure * 100.0), 100);
}

void dng_negative::SetBaselineSharpness(real64 sharpness) {
  fBaselineSharpness = dng_unsigned_rational(RoundUp(sharpness * 100.0), 100);
}

void dng_negative::SetLinearResponseLimit(real64 limit) {
  fLinearResponseLimit = dng_unsigned_rational(RoundUp(limit * 100.0), 100);
}

void dng_negative::SetShadowScale(const dng_unsigned_rational& scale) {
  // Accepts values above 0 and up to 1; anything else, including a zero denominator, leaves the
  // previous scale in place. The denominator is tested before the division that AsReal64 implies.
  if (scale.d != 0) {
    const real64 s = scale.AsReal64();
    if (s > 0.0 && s <= 1.0) fShadowScale = scale;
  }
}

void dng_negative::SetAnalogBalance(const dng_vector& balance) {
  // An empty vector counts as 0 and so takes the same path as one with a zero or negative entry:
  // the balance is cleared.
  const real64 least = balance.NotEmpty() ? balance.MinEntry() : 0.0;
  if (!(least > 0.0)) {
    fAnalogBalance.Clear();
    return;
  }
  fAnalogBalance = balance;
  // Dividing by the smallest entry makes that entry 1 and the others at least 1: (0.5, 1.0, 0.8)
  // becomes (1, 2, 1.6).
  for (uint32 i = 0; i < fAnalogBalance.Count(); ++i) fAnalogBalance[i] = RoundToMillionths(balance[i] / least);
}

real64 dng_negative::AnalogBalance(uint32 plane) const {
  // Planes without an entry, and a cleared balance, read as a gain of 1.
  return plane < fAnalogBalance.Count() ? fAnalogBalance[plane] : 1.0;
}

void dng_negative::SetCameraNeutral(const dng_vector& neutral) {
  // Just the largest entry has to be positive, unlike the analog balance, where the smallest must
  // be.
  const real64 most = neutral.NotEmpty() ? neutral.MaxEntry() : 0.0;
  if (!(most > 0.0)) {
    fCameraNeutral.Clear();
    return;
  }
  fCameraNeutral = neutral;
  // Scaled so that the largest entry is 1: (1, 2, 1.5) becomes (0.5, 1, 0.75).
  for (uint32 i = 0; i < fCameraNeutral.Count(); ++i) fCameraNeutral[i] = RoundToMillionths(neutral[i] / most);
}

void dng_negative::SetCameraWhiteXY(const dng_xy_coordinate& white) {
  // Both coordinates must be positive. Otherwise the stored white point goes back to a
  // default-constructed coordinate, so a partly valid pair is not kept.
  if (white.x > 0.0 && white.y > 0.0) {
    fCameraWhiteXY = dng_xy_coordinate(RoundToMillionths(white.x), RoundToMillionths(white.y));
  } else {
    fCameraWhiteXY = dng_xy_coordinate();
  }
}

void dng_negative::SetCameraCalibration1(const dng_matrix& m) {
  fCameraCalibration1 = m;
  // The rounding works on the member, so the caller's matrix keeps its full precision.
  dng_round_matrix_entries(fCameraCalibration1, 10000.0);
}

void dng_negative::SetCameraCalibration2(const dng_matrix& m) {
  fCameraCalibration2 = m;
  dng_round_matrix_entries(fCameraCalibration2, 10000.0);
}

// ---------------------------------------------------------------------------
// Size arithmetic.

uint32 dng_negative::CropWidthScaled(real64 scale) const { return RoundUp(fDefaultCropSizeH.AsReal64() * scale); }

real64 dng_negative::CropHeightInSquarePixels() const {
  // Expresses the crop height in units of the horizontal pixel size. With 1000 rows, a vertical
  // scale of 2 and a horizontal scale of 1 the result is 2000. A zero horizontal scale gives 0
  // instead of a division by zero.
  const real64 h = fDefaultScaleH.AsReal64();
  if (h == 0.0) return 0.0;
  return fDefaultCropSizeV.AsReal64() * fDefaultScaleV.AsReal64() / h;
}

uint32 dng_negative::CropHeightScaled(real64 scale) const { return RoundUp(CropHeightInSquarePixels() * scale); }
uint32 dng_negative::FinalWidth() const { return CropWidthScaled(fDefaultScaleH.AsReal64()); }
// The horizontal scale passed here cancels the one divided out in CropHeightInSquarePixels, which
// leaves crop height times vertical scale, rounded once at the end.
uint32 dng_negative::FinalHeight() const { return CropHeightScaled(fDefaultScaleH.AsReal64()); }
uint32 dng_negative::BestQualityFinalWidth() const {
  // The best quality factor multiplies the horizontal scale for both width and height, so the
  // shape of the image is kept apart from rounding.
  return CropWidthScaled(fDefaultScaleH.AsReal64() * fBestQualityScale.AsReal64());
}
uint32 dng_negative::BestQualityFinalHeight() const {
  return CropHeightScaled(fDefaultScaleH.AsReal64() * fBestQualityScale.AsReal64());
}

real64 dng_negative::AspectRatio() const {
  // Width over height after correction for non-square pixels. An empty height gives 0, so callers
  // must be ready for that value.
  const real64 h = CropHeightInSquarePixels();
  return h != 0.0 ? fDefaultCropSizeH.AsReal64() / h : 0.0;
}

real64 dng_negative::PixelAspect() const {
  // Taking the raw-to-full factors out gives the shape of a raw pixel even after demosaicing
  // changed the image size. With factors of 1, default scales of 1 and 0.5 give an aspect of 2.
  const real64 h = fDefaultScaleH.AsReal64() / fRawToFullScaleH;
  const real64 v = fDefaultScaleV.AsReal64() / fRawToFullScaleV;
  return v != 0.0 ? h / v : 1.0;
}

dng_int_rect dng_negative::DefaultCropArea() const {
  // The stored crop is in pixels before demosaic scaling; the raw-to-full factors bring it to
  // stage 3 pixels. The sizes are widened to 64 bits so that adding an origin cannot overflow
  // before edge() saturates the sum.
  const int32 left = RoundAway(fDefaultCropOriginH.AsReal64() * fRawToFullScaleH);
  const int32 top = RoundAway(fDefaultCropOriginV.AsReal64() * fRawToFullScaleV);
  const int64 width = RoundAway(fDefaultCropSizeH.AsReal64() * fRawToFullScaleH);
  const int64 height = RoundAway(fDefaultCropSizeV.AsReal64() * fRawToFullScaleV);
  auto edge = [](int64 x) { return static_cast<int32>(std::clamp<int64>(x, INT32_MIN, INT32_MAX)); };
  dng_int_rect area(top, left, edge(top + height), edge(left + width));
  if (fStage3Image) {
    // Moved back inside first (a crop at the edge keeps its size), then cut
    // to the image: a crop larger than stage 3 must not reach outside it.
    const dng_int_rect bounds = fStage3Image->Bounds();
    // With an image 105 wide, a crop from 10 to 110 moves to 5 to 105 and keeps its width of 100.
    // A crop from 10 to 210 moves to -95 to 105, and the intersection below cuts it to 0 to 105.
    if (area.r > bounds.r) {
      const int32 shift = area.r - bounds.r;
      area.l -= shift;
      area.r -= shift;
    }
    if (area.b > bounds.b) {
      const int32 shift = area.b - bounds.b;
      area.t -= shift;
      area.b -= shift;
    }
    area = dng_int_rect_intersection(area, bounds);
  }
  return area;
}

void dng_negative::FillDefaultSizes() {
  // Fills in only what is still unset, so sizes that Parse took from the file win. It has to run
  // before BuildStage3Image, which may rewrite the crop sizes and scales.
  if (fOriginalDefaultFinalSize == dng_int_point(0, 0)) {
    fOriginalDefaultFinalSize = dng_int_point(int32(FinalHeight()), int32(FinalWidth()));
  }
  if (fOriginalBestQualityFinalSize == dng_int_point(0, 0)) {
    fOriginalBestQualityFinalSize = dng_int_point(int32(BestQualityFinalHeight()), int32(BestQualityFinalWidth()));
  }
  // The two crop sizes are treated as a pair: if either denominator is zero, both are replaced, so
  // a recorded width is never combined with a current height.
  if (fOriginalDefaultCropSizeH.d == 0 || fOriginalDefaultCropSizeV.d == 0) {
    fOriginalDefaultCropSizeH = fDefaultCropSizeH;
    fOriginalDefaultCropSizeV = fDefaultCropSizeV;
  }
}

// ---------------------------------------------------------------------------
// Linearisation setters.

void dng_negative::SetActiveArea(const dng_int_rect& area) {
  NeedLinearizationInfo();
  // No check happens here; DoBuildStage2 later rejects an area that is empty or reaches outside
  // stage 1.
  fLinearizationInfo->fActiveArea = area;
}

void dng_negative::SetMaskedAreas(uint32 count, const dng_int_rect* areas) {
  NeedLinearizationInfo();
  // Areas beyond the table's capacity are dropped. The caller's array must hold at least as many
  // entries as the clamped count.
  fLinearizationInfo->fMaskedAreaCount = std::min(count, kMaxLinearizationMasked);
  for (uint32 i = 0; i < fLinearizationInfo->fMaskedAreaCount; ++i) fLinearizationInfo->fMaskedArea[i] = areas[i];
}

void dng_negative::SetLinearizationTable(std::unique_ptr<dng_memory_block> table) {
  NeedLinearizationInfo();
  fLinearizationInfo->fLinearizationTable = std::move(table);
}

void dng_negative::SetBlackLevel(real64 black, int32 plane) {
  NeedLinearizationInfo();
  dng_linearization_info& info = *fLinearizationInfo;
  // The repeat size is shared by all planes, so setting a single plane also reduces the others to
  // their [0][0] entry. A negative plane number means every plane.
  info.fBlackLevelRepeatRows = 1;
  info.fBlackLevelRepeatCols = 1;
  for (uint32 p = 0; p < kMaxLinearizationPlanes; ++p) {
    if (plane < 0 || uint32(plane) == p) info.fBlackLevel[0][0][p] = black;
  }
  // The black levels are rounded after the last change, so that the stored values are final when
  // this returns.
  info.RoundBlacks();
}

void dng_negative::SetQuadBlacks(real64 black0, real64 black1, real64 black2, real64 black3, int32 plane) {
  NeedLinearizationInfo();
  dng_linearization_info& info = *fLinearizationInfo;
  info.fBlackLevelRepeatRows = 2;
  info.fBlackLevelRepeatCols = 2;
  for (uint32 p = 0; p < kMaxLinearizationPlanes; ++p) {
    if (plane >= 0 && uint32(plane) != p) continue;
    // The four values fill a 2 by 2 cell row by row: black0 and black1 on the top row, black2 and
    // black3 below. Planes not selected keep their own entries but take on the 2 by 2 repeat.
    info.fBlackLevel[0][0][p] = black0;
    info.fBlackLevel[0][1][p] = black1;
    info.fBlackLevel[1][0][p] = black2;
    info.fBlackLevel[1][1][p] = black3;
  }
  info.RoundBlacks();
}

namespace {

// Shared by the horizontal and vertical setters; the member pointer picks which table is replaced.
void SetDeltas(dng_negative& negative, dng_memory_allocator& allocator, const real64* values, uint32 count,
               std::unique_ptr<dng_memory_block> dng_linearization_info::*table) {
  // A count of zero removes the table, and does not create linearization info merely to hold
  // nothing.
  if (count == 0) {
    if (dng_linearization_info* info = negative.GetLinearizationInfo()) (info->*table).reset();
    return;
  }
  negative.NeedLinearizationInfo();
  // The new block is allocated and filled before the old one is replaced, so a failed allocation
  // leaves the earlier table in place. The count is widened first so that the byte size is
  // computed in 64 bits.
  std::unique_ptr<dng_memory_block> block = allocator.Allocate(uint64(count) * sizeof(real64));
  std::memcpy(block->Buffer(), values, uint64(count) * sizeof(real64));
  dng_linearization_info& info = *negative.GetLinearizationInfo();
  info.*table = std::move(block);
  info.RoundBlacks();
}

}  // namespace

void dng_negative::SetBlackLevelDeltaH(const real64* values, uint32 count) {
  SetDeltas(*this, fAllocator, values, count, &dng_linearization_info::fBlackDeltaH);
}

void dng_negative::SetBlackLevelDeltaV(const real64* values, uint32 count) {
  SetDeltas(*this, fAllocator, values, count, &dng_linearization_info::fBlackDeltaV);
}

void dng_negative::SetWhiteLevel(uint32 white, int32 plane) {
  NeedLinearizationInfo();
  // A negative plane sets every entry; a plane number past the table matches none and changes
  // nothing.
  for (uint32 p = 0; p < kMaxLinearizationPlanes; ++p) {
    if (plane < 0 || uint32(plane) == p) fLinearizationInfo->fWhiteLevel[p] = white;
  }
}

// ---------------------------------------------------------------------------
// Mosaic set-up.

void dng_negative::SetCFAPlaneColors(uint8 c0, uint8 c1, uint8 c2, uint8 c3) {
  // The pattern setters below copy these colors into the pattern cells, so the colors must be set
  // first. Changing them afterwards does not alter a pattern that is already built.
  NeedMosaicInfo();
  fMosaicInfo->fCFAPlaneColor[0] = c0;
  fMosaicInfo->fCFAPlaneColor[1] = c1;
  fMosaicInfo->fCFAPlaneColor[2] = c2;
  fMosaicInfo->fCFAPlaneColor[3] = c3;
}

void dng_negative::SetLayoutRGB() {
  // The channel count and the plane colors describe the same layout and must change together:
  // ReadMetadataBlocks compares the count with the length of the camera neutral.
  fColorChannels = 3;
  SetCFAPlaneColors(0, 1, 2, 255);
}

void dng_negative::SetLayoutCMY() {
  fColorChannels = 3;
  SetCFAPlaneColors(3, 4, 5, 255);
}

void dng_negative::SetLayoutGMCY() {
  // Here all four plane slots carry a color, and SetQuadMosaic can address each of them with its
  // two-bit index.
  fColorChannels = 4;
  SetCFAPlaneColors(1, 4, 3, 5);
}

void dng_negative::SetBayerGreenSplit(uint32 split) {
  NeedMosaicInfo();
  fMosaicInfo->fBayerGreenSplit = split;
}

void dng_negative::SetBayerMosaic(uint32 phase) {
  NeedMosaicInfo();
  dng_mosaic_info& m = *fMosaicInfo;
  const uint8 c0 = m.fCFAPlaneColor[0], c1 = m.fCFAPlaneColor[1], c2 = m.fCFAPlaneColor[2];
  m.fCFAPatternSize = dng_int_point(2, 2);
  // Each entry lists a 2 by 2 cell row by row, with c1 on a diagonal. With plane colors 0, 1, 2,
  // phase 1 gives a top row of 0 1 and a bottom row of 1 2.
  const uint8 patterns[4][4] = {{c1, c0, c2, c1}, {c0, c1, c1, c2}, {c2, c1, c1, c0}, {c1, c2, c0, c1}};
  if (phase < 4) {
    m.fCFAPattern[0][0] = patterns[phase][0];
    m.fCFAPattern[0][1] = patterns[phase][1];
    m.fCFAPattern[1][0] = patterns[phase][2];
    m.fCFAPattern[1][1] = patterns[phase][3];
  }
  m.fColorPlanes = 3;
  m.fCFALayout = 1;
}

void dng_negative::SetStaggeredMosaic(uint32 phase) {
  NeedMosaicInfo();
  dng_mosaic_info& m = *fMosaicInfo;
  const uint8 c0 = m.fCFAPlaneColor[0], c1 = m.fCFAPlaneColor[1], c2 = m.fCFAPlaneColor[2];
  m.fCFAPatternSize = dng_int_point(2, 4);
  m.fColorPlanes = 3;
  m.fCFALayout = 2;
  // Eight cells stand for two rows of four. Phase 1 is phase 0 with its rows exchanged, which
  // equals a shift by two columns.
  const uint8 patterns[2][8] = {{c0, c1, c2, c1, c2, c1, c0, c1}, {c2, c1, c0, c1, c0, c1, c2, c1}};
  if (phase < 2) {
    // Index 5, for instance, lands in row 1, column 1.
    for (uint32 i = 0; i < 8; ++i) m.fCFAPattern[i / 4][i % 4] = patterns[phase][i];
  }
}

void dng_negative::SetFujiMosaic6x6(uint32 phase) {
  NeedMosaicInfo();
  dng_mosaic_info& m = *fMosaicInfo;
  const uint8 g = m.fCFAPlaneColor[1], r = m.fCFAPlaneColor[0], b = m.fCFAPlaneColor[2];
  // The unshifted pattern, corresponding to phase 0. The other phases are read from this array
  // with wrap-around, so it must stay unchanged while they are built.
  const uint8 base[6][6] = {{g, b, g, g, r, g}, {r, g, r, b, g, b}, {g, b, g, g, r, g},
                            {g, r, g, g, b, g}, {b, g, b, r, g, r}, {g, r, g, g, b, g}};
  m.fCFAPatternSize = dng_int_point(6, 6);
  for (uint32 y = 0; y < 6; ++y) {
    for (uint32 x = 0; x < 6; ++x) m.fCFAPattern[y][x] = base[y][x];
  }
  if (phase >= 36) dng_throw_program_error("Bad phase in SetFujiMosaic6x6.");
  if (phase > 0) {
    // The phase packs a row shift and a column shift: phase 8 gives one row and two columns, so
    // the top left cell takes base[1][2], which is r. The 36 phases cover every shift of the 6 by
    // 6 cell.
    const uint32 dv = phase / 6, dh = phase % 6;
    dng_mosaic_info copy(m);
    for (uint32 y = 0; y < 6; ++y) {
      for (uint32 x = 0; x < 6; ++x) copy.fCFAPattern[y][x] = base[(y + dv) % 6][(x + dh) % 6];
    }
    m = copy;
  }
  m.fColorPlanes = 3;
  m.fCFALayout = 1;
}

void dng_negative::SetQuadMosaic(uint32 pattern) {
  NeedMosaicInfo();
  dng_mosaic_info& m = *fMosaicInfo;
  // The pattern packs two bits per cell and two cells per row, so a byte covers two rows. Unequal
  // 16-bit halves need all eight rows, unequal low bytes need four, and otherwise two rows repeat.
  int32 rows = 2;
  if ((pattern >> 16) != (pattern & 0xFFFF)) {
    rows = 8;
  } else if ((pattern & 0xFF) != ((pattern >> 8) & 0xFF)) {
    rows = 4;
  }
  m.fCFAPatternSize = dng_int_point(rows, 2);
  for (int32 r = 0; r < rows; ++r) {
    for (int32 c = 0; c < 2; ++c) {
      // Cells are read from the lowest bits upward. A pattern of 0x94949494 has equal bytes, so
      // two rows suffice: the byte 0x94 yields indices 0 1 for the first row and 1 2 for the
      // second. The index selects a plane color, not a color code itself.
      const uint32 k = (pattern >> (2 * (2 * (r % 8) + (c % 2)))) & 3;
      m.fCFAPattern[r][c] = m.fCFAPlaneColor[k];
    }
  }
  m.fCFALayout = 1;
  m.fColorPlanes = 4;
}

bool dng_negative::SetFourColorBayer() {
  // The mosaic is asked last, because that call changes it. With a channel count other than 3 the
  // evaluation stops earlier, and the mosaic stays as it was.
  if (fColorChannels != 3 || !fMosaicInfo || !fMosaicInfo->SetFourColorBayer()) return false;
  fColorChannels = 4;
  if (fCameraNeutral.Count() == 3) {
    dng_vector n(4);
    n[0] = fCameraNeutral[0];
    n[1] = fCameraNeutral[1];
    n[2] = fCameraNeutral[2];
    // The added fourth plane is a second green, so it takes the green neutral: (0.5, 1, 0.6)
    // becomes (0.5, 1, 0.6, 1).
    n[3] = fCameraNeutral[1];
    fCameraNeutral = n;
  }
  // The calibration matrices were made for three channels and no longer fit four, so they go
  // together with the signature that belongs to them. The profiles are expanded instead of
  // dropped.
  fCameraCalibration1.Clear();
  fCameraCalibration2.Clear();
  fCameraCalibrationSignature.Clear();
  for (auto& profile : fCameraProfiles) profile->ExpandToFourColors();
  return true;
}

// ---------------------------------------------------------------------------
// Camera profiles.

namespace {

// Flags carried from the replaced copy to the newcomer.
void TakeOver(dng_camera_profile& incoming, const dng_camera_profile& old) {
  // The two flags stick in opposite directions: having been read from a DNG stays true once it was
  // true, and having been read from disk stays false once it was false.
  if (old.WasReadFromDNG()) incoming.SetWasReadFromDNG(true);
  if (!old.WasReadFromDisk()) incoming.SetWasReadFromDisk(false);
}

}  // namespace

void dng_negative::AddCameraProfile(std::unique_ptr<dng_camera_profile> profile) {
  if (!profile) return;
  // The name is filled in before the comparisons below, so unnamed profiles are compared under
  // this default.
  if (profile->Name().IsEmpty()) profile->SetName("Embedded");
  if (!fCameraProfiles.empty()) {
    dng_camera_profile& first = *fCameraProfiles.front();
    // A first profile that merely has the embedded name gives way to a newcomer with the same
    // color data, even if the newcomer's name differs.
    if (first.HasEmbeddedName() && profile->SameColorData(first)) {
      // The flags must be copied before the erase, which destroys the profile that the reference
      // points to.
      TakeOver(*profile, first);
      fCameraProfiles.erase(fCameraProfiles.begin());
    }
  }
  for (auto it = fCameraProfiles.begin(); it != fCameraProfiles.end(); ++it) {
    // Elsewhere in the list both color data and name must match before a profile is replaced; two
    // profiles with the same name but different colors can coexist.
    if (profile->SameColorData(**it) && std::strcmp(profile->Name().Get(), (*it)->Name().Get()) == 0) {
      TakeOver(*profile, **it);
      fCameraProfiles.erase(it);
      // The erase invalidates the iterator, so the search has to end here.
      break;
    }
  }
  // A replacement goes to the end instead of taking the old position. This matters because the
  // front profile is the default in CameraProfileByID.
  fCameraProfiles.push_back(std::move(profile));
}

const dng_camera_profile* dng_negative::CameraProfileByID(const dng_camera_profile_id& id, bool useDefault) const {
  // Searches from the strictest match to the loosest: name and fingerprint, name alone,
  // fingerprint alone, then another version of the same name. An empty list gives null even when a
  // default was asked for. The pointer belongs to this negative and becomes invalid when the
  // profile is replaced.
  if (fCameraProfiles.empty()) return nullptr;
  const bool hasName = id.Name().NotEmpty();
  const bool hasFingerprint = !id.Fingerprint().IsNull();
  auto sameName = [&](const dng_camera_profile& p) { return std::strcmp(p.Name().Get(), id.Name().Get()) == 0; };
  if (hasName && hasFingerprint) {
    for (const auto& p : fCameraProfiles) {
      if (sameName(*p) && p->Fingerprint() == id.Fingerprint()) return p.get();
    }
  }
  if (hasName) {
    for (const auto& p : fCameraProfiles) {
      if (sameName(*p)) return p.get();
    }
  }
  if (hasFingerprint) {
    for (const auto& p : fCameraProfiles) {
      if (p->Fingerprint() == id.Fingerprint()) return p.get();
    }
  }
  // Reached when no exact match was found. Among the profiles whose name starts with the base
  // name, the highest version wins.
  if (hasName) {
    dng_utf8_string baseName;
    int32 version = 0;
    dng_parse_profile_name_version(id.Name(), baseName, version);
    const dng_camera_profile* best = nullptr;
    int32 bestVersion = 0;
    for (const auto& p : fCameraProfiles) {
      if (!p->Name().StartsWith(baseName.Get(), false)) continue;
      dng_utf8_string pBase;
      int32 pVersion = 0;
      dng_parse_profile_name_version(p->Name(), pBase, pVersion);
      // The first candidate is taken whatever its version, and the strict comparison keeps the
      // earlier profile when versions are equal.
      if (!best || pVersion > bestVersion) {
        best = p.get();
        bestVersion = pVersion;
      }
    }
    if (best) return best;
  }
  return useDefault ? fCameraProfiles.front().get() : nullptr;
}

const dng_camera_profile* dng_negative::CameraProfileToEmbed(const dng_metadata&) const {
  if (fCameraProfiles.empty()) return nullptr;
  // Origin counts before permission: a profile that came with a DNG is chosen before MayEmbed is
  // asked of any other.
  for (const auto& p : fCameraProfiles) {
    if (p->WasReadFromDNG()) return p.get();
  }
  for (const auto& p : fCameraProfiles) {
    if (p->MayEmbed()) return p.get();
  }
  return fCameraProfiles.front().get();
}

std::unique_ptr<dng_color_spec> dng_negative::MakeColorSpec(const dng_camera_profile_id& id) const {
  // Because the default is allowed, the color spec gets a null profile just when the negative has
  // none, as with monochrome images.
  return std::make_unique<dng_color_spec>(*this, CameraProfileByID(id, true));
}

real64 dng_negative::TotalBaselineExposure(const dng_camera_profile_id& id) const {
  // The profile's offset is added to the negative's own exposure: 0.50 with an offset of 0.25
  // gives 0.75. An unknown id uses the default profile's offset.
  real64 total = fBaselineExposure.AsReal64();
  if (const dng_camera_profile* profile = CameraProfileByID(id, true)) {
    total += profile->BaselineExposureOffset().AsReal64();
  }
  return total;
}

// ---------------------------------------------------------------------------
// Reading.

void dng_negative::Parse(dng_host& host, dng_stream& stream, dng_info& info) {
  // Copies the tag values gathered in info into this negative. Nothing is decoded here, but blocks
  // such as private data are read from the stream. The checks come first because everything below
  // relies on the shared tags and the main image's directory.
  if (!info.fShared || info.fMainIndex < 0 || !info.fIFD[info.fMainIndex]) dng_throw_bad_format("no main image");
  const dng_shared& s = *info.fShared;
  const dng_ifd& m = *info.fIFD[info.fMainIndex];
  if (info.fValuesLost) SetIsDamaged(true);

  fModelName.SetFromSystemEncoding(s.fUniqueCameraModel.Get());
  fLocalName = s.fLocalizedCameraModel;

  // The orientation is taken from the first directory, which need not be the main image. Values
  // outside 1 to 8, the range TIFF defines, leave the base orientation alone.
  if (info.fIFD[0] && info.fIFD[0]->fOrientation >= 1 && info.fIFD[0]->fOrientation <= 8) {
    fMetadata->SetBaseOrientation(dng_orientation(info.fIFD[0]->fOrientation));
  }

  fDefaultCropSizeH = m.fDefaultCropSizeH;
  fDefaultCropSizeV = m.fDefaultCropSizeV;
  fDefaultCropOriginH = m.fDefaultCropOriginH;
  fDefaultCropOriginV = m.fDefaultCropOriginV;
  SetDefaultUserCrop(m.fDefaultUserCropT, m.fDefaultUserCropL, m.fDefaultUserCropB, m.fDefaultUserCropR);
  fDefaultScaleH = m.fDefaultScaleH;
  fDefaultScaleV = m.fDefaultScaleV;
  fBestQualityScale = m.fBestQualityScale;

  // Several values go through their setters so that file input gets the same rounding and range
  // checks as values set by a program.
  SetBaselineNoise(s.fBaselineNoise.AsReal64());
  fNoiseReductionApplied = s.fNoiseReductionApplied;
  fNoiseProfile = s.fNoiseProfile;
  SetBaselineExposure(s.fBaselineExposure.AsReal64());
  SetBaselineSharpness(s.fBaselineSharpness.AsReal64());
  fChromaBlurRadius = m.fChromaBlurRadius;
  fAntiAliasStrength = m.fAntiAliasStrength;
  SetLinearResponseLimit(s.fLinearResponseLimit.AsReal64());
  SetShadowScale(s.fShadowScale);
  fColorimetricReference = s.fColorimetricReference;
  // Must be known before the profiles are loaded, since their validity is judged against it, and
  // before ReadMetadataBlocks checks the neutral.
  fColorChannels = s.fCameraProfile.fColorPlanes;

  if (s.fAnalogBalance.NotEmpty()) SetAnalogBalance(s.fAnalogBalance);
  bool calibrated = false;
  if (s.fCameraCalibration1.NotEmpty()) {
    SetCameraCalibration1(s.fCameraCalibration1);
    calibrated = true;
  }
  if (s.fCameraCalibration2.NotEmpty()) {
    SetCameraCalibration2(s.fCameraCalibration2);
    calibrated = true;
  }
  // The signature describes the calibration matrices, so it is taken only when at least one of
  // them was present.
  if (calibrated) fCameraCalibrationSignature = s.fCameraCalibrationSignature;

  if (fColorChannels > 1) {
    // Loading profiles reads from the stream, so it is skipped when the host wants neither
    // metadata nor an image.
    if (host.NeedsMeta() || host.NeedsImage()) {
      auto profile = std::make_unique<dng_camera_profile>();
      profile->LoadFromTags(stream, s.fCameraProfile);
      if (!profile->IsValid(fColorChannels)) dng_throw_bad_format("invalid camera profile");
      profile->SetWasReadFromDNG();
      // The main profile is added ahead of the extra ones, which puts it at the front of an empty
      // list, the place where the default is looked up.
      AddCameraProfile(std::move(profile));
      for (const dng_camera_profile_tags& tags : s.fExtraCameraProfiles) {
        try {
          auto extra = std::make_unique<dng_camera_profile>();
          extra->LoadFromTags(stream, tags);
          if (!extra->IsValid(fColorChannels)) dng_throw_bad_format("invalid extra camera profile");
          extra->SetWasReadFromDNG();
          AddCameraProfile(std::move(extra));
        } catch (const dng_exception& e) {
          // A broken extra profile is skipped and reading continues, unlike the main profile,
          // whose failure ends the parse. Errors the host regards as transient are passed on,
          // since they say nothing about the profile itself.
          if (host.IsTransientError(e.ErrorCode())) throw;
        }
      }
    }
    if (s.fAsShotProfileName.NotEmpty()) fAsShotProfileName = s.fAsShotProfileName;
  }

  // Absent digests and names leave the current values alone instead of overwriting them with empty
  // ones.
  if (!s.fRawImageDigest.IsNull()) fRawImageDigest = s.fRawImageDigest;
  if (!s.fNewRawImageDigest.IsNull()) fNewRawImageDigest = s.fNewRawImageDigest;
  if (!s.fRawDataUniqueID.IsNull()) fRawDataUniqueID = s.fRawDataUniqueID;
  if (s.fOriginalRawFileName.NotEmpty()) fOriginalRawFileName = s.fOriginalRawFileName;

  auto readBlock = [&](uint64 offset, uint32 count) {
    // Subtracting instead of adding offset and count avoids overflow. With a length of 1000 and an
    // offset of 900, a count of 200 exceeds the remaining 100 and is refused before any memory is
    // requested.
    if (offset > stream.Length() || count > stream.Length() - offset) dng_throw_end_of_file();
    std::unique_ptr<dng_memory_block> block = host.Allocate(count);
    stream.SeekForRead(offset);
    stream.ReadBytes(block->Buffer(), count);
    return block;
  };
  if (s.fOriginalRawFileDataCount) {
    // Records that the file carries the original raw data even when the host does not want it
    // loaded.
    fHasOriginalRawFileData = true;
    if (host.KeepOriginalFile()) {
      SetOriginalRawFileData(readBlock(s.fOriginalRawFileDataOffset, s.fOriginalRawFileDataCount));
      // The digest has to be in place before the validation that follows.
      fOriginalRawFileDigest = s.fOriginalRawFileDigest;
      ValidateOriginalRawFileDigest();
    }
  }
  if (s.fDNGPrivateDataCount && host.TargetDNGVersion() != 0) {
    SetPrivateData(readBlock(s.fDNGPrivateDataOffset, s.fDNGPrivateDataCount));
  }

  // Ownership moves to the metadata, so info no longer holds the EXIF data after this call.
  if (info.fExif) fMetadata->SetExif(std::move(info.fExif));

  NeedLinearizationInfo();
  fLinearizationInfo->Parse(host, stream, info);

  // A mosaic description exists just for color filter array data. Without one, DoBuildStage3
  // passes stage 2 on as stage 3.
  if (m.fPhotometricInterpretation == piCFA) {
    NeedMosaicInfo();
    fMosaicInfo->Parse(host, stream, info);
  }

  // The final size first seeds all the original sizes, and the more specific tags below then
  // override their own part. A final size of 4000 by 3000 gives crop sizes of 4000/1 and 3000/1
  // unless the file states them. Sizes still unset are filled in later by FillDefaultSizes.
  if (s.fOriginalDefaultFinalSize.v > 0 && s.fOriginalDefaultFinalSize.h > 0) {
    fOriginalDefaultFinalSize = s.fOriginalDefaultFinalSize;
    fOriginalBestQualityFinalSize = s.fOriginalDefaultFinalSize;
    fOriginalDefaultCropSizeH = dng_unsigned_rational(uint32(s.fOriginalDefaultFinalSize.h), 1);
    fOriginalDefaultCropSizeV = dng_unsigned_rational(uint32(s.fOriginalDefaultFinalSize.v), 1);
  }
  if (s.fOriginalBestQualityFinalSize.v > 0 && s.fOriginalBestQualityFinalSize.h > 0) {
    fOriginalBestQualityFinalSize = s.fOriginalBestQualityFinalSize;
  }
  // The denominators are tested before the divisions, and sizes below one pixel are ignored.
  if (s.fOriginalDefaultCropSizeH.d && s.fOriginalDefaultCropSizeV.d && s.fOriginalDefaultCropSizeH.AsReal64() >= 1.0 &&
      s.fOriginalDefaultCropSizeV.AsReal64() >= 1.0) {
    fOriginalDefaultCropSizeH = s.fOriginalDefaultCropSizeH;
    fOriginalDefaultCropSizeV = s.fOriginalDefaultCropSizeV;
  }
}

void dng_negative::ReadMetadataBlocks(dng_host& host, dng_stream& stream, dng_info& info) {
  // When the host wants no metadata, everything here is skipped, including the default sizes and
  // the white balance.
  if (!host.NeedsMeta()) return;
  if (!info.fShared) dng_throw_bad_format("no shared tags");
  const dng_shared& s = *info.fShared;
  // Runs here because the crop and scale values from Parse are complete and BuildStage3Image has
  // not yet rewritten them.
  FillDefaultSizes();

  auto readBlock = [&](uint64 offset, uint32 count) {
    if (offset > stream.Length() || count > stream.Length() - offset) dng_throw_end_of_file();
    std::unique_ptr<dng_memory_block> block = host.Allocate(count);
    stream.SeekForRead(offset);
    stream.ReadBytes(block->Buffer(), count);
    return block;
  };

  if (s.fMakerNoteCount) {
    fMetadata->SetMakerNoteSafety(s.fMakerNoteSafety == 1);
    // The maker note is loaded only when the file marks it with a safety value of 1; otherwise
    // just the flag is recorded.
    if (s.fMakerNoteSafety == 1) fMetadata->SetMakerNote(readBlock(s.fMakerNoteOffset, s.fMakerNoteCount));
  }
  if (s.fIPTC_NAA_Count) {
    // The seek comes first because the position in the original file is derived from the current
    // stream position. The block itself is then read by readBlock, which seeks again.
    stream.SeekForRead(s.fIPTC_NAA_Offset);
    const uint64 offsetInFile = stream.PositionInOriginalFile();
    SetIPTC(readBlock(s.fIPTC_NAA_Offset, s.fIPTC_NAA_Count), offsetInFile);
  }
  if (s.fXMPCount) {
    std::unique_ptr<dng_memory_block> xmp = readBlock(s.fXMPOffset, s.fXMPCount);
    fMetadata->SetEmbeddedXMP(host, xmp->Buffer(), s.fXMPCount);
  }

  if (fColorChannels != 1) {
    if (fColorimetricReference == 1) {
      // With this reference the white point is fixed at D50, so a camera neutral must not remain
      // beside it.
      ClearCameraNeutral();
      SetCameraWhiteXY(dng_xy_coordinate_D50());
    } else {
      // The neutral is used only if it has one entry per color channel. The white point
      // coordinates serve as a fallback, so a neutral takes precedence when the file has both.
      if (s.fAsShotNeutral.Count() == fColorChannels && fColorChannels) SetCameraNeutral(s.fAsShotNeutral);
      if (s.fAsShotWhiteXY.x > 0.0 && s.fAsShotWhiteXY.y > 0.0 && !HasCameraNeutral()) {
        SetCameraWhiteXY(s.fAsShotWhiteXY);
      }
    }
  }
}

void dng_negative::ReadStage1Image(dng_host& host, dng_stream& stream, dng_info& info) {
  if (info.fMainIndex < 0 || !info.fIFD[info.fMainIndex]) dng_throw_bad_format("no main image");
  const dng_ifd& m = *info.fIFD[info.fMainIndex];
  // Stage 1 covers the whole stored image, including any part outside the active area, which
  // DoBuildStage2 later cuts away.
  fStage1Image = host.MakeImage(dng_int_rect(0, 0, int32(m.fImageLength), int32(m.fImageWidth)), m.fSamplesPerPixel,
                                m.PixelType());

  std::unique_ptr<dng_jpeg_image> holder;
  // The compressed data are worth keeping only if the lossy JPEG can be written again as it is: a
  // target of 1.4 or later, full size, and not for a preview.
  if (host.TargetDNGVersion() >= dngVersion_1_4_0_0 && host.PreferredSize() == 0 && !host.ForPreview() &&
      m.fCompression == ccLossyJPEG) {
    holder = std::make_unique<dng_jpeg_image>();
  }
  const bool wantDigest =
      (!fRawImageDigest.IsNull() || !fNewRawImageDigest.IsNull()) && m.fCompression == ccLossyJPEG && !holder;
  dng_digest16 jpegDigest;

  // Samples the file does not hold were made up: the data are damaged.
  if (m.ReadImage(host, stream, *fStage1Image, holder.get(), wantDigest ? &jpegDigest : nullptr)) fIsDamaged = true;

  // The sample type says floating point but not how many bits the file used, so the depth is noted
  // separately.
  if (fStage1Image->PixelType() == ttFloat) fRawFloatBitDepth = m.fBitsPerSample[0];
  // The holder is handed over only if reading actually stored compressed data in it; otherwise it
  // is dropped at the end of this method.
  if (holder && holder->fJPEGData) SetRawJPEGImage(std::move(holder));
  if (!jpegDigest.IsNull()) fRawJPEGImageDigest = jpegDigest;

  dng_opcode_sequence* lists[3] = {&fOpcodeList1, &fOpcodeList2, &fOpcodeList3};
  const uint32 counts[3] = {m.fOpcodeList1Count, m.fOpcodeList2Count, m.fOpcodeList3Count};
  const uint64 offsets[3] = {m.fOpcodeList1Offset, m.fOpcodeList2Offset, m.fOpcodeList3Offset};
  // The lists must be parsed before BuildStage2Image, which looks at their versions to decide
  // which stage to keep as raw.
  for (uint32 i = 0; i < 3; ++i) {
    if (counts[i]) lists[i]->Parse(host, stream, counts[i], offsets[i]);
  }
}

void dng_negative::ReadTransparencyMask(dng_host& host, dng_stream& stream, dng_info& info) {
  // A mask is optional, so its absence is no error, unlike that of the main image.
  if (info.fMaskIndex < 0 || !info.fIFD[info.fMaskIndex]) return;
  const dng_ifd& m = *info.fIFD[info.fMaskIndex];
  fTransparencyMask = host.MakeImage(dng_int_rect(0, 0, int32(m.fImageLength), int32(m.fImageWidth)), 1, m.PixelType());
  if (m.ReadImage(host, stream, *fTransparencyMask)) fIsDamaged = true;
  // Kept apart from the image because ResizeTransparencyMask may later replace the mask by a
  // resampled one.
  fRawTransparencyMaskBitDepth = m.fBitsPerSample[0];
}

// ---------------------------------------------------------------------------
// Building the stages.

void dng_negative::BuildStage2Image(dng_host& host) {
  // Chooses the stage to keep as raw, then linearizes stage 1 into stage 2 and applies the first
  // two opcode lists. Stage 1 is consumed on the way, so a second call without a new read throws.
  if (!fStage1Image) dng_throw_program_error("no stage 1 image");
  const uint32 version = host.TargetDNGVersion();
  // The tests run from the latest stage to the earliest. If a list is too new for the target
  // version, or must be applied, the raw copy has to be taken after it, which also includes the
  // effect of the lists before it. A target of 0 leaves fRawImageStage unchanged.
  if (version != 0) {
    if (fTransparencyMask && version < dngVersion_1_4_0_0) {
      fRawImageStage = rawImageStagePostOpcode3;
    } else if (fOpcodeList3.MinVersion(false) > version || fOpcodeList3.AlwaysApply()) {
      fRawImageStage = rawImageStagePostOpcode3;
    } else if (host.WantsLinearDNG(this)) {
      fRawImageStage = fOpcodeList3.MinVersion(true) > version ? rawImageStagePostOpcode3 : rawImageStagePreOpcode3;
    } else if (fOpcodeList2.MinVersion(false) > version || fOpcodeList2.AlwaysApply()) {
      fRawImageStage = rawImageStagePostOpcode2;
    } else if (fOpcodeList1.MinVersion(false) > version || fOpcodeList1.AlwaysApply()) {
      fRawImageStage = rawImageStagePostOpcode1;
    } else {
      fRawImageStage = rawImageStagePreOpcode1;
    }
    // For targets before 1.4, floating point data are kept no earlier than after opcode list 2; a
    // later choice made above stands.
    if (fStage1Image->PixelType() == ttFloat && fRawImageStage < rawImageStagePostOpcode2 &&
        version < dngVersion_1_4_0_0) {
      fRawImageStage = rawImageStagePostOpcode2;
    }
  }

  if (fRawImageStage == rawImageStagePreOpcode1) {
    // The copy must be made before opcode list 1 runs, as that may alter stage 1 in place.
    fRawImage = fStage1Image->Clone();
    if (fTransparencyMask) fRawTransparencyMask = fTransparencyMask->Clone();
  } else {
    // The digests, the JPEG data and the bit depth describe the samples as stored in the file. The
    // raw copy will be a processed one, so they would no longer match it.
    ClearRawImageDigests();
    fRawJPEGImage.reset();
    fRawJPEGImageDigest = dng_digest16();
    fRawFloatBitDepth = 0;
  }

  host.ApplyOpcodeList(fOpcodeList1, *this, fStage1Image);
  // The list is already applied to the raw copy that will be kept; leaving it in place would get
  // it applied a second time by a later reader.
  if (fRawImageStage > rawImageStagePreOpcode1) fOpcodeList1.Clear();

  if (fRawImageStage == rawImageStagePostOpcode1) {
    fRawImage = fStage1Image->Clone();
    fRawTransparencyMask = CloneOrNull(fTransparencyMask.get());
  }

  NeedLinearizationInfo();
  // Comes after opcode list 1 and before the linearization that uses the table.
  fLinearizationInfo->PostParse(host, *this);
  DoBuildStage2(host);
  // Has no effect when DoBuildStage2 has already moved stage 1 into stage 2.
  fStage1Image.reset();
  // From this stage on the kept raw data are already linear, so the old black and white levels no
  // longer describe them. WhiteLevel then answers from the sample type.
  if (fRawImageStage > rawImageStagePostOpcode1) fLinearizationInfo.reset();

  host.ApplyOpcodeList(fOpcodeList2, *this, fStage2Image);
  if (fRawImageStage > rawImageStagePostOpcode1) fOpcodeList2.Clear();

  AdjustStage2(host);
  if (MustDefloatStage2(host)) DefloatStage2(host);

  if (fRawImageStage == rawImageStagePostOpcode2) {
    // Taken after opcode list 2 and the adjustments, so the copy includes them.
    fRawImage = fStage2Image->Clone();
    fRawTransparencyMask = CloneOrNull(fTransparencyMask.get());
  }
}

void dng_negative::DoBuildStage2(dng_host& host) {
  const dng_int_rect& active = fLinearizationInfo->fActiveArea;
  // The active area must lie inside stage 1: nothing outside it was read.
  if (active.IsEmpty() || dng_int_rect_intersection(active, fStage1Image->Bounds()) != active) {
    dng_throw_bad_format("active area outside the raw image");
  }
  // Raw data already linear over the whole 16-bit range (a white level of
  // 65535, no blacks, no table) would only be copied: stage 1 becomes stage 2.
  if (fLinearizationInfo->LeavesSamples(host, *fStage1Image)) {
    // The move avoids holding two equal images at once and leaves fStage1Image empty.
    fStage2Image = std::move(fStage1Image);
    return;
  }
  // 32-bit integer and floating point samples become floating point; other types become 16-bit.
  // Stage 2 starts at (0, 0) and has the size of the active area.
  const uint32 type = fStage1Image->PixelType();
  fStage2Image = host.MakeImage(dng_int_rect(0, 0, int32(active.Height()), int32(active.Width())),
                                fStage1Image->Planes(), type == ttLong || type == ttFloat ? ttFloat : ttShort);
  fLinearizationInfo->Linearize(host, *fStage1Image, *fStage2Image);
}

bool dng_negative::MustDefloatStage2(dng_host& host) const {
  const uint32 version = host.TargetDNGVersion();
  return fStage2Image && fStage2Image->PixelType() == ttFloat && fRawImageStage >= rawImageStagePostOpcode2 &&
         version != 0 && version < dngVersion_1_4_0_0;
}

void dng_negative::BuildStage3Image(dng_host& host, int32 srcPlane) {
  // Demosaics stage 2 into stage 3, brings the mask to the same size and applies opcode list 3.
  // Stage 2 is consumed, so BuildStage2Image must have run before each call.
  if (!fStage2Image) dng_throw_program_error("no stage 2 image");
  if (fMosaicInfo) fMosaicInfo->PostParse(host, *this);
  DoBuildStage3(host, srcPlane);
  fStage2Image.reset();

  // The raw image is then a demosaiced one, so the mosaic description goes, and crop values
  // counted in mosaic pixels are converted to the enlarged ones.
  if (fRawImageStage >= rawImageStagePreOpcode3) {
    fMosaicInfo.reset();
    auto fold = [](real64& scale, dng_unsigned_rational& size, dng_unsigned_rational& origin,
                   dng_unsigned_rational& defaultScale) {
      if (scale > 1.0) {
        // With a factor of 2, a crop size of 1000 becomes 2000, a default scale of 1/1 becomes 1/2
        // and the factor becomes 1. Size times default scale stays the same, so FinalWidth and
        // FinalHeight do not change. A factor of 1.5 folds by 2 and leaves 0.75, so
        // DefaultCropArea still finds the same area.
        const uint32 f = RoundUp(scale);
        size.n *= f;
        origin.n *= f;
        defaultScale.d *= f;
        scale /= f;
      }
    };
    fold(fRawToFullScaleH, fDefaultCropSizeH, fDefaultCropOriginH, fDefaultScaleH);
    fold(fRawToFullScaleV, fDefaultCropSizeV, fDefaultCropOriginV, fDefaultScaleV);
  }

  // The mask must match stage 3 before the raw copies are taken just below, so that image and mask
  // agree in size.
  ResizeTransparencyMask(host, false);
  if (fRawImageStage == rawImageStagePreOpcode3) {
    fRawImage = fStage3Image->Clone();
    fRawTransparencyMask = CloneOrNull(fTransparencyMask.get());
  }
  host.ApplyOpcodeList(fOpcodeList3, *this, fStage3Image);
  // Advances with each build, so a value noted earlier shows that stage 3 has been replaced since.
  ++fStage3Generation;
  if (fRawImageStage > rawImageStagePreOpcode3) fOpcodeList3.Clear();
  // Repeated because opcode list 3 may have changed the bounds of stage 3; if they are unchanged,
  // this returns without work.
  ResizeTransparencyMask(host, false);
}

void dng_negative::DoBuildStage3(dng_host& host, int32 srcPlane) {
  if (fMosaicInfo && fMosaicInfo->HasCFAPattern()) {
    const uint32 width2 = fStage2Image->Width(), height2 = fStage2Image->Height();
    // Several planes with no particular one requested take the merge path; a requested plane is
    // demosaiced alone.
    if (fStage2Image->Planes() > 1 && srcPlane < 0) {
      DoMergeStage3(host);
    } else {
      DoInterpolateStage3(host, srcPlane);
    }
    // Measured from the images, so any reduction chosen while demosaicing is included: a stage 2
    // width of 4000 and a stage 3 width of 1000 give 0.25.
    fRawToFullScaleH = real64(fStage3Image->Width()) / real64(width2);
    fRawToFullScaleV = real64(fStage3Image->Height()) / real64(height2);
  } else {
    // Without a filter pattern there is nothing to demosaic, so the image is handed on without a
    // copy and the scale factors keep their values.
    fStage3Image = std::move(fStage2Image);
  }
}

void dng_negative::DoInterpolateStage3(dng_host& host, int32 srcPlane) {
  dng_mosaic_info& info = *fMosaicInfo;
  const dng_int_point downScale = info.ChooseDownScale(host.MinimumSize(), host.PreferredSize(), host.Scale());
  // Any reduction in size means the result is not full quality, so the negative is marked as a
  // preview.
  if (downScale != dng_int_point(1, 1)) fIsPreview = true;
  const dng_int_point size = info.OutputSize(downScale);
  // Checked before the allocation, because a strong reduction or a bad pattern can leave no pixels
  // or no planes.
  if (size.v < 1 || size.h < 1 || info.fColorPlanes < 1) dng_throw_bad_format("no demosaic output");
  fStage3Image = host.MakeImage(dng_int_rect(0, 0, size.v, size.h), info.fColorPlanes, fStage2Image->PixelType());
  // A negative or too large plane number falls back to plane 0.
  if (srcPlane < 0 || uint32(srcPlane) >= fStage2Image->Planes()) srcPlane = 0;
  info.Interpolate(host, *this, *fStage2Image, *fStage3Image, downScale, uint32(srcPlane));
}

void dng_negative::DoMergeStage3(dng_host& host) {
  DoInterpolateStage3(host, 0);
  // The exposure is in stops, so it becomes a linear factor as a power of two: 1 stop gives a gain
  // of 2 and 0 gives 1.
  fStage3Gain = std::pow(2.0, BaselineExposure());
}

void dng_negative::ResizeTransparencyMask(dng_host& host, bool force8bit) {
  // Does nothing without a mask, or before stage 3 exists to supply the size. A mask that already
  // fits is left alone, unless 8 bits are demanded and it has another type.
  if (!fTransparencyMask || !fStage3Image) return;
  if (fTransparencyMask->Bounds() == fStage3Image->Bounds()) {
    if (!force8bit || fTransparencyMask->PixelType() == ttByte) return;
  }
  const uint32 type = force8bit ? ttByte : fTransparencyMask->PixelType();
  std::unique_ptr<dng_image> resized = host.MakeImage(fStage3Image->Bounds(), 1, type);
  host.ResampleImage(*fTransparencyMask, *resized);
  fTransparencyMask = std::move(resized);
  // With no raw copy, the resampled mask also serves as the raw one, and the bit depth noted from
  // the file no longer applies to it.
  if (!fRawTransparencyMask) fRawTransparencyMaskBitDepth = 0;
}

// ---------------------------------------------------------------------------

void dng_read_negative_into(dng_negative& negative, dng_host& host, dng_stream& stream, dng_info& info,
                            int32 srcPlane) {
  // The order matters: Parse sets the channel count and sizes that the metadata step uses, and the
  // mask must be read before stage 2 because it influences which stage is kept as raw.
  negative.Parse(host, stream, info);
  negative.ReadMetadataBlocks(host, stream, info);
  negative.ReadStage1Image(host, stream, info);
  negative.ReadTransparencyMask(host, stream, info);
  // Has to come before BuildStage2Image, which changes and then releases stage 1 and may discard
  // the digests.
  negative.ValidateRawImageDigest(host);
  negative.Metadata().KeepOriginalExif();
  negative.BuildStage2Image(host);
  negative.BuildStage3Image(host, srcPlane);
}

std::unique_ptr<dng_negative> dng_read_negative(dng_host& host, dng_stream& stream, dng_info& info, int32 srcPlane) {
  // The caller receives ownership. If any step throws, the partly filled negative is destroyed on
  // the way out, so no half-read result is returned.
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  dng_read_negative_into(*negative, host, stream, info, srcPlane);
  return negative;
}
