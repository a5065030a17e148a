/*
 * Computes 16-byte digests that stand for a file. wz_file_digest prefers an identifier stored in
 * the file and falls back to an MD5 of sampled content; wz_file_change_digest works from a path
 * instead and mixes file-system metadata with sampled bytes. The identifier reader and the change
 * digest report failure as an empty digest, while wz_sampled_file_md5 lets the stream's exceptions
 * through.
 */
#include "raw/pipe/wz_file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

constexpr uint64 kSampledLength = 16777216;  // larger files are digested as if this long
constexpr uint64 kWholeLength = 262144;      // up to here every byte is digested
constexpr uint32 kChunk = 65536;
constexpr uint16 kRawDataUniqueIDTag = 50781;
constexpr uint64 kChangeEnds = 65536;  // head and tail of the change digest
constexpr uint64 kChangeBlock = 4096;
constexpr uint64 kChangeBlocks = 8;

// Feeds the low byte first whatever the machine's byte order, so 0x0102 goes in as 02 01 and six
// zeros.
void ProcessWord(dng_md5_printer& printer, uint64 value) {
  uint8 bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8>(value >> (8 * i));
  printer.Process(bytes, 8);
}

// False when fewer bytes than asked for could be read.
bool ReadAt(int fd, uint8* data, uint64 count, uint64 at) {
  // pread may return less than asked or be interrupted by a signal, hence the loop. End of file
  // counts as failure, so a file that shrinks while being read gives no digest.
  while (count) {
    const ssize_t n = ::pread(fd, data, count, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    at += uint64(n);
    count -= uint64(n);
  }
  return true;
}

}  // namespace

dng_digest16 wz_read_raw_data_unique_id(dng_stream& stream) {
  dng_digest16 result;
  const bool oldBigEndian = stream.IsBigEndian();
  const bool oldSet = stream.ByteOrderSet();
  try {
    stream.SeekForRead(0);
    const uint16 order = stream.ReadUInt16();
    // Both marks consist of two equal bytes, so they read the same in either byte order and can be
    // tested before the order is known.
    if (order == 0x4949 || order == 0x4D4D) {
      stream.SetBigEndian(order == 0x4D4D);
      // 42 marks classic TIFF; BigTIFF has 43 and is passed over. Only the first directory is
      // searched.
      if (stream.ReadUInt16() == 42) {
        stream.SeekForRead(stream.ReadUInt32());
        const uint16 entries = stream.ReadUInt16();
        for (uint32 i = 0; i < entries; ++i) {
          const uint16 tag = stream.ReadUInt16();
          const uint16 type = stream.ReadUInt16();
          const uint32 count = stream.ReadUInt32();
          const uint32 offset = stream.ReadUInt32();
          // Sixteen bytes do not fit an entry's four-byte value field, so the field holds their
          // offset.
          if (tag == kRawDataUniqueIDTag && type == ttByte && count == 16) {
            stream.SeekForRead(offset);
            stream.ReadBytes(result.data, 16);
            break;
          }
        }
      }
    }
  } catch (const dng_exception&) {
    // A failed read may have filled part of the result, so it is cleared.
    result = dng_digest16();
  }
  // The byte order is put back but the position is not; wz_sampled_file_md5 seeks for itself.
  stream.RestoreByteOrder(oldBigEndian, oldSet);
  return result;
}

dng_digest16 wz_sampled_file_md5(dng_stream& stream) {
  const uint64 n = std::min(stream.Length(), kSampledLength);
  std::vector<uint8> buffer(kChunk);
  dng_md5_printer printer;
  if (n > kWholeLength) {
    // Takes one chunk from the middle of each quarter, its start rounded down to 4096. For 1048576
    // bytes q is 262144 and the starts are 98304, 360448, 622592 and 884736. Since n exceeds
    // 262144, q is at least kChunk and the subtraction cannot wrap.
    const uint64 q = n / 4;
    for (uint64 j = 0; j < 4; ++j) {
      const uint64 start = ((q - kChunk) / 2 + j * q) & ~uint64(4095);
      stream.SeekForRead(start);
      stream.ReadBytes(buffer.data(), kChunk);
      printer.Process(buffer.data(), kChunk);
    }
  } else {
    stream.SeekForRead(0);
    for (uint64 done = 0; done < n;) {
      const uint32 count = static_cast<uint32>(std::min<uint64>(kChunk, n - done));
      stream.ReadBytes(buffer.data(), count);
      printer.Process(buffer.data(), count);
      done += count;
    }
  }
  return printer.Result();
}

// The same file can give different digests for the two settings of useIdentifier, so compare only
// results made with the same one.
dng_digest16 wz_file_digest(dng_stream& stream, bool useIdentifier) {
  if (useIdentifier) {
    const dng_digest16 id = wz_read_raw_data_unique_id(stream);
    if (id.IsValid()) return id;
  }
  return wz_sampled_file_md5(stream);
}

dng_digest16 wz_file_change_digest(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the regular-file test below
  // then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return dng_digest16();
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return dng_digest16();
  dng_md5_printer printer;
  const uint64 length = uint64(st.st_size);
  // Device, inode and change time are included, so a copy with equal bytes gets another digest.
  // The path is not.
  for (uint64 word : {uint64(st.st_dev), uint64(st.st_ino), length, uint64(st.st_mtim.tv_sec),
                      uint64(st.st_mtim.tv_nsec), uint64(st.st_ctim.tv_sec), uint64(st.st_ctim.tv_nsec)}) {
    ProcessWord(printer, word);
  }
  // Block starts in order; overlapping ones are read once each, which keeps
  // a small file's digest simple.
  std::vector<std::pair<uint64, uint64>> spans{{0, std::min(length, kChangeEnds)}};
  // Below this length the space between head and tail could not hold one block, and inner -
  // kChangeBlock would wrap.
  if (length >= 2 * kChangeEnds + kChangeBlock) {
    const uint64 inner = length - 2 * kChangeEnds;
    for (uint64 j = 0; j < kChangeBlocks; ++j) {
      // Spreads the blocks evenly between head and tail: for 1048576 bytes the first starts at
      // 122624 and the last at 921856, ending before the tail at 983040.
      const uint64 at = kChangeEnds + (inner - kChangeBlock) * (2 * j + 1) / (2 * kChangeBlocks);
      spans.emplace_back(at, kChangeBlock);
    }
  }
  if (length > kChangeEnds) {
    // The tail never reaches back into the head: at 100000 bytes it starts at 65536, not 34464.
    const uint64 tail = std::max(kChangeEnds, length - kChangeEnds);
    spans.emplace_back(tail, length - tail);
  }
  std::vector<uint8> buffer(kChangeEnds);
  for (const auto& [at, count] : spans) {
    if (!ReadAt(fd, buffer.data(), count, at)) return dng_digest16();
    printer.Process(buffer.data(), uint32(count));
  }
  return printer.Result();
}
