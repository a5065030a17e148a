// The handler library and the JPEG handler over files built in memory:
// registry, read window, the marker scan with main and extended XMP, and
// writing back in place or by rewriting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/MD5.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/JPEG_Handler.h"
#include "xmp/IPTC_Manager.h"

namespace jpeg_handler_test {

namespace {

// The length field counts its own two bytes but not the marker: 14 bytes of content give 00 10. It
// has 16 bits, so content above 65533 bytes does not fit.
std::string Segment(XMP_Uns8 marker, const std::string& content) {
  const std::size_t length = content.size() + 2;
  return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + content;
}

std::string Big32(XMP_Uns32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// After the signature come the 32-character GUID, the length of the whole extended packet and the
// offset of this portion, 40 bytes in all before the data.
std::string Extended(const std::string& guid, XMP_Uns32 full, XMP_Uns32 offset, const std::string& part) {
  return Segment(0xE1, kJPEG_ExtendedSignature + guid + Big32(full) + Big32(offset) + part);
}

const std::string kSOI = "\xFF\xD8";
// The length is given because the content holds NUL bytes, at which a plain literal would end.
const std::string kApp0 = Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
// The part that a rewrite has to carry over untouched: a table segment, the scan header and
// everything up to the end marker. It is kept as one string so that tests can compare the tail of
// the output with it.
const std::string kImage = Segment(0xDB, std::string(67, '\x01')) + Segment(0xDA, std::string(10, '\x02')) +
                           "scan data \xFF\x00 more" + "\xFF\xD9";

class JPEGHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SXMPFiles::Initialize()); }
  void TearDown() override { SXMPFiles::Terminate(); }

  // The handler is built with the address of files before the stream is attached, so the
  // constructor body sets the stream and flags first and then reads. Reverse destruction ends the
  // handler before the objects it refers to.
  struct Opened {
    XMPMemoryStream stream;
    XMPFiles files;
    JPEG_MetaHandler handler{&files};
    explicit Opened(const std::string& bytes, bool forUpdate = false) : stream(bytes) {
      files.stream = &stream;
      files.openFlags = forUpdate ? kXMPFiles_OpenForUpdate : 0;
      handler.CacheFileData();
      handler.ProcessXMP();
    }
  };

  static std::string Packet(const SXMPMeta& xmp) {
    std::string p;
    xmp.SerializeToBuffer(&p, kXMP_SerializeCompact);
    return p;
  }
};

TEST_F(JPEGHandlerTest, RegistryHoldsTheThreeBuiltInHandlersOnce) {
  ASSERT_TRUE(SXMPFiles::Initialize());  // nested: only counts
  const XMPFileHandlerTable* table = XMPFiles::Handlers();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), 3u);
  for (XMP_FileFormat f : {kXMP_JPEGFile, kXMP_GVDFile, kXMP_TIFFFile}) {
    ASSERT_EQ(table->count(f), 1u);
    EXPECT_EQ(table->at(f).capabilities, 0x27Fu);
  }
  // The format id spells JPEG in ASCII, first letter in the highest byte.
  EXPECT_EQ(kXMP_JPEGFile, 0x4A504547u);
  // Tries to replace the JPEG entry with the TIFF functions; a registration for a known format
  // must have no effect.
  XMPFiles::RegisterHandler(kXMP_JPEGFile, CheckTIFFFormat, CreateTIFFHandler);
  EXPECT_EQ(table->at(kXMP_JPEGFile).checkFormat, &CheckJPEGFormat) << "the first registration stays";
  // Undoes the nested start-up above. The one from SetUp is still counted, so the table must
  // survive until TearDown.
  SXMPFiles::Terminate();
  EXPECT_EQ(XMPFiles::Handlers(), table) << "one of two start-ups is still open";
}

TEST_F(JPEGHandlerTest, FormatChecks) {
  // Extra FF fill bytes before a marker are accepted, but a scan (DA) or restart marker (D0)
  // directly after the start is not. For TIFF the limit is size: 4 + 22 = 26 bytes pass in either
  // byte order, 25 do not.
  struct Case {
    std::string bytes;
    bool jpeg, tiff;
  } cases[] = {
      {kSOI + kApp0 + kImage, true, false},
      {"\xFF\xD8\xFF\xFF\xDB", true, false},
      {"\xFF\xD8\xFF\xDA\0", false, false},
      {"\xFF\xD8\xFF\xD0\0", false, false},
      {"\xFF\xD8", false, false},
      {std::string("II*\0", 4) + std::string(22, '\0'), false, true},
      {std::string("MM\0*", 4) + std::string(22, '\0'), false, true},
      {std::string("MM\0*", 4) + std::string(21, '\0'), false, false},
  };
  for (const Case& c : cases) {
    XMPMemoryStream s(c.bytes);
    EXPECT_EQ(CheckJPEGFormat(kXMP_JPEGFile, "", &s, nullptr), c.jpeg);
    // Runs on the stream that the JPEG check has just read, so the answer must not depend on where
    // that check stopped.
    EXPECT_EQ(CheckTIFFFormat(kXMP_TIFFFile, "", &s, nullptr), c.tiff);
  }
}

