#include "app/shell/cache/CalibrationImageCache.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "calibration/models/CalibrationException.h"

namespace kst {

namespace {

// The preferences' gigabyte, kept as the limit has always been measured.
constexpr double kCacheLimitUnit = 1020477440.0;
// Sides beyond this are not calibration images; refusing them keeps a
// broken header from sizing a huge buffer before the file size is checked.
constexpr int32_t kMaxSide = 1 << 18;

// Process-wide, so that two projects never make the same name.
std::atomic<uint64_t> gCacheCounter{0};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint64_t RowStride(int width) { return (uint64_t(width) * 3 + 3) & ~uint64_t(3); }

void PutInt32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int b = 0; b < 4; ++b) p[b] = uint8_t(u >> (8 * b));
}

int32_t GetInt32(const uint8_t* p) {
  uint32_t u = 0;
  for (int b = 0; b < 4; ++b) u |= uint32_t(p[b]) << (8 * b);
  return int32_t(u);
}

bool FileSize(const std::string& path, uint64_t& size) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return false;
  size = uint64_t(bytes);
  return true;
}

}  // namespace

bool MakeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image) {
  image.release();
  // OpenCV reads many more formats than photographs of a chart come in, and
  // some of its readers size buffers from a few header bytes: only the
  // formats the program takes reach it.
  if (ImageFileFormatOf(record.Path) == ImageFileFormat::kNone) return false;
  InstallOpenCVMemoryManager();
  cv::Mat read;
  try {
    read = cv::imread(record.Path, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
  } catch (const std::bad_alloc&) {
    throw CalibrationException(kCalibrationImageOutOfMemory);
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) throw CalibrationException(kCalibrationImageOutOfMemory);
    return false;
  }
  if (read.empty()) return false;
  const int depth = read.depth(), planes = read.channels();
  if ((depth != CV_8U && depth != CV_16U && depth != CV_32F) || (planes != 1 && planes != 3)) return false;
  try {
    cv::Mat bytes;
    if (depth == CV_8U) {
      bytes = read;
    } else if (depth == CV_16U) {
      read.convertTo(bytes, CV_8U, 256.0 / 65535.0);
    } else {
      cv::Mat clamped;
      cv::patchNaNs(read, 0);
      cv::max(read, cv::Scalar::all(0), clamped);
      cv::min(clamped, cv::Scalar::all(1), clamped);
      clamped.convertTo(bytes, CV_8U, 256.0);
    }
    read.release();
    if (planes == 1)
      cv::cvtColor(bytes, image, cv::COLOR_GRAY2BGR);
    else
      image = bytes;
  } catch (const std::bad_alloc&) {
    throw CalibrationException(kCalibrationImageOutOfMemory);
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) throw CalibrationException(kCalibrationImageOutOfMemory);
    return false;
  }
  record.BitsPerSample = depth == CV_8U ? 8 : depth == CV_16U ? 16 : 32;
  return true;
}

uint64_t CalibrationImageCacheBytes(int width, int height) {
  return width <= 0 || height <= 0 ? 0 : RowStride(width) * uint64_t(height);
}

