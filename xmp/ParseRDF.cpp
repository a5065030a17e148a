// The RDF/XML subset that XMP uses, recognised over the XML tree. RDF features
// that the data model cannot hold are strict errors.

#include "xmp/ParseRDF.h"

#include <memory>
#include <string>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_PacketOptions.h"

namespace {

enum RDFTermKind {
  kRDFTerm_Other = 0,
  kRDFTerm_RDF,
  kRDFTerm_ID,
  kRDFTerm_about,
  kRDFTerm_parseType,
  kRDFTerm_resource,
  kRDFTerm_nodeID,
  kRDFTerm_datatype,
  kRDFTerm_Description,
  kRDFTerm_li,
  kRDFTerm_aboutEach,
  kRDFTerm_aboutEachPrefix,
  kRDFTerm_bagID,
};

RDFTermKind GetRDFTermKind(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "rdf:") != 0) return kRDFTerm_Other;
  static const struct {
    const char* local;
    RDFTermKind kind;
  } kTerms[] = {
      {"RDF", kRDFTerm_RDF},
      {"ID", kRDFTerm_ID},
      {"about", kRDFTerm_about},
      {"parseType", kRDFTerm_parseType},
      {"resource", kRDFTerm_resource},
      {"nodeID", kRDFTerm_nodeID},
      {"datatype", kRDFTerm_datatype},
      {"Description", kRDFTerm_Description},
      {"li", kRDFTerm_li},
      {"aboutEach", kRDFTerm_aboutEach},
      {"aboutEachPrefix", kRDFTerm_aboutEachPrefix},
      {"bagID", kRDFTerm_bagID},
  };
  for (const auto& t : kTerms) {
    if (name.compare(4, std::string::npos, t.local) == 0) return t.kind;
  }
  return kRDFTerm_Other;
}

void ParseNodeElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel);
void ParsePropertyElementList(XMP_Node* xmpParent, const XML_Node& xmlParent, bool isTopLevel);

XMP_Node* AddChildNode(XMP_Node* xmpParent, const XML_Node& xmlNode, const std::string& value,
                       bool isTopLevel) {
  if (xmlNode.namespaceURI.empty()) {
    XMP_Throw("XML namespace required for all elements and attributes", kXMPErr_BadRDF);
  }
  XMP_OptionBits childOptions = 0;
  if (isTopLevel) {
    XMP_Node* tree = xmpParent;
    XMP_Node* schemaNode = FindSchema(tree, xmlNode.namespaceURI.c_str(), true);
    XMP_Enforce(schemaNode != nullptr);
    schemaNode->options &= ~kXMP_PropIsNewImplicit;
    xmpParent = schemaNode;
    if (sAliasMap != nullptr && sAliasMap->count(xmlNode.name) != 0) {
      childOptions |= kXMP_PropIsAlias;
      tree->options |= kXMP_PropHasAliases;
    }
  }

  const bool isArrayItem = xmlNode.name == "rdf:li";
  const bool isValueNode = xmlNode.name == "rdf:value";
  if (!isArrayItem && !isValueNode) {
    // A named child of an array could not be written back as RDF.
    if (xmpParent->options & kXMP_PropValueIsArray) {
      XMP_Throw("Array items must be rdf:li elements", kXMPErr_BadRDF);
    }
    for (const XMP_Node* sibling : xmpParent->children) {
      if (sibling->name == xmlNode.name) {
        XMP_Throw("Duplicate property or field node", kXMPErr_BadXMP);
      }
    }
  }

  auto owned = std::make_unique<XMP_Node>(xmpParent, xmlNode.name, value, childOptions);
  XMP_Node* newChild = owned.get();
  if (isValueNode) {
    xmpParent->children.insert(xmpParent->children.begin(), newChild);
  } else {
    xmpParent->children.push_back(newChild);
  }
  owned.release();

  if (isValueNode) {
    if (isTopLevel || !(xmpParent->options & kXMP_PropValueIsStruct)) {
      XMP_Throw("Misplaced rdf:value element", kXMPErr_BadRDF);
    }
    xmpParent->options |= kXMP_PropHasValueField;
  }
  if (isArrayItem) {
    if (!(xmpParent->options & kXMP_PropValueIsArray)) {
      XMP_Throw("Misplaced rdf:li element", kXMPErr_BadRDF);
    }
    newChild->name = "[]";
  }
  return newChild;
}

XMP_Node* AddQualifierFromAttr(XMP_Node* xmpParent, const XML_Node& attr) {
  if (attr.namespaceURI.empty()) {
    XMP_Throw("XML namespace required for all elements and attributes", kXMPErr_BadRDF);
  }
  return AddQualifierNode(xmpParent, attr.name, attr.value);
}

