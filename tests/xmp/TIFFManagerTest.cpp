// The TIFF managers over streams built here: header and IFD checks, sorting
// and duplicates, typed reads in both byte orders, encoded strings, sizes
// checked in 64 bits; the writer's edits, merge and updates in memory and
// in a file.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/xmp/XMPTestSupport.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMPFiles_IO.h"

namespace {

// Builds a TIFF stream in either byte order: header, IFDs, value data.
class TIFFBuilder {
 public:
  explicit TIFFBuilder(bool big) : big(big) {
    // The lengths are passed because both prefixes contain a zero byte. The four zero bytes added
    // next are the offset of the first IFD, which a test patches with Set32(4, ...) once it knows
    // the offset; left at zero, the stream has no IFDs.
    bytes = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    Put32(0);
  }
  void Put16(XMP_Uns16 v) { Put(v, 2); }
  void Put32(XMP_Uns32 v) { Put(v, 4); }
  // Appends the low n bytes of v in the order of the stream. For 640, which is 0x0280, and n = 2,
  // a big-endian stream gets 02 80 and a little-endian one 80 02.
  void Put(XMP_Uns64 v, int n) {
    for (int i = 0; i < n; ++i) bytes += char(big ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
  }
  // Overwrites four bytes that must already exist; it does not extend the stream. It fills in
  // offsets that were unknown when their place was written.
  void Set32(std::size_t at, XMP_Uns32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(big ? v >> (8 * (3 - i)) : v >> (8 * i));
  }
  // The count is in elements of the type, not in bytes, and is not checked against the value. A
  // caller can thus describe damaged entries, but has to keep the two in step for sound ones.
  struct Entry {
    XMP_Uns16 id, type;
    XMP_Uns32 count;
    std::string value;  // in stream order; placed after the table when over 4 bytes
  };
  // Appends an IFD; returns its offset. The data of large values follows it.
  XMP_Uns32 IFD(const std::vector<Entry>& entries, XMP_Uns32 next = 0) {
    // TIFF wants an IFD to begin at an even offset, and the values of the table before it may end
    // at an odd one.
    if (bytes.size() & 1) bytes += '\0';
    const XMP_Uns32 at = XMP_Uns32(bytes.size());
    Put16(XMP_Uns16(entries.size()));
    // Holds the place of the offset field and the value for each entry whose data must wait until
    // the table is complete. The pointers refer to the caller's entries, which outlive the call.
    std::vector<std::pair<std::size_t, const std::string*>> pending;
    // Entries are written in the order given, without sorting or a check for duplicates, so a test
    // can build tables that break the rules.
    for (const Entry& e : entries) {
      Put16(e.id);
      Put16(e.type);
      Put32(e.count);
      if (e.value.size() <= 4) {
        // A value of up to four bytes stands in the entry itself, from the left, with zeros after
        // it. In either byte order a SHORT therefore fills the first two bytes of the field.
        bytes += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        pending.emplace_back(bytes.size(), &e.value);
        Put32(0);
      }
    }
    Put32(next);
    // The values follow the table one after the other, without padding between them, so the one
    // after a value of odd length starts at an odd offset.
    for (auto& [slot, value] : pending) {
      Set32(slot, XMP_Uns32(bytes.size()));
      bytes += *value;
    }
    return at;
  }
  // Uses a second builder of the same byte order and drops its header, which leaves just the two
  // bytes of the value.
  std::string Short(XMP_Uns16 v) const {
    TIFFBuilder b(big);
    b.bytes.clear();
    b.Put16(v);
    return b.bytes;
  }
  std::string Long(XMP_Uns32 v) const {
    TIFFBuilder b(big);
    b.bytes.clear();
    b.Put32(v);
    return b.bytes;
  }

  bool big;
  std::string bytes;
};

// A stream with IFD 0 (width, make, an EXIF pointer) and an EXIF IFD with
// an exposure time and a user comment.
std::string Sample(bool big) {
  TIFFBuilder b(big);
  const std::string comment = std::string("ASCII\0\0\0", 8) + "chart";
  // The EXIF IFD is built first because IFD 0 has to hold its offset. It starts at 8, its table
  // takes 2 + 2 * 12 + 4 = 30 bytes, and the values take 8 and 13 more, up to 59. One byte of
  // padding puts IFD 0 at 60.
  const XMP_Uns32 exif =
      b.IFD({{33434, 5, 1, b.Long(1) + b.Long(100)}, {37510, 7, XMP_Uns32(comment.size()), comment}});
  const XMP_Uns32 ifd0 =
      b.IFD({{256, 3, 1, b.Short(640)}, {271, 2, 6, std::string("Kelbo\0", 6)}, {34665, 4, 1, b.Long(exif)}});
  b.Set32(4, ifd0);
  return b.bytes;
}

TEST(TIFFReaderTest, HeaderAndIFDBounds) {
  TIFF_MemoryReader r;
  // Zero length is not an error: the reader ends up with no tags, and lookups report false. The
  // output pointers may be null when the caller just asks whether something exists.
  r.ParseMemory("", 0);
  EXPECT_FALSE(r.GetIFD(kTIFF_PrimaryIFD, nullptr));
  EXPECT_FALSE(r.GetTagShort(kTIFF_PrimaryIFD, 256, nullptr));

  // Where the offset is 8, the smallest IFD needs 2 bytes of count and 4 of next offset, so 14
  // bytes parse and 13 do not. Two entries need 30 bytes from offset 8, and the out-of-bounds row
  // has 22. The last row names 16 bytes of data at offset 64 in a stream of 26.
  struct Case {
    std::string bytes;
    const char* error;  // null: parses
  } cases[] = {
      {std::string("MM\0*\0\0\0\0", 8) + std::string(100, 'x'), nullptr},  // no IFDs
      {std::string("MM\0*\0\0\0\x08", 8) + std::string(5, '\0'), "Invalid primary IFD offset"},
      {std::string("MM\0*\0\0\0\x08", 8) + std::string(6, '\0'), nullptr},  // 14 bytes, count 0
      {std::string("MX\0*\0\0\0\0", 8), "Unrecognized TIFF prefix"},
      {std::string("MM\0*", 4), "The TIFF is too small"},
      {std::string("MM\0*\0\0\0\x08\x80\0", 10) + std::string(8, '\0'), "Outrageous IFD count"},
      {std::string("MM\0*\0\0\0\x08\0\x02", 10) + std::string(20, '\0'), "Out of bounds IFD"},
      // A DOUBLE count of 2^29 is 2^32 bytes: 0 when multiplied in 32 bits.
      {std::string("MM\0*\0\0\0\x08\0\x01\x01\x00\0\x0c\x20\0\0\0\0\0\0\x08", 22) + std::string(4, '\0'),
       "Bad TIFF data size"},
      {std::string("MM\0*\0\0\0\x08\0\x01\x01\x00\0\x02\0\0\0\x10\0\0\0\x40", 22) + std::string(4, '\0'),
       "Bad TIFF data offset"},
  };
  for (const Case& c : cases) {
    TIFF_MemoryReader reader;
    TIFF_FileWriter writer;
    if (c.error == nullptr) {
      EXPECT_NO_THROW(reader.ParseMemory(c.bytes.data(), XMP_Uns32(c.bytes.size())));
      EXPECT_NO_THROW(writer.ParseMemory(c.bytes.data(), XMP_Uns32(c.bytes.size())));
      // The rows that parse have no IFD or one without entries, and GetIFD reports false for both.
      EXPECT_FALSE(reader.GetIFD(kTIFF_PrimaryIFD, nullptr));
    } else {
      EXPECT_TRUE(RaisesXMPError([&] { reader.ParseMemory(c.bytes.data(), XMP_Uns32(c.bytes.size())); },
                                 kXMPErr_BadTIFF, c.error));
      // The writer must refuse the same streams with the same error id. Its message is not
      // compared, and c.error merely labels a failure.
      XMP_Int32 id = 0;
      try {
        writer.ParseMemory(c.bytes.data(), XMP_Uns32(c.bytes.size()));
      } catch (const XMP_Error& e) {
        id = e.GetID();
      }
      EXPECT_EQ(id, kXMPErr_BadTIFF) << c.error;
    }
  }
}

TEST(TIFFReaderTest, OverlappingIFDsReadTheirBytesAsTheyAre) {
  // The EXIF pointer names IFD 0 itself: each table is converted in a copy
  // of its own, so both read the stream's bytes, as the writer reads them,
  // and the stream stays as it was.
  TIFFBuilder b(true);
  // The builder holds just the 8 header bytes here, so the IFD will start at this even offset with
  // no padding. That makes it possible to name the offset inside the table before the table
  // exists.
  const XMP_Uns32 ifd0 = XMP_Uns32(b.bytes.size());
  b.IFD({{256, 3, 1, b.Short(1)}, {34665, 4, 1, b.Long(ifd0)}});
  b.Set32(4, ifd0);
  const std::string original = b.bytes;
  TIFF_MemoryReader r;
  r.ParseMemory(b.bytes.data(), XMP_Uns32(b.bytes.size()), false);
  // Tag 256 has to be found under both numbers, as both lead to the same table. On a little-endian
  // machine a table swapped twice in place would give a count of 0x01000000 instead of 1.
  for (XMP_Uns8 ifd : {kTIFF_PrimaryIFD, kTIFF_ExifIFD}) {
    TagInfo info;
    ASSERT_TRUE(r.GetTag(ifd, 256, &info)) << int(ifd);
    EXPECT_EQ(info.count, 1u) << int(ifd);
    EXPECT_EQ(info.dataLen, 2u) << int(ifd);
  }
  EXPECT_EQ(b.bytes, original);
}

TEST(TIFFReaderTest, DuplicatesAndOrder) {
  TIFFBuilder b(false);
  // The ids are out of order, 300 comes twice with different values, and 999 has a type that TIFF
  // does not define. The parse must cope with all of this without an error.
  const XMP_Uns32 ifd0 = b.IFD({{300, 3, 1, b.Short(1)},
                                {256, 3, 1, b.Short(2)},
                                {300, 3, 1, b.Short(3)},
                                {257, 4, 1, b.Long(4)},
                                {258, 3, 2, b.Short(8) + b.Short(8)},
                                {999, 77, 1, "????"}});
  b.Set32(4, ifd0);
  TIFF_MemoryReader r;
  r.ParseMemory(b.bytes.data(), XMP_Uns32(b.bytes.size()));
  TagInfoMap map;
  ASSERT_TRUE(r.GetIFD(kTIFF_PrimaryIFD, &map));
  std::vector<XMP_Uns16> ids;
  for (auto& [id, info] : map) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<XMP_Uns16>{256, 257, 258, 300})) << "sorted, unknown type left out";
  XMP_Uns16 v = 0;
  ASSERT_TRUE(r.GetTagShort(kTIFF_PrimaryIFD, 300, &v));
  EXPECT_EQ(v, 3) << "the later duplicate wins";
  // GetTagInteger needs a single value: it reads the LONG in tag 257, while tag 258 exists but has
  // a count of 2 and is reported as false.
  XMP_Uns32 n = 0;
  EXPECT_TRUE(r.GetTagInteger(kTIFF_PrimaryIFD, 257, &n));
  EXPECT_EQ(n, 4u);
  EXPECT_FALSE(r.GetTagInteger(kTIFF_PrimaryIFD, 258, &n)) << "two SHORTs are not one integer";
  // An IFD number out of range is a mistake in the calling code and not in the file, so it raises
  // an internal failure and does not report false. The same id meets a caller that tries to edit
  // through the reader.
  EXPECT_TRUE(RaisesXMPError([&] { r.GetTag(5, 256, nullptr); }, kXMPErr_InternalFailure, "Invalid IFD requested"));
  EXPECT_TRUE(RaisesXMPError([&] { r.DeleteTag(0, 256); }, kXMPErr_InternalFailure, "Not appropriate for TIFF_Reader"));
}

