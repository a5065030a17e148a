#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "DngFilesTestSupport.h"
#include "dng/files/dng_tag_codes.h"

namespace dng_info_test {

using namespace dng_test;

namespace {

// A minimal raw directory: NewSubFileType, size, one strip.
std::vector<Entry> RawEntries(uint32 subFileType, uint32 width = 8, uint32 height = 6) {
  return {Long(tcNewSubFileType, {subFileType}),
          Long(tcImageWidth, {width}),
          Long(tcImageLength, {height}),
          Short(tcBitsPerSample, {16}),
          Short(tcCompression, {1}),
          Short(tcPhotometricInterpretation, {32803}),
          Long(tcStripOffsets, {8}),
          Short(tcSamplesPerPixel, {1}),
          Long(tcRowsPerStrip, {height}),
          Long(tcStripByteCounts, {width * height * 2}),
          Short(tcCFARepeatPatternDim, {2, 2}),
          Bytes(tcCFAPattern, ttByte, std::string("\0\1\1\2", 4))};
}

std::vector<Entry> DngIFD0(std::vector<Entry> extra, int subIFDs = 0, uint32 version = 0x01040000) {
  std::vector<Entry> e;
  std::string v;
  for (int i = 3; i >= 0; --i) v += char((version >> (8 * i)) & 0xFF);
  e.push_back(Bytes(tcDNGVersion, ttByte, v));
  e.push_back(Ascii(tcUniqueCameraModel, "Unit Camera"));
  e.push_back(SRational(tcColorMatrix1, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}));
  e.push_back(Short(tcCalibrationIlluminant1, {21}));
  if (subIFDs) {
    std::vector<uint64> refs;
    for (int i = 1; i <= subIFDs; ++i) refs.push_back(uint64(i));
    e.push_back(DirRef(tcSubIFDs, refs));
  }
  for (Entry& x : extra) e.push_back(x);
  std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  return e;
}

}  // namespace

TEST(DngInfoTest, HeaderAndByteOrder) {
  const struct {
    std::string bytes;
    int32 error;
  } headers[] = {
      // A BigTIFF names eight-byte offsets, then its first directory's.
      {std::string("II\x2B\0\x04\0\0\0", 8), dng_error_bad_format},
      {std::string("II\x2B\0\x08\0\0\0", 8), dng_error_end_of_file},
      {std::string("IM\x2A\0\x08\0\0\0", 8), dng_error_bad_format},
      {std::string("MM\0\x2A\0\0\0\x40", 8), dng_error_end_of_file},
      {std::string("II\x2A\0", 4), dng_error_end_of_file},
  };
  for (const auto& h : headers) EXPECT_EQ(ParseBytes(h.bytes).error, h.error);

  // Both byte orders give the same records; the stream keeps the file's order.
  for (bool big : {false, true}) {
    std::vector<Entry> e = DngIFD0({}, 0);
    for (Entry& r : RawEntries(0)) e.push_back(r);
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::string file = TiffBuilder(big).Build({Dir{e}});
    dng_host host;
    dng_stream stream(file.data(), uint32(file.size()));
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    EXPECT_EQ(stream.IsBigEndian(), big);
    EXPECT_EQ(info.fIFD[0]->fImageWidth, 8u);
    EXPECT_EQ(info.fShared->fDNGVersion, 0x01040000u);
    EXPECT_EQ(info.fShared->fCameraProfile.fColorMatrix1[1][1], 1.0);
    EXPECT_STREQ(info.fShared->fUniqueCameraModel.Get(), "Unit Camera");
    EXPECT_EQ(info.fMainIndex, 0);
    EXPECT_TRUE(info.IsValidDNG());
  }
}

