// Typed stream reads driven by arbitrary bytes: the first byte of each step
// picks a read; reads past the end raise the container's error and nothing
// else.
#include <cstddef>
#include <cstdint>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"

namespace stream_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tarvo::CMemoryBlock block(data, 0, static_cast<std::uint32_t>(size), 1);
  Tarvo::CBlockContainer in(&block);
  try {
    for (int step = 0; step < 256 && in.GetRemaining() > 0; ++step) {
      const auto op = in.Read<std::uint8_t>();
      in.SetSwap((op & 0x80) != 0);
      switch (op & 0x0F) {
        case 0: in.Read<bool>(); break;
        case 1: in.Read<std::uint16_t>(); break;
        case 2: in.Read<std::int32_t>(); break;
        case 3: in.Read<double>(); break;
        case 4: in.Read<Tarvo::CValue128>(); break;
        case 5: {
          std::uint32_t n[8];
          in.ReadArray(n, in.Read<std::uint8_t>() % 8);
          break;
        }
        case 6: in.SkipRead(static_cast<std::int8_t>(in.Read<std::uint8_t>())); break;
        case 7: in.AlignRead(in.Read<std::uint8_t>()); break;
        case 8: {
          Tarvo::CMemoryContainer part;
          in.ReadContainer(part, in.Read<std::uint8_t>());
          Tarvo::CMemoryContainer copy;
          Tarvo::CopyContainer(copy, part);
          break;
        }
        default: in.Read<std::uint64_t>(); break;
      }
    }
  } catch (const Tarvo::CError&) {
  }
  return 0;
}

}  // namespace stream_fuzz
