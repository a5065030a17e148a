/*
 * Computes MD5 digests over bytes that arrive in pieces, either directly or through a stream that
 * passes on what is written to it. Process may be called repeatedly until the first Result closes
 * the context; after that it returns without effect.
 */
#include "dng/foundation/dng_md5.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"

bool dng_digest16::IsNull() const {
  for (uint8 b : data) {
    if (b) return false;
  }
  return true;
}

bool dng_digest16::operator==(const dng_digest16& other) const { return std::memcmp(data, other.data, 16) == 0; }

uint32 dng_digest16::FoldTo32() const {
  uint32 folded = 0;
  for (int word = 0; word < 4; ++word) {
    const uint8* p = data + 4 * word;
    folded ^= (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
  }
  return folded;
}

void dng_digest16::ToHexText(char text[33]) const {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  text[32] = 0;
}

// On failure the bytes already parsed stay overwritten.
bool dng_digest16::FromHexText(const char* text) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < 16; ++i) {
    // A NUL is no digit, so a short text stops here before reading past it.
    const int high = value(text[2 * i]);
    if (high < 0) return false;
    const int low = value(text[2 * i + 1]);
    if (low < 0) return false;
    data[i] = static_cast<uint8>(high << 4 | low);
  }
  return true;
}

// The digest itself is the XMP toolkit's; this class adds 64-bit counts and
// a result that stays fixed once taken.
dng_md5_printer::dng_md5_printer() { MD5Init(&fContext); }

void dng_md5_printer::Process(const void* data, uint64 count) {
  if (fFinished) return;
  const auto* in = static_cast<const uint8*>(data);
  while (count > 0) {
    // MD5Update gets a 32-bit length, so input is cut into pieces of at most 1 GiB; 2.5 GiB takes
    // three calls.
    const uint32 piece = static_cast<uint32>(std::min<uint64>(count, 0x40000000u));
    MD5Update(&fContext, in, piece);
    in += piece;
    count -= piece;
  }
}

const dng_digest16& dng_md5_printer::Result() {
  if (!fFinished) {
    MD5Final(fDigest.data, &fContext);
    // Finishing alters the context, so the flag keeps it from being finished twice.
    fFinished = true;
  }
  return fDigest;
}

void dng_md5_printer_stream::PhysicalSetLength(uint64 length) {
  // Setting the length already reached is accepted and does nothing.
  if (length != fTotal) dng_throw_program_error("an MD5 stream is only written at its end");
}

void dng_md5_printer_stream::PhysicalWrite(const void* data, uint32 count, uint64 offset) {
  if (offset != fTotal) dng_throw_program_error("an MD5 stream is only written at its end");
  Process(data, count);
  // Counts bytes even after the digest is closed, so the offset check still matches the writer's
  // position.
  fTotal += count;
}