// A TIFF block inside a larger container resolves every offset against its own start.
TEST(DngInfoTest, EmbeddedBlock) {
  const std::string tiff = TiffBuilder(false).Build({Dir{{Ascii(tcMake, "Embedded make"), Long(tcImageWidth, {5})}}});
  const std::string file = std::string(100, 'x') + tiff;
  dng_host host;
  dng_stream stream(file.data(), uint32(file.size()), 1000);
  stream.SetPositionUnchecked(100);
  dng_info info;
  info.Parse(host, stream);
  EXPECT_EQ(info.fTIFFBlockOffset, 100u);
  EXPECT_EQ(info.fTIFFBlockOriginalOffset, 1100u);
  EXPECT_STREQ(info.fExif->fMake.Get(), "Embedded make");
}

TEST(DngInfoTest, ChainsAndSubIFDs) {
  // Twelve chained directories: ten are read.
  std::vector<Dir> chain;
  for (int i = 0; i < 12; ++i) chain.push_back(Dir{{Long(tcImageWidth, {uint64(100 + i)})}, i + 1 < 12 ? i + 1 : -1});
  Parsed p = ParseBytes(TiffBuilder(true).Build(chain));
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.info->fChainedIFDCount, 10u);
  EXPECT_EQ(p.info->fChainedIFD[9]->fImageWidth, 110u);

  // 30 sub-IFDs: IFD0 and the first 21.
  std::vector<Dir> many{Dir{{DirRef(tcSubIFDs, {})}}};
  for (int i = 1; i <= 30; ++i) {
    many[0].entries[0].values.push_back(uint64(i));
    many.push_back(Dir{{Long(tcImageWidth, {uint64(i)})}});
  }
  p = ParseBytes(TiffBuilder(false).Build(many));
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.info->fIFDCount, 22u);
  EXPECT_EQ(p.info->fIFD[21]->fImageWidth, 21u);

  // Breadth first: sub-IFD 1 has its own sub-IFD (3), read after sub-IFD 2.
  std::vector<Dir> tree{Dir{{DirRef(tcSubIFDs, {1, 2})}}, Dir{{Long(tcImageWidth, {1}), DirRef(tcSubIFDs, {3})}},
                        Dir{{Long(tcImageWidth, {2})}}, Dir{{Long(tcImageWidth, {3})}}};
  p = ParseBytes(TiffBuilder(false).Build(tree));
  ASSERT_EQ(p.info->fIFDCount, 4u);
  for (uint32 i = 1; i < 4; ++i) EXPECT_EQ(p.info->fIFD[i]->fImageWidth, i);

  // A directory with no entries still has its next offset read.
  p = ParseBytes(TiffBuilder(false).Build({Dir{{}, 1}, Dir{{Long(tcImageWidth, {7})}}}));
  EXPECT_NE(p.info->fIFD[0]->fNextIFD, 0u);
  EXPECT_EQ(p.info->fChainedIFDCount, 1u);
  EXPECT_EQ(p.info->fChainedIFD[0]->fImageWidth, 7u);
}

// Directories that point at themselves or each other end within the limits.
TEST(DngInfoTest, CrossLinkedAndTruncated) {
  std::vector<Dir> loop{Dir{{Long(tcImageWidth, {1}), DirRef(tcSubIFDs, {0, 0})}, 0}};
  Parsed p = ParseBytes(TiffBuilder(false).Build(loop));
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.info->fIFDCount, 22u);
  EXPECT_EQ(p.info->fChainedIFDCount, 10u);

  // EXIF pointer at IFD0 itself; GPS and EXIF pointers beyond the file leave
  // those blocks out without failing the file.
  std::vector<Dir> exifLoop{Dir{{DirRef(tcExifIFD, {0})}}};
  EXPECT_EQ(ParseBytes(TiffBuilder(false).Build(exifLoop)).error, 0);
  p = ParseBytes(
      TiffBuilder(false).Build({Dir{{Ascii(tcMake, "M"), Long(tcExifIFD, {0x10000}), Long(tcGPSInfo, {0x7FFFFFF0})}}}));
  EXPECT_EQ(p.error, 0);
  EXPECT_STREQ(p.info->fExif->fMake.Get(), "M");

  // Every truncation of a valid file fails cleanly or parses what is there.
  std::vector<Entry> e = DngIFD0({}, 1);
  const std::string full = TiffBuilder(false).Build({Dir{e}, Dir{RawEntries(0)}});
  for (size_t n = 0; n < full.size(); ++n) {
    const int32 err = ParseBytes(full.substr(0, n)).error;
    EXPECT_TRUE(err == 0 || err == dng_error_end_of_file || err == dng_error_bad_format) << n << ": " << err;
  }
}

