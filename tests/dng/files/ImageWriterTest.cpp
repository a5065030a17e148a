// Whole DNG and TIFF files written and read back: the same stage 1 and
// digests, the structure the writer chooses, and refusals that leave
// nothing written.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "NegativeTestSupport.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_preview.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "tests/support/TempFolder.h"

using namespace dng_test;

namespace {

// Flushes first so that buffered bytes count in the length, then rewinds, because after writing
// the position is not at the start. The length is cast to 32 bits for the read, which suits the
// small files of these tests.
std::string Contents(dng_stream& s) {
  s.Flush();
  std::string out(size_t(s.Length()), '\0');
  s.SeekForRead(0);
  if (!out.empty()) s.ReadBytes(out.data(), uint32(out.size()));
  return out;
}

std::vector<uint16> Samples(uint32 n, uint32 top, uint32 seed) {
  std::mt19937 rng(seed);
  std::vector<uint16> v(n);
  for (auto& x : v) x = uint16(rng() % (top + 1));
  return v;
}

// Writes without previews, so the raw image lands in the first IFD. maxBackward is the oldest
// reader version the file may demand, and the byte order must be set before the writer runs.
std::string WriteBack(dng_host& host, dng_negative& negative, bool bigEndian, uint32 maxBackward, bool uncompressed) {
  dng_memory_stream out(host.Allocator());
  out.SetBigEndian(bigEndian);
  dng_image_writer writer;
  writer.WriteDNG(host, out, negative, negative.Metadata(), nullptr, maxBackward, uncompressed);
  return Contents(out);
}

// Returns 0 when nothing is thrown. An exception of another type is not caught here and reaches
// the test framework as a failure of its own.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(ImageWriterTest, DngRoundTrip) {
  struct Case {
    const char* name;
    uint32 spp;
    bool big;
    uint32 maxBackward;
    bool uncompressed;
    uint32 compression;
    uint32 versionByte;  // 1.x of DNGVersion
  } cases[] = {
      {"cfa lossless 1.4", 1, false, 0x01040000, false, ccJPEG, 3},
      {"cfa lossless 1.3, big-endian", 1, true, 0x01030000, false, ccJPEG, 3},
      {"cfa uncompressed", 1, false, 0x01040000, true, ccUncompressed, 3},
      {"linear rgb lossless", 3, false, 0x01040000, false, ccJPEG, 3},
      {"linear rgb uncompressed big-endian", 3, true, 0x01040000, true, ccUncompressed, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DngRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.spp = c.spp;
    recipe.samples = Samples(recipe.width * recipe.height * c.spp, 4095, 7);
    // White and black need one entry for each channel, hence vectors of spp elements.
    recipe.white = std::vector<uint64>(c.spp, 4095);
    recipe.black = std::vector<double>(c.spp, 64);
    dng_host host;
    OpenedDng source = OpenToStage1(BuildDng(recipe), host);

    const std::string written = WriteBack(host, *source.negative, c.big, c.maxBackward, c.uncompressed);
    // The explicit length of 4 is needed because the literals contain a zero byte, at which a
    // plain C string would end. The number 42, an asterisk, has its bytes swapped between the two
    // orders.
    ASSERT_EQ(written.substr(0, 4), c.big ? std::string("MM\0*", 4) : std::string("II*\0", 4));

    OpenedDng back = OpenToStage1(written, host);
    EXPECT_FALSE(back.negative->IsDamaged());
    const dng_ifd& raw = *back.info->fIFD[back.info->fMainIndex];
    EXPECT_EQ(raw.fCompression, c.compression);
    EXPECT_EQ(back.info->fIFDCount, 1u);
    // The version follows what the file uses, not the limit it was given: with 3 as the version
    // byte this is 0x01030000, even where readers up to 1.4 are allowed.
    EXPECT_EQ(back.info->fShared->fDNGVersion, 0x01000000u | c.versionByte << 16);
    EXPECT_EQ(back.info->fShared->fDNGBackwardVersion, 0x01010000u);
    // The digest tag follows the oldest reader the file is for.
    const bool newDigest = c.maxBackward >= 0x01040000;
    // Exactly one of the two digests is present: the new one when the limit is 1.4 or later, the
    // old one when it is 1.3.
    EXPECT_EQ(back.info->fShared->fNewRawImageDigest.IsNull(), !newDigest);
    EXPECT_EQ(back.info->fShared->fRawImageDigest.IsNull(), newDigest);
    EXPECT_STREQ(back.info->fShared->fUniqueCameraModel.Get(), "Kestrin Test Camera");

    for (uint32 p = 0; p < c.spp; ++p)
      EXPECT_EQ(PlaneValues(*back.negative->Stage1Image(), p), PlaneValues(*source.negative->Stage1Image(), p));
    EXPECT_EQ(back.negative->WhiteLevel(0), 4095u);
    EXPECT_DOUBLE_EQ(back.negative->GetLinearizationInfo()->fBlackLevel[0][0][0], 64);
    EXPECT_EQ(back.negative->CameraProfileCount(), 1u);
    EXPECT_TRUE(back.negative->CameraProfileByIndex(0).SameColorData(source.negative->CameraProfileByIndex(0)));
  }
}

// The rectangle takes top, left, bottom, right, so the height comes before the width there, the
// reverse of this function's own parameters.
std::unique_ptr<dng_simple_image> Image(uint32 w, uint32 h, uint32 planes, uint32 pixelType, uint32 value) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(h), int32(w)), planes, pixelType,
                                                  gDefaultDNGAllocator);
  image->SetConstant(value, image->Bounds());
  return image;
}

