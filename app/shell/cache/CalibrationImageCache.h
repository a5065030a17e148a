#pragma once

// Calibration images and their disk cache. Grid detection and the
// vignetting fit work on 8-bit, 3-channel (blue, green, red) images; an
// image file is decoded once into such an image, which is kept as a cache
// file, so that later steps of the run (and later runs) read its pixels
// back instead of decoding the file again, and no step has to hold the
// decoded images of a whole group in memory.
//
// Cache file: width and height (int32, little-endian), then the pixel rows,
// blue, green, red per pixel, each row padded to a multiple of 4 bytes.
// A part file keeps only some columns of each row, for a step that samples
// no more: -1, width and height (int32), each row's first and end column
// (int32 pairs, first == end for a row with none), then those columns of
// each row back to back, unpadded.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace kst {

// Rows of an 8-bit, 3-channel (blue, green, red) image of width x height
// read on demand: read(first, count, out) puts rows first .. first+count-1
// into `out`, 3 * width bytes a row; false when they cannot be read.
// Of an image kept in part, each row's columns [first, end) are held and
// read; the others of `out` are left as they were.
struct ImageRows {
  int width = 0, height = 0;
  std::function<bool(int first, int count, uint8_t* out)> read;
  // One [first, end) per row; empty when the whole image is held.
  std::vector<std::array<int32_t, 2>> held;
};

// Outcomes of GetCalibrationImage besides 0 (a CalibrationException raised
// while making the image gives its own code).
inline constexpr int32_t kCalibrationImageUnreadable = 7;
inline constexpr int32_t kCalibrationImageCacheWriteFailed = 10;
inline constexpr int32_t kCalibrationImageOutOfMemory = 11;

// What the cache reads and writes of one image of the project.
struct CalibrationImageRecord {
  std::string Name;  // a cache file is made only for a named image
  std::string Path;  // the image file
  // Runtime only: the image's cache file, both empty while it has none.
  std::string CacheFileName;
  std::string CacheFolder;
  // Runtime only: a part file of the image in the cache's folder (empty
  // while it has none), which only ViewCachedImage reads.
  std::string PartFileName;
  // Bits per sample of the image file (8, 16 or 32 for float), 0 until it
  // was decoded: 16-bit and float images hold values linear in light.
  int32_t BitsPerSample = 0;
  // Runtime only, from the last decode: why the file could not be read, in
  // words for the user (empty after a read), how many damaged places of its
  // data the JPEG decoder passed over, and what else its reader could not
  // read as the file meant it (one sentence each).
  std::string Failure;
  uint32_t DecodeWarnings = 0;
  std::vector<std::string> ReaderWarnings;
  // Runtime only: the most memory a decode of the file may take at its
  // peak (0: no bound), and how the user set it ("--memory 400"): a file
  // whose header asks for more is refused before it is read.
  uint64_t ReadBound = 0;
  std::string ReadBoundName;
};

// Decodes the record's file into an 8-bit, 3-channel image (unless its
// header shows that the decode would pass the record's ReadBound): 8-bit samples
// as they are, 16-bit ones scaled by 256 / 65535 and float ones clamped to
// 0..1 and scaled by 256 (both saturating at 255); one plane goes to all
// three channels. Sets the record's BitsPerSample. The file is read through
// the raw engine with the reader of the project's image type (or, without
// a project, of the file's extension): a DNG's demosaiced stage-3 image, a
// JPEG's or TIFF's decoded pixels. False when the file cannot be read or
// holds another kind of image; throws CalibrationException 11 when memory
// runs out, and passes on a cancel (100003).
bool MakeCalibrationImage(CalibrationImageRecord& record, cv::Mat& image);

// The C runtime's heap thresholds of a run over calibration images (the
// calibration program's, the window program's, whose previews are read
// the same way, and of the benchmarks that stand for them): blocks from
// 4 MB on are mapped on their own and given back when freed (left to
// itself, the runtime raises that threshold after each large block freed,
// and every thread's heap then keeps tens of megabytes of image planes it
// no longer uses), and a heap keeps up to 4 MB freed at its top for the next
// image's smaller planes and tiles, which would otherwise fault in afresh on
// every read. Once, before any thread is started.
void SetCalibrationHeapThresholds();

// Why a raw file of a four-colour mosaic (red, green, blue and a fourth
// filter, as in some compact cameras) gives no calibration image.
inline constexpr const char* kFourColourRefusal =
    "it is a raw file of a four-colour mosaic (a fourth colour filter beside red, green and blue), which calibration "
    "does not read";
// Why an image of four ink planes is not read; the window's import says the same.
inline constexpr const char* kCMYKRefusal = "it is a CMYK image: calibration reads grey, RGB or raw samples";
// Why a file whose reader makes nothing of it is not read.
inline constexpr const char* kUndecodedRefusal = "it cannot be decoded: damaged, or an image of a kind not read";

