// Property paths: expansion of a path text into typed steps, and the lookup
// that walks (and on request grows) a node tree along an expanded path.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "xmp/XMP_Const.h"
#include "xmp/XMP_Node.h"

struct XMP_PathStep {
  XMP_PathStep() = default;
  XMP_PathStep(const std::string& step, XMP_OptionBits options) : step(step), options(options) {}
  XMP_PathStep(XMP_StringPtr step, XMP_OptionBits options) : step(step), options(options) {}

  std::string step;
  XMP_OptionBits options = 0;
};

// Step 0 is the schema URI (kXMP_SchemaNode); step 1 the prefixed top-level
// name; further steps follow the path text.
using XMP_ExpandedPath = std::vector<XMP_PathStep>;

enum { kSchemaStep = 0, kRootPropStep = 1, kAliasIndexStep = 2 };

// Alias name (prefixed, e.g. xmp:Author) -> the expanded path of its actual
// property. Made at start-up, read-only afterwards.
using XMP_AliasMap = std::map<std::string, XMP_ExpandedPath>;
extern XMP_AliasMap* sAliasMap;

void ExpandPath(XMP_StringPtr schemaNS, XMP_StringPtr propPath, XMP_ExpandedPath* expandedPath);

// Returns the node named by the path, or null. With createNodes, missing nodes
// are made and leafOptions are OR-ed into a node the lookup had to create; a
// failed lookup removes whatever it created.
XMP_Node* FindPathNode(XMP_Node* xmpTree, const XMP_ExpandedPath& expandedPath, bool createNodes,
                       XMP_OptionBits leafOptions = 0, XMP_NodePtrPos* nodePos = nullptr);

XMP_Node* FollowXPathStep(XMP_Node* parentNode, const XMP_ExpandedPath& fullPath, size_t stepNum,
                          bool createNodes, XMP_NodePtrPos* nodePos, bool isAliasItem = false);

XMP_Node* FindSchema(XMP_Node* xmpTree, XMP_StringPtr nsURI, bool createNodes,
                     XMP_NodePtrPos* nodePos = nullptr);
// Appends a schema node without looking for an existing one; null when the
// URI has no registered prefix.
XMP_Node* AddSchemaNode(XMP_Node* xmpTree, XMP_StringPtr nsURI, XMP_NodePtrPos* nodePos = nullptr);
XMP_Node* FindChild(XMP_Node* parent, XMP_StringPtr childName, bool createNodes,
                    XMP_NodePtrPos* nodePos = nullptr);
// qualName is given without the leading '?'.
XMP_Node* FindQualifier(XMP_Node* parent, XMP_StringPtr qualName, bool createNodes,
                        XMP_NodePtrPos* nodePos = nullptr);

// Item positions are 0-based; -1 means not found.
XMP_Index FindItemByIndex(XMP_Node* arrayNode, const std::string& indexStep, bool createNodes);
XMP_Index FindItemByField(XMP_Node* arrayNode, XMP_StringPtr fieldName, XMP_StringPtr fieldValue);
XMP_Index FindItemByQualifier(XMP_Node* arrayNode, XMP_StringPtr qualName, XMP_StringPtr qualValue);
XMP_Index FindItemByLanguage(XMP_Node* arrayNode, XMP_StringPtr lang);
void SplitSelector(const std::string& selStep, std::string* nameStr, std::string* valueStr);

// Raises 102 unless [begin, end) is prefix:local with a registered prefix.
void CheckQualifiedName(XMP_StringPtr begin, XMP_StringPtr end);
