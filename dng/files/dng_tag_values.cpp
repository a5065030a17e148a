/*
 * Builds tag values in memory and writes their bytes to a stream. Each constructor settles the
 * type, count and data pointer, from which a directory computes sizes before anything is written;
 * Put must later produce exactly that many bytes. Most tags share PutGeneral, which swaps by unit
 * size, while text, CFA and IPTC tags write their own layout. Some tags copy their values and
 * others keep the caller's pointer, whose data must then stay alive until Put.
 */
#include "dng/files/dng_tag_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dng/files/dng_tag_codes.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_stream.h"

namespace {

// Splits the data because the size is 64-bit and a chunk is 32-bit: 0x50000000 bytes go out as
// 0x40000000 and then 0x10000000.
void WriteRaw(dng_stream& stream, const uint8* data, uint64 size) {
  while (size > 0) {
    const uint32 chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32>(size);
    stream.WriteBytes(data, chunk);
    data += chunk;
    size -= chunk;
  }
}

}  // namespace

uint64 tiff_tag::Size() const { return uint64(fCount) * tiff_type_size(fType); }

void tiff_tag::PutGeneral(dng_stream& stream) const {
  const uint64 size = Size();
  if (size == 0) return;
  const uint8* bytes = static_cast<const uint8*>(fData);
  if (bytes == nullptr) {
    // A tag whose caller gave no values still fills its declared size.
    stream.WriteZeros(size);
    return;
  }
  // Bytes are copied unchanged for a little-endian stream, which relies on host order being
  // little-endian too, and for types made of single bytes, where there is nothing to swap.
  if (!stream.IsBigEndian() || fType < ttShort || fType > ttComplex || fType == ttSByte || fType == ttUndefined) {
    WriteRaw(stream, bytes, size);
    return;
  }
  switch (fType) {
    case ttShort:
    case ttSShort:
    case ttUnicode:
      for (uint64 i = 0; i < size; i += 2) {
        uint16 v;
        // Copying through memcpy lets the data start at any address, with no alignment needed.
        std::memcpy(&v, bytes + i, 2);
        stream.WriteUInt16(v);
      }
      break;
    case ttDouble:
      for (uint64 i = 0; i < size; i += 8) {
        real64 v;
        std::memcpy(&v, bytes + i, 8);
        stream.WriteReal64(v);
      }
      break;
    // Rationals land here as two separate 4-byte halves. Swapping all 8 bytes as one unit, as for
    // a double, would exchange numerator and denominator.
    default:
      for (uint64 i = 0; i < size; i += 4) {
        uint32 v;
        std::memcpy(&v, bytes + i, 4);
        stream.WriteUInt32(v);
      }
      break;
  }
}

namespace {

bool HasHighBit(const char* s) {
  for (; *s; ++s)
    if (static_cast<uint8>(*s) & 0x80) return true;
  return false;
}

}  // namespace

// The count includes the closing NUL, so "abc" counts 4. The data pointer refers to the tag's own
// copy of the text, so the argument may go away.
tag_string::tag_string(uint16 code, const dng_utf8_string& text, bool forceASCII)
    : tiff_tag(code, (!forceASCII && HasHighBit(text.Get())) ? ttByte : ttAscii, text.Length() + 1), fText(text) {
  SetData(fText.Get());
}

void tag_string::Put(dng_stream& stream) const {
  // The copy's buffer may sit anywhere; write through the text, NUL included.
  WriteRaw(stream, reinterpret_cast<const uint8*>(fText.Get()), Count());
}

tag_encoded_text::tag_encoded_text(uint16 code, const dng_utf8_string& text)
    : tiff_tag(code, ttUndefined, 8), fText(text) {
  // Pure ASCII takes one byte per character, so "Hello" gives 5 + 8 = 13. Other text is held as
  // UTF-16, where 5 units give 18. No terminator is counted in either form.
  if (!HasHighBit(fText.Get())) {
    SetCount(fText.Length() + 8);
  } else {
    fUnits = fText.GetUTF16(fUTF16);
    SetCount(fUnits * 2 + 8);
  }
}

void tag_encoded_text::Put(dng_stream& stream) const {
  // An empty UTF-16 buffer is how Put knows that the constructor chose ASCII.
  if (fUTF16.Buffer() == nullptr) {
    stream.WriteBytes("ASCII\0\0\0", 8);
    WriteRaw(stream, reinterpret_cast<const uint8*>(fText.Get()), fText.Length());
    return;
  }
  stream.WriteBytes("UNICODE\0", 8);
  const char16_t* units = fUTF16.Buffer_T<char16_t>();
  // Units are written one by one so that they follow the stream's byte order.
  for (uint32 i = 0; i < fUnits; ++i) stream.WriteUInt16(static_cast<uint16>(units[i]));
}

