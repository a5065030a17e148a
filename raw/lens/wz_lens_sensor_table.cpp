/*
 * Turns a camera name and raw pixel size into pixels per millimetre of sensor. FillSensorCache
 * sends each table row through AddSensorModel, which divides the pixel diagonal by the sensor
 * format's diagonal and stores the result under one or two keys. LookupSensorScale builds the same
 * kind of key from a negative and tries four of them, the most specific first. The cache must
 * therefore be filled before the first lookup, or the answer is (0, 0). Whether a camera's own
 * resolution should yield to the table is a separate answer, worked out from names alone.
 */
#include "raw/lens/wz_lens_sensor_table.h"

#include <cmath>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_utils.h"
#include "raw/formats/wz_scramble.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_sensor_format.h"

// A null name becomes an empty one, which LookupSensorScale skips. Mind the argument order: height
// comes before width, while the table rows hold width first.
wz_sensor_key::wz_sensor_key(const char* modelName, int32 height, int32 width)
    : fName(modelName ? modelName : ""), fHeight(height), fWidth(width) {
  // Lower-casing has to come before the digest: the digest, the hash and operator== all work on
  // this text, so "NIKON D3" and "Nikon D3" end up as one key.
  fName.SetLowercase();
  dng_md5_printer md5;
  md5.Process(fName.Get(), fName.Length());
  // The sizes are split into bytes by shifting, low byte first, so the digest does not depend on
  // the machine's byte order. A width of 3088 (0x0C10) is fed in as 16, 12, 0, 0.
  const uint8 w[4] = {uint8(width), uint8(width >> 8), uint8(width >> 16), uint8(uint32(width) >> 24)};
  const uint8 h[4] = {uint8(height), uint8(height >> 8), uint8(height >> 16), uint8(uint32(height) >> 24)};
  md5.Process(w, 4);
  md5.Process(h, 4);
  fDigest = md5.Result();
  // The folded hash lets operator== reject most unequal keys with one integer comparison. Two keys
  // may still fold to the same value, which is why the sizes and the name are compared as well.
  fHash = fDigest.FoldTo32();
}

