// The property iterator: pre-order walk with qualifiers before children,
// scoped to one schema or all, and robust against changes between steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"

namespace {

class IteratorTest : public XMPToolkitTest {
 protected:
  // A schema node is reported with an empty path, so its namespace stands in for it. The iterator
  // is taken by reference and left exhausted, which lets the caller check that a further step
  // fails.
  static std::vector<std::string> Walk(SXMPIterator& iter) {
    std::vector<std::string> seen;
    std::string ns, path;
    while (iter.Next(&ns, &path)) seen.push_back(path.empty() ? ns : path);
    return seen;
  }
};

TEST_F(IteratorTest, VisitsEveryNodeInOrder) {
  SXMPMeta meta;
  meta.SetLocalizedText(kXMP_NS_DC, "title", "x-default", "T");
  meta.SetStructField(kXMP_NS_XMP, "S", kXMP_NS_XMP, "f", "1");
  meta.AppendArrayItem(kXMP_NS_XMP, "S/xmp:list", kXMP_PropArrayIsOrdered, "a");
  meta.AppendArrayItem(kXMP_NS_XMP, "S/xmp:list", 0, "b");
  meta.AppendArrayItem(kXMP_NS_XMP, "S/xmp:list", 0, "c");
  meta.SetProperty(kXMP_NS_XMP, "S/?dc:source", "q");

  SXMPIterator all(meta);
  // The qualifier of xmp:S was added last but comes before the fields, and a nested array is
  // walked in full at its place.
  EXPECT_EQ(Walk(all),
            (std::vector<std::string>{kXMP_NS_DC, "dc:title", "dc:title[1]", "dc:title[1]/?xml:lang", kXMP_NS_XMP,
                                      "xmp:S", "xmp:S/?dc:source", "xmp:S/xmp:f", "xmp:S/xmp:list", "xmp:S/xmp:list[1]",
                                      "xmp:S/xmp:list[2]", "xmp:S/xmp:list[3]"}));
  EXPECT_FALSE(all.Next());

  SXMPIterator one(meta, kXMP_NS_DC);
  // The schema node, the title, its one item and that item's language qualifier.
  EXPECT_EQ(Walk(one).size(), 4u);
  SXMPIterator none(meta, kXMP_NS_EXIF);
  // A schema without properties yields nothing, not even its own node.
  EXPECT_FALSE(none.Next());
}

TEST_F(IteratorTest, SkipsNodesDeletedBetweenSteps) {
  SXMPMeta meta;
  meta.SetLocalizedText(kXMP_NS_DC, "title", "x-default", "T");
  meta.SetProperty(kXMP_NS_DC, "format", "f");

  SXMPIterator iter(meta);
  std::string ns, path;
  ASSERT_TRUE(iter.Next(&ns, &path));
  ASSERT_TRUE(iter.Next(&ns, &path));
  EXPECT_EQ(path, "dc:title");
  // The iterator stands on the title and would visit this item next. It must pass over the item
  // and its qualifier and go on to the sibling; the emptied title array itself remains.
  meta.DeleteProperty(kXMP_NS_DC, "title[1]");
  ASSERT_TRUE(iter.Next(&ns, &path));
  EXPECT_EQ(path, "dc:format");
  EXPECT_FALSE(iter.Next(&ns, &path));

  // A schema that loses all its properties is still reported, alone.
  SXMPIterator later(meta);
  // The deletions come after the iterator was created but before its first step, so it has already
  // noted the schema.
  meta.DeleteProperty(kXMP_NS_DC, "title");
  meta.DeleteProperty(kXMP_NS_DC, "format");
  EXPECT_EQ(Walk(later), std::vector<std::string>{kXMP_NS_DC});
}

}  // namespace
