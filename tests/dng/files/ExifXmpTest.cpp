// The EXIF record's exchange with XMP in its three modes: values, derived
// values, lens names, creators, GPS text forms and dates.
#include <gtest/gtest.h>

#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_host.h"

namespace {

// A missing property comes back as a marker that differs from an empty value, so a test can tell
// the two apart. The text is copied into the returned std::string before s is destroyed.
std::string Text(const dng_xmp& xmp, const char* ns, const char* path) {
  dng_utf8_string s;
  return xmp.GetString(ns, path, s) ? s.Get() : "<absent>";
}

// Joins the items with a bar, so an empty item in the middle shows as two bars in a row. An array
// whose single item is empty gives an empty string, which differs from the marker for a missing
// array.
std::string Items(const dng_xmp& xmp, const char* ns, const char* path) {
  dng_string_list list;
  if (!xmp.GetStringList(ns, path, list)) return "<absent>";
  std::string out;
  for (uint32 i = 0; i < list.Count(); ++i) out += std::string(i ? "|" : "") + list[i].Get();
  return out;
}

}  // namespace

TEST(ExifXmpTest, ExposureRoundsAndUpdateMode) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  dng_exif exif;
  exif.fExposureTime = dng_unsigned_rational(1, 60);
  // Planted so that the check below shows SyncExif removing the property, not merely never writing
  // it.
  xmp.SetString(XMP_NS_EXIF, "NativeDigest", dng_utf8_string("x"));
  xmp.SyncExif(exif);
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "ExposureTime"), "1/60");
  // The record holds no shutter speed, so it is derived from the exposure time: -log2(1/60) =
  // 5.906891, written over a denominator of one million.
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "ShutterSpeedValue"), "5906891/1000000");
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "ExifVersion"), "0221");
  EXPECT_FALSE(xmp.Exists(XMP_NS_EXIF, "NativeDigest"));

  // Updating from XMP keeps EXIF authoritative for these values.
  const dng_exif original = exif;
  // The XMP value now disagrees with the record, so the checks below can tell which side won: 1/60
  // must survive in the record and replace 1/125 in the XMP.
  xmp.SetString(XMP_NS_EXIF, "ExposureTime", dng_utf8_string("1/125"));
  xmp.SyncExif(exif, &original, true, false);
  EXPECT_EQ(exif.fExposureTime.n, 1u);
  EXPECT_EQ(exif.fExposureTime.d, 60u);
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "ExposureTime"), "1/60");

  // The removal mode moves the values out of XMP.
  xmp.SyncExif(exif, &original, true, true);
  EXPECT_FALSE(xmp.Exists(XMP_NS_EXIF, "ExposureTime"));
  EXPECT_FALSE(xmp.Exists(XMP_NS_EXIF, "ShutterSpeedValue"));
  EXPECT_FALSE(xmp.Exists(XMP_NS_EXIF, "ExifVersion"));
}

TEST(ExifXmpTest, XMPFillsWhatEXIFLacks) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  dng_exif exif;
  // 0xFFFF is the largest value a 16-bit ISO tag can hold, so the exchange takes it as a possible
  // overflow and lets a larger XMP value such as 102400 replace it.
  exif.fISOSpeedRatings[0] = 0xFFFF;
  exif.fMake.Set("Kelbo");
  xmp.SetString(XMP_NS_EXIF, "FNumber", dng_utf8_string("28/10"));
  // Make is set on both sides with different values. The record's value wins and is written over
  // this one, while FNumber, which the record lacks, is taken from XMP.
  xmp.SetString(XMP_NS_TIFF, "Make", dng_utf8_string("Other"));
  dng_string_list iso;
  iso.Append(dng_utf8_string("102400"));
  xmp.SetStringList(XMP_NS_EXIF, "ISOSpeedRatings", iso, false);
  xmp.SetString(XMP_NS_AUX, "ApproximateFocusDistance", dng_utf8_string("3/2"));
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fFNumber.n, 28u);
  EXPECT_EQ(exif.fFNumber.d, 10u);
  // The aperture value is derived from the f-number that has just come from XMP: 2 * log2(2.8) =
  // 2.970854. The filling therefore has to happen before the derivation.
  EXPECT_NEAR(exif.fApertureValue.AsReal64(), 2.970854, 1e-6);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 102400u);
  EXPECT_STREQ(exif.fMake.Get(), "Kelbo");
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Make"), "Kelbo");
  EXPECT_EQ(exif.fApproxFocusDistance.AsReal64(), 1.5);

  // 0xFFFF stays when XMP has nothing better.
  dng_xmp empty(host.Allocator());
  dng_exif high;
  high.fISOSpeedRatings[0] = 0xFFFF;
  empty.SyncExif(high);
  EXPECT_EQ(high.fISOSpeedRatings[0], 0xFFFFu);
}

