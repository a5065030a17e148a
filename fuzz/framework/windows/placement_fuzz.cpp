// Stored window placements read from arbitrary bytes: either a framework
// error or a record that writes back to the same bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/windows/CWindowPlacement.h"

namespace placement_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Tarvo::CMemoryContainer stream;
  stream.WriteBytes(data, static_cast<std::uint32_t>(size));
  stream.SetReadPosition(0);
  try {
    Tarvo::CWindowPlacement placement;
    placement.ReadFromStream(stream);
    Tarvo::CMemoryContainer again;
    placement.WriteToStream(again);
    again.SetReadPosition(0);
    Tarvo::CWindowPlacement back;
    back.ReadFromStream(again);
    if (!(back == placement)) std::abort();
  } catch (const Tarvo::CException&) {
  }
  return 0;
}

}  // namespace placement_fuzz
