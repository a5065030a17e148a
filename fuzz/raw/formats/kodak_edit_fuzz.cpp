// Written Kodak files with bytes changed: one of the test support's DCS Pro
// (CFA and YCbCr, compression 65000), EasyShare and DCS (compression 262,
// grey data through a curve, lossless JPEG with black deltas) files, edited
// as the input says, read through ReadNegative. The read gives a negative
// or raises a dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; the rest, modulo the
// number of files, picks the file), then edits of five bytes each: a
// little-endian 32-bit position and the byte to write there, modulo the
// file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/LosslessJpegTestEncoder.h"
#include "tests/support/KodakWriter.h"

namespace kodak_edit_fuzz {

namespace {

using kestrin_test::KodakFileRecipe;

std::vector<uint16> FuzzMosaic(uint32 width, uint32 height) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 13) % 4096);
  return m;
}

std::vector<std::string> KodakFiles() {
  std::vector<std::string> files;
  const uint32 w = 40, h = 16;
  const std::vector<uint16> mosaic = FuzzMosaic(w, h);
  {
    KodakFileRecipe r;
    r.model = "DCS Pro 14n";
    const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, w, h, {0});
    r.raws.push_back({0, w, h, 12, 1, 65000, 32803, coded.data, coded.table, {}, false});
    r.kodakShorts = {{0x03FC, {2}}, {0x0846, {5000}}};
    r.kodakRationals = {{0x0903, {100.0}}};
    r.linearization = std::vector<uint16>(1024, 900);
    r.iso = 400;
    files.push_back(kestrin_test::WriteKodakFile(r));
  }
  {
    KodakFileRecipe r;
    r.model = "DCS760C";
    r.bigEndian = true;
    std::vector<uint16> rgb;
    const kestrin_test::Kodak65000Data coded =
        kestrin_test::KodakEncodeYcc(std::vector<int32>(w * h, 900), std::vector<int32>(w * h / 4, 20),
                                     std::vector<int32>(w * h / 4, -30), w, h, rgb);
    r.raws.push_back({0, w, h, 12, 3, 65000, 6, coded.data, coded.table, {}, false});
    r.kodakRationals = {{0x084C, {0.5, 1.0, 0.7}}};
    r.kodakShorts = {{0x03FC, {4}}};
    files.push_back(kestrin_test::WriteKodakFile(r));
  }
  {
    KodakFileRecipe r;
    r.make = "EASTMAN KODAK COMPANY";
    r.model = "KODAK P712 ZOOM DIGITAL CAMERA";
    r.raws.push_back({-1, 32, 24, 8, 1, 1, 32803, kestrin_test::KodakPack12(mosaic), {}, {}, true});
    r.kodakLongs = {{0xFA13, {w}}, {0xFA14, {h}}, {0xFA31, {32}}, {0xFA32, {12}}};
    files.push_back(kestrin_test::WriteKodakFile(r));
  }
  {
    std::vector<uint8> bytes(w * h);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8(mosaic[i]);
    std::vector<uint16> curve(256);
    for (uint32 i = 0; i < 256; ++i) curve[i] = uint16(i * 4);
    KodakFileRecipe r;
    r.model = "DCS315C";
    r.raws.push_back({0, w, h, 8, 1, 262, 32803, kestrin_test::KodakEncode262(bytes, w, h, 8), {}, curve, false});
    files.push_back(kestrin_test::WriteKodakFile(r));
    KodakFileRecipe g;
    g.model = "DCS460";
    g.ifd0Samples = 1;
    g.ifd0Curve = curve;
    g.raws.push_back({0, w, h, 8, 1, 1, 1, std::string(bytes.begin(), bytes.end()), {}, {}, false});
    files.push_back(kestrin_test::WriteKodakFile(g));
  }
  {
    lj_test::Options options;
    options.precision = 12;
    KodakFileRecipe r;
    r.model = "DCS520C";
    r.raws.push_back({0, w, h, 12, 1, 7, 32803, lj_test::Encode(mosaic, w, h, 1, options), {}, {}, false});
    r.blackDeltaH = std::vector<int16>(w, 3);
    r.blackDeltaV = std::vector<int16>(h, -2);
    files.push_back(kestrin_test::WriteKodakFile(r));
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::vector<std::string> kFiles = KodakFiles();
  std::string file = kFiles[(data[0] >> 1) % kFiles.size()];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0);
  return 0;
}

}  // namespace kodak_edit_fuzz
