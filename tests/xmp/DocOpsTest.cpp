// Document operations as the DNG layer drives them: conversions on opening,
// identifiers, derivation and history on saving, and what a clean save skips.

#include <gtest/gtest.h>

#include <string>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"

namespace {

class DocOpsTest : public XMPToolkitTest {
 protected:
  static std::string Get(const SXMPMeta& xmp, XMP_StringPtr ns, XMP_StringPtr path) {
    std::string v;
    return xmp.GetProperty(ns, path, &v) ? v : std::string("<none>");
  }
  // Items count from 1, as XMP array paths do: item 2 with field "when" reads that field of
  // History[2].
  static std::string Event(const SXMPMeta& xmp, int item, XMP_StringPtr field) {
    std::string v;
    const std::string path = "History[" + std::to_string(item) + "]";
    return xmp.GetStructField(kXMP_NS_XMP_MM, path.c_str(), kXMP_NS_XMP_ResourceEvent, field, &v)
               ? v
               : std::string("<none>");
  }
  // The prefix takes 8 characters (4 for "xmp.", 3 for the kind, 1 for the colon) and 32 uppercase
  // hex digits follow, which gives 40. The kind must have three letters, or the comparison over 8
  // characters fails.
  static bool IsID(const std::string& v, const char* kind) {
    if (v.size() != 40 || v.compare(0, 8, std::string("xmp.") + kind + ":") != 0) return false;
    return v.find_first_not_of("0123456789ABCDEF", 8) == std::string::npos;
  }
};

TEST_F(DocOpsTest, OpeningRecordsAFormatConversionOnlyWhenTheFormatDiffers) {
  struct Case {
    const char* oldFormat;  // null: no dc:format
    const char* mime;
    bool converted;
  } cases[] = {{"image/jpeg", "image/tiff", true},
               {"image/tiff", "image/tiff", false},
               {nullptr, "image/tiff", false},
               {"image/jpeg", "", false}};
  for (const Case& c : cases) {
    SXMPMeta xmp;
    if (c.oldFormat) xmp.SetProperty(kXMP_NS_DC, "format", c.oldFormat);
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, c.mime);
    // Asserted rather than expected, so a missing event ends the test before item 1 is read. An
    // empty format on opening counts as unknown: the last row adds no event although "" differs
    // from image/jpeg.
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), c.converted ? 1 : 0) << c.mime;
    if (!c.converted) continue;
    EXPECT_EQ(Event(xmp, 1, "action"), "converted");
    EXPECT_EQ(Event(xmp, 1, "parameters"), "from image/jpeg to image/tiff");
    EXPECT_EQ(Get(xmp, kXMP_NS_DC, "format"), "image/jpeg") << "opening leaves dc:format alone";
  }
}

// No NoteChange comes between opening and saving, and format and path stay the same, so the save
// has no reason to write.
TEST_F(DocOpsTest, CleanSaveWritesNothing) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "format", "image/tiff");
  SXMPDocOps doc;
  doc.OpenXMP(&xmp, "image/tiff", "old path");
  doc.PrepareForSave("image/tiff", "old path");
  std::string packet;
  xmp.SerializeToBuffer(&packet, kXMP_SerializeNoWrapper);
  // Searching the serialized text finds the date wherever it might have been put.
  EXPECT_EQ(packet.find("MetadataDate"), std::string::npos);
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 0);
}