TEST(TIFFReaderTest, BothByteOrdersReadAlike) {
  for (bool big : {true, false}) {
    const std::string s = Sample(big);
    TIFF_MemoryReader r;
    r.ParseMemory(s.data(), XMP_Uns32(s.size()));
    XMP_Uns16 width = 0;
    ASSERT_TRUE(r.GetTagShort(kTIFF_PrimaryIFD, 256, &width));
    EXPECT_EQ(width, 640);
    XMP_Uns32 num = 0, denom = 0;
    ASSERT_TRUE(r.HasExifIFD());
    // A rational is two LONGs, 8 bytes in all, so it lies outside the table and each half has to
    // be converted on its own.
    ASSERT_TRUE(r.GetTagRational(kTIFF_ExifIFD, 33434, &num, &denom));
    EXPECT_EQ(num, 1u);
    EXPECT_EQ(denom, 100u);
    std::string comment;
    ASSERT_TRUE(r.GetTagEncodedString(kTIFF_ExifIFD, 37510, &comment));
    EXPECT_EQ(comment, "chart");
    XMP_StringPtr make = nullptr;
    XMP_Uns32 makeLength = 0;
    ASSERT_TRUE(r.GetTagASCII(kTIFF_PrimaryIFD, 271, &make, &makeLength));
    // The length includes the closing zero byte, so five letters give 6; code that builds a string
    // from it gets that zero too.
    EXPECT_EQ(std::string(make, makeLength), std::string("Kelbo\0", 6));
    // The offset counts from the start of the stream, and the six bytes of the value have to end
    // within it.
    EXPECT_EQ(r.GetValueOffset(kTIFF_PrimaryIFD, 271) + 6 <= s.size(), true);
  }
}

