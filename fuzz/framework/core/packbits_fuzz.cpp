// PackBits decoding of arbitrary bytes: the first two bytes choose how many
// bytes to produce; decoding must never read or write out of bounds, and
// what decodes must encode and decode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/core/data/PackBits.h"
#include "framework/core/messaging/CException.h"

namespace packbits_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t length = (std::size_t{data[0]} << 8 | data[1]) % 4096;
  data += 2;
  size -= 2;
  std::vector<std::uint8_t> out(length);
  try {
    Tarvo::PackBitsDecode(data, size, out.data(), length);
  } catch (const Tarvo::CError&) {
    return 0;
  }
  std::vector<std::uint8_t> packed(Tarvo::PackBitsMaxEncodedSize(length));
  packed.resize(Tarvo::PackBitsEncode(out.data(), packed.data(), length));
  std::vector<std::uint8_t> again(length);
  if (Tarvo::PackBitsDecode(packed.data(), packed.size(), again.data(), length) != packed.size() || again != out) {
    std::abort();
  }
  return 0;
}

}  // namespace packbits_fuzz
