// TIFF and EXIF tags against their tiff/exif properties: the table rows, the
// special conversions, and the precedence rules of the whole reconciliation.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "xmp/TIFF_FileWriter.h"
#include "xmp/XMP.hpp"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/JPEG_Handler.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace {

// Checks the conversions between TIFF/EXIF tags and XMP properties by writing raw tag bytes or
// properties, running an import or export, and comparing the other side. The fixture's tiff and
// xmp are new for every test, since gtest builds one fixture object per test. Its helpers encode
// values through the writer itself, so stored bytes follow the byte order that the reading calls
// use. Tests that loop over cases give each round its own SXMPMeta, so that a property left by one
// case cannot satisfy the next. The last tests call the text helpers and the padding trim of the
// JPEG handler directly.
class ReconcileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SXMPMeta::Initialize()); }
  void TearDown() override { SXMPMeta::Terminate(); }

  // Values are a flat list of numerator, denominator pairs: {50, 1, 10, 1, 30, 1} makes 24 bytes
  // and a tag count of 3. Pass an even number of values, because the count is half the list. A
  // negative number goes in as its unsigned cast, and only the type argument tells the reader
  // whether it is signed.
  void Rationals(XMP_Uns8 ifd, XMP_Uns16 id, std::vector<XMP_Uns32> values, XMP_Uns16 type = kTIFF_RationalType) {
    std::vector<XMP_Uns8> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) tiff.PutUns32(values[i], &bytes[i * 4]);
    tiff.SetTag(ifd, id, type, XMP_Uns32(values.size() / 2), bytes.data());
  }
  void Shorts(XMP_Uns8 ifd, XMP_Uns16 id, std::vector<XMP_Uns16> values) {
    std::vector<XMP_Uns8> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) tiff.PutUns16(values[i], &bytes[i * 2]);
    tiff.SetTag(ifd, id, kTIFF_ShortType, XMP_Uns32(values.size()), bytes.data());
  }
  // Stores exactly the bytes given, with no terminator added. Callers therefore build the string
  // with an explicit length: a plain literal would stop at its first NUL and lose the terminator,
  // or the second text of a two-part value.
  void Ascii(XMP_Uns8 ifd, XMP_Uns16 id, const std::string& bytes) {
    tiff.SetTag(ifd, id, kTIFF_ASCIIType, XMP_Uns32(bytes.size()), bytes.data());
  }
  std::string Prop(XMP_StringPtr ns, XMP_StringPtr name) {
    std::string v;
    return xmp.GetProperty(ns, name, &v) ? v : "<none>";
  }
  // Returns the raw value bytes, so a comparison also covers the terminating NUL and the tag's
  // length.
  std::string Tag(XMP_Uns8 ifd, XMP_Uns16 id) {
    TagInfo info;
    if (!tiff.GetTag(ifd, id, &info)) return "<none>";
    return std::string(static_cast<const char*>(info.dataPtr), info.dataLen);
  }
  // A rational comes back as two entries, numerator first. A remainder shorter than four bytes is
  // left out, and an absent tag gives an empty vector.
  std::vector<XMP_Uns32> Longs(XMP_Uns8 ifd, XMP_Uns16 id) {
    TagInfo info;
    std::vector<XMP_Uns32> out;
    if (!tiff.GetTag(ifd, id, &info)) return out;
    for (XMP_Uns32 i = 0; i + 4 <= info.dataLen; i += 4)
      out.push_back(tiff.GetUns32(static_cast<const XMP_Uns8*>(info.dataPtr) + i));
    return out;
  }

  TIFF_FileWriter tiff;
  SXMPMeta xmp;
};

