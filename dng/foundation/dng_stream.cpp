/*
 * Moves bytes between callers and a subclass's physical calls through one window of the stream,
 * held in fBuffer. The window spans fWindowStart to fWindowEnd and is either clean, holding bytes
 * read, or dirty, holding bytes still to be written. Reads and writes start at fPosition and
 * advance it. The typed calls build on ReadBytes and WriteBytes and swap bytes for big-endian
 * order alone, so they count on a little-endian host. The tag readers turn TIFF field types into
 * the number type the caller wants.
 */
#include "dng/foundation/dng_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_utils.h"

uint32 tiff_type_size(uint32 fieldType) {
  switch (fieldType) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8:
    case 14: return 2;
    case 4:
    case 9:
    case 11:
    case 13: return 4;
    // Types 5 and 10 count both 32-bit halves, numerator and denominator.
    case 5:
    case 10:
    case 12:
    case 15: return 8;
    default: return 0;
  }
}

dng_stream::dng_stream(dng_abort_sniffer* sniffer, uint32 bufferSize, uint64 offsetInOriginalFile)
    : fOffsetInOriginalFile(offsetInOriginalFile),
      fBufferSize(bufferSize),
      fWindowLimit(bufferSize),
      fSniffer(sniffer) {
  // With a size of 0 there is no buffer: the size tests in ReadBytes and WriteBytes then send each
  // transfer straight to the physical calls.
  if (bufferSize) {
    fOwnedBuffer.reset(new (std::nothrow) uint8[bufferSize]);
    if (!fOwnedBuffer) dng_throw_memory_full();
    fBuffer = fOwnedBuffer.get();
  }
}

// The window covers all the caller's bytes from the start and the length is known, so reading
// needs no physical call. The const_cast merely lets fBuffer serve both kinds of stream;
// WriteBytes refuses to write here.
dng_stream::dng_stream(const void* data, uint32 count, uint64 offsetInOriginalFile)
    : fLengthKnown(true),
      fLength(count),
      fOffsetInOriginalFile(offsetInOriginalFile),
      fBuffer(static_cast<uint8*>(const_cast<void*>(data))),
      fBufferSize(count),
      fWindowEnd(count),
      fWindowLimit(count),
      fOverCallerMemory(true) {}

dng_stream::~dng_stream() = default;

// A subclass overrides the operations it supports; the others end in a program error.
uint64 dng_stream::PhysicalLength() { dng_throw_program_error("stream has no length"); }
void dng_stream::PhysicalRead(void*, uint32, uint64) { dng_throw_program_error("stream cannot read"); }
void dng_stream::PhysicalSetLength(uint64) { dng_throw_program_error("stream cannot be sized"); }
void dng_stream::PhysicalWrite(const void*, uint32, uint64) { dng_throw_program_error("stream cannot write"); }

void dng_stream::PollSniffer() {
  if (fSniffer) dng_sniff_for_abort(fSniffer);
}

// Discards the window without writing it, so dirty bytes must have gone out first. With start and
// end both 0, no position falls inside.
void dng_stream::EmptyWindow() {
  fWindowStart = 0;
  fWindowEnd = 0;
  fWindowLimit = fBufferSize;
  fDirty = false;
}

void dng_stream::UseFileByteOrder() {
  if (fByteOrderSet) return;
  const uint64 position = fPosition;
  uint8 mark[2] = {};
  // A stream shorter than two bytes leaves the mark zeroed and ends in the bad format error. The
  // position is put back unchecked, since it may lie past the end.
  if (Length() >= 2) {
    SetPositionUnchecked(0);
    ReadBytes(mark, 2);
    SetPositionUnchecked(position);
  }
  if (mark[0] == 'I' && mark[1] == 'I') {
    SetLittleEndian();
  } else if (mark[0] == 'M' && mark[1] == 'M') {
    SetBigEndian();
  } else {
    dng_throw_bad_format("stream byte order was never set");
  }
}

uint64 dng_stream::Length() {
  if (!fLengthKnown) {
    fLength = PhysicalLength();
    fLengthKnown = true;
  }
  return fLength;
}