TEST(TIFFReaderTest, EncodedStrings) {
  TIFF_FileWriter w;
  std::string text;
  // The first 8 bytes name the encoding. ASCII with nothing after them is a valid empty text, but
  // UNICODE followed by a byte order mark alone fails. A mark decides the byte order of the text,
  // and without one the order of the stream applies. The last row is shorter than the 8 bytes.
  struct Case {
    std::string bytes;
    bool ok;
    const char* text;
  } cases[] = {
      {std::string("ASCII\0\0\0", 8), true, ""},
      {std::string("UNICODE\0\xFE\xFF", 10), false, ""},
      {std::string("UNICODE\0\xFE\xFF\0A\0b", 14), true, "Ab"},
      {std::string("UNICODE\0\xFF\xFE"
                   "A\0",
                   12),
       true, "A"},
      {std::string("UNICODE\0\0A", 10), true, "A"},  // the writer is big-endian
      {std::string("JIS\0\0\0\0\0ab", 10), false, ""},
      {std::string("ASCII", 5), false, ""},
  };
  for (const Case& c : cases) {
    // The string is shared by all rows, so a failed call has to clear it: the JIS row comes after
    // one that left A in it and still expects an empty text.
    EXPECT_EQ(w.DecodeString(c.bytes.data(), XMP_Uns32(c.bytes.size()), &text), c.ok);
    EXPECT_EQ(text, c.text);
  }
  std::string encoded;
  // The encoder writes no byte order mark: 8 bytes of prefix and two per character make 12, in the
  // big-endian order of a new writer.
  w.EncodeString("Ab", kTIFF_EncodeUnicode, &encoded);
  EXPECT_EQ(encoded, std::string("UNICODE\0\0A\0b", 12));
  // JIS is a known encoding that can be neither written nor read here, while 7 is no encoding at
  // all. The error ids keep the two apart.
  EXPECT_TRUE(RaisesXMPError([&] { w.EncodeString("x", kTIFF_EncodeJIS, &encoded); }, kXMPErr_Unimplemented,
                             "Encoding to JIS is not implemented"));
  EXPECT_TRUE(
      RaisesXMPError([&] { w.EncodeString("x", 7, &encoded); }, kXMPErr_BadParam, "Invalid TIFF string encoding"));
}