// The DNG writer's sequence: open with the old path, note "/", save to the
// new path; the old instance identifier has no document identifier yet.
TEST_F(DocOpsTest, SaveToNewLocationDerivesTheDocument) {
  const std::string oldIID = "xmp.iid:0123456789ABCDEF0123456789ABCDEF";
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "format", "image/jpeg");
  xmp.SetProperty(kXMP_NS_XMP_MM, "InstanceID", oldIID);
  // Set through a static call, not on this object. The next test expects no softwareAgent, so it
  // relies on this text being gone by then.
  SXMPMeta::SetGlobalText("Kestrin 1.0");
  SXMPDocOps doc;
  doc.OpenXMP(&xmp, "image/jpeg", "old path");
  doc.NoteChange("/");
  doc.PrepareForSave("image/dng", "new path");

  // The same 32 digits as oldIID with "iid" turned into "did": a missing document identifier is
  // made from the instance identifier.
  const std::string oldDID = "xmp.did:0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(Get(xmp, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_NE(Get(xmp, kXMP_NS_XMP, "MetadataDate"), "<none>");
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP, "ModifyDate"), Get(xmp, kXMP_NS_XMP, "MetadataDate"));
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "OriginalDocumentID"), oldDID);
  std::string v;
  ASSERT_TRUE(xmp.GetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, "instanceID", &v));
  EXPECT_EQ(v, oldIID);
  ASSERT_TRUE(xmp.GetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, "documentID", &v));
  EXPECT_EQ(v, oldDID);
  ASSERT_TRUE(xmp.GetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, "originalDocumentID", &v));
  EXPECT_EQ(v, oldDID);

  const std::string iid = Get(xmp, kXMP_NS_XMP_MM, "InstanceID");
  ASSERT_TRUE(IsID(iid, "iid")) << iid;
  EXPECT_NE(iid, oldIID);
  // substr(8) drops "xmp.iid:", so the new document identifier must carry the digits of the new
  // instance identifier, not those of the old one.
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:" + iid.substr(8));

  // No "converted" event: the formats agreed on opening.
  ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
  EXPECT_EQ(Event(xmp, 1, "action"), "derived");
  // One event covers both the change of format and the change of path, and it comes before the
  // "saved" event.
  EXPECT_EQ(Event(xmp, 1, "parameters"), "converted from image/jpeg to image/dng, saved to new location");
  EXPECT_EQ(Event(xmp, 2, "action"), "saved");
  EXPECT_EQ(Event(xmp, 2, "instanceID"), iid);
  // The event and both date properties must carry the same stamp; separate clock readings could
  // differ.
  EXPECT_EQ(Event(xmp, 2, "when"), Get(xmp, kXMP_NS_XMP, "MetadataDate"));
  EXPECT_EQ(Event(xmp, 2, "softwareAgent"), "Kestrin 1.0");
  EXPECT_EQ(Event(xmp, 2, "changed"), "/");
}

TEST_F(DocOpsTest, TwoSavesMakeTwoInstancesOnlyWithAChangeBetween) {
  SXMPMeta xmp;
  SXMPDocOps doc;
  doc.OpenXMP(&xmp, "image/tiff");
  doc.NoteChange("/");
  doc.PrepareForSave("image/tiff");
  const std::string first = Get(xmp, kXMP_NS_XMP_MM, "InstanceID");
  ASSERT_TRUE(IsID(first, "iid"));
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:" + first.substr(8));
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "OriginalDocumentID"), "xmp.did:" + first.substr(8));
  EXPECT_EQ(Event(xmp, 1, "softwareAgent"), "<none>");

  doc.PrepareForSave("image/tiff");  // nothing noted: stops before writing
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "InstanceID"), first);
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);

  doc.NoteChange("/");
  doc.PrepareForSave("image/tiff");
  const std::string second = Get(xmp, kXMP_NS_XMP_MM, "InstanceID");
  EXPECT_TRUE(IsID(second, "iid"));
  EXPECT_NE(second, first);
  // After the second save the instance and document identifiers no longer share their digits.
  EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:" + first.substr(8))
      << "the document keeps its identity across saves";
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
}

// A plain text value stands where the array belongs. A count of 1 shows that the text was dropped,
// not kept as an item beside the new event.
TEST_F(DocOpsTest, HistoryThatIsNotAnArrayIsReplaced) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "format", "image/jpeg");
  xmp.SetProperty(kXMP_NS_XMP_MM, "History", "edited by hand");
  SXMPDocOps doc;
  doc.OpenXMP(&xmp, "image/png");
  ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);
  EXPECT_EQ(Event(xmp, 1, "action"), "converted");
}

TEST_F(DocOpsTest, ReopeningMovesTheReference) {
  SXMPDocOps doc;
  {
    SXMPMeta first;
    doc.OpenXMP(&first, "image/tiff");
  }  // the document still holds the first object
  // Opening again must let go of the first object, whose scope has ended, and the save must write
  // into this one.
  SXMPMeta second;
  doc.OpenXMP(&second, "image/tiff");
  doc.NoteChange("/");
  doc.PrepareForSave("");
  EXPECT_TRUE(IsID(Get(second, kXMP_NS_XMP_MM, "InstanceID"), "iid"));
}

TEST_F(DocOpsTest, Errors) {
  SXMPDocOps doc;
  EXPECT_TRUE(RaisesXMPError([&] { doc.NoteChange("/"); }, kXMPErr_BadObject, "Must call NewXMP or OpenXMP first"));
  EXPECT_TRUE(RaisesXMPError([&] { doc.PrepareForSave("image/tiff"); }, kXMPErr_BadObject,
                             "Must call NewXMP or OpenXMP first"));
  EXPECT_TRUE(
      RaisesXMPError([&] { doc.OpenXMP(nullptr, "image/tiff"); }, kXMPErr_BadParam, "Must pass SXMPMeta pointer"));
  // With a document open, the BadObject error above no longer applies, so the null pointer itself
  // is what gets refused.
  SXMPMeta xmp;
  doc.OpenXMP(&xmp, "");
  EXPECT_TRUE(RaisesXMPError([&] { doc.NoteChange(nullptr); }, kXMPErr_BadParam, "Null parts pointer"));
}

}  // namespace
