// Splitting XMP into a standard JPEG packet and an extended part, and
// merging the two back: limits, the order in which properties move, the
// digest, padding, the failure case, and the caller's object left as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/MD5.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPMeta-JPEG.h"

namespace {

// Each test builds an SXMPMeta, passes it through Split to PackageForJPEG, and parses the
// resulting strings back to see what stayed and what moved. Serialised measures the same object as
// one packet, so tests can place it just under or far over kLimit. Leaves flattens a tree into
// comparable lines for the round trip through MergeFromJPEG. Expected sizes depend on Serialised
// using the packaging's own standard options and one byte of padding.
const std::string kTrailer = "<?xpacket end=\"w\"?>";
constexpr std::size_t kLimit = 65000;

class JPEGPackagingTest : public XMPToolkitTest {
 protected:
  static std::string Serialised(const SXMPMeta& xmp) {
    std::string text;
    xmp.SerializeToBuffer(&text, XMPJPEGPackaging::kStandardOptions, 1);
    return text;
  }

  struct Package {
    std::string standard, extended, digest;
  };
  static Package Split(const SXMPMeta& xmp) {
    Package p;
    SXMPMeta::PackageForJPEG(xmp, &p.standard, &p.extended, &p.digest);
    return p;
  }

  // Every leaf as "schema path = value", independent of order.
  static std::multiset<std::string> Leaves(const SXMPMeta& xmp) {
    // A multiset keeps repeated lines, so a leaf that the merge doubled would make the comparison
    // fail.
    std::multiset<std::string> out;
    Walk(&xmp.GetInternalRef()->tree, "", &out);
    return out;
  }
  static void Walk(const XMP_Node* node, const std::string& path, std::multiset<std::string>* out) {
    for (const XMP_Node* q : node->qualifiers) out->insert(path + "/?" + q->name + "=" + q->value);
    if (node->children.empty()) {
      // The parent check keeps the root out, so an object with no properties gives no lines. An
      // empty array or struct below it still counts as a leaf with its own value.
      if (node->parent != nullptr) out->insert(path + "=" + node->value);
      return;
    }
    int index = 0;
    for (const XMP_Node* child : node->children) {
      // Items are numbered from 1, giving lines such as "/<schema URI>/dc:subject/[1]=one". Array
      // order therefore matters to the comparison, while the order of schemas and properties does
      // not.
      const bool item = node->options & kXMP_PropValueIsArray;
      Walk(child, path + "/" + (item ? "[" + std::to_string(++index) + "]" : child->name), out);
    }
  }

  static bool EndsPadded(const std::string& standard) {
    // The size test must come first, because the subtraction below is unsigned and would wrap on a
    // shorter string. Only the trailer is checked here; callers count the padding themselves.
    if (standard.size() < kTrailer.size() ||
        standard.compare(standard.size() - kTrailer.size(), kTrailer.size(), kTrailer) != 0) {
      return false;
    }
    return true;
  }
};

// A dc:description text of the size that makes the whole packet n bytes.
void FillToSize(SXMPMeta* xmp, std::size_t n) {
  // Setting an empty value first makes the measured text include all the markup around it, so each
  // 'x' then adds exactly one byte. n must not be smaller than that text, or the unsigned
  // subtraction wraps.
  xmp->SetProperty(kXMP_NS_DC, "source", "");
  std::string text;
  xmp->SerializeToBuffer(&text, XMPJPEGPackaging::kStandardOptions, 1);
  xmp->SetProperty(kXMP_NS_DC, "source", std::string(n - text.size(), 'x'));
}

TEST_F(JPEGPackagingTest, PacketsUpToTheLimitAreNotSplit) {
  // The sizes cover both sides of the padding rule: 3000 grows by the full 2047 to 5047, 62953
  // grows by 2047 to exactly 65000, 64900 has room for only 100, and 65000 gets none. The limit
  // itself still counts as fitting.
  for (std::size_t size : {std::size_t(3000), kLimit - 2047, kLimit - 100, kLimit}) {
    SXMPMeta xmp;
    FillToSize(&xmp, size);
    ASSERT_EQ(Serialised(xmp).size(), size);
    const Package p = Split(xmp);
    EXPECT_TRUE(p.extended.empty());
    EXPECT_TRUE(p.digest.empty());
    EXPECT_TRUE(EndsPadded(p.standard));
    // Padding grows the packet toward the limit by at most 2047 spaces.
    EXPECT_EQ(p.standard.size(), size + std::min(kLimit - size, std::size_t(2047))) << size;
    // Extra spaces go just before the trailer, so everything ahead of it must match the plain
    // serialisation byte for byte.
    EXPECT_EQ(p.standard.substr(0, size - kTrailer.size()), Serialised(xmp).substr(0, size - kTrailer.size()));
  }
}

TEST_F(JPEGPackagingTest, ThumbnailsAloneAreDroppedWithoutSplitting) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "source", "kept");
  xmp.AppendArrayItem(kXMP_NS_XMP, "Thumbnails", kXMP_PropArrayIsAlternate, nullptr, kXMP_PropValueIsStruct);
  // This one field exceeds the limit by itself, so the packet can fit only if the thumbnails go.
  // What remains is tiny, which is why no extended part, digest or marker may appear.
  xmp.SetStructField(kXMP_NS_XMP, "Thumbnails[1]", kXMP_NS_XMP_Image, "image", std::string(70000, 'T'));
  const Package p = Split(xmp);
  EXPECT_TRUE(p.extended.empty());
  EXPECT_TRUE(p.digest.empty());
  SXMPMeta standard(p.standard.data(), XMP_StringLen(p.standard.size()));
  EXPECT_FALSE(standard.DoesPropertyExist(kXMP_NS_XMP, "Thumbnails"));
  EXPECT_FALSE(standard.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
  EXPECT_TRUE(standard.DoesPropertyExist(kXMP_NS_DC, "source"));
  EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_XMP, "Thumbnails")) << "the caller's object is only read";
}

