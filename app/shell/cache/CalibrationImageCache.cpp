#include "app/shell/cache/CalibrationImageCache.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/imgproc.hpp>

#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "calibration/models/CalibrationException.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "platform/NativeFile.h"
#include "platform/WinKernel.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"

namespace kst {

namespace {

// The preferences' gigabyte, kept as the limit has always been measured.
constexpr double kCacheLimitUnit = 1020477440.0;
// Sides beyond this are not calibration images; refusing them keeps a
// broken header from sizing a huge buffer before the file size is checked.
constexpr int32_t kMaxSide = 1 << 18;

// Process-wide, so that two projects never make the same name.
std::atomic<uint64_t> gCacheCounter{0};
std::atomic<uint64_t> gDecodes{0};

// The first line of the index. A change of what a decode makes (the
// conversion, the readers' choice) changes it, and every file the index
// names is then decoded anew.
constexpr const char* kIndexHeader = "kestrin calibration image index 2";
// An index larger than this is not ours: it is ignored, not read.
constexpr uintmax_t kMaxIndexBytes = 16u << 20;

// The project's kind of image picks the reader; without a project (the
// command-line calibration) the file's own kind does.
int32_t DecodeTypeOf(const std::string& path) {
  int32_t type = CurrentProjectImageType();
  if (type == kImageTypeUndefined) type = ImageTypeOfPath(path);
  return type;
}

// A cache file's name as the cache makes them: "Kstlib-" digits "-" ...
// ".tmp", a plain name in the folder. Names from the index are outside
// input and must not reach out of the folder.
bool IsCacheFileName(const std::string& name) {
  return name.size() > 12 && name.size() < 128 && name.rfind("Kstlib-", 0) == 0 &&
         std::isdigit(static_cast<unsigned char>(name[7])) && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A regular file of the folder, not a link planted under a cache name.
bool IsPlainFile(const std::string& path, uint64_t& size) {
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::regular) return false;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return false;
  size = uint64_t(bytes);
  return true;
}

// Held while the index is read and rewritten, so that two programs (or two
// caches of one) sharing the folder never lose each other's entries.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fFd >= 0)
      while (::flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fFd >= 0) ::close(fFd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int fFd;
};

// When a run last used an entry, for the least-recently-used order.
int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Paths may hold any byte but NUL: tabs, line ends and '%' are escaped.
std::string EscapePath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", unsigned(static_cast<unsigned char>(c)));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapePath(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    path += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return !path.empty();
}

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

// A block over pixels that live elsewhere, kept alive with it.
class MatBlock : public dng_memory_block {
 public:
  explicit MatBlock(const cv::Mat& pixels) : dng_memory_block(pixels.total() * pixels.elemSize()), fPixels(pixels) {
    SetBuffer(fPixels.data);
  }

 private:
  cv::Mat fPixels;
};

// Hands out the calibration image's own pixels once, for a block of their
// size.
class MatAllocator : public dng_memory_allocator {
 public:
  explicit MatAllocator(const cv::Mat& pixels) : fPixels(pixels) {}

  std::unique_ptr<dng_memory_block> Allocate(uint64 size) override {
    if (fPixels.empty() || size != fPixels.total() * fPixels.elemSize()) return dng_memory_allocator::Allocate(size);
    std::unique_ptr<dng_memory_block> block = std::make_unique<MatBlock>(fPixels);
    fPixels.release();
    return block;
  }

 private:
  cv::Mat fPixels;
};

// An image of 16-bit red, green and blue samples that keeps none of them:
// each put is narrowed into the 8-bit blue, green, red pixels as
// NarrowRowToBGR narrows. It cannot be read back.
std::unique_ptr<dng_image> MakeNarrowedImage(const dng_int_rect& bounds, const cv::Mat& pixels);

// What a read of a frame of `width` x `height` takes at `rate` bytes a
// pixel; a reader of no known type (rate 0) is taken at the dearest decode.
uint64_t FrameReadBytes(uint64_t width, uint64_t height, double rate) {
  const double need = double(width) * double(height) * (rate > 0 ? rate : 16);
  return need >= 1.8e19 ? UINT64_MAX : uint64_t(std::ceil(need));
}

// The first 8-bit colour image a TIFF or JPEG read makes is an interleaved
// one over the calibration image's pixels: strips and rows land where the
// detector reads them, with no planar tiles between (a copy each way) and
// no second image's worth of memory. A JPEG's pixels are decoded blue first,
// as the detector takes them, with no pass that swaps red and blue. The
// first 16-bit colour image a TIFF read makes narrows its strips into the
// pixels as they land, with no 16-bit image at all. Every other image, and
// every image of a raw file (whose stages the engine's pipeline makes), is
// the engine's own.
//
// Every image a reader makes, whatever its header said of the frame (a
// maker's raw file keeps its sizes where no file header shows them), is
// judged against the record's bound as a file header is, before any of it
// is had: a frame past the bound is refused with its need.
class CalibrationReadHost : public wz_host {
 public:
  CalibrationReadHost(int32_t imageType, const CalibrationImageRecord& record, double rate)
      : fOwnPixels(imageType == kImageTypeTIFF || imageType == kImageTypeJPEG),
        fBlueFirst(imageType == kImageTypeJPEG),
        fBound(record.ReadBound),
        fBoundName(record.ReadBoundName),
        fRate(rate) {
    // Each colour's corners are measured where that colour was sampled: a
    // demosaic guided by green pulls red and blue edges towards green's,
    // and the fitted chromatic scales with them.
    SetKeepsColoursApart(true);
  }

  std::unique_ptr<dng_image> MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType) override {
    const uint64_t need = FrameReadBytes(bounds.Width(), bounds.Height(), fRate);
    if (fBound > 0 && need > fBound) {
      NoteRefusal(ReadBoundRefusal(need, fBound, fBoundName));
      fBoundRefused = true;
      // Memory full: the readers pass it on at once, past every fallback.
      dng_throw_memory_full();
    }
    const bool narrowed = pixelType == ttShort && !fBlueFirst;
    if (!fOwnPixels || fImage || planes != 3 || (pixelType != ttByte && !narrowed) || bounds.t != 0 || bounds.l != 0 ||
        bounds.Width() == 0 || bounds.Height() == 0 || bounds.Width() > uint32(kMaxSide) ||
        bounds.Height() > uint32(kMaxSide))
      return wz_host::MakeImage(bounds, planes, pixelType);
    try {
      // Zeros where a damaged file leaves pixels unread, as the engine's
      // tiles read, without a pass that clears pages fresh from the system.
      fPixels.allocator = ZeroedOpenCVAllocator();
      fPixels.create(int(bounds.Height()), int(bounds.Width()), CV_8UC3);
      fAllocator = std::make_unique<MatAllocator>(fPixels);
      std::unique_ptr<dng_image> image;
      if (narrowed)
        image = MakeNarrowedImage(bounds, fPixels);
      else if (fBlueFirst)
        image = std::make_unique<wz_bgr_image>(bounds, *fAllocator);
      else
        image = std::make_unique<dng_simple_image>(bounds, planes, pixelType, *fAllocator);
      fImage = image.get();
      return image;
    } catch (const std::bad_alloc&) {
      dng_throw_memory_full();
    } catch (const cv::Exception&) {
      dng_throw_memory_full();
    }
  }

