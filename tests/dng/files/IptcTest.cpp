// IPTC-IIM blocks: reading with character-set detection, writing with
// limits and padding, and the exchange with XMP guarded by the digest.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dng/files/dng_iptc.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"

namespace iptc_test {

namespace {

// Lays out one IIM data set: the 0x1C marker, record number, data set number, a two-byte count
// with the high byte first, then the value. A 300-byte value gets the count bytes 1 and 44. The
// five header bytes matter to the tests below, which cut blocks or compute sizes by them. The
// value has to stay below 32768 bytes, since IIM reserves the top bit of the count for extended
// data sets.
std::string DataSet(uint8 record, uint8 dataSet, const std::string& value) {
  std::string s;
  s += '\x1C';
  s += static_cast<char>(record);
  s += static_cast<char>(dataSet);
  s += static_cast<char>(value.size() >> 8);
  s += static_cast<char>(value.size() & 0xFF);
  return s + value;
}

// Data set 1:90 names the character set, and ESC % G is the ISO 2022 sequence for UTF-8. The
// marker is 8 bytes long.
const std::string kUTF8Marker = DataSet(1, 90, "\x1B%G");

dng_iptc Parsed(const std::string& block) {
  dng_iptc iptc;
  iptc.Parse(block.data(), static_cast<uint32>(block.size()), 0);
  return iptc;
}

// Copies by explicit length because a spooled block contains zero bytes, and the copy outlives the
// block, which is freed on return.
std::string Spooled(const dng_iptc& iptc, bool pad = false) {
  auto block = iptc.Spool(gDefaultDNGAllocator, pad);
  return std::string(block->Buffer_T<char>(), block->LogicalSize());
}

std::unique_ptr<dng_memory_block> Block(const std::string& bytes) {
  auto block = gDefaultDNGAllocator.Allocate(bytes.size());
  std::memcpy(block->Buffer(), bytes.data(), bytes.size());
  return block;
}

// Turns a thrown dng_exception into its code, with 0 for a normal return, so a call that fails to
// throw shows up as a mismatch. Exceptions of other types pass through to the test framework.
int32 ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace

TEST(IptcTest, ParseListsDatesAndSkippedDataSets) {
  // The order carries meaning. The record 3 entry follows both titles, so it would replace them if
  // the record number were ignored, and the "x" urgency follows the "7", so a bad value must not
  // undo a good one. The empty keyword sits between two real ones.
  const std::string block = DataSet(2, 25, "a") + DataSet(2, 25, "") + DataSet(2, 25, "b") + DataSet(2, 10, "7") +
                            DataSet(2, 55, "20100630") + DataSet(2, 60, "140503+0200") + DataSet(2, 5, "first") +
                            DataSet(2, 5, "second  ") + DataSet(2, 120, "line\r\nnext\x07") +
                            DataSet(3, 5, "other record") + DataSet(2, 62, "2010063") + DataSet(2, 10, "x");
  const dng_iptc iptc = Parsed(block);
  ASSERT_EQ(iptc.fKeywords.Count(), 2u);
  EXPECT_STREQ(iptc.fKeywords[0].Get(), "a");
  EXPECT_STREQ(iptc.fKeywords[1].Get(), "b");
  EXPECT_EQ(iptc.fUrgency, 7);
  // The later of two titles wins, and its trailing spaces are dropped.
  EXPECT_STREQ(iptc.fTitle.Get(), "second");
  // CR LF becomes a single LF, and the control character at the end is removed.
  EXPECT_STREQ(iptc.fDescription.Get(), "line\nnext");
  // Date (2:55) and time with zone (2:60) arrive as separate data sets and are joined into one
  // value.
  EXPECT_EQ(iptc.fDateTimeCreated.FormatISO(), dng_utf8_string("2010-06-30T14:05:03+02:00"));
  // The 2:62 date has seven digits instead of eight, so it is left unset and raises no error.
  EXPECT_FALSE(iptc.fDigitalCreationDateTime.IsValid());
  EXPECT_FALSE(iptc.IsEmpty());
  EXPECT_TRUE(dng_iptc().IsEmpty());

  // A count running past the block is end of file; a short tail ends quietly.
  const std::string truncated = DataSet(2, 5, "title").substr(0, 8);
  EXPECT_EQ(ErrorOf([&] { Parsed(truncated); }), dng_error_end_of_file);
  // Three bytes cannot hold a data set header, so parsing stops there and keeps the title already
  // read.
  EXPECT_TRUE(Parsed(DataSet(2, 5, "t") + "\x1C\x02\x05").fTitle.Matches("t"));
  // Without the 0x1C marker at the start nothing is read; the parser does not search ahead for the
  // valid title.
  EXPECT_TRUE(Parsed("junk" + DataSet(2, 5, "t")).IsEmpty());
}

TEST(IptcTest, CharacterSets) {
  const std::string utf8Text = "Z\xC3\xBCrich";  // "Zürich"
  const std::string latin1Text = "Z\xFCrich";
  // The last case holds valid UTF-8 but names another set, so the name beats detection: C3 and BC
  // are decoded one by one to U+00C3 and U+00BC, which makes four bytes of UTF-8.
  const struct {
    std::string block;
    const char* city;
  } cases[] = {
      {DataSet(2, 90, utf8Text), "Z\xC3\xBCrich"},                                     // valid UTF-8, no marker
      {kUTF8Marker + DataSet(2, 90, utf8Text), "Z\xC3\xBCrich"},                       // marked
      {kUTF8Marker + DataSet(2, 90, "Z\x80rich"), "Z\xEF\xBF\xBDrich"},                // marked but broken: U+FFFD
      {DataSet(2, 90, latin1Text), "Z\xC3\xBCrich"},                                   // legacy code page
      {DataSet(1, 90, "\x1B(B") + DataSet(2, 90, utf8Text), "Z\xC3\x83\xC2\xBCrich"},  // other set named
  };
  for (const auto& c : cases) EXPECT_STREQ(Parsed(c.block).fCity.Get(), c.city) << c.city;
}

TEST(IptcTest, SpoolLimitsAndPadding) {
  dng_iptc iptc;
  iptc.fHeadline.Set(std::string(300, 'h').c_str());
  // 3000 bytes in all, with the two-byte character occupying bytes 2000 and 2001.
  iptc.fDescription.Set((std::string(1999, 'c') + "\xC3\xA9" + std::string(999, 'c')).c_str());
  iptc.fCountryCode.Set("ABCD");
  iptc.fTitle.Set("one\ntwo");
  // Zero is a real urgency and must be written; -1, used further down, leaves the data set out.
  iptc.fUrgency = 0;
  const dng_iptc back = Parsed(Spooled(iptc));
  EXPECT_EQ(std::string(back.fHeadline.Get()), std::string(255, 'h'));
  // The 2000th byte would split a character: the cut comes before it.
  EXPECT_EQ(std::string(back.fDescription.Get()), std::string(1999, 'c'));
  EXPECT_STREQ(back.fCountryCode.Get(), "ABC");
  EXPECT_STREQ(back.fTitle.Get(), "one\ntwo");
  EXPECT_EQ(back.fUrgency, 0);
  // Line feeds are stored as CR in the block and turned back into LF by the parser, so the round
  // trip above alone would not show this.
  EXPECT_NE(Spooled(iptc).find(DataSet(2, 5, "one\rtwo")), std::string::npos);
  EXPECT_NE(Spooled(iptc).find(DataSet(2, 10, "0")), std::string::npos);

  dng_iptc none;
  none.fUrgency = -1;
  none.fTitle.Set("t");
  // The explicit length of 2 keeps the leading zero byte, which would otherwise end the literal.
  // Marker (8 bytes) and version data set (7 bytes) give a 15-byte header.
  const std::string header = kUTF8Marker + DataSet(2, 0, std::string("\0\x04", 2));
  EXPECT_EQ(Spooled(none), header + DataSet(2, 5, "t"));

  // 47 bytes pad to 48.
  dng_iptc odd;
  // 47 - 15 - 5 leaves 27 title characters, the 5 being the title's own data set header.
  odd.fTitle.Set(std::string(47 - header.size() - 5, 't').c_str());
  ASSERT_EQ(Spooled(odd).size(), 47u);
  const std::string padded = Spooled(odd, true);
  EXPECT_EQ(padded.size(), 48u);
  EXPECT_EQ(padded.back(), '\0');
}

TEST(IptcTest, IngestOnceAndRebuild) {
  dng_host host;
  const std::string block =
      kUTF8Marker + DataSet(2, 25, "k1") + DataSet(2, 25, "k2") + DataSet(2, 80, "Ann") + DataSet(2, 105, "Head");
  const std::string padded = block + std::string(2, '\0');
  dng_metadata metadata(host);
  metadata.SetIPTC(Block(block), 4321);
  metadata.KeepOriginalExif();
  // Once its contents have moved into the XMP the block is dropped, and its offset goes back to
  // unknown.
  EXPECT_EQ(metadata.IPTCLength(), 0u);
  EXPECT_EQ(metadata.IPTCOffset(), kDNGIPTCOffsetUnknown);
  dng_xmp& xmp = *metadata.GetXMP();
  dng_string_list keywords;
  ASSERT_TRUE(xmp.GetStringList(XMP_NS_GRAVENMOR, "Keywords", keywords));
  EXPECT_EQ(keywords.Count(), 2u);
  dng_utf8_string headline;
  EXPECT_TRUE(xmp.GetString(XMP_NS_GRAVENMOR, "Headline", headline));
  EXPECT_STREQ(headline.Get(), "Head");
  dng_digest16 digest;
  EXPECT_TRUE(xmp.GetFingerprint(XMP_NS_GRAVENMOR, "LegacyIPTCDigest", digest));

  // The same block met again with this XMP, also padded as in a TIFF file:
  // nothing moves and the block stays.
  for (const std::string& same : {block, padded}) {
    dng_metadata again(host);
    again.ResetXMP(xmp.Clone());
    again.SetIPTC(Block(same), 99);
    // The digest stored in the cloned XMP matches this block, so it counts as already taken in.
    // The offset of 99 surviving shows that the block was not dropped as it was on first ingest.
    again.GetXMP()->IngestIPTC(again, false);
    EXPECT_EQ(again.IPTCOffset(), 99u);
    // The list still holds the keywords of the earlier read; emptying it makes the count below
    // speak for this read alone.
    keywords.Clear();
    again.GetXMP()->GetStringList(XMP_NS_GRAVENMOR, "Keywords", keywords);
    EXPECT_EQ(keywords.Count(), 2u);
    EXPECT_EQ(again.GetXMP()->GetIPTCDigest(), again.IPTCDigest(true));
  }

  // A damaged block is absent data: the read goes on without it.
  dng_metadata damaged(host);
  // The same cut block makes a direct parse throw end of file; here the error must not escape.
  damaged.SetIPTC(Block(DataSet(2, 5, "title").substr(0, 8)), 5);
  damaged.KeepOriginalExif();
  EXPECT_EQ(damaged.IPTCLength(), 0u);
  EXPECT_FALSE(damaged.GetXMP()->Exists(XMP_NS_DC, "title"));

  // A changed block wins over the XMP.
  dng_metadata changed(host);
  changed.ResetXMP(xmp.Clone());
  // This block's digest differs from the one in the cloned XMP, which is what lets "New" replace
  // "Head".
  changed.SetIPTC(Block(kUTF8Marker + DataSet(2, 105, "New")));
  changed.GetXMP()->IngestIPTC(changed, false);
  EXPECT_TRUE(changed.GetXMP()->GetString(XMP_NS_GRAVENMOR, "Headline", headline));
  EXPECT_STREQ(headline.Get(), "New");

  // Rebuilt from XMP holding only a title.
  dng_metadata titled(host);
  dng_utf8_string title("T");
  titled.GetXMP()->SyncAltLangDefault(XMP_NS_DC, "title", title, dng_xmp::ignoreXMP);
  titled.RebuildIPTC(gDefaultDNGAllocator, false);
  const std::string rebuilt(static_cast<const char*>(titled.IPTCData()), titled.IPTCLength());
  EXPECT_EQ(rebuilt, kUTF8Marker + DataSet(2, 0, std::string("\0\x04", 2)) + DataSet(2, 5, "T"));
  EXPECT_TRUE(titled.GetXMP()->GetFingerprint(XMP_NS_GRAVENMOR, "LegacyIPTCDigest", digest));
  // The rebuild also records the new block's digest, so a later ingest can recognise the block as
  // already in step with the XMP.
  EXPECT_EQ(digest, titled.IPTCDigest(true));
}

}  // namespace iptc_test
