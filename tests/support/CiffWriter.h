// Test support: Canon's CIFF container from records. A heap is its records'
// data, then the record table (count, then type, size and offset of each,
// 10 bytes) and the table's offset as its last four bytes; a sub-heap is a
// record whose data is a heap, and types with bit 14 set (0x4000) hold up
// to eight bytes of data in the record itself. All little-endian, as the cameras write it.
#pragma once

#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace kestrin_test {

inline std::string CiffLe16(uint32 v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string CiffLe32(uint32 v) { return CiffLe16(v & 0xFFFF) + CiffLe16(v >> 16); }

struct CiffRecord {
  uint16 type;
  std::string data;  // a heap's bytes for the sub-heap types 0x28xx and 0x30xx
};

// A heap of the records, data first; `raw` data (the raw image) may be put
// in front of everything, as the cameras do, at heap offset 0.
inline std::string CiffHeap(const std::vector<CiffRecord>& records) {
  std::string data, table = CiffLe16(uint32(records.size()));
  for (const CiffRecord& r : records) {
    if ((r.type & 0xC000) == 0x4000) {
      // Up to eight bytes of data stand in the record itself.
      table += CiffLe16(r.type) + (r.data + std::string(8, '\0')).substr(0, 8);
      continue;
    }
    table += CiffLe16(r.type) + CiffLe32(uint32(r.data.size())) + CiffLe32(uint32(data.size()));
    data += r.data;
  }
  const uint32 tableAt = uint32(data.size());
  return data + table + CiffLe32(tableAt);
}

// The whole file: "II", header length 26, "HEAPCCDR", version 1.2, then
// the root heap.
inline std::string CiffFile(const std::vector<CiffRecord>& records) {
  std::string header = "II" + CiffLe32(26) + "HEAPCCDR" + CiffLe32(0x00010002) + std::string(8, '\0');
  return header + CiffHeap(records);
}

// Where a record's data lands in the file, for records of the root heap.
inline uint32 CiffRootDataOffset(const std::vector<CiffRecord>& records, size_t index) {
  uint32 at = 26;
  for (size_t i = 0; i < index; ++i) at += uint32(records[i].data.size());
  return at;
}

}  // namespace kestrin_test