TEST_F(JPEGHandlerTest, ReadWindowOverAShortStream) {
  XMPMemoryStream s(std::string(100, 'a'));
  ReadBuffer b;
  b.Fill(&s);
  // Exactly the whole stream is available, so the boundary itself must succeed.
  EXPECT_TRUE(b.Ensure(&s, 100));
  b.current += 60;
  // After moving 60 of 100 bytes 40 are left. Asking for 41 fails, and the position must not move
  // because of it.
  EXPECT_FALSE(b.Ensure(&s, 41));
  EXPECT_EQ(b.Position(), 60);
  // More than the window can hold, so this fails however long the stream is.
  EXPECT_FALSE(b.Ensure(&s, ReadBuffer::kBufferSize + 1));
  b.MoveTo(&s, 10);
  EXPECT_EQ(b.Position(), 10);
}

TEST_F(JPEGHandlerTest, BaseProcessXMPOfAReconcilingHandlerFails) {
  XMPFiles files;
  // Overrides the other virtual methods with empty bodies and leaves ProcessXMP alone, so the
  // calls below reach the base version.
  struct Plain : XMPFileHandler {
    using XMPFileHandler::XMPFileHandler;
    void CacheFileData() override {}
    void UpdateFile(bool) override {}
    void WriteFile(XMPStream*) override {}
  } plain(&files);
  plain.ProcessXMP();  // no packet: nothing happens
  EXPECT_FALSE(plain.processedXMP);
  plain.containsXMP = true;
  // With a packet present and these capabilities the base method must raise an error instead of
  // parsing, since it would pass over the legacy metadata.
  plain.capabilities = 0x27F;
  EXPECT_TRUE(RaisesXMPError([&] { plain.ProcessXMP(); }, kXMPErr_InternalFailure,
                             "Reconciling file handlers must implement ProcessXMP"));
  // With no capabilities set the base method parses the packet itself. A wrapper without any
  // properties is enough to count as processed.
  plain.capabilities = 0;
  plain.xmpPacket = "<x:xmpmeta xmlns:x='kelbo:ns:meta/'/>";
  plain.ProcessXMP();
  EXPECT_TRUE(plain.processedXMP);
}

