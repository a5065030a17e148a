// Cache files may be left broken on disk, and image files come from anywhere.
// The bytes are read both ways: as a cache file they must give an image whose
// size the file holds, or be refused; as an image file of a project they are
// decoded once into an 8-bit colour image that the second request reads back
// unchanged from its cache file, whose size the project then reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/cache/CalibrationImageCache.h"

namespace calibration_image_cache_fuzz {

namespace {

void AsCacheFile(const uint8_t* data, size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  if (size == 0 || std::fwrite(data, 1, size, file) == size) {
    cv::Mat image;
    if (kst::ReadCalibrationImageCache(file, image) &&
        (image.type() != CV_8UC3 || kst::CalibrationImageCacheBytes(image.cols, image.rows) + 8 != size))
      std::abort();
  }
  std::fclose(file);
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // Decoders of every format stay within small pictures.
    setenv("OPENCV_IO_MAX_IMAGE_PIXELS", "1048576", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-cache-fuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    // Gone when the process ends, as every replay is a process of its own
    // (the path outlives the statics that end before the exit handlers).
    static const std::string* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*made, ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void AsImageFile(const uint8_t* data, size_t size) {
  const std::filesystem::path path = Folder() / "image";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  kst::CalibrationImageCache cache((Folder() / "cache").string(), 0.01);
  std::filesystem::create_directories(Folder() / "cache");
  const size_t index = cache.AddImage(path.string());
  cv::Mat first, second;
  const int32_t made = cache.GetCalibrationImage(index, first);
  if (made != 0) {
    if (!first.empty()) std::abort();
    return;
  }
  if (first.type() != CV_8UC3 || first.empty()) std::abort();
  const int bits = cache.Record(index).BitsPerSample;
  if (bits != 8 && bits != 16 && bits != 32) std::abort();
  if (cache.GetCalibrationImage(index, second) != 0 || second.size() != first.size() ||
      cv::norm(first, second, cv::NORM_INF) != 0)
    std::abort();
  int width = 0, height = 0;
  if (!cache.ImageSize(index, width, height) || width != first.cols || height != first.rows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AsCacheFile(data, size);
  if (size <= (1u << 16)) AsImageFile(data, size);
  return 0;
}

}  // namespace calibration_image_cache_fuzz
