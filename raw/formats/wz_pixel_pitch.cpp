#include "raw/formats/wz_pixel_pitch.h"

#include <cmath>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_string.h"
#include "raw/input/wz_negative.h"

namespace {

// One row: a whole model name and its pitch, either fixed (a), or by the
// width of the full-size crop: above `over` a, else b; with `over2` set,
// above `over` a, above `over2` b, else c.
struct PitchRow {
  const char* name;
  real64 a, b = 0, c = 0;
  uint32 over = 0, over2 = 0;
  bool override = false;
};

constexpr real64 kLeafMedium = 80.0 / 7.0;

// The maker blocks in the order they are entered. Each block's names begin
// with its maker's name, so a search by whole name in this order finds what
// entering the blocks one after another finds; the monochrome Leica names,
// matched whatever the maker, sit between the Leica and Nikon blocks. The
// Leica block's one scrambled name is left out: its plain form is not known
// here, and a model no row knows gets no pitch.
const PitchRow kPitchRows[] = {
    // Canon
    {"Canon EOS-1D X", 125.0 / 18.0, 250.0 / 27.0, 125.0 / 9.0, 5000, 3000, true},
    {"Canon EOS 5D Mark III", 6.25, 100.0 / 11.0, 12.5, 5000, 3000, true},
    {"Canon PowerShot G1 X", 4.296875},
    {"Canon EOS 650D", 4.306517362},
    // Fujifilm
    {"Fujifilm X-Pro1", 4.799793144, 0, 0, 0, 0, true},
    // Leaf, Mamiya, Phase One
    {"Leaf C-Most", kLeafMedium},
    {"Leaf Valeo 6", kLeafMedium},
    {"Leaf Aptus 17", 9},
    {"Leaf Valeo 17", 9},
    {"Leaf AFi 54S", 9},
    {"Leaf Aptus 22", 9},
    {"Leaf Aptus-II 5", 9},
    {"Leaf Valeo 22", 9},
    {"Mamiya DM22", 9},
    {"Phase One H20", 9},
    {"Phase One H25", 9},
    {"Phase One P20", 9},
    {"Phase One P20+", 9},
    {"Phase One P21", 9},
    {"Phase One P21+", 9},
    {"Phase One P25", 9},
    {"Phase One P25+", 9},
    {"Mamiya M18", 9},
    {"Mamiya M22", 9},
    {"Leaf AFi 65S", 7.2},
    {"Leaf AFi-II 6", 7.2},
    {"Leaf Aptus 65", 7.2},
    {"Leaf Aptus 65S", 7.2},
    {"Leaf Aptus-II 6", 7.2},
    {"Mamiya DM28", 7.2},
    {"Leaf AFi 75S", 7.2},
    {"Leaf AFi-II 7", 7.2},
    {"Leaf Aptus 75", 7.2},
    {"Leaf Aptus 75S", 7.2},
    {"Leaf Aptus-II 7", 7.2},
    {"Mamiya DM33", 7.2},
    {"Mamiya DM40", 6},
    {"Leaf Aptus-II 8", 6},
    {"Mamiya DM56", 6},
    {"Leaf Aptus-II 10", 6},
    {"Leaf Aptus-II 10R", 6},
    {"Leaf AFi-II 10", 6},
    {"Leaf Aptus-II 12", 5.2},
    {"Leaf Aptus-II 12R", 5.2},
    {"Phase One P30", 6.8},
    {"Phase One P30+", 6.8},
    {"Phase One P45", 6.8},
    {"Phase One P45+", 6.8},
    {"Mamiya M31", 6.8},
    {"Phase One P40+", 6, 12, 0, 7000},
    {"Phase One IQ140", 6, 12, 0, 7000},
    {"Leaf Credo 40", 6, 12, 0, 7000},
    {"Phase One P65+", 6, 12, 0, 8000},
    {"Phase One IQ160", 6, 12, 0, 8000},
    {"Leaf Credo 60", 6, 12, 0, 8000},
    {"Phase One IQ180", 5.2, 10.4, 0, 8000},
    {"Leaf Credo 80", 5.2, 10.4, 0, 8000},
    // Whatever the maker: the full-frame diagonal over the sensor's pixels.
    {"M9 monochrom", 0},
    {"M monochrom", 0},
    // Nikon
    {"Nikon D3200", 3.853190168},
    {"Nikon D4", 1125.0 / 154.0},
    {"Nikon D800", 4.881853685},
    {"Nikon D800E", 4.881853685},
    // Olympus
    {"Olympus E-P1", 4325.0 / 1008.0},
    {"Olympus E-P2", 4325.0 / 1008.0},
    {"Olympus E-P3", 4325.0 / 1008.0},
    {"Olympus E-PL1", 4325.0 / 1008.0},
    {"Olympus E-PL1s", 4325.0 / 1008.0},
    {"Olympus E-PL2", 4325.0 / 1008.0},
    {"Olympus E-PL3", 4325.0 / 1008.0},
    {"Olympus E-PM1", 4325.0 / 1008.0},
    {"Olympus E-5", 4325.0 / 1008.0},
    {"Olympus E-M5", 3.757955435},
    // Panasonic
    {"Panasonic DMC-G1", 4.325},
    {"Panasonic DMC-G2", 4.325},
    {"Panasonic DMC-G10", 4.325},
    {"Panasonic DMC-GH1", 4.325},
    {"Panasonic DMC-GF1", 4.325},
    {"Panasonic DMC-GF2", 4.325},
    {"Panasonic DMC-GF3", 4.325},
    {"Panasonic DMC-GF5", 4.325},
    {"Panasonic DMC-G3", 4325.0 / 1148.0},
    {"Panasonic DMC-GX1", 4325.0 / 1148.0},
    {"Panasonic DMC-GH2", 4325.0 / 1152.0},
    // Pentax
    {"PENTAX K-01", 4.809651117},
    {"PENTAX K-30", 4.809651117},
    // Ricoh
    {"Ricoh GR DIGITAL 4", 25.0 / 12.0},
    {"RICOH RICOH LENS A16 24-85mm F3.5-5.5", 4.799493447},
    // Samsung
    {"Samsung NX20", 5875.0 / 1368.0},
    {"Samsung NX200", 5875.0 / 1368.0},
    {"Samsung NX210", 5875.0 / 1368.0},
    {"Samsung NX1000", 5875.0 / 1368.0},
    // Sony
    {"Sony DSLR-A100", 1475.0 / 242.0},
    {"Sony DSLR-A200", 1475.0 / 242.0},
    {"Sony DSLR-A230", 1475.0 / 242.0},
    {"Sony DSLR-A300", 1475.0 / 242.0},
    {"Sony DSLR-A330", 1475.0 / 242.0},
    {"Sony DSLR-A500", 5875.0 / 1068.0},
    {"Sony DSLR-A700", 5875.0 / 1072.0},
    {"Sony DSLR-A850", 8975.0 / 1512.0},
    {"Sony DSLR-A900", 8975.0 / 1512.0},
    {"Sony NEX-3", 2925.0 / 574.0},
    {"Sony NEX-5", 2925.0 / 574.0},
    {"Sony SLT-A33", 2925.0 / 574.0},
    {"Sony DSLR-A290", 2925.0 / 574.0},
    {"Sony DSLR-A350", 2925.0 / 574.0},
    {"Sony DSLR-A380", 2925.0 / 574.0},
    {"Sony DSLR-A390", 2925.0 / 574.0},
    {"Sony DSLR-A450", 2925.0 / 574.0},
    {"Sony DSLR-A550", 2925.0 / 574.0},
    {"Sony DSLR-A560", 2925.0 / 574.0},
    {"Sony NEX-C3", 2925.0 / 614.0},
    {"Sony NEX-F3", 2925.0 / 614.0},
    {"Sony NEX-5N", 2925.0 / 614.0},
    {"Sony NEX-VG20", 2925.0 / 614.0},
    {"Sony SLT-A35", 2925.0 / 614.0},
    {"Sony SLT-A37", 2925.0 / 614.0},
    {"Sony SLT-A55V", 2925.0 / 614.0},
    {"Sony SLT-A57", 2925.0 / 614.0},
    {"Sony DSLR-A580", 2925.0 / 614.0},
    {"Sony NEX-7", 47.0 / 12.0},
    {"Sony SLT-A65", 47.0 / 12.0},
    {"Sony SLT-A77", 47.0 / 12.0},
};

real64 PitchOfRow(const PitchRow& row, uint32 width) {
  if (row.a == 0) return 1000.0 * std::hypot(36.0, 24.0) / std::hypot(5216.0, 3472.0);
  if (row.over == 0) return row.a;
  if (width > row.over) return row.a;
  if (row.over2 == 0) return row.b;
  return width > row.over2 ? row.b : row.c;
}

}  // namespace