TEST_F(JPEGHandlerTest, ExtendedPortionsAreJoinedOnlyWhenWholeAndTrue) {
  SXMPMeta ext;
  ext.SetProperty(kXMP_NS_PDF, "Big", std::string(3000, 'b'));
  std::string extPacket;
  ext.SerializeToBuffer(&extPacket, kXMP_SerializeCompact | kXMP_SerializeNoWrapper);
  // The GUID is the MD5 of the complete extended packet in 32 hex digits, so it both links the
  // portions to the main packet and proves that they were joined correctly.
  const std::string guid = XMP_MD5Hex(extPacket.data(), extPacket.size());
  const XMP_Uns32 full = XMP_Uns32(extPacket.size());
  // The value alone has 3000 characters, so both portions are non-empty and the second starts at
  // offset 1000.
  const std::string first = extPacket.substr(0, 1000), rest = extPacket.substr(1000);

  SXMPMeta main;
  main.SetProperty(kXMP_NS_DC, "source", "main");
  auto withMarker = [&](const std::string& marker) {
    SXMPMeta m;
    m.SetProperty(kXMP_NS_DC, "source", "main");
    m.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", marker);
    return Segment(0xE1, kJPEG_MainSignature + Packet(m));
  };
  // It has the right length, and both the main packet and the portions carry it, so the comparison
  // with the real MD5 is the one check that can reject it.
  const std::string badGuid = std::string(31, 'A') + "B";
  // In the gap case the second portion starts at 1001 and one byte is missing. The cases with a
  // marker of 31 or 33 characters hold the whole packet in a single portion, so the marker's
  // length is what has to stop the merge.
  struct Case {
    const char* what;
    std::string segments;
    bool merged;
    bool markerLeft;  // the marker goes only when some extended packet survived
  } cases[] = {
      {"in order", withMarker(guid) + Extended(guid, full, 0, first) + Extended(guid, full, 1000, rest), true, false},
      {"reverse order", withMarker(guid) + Extended(guid, full, 1000, rest) + Extended(guid, full, 0, first), true,
       false},
      {"gap", withMarker(guid) + Extended(guid, full, 0, first) + Extended(guid, full, 1001, rest.substr(1)), false,
       true},
      {"short", withMarker(guid) + Extended(guid, full, 0, first), false, true},
      {"digest disagrees",
       withMarker(badGuid) + Extended(badGuid, full, 0, first) + Extended(badGuid, full, 1000, rest), false, true},
      {"marker of 31", withMarker(guid.substr(1)) + Extended(guid, full, 0, extPacket), false, true},
      {"marker of 33", withMarker(guid + "0") + Extended(guid, full, 0, extPacket), false, true},
  };
  for (const Case& c : cases) {
    Opened o(kSOI + kApp0 + c.segments + kImage);
    EXPECT_TRUE(o.handler.containsXMP) << c.what;
    std::string v;
    // The main packet must be usable even when its extended part is refused.
    EXPECT_TRUE(o.handler.xmpObj.GetProperty(kXMP_NS_DC, "source", &v)) << c.what;
    EXPECT_EQ(o.handler.xmpObj.DoesPropertyExist(kXMP_NS_PDF, "Big"), c.merged) << c.what;
    EXPECT_EQ(o.handler.xmpObj.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"), c.markerLeft) << c.what;
  }
  // A scan that ends at a truncated segment keeps the main packet but no
  // extended part.
  const std::string file = kSOI + withMarker(guid) + Extended(guid, full, 0, extPacket) + "\xFF\xE1\x20\x00short";
  Opened truncated(file);
  EXPECT_TRUE(truncated.handler.extendedXMP.empty());
  EXPECT_TRUE(truncated.handler.xmpObj.DoesPropertyExist(kXMP_NS_DC, "source"));
}

TEST_F(JPEGHandlerTest, WritingSplitsLargeXMPAndReadsBackTheSameTree) {
  const std::string com = Segment(0xFE, "a comment");
  const std::string oldExif = Segment(0xE1, std::string("Exif\0\0", 6) + "MM\0*tiff");
  SXMPMeta old;
  old.SetProperty(kXMP_NS_DC, "source", "old");
  const std::string oldXMP = Segment(0xE1, kJPEG_MainSignature + Packet(old));
  const std::string file = kSOI + kApp0 + oldXMP + com + oldExif + kImage;
  Opened o(file, true);
  XMPMemoryStream out;
  // Twenty values of 10000 characters make 200000, far beyond one segment, so the writer has to
  // split. A different letter for each value would expose portions joined in the wrong order.
  for (int i = 0; i < 20; ++i) {
    o.handler.xmpObj.SetProperty(kXMP_NS_PDF, ("Item" + std::to_string(i)).c_str(), std::string(10000, char('a' + i)));
  }
  o.handler.WriteFile(&out);
  const std::string& written = out.Bytes();

  // Layout: SOI, APP0, EXIF, main XMP, extended portions, then the rest.
  ASSERT_EQ(written.compare(0, 2 + kApp0.size(), kSOI + kApp0), 0);
  std::size_t at = 2 + kApp0.size();
  std::vector<std::pair<int, std::string>> segments;
  // Stops at the start of scan (DA), because the data after it has no length fields to step over.
  while (at + 4 <= written.size() && XMP_Uns8(written[at + 1]) != 0xDA) {
    const std::size_t length = (XMP_Uns8(written[at + 2]) << 8) | XMP_Uns8(written[at + 3]);
    // The stored length includes its own two bytes, hence length - 2 for the content and 2 +
    // length for the step to the next marker.
    segments.emplace_back(XMP_Uns8(written[at + 1]), written.substr(at + 4, length - 2));
    at += 2 + length;
  }
  // EXIF, main XMP, at least two portions, the comment and the table.
  ASSERT_GE(segments.size(), 6u);
  EXPECT_EQ(segments[0].second, std::string("Exif\0\0", 6) + "MM\0*tiff");
  EXPECT_EQ(segments[1].second.compare(0, kJPEG_MainSignature.size(), kJPEG_MainSignature), 0);
  // Then the extended portions, then the comment and the table copied as
  // they were (the old EXIF and XMP segments are gone).
  ASSERT_EQ(segments[segments.size() - 2].second, "a comment");
  EXPECT_EQ(segments.back().first, 0xDB);
  // Takes away the four segments that are not portions: EXIF and main XMP in front, comment and
  // table behind. Nine segments would mean five portions.
  const std::size_t portions = segments.size() - 4;
  EXPECT_GE(portions, 2u);
  for (std::size_t k = 0; k < portions; ++k) {
    const std::string& c = segments[2 + k].second;
    ASSERT_EQ(c.compare(0, kJPEG_ExtendedSignature.size(), kJPEG_ExtendedSignature), 0);
    // Skips the signature, 32 bytes of GUID and 4 of full length to reach the portion's offset
    // field.
    const std::size_t offset = kJPEG_ExtendedSignature.size() + 36;
    // Portions are cut at 65000 bytes, so the third one starts at 130000.
    EXPECT_EQ(c.substr(offset, 4), Big32(XMP_Uns32(k * 65000)));
    // The last portion holds the remainder, so its size is not fixed.
    if (k + 1 < portions) {
      EXPECT_EQ(c.size(), kJPEG_ExtendedSignature.size() + 40 + 65000);
    }
  }
  EXPECT_EQ(written.substr(written.size() - kImage.size()), kImage);

  Opened back(written);
  // The portions share one GUID and must end up as a single joined packet.
  ASSERT_EQ(back.handler.extendedXMP.size(), 1u);
  for (int i = 0; i < 20; ++i) {
    std::string v;
    ASSERT_TRUE(back.handler.xmpObj.GetProperty(kXMP_NS_PDF, ("Item" + std::to_string(i)).c_str(), &v));
    EXPECT_EQ(v, std::string(10000, char('a' + i)));
  }
  // The marker describes how the file is laid out, so it goes once the extended part is merged
  // into the tree.
  EXPECT_FALSE(back.handler.xmpObj.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
}

TEST_F(JPEGHandlerTest, UpdateWritesInPlaceWhenThePacketFitsElseRewrites) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "source", "v1");
  std::string packet;
  // The 4000 bytes of padding decide the two cases below: a two-letter value fits in the old
  // space, 9000 characters do not.
  xmp.SerializeToBuffer(&packet, kXMP_SerializeCompact, 4000);
  const std::string file = kSOI + kApp0 + Segment(0xE1, kJPEG_MainSignature + packet) + kImage;

  Opened small(file, true);
  small.handler.xmpObj.SetProperty(kXMP_NS_DC, "source", "v2");
  small.handler.UpdateFile(false);
  EXPECT_EQ(small.stream.Bytes().size(), file.size()) << "same place, same size";
  // Reads the result through a new handler, so the check is on the bytes written and not on the
  // tree still held in memory.
  Opened smallBack(small.stream.Bytes());
  std::string v;
  ASSERT_TRUE(smallBack.handler.xmpObj.GetProperty(kXMP_NS_DC, "source", &v));
  EXPECT_EQ(v, "v2");

  Opened large(file, true);
  large.handler.xmpObj.SetProperty(kXMP_NS_DC, "source", std::string(9000, 'w'));
  large.handler.UpdateFile(false);
  EXPECT_GT(large.stream.Bytes().size(), file.size());
  Opened largeBack(large.stream.Bytes());
  ASSERT_TRUE(largeBack.handler.xmpObj.GetProperty(kXMP_NS_DC, "source", &v));
  EXPECT_EQ(v.size(), 9000u);
}

