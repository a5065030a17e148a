// Plain XML tree built from the XML parser's events; the RDF parser reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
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
using XML_NodeVector = std::pmr::vector<XML_Node*>;

class XML_Node {
 public:
  // `memory` holds the node's lists.
  XML_Node(XML_Node* parent, std::uint8_t kind, std::pmr::memory_resource* memory);

  XML_Node(const XML_Node&) = delete;
  XML_Node& operator=(const XML_Node&) = delete;

  // Empty, or only spaces, tabs, line feeds and carriage returns.
  bool IsWhitespaceNode() const;

  std::uint8_t kind;
  std::uint32_t prefixLength = 0;
  // Names one of the URIs the XML layer keeps for as long as the tree.
  std::string_view namespaceURI;
  // Views into the memory of the pool that made the node (or constants).
  std::string_view name;
  std::string_view value;
  XML_Node* parent;
  XML_NodeVector attributes;
  XML_NodeVector content;
};

// Empty, or only spaces, tabs, line feeds and carriage returns.
bool IsXMLWhitespace(std::string_view text);

// name == text, for a text whose length the compiler knows: the comparison
// then takes a few instructions in line instead of a call.
inline bool IsXMLName(std::string_view name, std::string_view text) {
  return name.size() == text.size() && __builtin_memcmp(name.data(), text.data(), text.size()) == 0;
}

// A node made in memory that is released as a whole, never node by node:
// nothing the node holds is freed by itself.
XML_Node* MakeXMLNode(std::pmr::memory_resource* memory, XML_Node* parent, std::uint8_t kind);
// A copy of the texts, one after the other, in such memory.
std::string_view KeepXMLText(std::pmr::memory_resource* memory, std::string_view first,
                             std::string_view second = {});

// Bump allocation from blocks of one modest size, all released together.
// Released blocks are kept, up to a bound, for the next parse on any thread:
// handed back to the system they would be mapped afresh, page by page, every
// time, which costs a large parse more than its own work on them.
class XML_BlockMemory final : public std::pmr::memory_resource {
 public:
  XML_BlockMemory() = default;
  XML_BlockMemory(const XML_BlockMemory&) = delete;
  XML_BlockMemory& operator=(const XML_BlockMemory&) = delete;
  ~XML_BlockMemory() override;

  // allocate, with the common case (room left in the current block) in line:
  // a parse takes a piece or two for every property. The piece is aligned
  // at offset bytes into it (less than the alignment, a power of two).
  void* Take(std::size_t bytes, std::size_t alignment, std::size_t offset = 0) {
    if (next != nullptr) {
      const std::size_t skip =
          (0 - reinterpret_cast<std::uintptr_t>(next) - offset) & (alignment - 1);
      if (bytes + skip <= left) {
        std::byte* at = next + skip;
        next = at + bytes;
        left -= skip + bytes;
        return at;
      }
    }
    if (offset == 0) return allocate(bytes, alignment);
    return static_cast<std::byte*>(allocate(bytes + alignment, alignment)) + (alignment - offset);
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks;     // kBlockSize each
  std::vector<std::unique_ptr<std::byte[]>> ownBlocks;  // one large piece each
  std::byte* next = nullptr;
  std::size_t left = 0;
};

// The nodes of one parsed tree and their texts, made in large blocks and
// released together without a walk over them: a packet of many properties
// makes hundreds of thousands of nodes, and everything a node holds (its
// texts, its lists) lives in the same blocks.
class XML_NodePool {
 public:
  XML_NodePool() = default;
  XML_NodePool(const XML_NodePool&) = delete;
  XML_NodePool& operator=(const XML_NodePool&) = delete;

  XML_Node* Make(XML_Node* parent, std::uint8_t kind);
  // A copy of the texts, one after the other, that lives as long as the pool.
  std::string_view Keep(std::string_view first, std::string_view second = {});
  std::pmr::memory_resource* Memory() { return &memory; }

 private:
  XML_BlockMemory memory;
};