TEST(ExifXmpTest, LensNames) {
  dng_host host;
  // The four rationals are the shortest and longest focal length and the f-number at each; 0/0
  // means unknown. Equal focal lengths or f-numbers collapse to one number, so 50-50 at 1.8 gives
  // "50.0 mm f/1.8". A given name is kept unless it is the placeholder "Lens F/0.0", and with
  // neither name nor numbers no property is written.
  const struct {
    dng_unsigned_rational info[4];
    const char* name;
    const char* expect;
  } cases[] = {
      {{{24, 1}, {70, 1}, {28, 10}, {28, 10}}, "", "24.0-70.0 mm f/2.8"},
      {{{50, 1}, {50, 1}, {18, 10}, {0, 0}}, "", "50.0 mm f/1.8"},
      {{{24, 1}, {105, 1}, {35, 10}, {56, 10}}, "", "24.0-105.0 mm f/3.5-5.6"},
      {{{18, 1}, {55, 1}, {0, 0}, {0, 0}}, "", "18.0-55.0 mm"},
      {{{50, 1}, {50, 1}, {18, 10}, {18, 10}}, "Lens F/0.0", "50.0 mm f/1.8"},
      {{{50, 1}, {50, 1}, {18, 10}, {18, 10}}, "Kelbo 50", "Kelbo 50"},
      {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, "", "<absent>"},
  };
  for (const auto& c : cases) {
    // SyncExif writes to both sides, so each case needs a fresh pair; a lens name left from the
    // previous row would hide the derived one.
    dng_xmp xmp(host.Allocator());
    dng_exif exif;
    for (int i = 0; i < 4; ++i) exif.fLensInfo[i] = c.info[i];
    exif.fLensName.Set(c.name);
    xmp.SyncExif(exif);
    EXPECT_EQ(Text(xmp, XMP_NS_AUX, "Lens"), c.expect) << c.name;
  }
  // LensInfo round trip through its text.
  dng_xmp xmp(host.Allocator());
  xmp.SetString(XMP_NS_AUX, "LensInfo", dng_utf8_string("24/1 70/1 28/10 40/10"));
  dng_exif exif;
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fLensInfo[3].n, 40u);
  // The name derived from LensInfo also reaches the record: 28/10 and 40/10 differ, so both
  // f-numbers appear.
  EXPECT_STREQ(exif.fLensName.Get(), "24.0-70.0 mm f/2.8-4.0");
}

TEST(ExifXmpTest, ArtistAndCreators) {
  dng_host host;
  // The artist string is split at semicolons. Quotes protect a semicolon inside a name, and a
  // doubled quote inside quotes stands for one. When the quoting is malformed, by text after the
  // closing quote or by a quote left open, the whole string becomes a single item, unchanged.
  const struct {
    const char* artist;
    const char* items;
  } toXMP[] = {
      {"Ann; Bob", "Ann|Bob"},    {"\"Ann; Bob\"; Cy", "Ann; Bob|Cy"}, {"\"He said \"\"hi\"\"\"", "He said \"hi\""},
      {"\"Ann\" x", "\"Ann\" x"}, {"\"open; Bob", "\"open; Bob"},      {"Ann; ; Bob", "Ann||Bob"},
  };
  for (const auto& c : toXMP) {
    dng_xmp xmp(host.Allocator());
    dng_exif exif;
    exif.fArtist.Set(c.artist);
    xmp.SyncExif(exif);
    EXPECT_EQ(Items(xmp, XMP_NS_DC, "creator"), c.items) << c.artist;
  }
  dng_xmp xmp(host.Allocator());
  dng_string_list creators;
  for (const char* s : {"Ann; Bob", "Cy", "\"Q\""}) creators.Append(dng_utf8_string(s));
  xmp.SetStringList(XMP_NS_DC, "creator", creators, false);
  dng_exif exif;
  // Unlike Make above, the creators in XMP replace an artist that the record already has, even
  // without the update mode.
  exif.fArtist.Set("Old");
  xmp.SyncExif(exif);
  // The reverse of the splitting: a name with a semicolon or a quote is put in quotes and its own
  // quotes are doubled, so it splits back into the same items. Cy needs no quoting.
  EXPECT_STREQ(exif.fArtist.Get(), "\"Ann; Bob\"; Cy; \"\"\"Q\"\"\"");

  // A deletion in XMP while updating is recorded with an empty item.
  dng_xmp edited(host.Allocator());
  dng_exif original;
  original.fArtist.Set("Ann");
  // The record equals the original, so the missing creator in XMP can only mean that it was
  // deleted there.
  dng_exif current = original;
  edited.SyncExif(current, &original, true, false);
  EXPECT_TRUE(current.fArtist.IsEmpty());
  // An empty string, not the marker for absence: the array exists, so a later exchange can see the
  // deletion.
  EXPECT_EQ(Items(edited, XMP_NS_DC, "creator"), "");
}