void dng_stream::SetLength(uint64 length) {
  // Pending bytes go out first; written after a cut, they could lengthen the stream again.
  Flush();
  if (length != Length()) {
    PhysicalSetLength(length);
    fLength = length;
  }
}

void dng_stream::SeekForRead(uint64 offset) {
  // The position moves before the check, so it stays at the new offset even when this throws.
  // Seeking exactly to the end is allowed.
  fPosition = offset;
  if (offset > Length()) dng_throw_end_of_file();
}

void dng_stream::Skip(uint64 count) {
  // Compared by subtraction because the sum could wrap around 64 bits.
  if (count > ~uint64(0) - fPosition) dng_throw_end_of_file();
  SeekForRead(fPosition + count);
}

void dng_stream::ReadBytes(void* data, uint32 count) {
  auto* out = static_cast<uint8*>(data);
  while (count > 0) {
    if (fPosition >= fWindowStart && fPosition + count <= fWindowEnd) {
      std::memcpy(out, fBuffer + (fPosition - fWindowStart), count);
      fPosition += count;
      return;
    }
    if (fPosition >= fWindowStart && fPosition < fWindowEnd) {
      const uint32 piece = static_cast<uint32>(fWindowEnd - fPosition);
      std::memcpy(out, fBuffer + (fPosition - fWindowStart), piece);
      out += piece;
      fPosition += piece;
      count -= piece;
    }
    if (fOverCallerMemory) dng_throw_end_of_file();  // nothing beyond the caller's bytes
    // Unwritten bytes go out before the buffer is reused, and before a direct read that might
    // cover the same range.
    if (fDirty) {
      PollSniffer();
      PhysicalWrite(fBuffer, static_cast<uint32>(fWindowEnd - fWindowStart), fWindowStart);
      EmptyWindow();
    }
    // Past half the buffer's size, straight into the caller's memory: a
    // compressed strip or tile read through the buffer costs a second
    // copy of it for no fewer reads of the file.
    if (count > fBufferSize / 2) {
      if (fPosition + count > Length()) dng_throw_end_of_file();
      PollSniffer();
      PhysicalRead(out, count, fPosition);
      fPosition += count;
      return;
    }
    // Aligning down works when the buffer spans a whole 4096-byte block. A 1024-byte window
    // starting at 4096 would end at 5120 and miss position 6000, so small buffers start at the
    // position itself.
    fWindowStart = fBufferSize >= 4096 ? fPosition & ~uint64(4095) : fPosition;
    fWindowEnd = std::min<uint64>(fWindowStart + fBufferSize, Length());
    fWindowLimit = fWindowStart + fBufferSize;
    // The position is at or past the end of the stream. The window was already moved but not
    // filled, so it is emptied before the throw.
    if (fWindowEnd <= fPosition) {
      EmptyWindow();
      dng_throw_end_of_file();
    }
    PollSniffer();
    try {
      PhysicalRead(fBuffer, static_cast<uint32>(fWindowEnd - fWindowStart), fWindowStart);
    } catch (...) {
      EmptyWindow();  // the buffer holds no valid bytes now
      throw;
    }
  }
}

void dng_stream::WriteBytes(const void* data, uint32 count) {
  if (fOverCallerMemory) dng_throw_program_error("stream over caller memory is read-only");
  // Joins a dirty window only where no gap arises, since a gap would send out stale buffer bytes.
  // With a window of 100..150, 20 bytes at 150 extend it to 170, while a write at 160 flushes and
  // starts a new window.
  if (fDirty && fPosition >= fWindowStart && fPosition <= fWindowEnd && fPosition + count <= fWindowLimit) {
    std::memcpy(fBuffer + (fPosition - fWindowStart), data, count);
    fWindowEnd = std::max(fWindowEnd, fPosition + count);
  } else {
    Flush();
    if (count >= fBufferSize) {
      PollSniffer();
      PhysicalWrite(data, count, fPosition);
    } else {
      fWindowStart = fPosition;
      fWindowEnd = fPosition + count;
      fWindowLimit = fPosition + fBufferSize;
      fDirty = true;
      std::memcpy(fBuffer, data, count);
    }
  }
  fPosition += count;
  // The known length includes bytes still waiting in the window, so reads can reach them before a
  // flush.
  if (fPosition > Length()) fLength = fPosition;
}