TEST_F(JPEGPackagingTest, SettingsMoveFirstThenHistoryThenTheLargestProperties) {
  struct Case {
    std::size_t settings, history, big, small;
    std::set<std::string> moved;  // schema URIs found in the extended part
  } cases[] = {
      // The settings schema alone brings the packet under the limit.
      {70000, 100, 30000, 100, {kXMP_NS_WZS}},
      // Then History, though smaller than dc:rights.
      {40000, 10000, 60000, 100, {kXMP_NS_WZS, kXMP_NS_Gravenmor}},
      // Then the largest remaining property, not the small one.
      {40000, 1000, 66000, 100, {kXMP_NS_WZS, kXMP_NS_Gravenmor, kXMP_NS_DC}},
  };
  // Approximate value totals show where each case stops. Case one: 100200 less 70000 leaves 30200.
  // Case two: 110100 less 40000 is still 70100, and moving History leaves 60100. Case three:
  // 107100 falls to 67100, then 66100, so dc:rights has to move too.
  for (const Case& c : cases) {
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_WZS, "Settings", std::string(c.settings, 's'));
    xmp.SetProperty(kXMP_NS_Gravenmor, "History", std::string(c.history, 'h'));
    xmp.SetProperty(kXMP_NS_DC, "rights", std::string(c.big, 'r'));
    xmp.SetProperty(kXMP_NS_XMP, "Label", std::string(c.small, 'l'));
    const Package p = Split(xmp);
    ASSERT_FALSE(p.extended.empty());
    SXMPMeta standard(p.standard.data(), XMP_StringLen(p.standard.size()));
    SXMPMeta extended(p.extended.data(), XMP_StringLen(p.extended.size()));
    std::set<std::string> moved;
    // The children of the tree root are schema nodes named by URI. Comparing whole sets catches a
    // schema that moved needlessly as well as one that failed to move.
    for (const XMP_Node* schema : extended.GetInternalRef()->tree.children) moved.insert(schema->name);
    EXPECT_EQ(moved, c.moved) << c.settings << "/" << c.history << "/" << c.big;
    EXPECT_TRUE(standard.DoesPropertyExist(kXMP_NS_XMP, "Label"));
    EXPECT_LE(p.standard.size(), kLimit);
  }
}

TEST_F(JPEGPackagingTest, LargePacketSplitsAndMergesBackToTheSameTree) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_XMP, "CreatorTool", "Kestrin");
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Item" + std::to_string(i);
    // Lengths run from 8000 to 8703 bytes, about 167000 in total. No single property is over the
    // limit, so several have to move, and the distinct lengths and letters expose a swapped value.
    xmp.SetProperty(kXMP_NS_PDF, name.c_str(), std::string(8000 + 37 * i, char('a' + i)));
  }
  xmp.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropArrayIsUnordered, "one");
  xmp.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropArrayIsUnordered, "two");
  xmp.SetLocalizedText(kXMP_NS_DC, "title", "x-default", "Chart");
  xmp.SetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, "documentID", "xmp.did:1");
  ASSERT_GT(Serialised(xmp).size(), 160000u);

  const Package p = Split(xmp);
  ASSERT_LE(p.standard.size(), kLimit);
  ASSERT_FALSE(p.extended.empty());
  // The digest covers the extended text exactly as returned, so any later change to those bytes
  // would break the match with the marker.
  EXPECT_EQ(p.digest, XMP_MD5Hex(p.extended.data(), p.extended.size()));

  // Padding: at most 2047 spaces after the serialiser's own space and
  // one byte of padding, then the trailer.
  ASSERT_TRUE(EndsPadded(p.standard));
  // The search starts at the last byte before the trailer and runs backwards, so body is the index
  // of the last byte that is not a space, and the gap after it is the padding.
  const std::size_t body = p.standard.find_last_not_of(' ', p.standard.size() - kTrailer.size() - 1);
  EXPECT_LE(p.standard.size() - kTrailer.size() - body - 1, 2047u + 2);

  SXMPMeta full(p.standard.data(), XMP_StringLen(p.standard.size()));
  std::string marker;
  ASSERT_TRUE(full.GetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", &marker));
  EXPECT_EQ(marker, p.digest);
  EXPECT_EQ(p.extended.find("<?xpacket"), std::string::npos) << "no wrapper on the extended part";
  SXMPMeta extended(p.extended.data(), XMP_StringLen(p.extended.size()));
  // The merge changes full in place and removes the marker, which is what lets the leaves equal
  // those of the original, where no marker was set.
  SXMPMeta::MergeFromJPEG(&full, extended);
  EXPECT_FALSE(full.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
  EXPECT_EQ(Leaves(full), Leaves(xmp));
}

TEST_F(JPEGPackagingTest, IrreducibleStandardPacketFailsAndLeavesTheOutputs) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "source", "small");
  // The about name stays in the standard packet, whatever moves.
  xmp.GetInternalRef()->tree.name = std::string(70000, 'u');
  std::string standard = "s", extended = "e", digest = "d";
  EXPECT_TRUE(RaisesXMPError([&] { SXMPMeta::PackageForJPEG(xmp, &standard, &extended, &digest); },
                             kXMPErr_TooLargeForJPEG, "Can't reduce XMP enough for JPEG file"));
  // Each output was filled with its own letter beforehand, so "sed" proves that the failed call
  // assigned none of the three.
  EXPECT_EQ(standard + extended + digest, "sed");
}

