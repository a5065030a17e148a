#include "xmp/XML_Node.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

XML_Node::XML_Node(XML_Node* parent_, std::uint8_t kind_, std::pmr::memory_resource* memory)
    : kind(kind_), parent(parent_), attributes(memory), content(memory) {}

bool XML_Node::IsWhitespaceNode() const { return kind == kCDataNode && IsXMLWhitespace(value); }

bool IsXMLWhitespace(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

XML_Node* MakeXMLNode(std::pmr::memory_resource* memory, XML_Node* parent, std::uint8_t kind) {
  // Never destroyed one by one: all a node owns is in the same memory.
  void* at = memory->allocate(sizeof(XML_Node), alignof(XML_Node));
  return new (at) XML_Node(parent, kind, memory);
}

std::string_view KeepXMLText(std::pmr::memory_resource* memory, std::string_view first,
                             std::string_view second) {
  const std::size_t size = first.size() + second.size();
  if (size == 0) return {};
  char* at = static_cast<char*>(memory->allocate(size, 1));
  std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  return {at, size};
}

XML_Node* XML_NodePool::Make(XML_Node* parent, std::uint8_t kind) {
  return MakeXMLNode(&memory, parent, kind);
}

std::string_view XML_NodePool::Keep(std::string_view first, std::string_view second) {
  return KeepXMLText(&memory, first, second);
}

namespace {

class SpareBlocks {
 public:
  // At most this many bytes wait for the next parse.
  static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

  std::unique_ptr<std::byte[]> Take(std::size_t size) {
    {
      const std::lock_guard<std::mutex> hold(mutex);
      if (!blocks.empty()) {
        std::unique_ptr<std::byte[]> block = std::move(blocks.back());
        blocks.pop_back();
        return block;
      }
    }
    return std::make_unique_for_overwrite<std::byte[]>(size);
  }

  void Give(std::vector<std::unique_ptr<std::byte[]>>& released, std::size_t size) {
    const std::lock_guard<std::mutex> hold(mutex);
    for (auto& block : released) {
      if (blocks.size() * size >= kKeptBytes) break;
      blocks.push_back(std::move(block));
    }
  }

 private:
  std::mutex mutex;
  std::vector<std::unique_ptr<std::byte[]>> blocks;
};

// Never destroyed: memories released during static destruction (a tree held
// by a static object) still hand their blocks here.
SpareBlocks& Spares() {
  static SpareBlocks* const spares = new SpareBlocks;
  return *spares;
}

}  // namespace

XML_BlockMemory::~XML_BlockMemory() {
  if (!blocks.empty()) Spares().Give(blocks, kBlockSize);
}

void* XML_BlockMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  // Alignments are powers of two.
  const auto padding = [&](const std::byte* at) {
    return (alignment - (reinterpret_cast<std::uintptr_t>(at) & (alignment - 1))) & (alignment - 1);
  };
  if (next == nullptr || bytes + padding(next) > left) {
    // Large pieces (a long list's storage) get a block of their own; the
    // current block stays in use.
    if (bytes > kBlockSize / 4) {
      if (ownBlocks.size() == ownBlocks.capacity()) ownBlocks.reserve(ownBlocks.size() * 2 + 4);
      ownBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + alignment));
      std::byte* start = ownBlocks.back().get();
      return start + padding(start);
    }
    if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() * 2 + 16);
    blocks.push_back(Spares().Take(kBlockSize));
    next = blocks.back().get();
    left = kBlockSize;
  }
  const std::size_t skip = padding(next);
  std::byte* at = next + skip;
  next = at + bytes;
  left -= skip + bytes;
  return at;
}
