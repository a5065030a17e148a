// Lens-profile files that identify a lens correctly but must not correct
// with it: they never blank a render, and never hide a sound profile of the
// same lens whose file name sorts after theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/stages/wz_stage_warp.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/raw/lens/LensProfileHome.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace raw_lens_test;

namespace {

namespace fs = std::filesystem;

constexpr int32 kW = 240, kH = 160;

// A profile item whose PerspectiveModel holds the given fields; the
// identification is the bench profile's.
std::string Item(const std::string& model) {
  std::string s = "     <rdf:li rdf:parseType=\"Resource\">\n";
  for (const auto& [k, v] : BasicFields()) s += "      <stCamera:" + k + ">" + v + "</stCamera:" + k + ">\n";
  return s + "      <stCamera:PerspectiveModel rdf:parseType=\"Resource\">\n" + model +
         "      </stCamera:PerspectiveModel>\n     </rdf:li>\n";
}

std::string Model(const std::string& k1, const std::string& inner = "") {
  return "<stCamera:FocalLengthX>0.8</stCamera:FocalLengthX><stCamera:FocalLengthY>0.8</stCamera:FocalLengthY>"
         "<stCamera:RadialDistortParam1>" +
         k1 + "</stCamera:RadialDistortParam1>\n" + inner;
}

std::string Plane(const char* name, const std::string& scale, const std::string& k1) {
  return std::string("<stCamera:") + name + " rdf:parseType=\"Resource\"><stCamera:ScaleFactor>" + scale +
         "</stCamera:ScaleFactor>" + Model(k1) + "</stCamera:" + name + ">\n";
}

std::string Profile(const std::string& model) { return PacketStart() + Item(model) + PacketEnd(); }

std::string EntityBomb() {
  std::string doctype = "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    doctype += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) doctype += std::string("&") + char(c - 1) + ";";
    doctype += "\">";
  }
  doctype += "]>\n";
  std::string bomb = Profile(Model("-0.12"));
  return doctype + bomb.replace(bomb.find("Chart bench"), 11, "&j;");
}

class HostileProfiles : public raw_lens_test::LensProfileHome {
 protected:
  HostileProfiles() : LensProfileHome("kestrin-hostile-lcp") {}
  void SetUp() override {
    fFolder = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavavers";
    fs::create_directories(fFolder);
  }

  fs::path fFolder;
};

std::unique_ptr<wz_negative> BenchNegative(wz_host& host) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // A checkerboard of 20-pixel squares in every plane.
  std::vector<uint16> pixels(size_t(kW) * kH * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t r = (i / kW) % kH, c = i % kW;
    pixels[i] = ((r / 20 + c / 20) & 1) ? 60000 : 4000;
  }
  std::unique_ptr<dng_image> image = raw_stages_test::MakeImage(dng_int_rect(0, 0, kH, kW), 3, ttShort, pixels);
  negative->SetStage3Image(std::move(image));
  negative->SetDefaultCropSize(dng_unsigned_rational(kW, 1), dng_unsigned_rational(kH, 1));
  negative->SetColorChannels(3);
  negative->SetModelName("Canon EOS 5D");
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fMake.Set("Canon");
  exif.fModel.Set("Canon EOS 5D");
  exif.fLensName.Set("EF24-70mm f/2.8L USM");
  exif.fFocalLength = dng_unsigned_rational(50, 1);
  exif.fFocalLengthIn35mmFilm = 80;
  return negative;
}

// The spread of the first plane of the image the warp renders, or of the
// photograph itself without a warp.
int32 RenderedSpread(wz_host& host, const wz_negative& negative, wz_lens_profile_warp* warp) {
  const dng_image& stage3 = *negative.Stage3Image();
  std::unique_ptr<dng_image> rendered;
  if (warp) rendered = WarpImage(*warp, host, stage3, stage3.Bounds(), false, false);
  const dng_image& image = rendered ? *rendered : stage3;
  const std::vector<uint16> pixels = raw_stages_test::ReadImage<uint16>(image);
  const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
  return int32(*hi) - int32(*lo);
}

TEST_F(HostileProfiles, NeverBlankARenderNorHideASoundProfileOfTheSameLens) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string sound = Profile(Model("-0.12"));
  const Case cases[] = {
      {"k1 +1e308", Profile(Model("1e308"))},
      {"k1 -1e308", Profile(Model("-1e308"))},
      {"green plane k1 +1e308", Profile(Model("-0.12", Plane("ChromaticRedGreenModel", "1.001", "0") +
                                                           Plane("ChromaticGreenModel", "1", "1e308") +
                                                           Plane("ChromaticBlueGreenModel", "0.999", "0")))},
      {"NaN-only model", Profile(Model("nan"))},
      {"truncated", sound.substr(0, sound.size() / 2 + 200)},
      {"entity bomb", EntityBomb()},
      {"folds inside the frame", Profile(Model("-1.5"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& old : {fFolder / "A hostile.lcp", fFolder / "B sound.lcp", fFolder / "Index.dat"}) {
      fs::remove(old);
    }
    kestrin_test::WriteFile((fFolder / "A hostile.lcp").string(), c.bytes);
    kestrin_test::WriteFile((fFolder / "B sound.lcp").string(), sound);
    wz_file_system_initialize();
    wz_lens_profile_manager::Initialize();
    wz_host host;
    const std::unique_ptr<wz_negative> negative = BenchNegative(host);

    // The automatic choice takes the sound file, which corrects.
    const wz_lens_profile_id chosen =
        wz_lens_profile_manager::Get()->FindProfileForKey(wz_lens_profile_match_key::FromNegative(*negative));
    EXPECT_STREQ(chosen.fFileName.Get(), "B sound.lcp");
    wz_adjust_params settings;
    settings.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
    settings.fLensProfile.fSetup = wz_lens_profile_settings::kCustom;
    settings.fLensProfile.fCustom.fId = chosen;
    EXPECT_NE(MakeDiduRavaverWarp(*negative, settings, false), nullptr);

    // Chosen by its own id, the hostile file gives no warp, or one whose
    // render still shows the photograph.
    wz_lens_profile_id hostile = chosen;
    hostile.fFileName.Set("A hostile.lcp");
    hostile.fDigest = dng_digest16();
    settings.fLensProfile.fCustom.fId = hostile;
    const std::unique_ptr<wz_lens_profile_warp> warp = MakeDiduRavaverWarp(*negative, settings, false);
    EXPECT_GT(RenderedSpread(host, *negative, warp.get()), 30000);

    wz_lens_profile_manager::Terminate();
    wz_file_system_terminate();
  }
}

}  // namespace