// Value sizes are computed in 64 bits, and values must end inside the stream.
TEST(DngInfoTest, ValueBounds) {
  // count x size wraps to 4 in 32 bits: 0x40000001 LONGs.
  Entry wrap = Long(tcUniqueCameraModel, {0});
  wrap.countOverride = 0x40000001;
  Parsed p = ParseBytes(TiffBuilder(false).Build({Dir{{Ascii(tcMake, "M"), wrap}}}));
  EXPECT_EQ(p.error, 0);
  EXPECT_STREQ(p.info->fExif->fMake.Get(), "M");
  EXPECT_TRUE(p.info->fShared->fUniqueCameraModel.IsEmpty());

  // An optional block whose bytes are missing is absent and marks the file
  // damaged; a value that shapes the image is the end of the file.
  Entry xmp = Bytes(tcXMP, ttByte, std::string(64, 'x'));
  xmp.countOverride = 100000;
  p = ParseBytes(TiffBuilder(false).Build({Dir{{xmp}}}));
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.info->fShared->fXMPCount, 0u);
  EXPECT_TRUE(p.info->fValuesLost);
  Entry strips = Long(tcStripOffsets, {1, 2, 3});
  strips.offsetOverride = 0x7FFFFFF0;
  EXPECT_EQ(ParseBytes(TiffBuilder(false).Build({Dir{{strips}}})).error, dng_error_end_of_file);

  // Inline and out-of-line: 2 SHORTs inline, 4 SHORTs from the offset.
  p = ParseBytes(
      TiffBuilder(true).Build({Dir{{Short(tcBitsPerSample, {12, 12}), Short(tcSampleFormat, {1, 1, 3, 3})}}}));
  EXPECT_EQ(p.info->fIFD[0]->fBitsPerSample[1], 12u);
  EXPECT_EQ(p.info->fIFD[0]->fSampleFormat[3], 3u);

  // Unknown field types are skipped; a zero tag with zero type ends the directory.
  Entry unknown = Long(tcImageWidth, {9});
  unknown.type = 16;
  Entry end = Long(0, {0});
  end.type = 0;
  p = ParseBytes(TiffBuilder(false).Build({Dir{{unknown, end, Long(tcImageLength, {5})}, 1}, Dir{{}}}));
  EXPECT_EQ(p.info->fIFD[0]->fImageWidth, 0u);
  EXPECT_EQ(p.info->fIFD[0]->fImageLength, 0u);
  EXPECT_EQ(p.info->fIFD[0]->fNextIFD, 0u);
}

