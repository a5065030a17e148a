// Whole-tree and whole-array utilities: merging, schema removal, subtree
// copies and the creator list as one text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPUtils-ArraysSubtrees.h"

namespace {

// Starts the toolkit through the client class SXMPMeta, as the tests here work on client objects
// and not on bare trees. Each test opens one start-up and closes it again.
class XMPUtilsArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SXMPMeta::Initialize()); }
  void TearDown() override { SXMPMeta::Terminate(); }

  static std::vector<std::string> Creators(const SXMPMeta& meta) {
    std::vector<std::string> out;
    const XMP_Index n = meta.CountArrayItems(kXMP_NS_DC, "creator");
    // Array items are numbered from 1, so the loop includes n.
    for (XMP_Index i = 1; i <= n; ++i) {
      std::string v;
      meta.GetArrayItem(kXMP_NS_DC, "creator", i, &v);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(XMPUtilsArrayTest, CatenateQuotesOnlyWhereNeeded) {
  // Quotes appear where splitting the joined text would otherwise change the item. A comma
  // followed by one space can stay bare, but a semicolon, two spaces in a row, a tab, a leading
  // quote or comma, outer spaces and an empty item cannot. Quotes inside a quoted item are
  // doubled.
  struct Case {
    std::vector<std::string> items;
    std::string text;
  };
  const Case cases[] = {
      {{"Smith, John", "Doe"}, "Smith, John; Doe"},
      {{"a;b", "c"}, "\"a;b\"; c"},
      {{"two  spaces"}, "\"two  spaces\""},
      {{"\"quoted\" start"}, "\"\"\"quoted\"\" start\""},
      {{"tab\there"}, "\"tab\there\""},
      // Values that would not survive splitting unquoted.
      {{"", "trailing ", " leading", ",comma"}, "\"\"; \"trailing \"; \" leading\"; \",comma\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SXMPMeta meta;
    // For the row with no items nothing is appended, so the property does not exist at all; the
    // result is then an empty text, not an error.
    for (const std::string& item : c.items) {
      meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, item);
    }
    // Old content shows that the output is replaced and not added to.
    std::string text = "stale";
    XMPTreeUtils::CatenateArrayItems(meta, &text);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(XMPUtilsArrayTest, CatenateRefusesAltArraysAndCompoundItems) {
  SXMPMeta alt;
  alt.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsAlternate, "x");
  std::string text = "kept";
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::CatenateArrayItems(alt, &text); }, kXMPErr_BadParam,
                             "Named property must be non-alternate array"));
  SXMPMeta compound;
  compound.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
  // Gives the struct item a field, so that it is compound in content as well as in its flag.
  compound.SetStructField(kXMP_NS_DC, "creator[1]", kXMP_NS_DC, "title", "t");
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::CatenateArrayItems(compound, &text); }, kXMPErr_BadParam,
                             "Array items must be simple"));
  // Both refusals must leave the caller's text alone, unlike the successful case, which overwrites
  // it.
  EXPECT_EQ(text, "kept");
}

TEST_F(XMPUtilsArrayTest, SeparateSplitsQuotedAndUnquotedItems) {
  // Semicolons, commas and runs of two spaces separate items, though a comma with one space after
  // it belongs to the name when a semicolon does the splitting in Smith, John;Doe. Runs of
  // separators yield no empty items, whereas an explicit pair of quotes does. Other quote pairs
  // than the ASCII one are recognised, a doubled quote gives one, and a missing closing quote ends
  // the item at the end of the text.
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"\xC2\xAB"
       "Doe; Jane"
       "\xC2\xBB",
       {"Doe; Jane"}},
      {"Smith, John;Doe", {"Smith, John", "Doe"}},
      {";;  ,  Ann ;; ; Bob  ", {"Ann", "Bob"}},
      {"\"\"; x", {"", "x"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"unterminated", {"unterminated"}},
      {"\xE3\x80\x9D"
       "cjk"
       "\xE3\x80\x9E"
       "; y",
       {"cjk", "y"}},
      {"one two  three", {"one two", "three"}},
      // A lead byte announcing more bytes than remain is read no further.
      {"end\xF0", {"end\xF0"}},
      // ... nor past a byte that does not continue it.
      {"\"a\xE2\"; b", {"a\xE2", "b"}},
  };
  for (const Case& c : cases) {
    SXMPMeta meta;
    // The object starts empty, so the creator array has to be made by the call itself.
    XMPTreeUtils::SeparateArrayItems(&meta, c.text.c_str());
    EXPECT_EQ(Creators(meta), c.items) << c.text;
  }
}

