// RDF/XML recognition over the XML tree, and the repairs that bring a freshly
// parsed tree into the canonical form of the data model.
#pragma once

#include <string_view>

#include "xmp/XML_Node.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Node.h"

class XMPMeta;

// Builds the property tree below xmpTree from an rdf:RDF element.
void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits options);

// Adds a qualifier, keeping xml:lang first and rdf:type after it.
XMP_Node* AddQualifierNode(XMP_Node* xmpParent, std::string_view name, std::string_view value);

// Post-parse normalisation, in the order the parse entry runs them.
void NormaliseDublinCoreArrays(XMP_Node* xmpTree);
void MoveAliasedProperties(XMP_Node* xmpTree, XMP_OptionBits options);
void ApplyModelRepairs(XMPMeta* xmp);
