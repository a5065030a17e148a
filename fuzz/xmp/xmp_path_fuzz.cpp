// Property paths from outside text: expansion must fail cleanly or give steps
// that the lookup can walk, and a lookup that fails must leave the tree as it
// found it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_NamespaceTable.h"

namespace xmp_path_fuzz {

namespace {

// Appends name=value#options{qualifiers|children} for the whole subtree in stored order, so one
// string comparison covers names, values, flags and order. It also aborts when a child or
// qualifier does not point back at the node holding it.
void Dump(const XMP_Node* node, std::string* out) {
  out->append(node->name);
  out->push_back('=');
  out->append(node->value);
  out->push_back('#');
  out->append(std::to_string(node->options));
  out->push_back('{');
  for (const XMP_Node* q : node->qualifiers) {
    if (q->parent != node) std::abort();
    Dump(q, out);
  }
  out->push_back('|');
  for (const XMP_Node* c : node->children) {
    if (c->parent != node) std::abort();
    Dump(c, out);
  }
  out->push_back('}');
}

bool HasImplicitBit(const XMP_Node* node) {
  if (node->options & kXMP_PropIsNewImplicit) return true;
  for (const XMP_Node* q : node->qualifiers) {
    if (HasImplicitBit(q)) return true;
  }
  for (const XMP_Node* c : node->children) {
    if (HasImplicitBit(c)) return true;
  }
  return false;
}

// A tree with an array, an alt-text array, an array of structs and a struct.
void Populate(XMP_Node* tree) {
  const char* paths[][2] = {
      {kXMP_NS_DC, "dc:creator[1]"},
      {kXMP_NS_DC, "dc:creator[2]"},
      {kXMP_NS_DC, "dc:title[?xml:lang='x-default']"},
      {kXMP_NS_XMP_MM, "xmpMM:History[1]/stEvt:action"},
      {kXMP_NS_EXIF, "exif:Flash/exif:Fired"},
  };
  // Matched to paths by index; 0x1E00 is 0x600 plus 0x1800, and 0 leaves the struct path as
  // ExpandPath made it.
  const XMP_OptionBits arrayForms[] = {0x600, 0x600, 0x1E00, 0x600, 0};
  for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
    XMP_ExpandedPath path;
    ExpandPath(paths[i][0], paths[i][1], &path);
    // The flags must be in the step before the lookup below, because that call creates the nodes
    // from the path.
    if (arrayForms[i] != 0) path[1].options |= arrayForms[i];
    XMP_Node* node = FindPathNode(tree, path, true);
    if (node != nullptr) node->value.assign(1, 'v');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMP_InitializeToolkit();
  if (!started || size == 0) return 0;

  static const XMP_StringPtr kSchemas[] = {kXMP_NS_DC,   kXMP_NS_XMP, kXMP_NS_XMP_MM, kXMP_NS_EXIF, kXMP_NS_Gravenmor,
                                           kXMP_NS_TIFF, ""};
  // The first byte picks the schema and the rest is the path: with 7 entries, byte 9 gives 9 % 7 =
  // 2, kXMP_NS_XMP_MM. An empty input has no such byte, hence the early return.
  const XMP_StringPtr schema = kSchemas[data[0] % (sizeof kSchemas / sizeof kSchemas[0])];
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);

  XMP_ExpandedPath expanded;
  try {
    ExpandPath(schema, path.c_str(), &expanded);
  } catch (const XMP_Error&) {
    return 0;
  }
  if (expanded.size() < 2) std::abort();

  XMPMeta meta;
  Populate(&meta.tree);
  std::string before;
  Dump(&meta.tree, &before);

  XMP_Node* found = nullptr;
  try {
    found = FindPathNode(&meta.tree, expanded, false);
  } catch (const XMP_Error&) {
  }
  std::string after;
  Dump(&meta.tree, &after);
  if (after != before) std::abort();  // reading never changes the tree

  bool failed = false;
  try {
    // With creation on, a success may add nodes, so only a failure, by exception or null, is held
    // to the earlier dump: nodes made on the way must be gone again.
    found = FindPathNode(&meta.tree, expanded, true, 0);
    failed = found == nullptr;
  } catch (const XMP_Error&) {
    failed = true;
  }
  // Dump appends, so the previous text has to be cleared first.
  after.clear();
  Dump(&meta.tree, &after);
  if (failed && after != before) std::abort();
  // Checked after success and failure alike: no node may keep the flag once the lookup has ended.
  if (HasImplicitBit(&meta.tree)) std::abort();

  XMPMeta copy;
  meta.Clone(&copy);
  return 0;
}

}  // namespace xmp_path_fuzz