  // Strips landing in the image made over the pixels are read on the
  // calling thread: calibration reads several photographs at once, and one
  // photograph's strips spread over the workers cost half as much
  // processor time again as they saved waiting.
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override {
    if (fImage)
      dng_host::PerformAreaTask(task, area);
    else
      wz_host::PerformAreaTask(task, area);
  }

  // The pixels, when the image read is the one made over them and still
  // lies on them as made; blueFirst: whether they lie blue, green, red.
  cv::Mat PixelsOf(const dng_image* image, bool& blueFirst) const {
    blueFirst = false;
    if (!image || image != fImage) return cv::Mat();
    if (image->PixelType() == ttShort) {
      blueFirst = image->Bounds() == dng_int_rect(0, 0, fPixels.rows, fPixels.cols);
      return blueFirst ? fPixels : cv::Mat();
    }
    const auto* bgr = dynamic_cast<const wz_bgr_image*>(fImage);
    const auto* simple = dynamic_cast<const dng_simple_image*>(fImage);
    const dng_pixel_buffer* b = bgr ? &bgr->Buffer() : simple ? &simple->Buffer() : nullptr;
    const uint8_t* first = bgr ? bgr->Memory() : b ? static_cast<const uint8_t*>(b->fData) : nullptr;
    const bool asMade = b && first == fPixels.data && b->fRowStep == fPixels.cols * 3 && b->fColStep == 3 &&
                        b->fPlaneStep == (bgr ? -1 : 1) && b->fArea == dng_int_rect(0, 0, fPixels.rows, fPixels.cols);
    blueFirst = asMade && bgr;
    return asMade ? fPixels : cv::Mat();
  }

  // Whether a frame was refused for the bound (Refusal() says why).
  bool BoundRefused() const { return fBoundRefused; }

 private:
  const bool fOwnPixels;
  const bool fBlueFirst;
  const uint64_t fBound;
  const std::string fBoundName;
  const double fRate;
  bool fBoundRefused = false;
  // Images made over the pixels keep a reference to their allocator.
  std::unique_ptr<MatAllocator> fAllocator;
  const dng_image* fImage = nullptr;
  cv::Mat fPixels;
};

}  // namespace

double CalibrationImageReadBytesPerPixel(const std::string& path) {
  // 8-bit three-channel JPEG and TIFF reads, and 16-bit three-channel TIFF
  // ones, decode into the image itself (3 bytes a pixel) with buffers of a
  // few rows beside it. Other reads hold the reader's image beside the
  // converted one, a progressive JPEG its coefficients too (2 bytes a
  // sample).
  ImageHeader header;
  const bool known = ImageFileHeader(path, header) && header.samplesPerPixel == 3;
  const bool intoImage = known && header.bitsPerSample == 8;
  switch (DecodeTypeOf(path)) {
    case kImageTypeJPEG: return intoImage && !header.progressive ? 4 : 9;
    case kImageTypeTIFF: return intoImage || (known && header.bitsPerSample == 16 && header.decodable) ? 4 : 10;
    case kImageTypeDNG: return 16;
    default: return 0;
  }
}

uint64_t CalibrationImageReadBytes(const std::string& path) {
  ImageHeader header;
  // Sides beyond any image's refuse the header, not the cost they declare.
  if (!ImageFileHeader(path, header) && (header.declaredWidth == 0 || header.declaredHeight == 0)) return 0;
  return FrameReadBytes(header.declaredWidth, header.declaredHeight, CalibrationImageReadBytesPerPixel(path));
}

std::string ReadBoundRefusal(uint64_t need, uint64_t bound, const std::string& name) {
  constexpr uint64_t kMB = uint64_t(1) << 20;
  const std::string needs = "it needs " + std::to_string((need + kMB - 1) / kMB) + " MB, more than ";
  return needs + (name.empty() ? "the memory bound of " + std::to_string(bound / kMB) + " MB" : name);
}

std::string HeaderReadBoundRefusal(const std::string& path, uint64_t bound, const std::string& name) {
  const uint64_t need = bound > 0 ? CalibrationImageReadBytes(path) : 0;
  return need > bound ? ReadBoundRefusal(need, bound, name) : std::string();
}

uint64_t SingleImageReadBound(uint64_t imageMemory) {
  if (imageMemory == 0) return 0;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return imageMemory;
  return std::max(imageMemory, uint64_t(status.ullTotalPhys) / 2);
}

namespace {

// One single-precision product, rounded half to even: OpenCV's own
// conversion, which earlier calibrations of 16-bit files went through.
constexpr float kScale16 = float(256.0 / 65535.0);

#if defined(__SSE2__)
// Eight 16-bit samples into eight bytes, as the product rounds them: for
// every 16-bit v that is (v + 128) >> 8, saturating at 255 (the exact
// product lies at least v / (256 * 65535) past a half, far beyond single
// precision's error), which integer sums give.
inline __m128i NarrowEightSamples(__m128i v) { return _mm_srli_epi16(_mm_adds_epu16(v, _mm_set1_epi16(128)), 8); }

// Eight samples into the low eight bytes.
inline __m128i NarrowEight(const uint16_t* p) {
  return _mm_packus_epi16(NarrowEightSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                          _mm_setzero_si128());
}
#endif

// A row of 16-bit red, green and blue planes into 8-bit blue, green, red,
// saturating at 255.
void NarrowRowToBGR(const uint16_t* red, const uint16_t* green, const uint16_t* blue, uint8_t* bgr, int count) {
  int x = 0;
#if defined(__SSE2__)
  for (; count - x >= 8; x += 8) {
    alignas(16) uint8_t b[16], g[16], r[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), NarrowEight(blue + x));
    _mm_store_si128(reinterpret_cast<__m128i*>(g), NarrowEight(green + x));
    _mm_store_si128(reinterpret_cast<__m128i*>(r), NarrowEight(red + x));
    uint8_t* out = bgr + 3 * x;
    for (int i = 0; i < 8; ++i) {
      out[3 * i] = b[i];
      out[3 * i + 1] = g[i];
      out[3 * i + 2] = r[i];
    }
  }
#endif
  for (; x < count; ++x) {
    bgr[3 * x] = cv::saturate_cast<uint8_t>(float(blue[x]) * kScale16);
    bgr[3 * x + 1] = cv::saturate_cast<uint8_t>(float(green[x]) * kScale16);
    bgr[3 * x + 2] = cv::saturate_cast<uint8_t>(float(red[x]) * kScale16);
  }
}

