/*
 * Turns a parsed TIFF whose shared record holds the back's data into a negative, in steps that
 * depend on each other. Rotation and Bayer phase are settled first, so a file that is turned down
 * keeps its EXIF as it was. LeafName then settles make, model and code, and only afterwards does
 * the EXIF record move into the negative. A preview, a request without an image or a cached
 * negative ends the read early; otherwise IFD 0 is decoded whole and trimmed to LeafCrop's
 * rectangle.
 */
#include "raw/formats/wz_leaf_raw.h"

#include <algorithm>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"

namespace {

// Used for a model number the table lacks; number 3 has the same code, so such a back gets that
// row's defaults.
constexpr int32 kLeafDefaultCode = 96;

// What a table row does to the EXIF make. An empty make already reads Leaf by then, so kKeep
// leaves the file's own make or Leaf; kMamiyaWhenEmpty replaces only that filled-in name, while
// kMamiya and kLeaf overwrite whatever is there.
enum class LeafMake { kKeep, kMamiyaWhenEmpty, kMamiya, kLeaf };

struct LeafModel {
  uint32 number;
  const char* text;
  int32 code;
  LeafMake make;
};

// Searched by number, so gaps are fine. Codes may repeat: DM33 and Aptus-II 7 share 116 and with
// it one row of model defaults.
constexpr LeafModel kLeafModels[] = {
    {3, "Cantare", 96, LeafMake::kKeep},           {4, "CMost", 97, LeafMake::kKeep},
    {5, "Valeo 6", 98, LeafMake::kKeep},           {6, "Valeo 11", 99, LeafMake::kKeep},
    {7, "Valeo 22", 101, LeafMake::kKeep},         {9, "Valeo 17", 100, LeafMake::kKeep},
    {11, "Aptus 17", 102, LeafMake::kKeep},        {12, "Aptus 22", 103, LeafMake::kKeep},
    {13, "Aptus 75", 107, LeafMake::kKeep},        {14, "Aptus 65", 105, LeafMake::kKeep},
    {15, "Aptus 54S", 104, LeafMake::kKeep},       {16, "Aptus 65S", 106, LeafMake::kKeep},
    {17, "Aptus 75S", 108, LeafMake::kKeep},       {18, "AFi 54S", 109, LeafMake::kKeep},
    {19, "AFi 65S", 110, LeafMake::kKeep},         {20, "AFi 75S", 111, LeafMake::kKeep},
    {21, "AFi-II 7", 113, LeafMake::kKeep},        {22, "Aptus-II 7", 116, LeafMake::kKeep},
    {24, "Aptus-II 6", 115, LeafMake::kKeep},      {26, "AFi-II 6", 112, LeafMake::kKeep},
    {28, "Aptus-II 5", 114, LeafMake::kKeep},      {29, "DM56", 118, LeafMake::kMamiyaWhenEmpty},
    {30, "DM33", 116, LeafMake::kMamiyaWhenEmpty}, {31, "DM28", 115, LeafMake::kMamiyaWhenEmpty},
    {32, "DM22", 114, LeafMake::kMamiyaWhenEmpty}, {33, "Aptus-II 10R", 119, LeafMake::kKeep},
    {34, "Aptus-II 8", 117, LeafMake::kKeep},      {35, "DM40", 117, LeafMake::kMamiya},
    {36, "Aptus-II 12", 120, LeafMake::kLeaf},     {37, "Aptus-II 12R", 121, LeafMake::kLeaf},
};

// EXIF ISO speeds by the back's ISO index.
constexpr uint32 kLeafISO[] = {12, 25, 50, 100, 200, 400, 800};

// Names the camera: make, model text and model code.
int32 LeafName(dng_exif& exif, uint32 number) {
  // Noted before the make is filled in, or kMamiyaWhenEmpty could never apply. Number 30 with
  // neither make nor model in the file ends as Mamiya, DM33, code 116.
  const bool makeWasEmpty = exif.fMake.IsEmpty();
  if (makeWasEmpty) exif.fMake.Set("Leaf");
  for (const LeafModel& m : kLeafModels) {
    if (m.number != number) continue;
    if (exif.fModel.IsEmpty()) exif.fModel.Set(m.text);
    if ((m.make == LeafMake::kMamiyaWhenEmpty && makeWasEmpty) || m.make == LeafMake::kMamiya) exif.fMake.Set("Mamiya");
    if (m.make == LeafMake::kLeaf) exif.fMake.Set("Leaf");
    return m.code;
  }
  return kLeafDefaultCode;
}

// The crop the back gives, turned by its rotation, in IFD 0's coordinates
// (top, left, bottom, right); the whole IFD when it does not fit.
dng_int_rect LeafCrop(const wz_shared& shared, int32 rotation, uint32 ifdWidth, uint32 ifdLength) {
  // The turn is clockwise: a quarter turn swaps the axes, then the origin is measured from the
  // opposite edge where the turn reverses an axis. On a sensor 200 wide and 300 high, a crop at
  // left 10, top 20, 100 wide and 200 high turned by 90 becomes 200 by 100, with left 300 - 200 -
  // 20 = 80 and top 10.
  const dng_int_rect& c = shared.fMakerCropRect;
  int64 w = std::max<int64>(int64(c.r) - c.l, 0), h = std::max<int64>(int64(c.b) - c.t, 0);
  int64 left = c.l, top = c.t;
  int64 sw = shared.fLeafData.fSensorWidth, sh = shared.fLeafData.fSensorHeight;
  if (rotation == 90 || rotation == 270) std::swap(w, h), std::swap(left, top), std::swap(sw, sh);
  if (rotation == 90 || rotation == 180) left = sw - w - left;
  if (rotation == 180 || rotation == 270) top = sh - h - top;
  // A missing size means the whole side, which passes the test below only if the origin on that
  // axis is 0.
  if (w == 0) w = ifdWidth;
  if (h == 0) h = ifdLength;
  // A turned origin before the image, or a crop too small to keep its
  // default-crop margins, cannot be trimmed to either.
  if (left < 0 || top < 0 || left + w > ifdWidth || top + h > ifdLength || w < 16 || h < 16)
    return dng_int_rect(0, 0, int32(ifdLength), int32(ifdWidth));
  return dng_int_rect(int32(top), int32(left), int32(top + h), int32(left + w));
}

// The embedded two-illuminant profile (standard light A and D55) from the
// back's neutrals and matrices.
void LeafAddProfile(dng_negative& negative, const wz_leaf_data& leaf) {
  for (const dng_vector& n : leaf.fNeutral)
    if (n.Count() != 3) return;
  for (const dng_matrix& m : leaf.fMatrix)
    if (m.IsEmpty()) return;
  dng_matrix color[2], forward[2];
  for (int i = 0; i < 2; ++i) {
    // The first two matrices are inverted and their rows scaled by the neutral to lead to camera
    // colour. The other two are taken to give ProPhoto RGB, which MatrixToPCS carries on to the
    // profile space.
    color[i] = dng_matrix_multiply(leaf.fNeutral[i].AsDiagonal(), dng_matrix_invert(leaf.fMatrix[i]));
    dng_normalize_color_matrix(color[i]);
    forward[i] = dng_matrix_multiply(dng_space_ProPhoto::Get().MatrixToPCS(), leaf.fMatrix[2 + i]);
    dng_normalize_forward_matrix(forward[i]);
  }
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetName("Embedded");
  profile->SetCalibrationIlluminant1(17);
  profile->SetCalibrationIlluminant2(20);
  profile->SetColorMatrix1(color[0]);
  profile->SetColorMatrix2(color[1]);
  profile->SetForwardMatrix1(forward[0]);
  profile->SetForwardMatrix2(forward[1]);
  if (profile->IsValid(3)) negative.AddCameraProfile(std::move(profile));
}

}  // namespace

