// Helpers shared by the DNG file suites: a builder of small TIFF files in
// either byte order, and parsing a byte string with a fresh host.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_info.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/ErrorCode.h"

namespace dng_test {

// One directory entry. Numbers are encoded in the file's byte order when the
// file is built; raw bytes (ASCII, BYTE, UNDEFINED) are taken as they are.
// With dirRefs set, each value is the index of a directory whose offset
// replaces it.
struct Entry {
  uint16 tag = 0;
  uint16 type = 0;
  std::vector<uint64> values;
  std::string bytes;
  bool dirRefs = false;
  int64 countOverride = -1;   // a count to store instead of the real one
  int64 offsetOverride = -1;  // a value offset to store instead of the real one
};

inline Entry Short(uint16 tag, std::vector<uint64> v) { return Entry{tag, ttShort, std::move(v), {}, false, -1, -1}; }
inline Entry Long(uint16 tag, std::vector<uint64> v) { return Entry{tag, ttLong, std::move(v), {}, false, -1, -1}; }
inline Entry Rational(uint16 tag, std::vector<uint64> v) {
  return Entry{tag, ttRational, std::move(v), {}, false, -1, -1};
}
inline Entry SRational(uint16 tag, std::vector<int64> v) {
  std::vector<uint64> u(v.begin(), v.end());
  return Entry{tag, ttSRational, std::move(u), {}, false, -1, -1};
}
inline Entry Double(uint16 tag, std::vector<double> v) {
  std::vector<uint64> u;
  for (double d : v) {
    uint64 bits;
    std::memcpy(&bits, &d, 8);
    u.push_back(bits);
  }
  return Entry{tag, ttDouble, std::move(u), {}, false, -1, -1};
}
inline Entry Ascii(uint16 tag, const std::string& text) {
  return Entry{tag, ttAscii, {}, text + std::string(1, '\0'), false, -1, -1};
}
inline Entry Bytes(uint16 tag, uint16 type, const std::string& bytes) {
  return Entry{tag, type, {}, bytes, false, -1, -1};
}
inline Entry DirRef(uint16 tag, std::vector<uint64> dirs, uint16 type = ttLong) {
  return Entry{tag, type, std::move(dirs), {}, true, -1, -1};
}

struct Dir {
  std::vector<Entry> entries;
  int next = -1;  // index of the chained directory, -1 for none
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian, uint16 magic = 42) : fBig(bigEndian), fMagic(magic) {}

  // Lays out header, directories (in order) and then out-of-line data.
  std::string Build(const std::vector<Dir>& dirs, int first = 0) const {
    std::vector<uint64> dirOffset(dirs.size());
    uint64 at = 8;
    for (size_t i = 0; i < dirs.size(); ++i) {
      dirOffset[i] = at;
      at += 2 + 12 * dirs[i].entries.size() + 4;
    }
    std::string out;
    Put(out, fBig ? 0x4D4D : 0x4949, 2);
    Put(out, fMagic, 2);
    Put(out, first < 0 ? 0 : dirOffset[size_t(first)], 4);
    std::string data;
    for (size_t i = 0; i < dirs.size(); ++i) {
      Put(out, dirs[i].entries.size(), 2);
      for (const Entry& e : dirs[i].entries) {
        std::string value = Encode(e, dirOffset);
        const uint64 count = e.countOverride >= 0 ? uint64(e.countOverride) : Count(e);
        Put(out, e.tag, 2);
        Put(out, e.type, 2);
        Put(out, count, 4);
        if (value.size() <= 4 && e.offsetOverride < 0) {
          out += value + std::string(4 - value.size(), '\0');
        } else {
          Put(out, e.offsetOverride >= 0 ? uint64(e.offsetOverride) : at + data.size(), 4);
          data += value;
          if (data.size() & 1) data += '\0';
        }
      }
      Put(out, dirs[i].next < 0 ? 0 : dirOffset[size_t(dirs[i].next)], 4);
    }
    return out + data;
  }

  void Put(std::string& out, uint64 v, int bytes) const {
    for (int i = 0; i < bytes; ++i) {
      const int shift = fBig ? 8 * (bytes - 1 - i) : 8 * i;
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  }

 private:
  static uint64 Count(const Entry& e) {
    if (!e.bytes.empty() || e.values.empty()) return e.bytes.size();
    return (e.type == ttRational || e.type == ttSRational) ? e.values.size() / 2 : e.values.size();
  }

  std::string Encode(const Entry& e, const std::vector<uint64>& dirOffset) const {
    if (!e.bytes.empty()) return e.bytes;
    std::string s;
    const uint32 size = e.type == ttRational || e.type == ttSRational ? 4 : tiff_type_size(e.type);
    for (uint64 v : e.values) Put(s, e.dirRefs ? dirOffset[size_t(v)] : v, int(size));
    return s;
  }

  bool fBig;
  uint16 fMagic;
};

// Parses the bytes as a file; the info is returned whatever happened, with
// the error code (0 when none) beside it.
struct Parsed {
  std::unique_ptr<dng_info> info = std::make_unique<dng_info>();
  int32 error = 0;
};

inline Parsed ParseBytes(const std::string& bytes, bool postParse = true) {
  Parsed p;
  dng_host host;
  dng_stream stream(bytes.data(), static_cast<uint32>(bytes.size()));
  try {
    p.info->Parse(host, stream);
    if (postParse) p.info->PostParse(host);
  } catch (const dng_exception& e) {
    p.error = e.ErrorCode();
  }
  return p;
}

using ::DngErrorOf;

}  // namespace dng_test
