// A written sidecar as exiftool reads it: the same settings properties with
// the same texts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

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

namespace {

// The correction lists as exiftool's structures: every correction's "What"
// and its masks' kinds, in order, with their values and dabs.
TEST(SettingsXmpPeerTest, ExiftoolReadsTheCorrectionLists) {
  dng_host host;
  wz_adjust_params settings;
  settings.SetLocalCorrectionLists(raw_input_test::BusyLists());
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(settings);
  kestrin_test::TempFolder folder("kestrin-sidecar");
  const std::string sidecar = folder / "corrections.xmp";
  kestrin_test::WriteFile(sidecar, raw_input_test::Serialize(xmp));
  const std::string out = folder / "exiftool.xml";
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-X", "-n", "-struct", sidecar}, out), 0);
  const std::string xml = kestrin_test::Slurp(out);
  auto section = [&](const std::string& key) {
    const std::regex whole("<(XMP-[A-Za-z0-9_-]+):" + key + ">([\\s\\S]*?)</\\1:" + key + ">");
    std::smatch m;
    return std::regex_search(xml, m, whole) ? m[2].str() : std::string();
  };
  auto whats = [](const std::string& text) {
    std::vector<std::string> found;
    const std::regex any("<XMP-[A-Za-z0-9_-]+:What>([^<]*)</");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), any); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  };
  const std::vector<std::string> painted = whats(section("PaintBasedCorrections"));
  const std::vector<std::string> gradient = whats(section("GradientBasedCorrections"));
  // exiftool sorts a structure's fields by name: a correction's masks come
  // before its own "What".
  EXPECT_EQ(painted,
            (std::vector<std::string>{"Mask/Paint", "Correction", "Mask/Paint", "Mask/Gradient", "Correction"}))
      << xml;
  EXPECT_EQ(gradient, (std::vector<std::string>{"Mask/Gradient", "Correction"})) << xml;
  for (const char* text : {"LocalExposure2012>0.500000<", "CorrectionAmount>0.750000<", "CorrectionActive>false<",
                           ">d 0.250000 0.250000<", ">d 0.350000 0.300000<"}) {
    EXPECT_NE(section("PaintBasedCorrections").find(text), std::string::npos) << text;
  }
  EXPECT_NE(section("GradientBasedCorrections").find("LocalTemperature>0.400000<"), std::string::npos);
}

}  // namespace
