// Decoded pixels against peers: every compression and predictor tiffcp
// writes must decode to what tiffcp writes uncompressed, and a lossless JPEG
// DNG's raw samples must equal LibRaw's and dcraw's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "ReadImageTestSupport.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_float_depth.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace read_image_peer_test {

using namespace dng_test;
using kestrin_test::WriteFile;

namespace {

// Generates images, lets command-line tools copy or decode them, and compares the tools' results
// with what dng_read_image produces. ReadFile is the one route to our decoded pixels, and reports
// failures as an error code. In the TIFF test each layout gives an uncompressed and a coded copy
// of the same base file; the uncompressed one is first checked against the generated samples, so
// that it can serve as the reference. The DNG test compares one generated file with two
// independent decoders. The tools and the Python script must be available, since a failed run ends
// the test.
const std::string kData = std::string(KESTRIN_TEST_DATA) + "/dng/";

// Check error before the rest: a throw keeps whatever was filled in earlier, so info may be set
// while bytes is still empty.
struct FileImage {
  int32 error = 0;
  std::string bytes;
  bool truncated = false;
  std::unique_ptr<dng_info> info;
};

FileImage ReadFile(const std::string& path, dng_host& host, uint32 pixelType) {
  FileImage out;
  out.error = DngErrorOf([&] {
    dng_file_stream stream(path.c_str());
    out.info = std::make_unique<dng_info>();
    out.info->Parse(host, stream);
    out.info->PostParse(host);
    // A negative main index means that no main image was chosen; the first IFD is used then.
    const uint32 index = out.info->fMainIndex >= 0 ? uint32(out.info->fMainIndex) : 0;
    const dng_ifd& ifd = *out.info->fIFD[index];
    dng_read_image reader;
    // Turns an unsupported layout into an error code, so that the caller does not get an empty
    // result that looks like success.
    if (!reader.CanRead(ifd)) dng_throw_bad_format();
    // The caller picks the sample type in memory: 16-bit floats read as ttFloat come out as 4
    // bytes each.
    auto image = host.MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)),
                                ifd.fSamplesPerPixel, pixelType);
    reader.Read(host, ifd, stream, *image);
    out.bytes = ImageBytes(*image);
    out.truncated = reader.DataWasTruncated();
  });
  return out;
}

// Pixel data as the sample type's bytes, in host order.
std::string Samples(uint32 bits, uint32 count, uint32 seed) {
  // The generator's sequence is fixed by the C++ standard, so the same seed gives the same file on
  // every platform.
  std::mt19937 rng(seed);
  std::string out;
  for (uint32 i = 0; i < count; ++i) {
    if (bits == 8) out += char(rng() % 7 * 30);  // repeats give LZW and PackBits runs
    if (bits == 16) {
      // Stays between 20000 and 20121, so neighbouring samples differ little apart from the drop
      // after every 40.
      const uint16 v = uint16(20000 + i % 40 * 3 + rng() % 5);
      out.append(reinterpret_cast<const char*>(&v), 2);
    }
    if (bits == 32) {
      // The step of 977 carries into the higher bytes: sample 3329 adds 3252433, which reaches the
      // third byte.
      const uint32 v = 0x10000000u + i * 977u + rng() % 3;
      out.append(reinterpret_cast<const char*>(&v), 4);
    }
  }
  return out;
}

// Long LZW strings: a 40-byte motif repeated (strings copied from far back)
// broken by runs of one value (strings that overlap their own start).
std::string Runs(uint32 count) {
  std::string out;
  // In every 900 samples the last 300 are the constant 90. Elsewhere the motif moves up by one in
  // every second thousand: sample 45 is 5 x 6 = 30, sample 1045 is 31.
  for (uint32 i = 0; i < count; ++i) out += char((i / 300) % 3 == 2 ? 90 : (i % 40) * 6 + (i / 1000) % 2);
  return out;
}

