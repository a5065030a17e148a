// The TIFF walk and the records against exiftool and tiffdump on the
// generated fixtures, and every camera profile Debian ships.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DngFilesTestSupport.h"
#include "dng/foundation/dng_file_stream.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace dng_test;

namespace {

// The trailing slash matters: the tests append bare file names such as "cfa_le.dng".
const std::string kData = std::string(KESTRIN_TEST_DATA) + "/dng/";

// What the peer printed; a peer that fails is the test's failure.
std::string RunPeer(const std::vector<std::string>& args) {
  const kestrin_test::TempFolder folder("dng-files-peer");
  const std::string out = folder / "out.txt";
  const int rc = kestrin_test::RunProgram(args, out);
  // The output is read before the exit code is checked, so that a failure message can quote it,
  // and before the folder object goes out of scope.
  std::string text = kestrin_test::Slurp(out);
  // EXPECT, not ASSERT, because gtest's fatal assertions cannot be used in a function that returns
  // a value. A failed run yields an empty string, which the callers turn into empty containers
  // that their own ASSERTs reject.
  EXPECT_EQ(rc, 0) << args[0] << ": " << text;
  return rc == 0 ? text : std::string();
}

// "-Group:Tag=value" lines of exiftool -args.
std::map<std::string, std::string> ExifToolFields(const std::string& path) {
  std::map<std::string, std::string> fields;
  // -n asks for raw numbers instead of readable text, -G1 for the exact directory as group name
  // (IFD0, SubIFD, ExifIFD), and -a for repeated tags too. When a key repeats, the last line wins
  // in the map.
  std::istringstream in(RunPeer({"exiftool", "-n", "-args", "-G1", "-a", path}));
  for (std::string line; std::getline(in, line);) {
    // The first '=' splits the line, so a value may contain more of them: "-IFD0:Make=A=B" gives
    // the key "IFD0:Make" and the value "A=B".
    const size_t eq = line.find('=');
    if (line.size() > 1 && line[0] == '-' && eq != std::string::npos)
      fields[line.substr(1, eq - 1)] = line.substr(eq + 1);
  }
  return fields;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  // Reading stops at the first word that is not a number, so empty or textual output gives a
  // shorter list, which ExpectNumbers then catches by its size.
  for (double d; in >> d;) v.push_back(d);
  return v;
}

std::string Hex(const dng_digest16& d) {
  // Sixteen bytes make 32 hex digits, plus the terminating null.
  char text[33];
  d.ToHexText(text);
  return text;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExifDate(const dng_calendar_time_info& info) {
  const dng_calendar_time& t = info.DateTime();
  char text[32];
  // EXIF writes dates with colons in the date part too, zero-padded, as in "2020:01:02 03:04:05".
  // Fractions of a second and time zones take no part in the comparison.
  std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", t.fYear, t.fMonth, t.fDay, t.fHour, t.fMinute,
                t.fSecond);
  return text;
}

double Degrees(const dng_unsigned_rational r[3]) {
  // Degrees, minutes and seconds become one decimal number: 51, 30, 36 gives 51 + 0.5 + 0.01 =
  // 51.51. The result carries no hemisphere sign; that is held in the separate Ref fields.
  return r[0].AsReal64() + r[1].AsReal64() / 60.0 + r[2].AsReal64() / 3600.0;
}

std::vector<double> MatrixValues(const dng_matrix& m) {
  std::vector<double> v;
  // Row by row, the order in which the matrix tags store their values.
  for (uint32 r = 0; r < m.Rows(); ++r)
    for (uint32 c = 0; c < m.Cols(); ++c) v.push_back(m[r][c]);
  return v;
}

void ExpectNumbers(const std::vector<double>& ours, const std::string& peer, const std::string& what) {
  const std::vector<double> theirs = Numbers(peer);
  // The size check guards the indexing of theirs below. Being fatal, it leaves this helper, but
  // the calling test goes on to its next field.
  ASSERT_EQ(ours.size(), theirs.size()) << what << ": " << peer;
  // The tolerance is relative with a small absolute floor, because the peer prints rounded
  // decimals: an expected 1000 allows about 0.001, while an expected 0 still allows 1e-9.
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9 + 1e-6 * std::fabs(theirs[i])) << what;
}

// Runs both parse steps in their required order. Unlike ParseBytes, it catches nothing, so a parse
// error surfaces as an exception in the calling test. The stream is gone on return; a test that
// needs the file's bytes opens its own.
std::unique_ptr<dng_info> ParseFile(const std::string& path) {
  auto info = std::make_unique<dng_info>();
  dng_host host;
  dng_file_stream stream(path.c_str());
  info->Parse(host, stream);
  info->PostParse(host);
  return info;
}

