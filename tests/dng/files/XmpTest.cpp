// The XMP toolkit wrapper and typed XMP access: parsing and serialising,
// text cleaning, arrays, the text forms of values and the sync primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/files/dng_xmp.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPMeta.h"

namespace xmp_test {

namespace {

// Exercises the XMP wrapper from toolkit start-up to the rules that merge XMP with values from
// elsewhere. Most tests build a dng_xmp, change it through its setters, Parse or a Sync call, and
// compare the stored text through Text; ErrorOf turns a thrown dng_exception into its code, with 0
// for no error. The toolkit is state shared by the whole process, so the two tests that shut it
// down start it again before they end.
int32 ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

// A property that exists but is empty comes back as an empty string, which keeps it apart from a
// missing one.
std::string Text(const dng_xmp& xmp, const char* ns, const char* path) {
  dng_utf8_string s;
  return xmp.GetString(ns, path, s) ? s.Get() : "<absent>";
}

// Serialize returns null when there is no XMP object, which becomes an empty string here.
std::string Serialized(const dng_xmp& xmp) {
  auto block = xmp.Serialize();
  return block ? std::string(block->Buffer_T<char>(), block->LogicalSize()) : std::string();
}

// The two packets share no property, so anything that survives from the first after parsing the
// second is noticed.
const char kTwoProps[] =
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:tiff='http://ns.kelbo.com/tiff/1.0/' tiff:Make='A' tiff:Model='B'/>"
    "</rdf:RDF>";
const char kOneProp[] =
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:tiff='http://ns.kelbo.com/tiff/1.0/' tiff:Software='C'/>"
    "</rdf:RDF>";

}  // namespace

TEST(XmpTest, InitialisationIsOnceUntilTerminated) {
  dng_xmp_toolkit::InitializeSDK();
  ASSERT_TRUE(dng_xmp_toolkit::IsInitialized());
  const dng_xmp_namespace extra[] = {{"http://ns.kelbo.com/test-extra/1.0/", "tstx"}, {nullptr, nullptr}};
  // Already started: the table is not registered.
  dng_xmp_toolkit::InitializeSDK(extra);
  std::string prefix;
  // Called on SXMPMeta directly, so the toolkit's own XMP_Error arrives instead of a
  // dng_exception. Without registration the namespace has no prefix to build the path from.
  EXPECT_THROW(SXMPMeta::ComposeStructFieldPath(XMP_NS_TIFF, "S", extra[0].fullName, "f", &prefix), XMP_Error);
  // One call ends the toolkit although InitializeSDK ran twice: the calls are not counted.
  dng_xmp_toolkit::TerminateSDK();
  EXPECT_FALSE(dng_xmp_toolkit::IsInitialized());
  dng_xmp_toolkit::InitializeSDK(extra);
  EXPECT_TRUE(dng_xmp_toolkit::IsInitialized());
  dng_utf8_string path;
  dng_xmp_toolkit::ComposeStructFieldPath(XMP_NS_TIFF, "S", extra[0].fullName, "f", path);
  EXPECT_STREQ(path.Get(), "S/tstx:f");
}

TEST(XmpTest, ThreadsThatStartTheToolkitAtOnceStartItOnce) {
  dng_xmp_toolkit::TerminateSDK();
  // The counts are measured and compared with each other instead of with fixed numbers: before is
  // the level with our toolkit stopped, once the level after a single start. A second start by one
  // of the threads would push the count past once.
  const XMP_Int32 before = XMP_ToolkitInitCount();
  dng_xmp_toolkit::InitializeSDK();
  const XMP_Int32 once = XMP_ToolkitInitCount();
  dng_xmp_toolkit::TerminateSDK();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([] {
      dng_xmp_toolkit toolkit;
      // The wrapper objects are gone when the threads end, yet the toolkit stays initialised:
      // destroying a wrapper does not shut it down.
      toolkit.MakeMeta();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(dng_xmp_toolkit::IsInitialized());
  EXPECT_EQ(XMP_ToolkitInitCount(), once);
  dng_xmp_toolkit::TerminateSDK();
  EXPECT_EQ(XMP_ToolkitInitCount(), before);
  dng_xmp_toolkit::InitializeSDK();
}

TEST(XmpTest, ParseReplacesAndBadTextIsBadFormat) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  xmp.Parse(host, kTwoProps, sizeof(kTwoProps) - 1);
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Make"), "A");
  // The new packet replaces the whole content and is not merged, so Make disappears.
  xmp.Parse(host, kOneProp, sizeof(kOneProp) - 1);
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Make"), "<absent>");
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Software"), "C");

  // 17 is the full length of the text. The failed parse also discards what the earlier one had
  // loaded, hence no object and a null Serialize.
  EXPECT_EQ(ErrorOf([&] { xmp.Parse(host, "not an XMP packet", 17); }), dng_error_bad_format);
  EXPECT_FALSE(xmp.HasMeta());
  EXPECT_EQ(xmp.Serialize(), nullptr);
  // Readers without an object answer absent; writers make one.
  EXPECT_FALSE(xmp.Exists(XMP_NS_TIFF, "Make"));
  EXPECT_EQ(xmp.CountArrayItems(XMP_NS_DC, "creator"), 0);
  xmp.Set_uint32(XMP_NS_TIFF, "Orientation", 6);
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Orientation"), "6");
}

TEST(XmpTest, SerialisePacketSizes) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  xmp.SetString(XMP_NS_TIFF, "Make", dng_utf8_string("Kelbo"));
  // Without the packet flag: no wrapper, no padding.
  const std::string bare = Serialized(xmp);
  EXPECT_EQ(bare.find("<?xpacket"), std::string::npos);
  EXPECT_NE(bare.find("Kelbo"), std::string::npos);

  // The arguments are the packet flag, the target size and the padding. Small content is filled up
  // to exactly the target.
  auto exact = xmp.Serialize(true, 4096, 0);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->LogicalSize(), 4096u);

