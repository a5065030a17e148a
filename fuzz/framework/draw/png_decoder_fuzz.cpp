// PNG decoding of arbitrary bytes: either a framework error or a pixmap
// whose planes hold exactly the image's samples; never a crash, a hang or
// a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/draw/CPNGDecoder.h"

namespace png_decoder_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  Tarvo::CMemoryContainer stream;
  stream.WriteBytes(data, static_cast<std::uint32_t>(size));
  Tarvo::CPNGDecoder decoder;
  try {
    std::unique_ptr<Tarvo::CMemoryPixmap> image(decoder.DecodeFrom(stream));
    if (!image) return 0;
    const std::int64_t needed = std::int64_t{image->GetRowBytes()} * image->GetHeight() * image->GetPlaneCount();
    if (image->GetDepth() != 8 || image->GetPlaneCount() < 1 || image->GetPlaneCount() > 4 ||
        needed > image->GetStorageLength())
      std::abort();
    // Every sample is readable.
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < needed; ++i) sum += image->GetBaseAddress()[i];
    if (sum > 255u * static_cast<std::uint64_t>(needed)) std::abort();
  } catch (const Tarvo::CException&) {
  }
  return 0;
}

}  // namespace png_decoder_fuzz
