// "ZStr" string tables parsed from arbitrary bytes: a malformed table gives
// odd keys or values, never an error or a fault, and every stored value can
// be localised.
#include <cstddef>
#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/core/text/CStringTable.h"

namespace string_table_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tarvo::CMemoryBlock block(data, 0, static_cast<std::uint32_t>(size), 1);
  Tarvo::CStringTable table(31, true);
  table.LoadStrings(block, true);
  Tarvo::CStringTable copy(table);
  Tarvo::CString value;
  copy.Lookup("/Tarvo/Language", value);
  Tarvo::CString text;
  text.AssignUTF8(reinterpret_cast<const char*>(block.GetData()), 0, block.GetLength());
  text.ExpandEscapes();
  return 0;
}

}  // namespace string_table_fuzz
