// The profile database's cache list: a damaged list must end in a status
// (and so in a rebuild), never in a crash or an endless read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvDatabase.h"
#include "color/engine/profiles/ZelvString.h"

namespace cache_list_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZelvGlobals* context = [] {
    ZelvGlobals* c = nullptr;
    if (ZelvCreate(nullptr, &c, false, nullptr) != 0) std::abort();
    return c;
  }();
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  try {
    uint8_t header[20];
    if (std::fread(header, 1, 20, f) == 20) {
      // At most as many records as the bytes could hold.
      for (size_t i = 0; i < size / 4; ++i) {
        ZelvProfileRecord r;
        if (!ZelvProfileRecord::Read(f, r)) continue;
        try {
          ZelvDatabaseEntry e = ZelvDatabaseEntry::FromRecord(context, r);
          if (e.description) {
            char16_t text[64];
            uint32_t length = 0;
            ZelvGetStringUnicode(context, e.description, text, &length, 64);
          }
        } catch (const ZelvException&) {
        }
      }
    }
  } catch (const ZelvException& e) {
    if (e.code != ZelvFourCC("io  ")) std::abort();
  }
  std::fclose(f);
  return 0;
}

}  // namespace cache_list_fuzz
