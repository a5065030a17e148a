// IPTC data sets and the rights resources against the XMP: the forms of the
// table, the special conversions, and the precedence the digest state decides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/XMP.hpp"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace iptc_reconcile_test {

namespace {

// Writes a record 2 data set with a 16-bit big-endian length: id 25 with "red" becomes 1C 02 19 00
// 03 and the three letters.
std::string DataSet(unsigned id, const std::string& data) {
  return std::string{'\x1C', '\x02', char(id), char(data.size() >> 8), char(data.size())} + data;
}

// The index is fixed, so the array must already hold exactly one item, the default text, for the
// language to land on the item just appended.
void AddGerman(SXMPMeta* meta, const char* rights) {
  meta->AppendArrayItem(kXMP_NS_DC, "rights", 0, rights);
  meta->SetProperty(kXMP_NS_DC, "rights[2]/?xml:lang", "de");
}

class IPTCReconcileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SXMPMeta::Initialize()); }
  void TearDown() override { SXMPMeta::Terminate(); }

  // The parser gets a pointer into the member copy rather than into the argument, which may be a
  // temporary that ends with the call.
  void Parse(const std::string& block) {
    bytes = block;
    iptc.ParseMemory(bytes.data(), XMP_Uns32(bytes.size()));
  }
  std::string Prop(XMP_StringPtr ns, XMP_StringPtr name) {
    std::string v;
    return xmp.GetProperty(ns, name, &v) ? v : "<none>";
  }
  // Asks for occurrence 0, 1, 2 and so on until the return value is 0, so repeated data sets come
  // back in block order and a missing one gives an empty list.
  std::vector<std::string> Values(XMP_Uns8 id) {
    std::vector<std::string> out;
    std::string text;
    for (std::size_t i = 0; iptc.GetDataSetUTF8(id, &text, i) != 0; ++i) out.push_back(text);
    return out;
  }

  // Declared before iptc so that the parsed buffer is destroyed after the object that was given
  // its address.
  std::string bytes;
  IPTC_Writer iptc;
  SXMPMeta xmp;
};

TEST_F(IPTCReconcileTest, ImportForms) {
  // Of the three subject values one is well formed: the second has a seven-digit code and the
  // third has no colon. Both are dropped without disturbing the good one, so the count below is 1.
  Parse(DataSet(5, "Title") + DataSet(105, "Line 1\rLine 2") + DataSet(25, "red") + DataSet(25, "blue") +
        DataSet(4, "011:Profile") + DataSet(12, "IPTC:04001000:x") + DataSet(12, "IPTC:0400100:x") +
        DataSet(12, "nocolon") + DataSet(80, "Ann"));
  ImportIPTC(&xmp, iptc, kDigestMissing);
  std::string text;
  ASSERT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "title", "", &text));
  EXPECT_EQ(text, "Title");
  // A carriage return in the data set becomes a line feed in the XMP; ExportForms checks the
  // opposite direction.
  EXPECT_EQ(Prop(kXMP_NS_Gravenmor, "Headline"), "Line 1\nLine 2");
  EXPECT_EQ(Prop(kXMP_NS_DC, "subject[2]"), "blue");
  EXPECT_EQ(Prop(kXMP_NS_IPTCCore, "IntellectualGenre"), "Profile");
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_IPTCCore, "SubjectCode"), 1);
  // What lies between the first and second colon is kept; the prefix and the trailing name are
  // not.
  EXPECT_EQ(Prop(kXMP_NS_IPTCCore, "SubjectCode[1]"), "04001000");
  // Three-way data sets are the shared-field import's.
  EXPECT_EQ(Prop(kXMP_NS_DC, "creator[1]"), "<none>");

  struct GenreCase {
    const char* value;
    const char* imported;
  };
  // A bare number is looked up, so 011 gives "Profile" and the unknown 999 gives nothing. When
  // text follows the colon it is taken as written: "010:Polls" stays "Polls" and is not replaced
  // by the listed name.
  for (const GenreCase& c : {GenreCase{"011", "Profile"}, GenreCase{"010", "Polls and surveys"},
                             GenreCase{"999", "<none>"}, GenreCase{"010:Polls", "Polls"}}) {
    // A new object for each case, since a value left by the previous one would hide a failed
    // import.
    SXMPMeta fresh;
    IPTC_Reader reader;
    const std::string block = DataSet(4, c.value);
    reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
    ImportIPTC(&fresh, reader, kDigestMissing);
    std::string v;
    EXPECT_EQ(fresh.GetProperty(kXMP_NS_IPTCCore, "IntellectualGenre", &v) ? v : "<none>", c.imported) << c.value;
  }
}