// Plain loops rather than cv::cvtColor on these bands: each call of that
// hands a few rows to OpenCV's thread pool, whose workers then spin beside
// the threads reading the other images.

// A row of grey samples spread to blue, green and red: sixteen pixels at a
// time, each group of four widened to four-byte words whose spare bytes are
// squeezed out; then one four-byte store a pixel, each overwriting the spare
// byte the one before left.
void GreyRowToBGR(const uint8_t* grey, uint8_t* bgr, int count) {
  if (count <= 0) return;
  int x = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF), high = _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0);
  const auto twelve = [&](__m128i words) {
    const __m128i six = _mm_or_si128(_mm_and_si128(words, low), _mm_srli_epi64(_mm_and_si128(words, high), 8));
    return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
  };
  // Each store writes four bytes past its twelve, which the next one (or
  // the rest of the row) overwrites: 52 bytes must lie within the row.
  for (; 3 * (count - x) >= 52; x += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    const __m128i pairsLow = _mm_unpacklo_epi8(g, g), pairsHigh = _mm_unpackhi_epi8(g, g);
    uint8_t* out = bgr + 3 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), twelve(_mm_unpacklo_epi16(pairsLow, pairsLow)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), twelve(_mm_unpackhi_epi16(pairsLow, pairsLow)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), twelve(_mm_unpacklo_epi16(pairsHigh, pairsHigh)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), twelve(_mm_unpackhi_epi16(pairsHigh, pairsHigh)));
  }
#endif
  for (; x + 1 < count; ++x) {
    const uint32_t spread = uint32_t(grey[x]) * 0x010101u;
    std::memcpy(bgr + 3 * x, &spread, sizeof spread);
  }
  uint8_t* last = bgr + 3 * (count - 1);
  last[0] = last[1] = last[2] = grey[count - 1];
}

#if defined(__SSE2__)
// Red and blue swapped in sixteen 3-byte pixels held in three registers.
// A byte that starts a pixel takes the one two on, a byte that ends one the
// one two back, across the registers' edges; 16 being one past a multiple
// of 3, each register's pixels start one byte later than the one before's.
inline void SwapRedBlueSixteen(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i m0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
  const __m128i m1 = _mm_slli_si128(m0, 1), m2 = _mm_slli_si128(m0, 2);
  const auto on = [](__m128i x, __m128i after) {
    return _mm_or_si128(_mm_srli_si128(x, 2), _mm_slli_si128(after, 14));
  };
  const auto back = [](__m128i x, __m128i before) {
    return _mm_or_si128(_mm_slli_si128(x, 2), _mm_srli_si128(before, 14));
  };
  const auto pick = [](__m128i starts, __m128i startMask, __m128i ends, __m128i endMask, __m128i middles,
                       __m128i middleMask) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(starts, startMask), _mm_and_si128(ends, endMask)),
                        _mm_and_si128(middles, middleMask));
  };
  const __m128i first = pick(on(a, b), m0, _mm_slli_si128(a, 2), m2, a, m1);
  const __m128i second = pick(on(b, c), m2, back(b, a), m1, b, m0);
  const __m128i third = pick(_mm_srli_si128(c, 2), m1, back(c, b), m0, c, m2);
  a = first;
  b = second;
  c = third;
}
#endif

// Red and blue of a row of 3-byte pixels swapped in place: sixteen pixels
// loaded whole before any of them is stored, since a load over bytes just
// stored waits for the store.
void SwapRedBlueRow(uint8_t* pixels, int count) {
  int x = 0;
#if defined(__SSE2__)
  for (; count - x >= 16; x += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + 3 * x);
    __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
    SwapRedBlueSixteen(a, b, c);
    _mm_storeu_si128(p, a);
    _mm_storeu_si128(p + 1, b);
    _mm_storeu_si128(p + 2, c);
  }
#endif
  for (; x < count; ++x) std::swap(pixels[3 * x], pixels[3 * x + 2]);
}

// 16-bit samples, red, green, blue interleaved, into 8-bit blue, green,
// red as NarrowRowToBGR narrows them, sixteen pixels at a time in
// registers.
void NarrowInterleavedRowToBGR(const uint16_t* rgb, uint8_t* bgr, int count) {
  int x = 0;
#if defined(__SSE2__)
  const auto sixteen = [](const uint16_t* p) {
    return _mm_packus_epi16(NarrowEightSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                            NarrowEightSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))));
  };
  for (; count - x >= 16; x += 16) {
    const uint16_t* in = rgb + 3 * x;
    __m128i a = sixteen(in), b = sixteen(in + 16), c = sixteen(in + 32);
    SwapRedBlueSixteen(a, b, c);
    __m128i* out = reinterpret_cast<__m128i*>(bgr + 3 * x);
    _mm_storeu_si128(out, a);
    _mm_storeu_si128(out + 1, b);
    _mm_storeu_si128(out + 2, c);
  }
#endif
  for (; x < count; ++x)
    for (int c = 0; c < 3; ++c) bgr[3 * x + c] = cv::saturate_cast<uint8_t>(float(rgb[3 * x + 2 - c]) * kScale16);
}

class NarrowedImage : public dng_image {
 public:
  NarrowedImage(const dng_int_rect& bounds, const cv::Mat& pixels) : dng_image(bounds, 3, ttShort), fPixels(pixels) {}

 protected:
  // Put has clipped the buffer to the bounds and the planes.
  void DoPut(const dng_pixel_buffer& buffer) override {
    if (buffer.fPixelType != ttShort && buffer.fPixelType != ttSShort) dng_throw_program_error();
    const dng_int_rect& area = buffer.fArea;
    const int width = int(area.Width());
    const bool interleaved =
        buffer.fPlane == 0 && buffer.fPlanes == 3 && buffer.fColStep == 3 && buffer.fPlaneStep == 1;
    for (int32 row = area.t; row < area.b; ++row) {
      uint8_t* out = fPixels.ptr<uint8_t>(row - fBounds.t) + 3 * (area.l - fBounds.l);
      if (interleaved) {
        NarrowInterleavedRowToBGR(buffer.ConstPixel_T<uint16_t>(row, area.l, 0), out, width);
        continue;
      }
      for (uint32 plane = buffer.fPlane; plane < buffer.fPlane + buffer.fPlanes; ++plane) {
        const uint16_t* in = buffer.ConstPixel_T<uint16_t>(row, area.l, plane);
        for (int x = 0; x < width; ++x)
          out[3 * x + 2 - plane] = cv::saturate_cast<uint8_t>(float(in[ptrdiff_t(x) * buffer.fColStep]) * kScale16);
      }
    }
  }

