#include "app/shell/cache/CalibrationImageCache.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "calibration/models/CalibrationException.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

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

namespace {

// The project's kind of image picks the reader; without a project (the
// command-line calibration) the file's own kind does.
int32_t ReaderTypeOf(const std::string& path) {
  const int32_t type = CurrentProjectImageType();
  return type != kImageTypeUndefined ? type : ImageTypeOfPath(path);
}

}  // namespace

double CalibrationImageReadBytesPerPixel(const std::string& path) {
  switch (ReaderTypeOf(path)) {
    case kImageTypeJPEG: return 7;
    case kImageTypeTIFF: return 10;
    case kImageTypeDNG: return 16;
    default: return 0;
  }
}

namespace {

bool DecodeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image) {
  image.release();
  const int32_t type = ReaderTypeOf(record.Path);
  if (type == kImageTypeUndefined) return false;
  try {
    wz_host host;
    SetupFullReadHost(host, record.Path);
    std::unique_ptr<wz_negative> negative;
    const dng_image* read = nullptr;
    if (!ReadImageForProject(record.Path, read, host, negative, type)) return false;
    const uint32 pixelType = read->PixelType(), planes = read->Planes();
    if ((pixelType != ttByte && pixelType != ttShort && pixelType != ttFloat) || (planes != 1 && planes != 3))
      return false;
    const dng_int_rect bounds = read->Bounds();
    const int width = int(bounds.Width()), height = int(bounds.Height());
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    cv::Mat pixels(height, width, CV_8UC3);
    const uint32 pixelSize = pixelType == ttByte ? 1 : pixelType == ttShort ? 2 : 4;
    std::vector<uint8_t> row(size_t(width) * planes * pixelSize);
    // 8-bit samples stay as they are; 16-bit ones scale by 256 / 65535 and
    // float ones, clamped to 0..1, by 256, both saturating at 255. Blue,
    // green, red: plane 2 goes to channel 0.
    // One single-precision product, rounded half to even: OpenCV's own
    // conversion, which earlier calibrations of 16-bit files went through.
    constexpr float kScale16 = float(256.0 / 65535.0);
    const auto toByte = [](float unit) { return cv::saturate_cast<uint8_t>(unit * 256.0f); };
    for (int y = 0; y < height; ++y) {
      dng_pixel_buffer buffer;
      buffer.fArea = dng_int_rect(bounds.t + y, bounds.l, bounds.t + y + 1, bounds.r);
      buffer.fPlanes = planes;
      buffer.fColStep = int32(planes);
      buffer.fRowStep = int32(planes) * width;
      buffer.fPixelType = pixelType;
      buffer.fPixelSize = pixelSize;
      buffer.fData = row.data();
      read->Get(buffer);
      uint8_t* out = pixels.ptr<uint8_t>(y);
      for (int x = 0; x < width; ++x) {
        uint8_t sample[3];
        for (uint32 p = 0; p < planes; ++p) {
          const size_t i = size_t(x) * planes + p;
          if (pixelType == ttByte) {
            sample[p] = row[i];
          } else if (pixelType == ttShort) {
            sample[p] = cv::saturate_cast<uint8_t>(float(reinterpret_cast<const uint16_t*>(row.data())[i]) * kScale16);
          } else {
            const float v = reinterpret_cast<const float*>(row.data())[i];
            sample[p] = toByte(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
          }
        }
        if (planes == 1) sample[1] = sample[2] = sample[0];
        out[3 * x + 0] = sample[2];
        out[3 * x + 1] = sample[1];
        out[3 * x + 2] = sample[0];
      }
    }
    image = pixels;
    record.BitsPerSample = pixelType == ttByte ? 8 : pixelType == ttShort ? 16 : 32;
    return true;
  } catch (const std::bad_alloc&) {
    image.release();
    throw CalibrationException(kCalibrationImageOutOfMemory);
  } catch (const cv::Exception&) {
    image.release();
    throw CalibrationException(kCalibrationImageOutOfMemory);
  } catch (const dng_exception& e) {
    image.release();
    if (e.ErrorCode() == dng_error_memory_full) throw CalibrationException(kCalibrationImageOutOfMemory);
    throw;
  }
}

// Returns the decoder's freed buffers to the system when the read ends. The
// readers' buffers below the C runtime's mapping threshold land in the heap
// of the reading thread; with a thread per core each heap would keep a
// read's worth of freed pages, beyond the memory bound of the images held.
struct TrimAfterRead {
  ~TrimAfterRead() { malloc_trim(0); }
};

}  // namespace