TEST_F(IPTCReconcileTest, DateImport) {
  struct Case {
    const char* date;
    const char* time;  // null: no time data set
    const char* imported;
  };
  // Missing parts of a date become 01, an impossible day such as 99 becomes 28, and separators or
  // a trailing space are tolerated. Seconds of zero are left out, so 103000+0130 reads
  // T10:30+01:30, while 07 is kept. A stray character rejects the whole value: the time "1030x"
  // also discards the valid date beside it, and so does a zone of five digits.
  const Case cases[] = {
      {"2011-1-5", nullptr, "2011-01-05"},
      {"20110599", nullptr, "2011-05-28"},
      {"2011", "1230", "2011-01-01T12:30"},
      {"20110105", "103000+0130", "2011-01-05T10:30+01:30"},
      {"20110105", "103000-0500", "2011-01-05T10:30-05:00"},
      {"20110105", "10:30:07 ", "2011-01-05T10:30:07"},
      {"2011010x", nullptr, "<none>"},
      {"20110105", "1030x", "<none>"},
      {"20110105", "103000+01301", "<none>"},
  };
  for (const Case& c : cases) {
    SXMPMeta fresh;
    IPTC_Reader reader;
    std::string block = DataSet(55, c.date);
    if (c.time != nullptr) block += DataSet(60, c.time);
    reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
    ImportIPTC(&fresh, reader, kDigestMissing);
    std::string v;
    EXPECT_EQ(fresh.GetProperty(kXMP_NS_Gravenmor, "DateCreated", &v) ? v : "<none>", c.imported) << c.date;
  }
}

TEST_F(IPTCReconcileTest, DigestStateDecidesPrecedence) {
  // The file: headline and city changed by another program, the caption
  // as the XMP would write it.
  const std::string block = DataSet(105, "file headline") + DataSet(90, "Berlin") + DataSet(116, "(c) file");
  struct Case {
    int digest;
    const char* headline;
    const char* city;
    const char* rights;
  };
  // A matching digest means the IPTC is as last written, so it is ignored and even the absent city
  // stays absent. Without a digest the IPTC just fills gaps: Berlin comes in, headline and rights
  // stay. A differing digest means someone else edited the block, so its values replace those of
  // the XMP.
  const Case cases[] = {
      {kDigestMatches, "xmp headline", "<none>", "(c) xmp"},
      {kDigestMissing, "xmp headline", "Berlin", "(c) xmp"},
      {kDigestDiffers, "file headline", "Berlin", "(c) file"},
  };
  for (const Case& c : cases) {
    SXMPMeta meta;
    meta.SetProperty(kXMP_NS_Gravenmor, "Headline", "xmp headline");
    meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "(c) xmp");
    AddGerman(&meta, "(c) xmp de");
    IPTC_Reader reader;
    reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
    // The flags say which sources exist; the tags and the image resources are passed as null
    // because neither takes part here.
    ImportLegacyMetadata(&meta, nullptr, &reader, nullptr, c.digest, kLegacy_HasXMP | kLegacy_HasIPTC);
    std::string v;
    EXPECT_EQ(meta.GetProperty(kXMP_NS_Gravenmor, "Headline", &v) ? v : "<none>", c.headline) << c.digest;
    EXPECT_EQ(meta.GetProperty(kXMP_NS_Gravenmor, "City", &v) ? v : "<none>", c.city) << c.digest;
    EXPECT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "rights", "", &v));
    EXPECT_EQ(v, c.rights) << c.digest;
  }

  // A differing digest leaves a data set alone that matches the XMP, so the
  // XMP keeps what the data set cannot hold (another language).
  SXMPMeta meta;
  // The same text as data set 116 in the block, so there is nothing to import for the rights.
  meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "(c) file");
  AddGerman(&meta, "(c) Datei");
  IPTC_Reader reader;
  reader.ParseMemory(block.data(), XMP_Uns32(block.size()));
  ImportLegacyMetadata(&meta, nullptr, &reader, nullptr, kDigestDiffers, kLegacy_HasXMP | kLegacy_HasIPTC);
  std::string v;
  // An import that replaced the property instead of skipping it would have lost this second item.
  EXPECT_EQ(meta.GetProperty(kXMP_NS_DC, "rights[2]", &v) ? v : "<none>", "(c) Datei");
}

