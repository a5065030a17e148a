/*
 * Checks how a preview is chosen and cropped, and how metadata and a preview are taken from a
 * thumbnail file beside the source. Chooser puts three sizes on a host and builds a chooser from
 * it; the tests then add candidates before they ask for the best one. Segment and the constants
 * after it assemble JPEG bytes by hand, so that lengths and identifiers can be made wrong on
 * purpose. FoundRecord searches such bytes in memory, while the last test writes them to disk and
 * reads them through a host and a negative.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/support/TempFolder.h"

namespace {

// Long sides in pixels; 0 leaves a size unset.
struct Sizes {
  uint32 min, preferred, max;
};

// The host ends with this function, so the returned chooser is used after its host is gone.
wz_preview_chooser Chooser(const Sizes& sizes, uint32 longSide, double cropFactor = 1.0) {
  wz_host host;
  host.SetMinimumSize(sizes.min);
  host.SetPreferredSize(sizes.preferred);
  host.SetMaximumSize(sizes.max);
  return wz_preview_chooser(host, longSide, cropFactor);
}

// A candidate must lie within the range, and the one nearest the preferred size wins. With no
// sizes set the minimum is the image's own long side, which is why 160 fails on a 4000 image. The
// unset maximum is kWZNoPreview, which lets 65000 through and stops 70000.
TEST(PreviewTest, ChooserRangeAndBestCandidate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Sizes sizes;
    uint32 longSide;
    double cropFactor;
    std::vector<uint32> candidates;  // identifiers 1, 2, ...
    uint32 expected;
  } cases[] = {
      {{0, 0, 0}, 4000, 1.0, {160}, kWZNoPreview},
      {{0, 0, 0}, 4000, 1.0, {160, 4000}, 2},
      {{100, 256, 512}, 6000, 1.0, {160, 480}, 1},  // 96 against 224 away
      {{100, 256, 512}, 6000, 1.0, {192, 320}, 1},  // a tie: the earlier
      {{100, 256, 512}, 6000, 1.0, {99, 513}, kWZNoPreview},
      {{0, 0, 0}, 60000, 1.0, {70000}, kWZNoPreview},
      {{0, 0, 0}, 60000, 1.0, {65000}, 1},
      {{100, 256, 512}, 6000, 2.0, {60, 300}, 1},  // the range becomes 50..256, 128 preferred
      {{100, 256, 512}, 6000, 0.0, {60, 300}, 2},  // a crop factor of 0 is ignored
      {{100, 256, 512}, 6000, nan, {60, 300}, 2},
      {{5000, 0, 0}, 3000, 1.0, {3000}, 1},  // the minimum is at most the image's side
      {{0, 300, 200}, 3000, 1.0, {300}, 1},  // the maximum is at least the minimum
  };
  for (const Case& c : cases) {
    wz_preview_chooser chooser = Chooser(c.sizes, c.longSide, c.cropFactor);
    for (std::size_t i = 0; i < c.candidates.size(); ++i) chooser.AddCandidate(uint32(i + 1), c.candidates[i]);
    EXPECT_EQ(chooser.BestIndex(), c.expected) << c.sizes.min << "/" << c.sizes.preferred << "/" << c.sizes.max
                                               << " on " << c.longSide << " x" << c.cropFactor;
  }
  const wz_preview_chooser open = Chooser({0, 0, 0}, 4000);
  EXPECT_EQ(open.MinSize(), 4000u);
  EXPECT_EQ(open.PreferredSize(), 4000u);
  EXPECT_EQ(open.MaxSize(), kWZNoPreview);
}

TEST(PreviewTest, ChooserKeepsOnlyTheFirstHundred) {
  wz_preview_chooser chooser = Chooser({100, 500, 1000}, 6000);
  // Identifiers 10 to 109 all tie at 400 from the preferred size, so the first of them has to win.
  for (uint32 i = 0; i < 100; ++i) chooser.AddCandidate(i + 10, 900);
  chooser.AddCandidate(7, 500);  // the best fit, but the 101st
  EXPECT_EQ(chooser.BestIndex(), 10u);
}

// The crop keeps one side whole and trims the other equally at both ends: aspect 1 on 1080 by 1620
// drops 540 columns, 270 from each side; aspect 2 needs 1620 / 2 = 810 rows and drops 135 at top
// and bottom. An aspect that is not positive and finite returns the area unchanged.
TEST(PreviewTest, CropToAspect) {
  const double inf = std::numeric_limits<double>::infinity();
  const dng_int_rect landscape(0, 0, 1080, 1620);
  struct Case {
    dng_int_rect area;
    double aspect;
    dng_int_rect expected;
  } cases[] = {
      {landscape, 1.5, landscape},
      {landscape, 1.0, dng_int_rect(0, 270, 1080, 1350)},
      {landscape, 2.0, dng_int_rect(135, 0, 945, 1620)},
      {landscape, 0.5, dng_int_rect(135, 0, 945, 1620)},  // turned to the area's orientation
      {dng_int_rect(0, 0, 1620, 1080), 1.0, dng_int_rect(270, 0, 1350, 1080)},
      {landscape, 0.0, landscape},  // what a negative without a size answers
      {landscape, -1.0, landscape},
      {landscape, inf, landscape},
      {landscape, std::nan(""), landscape},
  };
  for (const Case& c : cases) {
    const dng_int_rect r = wz_preview_crop_to_aspect(c.area, c.aspect);
    EXPECT_TRUE(r == c.expected) << c.aspect << ": " << r.t << " " << r.l << " " << r.b << " " << r.r;
  }
}

// Builds one APP13 segment around a single resource. The bytes after the resource number are the
// same for any record, so the declared data size does not follow the record's length. lengthDelta
// falsifies only the segment length.
std::string Segment(const std::string& identifier, uint16 resource, const std::string& record, int lengthDelta = 0) {
  std::string body = identifier + '\0' + "8BIM" + char(resource >> 8) + char(resource & 0xFF);
  body += std::string("\0\0\0\0\0\x20", 6) + record;  // empty name, pad, data size
  // A JPEG segment length counts its own two bytes but not the marker: 26 bytes of header and a
  // 17-byte record give 45. The sum is taken as int because the delta can be negative.
  const uint32 length = uint32(int(body.size()) + 2 + lengthDelta);
  return std::string("\xFF\xED", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// The explicit lengths keep the zero bytes; built from the bare literal, this record would stop
// after two bytes.
const std::string kRecord("\x1C\x02\x00\x00\x02\x00\x04\x1C\x02\x78\x00\x05Hello", 17);
const std::string kOther("\x1C\x02\x05\x00\x03Sky", 8);
const std::string kStart("\xFF\xD8\xFF\xE0\x00\x04JF", 8);
const std::string kEnd("\xFF\xD9", 2);

// Turns the span found into the bytes it covers. A missing record reads as "none", which keeps it
// apart from a record of length 0.
std::string FoundRecord(const std::string& bytes) {
  const auto span = wz_find_thumbnail_iptc(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
  return span ? bytes.substr(span->fOffset, span->fLength) : std::string("none");
}

TEST(PreviewTest, ThumbnailIptcRecord) {
  struct Case {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"plain", kStart + Segment("Gravenmor 3.0", 0x0404, kRecord) + kEnd, kRecord},
      {"capitals", kStart + Segment("GRAVENMOR 3.0", 0x0404, kRecord) + kEnd, kRecord},
      {"other resource", kStart + Segment("Gravenmor 3.0", 0x0405, kRecord) + kEnd, "none"},
      {"other identifier", kStart + Segment("Gravenmor 2.5", 0x0404, kRecord) + kEnd, "none"},
      {"later wins", kStart + Segment("Gravenmor 3.0", 0x0404, kRecord) + Segment("Gravenmor 3.0", 0x0404, kOther),
       kOther},
      {"length past the end", kStart + Segment("Gravenmor 3.0", 0x0404, kRecord, 3) + kEnd.substr(0, 1), "none"},
      {"length below the header", kStart + Segment("Gravenmor 3.0", 0x0404, "", -8) + kEnd, "none"},
      {"no record marker", kStart + Segment("Gravenmor 3.0", 0x0404, "abcdef") + kEnd, "none"},
      {"nothing", "", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(FoundRecord(c.bytes), c.expected) << c.what;

  // Every truncation: the record only once its whole segment is there.
  const std::string whole = kStart + Segment("Gravenmor 3.0", 0x0404, kRecord);
  // The string ends exactly with its segment, so even the cut that lacks one byte leaves a length
  // pointing past the end.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    EXPECT_EQ(FoundRecord(cut), "none") << n;
  }
  EXPECT_EQ(FoundRecord(whole), kRecord);
}

// Preview and metadata are independent requests: without a preview the record is still read but no
// block is returned, and a file cut inside the segment still serves as a preview though its record
// is lost.
TEST(PreviewTest, ThumbnailFileGivesItsRecordAndPreview) {
  kestrin_test::TempFolder folder("kestrin-thumbnail");
  const std::string thumbnail = kStart + Segment("Gravenmor 3.0", 0x0404, kRecord) + kEnd;
  kestrin_test::WriteFile(folder / "a.cr2", "raw");
  struct Case {
    std::string file;
    bool forPreview, needsMeta;
    // These files carry no frame header, so the 160 is not a size read from the JPEG.
    uint32 result;
    std::string iptc;
  } cases[] = {
      {thumbnail, true, true, 160, kRecord},
      {thumbnail, false, true, 0, kRecord},
      {thumbnail, true, false, 160, ""},
      {thumbnail.substr(0, 30), true, true, 160, ""},  // truncated
      {"", true, true, 0, ""},                         // empty
  };
  for (const Case& c : cases) {
    // Rewrites the same companion file for each case; the host finds it through the base name of
    // a.cr2.
    kestrin_test::WriteFile(folder / "a.THM", c.file);
    wz_host host;
    host.SetSourceDirectory(wz_new_directory_for_path(folder.Path().string() + "/"));
    host.SetSourcePath("a.cr2");
    host.SetForPreview(c.forPreview);
    host.SetNeedsMeta(c.needsMeta);
    // A range of 100 to 256 admits a thumbnail of 160.
    host.SetMinimumSize(100);
    host.SetPreferredSize(160);
    host.SetMaximumSize(256);
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    std::unique_ptr<dng_memory_block> block;
    EXPECT_EQ(wz_read_thumbnail_file(host, *negative, block), c.result) << c.file.size();
    const dng_metadata& metadata = negative->Metadata();
    // The data pointer may be null when there is no record, and a std::string must not be built
    // from null.
    EXPECT_EQ(
        std::string(static_cast<const char*>(metadata.IPTCData() ? metadata.IPTCData() : ""), metadata.IPTCLength()),
        c.iptc);
    if (c.result) {
      ASSERT_TRUE(block);
      EXPECT_EQ(std::string(block->Buffer_T<char>(), block->LogicalSize()), c.file);
    } else {
      EXPECT_FALSE(block);
    }
  }
}

}  // namespace
