// The readers' helpers against independent readings: packed 12-bit rows
// against a numpy unpacker, the original-raw-file block against Python's
// zlib.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

// A stream that says it holds 4 GiB; nothing is read from it.
class four_gib_stream : public dng_stream {
 protected:
  uint64 PhysicalLength() override { return uint64(1) << 32; }
};
using kestrin_test::Slurp;

const std::string kPeers = KESTRIN_SOURCE_DIR "/tests/data/raw/formats/reader_peers.py";

std::string RandomBytes(size_t count, uint32 seed) {
  std::mt19937 rng(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = char(rng());
  return bytes;
}

TEST(ReaderHelpers, Packed12RowsMatchNumpyInBothNibbleOrders) {
  kestrin_test::TempFolder dir("kestrin-packed12");
  wz_host host;
  // width 4: one group of 16 bytes per row; 23 x 20 crosses a 16-row band
  const struct { uint32 width, height; } sizes[] = {{4, 3}, {23, 20}};
  for (const auto& size : sizes) {
    for (bool low : {true, false}) {
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << (low ? " low" : " high"));
      const uint64 rowBytes = (size.width + 9) / 10 * 16;
      const std::string bytes = RandomBytes(rowBytes * size.height + 5, size.width * 2 + low);
      kestrin_test::WriteFile(dir / "packed.bin", bytes);
      ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kPeers, "unpack12", dir / "packed.bin", dir / "samples.bin",
                            std::to_string(size.width), std::to_string(size.height), low ? "1" : "0"}),
                0);
      dng_stream stream(bytes.data(), uint32(bytes.size()));
      std::unique_ptr<dng_image> image =
          host.MakeImage(dng_int_rect(0, 0, int32(size.height), int32(size.width)), 1, ttShort);
      wz_read_packed12_padded(host, stream, *image, low);
      EXPECT_EQ(stream.Position(), rowBytes * size.height);
      EXPECT_EQ(dng_test::ImageBytes(*image), Slurp(dir / "samples.bin"));

      // One byte short of the rows: end of file before the image is touched.
      dng_stream cut(bytes.data(), uint32(rowBytes * size.height - 1));
      EXPECT_EQ(DngErrorOf([&] { wz_read_packed12_padded(host, cut, *image, low); }), dng_error_end_of_file);
    }
  }
}

TEST(ReaderHelpers, OriginalRawFileBlockInflatesToTheFiles) {
  kestrin_test::TempFolder dir("kestrin-original-raw");
  // 150,000 bytes: two whole 64 KiB blocks and a short third
  const struct {
    const char* name;
    std::string bytes, thumbnail;
  } cases[] = {
      {"x.nef", RandomBytes(150000, 1) + std::string(50000, 'a'), ""},
      {"y.nef", std::string(65536, 'q'), RandomBytes(3000, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kestrin_test::WriteFile(dir / c.name, c.bytes);
    const std::string stem = std::string(c.name).substr(0, 1);
    if (!c.thumbnail.empty()) kestrin_test::WriteFile(dir / (stem + ".THM"), c.thumbnail);
    wz_host host;
    host.SetSourceDirectory(wz_new_directory_for_path(dir.Path().string() + "/"));
    host.SetSourcePath(c.name);
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    const std::unique_ptr<dng_memory_block> block = wz_make_original_raw_file_data(host, stream);
    ASSERT_NE(block, nullptr);
    kestrin_test::WriteFile(dir / "block.bin", std::string(block->Buffer_T<char>(), block->LogicalSize()));
    ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kPeers, "inflate", dir / "block.bin", dir / "one.bin",
                          dir / "two.bin"}),
              0);
    EXPECT_EQ(Slurp(dir / "one.bin"), c.bytes);
    EXPECT_EQ(Slurp(dir / "two.bin"), c.thumbnail);
  }

  // An empty file without a companion: length 0 and three zeros, then four.
  wz_host host;
  host.SetSourceDirectory(wz_new_directory_for_path(dir.Path().string() + "/"));
  host.SetSourcePath("empty.nef");
  kestrin_test::WriteFile(dir / "empty.nef", "");
  const char none = 0;
  dng_stream empty(&none, 0);
  const std::unique_ptr<dng_memory_block> block = wz_make_original_raw_file_data(host, empty);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block->Buffer_T<char>(), block->LogicalSize()), std::string(32, '\0'));

  // A length the block's 32-bit field cannot hold gives no block.
  four_gib_stream huge;
  EXPECT_EQ(wz_make_original_raw_file_data(host, huge), nullptr);

  // Without a source the block cannot be made.
  wz_host bare;
  EXPECT_EQ(DngErrorOf([&] { wz_make_original_raw_file_data(bare, empty); }), dng_error_program);
}

}  // namespace