TEST_F(XMPUtilsArrayTest, SeparateRoundTripsAndReusesItemNodes) {
  SXMPMeta meta;
  XMPTreeUtils::SeparateArrayItems(&meta, "Ann; \"B;ob\"; Cy");
  std::string text;
  XMPTreeUtils::CatenateArrayItems(meta, &text);
  // The middle item holds a semicolon and gets its quotes back; the others return bare, so the
  // text is the same as the one split.
  EXPECT_EQ(text, "Ann; \"B;ob\"; Cy");

  // Marks the second item. Splitting the same text again must keep that item's node, since
  // building the array afresh would lose the qualifier.
  meta.SetProperty(kXMP_NS_DC, "creator[2]/?xmp:role", "lead");
  XMPTreeUtils::SeparateArrayItems(&meta, text.c_str());
  std::string role;
  EXPECT_TRUE(meta.GetProperty(kXMP_NS_DC, "creator[2]/?xmp:role", &role));
  EXPECT_EQ(role, "lead");

  // A shorter list must also remove the surplus items, leaving one where there were three.
  XMPTreeUtils::SeparateArrayItems(&meta, "Cy");
  EXPECT_EQ(Creators(meta), std::vector<std::string>{"Cy"});
}

TEST_F(XMPUtilsArrayTest, SeparateRefusesOtherArrayForms) {
  SXMPMeta unordered;
  // The bare array flag makes an unordered array. The creator list is written as an ordered one,
  // so the existing form does not match, and the old item has to survive the refusal.
  unordered.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropValueIsArray, "a");
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::SeparateArrayItems(&unordered, "b"); }, kXMPErr_BadXPath,
                             "Mismatch of specified and existing array form"));
  EXPECT_EQ(Creators(unordered), std::vector<std::string>{"a"});
  SXMPMeta simple;
  // A property that is no array at all fails with a message of its own.
  simple.SetProperty(kXMP_NS_DC, "creator", "plain");
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::SeparateArrayItems(&simple, "b"); }, kXMPErr_BadXPath,
                             "Named property must be non-alternate array"));
}

TEST_F(XMPUtilsArrayTest, AppendPropertiesMergesAndReplaces) {
  // The two objects overlap so that each outcome shows up once: a replaced value, an empty source
  // value, an array present on both sides, and a schema that brings nothing but empty values.
  SXMPMeta source, dest;
  source.SetProperty(kXMP_NS_XMP, "Label", "new");
  source.SetProperty(kXMP_NS_XMP, "Empty", "");
  source.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "s1");
  source.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "");
  source.SetProperty(kXMP_NS_PDF, "Keywords", "");  // a schema with only empty values
  dest.SetProperty(kXMP_NS_XMP, "Label", "old");
  dest.SetProperty(kXMP_NS_XMP, "Label/?xmp:note", "q");
  dest.SetProperty(kXMP_NS_XMP, "Empty", "keep");
  dest.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "old1");

  // After the call Label is new, Empty is still keep, and subject holds just s1, as old1 is
  // replaced and the empty source item is skipped.
  XMPTreeUtils::AppendProperties(source, &dest, 3);

  std::string v;
  ASSERT_TRUE(dest.GetProperty(kXMP_NS_XMP, "Label", &v));
  EXPECT_EQ(v, "new");
  // The old node is replaced as a whole, so a qualifier hanging on it goes too.
  EXPECT_FALSE(dest.DoesPropertyExist(kXMP_NS_XMP, "Label/?xmp:note"));
  ASSERT_TRUE(dest.GetProperty(kXMP_NS_XMP, "Empty", &v));
  EXPECT_EQ(v, "keep");
  ASSERT_EQ(dest.CountArrayItems(kXMP_NS_DC, "subject"), 1);
  dest.GetArrayItem(kXMP_NS_DC, "subject", 1, &v);
  EXPECT_EQ(v, "s1");
  std::string packet;
  // The serialised text is searched for the PDF namespace, which would give away an empty schema
  // node left in the destination.
  dest.SerializeToBuffer(&packet, kXMP_SerializeNoWrapper);
  EXPECT_EQ(packet.find("pdf/1.3"), std::string::npos);
}

TEST_F(XMPUtilsArrayTest, RemovePropertiesBySchemaOrAll) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "Label", "x");
  meta.SetProperty(kXMP_NS_DC, "format", "y");
  // Properties of the named schema go, while those of other schemas stay.
  XMPTreeUtils::RemoveProperties(&meta, kXMP_NS_XMP);
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP, "Label"));
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));
  XMPTreeUtils::RemoveProperties(&meta, "");
  // Looks at the internal tree, because an empty schema node would not show up through property
  // lookups.
  EXPECT_TRUE(meta.GetInternalRef()->tree.children.empty());
}

