// Writes a camera's own raw file from a mosaic with the project's maker
// writers, for the calibration tests' generators.
//
//   maker_raw_write orf MOSAIC.u16 WIDTH HEIGHT BLACK OUT [--make T] [--model T] [--image-size WxH]
//                   [--strip-bytes-delta N]
//   maker_raw_write nef MOSAIC.u16 WIDTH HEIGHT 0 OUT [--model T] [--lens T]
//
// MOSAIC.u16: WIDTH x HEIGHT little-endian 16-bit samples (12 bits, BLACK
// included), rows top first. The file is written as the cameras write it
// and LibRaw and dcraw read it. An ORF: the cameras' compressed codec in a
// 16-bit strip shorter than its samples, the codec's values, the black
// level of each 2 x 2 cell and the recorded image size (the centred crop,
// given by --image-size, the whole frame by default) in the maker note.
// --strip-bytes-delta adds to the strip's byte count, for damaged files.
// A NEF ("NIKON D1" unless --model says otherwise, whose frame WIDTH and
// HEIGHT must be): IFD 0 an 8-bit RGB thumbnail, the samples as plain
// 12-bit data in its SubIFD; --lens names a 35 mm f/2 lens in its EXIF.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/NefWriter.h"
#include "tests/support/OrfWriter.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "maker_raw_write: %s\n", message.c_str());
  std::exit(2);
}

long Number(const char* text, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0) Fail(std::string("bad ") + what + ": " + text);
  return v;
}

int Save(const std::string& file, const char* path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), std::streamsize(file.size()));
  out.close();
  if (!out) Fail(std::string("cannot write ") + path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) Fail("usage: maker_raw_write orf|nef MOSAIC.u16 WIDTH HEIGHT BLACK OUT [options]");
  const std::string format = argv[1];
  if (format != "orf" && format != "nef") Fail("unknown format " + format);
  const long width = Number(argv[3], "width"), height = Number(argv[4], "height"), black = Number(argv[5], "black");
  if (width < 2 || height < 2 || width > 20000 || height > 20000) Fail("bad size");
  if (black < 0 || black > 4095) Fail("bad black level");
  kestrin_test::OrfRecipe r;
  r.make = "OLYMPUS OPTICAL CO.,LTD";
  r.model = "E-10";
  r.imageSize[0] = uint32(width), r.imageSize[1] = uint32(height);
  std::string nefModel = "NIKON D1", lens;
  for (int i = 7; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Fail("missing value for " + arg);
    const char* value = argv[++i];
    if (arg == "--make") {
      r.make = value;
    } else if (arg == "--model") {
      r.model = nefModel = value;
    } else if (arg == "--lens") {
      lens = value;
    } else if (arg == "--image-size") {
      unsigned w = 0, h = 0;
      if (std::sscanf(value, "%ux%u", &w, &h) != 2) Fail("bad --image-size");
      r.imageSize[0] = w, r.imageSize[1] = h;
    } else if (arg == "--strip-bytes-delta") {
      r.stripBytesDelta = Number(value, "--strip-bytes-delta");
    } else {
      Fail("unknown option " + arg);
    }
  }
  const size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> bytes(2 * count + 1);
  std::ifstream in(argv[2], std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.bad() || size_t(in.gcount()) != 2 * count) Fail("the mosaic is not WIDTH x HEIGHT 16-bit samples");
  std::vector<uint16> mosaic(count);
  for (size_t k = 0; k < count; ++k) {
    mosaic[k] = uint16(bytes[2 * k] | bytes[2 * k + 1] << 8);
    if (mosaic[k] > 4095) Fail("a sample beyond 12 bits");
  }
  if (format == "nef") {
    kestrin_test::NefRecipe nef;
    nef.model = nefModel;
    if (width % 2 != 0) Fail("a NEF's width is even");
    nef.width = uint32(width), nef.height = uint32(height), nef.bits = 12;
    nef.compression = 1;
    nef.thumbnailWidth = 160, nef.thumbnailHeight = 120;
    // The thumbnail shows the frame: each pixel the mean of the 2 x 2 cell
    // nearest it, encoded for display.
    for (uint32 y = 0; y < nef.thumbnailHeight; ++y)
      for (uint32 x = 0; x < nef.thumbnailWidth; ++x) {
        const size_t row = size_t(y * uint32(height) / nef.thumbnailHeight) & ~size_t(1);
        const size_t column = size_t(x * uint32(width) / nef.thumbnailWidth) & ~size_t(1);
        const size_t at = row * size_t(width) + column;
        const double mean =
            (mosaic[at] + mosaic[at + 1] + mosaic[at + size_t(width)] + mosaic[at + size_t(width) + 1]) / 4.0;
        const char grey = char(uint8_t(std::min(255.0, 255.0 * std::sqrt(std::max(0.0, mean) / 4095.0))));
        nef.thumbnailPixels.append(3, grey);
      }
    nef.data = kestrin_test::NefPlain12(mosaic);
    nef.lensModel = lens;
    const double spec[4] = {35, 35, 2, 2};
    std::copy(spec, spec + 4, nef.lensInfo);
    return Save(kestrin_test::WriteNef(nef), argv[6]);
  }
  r.width = uint32(width), r.height = uint32(height), r.bits = 16;
  r.validBits = 12;
  for (double& b : r.blacks) b = double(black);
  // The cameras' codec, its values in the maker note.
  const kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
  r.rawKind = 3;
  r.codec = codec.Values();
  try {
    r.data = kestrin_test::OrfEncode(mosaic, r.width, r.height, codec);
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
  return Save(kestrin_test::WriteOrf(r), argv[6]);
}
