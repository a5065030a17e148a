#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/ProjectImageReader.h"
#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGQuantisedBlocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace kst {

namespace {

constexpr uint32_t kMaxHeaderSide = 1u << 18;
// A JPEG's frame header follows its application segments, which are 64 KB
// at most each; a file that has not reached it after this many segments is
// not worth reading further for a guess.
constexpr int kMaxJpegSegments = 4096;

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }

bool Sane(uint32_t w, uint32_t h, uint32_t bits, ImageHeader& header) {
  header.declaredWidth = w;
  header.declaredHeight = h;
  if (w == 0 || h == 0 || w > kMaxHeaderSide || h > kMaxHeaderSide) return false;
  header.width = int(w);
  header.height = int(h);
  header.bitsPerSample = bits <= 64 ? int(bits) : 0;
  return true;
}

bool ReadAll(const HeaderReader& read, uint64_t offset, size_t size, uint8_t* out) {
  return read(offset, size, out) == size;
}

bool PngHeader(const HeaderReader& read, ImageHeader& header) {
  // Signature, then the IHDR chunk: length 13, type, width, height, depth.
  uint8_t h[25];
  if (!ReadAll(read, 0, sizeof h, h) || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0 || Big32(h + 8) != 13 ||
      std::memcmp(h + 12, "IHDR", 4) != 0)
    return false;
  return Sane(Big32(h + 16), Big32(h + 20), h[24], header);
}

// The position in an 8 x 8 block's natural order of each entry of a table
// stored in the coding's zigzag order.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The quantiser tables of a DQT segment of `length` bytes at `at` into
// `tables` (natural order), marking each one read in `seen`.
void ReadQuantiserTables(const HeaderReader& read, uint64_t at, uint32_t length,
                         std::array<std::array<uint16_t, 64>, 4>& tables, std::array<bool, 4>& seen) {
  std::vector<uint8_t> data(length - 2);
  if (!ReadAll(read, at + 2, data.size(), data.data())) return;
  for (size_t k = 0; k < data.size();) {
    const int precision = data[k] >> 4, id = data[k] & 0x0F;
    const size_t size = precision == 0 ? 64 : 128;
    if (id > 3 || precision > 1 || k + 1 + size > data.size()) return;
    for (size_t n = 0; n < 64; ++n)
      tables[size_t(id)][kZigzag[n]] =
          precision == 0 ? data[k + 1 + n] : uint16_t(data[k + 1 + 2 * n] << 8 | data[k + 2 + 2 * n]);
    seen[size_t(id)] = true;
    k += 1 + size;
  }
}

bool JpegHeader(const HeaderReader& read, ImageHeader& header) {
  uint64_t at = 2;
  std::array<std::array<uint16_t, 64>, 4> tables{};
  std::array<bool, 4> seen{};
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    uint8_t m[2];
    if (!ReadAll(read, at, 2, m) || m[0] != 0xFF) return false;
    if (m[1] == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    const uint8_t marker = m[1];
    at += 2;
    // Markers without a segment.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // The image data or its end came before any frame header.
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00) return false;
    uint8_t s[2];
    if (!ReadAll(read, at, 2, s)) return false;
    const uint32_t length = Big16(s);
    if (length < 2) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (marker == 0xDB && length > 2) ReadQuantiserTables(read, at, length, tables, seen);
    if (frame) {
      // Length, precision, height, width, then the component count, which
      // only planning uses (0 when the data ends before it).
      uint8_t f[8] = {};
      if (length < 8 || read(at, 8, f) < 7) return false;
      header.progressive = (marker & 0x03) == 0x02;
      header.samplesPerPixel = f[7];
      header.colourDifferences = f[7] == 3;
      // Each component: its id, horizontal and vertical sampling factors
      // (a nibble each), its table.
      uint8_t c[12] = {};
      if (f[7] >= 2 && f[7] <= 4 && length >= 8u + 3u * f[7] && ReadAll(read, at + 8, 3u * f[7], c))
        for (int k = 1; k < f[7]; ++k) {
          const int across = c[3 * k + 1] >> 4, down = c[3 * k + 1] & 0x0F;
          header.chromaSubsampled = header.chromaSubsampled || across < (c[1] >> 4) || down < (c[1] & 0x0F);
          // Whole blocks only: a factor that does not divide the light's
          // gives the samples no block of their own.
          if (across > 0 && down > 0 && (c[1] >> 4) % across == 0 && (c[1] & 0x0F) % down == 0) {
            header.colourColumns = std::max(header.colourColumns, (c[1] >> 4) / across);
            header.colourRows = std::max(header.colourRows, (c[1] & 0x0F) / down);
          }
        }
      if (f[7] == 3 && c[5] < 4 && c[8] < 4 && seen[c[5]] && seen[c[8]]) {
        header.colourSteps = {tables[c[5]], tables[c[8]]};
        header.colourStepsKnown = true;
      }
      header.decodable = marker <= 0xC2 && f[2] == 8 && (f[7] == 1 || f[7] == 3);
      return Sane(Big16(f + 5), Big16(f + 3), f[2], header);
    }
    at += length;
  }
  return false;
}