// Directory offsets in tiffdump's order: "Directory N: offset X", and the
// SubIFD values of the first directory.
std::vector<uint64> TiffDumpDirectories(const std::string& path, std::vector<uint64>& subIFDs) {
  std::vector<uint64> dirs;
  std::istringstream in(RunPeer({"tiffdump", path}));
  for (std::string line; std::getline(in, line);) {
    // The %llu conversion requires exactly unsigned long long, which uint64 need not be, hence the
    // separate variables.
    unsigned long long n = 0, offset = 0;
    if (std::sscanf(line.c_str(), "Directory %llu: offset %llu", &n, &offset) == 2) dirs.push_back(offset);
    // A directory's heading precedes its entries, so a size of 1 means that the line belongs to
    // the first directory. SubIFD lines of later directories in the chain are passed over.
    if (line.rfind("SubIFD (330)", 0) == 0 && dirs.size() == 1) {
      const size_t lt = line.find('<');
      // Takes the text between the angle brackets: "<410 652>" gives "410 652".
      std::string list = line.substr(lt + 1, line.find('>') - lt - 1);
      std::istringstream values(list);
      // Base 0 lets stoull accept both decimal and 0x-prefixed offsets.
      for (std::string v; values >> v;) subIFDs.push_back(std::stoull(v, nullptr, 0));
    }
  }
  return dirs;
}

}  // namespace