tag_exif_date_time::tag_exif_date_time(uint16 code, const dng_calendar_time& dt) : tiff_tag(code, ttAscii, 20) {
  // The range checks also keep the text at 19 characters plus NUL; a five-digit year would overrun
  // the fixed count of 20 and be cut short.
  if (dt.IsValid() && dt.fYear >= 1 && dt.fYear <= 9999 && dt.fMonth >= 1 && dt.fMonth <= 12 && dt.fDay >= 1 &&
      dt.fDay <= 31 && dt.fHour <= 23 && dt.fMinute <= 59 && dt.fSecond <= 59) {
    std::snprintf(fText, sizeof(fText), "%04u:%02u:%02u %02u:%02u:%02u", dt.fYear, dt.fMonth, dt.fDay, dt.fHour,
                  dt.fMinute, dt.fSecond);
  } else {
    // The EXIF form for an unknown date: the separators with blanks.
    std::memcpy(fText, "    :  :     :  :  ", 20);
  }
  SetData(fText);
}

tag_matrix::tag_matrix(uint16 code, const dng_matrix& m) : tiff_tag(code, ttSRational, 0) {
  // Clamped because fEntry has room for 4 by 4. An empty matrix gives a count of zero and writes
  // nothing.
  const uint32 rows = m.Rows() > 4 ? 4 : m.Rows();
  const uint32 cols = m.Cols() > 4 ? 4 : m.Cols();
  uint32 k = 0;
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) fEntry[k++].SetReal64(m[r][c], 10000);
  SetCount(k);
  SetData(fEntry);
}

tag_cfa_pattern::tag_cfa_pattern(uint16 code, uint32 rows, uint32 cols, const uint8 pattern[8][8])
    : tiff_tag(code, ttUndefined, 0), fRows(rows > 8 ? 8 : rows), fCols(cols > 8 ? 8 : cols), fPattern(pattern) {
  // Two 16-bit dimensions come before the pattern bytes, so a 2 by 2 pattern counts 8. The pattern
  // itself is not copied.
  SetCount(fRows * fCols + 4);
  SetData(pattern);
}

void tag_cfa_pattern::Put(dng_stream& stream) const {
  stream.WriteUInt16(static_cast<uint16>(fCols));
  stream.WriteUInt16(static_cast<uint16>(fRows));
  for (uint32 c = 0; c < fCols; ++c)
    for (uint32 r = 0; r < fRows; ++r) stream.WriteUInt8(fPattern[r][c]);
}

// Rounds up to whole LONGs: 5 bytes count as 2, and Put adds 3 zeros. The sum is done in 64 bits
// so that a length near the 32-bit limit cannot wrap.
tag_iptc::tag_iptc(const void* data, uint32 length)
    : tiff_tag(tcIPTC, ttLong, static_cast<uint32>((uint64(length) + 3) / 4)), fLength(length) {
  SetData(data);
}

void tag_iptc::Put(dng_stream& stream) const {
  if (Data() == nullptr) {
    stream.WriteZeros(uint64(Count()) * 4);
    return;
  }
  WriteRaw(stream, static_cast<const uint8*>(Data()), fLength);
  stream.WriteZeros(uint64(Count()) * 4 - fLength);
}

tag_xmp::tag_xmp(const dng_xmp* xmp) : tiff_tag(tcXMP, ttByte, 0) {
  if (xmp == nullptr) return;
  // The tag owns the serialized block, which keeps the data pointer valid until Put. With no
  // metadata or an empty block the count stays zero.
  fBuffer = xmp->Serialize(true, 0, 4096, false, true);
  if (fBuffer && fBuffer->LogicalSize() > 0) {
    if (fBuffer->LogicalSize() > 0xFFFFFFFFu) dng_throw_memory_full();
    SetData(fBuffer->Buffer());
    SetCount(static_cast<uint32>(fBuffer->LogicalSize()));
  }
}

tag_icc_profile::tag_icc_profile(const void* data, uint32 count)
    : tiff_tag(tcICCProfile, ttUndefined, data ? count : 0) {
  SetData(data);
}

tag_dng_noise_profile::tag_dng_noise_profile(const dng_noise_profile& profile) : tiff_tag(tcNoiseProfile, ttDouble, 0) {
  const uint32 n = profile.FunctionCount();
  // fValues holds 8 doubles, which is 4 pairs. Each scale is followed by its offset, the order in
  // which dng_shared reads them back.
  if (n > 4) dng_throw_program_error("Too many noise functions in tag_dng_noise_profile.");
  for (uint32 i = 0; i < n; ++i) {
    fValues[2 * i] = profile.NoiseFunction(i).Scale();
    fValues[2 * i + 1] = profile.NoiseFunction(i).Offset();
  }
  SetCount(2 * n);
  SetData(fValues);
}