TEST_F(ReconcileTest, TableImportChecksTypeAndCount) {
  tiff.SetTagLong(kTIFF_PrimaryIFD, 274, 1);  // Orientation must be SHORT
  // Unlike Orientation, ImageWidth is accepted as a LONG, so this one must arrive.
  tiff.SetTagLong(kTIFF_PrimaryIFD, 256, 4000);
  Shorts(kTIFF_PrimaryIFD, 258, {8, 8, 8});
  Rationals(kTIFF_PrimaryIFD, 282, {72, 1, 72, 1});  // two values: not one
  Rationals(kTIFF_PrimaryIFD, 283, {300, 1});
  // Five bytes of nothing but blanks and NULs: the import must create no property at all, not an
  // empty one.
  Ascii(kTIFF_PrimaryIFD, 271, std::string("  \0 \0", 5));
  Ascii(kTIFF_PrimaryIFD, 272, std::string("Model 7\0", 8));
  // Stored as 4294967294 over 3; the signed type is what makes it read back as -2/3.
  Rationals(kTIFF_ExifIFD, 37380, {XMP_Uns32(-2), 3}, kTIFF_SRationalType);
  ImportStandardMappings(kTIFF_PrimaryIFD, tiff, &xmp);
  ImportStandardMappings(kTIFF_ExifIFD, tiff, &xmp);

  EXPECT_EQ(Prop(kXMP_NS_TIFF, "Orientation"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "ImageWidth"), "4000");
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_TIFF, "BitsPerSample"), 3);
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "BitsPerSample[3]"), "8");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "XResolution"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "YResolution"), "300/1");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "Make"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "Model"), "Model 7");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ExposureBiasValue"), "-2/3");
  // The thumbnail IFD has no table to import from, and asking for it is an error rather than an
  // empty result.
  EXPECT_THROW(ImportStandardMappings(kTIFF_TNailIFD, tiff, &xmp), XMP_Error);
}

// The mode of a table row decides what an export does with a tag. As the cases below show, mode 0
// writes nothing, mode 1 deletes a tag whose property is absent, mode 2 keeps such a tag, and mode
// 3 writes only where the tag is absent.
TEST_F(ReconcileTest, TableExportModes) {
  Ascii(kTIFF_PrimaryIFD, 272, std::string("Old model\0", 10));
  Ascii(kTIFF_PrimaryIFD, 305, std::string("Old tool\0", 9));
  tiff.SetTagShort(kTIFF_PrimaryIFD, 274, 6);
  xmp.SetProperty(kXMP_NS_TIFF, "Make", "New make");    // mode 3, absent: created
  xmp.SetProperty(kXMP_NS_TIFF, "Model", "New model");  // mode 3, present: kept
  xmp.SetProperty(kXMP_NS_TIFF, "ImageWidth", "99");    // mode 0
  // A whole number without a slash is taken as a fraction over 1, giving 300/1. The next value has
  // text after its fraction and is refused entirely instead of being cut to 72/1.
  xmp.SetProperty(kXMP_NS_TIFF, "XResolution", "300");
  xmp.SetProperty(kXMP_NS_TIFF, "YResolution", "72/1 dpi");
  xmp.SetProperty(kXMP_NS_TIFF, "ResolutionUnit", "2");
  ExportStandardMappings(&tiff, kTIFF_PrimaryIFD, xmp);

  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 271), std::string("New make\0", 9));
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 272), std::string("Old model\0", 10));
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 305), "<none>");  // mode 1, lacking: deleted
  XMP_Uns16 orientation = 0;
  EXPECT_TRUE(tiff.GetTagShort(kTIFF_PrimaryIFD, 274, &orientation));  // mode 2: kept
  EXPECT_EQ(orientation, 6);
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 256), "<none>");
  EXPECT_EQ(Longs(kTIFF_PrimaryIFD, 282), (std::vector<XMP_Uns32>{300, 1}));
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 283), "<none>");
  XMP_Uns16 unit = 0;
  EXPECT_TRUE(tiff.GetTagShort(kTIFF_PrimaryIFD, 296, &unit));
  EXPECT_EQ(unit, 2);
}

