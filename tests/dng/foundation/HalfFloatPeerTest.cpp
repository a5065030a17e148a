// Half floats against numpy's float16 over all 65,536 values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dng/foundation/dng_float_depth.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

TEST(HalfFloatPeerTest, AllHalvesMatchNumpy) {
  KESTRIN_NEED_PEERS("python3:numpy");
  const kestrin_test::TempFolder folder("dng-half");
  const std::string out = folder / "halves.bin";
  const char* script =
      "import sys, numpy as np\n"
      "h = np.arange(65536, dtype=np.uint32).astype(np.uint16).view(np.float16)\n"
      "sys.stdout.buffer.write(h.astype('<f4').tobytes())\n";
  const int rc = kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", script}, out);
  const std::string bytes = kestrin_test::Slurp(out);
  ASSERT_EQ(rc, 0) << bytes;
  ASSERT_EQ(bytes.size(), 65536u * 4);
  for (uint32 h = 0; h < 65536; ++h) {
    uint32 want;
    std::memcpy(&want, bytes.data() + 4 * h, 4);
    const uint32 got = dng_half_to_float(uint16(h));
    if ((h & 0x7C00) == 0x7C00) {
      // Storage keeps no infinities or NaNs: the largest finite value, or 0.
      EXPECT_EQ(got, (h & 0x3FF) ? 0u : ((h & 0x8000) ? 0xC77FE000u : 0x477FE000u)) << std::hex << h;
    } else {
      ASSERT_EQ(got, want) << std::hex << h;
      // numpy rounds ties to even where this rounds them away from zero, so
      // the way back is checked on exact values only.
      ASSERT_EQ(dng_float_to_half(want), h) << std::hex << h;
    }
  }
}
