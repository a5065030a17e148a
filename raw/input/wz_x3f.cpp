/*
 * Reads a Foveon raw container into a negative. The parser collects sections and properties, the
 * raw section is checked against the active area, and its samples are decoded row by row into a
 * 16-bit image. That image goes through the kit step, the crop and the black offset, which give
 * the white level and, for colour files, the colour profile. A preview or a cached image can end
 * the work earlier. Malformed data throws bad format: while parsing, the entry point turns that
 * into a null result; during the raw decode it reaches the caller.
 */
#include "raw/input/wz_x3f.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_shared.h"
#include "raw/input/wz_sniffer_task.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/stages/wz_white_balance.h"

namespace {

constexpr uint32 kHeaderSize = 40;
constexpr uint32 kSectionHeaderSize = 28;
constexpr uint32 kDirectoryEntrySize = 12;
// The longest Huffman code a 27-bit code value can hold.
constexpr uint32 kMaxCodeLength = 27;

uint32 Le32(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }
uint16 Le16(const uint8* p) { return uint16(p[0] | p[1] << 8); }

// The bytes at [offset, offset + size) of the stream, which must lie
// within it.
std::vector<uint8> ReadRange(dng_stream& stream, uint64 offset, uint64 size) {
  const uint64 length = stream.Length();
  // Comparing `size` with `length - offset`, after the offset is known to be within the file,
  // avoids a sum that could wrap. The last limit keeps the cast to uint32 for ReadBytes exact.
  if (offset > length || size > length - offset || size > 0xFFFFFFFFu) dng_throw_bad_format("X3F data past the file");
  std::vector<uint8> bytes(static_cast<size_t>(size));
  stream.SetPositionUnchecked(offset);
  if (size) stream.ReadBytes(bytes.data(), static_cast<uint32>(size));
  return bytes;
}

// Most significant bit first over a byte range; bits past the end read as
// zero so a code can be looked up near the end, but only the bits held may
// be consumed.
class BitReader {
 public:
  BitReader(const uint8* data, uint64 size) : fData(data), fBits(size * 8) {}
  // Skip and Read refuse a count larger than this, so fPos never passes fBits and the difference
  // cannot wrap.
  uint64 BitsLeft() const { return fBits - fPos; }
  // Looks ahead without moving. Bit 0 is the top bit of the first byte: over the byte 0xA0 at
  // position 0, Peek(3) gives binary 101, or 5. The result holds at most 32 bits.
  uint32 Peek(uint32 count) const {
    uint32 value = 0;
    for (uint32 i = 0; i < count; ++i) {
      const uint64 bit = fPos + i;
      value <<= 1;
      if (bit < fBits) value |= (fData[bit >> 3] >> (7 - (bit & 7))) & 1;
    }
    return value;
  }
  bool Skip(uint32 count) {
    if (count > BitsLeft()) return false;
    fPos += count;
    return true;
  }
  // On false neither the position nor `value` has changed. A count of 0 succeeds and gives 0,
  // which type 30 relies on for a zero difference.
  bool Read(uint32 count, uint32& value) {
    if (count > BitsLeft()) return false;
    value = Peek(count);
    fPos += count;
    return true;
  }

 private:
  const uint8* fData;
  uint64 fBits;
  uint64 fPos = 0;
};

// Code words of 32 bits (top 5 the length, low 27 the code value), looked
// up in two levels: the first by half the longest code's bits, longer codes
// through a second table by their remaining bits. An entry no code fills
// takes the nearest filled entry before it in its table.
class HuffmanTable {
 public:
  // Built in two passes, since the split between the two levels depends on the longest code. The
  // caller must hold 4 * count bytes at `words`; a symbol is the index of its word.
  HuffmanTable(const uint8* words, uint32 count) {
    std::vector<std::pair<uint32, uint32>> codes;  // (length, value) per symbol
    for (uint32 s = 0; s < count; ++s) {
      const uint32 word = Le32(words + 4 * s);
      const uint32 length = word >> 27;
      const uint32 value = word & 0x07FFFFFF;
      if (length > kMaxCodeLength) dng_throw_bad_format("X3F code too long");
      // A value with bits above its length would index past the tables below. Length 0 means the
      // symbol has no code and is skipped.
      if (length && (value >> length) != 0) dng_throw_bad_format("X3F code value");
      codes.emplace_back(length, value);
      fLongest = std::max(fLongest, length);
    }
    if (fLongest == 0) dng_throw_bad_format("X3F code table empty");
    // With a longest code of 13 bits the first level takes 6 and the second 7. The minimum of 1
    // keeps the first level usable when the longest code has a single bit.
    fFirstBits = std::max<uint32>(fLongest / 2, 1);
    fSecondBits = fLongest - fFirstBits;
    fFirst.assign(size_t(1) << fFirstBits, kEmpty);
    for (uint32 s = 0; s < count; ++s) {
      const auto [length, value] = codes[s];
      if (length == 0) continue;
      if (length <= fFirstBits) {
        const uint32 shift = fFirstBits - length;
        // A short code owns every index that begins with it. With 6 first-level bits, the 4-bit
        // code 1010 is shifted by 2 and fills the four entries 40 to 43.
        Fill(fFirst, value << shift, 1u << shift, Entry(s, length));
        continue;
      }
      // The top fFirstBits of a long code choose the slot. Codes that share those bits share one
      // second-level table, made when the first of them arrives.
      const uint32 prefix = value >> (length - fFirstBits);
      uint32& slot = fFirst[prefix];
      if (!(slot & kLink)) {
        slot = kLink | uint32(fSecond.size());
        fSecond.emplace_back(size_t(1) << fSecondBits, kEmpty);
      }
      std::vector<uint32>& table = fSecond[slot & ~kLink];
      const uint32 rest = length - fFirstBits;
      const uint32 shift = fSecondBits - rest;
      // The remaining bits are left aligned in the second level. With a 6 and 7 split, a 9-bit
      // code has 3 bits left, so its shift is 4 and it fills 16 entries.
      Fill(table, (value & ((1u << rest) - 1)) << shift, 1u << shift, Entry(s, length));
    }
    // Runs after all codes are in, since a gap can only be told from a slot still to be filled
    // once the tables are complete.
    CarryForward(fFirst);
    for (std::vector<uint32>& table : fSecond) CarryForward(table);
  }