bool MakeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image) {
  const TrimAfterRead trim;
  return DecodeCalibrationImage(record, image);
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

namespace {

bool WritesAsCacheFile(const cv::Mat& image) {
  return !image.empty() && image.type() == CV_8UC3 && image.cols <= kMaxSide && image.rows <= kMaxSide;
}

// Header and padded rows; false when any write fails.
bool WriteCacheContents(std::FILE* file, const cv::Mat& image) {
  uint8_t header[8];
  PutInt32(header, image.cols);
  PutInt32(header + 4, image.rows);
  bool ok = std::fwrite(header, 1, 8, file) == 8;
  const size_t row = size_t(image.cols) * 3, pad = size_t(RowStride(image.cols)) - row;
  const uint8_t zeros[4] = {0, 0, 0, 0};
  if (ok && pad == 0 && image.isContinuous()) {
    ok = std::fwrite(image.data, 1, row * size_t(image.rows), file) == row * size_t(image.rows);
  } else {
    for (int y = 0; ok && y < image.rows; ++y)
      ok = std::fwrite(image.ptr(y), 1, row, file) == row && std::fwrite(zeros, 1, pad, file) == pad;
  }
  return ok && std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace

std::FILE* CreateCacheFile(const std::string& folder, const std::string& stem, std::string& name) {
  // The cache folder may be shared: the name's random part and exclusive
  // creation (which never follows a link planted under that name) make the
  // file ours alone, readable by us alone.
  std::string pattern = (std::filesystem::path(folder) / (stem + "-XXXXXX.tmp")).string();
  const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    std::remove(pattern.c_str());
    return nullptr;
  }
  name = std::filesystem::path(pattern).filename().string();
  return file;
}

bool WriteCalibrationImageCacheFile(const cv::Mat& image, const std::string& path) {
  if (!WritesAsCacheFile(image)) return false;
  // Written aside and renamed over, so that a failed write never leaves a
  // file that reads as this image.
  const std::filesystem::path target(path);
  std::string part;
  // Appended rather than "." + name: gcc 12 at -O3 warns of an overlapping
  // copy in the inlined concatenation that cannot happen.
  std::string hidden(".");
  hidden += target.filename().string();
  std::FILE* raw = CreateCacheFile(target.parent_path().string(), hidden, part);
  if (!raw) return false;
  part = (target.parent_path() / part).string();
  bool ok = WriteCacheContents(raw, image);
  ok = std::fclose(raw) == 0 && ok;
  if (ok) ok = std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

CalibrationImageCache::CalibrationImageCache(std::string folder, double sizeLimit)
    : fFolder(std::move(folder)), fSizeLimit(sizeLimit) {}

CalibrationImageCache::~CalibrationImageCache() {
  if (!fKeep) PurgeCacheFiles();
}

size_t CalibrationImageCache::AddImage(const std::string& path) { return AddImage(path, {}, {}); }

size_t CalibrationImageCache::AddImage(const std::string& path, const std::string& cacheFileName,
                                       const std::string& cacheFolder) {
  CalibrationImageRecord record;
  record.Path = path;
  record.Name = std::filesystem::path(path).filename().string();
  if (record.Name.empty()) record.Name = path;
  // Only a plain name of ours: the record's folder and name come from the
  // project's nodes, and a path in the name would reach outside the folder.
  const std::filesystem::path name(cacheFileName);
  if (!cacheFolder.empty() && !cacheFileName.empty() && name == name.filename() &&
      cacheFileName.rfind("Kstlib-", 0) == 0) {
    record.CacheFileName = cacheFileName;
    record.CacheFolder = cacheFolder;
  }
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

double CalibrationImageCache::ReadBytesPerPixel(size_t index) const {
  const CalibrationImageRecord record = Record(index);
  if (record.Path.empty()) return 0;
  // The cache file is read straight into the image.
  if (CacheFileExists(record)) return 3;
  return CalibrationImageReadBytesPerPixel(record.Path);
}

bool CalibrationImageCache::WriteCalibrationImageCache(const cv::Mat& image, std::string& name) {
  if (name.empty() || !WritesAsCacheFile(image)) return false;
  try {
    const std::string stem = "Kstlib-" + std::to_string(gCacheCounter.fetch_add(1));
    const uint64_t bytes = CalibrationImageCacheBytes(image.cols, image.rows);
    {
      std::lock_guard<std::mutex> guard(fLock);
      if (double(CacheBytesInUseLocked() + bytes) / kCacheLimitUnit >= fSizeLimit) PurgeCacheFilesLocked();
    }
    std::string made;
    std::FILE* file = CreateCacheFile(fFolder, stem, made);
    if (!file) return false;
    bool ok = WriteCacheContents(file, image);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
      std::remove(CacheFilePath(made).c_str());
      return false;
    }
    name = made;
    return true;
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