  // Content too big for the target: an ordinary packet with the padding.
  dng_xmp big(host.Allocator());
  big.SetString(XMP_NS_TIFF, "ImageDescription", dng_utf8_string(std::string(6000, 'x').c_str()));
  auto padded = big.Serialize(true, 4096, 100);
  ASSERT_TRUE(padded);
  EXPECT_GT(padded->LogicalSize(), 6000u);
  // A target that cannot be met has no further effect: the size equals that of a packet requested
  // with no target and the same padding of 100.
  EXPECT_EQ(padded->LogicalSize(), big.Serialize(true, 0, 100)->LogicalSize());
}

TEST(XmpTest, JPEGPacketsShrinkTheirPadding) {
  dng_host host;
  // Padding shrinks by the excess over 65504 bytes, or vanishes.
  for (const uint32 excessWanted : {496u, 4496u}) {
    dng_xmp xmp(host.Allocator());
    xmp.SetString(XMP_NS_TIFF, "ImageDescription", dng_utf8_string("x"));
    // Measured with a one-character value, so base - 1 is the fixed cost of the packet, padding
    // included. For an excess of 496 the value then gets 66000 - (base - 1) characters.
    const uint64 base = xmp.Serialize(true, 0, 2048)->LogicalSize();
    // The packet grows by one byte per character of the value.
    const uint64 characters = 65504 + excessWanted - (base - 1);
    xmp.SetString(XMP_NS_TIFF, "ImageDescription", dng_utf8_string(std::string(characters, 'x').c_str()));
    ASSERT_EQ(xmp.Serialize(true, 0, 2048)->LogicalSize(), 65504u + excessWanted);
    auto jpeg = xmp.Serialize(true, 0, 2048, true);
    // "No padding" is one line end: the toolkit reads 0 as its default.
    const uint64 expectedPadding = excessWanted > 2048 ? 1 : 2048 - excessWanted;
    // With 496 the padding drops to 1552 and the packet lands on exactly 65504. With 4496 giving
    // up the padding is not enough: 70000 - 2048 + 1 = 67953, so the packet stays over the limit
    // and no error is raised.
    EXPECT_EQ(jpeg->LogicalSize(), 65504u + excessWanted - 2048 + expectedPadding) << excessWanted;
  }
}