  // The next symbol, or false when the bits held end before its code.
  bool Decode(BitReader& bits, uint32& symbol) const {
    // Without this test an exhausted row would go on decoding the zero bits that Peek supplies
    // past the end.
    if (bits.BitsLeft() == 0) return false;
    uint32 entry = fFirst[bits.Peek(fFirstBits)];
    if (entry & kLink) {
      const std::vector<uint32>& table = fSecond[entry & ~kLink];
      // Peeks from the start of the code again, so the low fSecondBits of the result are the bits
      // that follow the first-level index.
      const uint32 both = bits.Peek(fLongest);
      entry = table[both & ((1u << fSecondBits) - 1)];
    }
    // Still possible after the carry: entries ahead of the first code in a table have nothing
    // before them to take.
    if (entry == kEmpty) dng_throw_bad_format("X3F code not in table");
    symbol = entry & 0xFFFF;
    // Uses up the code's real length, not the number of bits peeked. It fails when the code was
    // completed by zeros past the end, and the symbol must then be dropped.
    return bits.Skip(entry >> 16 & 0xFF);
  }

 private:
  // An entry is length << 16 | symbol with a length of at most 27, so it can equal neither this
  // marker nor a value with the link bit set.
  static constexpr uint32 kEmpty = 0x7FFFFFFF;  // apart from links and symbols
  static constexpr uint32 kLink = 0x80000000;
  static uint32 Entry(uint32 symbol, uint32 length) { return length << 16 | symbol; }
  static void Fill(std::vector<uint32>& table, uint32 start, uint32 count, uint32 entry) {
    std::fill_n(table.begin() + start, count, entry);
  }
  // Links are left alone and do not become the carried value, so a gap after a link takes the last
  // direct code before that link.
  static void CarryForward(std::vector<uint32>& table) {
    uint32 last = kEmpty;
    for (uint32& entry : table) {
      if (entry == kEmpty) {
        entry = last;
      } else if (!(entry & kLink)) {
        last = entry;
      }
    }
  }

  uint32 fLongest = 0;
  uint32 fFirstBits = 0;
  uint32 fSecondBits = 0;
  std::vector<uint32> fFirst;
  std::vector<std::vector<uint32>> fSecond;
};

// The 13-word code tree of type 30: word j (high 12 bits the code, left
// aligned, low 4 bits its length) stands for a bit count j.
class CodeTree {
 public:
  // Reads 26 bytes at `words`. Each word's code is walked from the top bit down, adding nodes as
  // needed: 0xA003 has length 3 and code 101, so it goes right, left, right. A zero length leaves
  // that bit count without a code.
  explicit CodeTree(const uint8* words) {
    fNodes.push_back(Node{});
    for (int32 j = 0; j < 13; ++j) {
      const uint16 word = Le16(words + 2 * j);
      const uint32 length = word & 15;
      if (length == 0) continue;
      if (length > 12) dng_throw_bad_format("X3F code tree length");
      uint32 node = 0;
      for (uint32 i = 0; i < length; ++i) {
        const uint32 bit = (word >> (15 - i)) & 1;
        // Child 0 means "none". The root has index 0 and is never a child, so no real link is
        // mistaken for a missing one.
        if (fNodes[node].child[bit] == 0) {
          if (fNodes.size() >= kMaxNodes) dng_throw_bad_format("X3F code tree too large");
          // The index is stored before push_back, which may move the nodes; no reference into the
          // vector is held across it.
          fNodes[node].child[bit] = static_cast<int32>(fNodes.size());
          fNodes.push_back(Node{});
        }
        node = static_cast<uint32>(fNodes[node].child[bit]);
      }
      fNodes[node].symbol = j;
    }
  }

  // Walks one bit at a time until a node without children. An empty tree stops at the root, whose
  // symbol is -1, and is reported as a code without symbol.
  int32 Decode(BitReader& bits) const {
    uint32 node = 0;
    while (fNodes[node].child[0] || fNodes[node].child[1]) {
      uint32 bit = 0;
      if (!bits.Read(1, bit)) dng_throw_bad_format("X3F plane data ends early");
      if (!fNodes[node].child[bit]) dng_throw_bad_format("X3F code not in tree");
      node = static_cast<uint32>(fNodes[node].child[bit]);
    }
    if (fNodes[node].symbol < 0) dng_throw_bad_format("X3F code without symbol");
    return fNodes[node].symbol;
  }

