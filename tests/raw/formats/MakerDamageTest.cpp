// Structural damage to every maker fixture laid out as a TIFF: each
// directory's strip, tile or raw-data pointer set at its own entry or past
// the end, and each directory's entry count set huge. A reader either refuses the
// mutant, warns (or marks the negative damaged), or gives the very samples
// of the whole file: it never decodes other bytes in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/MakerFixtures.h"
#include "tests/support/RawReaderRun.h"

namespace {

// A TIFF's directories as stored: where each starts and its entries.
struct Entry {
  uint32 at;  // the entry's own offset
  uint16 code, type;
  uint32 count, value;
};
struct Directory {
  uint32 at;
  std::vector<Entry> entries;
};

class TiffBytes {
 public:
  explicit TiffBytes(const std::string& file) : fFile(file) {
    if (file.size() < 8 || !(file.compare(0, 2, "II") == 0 || file.compare(0, 2, "MM") == 0)) return;
    fBig = file[0] == 'M';
    if (U16(2) != 42) return;
    Walk(U32(4), 0);
  }
  const std::vector<Directory>& Directories() const { return fDirectories; }
  uint32 U16(size_t at) const {
    if (at + 2 > fFile.size()) return 0;
    const uint8* b = reinterpret_cast<const uint8*>(fFile.data()) + at;
    return fBig ? uint32(b[0]) << 8 | b[1] : uint32(b[1]) << 8 | b[0];
  }
  uint32 U32(size_t at) const { return fBig ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at); }
  void Put16(std::string& out, size_t at, uint32 v) const {
    out[at + (fBig ? 0 : 1)] = char(v >> 8);
    out[at + (fBig ? 1 : 0)] = char(v & 0xFF);
  }
  void Put32(std::string& out, size_t at, uint32 v) const {
    Put16(out, at + (fBig ? 0 : 2), v >> 16);
    Put16(out, at + (fBig ? 2 : 0), v & 0xFFFF);
  }

 private:
  void Walk(uint32 at, uint32 depth) {
    if (at == 0 || at + 2 > fFile.size() || depth > 4 || !fSeen.insert(at).second) return;
    Directory d{at, {}};
    // Only what reads as a directory: a pointer such as the A100's 0x14A
    // names data, not a sub-IFD.
    const uint32 count = U16(at);
    if (count == 0 || count > 500 || at + 2 + 12 * uint64(count) + 4 > fFile.size()) return;
    for (uint32 i = 0; i < count; ++i)
      if (const uint32 type = U16(at + 2 + 12 * i + 2); type < 1 || type > 13) return;
    for (uint32 i = 0; i < count; ++i) {
      const uint32 e = at + 2 + 12 * i;
      const uint16 type = uint16(U16(e + 2));
      const uint32 n = U32(e + 4);
      // A lone SHORT stands in the first half of the value field.
      const uint32 value = type == 3 && n == 1 ? U16(e + 8) : U32(e + 8);
      d.entries.push_back({e, uint16(U16(e)), type, n, value});
    }
    fDirectories.push_back(d);
    for (const Entry& e : d.entries) {
      if (e.code == 330 || e.code == 34665) {
        if (e.count == 1)
          Walk(e.value, depth + 1);
        else
          for (uint32 k = 0; k < e.count && k < 8; ++k) Walk(U32(e.value + 4 * k), depth + 1);
      }
    }
    Walk(U32(at + 2 + 12 * count), depth + 1);
  }

  const std::string& fFile;
  bool fBig = false;
  std::vector<Directory> fDirectories;
  std::set<uint32> fSeen;
};

struct Outcome {
  int32 error = 0;
  bool told = false;  // a warning, or the negative marked damaged
  std::string samples;
};

Outcome Read(const std::string& file) {
  Outcome out;
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  std::unique_ptr<wz_negative> negative;
  out.error = DngErrorOf([&] { negative = kestrin_test::ReadRawNegative(host, stream); });
  if (out.error != 0 || !negative) return out;
  out.told = negative->IsDamaged() || !negative->Warnings().empty() || host.DecodeWarnings() > 0;
  if (negative->Stage1Image()) out.samples = dng_test::ImageBytes(*negative->Stage1Image());
  return out;
}

TEST(MakerDamage, StructuralDamageIsRefusedOrToldNeverDecodedInSilence) {
  size_t mutants = 0;
  for (const kestrin_test::maker::MakerFixture& fixture : kestrin_test::maker::kMakerFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string file = fixture.write();
    const TiffBytes tiff(file);
    if (tiff.Directories().empty()) continue;  // not a TIFF: none of these pointers
    const Outcome whole = Read(file);
    ASSERT_EQ(whole.error, 0);
    ASSERT_FALSE(whole.samples.empty());
    EXPECT_FALSE(whole.told);
    struct Mutant {
      std::string what, bytes;
    };
    std::vector<Mutant> made;
    for (const Directory& d : tiff.Directories()) {
      for (const Entry& e : d.entries) {
        if (e.code != 273 && e.code != 324 && e.code != 280) continue;
        // The first strip's offset, or the pointer to the offsets.
        const uint32 field = e.at + 8;
        for (const auto& [what, value] :
             {std::pair{"at its own entry", e.at}, std::pair{"past the end", uint32(file.size() + 64)}}) {
          std::string bytes = file;
          if (e.type == 3 && e.count == 1)
            tiff.Put16(bytes, field, value & 0xFFFF);
          else
            tiff.Put32(bytes, field, value);
          made.push_back({"the strips of the directory at " + std::to_string(d.at) + " " + what, bytes});
        }
      }
      // Past the end, and as many entries as the file holds after it.
      for (const uint32 count : {0xFFF0u, std::min<uint32>(0xFFFF, uint32((file.size() - d.at - 6) / 12))}) {
        std::string bytes = file;
        tiff.Put16(bytes, d.at, count);
        made.push_back(
            {"the directory at " + std::to_string(d.at) + " of " + std::to_string(count) + " entries", bytes});
      }
    }
    for (const Mutant& m : made) {
      ++mutants;
      const Outcome got = Read(m.bytes);
      const bool refused = got.error != 0 || got.samples.empty();
      EXPECT_TRUE(refused || got.told || got.samples == whole.samples)
          << m.what << ": other samples, no word of damage";
    }
  }
  EXPECT_GT(mutants, 30u);
}

}  // namespace
