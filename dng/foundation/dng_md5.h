// MD5 message digests: the 16-byte fingerprints of raw data, profiles and
// metadata.
#pragma once

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_types.h"
#include "xmp/MD5.h"

class dng_digest16 {
 public:
  uint8 data[16] = {};

  bool IsNull() const;
  bool IsValid() const { return !IsNull(); }
  bool operator==(const dng_digest16& other) const;
  bool operator!=(const dng_digest16& other) const { return !(*this == other); }

  // A hash key: the XOR of the four words read most significant byte first.
  uint32 FoldTo32() const;
  // 32 upper-case digits and a NUL.
  void ToHexText(char text[33]) const;
  // False when any of the first 32 characters is not a hexadecimal digit.
  bool FromHexText(const char* text);
};

class dng_md5_printer {
 public:
  dng_md5_printer();
  virtual ~dng_md5_printer() = default;

  void Process(const void* data, uint64 count);
  // The first call finishes the digest; later bytes do not change it.
  const dng_digest16& Result();

 private:
  MD5Context fContext;
  dng_digest16 fDigest;
  bool fFinished = false;
};

// Digests what a writer would write. Strictly sequential; reading is a
// program error.
class dng_md5_printer_stream : public dng_stream, public dng_md5_printer {
 public:
  dng_md5_printer_stream()
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), kDNGStreamBufferSize, kDNGStreamInvalidOffset) {}

 protected:
  uint64 PhysicalLength() override { return fTotal; }
  void PhysicalSetLength(uint64 length) override;
  void PhysicalWrite(const void* data, uint32 count, uint64 offset) override;

 private:
  uint64 fTotal = 0;
};