 private:
  static constexpr size_t kMaxNodes = 65;
  struct Node {
    int32 child[2] = {0, 0};
    int32 symbol = -1;
  };
  std::vector<Node> fNodes;
};

// The row start offsets at the end of a type 6 or 11 section, each row's
// bytes within [tables, end of rows).
std::vector<std::pair<uint64, uint64>> RowRanges(const std::vector<uint8>& data, uint64 tables, uint32 height) {
  const uint64 offsets = uint64(height) * 4;
  if (data.size() < tables + offsets) dng_throw_bad_format("X3F section too short");
  // The offset table takes the last 4 * height bytes, so the row data ends where it begins. The
  // size test above keeps this subtraction from wrapping.
  const uint64 rowsEnd = data.size() - offsets;
  const uint8* table = data.data() + rowsEnd;
  std::vector<std::pair<uint64, uint64>> rows(height);
  for (uint32 r = 0; r < height; ++r) {
    const uint64 start = tables + Le32(table + 4 * r);
    // A row ends where the next begins, and the last one ends at the offset table. Offsets count
    // from `tables`, not from the start of the section.
    const uint64 end = r + 1 < height ? tables + Le32(table + 4 * (r + 1)) : rowsEnd;
    // Offsets must not descend. Equal offsets are allowed and give an empty row, which the decoder
    // leaves at zero.
    if (start > end || end > rowsEnd) dng_throw_bad_format("X3F row offset");
    rows[r] = {start, end};
  }
  return rows;
}

// One row of `planes` interleaved samples from plane `plane` on, into the
// image: rows go in one at a time so only the image holds the whole picture.
template <typename T>
void PutRow(dng_image& image, uint32 row, uint32 plane, uint32 planes, std::vector<T>& samples) {
  // The buffer only points at `samples`, which must hold planes * width values. With `planes` 1 a
  // single plane is written, as type 30 does for its three planes in turn. The area starts at
  // column 0, so the image's bounds must start there too.
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(int32(row), 0, int32(row) + 1, image.Bounds().r);
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(planes * image.Bounds().Width());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = sizeof(T) == 1 ? ttByte : ttShort;
  buffer.fPixelSize = sizeof(T);
  buffer.fData = samples.data();
  image.Put(buffer);
}

void DecodeType3(const std::vector<uint8>& data, const wz_x3f_section& s, dng_image& image) {
  // Three bytes per pixel; `pitch` may be larger, and the surplus at the end of a row is skipped.
  const uint64 bytes = uint64(s.width) * 3;
  // The last row needs its pixels but not its padding, hence height - 1 full pitches plus one row.
  // The caller has already refused a height of 0, which would wrap here.
  if (s.pitch < bytes || (uint64(s.height) - 1) * s.pitch + bytes > data.size()) {
    dng_throw_bad_format("X3F rows past the section");
  }
  std::vector<uint8> row(bytes);
  for (uint32 r = 0; r < s.height; ++r) {
    std::memcpy(row.data(), data.data() + uint64(r) * s.pitch, bytes);
    PutRow(image, r, 0, 3, row);
  }
}

void DecodeType5(const std::vector<uint8>& data, const wz_x3f_section& s, dng_image& image) {
  // The section opens with 1024 differences of 16 bits (2048 bytes), followed by one 32-bit word
  // per pixel.
  const uint64 pixels = uint64(s.width) * s.height;
  if (data.size() < 2048 || (data.size() - 2048) / 4 < pixels) dng_throw_bad_format("X3F pixels past the section");
  const uint8* words = data.data() + 2048;
  std::vector<uint16> row(uint64(s.width) * 3);
  for (uint32 r = 0; r < s.height; ++r) {
    // The sums restart at zero on each row, so a row can be decoded without the one above it.
    uint16 running[3] = {0, 0, 0};
    for (uint32 c = 0; c < s.width; ++c) {
      const uint32 word = Le32(words + 4 * (uint64(r) * s.width + c));
      for (uint32 p = 0; p < 3; ++p) {
        // Each word packs three 10-bit indices into the difference table: plane 0 in bits 20 to
        // 29, plane 1 in 10 to 19, plane 2 in 0 to 9. Sums wrap at 16 bits, which makes 0xFFFF act
        // as -1: 5 + 0xFFFF gives 4.
        running[p] = uint16(running[p] + Le16(data.data() + 2 * ((word >> (20 - 10 * p)) & 1023)));
        row[c * 3 + p] = running[p];
      }
    }
    PutRow(image, r, 0, 3, row);
  }
}

template <typename T>
void DecodeHuffmanRows(const std::vector<uint8>& data, const wz_x3f_section& s, dng_image& image) {
  constexpr bool kWide = sizeof(T) == 2;
  // The 16-bit form has 2048 bytes of differences and then 1024 code words of 4 bytes, 6144 in
  // all. The 8-bit form has 256 code words, or 1024 bytes, and no difference table.
  const uint64 tables = kWide ? 6144 : 1024;
  // Must come before the Huffman table is built, as its constructor reads the code words without
  // knowing the section's size.
  if (data.size() < tables) dng_throw_bad_format("X3F section too short");
  const HuffmanTable huffman(data.data() + (kWide ? 2048 : 0), kWide ? 1024 : 256);
  const std::vector<std::pair<uint64, uint64>> rows = RowRanges(data, tables, s.height);
  std::vector<T> row(uint64(s.width) * 3);
  for (uint32 r = 0; r < s.height; ++r) {
    BitReader bits(data.data() + rows[r].first, rows[r].second - rows[r].first);
    T running[3] = {0, 0, 0};
    // The row buffer is reused. Clearing it means that samples after an early end of the row's
    // bits read as zero, not as the previous row's values.
    std::fill(row.begin(), row.end(), T(0));
    uint32 symbol = 0;
    for (uint64 i = 0; i < row.size() && huffman.Decode(bits, symbol); ++i) {
      const uint32 p = i % 3;
      if constexpr (kWide) {
        // The symbol is below 1024, the number of code words, so the lookup stays within the 2048
        // bytes of differences.
        running[p] = T(running[p] + Le16(data.data() + 2 * symbol));
      } else {
        // Here the symbol itself is the difference, added modulo 256: symbol 255 lowers the sum by
        // 1.
        running[p] = T(running[p] + symbol);
      }
      row[i] = running[p];
    }
    PutRow(image, r, 0, 3, row);
  }
}

void DecodeType30(const std::vector<uint8>& data, const wz_x3f_section& s, dng_image& image) {
  // The header holds three 16-bit seeds at 0, the code tree at 8 and three plane sizes at 36. The
  // planes follow one after another.
  constexpr uint64 kHeader = 48;
  if (data.size() < kHeader) dng_throw_bad_format("X3F section too short");
  const uint8* d = data.data();
  const CodeTree tree(d + 8);
  std::vector<uint16> row(s.width);
  uint64 start = kHeader;
  for (uint32 p = 0; p < 3; ++p) {
    const uint64 size = Le32(d + 36 + 4 * p);
    if (start > data.size() || size > data.size() - start) dng_throw_bad_format("X3F plane past the section");
    // every sample takes at least one bit
    if (uint64(s.width) * s.height > size * 8) dng_throw_bad_format("X3F plane too short");
    BitReader bits(d + start, size);
    const uint16 seed = Le16(d + 2 * p);
    // One predictor for each combination of row parity and first two columns, all starting from
    // the plane's seed. The first two samples of a row are thus predicted from the row two above,
    // as a mosaic-like pattern with a period of two would need.
    uint16 predictor[2][2] = {{seed, seed}, {seed, seed}};
    for (uint32 r = 0; r < s.height; ++r) {
      for (uint32 c = 0; c < s.width; ++c) {
        const int32 count = tree.Decode(bits);
        uint32 value = 0;
        if (!bits.Read(uint32(count), value)) dng_throw_bad_format("X3F plane data ends early");
        int32 diff = 0;
        // A leading 1 bit means a positive difference, a leading 0 a negative one. With a count of
        // 3, the bits 101 give 5 and 010 gives 2 - 8 + 1 = -5. A count of 0 has no bits and means
        // no change.
        if (count) diff = (value >> (count - 1)) ? int32(value) : int32(value) - (1 << count) + 1;
        if (c < 2) {
          uint16& pred = predictor[r & 1][c];
          pred = uint16(pred + diff);
          row[c] = pred;
        } else {
          // From the third column on, the sample two to the left is the prediction, so even and
          // odd columns form separate chains.
          row[c] = uint16(row[c - 2] + diff);
        }
      }
      PutRow(image, r, p, 1, row);
    }
    // Planes start on 16-byte steps counted from the end of the header: a plane of 50 bytes moves
    // the start by 64. The rounded start may pass the end of the data, which is why it is tested
    // before the subtraction for the next plane.
    start += (size + 15) / 16 * 16;
  }
}

constexpr uint32 kPropertyHeaderSize = 24;

// The NUL-terminated UTF-16 text at character `at` of the list's
// characters, as UTF-8; bad format when it runs past them.
std::string PropertyText(const uint8* chars, uint64 count, uint64 at) {
  std::string out;
  for (uint64 i = at;; ++i) {
    // Also catches a start offset outside the list, since `at` comes straight from the file's
    // entry.
    if (i >= count) dng_throw_bad_format("X3F property text past the list");
    uint32 c = Le16(chars + 2 * i);
    if (c == 0) return out;
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // halves of pairs are not kept
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes cover the rest of the 16-bit range: 0x20AC becomes E2 82 AC.
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
}

void ParseProperties(const std::vector<uint8>& s, wz_x3f_file& file) {
  if (s.size() < kPropertyHeaderSize || std::memcmp(s.data(), "SECp", 4) != 0) {
    dng_throw_bad_format("X3F property list");
  }
  const uint64 count = Le32(s.data() + 8);
  // Leaves the properties, and with them the make and model, unset. The reader later gives no
  // negative for a file without a model.
  if (Le32(s.data() + 12) != 0) return;  // only UTF-16 texts are known
  const uint64 entries = kPropertyHeaderSize;
  // Dividing the room left, instead of multiplying the count, keeps the test free of overflow and
  // makes the subtraction for `chars` valid.
  if (count > (s.size() - entries) / 8) dng_throw_bad_format("X3F property list past its section");
  const uint64 charsAt = entries + count * 8;
  // The stated character count is cut to what the section holds, so a list that claims too much
  // fails only if a text really runs past the end.
  const uint64 chars = std::min<uint64>(Le32(s.data() + 20), (s.size() - charsAt) / 2);
  for (uint64 i = 0; i < count; ++i) {
    const uint8* e = s.data() + entries + 8 * i;
    wz_x3f_property property{PropertyText(s.data() + charsAt, chars, Le32(e)),
                             PropertyText(s.data() + charsAt, chars, Le32(e + 4))};
    // When a name appears twice the later value wins here, while both entries stay in the list.
    // The values are copied before `property` is moved from.
    if (property.name == "CAMMANUF") file.make = property.value;
    if (property.name == "CAMMODEL") file.model = property.value;
    file.properties.push_back(std::move(property));
  }
}

bool Finite(const dng_matrix& m) {
  for (uint32 r = 0; r < m.Rows(); ++r) {
    for (uint32 c = 0; c < m.Cols(); ++c) {
      if (!std::isfinite(m[r][c])) return false;
    }
  }
  return true;
}

bool Finite(const dng_vector& v) {
  for (uint32 i = 0; i < v.Count(); ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// XYZ scaled to Y = 1. The caller must supply a y other than 0.
dng_vector_3 XYZOf(const dng_xy_coordinate& xy) { return dng_vector_3(xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y); }

dng_xy_coordinate XYOf(const dng_vector& xyz) {
  const real64 sum = xyz[0] + xyz[1] + xyz[2];
  return dng_xy_coordinate(xyz[0] / sum, xyz[1] / sum);
}

// P x Adapt(from -> to), or nothing when the whites give no finite matrix.
bool AdaptedProPhoto(const dng_matrix& p, const dng_xy_coordinate& from, const dng_xy_coordinate& to,
                     dng_matrix_3by3& out) {
  // `out` is written only on success, so a caller can preset it with a fallback and ignore the
  // result.
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !(from.y > 0) || !std::isfinite(to.x) ||
      !std::isfinite(to.y) || !(to.y > 0)) {
    return false;
  }
  const dng_matrix m = dng_matrix_multiply(p, dng_white_adaptation_matrix(from, to));
  if (!Finite(m)) return false;
  out = dng_matrix_3by3(m);
  return true;
}

}  // namespace

// A stream too short for the header gives false instead of a read error. The stream position is
// moved, so callers must set their own before reading on.
bool wz_is_x3f(dng_stream& stream) {
  if (stream.Length() < kHeaderSize) return false;
  uint8 magic[4];
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(magic, 4);
  return std::memcmp(magic, "FOVb", 4) == 0;
}

wz_x3f_file wz_parse_x3f(dng_stream& stream) {
  if (!wz_is_x3f(stream)) dng_throw_bad_format("not an X3F file");
  const uint64 length = stream.Length();
  const std::vector<uint8> header = ReadRange(stream, 0, kHeaderSize);
  wz_x3f_file file;
  file.version = Le32(header.data() + 4);
  file.width = Le32(header.data() + 28);
  file.height = Le32(header.data() + 32);
  file.rotation = Le32(header.data() + 36);

  // The last four bytes of the file give the directory's position. The header test has already
  // ensured that `length - 4` cannot wrap.
  const uint64 directory = Le32(ReadRange(stream, length - 4, 4).data());
  const std::vector<uint8> head = ReadRange(stream, directory, 12);
  if (std::memcmp(head.data(), "SECd", 4) != 0) dng_throw_bad_format("X3F directory");
  const uint32 count = Le32(head.data() + 8);
  // Reading the 12-byte directory head succeeded, so directory + 12 is within the file and the
  // subtraction is valid. For 120 bytes left, at most 10 entries fit.
  if (count > (length - directory - 12) / kDirectoryEntrySize) dng_throw_bad_format("X3F directory past the file");
  const std::vector<uint8> entries = ReadRange(stream, directory + 12, uint64(count) * kDirectoryEntrySize);
  for (uint32 i = 0; i < count; ++i) {
    const uint8* entry = entries.data() + i * kDirectoryEntrySize;
    const uint64 offset = Le32(entry);
    const uint64 size = Le32(entry + 4);
    // Three letters are compared, so the fourth character of an image tag is free. Entries of
    // other kinds are skipped before their offsets are looked at and cannot fail the parse.
    const bool image = std::memcmp(entry + 8, "IMA", 3) == 0;
    const bool properties = std::memcmp(entry + 8, "PROP", 4) == 0;
    if (!image && !properties) continue;
    if (offset > length || size > length - offset || size < kSectionHeaderSize) {
      dng_throw_bad_format("X3F section past the file");
    }
    if (properties) {
      ParseProperties(ReadRange(stream, offset, size), file);
      continue;
    }
    const std::vector<uint8> s = ReadRange(stream, offset, kSectionHeaderSize);
    if (std::memcmp(s.data(), "SECi", 4) != 0) dng_throw_bad_format("X3F image section");
    wz_x3f_section section;
    section.kind = Le32(s.data() + 8);
    section.type = Le32(s.data() + 12);
    section.width = Le32(s.data() + 16);
    section.height = Le32(s.data() + 20);
    section.pitch = Le32(s.data() + 24);
    // From here on offset and size describe the data after the section header. The size test above
    // keeps the subtraction from wrapping.
    section.offset = offset + kSectionHeaderSize;
    section.size = size - kSectionHeaderSize;
    file.sections.push_back(section);
  }
  const auto raw = std::find_if(file.sections.begin(), file.sections.end(),
                                [](const wz_x3f_section& s) { return s.kind == kWZX3FRawKind; });
  if (raw != file.sections.end() && raw->width && raw->height && raw->width <= kWZX3FMaxSide &&
      raw->height <= kWZX3FMaxSide) {
    // The file's area has inclusive corners, hence the -1; wz_x3f_raw_section adds it back.
    // Without a usable raw section the area keeps its initial value.
    file.area = dng_int_rect(0, 0, int32(raw->height) - 1, int32(raw->width) - 1);
  }
  return file;
}

std::unique_ptr<dng_image> wz_x3f_decode_section(dng_host& host, dng_stream& stream, const wz_x3f_section& s) {
  // Throws instead of returning null. The row decoders rely on this test: they subtract 1 from the
  // height and turn sizes into int32.
  if (s.width == 0 || s.height == 0 || s.width > kWZX3FMaxSide || s.height > kWZX3FMaxSide) {
    dng_throw_bad_format("X3F section size");
  }
  // Must name the same types as the switch below, whose default branch takes whatever is left as
  // type 30.
  if (s.type != 3 && s.type != 5 && s.type != 6 && s.type != 11 && s.type != 30) {
    dng_throw_bad_format("X3F section type");
  }
  // The whole section is read before the image is made, so one that runs past the file fails
  // before the image is allocated.
  const std::vector<uint8> data = ReadRange(stream, s.offset, s.size);
  const dng_int_rect bounds(0, 0, int32(s.height), int32(s.width));
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 3, s.type == 3 || s.type == 11 ? ttByte : ttShort);
  switch (s.type) {
    case 3: DecodeType3(data, s, *image); break;
    case 5: DecodeType5(data, s, *image); break;
    case 6: DecodeHuffmanRows<uint16>(data, s, *image); break;
    case 11: DecodeHuffmanRows<uint8>(data, s, *image); break;
    default: DecodeType30(data, s, *image); break;
  }
  return image;
}

// Gives the index of the raw section, or -1 when it cannot serve; `area` is set only on success.
// The inclusive area is moved by the origin and becomes half open: rows 10 to 1009 with an origin
// of 10 become 0 to 1000.
int32 wz_x3f_raw_section(const wz_x3f_file& file, const dng_int_rect& inclusiveArea, const dng_int_point& origin,
                         dng_int_rect& area) {
  const auto raw = std::find_if(file.sections.begin(), file.sections.end(),
                                [](const wz_x3f_section& s) { return s.kind == kWZX3FRawKind; });
  if (raw == file.sections.end()) return -1;
  if (raw->width > kWZX3FMaxSide || raw->height > kWZX3FMaxSide) return -1;
  // The 8-bit types 3 and 11 can be decoded but are not accepted as raw, because the later steps
  // need 16-bit samples.
  if (raw->type != 5 && raw->type != 6 && raw->type != 30) return -1;
  // 64-bit arithmetic, so extreme corners or origins cannot overflow before the range tests.
  const int64 t = int64(inclusiveArea.t) - origin.v, l = int64(inclusiveArea.l) - origin.h;
  const int64 b = int64(inclusiveArea.b) - origin.v + 1, r = int64(inclusiveArea.r) - origin.h + 1;
  if (t < 0 || l < 0 || b > raw->height || r > raw->width) return -1;
  if (b - t < kWZX3FMinArea || r - l < kWZX3FMinArea) return -1;
  area = dng_int_rect(int32(t), int32(l), int32(b), int32(r));
  return int32(raw - file.sections.begin());
}

// Candidates are added under their section index, so the chooser's answer can be used directly on
// file.sections. Type 18 takes part although wz_x3f_decode_section refuses it: it is read as a
// JPEG instead.
int32 wz_x3f_choose_preview(dng_host& host, const wz_x3f_file& file) {
  wz_preview_chooser chooser(host, std::max(file.width, file.height));
  for (size_t i = 0; i < file.sections.size(); ++i) {
    const wz_x3f_section& s = file.sections[i];
    if (s.kind != kWZX3FPreviewKind || (s.type != 3 && s.type != 11 && s.type != 18)) continue;
    if (s.width > kWZX3FMaxSide || s.height > kWZX3FMaxSide) continue;
    chooser.AddCandidate(uint32(i), std::max(s.width, s.height));
  }
  const uint32 best = chooser.BestIndex();
  return best == kWZNoPreview ? -1 : int32(best);
}

// Turns the kit's 27 results into a colour matrix and a neutral. Both start from a fallback, the
// plain ProPhoto matrix and a neutral of ones, and are replaced only by finite results. The four
// models named below use M2 with the three vectors; the others use M1 and M2.
wz_x3f_colour wz_x3f_derive_colour(const char* model, const real64 (&k)[27]) {
  const dng_matrix p = dng_space_ProPhoto::Get().MatrixFromPCS();
  wz_x3f_colour colour{dng_matrix_3by3(p), dng_vector_3(1.0, 1.0, 1.0)};
  const dng_matrix_3by3 m1(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]);
  const dng_matrix_3by3 m2(k[9], k[10], k[11], k[12], k[13], k[14], k[15], k[16], k[17]);
  const dng_vector_3 k3(k[18], k[19], k[20]), k2(k[21], k[22], k[23]), k1(k[24], k[25], k[26]);
  const dng_xy_coordinate w5400 = wz_temperature_tint_to_xy(5400, 0);
  const dng_vector_3 ones(1.0, 1.0, 1.0);
  const std::string name = model ? model : "";
  try {
    if (name == "SIGMA DP1" || name == "SIGMA DP1S" || name == "SIGMA DP1X" || name == "SIGMA DP2") {
      dng_matrix a = dng_matrix_multiply(dng_white_adaptation_matrix(dng_xy_coordinate(0.3127, 0.329), w5400), m2);
      const dng_vector rowSums = dng_matrix_times_vector(a, ones);
      const dng_vector_3 target = XYZOf(w5400);
      for (uint32 r = 0; r < 3; ++r) {
        // Scales each row so that the matrix takes (1, 1, 1) exactly to the XYZ of the 5400 K
        // white. If that row of the target is 0.9 and the row sums to 0.6, its entries are
        // multiplied by 1.5.
        for (uint32 c = 0; c < 3; ++c) a[r][c] *= target[r] / rowSums[r];
      }
      // Inverting the diagonal matrix of k1 divides each channel by its k1 value.
      const dng_matrix b = dng_matrix_multiply(a, dng_matrix_invert(dng_matrix_3by3(k1[0], k1[1], k1[2])));
      const dng_xy_coordinate w = XYOf(dng_matrix_times_vector(b, k3));
      if (!AdaptedProPhoto(p, w, dng_xy_coordinate_D50(), colour.matrix)) return colour;
      const dng_vector bn = dng_matrix_times_vector(b, k2);
      // normalised to Y = 1: a zero Y gives no neutral
      const dng_vector neutral = dng_matrix_times_vector(colour.matrix, dng_vector_scaled(1.0 / bn[1], bn));
      if (Finite(neutral)) colour.neutral = dng_vector_3(neutral);
    } else {
      const dng_vector u = dng_matrix_times_vector(
          dng_matrix_multiply(dng_matrix_invert(p), dng_matrix_multiply(m2, dng_matrix_invert(m1))), ones);
      bool inRange = true;
      // Written so that a NaN fails as well. The limits turn away results too far from 1 to serve
      // as a white, and the fallback matrix stays.
      for (uint32 i = 0; i < 3; ++i) inRange = inRange && u[i] >= 0.1 && u[i] <= 10.0;
      // The result may be ignored, since AdaptedProPhoto leaves the fallback in place when it
      // fails.
      if (inRange) AdaptedProPhoto(p, w5400, XYOf(u), colour.matrix);
    }
  } catch (const dng_exception& e) {
    // A matrix math error, as from a matrix without an inverse, is an expected outcome here and
    // keeps the colour reached so far. Other errors pass on.
    if (e.ErrorCode() != dng_error_matrix_math) throw;
  }
  return colour;
}

