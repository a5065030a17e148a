/*
 * Decodes a PNG in two stages. The chunks are read first, one at a time, gathering the palette,
 * the transparency and the joined image data in the decoder's fields; the data are then inflated
 * row by row, each row's filter is reversed against the row above, and its samples are spread over
 * the pixmap's planes. The header has to come first, because the colour type decides how the
 * transparency chunk is read and the passes drive the inflating. Errors are thrown, and Decode
 * resets the decoder whichever way it ends.
 */
#include "framework/draw/CPNGDecoder.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/messaging/CException.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The first letter lands in the top byte, as in a type read big-endian, so a chunk type compares
// directly with these constants and they can serve as case labels.
constexpr std::uint32_t Tag(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
         std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}
constexpr std::uint32_t kIHDR = Tag('I', 'H', 'D', 'R');
constexpr std::uint32_t kIDAT = Tag('I', 'D', 'A', 'T');
constexpr std::uint32_t kIEND = Tag('I', 'E', 'N', 'D');
constexpr std::uint32_t kPLTE = Tag('P', 'L', 'T', 'E');
constexpr std::uint32_t kTRNS = Tag('t', 'R', 'N', 'S');

// Deflate cannot expand by more than about 1032:1; data that claim more
// are damaged, and are refused before the output is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1040;

[[noreturn]] void Fail(const char* text) { throw CError(CString(), CString(text), false, true); }

// Returns whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, ties going
// to a and then to b. With a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so the result is
// 20.
std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

void CPNGDecoder::ThrowSignatureError() {
  Fail("$$$/Tarvo/PNGDecoder/Error/InvalidSig=This is not valid PNG data. It does not begin with a proper signature.");
}
void CPNGDecoder::ThrowHeaderError() {
  Fail("$$$/Tarvo/PNGDecoder/Error/InvalidHeader=The PNG header data is not valid.");
}
void CPNGDecoder::ThrowDepthError() {
  Fail("$$$/Tarvo/PNGDecoder/Error/InvalidDepth=The PNG pixel depth is not supported.");
}
void CPNGDecoder::ThrowDataError() { Fail("$$$/Tarvo/PNGDecoder/Error/InvalidData=The PNG image data are damaged."); }
void CPNGDecoder::ThrowSizeError() { Fail("$$$/Tarvo/PNGDecoder/Error/TooLarge=The PNG image is too large to open."); }

void CPNGDecoder::Reset() {
  CPNGFormat::Reset();
  // Length and fill count go to 0 together, since OnIDAT appends at fCompressedLength and trusts
  // it to lie within the block.
  fCompressed.SetLength(0);
  fCompressedLength = 0;
}

// Moves the stream past the eight bytes, so after a match it stands at the first chunk; a caller
// that only wants the answer has to move it back.
bool CPNGDecoder::IsPNG(CContainer& stream) {
  std::uint8_t bytes[8];
  stream.ReadBytes(bytes, 8);
  return std::memcmp(bytes, kSignature, 8) == 0;
}

void CPNGDecoder::CheckSignature(CContainer& stream) {
  if (!IsPNG(stream)) ThrowSignatureError();
}

std::uint32_t CPNGDecoder::ReadChunk(CContainer& stream, CMemoryContainer& chunk, std::uint32_t& length) {
  std::uint32_t type = 0;
  stream.Read(length).Read(type);
  // The data and the CRC must be there before any of it is allocated.
  if (length > 0x7FFFFFFFu) ThrowDataError();
  // The extra 4 bytes are the CRC that follows the data.
  if (stream.GetRemaining() < std::uint64_t{length} + 4) CContainer::ThrowEndOfData();
  chunk.GetBlock().SetLength(length);
  stream.ReadBytes(chunk.GetBlock().GetData(), length);
  chunk.SetSize(length);
  // One container serves chunk after chunk, so its read position and byte order are set again each
  // time.
  chunk.SetReadPosition(0);
  chunk.SetSwap(stream.GetSwap());
  std::uint32_t crc = 0;
  stream.Read(crc);
  const std::uint8_t typeBytes[4] = {std::uint8_t(type >> 24), std::uint8_t(type >> 16), std::uint8_t(type >> 8),
                                     std::uint8_t(type)};
  // The CRC covers the type and the data but not the length. The type's bytes are rebuilt in file
  // order from the integer.
  uLong computed = crc32(crc32(0L, Z_NULL, 0), typeBytes, 4);
  // A null buffer would restart the CRC, so empty chunks add nothing.
  if (length > 0) computed = crc32(computed, chunk.GetBlock().GetData(), length);
  if (computed != crc) ThrowDataError();
  return type;
}

