// Written Olympus compressed files against the peers: data coded with the
// cameras' codec behind the seven-byte lead-in is what our reader, LibRaw's
// unprocessed_raw and dcraw's document mode decode, also when the maker
// note does not carry the codec's values.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/Exiftool.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/Peers.h"
#include "tests/support/PreviewJpeg.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RenderCheck.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using dng_test::AsBytes;
using kestrin_test::PeerSamples;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

TEST(OlympusRawPeer, CamerasCodecDecodesAsThePeersDecodeIt) {
  kestrin_test::TempFolder dir("kestrin-orf");
  // The same coded frame in both files, which differ in their maker notes.
  const kestrin_test::OrfRecipe plain;
  std::vector<uint16> truth(size_t(plain.width) * plain.height);
  uint16* sample = truth.data();  // unchecked and coded once: a whole frame
  for (size_t i = 0; i < truth.size(); ++i) {
    const uint32 row = uint32(i / plain.width), col = uint32(i % plain.width);
    sample[i] = uint16((600 + col / 4 + row / 3 + ((row ^ col) & 1) * 200 + (uint32(i) * 2654435761u >> 26)) & 0xFFF);
  }
  const kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
  const std::string coded = kestrin_test::OrfEncode(truth, plain.width, plain.height, codec);
  for (const bool withValues : {true, false}) {
    SCOPED_TRACE(withValues);
    // 16 bits per sample in IFD 0 and a strip shorter than the samples:
    // what tells the peers the data is compressed.
    kestrin_test::OrfRecipe r;
    r.rawKind = 3;
    if (withValues) r.codec = codec.Values();
    r.data = coded;
    const std::string path = dir / "compressed.orf";
    std::ofstream(path, std::ios::binary) << kestrin_test::WriteOrf(r);

    wz_host host;
    dng_file_stream stream(path.c_str());
    std::unique_ptr<wz_negative> negative;
    ASSERT_EQ(DngErrorOf([&] { negative = kestrin_test::ReadRawNegative(host, stream); }), 0);
    ASSERT_TRUE(negative && negative->Stage1Image());
    EXPECT_TRUE(dng_test::ImageBytes(*negative->Stage1Image()) == AsBytes(truth));
    if (!withValues) continue;
    kestrin_test::ExpectLibRawFrame(path, dir / "identify.txt", *negative);
    // Both peers decode the body's 4056 picture columns (LibRaw keeps the
    // margin's columns undecoded, dcraw drops them): the truth's.
    const auto expectPeer = [&](const std::string& image, const char* peer) {
      const std::string samples = PeerSamples(image);
      const uint32 peerWidth = uint32(samples.size() / 2 / r.height);
      ASSERT_EQ(size_t(peerWidth) * r.height * 2, samples.size()) << peer;
      ASSERT_GE(peerWidth, 4056u) << peer;
      size_t wrong = 0;
      const auto* bytes = reinterpret_cast<const uint8*>(samples.data());
      for (uint32 row = 0; row < r.height; ++row)
        for (uint32 col = 0; col < 4056; ++col) {
          const size_t at = (size_t(row) * peerWidth + col) * 2;
          const uint16 v = uint16(bytes[at] | bytes[at + 1] << 8);
          wrong += v != sample[size_t(row) * r.width + col];
        }
      EXPECT_EQ(wrong, 0u) << peer;
    };
    ASSERT_EQ(RunProgram({"unprocessed_raw", path}, dir / "libraw.log"), 0) << Slurp(dir / "libraw.log");
    expectPeer(path + ".pgm", "LibRaw");
    ASSERT_EQ(RunProgram({"dcraw", "-D", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
    expectPeer(dir / "dcraw.tiff", "dcraw");
  }
}

// The mean of each of the three colours over the middle sixth of an
// interleaved RGB picture.
template <typename T>
std::vector<double> MiddleMeans(const T* samples, uint32 width, uint32 height) {
  std::vector<double> sum(3, 0.0);
  size_t n = 0;
  for (uint32 row = height * 5 / 12; row < height * 7 / 12; ++row)
    for (uint32 col = width * 5 / 12; col < width * 7 / 12; ++col, ++n)
      for (uint32 p = 0; p < 3; ++p) sum[p] += samples[(size_t(row) * width + col) * 3 + p];
  for (double& v : sum) v /= double(n ? n : 1);
  return sum;
}

TEST(OlympusRawPeer, AsShotLevelsRenderTheirGreyNeutral) {
  KESTRIN_NEED_PEERS("dcraw");
  kestrin_test::TempFolder dir("kestrin-orf-as-shot");
  // A grey patch on a darker grey, as the camera saw it under a light its
  // as-shot levels (red 2, blue 1.5) balance; the daylight preset's levels
  // beside them are others.
  kestrin_test::OrfRecipe r;
  r.bits = 12;
  r.asShot[0] = 512, r.asShot[1] = 384;
  r.balance[0] = 1.8, r.balance[1] = 1.3;
  std::vector<uint16> mosaic(size_t(r.width) * r.height);
  for (uint32 row = 0; row < r.height; ++row)
    for (uint32 col = 0; col < r.width; ++col) {
      const bool patch = row > r.height / 4 && row < r.height * 3 / 4 && col > r.width / 4 && col < r.width * 3 / 4;
      const uint32 grey = patch ? 1600 : 500, cell = (row & 1) * 2 + (col & 1);  // red, green, green, blue
      // The columns right of the body's 4056 are masked: they hold black.
      if (col < 4056)
        mosaic[size_t(row) * r.width + col] = uint16(cell == 0 ? grey / 2 : cell == 3 ? grey * 2 / 3 : grey);
    }
  r.data = kestrin_test::OrfPlain12(mosaic);
  const std::string file = kestrin_test::WriteOrf(r), path = dir / "grey.orf";
  std::ofstream(path, std::ios::binary) << file;

  const kestrin_test::RenderedFile rendered = kestrin_test::RenderWrittenFile(file, 96);
  ASSERT_TRUE(rendered.image);
  ASSERT_EQ(rendered.image->Planes(), 3u);
  const std::string bytes = dng_test::ImageBytes(*rendered.image);
  const std::vector<double> ours =
      MiddleMeans(reinterpret_cast<const uint8*>(bytes.data()), rendered.image->Width(), rendered.image->Height());
  EXPECT_GT(ours[1], 64.0);
  EXPECT_NEAR(ours[0], ours[1], 2.0) << "ours";
  EXPECT_NEAR(ours[2], ours[1], 2.0) << "ours";

  // dcraw's develop with the camera's balance, linear at 16 bits.
  ASSERT_EQ(RunProgram({"dcraw", "-w", "-4", "-T", "-c", path}, dir / "dcraw.tiff"), 0);
  const std::vector<uint16> rgb = kestrin_test::PeerSampleWords(dir / "dcraw.tiff");
  const uint32 height = r.height, width = uint32(rgb.size() / 3 / height);  // all rows, the body's columns
  ASSERT_EQ(size_t(width) * height * 3, rgb.size());
  const std::vector<double> theirs = MiddleMeans(rgb.data(), width, height);
  EXPECT_NEAR(theirs[0] / theirs[1], 1.0, 0.02) << "dcraw";
  EXPECT_NEAR(theirs[2] / theirs[1], 1.0, 0.02) << "dcraw";
}

TEST(OlympusRawPeer, ExiftoolFindsTheMakerNotesPreview) {
  kestrin_test::TempFolder dir("kestrin-orf-preview");
  kestrin_test::OrfRecipe r;
  r.width = 4080, r.height = 3040, r.bits = 12;
  r.imageSize[0] = 4032, r.imageSize[1] = 3024;
  r.data = std::string(size_t(r.width) * r.height * 3 / 2, '\0');
  r.preview = kestrin_test::PreviewJpeg(96, 64);
  const std::string path = dir / "ep3.orf";
  std::ofstream(path, std::ios::binary) << kestrin_test::WriteOrf(r);
  ASSERT_EQ(RunProgram({"exiftool", "-b", "-PreviewImage", path}, dir / "preview.jpg"), 0);
  EXPECT_TRUE(Slurp(dir / "preview.jpg") == r.preview);
  const std::vector<std::string> values =
      kestrin_test::ExiftoolValues(dir, path, {"PreviewImageValid", "CropWidth", "Warning"});
  EXPECT_EQ(values[0], "1");
  EXPECT_EQ(values[1], "4032");
  EXPECT_EQ(values[2], "-");
}

}  // namespace
