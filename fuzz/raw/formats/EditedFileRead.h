// What the written-file fuzz targets do with the file once edited: read it
// through the engine's read, or through one maker reader after the engine's
// parse. A negative, a decline or a dng_exception are the only ways out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_read_negative.h"
#include "fuzz/raw/formats/ByteEdits.h"

namespace kestrin_fuzz {

// A user who cancels the read after `polls` polls: the bodies whose frames
// hold millions of samples decode their first bands, then stop, so an image
// read costs milliseconds and not seconds.
class CancelAfter : public dng_abort_sniffer {
 public:
  explicit CancelAfter(uint32_t polls) : fLeft(polls) {}
  void Sniff() override {
    if (fLeft == 0) dng_throw_exception(dng_error_user_cancel);
    --fLeft;
  }

 private:
  uint32_t fLeft;
};

inline constexpr uint32_t kNeverCancel = 0xFFFFFFFFu;

// `memoryLimit` keeps an edited size from asking for more than a host would
// give; `polls` cancels the read as CancelAfter does (never by default).
inline void ReadEditedFile(const std::string& file, bool image, uint32_t memoryLimit = 64u << 20,
                           uint32_t polls = kNeverCancel) {
  dng_memory_allocator allocator(memoryLimit);
  CancelAfter sniffer(polls);
  dng_host host(&allocator, polls == kNeverCancel ? nullptr : &sniffer);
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

// What the targets over two written files do: the input's flag byte (bit 0:
// read the image too; bit 1: the second file), then edits counted from
// either end; see ByteEdits.h.
inline int ReadEitherEditedFile(const uint8_t* data, size_t size, const std::string& first, const std::string& second,
                                uint32_t polls = kNeverCancel) {
  if (size < 1 || size > 4096) return 0;
  std::string file = (data[0] & 2) ? second : first;
  ApplyByteEditsFromEitherEnd(file, data, size, 1);
  ReadEditedFile(file, (data[0] & 1) != 0, 64u << 20, polls);
  return 0;
}

// `reader` takes the host, the stream and the parsed file, as the engine's
// read hands them to a maker reader.
// `polls` cancels the read as CancelAfter does (never by default).
template <typename Reader>
void ReadEditedFileWith(const std::string& file, bool image, Reader reader, uint32_t polls = kNeverCancel) {
  CancelAfter sniffer(polls);
  wz_host host(nullptr, polls == kNeverCancel ? nullptr : &sniffer);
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