// Covers the EXIF values that hold a small table. The OECF and SFR ones hold two 16-bit counts,
// one NUL-terminated name per column, then one rational for each cell. A fault anywhere must leave
// the whole property out, never a half-filled struct.
TEST_F(ReconcileTest, MeasurementTablesImport) {
  // Builds a table value: column and row counts, then the given bytes.
  auto table = [&](XMP_Uns16 columns, XMP_Uns16 rows, const std::string& rest) {
    std::string bytes(4, '\0');
    tiff.PutUns16(columns, &bytes[0]);
    tiff.PutUns16(rows, &bytes[2]);
    return bytes + rest;
  };
  auto rational = [&](XMP_Uns32 num, XMP_Uns32 denom) {
    std::string bytes(8, '\0');
    tiff.PutUns32(num, &bytes[0]);
    tiff.PutUns32(denom, &bytes[4]);
    return bytes;
  };
  // Encodes code units, not characters, so a case can hold a surrogate pair or half of one.
  auto utf16 = [&](std::initializer_list<XMP_Uns16> units) {
    std::string bytes;
    for (XMP_Uns16 u : units) {
      char b[2];
      tiff.PutUns16(u, b);
      bytes.append(b, 2);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    XMP_Uns16 tag;
    std::string value;
    XMP_StringPtr path;  // checked property path, "" for none at all
    const char* expected;
  };
  const std::string names = std::string("ISO\0EV\0", 7);
  // The same bytes for -3 over 2 give "-3/2" in OECF but "4294967293/2" in the SFR table, whose
  // cells are unsigned. A 2 by 2 CFA table needs exactly four cell bytes, so three are refused. In
  // the settings, the units 0xD83D 0xDE00 form one character, U+1F600, which is four bytes in
  // UTF-8; a lone 0xDC00 has no such form and voids the value.
  const Case cases[] = {
      {"OECF values", 34856, table(2, 1, names + rational(XMP_Uns32(-3), 2) + rational(5, 1)), "OECF/exif:Values[1]",
       "-3/2"},
      {"OECF names", 34856, table(2, 1, names + rational(1, 2) + rational(5, 1)), "OECF/exif:Names[2]", "EV"},
      {"OECF rows", 34856, table(2, 1, names + rational(1, 2) + rational(5, 1)), "OECF/exif:Rows", "1"},
      {"OECF names past the data", 34856, table(2, 1, "ISO\0EV"), "OECF", "<none>"},
      {"OECF name not UTF-8", 34856, table(1, 1, std::string("\xff\0", 2) + rational(1, 1)), "OECF", "<none>"},
      {"OECF values short", 34856, table(2, 1, names + rational(1, 2)), "OECF", "<none>"},
      {"OECF zero denominator", 34856, table(1, 1, std::string("a\0", 2) + rational(1, 0)), "OECF", "<none>"},
      {"OECF too short", 34856, "ab", "OECF", "<none>"},
      {"SFR unsigned", 41484, table(1, 1, std::string("a\0", 2) + rational(XMP_Uns32(-3), 2)),
       "SpatialFrequencyResponse/exif:Values[1]", "4294967293/2"},
      {"CFA values", 41730, table(2, 2, std::string("\0\1\1\2", 4)), "CFAPattern/exif:Values[4]", "2"},
      {"CFA wrong size", 41730, table(2, 2, std::string("\0\1\1", 3)), "CFAPattern", "<none>"},
      {"settings", 41995, table(0, 0, utf16({'I', 'S', 'O', 0, 0xD83D, 0xDE00, 0})),
       "DeviceSettingDescription/exif:Settings[2]", "\xF0\x9F\x98\x80"},
      {"settings unterminated", 41995, table(0, 0, utf16({'I', 'S'})), "DeviceSettingDescription", "<none>"},
      {"settings lone surrogate", 41995, table(0, 0, utf16({0xDC00, 0})), "DeviceSettingDescription", "<none>"},
  };
  for (const Case& c : cases) {
    // The values were encoded through the fixture's tiff but are read through this writer, so both
    // must use the same byte order.
    TIFF_FileWriter fresh;
    fresh.SetTag(kTIFF_ExifIFD, c.tag, kTIFF_UndefinedType, XMP_Uns32(c.value.size()), c.value.data());
    SXMPMeta meta;
    ImportTIFFAndEXIF(&meta, fresh);
    std::string v;
    EXPECT_EQ(meta.GetProperty(kXMP_NS_EXIF, c.path, &v) ? (v.empty() ? "<struct>" : v) : "<none>",
              std::string(c.expected))
        << c.what;
  }
}

TEST_F(ReconcileTest, SpecialConversionsImport) {
  Ascii(kTIFF_ExifIFD, 36867, std::string("2024:05:06 07:08:09\0", 20));
  // Digits after the decimal point, not a count of units: "5" is half a second, hence the
  // 500000000 nanoseconds expected below.
  Ascii(kTIFF_ExifIFD, 37521, std::string("5\0", 2));
  Ascii(kTIFF_PrimaryIFD, 306, std::string("2023:01:02 03:04:05\0", 20));
  Ascii(kTIFF_GPSInfoIFD, 1, std::string("N\0", 2));
  Rationals(kTIFF_GPSInfoIFD, 2, {50, 1, 10, 1, 30, 1});
  Ascii(kTIFF_GPSInfoIFD, 3, std::string("W\0", 2));
  // The minutes are 1050/100, so the fraction moves into the minutes and the result is
  // "50,10.50W". The latitude above has whole parts and keeps the degrees, minutes, seconds form.
  Rationals(kTIFF_GPSInfoIFD, 4, {50, 1, 1050, 100, 0, 1});
  // An unsigned rational holding the bits of -20. The import takes the sign out of the number and
  // into GPSAltitudeRef, giving 20/1 and 1, although no reference tag was set.
  Rationals(kTIFF_GPSInfoIFD, 6, {XMP_Uns32(-20), 1});
  Rationals(kTIFF_GPSInfoIFD, 7, {13, 1, 14, 1, 155, 10});
  Ascii(kTIFF_GPSInfoIFD, 29, std::string("2024:05:06\0", 11));
  const XMP_Uns8 version[4] = {2, 3, 0, 0};
  tiff.SetTag(kTIFF_GPSInfoIFD, 0, kTIFF_ByteType, 4, version);
  // 0x59 is binary 0101 1001: bit 0 is Fired, bits 1 and 2 are Return (0), bits 3 and 4 are Mode
  // (3), bit 5 is Function (0) and bit 6 is RedEyeMode (1).
  tiff.SetTagShort(kTIFF_ExifIFD, 37385, 0x59);
  tiff.SetTag(kTIFF_ExifIFD, 36864, kTIFF_UndefinedType, 4, "0232");
  tiff.SetTagEncodedString(kTIFF_ExifIFD, 37510, "a comment  ", kTIFF_EncodeASCII);
  Shorts(kTIFF_ExifIFD, 34855, {400});
  xmp.AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, "1");  // replaced: no 65535 in the file
  ImportTIFFAndEXIF(&xmp, tiff);

  XMP_DateTime original;
  ASSERT_TRUE(xmp.GetProperty_Date(kXMP_NS_EXIF, "DateTimeOriginal", &original));
  EXPECT_EQ(original.nanosecond, 500000000);
  EXPECT_EQ(original.hasZone, 0);
  EXPECT_EQ(Prop(kXMP_NS_XMP, "ModifyDate").substr(0, 19), "2023-01-02T03:04:05");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSLatitude"), "50,10,30N");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSLongitude"), "50,10.50W");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSAltitude"), "20/1");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSAltitudeRef"), "1");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSTimeStamp"), "2024-05-06T13:14:15.5Z");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSVersionID"), "2.3.0.0");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ExifVersion"), "0232");
  std::string comment;
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_EXIF, "UserComment", "", &comment));
  EXPECT_EQ(comment, "a comment");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ISOSpeedRatings[1]"), "400");
  const std::pair<const char*, const char*> flash[] = {
      {"Fired", "True"}, {"Return", "0"}, {"Mode", "3"}, {"Function", "False"}, {"RedEyeMode", "True"}};
  for (auto [field, value] : flash) {
    std::string v;
    EXPECT_TRUE(xmp.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, field, &v)) << field;
    EXPECT_EQ(v, value) << field;
  }
}