bool TiffHeader(const HeaderReader& read, ImageHeader& header) {
  uint8_t h[16];
  if (!ReadAll(read, 0, 8, h)) return false;
  const bool little = h[0] == 'I' && h[1] == 'I';
  if (!little && !(h[0] == 'M' && h[1] == 'M')) return false;
  auto u16 = [&](const uint8_t* p) { return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : Big16(p); };
  auto u32 = [&](const uint8_t* p) { return little ? u16(p) | u16(p + 2) << 16 : Big32(p); };
  auto u64 = [&](const uint8_t* p) {
    return little ? uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32 : uint64_t(u32(p)) << 32 | u32(p + 4);
  };
  // A BigTIFF (43) has eight-byte counts and offsets and 20-byte entries,
  // its first directory's offset after the offsets' size (8) and a zero.
  const bool big = u16(h + 2) == 43;
  if (!big && u16(h + 2) != 42) return false;
  if (big && (!ReadAll(read, 8, 8, h + 8) || u16(h + 4) != 8 || u16(h + 6) != 0)) return false;
  const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  // An entry's count, and its value or the value's offset.
  auto count = [&](const uint8_t* entry) { return big ? u64(entry + 4) : u32(entry + 4); };
  auto value = [&](const uint8_t* entry) { return big ? entry + 12 : entry + 8; };
  auto offset = [&](const uint8_t* p) { return big ? u64(p) : uint64_t(u32(p)); };
  struct Directory {
    // Without a BitsPerSample entry a TIFF has one bit per sample.
    uint32_t width = 0, height = 0, bits = 1, samples = 1, kind = 0, format = 1;
    std::vector<uint64_t> children;
  };
  const auto readDirectory = [&](uint64_t ifd, Directory& d) {
    uint8_t c[8];
    if (ifd < 8 || !ReadAll(read, ifd, countBytes, c)) return false;
    // More entries than a directory holds are a damaged count: the first
    // few thousand are as many as any image's directory has.
    const uint64_t entries = std::min<uint64_t>(big ? u64(c) : u16(c), 0xFFFF);
    for (uint64_t e = 0; e < entries; ++e) {
      uint8_t entry[20];
      if (!ReadAll(read, ifd + countBytes + e * entryBytes, entryBytes, entry)) return false;
      const uint32_t tag = u16(entry), type = u16(entry + 2);
      const uint64_t values = count(entry);
      const uint8_t* inEntry = value(entry);
      if (tag == 258 && type == 3 && values >= 1) {
        // Samples share one depth here; more SHORTs than the entry holds
        // lie elsewhere.
        if (values <= (big ? 4u : 2u)) {
          d.bits = u16(inEntry);
        } else {
          uint8_t first[2];
          if (!ReadAll(read, offset(inEntry), 2, first)) return false;
          d.bits = u16(first);
        }
        continue;
      }
      if (tag == 330 && (type == 4 || type == 13 || (big && (type == 16 || type == 18))) && values >= 1) {
        // The first few: a raw file keeps its photograph among them.
        constexpr uint64_t kMaxChildren = 8;
        const uint64_t n = std::min(values, kMaxChildren), size = type == 16 || type == 18 ? 8 : 4;
        uint8_t offsets[8 * kMaxChildren];
        if (n * size <= (big ? 8u : 4u)) {
          std::memcpy(offsets, inEntry, n * size);
        } else if (!ReadAll(read, offset(inEntry), n * size, offsets)) {
          return false;
        }
        for (uint64_t k = 0; k < n; ++k)
          d.children.push_back(size == 8 ? u64(offsets + 8 * k) : uint64_t(u32(offsets + 4 * k)));
        continue;
      }
      if (tag == 339 && type == 3 && values >= 1 && values <= (big ? 4u : 2u)) {
        d.format = u16(inEntry);
        continue;
      }
      if ((tag != 254 && tag != 256 && tag != 257 && tag != 277) || values != 1) continue;
      // SHORT, LONG or LONG8, held in the entry itself; LONG8 past 32 bits
      // declares what no image has.
      const uint64_t v = type == 3 ? u16(inEntry) : type == 4 ? u32(inEntry) : type == 16 && big ? u64(inEntry) : 0;
      (tag == 254   ? d.kind
       : tag == 256 ? d.width
       : tag == 257 ? d.height
                    : d.samples) = uint32_t(std::min<uint64_t>(v, 0xFFFFFFFF));
    }
    return true;
  };
  Directory first;
  if (!readDirectory(big ? u64(h + 8) : uint64_t(u32(h + 4)), first)) return false;
  // A first directory of reduced resolution (a raw file's thumbnail, as
  // DNG and most makers' raw files start) gives way to the full-resolution
  // image among its children, where one reads.
  const Directory* chosen = &first;
  Directory child;
  if ((first.kind & 1) != 0)
    for (const uint64_t at : first.children) {
      child = Directory();
      if (readDirectory(at, child) && child.kind == 0 && child.width > 0 && child.height > 0) {
        chosen = &child;
        break;
      }
    }
  header.samplesPerPixel = int(std::min<uint32_t>(chosen->samples, 0xFFFF));
  header.decodable = chosen->format != 3 && chosen->samples != 4;
  return Sane(chosen->width, chosen->height, chosen->bits, header);
}

}  // namespace