 private:
  cv::Mat fPixels;
};

std::unique_ptr<dng_image> MakeNarrowedImage(const dng_int_rect& bounds, const cv::Mat& pixels) {
  return std::make_unique<NarrowedImage>(bounds, pixels);
}

// A 16-bit colour image (a raw file's demosaiced stage) into the 8-bit
// calibration image, tile by tile on the read host's workers, each tile
// narrowed straight from the image's own planar memory into the image's rows
// (or, where the image lends its memory in another layout, from a planar
// copy in the worker's buffer).
class NarrowColorTask : public dng_area_task {
 public:
  NarrowColorTask(const dng_image& image, cv::Mat& pixels)
      : fImage(image), fPixels(pixels), fLends(dynamic_cast<const wz_image*>(&image) != nullptr) {
    fMaxTileSize = dng_int_point(32, 1024);
  }

  // Tiles within the engine image's own, so that each one lends its memory
  // whole.
  dng_int_rect RepeatingTile1() const override { return fLends ? fImage.RepeatingTile() : dng_int_rect(); }

  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer*) override {
    const int width = int(tile.Width()), rows = int(tile.Height());
    const dng_int_rect bounds = fImage.Bounds();
    const auto narrow = [&](const dng_pixel_buffer& planes) {
      for (int y = 0; y < rows; ++y) {
        const uint16_t* red = planes.ConstPixel_T<uint16_t>(tile.t + y, tile.l, 0);
        uint8_t* out = fPixels.ptr<uint8_t>(tile.t - bounds.t + y) + 3 * (tile.l - bounds.l);
        NarrowRowToBGR(red, red + planes.fPlaneStep, red + 2 * planes.fPlaneStep, out, width);
      }
    };
    if (fLends) {
      const dng_const_tile_buffer lent(fImage, tile);
      if (lent.fColStep == 1 && lent.fPlanes >= 3 && lent.fPixelType == ttShort &&
          dng_int_rect_intersection(lent.fArea, tile) == tile)
        return narrow(lent);
    }
    if (threadIndex >= kMaxMPThreads) return;
    std::vector<uint16_t>& copy = fCopies[threadIndex];
    copy.resize(size_t(width) * size_t(rows) * 3);
    dng_pixel_buffer buffer;
    buffer.fArea = tile;
    buffer.fPlanes = 3;
    buffer.fColStep = 1;
    buffer.fRowStep = width;
    buffer.fPlaneStep = width * rows;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = copy.data();
    fImage.Get(buffer);
    narrow(buffer);
  }

 private:
  const dng_image& fImage;
  cv::Mat& fPixels;
  const bool fLends;
  std::vector<uint16_t> fCopies[kMaxMPThreads];
};

bool DecodeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image) {
  image.release();
  const int32_t type = DecodeTypeOf(record.Path);
  if (type == kImageTypeUndefined) return false;
  ++gDecodes;
  try {
    CalibrationReadHost host(type, record, CalibrationImageReadBytesPerPixel(record.Path));
    SetupFullReadHost(host, record.Path);
    std::unique_ptr<wz_negative> negative;
    const dng_image* read = nullptr;
    bool readIt = false;
    try {
      readIt = ReadImageForProject(record.Path, read, host, negative, type);
    } catch (const dng_exception& e) {
      if (e.ErrorCode() != dng_error_memory_full || !host.BoundRefused()) throw;
    }
    if (!readIt) {
      record.Failure = host.Refusal();
      return false;
    }
    record.DecodeWarnings = host.DecodeWarnings();
    record.ReaderWarnings = negative->Warnings();
    // Damage a reader marked without saying more.
    if (negative->IsDamaged() && record.DecodeWarnings == 0 && record.ReaderWarnings.empty())
      record.ReaderWarnings.push_back("Its reader found damaged data in it.");
    const uint32 pixelType = read->PixelType(), planes = read->Planes();
    // A sensor with a fourth colour filter beside red, green and blue gives
    // a plane per filter, with no red, green and blue of its own to measure
    // each channel's geometry on; four planes of any other file are ink.
    if (type == kImageTypeDNG && planes == 4) {
      record.Failure = kFourColourRefusal;
      return false;
    }
    if (planes == 4) {
      record.Failure = kCMYKRefusal;
      return false;
    }
    if ((pixelType != ttByte && pixelType != ttShort && pixelType != ttFloat) || (planes != 1 && planes != 3))
      return false;
    const dng_int_rect bounds = read->Bounds();
    const int width = int(bounds.Width()), height = int(bounds.Height());
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    bool blueFirst = false;
    const cv::Mat own = host.PixelsOf(read, blueFirst);
    cv::Mat pixels = own.empty() ? cv::Mat(height, width, CV_8UC3) : own;
    const uint32 pixelSize = pixelType == ttByte ? 1 : pixelType == ttShort ? 2 : 4;
    if (pixelType == ttShort && planes == 3 && !own.empty()) {
      // A 16-bit TIFF's strips were narrowed into the pixels as they landed.
      image = pixels;
      record.BitsPerSample = 16;
      return true;
    }
    if (pixelType == ttShort && planes == 3) {
      // Colour raw files: the engine's planar tiles narrowed straight into
      // blue, green, red.
      NarrowColorTask task(*read, pixels);
      host.PerformAreaTask(task, bounds);
      image = pixels;
      record.BitsPerSample = 16;
      return true;
    }
    if (pixelType == ttByte) {
      // 8-bit photographs, most of them: bands of rows, straight into the
      // image unless the read made it already (a JPEG's read made it
      // blue-first), then red and blue swapped in place while the band is
      // still in cache; a grey band, read beside the image, has its values
      // spread to blue, green and red likewise.
      constexpr int kBandRows = 16;
      cv::Mat grey(planes == 1 ? std::min(kBandRows, height) : 0, width, CV_8UC1);
      for (int y = 0; y < height && !blueFirst; y += kBandRows) {
        const int rows = std::min(kBandRows, height - y);
        cv::Mat band = planes == 1 ? grey.rowRange(0, rows) : pixels.rowRange(y, y + rows);
        if (own.empty()) {
          dng_pixel_buffer buffer;
          buffer.fArea = dng_int_rect(bounds.t + y, bounds.l, bounds.t + y + rows, bounds.r);
          buffer.fPlanes = planes;
          buffer.fPixelType = pixelType;
          buffer.fPixelSize = pixelSize;
          buffer.fColStep = int32(planes);
          buffer.fRowStep = int32(band.step[0]);
          buffer.fData = band.data;
          read->Get(buffer);
        }
        for (int r = 0; r < rows; ++r) {
          if (planes == 1)
            GreyRowToBGR(band.ptr<uint8_t>(r), pixels.ptr<uint8_t>(y + r), width);
          else
            SwapRedBlueRow(band.ptr<uint8_t>(r), width);
        }
      }
      image = pixels;
      record.BitsPerSample = 8;
      return true;
    }
    std::vector<uint8_t> row(size_t(width) * planes * pixelSize);
    // 8-bit samples stay as they are; 16-bit ones scale by 256 / 65535 and
    // float ones, clamped to 0..1, by 256, both saturating at 255. Blue,
    // green, red: plane 2 goes to channel 0.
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
//
// Under a sanitizer the C runtime's heaps are not the ones in use, and its
// trim, which sets them up on first use without a lock, is left out: two
// reads ending together met the half-made list of heaps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRIN_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KESTRIN_SANITIZED_HEAP 1
#endif
#endif
void TrimHeaps() {
#ifndef KESTRIN_SANITIZED_HEAP
  malloc_trim(0);
#endif
}
struct TrimAfterRead {
  const bool wanted;
  ~TrimAfterRead() {
    if (wanted) TrimHeaps();
  }
};

// The largest block a heap serves (larger ones are mapped on their own and
// unmapped when freed) and what it keeps freed at its top: an image's planes
// below that size come back for the next image on the same thread without
// faulting in afresh, and no heap keeps more of them than that.
constexpr size_t kHeapBlockBytes = size_t(4) << 20;

}  // namespace

void SetCalibrationHeapThresholds() {
  mallopt(M_MMAP_THRESHOLD, int(kHeapBlockBytes));
  mallopt(M_TRIM_THRESHOLD, int(kHeapBlockBytes));
}

bool MakeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image) {
  // A header's sizes must not buy memory: they are judged before a byte of
  // the image is read.
  const uint64_t need = CalibrationImageReadBytes(record.Path);
  // A read that takes no more than a heap keeps leaves no more than that
  // freed, which the thread's next image takes again: trimming after it
  // would only make that image's pages fault in afresh.
  const TrimAfterRead trim{need == 0 || need > kHeapBlockBytes};
  record.Failure.clear();
  record.DecodeWarnings = 0;
  record.ReaderWarnings.clear();
  if (record.ReadBound > 0 && need > record.ReadBound) {
    image.release();
    record.Failure = ReadBoundRefusal(need, record.ReadBound, record.ReadBoundName);
    return false;
  }
  const bool made = DecodeCalibrationImage(record, image);
  if (!made) {
    // What the file itself shows comes first; then what the reader said.
    const std::string file = CalibrationImageRefusal(record.Path);
    if (!file.empty()) record.Failure = file;
    if (record.Failure.empty()) record.Failure = kUndecodedRefusal;
  }
  return made;
}

