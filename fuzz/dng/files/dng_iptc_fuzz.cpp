// IPTC-IIM blocks from outside: parsing ends in a record or a dng_exception,
// a written block reads back to itself, and the exchange with XMP that a
// file's read runs never fails on the block's contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dng/files/dng_iptc.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"

namespace dng_iptc_fuzz {

namespace {

std::string Spooled(const dng_iptc& iptc) {
  auto block = iptc.Spool(gDefaultDNGAllocator, false);
  return std::string(block->Buffer_T<char>(), block->LogicalSize());
}

dng_iptc Parsed(const std::string& bytes) {
  dng_iptc iptc;
  iptc.Parse(bytes.data(), static_cast<uint32>(bytes.size()), 0);
  return iptc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const dng_iptc iptc = Parsed(bytes);
    // Cutting to the length limits may leave trailing blanks that a read
    // trims, so the written form settles after one more round.
    const std::string once = Spooled(Parsed(Spooled(iptc)));
    if (Spooled(Parsed(once)) != once) std::abort();
  } catch (const dng_exception&) {
  }
  try {
    dng_host host;
    dng_metadata metadata(host);
    auto block = gDefaultDNGAllocator.Allocate(size);
    if (size) std::memcpy(block->Buffer(), data, size);
    metadata.SetIPTC(std::move(block), 0);
    metadata.KeepOriginalExif();
    metadata.RebuildIPTC(gDefaultDNGAllocator, true);
  } catch (const dng_exception& e) {
    // A damaged block is absent data: nothing may stop the exchange.
    if (e.ErrorCode() != dng_error_memory_full) std::abort();
  }
  return 0;
}

}  // namespace dng_iptc_fuzz