// Three fields exist in both places with different values: caption (270 and 120), author (315 and
// 80) and creation date (36868 and 62 with 63). Any value starting with "tag" or the year 2020 in
// the result would show that the wrong source won.
TEST_F(IPTCReconcileTest, SharedFieldsPreferImportableIPTCOverTags) {
  TIFF_FileWriter tiff;
  tiff.SetTagASCII(kTIFF_PrimaryIFD, 270, "tag caption");
  tiff.SetTagASCII(kTIFF_PrimaryIFD, 315, "Tag Author");
  tiff.SetTagASCII(kTIFF_ExifIFD, 36868, "2020:01:02 03:04:05");
  Parse(DataSet(120, "iptc caption") + DataSet(80, "Ann") + DataSet(80, "Bob") + DataSet(62, "20190304") +
        DataSet(63, "101500+0100"));
  ImportLegacyMetadata(&xmp, &tiff, &iptc, nullptr, kDigestMissing, kLegacy_HasIPTC | kLegacy_HasTIFF);
  std::string text;
  ASSERT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "description", "", &text));
  EXPECT_EQ(text, "iptc caption");
  XMP_OptionBits options = 0;
  ASSERT_TRUE(xmp.GetProperty(kXMP_NS_DC, "creator", &text, &options));
  // The creators must form an ordered array, as the order of the names carries meaning.
  EXPECT_NE(options & kXMP_PropArrayIsOrdered, 0u);
  EXPECT_EQ(Prop(kXMP_NS_DC, "creator[2]"), "Bob");
  // Date and time come from separate data sets and are joined; the zero seconds of 101500 are
  // dropped.
  EXPECT_EQ(Prop(kXMP_NS_XMP, "CreateDate"), "2019-03-04T10:15+01:00");
}

TEST_F(IPTCReconcileTest, ExportForms) {
  // The old block has more keywords and cities than the XMP will supply, so the export has to
  // delete the surplus occurrences as well as overwrite the first ones.
  Parse(DataSet(25, "a") + DataSet(25, "b") + DataSet(25, "c") + DataSet(25, "d") + DataSet(25, "e") +
        DataSet(90, "old city") + DataSet(90, "second city") + DataSet(118, "contact") + DataSet(62, "19990101"));
  for (const char* keyword : {"x", "y", "z"})
    xmp.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, keyword);
  xmp.SetProperty(kXMP_NS_Gravenmor, "City", "Line\nbreak");
  xmp.SetProperty(kXMP_NS_IPTCCore, "IntellectualGenre", "Polls & Surveys");
  xmp.AppendArrayItem(kXMP_NS_IPTCCore, "SubjectCode", kXMP_PropValueIsArray, "04001000");
  // Not an eight-digit code, so it must not reach data set 12.
  xmp.AppendArrayItem(kXMP_NS_IPTCCore, "SubjectCode", kXMP_PropValueIsArray, "123");
  xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "caption");
  XMP_DateTime when;
  // Hour 7, minute 8, second 9 with a zone of 4 hours west should come out as 070809-0400.
  when.year = 2024, when.month = 5, when.day = 6, when.hour = 7, when.minute = 8, when.second = 9;
  when.hasDate = when.hasTime = when.hasZone = 1;
  when.zoneSign = kXMP_TimeWestOfUTC, when.zoneHour = 4;
  xmp.SetProperty_Date(kXMP_NS_Gravenmor, "DateCreated", when);
  xmp.SetProperty_Date(kXMP_NS_XMP, "CreateDate", when);
  ExportIPTC(xmp, &iptc);

  EXPECT_EQ(Values(25), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Values(90), (std::vector<std::string>{"Line\rbreak"}));
  // The number is found from the name, and the spelling in the XMP is kept after the colon
  // although the listed name reads "Polls and surveys".
  EXPECT_EQ(Values(4), (std::vector<std::string>{"010:Polls & Surveys"}));
  EXPECT_EQ(Values(12), (std::vector<std::string>{"IPTC:04001000:::"}));
  EXPECT_EQ(Values(120), (std::vector<std::string>{"caption"}));
  EXPECT_EQ(Values(55), (std::vector<std::string>{"20240506"}));
  EXPECT_EQ(Values(60), (std::vector<std::string>{"070809-0400"}));
  EXPECT_EQ(Values(62), (std::vector<std::string>{"20240506"}));  // present before, so rewritten
  EXPECT_EQ(Values(118), (std::vector<std::string>{"contact"}));  // unmapped: left alone
  EXPECT_EQ(Values(116), (std::vector<std::string>{}));

  // Nothing in the XMP: mapped data sets go, 62 is written only when present.
  IPTC_Writer fresh;
  SXMPMeta dated;
  dated.SetProperty_Date(kXMP_NS_XMP, "CreateDate", when);
  ExportIPTC(dated, &fresh);
  EXPECT_EQ(fresh.GetDataSet(62), 0u);
  EXPECT_FALSE(fresh.IsChanged());
}

