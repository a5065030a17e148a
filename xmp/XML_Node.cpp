#include "xmp/XML_Node.h"

#include <cstdint>
#include <new>

XML_Node::XML_Node(XML_Node* parent_, const char* name_, std::uint8_t kind_,
                   std::pmr::memory_resource* memory)
    : kind(kind_), name(name_ ? name_ : ""), parent(parent_), attributes(memory), content(memory) {}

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

XML_NodePool::~XML_NodePool() {
  for (XML_Node* n : made) {
    // Its children are the pool's as well.
    n->attributes.clear();
    n->content.clear();
    n->~XML_Node();
  }
}

XML_Node* XML_NodePool::Make(XML_Node* parent, const char* name, std::uint8_t kind) {
  // Room first, so that a node once made is always recorded.
  if (made.size() == made.capacity()) made.reserve(made.size() * 2 + 64);
  void* at = memory.allocate(sizeof(XML_Node), alignof(XML_Node));
  XML_Node* node = new (at) XML_Node(parent, name, kind, &memory);
  made.push_back(node);
  return node;
}

void* XML_BlockMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  const auto padding = [&](const std::byte* at) {
    return (alignment - reinterpret_cast<std::uintptr_t>(at) % alignment) % alignment;
  };
  if (next == nullptr || bytes + padding(next) > left) {
    // Large pieces (a long list's storage) get a block of their own; the
    // current block stays in use.
    const bool own = bytes > kBlockSize / 4;
    const std::size_t size = own ? bytes + alignment : kBlockSize;
    if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() * 2 + 16);
    blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    std::byte* start = blocks.back().get();
    if (own) return start + padding(start);
    next = start;
    left = size;
  }
  const std::size_t skip = padding(next);
  std::byte* at = next + skip;
  next = at + bytes;
  left -= skip + bytes;
  return at;
}
