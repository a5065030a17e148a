/*
 * Tests how a path text becomes a list of typed steps, and how that list is then followed through
 * a node tree. ExpandPath settles names, prefixes and syntax and raises on malformed text;
 * FindPathNode takes its steps and finds, or on request creates, the node they lead to. Errors
 * that depend on the tree, such as indexing a simple property, therefore appear at lookup and not
 * at expansion. The fixture starts the toolkit because both stages need the registered namespaces
 * and aliases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XMPTestSupport.h"
#include "xmp/XMP_ExpandedPath.h"

namespace {

using XMPPath = XMPToolkitTest;

// Reduces an expanded path to plain pairs, which the test macros can compare and print.
std::vector<std::pair<std::string, XMP_OptionBits>> Steps(XMP_StringPtr ns, XMP_StringPtr path) {
  XMP_ExpandedPath expanded;
  ExpandPath(ns, path, &expanded);
  std::vector<std::pair<std::string, XMP_OptionBits>> out;
  for (const auto& s : expanded) out.emplace_back(s.step, s.options);
  return out;
}

using StepList = std::vector<std::pair<std::string, XMP_OptionBits>>;

TEST_F(XMPPath, ExpandsStepsOfEveryKind) {
  EXPECT_EQ(Steps(kXMP_NS_DC, "dc:title[?xml:lang='x-default']"),
            (StepList{{kXMP_NS_DC, kXMP_SchemaNode},
                      {"dc:title", kXMP_StepStructField},
                      {"[?xml:lang='x-default']", kXMP_StepQualSelector}}));
  EXPECT_EQ(Steps(kXMP_NS_DC, "title"), Steps(kXMP_NS_DC, "dc:title"));
  EXPECT_EQ(Steps(kXMP_NS_DC, "dc:creator/*[2]"), Steps(kXMP_NS_DC, "dc:creator[2]"));
  EXPECT_EQ(Steps(kXMP_NS_XMP_MM, "xmpMM:History[last()]/stEvt:action/?xml:lang"),
            (StepList{{kXMP_NS_XMP_MM, kXMP_SchemaNode},
                      {"xmpMM:History", kXMP_StepStructField},
                      {"[last()]", kXMP_StepArrayLast},
                      {"stEvt:action", kXMP_StepStructField},
                      {"?xml:lang", kXMP_StepQualifier}}));
  // The @ shorthand is rewritten to the ? form, so later stages meet a single spelling of a
  // language qualifier.
  EXPECT_EQ(Steps(kXMP_NS_DC, "dc:subject[@xml:lang='en']")[2],
            (std::pair<std::string, XMP_OptionBits>{"[?xml:lang='en']", kXMP_StepQualSelector}));
  EXPECT_EQ(Steps(kXMP_NS_DC, "dc:subject/@xml:lang")[2],
            (std::pair<std::string, XMP_OptionBits>{"?xml:lang", kXMP_StepQualifier}));
  // The doubled quote stands for one quote inside the value and must not end the selector early.
  EXPECT_EQ(Steps(kXMP_NS_XMP_MM, "xmpMM:History[stEvt:action=\"sa\"\"ved\"]")[2].second,
            XMP_OptionBits(kXMP_StepFieldSelector));
  // Expansion just marks the step as an alias and keeps its name; the lookup replaces it with the
  // actual property.
  EXPECT_EQ(Steps(kXMP_NS_XMP, "xmp:Author")[1].second, XMP_OptionBits(kXMP_StepStructField | kXMP_StepIsAlias));
}

TEST_F(XMPPath, MalformedPathsRaiseTheirErrors) {
  // Each row breaks one rule of the path syntax or of the names in it, and no tree is involved.
  // Which message appears depends on where parsing stops: an unclosed [1 is reported as an integer
  // index, while an unclosed [abc could still have become a selector and so mentions the = as
  // well.
  const struct {
    XMP_StringPtr ns;
    const char* path;
    XMP_Int32 id;
    const char* message;
  } cases[] = {
      {kXMP_NS_DC, "dc:creator*2", kXMPErr_BadXPath, "Missing '[' after '*'"},
      {kXMP_NS_DC, "xmp:Title", kXMPErr_BadSchema, "Schema namespace URI and prefix mismatch"},
      {kXMP_NS_DC, "dc:creator[last]", kXMPErr_BadXPath, "Invalid non-numeric array index"},
      {kXMP_NS_DC, "dc:creator[]", kXMPErr_BadXPath, "Invalid non-numeric array index"},
      {kXMP_NS_DC, "dc:creator[1", kXMPErr_BadXPath, "Missing ']' for integer array index"},
      {kXMP_NS_DC, "dc:creator[abc", kXMPErr_BadXPath, "Missing ']' or '=' for array index"},
      {kXMP_NS_DC, "dc:subject[@rdf:type='x']", kXMPErr_BadXPath, "Only xml:lang allowed with '@'"},
      {kXMP_NS_DC, "dc:subject/@rdf:type", kXMPErr_BadXPath, "Only xml:lang allowed with '@'"},
      {kXMP_NS_DC, "dc:subject[dc:x=x]", kXMPErr_BadXPath, "Invalid quote in array selector"},
      {kXMP_NS_DC, "dc:subject[dc:x='x]", kXMPErr_BadXPath, "No terminating quote for array selector"},
      {kXMP_NS_DC, "dc:subject[dc:x='x'", kXMPErr_BadXPath, "Missing ']' for array index"},
      {kXMP_NS_DC, "dc:subject//dc:x", kXMPErr_BadXPath, "Empty XPath step"},
      {kXMP_NS_DC, "dc:subject/", kXMPErr_BadXPath, "Empty XPath step"},
      {kXMP_NS_DC, "[1]", kXMPErr_BadXPath, "Empty initial XPath step"},
      {kXMP_NS_DC, "?dc:x", kXMPErr_BadXPath, "Top level name must not be a qualifier"},
      {"", "dc:x", kXMPErr_BadSchema, "Schema namespace URI is required"},
      {"urn:nobody", "x", kXMPErr_BadSchema, "Unregistered schema namespace URI"},
      {kXMP_NS_DC, "dc:a/b", kXMPErr_BadXPath, "Ill-formed qualified name"},
      {kXMP_NS_DC, "dc:a/nope:b", kXMPErr_BadXPath, "Unknown namespace prefix for qualified name"},
      {kXMP_NS_DC, "dc:a/dc:b c", kXMPErr_BadXPath, "Bad XML name"},
      {kXMP_NS_DC, "dc:", kXMPErr_BadXPath, "Empty XML name"},
  };
  for (const auto& c : cases) {
    // A new path for each row, so that steps left by an earlier failure cannot affect the next.
    XMP_ExpandedPath expanded;
    EXPECT_TRUE(RaisesXMPError([&] { ExpandPath(c.ns, c.path, &expanded); }, c.id, c.message)) << c.path;
  }
}

// A tree holding dc:creator as an ordered array of the given items.
void AddCreators(XMP_Node* tree, std::initializer_list<const char*> names) {
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_DC, "dc:creator", &path);
  // The leaf options make the new property an ordered array. Created without them it would be a
  // simple property, and index steps on it would raise.
  XMP_Node* array = FindPathNode(tree, path, true, 0x600);
  for (const char* name : names) array->children.push_back(new XMP_Node(array, "[]", name, 0));
}

// Expands and follows a path in one go. A miss gives null, while a step that does not suit its
// node raises.
XMP_Node* Lookup(XMP_Node* tree, XMP_StringPtr ns, XMP_StringPtr path, bool create, XMP_OptionBits leaf = 0) {
  XMP_ExpandedPath expanded;
  ExpandPath(ns, path, &expanded);
  return FindPathNode(tree, expanded, create, leaf);
}

TEST_F(XMPPath, CreatingLookupBuildsImplicitStructs) {
  XMP_Node tree(nullptr, "", 0);
  // Creates three nodes: the schema, Flash and Fired. Nothing states what Flash is; it becomes a
  // struct because the next step names a field in it.
  XMP_Node* fired = Lookup(&tree, kXMP_NS_EXIF, "exif:Flash/exif:Fired", true);
  ASSERT_NE(fired, nullptr);
  ASSERT_EQ(tree.children.size(), 1u);
  XMP_Node* schema = tree.children[0];
  EXPECT_EQ(schema->name, kXMP_NS_EXIF);
  EXPECT_EQ(schema->value, "exif:");
  EXPECT_EQ(schema->options, kXMP_SchemaNode);
  ASSERT_EQ(schema->children.size(), 1u);
  EXPECT_EQ(schema->children[0]->options, kXMP_PropValueIsStruct);
  EXPECT_EQ(fired->parent, schema->children[0]);
  EXPECT_EQ(fired->options, 0u);  // no implicit bit left behind

  // Looking the path up again must return the very node just made, and asking for a missing field
  // without creating must leave a null result.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_EXIF, "exif:Flash/exif:Fired", false), fired);
  EXPECT_EQ(Lookup(&tree, kXMP_NS_EXIF, "exif:Flash/exif:Mode", false), nullptr);
}

TEST_F(XMPPath, FailedCreatingLookupLeavesTreeAsItWas) {
  XMP_Node tree(nullptr, "", 0);
  // The schema and History are made before the index step finds that History is no array. Both
  // must be taken out again before the error leaves.
  EXPECT_TRUE(RaisesXMPError([&] { Lookup(&tree, kXMP_NS_XMP_MM, "xmpMM:History[1]/stEvt:action", true); },
                             kXMPErr_BadXPath, "Indexing applied to non-array"));
  EXPECT_TRUE(tree.children.empty());

  // Not found at the end (index beyond count + 1): what was made goes too.
  AddCreators(&tree, {"a"});
  EXPECT_EQ(Lookup(&tree, kXMP_NS_XMP, "xmp:Rating", false), nullptr);
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_XMP, "xmp:Thumbnails[3]", &path);
  // Without this bit the index would raise as above. With it the new array is empty, so an index
  // of 1 could be appended, but 3 is out of reach and the result is null.
  path[1].options |= kXMP_PropValueIsArray;  // as an alias's actual path would carry
  EXPECT_EQ(FindPathNode(&tree, path, true), nullptr);
  // The dc schema from before remains; the xmp schema made on the way is gone.
  EXPECT_EQ(tree.children.size(), 1u);
}

TEST_F(XMPPath, ArrayItemsBySelectorIndexAndLast) {
  XMP_Node tree(nullptr, "", 0);
  AddCreators(&tree, {"a", "b", "c"});
  XMP_Node* array = tree.children[0]->children[0];
  EXPECT_EQ(array->options, 0x600u);

  // An index past the end is an ordinary miss. Zero raises, and so does 2147483648, one more than
  // a signed 32-bit index can hold.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:creator[5]", false), nullptr);
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:creator[2]", false)->value, "b");
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:creator[last()]", false)->value, "c");
  EXPECT_TRUE(RaisesXMPError([&] { Lookup(&tree, kXMP_NS_DC, "dc:creator[0]", false); }, kXMPErr_BadXPath,
                             "Array index must be larger than zero"));
  EXPECT_TRUE(RaisesXMPError([&] { Lookup(&tree, kXMP_NS_DC, "dc:creator[2147483648]", false); }, kXMPErr_BadXPath,
                             "Array index overflow"));

  // Appending by index count + 1 makes the item.
  XMP_Node* fourth = Lookup(&tree, kXMP_NS_DC, "dc:creator[4]", true);
  // The array had three items, so 4 is the one index beyond the end that can be created.
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(array->children.size(), 4u);

  // Qualifier selectors, with a doubled quote in the value.
  XMP_Node* second = array->children[1];
  // rdf:type is created before xml:lang on purpose, so the order checked below comes from
  // insertion rules and not from the order of the calls.
  ASSERT_NE(Lookup(&tree, kXMP_NS_DC, "dc:creator[2]/?rdf:type", true, 0), nullptr);
  ASSERT_NE(Lookup(&tree, kXMP_NS_DC, "dc:creator[2]/?xml:lang", true), nullptr);
  // xml:lang goes first, rdf:type second.
  ASSERT_EQ(second->qualifiers.size(), 2u);
  EXPECT_EQ(second->qualifiers[0]->name, "xml:lang");
  EXPECT_EQ(second->qualifiers[1]->name, "rdf:type");
  EXPECT_EQ(second->options, kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType);
  second->qualifiers[1]->value = "it's";
  second->qualifiers[0]->value = "en-GB";
  // The doubled quote is read as one, so the selector's value is it's and matches the text set
  // above.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:creator[?rdf:type='it''s']", false), second);
  // Language selectors match despite different letter case: EN-gb finds en-GB.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:creator[@xml:lang='EN-gb']", false), second);

  // The items are simple values, so they have no fields for the selector to look into.
  EXPECT_TRUE(RaisesXMPError([&] { Lookup(&tree, kXMP_NS_DC, "dc:creator[dc:x='1']", false); }, kXMPErr_BadXPath,
                             "Field selector must be used on array of struct"));
  EXPECT_TRUE(RaisesXMPError([&] { Lookup(&tree, kXMP_NS_DC, "dc:creator/dc:x", false); }, kXMPErr_BadXPath,
                             "Named children only allowed for schemas and structs"));
}

TEST_F(XMPPath, AliasesResolveToTheirActualProperty) {
  XMP_Node tree(nullptr, "", 0);
  // An alt-text alias makes the x-default item of the actual array.
  XMP_Node* title = Lookup(&tree, kXMP_NS_Gravenmor, "gravenmor:Title", true);
  // No dc:title exists yet. Following the alias has to make the dc schema, the array, its item and
  // the item's language qualifier, and return the item.
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(tree.children.size(), 1u);
  EXPECT_EQ(tree.children[0]->name, kXMP_NS_DC);
  XMP_Node* array = tree.children[0]->children[0];
  EXPECT_EQ(array->name, "dc:title");
  EXPECT_EQ(array->options, 0x1E00u);
  EXPECT_EQ(title->parent, array);
  EXPECT_EQ(title->options, kXMP_PropHasQualifiers | kXMP_PropHasLang);
  ASSERT_EQ(title->qualifiers.size(), 1u);
  EXPECT_EQ(title->qualifiers[0]->value, "x-default");
  // The actual path must reach the same node as the alias did.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_DC, "dc:title[?xml:lang='x-default']", false), title);

  AddCreators(&tree, {"first", "second"});
  // Artist stands for the first creator and Authors for the whole array, so one returns an item
  // and the other the array with both children.
  EXPECT_EQ(Lookup(&tree, kXMP_NS_TIFF, "tiff:Artist", false)->value, "first");
  EXPECT_EQ(Lookup(&tree, kXMP_NS_XMP, "xmp:Authors", false)->children.size(), 2u);
}

}  // namespace
