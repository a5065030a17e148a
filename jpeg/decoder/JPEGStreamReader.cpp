#include "jpeg/decoder/JPEGStreamReader.h"

#include <algorithm>
#include <cstring>

namespace NXJPEG::Impl {

uint32_t JPEGByteSource::ReadFully(const NXJPEGReader& reader, uint8_t* destination, uint32_t n) {
  // A reader may hand over fewer bytes than asked (the memory reader gives at
  // most 1024 per call), so one short Read is not the end of the data.
  uint32_t done = 0;
  while (done < n && reader.Read) {
    uint32_t got = 0;
    if (!reader.Read(reader.context, destination + done, n - done, &got) || got == 0) break;
    done += std::min(got, n - done);
  }
  return done;
}

bool JPEGStreamReader::Fill(uint32_t n) {
  // Marker segments are read byte by byte without looking ahead; only the
  // one- and two-byte look-ahead of the marker and entropy readers is stored.
  if (n > 2) return true;
  if (Buffered() >= n) return true;
  uint32_t have = Buffered();
  std::memmove(fLook, cur, have);
  cur = fLook;
  end = fLook + have;
  while (have < n) {
    if (ReadFully(fReader, fLook + have, 1) != 1) return false;
    end = fLook + ++have;
  }
  return true;
}

bool JPEGStreamReader::Copy(void* destination, uint32_t n) {
  auto* d = static_cast<uint8_t*>(destination);
  uint32_t first = std::min(n, Buffered());
  std::memcpy(d, cur, first);
  cur += first;
  return ReadFully(fReader, d + first, n - first) == n - first;
}

bool JPEGStreamReader::Skip(uint32_t n) {
  uint32_t first = std::min(n, Buffered());
  cur += first;
  n -= first;
  return n == 0 || (fReader.Skip && fReader.Skip(fReader.context, n));
}

JPEGStreamReaderCache::JPEGStreamReaderCache(const NXJPEGReader& reader)
    : fReader(reader), fBuffer(static_cast<uint8_t*>(Allocate(kSize + 3, kWorkMemory))) {
  cur = end = fBuffer;
}

JPEGStreamReaderCache::~JPEGStreamReaderCache() { Free(fBuffer, kWorkMemory); }

bool JPEGStreamReaderCache::Fill(uint32_t n) {
  if (Buffered() >= n) return true;
  if (n > kSize) return false;
  if (fMoreData) {
    uint32_t have = Buffered();
    std::memmove(fBuffer, cur, have);
    cur = fBuffer;
    end = fBuffer + have;
    while (have < kSize) {
      uint32_t got = 0;
      if (!fReader.Read || !fReader.Read(fReader.context, fBuffer + have, kSize - have, &got) || got == 0) break;
      have += std::min(got, kSize - have);
      end = fBuffer + have;
    }
    fMoreData = Buffered() >= n;
  }
  return Buffered() >= n;
}

bool JPEGStreamReaderCache::Copy(void* destination, uint32_t n) {
  auto* d = static_cast<uint8_t*>(destination);
  if (Buffered() >= n) {
    std::memcpy(d, cur, n);
    cur += n;
    return true;
  }
  uint32_t first = Buffered();
  std::memcpy(d, cur, first);
  cur = end = fBuffer;
  return ReadFully(fReader, d + first, n - first) == n - first;
}

bool JPEGStreamReaderCache::Skip(uint32_t n) {
  if (Buffered() >= n) {
    cur += n;
    return true;
  }
  n -= Buffered();
  cur = end = fBuffer;
  return fReader.Skip && fReader.Skip(fReader.context, n);
}

int32_t JPEGStreamReaderCache::UnusedBytes() {
  int32_t n = static_cast<int32_t>(Buffered());
  if (n < 2) return n;
  // A final EOI is not counted as left over.
  const uint8_t* p = cur;
  while (p + 1 < end) {
    if (p[0] == 0xFF && p[1] != 0xFF && p[1] != 0x00) {
      if (p[1] == 0xD9) return n - 2;
      break;
    }
    ++p;
  }
  return n;
}

}  // namespace NXJPEG::Impl