// Main and mask choice, preview colour spaces, the legacy flag and validity.
TEST(DngInfoTest, MainAndMaskChoice) {
  std::vector<Entry> ifd0 = DngIFD0(
      {Long(tcNewSubFileType, {1}), Long(tcImageWidth, {4}), Long(tcImageLength, {3}), Short(tcBitsPerSample, {8}),
       Short(tcPhotometricInterpretation, {1}), Long(tcStripOffsets, {8}), Long(tcStripByteCounts, {12})},
      3, 0x01000000);
  std::vector<Entry> mask = {Long(tcNewSubFileType, {4}),
                             Long(tcImageWidth, {8}),
                             Long(tcImageLength, {6}),
                             Short(tcBitsPerSample, {8}),
                             Short(tcPhotometricInterpretation, {4}),
                             Long(tcStripOffsets, {8}),
                             Long(tcStripByteCounts, {48})};
  std::vector<Entry> rgbPreview = {Long(tcNewSubFileType, {0x10001}), Long(tcImageWidth, {2}), Long(tcImageLength, {2}),
                                   Short(tcSamplesPerPixel, {3})};
  Parsed p = ParseBytes(TiffBuilder(false).Build({Dir{ifd0}, Dir{RawEntries(0)}, Dir{mask}, Dir{rgbPreview}}));
  ASSERT_EQ(p.error, 0);
  EXPECT_EQ(p.info->fMainIndex, 1);
  EXPECT_EQ(p.info->fMaskIndex, 2);
  EXPECT_EQ(p.info->fIFD[0]->fPreviewInfo.fColorSpace, 1);
  EXPECT_EQ(p.info->fIFD[3]->fPreviewInfo.fColorSpace, 2);
  EXPECT_TRUE(p.info->fIFD[1]->fLosslessJPEGBug16);
  EXPECT_TRUE(p.info->IsValidDNG());  // the invalid alternate preview is ignored

  // Version 1.1 sets no legacy flag; an invalid mask makes the file invalid.
  ifd0 = DngIFD0({}, 2, 0x01010000);
  mask[4] = Short(tcPhotometricInterpretation, {1});
  p = ParseBytes(TiffBuilder(false).Build({Dir{ifd0}, Dir{RawEntries(0)}, Dir{mask}}));
  EXPECT_FALSE(p.info->fIFD[1]->fLosslessJPEGBug16);
  EXPECT_FALSE(p.info->IsValidDNG());

  // Without a NewSubFileType tag no directory is the main one.
  std::vector<Entry> raw = RawEntries(0);
  raw.erase(raw.begin());
  p = ParseBytes(TiffBuilder(false).Build({Dir{DngIFD0({}, 1)}, Dir{raw}}));
  EXPECT_EQ(p.info->fMainIndex, -1);
  EXPECT_FALSE(p.info->IsValidDNG());

  // A backward version newer than readable is refused with its own error.
  for (uint32 version : {0x01040000u, 0x01050000u}) {
    std::string v;
    for (int i = 3; i >= 0; --i) v += char((version >> (8 * i)) & 0xFF);
    p = ParseBytes(TiffBuilder(false).Build(
        {Dir{DngIFD0({Bytes(tcDNGBackwardVersion, ttByte, v)}, 1, version)}, Dir{RawEntries(0)}}));
    EXPECT_EQ(DngErrorOf([&] { p.info->IsValidDNG(); }), version > 0x01040000u ? dng_error_unsupported_version : 0);
  }
}

namespace {

// A file whose EXIF IFD holds Make in IFD0 and a maker note.
std::string WithMakerNote(bool big, const std::string& make, const std::string& note) {
  return TiffBuilder(big).Build(
      {Dir{{Ascii(tcMake, make), DirRef(tcExifIFD, {1})}}, Dir{{Bytes(tcMakerNote, ttUndefined, note)}}});
}

// A maker-note directory of the given entries in the given order, at a
// position whose offsets count from `base`.
std::string NoteIFD(bool big, const std::vector<std::tuple<uint16, uint16, uint32, uint32>>& entries) {
  TiffBuilder b(big);
  std::string s;
  b.Put(s, entries.size(), 2);
  for (auto [tag, type, count, value] : entries) {
    b.Put(s, tag, 2);
    b.Put(s, type, 2);
    b.Put(s, count, 4);
    if (type == ttShort && count == 1) {
      b.Put(s, value, 2);  // inline values are left-justified
      b.Put(s, 0, 2);
    } else {
      b.Put(s, value, 4);
    }
  }
  b.Put(s, 0, 4);
  return s;
}

// Collects what maker-note directories offer, by parent code.
class RecordingInfo : public dng_info {
 public:
  std::vector<std::tuple<uint32, uint32, uint32>> seen;  // parent, tag, first value
 protected:
  void ParseTag(dng_host& host, dng_stream& stream, dng_exif* exif, dng_shared* shared, dng_ifd* ifd, uint32 parent,
                uint32 tag, uint32 type, uint32 count, uint64 offset, int64 delta) override {
    if (parent >= tcFirstMakerNoteIFD) {
      stream.SetPositionUnchecked(offset);
      seen.emplace_back(parent, tag, type == ttUndefined || type == 0 ? 0 : stream.ReadTagValueAsUInt32(type));
    }
    dng_info::ParseTag(host, stream, exif, shared, ifd, parent, tag, type, count, offset, delta);
  }
};

std::vector<std::tuple<uint32, uint32, uint32>> MakerNoteTags(const std::string& file) {
  RecordingInfo info;
  dng_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  info.Parse(host, stream);
  return info.seen;
}

}  // namespace