bool ReadCalibrationImageCache(std::FILE* file, cv::Mat& image) {
  image.release();
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 8 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  uint8_t header[8];
  if (std::fread(header, 1, 8, file) != 8) return false;
  const int32_t width = GetInt32(header), height = GetInt32(header + 4);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  const uint64_t stride = RowStride(width);
  if (uint64_t(end) - 8 != stride * uint64_t(height)) return false;
  try {
    cv::Mat pixels(height, width, CV_8UC3);
    const size_t row = size_t(width) * 3, pad = size_t(stride) - row;
    if (pad == 0 && pixels.isContinuous()) {
      if (std::fread(pixels.data, 1, row * size_t(height), file) != row * size_t(height)) return false;
    } else {
      uint8_t skip[4];
      for (int y = 0; y < height; ++y)
        if (std::fread(pixels.ptr(y), 1, row, file) != row || std::fread(skip, 1, pad, file) != pad) return false;
    }
    image = pixels;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

bool ReadCalibrationImageCache(const std::string& path, cv::Mat& image) {
  const File file(std::fopen(path.c_str(), "rb"));
  return file && ReadCalibrationImageCache(file.get(), image);
}

bool WriteCalibrationImageCacheFile(const cv::Mat& image, const std::string& path) {
  if (image.empty() || image.type() != CV_8UC3 || image.cols > kMaxSide || image.rows > kMaxSide) return false;
  // Written aside and renamed over, so that a failed write never leaves a
  // file that reads as this image.
  const std::string part = path + ".part";
  bool ok = false;
  {
    const File file(std::fopen(part.c_str(), "wb"));
    if (!file) return false;
    uint8_t header[8];
    PutInt32(header, image.cols);
    PutInt32(header + 4, image.rows);
    ok = std::fwrite(header, 1, 8, file.get()) == 8;
    const size_t row = size_t(image.cols) * 3, pad = size_t(RowStride(image.cols)) - row;
    const uint8_t zeros[4] = {0, 0, 0, 0};
    if (ok && pad == 0 && image.isContinuous()) {
      ok = std::fwrite(image.data, 1, row * size_t(image.rows), file.get()) == row * size_t(image.rows);
    } else {
      for (int y = 0; ok && y < image.rows; ++y)
        ok = std::fwrite(image.ptr(y), 1, row, file.get()) == row && std::fwrite(zeros, 1, pad, file.get()) == pad;
    }
    ok = ok && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  }
  if (ok) ok = std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

CalibrationImageCache::CalibrationImageCache(std::string folder, double sizeLimit)
    : fFolder(std::move(folder)), fSizeLimit(sizeLimit) {}

CalibrationImageCache::~CalibrationImageCache() { PurgeCacheFiles(); }

size_t CalibrationImageCache::AddImage(const std::string& path) {
  CalibrationImageRecord record;
  record.Path = path;
  record.Name = std::filesystem::path(path).filename().string();
  if (record.Name.empty()) record.Name = path;
  std::lock_guard<std::mutex> guard(fLock);
  fRecords.push_back(std::move(record));
  return fRecords.size() - 1;
}

size_t CalibrationImageCache::Count() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fRecords.size();
}

CalibrationImageRecord CalibrationImageCache::Record(size_t index) const {
  std::lock_guard<std::mutex> guard(fLock);
  return index < fRecords.size() ? fRecords[index] : CalibrationImageRecord{};
}

std::string CalibrationImageCache::CacheFilePath(const std::string& name) const {
  return (std::filesystem::path(fFolder) / name).string();
}

bool CalibrationImageCache::CacheFileExists(const CalibrationImageRecord& record) const {
  uint64_t size = 0;
  return !record.CacheFileName.empty() && !record.CacheFolder.empty() &&
         FileSize((std::filesystem::path(record.CacheFolder) / record.CacheFileName).string(), size);
}

int32_t CalibrationImageCache::GetCalibrationImage(size_t index, cv::Mat& image) {
  image.release();
  InstallOpenCVMemoryManager();
  CalibrationImageRecord record;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (index >= fRecords.size()) return kCalibrationImageUnreadable;
    record = fRecords[index];
  }
  try {
    if (!record.CacheFileName.empty() && !record.CacheFolder.empty()) {
      const std::string path = (std::filesystem::path(record.CacheFolder) / record.CacheFileName).string();
      if (ReadCalibrationImageCache(path, image)) return 0;
      // Gone or broken: the image is decoded again and gets a new file.
      image.release();
      std::lock_guard<std::mutex> guard(fLock);
      CalibrationImageRecord& r = fRecords[index];
      if (r.CacheFileName == record.CacheFileName && r.CacheFolder == record.CacheFolder) {
        std::remove(path.c_str());
        r.CacheFileName.clear();
        r.CacheFolder.clear();
      }
    }
    if (!MakeCalibrationImage(record, image)) return kCalibrationImageUnreadable;
    std::string name = record.Name;
    const bool written = WriteCalibrationImageCache(image, name);
    std::lock_guard<std::mutex> guard(fLock);
    CalibrationImageRecord& r = fRecords[index];
    r.BitsPerSample = record.BitsPerSample;
    if (!written) return kCalibrationImageCacheWriteFailed;
    // Another thread may have cached the same image meanwhile: one file
    // per image.
    if (!r.CacheFileName.empty() && !r.CacheFolder.empty())
      std::remove((std::filesystem::path(r.CacheFolder) / r.CacheFileName).string().c_str());
    r.CacheFileName = name;
    r.CacheFolder = fFolder;
    return 0;
  } catch (const CalibrationException& e) {
    image.release();
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    image.release();
    return kCalibrationImageOutOfMemory;
  } catch (...) {
    image.release();
    return kCalibrationImageUnreadable;
  }
}

bool CalibrationImageCache::ImageSize(size_t index, int& width, int& height) const {
  const CalibrationImageRecord record = Record(index);
  if (record.Path.empty()) return false;
  if (!record.CacheFileName.empty() && !record.CacheFolder.empty()) {
    const File file(
        std::fopen((std::filesystem::path(record.CacheFolder) / record.CacheFileName).string().c_str(), "rb"));
    uint8_t header[8];
    if (file && std::fread(header, 1, 8, file.get()) == 8) {
      const int32_t w = GetInt32(header), h = GetInt32(header + 4);
      if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
        width = w;
        height = h;
        return true;
      }
    }
  }
  return ImageFileSize(record.Path, width, height);
}

bool CalibrationImageCache::WriteCalibrationImageCache(const cv::Mat& image, std::string& name) {
  if (name.empty() || image.empty()) return false;
  try {
    name = "Kstlib-" + std::to_string(gCacheCounter.fetch_add(1)) + ".tmp";
    const uint64_t bytes = CalibrationImageCacheBytes(image.cols, image.rows);
    {
      std::lock_guard<std::mutex> guard(fLock);
      if (double(CacheBytesInUseLocked() + bytes) / kCacheLimitUnit >= fSizeLimit) PurgeCacheFilesLocked();
    }
    return WriteCalibrationImageCacheFile(image, CacheFilePath(name));
  } catch (...) {
    return false;
  }
}

uint64_t CalibrationImageCache::CacheBytesInUse() {
  std::lock_guard<std::mutex> guard(fLock);
  return CacheBytesInUseLocked();
}

uint64_t CalibrationImageCache::CacheBytesInUseLocked() {
  uint64_t total = 0;
  for (CalibrationImageRecord& r : fRecords) {
    if (r.CacheFileName.empty() || r.CacheFolder.empty()) continue;
    uint64_t size = 0;
    if (FileSize((std::filesystem::path(r.CacheFolder) / r.CacheFileName).string(), size)) {
      total += size;
    } else {
      r.CacheFileName.clear();
      r.CacheFolder.clear();
    }
  }
  return total;
}

void CalibrationImageCache::PurgeCacheFiles() {
  std::lock_guard<std::mutex> guard(fLock);
  PurgeCacheFilesLocked();
}

void CalibrationImageCache::PurgeCacheFilesLocked() {
  for (CalibrationImageRecord& r : fRecords) {
    if (r.CacheFileName.empty() || r.CacheFolder.empty()) continue;
    std::remove((std::filesystem::path(r.CacheFolder) / r.CacheFileName).string().c_str());
    r.CacheFileName.clear();
    r.CacheFolder.clear();
  }
}

}  // namespace kst