// On success the samples are left as they came, and the results are identity matrices for M1 and
// M2 and ones for the three vectors. A code of 3 is returned before `results` is touched, and
// wz_foveon_kit_check turns it into bad format.
int32 wz_foveon_kit_process(bool uncalibratedColour, std::vector<int16>& pixels, uint32 width, uint32 height,
                            real64 (&results)[27]) {
  if (!uncalibratedColour) return 3;
  if (pixels.size() != uint64(width) * height * 3) return 3;
  std::fill(std::begin(results), std::end(results), 0.0);
  for (uint32 i = 0; i < 3; ++i) {
    // A step of 4 runs along the diagonal of a 3 by 3 matrix stored by rows: indices 0, 4 and 8.
    results[i * 4] = 1.0;      // M1
    results[9 + i * 4] = 1.0;  // M2
    results[18 + i] = 1.0;     // k3
    results[21 + i] = 1.0;     // k2
    results[24 + i] = 1.0;     // k1
  }
  return 0;
}

void wz_foveon_kit_check(int32 result) {
  switch (result) {
    case 0: return;
    // No break is needed after this case or the next, since both calls throw.
    case 1: dng_throw_exception(dng_error_user_cancel);
    case 2: dng_throw_memory_full();
    default: dng_throw_bad_format("X3F processing failed");
  }
}