// Writes an empty name as two zero bytes, which keeps the header at an even 12 bytes.
std::string Resource(unsigned id, const std::string& data) {
  std::string block =
      std::string("8BIM") + char(id >> 8) + char(id) + std::string(2, '\0') + Big32(XMP_Uns32(data.size())) + data;
  // The stored length stays odd; the pad byte just brings the next resource to an even position.
  if (data.size() % 2 != 0) block += '\0';
  return block;
}

// Data set 105 of record 2. The high length byte is zero, so the text must be shorter than 256
// bytes.
std::string Headline(const std::string& text) {
  return std::string{'\x1C', '\x02', char(105), '\0', char(text.size())} + text;
}

std::string Digest(const std::string& iptc) {
  XMP_Uns8 digest[16];
  ComputeIPTCDigest(iptc.data(), XMP_Uns32(iptc.size()), digest);
  return std::string(reinterpret_cast<const char*>(digest), 16);
}

TEST_F(JPEGHandlerTest, IPTCInImageResourcesFollowsTheDigest) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_Gravenmor, "Headline", "xmp");
  std::string packet;
  xmp.SerializeToBuffer(&packet, kXMP_SerializeCompact, 2000);
  const std::string iptc = Headline("iptc");
  const std::string thumb = Resource(1036, "thumbnail");
  // An empty argument leaves the digest resource out entirely, which is how the last case gets a
  // file without one.
  auto file = [&](const std::string& digest) {
    return kSOI + kApp0 + Segment(0xE1, kJPEG_MainSignature + packet) +
           Segment(0xED, kJPEG_GVIRSignature + Resource(1028, iptc) + digest + thumb) + kImage;
  };
  struct Case {
    std::string digest;
    const char* headline;
  };
  // The XMP and the IPTC hold different headlines, so the result shows which was believed. A
  // digest of other bytes marks the IPTC as edited later and it wins; with a matching or absent
  // digest the XMP value stays.
  const Case cases[] = {
      {Resource(1061, Digest(iptc)), "xmp"},
      {Resource(1061, Digest("other")), "iptc"},
      {"", "xmp"},
  };
  for (const Case& c : cases) {
    Opened opened(file(c.digest));
    std::string v;
    EXPECT_TRUE(opened.handler.xmpObj.GetProperty(kXMP_NS_Gravenmor, "Headline", &v));
    EXPECT_EQ(v, c.headline) << c.digest.size();
  }

  // An unmapped change is written in place; a changed headline rebuilds the
  // block, its digest and the segment, keeping the other resource.
  const std::string agreeing = kSOI + kApp0 + Segment(0xE1, kJPEG_MainSignature + packet) +
                               Segment(0xED, kJPEG_GVIRSignature + Resource(1028, Headline("xmp")) +
                                                 Resource(1061, Digest(Headline("xmp"))) + thumb) +
                               kImage;
  // Here both sides already say "xmp" and the digest matches, so a change to dc:source leaves the
  // resources as they are and the padded packet can be overwritten.
  Opened inPlace(agreeing, true);
  inPlace.handler.xmpObj.SetProperty(kXMP_NS_DC, "source", "v2");
  inPlace.handler.UpdateFile(false);
  EXPECT_EQ(inPlace.stream.Bytes().size(), agreeing.size());

  Opened rewritten(agreeing, true);
  rewritten.handler.xmpObj.SetProperty(kXMP_NS_Gravenmor, "Headline", "new");
  rewritten.handler.UpdateFile(false);
  Opened back(rewritten.stream.Bytes());
  ResourceInfo block, digest, kept;
  ASSERT_TRUE(back.handler.gvirMgr->GetResource(1028, &block));
  ASSERT_TRUE(back.handler.gvirMgr->GetResource(1061, &digest));
  ASSERT_TRUE(back.handler.gvirMgr->GetResource(1036, &kept));
  // A digest left over from the old headline would fail here, and later readers would take the
  // block for a foreign edit.
  EXPECT_EQ(CheckIPTCDigest(block.data, block.dataLength, digest.data), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(kept.data), kept.dataLength), "thumbnail");
  IPTC_Reader reread;
  reread.ParseMemory(block.data, block.dataLength);
  std::string text;
  reread.GetDataSetUTF8(105, &text);
  EXPECT_EQ(text, "new");
}