TEST(TIFFWriterTest, EditsAndChangeFlags) {
  const std::string s = Sample(true);
  TIFF_FileWriter w;
  w.ParseMemory(s.data(), XMP_Uns32(s.size()));
  w.SetTagShort(kTIFF_PrimaryIFD, 256, 640);
  EXPECT_FALSE(w.IsChanged()) << "the same value again";
  // Setting a tag and deleting it again leaves the tags as they were, but the writer still counts
  // as changed: the flag records edits and does not compare the end state.
  w.SetTag(kTIFF_PrimaryIFD, kTIFF_XMP, kTIFF_UndefinedType, 5, "<xmp>");
  w.DeleteTag(kTIFF_PrimaryIFD, kTIFF_XMP);
  EXPECT_TRUE(w.IsChanged());
  EXPECT_FALSE(w.IsLegacyChanged()) << "only the XMP tag was touched";
  // The user comment is an ordinary tag, so removing it sets the second flag as well. A caller can
  // use that flag to tell an XMP-only change from one that needs the other tags written.
  w.DeleteTag(kTIFF_ExifIFD, 37510);
  EXPECT_TRUE(w.IsLegacyChanged());
  // The types of TIFF 6.0 end at 12, so 13 is the first number past the range.
  EXPECT_TRUE(RaisesXMPError([&] { w.SetTag(0, 1, 13, 1, "x"); }, kXMPErr_BadParam, "Invalid TIFF tag type"));
  // The same special IFD number gets a different error from each call: unimplemented for a single
  // tag, a bad parameter for a whole IFD.
  EXPECT_TRUE(RaisesXMPError([&] { w.GetTag(kTIFF_KnownIFD, 1, nullptr); }, kXMPErr_Unimplemented,
                             "kTIFF_KnownIFD not yet implemented"));
  EXPECT_TRUE(RaisesXMPError([&] { w.GetIFD(kTIFF_KnownIFD, nullptr); }, kXMPErr_BadParam, "Invalid IFD number"));
}