TEST(DngInfoTest, MakerNotes) {
  using T = std::vector<std::tuple<uint32, uint32, uint32>>;
  const std::string twoShorts = NoteIFD(false, {{1, ttShort, 1, 11}, {2, ttShort, 1, 22}});
  const std::string twoShortsBE = NoteIFD(true, {{1, ttShort, 1, 11}, {2, ttShort, 1, 22}});
  // Nikon with its own TIFF header: values count from M + 10.
  std::string nikon = std::string("Nikon\0\2\0\0\0", 10) + "MM" + std::string("\0\x2A\0\0\0\x08", 6) + twoShortsBE;
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "NIKON CORPORATION", nikon)), (T{{0x3000A, 1, 11}, {0x3000A, 2, 22}}));
  // Without the header, a plain directory chosen by Make.
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "NIKON CORPORATION", twoShorts)),
            (T{{0x3000A, 1, 11}, {0x3000A, 2, 22}}));
  // Fujifilm is little-endian even in a big-endian file.
  std::string fuji = std::string("FUJIFILM\x0C\0\0\0", 12) + twoShorts;
  EXPECT_EQ(MakerNoteTags(WithMakerNote(true, "FUJIFILM", fuji)), (T{{0x30003, 1, 11}, {0x30003, 2, 22}}));
  // Type 0 entries: Canon skips them, any other maker's directory is refused.
  const std::string withZero = NoteIFD(false, {{1, 0, 1, 5}, {2, ttShort, 1, 22}});
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "Canon", withZero)), (T{{0x30000, 2, 22}}));
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "SONY", withZero)), T{});
  // Olympus: version word 3 required.
  std::string olympus = std::string("OLYMPUS\0II\3\0", 12) + twoShorts;
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "OLYMPUS", olympus)).size(), 2u);
  olympus[10] = 2;
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "OLYMPUS", olympus)), T{});
  // Too short to hold a directory.
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "SEIKO EPSON", std::string("EPSON\0\1\0", 8))), T{});
  // Unknown makers are skipped.
  EXPECT_EQ(MakerNoteTags(WithMakerNote(false, "Nobody", twoShorts)), T{});
  // A Leica directory nesting itself ends at the depth limit.
  std::string leica = std::string("LEICA\0\0\0", 8);
  leica += NoteIFD(false, {{0x100, ttUndefined, 30, 8}}) + std::string(40, '\0');
  EXPECT_LE(MakerNoteTags(WithMakerNote(false, "LEICA", leica)).size(), size_t(kMaxMakerNoteDepth + 1));
}

TEST(DngInfoTest, PrivateData) {
  using T = std::vector<std::tuple<uint32, uint32, uint32>>;
  const std::string twoShorts = NoteIFD(false, {{1, ttShort, 1, 11}, {2, ttShort, 1, 22}});
  auto withPrivate = [](const std::string& make, const std::string& data) {
    std::vector<Entry> ifd0 = {Ascii(tcMake, make), Bytes(tcDNGVersion, ttByte, std::string("\1\4\0\0", 4)),
                               Bytes(tcDNGPrivateData, ttByte, data)};
    return TiffBuilder(true).Build({Dir{ifd0}});
  };
  // "PENTAX" with "II" at 8: a little-endian directory at +10 in a big-endian file.
  EXPECT_EQ(MakerNoteTags(withPrivate("PENTAX", std::string("PENTAX \0II", 10) + twoShorts)),
            (T{{0x30013, 1, 11}, {0x30013, 2, 22}}));

  // A "Kelbo" block: an unknown section of odd length 5, then a copied maker note.
  TiffBuilder be(true);
  std::string block = std::string("Kelbo\0", 6) + "Junk";
  be.Put(block, 5, 4);
  block += std::string("12345", 5) + std::string(1, '\0');  // 13 bytes, next section at +14
  const std::string note = twoShorts;
  block += "MakN";
  be.Put(block, note.size() + 6, 4);
  block += "II";
  be.Put(block, 0, 4);
  block += note;
  EXPECT_EQ(MakerNoteTags(withPrivate("NIKON", block)), (T{{0x3000A, 1, 11}, {0x3000A, 2, 22}}));
  // A section length beyond the block reads only what is there.
  std::string cut = block;
  cut[6 + 14 + 4] = '\x7F';
  EXPECT_EQ(DngErrorOf([&] { MakerNoteTags(withPrivate("NIKON", cut)); }), 0);
}