// Turns a struct with an rdf:value field into a simple (or composite) value
// carrying the other fields as qualifiers.
void FixupQualifiedNode(XMP_Node* xmpParent) {
  XMP_Enforce((xmpParent->options & kXMP_PropValueIsStruct) && !xmpParent->children.empty());
  XMP_Node* valueNode = xmpParent->children[0];
  XMP_Enforce(valueNode->name == "rdf:value");

  // The value's own qualifiers move up, xml:lang first.
  XMP_NodeOffspring& valueQuals = valueNode->qualifiers;
  if (valueNode->options & kXMP_PropHasLang) {
    if (xmpParent->options & kXMP_PropHasLang) {
      XMP_Throw("Redundant xml:lang for rdf:value element", kXMPErr_BadXMP);
    }
    XMP_Node* langQual = valueQuals[0];
    valueQuals.erase(valueQuals.begin());
    langQual->parent = xmpParent;
    xmpParent->qualifiers.insert(xmpParent->qualifiers.begin(), langQual);
    xmpParent->options |= kXMP_PropHasLang;
  }
  while (!valueQuals.empty()) {
    XMP_Node* qual = valueQuals.front();
    for (const XMP_Node* field : xmpParent->children) {
      if (field->name == qual->name) XMP_Throw("Duplicate qualifier node", kXMPErr_BadXMP);
    }
    valueQuals.erase(valueQuals.begin());
    qual->parent = xmpParent;
    xmpParent->qualifiers.push_back(qual);
  }

  // The other fields become qualifiers.
  XMP_NodeOffspring& fields = xmpParent->children;
  while (fields.size() > 1) {
    XMP_Node* field = fields[1];
    if (field->name == "xml:lang") {
      if (xmpParent->options & kXMP_PropHasLang) {
        XMP_Throw("Duplicate xml:lang qualifier", kXMPErr_BadXMP);
      }
      fields.erase(fields.begin() + 1);
      field->options |= kXMP_PropIsQualifier;
      xmpParent->qualifiers.insert(xmpParent->qualifiers.begin(), field);
      xmpParent->options |= kXMP_PropHasLang;
      continue;
    }
    if (field->name == "rdf:type") xmpParent->options |= kXMP_PropHasType;
    fields.erase(fields.begin() + 1);
    field->options |= kXMP_PropIsQualifier;
    xmpParent->qualifiers.push_back(field);
  }

  if (!xmpParent->qualifiers.empty()) xmpParent->options |= kXMP_PropHasQualifiers;
  xmpParent->options &= ~(kXMP_PropValueIsStruct | kXMP_PropHasValueField);
  xmpParent->options |= valueNode->options;
  xmpParent->value.swap(valueNode->value);

  XMP_NodeOffspring grandchildren;
  grandchildren.swap(valueNode->children);
  fields.clear();
  delete valueNode;
  fields.swap(grandchildren);
  for (XMP_Node* child : fields) child->parent = xmpParent;
}

void ParseNodeElementAttrs(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  int exclusiveAttrs = 0;
  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID:
      case kRDFTerm_about:
        if (exclusiveAttrs > 0) {
          XMP_Throw("Mutally exclusive about, ID, nodeID attributes", kXMPErr_BadRDF);
        }
        ++exclusiveAttrs;
        if (isTopLevel && attr->name == "rdf:about") {
          // xmpParent is the tree root here; its name is the about URI.
          if (xmpParent->name.empty()) {
            xmpParent->name = attr->value;
          } else if (!attr->value.empty() && xmpParent->name != attr->value) {
            XMP_Throw("Mismatched top level rdf:about values", kXMPErr_BadXMP);
          }
        }
        break;
      case kRDFTerm_Other:
        AddChildNode(xmpParent, *attr, attr->value, isTopLevel);
        break;
      default:
        XMP_Throw("Invalid nodeElement attribute", kXMPErr_BadRDF);
    }
  }
}

void ParseResourcePropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  if (isTopLevel && xmlNode.name == "iX:changes") return;

  XMP_Node* newCompound = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(newCompound, *attr);
    } else if (attr->name != "rdf:ID") {
      XMP_Throw("Invalid attribute for resource property element", kXMPErr_BadRDF);
    }
  }

  const XML_NodeVector& content = xmlNode.content;
  std::size_t i = 0;
  while (i < content.size() && content[i]->IsWhitespaceNode()) ++i;
  if (i == content.size()) XMP_Throw("Missing child of resource property element", kXMPErr_BadRDF);
  const XML_Node* inner = content[i];
  if (inner->kind != kElemNode) {
    XMP_Throw("Children of resource property element must be XML elements", kXMPErr_BadRDF);
  }

  if (inner->name == "rdf:Bag") {
    newCompound->options |= kXMP_PropValueIsArray;
  } else if (inner->name == "rdf:Seq") {
    newCompound->options |= kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
  } else if (inner->name == "rdf:Alt") {
    newCompound->options |=
        kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate;
  } else {
    newCompound->options |= kXMP_PropValueIsStruct;
    if (inner->name != "rdf:Description") {
      // A typed node: its type is kept as an rdf:type qualifier.
      if (inner->name.find(':') == std::string::npos) {
        XMP_Throw("All XML elements must be in a namespace", kXMPErr_BadXMP);
      }
      std::string typeName = inner->namespaceURI;
      typeName.append(inner->name, inner->prefixLength, std::string::npos);
      XMP_Node* typeQual = AddQualifierNode(newCompound, "rdf:type", typeName);
      typeQual->options |= kXMP_PropValueIsURI;
    }
  }

  ParseNodeElement(newCompound, *inner, false);

  if (newCompound->options & kXMP_PropHasValueField) {
    FixupQualifiedNode(newCompound);
  } else if (newCompound->options & kXMP_PropArrayIsAlternate) {
    bool allLangItems = !newCompound->children.empty();
    for (const XMP_Node* item : newCompound->children) {
      if ((item->options & kXMP_PropCompositeMask) || !(item->options & kXMP_PropHasLang)) {
        allLangItems = false;
        break;
      }
    }
    if (allLangItems) {
      newCompound->options |= kXMP_PropArrayIsAltText;
      NormaliseAltTextArray(newCompound);
    }
  }

  for (++i; i < content.size(); ++i) {
    if (!content[i]->IsWhitespaceNode()) {
      XMP_Throw("Invalid child of resource property element", kXMPErr_BadRDF);
    }
  }
}

void ParseLiteralPropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  XMP_Node* newChild = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(newChild, *attr);
    } else if (attr->name != "rdf:ID" && attr->name != "rdf:datatype") {
      XMP_Throw("Invalid attribute for literal property element", kXMPErr_BadRDF);
    }
  }
  std::string text;
  for (const XML_Node* piece : xmlNode.content) {
    if (piece->kind != kCDataNode) {
      XMP_Throw("Invalid child of literal property element", kXMPErr_BadRDF);
    }
    text += piece->value;
  }
  newChild->value.swap(text);
}

void ParseTypeResourcePropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode,
                                      bool isTopLevel) {
  XMP_Node* newStruct = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  newStruct->options |= kXMP_PropValueIsStruct;
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "rdf:parseType" || attr->name == "rdf:ID") continue;
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(newStruct, *attr);
    } else {
      XMP_Throw("Invalid attribute for ParseTypeResource property element", kXMPErr_BadRDF);
    }
  }
  ParsePropertyElementList(newStruct, xmlNode, false);
  if (newStruct->options & kXMP_PropHasValueField) FixupQualifiedNode(newStruct);
}

void ParseEmptyPropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  if (!xmlNode.content.empty()) {
    XMP_Throw("Nested content not allowed with rdf:resource or property attributes",
              kXMPErr_BadRDF);
  }

  bool hasPropertyAttrs = false;
  bool hasResourceAttr = false;
  bool hasNodeIDAttr = false;
  bool hasValueAttr = false;
  const XML_Node* valueNode = nullptr;

  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
        break;
      case kRDFTerm_resource:
        if (hasNodeIDAttr) {
          XMP_Throw("Empty property element can't have both rdf:resource and rdf:nodeID",
                    kXMPErr_BadRDF);
        }
        if (hasValueAttr) {
          XMP_Throw("Empty property element can't have both rdf:value and rdf:resource",
                    kXMPErr_BadXMP);
        }
        hasResourceAttr = true;
        valueNode = attr;
        break;
      case kRDFTerm_nodeID:
        if (hasResourceAttr) {
          XMP_Throw("Empty property element can't have both rdf:resource and rdf:nodeID",
                    kXMPErr_BadRDF);
        }
        hasNodeIDAttr = true;
        break;
      case kRDFTerm_Other:
        if (attr->name == "rdf:value") {
          if (hasResourceAttr) {
            XMP_Throw("Empty property element can't have both rdf:value and rdf:resource",
                      kXMPErr_BadXMP);
          }
          hasValueAttr = true;
          valueNode = attr;
        } else if (attr->name != "xml:lang") {
          hasPropertyAttrs = true;
        }
        break;
      default:
        XMP_Throw("Unrecognized attribute of empty property element", kXMPErr_BadRDF);
    }
  }

  XMP_Node* childNode = AddChildNode(xmpParent, xmlNode, "", isTopLevel);
  bool childIsStruct = false;
  if (hasValueAttr || hasResourceAttr) {
    childNode->value = valueNode->value;
    if (!hasValueAttr) childNode->options |= kXMP_PropValueIsURI;
  } else if (hasPropertyAttrs) {
    childNode->options |= kXMP_PropValueIsStruct;
    childIsStruct = true;
  }

  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr == valueNode) continue;
    switch (GetRDFTermKind(attr->name)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID:
        break;
      case kRDFTerm_resource:
        AddQualifierFromAttr(childNode, *attr);
        break;
      case kRDFTerm_Other:
        if (childIsStruct && attr->name != "xml:lang") {
          AddChildNode(childNode, *attr, attr->value, false);
        } else {
          AddQualifierFromAttr(childNode, *attr);
        }
        break;
      default:
        XMP_Throw("Unrecognized attribute of empty property element", kXMPErr_BadRDF);
    }
  }
}

void ParsePropertyElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  const RDFTermKind nodeTerm = GetRDFTermKind(xmlNode.name);
  if (nodeTerm != kRDFTerm_Other && nodeTerm != kRDFTerm_li) {
    XMP_Throw("Invalid property element name", kXMPErr_BadRDF);
  }

  const XML_NodeVector& attrs = xmlNode.attributes;
  if (attrs.size() > 3) {
    ParseEmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    return;
  }

  for (const XML_Node* attr : attrs) {
    if (attr->name == "xml:lang" || attr->name == "rdf:ID") continue;
    if (attr->name == "rdf:datatype") {
      ParseLiteralPropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attr->name != "rdf:parseType") {
      ParseEmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attr->value == "Resource") {
      ParseTypeResourcePropertyElement(xmpParent, xmlNode, isTopLevel);
    } else if (attr->value == "Literal") {
      XMP_Throw("ParseTypeLiteral property element not allowed", kXMPErr_BadXMP);
    } else if (attr->value == "Collection") {
      XMP_Throw("ParseTypeCollection property element not allowed", kXMPErr_BadXMP);
    } else {
      XMP_Throw("ParseTypeOther property element not allowed", kXMPErr_BadXMP);
    }
    return;
  }

  if (xmlNode.content.empty()) {
    ParseEmptyPropertyElement(xmpParent, xmlNode, isTopLevel);
    return;
  }
  for (const XML_Node* piece : xmlNode.content) {
    if (piece->kind != kCDataNode) {
      ParseResourcePropertyElement(xmpParent, xmlNode, isTopLevel);
      return;
    }
  }
  ParseLiteralPropertyElement(xmpParent, xmlNode, isTopLevel);
}

void ParsePropertyElementList(XMP_Node* xmpParent, const XML_Node& xmlParent, bool isTopLevel) {
  for (const XML_Node* child : xmlParent.content) {
    if (child->IsWhitespaceNode()) continue;
    if (child->kind != kElemNode) {
      XMP_Throw("Expected property element node not found", kXMPErr_BadRDF);
    }
    ParsePropertyElement(xmpParent, *child, isTopLevel);
  }
}

void ParseNodeElement(XMP_Node* xmpParent, const XML_Node& xmlNode, bool isTopLevel) {
  const RDFTermKind nodeTerm = GetRDFTermKind(xmlNode.name);
  if (nodeTerm != kRDFTerm_Description && nodeTerm != kRDFTerm_Other) {
    XMP_Throw("Node element must be rdf:Description or typedNode", kXMPErr_BadRDF);
  }
  if (isTopLevel && nodeTerm == kRDFTerm_Other) {
    XMP_Throw("Top level typedNode not allowed", kXMPErr_BadXMP);
  }
  ParseNodeElementAttrs(xmpParent, xmlNode, isTopLevel);
  ParsePropertyElementList(xmpParent, xmlNode, isTopLevel);
}

}  // namespace

XMP_Node* AddQualifierNode(XMP_Node* xmpParent, const std::string& name, const std::string& value) {
  const bool isLang = name == "xml:lang";
  const bool isType = name == "rdf:type";
  auto owned = std::make_unique<XMP_Node>(xmpParent, name, value, kXMP_PropIsQualifier);
  XMP_Node* qual = owned.get();
  XMP_NodeOffspring& quals = xmpParent->qualifiers;
  if (isLang) {
    quals.insert(quals.begin(), qual);
    xmpParent->options |= kXMP_PropHasLang;
  } else if (isType) {
    const bool afterLang = (xmpParent->options & kXMP_PropHasLang) && !quals.empty();
    quals.insert(quals.begin() + (afterLang ? 1 : 0), qual);
    xmpParent->options |= kXMP_PropHasType;
  } else {
    quals.push_back(qual);
  }
  owned.release();
  xmpParent->options |= kXMP_PropHasQualifiers;
  return qual;
}

void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits) {
  if (!rdfNode.attributes.empty()) {
    XMP_Throw("Invalid attributes of rdf:RDF element", kXMPErr_BadRDF);
  }
  for (const XML_Node* child : rdfNode.content) {
    if (!child->IsWhitespaceNode()) ParseNodeElement(xmpTree, *child, true);
  }
}