// Shifts the samples so that the dark level found in the picture becomes 0, and returns the new
// white level. The level comes from pixels whose three channels are all negative, each counted at
// its channel nearest to zero.
uint32 wz_x3f_remove_black_offset(std::vector<int16>& pixels) {
  const uint64 count = pixels.size() / 3;
  std::array<uint64, 256> bins{};
  for (uint64 i = 0; i < count; ++i) {
    const int16* p = pixels.data() + 3 * i;
    if (p[0] >= 0 || p[1] >= 0 || p[2] >= 0) continue;
    // Levels below -256 share bin 0, and -1 falls in bin 255, so the index stays within the array.
    ++bins[std::max<int32>(std::max({p[0], p[1], p[2]}), -256) + 256];
  }
  // One pixel in ten thousand, rounded, may lie darker than the offset: a million pixels give a
  // limit of 100. Under 5000 pixels the limit is 0 and the first counted pixel sets the offset.
  const uint64 limit = static_cast<uint64>(real64(count) * 0.0001 + 0.5);
  int32 offset = 0;
  uint64 running = 0;
  for (int32 bin = 0; bin < 256; ++bin) {
    running += bins[bin];
    if (running > limit) {
      // Bin 236, for instance, stands for -20. If the limit is never passed the offset stays 0.
      offset = bin - 256;
      break;
    }
  }
  for (int16& s : pixels) {
    // With an offset of -20, a sample of -20 becomes 0, 100 becomes 120, and anything from 16383
    // up becomes 16403, the white level returned. The largest possible value, 16383 + 256, still
    // fits int16.
    const int32 v = std::min(int32(s) - offset, 16383 - offset);
    s = int16(v < 1 ? 0 : v);
  }
  return uint32(16383 - offset);
}

