// A Canon maker note of any bytes inside an intact TIFF file: the file
// always parses and reads, whatever the maker note holds. The input is the
// maker note itself, placed where tests/data/raw/input/make_fixtures.py puts
// it (its offsets count from the file's start).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_read_negative.h"

namespace canon_makernote_fuzz {

namespace {

// The maker note sits at byte 256 because its offsets count from the file's start; the directories
// before it must end short of these positions, since Wrap pads up to them.
constexpr uint32_t kExifAt = 200, kNoteAt = 256, kWidth = 8, kHeight = 6;

void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

// Low half first, matching the II byte order that Wrap writes in the header.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The pad byte for an odd size keeps the strip on an even offset: a note of 5 bytes puts it at 256
// + 5 + 1 = 262.
std::string Wrap(const uint8_t* note, size_t size) {
  const uint32_t stripAt = uint32_t(kNoteAt + size + size % 2), stripBytes = kWidth * kHeight * 3;
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::string value;
  };
  auto s16 = [](uint32_t v) {
    std::string b;
    Put16(b, v);
    return b;
  };
  auto s32 = [](uint32_t v) {
    std::string b;
    Put32(b, v);
    return b;
  };
  // Tags ascend, as TIFF requires. The strings carry explicit lengths so that their closing NUL is
  // stored and counted.
  const Entry entries[] = {
      {256, 4, 1, s32(kWidth)},
      {257, 4, 1, s32(kHeight)},
      {258, 3, 3, s16(8) + s16(8) + s16(8)},
      {259, 3, 1, s16(1)},
      {262, 3, 1, s16(2)},
      {271, 2, 6, std::string("Canon\0", 6)},
      {272, 2, 18, std::string("Canon EOS Kestrin\0", 18)},
      {273, 4, 1, s32(stripAt)},
      {277, 3, 1, s16(3)},
      {278, 4, 1, s32(kHeight)},
      {279, 4, 1, s32(stripBytes)},
      {284, 3, 1, s16(1)},
      {34665, 4, 1, s32(kExifAt)},
  };
  const uint32_t count = sizeof(entries) / sizeof(entries[0]);
  std::string file = "II*";
  file += '\0';
  Put32(file, 8);
  Put16(file, count);
  std::string values;
  // Header, entry count, 12 bytes an entry and the next-directory link: 13 entries give 170.
  const uint32_t valuesAt = 8 + 2 + 12 * count + 4;
  for (const Entry& e : entries) {
    Put16(file, e.tag);
    Put16(file, e.type);
    Put32(file, e.count);
    // TIFF keeps a value of up to four bytes in the entry itself; a longer one goes after the
    // directory, its offset in its place.
    if (e.value.size() <= 4) {
      file += e.value + std::string(4 - e.value.size(), '\0');
    } else {
      Put32(file, valuesAt + uint32_t(values.size()));
      values += e.value;
    }
  }
  Put32(file, 0);
  file += values;
  // The values take 6 + 6 + 18 bytes from 170 and end exactly at 200, so another entry or a longer
  // string would be cut off here unless kExifAt grows.
  file.resize(kExifAt, '\0');
  Put16(file, 1);
  Put16(file, 0x927C);
  Put16(file, 7);
  Put32(file, uint32_t(size));
  Put32(file, kNoteAt);
  Put32(file, 0);
  file.resize(kNoteAt, '\0');
  file.append(reinterpret_cast<const char*>(note), size);
  file.resize(stripAt, '\0');
  for (uint32_t i = 0; i < stripBytes; ++i) file += char(i * 7);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  const std::string file = Wrap(data, size);
  dng_host host;
  dng_stream stream(file.data(), uint32_t(file.size()));
  try {
    std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    // A bad note must not cost the image either, so a missing or wrongly sized one aborts too.
    if (!negative->Stage3Image() || negative->Stage3Image()->Width() != kWidth) std::abort();
  } catch (const dng_exception&) {
    std::abort();  // the maker note failed the file
  }
  return 0;
}

}  // namespace canon_makernote_fuzz