std::string CalibrationImageRefusal(const std::string& path) {
  std::string why = ImageFileRefusal(path);
  if (why.empty() && DecodeTypeOf(path) == kImageTypeUndefined)
    why = "its name ends in none of " + ReadExtensionsText();
  return why;
}

std::string DecodeDamageNotice(const CalibrationImageRecord& record) {
  if (record.DecodeWarnings == 0 && record.ReaderWarnings.empty()) return std::string();
  std::string notice = "has damaged data";
  if (record.DecodeWarnings > 0)
    notice += " (" + std::to_string(record.DecodeWarnings) + " damaged place(s) passed over by the decoder)";
  for (size_t n = 0; n < record.ReaderWarnings.size(); ++n) notice += (n == 0 ? ": " : " ") + record.ReaderWarnings[n];
  if (notice.back() == '.') notice.pop_back();
  return notice + "; used as decoded";
}

namespace {

constexpr const char* kRunLockName = "run.lock";

// A run's folder as RunCacheFolder makes them: the prefix and six characters.
bool IsRunFolderName(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void RunCacheFolder::SweepDeadRuns(const std::string& parent, const std::string& prefix) {
  std::error_code ignored;
  for (std::filesystem::directory_iterator it(parent, ignored), end; !ignored && it != end; it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (!IsRunFolderName(name, prefix)) continue;
    const std::string folder = it->path().string();
    // Only this user's own folders, never through a link.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int lock = ::open((folder + "/" + kRunLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool dead = false;
    if (lock >= 0) {
      // The owner holds it shared while it lives; the kernel lets it go
      // when the owner dies, however it dies.
      dead = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
      ::close(lock);
    } else if (errno == ENOENT) {
      // Between its making and its lock a folder is seconds old at most.
      dead = ::time(nullptr) - st.st_mtime > 3600;
    }
    if (dead) {
      std::error_code kept;
      std::filesystem::remove_all(folder, kept);
    }
  }
}

RunCacheFolder::RunCacheFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
  if (error) return;
  SweepDeadRuns(parent.string(), prefix);
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (KestrinMakePrivateFolder(pattern) != 0) return;
  // A sweeper takes a free lock for a dead run's, so the lock is held before
  // it gets the name sweepers look for: between its making and its taking a
  // run beside this one would remove the folder this run goes on to use.
  const std::string unheld = pattern + "/" + kRunLockName + ".new";
  fLock = ::open(unheld.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fLock < 0 || ::flock(fLock, LOCK_SH) != 0 ||
      ::rename(unheld.c_str(), (pattern + "/" + kRunLockName).c_str()) != 0) {
    std::filesystem::remove_all(pattern, error);
    if (fLock >= 0) ::close(fLock);
    fLock = -1;
    return;
  }
  fPath = pattern;
}

RunCacheFolder::~RunCacheFolder() {
  if (!fPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  if (fLock >= 0) ::close(fLock);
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

uint64_t CalibrationImageDecodes() { return gDecodes.load(); }

void PurgeCacheFolder(const std::string& folder) {
  if (folder.empty()) return;
  const FolderLock lock(folder);
  // The folder holds only what the cache wrote: files of runs that ended
  // before their images let them go (a closed project, a killed program)
  // go too, and the index with them.
  std::error_code ignored;
  for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.rfind("Kstlib-", 0) == 0 && it->symlink_status(kind).type() == std::filesystem::file_type::regular)
      std::filesystem::remove(it->path(), kind);
  }
}

// What a decode of an image file depends on besides the program: the file
// as the file system last saw it written, and the reader chosen for it.
struct CalibrationImageCache::Source : FileStamp {
  int64_t type = 0;
  bool operator==(const Source&) const = default;

