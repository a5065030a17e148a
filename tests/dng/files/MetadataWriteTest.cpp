// Metadata prepared for writing: what each selection keeps of the XMP, the
// EXIF record and the maker note, the IPTC block per destination, and the
// image-resource block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_metadata_write.h"
#include "dng/files/dng_preview.h"
#include "dng/files/dng_xmp.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory_stream.h"

namespace metadata_write_test {

namespace {

// These URIs must match the xmlns declarations in kPacket, because a property is looked up by
// namespace URI and not by prefix.
const char* const kRights = "http://ns.kelbo.com/xap/1.0/rights/";
const char* const kMM = "http://ns.kelbo.com/xap/1.0/mm/";
const char* const kExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
const char* const kSettings = "http://ns.kelbo.com/brenvar-settings/1.0/";

// Supplies a property for each row of the selection table. Headline is an empty string and subject
// an empty bag, so both count as empty; History and LocationShown each hold one item, which keeps
// them from being dropped for that reason.
const char* const kPacket =
    "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about=''"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmp='http://ns.kelbo.com/xap/1.0/'"
    " xmlns:xmpRights='http://ns.kelbo.com/xap/1.0/rights/'"
    " xmlns:xmpMM='http://ns.kelbo.com/xap/1.0/mm/'"
    " xmlns:gravenmor='http://ns.kelbo.com/gravenmor/1.0/'"
    " xmlns:Iptc4xmpCore='http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/'"
    " xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/'"
    " xmlns:wzs='http://ns.kelbo.com/brenvar-settings/1.0/'"
    " xmlns:tiff='http://ns.kelbo.com/tiff/1.0/'"
    " xmlns:dng='http://ns.kelbo.com/dng/1.0/'"
    " xmpRights:Marked='True' xmpRights:WebStatement='https://example.org/terms'"
    " xmpMM:DocumentID='doc-1' xmp:MetadataDate='2026-12-01T10:00:00'"
    " gravenmor:AuthorsPosition='Photographer' gravenmor:City='Lund' gravenmor:State='Skane'"
    " gravenmor:Country='Sweden' gravenmor:LegacyIPTCDigest='00112233445566778899AABBCCDDEEFF'"
    " gravenmor:Headline='' Iptc4xmpCore:Location='Harbour' Iptc4xmpCore:CountryCode='SE'"
    " wzs:Exposure2012='+0.50' tiff:Orientation='6' dng:Note='x'>"
    "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) Ada</rdf:li></rdf:Alt></dc:rights>"
    "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Chart</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Ada</rdf:li></rdf:Seq></dc:creator>"
    "<dc:subject><rdf:Bag/></dc:subject>"
    "<xmpRights:UsageTerms><rdf:Alt><rdf:li xml:lang='x-default'>Ask first</rdf:li></rdf:Alt></xmpRights:UsageTerms>"
    "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType='Resource'/></rdf:Seq></xmpMM:History>"
    "<Iptc4xmpCore:CreatorContactInfo rdf:parseType='Resource'><Iptc4xmpCore:CiEmailWork>ada@example.org"
    "</Iptc4xmpCore:CiEmailWork></Iptc4xmpCore:CreatorContactInfo>"
    "<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType='Resource'/></rdf:Bag></Iptc4xmpExt:LocationShown>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

// Builds a fresh, fully populated holder. The default EXIF version lies below 0x30323330, the
// value the write sync raises it to. Checks in here use EXPECT because a gtest ASSERT cannot be
// used in a function that returns a value.
std::unique_ptr<dng_metadata> MakeMetadata(dng_host& host, uint32 exifVersion = 0x30323231) {
  auto metadata = std::make_unique<dng_metadata>(host);
  EXPECT_TRUE(metadata->SetXMP(host, kPacket, uint32(std::strlen(kPacket))));
  dng_exif& exif = *metadata->GetExif();
  exif.fExifVersion = exifVersion;
  exif.fModel.Set("Model A");
  exif.fArtist.Set("Ada");
  exif.fExposureTime = dng_unsigned_rational(1, 125);
  exif.fGPSLatitudeRef.Set("N");
  exif.fGPSLatitude[0] = dng_unsigned_rational(55, 1);
  auto note = gDefaultDNGAllocator.Allocate(4);
  std::memcpy(note->Buffer(), "note", 4);
  metadata->SetMakerNoteSafety(true);
  // The block is moved in, so note is null afterwards and the metadata owns the bytes.
  metadata->SetMakerNote(std::move(note));
  metadata->SetSourceMIME("image/x-raw");
  return metadata;
}

TEST(MetadataWriteTest, SelectionsKeepWhatTheyList) {
  struct Prop {
    const char* ns;
    const char* path;
    // Each character is a selection number: "34" means kept by 3 and 4 and dropped by the rest,
    // and an empty string means no selection keeps the property.
    const char* keptBy;  // the selections 0..5 that keep it
  };
  const Prop props[] = {
      {XMP_NS_DC, "rights", "012345"},
      {kRights, "UsageTerms", "012345"},
      {kRights, "WebStatement", "012345"},
      {kRights, "Marked", "012345"},
      {kMM, "DocumentID", "012345"},
      {XMP_NS_XAP, "MetadataDate", "012345"},
      {XMP_NS_DC, "creator", "12345"},
      {XMP_NS_DC, "title", "12345"},
      {XMP_NS_GRAVENMOR, "AuthorsPosition", "12345"},
      {XMP_NS_IPTC, "CreatorContactInfo", "12345"},
      {XMP_NS_GRAVENMOR, "City", "23"},
      {XMP_NS_GRAVENMOR, "State", "23"},
      {XMP_NS_GRAVENMOR, "Country", "23"},
      {XMP_NS_IPTC, "Location", "23"},
      {XMP_NS_IPTC, "CountryCode", "23"},
      {kExt, "LocationShown", "23"},
      {kSettings, "Exposure2012", "34"},
      {kMM, "History", "34"},
      {XMP_NS_DC, "subject", ""},  // empty arrays go
      {XMP_NS_GRAVENMOR, "Headline", ""},
      {XMP_NS_TIFF, "Orientation", ""},
      {XMP_NS_DNG, "Note", ""},
      {XMP_NS_GRAVENMOR, "LegacyIPTCDigest", ""},
  };
  for (uint32 selection = 0; selection <= 5; ++selection) {
    dng_host host;
    // The sync strips the metadata in place, so every selection needs a new one; reusing it would
    // hide what an earlier pass had already removed.
    auto metadata = MakeMetadata(host);
    dng_image_writer writer;
    writer.SyncMetadataForWrite(host, *metadata, dng_metadata_selection(selection), "image/dng", "Kestrin 1.0");
    const dng_xmp& xmp = *metadata->GetXMP();
    for (const Prop& p : props) {
      // Selection 2 becomes the character '2', which strchr finds in "23" but not in "34".
      const bool kept = std::strchr(p.keptBy, char('0' + selection)) != nullptr;
      EXPECT_EQ(xmp.Exists(p.ns, p.path), kept) << selection << " " << p.path;
    }
    const dng_exif& exif = *metadata->GetExif();
    // The camera fields follow the same selections as Exposure2012 and History in the table, the
    // location fields the same as City. Selection 3 keeps both groups, 4 only the camera, 2 only
    // the location.
    const bool camera = selection == 3 || selection == 4;
    const bool location = selection == 2 || selection == 3;
    EXPECT_EQ(exif.fModel.IsEmpty(), !camera) << selection;
    // The denominator tells a set value from a cleared one: 1/125 has 125 there, a cleared
    // rational has 0.
    EXPECT_EQ(exif.fExposureTime.d != 0, camera) << selection;
    EXPECT_EQ(exif.fGPSLatitudeRef.IsEmpty(), !location) << selection;
    // The artist goes only with selection 0, in step with dc:creator.
    EXPECT_EQ(exif.fArtist.IsEmpty(), selection == 0) << selection;
    EXPECT_STREQ(exif.fCopyright.Get(), "(c) Ada") << selection;
    // The maker note is held to a narrower rule than the camera fields: selection 4 keeps the
    // model but not the note. The safety flag must fall together with the note.
    EXPECT_EQ(metadata->MakerNoteLength() != 0, selection == 3) << selection;
    EXPECT_EQ(metadata->IsMakerNoteSafe(), selection == 3) << selection;
    // From selection 2 upward the writing software is recorded and the EXIF version raised.
    // Selections 0 and 1 leave the software field empty.
    if (selection >= 2) {
      EXPECT_STREQ(exif.fSoftware.Get(), "Kestrin 1.0") << selection;
      EXPECT_EQ(exif.fExifVersion, 0x30323330u) << selection;
    } else {
      EXPECT_TRUE(exif.fSoftware.IsEmpty()) << selection;
    }
    dng_utf8_string text;
    if (selection >= 1) {
      // ASSERT, because the comparison below reads the text this call fills in. A nested field is
      // addressed by a path whose second step carries its own prefix.
      ASSERT_TRUE(metadata->GetXMP()->GetString(XMP_NS_IPTC, "CreatorContactInfo/Iptc4xmpCore:CiEmailWork", text));
      EXPECT_STREQ(text.Get(), "ada@example.org");
    }
    EXPECT_TRUE(xmp.GetString(kRights, "Marked", text));
    EXPECT_STREQ(text.Get(), "True");
    EXPECT_EQ(metadata->IPTCLength(), 0u);  // a DNG carries none
  }
}

TEST(MetadataWriteTest, SoftwareVersionAndDestination) {
  // One version lies below 0x30323330 and one above. The sync only ever raises: 0x30323231 becomes
  // 0x30323330, while 0x30323331 stays as it is.
  for (uint32 version : {0x30323231u, 0x30323331u}) {
    dng_host host;
    auto metadata = MakeMetadata(host, version);
    dng_image_writer writer;
    writer.SyncMetadataForWrite(host, *metadata, kMetadataSubset_All, "image/tiff", "Kestrin 1.0");
    EXPECT_EQ(metadata->GetExif()->fExifVersion, version < 0x30323330u ? 0x30323330u : version);
    dng_utf8_string text;
    EXPECT_TRUE(metadata->GetXMP()->GetString(XMP_NS_XAP, "CreatorTool", text));
    EXPECT_STREQ(text.Get(), "Kestrin 1.0");
    EXPECT_TRUE(metadata->GetXMP()->GetString(XMP_NS_DC, "format", text));
    EXPECT_STREQ(text.Get(), "image/tiff");
    // A TIFF gets an IPTC block rebuilt from the XMP (title, creator, ...),
    // padded to whole LONGs.
    EXPECT_GT(metadata->IPTCLength(), 0u);
    EXPECT_EQ(metadata->IPTCLength() % 4, 0u);
    // The old digest goes even when everything is kept; the IPTC block has just been rebuilt, so a
    // digest of an earlier block would no longer match it.
    EXPECT_FALSE(metadata->GetXMP()->Exists(XMP_NS_GRAVENMOR, "LegacyIPTCDigest"));
    // The four bytes of "note" survive a TIFF destination under this selection.
    EXPECT_EQ(metadata->MakerNoteLength(), 4u);
  }
  // No XMP or no EXIF: nothing happens.
  dng_host host;
  auto bare = MakeMetadata(host);
  // Dropping the XMP leaves a holder with an EXIF record and a maker note but nothing to sync
  // against.
  bare->ResetXMP(nullptr);
  dng_image_writer writer;
  // A selection other than All is passed on purpose of the check below: All keeps the maker note
  // anyway, as seen above, so only a stricter selection can tell a skipped sync from one that ran.
  writer.SyncMetadataForWrite(host, *bare, kMetadataSubset_CopyrightOnly, "image/dng", "Kestrin");
  EXPECT_STREQ(bare->GetExif()->fModel.Get(), "Model A");
  EXPECT_EQ(bare->MakerNoteLength(), 4u);
}

// Runs the builder and copies its result into a string for easy comparison. An empty extra is
// passed as a null pointer, not as a block of length zero, and a null result comes back as an
// empty string.
std::string Resources(const dng_metadata* metadata, const dng_jpeg_preview* thumbnail, const std::string& extra) {
  dng_host host;
  std::unique_ptr<dng_memory_block> extraBlock;
  if (!extra.empty()) {
    extraBlock = gDefaultDNGAllocator.Allocate(extra.size());
    std::memcpy(extraBlock->Buffer(), extra.data(), extra.size());
  }
  auto block = dng_build_image_resources(host, metadata, thumbnail, extraBlock.get());
  // The length is given explicitly because the resources contain zero bytes.
  return block ? std::string(block->Buffer_T<char>(), size_t(block->LogicalSize())) : std::string();
}

TEST(MetadataWriteTest, ImageResources) {
  dng_host host;
  EXPECT_EQ(Resources(nullptr, nullptr, ""), "");

  // Marked only: one 14-byte resource.
  dng_metadata marked(host);
  const char* packet =
      "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmpRights='http://ns.kelbo.com/xap/1.0/rights/'"
      " xmpRights:Marked='True'/></rdf:RDF></x:xmpmeta>";
  ASSERT_TRUE(marked.SetXMP(host, packet, uint32(std::strlen(packet))));
  // The 14 bytes are the four-character signature, the two-byte id 0x040A (1034), two zero bytes,
  // the four-byte size 1, the flag byte 1 and a zero that pads the odd data to an even length.
  EXPECT_EQ(Resources(&marked, nullptr, ""), std::string("8BIM\x04\x0A\0\0\0\0\0\x01\x01\0", 14));

  // Everything: flag, URL, thumbnail, IPTC digest and odd extra bytes, in
  // that order.
  auto full = MakeMetadata(host);
  auto iptc = gDefaultDNGAllocator.Allocate(8);
  std::memcpy(iptc->Buffer(), "\x1C\x02\x00\x00\x02\x00\x04\x00", 8);
  // The block is set directly, with no write sync in between, so the digest resource can be
  // compared with the MD5 of these exact eight bytes, the trailing zero included.
  full->SetIPTC(std::move(iptc));
  dng_jpeg_preview thumb;
  thumb.fPreviewSize = dng_int_point(120, 160);
  // An odd length makes the thumbnail resource odd as well: 5001 bytes of data plus a 28-byte
  // header give 5029, so a pad byte must follow.
  thumb.fCompressedData = gDefaultDNGAllocator.Allocate(5001);
  std::memset(thumb.fCompressedData->Buffer(), 0x55, 5001);
  const std::string r = Resources(full.get(), &thumb, "XYZ");
  size_t at = 0;
  std::vector<std::pair<uint32, uint32>> seen;
  // Walks resource by resource and stops at the extra bytes, which carry no signature. The length
  // test comes first so that the 12 header bytes exist before they are read.
  while (at + 12 <= r.size() && r.compare(at, 4, "8BIM") == 0) {
    // Ids and sizes are big-endian. Each char goes through uint8 before widening, since a signed
    // char of 0x80 or more would otherwise fill the upper bits with ones.
    const uint32 id = uint32(uint8(r[at + 4])) << 8 | uint8(r[at + 5]);
    const uint32 size = uint32(uint8(r[at + 8])) << 24 | uint32(uint8(r[at + 9])) << 16 |
                        uint32(uint8(r[at + 10])) << 8 | uint8(r[at + 11]);
    seen.push_back({id, size});
    if (id == 1035) {
      // The URL is stored as its 25 characters, without a terminator.
      EXPECT_EQ(r.substr(at + 12, size), "https://example.org/terms");
    }
    if (id == 1061) {
      dng_md5_printer md5;
      md5.Process("\x1C\x02\x00\x00\x02\x00\x04\x00", 8);
      EXPECT_EQ(r.substr(at + 12, 16), std::string(reinterpret_cast<const char*>(md5.Result().data), 16));
    }
    // The size field leaves out the pad byte, so it has to be added here: a resource of size 25
    // takes 12 + 25 + 1 = 38 bytes, one of size 16 takes 28.
    at += 12 + size + (size & 1);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint32, uint32>>{{1034, 1}, {1035, 25}, {1036, 5029}, {1061, 16}}));
  // The extra bytes are appended without a header, and three bytes are padded with a zero to four.
  EXPECT_EQ(r.substr(at), std::string("XYZ\0", 4));
}

}  // namespace

}  // namespace metadata_write_test