TEST(XmpTest, CleanTextArraysAndValidation) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  // The tab and the control character 07 are dropped, and CR LF becomes LF. The literal is split
  // because the d would otherwise be read as part of the hex escape.
  xmp.SetCleanString(XMP_NS_TIFF, "Artist",
                     dng_utf8_string("a\tb\r\nc\x07"
                                     "d"));
  EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Artist"), "ab\ncd");

  // Only item empty: an empty array; two empty items: not.
  dng_string_list one, two;
  one.Append(dng_utf8_string(""));
  two.Append(dng_utf8_string(""));
  two.Append(dng_utf8_string(""));
  xmp.SetStringList(XMP_NS_DC, "subject", one, true);
  xmp.SetStringList(XMP_NS_DC, "creator", two, false);
  EXPECT_TRUE(xmp.Toolkit().IsEmptyArray(XMP_NS_DC, "subject"));
  EXPECT_FALSE(xmp.Toolkit().IsEmptyArray(XMP_NS_DC, "creator"));
  xmp.SetString(XMP_NS_DC, "format", dng_utf8_string(""));
  xmp.SetString(XMP_NS_DC, "source", dng_utf8_string("s"));
  // Covers the whole namespace in one call: the empty array and the empty string go, while source
  // keeps its text.
  xmp.RemoveEmptyStringsAndArrays(XMP_NS_DC);
  EXPECT_FALSE(xmp.Exists(XMP_NS_DC, "subject"));
  EXPECT_FALSE(xmp.Exists(XMP_NS_DC, "format"));
  EXPECT_TRUE(xmp.Exists(XMP_NS_DC, "source"));
  // Written again so that the count of 2 further down does not depend on what the clean-up left of
  // it.
  xmp.SetStringList(XMP_NS_DC, "creator", two, false);

  // A simple value where a list belongs is deleted; a list is kept.
  xmp.SetString(XMP_NS_GRAVENMOR, "Keywords", dng_utf8_string("k"));
  xmp.Toolkit().ValidateStringList(XMP_NS_GRAVENMOR, "Keywords");
  EXPECT_FALSE(xmp.Exists(XMP_NS_GRAVENMOR, "Keywords"));
  xmp.Toolkit().ValidateStringList(XMP_NS_DC, "creator");
  EXPECT_EQ(xmp.CountArrayItems(XMP_NS_DC, "creator"), 2);

  // A malformed path is simply absent.
  EXPECT_FALSE(xmp.Exists(XMP_NS_TIFF, "a[[b"));
}

TEST(XmpTest, RemovalFailuresPropagate) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  xmp.SetString(XMP_NS_AUX, "SerialNumber", dng_utf8_string("123"));
  // A removal the toolkit refuses is an error, never a silent success.
  EXPECT_EQ(ErrorOf([&] { xmp.Remove(XMP_NS_AUX, "a[[b"); }), dng_error_program);
  EXPECT_EQ(ErrorOf([&] { xmp.Remove("", "SerialNumber"); }), dng_error_program);
  xmp.Remove(XMP_NS_AUX, "SerialNumber");
  EXPECT_FALSE(xmp.Exists(XMP_NS_AUX, "SerialNumber"));
  // Removing a property that is already gone is accepted; an exception here would fail the test.
  xmp.Remove(XMP_NS_AUX, "SerialNumber");
}