namespace {

constexpr uint32 kColourBlockSize = 72;
// Rows between two looks at the host's abort test.
constexpr int32 kSniffRows = 128;

// All three planes of a 16-bit image as interleaved signed samples (the kit
// works on signed values; the bits are kept as they are).
std::vector<int16> InterleavedSamples(dng_host& host, const dng_image& image, const dng_int_rect& area) {
  std::vector<int16> pixels(uint64(area.Width()) * area.Height() * 3);
  for (int32 r = area.t; r < area.b; ++r) {
    // The first row already looks for an abort, so a cancelled job stops before any samples are
    // fetched.
    if ((r - area.t) % kSniffRows == 0) host.SniffForAbort();
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(r, area.l, r + 1, area.r);
    buffer.fPlane = 0;
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    buffer.fRowStep = 3 * area.Width();
    buffer.fPlaneStep = 1;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    // Rows are read straight into their final place in `pixels`, so no row buffer is needed. The
    // image is unsigned, and a sample of 0xFFFF is seen here as -1.
    buffer.fData = pixels.data() + uint64(r - area.t) * area.Width() * 3;
    image.Get(buffer);
  }
  return pixels;
}

void PutSamples(dng_host& host, dng_image& image, const std::vector<int16>& pixels) {
  const dng_int_rect& bounds = image.Bounds();
  std::vector<int16> row(uint64(bounds.Width()) * 3);
  for (int32 r = bounds.t; r < bounds.b; ++r) {
    if ((r - bounds.t) % kSniffRows == 0) host.SniffForAbort();
    // PutRow wants a vector it may point into without const, so each row is copied out of the
    // constant samples.
    std::copy_n(pixels.begin() + int64(r - bounds.t) * bounds.Width() * 3, row.size(), row.begin());
    PutRow(image, uint32(r - bounds.t), 0, 3, row);
  }
}

// Linear grey from linear ProPhoto RGB: the luminance row of the space's
// matrix to the connection space.
std::unique_ptr<dng_image> GreyFromProPhoto(dng_host& host, const dng_image& rgb) {
  const dng_matrix& toPCS = dng_space_ProPhoto::Get().MatrixToPCS();
  const dng_int_rect& bounds = rgb.Bounds();
  std::unique_ptr<dng_image> grey = host.MakeImage(bounds, 1, ttShort);
  const uint32 width = uint32(bounds.Width());
  std::vector<uint16> in(uint64(width) * 3), out(width);
  for (int32 r = bounds.t; r < bounds.b; ++r) {
    if ((r - bounds.t) % kSniffRows == 0) host.SniffForAbort();
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(r, bounds.l, r + 1, bounds.r);
    buffer.fPlane = 0;
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    buffer.fRowStep = int32(3 * width);
    buffer.fPlaneStep = 1;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = in.data();
    rgb.Get(buffer);
    for (uint32 c = 0; c < width; ++c) {
      const real64 y = toPCS[1][0] * in[3 * c] + toPCS[1][1] * in[3 * c + 1] + toPCS[1][2] * in[3 * c + 2];
      // Adding 0.5 rounds to the nearest value when the cast cuts off the fraction. The clamp
      // comes first because converting a real outside the uint16 range is undefined.
      out[c] = uint16(std::clamp(y + 0.5, 0.0, 65535.0));
    }
    PutRow(*grey, uint32(r - bounds.t), 0, 1, out);
  }
  return grey;
}

// The colour profile of a negative whose pixels the kit has made colour
// of its own kind: one matrix, the neutral given.
void AddColourProfile(wz_negative& negative, const dng_matrix_3by3& matrix, const dng_vector_3& neutral) {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetColorMatrix1(matrix);
  profile->SetCalibrationIlluminant1(23);  // D50, where the matrix was made
  negative.AddCameraProfile(std::move(profile));
  negative.SetCameraNeutral(neutral);
}

// The chosen preview into the negative; false when there is none or it
// cannot be read.
bool ReadX3FPreview(dng_host& host, dng_stream& stream, const wz_x3f_file& file, wz_negative& negative) {
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  const int32 chosen = wz_x3f_choose_preview(host, file);
  // The JPEG reader needs the engine's own host type; with another kind of host no preview is
  // read, and the caller goes on.
  if (!engine || chosen < 0) return false;
  const wz_x3f_section& s = file.sections[size_t(chosen)];
  if (s.type == 18) {
    // The size is narrowed to uint32 for the call below, so larger values are refused instead of
    // being cut.
    if (s.offset > 0xFFFFFFFFu || s.size > 0xFFFFFFFFu) return false;
    return wz_read_preview_jpeg_at(*engine, negative, stream, s.width, s.height, s.offset, uint32(s.size));
  }
  try {
    negative.SetEmbeddedPreview(wz_x3f_decode_section(host, stream, s), nullptr, 3, 0, dng_digest16());
    return true;
  } catch (const dng_exception& e) {
    // Transient errors must reach the caller. Other failures mean that this preview is unusable,
    // and reading goes on with the raw image.
    if (host.IsTransientError(e.ErrorCode())) throw;
    return false;
  }
}

}  // namespace

