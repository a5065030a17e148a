/*
 * Hashes a file's path, times, length and last bytes into a quick fingerprint, and its content
 * into a digest. The cached variant uses the fingerprint as the key under which the digest is
 * remembered, so a hit costs one small read instead of a pass over the content. Without a cache or
 * with a null key the digest is computed directly.
 */
#include "raw/pipe/wz_file_fingerprint.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_stream.h"
#include "raw/pipe/wz_file_digest.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_fingerprint_cache.h"

namespace {

void ProcessLittleEndian64(dng_md5_printer& printer, uint64 value) {
  uint8 bytes[8];
  // The low byte goes first whatever the host's byte order, so 0x0102 is hashed as 02, 01 and six
  // zero bytes.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8>(value >> (8 * i));
  printer.Process(bytes, 8);
}

// A digest travels through the rectangle cache as its four 32-bit words.
dng_int_rect RectOf(const dng_digest16& digest) {
  int32 words[4];
  std::memcpy(words, digest.data, 16);
  dng_int_rect rect;
  rect.t = words[0];
  rect.l = words[1];
  rect.b = words[2];
  rect.r = words[3];
  return rect;
}

dng_digest16 DigestOf(const dng_int_rect& rect) {
  // The order t, l, b, r must match RectOf, or a cached digest would come back with its words
  // swapped.
  const int32 words[4] = {rect.t, rect.l, rect.b, rect.r};
  dng_digest16 digest;
  std::memcpy(digest.data, words, 16);
  return digest;
}

}  // namespace

dng_digest16 wz_file_fingerprint(const wz_file& file, bool includeContents) {
  dng_md5_printer printer;
  printer.Process(file.Path().data(), file.Path().size());
  ProcessLittleEndian64(printer, file.CreationTime());
  ProcessLittleEndian64(printer, file.ModificationTime());
  if (includeContents) {
    auto stream = file.OpenStream(wz_access_read_shared, 4096);
    const uint64 length = stream->Length();
    ProcessLittleEndian64(printer, length);
    // A 1000-byte file gives a tail of 256 read from offset 744; a 100-byte file is read whole
    // from offset 0.
    const uint32 tail = static_cast<uint32>(std::min<uint64>(256, length));
    uint8 bytes[256];
    stream->SeekForRead(length - tail);
    stream->ReadBytes(bytes, tail);
    printer.Process(bytes, tail);
  }
  return printer.Result();
}

dng_digest16 wz_file_content_digest(const wz_file& file) {
  auto stream = file.OpenStream(wz_access_read_shared, 4096);
  return wz_file_digest(*stream, true);
}

dng_digest16 wz_file_digest_cached(const wz_file& file) {
  if (!wz_fingerprint_cache_exists()) return wz_file_content_digest(file);
  const dng_digest16 key = wz_file_fingerprint(file, true);
  if (key.IsNull()) return wz_file_content_digest(file);
  dng_int_rect cached;
  if (wz_fingerprint_cache_lookup(key, cached)) return DigestOf(cached);
  const dng_digest16 digest = wz_file_content_digest(file);
  wz_fingerprint_cache_store(key, RectOf(digest));
  return digest;
}