// Why the file at `path` gives no calibration image, in words for the user
// ("it is a FIFO (named pipe), not a file", "it is empty", ...), as far as
// the file tells without a decode.
std::string CalibrationImageRefusal(const std::string& path);
// What the user is told, after the image's name, of an image used although
// its last decode passed over damaged data or its reader warned of what it
// could not read; empty when neither happened.
std::string DecodeDamageNotice(const CalibrationImageRecord& record);

// A private folder of one run's decoded images in the temporary folder,
// "<prefix>XXXXXX", removed with the object. A lock in it, held while the
// run lives, tells the folders of runs that were killed: making one removes
// those of this user first.
class RunCacheFolder {
 public:
  explicit RunCacheFolder(const std::string& prefix);
  ~RunCacheFolder();
  RunCacheFolder(const RunCacheFolder&) = delete;
  RunCacheFolder& operator=(const RunCacheFolder&) = delete;
  // Empty when no folder could be made.
  const std::string& Path() const { return fPath; }
  // Removes the folders "<prefix>XXXXXX" in `parent` of this user whose run
  // is gone: their lock is free, or (made before runs locked them) they are
  // older than an hour.
  static void SweepDeadRuns(const std::string& parent, const std::string& prefix);

 private:
  std::string fPath;
  int fLock = -1;
};

// Bytes per pixel that MakeCalibrationImage takes at its peak for the file
// at `path`, the converted image included: the reader's stages beside it
// (measured on 24-megapixel files: 3.1 for an 8-bit colour JPEG or TIFF and
// 3.0 for a 16-bit colour TIFF, which decode into the image, 10 to 12 for a
// DNG; with a margin). 0 for a
// file of no calibration image type.
double CalibrationImageReadBytesPerPixel(const std::string& path);
// Bytes MakeCalibrationImage takes at its peak for the file at `path` as
// its header declares the image: 0 when the header does not tell.
uint64_t CalibrationImageReadBytes(const std::string& path);
// Why an image whose read needs `need` bytes is not read under a bound of
// `bound` bytes named `name`, in words for the user.
std::string ReadBoundRefusal(uint64_t need, uint64_t bound, const std::string& name);
// Why the file at `path` is not read under `bound` bytes (0: no bound),
// judged from its header's declared frame before any of it is read; empty
// when the frame fits or the header does not tell.
std::string HeaderReadBoundRefusal(const std::string& path, uint64_t bound, const std::string& name);

// The bound on the images a calibration holds at once unless told another.
inline constexpr uint64_t kDefaultImageMemory = uint64_t(400) << 20;
// The most one image's decode may take in a run bounded by `imageMemory`
// (0: no bound) when the user has no way to raise the bound, as in the
// window: half the machine's memory, never less than the bound itself. A
// 16-bit TIFF of a high-resolution camera needs more than the default bound
// to decode; a header that asks for more than this is refused unread.
uint64_t SingleImageReadBound(uint64_t imageMemory);

// Bytes of an image's pixel rows in a cache file.
uint64_t CalibrationImageCacheBytes(int width, int height);

// The cache file format on an open file (read from its start): false when
// the file is short, too long, or its header is not a sane image size.
bool ReadCalibrationImageCache(std::FILE* file, cv::Mat& image);
bool ReadCalibrationImageCache(const std::string& path, cv::Mat& image);
// Creates a new file "<stem>-XXXXXX.tmp" (random XXXXXX) in `folder`
// exclusively, mode 0600, and puts its name into `name`; null on failure.
std::FILE* CreateCacheFile(const std::string& folder, const std::string& stem, std::string& name);
// Writes `image` (8-bit, 3 channels) as a cache file at `path`, through a
// temporary file renamed over it.
bool WriteCalibrationImageCacheFile(const cv::Mat& image, const std::string& path);
// Deletes every cache file in `folder`, those of earlier runs and programs
// included, with the index that remembers them.
void PurgeCacheFolder(const std::string& folder);
// Name of the index a remembering cache keeps in its folder.
inline constexpr const char* kCacheIndexName = "Kstlib-index.txt";
// Images decoded by this process (the image files read whole), for the
// tests and the run's log.
uint64_t CalibrationImageDecodes();

// The images of one project with their cache files in one folder, held to
// a size limit. Safe to call from several threads at once, for different
// images or the same.
class CalibrationImageCache {
 public:
  // Cache files go into `folder`; `sizeLimit` is in the preferences'
  // gigabytes (1020477440 bytes): a new file that would bring the cache to
  // the limit first purges every cache file of the project.
  CalibrationImageCache(std::string folder, double sizeLimit);
  // Deletes the cache files of its images, unless they are kept.
  ~CalibrationImageCache();
  CalibrationImageCache(const CalibrationImageCache&) = delete;
  CalibrationImageCache& operator=(const CalibrationImageCache&) = delete;