TEST_F(ReconcileTest, UserCommentsWithoutReadableTextImportNothing) {
  // Each value opens with the eight-byte ASCII code; only the bytes after it are text.
  const std::pair<const char*, std::string> comments[] = {
      {"text after a NUL", std::string("ASCII\0\0\0\0\0\x0f\x01", 12)},
      {"not UTF-8", std::string("ASCII\0\0\0ch\x9f\x95t", 13)},
      {"blanks only", std::string("ASCII\0\0\0   ", 11)},
  };
  for (const auto& [what, bytes] : comments) {
    SXMPMeta fresh;
    tiff.SetTag(kTIFF_ExifIFD, 37510, kTIFF_UndefinedType, XMP_Uns32(bytes.size()), bytes.data());
    ImportTIFFAndEXIF(&fresh, tiff);
    EXPECT_FALSE(fresh.DoesPropertyExist(kXMP_NS_EXIF, "UserComment")) << what;
  }
}

// The date tag stays valid, so only the time can stop the import. The stamps are hour 24, minute
// 60, and an hour of 0xFF000000, which would turn negative in a signed 32-bit number and slip
// under an upper limit.
TEST_F(ReconcileTest, GPSTimeStampOutsideADayImportsNothing) {
  Ascii(kTIFF_GPSInfoIFD, 29, std::string("2024:05:06\0", 11));
  for (const std::vector<XMP_Uns32>& stamp :
       {std::vector<XMP_Uns32>{24, 1, 0, 1, 0, 1}, {1, 1, 60, 1, 0, 1}, {4278190080u, 1, 0, 1, 0, 1}}) {
    Rationals(kTIFF_GPSInfoIFD, 7, stamp);
    SXMPMeta meta;
    ImportTIFFAndEXIF(&meta, tiff);
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_EXIF, "GPSTimeStamp")) << stamp[0] << ":" << stamp[2];
  }
}

