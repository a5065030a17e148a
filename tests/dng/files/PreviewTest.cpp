// Previews: the list's limit, the IFD each kind describes, the descriptive
// tags and their conditions, and the data written through the tile writer.
#include <gtest/gtest.h>

#include "ReadImageTestSupport.h"
#include "TileWriteTestSupport.h"
#include "dng/files/dng_preview.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_float_depth.h"

namespace preview_test {

using namespace dng_test;

namespace {

// Drives the preview classes through their two steps, AddTagSet and then WriteData, and checks
// what each leaves behind. Tests about tags look at the directory in memory through Find and
// Value, where a null from Find shows that a tag was left out. Tests about data go through
// WritePreview, which lays the directory and the data out as a small TIFF that the support helpers
// read back. The object AddTagSet returns stays in a local while the directory is in use, and
// WriteData needs it as well.
const tiff_tag* Find(const dng_tiff_directory& dir, uint32 code) {
  for (uint32 i = 0; i < dir.EntryCount(); ++i) {
    if (dir.Entry(i)->Code() == code) return dir.Entry(i);
  }
  return nullptr;
}

// Data is read as 16-bit for SHORT and as 32-bit for everything else, so ask only for SHORT or
// LONG tags, with index below the tag's count. A missing tag yields 0xDEADBEEF, which fails the
// comparison instead of dereferencing null.
uint32 Value(const dng_tiff_directory& dir, uint32 code, uint32 index = 0) {
  const tiff_tag* t = Find(dir, code);
  if (!t) return 0xDEADBEEF;
  if (t->Type() == ttShort) return static_cast<const uint16*>(t->Data())[index];
  return static_cast<const uint32*>(t->Data())[index];
}

// Counts its living instances in the caller's variable, which must outlive them because it is held
// by reference.
class CountedPreview : public dng_image_preview {
 public:
  explicit CountedPreview(int& alive) : fAlive(alive) { ++fAlive; }
  ~CountedPreview() override { --fAlive; }
  int& fAlive;
};

TEST(PreviewTest, ListHoldsTwentyPreviews) {
  int alive = 0;
  {
    dng_preview_list list;
    for (int i = 0; i < 20; ++i) {
      std::unique_ptr<dng_preview> p = std::make_unique<CountedPreview>(alive);
      list.Append(p);
      // Append takes ownership by emptying the caller's pointer.
      EXPECT_FALSE(p);
    }
    std::unique_ptr<dng_preview> extra = std::make_unique<CountedPreview>(alive);
    list.Append(extra);
    // The refused preview still belongs to the caller, so 21 are alive: 20 in the list and this
    // one.
    EXPECT_TRUE(extra);
    EXPECT_EQ(list.Count(), 20u);
    EXPECT_EQ(alive, 21);
  }
  // Both the list and the refused preview have gone out of scope; a count above zero would mean
  // the list did not free what it took.
  EXPECT_EQ(alive, 0);
}

TEST(PreviewTest, RawAndMaskPreviewDirectories) {
  struct Case {
    const char* name;
    uint32 planes, pixelType;
    uint32 compression, predictor, bits, format;
    uint32 budget;
  };
  for (const Case& c :
       {Case{"16-bit rgb", 3, ttShort, 34892, 1, 16, 1, 786432}, Case{"8-bit grey", 1, ttByte, 34892, 1, 8, 1, 262144},
        Case{"float rgb", 3, ttFloat, 8, 3, 16, 3, 524288}}) {
    dng_raw_preview preview;
    preview.fImage = TestImage(1000, 700, c.planes, c.pixelType);
    preview.fCompressionQuality = 8;
    dng_tiff_directory dir;
    auto set = preview.AddTagSet(dir);
    EXPECT_EQ(Value(dir, tcNewSubFileType), 1u) << c.name;
    EXPECT_EQ(Value(dir, tcPhotometricInterpretation), 34892u) << c.name;
    EXPECT_EQ(Value(dir, tcCompression), c.compression) << c.name;
    // Reading the last plane's entry also requires one value per plane. The float case expects 16
    // bits although its image holds 32-bit samples.
    EXPECT_EQ(Value(dir, tcBitsPerSample, c.planes - 1), c.bits) << c.name;
    // 1 is the TIFF default for the predictor, so those cases do not demand that the tag be
    // present.
    if (c.predictor != 1) {
      EXPECT_EQ(Value(dir, tcPredictor), c.predictor) << c.name;
    }
    // Tiles fit the budget.
    const uint64 tileBytes = uint64(Value(dir, tcTileWidth)) * Value(dir, tcTileLength) * c.planes * c.bits / 8;
    // Rounding of the tile size may overshoot by a tenth: for the grey case the accepted range is
    // 131072 to 288358 bytes.
    EXPECT_LE(tileBytes, c.budget * 11 / 10) << c.name;
    EXPECT_GE(tileBytes, c.budget / 2) << c.name;
    const tiff_tag* white = Find(dir, tcWhiteLevel);
    if (c.format == 3) {
      ASSERT_NE(white, nullptr);
      EXPECT_EQ(white->Count(), 3u);
      for (uint32 p = 0; p < 3; ++p) EXPECT_EQ(Value(dir, tcWhiteLevel, p), 32768u);
    } else {
      EXPECT_EQ(white, nullptr) << c.name;
    }
    EXPECT_EQ(Find(dir, tcPreviewColorSpace), nullptr);
    EXPECT_EQ(Find(dir, tcRawToPreviewGain), nullptr);
  }

  dng_mask_preview mask;
  mask.fImage = TestImage(300, 200, 1, ttByte);
  dng_tiff_directory dir;
  // Set so that the missing name tag below shows that masks leave it out even when there is a name
  // to write.
  mask.fInfo.fApplicationName.Set("Kestrin");
  auto set = mask.AddTagSet(dir);
  // Bit 0 marks a reduced-size image and bit 2 a transparency mask, 1 + 4 = 5.
  EXPECT_EQ(Value(dir, tcNewSubFileType), 5u);
  EXPECT_EQ(Value(dir, tcPhotometricInterpretation), 4u);
  EXPECT_EQ(Value(dir, tcCompression), 8u);
  EXPECT_EQ(Value(dir, tcPredictor), 2u);
  EXPECT_EQ(Find(dir, tcPreviewApplicationName), nullptr);
}

TEST(PreviewTest, DescriptiveTags) {
  dng_image_preview preview;
  preview.fImage = TestImage(64, 48, 3, ttByte);
  dng_preview_info& info = preview.fInfo;
  info.fApplicationName.Set("Kestrin");
  info.fApplicationVersion.Set("2.0");
  info.fSettingsName.Set("R\xC3\xA9glage");  // UTF-8 goes out as BYTE
  info.fSettingsDigest.data[3] = 7;
  info.fColorSpace = 2;
  info.fDateTime.Set("2026-12-17T21:00:00");
  info.fRawToPreviewGain = 0.5;
  info.fCacheVersion = 3;
  dng_tiff_directory dir;
  auto set = preview.AddTagSet(dir);
  struct Expect {
    uint32 code, type, count;
  };
  // Text counts include the terminating zero: "2.0" gives 4, and the settings name has 7 letters,
  // one of them two bytes long, so 8 + 1 = 9.
  for (const Expect& e : {Expect{tcPreviewApplicationName, ttAscii, 8}, Expect{tcPreviewApplicationVersion, ttAscii, 4},
                          Expect{tcPreviewSettingsName, ttByte, 9}, Expect{tcPreviewSettingsDigest, ttByte, 16},
                          Expect{tcPreviewColorSpace, ttLong, 1}, Expect{tcPreviewDateTime, ttAscii, 20},
                          Expect{tcRawToPreviewGain, ttDouble, 1}, Expect{tcCacheVersion, ttLong, 1}}) {
    const tiff_tag* t = Find(dir, e.code);
    ASSERT_NE(t, nullptr) << e.code;
    EXPECT_EQ(t->Type(), e.type) << e.code;
    EXPECT_EQ(t->Count(), e.count) << e.code;
  }
  EXPECT_EQ(Value(dir, tcPreviewColorSpace), 2u);
  // Value reads at most 32 bits, so the double is fetched directly.
  EXPECT_EQ(*static_cast<const real64*>(Find(dir, tcRawToPreviewGain)->Data()), 0.5);
  EXPECT_EQ(Value(dir, tcNewSubFileType), 1u);
  EXPECT_EQ(Value(dir, tcPhotometricInterpretation), 2u);
  // A preview that is not primary adds 0x10000 to the reduced-size bit. It needs a fresh directory
  // because the first one already holds these tags.
  preview.fInfo.fIsPrimary = false;
  dng_tiff_directory alt;
  auto altSet = preview.AddTagSet(alt);
  EXPECT_EQ(Value(alt, tcNewSubFileType), 0x10001u);
}

// The preview's IFD and data as a little file of their own.
std::string WritePreview(dng_preview& preview, dng_image_writer& writer) {
  dng_host host;
  dng_tiff_directory dir;
  auto set = preview.AddTagSet(dir);
  dng_memory_stream stream(host.Allocator());
  // Room for the 8-byte header and the IFD, so that the data lands behind them. The tags must all
  // be added by now, or the size would be too small.
  stream.WriteZeros(8 + dir.Size());
  preview.WriteData(host, writer, *set, stream);
  stream.SetPositionUnchecked(0);
  // 0x4949 is the same two bytes in either order and declares little-endian, which the 42, the IFD
  // offset and the directory have to match.
  stream.WriteUInt16(0x4949);
  stream.WriteUInt16(42);
  stream.WriteUInt32(8);
  // Written after the data, at position 8, so that the entries can carry the tile offsets and byte
  // counts. TIFF offsets count from the start of the file, hence absolute.
  dir.Put(stream, dng_tag_offset_absolute);
  return StreamBytes(stream);
}

TEST(PreviewTest, DataIsWrittenThroughTheWriter) {
  dng_image_writer writer;
  // Half floats in Deflate tiles come back as the reduced values.
  dng_raw_preview floats;
  floats.fImage = TestImage(100, 60, 3, ttFloat);
  dng_host host;
  const ReadResult back = ReadTiff(WritePreview(floats, writer), host, ttFloat);
  ASSERT_EQ(back.error, 0);
  const std::string in = ImageBytes(*floats.fImage), out = ImageBytes(*back.image);
  ASSERT_EQ(in.size(), out.size());
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32 v, got;
    std::memcpy(&v, in.data() + i, 4);
    std::memcpy(&got, out.data() + i, 4);
    // Halves keep fewer fraction bits than floats, so the input takes the same round trip before
    // the bit patterns are compared.
    ASSERT_EQ(got, dng_half_to_float(dng_float_to_half(v))) << i / 4;
  }
  // A mask and an image preview come back exactly.
  dng_mask_preview mask;
  mask.fImage = TestImage(90, 50, 1, ttByte);
  const ReadResult maskBack = ReadTiff(WritePreview(mask, writer), host, ttByte);
  ASSERT_EQ(maskBack.error, 0);
  EXPECT_TRUE(SameBytes(ImageBytes(*maskBack.image), ImageBytes(*mask.fImage)));
  dng_image_preview image;
  image.fImage = TestImage(90, 50, 3, ttByte);
  const ReadResult imageBack = ReadTiff(WritePreview(image, writer), host, ttByte);
  ASSERT_EQ(imageBack.error, 0);
  EXPECT_TRUE(SameBytes(ImageBytes(*imageBack.image), ImageBytes(*image.fImage)));

