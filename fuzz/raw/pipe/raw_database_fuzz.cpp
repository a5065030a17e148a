// The raw-settings database from outside bytes: every lookup ends, with a
// record, with none, or with the engine's own error, and never reads past
// what the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_raw_database.h"

namespace raw_database_fuzz {

namespace {

dng_digest16 KeyOf(const char* text, std::size_t length) {
  dng_md5_printer printer;
  printer.Process(text, length);
  return printer.Result();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // The committed fixtures' keys, a null key, and a key taken from the input
  // so that mutated records can still match.
  dng_digest16 keys[4] = {KeyOf("full", 4), KeyOf("packet", 6), dng_digest16()};
  if (size >= 60) std::memcpy(keys[3].data, data + 44, 16);
  for (const dng_digest16& key : keys) {
    dng_stream stream(data, static_cast<uint32>(size));
    wz_raw_database database;
    wz_raw_database_record record;
    try {
      if (database.Lookup(stream, key, record) && record.kind == 2 && record.packet.size() > size) std::abort();
    } catch (const dng_exception&) {
    }
  }
  return 0;
}

}  // namespace raw_database_fuzz
