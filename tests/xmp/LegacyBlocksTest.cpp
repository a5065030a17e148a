// The image-resource and IPTC managers: block layout, lookups, edits and the
// rebuilt blocks, in memory and through a file.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace legacy_blocks_test {

namespace {

// Blocks are assembled byte by byte with the helpers here, parsed by the GVIR and IPTC managers,
// and compared with blocks the same helpers build for the expected result. The usual path is
// parse, look up, edit, update, then compare bytes. Change flags are checked between those steps,
// since an edit sets them and an update clears them. Held and ErrorId turn lookups and exceptions
// into plain values that can be compared.
std::string BE16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string BE32(unsigned v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One resource block; the name field and data padding as the format wants.
std::string Resource(unsigned id, const std::string& data, const std::string& name = "",
                     const char* signature = "8BIM") {
  // The length byte and name together take an even number of bytes: an empty name and "A" both
  // take 2, while "AB" takes 3 and is padded to 4. One byte holds the length, so names must stay
  // under 256 bytes.
  std::string field(1, char(name.size()));
  field += name;
  if (field.size() % 2 != 0) field += '\0';
  // The size field holds the length before padding, so "abc" is recorded as 3 although it takes 4
  // bytes.
  std::string block = std::string(signature, 4) + BE16(id) + field + BE32(unsigned(data.size())) + data;
  if (data.size() % 2 != 0) block += '\0';
  return block;
}

std::string DataSet(unsigned record, unsigned id, const std::string& data) {
  // This is the short form with a two-byte length. Data must stay below 32768 bytes, because a set
  // top bit marks the extended form, which the tests spell out by hand.
  return std::string{'\x1C', char(record), char(id)} + BE16(unsigned(data.size())) + data;
}

std::string Held(const GVIR_Manager& gvir, XMP_Uns16 id) {
  ResourceInfo info;
  if (!gvir.GetResource(id, &info)) return "<none>";
  // A null pointer means the resource is known but its bytes were left in the file. A held empty
  // resource needs a non-null pointer to come back as "" here.
  if (info.data == nullptr) return "<in file>";
  return std::string(static_cast<const char*>(info.data), info.dataLength);
}

int ErrorId(const std::function<void()>& f) {
  try {
    f();
  } catch (const XMP_Error& e) {
    return e.GetID();
  }
  // Zero stands for no exception. Exceptions of other types are not caught and fail the test.
  return 0;
}

TEST(GVIRBlocksTest, NamesPaddingDuplicatesAndForeignBlocks) {
  const std::string foreign = Resource(7, "xyz", "", "MeSa");
  const std::string block = Resource(1060, "first") + Resource(1035, "abc", "A") + Resource(1034, "\x01", "AB") +
                            foreign + Resource(1060, "second!!");
  GVIR_FileWriter writer;
  writer.ParseMemory(block.data(), XMP_Uns32(block.size()));
  ResourceInfo info;
  ASSERT_TRUE(writer.GetResource(1060, &info));
  // Resource 1060 appears twice and the later one wins: 8 bytes of "second!!" rather than 5 of
  // "first".
  EXPECT_EQ(info.dataLength, 8u);
  EXPECT_EQ(Held(writer, 1060), "second!!");
  EXPECT_EQ(Held(writer, 1035), "abc");
  EXPECT_EQ(Held(writer, 1034), "\x01");
  // A block with another signature is not found by id, yet it must survive the rebuild below.
  EXPECT_FALSE(writer.GetResource(7));

  // Same bytes: no change. New XMP: changed but no legacy change.
  writer.SetResource(1035, "abc", 3);
  EXPECT_FALSE(writer.IsChanged());
  writer.SetResource(1060, "third", 5);
  EXPECT_TRUE(writer.IsChanged());
  // Resource 1060 holds the XMP, so changing it sets the general flag but not the legacy one.
  EXPECT_FALSE(writer.IsLegacyChanged());

  const void* out = nullptr;
  const XMP_Uns32 length = writer.UpdateMemory(&out);
  // The result is copied at once, before the writer is edited and parsed again.
  const std::string rebuilt(static_cast<const char*>(out), length);
  // Ascending ids; names keep their fields; odd data padded; the foreign block last.
  EXPECT_EQ(rebuilt, Resource(1034, "\x01", "AB") + Resource(1035, "abc", "A") + Resource(1060, "third") + foreign);
  // The update clears the flag, so the legacy change seen after the deletion below comes from that
  // deletion.
  EXPECT_FALSE(writer.IsChanged());

  writer.DeleteResource(1034);
  EXPECT_TRUE(writer.IsLegacyChanged());

  // A second parse forgets the first.
  const std::string other = Resource(1058, "exif");
  writer.ParseMemory(other.data(), XMP_Uns32(other.size()));
  EXPECT_EQ(Held(writer, 1060), "<none>");
  EXPECT_EQ(Held(writer, 1058), "exif");
}

TEST(GVIRBlocksTest, TruncatedBlocksKeepWhatCameBefore) {
  const std::string good = Resource(1061, std::string(16, 'd'));
  struct Case {
    const char* what;
    std::string tail;
  };
  // A block needs at least 12 bytes: signature 4, id 2, name field 2 and length 4. The cut case
  // has 15, but its name length of 9 calls for a 10-byte field and only 9 bytes are left. The huge
  // length would wrap a 32-bit offset if it were added before being compared with the bytes left.
  const Case cases[] = {
      {"data longer than the block", std::string("8BIM") + BE16(1060) + BE16(0) + BE32(1000) + "abc"},
      {"length field cut", std::string("8BIM") + BE16(1060) + std::string(1, '\x09') + "abcdefgh"},
      {"huge length", std::string("8BIM") + BE16(1060) + BE16(0) + BE32(0xFFFFFFF0u) + "abcd"},
      {"fewer than 12 bytes", "8BIM\x04"},
  };
  for (const Case& c : cases) {
    const std::string block = good + c.tail;
    GVIR_MemoryReader reader;
    reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
    EXPECT_EQ(Held(reader, 1061), std::string(16, 'd')) << c.what;
    EXPECT_FALSE(reader.GetResource(1060)) << c.what;
  }
}

TEST(GVIRBlocksTest, ReaderRefusesEditsAndWriterChecksItsForm) {
  GVIR_MemoryReader reader;
  EXPECT_EQ(ErrorId([&] { reader.SetResource(1, "x", 1); }), kXMPErr_InternalFailure);
  EXPECT_EQ(ErrorId([&] { reader.DeleteResource(1); }), kXMPErr_InternalFailure);
  GVIR_FileWriter memoryBased;
  // Even an empty parse fixes the form of the writer: ParseMemory makes it memory-based and
  // ParseFile file-based, and the update call for the other form then raises an error.
  memoryBased.ParseMemory(nullptr, 0);
  XMPMemoryStream a, b;
  EXPECT_EQ(ErrorId([&] { memoryBased.UpdateFile(&a, &b); }), kXMPErr_EnforceFailure);
  GVIR_FileWriter fileBased;
  fileBased.ParseFile(&a, 0);
  EXPECT_EQ(ErrorId([&] { fileBased.UpdateMemory(nullptr); }), kXMPErr_EnforceFailure);
}

TEST(GVIRBlocksTest, FileParseHoldsKnownResourcesAndCopiesTheRest) {
  const std::string large(200000, 'L'), medium(100000, 'M'), thumb(3001, 'T');
  const std::string foreign = Resource(9, "zz", "", "AgHg");
  const std::string section =
      Resource(1036, thumb, "thumb") + Resource(1058, large) + foreign + Resource(1028, medium) + Resource(1035, "");
  const std::string prefix = "HEAD";
  XMPMemoryStream source(prefix + section + "TAIL");
  // ParseFile starts at the current position and reads only the given length, so HEAD and TAIL
  // must stay outside the section.
  source.Seek(4, XMPStream::kSeekFromStart);
  GVIR_FileWriter writer;
  writer.ParseFile(&source, XMP_Int64(section.size()));
  EXPECT_EQ(Held(writer, 1058), large);
  EXPECT_EQ(Held(writer, 1028), medium);
  EXPECT_EQ(Held(writer, 1036), "<in file>");
  EXPECT_EQ(Held(writer, 1035), "");  // held, though empty
  ResourceInfo info;
  ASSERT_TRUE(writer.GetResource(1036, &info));
  // The offset counts from the start of the stream, not of the section. Here it is 20: 4 for HEAD,
  // then signature 4, id 2, name field 6 and length 4.
  EXPECT_EQ(source.Bytes().substr(info.dataOffset, info.dataLength), thumb);

  writer.SetResource(1034, "\x01", 1);
  XMPMemoryStream destination("xx");
  destination.Seek(2, XMPStream::kSeekFromStart);
  // The source is passed again because the thumbnail was never held in memory and has to be copied
  // from there.
  const XMP_Uns32 total = writer.UpdateFile(&source, &destination);
  const std::string expected = Resource(1028, medium) + Resource(1034, "\x01") + Resource(1035, "") +
                               Resource(1036, thumb, "thumb") + Resource(1058, large) + foreign;
  EXPECT_EQ(total, expected.size());
  // A four-byte length is written ahead of the blocks, but the returned total leaves it out.
  // Output begins at the destination's current position, so "xx" stays.
  EXPECT_EQ(destination.Bytes(), "xx" + BE32(XMP_Uns32(expected.size())) + expected);
}

// ------------------------------------------------------------------ IPTC

TEST(IPTCBlocksTest, OccurrencesAndExtendedLengths) {
  // Data set 2:105 keeps one value and the last wins, while 2:25 and 2:80 keep both. The caption
  // uses the extended form: 80 02 says two length bytes follow, and 01 00 gives 256.
  const std::string block = DataSet(2, 0, BE16(2)) + DataSet(2, 105, "old") + DataSet(2, 105, "new") +
                            DataSet(2, 25, "one") + DataSet(2, 25, "two") + DataSet(2, 80, "A") + DataSet(2, 80, "B") +
                            std::string("\x1C\x02\x78\x80\x02\x01\x00", 7) + std::string(256, 'c');
  IPTC_Reader reader;
  reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
  std::string text;
  EXPECT_EQ(reader.GetDataSetUTF8(105, &text, 0), 1u);
  EXPECT_EQ(text, "new");
  // The return value is the number of occurrences, whichever index is asked for. An index past the
  // last one returns 0 instead, as the check with index 2 shows.
  EXPECT_EQ(reader.GetDataSetUTF8(25, &text, 1), 2u);
  EXPECT_EQ(text, "two");
  EXPECT_EQ(reader.GetDataSet(80), 2u);
  DataSetInfo info;
  ASSERT_EQ(reader.GetDataSet(120, &info), 1u);
  EXPECT_EQ(info.length, 256u);
  EXPECT_EQ(reader.GetDataSet(25, nullptr, 2), 0u);
  EXPECT_EQ(ErrorId([&] { reader.SetDataSet(105, "x", 1); }), kXMPErr_InternalFailure);
}

TEST(IPTCBlocksTest, DamagedBlocks) {
  struct Case {
    const char* what;
    std::string block;
    int error;
    std::size_t captions;  // 2:120 occurrences kept
  };
  const std::string caption = DataSet(2, 120, "fine");
  // Only a wrong first byte raises an error; later damage ends the parse and keeps the caption
  // before it. The extended form takes at most four length bytes, so five is damage. Explicit
  // lengths are given where a literal contains a zero byte, and "abc" is a separate literal
  // because its letters would otherwise extend the hex escape.
  const Case cases[] = {
      {"no leading tag", "\x1D\x02\x78", kXMPErr_BadIPTC, 0},
      {"data past the end",
       caption + std::string("\x1C\x02\x78\x00\x09"
                             "abc",
                             8),
       0, 1},
      {"five length bytes",
       caption + "\x1C\x02\x78\x80\x05"
                 "abcdefgh",
       0, 1},
      {"length bytes cut", caption + std::string("\x1C\x02\x78\x80\x04\x00", 6), 0, 1},
      {"stray byte", caption + std::string("\x1D\x02\x78\x00\x01x", 6), 0, 1},
  };
  for (const Case& c : cases) {
    IPTC_Writer writer;
    EXPECT_EQ(ErrorId([&] { writer.ParseMemory(c.block.data(), XMP_Uns32(c.block.size())); }), c.error) << c.what;
    EXPECT_EQ(writer.GetDataSet(120), c.captions) << c.what;
  }
}

TEST(IPTCBlocksTest, SettingCutsAtLimitsWithoutSplittingCharacters) {
  struct Case {
    XMP_Uns8 id;
    std::string value;
    std::string stored;
  };
  const std::string e = "\xc3\xa9";
  // Data set 10 holds 1 byte and data set 5 holds 64. With 63 letters and a two-byte character, a
  // cut at 64 would fall inside the character, so 63 bytes stay. With 62 letters the character
  // ends exactly at 64 and only the "b" is lost.
  const Case cases[] = {
      {10, "12", "1"},
      {5, std::string(64, 'a') + e, std::string(64, 'a')},
      {5, std::string(63, 'a') + e, std::string(63, 'a')},
      {5, std::string(62, 'a') + e + "b", std::string(62, 'a') + e},
  };
  for (const Case& c : cases) {
    IPTC_Writer writer;
    writer.SetDataSet(c.id, c.value.data(), XMP_Uns32(c.value.size()));
    std::string text;
    writer.GetDataSetUTF8(c.id, &text);
    EXPECT_EQ(text, c.stored) << c.value;
  }
  IPTC_Writer writer;
  // An unknown id is an internal failure, while a bad index is a bad parameter. Index 1 is refused
  // for 2:105 because it does not repeat, and for 2:25 because nothing is at index 0 yet.
  EXPECT_EQ(ErrorId([&] { writer.SetDataSet(9, "x", 1); }), kXMPErr_InternalFailure);
  EXPECT_EQ(ErrorId([&] { writer.SetDataSet(105, "x", 1, 1); }), kXMPErr_BadParam);
  EXPECT_EQ(ErrorId([&] { writer.SetDataSet(25, "x", 1, 1); }), kXMPErr_BadParam);
}

TEST(IPTCBlocksTest, EditingALatinBlockRewritesItAsUTF8) {
  // No 1:90 data set declares an encoding here, so the byte E9 is read as Latin-1 and comes back
  // as the two bytes C3 A9.
  const std::string block = DataSet(1, 20, "env") + DataSet(2, 0, BE16(2)) + DataSet(2, 25, "caf\xe9") +
                            DataSet(2, 105, "head") + DataSet(3, 10, "rec3");
  IPTC_Writer writer;
  writer.ParseMemory(block.data(), XMP_Uns32(block.size()));
  std::string text;
  writer.GetDataSetUTF8(25, &text);
  EXPECT_EQ(text, "caf\xc3\xa9");
  writer.SetDataSet(105, "head", 4);  // same bytes
  EXPECT_FALSE(writer.IsChanged());
  // One occurrence exists, so index 1 is the next free place and the value is appended.
  writer.SetDataSet(25, "tea", 3, 1);
  writer.DeleteDataSet(105);
  ASSERT_TRUE(writer.IsChanged());
  writer.UpdateMemory();
  EXPECT_FALSE(writer.IsChanged());
  const std::string rebuilt(reinterpret_cast<const char*>(writer.BlockData()), writer.BlockLength());
  // The rebuilt block opens with 1:90 holding ESC % G, which declares UTF-8, and 2:0 now says 4
  // instead of 2. The untouched keyword is converted as well, since one block has one encoding.
  // Data sets from records 1 and 3 are carried over.
  EXPECT_EQ(rebuilt, std::string("\x1C\x01\x5A\x00\x03\x1B\x25\x47", 8) + DataSet(1, 20, "env") +
                         std::string("\x1C\x02\x00\x00\x02\x00\x04", 7) + DataSet(2, 25, "caf\xc3\xa9") +
                         DataSet(2, 25, "tea") + DataSet(3, 10, "rec3"));

  // A long value takes the four-byte length form.
  IPTC_Writer big;
  const std::string blob(40000, 'b');
  big.SetDataSet(202, blob.data(), XMP_Uns32(blob.size()));
  big.UpdateMemory();
  const std::string out(reinterpret_cast<const char*>(big.BlockData()), big.BlockLength());
  // The value starts after 15 bytes: 8 for the encoding data set and 7 for the version. The next 9
  // are tag, record, id CA for 202, the marker 80 04, and four length bytes, because 40000 is over
  // the short form's 32767.
  EXPECT_EQ(out.substr(15, 9), std::string("\x1C\x02\xCA\x80\x04", 5) + BE32(40000));
  IPTC_Reader reread;
  reread.ParseMemory(out.data(), XMP_Uns32(out.size()));
  EXPECT_TRUE(reread.IsUTF8());
  DataSetInfo info;
  ASSERT_EQ(reread.GetDataSet(202, &info), 1u);
  EXPECT_EQ(info.length, 40000u);
}

TEST(IPTCBlocksTest, DigestMatchesOnlyItsBlock) {
  const std::string block = DataSet(2, 120, "caption");
  XMP_Uns8 digest[16];
  ComputeIPTCDigest(block.data(), XMP_Uns32(block.size()), digest);
  EXPECT_EQ(CheckIPTCDigest(block.data(), XMP_Uns32(block.size()), digest), 1);
  // Only the case of one letter differs, so the length is the same and the mismatch must come from
  // the content.
  const std::string edited = DataSet(2, 120, "Caption");
  EXPECT_EQ(CheckIPTCDigest(edited.data(), XMP_Uns32(edited.size()), digest), 0);
}

}  // namespace

}  // namespace legacy_blocks_test