void CPNGDecoder::ReadHeader(CContainer& stream) {
  CMemoryContainer chunk(4096);
  std::uint32_t length = 0;
  // The first chunk must be the header. Bytes beyond the 13 that are read here are ignored.
  if (ReadChunk(stream, chunk, length) != kIHDR || length < 13) ThrowHeaderError();
  chunk.Read(fWidth).Read(fHeight);
  chunk.ReadBytes(&fBitDepth, 1);
  chunk.ReadBytes(&fColorType, 1);
  chunk.ReadBytes(&fCompression, 1);
  chunk.ReadBytes(&fFilter, 1);
  chunk.ReadBytes(&fInterlace, 1);
  // PNG's own limits, and the methods it defines.
  if (fWidth == 0 || fHeight == 0 || fWidth > 0x7FFFFFFFu || fHeight > 0x7FFFFFFFu || fCompression != 0 ||
      fFilter != 0 || fInterlace > 1)
    ThrowHeaderError();
  // Only a coarse bound; DecodeChecked insists on exactly 8 once the chunks have been read.
  if (fBitDepth > 16) ThrowDepthError();
  // Multiplied in 64 bits so that the product cannot wrap. The budget is 2^26 pixels: 8192 x 8192
  // just passes.
  if (std::uint64_t{fWidth} * fHeight > kMaxPixels) ThrowSizeError();
  ComputePasses();
}

bool CPNGDecoder::OnIDAT(CMemoryContainer& chunk, std::uint32_t length) {
  // Summed in 64 bits, so a total beyond 32 bits is seen rather than wrapped. With chunks of 8192
  // bytes the block grows to 8192, 16384, then 32768 for the third.
  const std::uint64_t needed = std::uint64_t{fCompressedLength} + length;
  if (needed > 0xFFFFFFFFu) ThrowSizeError();
  // Grown geometrically: images arrive in thousands of small chunks.
  if (needed > fCompressed.GetLength())
    fCompressed.SetLength(static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(needed, 2 * std::uint64_t{fCompressed.GetLength()}), 0xFFFFFFFFu)));
  // The chunk boundaries disappear here: the image data chunks together form one zlib stream,
  // which may be split at any byte.
  std::memcpy(fCompressed.GetData() + fCompressedLength, chunk.GetBlock().GetData(), length);
  fCompressedLength = static_cast<std::uint32_t>(needed);
  return true;
}

bool CPNGDecoder::OnPLTE(CMemoryContainer& chunk, std::uint32_t length) {
  // Leftover bytes that do not make a whole entry are ignored: 50 bytes give 16 entries. An 8-bit
  // index cannot reach past 256.
  const std::uint32_t count = std::min<std::uint32_t>(length / 3, 256);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t rgb[3];
    chunk.ReadBytes(rgb, 3);
    fRed[i] = rgb[0];
    fGreen[i] = rgb[1];
    fBlue[i] = rgb[2];
  }
  return true;
}

bool CPNGDecoder::OnTRNS(CMemoryContainer& chunk, std::uint32_t length) {
  // The chunk holds one grey key, one red-green-blue key or one alpha per palette entry, depending
  // on the colour type. Types 4 and 6 carry their own alpha, so for them the count is not touched
  // and no plane is added.
  switch (fColorType) {
    case 0:
      chunk.Read(fTransparent[0]);
      fTransparencyCount = 1;
      break;
    case 2:
      chunk.Read(fTransparent[0]).Read(fTransparent[1]).Read(fTransparent[2]);
      fTransparencyCount = 1;
      break;
    case 3: {
      const std::uint32_t count = std::min<std::uint32_t>(length, 256);
      chunk.ReadBytes(fAlpha, count);
      fTransparencyCount = count;
      break;
    }
    default: break;
  }
  return true;
}

// Returning true passes over a chunk the decoder has no use for; an override that returns false
// ends the reading.
bool CPNGDecoder::OnOtherChunk(CMemoryContainer&, std::uint32_t, std::uint32_t) { return true; }

bool CPNGDecoder::DispatchChunk(CMemoryContainer& chunk, std::uint32_t type, std::uint32_t length) {
  switch (type) {
    case kIDAT: return OnIDAT(chunk, length);
    case kPLTE: return OnPLTE(chunk, length);
    case kTRNS: return OnTRNS(chunk, length);
    default: return OnOtherChunk(chunk, type, length);
  }
}

