// The byte stream every reader and writer of the DNG library goes through:
// 64-bit positions, one buffer window, a byte order for multi-byte values.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;

inline constexpr uint64 kDNGStreamInvalidOffset = ~uint64(0);
inline constexpr uint32 kDNGStreamBufferSize = 4096;

// Byte size of one value of a TIFF field type; 0 for unknown types.
uint32 tiff_type_size(uint32 fieldType);

class dng_stream {
 public:
  dng_stream(dng_abort_sniffer* sniffer = nullptr, uint32 bufferSize = kDNGStreamBufferSize,
             uint64 offsetInOriginalFile = kDNGStreamInvalidOffset);
  // Read-only over caller memory, which outlives the stream.
  dng_stream(const void* data, uint32 count, uint64 offsetInOriginalFile = kDNGStreamInvalidOffset);

  // Does not flush: writers call Flush (or their stream's Close) first.
  virtual ~dng_stream();
  dng_stream(const dng_stream&) = delete;
  dng_stream& operator=(const dng_stream&) = delete;

  bool IsBigEndian() const { return fBigEndian; }
  void SetBigEndian(bool bigEndian = true) {
    fBigEndian = bigEndian;
    fByteOrderSet = true;
  }
  void SetLittleEndian(bool littleEndian = true) { SetBigEndian(!littleEndian); }
  // Whether anyone chose the order; a fresh stream reads little-endian.
  bool ByteOrderSet() const { return fByteOrderSet; }
  // For readers of multi-byte samples: a stream whose order was never set
  // takes its file's, from the TIFF byte-order mark at its start; one without
  // that mark is refused (bad format) rather than read in a guessed order.
  void UseFileByteOrder();
  // Puts back an order and whether it was set (for scoped changes).
  void RestoreByteOrder(bool bigEndian, bool set) {
    fBigEndian = bigEndian;
    fByteOrderSet = set;
  }

  uint64 Length();
  void SetLength(uint64 length);
  uint64 Position() const { return fPosition; }
  void SeekForRead(uint64 offset);
  void SetPositionUnchecked(uint64 offset) { fPosition = offset; }
  void Skip(uint64 count);

  dng_abort_sniffer* Sniffer() const { return fSniffer; }
  void SetSniffer(dng_abort_sniffer* sniffer) { fSniffer = sniffer; }

  uint64 OffsetInOriginalFile() const { return fOffsetInOriginalFile; }
  uint64 PositionInOriginalFile() const {
    return fOffsetInOriginalFile == kDNGStreamInvalidOffset ? kDNGStreamInvalidOffset
                                                            : fOffsetInOriginalFile + fPosition;
  }

  void ReadBytes(void* data, uint32 count);
  void WriteBytes(const void* data, uint32 count);
  void Flush();

  uint8 ReadUInt8() {
    if (fPosition >= fWindowStart && fPosition < fWindowEnd) return fBuffer[fPosition++ - fWindowStart];
    uint8 value;
    ReadBytes(&value, 1);
    return value;
  }
  void WriteUInt8(uint8 value) {
    if (fDirty && fPosition >= fWindowStart && fPosition <= fWindowEnd && fPosition < fWindowLimit) {
      fBuffer[fPosition - fWindowStart] = value;
      ++fPosition;
      if (fPosition > fWindowEnd) fWindowEnd = fPosition;
      if (fLengthKnown && fPosition > fLength) fLength = fPosition;
      return;
    }
    WriteBytes(&value, 1);
  }

  uint16 ReadUInt16();
  uint32 ReadUInt32();
  int32 ReadInt32() { return static_cast<int32>(ReadUInt32()); }
  uint64 ReadUInt64();
  real32 ReadReal32();
  real64 ReadReal64();
  void WriteUInt16(uint16 value);
  void WriteUInt32(uint32 value);
  void WriteUInt64(uint64 value);
  void WriteReal32(real32 value);
  void WriteReal64(real64 value);

  // Always terminated; bytes beyond size - 1 up to the NUL are dropped.
  void ReadCString(char* buffer, uint32 size);
  void WriteZeros(uint64 count);

  // Eight-byte values past the type's range are clamped to it.
  uint32 ReadTagValueAsUInt32(uint32 tagType);
  uint64 ReadTagValueAsUInt64(uint32 tagType);
  int32 ReadTagValueAsInt32(uint32 tagType);
  dng_unsigned_rational ReadTagValueAsURational(uint32 tagType);
  dng_signed_rational ReadTagValueAsSRational(uint32 tagType);
  real64 ReadTagValueAsReal64(uint32 tagType);

  virtual void CopyToStream(dng_stream& destination, uint64 count);
  std::unique_ptr<dng_memory_block> CopyToMemoryBlock(dng_memory_allocator& allocator);

 protected:
  virtual uint64 PhysicalLength();
  virtual void PhysicalRead(void* data, uint32 count, uint64 offset);
  virtual void PhysicalSetLength(uint64 length);
  virtual void PhysicalWrite(const void* data, uint32 count, uint64 offset);

 private:
  void PollSniffer();
  void EmptyWindow();

  bool fBigEndian = false;
  bool fByteOrderSet = false;
  bool fLengthKnown = false;
  uint64 fLength = 0;
  uint64 fOffsetInOriginalFile;
  uint64 fPosition = 0;
  std::unique_ptr<uint8[]> fOwnedBuffer;
  uint8* fBuffer = nullptr;
  uint32 fBufferSize = 0;
  uint64 fWindowStart = 0;
  uint64 fWindowEnd = 0;
  uint64 fWindowLimit = 0;
  bool fDirty = false;
  bool fOverCallerMemory = false;
  dng_abort_sniffer* fSniffer = nullptr;
};

class TempBigEndian {
 public:
  TempBigEndian(dng_stream& stream, bool bigEndian = true)
      : fStream(stream), fOldBigEndian(stream.IsBigEndian()), fOldSet(stream.ByteOrderSet()) {
    fStream.SetBigEndian(bigEndian);
  }
  virtual ~TempBigEndian() { fStream.RestoreByteOrder(fOldBigEndian, fOldSet); }
  TempBigEndian(const TempBigEndian&) = delete;
  TempBigEndian& operator=(const TempBigEndian&) = delete;

 private:
  dng_stream& fStream;
  bool fOldBigEndian;
  bool fOldSet;
};

class TempLittleEndian : public TempBigEndian {
 public:
  TempLittleEndian(dng_stream& stream, bool littleEndian = true) : TempBigEndian(stream, !littleEndian) {}
};

class TempStreamSniffer {
 public:
  TempStreamSniffer(dng_stream& stream, dng_abort_sniffer* sniffer) : fStream(stream), fOldSniffer(stream.Sniffer()) {
    fStream.SetSniffer(sniffer);
  }
  virtual ~TempStreamSniffer() { fStream.SetSniffer(fOldSniffer); }
  TempStreamSniffer(const TempStreamSniffer&) = delete;
  TempStreamSniffer& operator=(const TempStreamSniffer&) = delete;

 private:
  dng_stream& fStream;
  dng_abort_sniffer* fOldSniffer;
};