  // Lossy JPEG tiles need a writer with an encoder.
  dng_raw_preview lossy;
  lossy.fImage = TestImage(64, 64, 3, ttShort);
  EXPECT_EQ(DngErrorOf([&] { WritePreview(lossy, writer); }), dng_error_program);
  // A preview without its image refuses.
  dng_raw_preview empty;
  dng_tiff_directory dir;
  // The refusal comes from AddTagSet itself, before there is anything to write.
  EXPECT_EQ(DngErrorOf([&] { empty.AddTagSet(dir); }), dng_error_program);
}

TEST(PreviewTest, JpegPreviewAndThumbnailResource) {
  dng_jpeg_preview jpeg;
  jpeg.fPreviewSize = dng_int_point(120, 160);
  jpeg.fCompressedData = gDefaultDNGAllocator.Allocate(5001);
  std::memset(jpeg.fCompressedData->Buffer(), 0xAB, 5001);
  dng_memory_stream stream(gDefaultDNGAllocator);
  jpeg.SpoolThumbnailResource(stream);
  const std::string r = StreamBytes(stream);
  // A 28-byte header and then the 5001 data bytes, with no padding for the odd length.
  ASSERT_EQ(r.size(), 5029u);
  auto u32 = [&](size_t at) {
    return uint32(uint8(r[at])) << 24 | uint32(uint8(r[at + 1])) << 16 | uint32(uint8(r[at + 2])) << 8 |
           uint8(r[at + 3]);
  };
  EXPECT_EQ(u32(0), 1u);
  EXPECT_EQ(u32(4), 160u);
  EXPECT_EQ(u32(8), 120u);
  // Bytes per row at 24 bits per pixel, 160 x 3 = 480; the next field is the whole size, 480 x 120
  // = 57600.
  EXPECT_EQ(u32(12), 480u);
  EXPECT_EQ(u32(16), 57600u);
  EXPECT_EQ(u32(20), 5001u);
  // Two 16-bit fields, 24 bits per pixel and 1 plane. The explicit length is needed because the
  // literal starts with a zero byte.
  EXPECT_EQ(r.substr(24, 4), std::string("\x00\x18\x00\x01", 4));
  EXPECT_EQ(uint8(r[28]), 0xAB);

  dng_image_writer writer;
  const std::string file = WritePreview(jpeg, writer);
  Parsed p = ParseBytes(file);
  ASSERT_EQ(p.error, 0);
  const dng_ifd& ifd = *p.info->fIFD[0];
  EXPECT_EQ(ifd.fCompression, 7u);
  EXPECT_EQ(ifd.fYCbCrSubSampleH, 2u);
  EXPECT_EQ(ifd.fTileByteCount[0], 5001u);
  // The filler is no valid JPEG stream, so this holds only if the data is copied unchanged, as a
  // single tile.
  EXPECT_EQ(file.substr(ifd.fTileOffset[0], 5001), std::string(5001, '\xAB'));
}

}  // namespace

}  // namespace preview_test