TEST(ExifXmpTest, GPSTextForms) {
  // Whole degrees, minutes and seconds are written as three parts. A fractional part folds the
  // seconds into the minutes: 25 + 19.07/60 = 25.3178. The last row carries its minutes into the
  // degrees: 4000000000 minutes are 66666666 degrees and 40 minutes, a sum that needs more than 32
  // bits when counted in minutes. An unknown reference or a zero denominator in the degrees gives
  // an empty text.
  const struct {
    const char* ref;
    dng_unsigned_rational coord[3];
    const char* text;
  } encodes[] = {
      {"N", {{37, 1}, {25, 1}, {1907, 100}}, "37,25.3178N"},
      {"N", {{37, 1}, {25, 1}, {19, 1}}, "37,25,19N"},
      {"w", {{122, 1}, {5, 1}, {0, 0}}, "122,5W"},
      {"X", {{37, 1}, {25, 1}, {19, 1}}, ""},
      {"NS", {{37, 1}, {25, 1}, {19, 1}}, ""},
      {"S", {{37, 0}, {25, 1}, {19, 1}}, ""},
      {"E", {{4000000000u, 1}, {4000000000u, 1}, {1, 3}}, "4066666666,40.0056E"},
  };
  for (const auto& c : encodes) {
    EXPECT_STREQ(dng_xmp::EncodeGPSCoordinate(dng_utf8_string(c.ref), c.coord).Get(), c.text) << c.text;
  }

  // Decimal minutes are read over 10000 with seconds of 0/1, while a third part is read as seconds
  // over 100. A sign, a missing direction letter, a missing number or a value out of range makes
  // the whole text invalid.
  const struct {
    const char* text;
    const char* ref;
    dng_unsigned_rational coord[3];
  } decodes[] = {
      {"37,25.3178N", "N", {{37, 1}, {253178, 10000}, {0, 1}}},
      {"37,25,19.07s", "S", {{37, 1}, {25, 1}, {1907, 100}}},
      {"37 dg 25' 19\" E", "E", {{37, 1}, {25, 1}, {1900, 100}}},
      {"37W", "W", {{37, 1}, {0, 10000}, {0, 1}}},
      {"-37,25N", "", {{0, 0}, {0, 0}, {0, 0}}},
      {"37,25", "", {{0, 0}, {0, 0}, {0, 0}}},
      {"N", "", {{0, 0}, {0, 0}, {0, 0}}},
      {"1,1e300N", "", {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : decodes) {
    // The outputs start with junk so that a rejected text is seen to clear them, not just to leave
    // them alone.
    dng_utf8_string ref("junk");
    dng_unsigned_rational coord[3] = {{9, 9}, {9, 9}, {9, 9}};
    dng_xmp::DecodeGPSCoordinate(dng_utf8_string(c.text), ref, coord);
    EXPECT_STREQ(ref.Get(), c.ref) << c.text;
    for (int i = 0; i < 3; ++i) {
      // Numerator and denominator are compared separately, because 0/1 and 0/10000 are equal as
      // values but tell which form was read.
      EXPECT_EQ(coord[i].n, c.coord[i].n) << c.text << " " << i;
      EXPECT_EQ(coord[i].d, c.coord[i].d) << c.text << " " << i;
    }
  }

  const dng_unsigned_rational stamp[3] = {{14, 1}, {5, 1}, {3, 1}};
  EXPECT_STREQ(dng_xmp::EncodeGPSDateTime(dng_utf8_string("2010:06:30"), stamp).Get(), "2010-06-30T14:05:03Z");
  EXPECT_STREQ(dng_xmp::EncodeGPSDateTime(dng_utf8_string(""), stamp).Get(), "14:05:03Z");
  const dng_unsigned_rational fraction[3] = {{14, 1}, {5, 1}, {3125, 1000}};
  // Month 13 makes the date invalid, so it is dropped and the time alone is written; 3125/1000
  // keeps its fraction as 03.125.
  EXPECT_STREQ(dng_xmp::EncodeGPSDateTime(dng_utf8_string("2010:13:30"), fraction).Get(), "14:05:03.125Z");

  dng_utf8_string date;
  dng_unsigned_rational time[3];
  dng_xmp::DecodeGPSDateTime(dng_utf8_string("2010-06-30T14:05:03.5Z"), date, time);
  EXPECT_STREQ(date.Get(), "2010:06:30");
  EXPECT_EQ(time[2].n, 3500u);
  EXPECT_EQ(time[2].d, 1000u);
  // The variables still hold the result above, so this also shows that a failed decode resets
  // them.
  dng_xmp::DecodeGPSDateTime(dng_utf8_string("garbage"), date, time);
  EXPECT_TRUE(date.IsEmpty());
  EXPECT_EQ(time[0].d, 0u);

  EXPECT_STREQ(dng_xmp::EncodeGPSVersion(0x02030000).Get(), "2.3.0.0");
  EXPECT_STREQ(dng_xmp::EncodeGPSVersion(0x020A0000).Get(), "");
  EXPECT_EQ(dng_xmp::DecodeGPSVersion(dng_utf8_string("2.3.0.0")), 0x02030000u);
  EXPECT_EQ(dng_xmp::DecodeGPSVersion(dng_utf8_string("2.3.0.10")), 0u);
}

TEST(ExifXmpTest, GPSRecordExchange) {
  dng_host host;
  // A signed altitude below sea level becomes a positive one with reference 1.
  {
    dng_xmp xmp(host.Allocator());
    dng_exif exif;
    // Stored as 4294967284, which is -12 when its 32 bits are read as signed. The sign moves into
    // the reference on both sides of the exchange.
    exif.fGPSAltitude = dng_unsigned_rational(static_cast<uint32>(-12), 1);
    exif.fGPSAltitudeRef = 0;
    xmp.SyncExif(exif);
    EXPECT_EQ(exif.fGPSAltitude.n, 12u);
    EXPECT_EQ(exif.fGPSAltitudeRef, 1u);
    EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "GPSAltitude"), "12/1");
    EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "GPSAltitudeRef"), "1");
  }
  // Updating from XMP: its GPS data replace the EXIF's as a whole.
  {
    dng_xmp xmp(host.Allocator());
    dng_exif exif;
    exif.fGPSLongitudeRef.Set("W");
    exif.fGPSLongitude[0] = dng_unsigned_rational(122, 1);
    exif.fGPSLongitude[1] = dng_unsigned_rational(5, 1);
    exif.fGPSAltitude = dng_unsigned_rational(30, 1);
    // The record has a longitude and an altitude but the XMP will have only a latitude. Merging
    // tag by tag would mix two positions, so the longitude and altitude must end up cleared.
    const dng_exif original = exif;
    xmp.SetString(XMP_NS_EXIF, "GPSLatitude", dng_utf8_string("37,25.3178N"));
    xmp.SyncExif(exif, &original, true, false);
    EXPECT_STREQ(exif.fGPSLatitudeRef.Get(), "N");
    EXPECT_EQ(exif.fGPSLatitude[1].n, 253178u);
    EXPECT_TRUE(exif.fGPSLongitudeRef.IsEmpty());
    EXPECT_EQ(exif.fGPSAltitude.d, 0u);
  }
}

