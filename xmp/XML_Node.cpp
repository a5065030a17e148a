#include "xmp/XML_Node.h"

XML_Node::XML_Node(XML_Node* parent_, const char* name_, std::uint8_t kind_)
    : kind(kind_), name(name_ ? name_ : ""), parent(parent_) {}

XML_Node::XML_Node(XML_Node* parent_, const std::string& name_, std::uint8_t kind_)
    : kind(kind_), name(name_), parent(parent_) {}

XML_Node::~XML_Node() {
  RemoveAttrs();
  RemoveContent();
}

bool XML_Node::IsWhitespaceNode() const {
  if (kind != kCDataNode) return false;
  for (char c : value) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

void XML_Node::RemoveAttrs() {
  for (XML_Node* n : attributes) delete n;
  attributes.clear();
}

void XML_Node::RemoveContent() {
  // Iterative so that a deep tree cannot exhaust the stack on teardown.
  std::vector<XML_Node*> pending(content.begin(), content.end());
  content.clear();
  while (!pending.empty()) {
    XML_Node* n = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), n->content.begin(), n->content.end());
    n->content.clear();
    delete n;
  }
}