TEST_F(JPEGPackagingTest, MergeErrors) {
  SXMPMeta a;
  // Both misuses raise the same error id, so the message is what tells which check fired.
  EXPECT_TRUE(RaisesXMPError([&] { SXMPMeta::MergeFromJPEG(&a, a); }, kXMPErr_BadParam,
                             "Full and extended XMP pointers match"));
  EXPECT_TRUE(
      RaisesXMPError([&] { SXMPMeta::MergeFromJPEG(nullptr, a); }, kXMPErr_BadParam, "Output XMP pointer is null"));
}

TEST_F(JPEGPackagingTest, EstimatesFollowTheNodeShape) {
  SXMPMeta xmp;
  xmp.SetProperty(kXMP_NS_DC, "source", "abcd");                                // dc:source
  xmp.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropArrayIsUnordered, "xy");  // dc:subject
  xmp.SetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, "documentID", "z");
  const XMP_Node& tree = xmp.GetInternalRef()->tree;
  // Finds a property by schema URI and prefixed name, and returns null if either is absent.
  auto prop = [&](XMP_StringPtr ns, const char* name) -> const XMP_Node* {
    for (const XMP_Node* s : tree.children) {
      if (s->name != ns) continue;
      for (const XMP_Node* p : s->children)
        if (p->name == name) return p;
    }
    return nullptr;
  };
  // A simple property counts its name once: 9 + 3 + 4 = 16. Arrays and structs count it twice, so
  // dc:subject gives 25 + 17 + 19 + 5 = 66, its item adding nothing for a name.
  EXPECT_EQ(XMPJPEGPackaging::EstimateSize(prop(kXMP_NS_DC, "dc:source")), (9u + 3) + 4);
  EXPECT_EQ(XMPJPEGPackaging::EstimateSize(prop(kXMP_NS_DC, "dc:subject")), (2 * 10u + 5) + 17 + 19 + (0 + 3 + 2));
  const XMP_Node* derived = prop(kXMP_NS_XMP_MM, "xmpMM:DerivedFrom");
  EXPECT_EQ(XMPJPEGPackaging::EstimateSize(derived), (2 * 17u + 5) + 25 + (derived->children[0]->name.size() + 3 + 1));
}

// The packaging holds the object's lock shared and serialises only its own
// copy: readers run beside it, and an alt-text array the serialiser would
// reorder stays as the caller left it.
TEST_F(JPEGPackagingTest, PackagingOnlyReadsTheObject) {
  SXMPMeta xmp;
  xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "plain");
  // The title is the only property so far, so the first child of the first schema is its array.
  // The pointer is kept to inspect the caller's own tree at the end.
  XMP_Node* title = xmp.GetInternalRef()->tree.children.front()->children.front();
  // Put a language item before x-default, as a parsed file may have it.
  title->children.insert(title->children.begin(),
                         new XMP_Node(title, "[]", "deutsch", kXMP_PropHasQualifiers | kXMP_PropHasLang));
  // The node's options already announce a language qualifier, and editing the tree directly
  // bypasses the setters, so the qualifier has to be attached by hand.
  title->children.front()->qualifiers.push_back(
      new XMP_Node(title->children.front(), "xml:lang", "de", kXMP_PropIsQualifier));
  // A value over the limit makes every Split call take the splitting path while the reader runs.
  xmp.SetProperty(kXMP_NS_PDF, "Big", std::string(100000, 'b'));

  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::string v;
    while (!stop) xmp.GetProperty(kXMP_NS_PDF, "Big", &v);
  });
  for (int i = 0; i < 3; ++i) Split(xmp);
  stop = true;
  // The thread uses xmp and stop by reference, so it must end before either goes out of scope.
  reader.join();
  EXPECT_EQ(title->children.front()->value, "deutsch");
}

}  // namespace
