#include "dng/files/dng_decompress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace {

// The running sums of up to four channels stay in registers: summing through
// memory waits on each store before the next load.
template <typename T, uint32 kChannels>
void UndoDifferencingRow(T* row, uint64 n) {
  T sum[kChannels];
  for (uint32 c = 0; c < kChannels; ++c) sum[c] = row[c];
  for (uint64 k = kChannels; k < n; k += kChannels)
    for (uint32 c = 0; c < kChannels; ++c) row[k + c] = sum[c] = static_cast<T>(sum[c] + row[k + c]);
}

// Three channels (RGB, the commonest) by name: an array of three sums is kept
// in memory by the compiler, and each sample then waits on the store before.
template <typename T>
void UndoDifferencingRow3(T* row, uint64 n) {
  T r = row[0], g = row[1], b = row[2];
  for (uint64 k = 3; k < n; k += 3) {
    row[k] = r = static_cast<T>(r + row[k]);
    row[k + 1] = g = static_cast<T>(g + row[k + 1]);
    row[k + 2] = b = static_cast<T>(b + row[k + 2]);
  }
}

template <typename T>
void UndoDifferencing(uint32 rows, T* data, uint32 columns, uint32 channels) {
  const uint64 n = uint64(columns) * channels;
  if (n == 0) return;
  for (uint32 r = 0; r < rows; ++r) {
    T* row = data + uint64(r) * n;
    switch (channels) {
      case 1: UndoDifferencingRow<T, 1>(row, n); break;
      case 2: UndoDifferencingRow<T, 2>(row, n); break;
      case 3: UndoDifferencingRow3(row, n); break;
      case 4: UndoDifferencingRow<T, 4>(row, n); break;
      default:
        for (uint64 k = channels; k < n; ++k) row[k] = static_cast<T>(row[k] + row[k - channels]);
    }
  }
}

// Any width: a bit buffer fed byte by byte.
template <typename T>
void UnpackBitsRow(const uint8* row, uint64 samples, uint32 bits, T* output) {
  const uint64 mask = (uint64(1) << bits) - 1;
  uint64 buffer = 0;
  uint32 held = 0;
  for (uint64 s = 0; s < samples; ++s) {
    while (held < bits) {
      buffer = (buffer << 8) | *row++;
      held += 8;
    }
    held -= bits;
    *output++ = static_cast<T>((buffer >> held) & mask);
  }
}

// The usual raw widths: four samples fill whole bytes and come from one
// unaligned 8-byte big-endian load, several times faster than the bit buffer.
template <uint32 kBits, typename T>
void UnpackEvenBitsRow(const uint8* row, uint64 samples, T* output) {
  static_assert(kBits % 2 == 0 && kBits <= 16);
  constexpr uint64 kMask = (uint64(1) << kBits) - 1;
  uint64 s = 0;
  for (; s + 4 <= samples; s += 4, row += kBits / 2, output += 4) {
    uint64 word;
    std::memcpy(&word, row, 8);
    word = __builtin_bswap64(word);
    output[0] = static_cast<T>((word >> (64 - kBits)) & kMask);
    output[1] = static_cast<T>((word >> (64 - 2 * kBits)) & kMask);
    output[2] = static_cast<T>((word >> (64 - 3 * kBits)) & kMask);
    output[3] = static_cast<T>((word >> (64 - 4 * kBits)) & kMask);
  }
  UnpackBitsRow(row, samples - s, kBits, output);
}

template <typename T>
void UnpackBits(const uint8* source, uint64 rows, uint64 samplesPerRow, uint32 bits, uint64 rowBytes, T* output) {
  for (uint64 r = 0; r < rows; ++r, output += samplesPerRow) {
    const uint8* row = source + r * rowBytes;
    switch (bits) {
      case 10: UnpackEvenBitsRow<10>(row, samplesPerRow, output); break;
      case 12: UnpackEvenBitsRow<12>(row, samplesPerRow, output); break;
      case 14: UnpackEvenBitsRow<14>(row, samplesPerRow, output); break;
      default: UnpackBitsRow(row, samplesPerRow, bits, output);
    }
  }
}

struct deflate_freer {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The common stream, as zlib's writers make it: a 32 KiB window, no preset
// dictionary, the checksum after the data. Decoding it whole in one call is
// several times faster than zlib; whatever this path does not take, zlib
// decides.
bool InflateCommonStream(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount) {
  if (sourceCount < 6 || source[0] != 0x78 || (source[1] & 0x20) != 0 || ((source[0] << 8) | source[1]) % 31 != 0)
    return false;
  thread_local std::unique_ptr<libdeflate_decompressor, deflate_freer> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  size_t in = 0, out = 0;
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(decompressor.get(), source + 2, sourceCount - 2, output, outputCount, &in, &out);
  // zlib also needs the four checksum bytes to be there.
  return result == LIBDEFLATE_SUCCESS && out == outputCount && uint64(in) + 6 <= sourceCount;
}

constexpr int32 kClearCode = 256;
constexpr int32 kEndCode = 257;
constexpr int32 kTableSize = 4096;

}  // namespace

