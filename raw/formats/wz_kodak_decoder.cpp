/*
 * Turns coded bytes into 16-bit samples in a row, row-pair or strip buffer and hands the filled
 * buffer to the image through KodakPutRows. The two 65000 decoders read the whole block table
 * first and then load one block at a time: entry k tells how block k is coded and where block k +
 * 1 starts, so blocks are visited in order. Their running sums and bit buffers start afresh with
 * each block. The 262 decoder instead seeks to each strip by its own offset, resets the code
 * reader there and predicts samples from earlier ones in the strip buffer.
 */
#include "raw/formats/wz_kodak_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_sniffer_task.h"

namespace {

// The low 27 bits of a table entry: the distance from the first block to the end of this one. Bit
// 31 is the packed flag below, and bits 27 to 30 are ignored.
constexpr uint32 kKodakBlockEnd = 0x07FFFFFF;
constexpr uint32 kKodakPackedBlock = 0x80000000u;
constexpr uint32 kKodakCFABlock = 256;
constexpr uint32 kKodakYCCBlock = 128;
constexpr uint32 kKodak262Strip = 32;

// Codes of lengths 1..16, then the values (the bit counts of the
// differences that follow), for even and odd pixels.
constexpr uint8 kKodak262Counts[2][16] = {{0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                          {0, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}};
constexpr uint8 kKodak262Values[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The block table, after checking that the stream holds all of it.
std::unique_ptr<dng_memory_block> KodakReadBlockTable(dng_host& host, dng_stream& stream, uint64 at, uint64 count) {
  const uint64 length = stream.Length();
  // Dividing the bytes left, rather than multiplying count by 4, cannot overflow. With at = 100
  // and a length of 110, two entries fit and a count of 3 throws.
  if (at > length || count > (length - at) / 4) dng_throw_end_of_file();
  // At least one entry is allocated, so a count of 0 does not ask for an empty block.
  std::unique_ptr<dng_memory_block> table = host.Allocate(std::max<uint64>(count, 1) * 4);
  uint32* entries = table->Buffer_T<uint32>();
  stream.SetPositionUnchecked(at);
  for (uint64 i = 0; i < count; ++i) entries[i] = stream.ReadUInt32();
  return table;
}

// A block's bytes, loaded whole: a coded CFA block takes at most 128 length
// bytes, 2 of filler and 480 of differences, a YCbCr block 192, 2 and 720.
// Bytes past the end of the stream are the end of file.
class KodakBlockBytes {
 public:
  explicit KodakBlockBytes(dng_stream& stream) : fStream(stream), fLength(stream.Length()) {}

  void Load(uint64 at) {
    // An offset at or past the end loads nothing and does not throw; the error comes from the
    // first Next. The decoders rely on this, because after the last block they still load from the
    // position its entry gives.
    fCount = at < fLength ? uint32(std::min<uint64>(kSize, fLength - at)) : 0;
    if (fCount) {
      fStream.SetPositionUnchecked(at);
      fStream.ReadBytes(fBytes, fCount);
    }
    fAt = 0;
  }
  uint8 Next() {
    // Skip may have moved fAt beyond fCount without a check, hence >= and not ==.
    if (fAt >= fCount) dng_throw_end_of_file();
    return fBytes[fAt++];
  }
  void Skip(uint32 n) { fAt += n; }

 private:
  // Enough for the largest block, the YCbCr one of 192 + 2 + 720 = 914 bytes; a packed block of
  // 256 samples takes 384.
  static constexpr uint32 kSize = 1024;
  dng_stream& fStream;
  uint64 fLength;
  uint32 fCount = 0, fAt = 0;
  uint8 fBytes[kSize];
};

// The bit lengths of m differences, two a byte (low nibble first), and the
// filler that follows them.
void KodakReadLengths(KodakBlockBytes& bytes, uint8* lengths, uint32 m) {
  for (uint32 i = 0; i < m; i += 2) {
    const uint8 b = bytes.Next();
    lengths[i] = b & 15;
    // With an odd m the high nibble of the last byte belongs to no difference and is dropped;
    // writing it could run past the caller's array.
    if (i + 1 < m) lengths[i + 1] = b >> 4;
  }
  // Indexed by m modulo 4. For m = 6 there are three length bytes and one of filler, so the 16-bit
  // words that follow start at an even distance from the block's start.
  static constexpr uint32 kFiller[4] = {0, 1, 1, 2};
  bytes.Skip(kFiller[m & 3]);
}

// Differences of up to 15 bits taken from the low end of big-endian words.
class KodakDifferenceBits {
 public:
  int32 Next(KodakBlockBytes& bytes, uint32 bits) {
    // A zero length takes no bits from the stream, and it must not reach the sign test below,
    // which shifts by bits - 1.
    if (bits == 0) return 0;
    // One refill is enough: bits is at most 15 and a word brings 16. At most 14 bits are left over
    // at this point, so the buffer never holds more than 30 of its 32.
    if (fCount < bits) {
      const uint32 b0 = bytes.Next();
      const uint32 b1 = bytes.Next();
      // The new word goes above the bits still unread, since differences leave from the low end.
      fBuffer |= (b0 << 8 | b1) << fCount;
      fCount += 16;
    }
    // For bits = 3 the raw values 4 to 7 stand for themselves and 0 to 3 become -7 to -4: a raw 2
    // has its top bit clear and gives 2 - 7 = -5.
    const int32 d = int32(fBuffer & ((1u << bits) - 1));
    fBuffer >>= bits;
    fCount -= bits;
    // A clear top bit marks a negative difference.
    return d - ((d >> (bits - 1)) ^ 1) * ((1 << bits) - 1);
  }

 private:
  uint32 fBuffer = 0;
  uint32 fCount = 0;
};

// Eight 12-bit samples from six big-endian words: the top nibbles of the
// words make the first two, the low 12 bits the other six.
void KodakUnpackGroup(KodakBlockBytes& bytes, uint16* out) {
  uint32 w[6];
  for (uint32& v : w) {
    const uint32 hi = bytes.Next();
    v = hi << 8 | bytes.Next();
  }
  // Words 0, 2 and 4 carry the first sample from its high nibble down, words 1, 3 and 5 the
  // second. Top nibbles A, B and C in words 0, 2 and 4 make 0xABC.
  out[0] = uint16((w[0] >> 12) << 8 | (w[2] >> 12) << 4 | (w[4] >> 12));
  out[1] = uint16((w[1] >> 12) << 8 | (w[3] >> 12) << 4 | (w[5] >> 12));
  for (uint32 i = 0; i < 6; ++i) out[2 + i] = uint16(w[i] & 0x0FFF);
}

// Writes whole rows from a buffer with interleaved planes and no padding between rows. The row
// number top counts from the upper edge of the image bounds, and data points at that row's first
// sample.
void KodakPutRows(dng_image& image, uint32 top, uint32 rows, uint32 width, uint32 planes, uint16* data) {
  const dng_int_rect& bounds = image.Bounds();
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(bounds.t + int32(top), bounds.l, bounds.t + int32(top + rows), bounds.l + int32(width));
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(planes * width);
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = data;
  image.Put(buffer);
}

}  // namespace

// Green comes first, and red and blue are cr and cb added to it. With y = 1000, cb = -3 and cr = 0
// the shift gives -1 >> 2 = -1, so green is 1001, red 1001 and blue 998. The sums are 64-bit, so
// extreme inputs cannot overflow before the clamp.
wz_kodak_rgb wz_kodak_ycc_to_rgb(int32 y, int32 cb, int32 cr) {
  // An arithmetic shift: rounds toward minus infinity.
  const int64 g = int64(y) - ((int64(cb) + cr + 2) >> 2);
  const auto limit = [](int64 v) { return uint16(std::clamp<int64>(v, 0, 4095)); };
  return {limit(g + cr), limit(g), limit(g + cb)};
}

void wz_decode_kodak_65000(const wz_ifd& ifd, dng_image& image, dng_host& host, dng_stream& stream) {
  wz_sniffer_task task(host.Sniffer(), "KodakCompressed65000", 0.0);
  const uint32 width = ifd.fImageWidth, length = ifd.fImageLength;
  if (width == 0 || length == 0) return;
  // Rounded up, because the last block of a row may be short: a width of 600 makes blocks of 256,
  // 256 and 88 samples.
  const uint64 blocksPerRow = (uint64(width) + kKodakCFABlock - 1) / kKodakCFABlock;
  std::unique_ptr<dng_memory_block> table =
      KodakReadBlockTable(host, stream, ifd.fTag65001Offset, uint64(length) * blocksPerRow);
  const uint32* entries = table->Buffer_T<uint32>();
  std::unique_ptr<dng_memory_block> rowBlock = host.Allocate(uint64(width) * 2);
  uint16* row = rowBlock->Buffer_T<uint16>();
  const uint64 first = ifd.fTileOffset[0];
  KodakBlockBytes bytes(stream);
  bytes.Load(first);
  uint8 lengths[kKodakCFABlock];
  uint64 k = 0;
  for (uint32 r = 0; r < length; ++r) {
    if ((r & 15) == 0) host.SniffForAbort();
    for (uint32 col = 0; col < width; col += kKodakCFABlock) {
      const uint32 n = std::min(kKodakCFABlock, width - col);
      // The entry describes the block already loaded; its offset part is used after decoding, to
      // load the next one.
      const uint32 entry = entries[k++];
      uint16* out = row + col;
      if (entry & kKodakPackedBlock) {
        // A last group short of eight is stored whole; its first samples
        // end the block, as LibRaw and dcraw read such rows.
        const uint32 whole = n / 8 * 8;
        for (uint32 i = 0; i < whole; i += 8) KodakUnpackGroup(bytes, out + i);
        if (whole < n) {
          uint16 group[8];
          KodakUnpackGroup(bytes, group);
          std::copy(group, group + (n - whole), out + whole);
        }
      } else {
        KodakReadLengths(bytes, lengths, n);
        // Even and odd samples run on accumulators of their own.
        KodakDifferenceBits bits;
        int32 even = 0, odd = 0;
        uint32 i = 0;
        for (; i + 1 < n; i += 2) {
          even += bits.Next(bytes, lengths[i]);
          // The mask applies to the stored sample alone. The sum keeps its full value, which stays
          // far inside 32 bits: 128 differences of at most 32767 each.
          out[i] = uint16(even & 0x0FFF);
          odd += bits.Next(bytes, lengths[i + 1]);
          out[i + 1] = uint16(odd & 0x0FFF);
        }
        // An odd n leaves one sample over, and its index is even, so it continues the even sum.
        if (i < n) out[i] = uint16((even + bits.Next(bytes, lengths[i])) & 0x0FFF);
      }
      bytes.Load(first + (entry & kKodakBlockEnd));
    }
    KodakPutRows(image, r, 1, width, 1, row);
  }
}

void wz_decode_kodak_ycbcr_65000(const wz_ifd& ifd, dng_host& host, dng_stream& stream, dng_image& image) {
  wz_sniffer_task task(host.Sniffer(), "KodakYCbCr65000", 0.0);
  const uint32 width = ifd.fImageWidth, length = ifd.fImageLength;
  // Pixels come in 2 x 2 groups; a half group would fall outside the image.
  if ((width & 1) || (length & 1)) dng_throw_bad_format("Kodak YCbCr size");
  if (width == 0 || length == 0) return;
  const uint64 blocksPerPair = (uint64(width) + kKodakYCCBlock - 1) / kKodakYCCBlock;
  std::unique_ptr<dng_memory_block> table =
      KodakReadBlockTable(host, stream, ifd.fTag65001Offset, uint64(length / 2) * blocksPerPair);
  const uint32* entries = table->Buffer_T<uint32>();
  // Two rows of width pixels, three channels each, two bytes a channel.
  std::unique_ptr<dng_memory_block> pairBlock = host.Allocate(uint64(width) * 2 * 3 * 2);
  uint16* pair = pairBlock->Buffer_T<uint16>();
  const uint64 first = ifd.fTileOffset[0];
  KodakBlockBytes bytes(stream);
  bytes.Load(first);
  // A 2 x 2 group has six differences for two columns, hence three lengths per column. The width
  // is even by now, and so is each n, so groups never straddle blocks.
  uint8 lengths[3 * kKodakYCCBlock];
  uint64 k = 0;
  const auto put = [pair, width](uint32 rowInPair, uint32 c, const wz_kodak_rgb& rgb) {
    uint16* p = pair + (size_t(rowInPair) * width + c) * 3;
    p[0] = rgb.r, p[1] = rgb.g, p[2] = rgb.b;
  };
  for (uint32 r = 0; r < length; r += 2) {
    if ((r & 15) == 0) host.SniffForAbort();
    for (uint32 col = 0; col < width; col += kKodakYCCBlock) {
      const uint32 n = std::min(kKodakYCCBlock, width - col);
      const uint32 entry = entries[k++];
      if (entry & kKodakPackedBlock) dng_throw_bad_format("Kodak YCbCr block");
      KodakReadLengths(bytes, lengths, 3 * n);
      KodakDifferenceBits bits;
      int32 ya = 0, yb = 0, cb = 0, cr = 0;
      const uint8* len = lengths;
      for (uint32 c = col; c < col + n; c += 2, len += 6) {
        int32 d[6];
        for (uint32 i = 0; i < 6; ++i) d[i] = bits.Next(bytes, len[i]);
        // Luma runs along each row of the pair: the left pixel continues from the previous group's
        // right one. With ya = 100 and differences 5 and -2 the pixels are 105 and 103, and ya
        // becomes 103.
        const int32 y00 = ya + d[0], y01 = y00 + d[1];
        const int32 y10 = yb + d[2], y11 = y10 + d[3];
        ya = y01, yb = y11;
        // The chroma sums advance once per group and serve all four of its pixels.
        cb += d[4];
        cr += d[5];
        put(0, c, wz_kodak_ycc_to_rgb(y00, cb, cr));
        put(0, c + 1, wz_kodak_ycc_to_rgb(y01, cb, cr));
        put(1, c, wz_kodak_ycc_to_rgb(y10, cb, cr));
        put(1, c + 1, wz_kodak_ycc_to_rgb(y11, cb, cr));
      }
      bytes.Load(first + (entry & kKodakBlockEnd));
    }
    KodakPutRows(image, r, 2, width, 3, pair);
  }
}

// Places each code bit by bit from the root, adding nodes where a branch is still empty. Codes of
// one length count upwards, and the shift between lengths appends a zero: the even table gives 00,
// then 010 to 110, then 1110. A value of 0 or more marks a leaf, which is how DecodeDifference
// knows where to stop.
void wz_kodak_262_decoder::BuildTree(uint32 tree, const uint8* counts, const uint8* values) {
  Node* nodes = fNodes[tree];
  for (uint32 i = 0; i < kMaxNodes; ++i) nodes[i] = Node();
  uint32 count = 1, code = 0, v = 0;
  for (uint32 len = 1; len <= 16; ++len, code <<= 1) {
    for (uint32 i = 0; i < counts[len - 1]; ++i, ++code) {
      uint32 node = 0;
      for (uint32 b = len; b-- > 0;) {
        const uint32 bit = (code >> b) & 1;
        if (nodes[node].child[bit] < 0) {
          if (count == kMaxNodes) dng_throw_program_error();
          nodes[node].child[bit] = int16(count++);
        }
        node = uint32(nodes[node].child[bit]);
      }
      nodes[node].value = values[v++];
    }
  }
  fNodeCount[tree] = count;
}

// Has to run at every strip start, since bits left over from the previous strip would shift all
// codes of the next one.
void wz_kodak_262_decoder::Reset() {
  fBuffer = 0;
  fBitCount = 0;
  BuildTree(0, kKodak262Counts[0], kKodak262Values);
  BuildTree(1, kKodak262Counts[1], kKodak262Values);
}

uint32 wz_kodak_262_decoder::GetBits(dng_stream& stream, uint32 n) {
  if (n == 0) return 0;
  // With n up to 24 a refill starts from at most 23 held bits and ends with at most 31, so no
  // unread bit is pushed out of the 32-bit buffer.
  if (n > 24) dng_throw_program_error();
  while (fBitCount < n) {
    fBuffer = fBuffer << 8 | stream.ReadUInt8();
    fBitCount += 8;
  }
  fBitCount -= n;
  return (fBuffer >> fBitCount) & ((1u << n) - 1);
}

// Walks down one bit at a time to a leaf, whose value is the number of bits to read next. With 2
// bits, 10 means 2 and 01 means 1 - 3 = -2.
int32 wz_kodak_262_decoder::DecodeDifference(dng_stream& stream, uint32 tree) {
  const Node* nodes = fNodes[tree & 1];
  uint32 node = 0;
  while (nodes[node].value < 0) {
    const int16 next = nodes[node].child[GetBits(stream, 1)];
    if (next < 0) dng_throw_bad_format("Kodak 262 code");
    node = uint32(next);
  }
  const uint32 s = uint32(nodes[node].value);
  if (s == 0) return 0;
  const int32 bits = int32(GetBits(stream, s));
  return (bits >> (s - 1)) ? bits : bits - ((1 << s) - 1);
}

void wz_decode_kodak_262(const wz_ifd& ifd, dng_host& host, dng_stream& stream, dng_image& image) {
  const uint32 width = ifd.fImageWidth, length = ifd.fImageLength;
  if (width == 0 || length == 0) return;
  const uint64 strips = (uint64(length) + kKodak262Strip - 1) / kKodak262Strip;
  // One entry more than there are strips: a length of 100 has 4 strips and 5 entries. The last one
  // is not used below but must lie within the stream.
  const uint64 offsetCount = (uint64(length) + 63) / kKodak262Strip;
  const uint64 first = ifd.fTileOffset[0];
  std::unique_ptr<dng_memory_block> offsetBlock;
  {
    // The table is read big-endian whatever the file's byte order; the scope's end puts the
    // stream's own order back.
    TempBigEndian order(stream);
    offsetBlock = KodakReadBlockTable(host, stream, first, offsetCount);
  }
  const uint32* offsets = offsetBlock->Buffer_T<uint32>();
  const uint32 bandRows = std::min(kKodak262Strip, length);
  const uint64 bandSize = uint64(bandRows) * width;
  std::unique_ptr<dng_memory_block> bandBlock = host.Allocate(bandSize * 2);
  uint16* buf = bandBlock->Buffer_T<uint16>();
  std::fill(buf, buf + bandSize, uint16(0));
  const int64 w = width;
  wz_kodak_262_decoder decoder;
  for (uint64 k = 0; k < strips; ++k) {
    host.SniffForAbort();
    stream.SetPositionUnchecked(offsets[k]);
    decoder.Reset();
    const uint32 top = uint32(k * kKodak262Strip);
    const uint32 rows = std::min(kKodak262Strip, length - top);
    // Restarts at 0 for each strip, so a negative neighbour index means a row above this strip.
    int64 j = 0;
    for (uint32 r = top; r < top + rows; ++r) {
      for (uint32 c = 0; c < width; ++c, ++j) {
        const uint32 p = (r + c) & 1;
        int64 a, b;
        // Where row plus column is odd the neighbours are two rows up and two columns left; where
        // it is even they are the diagonal ones above. In the last column the upper right index
        // lands on the first sample of the current row, which is already decoded.
        if (p == 1) {
          a = j - 2 * w;
          b = c <= 1 ? -1 : j - 2;
        } else {
          a = j - w + 1;
          b = c == 0 ? -1 : j - w - 1;
        }
        if (a < 0) a = -1;
        if (b < 0) b = -1;
        // A lone neighbour stands in for the missing one, so the average below is that neighbour's
        // value.
        if (b < 0) b = a;
        if (a < 0) a = b;
        int32 prediction = 0;
        // With neither neighbour, as along the strip's first row, the sample two to the left is
        // used. The first two columns have none either and start from a prediction of 0.
        if (a < 0 && c > 1) a = b = j - 2;
        if (a >= 0) prediction = (int32(buf[a]) + int32(buf[b])) >> 1;
        const int32 difference = decoder.DecodeDifference(stream, p);
        // Samples wrap at 8 bits: a prediction of 250 and a difference of 10 store 4.
        buf[j] = uint16((prediction + difference) & 0xFF);
      }
    }
    KodakPutRows(image, top, rows, width, 1, buf);
  }
}