void CPNGDecoder::ReadChunks(CContainer& stream) {
  CMemoryContainer chunk(4096);
  for (;;) {
    std::uint32_t length = 0;
    const std::uint32_t type = ReadChunk(stream, chunk, length);
    // The end chunk is not dispatched. Without one, the loop stops only when a handler returns
    // false or a read throws.
    if (type == kIEND || !DispatchChunk(chunk, type, length)) break;
  }
}

CMemoryPixmap* CPNGDecoder::Decode(CContainer& stream) {
  try {
    CMemoryPixmap* pixmap = DecodeChecked(stream);
    Reset();
    return pixmap;
  } catch (...) {
    Reset();
    throw;
  }
}

CMemoryPixmap* CPNGDecoder::DecodeFrom(CContainer& stream) {
  stream.SetReadPosition(0);
  return Decode(stream);
}

CMemoryPixmap* CPNGDecoder::DecodeChecked(CContainer& stream) {
  // The chunk methods are public and may have been called on their own; without this, OnIDAT would
  // append to their leftovers.
  Reset();
  stream.SetSwap(true);  // PNG is big-endian
  CheckSignature(stream);
  ReadHeader(stream);
  ReadChunks(stream);
  if (fBitDepth != 8) ThrowDepthError();
  if (fColorType != 0 && fColorType != 2 && fColorType != 3 && fColorType != 4 && fColorType != 6) return nullptr;

  // The allowance of 1024 keeps tiny images from being refused: 100 compressed bytes may claim up
  // to 105024 bytes of rows. Data that pass but fall short are caught in InflateRows.
  if (fTotalBytes > std::uint64_t{fCompressedLength} * kMaxInflateRatio + 1024) ThrowDataError();
  std::int32_t planes = fChannels;
  // A palette image has one channel in the file but is expanded to three planes. Transparency adds
  // a fourth, or a second to a grey image.
  if (fColorType == 3) planes = 3;
  if (fTransparencyCount > 0 && (fColorType == 0 || fColorType == 2 || fColorType == 3)) ++planes;
  // Held by a unique_ptr until the end, so an error while inflating frees the pixmap.
  auto pixmap = std::make_unique<CMemoryPixmap>(8, static_cast<std::int32_t>(fWidth),
                                                static_cast<std::int32_t>(fHeight), planes, 4, 0u);
  InflateRows(*pixmap);
  fCompressed.SetLength(0);
  fCompressedLength = 0;
  return pixmap.release();
}

void CPNGDecoder::InflateRows(CMemoryPixmap& pixmap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) ThrowDataError();
  // Releases zlib's state on every way out, including the throws below.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = fCompressed.GetData();
  z.avail_in = fCompressedLength;
  bool ended = false;
  // Exactly `count` bytes, or a damaged stream.
  auto inflateInto = [&](std::uint8_t* out, std::uint32_t count) {
    z.next_out = out;
    z.avail_out = count;
    while (z.avail_out > 0) {
      // The caller still wants bytes after the stream has ended, so the data are too short for the
      // image.
      if (ended) ThrowDataError();
      // One call may deliver less than asked, hence the loop. When the input runs out, zlib
      // reports an error code instead of Z_OK, so the loop cannot spin.
      const int result = inflate(&z, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END)
        ended = true;
      else if (result != Z_OK)
        ThrowDataError();
    }
  };

  CPixelBuffer d;
  pixmap.Describe(d);
  const std::size_t pixmapRowBytes = static_cast<std::size_t>(pixmap.GetRowBytes());
  // Bytes per pixel in the file, not in the pixmap: 1 for a palette image, 4 for red, green, blue
  // and alpha. The filters reach back by this distance.
  const std::size_t bpp = (std::size_t{fChannels} * fBitDepth + 7) / 8;
  // Pass 0 is the whole image; passes 1 to 7 are the interlaced ones.
  const int first = fInterlace == 1 ? 1 : 0, last = fInterlace == 1 ? 7 : 0;
  // Two rows with bpp zero bytes in front, so left of the start reads as 0;
  // the filter-type byte arrives in the last of them and is cleared.
  std::size_t longest = 0;
  for (int pass = first; pass <= last; ++pass) longest = std::max<std::size_t>(longest, fPasses[pass].rowBytes);
  std::vector<std::uint8_t> rows(2 * (bpp + longest + 16), 0);
  std::uint8_t* current = rows.data();
  std::uint8_t* previous = rows.data() + bpp + longest + 16;
  for (int pass = first; pass <= last; ++pass) {
    const Pass& p = fPasses[pass];
    // A small interlaced image leaves some passes empty, and these have no bytes in the stream,
    // not even filter types.
    if (!p.passBytes) continue;
    const std::size_t n = p.rowBytes - 1;
    // Each pass is filtered as an image of its own, so its first row has zeros above it, not the
    // last row of the pass before.
    std::memset(previous, 0, bpp + n);
    for (std::uint32_t row = 0; row < p.rows; ++row) {
      // With bpp = 3 the filter type lands at index 2 and the pixels start at index 3.
      inflateInto(current + bpp - 1, p.rowBytes);
      const std::uint8_t type = current[bpp - 1];
      current[bpp - 1] = 0;
      if (type > 4) ThrowDataError();
      UnfilterRow(type, bpp, current + bpp, previous + bpp, n);
      PlaceRow(current + bpp, p, row, d, pixmapRowBytes);
      // The reversed row becomes the row above for the next one; only the pointers change places.
      std::swap(previous, current);
    }
  }
  // The stream must end right after the last row's bytes.
  if (!ended) {
    // All rows may be out before zlib has reported the end. Offering one spare byte makes it
    // finish: the end must come, and the byte must stay unused.
    std::uint8_t extra = 0;
    z.next_out = &extra;
    z.avail_out = 1;
    if (inflate(&z, Z_SYNC_FLUSH) != Z_STREAM_END || z.avail_out != 1) ThrowDataError();
  }
}