void dng_undo_differencing_8(uint32 rows, uint8* data, uint32 channels, uint32 columns) {
  UndoDifferencing(rows, data, columns, channels);
}

void dng_undo_differencing_16(uint32 rows, uint16* data, uint32 columns, uint32 channels) {
  UndoDifferencing(rows, data, columns, channels);
}

void dng_undo_differencing_32(uint32 rows, uint32* data, uint32 columns, uint32 channels) {
  UndoDifferencing(rows, data, columns, channels);
}

void dng_undo_byte_differencing(uint8* bytes, uint32 count, uint32 channels) {
  UndoDifferencing(1, bytes, count, channels);
}

void dng_undo_fp_predictor_row(uint32 channels, uint8* input, uint8* output, uint32 columns, uint32 bytesPerSample) {
  dng_undo_byte_differencing(input, columns * bytesPerSample, channels);
  const uint32 n = columns * channels;
  const uint8* p0 = input;
  const uint8* p1 = input + n;
  const uint8* p2 = input + 2 * uint64(n);
  const uint8* p3 = input + 3 * uint64(n);
  switch (bytesPerSample) {
    case 2:
      for (uint32 i = 0; i < n; ++i) {
        output[2 * i] = p1[i];
        output[2 * i + 1] = p0[i];
      }
      break;
    case 3:
      for (uint32 i = 0; i < n; ++i) {
        output[3 * i] = p0[i];
        output[3 * i + 1] = p1[i];
        output[3 * i + 2] = p2[i];
      }
      break;
    case 4:
      for (uint32 i = 0; i < n; ++i) {
        output[4 * i] = p3[i];
        output[4 * i + 1] = p2[i];
        output[4 * i + 2] = p1[i];
        output[4 * i + 3] = p0[i];
      }
      break;
    default: dng_throw_program_error();
  }
}

bool dng_unpack_packbits(uint32 byteCount, dng_stream& stream, uint8* output) {
  uint32 wanted = byteCount;
  while (wanted > 0) {
    const int32 control = static_cast<int8>(stream.ReadUInt8());
    if (control >= 0) {
      const uint32 length = uint32(control) + 1;
      if (length > wanted) return false;
      stream.ReadBytes(output, length);
      output += length;
      wanted -= length;
    } else if (control != -128) {
      const uint32 length = uint32(1 - control);
      if (length > wanted) return false;
      std::memset(output, stream.ReadUInt8(), length);
      output += length;
      wanted -= length;
    }
  }
  return true;
}

void dng_unpack_bits(const uint8* source, uint64 rows, uint64 samplesPerRow, uint32 bits, uint64 rowBytes,
                     uint16* output) {
  UnpackBits(source, rows, samplesPerRow, bits, rowBytes, output);
}

void dng_unpack_bits(const uint8* source, uint64 rows, uint64 samplesPerRow, uint32 bits, uint64 rowBytes,
                     uint32* output) {
  UnpackBits(source, rows, samplesPerRow, bits, rowBytes, output);
}

bool dng_inflate(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount) {
  if (InflateCommonStream(source, sourceCount, output, outputCount)) return true;
  uLongf length = outputCount;
  const int rc = uncompress(output, &length, source, sourceCount);
  if (rc == Z_MEM_ERROR) dng_throw_memory_full();
  return (rc == Z_OK || rc == Z_DATA_ERROR) && length == outputCount;
}

dng_lzw_decoder::dng_lzw_decoder() {
  // Codes past the single bytes are only read once written: a code past
  // the next free one is refused and the next free one is built before it
  // is read.
  fTableMemory = gDefaultDNGAllocator.Allocate(kTableSize * (sizeof(uint64) + sizeof(place)));
  fWords = static_cast<uint64*>(fTableMemory->Buffer());
  fPlaces = reinterpret_cast<place*>(fWords + kTableSize);
  for (uint32 c = 0; c < 256; ++c) fWords[c] = c | uint64(1) << 56;
  fWords[kClearCode] = fWords[kEndCode] = 0;
}

namespace {

// The bytes of a code's word below its length.
constexpr uint64 kStringBytes = (uint64(1) << 56) - 1;

// Codes of a given width, most significant bit first, at a bit position:
// eight bytes at a time while eight remain, byte by byte at the data's
// tail, where the data reads as if zero-padded to a multiple of four bytes
// (the words it was once read in) and a code past that is not there.
struct code_bits {
  const uint8* source;
  uint32 count;
  // Last byte position from which eight bytes can be loaded whole, plus one
  // (0 when none can).
  uint64 fastEnd;
  uint64 paddedBits;
  uint64 position = 0;

