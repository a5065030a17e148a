/*
 * Builds one table of 16-bit pseudo-random values on the first request and hands the same pointer
 * to later callers. The seed is fixed, so the contents repeat from run to run, and the static
 * holder keeps ownership of the memory.
 */
#include "dng/foundation/dng_random.h"

#include <cstdlib>

#include "dng/foundation/dng_exception.h"

namespace {

class RandomTableHolder {
 public:
  RandomTableHolder() {
    fTable = static_cast<uint16*>(std::malloc(dng_random_table::kCount * sizeof(uint16)));
    if (!fTable) dng_throw_memory_full();
    // The seed must not be 0, which the generator maps to 0 forever.
    uint32 state = 1;
    for (uint32 i = 0; i < dng_random_table::kCount; ++i) {
      state = dng_random_next(state);
      // Keeps the low 16 bits of the state: 16807 first, then 282475249 stored as 15089.
      fTable[i] = static_cast<uint16>(state);
    }
  }
  ~RandomTableHolder() { std::free(fTable); }
  RandomTableHolder(const RandomTableHolder&) = delete;
  RandomTableHolder& operator=(const RandomTableHolder&) = delete;

  const uint16* Table() const { return fTable; }

 private:
  uint16* fTable = nullptr;
};

}  // namespace

const uint16* dng_random_table::Get() {
  // A failed first build throws and leaves the next caller to try again.
  static const RandomTableHolder holder;
  return holder.Table();
}
