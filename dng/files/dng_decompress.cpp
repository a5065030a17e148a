#include "dng/files/dng_decompress.h"

#include <emmintrin.h>
#include <tmmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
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

// Each sample of a vector gains the ones of its channel before it.
inline __m128i SumWithinVector(uint8*, __m128i v) {
  v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
  v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
  return _mm_add_epi8(v, _mm_slli_si128(v, 12));
}

inline __m128i SumWithinVector(uint16*, __m128i v) {
  v = _mm_add_epi16(v, _mm_slli_si128(v, 6));
  return _mm_add_epi16(v, _mm_slli_si128(v, 12));
}

// Three channels of 8- and 16-bit samples a vector at a time (16 or 8 of
// them), which take most of an RGB TIFF's predictor: the sums within a
// vector by shifted adds (each sample gains the one three before), then
// the running sums before it, a vector with each lane's channel's sum.
// That vector for the next one is the last three sums laid out again: with
// SSSE3 one shuffle of the vector's own sums, otherwise the last three sums
// within the vector by shifted adds off the chain of vectors and the
// running sums (laid out with period three already) by one shift or
// shuffle. Either way the chain waits on one add and one shuffle a vector;
// the shuffle of the sums takes less than half the instructions.
//
// Sixteen samples move the channels on by one: lane i takes the sum of
// lane 13 + i % 3; eight move them on by two: lane i takes lane 5 + i % 3.
void UndoDifferencingRow3Plain(uint8* row, uint64 n, uint64& done) {
  __m128i carry = _mm_setzero_si128();
  uint64 k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = SumWithinVector(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), _mm_add_epi8(v, carry));
    const __m128i last = SumWithinVector(row, _mm_srli_si128(v, 13));
    const __m128i moved = _mm_srli_si128(carry, 1);
    carry = _mm_add_epi8(_mm_add_epi8(moved, _mm_slli_si128(_mm_srli_si128(carry, 13), 15)), last);
  }
  done = k;
}

void UndoDifferencingRow3Plain(uint16* row, uint64 n, uint64& done) {
  __m128i carry = _mm_setzero_si128();
  uint64 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m128i v = SumWithinVector(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), _mm_add_epi16(v, carry));
    const __m128i last = SumWithinVector(row, _mm_srli_si128(v, 10));
    carry = _mm_add_epi16(_mm_shuffle_epi32(carry, _MM_SHUFFLE(1, 3, 2, 1)), last);
  }
  done = k;
}

// lastThree: the shuffle that lays a vector's last three sums out again.
template <typename T, int kLanes>
__attribute__((target("ssse3"), always_inline)) inline void UndoDifferencingRow3Shuffled(T* row, uint64 n, uint64& done,
                                                                                         __m128i lastThree) {
  __m128i carry = _mm_setzero_si128();
  uint64 k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    const __m128i v = SumWithinVector(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
    const __m128i sums = sizeof(T) == 1 ? _mm_add_epi8(v, carry) : _mm_add_epi16(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), sums);
    carry = _mm_shuffle_epi8(sums, lastThree);
  }
  done = k;
}

__attribute__((target("ssse3"))) void UndoDifferencingRow3SSSE3(uint8* row, uint64 n, uint64& done) {
  UndoDifferencingRow3Shuffled<uint8, 16>(
      row, n, done, _mm_setr_epi8(13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13));
}

__attribute__((target("ssse3"))) void UndoDifferencingRow3SSSE3(uint16* row, uint64 n, uint64& done) {
  UndoDifferencingRow3Shuffled<uint16, 8>(
      row, n, done, _mm_setr_epi8(10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13));
}

bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

template <typename T>
void UndoDifferencingRow3Vectors(T* row, uint64 n, uint64& done) {
  if (HasSSSE3()) return UndoDifferencingRow3SSSE3(row, n, done);
  UndoDifferencingRow3Plain(row, n, done);
}

void UndoDifferencingRow3Vectors(uint32*, uint64, uint64& done) { done = 0; }

