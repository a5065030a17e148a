// The node of every XMP property tree: root, schema nodes, properties, struct
// fields, array items and qualifiers, classified by option bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xmp/XML_Node.h"

#include "xmp/XMP_Const.h"

class XMP_Node;
class XMP_NodeArena;
using XMP_NodeOffspring = std::vector<XMP_Node*>;

class XMP_Node {
 public:
  XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, const std::string& name, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, XMP_StringPtr name, XMP_StringPtr value, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, std::string_view name, std::string_view value, XMP_OptionBits options);
  XMP_Node(XMP_Node* parent, std::string_view name, XMP_OptionBits options);
  ~XMP_Node();

  XMP_Node(const XMP_Node&) = delete;
  XMP_Node& operator=(const XMP_Node&) = delete;

  // A node made in an arena gives its place back to the arena, any other to
  // the heap. The plain pair serves nodes made with new (and one whose
  // construction failed).
  void operator delete(XMP_Node* node, std::destroying_delete_t);
  static void* operator new(std::size_t size);
  static void operator delete(void* at, std::size_t size);

  void ClearChildren();
  void ClearQualifiers();
  void Reset();

  XMP_OptionBits options;
  std::string name;
  std::string value;
  XMP_Node* parent;                // not owned; null for a tree root
  XMP_NodeOffspring children;      // owned
  XMP_NodeOffspring qualifiers;    // owned
  XMP_NodeArena* arena = nullptr;  // where the node was made, if not on the heap
};

// Places for the nodes of one parse, made one after the other in large
// blocks: a packet of many properties makes hundreds of thousands of nodes.
// The arena goes when the last of its nodes does, in whatever tree (and on
// whatever thread) that happens, and when its opener has let go.
class XMP_NodeArena {
 public:
  // Held by the caller until it calls Close; only the opener makes nodes,
  // and only until then.
  static XMP_NodeArena* Open() { return new XMP_NodeArena; }

  template <typename... Args>
  XMP_Node* Make(Args&&... args) {
    // Holds are taken a batch at a time: one atomic add per node would cost
    // a parse of many small properties more than the rest of the node.
    if (spareHolds == 0) {
      holders.fetch_add(kHoldBatch, std::memory_order_relaxed);
      spareHolds = kHoldBatch;
    }
    void* at = memory.Take(sizeof(XMP_Node), alignof(XMP_Node));
    XMP_Node* node = ::new (at) XMP_Node(std::forward<Args>(args)...);
    node->arena = this;
    --spareHolds;
    return node;
  }

  // The opener lets go, with the holds it took and did not use.
  void Close() { Release(1 + std::exchange(spareHolds, 0)); }

  // Gives back the holds of count nodes, already destroyed.
  void Release(std::size_t count = 1) {
    if (holders.fetch_sub(count, std::memory_order_acq_rel) == count) delete this;
  }

 private:
  static constexpr std::size_t kHoldBatch = 1024;

  XMP_NodeArena() = default;
  ~XMP_NodeArena() = default;

  XML_BlockMemory memory;
  std::atomic<std::size_t> holders{1};
  std::size_t spareHolds = 0;  // taken and not yet given to a node; the opener's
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