// Columns are name, format index, width, height and the any-size flag. Where a name has several
// rows, only its full-size row carries the flag, so "Canon EOS 5D Mark II" takes its any-size
// density from 5634 x 3753. Keep kLensSensorModelCount equal to the number of rows: a shorter list
// would leave zero-filled rows, whose null name makes AddSensorModel throw.
const wz_lens_sensor_model kLensSensorModels[kLensSensorModelCount] = {
    {"Canon EOS 10D", 26, 3088, 2056, 1},
    {"Canon EOS 20D", 25, 3522, 2348, 1},
    {"Canon EOS 20Da", 25, 3522, 2348, 1},
    {"Canon EOS 30D", 25, 3522, 2348, 1},
    {"Canon EOS 40D", 23, 3908, 2602, 1},
    {"Canon EOS 50D", 24, 4770, 3177, 1},
    {"Canon EOS 60D", 24, 5202, 3465, 1},
    {"Canon EOS 60Da", 24, 5202, 3465, 1},
    {"Canon EOS 300D", 26, 3088, 2055, 1},
    {"Canon EOS 350D", 23, 3474, 2314, 1},
    {"Canon EOS 400D", 23, 3906, 2602, 1},
    {"Canon EOS 450D", 23, 4290, 2856, 1},
    {"Canon EOS 500D", 24, 4770, 3178, 1},
    {"Canon EOS 550D", 24, 5202, 3465, 1},
    {"Canon EOS 600D", 24, 5202, 3465, 1},
    {"Canon EOS 1000D", 23, 3906, 2602, 1},
    {"Canon EOS 1100D", 24, 4290, 2856, 1},
    {"Canon EOS 5D", 41, 4386, 2920, 1},
    {"Canon EOS 5D Mark II", 44, 5634, 3753, 1},
    {"Canon EOS 5D Mark II", 44, 3865, 2574, 0},
    {"Canon EOS 5D Mark II", 44, 2808, 1872, 0},
    {"Canon EOS 7D", 24, 5202, 3465, 1},
    {"Canon EOS D30", 26, 2176, 1448, 1},
    {"Canon EOS D60", 26, 3088, 2056, 1},
    {"Canon EOS-1D", 39, 2496, 1662, 1},
    {"Canon EOS-1D Mark II", 39, 3522, 2348, 1},
    {"Canon EOS-1D Mark II N", 39, 3522, 2348, 1},
    {"Canon EOS-1D Mark III", 38, 3906, 2600, 1},
    {"Canon EOS-1D Mark IV", 37, 4916, 3273, 1},
    {"Canon EOS-1D Mark IV", 37, 3672, 2448, 0},
    {"Canon EOS-1D Mark IV", 37, 2448, 1632, 0},
    {"Canon EOS-1Ds", 40, 4082, 2718, 1},
    {"Canon EOS-1Ds Mark II", 44, 5010, 3336, 1},
    {"Canon EOS-1Ds Mark III", 44, 5640, 3752, 1},
    {"Canon EOS-1Ds Mark III", 44, 2808, 1872, 0},
    {"FinePixS2Pro", 27, 4288, 2880, 1},
    {"FinePix S3Pro", 27, 4287, 2880, 1},
    {"FinePix S5Pro", 27, 4287, 2880, 1},
    {"FinePix X100", 33, 4310, 2870, 1},
    {"M9 Digital Camera", 44, 5216, 3472, 1},
    {"Leica S2", 22, 7520, 5000, 1},
    {"Nikon D1", 34, 2012, 1324, 1},
    {"Nikon D100", 34, 3032, 2024, 1},
    {"Nikon D1H", 34, 2012, 1324, 1},
    {"Nikon D1X", 34, 4024, 2648, 1},
    {"Nikon D200", 33, 3900, 2616, 1},
    {"Nikon D2H", 34, 2482, 1648, 1},
    {"Nikon D2Hs", 34, 2482, 1648, 1},
    {"Nikon D2X", 36, 4312, 2868, 1},
    {"Nikon D2Xs", 36, 4312, 2868, 1},
    {"Nikon D3", 43, 4284, 2844, 1},
    {"Nikon D300", 33, 4320, 2868, 1},
    {"Nikon D3000", 33, 3900, 2613, 1},
    {"Nikon D3100", 28, 4644, 3084, 1},
    {"Nikon D5100", 32, 4948, 3280, 1},
    {"Nikon D300S", 33, 4320, 2868, 1},
    {"Nikon D3S", 43, 4284, 2844, 1},
    {"Nikon D3X", 42, 6080, 4044, 1},
    {"Nikon D40", 34, 3040, 2014, 1},
    {"Nikon D40X", 35, 3900, 2613, 1},
    {"Nikon D50", 34, 3040, 2014, 1},
    {"Nikon D5000", 33, 4310, 2868, 1},
    {"Nikon D60", 33, 3900, 2613, 1},
    {"Nikon D70", 34, 3040, 2014, 1},
    {"Nikon D700", 44, 4284, 2844, 1},
    {"Nikon D7000", 28, 4948, 3280, 1},
    {"Nikon D70s", 34, 3040, 2014, 1},
    {"Nikon D80", 33, 3900, 2611, 1},
    {"Nikon D90", 33, 4310, 2868, 1},
    {"Nikon 1 J1", 19, 3872, 2592, 1},
    {"Nikon 1 V1", 19, 3872, 2592, 1},
    {"Olympus E-5", 16, 4096, 3084, 1},
    {"Pentax Q", 9, 4064, 3000, 1},
    {"Ricoh GR DIGITAL 4", 12, 3648, 2736, 1},
    {"Samsung WB2000", 7, 3718, 2778, 1},
    {"Sony DSLR-A100", 33, 3880, 2600, 1},
    {"Sony DSLR-A200", 33, 3878, 2600, 1},
    {"Sony DSLR-A230", 31, 3878, 2600, 1},
    {"Sony DSLR-A290", 33, 4599, 3064, 1},
    {"Sony DSLR-A300", 33, 3878, 2600, 1},
    {"Sony DSLR-A330", 31, 3878, 2600, 1},
    {"Sony DSLR-A350", 33, 4599, 3064, 1},
    {"Sony DSLR-A380", 33, 4599, 3064, 1},
    {"Sony DSLR-A390", 33, 4599, 3064, 1},
    {"Sony DSLR-A450", 29, 4608, 3072, 1},
    {"Sony DSLR-A500", 30, 4288, 2858, 1},
    {"Sony DSLR-A550", 29, 4608, 3072, 1},
    {"Sony DSLR-A560", 29, 4608, 3072, 1},
    {"Sony DSLR-A580", 29, 4928, 3280, 1},
    {"Sony DSLR-A700", 30, 4288, 2856, 1},
    {"Sony DSLR-A850", 42, 6080, 4048, 1},
    {"Sony DSLR-A900", 42, 6080, 4048, 1},
    {"Kodak DCS Pro 14n", 44, 4516, 3012, 1},
    {"Kodak DCS Pro 14nx", 44, 4516, 3012, 1},
    {"Kodak DCS Pro SLR/n", 44, 4516, 3012, 1},
    {"Kodak DCS Pro SLR/c", 44, 4516, 3012, 1},
    {"DCS Pro 14n", 44, 4516, 3012, 1},
    {"DCS Pro 14nx", 44, 4516, 3012, 1},
    {"DCS Pro SLR/n", 44, 4516, 3012, 1},
    {"DCS Pro SLR/c", 44, 4516, 3012, 1},
};