  static bool Of(const std::string& path, Source& source) {
    if (!FileStamp::Of(path, source)) return false;
    source.type = DecodeTypeOf(path);
    return true;
  }
};

// One line of the index: the cache file, what it was decoded from, and
// when a run last used it.
struct CalibrationImageCache::IndexEntry {
  std::string name;
  Source source;
  int64_t bits = 0;
  int64_t used = 0;
  std::string path;
};

std::vector<CalibrationImageCache::IndexEntry> CalibrationImageCache::ReadIndex() const {
  std::vector<IndexEntry> entries;
  const std::string path = CacheFilePath(kCacheIndexName);
  uint64_t size = 0;
  if (!IsPlainFile(path, size) || size > kMaxIndexBytes) return entries;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!std::getline(file, line) || line != kIndexHeader) return entries;
  // A damaged line is passed over; the rest of the index still serves.
  std::set<std::string> names;
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 10) continue;
    IndexEntry entry;
    entry.name = fields[0];
    uint64_t numbers[8];
    bool ok = IsCacheFileName(entry.name) && UnescapePath(fields[9], entry.path);
    for (int i = 0; ok && i < 8; ++i) {
      const std::string& text = fields[size_t(i) + 1];
      char* end = nullptr;
      errno = 0;
      numbers[i] = std::strtoull(text.c_str(), &end, 10);
      ok = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && *end == 0 && errno == 0;
    }
    if (!ok || !names.insert(entry.name).second) continue;
    entry.bits = int64_t(numbers[0] <= 32 ? numbers[0] : 0);
    entry.source.size = numbers[1];
    entry.source.modified = numbers[2];
    entry.source.changed = numbers[3];
    entry.source.inode = numbers[4];
    entry.source.device = numbers[5];
    entry.source.type = int64_t(numbers[6] <= 0xFF ? numbers[6] : 0);
    entry.used = int64_t(std::min<uint64_t>(numbers[7], uint64_t(INT64_MAX)));
    entries.push_back(std::move(entry));
  }
  return entries;
}

void CalibrationImageCache::WriteIndex(const std::vector<IndexEntry>& entries) const {
  std::string made;
  std::FILE* file = CreateCacheFile(fFolder, "Kstlib-index", made);
  if (!file) return;
  made = CacheFilePath(made);
  bool ok = std::fprintf(file, "%s\n", kIndexHeader) > 0;
  for (const IndexEntry& e : entries)
    ok = ok && std::fprintf(file, "%s\t%lld\t%llu\t%llu\t%llu\t%llu\t%llu\t%lld\t%lld\t%s\n", e.name.c_str(),
                            static_cast<long long>(e.bits), static_cast<unsigned long long>(e.source.size),
                            static_cast<unsigned long long>(e.source.modified),
                            static_cast<unsigned long long>(e.source.changed),
                            static_cast<unsigned long long>(e.source.inode),
                            static_cast<unsigned long long>(e.source.device), static_cast<long long>(e.source.type),
                            static_cast<long long>(e.used), EscapePath(e.path).c_str()) > 0;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(made.c_str(), CacheFilePath(kCacheIndexName).c_str()) != 0) std::remove(made.c_str());
}

void CalibrationImageCache::Remember(const CalibrationImageRecord& record, const Source& source) {
  const FolderLock lock(fFolder);
  std::vector<IndexEntry> entries = ReadIndex();
  std::set<std::string> ours;
  for (const CalibrationImageRecord& r : fRecords) ours.insert(r.CacheFileName);
  // One file per image file: an older decode of it goes.
  std::erase_if(entries, [&](const IndexEntry& e) {
    if (e.path != record.Path && e.name != record.CacheFileName) return false;
    if (!ours.count(e.name)) std::remove(CacheFilePath(e.name).c_str());
    return true;
  });
  IndexEntry entry;
  entry.name = record.CacheFileName;
  entry.source = source;
  entry.bits = record.BitsPerSample;
  entry.used = NowMicroseconds();
  entry.path = record.Path;
  entries.push_back(std::move(entry));
  WriteIndex(entries);
}

void CalibrationImageCache::Forget(const std::vector<std::string>& names) {
  if (names.empty()) return;
  const FolderLock lock(fFolder);
  std::vector<IndexEntry> entries = ReadIndex();
  const size_t before = entries.size();
  std::erase_if(entries,
                [&](const IndexEntry& e) { return std::find(names.begin(), names.end(), e.name) != names.end(); });
  if (entries.size() != before) WriteIndex(entries);
}

void CalibrationImageCache::MarkUsed() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fUsed.empty()) return;
  const FolderLock lock(fFolder);
  std::vector<IndexEntry> entries = ReadIndex();
  const int64_t now = NowMicroseconds();
  for (IndexEntry& e : entries)
    if (std::find(fUsed.begin(), fUsed.end(), e.name) != fUsed.end()) e.used = now;
  WriteIndex(entries);
}

bool CalibrationImageCache::EvictForLocked(uint64_t bytes) {
  const FolderLock lock(fFolder);
  std::vector<IndexEntry> entries = ReadIndex();
  std::set<std::string> ours;
  uint64_t total = 0;
  for (const CalibrationImageRecord& r : fRecords) {
    uint64_t size = 0;
    if (!r.CacheFileName.empty() && ours.insert(r.CacheFileName).second &&
        IsPlainFile(CacheFilePath(r.CacheFileName), size))
      total += size;
  }
  // Files no index names and no run is about to name: a program killed
  // between writing a file and remembering it left them.
  std::set<std::string> indexed;
  for (const IndexEntry& e : entries) indexed.insert(e.name);
  std::error_code ignored;
  const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
  for (std::filesystem::directory_iterator it(fFolder, ignored), end; !ignored && it != end; it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    std::error_code error;
    if (IsCacheFileName(name) && !indexed.count(name) && !ours.count(name) &&
        it->symlink_status(error).type() == std::filesystem::file_type::regular &&
        std::filesystem::last_write_time(it->path(), error) < stale && !error)
      std::filesystem::remove(it->path(), error);
  }
  std::vector<const IndexEntry*> others;
  for (const IndexEntry& e : entries) {
    uint64_t size = 0;
    if (ours.count(e.name) || !IsPlainFile(CacheFilePath(e.name), size)) continue;
    total += size;
    others.push_back(&e);
  }
  std::stable_sort(others.begin(), others.end(),
                   [](const IndexEntry* a, const IndexEntry* b) { return a->used < b->used; });
  std::set<std::string> gone;
  for (const IndexEntry* e : others) {
    if (double(total + bytes) / kCacheLimitUnit < fSizeLimit) break;
    uint64_t size = 0;
    if (IsPlainFile(CacheFilePath(e->name), size)) total -= std::min(total, size);
    std::remove(CacheFilePath(e->name).c_str());
    gone.insert(e->name);
  }
  if (!gone.empty()) {
    std::erase_if(entries, [&](const IndexEntry& e) { return gone.count(e.name) > 0; });
    WriteIndex(entries);
  }
  return double(total + bytes) / kCacheLimitUnit < fSizeLimit;
}

