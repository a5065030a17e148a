/*
 * Keeps decoded stage-3 images of negatives in a folder, so that a later read can take pixels from
 * there instead of developing the raw file again. Store copies what a file needs and queues it,
 * the writer thread builds, seals and renames the file through Commit, and Read checks the file
 * before the negative adopts its contents. The index ties a key and variant to a numbered file and
 * is changed under folder_lock, which also holds off other processes. Pending stores are shared
 * under fPendingLock. RefreshSettings and WaitForStore must come before the folder lock is taken,
 * since both can lead to code that takes it.
 */
#include "raw/pipe/wz_negative_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_default_manager.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"

namespace {

// One index entry as serialized: 16 key bytes, five 32-bit values and a 64-bit last use, 16 + 20 +
// 8 = 44. The parser's offsets and the serializer's order must change together with it.
constexpr uint32 kEntryBytes = 44;
constexpr uint16 kCacheMagic = 1022;
constexpr uint16 kTagKey = 50781;
constexpr uint16 kTagPrivate = 51113;
constexpr uint16 kTagBaselineExposure = 50730;
constexpr uint16 kTagShadowScale = 50739;
constexpr uint16 kTagSubIFDs = 330;
// Private tags: the stage-3 record, and the check of the whole file (its
// own 16 bytes left out), which a read needs intact.
constexpr uint16 kTagStage3 = 65000;
constexpr uint16 kTagDigest = 65001;
constexpr uint32 kStage3RecordVersion = 1;
constexpr uint64 kMaxCacheFileBytes = uint64(1) << 30;
const char* const kIndexName = "Index.dat";
// The lock sits on a file of its own because the index is replaced by a rename. A lock on the
// index would stay with the old inode while the next process locked the new one.
const char* const kLockName = "Index.lock";

std::unique_ptr<wz_negative_cache> gNegativeCache;
uint32 gLargePreviewSize = 1024;
// Atomic because reads count here without holding gWZNegativeCacheMutex.
std::atomic<uint64> gServedReads{0};

// Rounds up to whole 4096-byte pages, so that sums come near what files take on disk: 1 becomes
// 4096, 4096 stays, 4097 becomes 8192, and 0 stays 0.
uint64 RoundCachePage(uint64 x) { return (x + 4095) / 4096 * 4096; }

uint64 CacheNow() {
  const wz_file_system* fs = wz_file_system::Get();
  return fs ? fs->Now() : 0;
}

// ---------------------------------------------------------------- bytes out

struct cache_writer {
  std::vector<uint8> fBytes;
  void U16(uint16 v) { Raw(&v, 2); }
  void U32(uint32 v) { Raw(&v, 4); }
  void U64(uint64 v) { Raw(&v, 8); }
  void Raw(const void* p, size_t n) {
    const uint8* b = static_cast<const uint8*>(p);
    fBytes.insert(fBytes.end(), b, b + n);
  }
  // Overwrites four bytes already written, so `at` + 4 must not pass Size(). It fills in offsets
  // known only after later data has been placed.
  void Patch32(size_t at, uint32 v) { std::memcpy(&fBytes[at], &v, 4); }
  // Pads to an even offset, where TIFF wants directories and out-of-line values to begin.
  void Align() {
    if (fBytes.size() & 1) fBytes.push_back(0);
  }
  size_t Size() const { return fBytes.size(); }
};

// ----------------------------------------------------------------- bytes in

// Bounds-checked reads in either byte order; anything outside is bad format.
struct cache_reader {
  const uint8* fData;
  size_t fSize;
  // True when the file's byte order is not this machine's. U16 and U32 then turn the bytes round,
  // while raw bytes reached through fData come as they lie.
  bool fSwap;

  void Need(uint64 at, uint64 n) const {
    // The first test keeps fSize - at from wrapping, and at + n is never formed, so a huge offset
    // or length from a damaged file cannot overflow into range.
    if (at > fSize || n > fSize - at) dng_throw_bad_format("cache file cut short");
  }
  uint16 U16(uint64 at) const {
    Need(at, 2);
    uint16 v;
    // Copied with memcpy because an offset from the file may be odd, and a direct load through a
    // cast pointer would need alignment.
    std::memcpy(&v, fData + at, 2);
    return fSwap ? uint16(v >> 8 | v << 8) : v;
  }
  uint32 U32(uint64 at) const {
    Need(at, 4);
    uint32 v;
    std::memcpy(&v, fData + at, 4);
    return fSwap ? __builtin_bswap32(v) : v;
  }
};

struct cache_ifd_entry {
  uint16 fTag = 0;
  uint16 fType = 0;
  uint32 fCount = 0;
  // Counted from the start of the file. It points either into the entry's own last four bytes or
  // to the place those bytes name, so readers need not tell the two apart.
  uint64 fValueAt = 0;  // where the values start
};

// Zero marks a type this cache does not use, and ReadCacheIFD passes over such an entry.
uint32 CacheTypeSize(uint16 type) {
  switch (type) {
    case ttByte:
    case ttUndefined: return 1;
    case ttShort: return 2;
    case ttLong: return 4;
    case ttRational:
    case ttSRational: return 8;
    default: return 0;
  }
}

// Reads one TIFF directory: a 16-bit count, then 12 bytes an entry. The values of the entries it
// returns have been checked to lie inside the file, which later copies out of fData rely on. The
// offset of a next directory is not followed.
std::vector<cache_ifd_entry> ReadCacheIFD(const cache_reader& r, uint64 at) {
  const uint16 count = r.U16(at);
  if (count > 100) dng_throw_bad_format("cache directory too long");
  std::vector<cache_ifd_entry> entries;
  for (uint16 i = 0; i < count; ++i) {
    const uint64 e = at + 2 + 12 * uint64(i);
    cache_ifd_entry entry{r.U16(e), r.U16(e + 2), r.U32(e + 4), e + 8};
    const uint32 size = CacheTypeSize(entry.fType);
    if (size == 0) continue;
    // Multiplied in 64 bits, as a count near 2^32 times 8 would wrap in 32. One short is 2 bytes
    // and stays in the entry; a 16-byte key is over 4, so the entry holds its offset instead.
    const uint64 bytes = uint64(size) * entry.fCount;
    if (bytes > 4) entry.fValueAt = r.U32(e + 8);
    r.Need(entry.fValueAt, bytes);
    entries.push_back(entry);
  }
  return entries;
}

// The first entry wins when a tag is repeated. The pointer goes into `entries` and lives no longer
// than that vector.
const cache_ifd_entry* FindTag(const std::vector<cache_ifd_entry>& entries, uint16 tag) {
  for (const cache_ifd_entry& e : entries)
    if (e.fTag == tag) return &e;
  return nullptr;
}

// Reads integer values only; the rational types end in bad format here and are read by their
// callers with U32 pairs.
uint32 TagValue(const cache_reader& r, const cache_ifd_entry& e, uint32 cache_index) {
  if (cache_index >= e.fCount) dng_throw_bad_format("cache value missing");
  switch (e.fType) {
    case ttByte:
    case ttUndefined: r.Need(e.fValueAt + cache_index, 1); return r.fData[e.fValueAt + cache_index];
    case ttShort: return r.U16(e.fValueAt + 2 * uint64(cache_index));
    case ttLong: return r.U32(e.fValueAt + 4 * uint64(cache_index));
    default: dng_throw_bad_format("cache value of another type");
  }
}

uint32 RequiredTag(const cache_reader& r, const std::vector<cache_ifd_entry>& entries, uint16 tag) {
  const cache_ifd_entry* e = FindTag(entries, tag);
  if (!e) dng_throw_bad_format("cache image tag missing");
  return TagValue(r, *e, 0);
}

// Chunky samples of a whole image in memory, as a cache file holds them.
dng_pixel_buffer ChunkyBuffer(const dng_int_rect& area, uint32 planes, uint32 pixelType, uint32 pixelSize, void* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlanes = planes;
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(area.Width() * planes);
  buffer.fPlaneStep = 1;
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = pixelSize;
  buffer.fData = data;
  return buffer;
}

// Rebuilds one image from its directory, taking only the layout UnsealedCacheFile writes:
// uncompressed, chunky, one strip. The image is placed at the origin, since the directory holds a
// size but no position.
std::unique_ptr<dng_image> ReadCacheImage(dng_host& host, const cache_reader& r, uint64 at) {
  const std::vector<cache_ifd_entry> tags = ReadCacheIFD(r, at);
  const uint32 width = RequiredTag(r, tags, 256), height = RequiredTag(r, tags, 257);
  const uint32 planes = RequiredTag(r, tags, 277), bits = RequiredTag(r, tags, 258);
  const cache_ifd_entry* format = FindTag(tags, 339);
  const uint32 sampleFormat = format ? TagValue(r, *format, 0) : 1;
  if (RequiredTag(r, tags, 259) != 1 || (FindTag(tags, 284) && RequiredTag(r, tags, 284) != 1)) {
    dng_throw_bad_format("cache image layout");
  }
  // These limits come before the length is worked out: at most 65535 * 65535 * 4 planes * 4 bytes,
  // which fits easily in 64 bits.
  if (width == 0 || height == 0 || width > 65535 || height > 65535 || planes == 0 || planes > 4) {
    dng_throw_bad_format("cache image size");
  }
  uint32 pixelType = 0;
  if (bits == 8 && sampleFormat == 1) pixelType = ttByte;
  if (bits == 16 && sampleFormat == 1) pixelType = ttShort;
  if (bits == 32 && sampleFormat == 3) pixelType = ttFloat;
  // Accepted are 8-bit and 16-bit unsigned and 32-bit float samples. Any other pairing, such as
  // 16-bit float, leaves pixelType at zero and is refused.
  if (!pixelType) dng_throw_bad_format("cache image samples");
  const uint64 bytes = uint64(width) * height * planes * (bits / 8);
  const uint32 offset = RequiredTag(r, tags, 273);
  // The strip length must equal what the size implies, so that the one bounds check below covers
  // all the samples Put will read.
  if (RequiredTag(r, tags, 279) != bytes) dng_throw_bad_format("cache image length");
  r.Need(offset, bytes);
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), planes, pixelType);
  // Tested on the address, not the file offset, because samples are read through a typed pointer.
  // A file we wrote has its samples at a multiple of 4, so one read into fresh memory normally
  // goes straight in without the copy below.
  const bool aligned = reinterpret_cast<uintptr_t>(r.fData + offset) % (bits / 8) == 0;
  if ((!r.fSwap || bits == 8) && aligned) {
    // Put only reads the samples.
    image->Put(ChunkyBuffer(image->Bounds(), planes, pixelType, bits / 8, const_cast<uint8*>(r.fData + offset)));
    return image;
  }
  std::vector<uint8> samples(r.fData + offset, r.fData + offset + bytes);
  if (r.fSwap && bits > 8) {
    // Turns the bytes of each sample round in the copy: 12 34 becomes 34 12. Single-byte samples
    // have no order and skip this.
    for (size_t i = 0; i < samples.size(); i += bits / 8) std::reverse(&samples[i], &samples[i] + bits / 8);
  }
  image->Put(ChunkyBuffer(image->Bounds(), planes, pixelType, bits / 8, samples.data()));
  return image;
}

