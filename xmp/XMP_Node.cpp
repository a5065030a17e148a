#include "xmp/XMP_Node.h"

#include <algorithm>
#include <memory>

#include "xmp/XMP_Error.h"

XMP_Node::XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_OptionBits options)
    : options(options), name(name), parent(parent) {}

XMP_Node::XMP_Node(XMP_Node* parent, const std::string& name, XMP_OptionBits options)
    : options(options), name(name), parent(parent) {}

XMP_Node::XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_StringPtr value,
                   XMP_OptionBits options)
    : options(options), name(name), value(value), parent(parent) {}

XMP_Node::XMP_Node(XMP_Node* parent, std::string_view name, std::string_view value,
                   XMP_OptionBits options)
    : options(options), name(name), value(value), parent(parent) {}

XMP_Node::XMP_Node(XMP_Node* parent, std::string_view name, XMP_OptionBits options)
    : options(options), name(name), parent(parent) {}

XMP_Node::~XMP_Node() {
  // Most nodes are leaves: nothing to walk.
  if (!children.empty()) ClearChildren();
  if (!qualifiers.empty()) ClearQualifiers();
}

// Out of line, all three: gcc, seeing a global allocation through one of
// them where the node's own delete frees it, takes the pair for a mismatch.
[[gnu::noinline]] void* XMP_Node::operator new(std::size_t size) { return ::operator new(size); }

// Unsized: clang leaves sized deallocation off by default.
[[gnu::noinline]] void XMP_Node::operator delete(void* at, std::size_t) { ::operator delete(at); }

[[gnu::noinline]] void XMP_Node::operator delete(XMP_Node* node, std::destroying_delete_t) {
  XMP_NodeArena* arena = node->arena;
  node->~XMP_Node();
  if (arena != nullptr) {
    arena->Release();
  } else {
    ::operator delete(node);
  }
}

namespace {

// Deletes every node of the list; the holds of a run of nodes from one arena
// go back together once the run is destroyed.
void DeleteNodes(const XMP_NodeOffspring& nodes) {
  XMP_NodeArena* arena = nullptr;
  std::size_t run = 0;
  for (XMP_Node* node : nodes) {
    if (node->arena == nullptr) {
      delete node;
      continue;
    }
    if (node->arena != arena) {
      if (arena != nullptr) arena->Release(run);
      arena = node->arena;
      run = 0;
    }
    node->~XMP_Node();
    ++run;
  }
  if (arena != nullptr) arena->Release(run);
}

}  // namespace

void XMP_Node::ClearChildren() {
  DeleteNodes(children);
  children.clear();
}

void XMP_Node::ClearQualifiers() {
  DeleteNodes(qualifiers);
  qualifiers.clear();
}

void XMP_Node::Reset() {
  options = 0;
  name.clear();
  value.clear();
  ClearChildren();
  ClearQualifiers();
}

XMP_OptionBits CheckSetOptions(XMP_OptionBits options, XMP_StringPtr value) {
  if (options & kXMP_PropArrayIsAltText) options |= kXMP_PropArrayIsAlternate;
  if (options & kXMP_PropArrayIsAlternate) options |= kXMP_PropArrayIsOrdered;
  if (options & kXMP_PropArrayIsOrdered) options |= kXMP_PropValueIsArray;

  constexpr XMP_OptionBits allowed =
      kXMP_PropValueIsURI | kXMP_PropValueIsStruct | kXMP_PropArrayFormMask | kXMP_DeleteExisting;
  if (options & ~allowed) XMP_Throw("Unrecognized option flags", kXMPErr_BadOptions);

  if ((options & kXMP_PropValueIsStruct) && (options & kXMP_PropArrayFormMask)) {
    XMP_Throw("IsStruct and IsArray options are mutually exclusive", kXMPErr_BadOptions);
  }
  if ((options & kXMP_PropValueIsURI) && (options & kXMP_PropCompositeMask)) {
    XMP_Throw("Structs and arrays can't have \"value\" options", kXMPErr_BadOptions);
  }
  if (value != nullptr && (options & kXMP_PropCompositeMask)) {
    XMP_Throw("Structs and arrays can't have string values", kXMPErr_BadOptions);
  }
  return options;
}