TEST_F(XMPUtilsArrayTest, DuplicateSubtreeCopiesAndRefusesExistingTargets) {
  SXMPMeta source, dest;
  source.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "True");
  // An empty field is included because a subtree copy keeps it, where AppendProperties passes over
  // empty values.
  source.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", "");
  XMPTreeUtils::DuplicateSubtree(source, &dest, "Flash");
  std::string v;
  ASSERT_TRUE(dest.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", &v));
  EXPECT_EQ(v, "True");
  EXPECT_TRUE(dest.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", &v));

  // Changed to differ from the source, so that the later read can tell a refused copy from one
  // that overwrote the value.
  dest.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "False");
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::DuplicateSubtree(source, &dest, "Flash"); }, kXMPErr_BadXPath,
                             "Destination subtree must not exist"));
  dest.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", &v);
  EXPECT_EQ(v, "False");
  // The destination has no such property either, so the error can concern just the source.
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::DuplicateSubtree(source, &dest, "Missing"); }, kXMPErr_BadXPath,
                             "Can't find source subtree"));
}

}  // namespace

namespace {

TEST_F(XMPUtilsArrayTest, ObjectChecksRaiseTheClientAndWrapperErrors) {
  SXMPMeta meta;
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "s1");
  meta.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "True");
  // Merging an object into itself used to clear every array and struct.
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::AppendProperties(meta, &meta, 3); }, kXMPErr_BadParam,
                             "Source and destination XMP must differ"));
  // The refusal has to come before any change, so the array and the struct field are both still
  // there.
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "subject"), 1);
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_EXIF, "Flash/exif:Fired"));

  // A typed null pointer, so that each call is given a null SXMPMeta and not a null of some other
  // type.
  SXMPMeta* none = nullptr;
  const char* nullOutput = "Null output SXMPMeta pointer";
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::AppendProperties(meta, none, 3); }, kXMPErr_BadParam, nullOutput));
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::RemoveProperties(none, ""); }, kXMPErr_BadParam, nullOutput));
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::SeparateArrayItems(none, "a"); }, kXMPErr_BadParam, nullOutput));
  EXPECT_TRUE(
      RaisesXMPError([&] { XMPTreeUtils::DuplicateSubtree(meta, none, "Flash"); }, kXMPErr_BadParam, nullOutput));

  // The move takes the internal object along and leaves meta as a wrapper around nothing. That is
  // a different failure from a null SXMPMeta pointer and has its own message. Use moved from here
  // on for the content.
  SXMPMeta moved(std::move(meta));
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::RemoveProperties(&meta, ""); }, kXMPErr_BadParam,
                             "Output XMP pointer is null"));
  SXMPMeta dest;
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::DuplicateSubtree(moved, &dest, ""); }, kXMPErr_BadXPath,
                             "Empty source root name"));
  EXPECT_TRUE(RaisesXMPError([&] { XMPTreeUtils::DuplicateSubtree(moved, &dest, nullptr); }, kXMPErr_BadXPath,
                             "Empty source root name"));
}

// An overlong form of '"' between Latin-1 guillemets: taken as a quote it
// split differently once joined (found by fuzzing).
TEST_F(XMPUtilsArrayTest, InvalidUTF8NeverActsAsAQuoteOrSeparator) {
  // Each text holds bytes that are not valid UTF-8 close to quotes or separators, where a lenient
  // decoder could mistake them for one.
  const char* texts[] = {"\xAB\xC0\xA2\xAB", "a\xC0\xBB b", "\xE0\x80\xA2x\"", "\xED\xA0\x80;x", "\xF4\x90\x80\x80, y"};
  for (const char* text : texts) {
    SXMPMeta first;
    // Split, join, split again: the join must quote whatever the splitter would treat as special.
    // If the two disagree about a byte sequence, the second list differs from the first.
    XMPTreeUtils::SeparateArrayItems(&first, text);
    std::string joined;
    XMPTreeUtils::CatenateArrayItems(first, &joined);
    SXMPMeta second;
    XMPTreeUtils::SeparateArrayItems(&second, joined.c_str());
    // Items are compared and not texts, since joining may choose other quotes than the input had.
    EXPECT_EQ(Creators(first), Creators(second)) << text;
  }
  SXMPMeta one;
  XMPTreeUtils::SeparateArrayItems(&one, "\xAB\xC0\xA2\xAB");
  // The first byte is taken off as an opening quote, while the overlong pair and the last byte
  // stay in the item as plain content.
  EXPECT_EQ(Creators(one), std::vector<std::string>{"\xC0\xA2\xAB"});
}

}  // namespace