  // Adds an image file; its name is the file's name. Returns its index.
  size_t AddImage(const std::string& path);
  // The same, with the cache file it already has (an earlier run's); a
  // file that is gone or broken is decoded again.
  size_t AddImage(const std::string& path, const std::string& cacheFileName, const std::string& cacheFolder);
  // The cache files outlive this object: the images' records keep them for
  // the next run (their owner deletes them with the image).
  void KeepCacheFiles() { fKeep = true; }
  // The cache files outlive this object and the process: an index in the
  // folder names each file with the image file it was decoded from (path,
  // size, times, file number, reader), so that a later cache over the same
  // folder takes it instead of decoding again while the image file is
  // unchanged. The size limit then counts every file the index holds, the
  // least recently used going first. Call before adding images; the
  // records' own cache names are then not used.
  void RememberAcrossRuns();
  size_t Count() const;
  // A copy of image `index`'s record.
  CalibrationImageRecord Record(size_t index) const;
  const std::string& Folder() const { return fFolder; }

  // The image's pixels, from its cache file when it has a readable one,
  // else decoded (MakeCalibrationImage) and cached: 0, or 7 (unreadable or
  // unknown index), 10 (the cache file could not be written), 11 (out of
  // memory) or the code of another CalibrationException.
  int32_t GetCalibrationImage(size_t index, cv::Mat& image);
  int32_t LoadCalibrationImage(size_t index, cv::Mat& image) { return GetCalibrationImage(index, image); }
  // GetCalibrationImage with the writing of a freshly decoded image's cache
  // file left to `write` (empty when there is none to write), which the
  // caller runs once, on any thread, while it works on the image and before
  // it lets the image go; its code (0 or 10, 11, 7) is what
  // GetCalibrationImage would have returned. The image must not be changed
  // until it has run.
  int32_t GetCalibrationImage(size_t index, cv::Mat& image, std::function<int32_t()>& write);
  // Shows `use` the image's pixel rows in its cache file (or, without one,
  // in its part file, the rows' `held` columns only), each read from the
  // file only when asked for: a step that looks at a few pixels of each
  // image then holds little more than those, and maps nothing (mapped
  // pages count in the process's resident size while they are mapped).
  // The rows can be read only during the call. False, `use` not called,
  // when the image has no readable cache or part file.
  bool ViewCachedImage(size_t index, const std::function<void(const ImageRows&)>& use);
  // Keeps of a decoded image only the columns [first, end) of each row
  // that `held` gives (one pair per row), as a part file that
  // ViewCachedImage shows and GetCalibrationImage never takes for the
  // image: for a run whose later steps sample no more of it. 0, or 10
  // when the file cannot be written.
  int32_t KeepImagePart(size_t index, const cv::Mat& image, const std::vector<std::array<int32_t, 2>>& held);
  // The image's pixel size as its decode gives it, told without decoding
  // it: from its cache file's header when it has one, else from the header
  // of a JPEG or TIFF read as such (a raw file's first directory may
  // describe a preview). False when neither tells.
  bool ImageSize(size_t index, int& width, int& height) const;
  // The most memory a decode of an image may take (0: no bound) and how
  // the user set it: see CalibrationImageRecord::ReadBound.
  void SetReadBound(uint64_t bytes, const std::string& name);
  // Bytes per pixel that GetCalibrationImage takes at its peak for the
  // image: its cache file's pixels when it has one, else what decoding its
  // file takes; 0 for an unknown index.
  double ReadBytesPerPixel(size_t index) const;

  // Writes a new cache file for `image` and puts its name into `name`
  // (which must not come in empty): "Kstlib-" + a process-wide counter +
  // "-" + six random characters + ".tmp", created exclusively with mode
  // 0600. Purges first when the size limit is reached.
  bool WriteCalibrationImageCache(const cv::Mat& image, std::string& name);
  // Full path of `name` in the cache folder.
  std::string CacheFilePath(const std::string& name) const;
  bool CacheFileExists(const CalibrationImageRecord& record) const;
  // Size of the cache files of the project's images; a record whose file
  // is gone loses its cache entry.
  uint64_t CacheBytesInUse();
  // Deletes every cache file of the project's images.
  void PurgeCacheFiles();

 private:
  struct Source;
  struct IndexEntry;
  uint64_t CacheBytesInUseLocked();
  // A new cache file of `bytes` that `contents` writes, its name put into
  // `name`, purging first when the size limit is reached.
  bool WriteCacheFile(uint64_t bytes, const std::function<bool(std::FILE*)>& contents, std::string& name);
  void PurgeCacheFilesLocked();
  // Index work, under the folder's lock.
  std::vector<IndexEntry> ReadIndex() const;
  void WriteIndex(const std::vector<IndexEntry>& entries) const;
  void Remember(const CalibrationImageRecord& record, const Source& source);
  void Forget(const std::vector<std::string>& names);
  void MarkUsed();
  // Deletes files the index holds that no image of ours uses, least
  // recently used first, until `bytes` more fit under the limit.
  bool EvictForLocked(uint64_t bytes);

  const std::string fFolder;
  const double fSizeLimit;
  uint64_t fReadBound = 0;
  std::string fReadBoundName;
  bool fKeep = false;
  bool fRemember = false;
  mutable std::mutex fLock;
  std::vector<CalibrationImageRecord> fRecords;
  std::vector<std::string> fUsed;  // index names read back by this cache
};

}  // namespace kst
