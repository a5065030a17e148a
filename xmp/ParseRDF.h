// RDF/XML recognition over the XML tree, and the repairs that bring a freshly
// parsed tree into the canonical form of the data model.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "xmp/XML_Node.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Node.h"

class XMPMeta;

// Builds the property tree below xmpTree from an rdf:RDF element.
void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits options);

// Recognises RDF from the XML layer's elements as they arrive, with no XML
// tree between, for the forms packets nearly always take. Any other form, and
// any fault, makes it give up for good: the caller then parses the same XML
// again through a tree, whose verdict is the one that counts. What it builds,
// when it does not give up, is the tree ParseRDF builds from the same rdf:RDF.
class RDFStreamParser {
 public:
  virtual ~RDFStreamParser() = default;

  // The rdf:RDF element and what it holds, in document order. An element's
  // names and attributes need last only for the call; its content is empty.
  virtual void StartElement(const XML_Node& element) = 0;
  virtual void EndElement() = 0;
  virtual void Text(std::string_view text) = 0;

  virtual void GiveUp() = 0;
  bool GaveUp() const { return gaveUp; }

  // Where text goes, appended as it stands, while the innermost element
  // takes any text as its value (null otherwise: Text then decides). Set
  // by the calls above.
  std::string* textTarget = nullptr;
  // Hands what was built to an empty tree root.
  virtual void MoveTreeTo(XMP_Node* xmpTree) = 0;

 protected:
  bool gaveUp = false;
};

std::unique_ptr<RDFStreamParser> MakeRDFStreamParser();

// Adds a qualifier, keeping xml:lang first and rdf:type after it.
// The node is made in arena when one is given.
XMP_Node* AddQualifierNode(XMP_Node* xmpParent, std::string_view name, std::string_view value,
                           XMP_NodeArena* arena = nullptr);

// Post-parse normalisation, in the order the parse entry runs them.
void NormaliseDublinCoreArrays(XMP_Node* xmpTree);
void MoveAliasedProperties(XMP_Node* xmpTree, XMP_OptionBits options);
void ApplyModelRepairs(XMPMeta* xmp);
