// Cache files may be left broken on disk: any bytes must read as an image
// whose size the file holds, or be refused.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/shell/cache/CalibrationImageCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size == 0 || std::fwrite(data, 1, size, file) == size) {
    cv::Mat image;
    if (kst::ReadCalibrationImageCache(file, image) &&
        (image.type() != CV_8UC3 || kst::CalibrationImageCacheBytes(image.cols, image.rows) + 8 != size))
      std::abort();
  }
  std::fclose(file);
  return 0;
}
