// The lens-profile catalogue's "Index.dat": whatever the bytes, the read
// ends quickly without escaping errors, an index that reads is whole (no
// string beyond the limit), writes back to an index that reads to the same
// entries, and every entry's fields decode to a record whose alternate
// lens IDs are no more than its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_file_system_db_cache.h"
#include "raw/lens/wz_lens_profile_db.h"

namespace lens_index_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Only the index's bytes are exercised: no folder, no file is touched.
class IndexOnly : public wz_file_system_db_cache<std::string> {
 public:
  IndexOnly() : wz_file_system_db_cache(nullptr, ".LCP", true, 201) {}

 protected:
  void ReadIndexFields(const wz_file&, std::map<std::string, std::string>&) override {}
  void* LoadObject(const wz_file&) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  IndexOnly index;
  dng_stream stream(data, static_cast<uint32>(size));
  if (!index.ReadIndex(stream, false)) {
    Check(index.EntryCount() == 0);
    return 0;
  }
  for (uint32 i = 0; i < index.EntryCount(); ++i) {
    const wz_db_entry& entry = index.Entry(i);
    Check(entry.fPath.size() < kDBIndexStringBytes && entry.fState == kEntryIndexed);
    wz_lens_index_record record;
    if (wz_lens_profile_decode_index_fields(entry.fFields, record)) {
      Check(record.fInfo.fLens.fAlternateLensIDs.size() <= entry.fFields.size());
    }
  }
  dng_memory_stream written(gDefaultDNGAllocator);
  Check(index.WriteIndex(written));
  const std::unique_ptr<dng_memory_block> bytes = written.CopyToMemoryBlock(gDefaultDNGAllocator);
  IndexOnly again;
  dng_stream reread(bytes->Buffer(), static_cast<uint32>(bytes->LogicalSize()));
  Check(again.ReadIndex(reread, false));
  Check(again.EntryCount() == index.EntryCount());
  for (uint32 i = 0; i < index.EntryCount(); ++i) {
    Check(again.Entry(i).fPath == index.Entry(i).fPath && again.Entry(i).fModTime == index.Entry(i).fModTime &&
          again.Entry(i).fFields == index.Entry(i).fFields);
  }
  return 0;
}

}  // namespace lens_index_fuzz
