/*
 * Walks an XMP tree, reporting schema namespaces and property paths one at a time. It keeps its
 * own tree of paths rather than pointers to XMP nodes: the constructor lists schemas and their
 * top-level properties, and a property's qualifiers and children are listed when it is reported.
 * GetNextXMPNode looks each path up again in the live tree, so properties removed between calls
 * are skipped. AdvanceIterPos orders the walk: the node, its qualifiers, its children, then its
 * next sibling.
 */
#include "xmp/XMPIterator.h"

#include "xmp/XMPMeta.h"

namespace {

void AddSchemaProperties(IterNode& schemaIter, const XMP_Node* schemaNode) {
  for (const XMP_Node* prop : schemaNode->children) {
    schemaIter.children.emplace_back(prop->options, prop->name);
  }
}

// Lists the qualifiers and children of a node that is being reported.
void AddNodeOffspring(IterNode& iterNode, const XMP_Node* xmpNode) {
  const std::string& path = iterNode.fullPath;
  for (const XMP_Node* qual : xmpNode->qualifiers) {
    iterNode.qualifiers.emplace_back(qual->options, path + "/?" + qual->name);
  }
  for (std::size_t i = 0; i < xmpNode->children.size(); ++i) {
    const XMP_Node* child = xmpNode->children[i];
    std::string childPath = path;
    if (xmpNode->options & kXMP_PropValueIsStruct) {
      childPath += '/';
      childPath += child->name;
    } else if (xmpNode->options & kXMP_PropValueIsArray) {
      // Array paths count from 1: the child at index 1 of dc:subject becomes dc:subject[2].
      childPath += '[';
      childPath += std::to_string(i + 1);
      childPath += ']';
    } else {
      childPath += child->name;
    }
    iterNode.children.emplace_back(child->options, std::move(childPath));
  }
}

}  // namespace

// When a namespace is given but is not found, or its schema has no properties, the iteration ends
// at once.
XMPIterator::XMPIterator(const XMPMeta& xmp, XMP_StringPtr schemaNS) : xmpObj(&xmp) {
  XMP_Node* root = const_cast<XMP_Node*>(&xmp.tree);
  if (schemaNS != nullptr && *schemaNS != 0) {
    if (const XMP_Node* schema = FindSchema(root, schemaNS, false)) {
      IterNode iterSchema(kXMP_SchemaNode, schemaNS);
      AddSchemaProperties(iterSchema, schema);
      if (!iterSchema.children.empty()) {
        tree.children.push_back(std::move(iterSchema));
        currSchema = schemaNS;
      }
    }
  } else {
    for (const XMP_Node* schema : root->children) {
      IterNode iterSchema(kXMP_SchemaNode, schema->name);
      AddSchemaProperties(iterSchema, schema);
      if (!iterSchema.children.empty()) tree.children.push_back(std::move(iterSchema));
    }
  }
  current = {&tree.children, 0};
}

XMPIterator::~XMPIterator() = default;

// Stops at the next node not yet visited, or at the end with ancestors empty. visitStage is moved
// on before descending, so when the sub-list runs out and the parent is popped, the loop resumes
// with the parent's next stage.
void XMPIterator::AdvanceIterPos() {
  for (;;) {
    if (AtEnd()) {
      if (ancestors.empty()) return;  // the iteration is over
      current = ancestors.back();
      ancestors.pop_back();
    }
    IterNode& node = CurrentNode();
    switch (node.visitStage) {
      case kIter_BeforeVisit:
        if (node.options & kXMP_SchemaNode) currSchema = node.fullPath;
        return;
      case kIter_VisitSelf:
        node.visitStage = kIter_VisitQualifiers;
        if (!node.qualifiers.empty()) {
          ancestors.push_back(current);
          current = {&node.qualifiers, 0};
          return;
        }
        break;
      case kIter_VisitQualifiers:
        node.qualifiers.clear();
        node.visitStage = kIter_VisitChildren;
        if (!node.children.empty()) {
          ancestors.push_back(current);
          current = {&node.children, 0};
          return;
        }
        break;
      default:
        node.children.clear();
        ++current.index;
        break;
    }
  }
}

const XMP_Node* XMPIterator::GetNextXMPNode() {
  // On the first call the current node has not been reported yet, so there is no step to take.
  if (!AtEnd() && CurrentNode().visitStage != kIter_BeforeVisit) AdvanceIterPos();

  XMP_Node* root = const_cast<XMP_Node*>(&xmpObj->tree);
  const XMP_Node* xmpNode = nullptr;
  while (!AtEnd()) {
    IterNode& node = CurrentNode();
    if (node.options & kXMP_SchemaNode) {
      currSchema = node.fullPath;
      xmpNode = FindSchema(root, currSchema.c_str(), false);
      // A schema removed since it was listed is still reported, through the placeholder; its
      // listed properties then fail their own lookup and are skipped.
      if (xmpNode == nullptr) xmpNode = sPlaceholderSchema;
    } else {
      XMP_ExpandedPath path;
      ExpandPath(currSchema.c_str(), node.fullPath.c_str(), &path);
      xmpNode = FindPathNode(root, path, false);
    }
    if (xmpNode != nullptr) break;
    // Gone since it was listed: skip it with everything below it.
    node.visitStage = kIter_VisitChildren;
    // With both lists empty and this stage set, AdvanceIterPos steps straight to the next sibling.
    node.children.clear();
    node.qualifiers.clear();
    AdvanceIterPos();
  }
  if (AtEnd()) return nullptr;

  IterNode& node = CurrentNode();
  if (node.visitStage == kIter_BeforeVisit && !(node.options & kXMP_SchemaNode)) {
    AddNodeOffspring(node, xmpNode);
  }
  node.visitStage = kIter_VisitSelf;
  return xmpNode;
}

bool XMPIterator::Next(XMP_StringPtr* schemaNS, XMP_StringLen* nsSize, XMP_StringPtr* propPath,
                       XMP_StringLen* pathSize) {
  if (AtEnd() && ancestors.empty()) return false;
  if (GetNextXMPNode() == nullptr) return false;

  const IterNode& node = CurrentNode();
  // The returned pointers lead into the iterator's own strings, so the caller must use or copy
  // them before the next call, which may overwrite or free them.
  if (schemaNS != nullptr) *schemaNS = currSchema.c_str();
  if (nsSize != nullptr) *nsSize = static_cast<XMP_StringLen>(currSchema.size());
  static const char kEmpty[] = "";
  const bool isSchema = (node.options & kXMP_SchemaNode) != 0;
  if (propPath != nullptr) *propPath = isSchema ? kEmpty : node.fullPath.c_str();
  if (pathSize != nullptr) {
    *pathSize = isSchema ? 0 : static_cast<XMP_StringLen>(node.fullPath.size());
  }
  return true;
}