CalibrationImageCache::CalibrationImageCache(std::string folder, double sizeLimit)
    : fFolder(std::move(folder)), fSizeLimit(sizeLimit) {}

CalibrationImageCache::~CalibrationImageCache() {
  if (fRemember) {
    MarkUsed();
    return;
  }
  if (!fKeep) PurgeCacheFiles();
}

void CalibrationImageCache::RememberAcrossRuns() {
  std::lock_guard<std::mutex> guard(fLock);
  fRemember = fKeep = true;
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
  bool remember = false;
  {
    std::lock_guard<std::mutex> guard(fLock);
    remember = fRemember;
  }
  if (remember) {
    // The index knows which file holds the image as it is now; a file of
    // an image since changed (or moved, or read another way) is not used.
    Source source;
    if (Source::Of(record.Path, source)) {
      for (const IndexEntry& e : ReadIndex()) {
        uint64_t size = 0;
        if (e.path != record.Path || !(e.source == source) || !IsPlainFile(CacheFilePath(e.name), size)) continue;
        record.CacheFileName = e.name;
        record.CacheFolder = fFolder;
        record.BitsPerSample = int32_t(e.bits);
        break;
      }
    }
  } else if (!cacheFolder.empty() && !cacheFileName.empty() && name == name.filename() &&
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

namespace {

// Reads `bytes` at `at` of `fd` whole.
bool ReadAt(int fd, uint8_t* out, size_t bytes, uint64_t at) {
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, out, bytes, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    bytes -= size_t(got);
    at += uint64_t(got);
  }
  return true;
}

// The rows of the whole cache file or part file open as `fd` (`size`
// bytes); false when it is neither.
bool CachedRows(int fd, uint64_t size, ImageRows& rows) {
  uint8_t header[12];
  if (size < 8 || !ReadAt(fd, header, 8, 0)) return false;
  const int32_t width = GetInt32(header), height = GetInt32(header + 4);
  if (width > 0) {
    if (height <= 0 || width > kMaxSide || height > kMaxSide || size - 8 != RowStride(width) * uint64_t(height))
      return false;
    const uint64_t stride = RowStride(width);
    const size_t row = size_t(width) * 3;
    rows.width = width;
    rows.height = height;
    rows.read = [fd, stride, row, height](int first, int count, uint8_t* out) {
      if (first < 0 || count < 0 || first > height - count) return false;
      // Unpadded rows lie back to back, as `out` wants them.
      if (stride == row) return ReadAt(fd, out, row * size_t(count), 8 + stride * uint64_t(first));
      for (int y = 0; y < count; ++y)
        if (!ReadAt(fd, out + row * size_t(y), row, 8 + stride * uint64_t(first + y))) return false;
      return true;
    };
    return true;
  }
  // A part file: each row's columns, where its table says.
  const int32_t w = height;
  if (width != -1 || size < 12 || !ReadAt(fd, header + 8, 4, 8)) return false;
  const int32_t h = GetInt32(header + 8);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || size < 12 + 8 * uint64_t(h)) return false;
  std::vector<uint8_t> table(8 * size_t(h));
  if (!ReadAt(fd, table.data(), table.size(), 12)) return false;
  std::vector<std::array<int32_t, 2>> held(static_cast<size_t>(h));
  std::vector<uint64_t> offsets(size_t(h) + 1, 12 + table.size());
  for (size_t y = 0; y < size_t(h); ++y) {
    const int32_t first = GetInt32(&table[8 * y]), end = GetInt32(&table[8 * y + 4]);
    if (first < 0 || end < first || end > w) return false;
    held[y] = {first, end};
    offsets[y + 1] = offsets[y] + 3 * uint64_t(end - first);
  }
  if (offsets.back() != size) return false;
  rows.width = w;
  rows.height = h;
  rows.held = held;
  rows.read = [fd, w, h, held = std::move(held), offsets = std::move(offsets)](int first, int count, uint8_t* out) {
    if (first < 0 || count < 0 || first > h - count) return false;
    for (int y = 0; y < count; ++y) {
      const auto [from, end] = held[size_t(first + y)];
      uint8_t* row = out + 3 * size_t(w) * size_t(y) + 3 * size_t(from);
      if (end > from && !ReadAt(fd, row, 3 * size_t(end - from), offsets[size_t(first + y)])) return false;
    }
    return true;
  };
  return true;
}

}  // namespace

bool CalibrationImageCache::ViewCachedImage(size_t index, const std::function<void(const ImageRows&)>& use) {
  CalibrationImageRecord record;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (index >= fRecords.size()) return false;
    record = fRecords[index];
  }
  const bool whole = !record.CacheFileName.empty() && !record.CacheFolder.empty();
  if (!whole && record.PartFileName.empty()) return false;
  const std::string path = whole ? (std::filesystem::path(record.CacheFolder) / record.CacheFileName).string()
                                 : CacheFilePath(record.PartFileName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  ImageRows rows;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !CachedRows(fd, uint64_t(st.st_size), rows) ||
      (whole && !rows.held.empty()))
    return false;
  if (whole) {
    std::lock_guard<std::mutex> guard(fLock);
    if (fRemember) fUsed.push_back(record.CacheFileName);
  }
  use(rows);
  return true;
}

int32_t CalibrationImageCache::GetCalibrationImage(size_t index, cv::Mat& image) {
  std::function<int32_t()> write;
  const int32_t code = GetCalibrationImage(index, image, write);
  return code == 0 && write ? write() : code;
}

