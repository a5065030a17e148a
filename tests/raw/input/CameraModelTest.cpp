// The camera model code from the maker notes' identifiers and the EXIF make
// and model texts.
#include <gtest/gtest.h>

#include "dng/files/dng_exif.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_shared.h"

namespace {

TEST(CameraModel, IdentifiersThenMakeAndModelTexts) {
  const struct {
    uint32 canon, sony;
    const char* make;
    const char* model;
    int32 code;
  } cases[] = {
      {0x80000001, 0, "Canon", "Canon PowerShot G1", 0},   // the identifier wins over the text
      {0x03320000, 0, "Canon", "", 56},                    // two identifiers share a code
      {0x12345678, 0, "Canon", "Canon PowerShot G1", 36},  // unlisted: the texts decide
      {0, 263, "SONY", "dslr-a390", 344},                  // case is ignored
      {0, 263, "SONY", "DSLR-A380", 343},
      {0, 297, "", "", 361},
      {0, 256, "SONY", "DSC-R1", 329},            // unlisted Sony identifiers fall through
      {0, 0, "SONY", "DSC-H1", kWZUnknownModel},  // "DSC-" is a whole text, not a prefix
      {0, 0, "SONY", "DSC-", 329},
      {0, 0, "OLYMPUS IMAGING CORP.", "E-30", 239},
      {0, 0, "OLYMPUS IMAGING CORP.", "E-300", 220},  // the exact entry comes first
      {0, 0, "OLYMPUS", "E-620", 240},
      {0, 0, "OLYMPUS", "E-30X", 239},
      {0, 0, "Kodak", "DCS520C with extras", 137},
      {0, 0, "Kodak", "DCS520CX", kWZUnknownModel},
      {0, 0, "Kodak", "DCS Pro 14nx", 149},
      {0, 0, "Samsung Techwin", "Pentax GX-1S", 316},
      {0, 0, "Phase One A/S", "P 45+", 310},
      {0, 0, "Konica Minolta Camera, Inc.", "DiMAGE A2", 165},
      {0, 0, "Photo Control", "Camerz ZDS 14", 148},
      {0, 0, "Photo Control Corp", "Camerz ZDS 14", kWZUnknownModel},  // that make must be equal
      {0, 0, "NIKON CORPORATION", "NIKON D7000", 208},
      {0, 0, "NIKON CORPORATION", "NIKON D9", kWZUnknownModel},
      {0, 0, "", "NIKON D7000", kWZUnknownModel},
      {0, 0, "Acme", "Anything", kWZUnknownModel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.make) + " / " + c.model);
    EXPECT_EQ(wz_find_model_code(c.canon, c.sony, c.make, c.model), c.code);
  }
}

TEST(CameraModel, ReadsTheSharedRecordAndExif) {
  dng_exif exif;
  wz_shared shared;
  EXPECT_EQ(shared.fModelCode, kWZUnknownModel);
  exif.fMake.Set("Panasonic");
  exif.fModel.Set("DMC-GX1");
  EXPECT_EQ(wz_find_model_code(exif, shared), 279);
  shared.fCanonModelID = 0x80000001;
  EXPECT_EQ(wz_find_model_code(exif, shared), 0);
}

}  // namespace