// A check of a whole cache file's bytes, which finds damage and cut files
// at memory speed (an MD5 of a stage-3 image took longer than reading the
// raw file). Four lanes of 64-bit words, the stream's length mixed in last.
class cache_checksum {
 public:
  // Takes the stream in pieces of any size with the same result as in one call. After 70 bytes two
  // blocks of 32 are mixed and 6 bytes held; the next call fills the missing 26 before it goes
  // back to whole blocks from `data`.
  void Process(const uint8* data, size_t size) {
    fLength += size;
    while (size) {
      if (fHeld == 0 && size >= 32) {
        const size_t blocks = size / 32;
        for (size_t b = 0; b < blocks; ++b) Block(data + 32 * b);
        data += 32 * blocks;
        size -= 32 * blocks;
        continue;
      }
      const size_t n = std::min(size, size_t(32) - fHeld);
      std::memcpy(fBuffer + fHeld, data, n);
      fHeld += n;
      data += n;
      size -= n;
      if (fHeld == 32) {
        Block(fBuffer);
        fHeld = 0;
      }
    }
  }
  // To be called once, after the last Process, because it mixes the held bytes into the lanes. A
  // short last block is filled with zeros, and the length tells apart streams that differ only in
  // trailing zeros.
  dng_digest16 Result() {
    if (fHeld) {
      std::memset(fBuffer + fHeld, 0, 32 - fHeld);
      Block(fBuffer);
    }
    uint64 a = fLane[0] ^ Rotate(fLane[1], 17) ^ Rotate(fLane[2], 34) ^ Rotate(fLane[3], 51) ^ fLength;
    uint64 b = Rotate(fLane[0], 29) ^ fLane[1] ^ Rotate(fLane[2], 7) ^ Rotate(fLane[3], 43) ^ (fLength * kP1);
    a = Mix(a);
    b = Mix(b ^ a);
    dng_digest16 digest;
    for (uint32 i = 0; i < 8; ++i) {
      // Written out by shifts, low byte first, so the digest does not depend on the machine's byte
      // order.
      digest.data[i] = uint8(a >> (8 * i));
      digest.data[8 + i] = uint8(b >> (8 * i));
    }
    return digest;
  }

 private:
  static constexpr uint64 kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full;
  static uint64 Rotate(uint64 x, int n) { return (x << n) | (x >> (64 - n)); }
  static uint64 Mix(uint64 x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
  }
  void Block(const uint8* p) {
    for (uint32 k = 0; k < 4; ++k) {
      uint64 w;
      std::memcpy(&w, p + 8 * k, 8);
      // Words are taken as little-endian on each machine, so a digest stored by one can be checked
      // by the other.
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      fLane[k] = Rotate(fLane[k] ^ (w * kP2), 31) * kP1;
    }
  }
  uint64 fLane[4] = {kP1, kP2, kP1 ^ kP2, ~kP1};
  uint8 fBuffer[32] = {};
  size_t fHeld = 0;
  uint64 fLength = 0;
};

// The check of the file without the 16 bytes at `at`, where it is kept.
dng_digest16 CacheFileDigest(const uint8* data, size_t size, uint64 at) {
  if (at > size || size - at < 16) dng_throw_bad_format("cache file cut short");
  cache_checksum check;
  check.Process(data, size_t(at));
  check.Process(data + at + 16, size - size_t(at) - 16);
  return check.Result();
}

void PutReal(cache_writer& w, real64 value) {
  uint64 bits;
  std::memcpy(&bits, &value, 8);
  w.U64(bits);
}