ImageFileFormat ImageFileFormatOf(const uint8_t* head, size_t size) {
  if (size < 8) return ImageFileFormat::kNone;
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFileFormat::kPng;
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFileFormat::kJpeg;
  if ((std::memcmp(head, "II", 2) == 0 && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
      (std::memcmp(head, "MM", 2) == 0 && head[2] == 0 && (head[3] == 42 || head[3] == 43)))
    return ImageFileFormat::kTiff;
  return ImageFileFormat::kNone;
}

ImageFileFormat ImageFileFormatOf(const std::string& path) {
  std::string ignored;
  const ImageFile file(path, ignored);
  uint8_t head[8];
  return ImageFileFormatOf(head, file.Read(0, sizeof head, head));
}

bool ImageHeaderFrom(const HeaderReader& read, ImageHeader& header) {
  uint8_t head[8];
  switch (ImageFileFormatOf(head, read(0, sizeof head, head))) {
    case ImageFileFormat::kPng: return PngHeader(read, header);
    case ImageFileFormat::kJpeg: return JpegHeader(read, header);
    case ImageFileFormat::kTiff: return TiffHeader(read, header);
    case ImageFileFormat::kNone: break;
  }
  return false;
}

bool ImageSizeFromHeader(const HeaderReader& read, int& width, int& height) {
  ImageHeader header;
  if (!ImageHeaderFrom(read, header)) return false;
  width = header.width;
  height = header.height;
  return true;
}

bool ImageSizeFromHeader(const uint8_t* data, size_t size, int& width, int& height) {
  return ImageSizeFromHeader(
      [&](uint64_t offset, size_t n, uint8_t* out) -> size_t {
        if (offset >= size) return 0;
        const size_t available = std::min<uint64_t>(n, size - offset);
        std::memcpy(out, data + offset, available);
        return available;
      },
      width, height);
}

bool ImageFileHeader(const std::string& path, ImageHeader& header) {
  std::string ignored;
  const ImageFile file(path, ignored);
  if (!file.IsOpen()) return false;
  return ImageHeaderFrom([&](uint64_t offset, size_t n, uint8_t* out) { return file.Read(offset, n, out); }, header);
}

ImageKind ImageKindOf(const std::string& path) {
  if (ImageTypeOfPath(path) == kImageTypeDNG) return ImageKind::kRaw;
  ImageHeader header;
  // A header of a kind the read refuses tells nothing of the group: the
  // read gives the true reason.
  if (!ImageFileHeader(path, header) || !header.decodable || header.bitsPerSample == 0) return ImageKind::kUnknown;
  return header.bitsPerSample > 8 ? ImageKind::kLinear : ImageKind::kDisplay;
}

ImageKind GroupKindOf(const std::vector<ImageKind>& kinds) {
  ImageKind best = ImageKind::kUnknown;
  ptrdiff_t bestCount = 0;
  for (const ImageKind kind : kinds) {
    const ptrdiff_t n = std::count(kinds.begin(), kinds.end(), kind);
    if (kind != ImageKind::kUnknown && n > bestCount) best = kind, bestCount = n;
  }
  return best;
}

std::string ImageKindText(ImageKind kind, bool plural) {
  switch (kind) {
    case ImageKind::kRaw: return plural ? "raw files" : "a raw file";
    case ImageKind::kLinear: return plural ? "16-bit images linear in light" : "a 16-bit image linear in light";
    case ImageKind::kDisplay: return plural ? "8-bit images encoded for display" : "an 8-bit image encoded for display";
    case ImageKind::kUnknown: break;
  }
  return std::string();
}

std::optional<bool> ImagesLinearInLight(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (const ImageKind kind = ImageKindOf(path); kind != ImageKind::kUnknown) return kind != ImageKind::kDisplay;
  return std::nullopt;
}

bool ImagesAreRaw(const std::vector<std::string>& paths) {
  return !paths.empty() && std::all_of(paths.begin(), paths.end(),
                                       [](const std::string& path) { return ImageTypeOfPath(path) == kImageTypeDNG; });
}

ImagesColourCoding ColourCodingOfImages(const std::vector<std::string>& paths) {
  // Each header read once for both facts: a run asks for both.
  ImagesColourCoding coding{!paths.empty(), !paths.empty()};
  bool first = true;
  for (const std::string& path : paths) {
    ImageHeader header;
    const bool read = ImageFileHeader(path, header);
    coding.colourDifferences = coding.colourDifferences && read && header.colourDifferences;
    coding.chromaSubsampled = coding.chromaSubsampled && read && header.chromaSubsampled;
    if (!coding.colourDifferences && !coding.chromaSubsampled) break;
    if (first) {
      coding.colourColumns = header.colourColumns, coding.colourRows = header.colourRows;
      coding.colourSteps = header.colourSteps;
      coding.colourStepsKnown = header.colourStepsKnown;
    }
    coding.colourStepsKnown =
        coding.colourStepsKnown && read && header.colourStepsKnown && header.colourSteps == coding.colourSteps;
    // A block shared by every image, or none.
    if (!read || header.colourColumns != coding.colourColumns || header.colourRows != coding.colourRows)
      coding.colourColumns = coding.colourRows = 0;
    first = false;
  }
  if (!coding.chromaSubsampled || coding.colourColumns < 1 || coding.colourRows < 1)
    coding.colourColumns = coding.colourRows = 1;
  return coding;
}

std::string ImageFileRefusal(const std::string& path) {
  std::string why;
  const ImageFile file(path, why);
  if (!file.IsOpen()) return why;
  if (file.Size() == 0) return "it is empty";
  // The makers' raw files open with heads of their own ("IIRO", "FUJIFILM",
  // "FOVb", ...): their readers judge them.
  if (IsMakerRawPath(path)) return std::string();
  uint8_t head[8];
  if (ImageFileFormatOf(head, file.Read(0, sizeof head, head)) == ImageFileFormat::kNone)
    return "it is not a JPEG, TIFF or DNG photograph";
  return std::string();
}

ImageFile::ImageFile(const std::string& path, std::string& why) {
  // Non-blocking, so that a FIFO at the name cannot hang the open; the kind
  // is taken from the opened descriptor, so that a file swapped for a FIFO
  // or a device after any check is refused too.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    why = error == ENOENT || error == ENOTDIR ? "there is no such file"
          : error == EACCES || error == EPERM ? "permission to read it is denied"
                                              : std::strerror(error);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a folder, not a file";
  } else if (S_ISFIFO(st.st_mode)) {
    why = "it is a FIFO (named pipe), not a file";
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    why = "it is a device, not a file";
  } else if (S_ISSOCK(st.st_mode)) {
    why = "it is a socket, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else {
    fFd = fd;
    fSize = uint64_t(st.st_size);
    return;
  }
  ::close(fd);
}

