// Written lens-profile settings as an independent reader sees them:
// exiftool's RDF/XML listing of the serialised packet.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "tests/raw/lens/LensSettingsPackets.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// The element text of the property exiftool lists under a tag ending in
// the name (its group and tag prefix are its own); "<absent>" when none.
std::string ListedValue(const std::string& listing, const std::string& name) {
  const std::string open = name + ">";
  const size_t at = listing.find(open);
  if (at == std::string::npos) return "<absent>";
  const size_t start = at + open.size();
  return listing.substr(start, listing.find('<', start) - start);
}

}  // namespace

TEST(LensProfileSettingsPeer, ExiftoolReadsWhatWasWritten) {
  raw_lens_test::SettingsPlace place("s:DiduRavaverDigest='00112233445566778899AABBCCDDEEFF'");
  wz_lens_profile_settings settings;
  settings.fSetup = wz_lens_profile_settings::kCustom;
  settings.fCustom.fId.fName.Set("Bench profile");
  settings.fCustom.fId.fFileName.Set("Canon 5D.lcp");
  settings.fCustom.fAmount[0] = 35;
  settings.fCustom.fAmount[2] = 0;
  {
    wzs::wz_params_writer writer = place.Writer();
    settings.Write(writer);
  }
  kestrin_test::TempFolder folder("kestrin-lenssettings-peer");
  const std::unique_ptr<dng_memory_block> bytes = place.xmp.Serialize(true);
  kestrin_test::WriteFile(folder / "settings.xmp",
                          std::string(static_cast<const char*>(bytes->Buffer()), bytes->LogicalSize()));
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-X", folder / "settings.xmp"}, folder / "listing.xml"), 0);
  std::ifstream in(folder / "listing.xml");
  std::stringstream listing;
  listing << in.rdbuf();

  wz_lens_profile_settings back;
  ASSERT_TRUE(back.Read(place.Reader()));
  EXPECT_EQ(back.fSetup, settings.fSetup);
  EXPECT_TRUE(back.Active() == settings.Active());
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"DiduRavaverSetup", "Custom"},
      {"DiduRavaverName", "Bench profile"},
      {"DiduRavaverFilename", "Canon 5D.lcp"},
      {"DiduRavaverDistortionScale", std::to_string(back.DistortionScale())},
      {"DiduRavaverChromaticAberrationScale", std::to_string(back.ChromaticAberrationScale())},
      {"DiduRavaverVignettingScale", std::to_string(back.VignettingScale())},
      // The id has no digest, so the old one is gone.
      {"DiduRavaverDigest", "<absent>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListedValue(listing.str(), c.name), c.value) << c.name << "\n" << listing.str();
}