  code_bits(const uint8* data, uint32 bytes)
      : source(data),
        count(bytes),
        fastEnd(bytes >= 8 ? uint64(bytes) - 7 : 0),
        paddedBits(8 * ((uint64(bytes) + 3) & ~uint64(3))) {}

  inline bool Read(int32 width, int32& code) {
    const uint64 at = position >> 3;
    uint64 word;
    if (at < fastEnd) {
      std::memcpy(&word, source + at, 8);
      word = __builtin_bswap64(word);
    } else {
      if (position + uint64(width) > paddedBits) return false;
      word = 0;
      for (uint64 i = 0; i < 8; ++i) word = (word << 8) | (at + i < count ? source[at + i] : 0);
    }
    code = static_cast<int32>((word << (position & 7)) >> (64 - width));
    position += uint64(width);
    return true;
  }
};

}  // namespace

bool dng_lzw_decoder::Decode(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a code's bytes are stored lowest first");
  if (outputCount == 0) return true;
  // The state lives in locals: every byte written through output might
  // alias the members, which would be stored and loaded again each time.
  code_bits reader(source, sourceCount);
  uint64* const words = fWords;
  place* const places = fPlaces;
  uint8* const base = output;
  uint32 room = outputCount;
  // Zeros for what the data did not fill, and over any bytes a block copy
  // wrote past the last string.
  const auto finish = [&](bool ok) {
    std::memset(output, 0, room);
    return ok;
  };
  // The word of a string of `length` bytes whose word is `word`, and one
  // more byte, `first`.
  const auto extended = [](uint64 word, uint32 length, uint64 first) {
    return length < 7 ? (word & kStringBytes) | first << (8 * length) | uint64(length + 1) << 56
                      : (word & kStringBytes) | uint64(8) << 56;
  };
  for (;;) {
    int32 nextCode = 258, codeWidth = 9;
    int32 code;
    do {
      if (!reader.Read(codeWidth, code)) return finish(false);
    } while (code == kClearCode);
    if (code == kEndCode) return finish(true);
    if (code > kEndCode) return finish(false);
    // The previous string: its word, where it starts in the output and its
    // length.
    uint64 previousWord = words[code];
    uint32 previous = uint32(output - base), previousLength = 1;
    *output++ = static_cast<uint8>(code);
    if (--room == 0) return true;
    for (;;) {
      if (!reader.Read(codeWidth, code)) return finish(false);
      // The next code's string is the previous one and the first byte of
      // this one, which follows it in the output.
      uint64 word, built;
      uint32 length;
      const place* from = nullptr;
      if (code < nextCode && (word = words[code]) >> 56 != 0) {
        built = extended(previousWord, previousLength, word & 0xFF);
        length = uint32(word >> 56);
        if (length > 7) {
          from = &places[code];
          length = from->length;
        }
      } else {
        if (code == kClearCode) break;
        if (code == kEndCode) return finish(true);
        // A code past the next free entry names nothing that has been built.
        if (code > nextCode) return finish(false);
        // The string being built: its own first byte is its last.
        word = built = extended(previousWord, previousLength, previousWord & 0xFF);
        length = previousLength + 1;
      }
      const uint32 at = uint32(output - base);
      if (length <= 7 && room >= 8) {
        std::memcpy(output, &word, 8);
      } else if (length <= 7) {
        const uint32 copied = std::min(length, room);
        for (uint32 i = 0; i < copied; ++i) output[i] = uint8(word >> (8 * i));
        if (length >= room) return true;
      } else {
        // Where the two may overlap (the string's start less than 16 bytes
        // back, as the string being built is) or the output has no 16 bytes
        // to spare past it, byte by byte; otherwise 16 at a time, the last
        // block running past the string into output not yet written.
        const uint8* string = base + (from ? from->offset : previous);
        if (length >= room) {
          for (uint32 i = 0; i < room; ++i) output[i] = string[i];
          return true;
        }
        if (output - string >= 16 && room >= length + 16) {
          for (uint32 i = 0; i < length; i += 16) std::memcpy(output + i, string + i, 16);
        } else {
          for (uint32 i = 0; i < length; ++i) output[i] = string[i];
        }
      }
      output += length;
      room -= length;
      if (room == 0) return true;
      if (nextCode < kTableSize) {
        words[nextCode] = built;
        places[nextCode] = {previous, previousLength + 1};
        ++nextCode;
        if (nextCode == (1 << codeWidth) - 1 && codeWidth != 12) ++codeWidth;
      }
      previousWord = word;
      previous = at;
      previousLength = length;
    }
  }
}
