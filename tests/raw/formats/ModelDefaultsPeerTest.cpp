// The per-model defaults as a reader of a written DNG meets them: a
// negative given a model's defaults is written as DNG and exiftool reads its
// names, baseline values and extras back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_info.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/NegativeTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(ModelDefaultsPeer, WrittenDngCarriesTheModelsValues) {
  kestrin_test::TempFolder dir("kestrin-model-defaults");
  dng_test::DngRecipe recipe;
  recipe.samples.assign(recipe.width * recipe.height, 1000);
  const std::string bytes = dng_test::BuildDng(recipe);

  const std::vector<std::string> tags{"UniqueCameraModel", "LocalizedCameraModel", "BaselineExposure",
                                      "BaselineNoise",     "BaselineSharpness",    "ShadowScale",
                                      "ChromaBlurRadius",  "AntiAliasStrength",    "BayerGreenSplit"};
  struct Case {
    uint32 code;
    const char* exifModel;
    std::vector<std::string> values;  // in the order of the tags
  } cases[] = {
      {148, "DCS Pro 14N", {"Kodak DCS Pro 14n", "-", "0.25", "1.5", "1", "1", "1.5", "0", "250"}},
      {21,
       "Canon EOS DIGITAL REBEL",
       {"Canon EOS 300D", "Canon EOS Digital Rebel", "-0.5", "1", "1.33", "1", "-", "1", "0"}},
      {66, "FinePix F700", {"Fujifilm FinePix F700", "-", "3", "2.5", "3", "0.125", "-", "1", "0"}},
      {114, "DM22", {"Mamiya DM22", "-", "0", "1.5", "1", "1", "-", "1", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Where a maker reader stands when it asks for the defaults: the file
    // parsed, its raw image read, nothing developed.
    wz_host host;
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->Parse(host, stream, info);
    negative->ReadStage1Image(host, stream, info);
    negative->SetSourceKind(wz_source_maker_raw);
    negative->Metadata().GetExif()->fModel.Set(c.exifModel);
    wz_apply_model_defaults(host, *negative, c.code);

    const std::string path = dir / "defaults.dng";
    dng_write_file_atomically(path.c_str(), [&](dng_stream& out) {
      dng_image_writer writer;
      writer.WriteDNG(host, out, *negative, negative->Metadata(), nullptr, 0x01040000, true);
    });
    EXPECT_EQ(kestrin_test::ExiftoolValues(dir, path, tags), c.values);
  }
}

}  // namespace
