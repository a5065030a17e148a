// Written DNG and TIFF files against peers: LibRaw and dcraw decode our raw
// data to the samples we wrote, exiftool validates the files, tiffdump sees
// ascending tags and even offsets, and libtiff reads our TIFF back.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "NegativeTestSupport.h"
#include "ReadImageTestSupport.h"
#include "TileWriteTestSupport.h"
#include "dng/files/dng_exif.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_simple_image.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace dng_test;

namespace {

// A binary 16-bit PGM as LibRaw and dcraw write it: samples row by row.
std::vector<uint16> ReadPgm(const std::string& bytes, uint32& width, uint32& height) {
  // Width and height are set from the header even when the samples are refused. An empty result
  // stands for a wrong format, 8-bit samples or a truncated file, and so fails the comparison with
  // the expected samples.
  std::istringstream in(bytes);
  std::string magic;
  uint32 maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // Exactly one whitespace byte separates the header from the samples. Skipping more could swallow
  // a sample byte that happens to look like whitespace.
  in.get();
  std::vector<uint16> out;
  if (magic != "P5" || maxValue < 256) return out;
  for (uint64 i = 0; i < uint64(width) * height; ++i) {
    // 16-bit PGM samples have the high byte first. Two separate declarators fix the order of the
    // reads, which a single expression with two get calls would not.
    const int hi = in.get(), lo = in.get();
    if (!in) return {};
    out.push_back(uint16(hi << 8 | lo));
  }
  return out;
}

// The codes keep the file order and any repeats, which the order checks need and the map of values
// would lose.
struct DumpedDirectory {
  uint64 offset = 0;
  std::vector<uint32> codes;
  std::map<uint32, std::vector<uint64>> numbers;  // the values of LONG and SHORT tags
};

// tiffdump's directories: their offsets, tag codes in file order and
// integer values.
std::vector<DumpedDirectory> ParseTiffdump(const std::string& text) {
  std::vector<DumpedDirectory> dirs;
  const std::regex header(R"(^Directory \d+: offset (\d+))");
  // "ImageWidth (256) LONG (4) 1<64>", or "34665 (0x8769) LONG (4) 1<940>".
  const std::regex entry(R"(^(?:(\d+) \(0x[0-9a-f]+\)|\S+ \((\d+)\)) (\w+) \(\d+\) \d+<(.*)>$)");
  std::istringstream lines(text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    // A header line opens a new directory, and the entry lines after it belong to that one.
    // Entries before the first header are ignored.
    if (std::regex_search(line, m, header)) {
      dirs.push_back({std::stoull(m[1]), {}, {}});
    } else if (!dirs.empty() && std::regex_match(line, m, entry)) {
      // Known tags print their name first and the code in parentheses, unknown ones the code
      // first, so just one of the two groups has matched.
      const uint32 code = uint32(std::stoul(m[1].matched ? m[1] : m[2]));
      dirs.back().codes.push_back(code);
      if (m[3] == "LONG" || m[3] == "SHORT") {
        std::istringstream values(m[4]);
        // Reading stops at the first token that is not a number, so a list that the tool cuts
        // short yields the values it did print.
        for (uint64 v; values >> v;) dirs.back().numbers[code].push_back(v);
      }
    }
  }
  return dirs;
}

// IFD0 and the directories its ExifIFD and SubIFDs links name.
std::vector<DumpedDirectory> DumpAll(const std::string& file, const kestrin_test::TempFolder& dir) {
  EXPECT_EQ(kestrin_test::RunProgram({"tiffdump", file}, dir / "dump.txt"), 0);
  std::vector<DumpedDirectory> dirs = ParseTiffdump(kestrin_test::Slurp(dir / "dump.txt"));
  if (dirs.empty()) return dirs;
  // The links are copied out before the loop below appends to dirs, since growing the vector may
  // move dirs[0]. A tag that is missing adds an empty list and so no link. Links inside the linked
  // directories are not followed.
  std::vector<uint64> links;
  for (uint32 code : {34665u, 330u})
    for (uint64 v : dirs[0].numbers[code]) links.push_back(v);
  for (uint64 at : links) {
    EXPECT_EQ(kestrin_test::RunProgram({"tiffdump", "-o", std::to_string(at), file}, dir / "dump.txt"), 0);
    std::vector<DumpedDirectory> more = ParseTiffdump(kestrin_test::Slurp(dir / "dump.txt"));
    // A dump that starts at an offset may list further directories, so just the one at the
    // requested offset is kept.
    for (DumpedDirectory& d : more)
      if (d.offset == at) dirs.push_back(d);
  }
  return dirs;
}

// TIFF requires ascending tags and directories on even offsets. The sort check alone accepts equal
// neighbours, so the adjacent search is what catches a tag written twice.
void ExpectOrderedAndEven(const std::vector<DumpedDirectory>& dirs, size_t expectedCount) {
  EXPECT_EQ(dirs.size(), expectedCount);
  for (const DumpedDirectory& d : dirs) {
    EXPECT_EQ(d.offset % 2, 0u);
    EXPECT_TRUE(std::is_sorted(d.codes.begin(), d.codes.end())) << d.offset;
    EXPECT_EQ(std::adjacent_find(d.codes.begin(), d.codes.end()), d.codes.end()) << d.offset;
    // These tags hold file offsets, such as 273 for strips and 324 for tiles, so their values must
    // be even too. A tag that is absent, or not dumped as LONG or SHORT, is skipped.
    for (uint32 code : {273u, 324u, 34665u, 330u, 50933u}) {
      if (!d.numbers.count(code)) continue;
      for (uint64 v : d.numbers.at(code)) EXPECT_EQ(v % 2, 0u) << code;
    }
  }
}

// Values run from 0 to top inclusive. The generator's sequence is fixed by the C++ standard, so
// the same seed gives the same samples everywhere.
std::vector<uint16> Samples(uint32 n, uint32 top, uint32 seed) {
  std::mt19937 rng(seed);
  std::vector<uint16> v(n);
  for (auto& x : v) x = uint16(rng() % (top + 1));
  return v;
}

void WriteDngFile(const std::string& path, dng_host& host, dng_negative& negative, bool big, bool uncompressed) {
  dng_write_file_atomically(path.c_str(), [&](dng_stream& stream) {
    // The byte order has to be set before the writer starts, because the file's first bytes
    // already depend on it.
    stream.SetBigEndian(big);
    dng_image_writer writer;
    writer.WriteDNG(host, stream, negative, negative.Metadata(), nullptr, 0x01040000, uncompressed);
  });
}

TEST(ImageWriterPeerTest, DngDecodesInPeers) {
  kestrin_test::TempFolder dir("dng_image_writer_peer");
  DngRecipe recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.samples = Samples(recipe.width * recipe.height, 4095, 5);
  recipe.white = {4095};
  dng_host host;
  OpenedDng source = OpenToStage1(BuildDng(recipe), host);
  // The EXIF record is changed inside the negative's own metadata, which WriteDngFile passes on to
  // the writer, so the two values set here must show up in the written EXIF directory.
  dng_exif& exif = *source.negative->Metadata().GetExif();
  exif.fExposureTime = dng_unsigned_rational(1, 125);
  exif.fExifVersion = 0x30323330;

  struct Case {
    const char* name;
    bool big, uncompressed;
  } cases[] = {{"lossless", false, false}, {"lossless big-endian", true, false}, {"uncompressed", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so each replaces the file of the one before.
    const std::string dng = dir / "written.dng";
    WriteDngFile(dng, host, *source.negative, c.big, c.uncompressed);

    // Our reader: the same stage 1, and the digest checks out.
    OpenedDng back = OpenToStage1(kestrin_test::Slurp(dng), host);
    EXPECT_FALSE(back.negative->IsDamaged());
    EXPECT_EQ(PlaneValues(*back.negative->Stage1Image(), 0), PlaneValues(*source.negative->Stage1Image(), 0));

    std::vector<double> expected(recipe.samples.begin(), recipe.samples.end());
    uint32 w = 0, h = 0;
    // The tool writes its result beside the input with .pgm appended. An ASSERT is needed: after a
    // failed run, the file left by the previous case would be read instead.
    ASSERT_EQ(kestrin_test::RunProgram({"unprocessed_raw", "-q", dng}, dir / "libraw.log"), 0)
        << kestrin_test::Slurp(dir / "libraw.log");
    const std::vector<uint16> libraw = ReadPgm(kestrin_test::Slurp(dng + ".pgm"), w, h);
    EXPECT_EQ(w, recipe.width);
    EXPECT_EQ(h, recipe.height);
    EXPECT_EQ(std::vector<double>(libraw.begin(), libraw.end()), expected);

    // -D asks for raw values without scaling and -4 for 16-bit output, so the samples can be
    // compared exactly; -c sends the image to standard output, which is captured in the PGM file.
    ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-D", "-4", "-c", dng}, dir / "dcraw.pgm"), 0);
    const std::vector<uint16> dcraw = ReadPgm(kestrin_test::Slurp(dir / "dcraw.pgm"), w, h);
    EXPECT_EQ(std::vector<double>(dcraw.begin(), dcraw.end()), expected);

    ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-validate", "-error", "-warning", "-a", "-u", dng},
                                       dir / "validate.txt"),
              0);
    const std::string validate = kestrin_test::Slurp(dir / "validate.txt");
    // Shows that the tool printed a validation result; on an empty output the search for "Error"
    // below would pass for nothing.
    EXPECT_NE(validate.find("Validate"), std::string::npos) << validate;
    EXPECT_EQ(validate.find("Error"), std::string::npos) << validate;

    const std::vector<DumpedDirectory> dirs = DumpAll(dng, dir);
    ExpectOrderedAndEven(dirs, 2);  // IFD0 and the EXIF IFD
    ASSERT_EQ(dirs.size(), 2u);
    // The exposure time, the version, and the shutter speed the XMP exchange derives.
    EXPECT_EQ(dirs[1].codes, (std::vector<uint32>{33434, 36864, 37377}));
  }
}

