// The order in which ReadNegative asks its readers, what it answers when
// none takes a file, and the DNG reader's size limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_dng_reader.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/NegativeTestSupport.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

// Counts what is allocated through it.
class counting_allocator : public dng_memory_allocator {
 public:
  // Counts before forwarding to the base class, so an allocation that then fails is counted too.
  std::unique_ptr<dng_memory_block> Allocate(uint64 size) override {
    ++fCount;
    fBytes += size;
    return dng_memory_allocator::Allocate(size);
  }
  // Runs from construction and is never reset, so a test has to compare it with a value it noted
  // earlier.
  uint64 fCount = 0;
  uint64 fBytes = 0;
};

// Sample format 3 is floating point. Four pixels of 32 bits fill the single 16-byte chunk exactly.
std::string FloatTiff() {
  dng_test::TiffLayout floats;
  floats.width = floats.height = 2;
  floats.bits = 32;
  floats.format = 3;
  floats.chunks = {std::string(16, '\0')};
  return dng_test::MakeTiff(floats);
}

// The eight samples match 4 x 2. A test that changes width or height keeps these samples, so it
// must not ask for the image.
dng_test::DngRecipe SmallDng() {
  dng_test::DngRecipe r;
  r.width = 4;
  r.height = 2;
  r.samples = {1, 2, 3, 4, 5, 6, 7, 8};
  return r;
}

// Once no reader takes the file, the extension alone picks the error, whatever its case: a raw
// extension gives the unsupported-raw error even for an empty file. A name without a dot, such as
// "nef", has no extension and counts as a bad format, as do TIFF names and unknown ones.
TEST(ReaderTable, UnreadFileAnswersByItsName) {
  const std::string gif = "GIF89a\x01\x00\x01\x00 and more";
  const struct {
    const char* path;
    std::string bytes;
    int32 error;
  } cases[] = {
      {"x.nef", gif, wz_error_unsupported_raw},
      {"x.NEF", gif, wz_error_unsupported_raw},
      {"dir/y.3Fr", gif, wz_error_unsupported_raw},
      {"x.TIF", gif, dng_error_bad_format},
      {"x.tif", gif, dng_error_bad_format},
      {"x.foo", gif, dng_error_bad_format},
      {"nef", gif, dng_error_bad_format},
      {"", gif, dng_error_bad_format},
      {"x.nef", FloatTiff(), wz_error_unsupported_raw},  // a TIFF no reader takes
      {"x.nef", "", wz_error_unsupported_raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wz_host host;
    host.SetSourcePath(c.path);
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    EXPECT_EQ(DngErrorOf([&] { ReadNegative(host, stream); }), c.error);
  }
}

TEST(ReaderTable, ReadersAreAskedInOrderAndADeclinedDNGGoesNoFurther) {
  dng_test::DngRecipe invalid = SmallDng();
  // The length of 4 is needed because the string begins with a zero byte, which would otherwise
  // end it. The last escape is octal, a single byte of value 9.
  invalid.cfa = std::string("\0\1\1\11", 4);  // a colour the planes do not have
  const struct {
    const char* what;
    std::string bytes;
    size_t asked;
  } cases[] = {
      {"a DNG the DNG reader declines", dng_test::BuildDng(invalid), 1},
      {"a plain TIFF", FloatTiff(), kWZNegativeReaderCount},
      {"not a TIFF", "FOVb and so on", kWZNegativeReaderCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> asked;
    wz_negative_readers readers;
    for (size_t i = 0; i < readers.size(); ++i) {
      // Each slot notes its index before answering. Slot 0 runs the real DNG reader and the rest
      // decline, so the walk can end early only through what happens after the DNG reader's
      // answer.
      readers[i] = [&asked, i](dng_host& host, dng_stream& stream, wz_info& info) -> std::unique_ptr<wz_negative> {
        asked.push_back(i);
        return i == 0 ? ReadDNGNegative(host, stream, info) : nullptr;
      };
    }
    wz_host host;
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    wz_info info;
    // A TIFF starts with "II" or "MM". Other bytes are not parsed, so the readers then see a
    // default wz_info. Indexing byte 0 relies on no case being empty.
    if (c.bytes[0] == 'I' || c.bytes[0] == 'M') {
      info.Parse(host, stream);
      info.PostParse(host);
    }
    EXPECT_EQ(wz_read_with_readers(host, stream, info, readers), nullptr);
    ASSERT_EQ(asked.size(), c.asked);
    // With the count already checked, matching indices show that each reader was asked once and in
    // table order.
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], i);
  }

  // The engine's own table: the valid DNG is the DNG reader's.
  const std::string dng = dng_test::BuildDng(SmallDng());
  wz_host host;
  dng_stream stream(dng.data(), uint32(dng.size()));
  std::unique_ptr<wz_negative> negative;
  ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
  EXPECT_EQ(negative->SourceKind(), uint32(wz_source_dng));
  ASSERT_NE(negative->Stage3Image(), nullptr);
}

// A side may be 65000 but not 65001, in either direction, and the pixel count is limited
// separately: 65000 x 8000 = 520,000,000 passes, while 30000 x 20000 fails although both sides are
// allowed.
TEST(ReaderTable, OversizedDNGMainImagesAreRefusedBeforeAllocating) {
  const struct {
    uint32 width, height;
    int32 error;
  } cases[] = {
      {65000, 8000, 0},
      {8000, 65000, 0},
      {65001, 10, wz_error_unsupported_size},
      {10, 65001, wz_error_unsupported_size},
      {30000, 20000, wz_error_unsupported_size},  // 600,000,000 pixels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    dng_test::DngRecipe recipe = SmallDng();
    recipe.width = c.width;
    recipe.height = c.height;
    const std::string bytes = dng_test::BuildDng(recipe);
    // Declared before the host that is given its address, so it outlives the host and the blocks
    // obtained through it.
    counting_allocator allocator;
    wz_host host(&allocator);
    // Without an image to read, a header claiming 520,000,000 pixels can be accepted although the
    // file holds only eight samples.
    host.SetNeedsImage(false);
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    // Taken after parsing, so that only allocations made by the DNG reader itself can change the
    // count.
    const uint64 before = allocator.fCount;
    std::unique_ptr<wz_negative> negative;
    EXPECT_EQ(DngErrorOf([&] { negative = ReadDNGNegative(host, stream, info); }), c.error);
    if (c.error) {
      EXPECT_EQ(allocator.fCount, before);
    } else {
      ASSERT_NE(negative, nullptr);
      EXPECT_EQ(negative->Stage1Image(), nullptr);
    }
  }
}

}  // namespace