// 65535 is the largest SHORT and here means that the real speed did not fit, so the XMP value wins
// on import. On export 102400 has no 16-bit form: no tag is written, and the property must stay in
// the XMP, or the speed would be lost.
TEST_F(ReconcileTest, ISOSpeedOverflowKeepsTheXMP) {
  Shorts(kTIFF_ExifIFD, 34855, {100, 65535});
  xmp.AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, "102400");
  ImportTIFFAndEXIF(&xmp, tiff);
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ISOSpeedRatings[1]"), "102400");

  TIFF_FileWriter fresh;
  ExportLegacyMetadata(&fresh, nullptr, kXMP_JPEGFile, &xmp, nullptr);
  TagInfo info;
  EXPECT_FALSE(fresh.GetTag(kTIFF_ExifIFD, 34855, &info));
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ISOSpeedRatings[1]"), "102400");
}

TEST_F(ReconcileTest, SpecialConversionsExport) {
  // Only year and month are known. The tag keeps its fixed 20 bytes, with blanks in place of the
  // missing parts.
  xmp.SetProperty(kXMP_NS_XMP, "ModifyDate", "2024-05");
  // A fraction of a second left from an earlier ModifyDate; the new date has none, so the export
  // must delete this tag.
  Ascii(kTIFF_ExifIFD, 37520, std::string("12\0", 3));
  // The tag takes the local time as written, 07:08:09, and drops the zone. GPSTimeStamp below is
  // converted to UTC instead: 12:00:30.5 at +01:00 becomes 11, 0 and 30500000/1000000.
  xmp.SetProperty(kXMP_NS_EXIF, "DateTimeOriginal", "2024-05-06T07:08:09.25+02:00");
  // 51.5 minutes are stored as 515/10, with 0/1 for the seconds.
  xmp.SetProperty(kXMP_NS_EXIF, "GPSLatitude", "48,51.5N");
  xmp.SetProperty(kXMP_NS_EXIF, "GPSLongitude", "2,17,40");  // no letter: nothing written
  xmp.SetProperty(kXMP_NS_EXIF, "GPSTimeStamp", "2024-05-06T12:00:30.5+01:00");
  xmp.AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, "200");
  xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "Chart");
  xmp.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann");
  xmp.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Bo");
  xmp.SetProperty(kXMP_NS_TIFF, "Make", "Kelbo");
  xmp.SetProperty(kXMP_NS_EXIF, "FNumber", "28/10");
  ExportLegacyMetadata(&tiff, nullptr, kXMP_JPEGFile, &xmp, nullptr);

  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 306), std::string("2024:05:     :  :  \0", 20));
  EXPECT_EQ(Tag(kTIFF_ExifIFD, 37520), "<none>");
  EXPECT_EQ(Tag(kTIFF_ExifIFD, 36867), std::string("2024:05:06 07:08:09\0", 20));
  EXPECT_EQ(Tag(kTIFF_ExifIFD, 37521), std::string("25\0", 3));
  EXPECT_EQ(Tag(kTIFF_GPSInfoIFD, 1), std::string("N\0", 2));
  EXPECT_EQ(Longs(kTIFF_GPSInfoIFD, 2), (std::vector<XMP_Uns32>{48, 1, 515, 10, 0, 1}));
  EXPECT_EQ(Tag(kTIFF_GPSInfoIFD, 4), "<none>");
  EXPECT_EQ(Longs(kTIFF_GPSInfoIFD, 7), (std::vector<XMP_Uns32>{11, 1, 0, 1, 30500000, 1000000}));
  EXPECT_EQ(Tag(kTIFF_GPSInfoIFD, 29), std::string("2024:05:06\0", 11));
  XMP_Uns16 iso = 0;
  EXPECT_TRUE(tiff.GetTagShort(kTIFF_ExifIFD, 34855, &iso));
  EXPECT_EQ(iso, 200);
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 270), std::string("Chart\0", 6));
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 315), std::string("Ann; Bo\0", 8));
  EXPECT_EQ(Tag(kTIFF_PrimaryIFD, 271), std::string("Kelbo\0", 6));
  EXPECT_EQ(Longs(kTIFF_ExifIFD, 33437), (std::vector<XMP_Uns32>{28, 10}));
  // The written XMP keeps no tiff/exif values: they live in the tags.
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "Make"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "FNumber"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "ISOSpeedRatings"), "<none>");
}