template <typename T>
void UndoDifferencingRow3Fast(T* row, uint64 n) {
  uint64 k = 0;
  UndoDifferencingRow3Vectors(row, n, k);
  if (k == 0) return UndoDifferencingRow3(row, n);
  for (; k < n; ++k) row[k] = static_cast<T>(row[k] + row[k - 3]);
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
      case 3: UndoDifferencingRow3Fast(row, n); break;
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

constexpr uint32 kClearCode = 256;
constexpr uint32 kEndCode = 257;
constexpr uint32 kTableSize = 4096;
// After a block's last code: a code the table never holds.
constexpr uint16 kBlockEnd = kTableSize + 1;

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
  // is read. One spare word past the last code takes what a full table
  // builds, so that building needs no test of the table's room.
  fTableMemory = gDefaultDNGAllocator.Allocate((kBlockEnd + 1) * sizeof(uint64));
  fWords = static_cast<uint64*>(fTableMemory->Buffer());
  for (uint32 c = 0; c < 256; ++c) fWords[c] = c | uint64(1) << 56;
  fWords[kClearCode] = fWords[kEndCode] = fWords[kBlockEnd] = 0;
}

namespace {

// A code's word: its string's bytes, first in the lowest byte, and in the
// top byte their count for strings of up to seven bytes; for longer ones
// the first byte, where the string was written in the output (32 bits) and
// its length (16 bits), and 8 in the top byte.
constexpr uint64 kOneMore = uint64(1) << 56;
constexpr uint64 kLong = uint64(8) << 56;

constexpr uint32 kCodeBlock = 128;

// The factor that puts a byte after a string of each short length: a load
// and a multiply, where a shift by the length would tie up the one
// register a shift count may come from.
constexpr uint64 kPlace[8] = {1, 1ull << 8, 1ull << 16, 1ull << 24, 1ull << 32, 1ull << 40, 1ull << 48, 1ull << 56};

// Eight codes of kBits each fill kBits bytes: groups of them from two
// 8-byte big-endian loads each, the first code `shift` bits into `at`.
template <int32 kBits>
void UnpackCodes(const uint8* at, uint32 shift, uint32 groups, uint16* codes) {
  constexpr uint64 kMask = (uint64(1) << kBits) - 1;
  constexpr uint32 kHalf = 4 * kBits / 8, kHalfShift = 4 * kBits % 8;
  for (uint32 g = 0; g < groups; ++g, at += kBits, codes += 8) {
    uint64 first, second;
    std::memcpy(&first, at, 8);
    std::memcpy(&second, at + kHalf, 8);
    first = __builtin_bswap64(first) << shift;
    second = __builtin_bswap64(second) << (shift + kHalfShift);
    // Four codes a store, the loop written out so that every shift is a
    // constant.
    uint64 low = 0, high = 0;
#pragma GCC unroll 4
    for (int32 i = 0; i < 4; ++i) {
      low |= ((first >> (64 - kBits * (i + 1))) & kMask) << (16 * i);
      high |= ((second >> (64 - kBits * (i + 1))) & kMask) << (16 * i);
    }
    std::memcpy(codes, &low, 8);
    std::memcpy(codes + 4, &high, 8);
  }
}

#if defined(__x86_64__)
// For each width (9 to 12 bits) and bit at which the first code starts (0
// to 7): where eight codes lie in the two 8-byte loads UnpackCodes makes,
// each code's three bytes (which hold it whatever its start) taken to a
// 32-bit lane first byte highest, and the left shift that then puts its
// first bit at the lane's top.
struct code_lanes {
  uint8 shuffle[32];
  uint32 shifts[8];
};

constexpr code_lanes MakeCodeLanes(uint32 bits, uint32 shift) {
  code_lanes lanes{};
  for (uint32 i = 0; i < 8; ++i) {
    const uint32 half = i / 4;
    // Bits from the start of the half's load, which lies kHalf bytes on.
    const uint32 bit = shift + i * bits - half * 8 * (4 * bits / 8);
    for (uint32 k = 0; k < 4; ++k) lanes.shuffle[4 * i + k] = k == 0 ? 0x80 : uint8(bit / 8 + 3 - k);
    lanes.shifts[i] = bit % 8;
  }
  return lanes;
}

constexpr auto kCodeLanes = [] {
  std::array<code_lanes, 32> all{};
  for (uint32 bits = 9; bits <= 12; ++bits)
    for (uint32 shift = 0; shift < 8; ++shift) all[(bits - 9) * 8 + shift] = MakeCodeLanes(bits, shift);
  return all;
}();

// UnpackCodes with AVX2: each group's two loads (the same as the plain
// loop's) shuffled into eight lanes and shifted there; two groups packed to
// one store of sixteen codes. A fifth of the plain loop's instructions, and
// noisy 16-bit data brings a code for every one and a third bytes.
template <int32 kBits>
__attribute__((target("avx2"), always_inline)) inline __m256i UnpackGroupAVX2(const uint8* at, __m256i shuffle,
                                                                              __m256i shifts) {
  const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 4 * kBits / 8));
  const __m256i bytes = _mm256_shuffle_epi8(_mm256_set_m128i(second, first), shuffle);
  return _mm256_srli_epi32(_mm256_sllv_epi32(bytes, shifts), 32 - kBits);
}

