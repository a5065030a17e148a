// Lens-profile files checked against independent readers: coreutils' md5sum
// for the profile's id, rdflib's RDF/XML parser for the identification the
// fast reader and the XMP read find.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace raw_lens_test;

namespace {

std::string DataPath(const char* name) { return std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/" + name; }

struct RdfItem {
  std::map<std::string, std::string> fields;
  std::vector<std::string> alternates;
  std::vector<std::string> models;
};

RdfItem ReadWithRdflib(const std::string& path, const std::string& output) {
  EXPECT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", DataPath("rdf_profile_fields.py"), path}, output), 0)
      << kestrin_test::Slurp(output);
  RdfItem item;
  std::istringstream lines(kestrin_test::Slurp(output));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab), rest = line.substr(tab + 1);
    if (kind == "field") {
      const size_t t = rest.find('\t');
      item.fields[rest.substr(0, t)] = rest.substr(t + 1);
    } else if (kind == "alternate") {
      item.alternates.push_back(rest);
    } else {
      item.models.push_back(rest);
    }
  }
  return item;
}

void ExpectSameIdentification(const RdfItem& rdf, const wz_lens_profile_info& info) {
  auto text = [&](const char* key) {
    const auto it = rdf.fields.find(key);
    return it == rdf.fields.end() ? std::string() : it->second;
  };
  EXPECT_EQ(text("Author"), info.fAuthor.Get());
  EXPECT_EQ(text("Make"), info.fMake.Get());
  EXPECT_EQ(text("Model"), info.fModel.Get());
  EXPECT_EQ(text("Lens"), info.fLens.fLensName.Get());
  EXPECT_EQ(text("LensID"), info.fLens.fLensID.Get());
  EXPECT_EQ(text("CameraPrettyName"), info.fCameraPrettyName.Get());
  EXPECT_EQ(text("LensPrettyName"), info.fLensPrettyName.Get());
  EXPECT_EQ(text("ProfileName"), info.fProfileName.Get());
  EXPECT_EQ(wz_lens_profile_count_from_text(text("ImageWidth").c_str()), info.fImageWidth);
  EXPECT_EQ(wz_lens_profile_count_from_text(text("ImageLength").c_str()), info.fImageLength);
  EXPECT_EQ(wz_lens_profile_raw_flag_from_text(text("BrenvarProfile").c_str()), info.fIsRaw);
  EXPECT_EQ(std::stod(text("SensorFormatFactor")), info.fSensorFormatFactor);
  wz_lens_info lens;
  ASSERT_TRUE(lens.Parse(text("LensInfo").c_str()));
  EXPECT_TRUE(lens.SameLensInfo(info.fLens));
  std::vector<std::string> alternates;
  for (const dng_utf8_string& id : info.fLens.fAlternateLensIDs) alternates.push_back(id.Get());
  EXPECT_EQ(rdf.alternates, alternates);
  EXPECT_EQ(rdf.models, std::vector<std::string>{info.fModelKind == 1 ? "FisheyeModel" : "PerspectiveModel"});
}

}  // namespace

TEST(LensProfileFilePeerTest, IdIsTheMd5sumOfTheCalibrationSidesFiles) {
  kestrin_test::TempFolder folder("kestrin-lens-md5");
  for (const char* name :
       {"sample-charts.lcp", "sample-charts-fisheye.lcp", "many-models.lcp", "three-focal-lengths.lcp"}) {
    SCOPED_TRACE(name);
    const std::string path = DataPath(name);
    ASSERT_EQ(kestrin_test::RunProgram({"md5sum", path}, folder / "sum"), 0);
    const std::string expected = kestrin_test::Slurp(folder / "sum").substr(0, 32);
    dng_file_stream stream(path.c_str());
    wz_lens_profile profile;
    ASSERT_TRUE(profile.ReadFromStream(stream, dng_utf8_string(name)));
    char hex[33];
    profile.Id().fDigest.ToHexText(hex);
    EXPECT_EQ(dng_utf8_string(hex).Matches(expected.c_str(), false), true) << hex << " " << expected;
    // The database's digest of the same file.
    stream.SeekForRead(0);
    EXPECT_TRUE(ComputeStreamDigest(stream) == profile.Id().fDigest);
  }
}

TEST(LensProfileFilePeerTest, FastAndXMPReadsAgreeWithRdflib) {
  kestrin_test::TempFolder folder("kestrin-lens-rdf");
  const ProfileFields fields = {{"Author", "Chart &amp; bench"},
                                {"Make", "Canon &amp; Co."},
                                {"Model", "Canon EOS 5D"},
                                {"UniqueCameraModel", "Canon EOS 5D"},
                                {"Lens", "EF24-70mm f/2.8L USM"},
                                {"LensID", "230"},
                                {"LensInfo", "24/1 70/1 28/10 28/10"},
                                {"ImageWidth", "5616.000000"},
                                {"ImageLength", "-3"},
                                {"CameraPrettyName", "Canon EOS 5D"},
                                {"LensPrettyName", "Canon EF 24-70mm &#x263A;"},
                                {"ProfileName", "Bench &lt;1&gt;"},
                                {"BrenvarProfile", "true"},
                                {"SensorFormatFactor", "1.6"}};
  const std::string alternates = AlternatesElement({"230 A", ""});
  ProfileFields second = fields;
  second[1].second = "Nikon";
  ProfileFields raw1 = fields;
  raw1[12].second = "1";
  const std::pair<const char*, std::string> files[] = {
      {"element.lcp", PacketStart() + ElementItem(fields, alternates) + PacketEnd()},
      {"attribute.lcp", PacketStart() + AttributeItem(raw1, alternates) + PacketEnd()},
      {"multi.lcp", PacketStart() + ElementItem(fields, alternates, "FisheyeModel") +
                        ElementItem(second, "", "FisheyeModel") + PacketEnd()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = folder / name;
    kestrin_test::WriteFile(path, bytes);
    const RdfItem rdf = ReadWithRdflib(path, folder / "fields.txt");
    wz_lens_profile_info fast, slow;
    ASSERT_TRUE(fast.ReadFast(path.c_str()));
    dng_file_stream stream(path.c_str());
    ASSERT_TRUE(slow.ReadXMP(stream));
    {
      SCOPED_TRACE("fast");
      ExpectSameIdentification(rdf, fast);
    }
    {
      SCOPED_TRACE("XMP");
      ExpectSameIdentification(rdf, slow);
    }
  }
}
