// The node of every XMP property tree: root, schema nodes, properties, struct
// fields, array items and qualifiers, classified by option bits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xmp/XMP_Const.h"

class XMP_Node;
using XMP_NodeOffspring = std::vector<XMP_Node*>;

class XMP_Node {
 public:
  XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, const std::string& name, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_StringPtr value, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, std::string_view name, std::string_view value, XMP_OptionBits options);
  virtual ~XMP_Node();

  XMP_Node(const XMP_Node&) = delete;
  XMP_Node& operator=(const XMP_Node&) = delete;

  void ClearChildren();
  void ClearQualifiers();
  void Reset();

  XMP_OptionBits options;
  std::string name;
  std::string value;
  XMP_Node* parent;              // not owned; null for a tree root
  XMP_NodeOffspring children;    // owned
  XMP_NodeOffspring qualifiers;  // owned
};

// Where a node stands in its parent: the list holding it and its index there.
// Indices survive appends to the same list, unlike iterators.
struct XMP_NodePtrPos {
  XMP_NodeOffspring* list = nullptr;
  size_t index = 0;

  bool IsValid() const { return list != nullptr && index < list->size(); }
  XMP_Node* Node() const { return IsValid() ? (*list)[index] : nullptr; }
};

// Completes the array-form bits of caller-supplied options and checks them.
// value is the text about to be stored, or null for composites / no value.
XMP_OptionBits CheckSetOptions(XMP_OptionBits options, XMP_StringPtr value);

// Appends deep copies of from's qualifiers and children to to's.
void CopyOffspring(const XMP_Node* from, XMP_Node* to, bool skipEmpty);

// Appends a copy of from (empty nodes skipped) as newParent's last child;
// null when the copy came out empty and was dropped.
XMP_Node* CopySubtree(const XMP_Node* from, XMP_Node* newParent);

// Unlinks the node at pos from its parent's list and deletes it, keeping the
// parent's qualifier bits right.
void RemoveSubtree(XMP_NodePtrPos pos);

void RemoveSchemaIfEmpty(XMP_Node* schemaNode);

// Same names, values, options and offspring in the same order, each node's
// parent link pointing at the node that holds it.
bool SameSubtree(const XMP_Node& a, const XMP_Node& b);

// en-us -> en-US, ZH-HANT-tw -> zh-hant-tw.
void NormaliseLanguageTag(std::string* tag);

// Moves the x-default item first and, for exactly two items, copies its value
// into the other one.
void NormaliseAltTextArray(XMP_Node* arrayNode);
