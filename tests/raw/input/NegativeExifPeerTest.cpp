// The negative's EXIF queries against exiftool's numeric reading of the same
// DNG files, including ones with the lens data taken out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dng/files/dng_info.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/Exiftool.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// Makes two variants of a fixture DNG with exiftool, one with focus and focal-plane data added and
// one with lens and exposure tags removed, then parses each file and compares the negative's
// answers with exiftool's. The peer values come back in the order of the tag list, so the indexes
// into peer must follow that list; a dash stands for a tag the file lacks. The last test needs no
// file: it takes the EXIF record away and expects an error.
const std::string kFixture = std::string(KESTRIN_TEST_DATA) + "/dng/cfa_le.dng";

// The validity check does not stop the function, so a bad file is reported with its path and
// parsing still goes on. The stream and the info end with this call; the queries later work from
// what Parse left in the negative.
std::unique_ptr<wz_negative> ReadExif(wz_host& host, const std::string& path) {
  dng_file_stream stream(path.c_str());
  dng_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  EXPECT_TRUE(info.IsValidDNG()) << path;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->Parse(host, stream, info);
  return negative;
}

// The early return keeps the dash away from std::stod, which would throw on it. A failed
// ASSERT_TRUE leaves this helper but not the test, so the remaining fields are still compared.
void ExpectNumber(bool has, real64 value, const std::string& peer, const char* what) {
  if (peer == "-") {
    EXPECT_FALSE(has) << what << " is not in the file";
    return;
  }
  ASSERT_TRUE(has) << what;
  EXPECT_NEAR(value, std::stod(peer), 1e-6) << what;
}

void ExpectText(bool has, const dng_utf8_string& value, const std::string& peer, const char* what) {
  EXPECT_EQ(has, peer != "-") << what;
  if (peer != "-") {
    EXPECT_EQ(std::string(value.Get()), peer) << what;
  }
}

TEST(NegativeExifPeer, QueriesMatchExiftool) {
  kestrin_test::TempFolder folder("kestrin-negexif");
  const std::string focused = folder / "focused.dng", bare = folder / "bare.dng";
  // With -n exiftool takes values as raw numbers, so the unit is given as the code 3 and not by
  // name. Writing through -o leaves the fixture itself unchanged.
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-q", "-n", "-SubjectDistance=2.5", "-FocalPlaneXResolution=5000",
                                      "-FocalPlaneYResolution=5000", "-FocalPlaneResolutionUnit=3",
                                      "-FocalLengthIn35mmFormat=52", "-o", focused, kFixture}),
            0);
  // An empty value tells exiftool to delete the tag.
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-q", "-LensModel=", "-LensInfo=", "-FocalLength=", "-FNumber=",
                                      "-ISO=", "-Model=", "-o", bare, kFixture}),
            0);
  const std::vector<std::string> tags{"Make",
                                      "Model",
                                      "LensModel",
                                      "LensInfo",
                                      "FocalLength",
                                      "FNumber",
                                      "ISO",
                                      "SubjectDistance",
                                      "FocalPlaneXResolution",
                                      "FocalPlaneResolutionUnit",
                                      "FocalLengthIn35mmFormat"};
  for (const std::string& path : {kFixture, focused, bare}) {
    SCOPED_TRACE(path);
    const std::vector<std::string> peer = kestrin_test::ExiftoolValues(folder, path, tags);
    wz_host host;
    const std::unique_ptr<wz_negative> n = ReadExif(host, path);
    ExpectText(n->ExifMake().NotEmpty(), n->ExifMake(), peer[0], "make");
    ExpectText(n->ExifModel().NotEmpty(), n->ExifModel(), peer[1], "model");
    ExpectText(n->HasExifLensName(), n->ExifLensName(), peer[2], "lens name");
    if (peer[3] == "-") {
      EXPECT_FALSE(n->HasExifLensInfo());
    } else {
      ASSERT_TRUE(n->HasExifLensInfo());
      std::string text;
      // Rebuilds exiftool's text from the four rationals: %g drops trailing zeros, so 24, 70, 2.8
      // and 4 join as 24 70 2.8 4.
      for (int i = 0; i < 4; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", n->ExifLensInfo()[i].AsReal64());
        if (i) text += ' ';
        text += number;
      }
      EXPECT_EQ(text, peer[3]);
    }
    ExpectNumber(n->HasExifFocalLength(), n->ExifFocalLength().AsReal64(), peer[4], "focal length");
    ExpectNumber(n->HasExifFNumber(), n->ExifFNumber().AsReal64(), peer[5], "f-number");
    // ISO has no separate query for its presence, so a speed of 0 counts as absent.
    ExpectNumber(n->ExifISOSpeed() != 0, n->ExifISOSpeed(), peer[6], "ISO");
    ExpectNumber(n->HasExifSubjectDistance(), n->ExifSubjectDistance().AsReal64(), peer[7], "focus distance");
    ExpectNumber(n->HasExifFocalPlaneXResolution(), n->ExifFocalPlaneXResolution().AsReal64(), peer[8],
                 "focal-plane resolution");
    ExpectNumber(n->HasFocalPlaneResolutionUnit(), n->ExifFocalPlaneResolutionUnit(), peer[9], "its unit");
    ExpectNumber(n->HasExifFocalLengthIn35mmFilm(), n->ExifFocalLengthIn35mmFilm(), peer[10], "35 mm focal length");
  }
}

TEST(NegativeExifPeer, NoExifRecordIsAProgramError) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->Metadata().ResetExif(nullptr);
  try {
    negative->ExifISOSpeed();
    FAIL() << "no error without EXIF";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

}  // namespace