namespace {

// The one model the table keeps out of a plain string dump.
constexpr char kScrambledSensorModel[] = "]`3fD]^l>K";

bool MatchesOneOf(const dng_utf8_string& text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (text.Matches(name)) return true;
  }
  return false;
}

}  // namespace

// Both checks run before the first Insert, so a broken row adds nothing to the cache. The format
// check also has to precede the format lookup that uses the index.
void AddSensorModel(wz_sensor_cache& cache, const wz_lens_sensor_model& row) {
  if (!row.fModelName) dng_throw_program_error("Bad model name.");
  if (row.fFormat < 0 || row.fFormat >= kWZSensorFormatCount) dng_throw_program_error("Bad sensor format.");
  // Pixels along the diagonal over millimetres along the diagonal: a 4000 x 3000 row on a format
  // with a 25 mm diagonal would give 5000 / 25 = 200. The one figure serves both axes, which
  // presumes square pixels.
  const real64 density =
      std::hypot(real64(row.fWidth), real64(row.fHeight)) / wz_sensor_format_get(row.fFormat).fDiagonal;
  const dng_point_real64 value(density, density);
  cache.Insert(wz_sensor_key(row.fModelName, row.fHeight, row.fWidth), value);
  // Size (0, 0) is the fallback key that LookupSensorScale tries once the exact sizes have failed.
  if (row.fAnySize) cache.Insert(wz_sensor_key(row.fModelName, 0, 0), value);
}

void FillSensorCache(wz_sensor_cache& cache) {
  for (const wz_lens_sensor_model& row : kLensSensorModels) AddSensorModel(cache, row);
  // The size includes the terminator, so the buffer is as large as the scrambled array.
  char name[sizeof kScrambledSensorModel];
  wz_scramble_text(kScrambledSensorModel, name, 1);
  // Same format and size as the "Leica S2" row, so both names get the same density.
  AddSensorModel(cache, {name, 22, 7520, 5000, 1});
}

// Most names are compared with the EXIF model, but the "Kodak DCS" spellings with ModelName. An
// EXIF spelling may differ from the table's: "WB2000" here is "Samsung WB2000" there, so that
// camera finds its row through ModelName only.
bool IsResolutionOverrideModel(const wz_negative& negative) {
  const dng_utf8_string& exifModel = negative.ExifModel();
  return MatchesOneOf(exifModel, {"Canon EOS-1Ds Mark II", "Canon EOS-1Ds Mark III", "Canon EOS-1D Mark IV",
                                  "Canon EOS-1D Mark II", "Canon EOS 5D Mark II", "Canon EOS 5D", "FinePixS2Pro",
                                  "FinePix S3Pro", "FinePix S5Pro", "WB2000", "FinePix X100", "Pentax Q"}) ||
         MatchesOneOf(negative.ModelName(),
                      {"Kodak DCS Pro 14n", "Kodak DCS Pro 14nx", "Kodak DCS Pro SLR/n", "Kodak DCS Pro SLR/c"}) ||
         MatchesOneOf(exifModel, {"DCS Pro 14n", "DCS Pro 14nx", "DCS Pro SLR/n", "DCS Pro SLR/c"});
}

// The overrides flag is set even when no density is found, so a caller has to look at both
// answers.
dng_point_real64 LookupSensorScale(const wz_sensor_cache& cache, const wz_negative& negative, bool& overrides) {
  int32 height = 0, width = 0;
  // Without a stage-3 image the size stays (0, 0), and the first two keys equal the any-size ones.
  if (const dng_image* stage3 = negative.Stage3Image()) {
    // A raw-to-full scale of 0 would make the size meaningless: the exact
    // keys are then skipped for the any-size ones.
    const real64 sv = negative.RawToFullScaleV(), sh = negative.RawToFullScaleH();
    if (sv > 0.0 && sh > 0.0 && std::isfinite(sv) && std::isfinite(sh)) {
      // Dividing by the scale recovers the raw size: a stage-3 height of 1028 at scale 0.5 gives
      // 2056. Rounding matters because keys match on exact integers, with no tolerance.
      height = dng_round_to_int32(stage3->Height() / sv);
      width = dng_round_to_int32(stage3->Width() / sh);
    }
  }
  const char* unique = negative.ModelName().Get();
  const char* exif = negative.ExifModel().Get();
  // Both names are tried at the exact size before either is tried at any size. Otherwise a 2808 x
  // 1872 file from a Canon EOS 5D Mark II would get the full-size density, about twice its own.
  const wz_sensor_key keys[4] = {{unique, height, width}, {exif, height, width}, {unique, 0, 0}, {exif, 0, 0}};
  overrides = IsResolutionOverrideModel(negative);
  dng_point_real64 value;
  for (const wz_sensor_key& key : keys) {
    // An empty name identifies no camera, so its keys are passed over.
    if (key.fName.NotEmpty() && cache.Peek(key, value)) return value;
  }
  return dng_point_real64(0.0, 0.0);
}