TEST(TIFFWriterTest, NewWriterWithOneExifTag) {
  TIFF_FileWriter w;
  // No IFD 0 is set up here. The writer has to create one with a pointer in it, or a reader could
  // not reach the EXIF IFD.
  w.SetTagLong(kTIFF_ExifIFD, 41728, 3);
  const void* data = nullptr;
  const XMP_Uns32 length = w.UpdateMemory(&data);
  const std::string s(static_cast<const char*>(data), length);
  // An IFD with one entry takes 2 + 12 + 4 = 18 bytes, and the LONG fits into its entry, so the
  // header and two such tables account for the whole size.
  ASSERT_GE(s.size(), 8u + 18 + 18);
  EXPECT_EQ(s.substr(0, 8), std::string("MM\0*\0\0\0\x08", 8));
  // The bytes 87 69 are 34665, the id of the EXIF pointer, and the type 4 is LONG. The next check
  // reads its count of 1 and the value 0x1A, which is 26 = 8 + 18.
  EXPECT_EQ(s.substr(8, 6), std::string("\0\x01\x87\x69\0\x04", 6)) << "IFD 0 holds only the EXIF pointer";
  EXPECT_EQ(s.substr(14, 8), std::string("\0\0\0\x01\0\0\0\x1A", 8)) << "pointing right after IFD 0";
  TIFF_MemoryReader r;
  r.ParseMemory(s.data(), length);
  XMP_Uns32 v = 0;
  EXPECT_TRUE(r.GetTagLong(kTIFF_ExifIFD, 41728, &v));
  EXPECT_EQ(v, 3u);
}

TEST(TIFFWriterTest, UpdateMemoryAppendsWhatGrewAndOverwritesWhatShrank) {
  TIFFBuilder b(false);
  const XMP_Uns32 ifd0 = b.IFD(
      {{270, 2, 12, std::string("description\0", 12)}, {271, 2, 6, std::string("Kelbo\0", 6)}, {273, 4, 1, b.Long(8)}});
  b.Set32(4, ifd0);
  TIFF_FileWriter w;
  w.ParseMemory(b.bytes.data(), XMP_Uns32(b.bytes.size()));
  const void* data = nullptr;
  EXPECT_EQ(w.UpdateMemory(&data), b.bytes.size()) << "no change: the stream as it was";
  // These offsets have to be taken before the edits, because the update assigns new ones to values
  // that move.
  const XMP_Uns32 descOffset = w.GetValueOffset(0, 270), makeOffset = w.GetValueOffset(0, 271);

  // With its closing zero the new description takes 6 of the 12 bytes it had, so it can stay. The
  // new maker takes 20 where 6 were available and has to go to the end.
  w.SetTagASCII(kTIFF_PrimaryIFD, 270, "short");
  w.SetTagASCII(kTIFF_PrimaryIFD, 271, "A much longer maker");
  const XMP_Uns32 length = w.UpdateMemory(&data);
  EXPECT_GT(length, b.bytes.size());
  EXPECT_EQ(w.GetValueOffset(0, 270), descOffset) << "shrunk value stays where it was";
  EXPECT_GE(w.GetValueOffset(0, 271), b.bytes.size()) << "grown value appended";
  EXPECT_NE(w.GetValueOffset(0, 271), makeOffset);
  // The appended value must start at an even offset, as TIFF requires of value offsets.
  EXPECT_EQ(w.GetValueOffset(0, 271) % 2, 0u);
  TIFF_MemoryReader r;
  r.ParseMemory(data, length);
  XMP_StringPtr text = nullptr;
  ASSERT_TRUE(r.GetTagASCII(0, 271, &text, nullptr));
  EXPECT_STREQ(text, "A much longer maker");
  ASSERT_TRUE(r.GetTagASCII(0, 270, &text, nullptr));
  EXPECT_STREQ(text, "short");

  // Strip offsets can be appended to, but not condensed.
  w.SetTagASCII(kTIFF_PrimaryIFD, 305, "Kestrin");
  EXPECT_TRUE(RaisesXMPError([&] { w.UpdateMemory(&data, true); }, kXMPErr_Unimplemented,
                             "Tag not tolerated for TIFF rewrite"));
}