TEST(XmpTest, TextFormsOfValues) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  // Trimming cuts trailing zeros and then a bare decimal point, so 2.000 becomes 2. The plus flag
  // adds a sign to positive values and leaves negative ones alone.
  const struct {
    real64 value;
    uint32 places;
    bool trim, plus;
    const char* text;
  } reals[] = {{2.5, 3, true, false, "2.5"},
               {2.0, 3, true, false, "2"},
               {0.75, 3, false, true, "+0.750"},
               {-0.75, 3, false, true, "-0.750"}};
  for (const auto& r : reals) {
    xmp.SetReal64(XMP_NS_AUX, "R", r.value, r.places, r.trim, r.plus);
    EXPECT_EQ(Text(xmp, XMP_NS_AUX, "R"), r.text);
  }
  // One byte per part, highest byte first. Trailing zero parts are dropped, so 01 03 00 00 reads
  // 1.3.
  const struct {
    uint32 version;
    const char* text;
  } versions[] = {{0x01030000, "1.3"}, {0x01020304, "1.2.3.4"}, {0x01020300, "1.2.3"}};
  for (const auto& v : versions) {
    xmp.SetVersion(XMP_NS_DNG, "V", v.version);
    EXPECT_EQ(Text(xmp, XMP_NS_DNG, "V"), v.text);
  }
  const struct {
    const char* text;
    bool ok, value;
  } booleans[] = {{"true", true, true}, {"FALSE", true, false}, {"tRuE", true, true}, {"1", false, false}};
  for (const auto& b : booleans) {
    xmp.SetString(XMP_NS_AUX, "B", dng_utf8_string(b.text));
    // Starts as the opposite of the expected result, so a read that reports success without
    // storing a value is caught.
    bool value = !b.value;
    EXPECT_EQ(xmp.GetBoolean(XMP_NS_AUX, "B", value), b.ok) << b.text;
    if (b.ok) {
      EXPECT_EQ(value, b.value) << b.text;
    }
  }
  dng_unsigned_rational r(1, 1);
  xmp.SetString(XMP_NS_AUX, "Q", dng_utf8_string("5/0"));
  // A zero denominator is refused, and r keeps the 1/1 it had before the call.
  EXPECT_FALSE(xmp.Get_urational(XMP_NS_AUX, "Q", r));
  EXPECT_EQ(r.n, 1u);
  xmp.SetString(XMP_NS_AUX, "Q", dng_utf8_string("5/2"));
  EXPECT_TRUE(xmp.Get_urational(XMP_NS_AUX, "Q", r));
  EXPECT_EQ(r.n, 5u);
  EXPECT_EQ(r.d, 2u);
  xmp.SetInt32(XMP_NS_AUX, "I", 7, true);
  EXPECT_EQ(Text(xmp, XMP_NS_AUX, "I"), "+7");

  // Fingerprints: all zero removes; a non-hex digit does not read.
  dng_digest16 print;
  // The bytes 0A, 1A and so on up to FA are all different, so a change in their order would show
  // in the text.
  for (int i = 0; i < 16; ++i) print.data[i] = static_cast<uint8>(0x10 * i + 0xA);
  xmp.SetFingerprint(XMP_NS_GRAVENMOR, "F", print);
  EXPECT_EQ(Text(xmp, XMP_NS_GRAVENMOR, "F"), "0A1A2A3A4A5A6A7A8A9AAABACADAEAFA");
  dng_digest16 back;
  EXPECT_TRUE(xmp.GetFingerprint(XMP_NS_GRAVENMOR, "F", back));
  EXPECT_EQ(back, print);
  xmp.SetFingerprint(XMP_NS_GRAVENMOR, "F", dng_digest16());
  EXPECT_FALSE(xmp.Exists(XMP_NS_GRAVENMOR, "F"));
  xmp.SetString(XMP_NS_GRAVENMOR, "F", dng_utf8_string("0A1A2A3A4A5A6A7A8A9AAABACADAEAFG"));
  EXPECT_FALSE(xmp.GetFingerprint(XMP_NS_GRAVENMOR, "F", back));
}