template <int32 kBits>
__attribute__((target("avx2"))) void UnpackCodesAVX2(const uint8* at, uint32 shift, uint32 groups, uint16* codes) {
  const code_lanes& lanes = kCodeLanes[(kBits - 9) * 8 + shift];
  const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.shuffle));
  const __m256i shifts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.shifts));
  uint32 g = 0;
  for (; g + 2 <= groups; g += 2, at += 2 * kBits, codes += 16) {
    const __m256i packed = _mm256_packus_epi32(UnpackGroupAVX2<kBits>(at, shuffle, shifts),
                                               UnpackGroupAVX2<kBits>(at + kBits, shuffle, shifts));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  if (g < groups) {
    const __m256i v = UnpackGroupAVX2<kBits>(at, shuffle, shifts);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes),
                     _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <int32 kBits>
void UnpackCodesBest(const uint8* at, uint32 shift, uint32 groups, uint16* codes) {
#if defined(__x86_64__)
  if (HasAVX2()) return UnpackCodesAVX2<kBits>(at, shift, groups, codes);
#endif
  UnpackCodes<kBits>(at, shift, groups, codes);
}

// Codes of one width, most significant bit first, unpacked a block at a
// time ahead of their decoding, which then reads each with one load. At
// the data's tail, where fewer than eight bytes remain past a load, byte by
// byte: the data reads as if zero-padded to a multiple of four bytes (the
// words it was once read in) and a code past that is not there.
struct code_block {
  const uint8* source;
  uint32 count;
  uint64 paddedBits;
  // Where the next block starts, and where the one unpacked started.
  uint64 position = 0, start = 0;
  int32 width = 9;
  // How many were unpacked; after them kBlockEnd.
  uint32 filled = 0;
  // Room for the last group's codes past those wanted.
  uint16 codes[kCodeBlock + 8] = {kBlockEnd};

  code_block(const uint8* data, uint32 bytes)
      : source(data), count(bytes), paddedBits(8 * ((uint64(bytes) + 3) & ~uint64(3))) {}

  // Up to `wanted` (at most kCodeBlock) codes of `bits` each from position
  // on: how many, 0 when no whole code is left.
  uint32 Fill(int32 bits, uint32 wanted) {
    start = position;
    width = bits;
    const uint32 n = uint32(std::min<uint64>(wanted, (paddedBits - position) / uint64(bits)));
    const uint32 groups = (n + 7) / 8;
    const uint64 at = position >> 3;
    const uint32 shift = uint32(position & 7);
    if (groups > 0 && at + uint64(groups - 1) * uint64(bits) + uint64(4 * bits / 8) + 8 <= count) {
      switch (bits) {
        case 9: UnpackCodesBest<9>(source + at, shift, groups, codes); break;
        case 10: UnpackCodesBest<10>(source + at, shift, groups, codes); break;
        case 11: UnpackCodesBest<11>(source + at, shift, groups, codes); break;
        default: UnpackCodesBest<12>(source + at, shift, groups, codes); break;
      }
    } else {
      for (uint32 i = 0; i < n; ++i) {
        const uint64 bit = position + uint64(i) * uint64(bits), from = bit >> 3;
        uint64 word = 0;
        for (uint64 k = 0; k < 8; ++k) word = (word << 8) | (from + k < count ? source[from + k] : 0);
        codes[i] = static_cast<uint16>((word << (bit & 7)) >> (64 - bits));
      }
    }
    position += uint64(n) * uint64(bits);
    codes[n] = kBlockEnd;
    filled = n;
    return n;
  }

  // The next block starts after the index-th code of this one.
  void Restart(uint32 index) { position = start + uint64(index + 1) * uint64(width); }
};

// Where the decoding stands between codes: the next code, the output's
// end, the previous string (its word and length) and the next code the
// table builds.
struct lzw_state {
  const uint16* next;
  uint8* output;
  uint64 previousWord;
  uint32 previousLength;
  uint32 nextCode;
};

// The common code of noisy data, a string of up to six bytes after one of
// up to six, run on its own so that its state stays in registers (the
// rest of the decoder needs more than the processor has): each stored as
// its word whole and its table entry built from the word before. Stops on
// the first code that is not one, left unread, and before the code that
// builds stopAt. kRoomKnown: the block's remaining codes cannot reach past
// wordEnd.
template <bool kRoomKnown>
[[gnu::noinline]] void RunShortStrings(uint64* words, const uint8* wordEnd, uint32 stopAt, lzw_state& state) {
  const uint16* next = state.next;
  uint8* output = state.output;
  uint64 previousWord = state.previousWord;
  uint32 previousLength = state.previousLength, nextCode = state.nextCode;
  // Four codes a turn, the previous string's word and length taking turns
  // between two pairs of registers, with no copy from one to the other,
  // and one test of the stop a turn: the last few codes before it are the
  // caller's. A step not taken leaves its code unread and `word` and
  // `length` spoilt.
  if (previousLength > 6 || nextCode + 4 > stopAt) return;
  const auto step = [&](uint64 before, uint32 beforeLength, uint64& word, uint32& length) {
    const uint32 code = *next;
    word = words[code];
    length = uint32(word >> 56);
    if (code >= nextCode || length - 1 > 5 || (!kRoomKnown && output > wordEnd)) return false;
    ++next;
    std::memcpy(output, &word, 8);
    words[nextCode++] = before + (word & 0xFF) * kPlace[beforeLength] + kOneMore;
    output += length;
    return true;
  };
  uint64 word;
  uint32 length;
  for (uint32 turns = (stopAt - nextCode) / 4;;) {
    if (!step(previousWord, previousLength, word, length)) break;
    if (!step(word, length, previousWord, previousLength)) {
      previousWord = word;
      previousLength = length;
      break;
    }
    if (!step(previousWord, previousLength, word, length)) break;
    if (!step(word, length, previousWord, previousLength)) {
      previousWord = word;
      previousLength = length;
      break;
    }
    if (--turns == 0) break;
  }
  state = {next, output, previousWord, previousLength, nextCode};
}

}  // namespace