void dng_stream::Flush() {
  if (!fDirty) return;
  // If the sniffer or the write throws, the window stays dirty and a later Flush tries again.
  PollSniffer();
  PhysicalWrite(fBuffer, static_cast<uint32>(fWindowEnd - fWindowStart), fWindowStart);
  EmptyWindow();
}

uint16 dng_stream::ReadUInt16() {
  uint16 value;
  ReadBytes(&value, 2);
  return fBigEndian ? static_cast<uint16>((value << 8) | (value >> 8)) : value;
}

uint32 dng_stream::ReadUInt32() {
  uint32 value;
  ReadBytes(&value, 4);
  return fBigEndian ? dng_swap_bytes32(value) : value;
}

uint64 dng_stream::ReadUInt64() {
  if (fBigEndian) {
    // The high half comes first in big-endian order; its own statement fixes the order of the two
    // reads.
    const uint64 high = ReadUInt32();
    return (high << 32) | ReadUInt32();
  }
  uint64 value;
  ReadBytes(&value, 8);
  return value;
}

real32 dng_stream::ReadReal32() {
  const uint32 bits = ReadUInt32();
  real32 value;
  // The swap is done on the integer bits; a float with swapped bytes is never formed.
  std::memcpy(&value, &bits, 4);
  return value;
}

