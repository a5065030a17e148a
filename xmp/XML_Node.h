// Plain XML tree built from the XML parser's events; the RDF parser reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : std::uint8_t {
  kRootNode = 0,
  kElemNode = 1,
  kAttrNode = 2,
  kCDataNode = 3,
  kPINode = 4,
};

class XML_Node;
using XML_NodeVector = std::vector<XML_Node*>;

class XML_Node {
 public:
  XML_Node(XML_Node* parent, const char* name, std::uint8_t kind);
  XML_Node(XML_Node* parent, const std::string& name, std::uint8_t kind);
  virtual ~XML_Node();

  XML_Node(const XML_Node&) = delete;
  XML_Node& operator=(const XML_Node&) = delete;

  // Empty, or only spaces, tabs, line feeds and carriage returns.
  bool IsWhitespaceNode() const;

  // Deletes attributes, then content, with their subtrees.
  void RemoveAttrs();
  void RemoveContent();

  std::uint8_t kind;
  // Names one of the URIs the XML layer keeps for as long as the tree.
  std::string_view namespaceURI;
  std::string name;
  std::string value;
  std::uint32_t prefixLength = 0;
  XML_Node* parent;
  XML_NodeVector attributes;
  XML_NodeVector content;
};
