// Image file headers come from outside: any bytes must give a sane size or
// none, without reading outside them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/shell/cache/ImageFileSize.h"

namespace image_file_size_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (kst::ImageSizeFromHeader(data, size, width, height) &&
      (width <= 0 || height <= 0 || width > (1 << 18) || height > (1 << 18)))
    std::abort();
  return 0;
}

}  // namespace image_file_size_fuzz
