// What the written-file fuzz targets do with the file once edited: read it
// through the engine's read, or through one maker reader after the engine's
// parse. A negative, a decline or a dng_exception are the only ways out.
#pragma once

#include <cstdint>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_read_negative.h"

namespace kestrin_fuzz {

// `memoryLimit` keeps an edited size from asking for more than a host would give.
inline void ReadEditedFile(const std::string& file, bool image, uint32_t memoryLimit = 64u << 20) {
  dng_memory_allocator allocator(memoryLimit);
  dng_host host(&allocator);
  host.SetNeedsImage(image);
  // A small picture wanted, as for a thumbnail: the later stages still run
  // their opcodes, the demosaic reduces.
  host.SetPreferredSize(128);
  dng_stream stream(file.data(), uint32_t(file.size()));
  try {
    ReadNegative(host, stream);
  } catch (const dng_exception&) {
  }
}

// `reader` takes the host, the stream and the parsed file, as the engine's
// read hands them to a maker reader.
template <typename Reader>
void ReadEditedFileWith(const std::string& file, bool image, Reader reader) {
  wz_host host;
  host.SetNeedsImage(image);
  dng_stream stream(file.data(), uint32_t(file.size()));
  try {
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    reader(host, stream, info);
  } catch (const dng_exception&) {
  }
}

}  // namespace kestrin_fuzz