TEST(ExifXmpTest, FlashAndDates) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  dng_exif exif;
  // Bit 0 is fired, bits 1 and 2 the return, bits 3 and 4 the mode and bit 6 red-eye: 0x59 >> 3 &
  // 3 = 3. The mask marks which bits are known.
  exif.fFlash = 0x59;  // fired, return 0, mode 3, red-eye
  exif.fFlashMask = 0x7F;
  exif.fDateTimeOriginal.ParseISO("2010-06-30T14:05:03");
  xmp.SetString(XMP_NS_TIFF, "DateTime", dng_utf8_string("2011-01-02T03:04:05+01:00"));
  xmp.SetString(XMP_NS_EXIF, "DateTimeDigitized", dng_utf8_string("2012-05-06"));
  exif.fDateTimeDigitized.ParseISO("2012-05-06T07:08:09");
  xmp.SyncExif(exif);
  dng_utf8_string field;
  EXPECT_TRUE(xmp.GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Fired", field));
  EXPECT_STREQ(field.Get(), "True");
  EXPECT_TRUE(xmp.GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Mode", field));
  EXPECT_STREQ(field.Get(), "3");
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "DateTimeOriginal"), "2010-06-30T14:05:03");
  // The original date is also written to a second property, in another namespace.
  EXPECT_EQ(Text(xmp, XMP_NS_GRAVENMOR, "DateCreated"), "2010-06-30T14:05:03");
  // A complete XMP date wins; a date-only one loses to an EXIF date with time.
  EXPECT_EQ(exif.fDateTime.FormatISO(), dng_utf8_string("2011-01-02T03:04:05+01:00"));
  EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "DateTimeDigitized"), "2012-05-06T07:08:09");

  // The struct reads back into the value and its mask.
  dng_exif back;
  // The record is empty, so the flash value can come only from the struct that the first exchange
  // wrote.
  xmp.SyncExif(back);
  EXPECT_EQ(back.fFlash, 0x59u);
  EXPECT_EQ(back.fFlashMask, 0x7Fu);
}