void CPNGDecoder::UnfilterRowReference(std::uint8_t type, std::size_t bpp, std::uint8_t* x, const std::uint8_t* up,
                                       std::size_t n) {
  // The bytes bpp to the left, from the row starts: an unsigned index below
  // bpp must never be subtracted from x or up.
  const std::uint8_t* left = x - bpp;
  const std::uint8_t* upLeft = up - bpp;
  switch (type) {
    case 1:
      // left overlaps x, so the order must be ascending: each step adds a byte that is already
      // reversed. With bpp = 1, the bytes 5, 3, 2 become 5, 8, 10.
      for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + left[i]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + up[i]);
      break;
    case 3:
      // The sum is taken as an int, so its ninth bit survives the halving: 200 and 101 give 150.
      for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + ((left[i] + up[i]) >> 1));
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + Paeth(left[i], up[i], upLeft[i]));
      break;
    default: break;
  }
}

#if defined(__SSE2__)
namespace {

// Widens four bytes to 16-bit lanes, leaving room for sums and signed differences. The memcpy
// allows any alignment.
inline __m128i Load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// Packing saturates, so callers mask the lanes to 0..255 first to get the wrap of byte arithmetic.
inline void Store4(std::uint8_t* p, __m128i v) {
  const std::int32_t w = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  std::memcpy(p, &w, 4);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Four-byte pixels: each pixel depends on the one before, so the lanes are
// the four bytes of one pixel, in 16 bits.
void AverageRow4(std::uint8_t* x, const std::uint8_t* up, std::size_t n) {
  // The pixel to the left, starting at zero like the bytes in front of the row. n must be a
  // multiple of 4.
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 4) {
    // The mask makes the addition wrap as bytes do: 200 + 100 gives 44.
    a = _mm_and_si128(_mm_add_epi16(Load4(x + i), _mm_srli_epi16(_mm_add_epi16(a, Load4(up + i)), 1)),
                      _mm_set1_epi16(0xFF));
    Store4(x + i, a);
  }
}

void PaethRow4(std::uint8_t* x, const std::uint8_t* up, std::size_t n) {
  // a is the pixel to the left and c the one above it; both are zero at the row's start.
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 4) {
    const __m128i b = Load4(up + i);
    const __m128i pa = Abs16(_mm_sub_epi16(b, c)), pb = Abs16(_mm_sub_epi16(a, c));
    // At most 510 in size, so the 16-bit lanes cannot overflow.
    const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i useA =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i useB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i bc = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
    const __m128i predictor = _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, bc));
    a = _mm_and_si128(_mm_add_epi16(Load4(x + i), predictor), _mm_set1_epi16(0xFF));
    Store4(x + i, a);
    // The pixel above this one is the upper left of the next.
    c = b;
  }
}

}  // namespace
#endif

void CPNGDecoder::UnfilterRow(std::uint8_t type, std::size_t bpp, std::uint8_t* x, const std::uint8_t* up,
                              std::size_t n) {
#if defined(__SSE2__)
  // Only the average and Paeth filters on four-byte pixels have a vector form; everything else
  // takes the byte loop.
  if (bpp == 4 && (type == 3 || type == 4)) {
    if (type == 3)
      AverageRow4(x, up, n);
    else
      PaethRow4(x, up, n);
    return;
  }
#endif
  UnfilterRowReference(type, bpp, x, up, n);
}

