// Test support for the colour engine: a context that counts the client's
// allocations, and a builder of small ICC profiles in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvStatus.h"

namespace zelv_test {

constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

struct AllocationCount {
  int64_t live = 0;
  int64_t calls = 0;
};

inline void* CountingAllocate(uint32_t size, void* ref) {
  auto* c = static_cast<AllocationCount*>(ref);
  ++c->live;
  ++c->calls;
  return std::malloc(size);
}
inline void CountingFree(void* block, void* ref) {
  --static_cast<AllocationCount*>(ref)->live;
  std::free(block);
}

// A live context over a counting allocator, terminated at the end.
class Context {
 public:
  explicit Context(const ZelvOptionList* options = nullptr) {
    ZelvCreateOptions record{};
    record.version = 2;
    record.allocate = CountingAllocate;
    record.free = CountingFree;
    record.ref = &count;
    EXPECT_EQ(ZelvCreate(&record, &context_, true, options), 0u);
  }
  ~Context() {
    if (context_) ZelvTerminate(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ZelvGlobals* get() const { return context_; }
  operator ZelvGlobals*() const { return context_; }
  AllocationCount count;

 private:
  ZelvGlobals* context_ = nullptr;
};

inline void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
inline void PutBE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline uint32_t BE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Tag payloads.
inline std::vector<uint8_t> XYZTag(double x, double y, double z) {
  std::vector<uint8_t> t(20, 0);
  PutBE32(t, 0, F("XYZ "));
  const double v[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) PutBE32(t, 8 + 4 * i, uint32_t(int32_t(v[i] * 65536.0 + (v[i] < 0 ? -0.5 : 0.5))));
  return t;
}
inline std::vector<uint8_t> CurveTag(uint16_t gamma8_8) {
  std::vector<uint8_t> t(14, 0);
  PutBE32(t, 0, F("curv"));
  PutBE32(t, 8, 1);
  PutBE16(t, 12, gamma8_8);
  return t;
}
inline std::vector<uint8_t> TextTag(const std::string& text) {
  std::vector<uint8_t> t(8 + text.size() + 1, 0);
  PutBE32(t, 0, F("text"));
  std::memcpy(t.data() + 8, text.data(), text.size());
  return t;
}
// A version 2 description with the ASCII text only.
inline std::vector<uint8_t> DescTag(const std::string& ascii) {
  const uint32_t c = uint32_t(ascii.size() + 1);
  std::vector<uint8_t> t(c + 90, 0);
  PutBE32(t, 0, F("desc"));
  PutBE32(t, 8, c);
  std::memcpy(t.data() + 12, ascii.data(), ascii.size());
  return t;
}
// A version 2 description with a Unicode part of the given big-endian units.
inline std::vector<uint8_t> DescTag(const std::string& ascii, const std::u16string& unicode) {
  const uint32_t c = uint32_t(ascii.size() + 1), d = uint32_t(unicode.size());
  std::vector<uint8_t> t(c + 2 * d + 90, 0);
  PutBE32(t, 0, F("desc"));
  PutBE32(t, 8, c);
  std::memcpy(t.data() + 12, ascii.data(), ascii.size());
  PutBE32(t, 16 + c, d);
  for (uint32_t i = 0; i < d; ++i) PutBE16(t, 20 + c + 2 * i, unicode[i]);
  return t;
}
struct MlucRecord {
  const char* language;
  const char* country;
  std::u16string text;
};
inline std::vector<uint8_t> MlucTag(const std::vector<MlucRecord>& records) {
  std::vector<uint8_t> t(16 + 12 * records.size(), 0);
  PutBE32(t, 0, F("mluc"));
  PutBE32(t, 8, uint32_t(records.size()));
  PutBE32(t, 12, 12);
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t r = 16 + 12 * i;
    PutBE16(t, r, uint16_t((records[i].language[0] << 8) | records[i].language[1]));
    PutBE16(t, r + 2, uint16_t((records[i].country[0] << 8) | records[i].country[1]));
    PutBE32(t, r + 4, uint32_t(2 * records[i].text.size()));
    PutBE32(t, r + 8, uint32_t(t.size()));
    for (char16_t u : records[i].text) {
      t.push_back(uint8_t(u >> 8));
      t.push_back(uint8_t(u));
    }
  }
  return t;
}

struct Tag {
  uint32_t signature;
  std::vector<uint8_t> data;
};

// A profile with the tags in order, each at a 4-byte boundary.
inline std::vector<uint8_t> BuildProfile(const std::vector<Tag>& tags, uint32_t space = F("RGB "),
                                         uint32_t deviceClass = F("mntr"), uint32_t version = 0x02100000) {
  const size_t n = tags.size();
  std::vector<uint8_t> b(132 + 12 * n, 0);
  PutBE32(b, 8, version);
  PutBE32(b, 12, deviceClass);
  PutBE32(b, 16, space);
  PutBE32(b, 20, F("XYZ "));
  PutBE32(b, 36, F("acsp"));
  PutBE32(b, 68, 0xF6D6);
  PutBE32(b, 72, 0x10000);
  PutBE32(b, 76, 0xD32D);
  PutBE32(b, 128, uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    while (b.size() % 4) b.push_back(0);
    PutBE32(b, 132 + 12 * i, tags[i].signature);
    PutBE32(b, 136 + 12 * i, uint32_t(b.size()));
    PutBE32(b, 140 + 12 * i, uint32_t(tags[i].data.size()));
    b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
  }
  while (b.size() % 4) b.push_back(0);
  PutBE32(b, 0, uint32_t(b.size()));
  return b;
}

// A matrix/TRC display profile described as `name`.
inline std::vector<uint8_t> MatrixRGBProfile(const std::string& name, uint32_t version = 0x02100000) {
  return BuildProfile({{F("desc"), DescTag(name)},
                       {F("cprt"), TextTag("No copyright")},
                       {F("wtpt"), XYZTag(0.9642, 1.0, 0.8249)},
                       {F("rXYZ"), XYZTag(0.4361, 0.2225, 0.0139)},
                       {F("gXYZ"), XYZTag(0.3851, 0.7169, 0.0971)},
                       {F("bXYZ"), XYZTag(0.1431, 0.0606, 0.7141)},
                       {F("rTRC"), CurveTag(0x0233)},
                       {F("gTRC"), CurveTag(0x0233)},
                       {F("bTRC"), CurveTag(0x0233)}},
                      F("RGB "), F("mntr"), version);
}

// The engine status `f` throws, or 0.
inline uint32_t StatusOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ZelvException& e) {
    return e.code;
  }
  return 0;
}

// Four bytes that, fed to the engine checksum after `prefix`, make its state
// `target`: the checksum's table has a distinct top byte per index, so the
// state can be walked backwards.
std::vector<uint8_t> ChecksumPatch(const std::vector<uint8_t>& prefix, uint32_t target);

}  // namespace zelv_test
