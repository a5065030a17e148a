// Test support: a Phase One calibration block. Entries keep the order they
// are added in; data of four bytes or less sit in the entry's value, longer
// data follow the directory. Values go in the block's byte order unless an
// entry picks its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace kestrin_test {

// Bytes of one entry's data in a chosen byte order.
class PhaseOneCalibrationData {
 public:
  explicit PhaseOneCalibrationData(bool bigEndian = false) : fBig(bigEndian) {}
  PhaseOneCalibrationData& U16(uint32 v) { return Put(v, 2); }
  PhaseOneCalibrationData& U32(uint32 v) { return Put(v, 4); }
  PhaseOneCalibrationData& F32(real32 v) {
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    return Put(bits, 4);
  }
  // The per-entry byte-order word, then this entry's own order.
  PhaseOneCalibrationData& Order(bool bigEndian) {
    fOut += bigEndian ? "MM" : "II";
    fBig = bigEndian;
    return *this;
  }
  PhaseOneCalibrationData& Raw(const std::string& bytes) {
    fOut += bytes;
    return *this;
  }
  const std::string& Bytes() const { return fOut; }

 private:
  PhaseOneCalibrationData& Put(uint32 v, uint32 n) {
    for (uint32 i = 0; i < n; ++i) fOut.push_back(char(v >> (8 * (fBig ? n - 1 - i : i)) & 0xFF));
    return *this;
  }
  bool fBig;
  std::string fOut;
};

class PhaseOneCalibrationWriter {
 public:
  explicit PhaseOneCalibrationWriter(bool bigEndian = false) : fBig(bigEndian) {}
  PhaseOneCalibrationData Data() const { return PhaseOneCalibrationData(fBig); }
  PhaseOneCalibrationWriter& Add(uint32 tag, const PhaseOneCalibrationData& data) {
    fEntries.push_back({tag, data.Bytes()});
    return *this;
  }
  // The mark, the directory at 12 and then the longer data.
  std::string Block() const {
    const uint32 directory = 12, count = uint32(fEntries.size());
    uint32 next = directory + 8 + 12 * count;
    PhaseOneCalibrationData head(fBig);
    head.U32(fBig ? 0x4D4D4D4D : 0x49494949).U32(0).U32(directory).U32(count).U32(0);
    std::string tail;
    for (const Entry& e : fEntries) {
      head.U32(e.tag).U32(uint32(e.bytes.size()));
      if (e.bytes.size() <= 4) {
        std::string value = e.bytes;
        value.resize(4, '\0');
        head.Raw(value);
      } else {
        head.U32(next);
        next += uint32(e.bytes.size());
        tail += e.bytes;
      }
    }
    return head.Bytes() + tail;
  }

 private:
  struct Entry {
    uint32 tag;
    std::string bytes;
  };
  bool fBig;
  std::vector<Entry> fEntries;
};

}  // namespace kestrin_test