real64 dng_stream::ReadReal64() {
  const uint64 bits = ReadUInt64();
  real64 value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void dng_stream::WriteUInt16(uint16 value) {
  if (fBigEndian) value = static_cast<uint16>((value << 8) | (value >> 8));
  WriteBytes(&value, 2);
}

void dng_stream::WriteUInt32(uint32 value) {
  if (fBigEndian) value = dng_swap_bytes32(value);
  WriteBytes(&value, 4);
}

void dng_stream::WriteUInt64(uint64 value) {
  if (fBigEndian) {
    WriteUInt32(static_cast<uint32>(value >> 32));
    WriteUInt32(static_cast<uint32>(value));
  } else {
    WriteBytes(&value, 8);
  }
}

void dng_stream::WriteReal32(real32 value) {
  uint32 bits;
  std::memcpy(&bits, &value, 4);
  WriteUInt32(bits);
}

void dng_stream::WriteReal64(real64 value) {
  uint64 bits;
  std::memcpy(&bits, &value, 8);
  WriteUInt64(bits);
}

void dng_stream::ReadCString(char* buffer, uint32 size) {
  if (size == 0) dng_throw_program_error("no room for the terminator");
  std::memset(buffer, 0, size);
  uint32 stored = 0;
  // Reads on to the NUL even when the buffer is full, so the stream ends up behind the string:
  // size 4 and "ABCDE" store "ABC". Without a NUL, the read runs into the end-of-file error.
  for (;;) {
    const char c = static_cast<char>(ReadUInt8());
    if (c == 0) return;
    if (stored + 1 < size) buffer[stored++] = c;
  }
}

void dng_stream::WriteZeros(uint64 count) {
  if (count < 4096) {
    for (uint64 i = 0; i < count; ++i) WriteUInt8(0);
    return;
  }
  static const uint8 kZeros[4096] = {};
  while (count) {
    // 10000 zeros go out as 4096, 4096 and 1808.
    const uint32 piece = static_cast<uint32>(std::min<uint64>(count, sizeof kZeros));
    WriteBytes(kZeros, piece);
    count -= piece;
  }
}

// A type not listed gives 0 and consumes nothing, so the position stays at the value. A zero
// denominator also gives 0, after both halves are read.
real64 dng_stream::ReadTagValueAsReal64(uint32 tagType) {
  switch (tagType) {
    case 1: return ReadUInt8();
    case 3: return ReadUInt16();
    case 4:
    case 13: return ReadUInt32();
    case 5: {
      const uint32 n = ReadUInt32();
      const uint32 d = ReadUInt32();
      return d ? real64(n) / real64(d) : 0.0;
    }
    case 6: return static_cast<int8>(ReadUInt8());
    case 8: return static_cast<int16>(ReadUInt16());
    case 9: return ReadInt32();
    case 10: {
      const int32 n = ReadInt32();
      const int32 d = ReadInt32();
      return d ? real64(n) / real64(d) : 0.0;
    }
    case 11: return ReadReal32();
    case 12: return ReadReal64();
    default: return 0.0;
  }
}

namespace {

uint32 RealToUInt32(real64 x) {
  if (!(x > 0.0)) return 0;  // NaN too
  // Clamping comes before the rounding half is added: 4294967295.5 still truncates to the largest
  // uint32, while a larger value would not fit the cast.
  return static_cast<uint32>(std::min(x, 4294967295.0) + 0.5);
}

int32 RealToInt32(real64 x) {
  if (std::isnan(x)) return 0;
  if (x >= 0.0) return static_cast<int32>(std::min(x, 2147483647.0) + 0.5);
  // Halves round away from zero: -2.5 becomes -3, as 2.5 becomes 3.
  return static_cast<int32>(std::max(x, -2147483648.0) - 0.5);
}

dng_unsigned_rational RealToURational(real64 x) {
  if (!(x > 0.0)) return dng_unsigned_rational(0, 1);
  uint32 d = 1;
  // Scales by ten for up to four decimals, stopping once x reaches a million so that it fits 32
  // bits. 0.5 becomes 5000/10000, 123456.7 becomes 1234567/10. Values above the uint32 range are
  // clamped.
  while (x < 1000000.0 && d < 10000) {
    x *= 10.0;
    d *= 10;
  }
  return dng_unsigned_rational(RealToUInt32(x), d);
}

dng_signed_rational RealToSRational(real64 x) {
  if (std::isnan(x)) return dng_signed_rational(0, 1);
  int32 d = 1;
  if (x > 0.0) {
    while (x < 1000000.0 && d < 10000) {
      x *= 10.0;
      d *= 10;
    }
  } else {
    // Mirrors the loop above for negative values; zero comes here too and gives 0/10000.
    while (x > -1000000.0 && d < 10000) {
      x *= 10.0;
      d *= 10;
    }
  }
  return dng_signed_rational(RealToInt32(x), d);
}

}  // namespace

uint32 dng_stream::ReadTagValueAsUInt32(uint32 tagType) {
  switch (tagType) {
    case 1: return ReadUInt8();
    case 3: return ReadUInt16();
    case 4:
    case 13: return ReadUInt32();
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    // A real64 holds 32-bit integers exactly, so the detour loses nothing for them. Negative
    // values become 0 and fractions are rounded: 2.5 gives 3.
    case 12: return RealToUInt32(ReadTagValueAsReal64(tagType));
    case 16:
    case 18: return static_cast<uint32>(std::min<uint64>(ReadUInt64(), 0xFFFFFFFFu));
    case 17: return static_cast<uint32>(std::clamp<int64>(static_cast<int64>(ReadUInt64()), 0, 0xFFFFFFFF));
    default: return 0;
  }
}

uint64 dng_stream::ReadTagValueAsUInt64(uint32 tagType) {
  if (tagType == 16 || tagType == 18) return ReadUInt64();
  if (tagType == 17) return static_cast<uint64>(std::max<int64>(static_cast<int64>(ReadUInt64()), 0));
  // The remaining types keep the 32-bit reader's limit: a larger real value stops at 4294967295.
  return ReadTagValueAsUInt32(tagType);
}

int32 dng_stream::ReadTagValueAsInt32(uint32 tagType) {
  switch (tagType) {
    case 6: return static_cast<int8>(ReadUInt8());
    case 8: return static_cast<int16>(ReadUInt16());
    case 9: return ReadInt32();
    case 1:
    case 3:
    case 4:
    case 13:
    case 5:
    case 10:
    case 11:
    // Unsigned values above the signed range are clamped: 4000000000 gives 2147483647.
    case 12: return RealToInt32(ReadTagValueAsReal64(tagType));
    default: return 0;
  }
}

dng_unsigned_rational dng_stream::ReadTagValueAsURational(uint32 tagType) {
  switch (tagType) {
    case 1:
    case 3:
    case 4:
    case 13: return dng_unsigned_rational(ReadTagValueAsUInt32(tagType), 1);
    case 5: {
      // The numerator gets its own statement because C++ leaves the order of argument evaluation
      // open. The pair is passed on as stored, even with a zero denominator.
      const uint32 n = ReadUInt32();
      return dng_unsigned_rational(n, ReadUInt32());
    }
    case 6:
    case 8:
    case 9: {
      const int32 v = ReadTagValueAsInt32(tagType);
      return v > 0 ? dng_unsigned_rational(static_cast<uint32>(v), 1) : dng_unsigned_rational(0, 1);
    }
    case 10: {
      const int32 n = ReadInt32();
      const int32 d = ReadInt32();
      // Equal signs cancel: -3/-4 becomes 3/4, negated in 64 bits because -2147483648 has no
      // positive int32. Differing signs give 0/1.
      if ((n < 0) == (d < 0)) {
        return dng_unsigned_rational(static_cast<uint32>(n < 0 ? -int64(n) : n),
                                     static_cast<uint32>(d < 0 ? -int64(d) : d));
      }
      return dng_unsigned_rational(0, 1);
    }
    case 11:
    case 12: return RealToURational(ReadTagValueAsReal64(tagType));
    default: return dng_unsigned_rational(0, 1);
  }
}

dng_signed_rational dng_stream::ReadTagValueAsSRational(uint32 tagType) {
  switch (tagType) {
    case 10: {
      const int32 n = ReadInt32();
      return dng_signed_rational(n, ReadInt32());
    }
    case 1:
    case 3:
    case 4:
    case 13:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
    // Other types go through a real64 and four decimals at most, so an unsigned 1/3 becomes
    // 3333/10000.
    case 12: return RealToSRational(ReadTagValueAsReal64(tagType));
    default: return dng_signed_rational(0, 10000);
  }
}

// Copies from this stream's position to the destination's, advancing both. Up to 1024 bytes use
// the stack and need no allocation; longer copies go in pieces of up to 65536, so 70000 bytes move
// as 65536 and 4464.
void dng_stream::CopyToStream(dng_stream& destination, uint64 count) {
  if (count <= 1024) {
    uint8 local[1024];
    ReadBytes(local, static_cast<uint32>(count));
    destination.WriteBytes(local, static_cast<uint32>(count));
    return;
  }
  const uint32 scratchSize = static_cast<uint32>(std::min<uint64>(count, 65536));
  std::unique_ptr<uint8[]> scratch(new (std::nothrow) uint8[scratchSize]);
  if (!scratch) dng_throw_memory_full();
  while (count) {
    const uint32 piece = static_cast<uint32>(std::min<uint64>(count, scratchSize));
    ReadBytes(scratch.get(), piece);
    destination.WriteBytes(scratch.get(), piece);
    count -= piece;
  }
}

std::unique_ptr<dng_memory_block> dng_stream::CopyToMemoryBlock(dng_memory_allocator& allocator) {
  Flush();
  const uint64 length = Length();
  // ReadBytes takes a 32-bit count, so a longer stream could not be read in one call.
  if (length >= (uint64(1) << 32)) dng_throw_program_error("stream too long for one block");
  auto block = allocator.Allocate(length);
  if (length) {
    // The whole stream is copied whatever the current position, which is left at the end. An empty
    // stream skips the read and keeps its position.
    SeekForRead(0);
    ReadBytes(block->Buffer(), static_cast<uint32>(length));
  }
  return block;
}