namespace {

// Records the tags IFD records are offered.
class OfferedIFD : public dng_ifd {
 public:
  explicit OfferedIFD(std::vector<uint32>& seen) : fSeen(seen) {}
  bool ParseTag(dng_stream& stream, uint32 parent, uint32 tag, uint32 type, uint32 count, uint64 offset) override {
    fSeen.push_back(tag);
    return dng_ifd::ParseTag(stream, parent, tag, type, count, offset);
  }
  std::vector<uint32>& fSeen;
};

class OfferingInfo : public dng_info {
 public:
  std::vector<uint32> seen;

 protected:
  std::unique_ptr<dng_ifd> MakeIFD(dng_host&) override { return std::make_unique<OfferedIFD>(seen); }
};

}  // namespace

// In files of magic 85, IFD0's low tags and 280..283 go to the collectors only.
TEST(DngInfoTest, PanasonicTagsAreRerouted) {
  const std::vector<Dir> dirs = {Dir{{Short(2, {3000}), Long(tcImageWidth, {4}), Short(280, {7})}}};
  for (uint16 magic : {85, 42}) {
    const std::string file = TiffBuilder(false, magic).Build(dirs);
    OfferingInfo info;
    dng_host host;
    dng_stream stream(file.data(), uint32(file.size()));
    info.Parse(host, stream);
    EXPECT_EQ(info.seen, magic == 85 ? std::vector<uint32>{256} : (std::vector<uint32>{2, 256, 280}));
    EXPECT_EQ(info.fIFD[0]->fImageWidth, 4u);
  }
}

// ExtraCameraProfiles: each offset names a stand-alone profile; offsets
// that lead nowhere are skipped, and a count beyond the file is bounded.
TEST(DngInfoTest, ExtraCameraProfiles) {
  const std::string profile =
      TiffBuilder(true, 0x4352)
          .Build({Dir{{Ascii(tcProfileName, "Second look"), Short(tcCalibrationIlluminant1, {17})}}});
  auto build = [&](uint64 offset, int64 count) {
    Entry extra = Long(tcExtraCameraProfiles, {offset, 3, offset});
    extra.countOverride = count;
    return TiffBuilder(false).Build({Dir{{Bytes(tcExtraCameraProfiles - 1, ttUndefined, profile), extra}}});
  };
  const std::string probe = build(0, -1);
  const uint64 at = probe.find(profile);
  ASSERT_NE(at, std::string::npos);
  for (int64 count : {int64(-1), int64(0x7FFFFFFF)}) {
    Parsed p = ParseBytes(build(at, count));
    ASSERT_EQ(p.error, 0);
    const auto& list = p.info->fShared->fExtraCameraProfiles;
    if (count < 0) {
      ASSERT_EQ(list.size(), 2u);
      EXPECT_STREQ(list[0].fProfileName.Get(), "Second look");
      EXPECT_EQ(list[1].fCalibrationIlluminant1, 17u);
    } else {
      EXPECT_EQ(list.size(), 0u);  // the values do not fit the file: the tag is absent
    }
  }
}

}  // namespace dng_info_test