TEST(DngFilesPeerTest, RecordsMatchExifTool) {
  for (const char* name : {"cfa_le.dng", "cfa_be.dng"}) {
    SCOPED_TRACE(name);
    const std::string path = kData + name;
    KESTRIN_NEED_PEERS("exiftool");
    // Not const, because operator[] is used for the lookups. A tag the peer did not print then
    // reads as an empty string, and ExpectNumbers fails on it when we hold values.
    std::map<std::string, std::string> f = ExifToolFields(path);
    ASSERT_FALSE(f.empty());
    auto info = ParseFile(path);
    ASSERT_TRUE(info->IsValidDNG());
    // The indexes are fatal checks because the code below takes fIFD[1] as the raw directory and
    // compares it with the peer's "SubIFD" group, its name for the first sub-IFD.
    ASSERT_EQ(info->fMainIndex, 1);
    ASSERT_EQ(info->fMaskIndex, 2);
    const dng_exif& e = *info->fExif;
    const dng_shared& s = *info->fShared;
    const dng_ifd& raw = *info->fIFD[1];
    const dng_camera_profile_tags& p = s.fCameraProfile;

    EXPECT_EQ(e.fMake.Get(), f["IFD0:Make"]);
    EXPECT_EQ(e.fModel.Get(), f["IFD0:Model"]);
    EXPECT_EQ(e.fLensName.Get(), f["ExifIFD:LensModel"]);
    EXPECT_EQ(ExifDate(e.fDateTimeOriginal), f["ExifIFD:DateTimeOriginal"]);
    EXPECT_EQ(ExifDate(e.fDateTime), f["IFD0:ModifyDate"]);
    ExpectNumbers({e.fExposureTime.AsReal64()}, f["ExifIFD:ExposureTime"], "ExposureTime");
    ExpectNumbers({e.fFNumber.AsReal64()}, f["ExifIFD:FNumber"], "FNumber");
    ExpectNumbers({e.fFocalLength.AsReal64()}, f["ExifIFD:FocalLength"], "FocalLength");
    ExpectNumbers({double(e.fISOSpeedRatings[0])}, f["ExifIFD:ISO"], "ISO");
    ExpectNumbers(
        {e.fLensInfo[0].AsReal64(), e.fLensInfo[1].AsReal64(), e.fLensInfo[2].AsReal64(), e.fLensInfo[3].AsReal64()},
        f["ExifIFD:LensInfo"], "LensInfo");
    ExpectNumbers({Degrees(e.fGPSLatitude)}, f["GPS:GPSLatitude"], "GPSLatitude");
    ExpectNumbers({Degrees(e.fGPSLongitude)}, f["GPS:GPSLongitude"], "GPSLongitude");
    ExpectNumbers({e.fGPSAltitude.AsReal64()}, f["GPS:GPSAltitude"], "GPSAltitude");
    EXPECT_EQ(e.fGPSLatitudeRef.Get(), f["GPS:GPSLatitudeRef"]);

    // The version packs one component per byte, highest first: 0x01040000 unpacks to 1, 4, 0, 0,
    // the four numbers expected from the peer.
    ExpectNumbers({double(s.fDNGVersion >> 24), double((s.fDNGVersion >> 16) & 0xFF),
                   double((s.fDNGVersion >> 8) & 0xFF), double(s.fDNGVersion & 0xFF)},
                  f["IFD0:DNGVersion"], "DNGVersion");
    EXPECT_EQ(s.fUniqueCameraModel.Get(), f["IFD0:UniqueCameraModel"]);
    ExpectNumbers(MatrixValues(p.fColorMatrix1), f["IFD0:ColorMatrix1"], "ColorMatrix1");
    ExpectNumbers(MatrixValues(p.fColorMatrix2), f["IFD0:ColorMatrix2"], "ColorMatrix2");
    ExpectNumbers({double(p.fCalibrationIlluminant1)}, f["IFD0:CalibrationIlluminant1"], "Illuminant1");
    ExpectNumbers({double(p.fCalibrationIlluminant2)}, f["IFD0:CalibrationIlluminant2"], "Illuminant2");
    ExpectNumbers({s.fAsShotNeutral[0], s.fAsShotNeutral[1], s.fAsShotNeutral[2]}, f["IFD0:AsShotNeutral"],
                  "AsShotNeutral");
    ExpectNumbers({s.fBaselineExposure.AsReal64()}, f["IFD0:BaselineExposure"], "BaselineExposure");
    // The tag stores scale and offset in pairs, one pair per function, so three functions flatten
    // to six numbers in this order.
    std::vector<double> noise;
    for (uint32 i = 0; i < s.fNoiseProfile.FunctionCount(); ++i) {
      noise.push_back(s.fNoiseProfile.NoiseFunction(i).Scale());
      noise.push_back(s.fNoiseProfile.NoiseFunction(i).Offset());
    }
    ExpectNumbers(noise, f["IFD0:NoiseProfile"], "NoiseProfile");
    // Both sides are lowered so that the case of the hex digits does not matter.
    EXPECT_EQ(Lower(Hex(s.fRawImageDigest)), Lower(f["IFD0:RawImageDigest"]));
    EXPECT_EQ(Lower(Hex(s.fNewRawImageDigest)), Lower(f["IFD0:NewRawImageDigest"]));
    EXPECT_EQ(Lower(Hex(s.fRawDataUniqueID)), Lower(f["IFD0:RawDataUniqueID"]));

    // The repeat pattern is flattened row by row for the first sample alone; a 2 x 2 pattern gives
    // four numbers.
    std::vector<double> black;
    for (uint32 r = 0; r < raw.fBlackLevelRepeatRows; ++r)
      for (uint32 c = 0; c < raw.fBlackLevelRepeatCols; ++c) black.push_back(raw.fBlackLevel[r][c][0]);
    ExpectNumbers(black, f["SubIFD:BlackLevel"], "BlackLevel");
    ExpectNumbers({raw.fWhiteLevel[0]}, f["SubIFD:WhiteLevel"], "WhiteLevel");
    ExpectNumbers({raw.fDefaultCropOriginH.AsReal64(), raw.fDefaultCropOriginV.AsReal64()},
                  f["SubIFD:DefaultCropOrigin"], "DefaultCropOrigin");
    ExpectNumbers({raw.fDefaultCropSizeH.AsReal64(), raw.fDefaultCropSizeV.AsReal64()}, f["SubIFD:DefaultCropSize"],
                  "DefaultCropSize");
    ExpectNumbers(
        {double(raw.fActiveArea.t), double(raw.fActiveArea.l), double(raw.fActiveArea.b), double(raw.fActiveArea.r)},
        f["SubIFD:ActiveArea"], "ActiveArea");
    // Width and height are joined into one text to be compared as a pair; if the peer lacks either
    // one, the size check fails.
    ExpectNumbers({double(raw.fImageWidth), double(raw.fImageLength)},
                  f["SubIFD:ImageWidth"] + " " + f["SubIFD:ImageHeight"], "size");

    // The XMP and IPTC blocks are located, and hold what the peer wrote.
    ASSERT_GT(s.fXMPCount, 0u);
    // ParseFile's stream no longer exists, so the file is opened again and the recorded offset is
    // used as a position from its start.
    dng_file_stream stream(path.c_str());
    std::string xmp(s.fXMPCount, '\0');
    stream.SetPositionUnchecked(s.fXMPOffset);
    stream.ReadBytes(xmp.data(), s.fXMPCount);
    EXPECT_NE(xmp.find(f["XMP-dc:Title"]), std::string::npos);
    EXPECT_GT(s.fIPTC_NAA_Count, 0u);
  }
}

