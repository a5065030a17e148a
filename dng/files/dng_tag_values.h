// Directory entries waiting to be written: a tag code, a field type, a value
// count and the values in host order. A directory writes the 12-byte entry;
// a tag only puts its value bytes, in the stream's byte order.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_types.h"

class dng_calendar_time;
class dng_matrix;
class dng_noise_profile;
class dng_stream;
class dng_xmp;

class tiff_tag {
 public:
  virtual ~tiff_tag() = default;
  tiff_tag(const tiff_tag&) = delete;
  tiff_tag& operator=(const tiff_tag&) = delete;

  // Exactly Size() bytes at the stream's position.
  virtual void Put(dng_stream& stream) const = 0;

  uint16 Code() const { return fCode; }
  uint16 Type() const { return fType; }
  uint32 Count() const { return fCount; }
  const void* Data() const { return fData; }

  // Bytes of the value; 64-bit so that huge counts cannot wrap.
  uint64 Size() const;

  void SetCount(uint32 count) { fCount = count; }
  void SetData(const void* data) { fData = data; }

 protected:
  tiff_tag(uint16 code, uint16 type, uint32 count) : fCode(code), fType(type), fCount(count) {}

  // The general form: count x type-size bytes, each value swapped for a
  // big-endian stream by its unit size.
  void PutGeneral(dng_stream& stream) const;

 private:
  uint16 fCode;
  uint16 fType;
  uint32 fCount;
  const void* fData = nullptr;
};

class tag_data_ptr : public tiff_tag {
 public:
  tag_data_ptr(uint16 code, uint16 type, uint32 count, const void* data) : tiff_tag(code, type, count) {
    SetData(data);
  }
  void Put(dng_stream& stream) const override { PutGeneral(stream); }
};

template <typename T, uint16 kType>
class tag_single_value : public tiff_tag {
 public:
  tag_single_value(uint16 code, T value) : tiff_tag(code, kType, 1), fValue(value) { SetData(&fValue); }
  void Put(dng_stream& stream) const override { PutGeneral(stream); }
  void Set(T value) { fValue = value; }
  const T& Value() const { return fValue; }

 private:
  T fValue;
};

template <typename T, uint16 kType>
class tag_value_ptr : public tiff_tag {
 public:
  tag_value_ptr(uint16 code, const T* data, uint32 count) : tiff_tag(code, kType, count) { SetData(data); }
  void Put(dng_stream& stream) const override { PutGeneral(stream); }
  void SetPtr(const T* data) { SetData(data); }
};

using tag_uint8 = tag_single_value<uint8, ttByte>;
using tag_uint16 = tag_single_value<uint16, ttShort>;
using tag_uint32 = tag_single_value<uint32, ttLong>;
using tag_urational = tag_single_value<dng_unsigned_rational, ttRational>;
using tag_srational = tag_single_value<dng_signed_rational, ttSRational>;
using tag_real64 = tag_single_value<real64, ttDouble>;
using tag_uint8_ptr = tag_value_ptr<uint8, ttByte>;
using tag_uint16_ptr = tag_value_ptr<uint16, ttShort>;
using tag_uint32_ptr = tag_value_ptr<uint32, ttLong>;
using tag_urational_ptr = tag_value_ptr<dng_unsigned_rational, ttRational>;
using tag_srational_ptr = tag_value_ptr<dng_signed_rational, ttSRational>;

// ASCII text; UTF-8 text goes out as BYTE unless ASCII is forced.
class tag_string : public tiff_tag {
 public:
  tag_string(uint16 code, const dng_utf8_string& text, bool forceASCII = true);
  void Put(dng_stream& stream) const override;
  const dng_utf8_string& Text() const { return fText; }

 private:
  dng_utf8_string fText;
};

// The EXIF text with an 8-byte character-code prefix.
class tag_encoded_text : public tiff_tag {
 public:
  tag_encoded_text(uint16 code, const dng_utf8_string& text);
  void Put(dng_stream& stream) const override;

 private:
  dng_utf8_string fText;
  dng_malloc_holder fUTF16;
  uint32 fUnits = 0;
};

class tag_exif_date_time : public tiff_tag {
 public:
  tag_exif_date_time(uint16 code, const dng_calendar_time& dt);
  void Put(dng_stream& stream) const override { PutGeneral(stream); }

 private:
  char fText[20] = {};
};

// Signed rationals over 10000, row by row.
class tag_matrix : public tiff_tag {
 public:
  tag_matrix(uint16 code, const dng_matrix& m);
  void Put(dng_stream& stream) const override { PutGeneral(stream); }

 private:
  dng_signed_rational fEntry[16];
};

// The EXIF CFA pattern: column and row counts, then the bytes column by
// column.
class tag_cfa_pattern : public tiff_tag {
 public:
  tag_cfa_pattern(uint16 code, uint32 rows, uint32 cols, const uint8 pattern[8][8]);
  void Put(dng_stream& stream) const override;

 private:
  uint32 fRows;
  uint32 fCols;
  const uint8 (*fPattern)[8];
};

// LONG-typed so that the block fills whole LONGs; the tail is zeros.
class tag_iptc : public tiff_tag {
 public:
  tag_iptc(const void* data, uint32 length);
  void Put(dng_stream& stream) const override;

 private:
  uint32 fLength;
};

class tag_xmp : public tiff_tag {
 public:
  explicit tag_xmp(const dng_xmp* xmp = nullptr);
  void Put(dng_stream& stream) const override { PutGeneral(stream); }

 private:
  std::unique_ptr<dng_memory_block> fBuffer;
};

class tag_icc_profile : public tiff_tag {
 public:
  tag_icc_profile(const void* data, uint32 count);
  void Put(dng_stream& stream) const override { PutGeneral(stream); }
};

class tag_dng_noise_profile : public tiff_tag {
 public:
  explicit tag_dng_noise_profile(const dng_noise_profile& profile);
  void Put(dng_stream& stream) const override { PutGeneral(stream); }

 private:
  real64 fValues[8] = {};
};