real64 wz_pixel_pitch_for_model(const dng_utf8_string& model, bool& override, const dng_int_point& size) {
  override = false;
  const uint32 width = size.h > 0 ? uint32(size.h) : 0;
  for (const PitchRow& row : kPitchRows) {
    if (!model.Matches(row.name, false)) continue;
    override = row.override;
    return PitchOfRow(row, width);
  }
  return 0;
}

real64 wz_negative_pixels_per_mm(const wz_negative& negative, bool* override) {
  // The full-size crop in square pixels: the original crop where the file
  // recorded one (a DNG converted from a reduced size), else the crop now.
  dng_unsigned_rational h = negative.OriginalDefaultCropSizeH(), v = negative.OriginalDefaultCropSizeV();
  if (h.d == 0 || v.d == 0) {
    h = negative.DefaultCropSizeH();
    v = negative.DefaultCropSizeV();
  }
  const real64 scaleH = negative.DefaultScaleH().AsReal64(), scaleV = negative.DefaultScaleV().AsReal64();
  const real64 height = scaleH > 0 ? v.AsReal64() * scaleV / scaleH : v.AsReal64();
  const dng_int_point size(int32(std::lround(height)), int32(std::lround(h.AsReal64())));
  bool flag = false;
  const real64 pitch = wz_pixel_pitch_for_model(negative.ModelName(), flag, size);
  if (override) *override = flag;
  return pitch > 0 ? 1000.0 / pitch : 0;
}

void wz_fill_focal_plane_resolution(wz_negative& negative) {
  dng_exif* exif = negative.Metadata().GetExif();
  if (!exif) return;
  bool override = false;
  const real64 perMM = wz_negative_pixels_per_mm(negative, &override);
  if (!(perMM > 0)) return;
  if (!override && exif->fFocalPlaneXResolution.d != 0) return;
  exif->fFocalPlaneXResolution.SetReal64(perMM);
  exif->fFocalPlaneYResolution.SetReal64(perMM);
  exif->fFocalPlaneResolutionUnit = 4;
}
