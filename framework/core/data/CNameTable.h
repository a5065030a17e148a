// A chained hash table keyed by byte strings: the atom table of CObjID and
// the string table of the localisation both use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/Memory.h"

namespace Tarvo {

template <class Value>
class CNameTableT {
 public:
  struct Entry {
    Entry* next;
    char* name;  // the table's own copy, NUL-terminated
    std::uint32_t length;
    Value value;
  };

  explicit CNameTableT(std::int32_t bucketCount) : fBucketCount(bucketCount > 0 ? bucketCount : 1) {
    fBuckets.SetLengthAndFill(static_cast<std::uint32_t>(fBucketCount) * CBlock::kPointerSize, 0);
  }
  CNameTableT(const CNameTableT& other) : CNameTableT(other.fBucketCount) { CopyEntries(other); }
  CNameTableT& operator=(const CNameTableT& other) {
    if (this != &other) {
      Clear();
      if (fBucketCount != other.fBucketCount) {
        fBucketCount = other.fBucketCount;
        fBuckets.SetLengthAndFill(static_cast<std::uint32_t>(fBucketCount) * CBlock::kPointerSize, 0);
      }
      CopyEntries(other);
    }
    return *this;
  }
  ~CNameTableT() { Clear(); }

  std::int32_t GetBucketCount() const { return fBucketCount; }

  // h = (h * 256 + byte) mod buckets; a null key hashes to 0.
  static std::uint32_t Hash(const void* key, std::uint32_t length, std::int32_t bucketCount) {
    if (!key) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(key);
    const std::uint32_t buckets = static_cast<std::uint32_t>(bucketCount);
    std::uint32_t h = 0;
    for (std::uint32_t i = 0; i < length; ++i) h = ((h << 8) | bytes[i]) % buckets;
    return h;
  }

  Entry* Find(const void* key, std::uint32_t length) const {
    for (Entry* e = Head(Hash(key, length, fBucketCount)); e; e = e->next) {
      if (e->length == length && (length == 0 || std::memcmp(e->name, key, length) == 0)) return e;
    }
    return nullptr;
  }

  bool Insert(const void* key, std::uint32_t length, const Value& value, bool replace) {
    if (Entry* e = Find(key, length)) {
      if (!replace) return false;
      e->value = value;
      return true;
    }
    const std::uint32_t bucket = Hash(key, length, fBucketCount);
    auto* name = static_cast<char*>(NewPtr(std::size_t{length} + 1));
    if (length) std::memcpy(name, key, length);
    name[length] = 0;
    Entry* e = nullptr;
    try {
      e = new Entry{Head(bucket), name, length, value};
    } catch (...) {
      Free(name);
      throw;
    }
    SetHead(bucket, e);
    return true;
  }

  // Visits chains in bucket order, each from its head, until the visitor
  // answers false.
  template <class Visitor>
  void ForEach(Visitor&& visitor) const {
    for (std::int32_t b = 0; b < fBucketCount; ++b) {
      for (Entry* e = Head(static_cast<std::uint32_t>(b)); e; e = e->next) {
        if (!visitor(static_cast<const char*>(e->name), e->length, e->value)) return;
      }
    }
  }

  void Clear() {
    for (std::int32_t b = 0; b < fBucketCount; ++b) {
      Entry* e = Head(static_cast<std::uint32_t>(b));
      while (e) {
        Entry* next = e->next;
        Free(e->name);
        delete e;
        e = next;
      }
      SetHead(static_cast<std::uint32_t>(b), nullptr);
    }
  }

 private:
  Entry* Head(std::uint32_t bucket) const { return static_cast<Entry*>(fBuckets.GetPointer(bucket)); }
  void SetHead(std::uint32_t bucket, Entry* e) { *fBuckets.PointerAt(bucket) = e; }

  // Copies every entry keeping the order of each chain.
  void CopyEntries(const CNameTableT& other) {
    for (std::int32_t b = 0; b < other.fBucketCount; ++b) {
      Entry** tail = reinterpret_cast<Entry**>(fBuckets.PointerAt(static_cast<std::uint32_t>(b)));
      for (Entry* e = other.Head(static_cast<std::uint32_t>(b)); e; e = e->next) {
        auto* name = static_cast<char*>(NewPtr(std::size_t{e->length} + 1));
        std::memcpy(name, e->name, std::size_t{e->length} + 1);
        *tail = new Entry{nullptr, name, e->length, e->value};
        tail = &(*tail)->next;
      }
    }
  }

  std::int32_t fBucketCount;
  CObjectBlock fBuckets;
};

using CNameTable = CNameTableT<std::uint32_t>;

}  // namespace Tarvo