bool dng_lzw_decoder::Decode(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a code's bytes are stored lowest first");
  if (outputCount == 0) return true;
  // The state lives in locals: every byte written through output might
  // alias the members, which would be stored and loaded again each time.
  code_block reader(source, sourceCount);
  const uint16* next = reader.codes;
  uint64* const words = fWords;
  uint8* const base = output;
  uint8* const end = output + outputCount;
  // Past it, no string of up to seven bytes can be stored as a whole word
  // (the first byte of the output always is).
  uint8* const wordEnd = end - std::min<uint32>(outputCount, 8);
  // The next code the table builds; codes past it are refused, and it is
  // built before it is read.
  uint32 nextCode = 258;
  // Zeros for what the data did not fill, and over any bytes a word or a
  // block copy wrote past the last string.
  const auto finish = [&](bool ok) {
    std::memset(output, 0, size_t(end - output));
    return ok;
  };
  for (;;) {
    int32 codeWidth = 9;
    // The code at which the codes widen, or the table is full.
    uint32 widerAt = 511;
    uint32 code;
    for (;;) {
      code = *next++;
      if (code == kBlockEnd) {
        if (reader.Fill(codeWidth, kCodeBlock) == 0) return finish(false);
        next = reader.codes;
        continue;
      }
      if (code != kClearCode) break;
      reader.Restart(uint32(next - 1 - reader.codes));
      next = reader.codes + reader.filled;
    }
    if (code == kEndCode) return finish(true);
    if (code > kEndCode) return finish(false);
    // The previous string's word and length; it lies just before output.
    uint64 previousWord = words[code];
    uint32 previousLength = 1;
    *output++ = static_cast<uint8>(code);
    for (;;) {
      {
        // A block's codes, each of at most six bytes, cannot pass wordEnd
        // from here.
        lzw_state state{next, output, previousWord, previousLength, nextCode};
        if (wordEnd - output >= std::ptrdiff_t(6 * kCodeBlock))
          RunShortStrings<true>(words, wordEnd, widerAt - 1, state);
        else
          RunShortStrings<false>(words, wordEnd, widerAt - 1, state);
        next = state.next;
        output = state.output;
        previousWord = state.previousWord;
        previousLength = state.previousLength;
        nextCode = state.nextCode;
      }
      code = *next++;
      // The next code's string is the previous one and the first byte of
      // this one, which follows it in the output.
      uint64 word = words[code], string;
      uint32 length = uint32(word >> 56);
      if (code < nextCode && length - 1 < 7 && previousLength < 7 && output <= wordEnd) {
        // A short string after a short one, with room for its word: its
        // word stored whole.
        string = previousWord + ((word & 0xFF) << (8 * previousLength)) + kOneMore;
        std::memcpy(output, &word, 8);
      } else {
        if (output == end) return true;
        // A block of codes never runs past a change of width: as many as
        // remain before the table reaches the next one.
        if (code == kBlockEnd) {
          if (reader.Fill(codeWidth, codeWidth < 12 ? std::min(kCodeBlock, widerAt - nextCode) : kCodeBlock) == 0)
            return finish(false);
          next = reader.codes;
          continue;
        }
        // The word of the previous string and one more byte, `first`: a
        // short string's word gains the byte and one in its length; one of
        // eight bytes or more names where the string lies.
        const auto extended = [&](uint64 first) {
          return previousLength < 7 ? previousWord + (first << (8 * previousLength)) + kOneMore
                                    : (previousWord & 0xFF) | uint64(uint32(output - base) - previousLength) << 8 |
                                          uint64(previousLength + 1) << 40 | kLong;
        };
        if (code >= nextCode || length == 0) {
          if (code == kClearCode) {
            reader.Restart(uint32(next - 1 - reader.codes));
            next = reader.codes + reader.filled;
            nextCode = 258;
            break;
          }
          if (code == kEndCode) return finish(true);
          // A code past the next free entry names nothing that has been
          // built.
          if (code != nextCode) return finish(false);
          // The string being built: its own first byte is its last.
          word = string = extended(previousWord & 0xFF);
          length = uint32(word >> 56);
        } else {
          string = extended(word & 0xFF);
        }
        const uint64 room = uint64(end - output);
        if (length <= 7) {
          const uint32 copied = uint32(std::min<uint64>(length, room));
          for (uint32 i = 0; i < copied; ++i) output[i] = uint8(word >> (8 * i));
        } else {
          // Where the two may overlap (the string's start less than 16 bytes
          // back, as the string being built is) or the output has no 16
          // bytes to spare past it, byte by byte; otherwise 16 at a time,
          // the last block running past the string into output not yet
          // written.
          length = uint32(word >> 40) & 0xFFFF;
          const uint8* from = base + uint32(word >> 8);
          if (length >= room) {
            for (uint64 i = 0; i < room; ++i) output[i] = from[i];
          } else if (output - from >= 16 && room >= uint64(length) + 16) {
            for (uint32 i = 0; i < length; i += 16) std::memcpy(output + i, from + i, 16);
          } else {
            for (uint32 i = 0; i < length; ++i) output[i] = from[i];
          }
        }
        if (length >= room) return true;
      }
      output += length;
      // A full table builds into the spare word past it.
      words[nextCode] = string;
      if (++nextCode == widerAt) [[unlikely]] {
        if (codeWidth < 12) {
          ++codeWidth;
          widerAt = codeWidth < 12 ? (1u << codeWidth) - 1 : kTableSize;
        } else {
          nextCode = kTableSize;
          widerAt = kTableSize + 1;
        }
      }
      previousWord = word;
      previousLength = length;
    }
  }
}