real64 GetReal(const cache_reader& r, uint64 at) {
  const uint64 lo = r.U32(at), hi = r.U32(at + 4);
  // Each half has already had its own bytes turned by U32, but in a file of the other byte order
  // the halves are swapped too: the first word is then the high one.
  const uint64 bits = r.fSwap ? (lo << 32 | hi) : (hi << 32 | lo);
  real64 value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Lays the record out at fixed offsets: version, level count and flags at 0, three reals at 12,
// six rationals at 36, Bayer phase at 84, neutral count at 92 and the neutrals from 96. Three
// neutrals make 96 + 24 = 120 bytes. ReadStage3Record reads by these numbers, so a change here
// needs a new record version.
std::vector<uint8> Stage3RecordBytes(const wz_stage3_record& record, uint32 levels) {
  cache_writer w;
  w.U32(kStage3RecordVersion);
  w.U32(levels);
  w.U32((record.fIsPreview ? 1u : 0u) | (record.fKeepsMosaicInfo ? 2u : 0u) | (record.fHasBayerOrigin ? 4u : 0u));
  PutReal(w, record.fRawToFullScaleH);
  PutReal(w, record.fRawToFullScaleV);
  PutReal(w, record.fStage3Gain);
  for (const dng_unsigned_rational* q : {&record.fCropOriginH, &record.fCropOriginV, &record.fCropSizeH,
                                         &record.fCropSizeV, &record.fScaleH, &record.fScaleV}) {
    w.U32(q->n);
    w.U32(q->d);
  }
  w.U32(uint32(record.fBayerPhase.v));
  w.U32(uint32(record.fBayerPhase.h));
  // Capped at what a dng_vector holds, the same limit the reader refuses to pass.
  const uint32 neutrals = uint32(std::min<size_t>(record.fBayerNeutral.size(), dng_vector::kMaxCount));
  w.U32(neutrals);
  for (uint32 i = 0; i < neutrals; ++i) PutReal(w, record.fBayerNeutral[i]);
  return std::move(w.fBytes);
}

// Three words, three reals, six rationals, then the two phase words and the neutral count: 96
// bytes before the neutrals.
constexpr uint32 kStage3RecordFixedBytes = 12 + 24 + 48 + 12;

// The record's level count (1 .. 6); bad format for anything else.
uint32 ReadStage3Record(const cache_reader& r, const cache_ifd_entry& e, wz_stage3_record& record) {
  // The caller has checked that the type is ttUndefined, so fCount is a length in bytes and covers
  // all the fixed offsets read below.
  if (e.fCount < kStage3RecordFixedBytes) dng_throw_bad_format("cache stage-3 record cut short");
  const uint64 at = e.fValueAt;
  if (r.U32(at) != kStage3RecordVersion) dng_throw_bad_format("cache stage-3 record of another version");
  const uint32 levels = r.U32(at + 4);
  if (levels < 1 || levels > kWZPyramidLevels) dng_throw_bad_format("cache stage-3 level count");
  const uint32 flags = r.U32(at + 8);
  record.fIsPreview = (flags & 1) != 0;
  record.fKeepsMosaicInfo = (flags & 2) != 0;
  record.fHasBayerOrigin = (flags & 4) != 0;
  record.fRawToFullScaleH = GetReal(r, at + 12);
  record.fRawToFullScaleV = GetReal(r, at + 20);
  record.fStage3Gain = GetReal(r, at + 28);
  for (real64 v : {record.fRawToFullScaleH, record.fRawToFullScaleV, record.fStage3Gain}) {
    // Written as !(v > 0.0), which turns away zero and negative values. Infinities and NaN fail
    // the first test.
    if (!std::isfinite(v) || !(v > 0.0) || v > 1.0e6) dng_throw_bad_format("cache stage-3 scale");
  }
  dng_unsigned_rational* rationals[] = {&record.fCropOriginH, &record.fCropOriginV, &record.fCropSizeH,
                                        &record.fCropSizeV,   &record.fScaleH,      &record.fScaleV};
  for (uint32 i = 0; i < 6; ++i) *rationals[i] = dng_unsigned_rational(r.U32(at + 36 + 8 * i), r.U32(at + 40 + 8 * i));
  record.fBayerPhase = dng_int_point(int32(r.U32(at + 84)), int32(r.U32(at + 88)));
  // The phase is a position within the 2 x 2 Bayer cell, so each part is 0 or 1.
  if (record.fBayerPhase.v < 0 || record.fBayerPhase.v > 1 || record.fBayerPhase.h < 0 || record.fBayerPhase.h > 1) {
    dng_throw_bad_format("cache Bayer phase");
  }
  const uint32 neutrals = r.U32(at + 92);
  // The count is limited before it is multiplied, so 8 * neutrals cannot wrap. The record must
  // then be exactly as long as its count says, with no bytes left over.
  if (neutrals > dng_vector::kMaxCount || e.fCount != kStage3RecordFixedBytes + 8 * neutrals) {
    dng_throw_bad_format("cache stage-3 record length");
  }
  record.fBayerNeutral.clear();
  for (uint32 i = 0; i < neutrals; ++i) {
    const real64 v = GetReal(r, at + kStage3RecordFixedBytes + 8 * i);
    if (!std::isfinite(v)) dng_throw_bad_format("cache Bayer neutral");
    record.fBayerNeutral.push_back(v);
  }
  return levels;
}

// ------------------------------------------------------------------- files

class folder_lock {
 public:
  explicit folder_lock(const std::string& folder) {
    // Created on first use and left in place, since deleting it would let two processes lock
    // different files of the same name. O_CLOEXEC keeps a child program from carrying the lock on.
    fFd = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fFd < 0 || ::flock(fFd, LOCK_EX) != 0) dng_throw_open_failure("negative cache lock");
  }
  ~folder_lock() {
    // Closing the descriptor releases the lock.
    if (fFd >= 0) ::close(fFd);
  }
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

 private:
  int fFd = -1;
};