TEST(TIFFWriterTest, FullRewriteCases) {
  TIFF_FileWriter unpaired;
  // This tag gives the position of the thumbnail data, and a second one gives its length. With the
  // position alone the writer can't tell how much to copy, so the update fails.
  unpaired.SetTagLong(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormat, 8);
  const void* data = nullptr;
  EXPECT_TRUE(
      RaisesXMPError([&] { unpaired.UpdateMemory(&data); }, kXMPErr_BadTIFF, "Unpaired simple hidden content tag"));

  TIFF_FileWriter emptied;
  const std::string s = Sample(false);
  emptied.ParseMemory(s.data(), XMP_Uns32(s.size()));
  // The EXIF pointer goes together with the tags of both directories. When nothing is left, the
  // update gives length 0 and a null pointer rather than a bare header, so a caller must not use
  // the data without checking the length.
  for (XMP_Uns16 id : {256, 271, 34665}) emptied.DeleteTag(kTIFF_PrimaryIFD, id);
  for (XMP_Uns16 id : {33434, 37510}) emptied.DeleteTag(kTIFF_ExifIFD, id);
  EXPECT_EQ(emptied.UpdateMemory(&data), 0u);
  EXPECT_EQ(data, nullptr);

  // A condensed little-endian stream keeps its order and loses the maker note.
  TIFF_FileWriter condensed;
  condensed.ParseMemory(s.data(), XMP_Uns32(s.size()));
  // The maker note is set right before the rewrite and accepted as a tag; it is the condensed
  // output that leaves it out, while the user comment in the same IFD is kept.
  condensed.SetTag(kTIFF_ExifIFD, kTIFF_MakerNote, kTIFF_UndefinedType, 6, "maker!");
  const XMP_Uns32 length = condensed.UpdateMemory(&data, true);
  TIFF_MemoryReader r;
  r.ParseMemory(data, length);
  EXPECT_FALSE(r.bigEndian);
  EXPECT_FALSE(r.GetTag(kTIFF_ExifIFD, kTIFF_MakerNote, nullptr));
  std::string comment;
  EXPECT_TRUE(r.GetTagEncodedString(kTIFF_ExifIFD, 37510, &comment));
  EXPECT_EQ(comment, "chart");
}

TEST(TIFFWriterTest, MergingALittleEndianStreamIntoABigEndianWriter) {
  TIFFBuilder b(false);
  const XMP_Uns32 exif = b.IFD({{33434, 5, 1, b.Long(1) + b.Long(250)}, {37500, 7, 6, "maker!"}});
  const XMP_Uns32 ifd0 = b.IFD({{34665, 4, 1, b.Long(exif)}, {274, 3, 1, b.Short(6)}});
  b.Set32(4, ifd0);
  TIFF_FileWriter w;
  // The writer starts out big-endian and keeps its order, so the merged values must be converted.
  // A denominator of 250 left unswapped would read as 0xFA000000, and an orientation of 6 as
  // 0x0600, which is 1536.
  w.MergeEmbeddedStream(b.bytes.data(), XMP_Uns32(b.bytes.size()));
  XMP_Uns32 num = 0, denom = 0;
  ASSERT_TRUE(w.GetTagRational(kTIFF_ExifIFD, 33434, &num, &denom));
  EXPECT_EQ(denom, 250u);
  XMP_Uns16 orientation = 0;
  ASSERT_TRUE(w.GetTagShort(kTIFF_PrimaryIFD, 274, &orientation));
  EXPECT_EQ(orientation, 6);
  // Tag 37500 in the source is the maker note, and the merge drops it.
  EXPECT_FALSE(w.GetTag(kTIFF_ExifIFD, kTIFF_MakerNote, nullptr));
  // The EXIF pointer is not taken over as a tag, since its value is an offset into the other
  // stream. The EXIF tags themselves have arrived, as the rational above shows.
  EXPECT_FALSE(w.GetTag(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer, nullptr));
}