void CPNGDecoder::PlaceRow(const std::uint8_t* s, const Pass& p, std::uint32_t j, const CPixelBuffer& d,
                           std::size_t rowBytes) const {
  // Locals, so that the byte stores below cannot make the compiler reload
  // the decoder's fields on every sample.
  const int colorType = fColorType;
  const bool keyed = fTransparencyCount > 0;
  const std::uint16_t key0 = fTransparent[0], key1 = fTransparent[1], key2 = fTransparent[2];
  const std::uint8_t* red = fRed;
  const std::uint8_t* green = fGreen;
  const std::uint8_t* blue = fBlue;
  const std::uint8_t* alpha = fAlpha;
  const std::size_t step = p.xStep;
  // Maps the pass's row j to its place in the full image. With xStart 2, yStart 0 and both steps
  // 4, column 2 of row 1 lands at x = 10, y = 4.
  const std::size_t offset = (p.yStart + std::size_t{j} * p.yStep) * rowBytes + p.xStart;
  std::uint8_t* o0 = d.GetPlane(0) + offset;
  // A pointer is null where the pixmap lacks that plane. The cases below use only the planes
  // DecodeChecked counted for their colour type, so the two must change together.
  std::uint8_t* o1 = d.PlaneCount() > 1 ? d.GetPlane(1) + offset : nullptr;
  std::uint8_t* o2 = d.PlaneCount() > 2 ? d.GetPlane(2) + offset : nullptr;
  std::uint8_t* o3 = d.PlaneCount() > 3 ? d.GetPlane(3) + offset : nullptr;
  const std::size_t columns = p.columns;
  switch (colorType) {
    case 0:
      for (std::size_t i = 0; i < columns; ++i) o0[i * step] = s[i];
      // The key has 16 bits and the sample 8, so a key above 255 matches nothing. A match is fully
      // transparent, anything else fully opaque.
      if (keyed)
        for (std::size_t i = 0; i < columns; ++i) o1[i * step] = s[i] == key0 ? 0 : 255;
      break;
    case 2:
      for (std::size_t i = 0; i < columns; ++i, s += 3) {
        o0[i * step] = s[0];
        o1[i * step] = s[1];
        o2[i * step] = s[2];
        if (keyed) o3[i * step] = (s[0] == key0 && s[1] == key1 && s[2] == key2) ? 0 : 255;
      }
      break;
    case 3:
      for (std::size_t i = 0; i < columns; ++i) {
        const std::uint8_t index = s[i];
        o0[i * step] = red[index];
        o1[i * step] = green[index];
        o2[i * step] = blue[index];
        if (keyed) o3[i * step] = alpha[index];
      }
      break;
    case 4:
      for (std::size_t i = 0; i < columns; ++i, s += 2) {
        o0[i * step] = s[0];
        o1[i * step] = s[1];
      }
      break;
    // Reached only for type 6, since DecodeChecked has turned away the types not listed.
    default: {
      std::size_t i = 0;
#if defined(__SSE2__)
      // Sixteen pixels at a time where they are side by side: byte k of
      // each 32-bit pixel, packed down.
      if (step == 1)
        for (; i + 16 <= columns; i += 16, s += 64) {
          __m128i px[4];
          for (int q = 0; q < 4; ++q) px[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * q));
          std::uint8_t* out[4] = {o0, o1, o2, o3};
          const __m128i low = _mm_set1_epi32(0xFF);
          for (int k = 0; k < 4; ++k) {
            __m128i v[4];
            // Shifting by 8 * k brings byte k of each pixel to the bottom of its lane,
            // little-endian: k = 0 is red, k = 3 alpha.
            for (int q = 0; q < 4; ++q) v[q] = _mm_and_si128(_mm_srli_epi32(px[q], 8 * k), low);
            // All values are at most 255, so neither saturating pack alters them, and the pixels
            // stay in order.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + i), packed);
          }
        }
#endif
      // Finishes what the vector loop left, such as the last 5 of 37 columns, and does all the
      // work for spaced-out passes.
      for (; i < columns; ++i, s += 4) {
        o0[i * step] = s[0];
        o1[i * step] = s[1];
        o2[i * step] = s[2];
        o3[i * step] = s[3];
      }
      break;
    }
  }
}

}  // namespace Tarvo