// Whole-file replacement: a private temporary file in the folder, synced,
// then renamed over the name. Cache files skip the sync: one torn by a crash fails its check and is
// read from the raw file instead, and syncing a stage-3 image held up
// every read that stored one.
// The temporary file holding the bytes, named in `temp`; false (and no
// file) when it cannot be written whole.
bool WriteTemporaryCacheFile(const std::string& folder, const std::vector<uint8>& bytes, bool sync, std::string& temp) {
  // Made in the cache folder itself, because rename replaces a name in one step only within a file
  // system. mkostemp writes the name it chose over the X's, which is how the caller learns it.
  temp = folder + "/.kestrin-cache-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
    // call is repeated; any other result that is not positive ends in failure.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ok = false;
    }
  }
  ok = ok && (!sync || ::fsync(fd) == 0);
  // close comes first in the expression so that it runs even after a failed write. Its own failure
  // counts too, as some file systems report a write error only then.
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool ReplaceCacheFile(const std::string& folder, const std::string& name, const std::vector<uint8>& bytes,
                      bool sync = true) {
  std::string temp;
  if (!WriteTemporaryCacheFile(folder, bytes, sync, temp)) return false;
  // Whoever opens the name gets the old file or the new one whole, never a part.
  if (::rename(temp.c_str(), (folder + "/" + name).c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

// A whole cache file straight into memory of its size (not cleared first:
// a stage-3 image's file is large); false for one beyond the limit or that
// changed length while read.
bool ReadWholeCacheFile(const std::string& path, uint64 limit, std::unique_ptr<uint8[]>& data, size_t& size) {
  // After a false result `data` and `size` may already be set and must not be used.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close{fd};
  struct stat st {};
  // Checked before allocating, so an empty file, one over the limit or something that is no
  // regular file costs no memory.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64(st.st_size) > limit) return false;
  size = size_t(st.st_size);
  data.reset(new uint8[size]);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  uint8 more;
  // One more read must find the end of the file. If it yields a byte, the file grew after its size
  // was taken.
  return ::read(fd, &more, 1) == 0;
}

// False for a file beyond the limit, unless only its first bytes are wanted.
bool ReadCacheBytes(const std::string& path, uint64 limit, std::vector<uint8>& bytes, bool head = false) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  // One allocation for a stage-3 image's file rather than a doubling run.
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(size_t(std::min<uint64>(uint64(st.st_size), limit)));
  uint8 chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A file of exactly `limit` bytes passes in both modes. One byte more fails the read, or with
    // `head` is cut off at the limit and still succeeds.
    if (bytes.size() + size_t(n) > limit) {
      if (head) bytes.insert(bytes.end(), chunk, chunk + (limit - bytes.size()));
      ok = head;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return ok;
}

bool CacheFileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Gone afterwards, whether deleted now or missing already.
bool RemoveCacheFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

struct cache_index {
  std::vector<wz_negative_cache_entry> fEntries;

  // A plain search in order. The pointer goes into fEntries, so it must not be used after an entry
  // is added or erased, as TrimCache may do.
  wz_negative_cache_entry* Find(const dng_digest16& key, uint32 variant) {
    for (wz_negative_cache_entry& e : fEntries)
      if (e.fKey == key && e.fVariant == variant) return &e;
    return nullptr;
  }
};

// False when the index exists but cannot be read. Another version gives an
// empty index; the cache files it named go when the cache next starts.
bool LoadCacheIndex(const std::string& folder, cache_index& result) {
  result.fEntries.clear();
  const std::string path = folder + "/" + kIndexName;
  if (!CacheFileExists(path)) return true;
  std::vector<uint8> bytes;
  // An index beyond the cap is read up to it; the next save drops the rest.
  if (!ReadCacheBytes(path, 4 + uint64(kEntryBytes) * kWZNegativeCacheMaxEntries, bytes, true)) {
    return false;
  }
  // A file too short for its version is no index of ours: an empty one
  // replaces it.
  if (bytes.size() < 4) return true;
  // The result is not looked at: an index of another version leaves fEntries empty, which is what
  // the caller should go on with.
  wz_parse_negative_cache_index(bytes.data(), bytes.size(), CacheNow(), result.fEntries);
  return true;
}

// An index that only moves last uses is not synced: one lost to a crash
// costs an order of eviction, and every cache file carries its key and
// check, so no index can serve another's pixels. Syncing it held up every
// served read on a busy disk.
bool SaveCacheIndex(const std::string& folder, const cache_index& idx, bool sync = true) {
  return ReplaceCacheFile(folder, kIndexName, wz_serialize_negative_cache_index(idx.fEntries), sync);
}

// The number N of a name "Cache%010u.dat".
bool ParseCacheFileName(const std::string& name, uint32& number) {
  // 5 letters, 10 digits and 4 for the ending make 19, so "Cache0000000012.dat" gives 12. Ten
  // digits can exceed 32 bits, hence the 64-bit sum and the range check. Zero is no file number,
  // and `number` is left alone on failure.
  if (name.size() != 19 || name.compare(0, 5, "Cache") != 0 || name.compare(15, 4, ".dat") != 0) return false;
  uint64 n = 0;
  for (size_t i = 5; i < 15; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + uint64(name[i] - '0');
  }
  if (n == 0 || n > 0xFFFFFFFFull) return false;
  number = uint32(n);
  return true;
}

// A temporary file ReplaceCacheFile makes.
bool IsCacheTemporaryName(const std::string& name) {
  // The 15 characters of the prefix and the 6 that mkostemp fills in.
  return name.size() == 21 && name.compare(0, 15, ".kestrin-cache-") == 0;
}

// A cache file of ours by its first bytes, whatever follows.
bool IsOwnCacheFile(const std::string& path) {
  std::vector<uint8> head;
  if (!ReadCacheBytes(path, 4, head, true) || head.size() < 4) return false;
  // 1022 is 0x03FE, so a little-endian file begins I I FE 03 and a big-endian one M M 03 FE. Tidy
  // deletes by this test, which spares a file of someone else's that merely has a matching name.
  return (head[0] == 'I' && head[1] == 'I' && head[2] == (kCacheMagic & 0xFF) && head[3] == (kCacheMagic >> 8)) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == (kCacheMagic >> 8) && head[3] == (kCacheMagic & 0xFF));
}

struct folder_file {
  std::string fName;
  uint64 fSize = 0;
  int64 fModified = 0;  // seconds
};

// The regular files of the folder.
std::vector<folder_file> ListCacheFolder(const std::string& folder) {
  std::vector<folder_file> files;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened reads as empty, so TrimCache then counts only what the index
  // names.
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    // Links are looked at themselves and not followed, so they are left out with the directories.
    // A file deleted since readdir named it is skipped as well.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({entry->d_name, uint64(st.st_size), int64(st.st_mtim.tv_sec)});
  }
  ::closedir(dir);
  return files;
}

bool NamedByIndex(const cache_index& idx, const std::string& name) {
  uint32 number;
  if (!ParseCacheFileName(name, number)) return false;
  return std::any_of(idx.fEntries.begin(), idx.fEntries.end(),
                     [&](const wz_negative_cache_entry& e) { return e.fFileNumber == number; });
}

// The budget is the folder's: what else lies in it (files of others, a
// store's temporary file) counts with what the index names.
void TrimCache(const std::string& folder, cache_index& idx, uint64 budget) {
  // The index file's own share is estimated at 48 bytes an entry: 100 entries give 4804 bytes,
  // counted as 8192. The loop below leaves Index.dat out so that it is not counted twice.
  uint64 total = RoundCachePage(uint64(idx.fEntries.size()) * 48 + 4);
  for (const wz_negative_cache_entry& e : idx.fEntries) total += RoundCachePage(e.fFileLength);
  for (const folder_file& f : ListCacheFolder(folder)) {
    if (f.fName != kIndexName && !NamedByIndex(idx, f.fName)) total += RoundCachePage(f.fSize);
  }
  const auto over = [&] { return total > budget || idx.fEntries.size() > kWZNegativeCacheMaxEntries; };
  if (!over()) return;
  // Latest use first, so the entries to give up stand at the end.
  std::stable_sort(
      idx.fEntries.begin(), idx.fEntries.end(),
      [](const wz_negative_cache_entry& a, const wz_negative_cache_entry& b) { return a.fLastUse > b.fLastUse; });
  // From the least recently used end; a file that cannot be deleted keeps
  // its entry (and its place in the count) so that it is tried again.
  for (size_t i = idx.fEntries.size(); i-- > 0 && over();) {
    const wz_negative_cache_entry& e = idx.fEntries[i];
    if (!RemoveCacheFile(folder + "/" + wz_negative_cache_file_name(e.fFileNumber))) continue;
    // The min keeps the unsigned total from wrapping below zero, which would read as far over
    // budget and empty the cache.
    total -= std::min(total, RoundCachePage(e.fFileLength));
    // Erasing at i moves only entries already visited, those whose files could not be deleted, so
    // the walk towards the front misses none.
    idx.fEntries.erase(idx.fEntries.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace

// Gives the stage-3 image alone, or nothing when it could not be rebuilt from a file: no image, an
// origin other than 0,0, a transparency mask, planes that do not match the colour channels, or
// samples neither short nor float. The pointer is borrowed from the negative.
std::vector<const dng_image*> wz_negative_cache_levels(wz_negative& negative) {
  std::vector<const dng_image*> levels;
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3 || stage3->Bounds().t != 0 || stage3->Bounds().l != 0 || negative.TransparencyMask() ||
      stage3->Planes() != negative.ColorChannels() ||
      (stage3->PixelType() != ttShort && stage3->PixelType() != ttFloat)) {
    return levels;
  }
  // The pyramid's levels are not kept: a served negative makes them from
  // its stage-3 image as a read one does, when a render first needs them.
  levels.push_back(stage3);
  return levels;
}

uint64 wz_negative_cache_served_reads() { return gServedReads.load(); }

std::string wz_negative_cache_file_name(uint32 number) {
  char name[32];
  std::snprintf(name, sizeof(name), "Cache%010u.dat", number);
  return name;
}

uint64 wz_negative_cache_budget(real64 gigabytes) {
  // Held between 1 and 200, with 1 standing in for infinities and NaN.
  const real64 g = std::max(1.0, std::min(std::isfinite(gigabytes) ? gigabytes : 1.0, 200.0));
  // Rounded to whole KiB and then multiplied: 1.5 gives 1572864 KiB, or 1610612736 bytes.
  return uint64(std::llround(g * 1048576.0)) * 1024;
}

// False only for data under 4 bytes or an unknown version. A cut index still gives its whole
// entries: of 100 bytes, 96 follow the version and hold two entries of 44, and the last 8 are
// dropped.
bool wz_parse_negative_cache_index(const uint8* data, size_t size, uint64 now,
                                   std::vector<wz_negative_cache_entry>& entries) {
  entries.clear();
  if (size < 4) return false;
  uint32 version;
  std::memcpy(&version, data, 4);
  // The version word also tells the byte order: if it matches only with its bytes turned round,
  // the file came from a machine of the other order and the numbers are swapped too.
  const bool swap = version != kWZNegativeCacheIndexVersion;
  if (swap && __builtin_bswap32(version) != kWZNegativeCacheIndexVersion) return false;
  const cache_reader r{data, size, swap};
  const uint64 count = std::min<uint64>((size - 4) / kEntryBytes, kWZNegativeCacheMaxEntries);
  entries.reserve(size_t(count));
  for (uint64 i = 0; i < count; ++i) {
    const uint64 at = 4 + kEntryBytes * i;
    wz_negative_cache_entry e;
    std::memcpy(e.fKey.data, data + at, 16);
    e.fVariant = r.U32(at + 16);
    e.fSize = r.U32(at + 20);
    e.fComplete = r.U32(at + 24);
    e.fFileNumber = r.U32(at + 28);
    e.fFileLength = r.U32(at + 32);
    const uint64 lo = r.U32(at + 36), hi = r.U32(at + 40);
    // A last use later than now, as after the clock was set back, would keep its entry at the
    // front of the eviction order for a long time, so it is brought down to now.
    e.fLastUse = std::min(swap ? (lo << 32 | hi) : (hi << 32 | lo), now);
    entries.push_back(e);
  }
  return true;
}

// Writes the layout the parser reads, in this machine's byte order. The five values must keep this
// order to match the parser's offsets 16 to 32.
std::vector<uint8> wz_serialize_negative_cache_index(const std::vector<wz_negative_cache_entry>& entries) {
  cache_writer w;
  w.U32(kWZNegativeCacheIndexVersion);
  for (const wz_negative_cache_entry& e : entries) {
    w.Raw(e.fKey.data, 16);
    for (uint32 v : {e.fVariant, e.fSize, e.fComplete, e.fFileNumber, e.fFileLength}) w.U32(v);
    w.U64(e.fLastUse);
  }
  return std::move(w.fBytes);
}

// What a cache file keeps of a negative, copied off it; the images are the
// caller's.
struct wz_negative_cache_parts {
  std::vector<uint8> fPrivate;
  dng_signed_rational fExposure;
  dng_unsigned_rational fShadow;
  std::vector<uint8> fStage3Record;       // with levels only
  // Borrowed pointers: the images must live until the file's bytes are made. A store that waits
  // points them at its own clones.
  std::vector<const dng_image*> fImages;  // the levels first
  uint32 fLevelCount = 0;
};

namespace {

// Gathers what a file will hold. The levels go before the other images because the reader tells
// them apart by position alone: the first fLevelCount are levels. With `given` null the negative's
// own cache images are taken.
wz_negative_cache_parts PartsOf(const wz_negative& negative, const std::vector<std::unique_ptr<dng_image>>* given,
                                const std::vector<const dng_image*>* levels) {
  wz_negative_cache_parts parts;
  parts.fLevelCount = levels ? uint32(std::min<size_t>(levels->size(), kWZNegativeCacheMaxImages)) : 0;
  for (uint32 i = 0; i < parts.fLevelCount; ++i) parts.fImages.push_back((*levels)[i]);
  for (const auto& image : given ? *given : negative.CacheImages()) parts.fImages.push_back(image.get());
  if (const dng_memory_block* data = negative.PrivateData(); data && data->LogicalSize()) {
    const uint8* bytes = static_cast<const uint8*>(data->Buffer());
    parts.fPrivate.assign(bytes, bytes + data->LogicalSize());
  }
  parts.fExposure = negative.BaselineExposureR();
  parts.fShadow = negative.ShadowScaleR();
  if (parts.fLevelCount) parts.fStage3Record = Stage3RecordBytes(negative.Stage3Record(), parts.fLevelCount);
  return parts;
}

// A cache file without its check, which goes at `digestAt` (SealCacheFile).
std::vector<uint8> UnsealedCacheFile(const wz_negative_cache_parts& parts, const dng_digest16& key, uint32& digestAt) {
  const std::vector<const dng_image*>& images = parts.fImages;
  const uint32 levelCount = parts.fLevelCount;
  const uint32 imageCount = std::min<uint32>(uint32(images.size()), kWZNegativeCacheMaxImages);
  const uint32 privateBytes = uint32(parts.fPrivate.size());

  cache_writer w;
  w.Raw("II", 2);
  w.U16(kCacheMagic);
  w.U32(8);
  // Directory 0: values that do not fit an entry follow it, patched in.
  const uint16 tagCount = uint16(5 + (privateBytes ? 1 : 0) + (imageCount ? 1 : 0) + (levelCount ? 1 : 0));
  w.U16(tagCount);
  // A value too long for its entry: its bytes, and where in the file the entry's offset field
  // waits for their position.
  struct pending {
    size_t at;
    std::vector<uint8> bytes;
  };
  std::vector<pending> later;
  // Writes one 12-byte directory entry. Up to 4 bytes go into the entry itself, padded with zeros;
  // longer values are copied to `later`, with the offset field left at zero.
  const auto entry = [&](uint16 tag, uint16 type, uint32 count, const void* data, uint32 bytes) {
    w.U16(tag);
    w.U16(type);
    w.U32(count);
    if (bytes <= 4) {
      uint8 inline_value[4] = {};
      std::memcpy(inline_value, data, bytes);
      w.Raw(inline_value, 4);
    } else {
      later.push_back(
          {w.Size(), std::vector<uint8>(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + bytes)});
      w.U32(0);
    }
  };
  entry(kTagKey, ttByte, 16, key.data, 16);
  if (privateBytes) entry(kTagPrivate, ttUndefined, privateBytes, parts.fPrivate.data(), privateBytes);
  const int32 exposureValues[2] = {parts.fExposure.n, parts.fExposure.d};
  entry(kTagBaselineExposure, ttSRational, 1, exposureValues, 8);
  const uint32 shadowValues[2] = {parts.fShadow.n, parts.fShadow.d};
  entry(kTagShadowScale, ttRational, 1, shadowValues, 8);
  std::vector<uint32> subOffsets(imageCount, 0);
  size_t subAt = 0;
  if (imageCount) {
    // The value field begins 8 bytes into the entry, after tag, type and count. This must be taken
    // before the entry is written.
    subAt = w.Size() + 8;
    entry(kTagSubIFDs, ttLong, imageCount, subOffsets.data(), 4 * imageCount);
  }
  if (levelCount) {
    const std::vector<uint8>& record = parts.fStage3Record;
    entry(kTagStage3, ttUndefined, uint32(record.size()), record.data(), uint32(record.size()));
  }
  const uint8 zeroDigest[16] = {};
  const size_t digestEntry = w.Size() + 8;
  // Holds the place of the check. At 16 bytes it goes among the later values, and its offset is
  // read back from digestEntry at the end.
  entry(kTagDigest, ttByte, 16, zeroDigest, 16);
  // The zero offset that ends the chain of directories.
  w.U32(0);
  for (pending& p : later) {
    w.Align();
    w.Patch32(p.at, uint32(w.Size()));
    w.Raw(p.bytes.data(), p.bytes.size());
  }
  // The images: a directory each, then their samples.
  std::vector<uint32> imageOffsets;
  for (uint32 i = 0; i < imageCount; ++i) {
    const dng_image& image = *images[i];
    // The file keeps no position, and the reader puts images at 0,0, so a level lying elsewhere
    // would come back moved.
    if (i < levelCount && (image.Bounds().t != 0 || image.Bounds().l != 0)) dng_throw_program_error("cache level");
    const uint32 bytesPerSample = image.PixelSize();
    if (image.PixelType() != ttByte && image.PixelType() != ttShort && image.PixelType() != ttFloat) {
      dng_throw_program_error("cache image samples");
    }
    w.Align();
    subOffsets[i] = uint32(w.Size());
    const uint32 planes = image.Planes();
    const uint64 dataBytes = uint64(image.Width()) * image.Height() * planes * bytesPerSample;
    // Tested before the bytes are resized. With the test of the whole file after each image, it
    // keeps the offsets of later images within 32 bits.
    if (dataBytes > kMaxCacheFileBytes) dng_throw_memory_full();
    const uint16 bits = uint16(8 * bytesPerSample);
    const uint16 format = image.PixelType() == ttFloat ? 3 : 1;
    const uint16 photometric = planes >= 3 ? 2 : 1;
    w.U16(12);
    // An entry with a single value. A short takes the first two bytes of the field and two zero
    // bytes follow, so U16 finds it at the field's start.
    const auto small = [&](uint16 tag, uint16 type, uint32 value) {
      w.U16(tag);
      w.U16(type);
      w.U32(1);
      if (type == ttShort) {
        w.U16(uint16(value));
        w.U16(0);
      } else {
        w.U32(value);
      }
    };
    small(256, ttLong, image.Width());
    small(257, ttLong, image.Height());
    small(258, ttShort, bits);
    small(259, ttShort, 1);
    small(262, ttShort, photometric);
    const size_t offsetAt = w.Size() + 8;
    small(273, ttLong, 0);
    small(277, ttShort, planes);
    small(278, ttLong, image.Height());
    small(279, ttLong, uint32(dataBytes));
    small(284, ttShort, 1);
    small(339, ttShort, format);
    small(254, ttLong, 1);
    w.U32(0);
    // Samples on their own size's boundary, so a read can take them as
    // they lie.
    while (w.Size() % 4) w.fBytes.push_back(0);
    w.Patch32(offsetAt, uint32(w.Size()));
    // Straight into the file's bytes: a stage-3 image is large.
    const size_t samplesAt = w.Size();
    // The buffer below points into fBytes, so nothing may be appended between this resize and the
    // Get, or the memory could move.
    w.fBytes.resize(samplesAt + size_t(dataBytes));
    dng_pixel_buffer buffer =
        ChunkyBuffer(image.Bounds(), planes, image.PixelType(), bytesPerSample, w.fBytes.data() + samplesAt);
    image.Get(buffer);
    if (w.Size() > kMaxCacheFileBytes) dng_throw_memory_full();
  }
  // One offset is 4 bytes and lies in the entry itself. Three take 12, so the entry holds the
  // position of an array, and the offsets are patched there at +0, +4 and +8.
  if (imageCount == 1) {
    w.Patch32(subAt, subOffsets[0]);
  } else if (imageCount > 1) {
    // The offsets array was written among the pending values.
    uint32 arrayAt;
    std::memcpy(&arrayAt, &w.fBytes[subAt], 4);
    for (uint32 i = 0; i < imageCount; ++i) w.Patch32(arrayAt + 4 * i, subOffsets[i]);
  }
  std::memcpy(&digestAt, &w.fBytes[digestEntry], 4);
  return std::move(w.fBytes);
}

// Must be the last change to the bytes: anything altered later outside the 16 bytes at digestAt
// makes the check fail.
void SealCacheFile(std::vector<uint8>& bytes, uint32 digestAt) {
  const dng_digest16 digest = CacheFileDigest(bytes.data(), bytes.size(), digestAt);
  std::memcpy(&bytes[digestAt], digest.data, 16);
}

}  // namespace

std::vector<uint8> wz_write_negative_cache_file(const wz_negative& negative, const dng_digest16& key,
                                                const std::vector<std::unique_ptr<dng_image>>* given,
                                                const std::vector<const dng_image*>* levels) {
  uint32 digestAt = 0;
  std::vector<uint8> bytes = UnsealedCacheFile(PartsOf(negative, given, levels), key, digestAt);
  SealCacheFile(bytes, digestAt);
  return bytes;
}

// Finds damage, not a mismatch: it says nothing about which key the file is for. Bad format thrown
// by the bounds checks is turned into false, so cut or scrambled data can be passed in.
bool wz_negative_cache_file_intact(const uint8* data, size_t size) {
  try {
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return false;
    const cache_reader r{data, size, data[0] == 'M'};
    const std::vector<cache_ifd_entry> tags = ReadCacheIFD(r, r.U32(4));
    const cache_ifd_entry* tag = FindTag(tags, kTagDigest);
    if (!tag || tag->fType != ttByte || tag->fCount != 16) return false;
    const dng_digest16 digest = CacheFileDigest(data, size, tag->fValueAt);
    return std::memcmp(digest.data, data + tag->fValueAt, 16) == 0;
  } catch (const dng_exception&) {
    return false;
  }
}

// Takes the contents apart without looking at the digest, so Read first asks
// wz_negative_cache_file_intact. Anything malformed throws bad format, and no contents are
// returned.
wz_negative_cache_contents wz_read_negative_cache_file(dng_host& host, const uint8* data, size_t size,
                                                       const dng_digest16& key) {
  if (size < 8) dng_throw_bad_format("cache file cut short");
  bool swap;
  if (data[0] == 'I' && data[1] == 'I') {
    swap = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    swap = true;
  } else {
    dng_throw_bad_format("cache file byte order");
  }
  const cache_reader r{data, size, swap};
  if (r.U16(2) != kCacheMagic) dng_throw_bad_format("not a negative cache file");
  const std::vector<cache_ifd_entry> tags = ReadCacheIFD(r, r.U32(4));
  const cache_ifd_entry* keyTag = FindTag(tags, kTagKey);
  // The index only says which numbered file to open. The key in the file itself shows that its
  // pixels belong to this negative.
  if (!keyTag || keyTag->fCount != 16 || std::memcmp(data + keyTag->fValueAt, key.data, 16) != 0) {
    dng_throw_bad_format("cache file of another key");
  }
  wz_negative_cache_contents contents;
  if (const cache_ifd_entry* p = FindTag(tags, kTagPrivate); p && p->fCount) {
    contents.fPrivateData = host.Allocate(p->fCount);
    std::memcpy(contents.fPrivateData->Buffer(), data + p->fValueAt, p->fCount);
  }
  if (const cache_ifd_entry* e = FindTag(tags, kTagBaselineExposure); e && e->fType == ttSRational && e->fCount) {
    const int32 n = int32(r.U32(e->fValueAt)), d = int32(r.U32(e->fValueAt + 4));
    // A zero denominator leaves the exposure marked as missing rather than dividing by it.
    if (d != 0) {
      contents.fHasBaselineExposure = true;
      contents.fBaselineExposure = real64(n) / real64(d);
    }
  }
  if (const cache_ifd_entry* e = FindTag(tags, kTagShadowScale); e && e->fType == ttRational && e->fCount) {
    contents.fHasShadowScale = true;
    contents.fShadowScale = dng_unsigned_rational(r.U32(e->fValueAt), r.U32(e->fValueAt + 4));
  }
  uint32 levelCount = 0;
  if (const cache_ifd_entry* e = FindTag(tags, kTagStage3)) {
    if (e->fType != ttUndefined) dng_throw_bad_format("cache stage-3 record");
    levelCount = ReadStage3Record(r, *e, contents.fStage3);
  }
  const cache_ifd_entry* s = FindTag(tags, kTagSubIFDs);
  const uint32 imageCount = s ? s->fCount : 0;
  if (imageCount > kWZNegativeCacheMaxImages) dng_throw_bad_format("too many cache images");
  // Checked before any image is read, as the split below would otherwise leave fewer levels than
  // the record claims.
  if (levelCount > imageCount) dng_throw_bad_format("cache stage-3 levels missing");
  for (uint32 i = 0; i < imageCount; ++i) {
    // TagValue serves one inline offset and an array of them alike, since fValueAt already points
    // to the right place.
    std::unique_ptr<dng_image> image = ReadCacheImage(host, r, TagValue(r, *s, i));
    (i < levelCount ? contents.fLevels : contents.fImages).push_back(std::move(image));
  }
  // Each level halves the one above it, rounded up.
  for (size_t i = 1; i < contents.fLevels.size(); ++i) {
    const dng_image& above = *contents.fLevels[i - 1];
    const dng_image& level = *contents.fLevels[i];
    if (level.Width() != (above.Width() + 1) / 2 || level.Height() != (above.Height() + 1) / 2 ||
        level.Planes() != above.Planes() || level.PixelType() != above.PixelType()) {
      dng_throw_bad_format("cache pyramid level");
    }
  }
  if (!contents.fLevels.empty() && contents.fLevels[0]->PixelType() == ttByte) {
    dng_throw_bad_format("cache stage-3 samples");
  }
  return contents;
}

// Throws when no folder can be had; a failing Tidy does not stop it. No thread starts here: the
// first background store does that.
wz_negative_cache::wz_negative_cache(std::string folderPath, real64 maximumGigabytes, bool writesInBackground)
    : fFolderPath(std::move(folderPath)), fMaximumSize(maximumGigabytes), fWritesInBackground(writesInBackground) {
  OpenFolder();
  Tidy();
}

void wz_negative_cache::Tidy() {
  try {
    const std::string folder = fFolder->Path();
    const folder_lock lock(folder);
    cache_index idx;
    // An index that cannot be read ends the tidying, because without its entries all our cache
    // files would look abandoned and be deleted.
    if (!LoadCacheIndex(folder, idx)) return;
    // A store writes its temporary file in seconds; one an hour old is what
    // a killed process left.
    const int64 stale = int64(std::time(nullptr)) - 3600;
    for (const folder_file& f : ListCacheFolder(folder)) {
      const std::string path = folder + "/" + f.fName;
      uint32 number;
      // Two kinds go: a numbered file with our header that the index does not name, as a crash
      // between rename and index save leaves, and an old temporary file. A numbered file with
      // another header stays.
      if (ParseCacheFileName(f.fName, number) ? !NamedByIndex(idx, f.fName) && IsOwnCacheFile(path)
                                              : IsCacheTemporaryName(f.fName) && f.fModified < stale) {
        RemoveCacheFile(path);
      }
    }
    const size_t entries = idx.fEntries.size();
    TrimCache(folder, idx, wz_negative_cache_budget(fMaximumSize));
    // Written only if entries went; a mere change of order in TrimCache needs no save.
    if (idx.fEntries.size() != entries) SaveCacheIndex(folder, idx);
  } catch (...) {
    // An untidy folder still serves.
  }
}

const std::string& wz_negative_cache::FolderPath() const { return fFolder->Path(); }

void wz_negative_cache::OpenFolder() {
  const wz_file_system* fs = wz_file_system::Get();
  if (!fs) dng_throw_program_error("no file system");
  // Tries a second time if the first yields no folder or throws. It does nothing while fFolder is
  // set, so a caller that wants another folder must move the old one out first.
  for (int attempt = 0; attempt < 2 && !fFolder; ++attempt) {
    try {
      fFolder = fFolderPath.empty() ? fs->SpecialDirectory(wz_special_engine_cache, true, false)
                                    : fs->DirectoryForPath(fFolderPath, false);
    } catch (...) {
      fFolder.reset();
    }
  }
  if (!fFolder) dng_throw_program_error("negative cache folder");
}

// Takes up the current size and folder from the settings; without a default manager the values in
// use stay. It may run Tidy, which takes the folder lock, so it must not be called with that lock
// held.
void wz_negative_cache::RefreshSettings() {
  const wz_default_manager* defaults = wz_default_manager::Get();
  if (!defaults) return;
  const wz_default_record record = defaults->Record();
  fMaximumSize = record.fNegativeCacheMaximumSize;
  if (record.fNegativeCachePath != fFolderPath) {
    std::unique_ptr<wz_directory> previous = std::move(fFolder);
    fFolderPath = record.fNegativeCachePath;
    try {
      OpenFolder();
      // A folder taken from the settings is started on as the first was.
      Tidy();
    } catch (...) {
      // If the new folder cannot be opened the old one goes on being used. fFolderPath keeps the
      // new path, so it is not tried again until the setting changes.
      fFolder = std::move(previous);
    }
  }
}

// Waits for a queued store of the same key and variant first, so that a negative just handed to
// Store is found. It asks the index only and does not open the file; a lock that cannot be had
// gives false.
bool wz_negative_cache::Has(const dng_digest16& key, uint32 variant) {
  WaitForStore(key, variant);
  try {
    const folder_lock lock(fFolder->Path());
    cache_index idx;
    return LoadCacheIndex(fFolder->Path(), idx) && idx.Find(key, variant) != nullptr;
  } catch (...) {
    return false;
  }
}

// A store whose file is made and waits to be written.
struct wz_negative_cache::pending_store {
  // Folder and budget are fixed when the store is made, so the writer thread need not read members
  // that RefreshSettings may be changing.
  std::string fFolder;
  uint64 fBudget = 0;
  wz_negative_cache_entry fEntry;  // key, variant, size, complete, last use
  wz_negative_cache_parts fParts;
  // Copy-on-write clones of the images: the negative's reader may write
  // to its own while this store is written.
  std::vector<std::unique_ptr<dng_image>> fClones;
  uint64 fBytes = 0;  // the images' samples, counted against the backlog
};

namespace {

// An entry is rewritten only for a larger negative when it was not complete.
bool WorthStoring(const wz_negative_cache_entry& found, const wz_negative_cache_entry& offered) {
  // An incomplete entry of size 1024 gives way to an offer of 2048, but not to another of 1024. A
  // complete entry stays whatever is offered.
  return !found.fComplete && found.fSize < offered.fSize;
}

// More than this waiting to be written and a store is let go: the reads
// that would have made them stay as fast, and the cache may always decline.
constexpr uint64 kMaxPendingBytes = uint64(1) << 30;

}  // namespace

wz_negative_cache::~wz_negative_cache() {
  {
    std::lock_guard<std::mutex> lock(fPendingLock);
    // Set under the lock so that the writer cannot test the flag, miss the change and then sleep
    // through the notification.
    fStopping = true;
  }
  fPendingChanged.notify_all();
  // Returns once the writer has written all waiting stores, which may take a while. The thread
  // uses the members, so it must end before they go.
  if (fWriter.joinable()) fWriter.join();
}

// Checks the index, collects the parts, then writes at once or queues clones for the writer.
// Failures of all kinds are swallowed, so the caller does not learn whether anything was stored.
void wz_negative_cache::Store(dng_host& host, const wz_negative& negative, const dng_digest16& key) {
  try {
    if (!fEnabled) return;
    // Clones share their tiles' memory with the read's images, and the
    // process's allocator alone outlives a store that waits.
    const bool background = fWritesInBackground && &host.Allocator() == &gDefaultDNGAllocator;
    // Comes before the folder lock below because it may take that lock itself through Tidy.
    RefreshSettings();
    auto store = std::make_unique<pending_store>();
    store->fFolder = fFolder->Path();
    store->fBudget = wz_negative_cache_budget(fMaximumSize);
    wz_negative_cache_entry& entry = store->fEntry;
    entry.fKey = key;
    entry.fVariant = negative.Variant();
    entry.fSize = negative.CacheStoredSize();
    entry.fComplete = negative.HasExtraImage() ? 0 : 1;
    entry.fLastUse = CacheNow();
    {
      // Nothing is made when the index holds as much already.
      const folder_lock lock(store->fFolder);
      cache_index idx;
      if (!LoadCacheIndex(store->fFolder, idx)) return;
      if (wz_negative_cache_entry* found = idx.Find(key, entry.fVariant); found && !WorthStoring(*found, entry)) {
        found->fLastUse = entry.fLastUse;
        SaveCacheIndex(store->fFolder, idx, false);
        return;
      }
    }
    if (background) {
      std::lock_guard<std::mutex> lock(fPendingLock);
      if (fPendingBytes > kMaxPendingBytes) return;
    }
    const std::vector<const dng_image*> levels = wz_negative_cache_levels(const_cast<wz_negative&>(negative));
    // Read refuses a file without a level, so one without a stage-3 image would be written for
    // nothing.
    if (levels.empty()) return;
    store->fParts = PartsOf(negative, nullptr, &levels);
    for (const dng_image* image : store->fParts.fImages) {
      store->fBytes += uint64(image->Width()) * image->Height() * image->Planes() * image->PixelSize();
    }
    if (!background) {
      Commit(*store);
      return;
    }
    // What the file keeps is taken now: the negative goes back to its
    // reader, which may change it. The engine's images share their tiles
    // with a clone until written, so a clone costs next to nothing; any
    // other image is copied.
    for (const dng_image*& image : store->fParts.fImages) {
      std::unique_ptr<dng_image> clone = image->Clone();
      image = clone.get();
      store->fClones.push_back(std::move(clone));
    }
    {
      std::lock_guard<std::mutex> lock(fPendingLock);
      // The writer first: a store that no thread would write must not be
      // waited for.
      if (!fWriter.joinable()) fWriter = std::thread(&wz_negative_cache::WriteBehind, this);
      fPendingBytes += store->fBytes;
      fPending.push_back(std::move(store));
    }
    // Wakes all, as the writer and the callers of WaitForStore and Flush wait on the same
    // condition; waking one might reach only a caller.
    fPendingChanged.notify_all();
  } catch (...) {
    // A store that fails leaves the cache as it was.
  }
}

// Makes the file and enters it in the index. The rename comes before the index save, so a crash
// between them leaves a file that Tidy removes, or an old entry whose length or check can show the
// mismatch. It lets no exception out, which would end the process on the writer thread.
void wz_negative_cache::Commit(pending_store& store) {
  try {
    uint32 digestAt = 0;
    std::vector<uint8> bytes = UnsealedCacheFile(store.fParts, store.fEntry.fKey, digestAt);
    SealCacheFile(bytes, digestAt);
    // Written before the folder is locked: other processes' reads and
    // stores do not wait on it.
    std::string temp;
    if (!WriteTemporaryCacheFile(store.fFolder, bytes, false, temp)) return;
    bool placed = false;
    try {
      const folder_lock lock(store.fFolder);
      cache_index idx;
      if (LoadCacheIndex(store.fFolder, idx)) {
        // Looked up again although Store has done so, because the index may have changed while the
        // store waited and its file was written.
        wz_negative_cache_entry* found = idx.Find(store.fEntry.fKey, store.fEntry.fVariant);
        if (found && !WorthStoring(*found, store.fEntry)) {
          // Another process stored it meanwhile.
          found->fLastUse = std::max(found->fLastUse, store.fEntry.fLastUse);
        } else {
          wz_negative_cache_entry entry = store.fEntry;
          if (found) {
            // Keeps the number, so the rename replaces the smaller file and leaves none behind.
            entry.fFileNumber = found->fFileNumber;
          } else {
            uint32 largest = 0;
            for (const wz_negative_cache_entry& e : idx.fEntries) largest = std::max(largest, e.fFileNumber);
            // A file of the name that the index does not name is not ours.
            entry.fFileNumber = largest + 1;
            while (entry.fFileNumber == 0 ||
                   CacheFileExists(store.fFolder + "/" + wz_negative_cache_file_name(entry.fFileNumber))) {
              ++entry.fFileNumber;
            }
          }
          entry.fFileLength = uint32(bytes.size());
          const std::string name = store.fFolder + "/" + wz_negative_cache_file_name(entry.fFileNumber);
          if (::rename(temp.c_str(), name.c_str()) == 0) {
            placed = true;
            if (found) {
              *found = entry;
            } else {
              idx.fEntries.push_back(entry);
            }
            // Runs after the entry is in the index, so the new file counts towards the budget.
            // `found` is not used after this point, since entries may have moved.
            TrimCache(store.fFolder, idx, store.fBudget);
          }
        }
        SaveCacheIndex(store.fFolder, idx);
      }
    } catch (...) {
    }
    // Covers a failed rename, an entry already good enough and a thrown exception. After a rename
    // the temporary name no longer exists.
    if (!placed) ::unlink(temp.c_str());
  } catch (...) {
  }
}

void wz_negative_cache::WriteBehind() {
  std::unique_lock<std::mutex> lock(fPendingLock);
  for (;;) {
    // Ends on stopping or on work. Since the queue is tested next, stopping with stores left keeps
    // the loop going until they are written.
    fPendingChanged.wait(lock, [&] { return fStopping || !fPending.empty(); });
    // Stopping writes what is waiting first.
    if (fPending.empty()) return;
    // The store stays in the queue while it is written, so that WaitForStore still sees it. Only
    // this thread removes stores, and a push by another moves the pointer but not the store.
    pending_store& store = *fPending.front();
    lock.unlock();
    Commit(store);
    // The images are freed while the lock is off, so nobody waits on that. fParts still points at
    // them and must not be used afterwards.
    store.fClones.clear();
    lock.lock();
    fPendingBytes -= store.fBytes;
    fPending.pop_front();
    fPendingChanged.notify_all();
  }
}

// Must not be called with the folder lock held: the writer needs that lock to finish the store
// being waited for.
void wz_negative_cache::WaitForStore(const dng_digest16& key, uint32 variant) {
  std::unique_lock<std::mutex> lock(fPendingLock);
  fPendingChanged.wait(lock, [&] {
    return std::none_of(fPending.begin(), fPending.end(), [&](const std::unique_ptr<pending_store>& p) {
      return p->fEntry.fKey == key && p->fEntry.fVariant == variant;
    });
  });
}

// Waits for an empty queue, so stores added meanwhile prolong it.
void wz_negative_cache::Flush() {
  std::unique_lock<std::mutex> lock(fPendingLock);
  fPendingChanged.wait(lock, [&] { return fPending.empty(); });
}

// True when the negative has taken over the cached contents. On false the caller must read the raw
// file. The negative is not changed before AdoptCacheContents, after all the checks.
bool wz_negative_cache::Read(dng_host& host, wz_negative& negative, const dng_digest16& key) {
  if (!fEnabled) return false;
  WaitForStore(key, negative.Variant());
  RefreshSettings();
  const std::string folder = fFolder->Path();
  // Kept until the method returns, so another process cannot replace or delete the file between
  // the look in the index and the end of the read.
  std::unique_ptr<folder_lock> lock;
  cache_index idx;
  wz_negative_cache_entry entry;
  try {
    lock = std::make_unique<folder_lock>(folder);
    if (!LoadCacheIndex(folder, idx)) return false;
    wz_negative_cache_entry* found = idx.Find(key, negative.Variant());
    if (!found) return false;
    found->fLastUse = CacheNow();
    SaveCacheIndex(folder, idx, false);
    // A copy, because the erase below moves entries about while it compares them with this number.
    entry = *found;
  } catch (...) {
    return false;
  }
  const std::string path = folder + "/" + wz_negative_cache_file_name(entry.fFileNumber);
  try {
    std::unique_ptr<uint8[]> bytes;
    size_t size = 0;
    if (!ReadWholeCacheFile(path, kMaxCacheFileBytes, bytes, size)) dng_throw_bad_format("cache file unreadable");
    // The length is compared first, which turns away a replaced or cut file without running
    // through its bytes.
    if (size != entry.fFileLength || !wz_negative_cache_file_intact(bytes.get(), size)) {
      dng_throw_bad_format("cache file damaged");
    }
    wz_negative_cache_contents contents = wz_read_negative_cache_file(host, bytes.get(), size, key);
    // Only a stage-3 image of the negative's colours can be rendered as it.
    if (contents.fLevels.empty() || contents.fLevels[0]->Planes() != negative.ColorChannels()) {
      dng_throw_bad_format("cache file without the negative's image");
    }
    // Frees the file's bytes before the negative takes the images over, so that both are not held
    // longer than needed.
    bytes.reset();
    negative.AdoptCacheContents(std::move(contents));
    ++gServedReads;
    return true;
  } catch (const dng_exception& e) {
    // Cancelling and running out of memory say nothing against the file, so they pass on to the
    // caller and the file is kept. Other dng exceptions lead on to its removal.
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
  } catch (...) {
    return false;
  }
  // A damaged or mismatching file goes with its entry.
  if (RemoveCacheFile(path)) {
    idx.fEntries.erase(
        std::remove_if(idx.fEntries.begin(), idx.fEntries.end(),
                       [&](const wz_negative_cache_entry& e) { return e.fFileNumber == entry.fFileNumber; }),
        idx.fEntries.end());
    SaveCacheIndex(folder, idx);
  }
  return false;
}

// Does nothing when a cache is running or the managers it depends on are not there yet. A cache
// that cannot be made leaves the engine without one and raises no error.
void wz_negative_cache_start() {
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  if (gNegativeCache || !wz_default_manager::Get() || !wz_file_system::Get()) return;
  try {
    const wz_default_record record = wz_default_manager::Get()->Record();
    // Negative settings become 0 before the unsigned conversion, which would otherwise make them
    // huge. So -5 gives 1024, and 4000 gives 2048.
    gLargePreviewSize = std::clamp<uint32>(uint32(std::max(0, record.fNegativeCacheLargePreviewSize)), 1024, 2048);
    gNegativeCache =
        std::make_unique<wz_negative_cache>(record.fNegativeCachePath, record.fNegativeCacheMaximumSize, true);
    wz_install_negative_cache(gNegativeCache.get());
  } catch (...) {
    gNegativeCache.reset();
  }
}

void wz_negative_cache_stop() {
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  if (gNegativeCache) {
    // Taken out of use before it is destroyed, so that the installed pointer does not outlive the
    // cache. The reset then waits for the writer with the mutex held, so work on that thread must
    // not take this mutex.
    wz_install_negative_cache(nullptr);
    gNegativeCache.reset();
  }
  if (wz_default_manager* defaults = wz_default_manager::Get(); defaults && wz_file_system::Get()) {
    wz_default_record record = defaults->Record();
    // The preview size lives in gLargePreviewSize while the engine runs and is put back into the
    // settings here, even when no cache was running.
    record.fNegativeCacheLargePreviewSize = int32(gLargePreviewSize);
    defaults->SetRecord(record);
  }
}

bool wz_negative_cache_is_running() {
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  return gNegativeCache != nullptr;
}

// Changes the value in memory only; it reaches the settings when wz_negative_cache_stop runs.
void wz_set_negative_cache_size(uint32 size) {
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  gLargePreviewSize = std::clamp<uint32>(size, 1024, 2048);
}

uint32 wz_negative_cache_size() {
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  return gLargePreviewSize;
}