// With widened set, 16-bit values come out as the floats they stand for.
std::string Floats(uint32 bits, uint32 count, bool widened = false) {
  std::string out;
  for (uint32 i = 0; i < count; ++i) {
    // Runs from -0.25 to 0.75, so the sign, zero-crossing and fraction bits all vary.
    const float f = float(i % 50) / 49.0f - 0.25f;
    if (bits == 32) {
      out.append(reinterpret_cast<const char*>(&f), 4);
    } else {
      // The half conversions work on bit patterns, not on float values.
      uint32 b;
      std::memcpy(&b, &f, 4);
      const uint16 h = dng_float_to_half(b);
      const uint32 wide = dng_half_to_float(h);
      // Both outputs come from the same half, so the widened form is exactly what decoding the
      // stored one must give; the unrounded f would differ. At 32 bits the flag changes nothing.
      if (widened) {
        out.append(reinterpret_cast<const char*>(&wide), 4);
      } else {
        out.append(reinterpret_cast<const char*>(&h), 2);
      }
    }
  }
  return out;
}

TEST(ReadImagePeerTest, EveryTiffcpCompressionDecodesToItsUncompressedCopy) {
  kestrin_test::TempFolder dir("dng_read_peer");
  struct Source {
    const char* name;
    uint32 bits, spp, format;
    uint32 pixelType;
    // The number after the colon is the predictor: 2 is horizontal differencing, 3 the
    // floating-point one, which only the float sources use.
    std::vector<std::string> schemes;  // tiffcp -c values
    bool runs = false;
  };
  const Source sources[] = {
      {"rgb8", 8, 3, 1, ttByte, {"lzw", "lzw:2", "zip", "zip:2", "packbits"}},
      {"runs8", 8, 3, 1, ttByte, {"lzw", "lzw:2"}, true},
      {"gray16", 16, 1, 1, ttShort, {"lzw:2", "zip:2", "packbits"}},
      {"rgb16", 16, 3, 1, ttShort, {"lzw", "lzw:2", "zip:2"}},
      {"pair32", 32, 2, 1, ttLong, {"lzw", "zip:2"}},
      {"float32", 32, 3, 3, ttFloat, {"zip:3", "lzw:3", "zip"}},
      {"float16", 16, 1, 3, ttFloat, {"zip:3", "lzw:3"}},
  };
  // Big-endian strips as well as tiles: strips land straight in the image,
  // swapped and undifferenced there.
  const std::vector<std::vector<std::string>> layouts = {{"-r", "5"},
                                                         {"-t", "-w", "16", "-l", "32"},
                                                         {"-p", "separate", "-r", "9"},
                                                         {"-B", "-t", "-w", "32", "-l", "16"},
                                                         {"-B", "-r", "7"}};
  // Neither side is a multiple of the tile or strip sizes, so edge chunks are partial: 45 = 2 x 16
  // + 13 across, 37 = 5 x 7 + 2 down.
  const uint32 w = 45, h = 37;
  int checked = 0;
  for (const Source& src : sources) {
    TiffLayout s;
    s.width = w;
    s.height = h;
    s.spp = src.spp;
    s.bits = src.bits;
    s.format = src.format;
    const uint32 count = w * h * src.spp;
    // One chunk holds the whole image; tiffcp does the splitting into strips, tiles and planes.
    s.chunks = {src.format == 3 ? Floats(src.bits, count)
                : src.runs      ? Runs(count)
                                : Samples(src.bits, count, src.bits + src.spp)};
    const std::string base = dir / (std::string(src.name) + ".tif");
    WriteFile(base, MakeTiff(s));
    for (const std::vector<std::string>& layout : layouts) {
      // tiffcp separates planes of 8-bit samples only.
      if (layout[0] == "-p" && src.bits != 8) continue;
      std::vector<std::string> plain = {"tiffcp", "-c", "none"};
      plain.insert(plain.end(), layout.begin(), layout.end());
      plain.push_back(base);
      plain.push_back(dir / "plain.tif");
      ASSERT_EQ(kestrin_test::RunProgram(plain), 0) << src.name;
      dng_host host;
      const FileImage reference = ReadFile(dir / "plain.tif", host, src.pixelType);
      ASSERT_EQ(reference.error, 0) << src.name << " " << layout[0];
      // Ties the reference to the known samples, so that a fault shared by both reads below cannot
      // pass unnoticed. Half floats are compared in widened form because they were read as
      // ttFloat.
      EXPECT_TRUE(SameBytes(reference.bytes, src.format == 3 ? Floats(src.bits, count, true) : s.chunks[0]))
          << src.name << " " << layout[0];
      for (const std::string& scheme : src.schemes) {
        // libtiff lays out the floating-point predictor's byte planes of
        // big-endian files least significant first; the planes are most
        // significant first in every byte order here.
        if (layout[0] == "-B" && scheme.back() == '3') continue;
        // Same layout as the plain copy, so only the compression and predictor differ between the
        // two.
        std::vector<std::string> args = {"tiffcp", "-c", scheme};
        args.insert(args.end(), layout.begin(), layout.end());
        args.push_back(base);
        args.push_back(dir / "coded.tif");
        ASSERT_EQ(kestrin_test::RunProgram(args), 0) << src.name << " " << scheme;
        // The result must not depend on how the chunks are shared out among threads.
        for (uint32 threads : {1u, 4u}) {
          ThreadedHost th(threads);
          const FileImage coded = ReadFile(dir / "coded.tif", th, src.pixelType);
          ASSERT_EQ(coded.error, 0) << src.name << " " << scheme << " " << layout[0];
          EXPECT_TRUE(SameBytes(coded.bytes, reference.bytes))
              << src.name << " " << scheme << " " << layout[0] << " " << threads;
          ++checked;
        }
      }
    }
  }
  // Guards against a pass in which the skips left nothing to compare.
  EXPECT_GT(checked, 0);
}