// With XMP and TIFF both present, a description in the XMP beats the tag, while a tiff property
// without a tag, such as Make, is dropped as outdated. GPSLatitude survives although the file has
// no GPS tags.
TEST_F(ReconcileTest, LegacyImportPrecedence) {
  // Two NUL-separated rights texts, a Latin-1 artist, a description the XMP
  // already has, and a creation date.
  Ascii(kTIFF_PrimaryIFD, 33432, std::string("Photo: A\0Edit: B\0", 17));
  Ascii(kTIFF_PrimaryIFD, 315, std::string("Ren\xe9\0", 5));
  Ascii(kTIFF_PrimaryIFD, 270, std::string("from tag\0", 9));
  // The two dates differ on purpose: this one must reach CreateDate, and the one in 36867 must
  // reach DateTimeOriginal and DateCreated.
  Ascii(kTIFF_ExifIFD, 36868, std::string("2020:01:02 03:04:05\0", 20));
  Ascii(kTIFF_ExifIFD, 36867, std::string("2020:01:01 00:00:01\0", 20));
  xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "from xmp");
  xmp.SetProperty(kXMP_NS_TIFF, "Make", "stale");
  xmp.SetProperty(kXMP_NS_EXIF, "GPSLatitude", "1,2.5N");  // kept from the XMP
  ImportLegacyMetadata(&xmp, &tiff, nullptr, nullptr, kDigestMissing, kLegacy_HasXMP | kLegacy_HasTIFF);

  std::string text;
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "rights", "", &text));
  EXPECT_EQ(text, "Photo: A\nEdit: B");
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "description", "", &text));
  EXPECT_EQ(text, "from xmp");
  EXPECT_EQ(Prop(kXMP_NS_DC, "creator[1]"), "Ren\xc3\xa9");
  EXPECT_EQ(Prop(kXMP_NS_XMP, "CreateDate").substr(0, 19), "2020-01-02T03:04:05");
  EXPECT_EQ(Prop(kXMP_NS_TIFF, "Make"), "<none>");
  EXPECT_EQ(Prop(kXMP_NS_EXIF, "GPSLatitude"), "1,2.5N");
  EXPECT_EQ(Prop(kXMP_NS_Gravenmor, "DateCreated"), Prop(kXMP_NS_EXIF, "DateTimeOriginal"));
}