// Returns the first IFD of that type or null. The pointer belongs to info and must not outlive it.
const dng_ifd* FindIFD(const dng_info& info, uint32 newSubFileType) {
  for (uint32 i = 0; i < info.fIFDCount; ++i)
    if (info.fIFD[i]->fNewSubFileType == newSubFileType) return info.fIFD[i].get();
  return nullptr;
}

// Each case alters one aspect of the same negative, and the writer must raise the versions only as
// far as that aspect needs. Layout 6 raises just the backward version, to 1.3, while
// floating-point data and a transparency mask raise both versions to 1.4. Floating-point samples
// also switch the raw image from lossless JPEG to Deflate with a predictor.
TEST(ImageWriterTest, DngStructureFollowsTheNegative) {
  struct Case {
    const char* name;
    std::function<void(dng_negative&)> change;
    uint32 version, backward;
    uint32 compression, predictor, photometric;
    uint32 ifds;
  } cases[] = {
      {"plain", [](dng_negative&) {}, 0x01030000, 0x01010000, ccJPEG, 1, piCFA, 1},
      {"layout 6", [](dng_negative& n) { n.GetMosaicInfo()->fCFALayout = 6; }, 0x01030000, 0x01030000, ccJPEG, 1, piCFA,
       1},
      {"float", [](dng_negative& n) { n.SetStage1Image(Image(40, 30, 1, ttFloat, 0)); }, 0x01040000, 0x01040000,
       ccDeflate, 34894, piCFA, 1},
      {"transparency", [](dng_negative& n) { n.SetTransparencyMask(Image(40, 30, 1, ttByte, 255)); }, 0x01040000,
       0x01040000, ccJPEG, 1, piCFA, 2},
      {"monochrome",
       [](dng_negative& n) {
         // These three steps belong together: a negative with more than one colour channel and no
         // profile would be refused, and without the mosaic the image is written as linear raw.
         n.ClearMosaicInfo();
         n.SetColorChannels(1);
         n.ClearCameraProfiles();
       },
       0x01030000, 0x01010000, ccJPEG, 1, piLinearRaw, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DngRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.samples = Samples(recipe.width * recipe.height, 4095, 2);
    dng_host host;
    OpenedDng source = OpenToStage1(BuildDng(recipe), host);
    // The change comes after stage 1 has been read and before writing, so it replaces what the
    // reader had set up.
    c.change(*source.negative);
    const std::string written = WriteBack(host, *source.negative, false, 0x01040000, false);
    dng_stream in(written.data(), uint32(written.size()));
    dng_info info;
    // Parsing reads the tags without decoding the image, which is enough to check the structure.
    info.Parse(host, in);
    info.PostParse(host);
    ASSERT_TRUE(info.IsValidDNG());
    EXPECT_EQ(info.fShared->fDNGVersion, c.version);
    EXPECT_EQ(info.fShared->fDNGBackwardVersion, c.backward);
    EXPECT_EQ(info.fIFDCount, c.ifds);
    const dng_ifd& raw = *info.fIFD[info.fMainIndex];
    EXPECT_EQ(raw.fCompression, c.compression);
    EXPECT_EQ(raw.fPredictor, c.predictor);
    EXPECT_EQ(raw.fPhotometricInterpretation, c.photometric);
    // Colour data only for a colour negative.
    EXPECT_EQ(info.fShared->fCameraProfile.fColorMatrix1.IsEmpty(), c.photometric != piCFA);
    // Only the transparency case has a second IFD. Its mask is compressed with Deflate although
    // the raw image beside it uses lossless JPEG.
    if (c.ifds == 2) {
      const dng_ifd* mask = FindIFD(info, sfTransparencyMask);
      ASSERT_NE(mask, nullptr);
      EXPECT_EQ(mask->fPhotometricInterpretation, piTransparencyMask);
      EXPECT_EQ(mask->fCompression, ccDeflate);
    }
  }
}

TEST(ImageWriterTest, SmallestPreviewBecomesTheThumbnail) {
  DngRecipe recipe;
  recipe.width = 40;
  recipe.height = 30;
  recipe.samples = Samples(recipe.width * recipe.height, 4095, 4);
  dng_host host;
  OpenedDng source = OpenToStage1(BuildDng(recipe), host);

  dng_preview_list previews;
  // The larger preview is appended first, so a writer that simply took the first entry as the
  // thumbnail would fail.
  auto big = std::make_unique<dng_image_preview>();
  big->fImage = Image(64, 48, 3, ttByte, 7);
  auto jpeg = std::make_unique<dng_jpeg_preview>();
  // The point is given as rows, then columns, so the width read back is 16.
  jpeg->fPreviewSize = dng_int_point(12, 16);
  jpeg->fCompressedData = std::make_unique<dng_malloc_block>(101);
  // These bytes are not a real JPEG stream. The writer has to store them as they are, which the
  // comparison below confirms; the odd length also shows that the byte count is not rounded up.
  std::memset(jpeg->fCompressedData->Buffer(), 0xAB, 101);
  // Append receives named pointers without std::move, so it takes them by reference. A pointer to
  // a derived class cannot bind to such a reference, hence the move into base-class pointers
  // first.
  std::unique_ptr<dng_preview> first(big.release()), second(jpeg.release());
  previews.Append(first);
  previews.Append(second);

  dng_memory_stream out(host.Allocator());
  dng_image_writer writer;
  writer.WriteDNG(host, out, *source.negative, source.negative->Metadata(), &previews);
  const std::string written = Contents(out);
  dng_stream in(written.data(), uint32(written.size()));
  dng_info info;
  info.Parse(host, in);
  info.PostParse(host);
  ASSERT_TRUE(info.IsValidDNG());
  ASSERT_EQ(info.fIFDCount, 3u);
  // IFD0 is the JPEG thumbnail; the raw IFD and the image preview follow as
  // sub-IFDs in that order, and their data lies in the same order.
  EXPECT_EQ(info.fIFD[0]->fNewSubFileType, sfPreviewImage);
  EXPECT_EQ(info.fIFD[0]->fImageWidth, 16u);
  EXPECT_EQ(info.fMainIndex, 1);
  EXPECT_EQ(info.fIFD[2]->fNewSubFileType, sfPreviewImage);
  EXPECT_EQ(info.fIFD[2]->fImageWidth, 64u);
  EXPECT_LT(info.fIFD[0]->fTileOffset[0], info.fIFD[2]->fTileOffset[0]);
  // Taken with the line above, the data order is thumbnail, preview, raw: the raw data comes last
  // although its IFD is second.
  EXPECT_LT(info.fIFD[2]->fTileOffset[0], info.fIFD[1]->fTileOffset[0]);
  EXPECT_EQ(written.substr(size_t(info.fIFD[0]->fTileOffset[0]), 101), std::string(101, char(0xAB)));
  EXPECT_EQ(info.fIFD[0]->fTileByteCount[0], 101u);

  OpenedDng back = OpenToStage1(written, host);
  EXPECT_FALSE(back.negative->IsDamaged());
  EXPECT_EQ(PlaneValues(*back.negative->Stage1Image(), 0), PlaneValues(*source.negative->Stage1Image(), 0));
}

TEST(ImageWriterTest, FailedFileWriteKeepsTheOldFile) {
  const kestrin_test::TempFolder folder("kestrin-writer-atomic");
  const std::string path = folder / "kestrin_writer_atomic.dng";
  dng_write_file_atomically(path.c_str(), [](dng_stream& s) { s.WriteBytes("old", 3); });
  // The callback fails after it has already written 7 bytes. The helper must pass the error code
  // on and leave the earlier 3-byte file in place, neither truncated nor holding part of the new
  // data.
  EXPECT_EQ(ErrorOf([&] {
              dng_write_file_atomically(path.c_str(), [](dng_stream& s) {
                s.WriteBytes("partial", 7);
                dng_throw_exception(dng_error_too_big_for_dng);
              });
            }),
            dng_error_too_big_for_dng);
  dng_file_stream kept(path.c_str());
  EXPECT_EQ(kept.Length(), 3u);
  // Zero-filled with room for a terminator, so the 3 bytes read form a valid C string.
  char text[4] = {};
  kept.ReadBytes(text, 3);
  EXPECT_STREQ(text, "old");
  std::remove(path.c_str());
}

TEST(ImageWriterTest, ShortTableWritesEightBitsClamped) {
  // A table of 200 entries: 8-bit storage, with samples past its end
  // clamped to 199 instead of keeping only their low byte.
  DngRecipe recipe;
  recipe.width = 16;
  recipe.height = 12;
  recipe.samples = Samples(recipe.width * recipe.height, 199, 3);
  // These two samples lie past the table's last index, 199, and do not fit in 8 bits. Both must
  // come back as 199; plain truncation would give 44 and 0, which are valid indices and would
  // silently pick wrong entries.
  recipe.samples[5] = 300;   // low byte 44
  recipe.samples[17] = 256;  // low byte 0
  // The last entry is 199 * 300 = 59700, just below the white level of 60000.
  for (uint32 i = 0; i < 200; ++i) recipe.linearization.push_back(i * 300);
  recipe.white = {60000};
  dng_host host;
  OpenedDng source = OpenToStage1(BuildDng(recipe), host);
  for (bool uncompressed : {true, false}) {
    // The two limits select the old and the new digest, so both kinds are checked against clamped
    // samples.
    for (uint32 maxBackward : {0x01030000u, 0x01040000u}) {
      const std::string written = WriteBack(host, *source.negative, false, maxBackward, uncompressed);
      OpenedDng back = OpenToStage1(written, host);
      EXPECT_EQ(back.info->fIFD[back.info->fMainIndex]->fBitsPerSample[0], 8u);
      // The digest has to match the samples as stored, after clamping; one computed from the
      // original 300 and 256 would mark the file as damaged.
      EXPECT_FALSE(back.negative->IsDamaged()) << uncompressed << maxBackward;
      // Stage 1 holds indices into the table, not linearized values, so the limit applies to them
      // directly.
      std::vector<double> expected = PlaneValues(*source.negative->Stage1Image(), 0);
      for (double& v : expected) v = std::min(v, 199.0);
      EXPECT_EQ(PlaneValues(*back.negative->Stage1Image(), 0), expected);
    }
  }
}

TEST(ImageWriterTest, ColourNegativeWithoutProfileIsRefused) {
  DngRecipe recipe;
  recipe.samples = Samples(recipe.width * recipe.height, 4095, 1);
  dng_host host;
  OpenedDng source = OpenToStage1(BuildDng(recipe), host);
  // The negative still has its colour channels, so without a profile there is no colour data to
  // write.
  source.negative->ClearCameraProfiles();
  dng_memory_stream out(host.Allocator());
  dng_image_writer writer;
  EXPECT_EQ(ErrorOf([&] { writer.WriteDNG(host, out, *source.negative, source.negative->Metadata()); }),
            dng_error_bad_format);
  // The refusal has to come before the first byte, header included.
  EXPECT_EQ(out.Length(), 0u);
}

// An image whose pixels are never asked for: big sizes cost nothing.
class HugeImage : public dng_image {
 public:
  HugeImage(uint32 w, uint32 h) : dng_image(dng_int_rect(0, 0, int32(h), int32(w)), 1, ttShort) {}
  std::unique_ptr<dng_image> Clone() const override { return std::make_unique<HugeImage>(Width(), Height()); }

 protected:
  // Throws a different error from the one the test expects, so a writer that touched pixels before
  // checking the size would be noticed.
  void AcquireTileBuffer(dng_tile_buffer&, const dng_int_rect&, bool) const override {
    dng_throw_program_error("pixels asked for");
  }
};

TEST(ImageWriterTest, TooBigIsRefusedBeforeWriting) {
  dng_host host;
  // 70000 * 40000 * 2 = 5600000000 bytes, more than the 4294967295 that a 32-bit TIFF offset can
  // reach. Without compression this size is known before any pixel is read.
  HugeImage image(70000, 40000);  // 5.6 GB of 16-bit samples
  dng_memory_stream out(host.Allocator());
  dng_image_writer writer;
  EXPECT_EQ(ErrorOf([&] { writer.WriteTIFF(host, out, image, piBlackIsZero, ccUncompressed); }),
            dng_error_too_big_for_tiff);
  EXPECT_EQ(out.Length(), 0u);
}

TEST(ImageWriterTest, TiffStructure) {
  dng_host host;
  dng_simple_image image(dng_int_rect(0, 0, 50, 70), 4, ttShort, host.Allocator());
  const std::vector<uint16> samples = Samples(50 * 70 * 4, 65535, 11);
  // The buffer refers to the image's own pixels, so the loop below fills the image itself. The
  // samples are interleaved: the last index is (49 * 70 + 69) * 4 + 3 = 13999, the end of the
  // 14000 values.
  dng_pixel_buffer buffer(image.Buffer());
  for (int32 r = 0; r < 50; ++r)
    for (int32 c = 0; c < 70; ++c)
      for (uint32 p = 0; p < 4; ++p) *buffer.DirtyPixel_T<uint16>(r, c, p) = samples[(r * 70 + c) * 4 + p];

  for (uint32 compression : {ccUncompressed, ccDeflate}) {
    dng_memory_stream out(host.Allocator());
    dng_image_writer writer;
    dng_resolution_info resolution;
    resolution.fXResolution = dng_unsigned_rational(300, 1);
    resolution.fYResolution = dng_unsigned_rational(300, 1);
    // Unit 2 is the inch in TIFF, which makes this 300 dots per inch.
    resolution.fResolutionUnit = 2;
    writer.WriteTIFF(host, out, image, piRGB, compression, nullptr, nullptr, 0, &resolution);
    const std::string bytes = Contents(out);
    dng_stream in(bytes.data(), uint32(bytes.size()));
    dng_info info;
    info.Parse(host, in);
    info.PostParse(host);
    ASSERT_EQ(info.fIFDCount, 1u);
    const dng_ifd& ifd = *info.fIFD[0];
    EXPECT_EQ(ifd.fCompression, compression);
    // RGB accounts for three of the four planes, so the fourth must be declared as an extra
    // sample; type 0 leaves its meaning unspecified.
    EXPECT_EQ(ifd.fExtraSamplesCount, 1u);
    EXPECT_EQ(ifd.fExtraSamples[0], 0u);
    // Horizontal differencing, predictor 2, goes with Deflate; uncompressed data is stored without
    // a predictor, which is 1.
    EXPECT_EQ(ifd.fPredictor, compression == ccDeflate ? 2u : 1u);
    EXPECT_TRUE(ifd.fUsesStrips);
    EXPECT_DOUBLE_EQ(ifd.fXResolution, 300);
  }
}

}  // namespace