int32_t CalibrationImageCache::GetCalibrationImage(size_t index, cv::Mat& image, std::function<int32_t()>& write) {
  write = nullptr;
  image.release();
  InstallOpenCVMemoryManager();
  CalibrationImageRecord record;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (index >= fRecords.size()) return kCalibrationImageUnreadable;
    record = fRecords[index];
    record.ReadBound = fReadBound;
    record.ReadBoundName = fReadBoundName;
  }
  try {
    if (!record.CacheFileName.empty() && !record.CacheFolder.empty()) {
      const std::string path = (std::filesystem::path(record.CacheFolder) / record.CacheFileName).string();
      uint64_t size = 0;
      if (IsPlainFile(path, size) && ReadCalibrationImageCache(path, image)) {
        std::lock_guard<std::mutex> guard(fLock);
        if (fRemember) fUsed.push_back(record.CacheFileName);
        return 0;
      }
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
    // Taken before the decode: a file written meanwhile is decoded again.
    Source source;
    const bool known = Source::Of(record.Path, source);
    const bool made = MakeCalibrationImage(record, image);
    {
      std::lock_guard<std::mutex> guard(fLock);
      fRecords[index].Failure = record.Failure;
      fRecords[index].DecodeWarnings = record.DecodeWarnings;
      fRecords[index].ReaderWarnings = record.ReaderWarnings;
      fRecords[index].BitsPerSample = record.BitsPerSample;
    }
    if (!made) return kCalibrationImageUnreadable;
    // The write reads the pixels through its own header: the caller may
    // let its image go first.
    // A damaged image is decoded again by a later run, which tells of it
    // again: its file is not remembered across runs.
    const bool remember = known && DecodeDamageNotice(record).empty();
    write = [this, index, pixels = image, name = record.Name, source, remember]() mutable -> int32_t {
      try {
        const bool written = WriteCalibrationImageCache(pixels, name);
        pixels.release();
        std::lock_guard<std::mutex> guard(fLock);
        CalibrationImageRecord& r = fRecords[index];
        if (!written) return kCalibrationImageCacheWriteFailed;
        // Another thread may have cached the same image meanwhile: one file
        // per image.
        if (!r.CacheFileName.empty() && !r.CacheFolder.empty())
          std::remove((std::filesystem::path(r.CacheFolder) / r.CacheFileName).string().c_str());
        r.CacheFileName = name;
        r.CacheFolder = fFolder;
        if (fRemember && remember) Remember(r, source);
        return 0;
      } catch (const CalibrationException& e) {
        return e.GetCode();
      } catch (const std::bad_alloc&) {
        return kCalibrationImageOutOfMemory;
      } catch (...) {
        return kCalibrationImageUnreadable;
      }
    };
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
  const int32_t type = DecodeTypeOf(record.Path);
  const ImageFileFormat format = ImageFileFormatOf(record.Path);
  if (!((type == kImageTypeJPEG && format == ImageFileFormat::kJpeg) ||
        (type == kImageTypeTIFF && format == ImageFileFormat::kTiff)))
    return false;
  ImageHeader header;
  if (!ImageFileHeader(record.Path, header) || !header.decodable) return false;
  width = header.width;
  height = header.height;
  return true;
}

void CalibrationImageCache::SetReadBound(uint64_t bytes, const std::string& name) {
  std::lock_guard<std::mutex> guard(fLock);
  fReadBound = bytes;
  fReadBoundName = name;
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
  return WriteCacheFile(
      CalibrationImageCacheBytes(image.cols, image.rows),
      [&](std::FILE* file) { return WriteCacheContents(file, image); }, name);
}

bool CalibrationImageCache::WriteCacheFile(uint64_t bytes, const std::function<bool(std::FILE*)>& contents,
                                           std::string& name) {
  try {
    const std::string stem = "Kstlib-" + std::to_string(gCacheCounter.fetch_add(1));
    {
      std::lock_guard<std::mutex> guard(fLock);
      if (double(CacheBytesInUseLocked() + bytes) / kCacheLimitUnit >= fSizeLimit &&
          !(fRemember && EvictForLocked(bytes)))
        PurgeCacheFilesLocked();
    }
    std::string made;
    std::FILE* file = CreateCacheFile(fFolder, stem, made);
    if (!file) return false;
    bool ok = contents(file);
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

int32_t CalibrationImageCache::KeepImagePart(size_t index, const cv::Mat& image,
                                             const std::vector<std::array<int32_t, 2>>& held) {
  if (!WritesAsCacheFile(image) || held.size() != size_t(image.rows)) return kCalibrationImageCacheWriteFailed;
  uint64_t pixels = 0;
  for (const auto& [first, end] : held) {
    if (first < 0 || end < first || end > image.cols) return kCalibrationImageCacheWriteFailed;
    pixels += uint64_t(end - first);
  }
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (index >= fRecords.size()) return kCalibrationImageUnreadable;
  }
  const auto contents = [&](std::FILE* file) {
    std::vector<uint8_t> header(12 + 8 * held.size());
    PutInt32(header.data(), -1);
    PutInt32(header.data() + 4, image.cols);
    PutInt32(header.data() + 8, image.rows);
    for (size_t y = 0; y < held.size(); ++y) {
      PutInt32(header.data() + 12 + 8 * y, held[y][0]);
      PutInt32(header.data() + 16 + 8 * y, held[y][1]);
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int y = 0; ok && y < image.rows; ++y) {
      const size_t bytes = 3 * size_t(held[size_t(y)][1] - held[size_t(y)][0]);
      ok = std::fwrite(image.ptr(y) + 3 * size_t(held[size_t(y)][0]), 1, bytes, file) == bytes;
    }
    return ok && std::fflush(file) == 0 && std::ferror(file) == 0;
  };
  std::string name;
  if (!WriteCacheFile(12 + 8 * held.size() + 3 * pixels, contents, name)) return kCalibrationImageCacheWriteFailed;
  std::lock_guard<std::mutex> guard(fLock);
  CalibrationImageRecord& r = fRecords[index];
  if (!r.PartFileName.empty()) std::remove(CacheFilePath(r.PartFileName).c_str());
  r.PartFileName = name;
  return 0;
}

uint64_t CalibrationImageCache::CacheBytesInUse() {
  std::lock_guard<std::mutex> guard(fLock);
  return CacheBytesInUseLocked();
}

uint64_t CalibrationImageCache::CacheBytesInUseLocked() {
  uint64_t total = 0;
  std::set<std::string> counted;
  if (fRemember) {
    // Every file the index holds counts, whichever project made it.
    for (const IndexEntry& e : ReadIndex()) {
      uint64_t size = 0;
      if (IsPlainFile(CacheFilePath(e.name), size) && counted.insert(e.name).second) total += size;
    }
  }
  for (CalibrationImageRecord& r : fRecords) {
    uint64_t part = 0;
    if (!r.PartFileName.empty() && FileSize(CacheFilePath(r.PartFileName), part)) total += part;
    if (counted.count(r.CacheFileName) && r.CacheFolder == fFolder) continue;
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
  std::vector<std::string> names;
  for (CalibrationImageRecord& r : fRecords) {
    if (!r.PartFileName.empty()) std::remove(CacheFilePath(r.PartFileName).c_str());
    r.PartFileName.clear();
    if (r.CacheFileName.empty() || r.CacheFolder.empty()) continue;
    std::remove((std::filesystem::path(r.CacheFolder) / r.CacheFileName).string().c_str());
    names.push_back(r.CacheFileName);
    r.CacheFileName.clear();
    r.CacheFolder.clear();
  }
  if (fRemember) Forget(names);
}

}  // namespace kst
