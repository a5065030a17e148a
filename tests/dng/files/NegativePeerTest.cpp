// Negatives against peers: stage 2 of generated DNGs equals the black and
// white levels LibRaw and dcraw report applied to the stored samples, stage
// 3 equals OpenCV's bilinear demosaic of stage 2 inside the image, and raw
// digests written from md5sum's hashes (and shown by exiftool) check out
// until a sample changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "NegativeTestSupport.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_file_stream.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace negative_peer_test {

using namespace dng_test;
using kestrin_test::WriteFile;

namespace {

const std::string kData = std::string(KESTRIN_TEST_DATA) + "/dng/";

// The black pattern (row-major over its repeat) and white level the peers
// report: LibRaw's per-site blacks, or dcraw's darkness; dcraw's saturation.
struct PeerLevels {
  std::vector<double> black;
  // The 1 x 1 repeat stands for a single black level that applies to each site.
  uint32 blackRows = 1, blackCols = 1;
  double white = 0;
};

// Runs both programs on the file and reads their text output. White comes from dcraw. Black comes
// from LibRaw's per-site list when it is printed, otherwise from dcraw's single darkness value. A
// line that is not found leaves its zero default, which then fails the caller's comparisons.
PeerLevels AskPeers(const std::string& dng, const kestrin_test::TempFolder& dir) {
  PeerLevels levels;
  const std::string identify = dir / "identify.txt", dcraw = dir / "dcraw.txt";
  EXPECT_EQ(kestrin_test::RunProgram({"raw-identify", "-v", dng}, identify), 0);
  EXPECT_EQ(kestrin_test::RunProgram({"dcraw", "-v", "-4", "-o", "0", "-h", dng}, dcraw), 0);
  const std::string id = kestrin_test::Slurp(identify), dc = kestrin_test::Slurp(dcraw);
  std::smatch m;
  double darkness = 0;
  if (std::regex_search(dc, m, std::regex("darkness (\\d+), saturation (\\d+)"))) {
    darkness = std::stod(m[1]);
    levels.white = std::stod(m[2]);
  }
  if (std::regex_search(id, m, std::regex("BlackLevelRepeatDim: (\\d+) x (\\d+)"))) {
    // The first number printed is taken as columns and the second as rows, the reverse of the
    // row-major order used for black.
    levels.blackCols = uint32(std::stoul(m[1]));
    levels.blackRows = uint32(std::stoul(m[2]));
  }
  if (std::regex_search(id, m, std::regex("cblack\\[6 \\.\\. \\d+\\]: ([0-9 ]+)"))) {
    std::istringstream in(m[1].str());
    for (double v; in >> v;) levels.black.push_back(v);
  }
  if (levels.black.empty()) {
    // The repeat must shrink together with the list: a 2 x 2 repeat read above would index past a
    // list that holds one value.
    levels.blackRows = levels.blackCols = 1;
    levels.black = {darkness};
  }
  return levels;
}

// Copies one plane into an OpenCV matrix that owns its pixels, so the result stays usable whatever
// happens to the image later. The values must already fit 16 bits.
cv::Mat PlaneMat(const dng_image& image, uint32 plane) {
  const std::vector<double> v = PlaneValues(image, plane);
  cv::Mat m(int(image.Height()), int(image.Width()), CV_16U);
  for (int y = 0; y < m.rows; ++y) {
    for (int x = 0; x < m.cols; ++x) m.at<uint16>(y, x) = uint16(v[size_t(y) * m.cols + x]);
  }
  return m;
}

// Largest difference inside a 2-pixel border between our stage 3 and
// OpenCV's bilinear demosaic of our stage 2.
double DemosaicDifference(const cv::Mat& stage2, const dng_image& stage3, const std::string& pattern) {
  // OpenCV names a Bayer layout by the second row's second and third sites.
  const int code = pattern == "RGGB"   ? cv::COLOR_BayerBG2RGB
                   : pattern == "BGGR" ? cv::COLOR_BayerRG2RGB
                   : pattern == "GRBG" ? cv::COLOR_BayerGB2RGB
                                       : cv::COLOR_BayerGR2RGB;
  cv::Mat rgb;
  cv::demosaicing(stage2, rgb, code);
  double worst = 0;
  for (uint32 p = 0; p < 3; ++p) {
    const cv::Mat ours = PlaneMat(stage3, p);
    // Two pixels on each side are left out, because near the edge the two implementations need not
    // fill in missing neighbours in the same way.
    for (int y = 2; y < rgb.rows - 2; ++y) {
      for (int x = 2; x < rgb.cols - 2; ++x) {
        // The conversion codes end in RGB, so channel p of OpenCV's result lines up with plane p
        // of stage 3.
        worst = std::max(worst, std::fabs(double(ours.at<uint16>(y, x)) - rgb.at<cv::Vec3w>(y, x)[int(p)]));
      }
    }
  }
  return worst;
}

// Turns the letters into plane numbers, so "RGGB" becomes the bytes 0, 1, 1, 2.
std::string CfaBytes(const std::string& pattern) {
  std::string bytes;
  for (char c : pattern) bytes += char(c == 'R' ? 0 : c == 'G' ? 1 : 2);
  return bytes;
}

TEST(NegativePeerTest, StagesOfGeneratedDngs) {
  kestrin_test::TempFolder dir("dng_negative_peer");
  const uint32 w = 40, h = 30;
  struct Case {
    const char* name;
    const char* pattern;  // empty: linear RGB
    // Independent switches for the steps applied on the way to stage 2, plus the crop: a
    // linearization table, per-column and per-row black deltas, an active area inside the stored
    // samples, and a default crop.
    bool table, deltas, active, crop;
  };
  const Case cases[] = {
      {"rggb", "RGGB", false, false, false, false},    {"bggr", "BGGR", false, false, false, true},
      {"grbg", "GRBG", true, false, false, false},     {"gbrg", "GBRG", false, true, false, false},
      {"active", "RGGB", false, false, true, true},    {"linear", "", false, false, false, false},
      {"linear_table", "", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DngRecipe s;
    s.width = w;
    s.height = h;
    s.spp = *c.pattern ? 1 : 3;
    if (*c.pattern) s.cfa = CfaBytes(c.pattern);
    s.samples.resize(size_t(w) * h * s.spp);
    for (uint32 y = 0; y < h; ++y) {
      for (uint32 x = 0; x < w * s.spp; ++x) {
        // The values run from 300 to 3899. That is above each black level and below the white of
        // 4000, so clamping cannot hide an error, and each one is a valid index into the
        // 4096-entry table.
        s.samples[size_t(y) * w * s.spp + x] = uint16(300 + ((x * 53 + y * 97 + (x * y) % 13 * 31) % 3600));
      }
    }
    if (s.spp == 1) {
      // Four different blacks make a swapped row or column in the repeat visible.
      s.black = {128, 130, 129, 131};
      s.blackRows = s.blackCols = 2;
    } else {
      s.black = {64, 70, 80};
    }
    s.white = std::vector<uint64>(s.spp, 4000);
    std::vector<double> table;
    if (c.table) {
      for (uint32 i = 0; i < 4096; ++i) {
        // The curve ends at exactly 4000, the white level, and its entries are whole numbers. The
        // copy kept as doubles and the one written to the file therefore agree.
        table.push_back(std::floor(4000.0 * std::pow(i / 4095.0, 1.5) + 0.5));
        s.linearization.push_back(uint64(table.back()));
      }
    }
    if (c.deltas) {
      // The column deltas cycle through 0 to 2 in halves and the row deltas through -1, 0 and 1,
      // so both fractional and negative black corrections occur.
      for (uint32 x = 0; x < w; ++x) s.deltaH.push_back(double(x % 5) * 0.5);
      for (uint32 y = 0; y < h; ++y) s.deltaV.push_back(double(y % 3) - 1.0);
    }
    // The order is top, left, bottom, right: 2, 4, 28, 38, which leaves 26 rows of 34 columns.
    if (c.active) s.activeArea = {2, 4, h - 2, w - 2};
    if (c.crop) {
      // Pairs of numerator and denominator, horizontal first: origin 2/1, 2/1 and size 30/1 by
      // 20/1.
      s.cropOrigin = {2, 1, 2, 1};
      s.cropSize = {30, 1, 20, 1};
    }
    const std::string dng = dir / (std::string(c.name) + ".dng");
    WriteFile(dng, BuildDng(s));
    const PeerLevels peer = AskPeers(dng, dir);
    // With a table the peers' white is not compared, and the expected values below use 4000
    // directly.
    if (!c.table) {
      EXPECT_EQ(peer.white, 4000);
    }
    if (s.spp == 1) {
      // Comparing the peers' blacks with what was written makes sure that they read the file as
      // intended before their numbers serve as the reference.
      EXPECT_EQ(peer.black, s.black);
    }

    dng_host host;
    OpenedDng o = OpenToStage1(kestrin_test::Slurp(dng), host);
    EXPECT_FALSE(o.negative->IsDamaged());
    o.negative->BuildStage2Image(host);
    const dng_image& stage2 = *o.negative->Stage2Image();
    const dng_int_rect active =
        c.active ? dng_int_rect(2, 4, int32(h) - 2, int32(w) - 2) : dng_int_rect(0, 0, int32(h), int32(w));
    ASSERT_EQ(stage2.Size(), active.Size());

    // (L(v) - black) / (white - black), black including the deltas; the
    // range uses the largest black of the plane.
    double worst = 0;
    for (uint32 p = 0; p < s.spp; ++p) {
      const std::vector<double> ours = PlaneValues(stage2, p);
      // One range serves the whole plane, so the largest black has to be found first. With the
      // deltas it is 131 + 2 + 1 = 134, which leaves a range of 4000 - 134 = 3866.
      double maxBlack = 0;
      for (uint32 y = 0; y < h; ++y) {
        for (uint32 x = 0; x < w; ++x) {
          const double b =
              (s.spp == 1 ? peer.black[(y % peer.blackRows) * peer.blackCols + x % peer.blackCols] : s.black[p]) +
              (c.deltas ? s.deltaH[x] + s.deltaV[y] : 0.0);
          maxBlack = std::max(maxBlack, b);
        }
      }
      const double white = c.table ? 4000 : peer.white;
      for (int32 y = active.t; y < active.b; ++y) {
        for (int32 x = active.l; x < active.r; ++x) {
          // The black repeat and the deltas count from the corner of the active area, while the
          // samples are addressed from the corner of the stored image. Mixing the two would go
          // unnoticed unless an active area is set.
          const uint32 ay = uint32(y - active.t), ax = uint32(x - active.l);
          const double b =
              (s.spp == 1 ? peer.black[(ay % peer.blackRows) * peer.blackCols + ax % peer.blackCols] : s.black[p]) +
              (c.deltas ? s.deltaH[ax] + s.deltaV[ay] : 0.0);
          const double v = s.samples[(size_t(y) * w + uint32(x)) * s.spp + p];
          // The table is applied before the black is subtracted, since black and white are given
          // in linearized values.
          const double lin = c.table ? table[size_t(v)] : v;
          // Without table or deltas, the first sample of "rggb" is 300 with black 128 and range
          // 4000 - 131 = 3869, so 172 / 3869 * 65535 gives about 2913.4.
          const double expected = std::clamp((lin - b) / (white - maxBlack), 0.0, 1.0) * 65535;
          worst = std::max(worst, std::fabs(ours[size_t(ay) * active.Width() + ax] - expected));
        }
      }
    }
    // One step of 16 bits is allowed for rounding.
    EXPECT_LE(worst, 1.0);

    // Stage 2 is copied before stage 3 is built, so the comparison does not depend on the negative
    // still holding it afterwards.
    const cv::Mat stage2Mat = PlaneMat(stage2, 0);
    o.negative->BuildStage3Image(host, -1);
    const dng_image& stage3 = *o.negative->Stage3Image();
    ASSERT_EQ(stage3.Planes(), 3u);
    ASSERT_EQ(stage3.Size(), active.Size());
    if (s.spp == 1) {
      // Only mosaics are compared; the linear files have three planes from the start and nothing
      // to interpolate.
      EXPECT_LE(DemosaicDifference(stage2Mat, stage3, c.pattern), 1.0);
    }
    const dng_int_rect crop = o.negative->DefaultCropArea();
    // The crop is relative to the active area, so the same rectangle is expected with and without
    // one. Origin 2, 2 and size 30 x 20 give top 2, left 2, bottom 22, right 32.
    EXPECT_EQ(crop, c.crop ? dng_int_rect(2, 2, 22, 32) : dng_int_rect(0, 0, active.Height(), active.Width()));
  }
}

TEST(NegativePeerTest, LosslessDngToStage3) {
  kestrin_test::TempFolder dir("dng_negative_peer");
  const std::string dng = dir / "lossless.dng";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, kData + "make_lossless_dng.py", dng, "200", "132"}),
            0);
  dng_host host;
  OpenedDng o = OpenToStage1(kestrin_test::Slurp(dng), host);
  o.negative->BuildStage2Image(host);
  // As above, the copy is taken before stage 3 is built.
  const cv::Mat stage2 = PlaneMat(*o.negative->Stage2Image(), 0);
  o.negative->BuildStage3Image(host, -1);
  EXPECT_LE(DemosaicDifference(stage2, *o.negative->Stage3Image(), "RGGB"), 1.0);

  // The whole reading sequence in one call; a down-scaled preview on request.
  dng_file_stream file(dng.c_str());
  dng_info info;
  // Parse reads the directories and PostParse completes them; the validity check and the read both
  // depend on that order. The same stream is passed on because the parsed offsets refer to it.
  info.Parse(host, file);
  info.PostParse(host);
  ASSERT_TRUE(info.IsValidDNG());
  dng_host preview;
  preview.SetPreferredSize(64);
  std::unique_ptr<dng_negative> small = dng_read_negative(preview, file, info);
  EXPECT_TRUE(small->IsPreview());
  // Factor 3 comes nearest to the preferred 64: 132 / 3 = 44 rows and 200 / 3 = 66.67, rounded to
  // 67 columns.
  EXPECT_EQ(small->Stage3Image()->Size(), dng_int_point(44, 67));
}

