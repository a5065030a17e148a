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
#include "tests/support/PreviewJpeg.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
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
