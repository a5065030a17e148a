// A written sidecar as exiftool reads it: the same settings properties with
// the same texts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "tests/raw/input/SettingsXmpSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

// Simple (non-list) properties of the packet as exiftool -X -struct prints
// them: <XMP-group:Name>text</XMP-group:Name>. The packet's wrapper element
// is not one exiftool knows, so it shows the settings as fields of a
// structure in a group of its own naming; the names and texts are what count.
std::map<std::string, std::string> ExiftoolProperties(const std::string& xml) {
  std::map<std::string, std::string> found;
  const std::regex prop("<(XMP-[A-Za-z0-9_-]+):([A-Za-z0-9]+)>([^<]*)</\\1:\\2>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), prop); it != std::sregex_iterator(); ++it) {
    found[(*it)[2]] = (*it)[3];
  }
  return found;
}

TEST(SettingsXmpPeerTest, ExiftoolReadsTheSameProperties) {
  dng_host host;
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(raw_input_test::BusySettings());
  wz_crop_params crop;
  crop.fTop = 0.125;
  crop.fAngle = -3.25;
  crop.fHasCrop = true;
  xmp.WriteCrop(crop);
  kestrin_test::TempFolder folder("kestrin-sidecar");
  const std::string sidecar = folder / wz_sidecar_name("IMG_0042.DNG");
  kestrin_test::WriteFile(sidecar, raw_input_test::Serialize(xmp));
  wz_adjust_params fromFile;
  ASSERT_TRUE(raw_input_test::Parse(host, kestrin_test::Slurp(sidecar))->ReadAdjustParams(fromFile));
  EXPECT_TRUE(fromFile.SameAs(raw_input_test::BusySettings()));
  const std::string out = folder / "exiftool.xml";
  // -n: values as stored; -X: one element per property.
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-X", "-n", "-struct", sidecar}, out), 0);
  const std::map<std::string, std::string> seen = ExiftoolProperties(kestrin_test::Slurp(out));
  ASSERT_FALSE(seen.empty()) << kestrin_test::Slurp(out);

  auto expect = [&](const char* name) {
    dng_utf8_string text;
    ASSERT_TRUE(xmp.GetString(kXMP_NS_WZS, name, text)) << name;
    const auto it = seen.find(name);
    ASSERT_NE(it, seen.end()) << name;
    EXPECT_EQ(it->second, text.Get()) << name;
  };
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) expect(wz_adjust_param(i).name);
  for (const char* name : {"WhiteBalance", "Temperature", "Tint", "ProcessVersion", "CameraProfile", "CropTop",
                           "CropAngle", "ConvertToGrayscale", "AutoShadows"}) {
    expect(name);
  }
}

}  // namespace