TEST(TIFFWriterTest, FileParseLoadsListedValuesAndUpdatesInPlaceOrAppends) {
  TIFFBuilder b(true);
  const XMP_Uns32 ifd0 = b.IFD({{270, 2, 12, std::string("description\0", 12)},
                                {271, 2, 6, std::string("Kelbo\0", 6)},
                                {50000, 7, 9, "opaque..."}});
  b.Set32(4, ifd0);
  b.bytes += 'x';  // odd length
  // The template has to be a writable array, because mkstemp puts the real name into it.
  char path[] = "/tmp/kestrin-tiff-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, b.bytes.data(), b.bytes.size()), ssize_t(b.bytes.size()));
  close(fd);

  // The edits run inside the callback, on the stream it is given, and the file is read again under
  // its own name after the call. A failed ASSERT in the callback leaves the callback alone, not
  // the test.
  XMP_SafeFileUpdate(path, [&](XMPStream* stream) {
    TIFF_FileWriter w;
    w.ParseFile(stream);
    TagInfo info;
    // The entry is known and can be looked up although its value was left in the file, so a caller
    // has to check dataPtr before using it.
    ASSERT_TRUE(w.GetTag(kTIFF_PrimaryIFD, 50000, &info));
    EXPECT_EQ(info.dataPtr, nullptr) << "an unlisted large value is not loaded";
    // Four letters and the closing zero fit into the 12 bytes of the old description. The new tag
    // 305 makes the table longer by one entry, and its 20 bytes have no earlier place to go to.
    w.SetTagASCII(kTIFF_PrimaryIFD, 270, "desc");
    w.SetTagASCII(kTIFF_PrimaryIFD, 305, "Kestrin writes here");
    w.UpdateFile(stream);
    // A finished update resets the change flag, so the writer and the file agree again.
    EXPECT_FALSE(w.IsChanged());
  });
  const std::string out = kestrin_test::Slurp(path);
  std::remove(path);
  ASSERT_GT(out.size(), b.bytes.size());
  EXPECT_EQ(out[b.bytes.size()], '\0') << "odd file padded before appending";
  // The comparison stops after the byte order mark and the magic number, because the offset in the
  // next four bytes may change when the table moves.
  EXPECT_EQ(out.compare(0, 4, b.bytes, 0, 4), 0);

  TIFF_MemoryReader before, after;
  std::string original = b.bytes;
  before.ParseMemory(original.data(), XMP_Uns32(original.size()));
  after.ParseMemory(out.data(), XMP_Uns32(out.size()));
  EXPECT_EQ(after.GetValueOffset(0, 270), before.GetValueOffset(0, 270)) << "shrunk: written in place";
  EXPECT_EQ(after.GetValueOffset(0, 50000), before.GetValueOffset(0, 50000)) << "untouched value stays";
  EXPECT_EQ(after.GetValueOffset(0, 305) % 2, 0u);
  XMP_StringPtr text = nullptr;
  ASSERT_TRUE(after.GetTagASCII(0, 305, &text, nullptr));
  EXPECT_STREQ(text, "Kestrin writes here");
  ASSERT_TRUE(after.GetTagASCII(0, 270, &text, nullptr));
  EXPECT_STREQ(text, "desc");
  TagInfo opaque;
  // The value that was never loaded still has to read back whole, so the update must neither move
  // it nor write something empty in its place.
  ASSERT_TRUE(after.GetTag(0, 50000, &opaque));
  EXPECT_EQ(std::string(static_cast<const char*>(opaque.dataPtr), opaque.dataLen), "opaque...");
}