// Samples of a 16-bit binary PGM.
std::vector<uint16> ReadPgm(const std::string& path, uint32& width, uint32& height) {
  const std::string bytes = kestrin_test::Slurp(path);
  std::vector<uint16> samples;
  uint32 maxValue = 0;
  size_t at = 0;
  char magic[3] = {};
  int consumed = 0;
  // %n is not counted in the return value, so 4 means the magic and all three numbers were read.
  if (std::sscanf(bytes.c_str(), "%2s %u %u %u%n", magic, &width, &height, &maxValue, &consumed) != 4) return samples;
  // Exactly one whitespace byte separates the header from the samples, which may themselves look
  // like whitespace.
  at = size_t(consumed) + 1;
  // A maximum below 256 means one byte per sample, which is not handled here. Callers get an empty
  // vector for this and for short data, though width and height may already be set.
  if (std::string(magic) != "P5" || maxValue < 256 || bytes.size() < at + size_t(width) * height * 2) return samples;
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    // PGM stores the high byte first, so bytes 0x12 0x34 become 0x1234 on any host.
    samples.push_back(uint16(uint8(bytes[at + 2 * i]) << 8 | uint8(bytes[at + 2 * i + 1])));
  }
  return samples;
}

TEST(ReadImagePeerTest, LosslessJpegDngMatchesLibRawAndDcraw) {
  kestrin_test::TempFolder dir("dng_read_peer");
  for (const char* components : {"1", "2"}) {
    const std::string dng = dir / (std::string("lossless") + components + ".dng");
    ASSERT_EQ(kestrin_test::RunProgram(
                  {kestrin_test::kSystemPython, kData + "make_lossless_dng.py", dng, "200", "132", components}),
              0);
    dng_host host;
    const FileImage ours = ReadFile(dng, host, ttShort);
    ASSERT_EQ(ours.error, 0);
    EXPECT_FALSE(ours.truncated);
    EXPECT_TRUE(ours.info->IsValidDNG());
    std::vector<uint16> samples(ours.bytes.size() / 2);
    // ImageBytes are in host order, so they can be copied straight into 16-bit values.
    std::memcpy(samples.data(), ours.bytes.data(), ours.bytes.size());

    ASSERT_EQ(kestrin_test::RunProgram({"unprocessed_raw", dng}), 0);
    uint32 w = 0, h = 0;
    // unprocessed_raw puts its output beside the input, with .pgm added to the full name.
    const std::vector<uint16> libraw = ReadPgm(dng + ".pgm", w, h);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 132u);
    EXPECT_EQ(libraw, samples) << components;

    // -D asks for the raw values without scaling, -4 for linear 16-bit output and -c for standard
    // output, which goes into the file. Without the first two the values could not equal the
    // stored samples.
    ASSERT_EQ(kestrin_test::RunProgram({"dcraw", "-D", "-4", "-c", dng}, dir / "dcraw.pgm"), 0);
    const std::vector<uint16> dcraw = ReadPgm(dir / "dcraw.pgm", w, h);
    EXPECT_EQ(dcraw, samples) << components;

    ThreadedHost eight(8);
    // Eight threads must give the same bytes as the plain host did above.
    EXPECT_TRUE(SameBytes(ReadFile(dng, eight, ttShort).bytes, ours.bytes));
  }
}

}  // namespace

}  // namespace read_image_peer_test