int32 wz_leaf_cfa_phase(const uint32 c[4], int32 rotation) {
  uint32 p[4] = {c[0], c[1], c[2], c[3]};
  // Each line names the source cell of every turned cell: at 90 the top left comes from the bottom
  // left. {2, 1, 0, 3} is phase 0 unturned; turned by 90 it is {0, 2, 3, 1}, then {0, 2, 2, 1}
  // with the greens merged, which is phase 2.
  if (rotation == 90) p[0] = c[2], p[1] = c[0], p[2] = c[3], p[3] = c[1];
  if (rotation == 180) p[0] = c[3], p[1] = c[2], p[2] = c[1], p[3] = c[0];
  if (rotation == 270) p[0] = c[1], p[1] = c[3], p[2] = c[0], p[3] = c[2];
  for (uint32& v : p)
    if (v == 3) v = 2;
  static constexpr uint32 kPhases[4][4] = {{2, 1, 0, 2}, {1, 2, 2, 0}, {0, 2, 2, 1}, {2, 0, 1, 2}};
  for (int32 phase = 0; phase < 4; ++phase)
    if (std::equal(p, p + 4, kPhases[phase])) return phase;
  return -1;
}

std::unique_ptr<wz_negative> ReadLeafNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount == 0 || !info.fExif) return nullptr;
  wz_shared& shared = info.Shared();
  const wz_leaf_data& leaf = shared.fLeafData;
  const wz_ifd* first = wz_info_ifd(info, 0);
  if (!leaf.fPresent || !first) return nullptr;
  const wz_ifd raw(*first);
  if (raw.fImageWidth < 16 || raw.fImageLength < 16 || raw.fBitsPerSample[0] != 16 || raw.fSamplesPerPixel != 1 ||
      !raw.CanRead())
    return nullptr;
  // The turns and the pattern decide before the file's names change. The
  // remainders keep the dividend's sign: -450 is no quarter turn.
  const int32 rotation = (leaf.fCFARotation + 360) % 360;
  const int32 phase = wz_leaf_cfa_phase(leaf.fCFA, rotation);
  if (phase < 0) return nullptr;

  dng_exif& exif = *info.fExif;
  const int32 code = LeafName(exif, leaf.fModel);
  shared.fModelCode = code;
  if (host.NeedsMeta()) {
    if (leaf.fISOIndex >= 0 && leaf.fISOIndex < 7) wz_exif::SetISO(exif, kLeafISO[leaf.fISOIndex]);
    if ((code == 97 || code == 98) && exif.fISOSpeedRatings[0] == 100) exif.fISOSpeedRatings[0] = 125;
    if ((code == 97 || code == 98) && exif.fISOSpeedRatings[0] == 200) exif.fISOSpeedRatings[0] = 250;
  }
  const dng_int_rect crop = LeafCrop(shared, rotation, raw.fImageWidth, raw.fImageLength);

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-leaf-raw");
  // Only after LeafName: wz_apply_model_defaults below may pick the negative's names by the model
  // text in this record.
  negative->Metadata().SetExif(std::move(info.fExif));
  // The matrices describe the back's three colours, which a mosaic file
  // (one plane, as mosaic backs write) carries as much as a three-plane
  // one; a profile that cannot be built leaves the built-in ones.
  try {
    LeafAddProfile(*negative, leaf);
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
  }
  wz_apply_model_defaults(host, *negative, uint32(code));
  // Leaves four pixels on each side of the trimmed image. No side from LeafCrop is below 16, so
  // the size stays at 8 or more.
  negative->SetDefaultCropOrigin(dng_unsigned_rational(4, 1), dng_unsigned_rational(4, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(crop.Width() - 8, 1), dng_unsigned_rational(crop.Height() - 8, 1));
  // The data is already turned by the CFA rotation, so the orientation gets only the rest: image
  // rotation 0 over CFA rotation 90 gives 270, three quarter turns.
  const int32 turn = (leaf.fImageRotation - rotation + 360) % 360;
  if (turn == 90 || turn == 180 || turn == 270) negative->SetRawOrientation(uint32(turn / 90));

  if (wz_host* engine = dynamic_cast<wz_host*>(&host); engine && shared.fPreviewLength != 0) {
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{&jpeg, true, false, false}}, false)) return negative;
  }
  if (!host.NeedsImage()) return negative;
  if (wz_from_negative_cache(host, *negative)) return negative;

  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(raw.fImageLength), int32(raw.fImageWidth)), 1, ttShort);
  raw.ReadImage(host, stream, *image);
  image->Trim(crop);
  uint32 white = 15000;
  // Measured after the trim, so pixels outside the crop do not count. Codes 104..119 keep 15000;
  // for the others a maximum of 15800 stands, 14200 becomes 15000 and 16500 becomes 16383.
  if (code < 104 || code > 119)
    white = std::clamp(wz_image_max_value(host, *image, 0, 1, image->Bounds()), 15000u, 16383u);
  negative->SetWhiteLevel(white);
  wz_adopt_bayer_raw_image(*negative, image, uint32(phase));
  return negative;
}