TEST(TIFFWriterTest, AnEmptyFileGetsAHeaderBeforeItsTags) {
  XMPMemoryStream file;
  TIFF_FileWriter w;
  // Parsing an empty stream is allowed and leaves the writer with no tags, as in the reader.
  w.ParseFile(&file);
  w.SetTagASCII(kTIFF_PrimaryIFD, 305, "Kestrin");
  w.UpdateFile(&file);
  ASSERT_GE(file.Bytes().size(), 8u);
  // The update must write the 8 header bytes itself, big-endian as in a new writer, and put IFD 0
  // right after them.
  EXPECT_EQ(file.Bytes().substr(0, 8), std::string("MM\0*\0\0\0\x08", 8));
  TIFF_MemoryReader r;
  r.ParseMemory(file.Bytes().data(), XMP_Uns32(file.Bytes().size()));
  XMP_StringPtr text = nullptr;
  ASSERT_TRUE(r.GetTagASCII(kTIFF_PrimaryIFD, 305, &text, nullptr));
  EXPECT_STREQ(text, "Kestrin");
}

TEST(TIFFWriterTest, ATableRewrittenInPlaceNeverCoversAValueThatStays) {
  // A damaged file: the bits per sample point into the file's own table, at
  // the entry of the make. Deleting the description shrinks the table, whose
  // entries would then be written over those bytes.
  TIFFBuilder b(false);
  const XMP_Uns32 ifd0 = b.IFD({{256, 3, 1, b.Short(4)},
                                {258, 3, 3, std::string("\x08\0\x08\0\x08\0", 6)},
                                {270, 2, 12, std::string("description\0", 12)},
                                {271, 2, 6, std::string("Kelbo\0", 6)}});
  b.Set32(4, ifd0);
  // The sum skips the 2 bytes of the count, the first entry of 12, and 8 bytes into the second,
  // where its offset field lies. With ifd0 at 8 that is byte 30, and the new offset is 46, where
  // the fourth entry begins.
  b.Set32(ifd0 + 2 + 12 + 8, ifd0 + 2 + 3 * 12);
  // Saved before any edit, these six bytes of the make entry are what tag 258 now has as its
  // value. A table of three entries rewritten at 8 would end at byte 50 and so run over them.
  const std::string bits = b.bytes.substr(ifd0 + 2 + 3 * 12, 6);
  auto bitsIn = [](const std::string& bytes) {
    TIFF_MemoryReader r;
    r.ParseMemory(bytes.data(), XMP_Uns32(bytes.size()));
    TagInfo info;
    // An empty string is returned if tag 258 is missing or 270 is still there, so a match with the
    // saved bytes also proves that the deletion took effect.
    if (!r.GetTag(kTIFF_PrimaryIFD, 258, &info) || r.GetTag(kTIFF_PrimaryIFD, 270, &info)) return std::string();
    // The lookup of tag 270 was given the same info, so it is filled again before it is used.
    r.GetTag(kTIFF_PrimaryIFD, 258, &info);
    return std::string(static_cast<const char*>(info.dataPtr), info.dataLen);
  };

  TIFF_FileWriter inMemory;
  inMemory.ParseMemory(b.bytes.data(), XMP_Uns32(b.bytes.size()));
  inMemory.DeleteTag(kTIFF_PrimaryIFD, 270);
  const void* data = nullptr;
  const XMP_Uns32 length = inMemory.UpdateMemory(&data);
  EXPECT_EQ(bitsIn(std::string(static_cast<const char*>(data), length)), bits);

  // The same edit goes through the stream as well, since UpdateFile has to keep the rule just as
  // UpdateMemory does.
  XMPMemoryStream file(b.bytes);
  TIFF_FileWriter inFile;
  inFile.ParseFile(&file);
  inFile.DeleteTag(kTIFF_PrimaryIFD, 270);
  inFile.UpdateFile(&file);
  EXPECT_EQ(bitsIn(file.Bytes()), bits);
}

TEST(TIFFWriterTest, FailedFileUpdateLeavesTheFileWhole) {
  char path[] = "/tmp/kestrin-tiff-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes = Sample(true);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  EXPECT_TRUE(RaisesXMPError(
      [&] {
        XMP_SafeFileUpdate(path, [&](XMPStream* stream) {
          // The stream is cut down to 3 bytes before the error, so the update is stopped at a
          // point where its output is useless.
          stream->Truncate(3);
          XMP_Throw("Stopped half way", kXMPErr_BadTIFF);
        });
      },
      kXMPErr_BadTIFF, "Stopped half way"));
  // The error comes out of the call with its own id and text, and the file at the path must still
  // hold the old bytes, so the damage done through the stream must not remain there.
  EXPECT_EQ(kestrin_test::Slurp(path), bytes);
  std::remove(path);
}

}  // namespace