TEST_F(ReconcileTest, TextUtilities) {
  char text[] = "ab  \0\0";
  // The length covers two blanks and two NULs. All four are trimmed, and a terminator is written
  // over the first blank.
  EXPECT_EQ(TrimTrailingSpaces(text, 6), 2u);
  EXPECT_EQ(text[2], 0);
  // Parsing stops at the first character that is not a digit, so leading blanks give 0.
  EXPECT_EQ(ParseDecimalDigits("12x4", 4), 12u);
  EXPECT_EQ(ParseDecimalDigits("  12", 4), 0u);
  EXPECT_TRUE(ReconcileUtils_IsUTF8("R\xc3\xa9", 3));
  EXPECT_FALSE(ReconcileUtils_IsUTF8("R\xe9", 2));
  EXPECT_FALSE(ReconcileUtils_IsUTF8("\xc3", 1));
  // Overlong forms, a surrogate and a value past U+10FFFF, which an XMP
  // parser refuses; the largest character is taken.
  for (const char* bad : {"\xc1\xb9", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80"})
    EXPECT_FALSE(ReconcileUtils_IsUTF8(bad, std::strlen(bad))) << bad;
  EXPECT_TRUE(ReconcileUtils_IsUTF8("\xf4\x8f\xbf\xbf", 4));
  // 0x80 becomes the euro sign, as in Windows-1252; in Latin-1 it would be a control character.
  EXPECT_EQ(LocalTextToUTF8("\xe9\x80", 2), "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(UTF8ToLocalText("\xc3\xa9", 2), "\xe9");
}

// Trimming needs three things at once: a block of exactly this full size, the maker name set here,
// and a long run of zeros after little or no extra data.
TEST_F(ReconcileTest, TrimFullExifCutsOnlyZeroPadding) {
  Ascii(kTIFF_PrimaryIFD, 271, std::string("NIKON CORPORATION\0", 18));
  const void* data = nullptr;
  const XMP_Uns32 used = tiff.UpdateMemory(&data);
  const std::string stream(static_cast<const char*>(data), used);
  struct Case {
    std::string tail;
    std::size_t expected;
  };
  // With 63 bytes of data after the stream, the cut leaves 63 zeros behind them, hence used + 63 +
  // 63. One more byte of data, or only 64 zeros at the end, and the block keeps its full size.
  const Case cases[] = {
      {std::string(65526 - used, '\0'), used},                                           // zeros only
      {std::string(63, '\x01') + std::string(65526 - used - 63, '\0'), used + 63 + 63},  // short run of data
      {std::string(64, '\x01') + std::string(65526 - used - 64, '\0'), 65526},           // 64 bytes of data: kept
      {std::string(65526 - used - 64, '\x01') + std::string(64, '\0'), 65526},           // 64 trailing zeros: kept
  };
  for (const Case& c : cases) {
    std::string exif = stream + c.tail;
    ASSERT_EQ(exif.size(), 65526u);
    JPEG_MetaHandler::TrimFullExif(&exif);
    EXPECT_EQ(exif.size(), c.expected);
  }
  std::string other = stream + std::string(65526 - used, '\0');
  // The new name has the same length, so offsets and total size stay as they were and the maker is
  // the only difference from the first case.
  other.replace(other.find("NIKON"), 5, "KELBO");
  JPEG_MetaHandler::TrimFullExif(&other);
  EXPECT_EQ(other.size(), 65526u);
}

}  // namespace