namespace {

bool IsEmptyLeaf(const XMP_Node* node) { return node->value.empty() && node->children.empty(); }

void CopyList(const XMP_NodeOffspring& from, XMP_Node* to, XMP_NodeOffspring& into,
              bool skipEmpty) {
  into.reserve(into.size() + from.size());
  for (const XMP_Node* src : from) {
    if (skipEmpty && IsEmptyLeaf(src)) continue;
    // Owned until appended, so a failing deep copy leaves no orphan behind.
    auto copy = std::make_unique<XMP_Node>(to, src->name, src->value, src->options);
    CopyOffspring(src, copy.get(), skipEmpty);
    if (skipEmpty && IsEmptyLeaf(copy.get())) continue;
    into.push_back(copy.release());
  }
}

}  // namespace

void CopyOffspring(const XMP_Node* from, XMP_Node* to, bool skipEmpty) {
  CopyList(from->qualifiers, to, to->qualifiers, skipEmpty);
  CopyList(from->children, to, to->children, skipEmpty);
}

XMP_Node* CopySubtree(const XMP_Node* from, XMP_Node* newParent) {
  auto copy = std::make_unique<XMP_Node>(newParent, from->name, from->value, from->options);
  CopyOffspring(from, copy.get(), true);
  if (IsEmptyLeaf(copy.get())) return nullptr;
  newParent->children.push_back(copy.get());
  return copy.release();
}

void RemoveSubtree(XMP_NodePtrPos pos) {
  XMP_Node* node = pos.Node();
  if (node == nullptr) return;
  XMP_Node* parent = node->parent;
  pos.list->erase(pos.list->begin() + static_cast<std::ptrdiff_t>(pos.index));
  if ((node->options & kXMP_PropIsQualifier) && parent != nullptr) {
    if (parent->qualifiers.empty()) parent->options &= ~kXMP_PropHasQualifiers;
    if (node->name == "xml:lang") {
      parent->options &= ~kXMP_PropHasLang;
    } else if (node->name == "rdf:type") {
      parent->options &= ~kXMP_PropHasType;
    }
  }
  delete node;
}

void RemoveSchemaIfEmpty(XMP_Node* schemaNode) {
  if (!(schemaNode->options & kXMP_SchemaNode) || !schemaNode->children.empty()) return;
  XMP_Node* root = schemaNode->parent;
  if (root == nullptr) return;
  auto it = std::find(root->children.begin(), root->children.end(), schemaNode);
  if (it == root->children.end()) return;
  root->children.erase(it);
  delete schemaNode;
}

bool SameSubtree(const XMP_Node& a, const XMP_Node& b) {
  if (a.name != b.name || a.value != b.value || a.options != b.options ||
      a.children.size() != b.children.size() || a.qualifiers.size() != b.qualifiers.size()) {
    return false;
  }
  const auto sameLists = [](const XMP_Node& pa, const XMP_NodeOffspring& la, const XMP_Node& pb,
                            const XMP_NodeOffspring& lb) {
    for (std::size_t i = 0; i < la.size(); ++i) {
      if (la[i]->parent != &pa || lb[i]->parent != &pb || !SameSubtree(*la[i], *lb[i]))
        return false;
    }
    return true;
  };
  return sameLists(a, a.children, b, b.children) && sameLists(a, a.qualifiers, b, b.qualifiers);
}

void NormaliseLanguageTag(std::string* tag) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; };

  std::string& s = *tag;
  size_t start = 0;
  int subtag = 0;
  while (start <= s.size()) {
    size_t end = s.find('-', start);
    if (end == std::string::npos) end = s.size();
    for (size_t i = start; i < end; ++i) s[i] = lower(s[i]);
    // The second subtag is a region when it has two letters: en-GB.
    if (subtag == 1 && end - start == 2) {
      for (size_t i = start; i < end; ++i) s[i] = upper(s[i]);
    }
    ++subtag;
    start = end + 1;
  }
}

void NormaliseAltTextArray(XMP_Node* arrayNode) {
  XMP_NodeOffspring& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    XMP_Node* item = items[i];
    if (item->qualifiers.empty() || item->qualifiers[0]->name != "xml:lang") {
      XMP_Throw("AltText array items must have an xml:lang qualifier", kXMPErr_BadXMP);
    }
    if (item->qualifiers[0]->value == "x-default") {
      if (i != 0) std::swap(items[0], items[i]);
      if (items.size() == 2) items[1]->value = items[0]->value;
      return;
    }
  }
}
