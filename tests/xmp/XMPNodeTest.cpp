/*
 * Tests the node-level helpers on small trees built by hand, with no toolkit start-up. They cover
 * completing and checking option bits, normalising language tags and alt-text arrays, and removing
 * or copying subtrees. Nodes are linked through raw child and qualifier vectors, so each test sets
 * parent pointers and has-qualifier bits itself before calling a helper. The checks then look at
 * both the vectors and the option bits, which have to stay in step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "XMPTestSupport.h"
#include "xmp/XMP_Node.h"

namespace {

// Each more specific array form brings in the ones it builds on: alt-text adds 0x1000 to the 0xE00
// of an alternate array, which adds 0x800 to the 0x600 of an ordered one.
TEST(XMPNode, CheckSetOptionsCompletesArrayForms) {
  EXPECT_EQ(CheckSetOptions(kXMP_PropArrayIsAltText, nullptr), 0x1E00u);
  EXPECT_EQ(CheckSetOptions(kXMP_PropArrayIsAlternate, nullptr), 0xE00u);
  EXPECT_EQ(CheckSetOptions(kXMP_PropArrayIsOrdered, nullptr), 0x600u);
  EXPECT_EQ(CheckSetOptions(kXMP_PropValueIsURI, "http://x"), 0x2u);
  EXPECT_EQ(CheckSetOptions(kXMP_PropValueIsStruct | kXMP_DeleteExisting, nullptr), 0x20000100u);
}

TEST(XMPNode, CheckSetOptionsRejectsBadCombinations) {
  // Completion comes before the exclusion check. 0x1100 has no plain array bit as passed, but
  // completes to 0x1F00, which holds both 0x100 and 0x200. 0x1002 fails with no value given,
  // because the URI flag by itself describes a value.
  const struct {
    XMP_OptionBits options;
    const char* value;
    const char* message;
  } cases[] = {
      {0x300, nullptr, "IsStruct and IsArray options are mutually exclusive"},
      {0x1100, nullptr, "IsStruct and IsArray options are mutually exclusive"},  // after completion
      {0x1002, nullptr, "Structs and arrays can't have \"value\" options"},
      {0x100, "text", "Structs and arrays can't have string values"},
      {0x10, nullptr, "Unrecognized option flags"},  // has-qualifiers is the toolkit's to set
      {kXMP_SchemaNode, nullptr, "Unrecognized option flags"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(RaisesXMPError([&] { CheckSetOptions(c.options, c.value); }, kXMPErr_BadOptions, c.message))
        << std::hex << c.options;
  }
}

TEST(XMPNode, NormaliseLanguageTag) {
  // Letters are lowered except for a two-letter second subtag, which is raised as a country. In
  // ZH-HANT-tw the second subtag has four letters, so the later tw stays lower case.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"EN", "en"},
      {"en-gb", "en-GB"},
      {"ZH-HANT-tw", "zh-hant-tw"},
      {"x-default", "x-default"},
      {"de-ch-1996", "de-CH-1996"},
      {"", ""},
      {"-", "-"},
  };
  for (const auto& c : cases) {
    std::string tag = c.in;
    NormaliseLanguageTag(&tag);
    EXPECT_EQ(tag, c.out) << c.in;
  }
}

// An alt-text array with items (lang, value), owned by the returned node.
std::unique_ptr<XMP_Node> AltText(std::initializer_list<std::pair<const char*, const char*>> items) {
  auto array = std::make_unique<XMP_Node>(nullptr, "dc:title", 0x1E00u);
  for (const auto& [lang, value] : items) {
    // The constructor records the parent but the test still has to add the node to the parent's
    // vector. The qualifier bits are given by hand, since pushing into that vector does not set
    // them.
    auto* item = new XMP_Node(array.get(), "[]", value, kXMP_PropHasQualifiers | kXMP_PropHasLang);
    item->qualifiers.push_back(new XMP_Node(item, "xml:lang", lang, kXMP_PropIsQualifier));
    array->children.push_back(item);
  }
  return array;
}

TEST(XMPNode, AltTextArrayGetsDefaultFirst) {
  auto two = AltText({{"fr", "a"}, {"x-default", "b"}});
  NormaliseAltTextArray(two.get());
  ASSERT_EQ(two->children.size(), 2u);
  EXPECT_EQ(two->children[0]->qualifiers[0]->value, "x-default");
  EXPECT_EQ(two->children[0]->value, "b");
  EXPECT_EQ(two->children[1]->qualifiers[0]->value, "fr");
  // The value was a; with exactly two items, moving the default first also overwrites the other
  // one.
  EXPECT_EQ(two->children[1]->value, "b");  // a lone other language mirrors the default

  auto three = AltText({{"fr", "a"}, {"de", "c"}, {"x-default", "b"}});
  NormaliseAltTextArray(three.get());
  // The default trades places with the first item: fr, de, x-default becomes x-default, de, fr.
  // With three items the values stay as they were.
  EXPECT_EQ(three->children[0]->value, "b");
  EXPECT_EQ(three->children[1]->value, "c");
  EXPECT_EQ(three->children[2]->value, "a");

  auto bad = AltText({{"fr", "a"}});
  // Renames the qualifier so that the item has one, but not a language.
  bad->children[0]->qualifiers[0]->name = "rdf:type";
  EXPECT_TRUE(RaisesXMPError([&] { NormaliseAltTextArray(bad.get()); }, kXMPErr_BadXMP,
                             "AltText array items must have an xml:lang qualifier"));
}

TEST(XMPNode, RemovingQualifiersKeepsOwnerBitsRight) {
  XMP_Node owner(nullptr, "dc:format", "image/jpeg", kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType);
  owner.qualifiers.push_back(new XMP_Node(&owner, "xml:lang", "en", kXMP_PropIsQualifier));
  owner.qualifiers.push_back(new XMP_Node(&owner, "rdf:type", "t", kXMP_PropIsQualifier));

  // A node is addressed by its vector and index. Taking index 1 first leaves xml:lang at 0; the
  // type bit goes now, and the general has-qualifiers bit stays until the last qualifier is
  // removed.
  RemoveSubtree({&owner.qualifiers, 1});
  EXPECT_EQ(owner.options, kXMP_PropHasQualifiers | kXMP_PropHasLang);
  RemoveSubtree({&owner.qualifiers, 0});
  EXPECT_EQ(owner.options, 0u);
  EXPECT_TRUE(owner.qualifiers.empty());
}

TEST(XMPNode, CopySubtreeDropsEmptyNodesCopyOffspringNeedNot) {
  XMP_Node source(nullptr, "exif:Flash", kXMP_PropValueIsStruct);
  source.children.push_back(new XMP_Node(&source, "exif:Fired", "", 0));
  source.children.push_back(new XMP_Node(&source, "exif:Mode", "", 0));
  XMP_Node target(nullptr, "schema", kXMP_SchemaNode);

  // Both fields are empty, so the struct has nothing left to hold and is dropped too. The result
  // is null and the target gains no child.
  EXPECT_EQ(CopySubtree(&source, &target), nullptr);
  EXPECT_TRUE(target.children.empty());

  source.children[1]->value = "2";
  source.children[1]->qualifiers.push_back(new XMP_Node(source.children[1], "xml:lang", "", kXMP_PropIsQualifier));
  XMP_Node* copy = CopySubtree(&source, &target);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent, &target);
  // Mode now has a value and survives, while the empty Fired and Mode's own empty qualifier are
  // left out.
  ASSERT_EQ(copy->children.size(), 1u);
  EXPECT_EQ(copy->children[0]->name, "exif:Mode");
  EXPECT_TRUE(copy->children[0]->qualifiers.empty());

  XMP_Node everything(nullptr, "", 0);
  // Passing false keeps empty nodes. The children of source are copied, not source itself, so both
  // fields land directly under the new root.
  CopyOffspring(&source, &everything, false);
  ASSERT_EQ(everything.children.size(), 2u);
  EXPECT_EQ(everything.children[1]->qualifiers.size(), 1u);
  EXPECT_EQ(everything.children[1]->qualifiers[0]->parent, everything.children[1]);
}

TEST(XMPNode, EmptySchemaIsRemovedOthersStay) {
  XMP_Node root(nullptr, "", 0);
  auto* empty = new XMP_Node(&root, "uri:a", "a:", kXMP_SchemaNode);
  auto* full = new XMP_Node(&root, "uri:b", "b:", kXMP_SchemaNode);
  full->children.push_back(new XMP_Node(full, "b:x", "1", 0));
  root.children = {empty, full};

  // The schema with a child is tried first; were it removed wrongly, the remaining count and
  // pointer would show it.
  RemoveSchemaIfEmpty(full);
  RemoveSchemaIfEmpty(empty);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0], full);
}

}  // namespace