ImageFile::~ImageFile() {
  if (fFd >= 0) ::close(fFd);
}

std::FILE* ImageFile::TakeStream() {
  if (fFd < 0) return nullptr;
  const int fd = fFd;
  fFd = -1;
  std::FILE* file = nullptr;
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

size_t ImageFile::Read(uint64_t offset, size_t size, uint8_t* out) const {
  if (fFd < 0 || offset > uint64_t(INT64_MAX)) return 0;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fFd, out + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

bool ImageFileSize(const std::string& path, int& width, int& height) {
  ImageHeader header;
  if (!ImageFileHeader(path, header)) return false;
  width = header.width;
  height = header.height;
  return true;
}

namespace {

std::atomic<uint64_t> gCodedColourReads{0};

// One colour difference's blocks, each as its count of indices other than
// zero (a byte), then each of those as its place in the block (a byte) and
// its value (two bytes, low first).
std::vector<uint8_t> PackBlocks(const std::vector<int16_t>& indices) {
  // Sized once, the indices counted first: a run's reads pack every file.
  const size_t blocks = indices.size() / 64;
  const auto others = size_t(
      std::count_if(indices.begin(), indices.begin() + ptrdiff_t(blocks * 64), [](int16_t v) { return v != 0; }));
  std::vector<uint8_t> packed(blocks + 3 * others);
  uint8_t* out = packed.data();
  for (size_t b = 0; b < blocks * 64; b += 64) {
    uint8_t& count = *out++;
    for (size_t k = 0; k < 64; ++k)
      if (const uint16_t v = uint16_t(indices[b + k]); v != 0) {
        out[0] = uint8_t(k);
        out[1] = uint8_t(v & 0xFF);
        out[2] = uint8_t(v >> 8);
        out += 3;
        ++count;
      }
  }
  return packed;
}

std::vector<int16_t> UnpackBlocks(const std::vector<uint8_t>& packed, size_t size) {
  std::vector<int16_t> indices(size, 0);
  size_t p = 0;
  for (size_t b = 0; b + 64 <= size; b += 64)
    for (uint8_t n = packed[p++]; n > 0; --n, p += 3)
      indices[b + packed[p]] = int16_t(uint16_t(packed[p + 1] | packed[p + 2] << 8));
  return indices;
}

}  // namespace

uint64_t CodedColourDifferenceReads() { return gCodedColourReads.load(); }

bool FileStamp::Of(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.size = uint64_t(st.st_size);
  stamp.modified = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
  stamp.changed = uint64_t(st.st_ctim.tv_sec) * 1000000000u + uint64_t(st.st_ctim.tv_nsec);
  stamp.inode = uint64_t(st.st_ino);
  stamp.device = uint64_t(st.st_dev);
  return true;
}

bool ReadCodedColourDifferences(const std::string& path, CodedChromaBlocks& coded) {
  coded = {};
  ++gCodedColourReads;
  std::string why;
  const ImageFile file(path, why);
  // The decoder takes at most 4 GB; a photograph's JPEG is far smaller.
  if (!file.IsOpen() || file.Size() < 4 || file.Size() >= (uint64_t(1) << 32)) return false;
  std::vector<uint8_t> data(size_t(file.Size()));
  if (file.Read(0, data.size(), data.data()) != data.size()) return false;
  NXJPEG::QuantisedImage image;
  if (NXJPEG::ReadQuantisedBlocks(data.data(), data.size(), 0b110, kNXJPEGDefaultMemoryLimit, image) != 0 ||
      image.components.size() != 3)
    return false;
  const NXJPEG::QuantisedComponent &light = image.components[0], &blue = image.components[1],
                                   &red = image.components[2];
  if (light.h != 2 || light.v != 2 || blue.h != 1 || blue.v != 1 || red.h != 1 || red.v != 1) return false;
  coded.across = blue.blocksAcross;
  coded.down = blue.blocksDown;
  coded.steps = {blue.steps, red.steps};
  coded.indices = {std::move(image.components[1].blocks), std::move(image.components[2].blocks)};
  return true;
}

struct CodedColourDifferencesKeep::Kept {
  struct File {
    FileStamp identity;
    bool read = false;  // what ReadCodedColourDifferences gave
    uint32_t across = 0, down = 0;
    std::array<std::array<uint16_t, 64>, 2> steps{};
    std::array<size_t, 2> sizes{};
    std::array<std::vector<uint8_t>, 2> packed;
  };
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const File>> files;
};

CodedColourDifferencesKeep::CodedColourDifferencesKeep() : fKept(std::make_unique<Kept>()) {}
CodedColourDifferencesKeep::~CodedColourDifferencesKeep() = default;

bool CodedColourDifferencesKeep::Take(const std::string& path, CodedChromaBlocks* coded) {
  FileStamp before;
  const bool identified = FileStamp::Of(path, before);
  std::shared_ptr<const Kept::File> kept;
  if (identified) {
    std::lock_guard guard(fKept->lock);
    const auto it = fKept->files.find(path);
    if (it != fKept->files.end() && it->second->identity == before) kept = it->second;
  }
  if (kept) {
    if (coded == nullptr) return kept->read;
    *coded = {};
    if (!kept->read) return false;
    coded->across = kept->across;
    coded->down = kept->down;
    coded->steps = kept->steps;
    for (size_t c = 0; c < 2; ++c) coded->indices[c] = UnpackBlocks(kept->packed[c], kept->sizes[c]);
    return true;
  }
  CodedChromaBlocks read;
  const bool made = ReadCodedColourDifferences(path, read);
  // A file that changed while it was read keeps nothing.
  FileStamp after;
  if (identified && FileStamp::Of(path, after) && after == before) {
    auto file = std::make_shared<Kept::File>();
    file->identity = before;
    file->read = made;
    if (made) {
      file->across = read.across;
      file->down = read.down;
      file->steps = read.steps;
      for (size_t c = 0; c < 2; ++c) {
        file->sizes[c] = read.indices[c].size();
        file->packed[c] = PackBlocks(read.indices[c]);
      }
    }
    std::lock_guard guard(fKept->lock);
    fKept->files[path] = std::move(file);
  }
  if (coded != nullptr) *coded = std::move(read);
  return made;
}

void CodedColourDifferencesKeep::KeepOnly(const std::vector<std::string>& paths) {
  std::lock_guard guard(fKept->lock);
  std::erase_if(fKept->files,
                [&](const auto& file) { return std::find(paths.begin(), paths.end(), file.first) == paths.end(); });
}

}  // namespace kst
