/*
 * Checks a quick reader of lens profile files against the full XMP reader by feeding both the same
 * packets, built in memory as strings. Agreement is tested on whole profiles and on single
 * converted fields, then come the inputs the quick reader must turn down and, last, reading from
 * disk and digesting a stream. Where the two are meant to differ, the slow read shows that the
 * packet itself is readable. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "tests/raw/lens/LensModelSupport.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/TempFolder.h"

using namespace raw_lens_test;

namespace {

// Works on its own copy, so the caller's list stays intact. Every entry with the key goes, and a
// key that is not there leaves the list as it was.
ProfileFields Without(ProfileFields fields, const std::string& key) {
  std::erase_if(fields, [&](const auto& f) { return f.first == key; });
  return fields;
}

bool Fast(const std::string& file, wz_lens_profile_info& info) {
  return wz_read_lens_profile_info_fast(file.data(), file.size(), info);
}

// The stream is laid over the string's own bytes, so the string has to outlive the call.
bool Slow(const std::string& file, wz_lens_profile_info& info) {
  dng_stream stream(file.data(), static_cast<uint32>(file.size()));
  return info.ReadXMP(stream);
}

}  // namespace

TEST(LensProfileFastReaderTest, BothFormsGiveTheXMPReadersIdentification) {
  const ProfileFields fields = With(BasicFields(), "Make", "Canon &amp; Co. &#x263A;&#38;");
  const std::string alternates = AlternatesElement({"230", "", "231 &lt;b&gt;"});
  for (const bool attributes : {false, true}) {
    SCOPED_TRACE(attributes ? "attribute form" : "element form");
    // The alternates exist only as an element; a second item is never seen.
    const std::string file = PacketStart() +
                             (attributes ? AttributeItem(fields, alternates) : ElementItem(fields, alternates)) +
                             ElementItem(With(With(fields, "Make", "Nikon"), "ImageWidth", "100")) + PacketEnd();
    wz_lens_profile_info fast, slow;
    ASSERT_TRUE(Fast(file, fast));
    ASSERT_TRUE(Slow(file, slow));
    // Named and numeric references both decode: &amp; gives &, &#x263A; the three UTF-8 bytes E2
    // 98 BA, and &#38; a closing &.
    EXPECT_STREQ(fast.fMake.Get(), "Canon & Co. \xE2\x98\xBA&");
    EXPECT_STREQ(fast.fAuthor.Get(), "Chart bench");
    EXPECT_STREQ(fast.fModel.Get(), "Canon EOS 5D");
    EXPECT_STREQ(fast.fLens.fLensName.Get(), "EF24-70mm f/2.8L USM");
    EXPECT_STREQ(fast.fLens.fLensID.Get(), "230");
    EXPECT_EQ(fast.fLens.fLensInfo[2].n, 28u);
    // A reader that ran on into the second item would give 100 here and Nikon as the make.
    EXPECT_EQ(fast.fImageWidth, 5616u);
    EXPECT_EQ(fast.fImageLength, 3744u);
    EXPECT_STREQ(fast.fProfileName.Get(), "Bench profile");
    EXPECT_TRUE(fast.fIsRaw);
    EXPECT_EQ(fast.fSensorFormatFactor, 1.6);
    // The empty middle entry keeps its place; dropping it would leave two IDs and move "231 <b>"
    // to index 1.
    ASSERT_EQ(fast.fLens.fAlternateLensIDs.size(), 3u);
    EXPECT_STREQ(fast.fLens.fAlternateLensIDs[1].Get(), "");
    EXPECT_STREQ(fast.fLens.fAlternateLensIDs[2].Get(), "231 <b>");
    EXPECT_EQ(fast.fModelKind, 0u);

    // Equal fingerprints carry the literal checks above over to the slow result, for whatever
    // fields the fingerprint writes.
    captured_stream a, b;
    fast.Fingerprint(a);
    slow.Fingerprint(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());
  }
}

TEST(LensProfileFastReaderTest, FieldConversions) {
  struct Case {
    const char* key;
    const char* text;
    bool raw;
    uint32 width;
  };
  // Only the word true, in either case, sets the flag; "1" does not. Widths round to nearest, so "
  // 12.5px" gives 13 with the blank and the unit ignored. Negatives become 0 and 1e30 stops at the
  // largest uint32, but infinity gives 0 rather than that limit.
  const Case cases[] = {
      {"BrenvarProfile", "true", true, 5616},
      {"BrenvarProfile", "TRUE", true, 5616},
      {"BrenvarProfile", "False", false, 5616},
      {"BrenvarProfile", "1", false, 5616},
      {"ImageWidth", "5616.4", true, 5616},
      {"ImageWidth", "-3", true, 0},
      {"ImageWidth", "1e30", true, 4294967295u},
      {"ImageWidth", "nan", true, 0},
      {"ImageWidth", "inf", true, 0},
      {"ImageWidth", " 12.5px", true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    const std::string file = PacketStart() + ElementItem(With(BasicFields(), c.key, c.text)) + PacketEnd();
    wz_lens_profile_info fast, slow;
    ASSERT_TRUE(Fast(file, fast));
    ASSERT_TRUE(Slow(file, slow));
    // Both readers are held to the literal values, not just to each other, so a mistake they share
    // fails too.
    EXPECT_EQ(fast.fIsRaw, c.raw);
    EXPECT_EQ(fast.fImageWidth, c.width);
    EXPECT_EQ(slow.fIsRaw, c.raw);
    EXPECT_EQ(slow.fImageWidth, c.width);
  }
  // Absent, the raw flag is set.
  wz_lens_profile_info info;
  ASSERT_TRUE(Fast(PacketStart() + ElementItem(Without(BasicFields(), "BrenvarProfile")) + PacketEnd(), info));
  EXPECT_TRUE(info.fIsRaw);
}

TEST(LensProfileFastReaderTest, WhatTheFastReadRefuses) {
  const ProfileFields fields = BasicFields();
  // Without a lens name only the XMP read, which takes the camera's, succeeds.
  const std::string noLens = PacketStart() + ElementItem(Without(fields, "LensPrettyName")) + PacketEnd();
  wz_lens_profile_info info;
  EXPECT_FALSE(Fast(noLens, info));
  ASSERT_TRUE(Slow(noLens, info));
  EXPECT_STREQ(info.fLensPrettyName.Get(), "Canon EOS 5D");

  std::string version3 = PacketStart() + ElementItem(fields) + PacketEnd();
  // Swaps two characters, ">2" for ">3". If the helper's packet stopped containing this text, find
  // would return npos and replace would throw.
  version3.replace(version3.find(">2</stCamera:Version>"), 2, ">3");
  // Padding that pushes the item beyond the bytes looked at.
  const std::string late =
      PacketStart() + "<!--" + std::string(kFastReadBytes, ' ') + "-->" + ElementItem(fields) + PacketEnd();
  const std::string early = PacketStart() + ElementItem(Without(fields, "Make")) + PacketEnd();
  for (const std::string& file : {version3, late, early, std::string(), std::string("stCamera:")}) {
    wz_lens_profile_info untouched;
    // A refused read must leave the caller's record alone; a reader storing fields as it met them
    // would overwrite this marker before giving up.
    untouched.fMake = dng_utf8_string("kept");
    EXPECT_FALSE(Fast(file, untouched));
    EXPECT_STREQ(untouched.fMake.Get(), "kept");
  }
  wz_lens_profile_info lateRead;
  // Shows that the padded packet is sound and was refused only for where its item lies.
  EXPECT_TRUE(Slow(late, lateRead));

  // An empty attribute value counts as absent, an element of only blanks not.
  wz_lens_profile_info fisheye;
  ASSERT_TRUE(
      Fast(PacketStart() + ElementItem(With(fields, "Author", " "), "", "FisheyeModel") + PacketEnd(), fisheye));
  // The model element's name decides the kind: FisheyeModel gives 1, where the first test's items
  // gave 0.
  EXPECT_EQ(fisheye.fModelKind, 1u);
  EXPECT_STREQ(fisheye.fAuthor.Get(), " ");
  wz_lens_profile_info emptyAttribute;
  // A missing author does not fail the read, unlike a missing make or lens name.
  ASSERT_TRUE(Fast(PacketStart() + AttributeItem(With(fields, "Author", "")) + PacketEnd(), emptyAttribute));
  EXPECT_STREQ(emptyAttribute.fAuthor.Get(), "");
}

TEST(LensProfileFastReaderTest, ReadsFilesAndDigestsStreams) {
  kestrin_test::TempFolder folder("kestrin-lens-fast");
  const std::string file = PacketStart() + ElementItem(BasicFields()) + PacketEnd();
  kestrin_test::WriteFile(folder / "a.lcp", file);
  wz_lens_profile_info info;
  EXPECT_TRUE(info.ReadFast((folder / "a.lcp").c_str()));
  EXPECT_STREQ(info.fLensPrettyName.Get(), "Canon EF 24-70mm");
  EXPECT_FALSE(info.ReadFast((folder / "missing.lcp").c_str()));

  // The digest covers what lies after the stream's position.
  dng_stream stream(file.data(), static_cast<uint32>(file.size()));
  // A digest that rewound to the start would take in ten more bytes than the second stream holds.
  stream.SeekForRead(10);
  const dng_digest16 tail = ComputeStreamDigest(stream);
  dng_stream rest(file.data() + 10, static_cast<uint32>(file.size() - 10));
  EXPECT_TRUE(tail == ComputeStreamDigest(rest));
}