// Stores the nine matrix entries by rows as 8-byte reals, 72 bytes, with the most significant byte
// first whatever the machine's order. The value 1.0 is stored as 3F F0 followed by six zero bytes.
// wz_x3f_colour_from_block must mirror any change.
std::unique_ptr<dng_memory_block> wz_x3f_colour_block(dng_host& host, const dng_matrix_3by3& matrix) {
  std::unique_ptr<dng_memory_block> block = host.Allocate(kColourBlockSize);
  uint8* out = block->Buffer_T<uint8>();
  for (uint32 i = 0; i < 9; ++i) {
    uint64 bits;
    const real64 value = matrix[i / 3][i % 3];
    std::memcpy(&bits, &value, 8);
    for (uint32 b = 0; b < 8; ++b) out[8 * i + b] = uint8(bits >> (56 - 8 * b));
  }
  return block;
}

dng_matrix_3by3 wz_x3f_colour_from_block(const dng_memory_block& block) {
  if (block.LogicalSize() != kColourBlockSize) dng_throw_bad_format("X3F colour block size");
  const uint8* in = block.Buffer_T<uint8>();
  real64 v[9];
  for (uint32 i = 0; i < 9; ++i) {
    uint64 bits = 0;
    for (uint32 b = 0; b < 8; ++b) bits = bits << 8 | in[8 * i + b];
    std::memcpy(&v[i], &bits, 8);
  }
  return dng_matrix_3by3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Replaces `image` with the processed crop of `area`, whose origin is (0, 0), and sets the
// negative's white level and, for colour, its profile. The area must be non-empty and inside a
// three-plane 16-bit image. On an exception before the move, `image` is still the caller's
// original.
void wz_foveon_preprocess(dng_host& host, const wz_x3f_file& file, wz_negative& negative,
                          std::unique_ptr<dng_image>& image, const dng_int_rect& area, bool uncalibratedColour) {
  wz_sniffer_task task(host.Sniffer(), "FoveonPreprocess", 0.0);
  const dng_int_rect bounds = image->Bounds();
  if (dng_int_rect_intersection(area, bounds) != area || area.IsEmpty() || image->Planes() != 3 ||
      image->PixelType() != ttShort) {
    dng_throw_program_error("X3F area or image");
  }
  // The whole frame goes to the kit, not just the area, and is cut down afterwards.
  std::vector<int16> pixels = InterleavedSamples(host, *image, bounds);
  real64 results[27] = {};
  {
    // The lock covers the kit call alone, so other reads can do their copying and cropping at the
    // same time.
    dng_scoped_mutex_lock lock(gReadFoveonMutex);
    wz_foveon_kit_check(
        wz_foveon_kit_process(uncalibratedColour, pixels, uint32(bounds.Width()), uint32(bounds.Height()), results));
  }
  // Only the area's pixels are measured and kept.
  std::vector<int16> kept;
  kept.reserve(uint64(area.Width()) * area.Height() * 3);
  for (int32 r = area.t; r < area.b; ++r) {
    // Three samples per pixel: in a frame 100 wide, row 2 and column 5 begin at sample (2 * 100 +
    // 5) * 3 = 615.
    const auto row = pixels.begin() + (int64(r - bounds.t) * bounds.Width() + (area.l - bounds.l)) * 3;
    kept.insert(kept.end(), row, row + int64(area.Width()) * 3);
  }
  // Gives the full frame's memory back before the trimmed image is allocated; clear() would keep
  // the capacity.
  pixels = std::vector<int16>();
  host.SniffForAbort();
  const uint32 white = wz_x3f_remove_black_offset(kept);
  std::unique_ptr<dng_image> trimmed = host.MakeImage(dng_int_rect(0, 0, area.Height(), area.Width()), 3, ttShort);
  PutSamples(host, *trimmed, kept);
  image = std::move(trimmed);
  negative.SetWhiteLevel(white);
  // The white level applies to both kinds, so it is set before a monochrome negative leaves
  // without a colour profile.
  if (negative.IsMonochrome()) return;
  const wz_x3f_colour colour = wz_x3f_derive_colour(file.model.c_str(), results);
  AddColourProfile(negative, colour.matrix, colour.neutral);
}

std::unique_ptr<wz_negative> wz_read_x3f(dng_host& host, dng_stream& stream, bool uncalibratedColour) {
  if (!wz_is_x3f(stream)) return nullptr;
  wz_x3f_file file;
  try {
    file = wz_parse_x3f(stream);
  } catch (const dng_exception& e) {
    // A transient error is not taken as "not this format": it passes on, and only other parse
    // failures give null.
    if (host.IsTransientError(e.ErrorCode())) throw;
    return nullptr;
  }
  return wz_read_x3f(host, stream, file, uncalibratedColour);
}

std::unique_ptr<wz_negative> wz_read_x3f(dng_host& host, dng_stream& stream, const wz_x3f_file& file,
                                         bool uncalibratedColour) {
  dng_int_rect area;
  const int32 raw = wz_x3f_raw_section(file, file.area, file.origin, area);
  if (raw < 0 || file.model.empty()) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  auto exif = std::make_unique<wz_exif>();
  exif->fMake.Set(file.make.c_str());
  exif->fModel.Set(file.model.c_str());
  negative->Metadata().SetExif(std::move(exif));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(0, 1), dng_unsigned_rational(0, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(uint32(area.Width()), 1),
                               dng_unsigned_rational(uint32(area.Height()), 1));
  // The scale is the header's size over the raw area: a header width of 3000 over an area of 1500
  // gives 2 across. Header sizes of 64 or less are ignored.
  if ((file.width != uint32(area.Width()) || file.height != uint32(area.Height())) && file.width > 64 &&
      file.height > 64) {
    negative->SetDefaultScale(dng_unsigned_rational(file.width, uint32(area.Width())),
                              dng_unsigned_rational(file.height, uint32(area.Height())));
  }
  // Quarter turns from the header's degrees; other values count as not rotated.
  const uint32 turns = file.rotation == 90 ? 1 : file.rotation == 180 ? 2 : file.rotation == 270 ? 3 : 0;
  if (turns) {
    negative->Metadata().SetBaseOrientation(dng_orientation::FromCode(turns));
    negative->SetRawOrientation(turns);
  }
  negative->SetBaselineExposure(1.25);
  negative->SetShadowScale(dng_unsigned_rational(1, 2));
  negative->SetBaselineNoise(0.5);
  negative->SetModelName(file.monochrome ? (file.model + " (Monochrome)").c_str() : file.model.c_str());
  negative->SetColorChannels(file.monochrome ? 1 : 3);

  // Comes before the raw decode so that a preview request can return without it. When no preview
  // can be read, the normal path below still serves.
  if (host.ForPreview() && ReadX3FPreview(host, stream, file, *negative)) return negative;
  if (!host.NeedsImage()) return negative;

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && engine->HasCachedImage(*negative) && engine->ReadFromNegativeCache(*negative)) {
    if (!negative->IsMonochrome()) {
      // The cached image comes without a profile, so the matrix is rebuilt from the private data
      // that the full path stores below.
      if (!negative->PrivateData()) dng_throw_bad_format("X3F colour block missing");
      AddColourProfile(*negative, wz_x3f_colour_from_block(*negative->PrivateData()), dng_vector_3(1.0, 1.0, 1.0));
    }
    return negative;
  }
  std::unique_ptr<dng_image> image = wz_x3f_decode_section(host, stream, file.sections[size_t(raw)]);
  wz_foveon_preprocess(host, file, *negative, image, area, uncalibratedColour);
  if (negative->IsMonochrome()) {
    negative->SetStage3Image(GreyFromProPhoto(host, *image));
  } else {
    // The negative was new, so profile 0 is the one wz_foveon_preprocess has just added. Its
    // matrix goes into the private data for a later read from the cache.
    const dng_matrix_3by3 matrix(negative->CameraProfileByIndex(0).ColorMatrix1());
    negative->SetPrivateData(wz_x3f_colour_block(host, matrix));
    negative->SetStage3Image(std::move(image));
  }
  return negative;
}