TEST(DngFilesPeerTest, DirectoriesMatchTiffDump) {
  for (const char* name : {"cfa_le.dng", "cfa_be.dng", "chained.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = kData + name;
    KESTRIN_NEED_PEERS("tiffdump");
    std::vector<uint64> subIFDs;
    const std::vector<uint64> dirs = TiffDumpDirectories(path, subIFDs);
    ASSERT_FALSE(dirs.empty());
    auto info = ParseFile(path);
    // The peer follows the chain from the first directory, so IFD0 comes first and the chained
    // directories follow in order.
    std::vector<uint64> ours{info->fIFD[0]->fThisIFD};
    for (uint32 i = 0; i < info->fChainedIFDCount; ++i) ours.push_back(info->fChainedIFD[i]->fThisIFD);
    EXPECT_EQ(ours, dirs);
    std::vector<uint64> oursSub;
    // Starts at 1 because slot 0 is IFD0. fIFD also collects sub-IFDs of sub-IFDs, while the
    // peer's list comes from the first directory alone, so the two agree only for fixtures without
    // nesting.
    for (uint32 i = 1; i < info->fIFDCount; ++i) oursSub.push_back(info->fIFD[i]->fThisIFD);
    EXPECT_EQ(oursSub, subIFDs);
    const bool dng = std::string(name).find(".dng") != std::string::npos;
    EXPECT_EQ(info->IsValidDNG(), dng);
    if (!dng) {
      EXPECT_EQ(info->fMainIndex, -1);
      EXPECT_EQ(info->fChainedIFD[1]->fTileWidth, 16u);
      EXPECT_EQ(info->fChainedIFD[1]->fCompression, 8u);
    }
  }
}

// Every camera profile of rawtherapee-data parses, as a stand-alone profile
// and through the file walk, and agrees with exiftool.
TEST(DngFilesPeerTest, CameraProfiles) {
  const std::string dir = "/usr/share/rawtherapee/dcpprofiles";
  KESTRIN_NEED_PEERS(dir, "exiftool");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".dcp") files.push_back(entry.path().string());
  }
  // Checked before the local fixture is added, which would otherwise hide an empty profile folder.
  ASSERT_FALSE(files.empty());
  files.push_back(kData + "extra.dcp");

  std::map<std::string, std::map<std::string, std::string>> peer;
  {
    // One run reads the whole folder, rather than one process per profile. Without -G1 the keys
    // are bare tag names such as "ProfileName".
    std::istringstream in(RunPeer({"exiftool", "-n", "-args", "-UniqueCameraModel", "-CalibrationIlluminant1",
                                   "-CalibrationIlluminant2", "-ProfileName", dir}));
    std::string current;
    for (std::string line; std::getline(in, line);) {
      // With several files the peer heads each one's tags with this nine-character prefix and the
      // path. That path must be spelled as directory_iterator gives it, since it is the key looked
      // up below.
      if (line.rfind("======== ", 0) == 0) {
        current = line.substr(9);
      } else if (line.size() > 1 && line[0] == '-' && line.find('=') != std::string::npos) {
        peer[current][line.substr(1, line.find('=') - 1)] = line.substr(line.find('=') + 1);
      }
    }
  }
  // One less, because extra.dcp lies outside the folder the peer scanned.
  ASSERT_EQ(peer.size(), files.size() - 1) << "profiles exiftool read";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    dng_file_stream stream(path.c_str());
    dng_camera_profile_tags tags;
    ASSERT_TRUE(tags.ParseExtended(stream));
    EXPECT_GE(tags.fColorPlanes, 3u);
    EXPECT_EQ(tags.fColorMatrix1.Rows(), tags.fColorPlanes);
    // The same bytes through the file walk: magic 0x4352 is a TIFF-based file.
    auto info = ParseFile(path);
    EXPECT_EQ(info->fMagic, 0x4352u);
    EXPECT_EQ(info->fShared->fCameraProfile.fColorMatrix1, tags.fColorMatrix1);
    // count() is used because operator[] would insert an empty record for extra.dcp and compare
    // against that. That file still goes through the parsing checks above.
    if (peer.count(path)) {
      auto& f = peer[path];
      EXPECT_EQ(tags.fUniqueCameraModel.Get(), f["UniqueCameraModel"]);
      EXPECT_EQ(tags.fProfileName.Get(), f["ProfileName"]);
      EXPECT_EQ(std::to_string(tags.fCalibrationIlluminant1), f["CalibrationIlluminant1"]);
    }
  }
}
