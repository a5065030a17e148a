// Serialised strings read from arbitrary bytes, in both byte orders: a bad
// length is an error of the framework's own kind, and whatever is read can
// be walked, converted and written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/text/CString.h"

namespace serialized_string_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool swap : {false, true}) {
    Tarvo::CMemoryBlock block(data, 0, static_cast<std::uint32_t>(size), 1);
    Tarvo::CBlockContainer container(&block);
    container.SetSwap(swap);
    try {
      while (container.GetRemaining() > 0) {
        Tarvo::CString s;
        s.ReadFrom(container);
        Tarvo::CStringIterator it = s.End();
        while (!it.IsAtStart()) it.GetAndPrevious();
        s.GetUTF16();
        s.GetUTF32();
        Tarvo::CString copy(s);
        copy.ToUpper();
        copy.ExpandEscapes();
        Tarvo::CMemoryContainer out;
        s.WriteTo(out);
        out.SetReadPosition(0);
        Tarvo::CString back;
        back.ReadFrom(out);
        if (back != s) std::abort();
      }
    } catch (const Tarvo::CError&) {
    }
  }
  return 0;
}

}  // namespace serialized_string_fuzz