TEST(XmpTest, SyncPrimitives) {
  dng_host host;
  // XMP starts with 200 where xmpHas is set. The preferred side wins if it has a value, the other
  // fills in if not, and the result is written to XMP. removeXMP deletes the property once the
  // value is settled. ignoreXMP takes nothing from XMP: a recorded 100 overwrites the property,
  // and an unrecorded value deletes it.
  const struct {
    uint32 options;
    uint32 value;
    bool notRecorded;
    bool xmpHas;
    uint32 expectValue;
    const char* expectXMP;
  } cases[] = {
      {dng_xmp::preferNonXMP, 100, false, true, 100, "100"},
      {dng_xmp::preferXMP, 100, false, true, 200, "200"},
      {dng_xmp::preferNonXMP | dng_xmp::removeXMP, 100, false, true, 100, "<absent>"},
      {dng_xmp::preferNonXMP, 0xFFFFFFFF, true, true, 200, "200"},
      {dng_xmp::ignoreXMP, 0xFFFFFFFF, true, true, 0xFFFFFFFF, "<absent>"},
      {dng_xmp::ignoreXMP, 100, false, true, 100, "100"},
      {dng_xmp::preferXMP, 100, false, false, 100, "100"},
      {dng_xmp::preferXMP | dng_xmp::removeXMP, 100, false, true, 200, "<absent>"},
  };
  for (const auto& c : cases) {
    dng_xmp xmp(host.Allocator());
    if (c.xmpHas) xmp.Set_uint32(XMP_NS_EXIF, "V", 200);
    uint32 value = c.value;
    // value goes in and comes out. notRecorded tells the call that the caller has none, and the
    // 0xFFFFFFFF then stays in place unless XMP supplies a number.
    xmp.Sync_uint32(XMP_NS_EXIF, "V", value, c.notRecorded, c.options);
    EXPECT_EQ(value, c.expectValue) << c.options;
    EXPECT_EQ(Text(xmp, XMP_NS_EXIF, "V"), c.expectXMP) << c.options;
  }

  // Strings: same rules, and the result says whether XMP was read.
  {
    dng_xmp xmp(host.Allocator());
    xmp.SetString(XMP_NS_TIFF, "Make", dng_utf8_string("X"));
    dng_utf8_string s;
    // An empty s counts as not recorded, so X is read from XMP and the call answers true. Once s
    // holds Y it wins, replaces X in XMP, and the answer is false.
    EXPECT_TRUE(xmp.SyncString(XMP_NS_TIFF, "Make", s, dng_xmp::preferNonXMP));
    EXPECT_STREQ(s.Get(), "X");
    s.Set("Y");
    EXPECT_FALSE(xmp.SyncString(XMP_NS_TIFF, "Make", s, dng_xmp::preferNonXMP));
    EXPECT_EQ(Text(xmp, XMP_NS_TIFF, "Make"), "Y");
  }

  // Arrays: unparsable items are skipped, the rest move up.
  {
    dng_xmp xmp(host.Allocator());
    dng_string_list items;
    for (const char* t : {"100", "abc", "400"}) items.Append(dng_utf8_string(t));
    xmp.SetStringList(XMP_NS_EXIF, "ISOSpeedRatings", items, false);
    // Preset to 7 so that the 0 expected in data[2] proves that the unused entry is cleared. A
    // count of 0 on entry means the caller has no values; the 3 passed below is the capacity.
    uint32 data[3] = {7, 7, 7};
    uint32 count = 0;
    xmp.Sync_uint32_array(XMP_NS_EXIF, "ISOSpeedRatings", data, count, 3, dng_xmp::preferNonXMP);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data[0], 100u);
    EXPECT_EQ(data[1], 400u);
    EXPECT_EQ(data[2], 0u);
  }

  // Language alternatives read their default item.
  {
    dng_xmp xmp(host.Allocator());
    dng_utf8_string title("T");
    // XMP has no title yet, so the given one is stored. The same call with an empty string then
    // reads it back.
    xmp.SyncAltLangDefault(XMP_NS_DC, "title", title, dng_xmp::preferNonXMP);
    dng_utf8_string back;
    EXPECT_TRUE(xmp.SyncAltLangDefault(XMP_NS_DC, "title", back, dng_xmp::preferNonXMP));
    EXPECT_STREQ(back.Get(), "T");
    dng_utf8_string none;
    // An empty string together with ignoreXMP leaves neither side with a title, so the property is
    // deleted.
    xmp.SyncAltLangDefault(XMP_NS_DC, "title", none, dng_xmp::ignoreXMP);
    EXPECT_FALSE(xmp.Exists(XMP_NS_DC, "title"));
  }
}

TEST(XmpTest, Orientation) {
  dng_host host;
  // The base orientation is 3 where hasBase is set. After the sync the metadata and XMP must hold
  // the same value, whichever side it came from.
  const struct {
    const char* xmpValue;
    bool hasBase;
    bool master;
    uint32 expectTIFF;
    const char* expectXMP;
  } cases[] = {
      {"6", false, false, 6, "6"},  // XMP fills a missing orientation
      {"6", true, false, 3, "3"},   // the file's orientation wins
      {"6", true, true, 6, "6"},    // unless XMP is master
      {"9", true, true, 3, "3"},    // out of range: written back
      {nullptr, true, false, 3, "3"},
  };
  for (const auto& c : cases) {
    dng_metadata metadata(host);
    if (c.hasBase) metadata.SetBaseOrientation(dng_orientation(3));
    if (c.xmpValue) metadata.GetXMP()->SetString(XMP_NS_TIFF, "Orientation", dng_utf8_string(c.xmpValue));
    // TIFF orientations run from 1 to 8, so 9 loses even when XMP is master, and the base value 3
    // is written over it.
    metadata.GetXMP()->SyncOrientation(metadata, c.master);
    EXPECT_EQ(metadata.BaseOrientation().TIFFValue(), c.expectTIFF);
    EXPECT_EQ(Text(*metadata.GetXMP(), XMP_NS_TIFF, "Orientation"), c.expectXMP);
  }
}

}  // namespace xmp_test