TEST_F(JPEGHandlerTest, WriteErrors) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"\xFF\xD8\xFF", "JPEG must have at least SOI and EOI markers"},
      {"\xFF\xD9\xFF\xD8", "Missing SOI marker"},
      {kSOI + kApp0 + std::string("\xFF\xC0\x00\x40short", 9), "Unexpected end to JPEG"},
      {kSOI + "\xFF\xD0" + kImage, "Unexpected TEM or RSTn marker"},
      {kSOI + kApp0 + std::string("\xFF\xE2\x00\x04xx", 6) + "junk", "Invalid JPEG segment marker"},
  };
  // The cases in turn: three bytes are fewer than two markers need; four bytes suffice but begin
  // with the end marker; a segment claims 0x40 = 64 bytes with 5 following; a restart marker
  // stands outside a scan; and after a valid 4-byte segment the next byte is not FF.
  for (const Case& c : cases) {
    XMPMemoryStream source(c.bytes);
    XMPFiles files;
    files.stream = &source;
    // CacheFileData is not called, so the errors have to come from the scan that WriteFile makes
    // of the source itself.
    JPEG_MetaHandler handler(&files);
    XMPMemoryStream out;
    EXPECT_TRUE(RaisesXMPError([&] { handler.WriteFile(&out); }, kXMPErr_BadJPEG, c.message)) << c.message;
  }
}

}  // namespace

}  // namespace jpeg_handler_test