TEST_F(IPTCReconcileTest, ExportRebuildsTheBlockAndItsDigest) {
  Parse(DataSet(105, "old"));
  GVIR_FileWriter gvir;
  // Starts from an empty set of resources, so whatever is found after the export was created by
  // it.
  gvir.ParseMemory(nullptr, 0);
  xmp.SetProperty(kXMP_NS_Gravenmor, "Headline", "new");
  xmp.SetProperty(kXMP_NS_XMP_Rights, "Marked", "False");
  xmp.SetProperty(kXMP_NS_XMP_Rights, "WebStatement", "http://example.org/\xc3\xa9");
  ExportLegacyMetadata(nullptr, &iptc, kXMP_JPEGFile, &xmp, &gvir);

  ResourceInfo block, digest, marked, url;
  ASSERT_TRUE(gvir.GetResource(kGVIR_IPTC, &block));
  ASSERT_TRUE(gvir.GetResource(kGVIR_IPTCDigest, &digest));
  // The digest has to be taken from the rebuilt block; one kept from the old block would make the
  // next import prefer the IPTC over the XMP.
  EXPECT_EQ(CheckIPTCDigest(block.data, block.dataLength, digest.data), 1);
  IPTC_Reader reread;
  reread.ParseMemory(block.data, block.dataLength);
  std::string text;
  reread.GetDataSetUTF8(105, &text);
  EXPECT_EQ(text, "new");
  ASSERT_TRUE(gvir.GetResource(kGVIR_CopyrightFlag, &marked));
  // False is stored as one zero byte, not as a missing resource, so the length has to be compared
  // too.
  EXPECT_EQ(std::string(static_cast<const char*>(marked.data), marked.dataLength), std::string(1, '\0'));
  ASSERT_TRUE(gvir.GetResource(kGVIR_CopyrightURL, &url));
  // The URL resource is Latin-1: the two UTF-8 bytes C3 A9 shrink to the single byte E9, and the
  // import below widens them again.
  EXPECT_EQ(std::string(static_cast<const char*>(url.data), url.dataLength), "http://example.org/\xe9");

  // And back: the flag byte and a Latin-1 URL.
  SXMPMeta imported;
  const std::string on = "\x01";
  // Replaces the zero byte that the export stored, so a true result cannot be left over from it.
  gvir.SetResource(kGVIR_CopyrightFlag, on.data(), 1);
  ImportGVIRRights(gvir, &imported, kDigestMissing);
  bool flag = false;
  EXPECT_TRUE(imported.GetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", &flag) && flag);
  std::string web;
  EXPECT_TRUE(imported.GetProperty(kXMP_NS_XMP_Rights, "WebStatement", &web));
  EXPECT_EQ(web, "http://example.org/\xc3\xa9");
  SXMPMeta ignored;
  // The flag must be exactly one byte; with two the property is left unset rather than read from
  // the first byte.
  gvir.SetResource(kGVIR_CopyrightFlag, "\x01\x01", 2);
  ImportGVIRRights(gvir, &ignored, kDigestMissing);
  EXPECT_FALSE(ignored.DoesPropertyExist(kXMP_NS_XMP_Rights, "Marked"));
}

TEST_F(IPTCReconcileTest, DNGKeepsNoIPTCOrResources) {
  TIFF_FileWriter tiff;
  const std::string dng = "\x01\x04\x00\x00";
  tiff.SetTag(kTIFF_PrimaryIFD, 50706, kTIFF_ByteType, 4, dng.data());
  tiff.SetTag(kTIFF_PrimaryIFD, 33723, kTIFF_UndefinedType, 3, "abc");
  tiff.SetTag(kTIFF_PrimaryIFD, 34377, kTIFF_UndefinedType, 3, "abc");
  Parse(DataSet(105, "old"));
  xmp.SetProperty(kXMP_NS_Gravenmor, "Headline", "new");
  // The format passed is plain TIFF, so the different treatment of DNG has to follow from the tags
  // themselves.
  ExportLegacyMetadata(&tiff, &iptc, kXMP_TIFFFile, &xmp, nullptr);
  TagInfo info;
  EXPECT_FALSE(tiff.GetTag(kTIFF_PrimaryIFD, 33723, &info));
  EXPECT_FALSE(tiff.GetTag(kTIFF_PrimaryIFD, 34377, &info));
  // The XMP headline differs from data set 105, which would normally rewrite it; here the IPTC
  // export must not run at all.
  EXPECT_FALSE(iptc.IsChanged());
}

}  // namespace

}  // namespace iptc_reconcile_test
