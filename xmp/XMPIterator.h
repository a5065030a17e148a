// Walks the nodes of one metadata object, reporting each as a schema URI and
// a property path. Each step re-finds its node by path, so the object may
// change between steps: vanished nodes are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xmp/XMP_Const.h"
#include "xmp/XMP_RWLock.h"

class XMPMeta;
class XMP_Node;

enum : std::uint8_t {
  kIter_BeforeVisit = 0,
  kIter_VisitSelf = 1,
  kIter_VisitQualifiers = 2,
  kIter_VisitChildren = 3,
};

struct IterNode {
  IterNode(XMP_OptionBits options, std::string fullPath)
      : options(options), fullPath(std::move(fullPath)) {}

  XMP_OptionBits options;
  std::string fullPath;  // a schema's URI; otherwise the path below the schema
  std::vector<IterNode> children;
  std::vector<IterNode> qualifiers;
  std::uint8_t visitStage = kIter_BeforeVisit;
};

class XMPIterator {
 public:
  // An empty (or null) schemaNS walks every schema. The object must outlive
  // the iterator.
  XMPIterator(const XMPMeta& xmpObj, XMP_StringPtr schemaNS);
  virtual ~XMPIterator();

  XMPIterator(const XMPIterator&) = delete;
  XMPIterator& operator=(const XMPIterator&) = delete;

  // False at the end. The texts belong to the iterator and stay valid until
  // the next step.
  bool Next(XMP_StringPtr* schemaNS, XMP_StringLen* nsSize, XMP_StringPtr* propPath,
            XMP_StringLen* pathSize);

  XMP_Int32 refCount = 0;
  XMP_RWLock lock;
  const XMPMeta* xmpObj;

 private:
  struct Position {
    std::vector<IterNode>* list;
    std::size_t index;
  };

  bool AtEnd() const { return current.index >= current.list->size(); }
  IterNode& CurrentNode() { return (*current.list)[current.index]; }
  void AdvanceIterPos();
  const XMP_Node* GetNextXMPNode();

  std::string currSchema;
  IterNode tree{0, ""};
  Position current{nullptr, 0};
  std::vector<Position> ancestors;
};