TEST(ImageWriterPeerTest, TiffReadsBackInLibtiff) {
  kestrin_test::TempFolder dir("dng_image_writer_peer");
  struct Case {
    const char* name;
    uint32 planes, pixelType, photometric, compression;
  } cases[] = {
      {"rgb 8 uncompressed", 3, ttByte, piRGB, ccUncompressed},
      {"rgba 16 deflate", 4, ttShort, piRGB, ccDeflate},
      {"grey 16 deflate", 1, ttShort, piBlackIsZero, ccDeflate},
      {"rgb float uncompressed", 3, ttFloat, piRGB, ccUncompressed},
  };
  for (const Case& c : cases) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (big ? " big-endian" : ""));
      const auto image = TestImage(300, 500, c.planes, c.pixelType, 9);
      dng_host host;
      const std::string tif = dir / "written.tif";
      dng_write_file_atomically(tif.c_str(), [&](dng_stream& stream) {
        stream.SetBigEndian(big);
        dng_image_writer writer;
        writer.WriteTIFF(host, stream, *image, c.photometric, c.compression);
      });

      const std::string copy = dir / "copy.tif";
      // libtiff does the decoding here: the copy has no compression and, with 100000 rows per
      // strip, a single strip. Our own reader then needs to handle just the simplest layout, and
      // an error in our compression cannot be cancelled out by the same error in our decoder.
      ASSERT_EQ(kestrin_test::RunProgram({"tiffcp", "-c", "none", "-s", "-r", "100000", tif, copy}, dir / "log.txt"), 0)
          << kestrin_test::Slurp(dir / "log.txt");
      // A message in the log counts as a failure even when the tool exits with 0.
      EXPECT_EQ(kestrin_test::Slurp(dir / "log.txt"), "");
      const ReadResult back = ReadTiff(kestrin_test::Slurp(copy), host, c.pixelType);
      ASSERT_EQ(back.error, 0);
      EXPECT_TRUE(SameBytes(ImageBytes(*back.image), ImageBytes(*image)));

      // The image is written without metadata or sub-images, so there is one directory.
      ExpectOrderedAndEven(DumpAll(tif, dir), 1);
      ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-validate", "-error", "-warning", "-a", "-u", tif},
                                         dir / "validate.txt"),
                0);
      const std::string validate = kestrin_test::Slurp(dir / "validate.txt");
      EXPECT_EQ(validate.find("Error"), std::string::npos) << validate;
    }
  }
}

}  // namespace