// Hashes the bytes with md5sum by way of scratch files, which each call overwrites. The result is
// the 16 raw bytes and not the 32 hex digits, so it can go into a tag or be hashed again.
std::string Md5Of(const std::string& bytes, const kestrin_test::TempFolder& dir) {
  WriteFile(dir / "md5.in", bytes);
  EXPECT_EQ(kestrin_test::RunProgram({"md5sum", dir / "md5.in"}, dir / "md5.out"), 0);
  // md5sum prints the file name after the hash, so only the first 32 characters are taken.
  const std::string hex = kestrin_test::Slurp(dir / "md5.out").substr(0, 32);
  std::string raw;
  for (size_t i = 0; i < 32; i += 2) raw += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return raw;
}

TEST(NegativePeerTest, RawDigestsFromMd5sumAndExiftool) {
  kestrin_test::TempFolder dir("dng_negative_peer");
  DngRecipe s;
  s.width = 40;
  s.height = 30;
  for (uint32 i = 0; i < s.width * s.height; ++i) s.samples.push_back(uint16(200 + (i * 71) % 3000));
  s.white = {4000};
  std::string le;
  // The digest is taken over samples with the low byte first. The same value is written into the
  // big-endian files below, so it must not depend on the byte order of the file.
  for (uint16 v : s.samples) le += std::string{char(v & 0xFF), char(v >> 8)};
  // Old: the samples; new: one tile, so the MD5 of the tile's MD5.
  const std::string oldDigest = Md5Of(le, dir), newDigest = Md5Of(Md5Of(le, dir), dir);

  for (const bool useNew : {false, true}) {
    for (const bool big : {false, true}) {
      for (const bool flip : {false, true}) {
        DngRecipe t = s;
        t.big = big;
        (useNew ? t.newRawDigest : t.rawDigest) = useNew ? newDigest : oldDigest;
        // The digest was computed from the unchanged samples, so flipping a single bit must be
        // noticed: sample 123 goes from 2933 to 2929 while the stored digest stays the same.
        if (flip) t.samples[123] ^= 4;
        const std::string path = dir / "digest.dng";
        WriteFile(path, BuildDng(t));
        // exiftool confirms that the tag really holds the digest, so a match further down cannot
        // come from a tag that was never written. The flipped file carries the same tag and needs
        // no second look.
        if (!flip) {
          ASSERT_EQ(kestrin_test::RunProgram(
                        {"exiftool", "-s3", useNew ? "-NewRawImageDigest" : "-RawImageDigest", path}, dir / "exif"),
                    0);
          std::string hex;
          // The loop variable is unsigned, because a negative char would be widened with ones and
          // print as eight digits instead of two.
          for (unsigned char ch : useNew ? newDigest : oldDigest) {
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", ch);
            hex += two;
          }
          std::string shown = kestrin_test::Slurp(dir / "exif");
          // exiftool's letter case is evened out, since the expected text uses lower-case hex
          // digits.
          for (char& ch : shown) ch = char(std::tolower(ch));
          EXPECT_EQ(shown.substr(0, 32), hex);
        }
        dng_host host;
        OpenedDng o = OpenToStage1(kestrin_test::Slurp(path), host);
        // The flag must already be right when OpenToStage1 returns. It is set for the flipped
        // sample only, with both digest kinds and both byte orders.
        EXPECT_EQ(o.negative->IsDamaged(), flip) << useNew << big;
      }
    }
  }
}

}  // namespace

}  // namespace negative_peer_test
