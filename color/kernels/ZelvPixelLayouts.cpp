// Layout sizes, native forms and the run conversion between layouts.
#include "color/kernels/ZelvPixelLayouts.h"

#include <cstdint>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

// Answers questions about four-character layout codes and converts pixel runs between them. A
// buffer descriptor is first reduced to one code, whose pixel size and native form then steer the
// conversion. ZelvConvertPixels tries a plain copy or a direct conversion, and otherwise goes
// through a native layout in two legs. The intermediate pixels sit in the destination when the
// sizes match; if not, ZelvConvertPixelsInChunks carries them through a stack buffer and calls
// back into ZelvConvertPixels for each leg.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// The 'CS' code of n channels (5 to 15): 'CS09' .. 'CS0F', 'CS10' .. 'CS13'.
uint32_t ClientCode(unsigned n) {
  // The number in the code is the channel count plus 4, in hexadecimal: 5 channels give 09, 11
  // give 0F and 12 give 10.
  const unsigned v = n + 4;
  const char hex[] = "0123456789ABCDEF";
  return (uint32_t('C') << 24) | (uint32_t('S') << 16) | (uint32_t(hex[v >> 4]) << 8) | uint32_t(hex[v & 15]);
}

// 5 to 15 for the 8-bit channel layouts of 'CS09' to 'CS13', else 0.
unsigned ClientChannels(uint32_t layout) {
  for (unsigned n = 5; n <= 15; ++n)
    if (ClientCode(n) == layout) return n;
  return 0;
}

}  // namespace

unsigned ZelvLayoutChannelDigit(uint32_t layout) {
  const uint32_t tail = layout & 0xFFFFFF;
  // Accepts the tail in all lower or all upper case, not mixed. A first character of '0' also
  // yields 0, so callers can't tell it from a code of another kind; they filter the count
  // themselves.
  if (tail != (F("0clr") & 0xFFFFFF) && tail != (F("0CLR") & 0xFFFFFF)) return 0;
  const char c = char(layout >> 24);
  unsigned n = 0;
  if (c >= '0' && c <= '9') n = unsigned(c - '0');
  if (c >= 'A' && c <= 'F') n = unsigned(c - 'A' + 10);
  return n;
}

int32_t ZelvLayoutPixelSize(uint32_t layout) {
  switch (layout) {
    case F("null"): return 0;
    case F("g8k0"):
    case F("g8w0"): return 1;
    case F("G15K"): return 2;
    case F("rgb "):
    case F("lab "):
    case F("abc "):
    case F("3clr"): return 3;
    case F("gfk0"):
    case F("prgb"):
    case F("plab"):
    case F("pabc"):
    case F("abcd"):
    case F("4clr"):
    case F("cmyk"):
    case F("cmyw"): return 4;
    case F("3CLR"): return 6;
    case F("PRGB"):
    case F("XRGB"):
    case F("PLAB"):
    case F("PXYZ"):
    case F("pABC"):
    case F("ABCD"):
    case F("4CLR"):
    case F("CMYK"): return 8;
    case F("fRGB"):
    case F("fXYZ"): return 16;
    default: break;
  }
  const unsigned digit = ZelvLayoutChannelDigit(layout);
  // Bit 0x20 is the ASCII case bit of the last letter. Lower case means one byte per channel and
  // upper case two: '5clr' takes 5 bytes, '5CLR' takes 10.
  if (digit == 2 || (digit >= 5 && digit <= 15)) return int32_t((layout & 0x20) ? digit : 2 * digit);
  for (unsigned k = 1; k <= 8; ++k)
    if (layout == F("CS01") + k - 1) return 8;
  // These pixels are padded to 8 or 16 bytes: 'CS09' holds 5 channels in 8 bytes, 'CS0D' holds 9
  // channels in 16.
  if (const unsigned n = ClientChannels(layout)) return n <= 8 ? 8 : 16;
  return -1;
}

uint32_t ZelvLayoutIsGenericPlanar(uint32_t layout) {
  switch (layout) {
    case F("rgb "): return F("prgb");
    case F("lab "): return F("plab");
    case F("abc "):
    case F("3clr"): return F("pabc");
    case F("g8w0"): return F("g8k0");
    case F("cmyw"): return F("cmyk");
    case F("XRGB"):
    case F("CS02"): return F("PRGB");
    case F("CS01"): return F("G15K");
    case F("CS03"): return F("CMYK");
    case F("CS04"):
    case F("CS05"): return F("PLAB");
    case F("CS06"): return F("PXYZ");
    case F("CS07"): return F("pABC");
    case F("CS08"): return F("ABCD");
    default: break;
  }
  if (const unsigned n = ClientChannels(layout)) {
    const char hex[] = "0123456789ABCDEF";
    // The channel count becomes a hexadecimal first character, so 'CS09' maps to '5clr' and 'CS0E'
    // to 'Aclr'.
    return (uint32_t(uint8_t(hex[n])) << 24) | (F("0clr") & 0xFFFFFF);
  }
  return layout;
}

bool ZelvLayoutPointerAligned(uint32_t layout, const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // The 'CS' codes need 4-byte alignment whatever their size, so they must be settled before the
  // tests by size below.
  if ((layout >> 16) == ((uint32_t('C') << 8) | 'S') && ZelvLayoutPixelSize(layout) > 0) return (a & 3) == 0;
  const int32_t size = ZelvLayoutPixelSize(layout);
  if (size == 2 || size == 6) return (a & 1) == 0;
  if (size == 4 || size == 8 || size == 16) return (a % uint32_t(size)) == 0;
  return true;
}

uint32_t ZelvDescriptorLayout(const ZelvBufferDescriptor& desc) {
  // An explicit layout wins and is returned without being checked against the other fields.
  if (desc.layout) return desc.layout;
  const uint32_t cs = desc.colorSpace, ch = desc.channels, b = desc.bytesPerSample;
  // Chooses by bytes per sample, and gives 0 when the channel count or the sample size doesn't
  // fit; that 0 ends in the throw below.
  auto pick = [&](uint32_t expect, uint32_t l1, uint32_t l2, uint32_t l4) -> uint32_t {
    if (ch != expect) return 0;
    return b == 1 ? l1 : b == 2 ? l2 : b == 4 ? l4 : 0;
  };
  uint32_t l = 0;
  switch (cs) {
    case F("GRAY"): l = pick(1, F("g8k0"), F("G15K"), F("gfk0")); break;
    case F("RGB "): l = pick(3, F("prgb"), F("PRGB"), F("fRGB")); break;
    case F("Lab "): l = pick(3, F("plab"), F("PLAB"), F("PLAB")); break;
    // One-byte and two-byte samples both become 'PXYZ'. With four bytes, flag 0x080 marks three
    // 10-bit fields packed in one word, and without it the samples are floats.
    case F("XYZ "): l = pick(3, F("PXYZ"), F("PXYZ"), (desc.flags & 0x080) ? F("PXYZ") : F("fXYZ")); break;
    case F("CMYK"): l = pick(4, F("cmyk"), F("CMYK"), 0); break;
    case F("3CLR"):
    case F("YCbr"): l = pick(3, F("pabc"), F("pABC"), 0); break;
    case F("4CLR"): l = pick(4, F("abcd"), F("ABCD"), 0); break;
    case 0:
      if (ch == 0) l = F("null");
      break;
    default: {
      // The tail is replaced so that the first character can be parsed on its own. The real tail
      // is tested in the next condition, which keeps other colour spaces out.
      unsigned n = ZelvLayoutChannelDigit((cs & 0xFF000000) | (F("0CLR") & 0xFFFFFF));
      if ((cs & 0xFFFFFF) == (F("0CLR") & 0xFFFFFF) && (n == 2 || (n >= 5 && n <= 15)) && ch == n) {
        const uint32_t digit = cs & 0xFF000000;
        if (b == 1) l = digit | (F("0clr") & 0xFFFFFF);
        if (b == 2) l = digit | (F("0CLR") & 0xFFFFFF);
      }
    }
  }
  if (!l) throw ZelvKernelException{F("uPac")};
  return l;
}

void ZelvCheckKernelStack(const ZelvKernelContext* context, uint32_t reserve) {
  if (!context || !context->stackCheck) return;
  // The default also covers the 8192-byte scratch buffer of the chunked conversion.
  if (reserve == 0) reserve = 13396;
  const char here = 0;
  const uintptr_t base = reinterpret_cast<uintptr_t>(context->stackBase);
  const uintptr_t now = reinterpret_cast<uintptr_t>(&here);
  // The stack is taken to grow down from stackBase, and the address of a local marks the current
  // depth. Both differences stop at 0 instead of wrapping: with 65536 bytes and 60000 used, 5536
  // are left and the default reserve throws.
  const uintptr_t used = base > now ? base - now : 0;
  const uintptr_t left = context->stackSize > used ? context->stackSize - used : 0;
  if (left < reserve) throw ZelvKernelException{F("stkF")};
}

bool ZelvConvertPixelsInChunks(uint32_t count, ZelvKernelContext* context, const void* src, void* dst,
                               uint32_t srcLayout, uint32_t midLayout, uint32_t dstLayout, int dither) {
  ZelvCheckKernelStack(context, 0);
  alignas(16) uint8_t scratch[8192];
  const int32_t midSize = ZelvLayoutPixelSize(midLayout);
  const int32_t srcSize = ZelvLayoutPixelSize(srcLayout), dstSize = ZelvLayoutPixelSize(dstLayout);
  // A middle size of 0, as for 'null', must be refused before the division below.
  if (midSize <= 0 || srcSize < 0 || dstSize < 0) return false;
  // Whole pixels per chunk: 1024 at 8 bytes, 2730 at 3 bytes.
  const uint32_t k = 8192u / uint32_t(midSize);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t left = count; left > 0;) {
    const uint32_t n = left < k ? left : k;
    // A failure in a later chunk leaves the earlier chunks already written to dst.
    if (!ZelvConvertPixels(s, scratch, n, srcLayout, midLayout, dither, context)) return false;
    if (!ZelvConvertPixels(scratch, d, n, midLayout, dstLayout, dither, context)) return false;
    s += size_t(n) * uint32_t(srcSize);
    d += size_t(n) * uint32_t(dstSize);
    left -= n;
  }
  return true;
}

bool ZelvConvertPixels(const void* src, void* dst, uint32_t count, uint32_t srcLayout, uint32_t dstLayout, int dither,
                       ZelvKernelContext* context) {
  const int32_t srcSize = ZelvLayoutPixelSize(srcLayout), dstSize = ZelvLayoutPixelSize(dstLayout);
  if (srcSize < 0 || dstSize < 0) return false;
  if (srcLayout == dstLayout) {
    if (src == dst) return true;
    const uint64_t bytes = uint64_t(count) * uint32_t(srcSize);
    // The copy routine takes a 32-bit length, so 2^30 pixels of 4 bytes are refused. A count of 0
    // returns false here too, unless src equals dst.
    if (bytes == 0 || bytes > UINT32_MAX) return false;
    ZelvCopySlot(1)(src, dst, uint32_t(bytes));
    return true;
  }
  // A conversion that changes the pixel size cannot run over its own
  // source: refuse any overlap rather than corrupt the pixels.
  if (srcSize != dstSize && count > 0) {
    const uintptr_t s0 = reinterpret_cast<uintptr_t>(src), d0 = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t s1 = s0 + uint64_t(count) * uint32_t(srcSize), d1 = d0 + uint64_t(count) * uint32_t(dstSize);
    // The ranges are half open, so a destination that starts exactly where the source ends is
    // accepted.
    if (s0 < d1 && d0 < s1) return false;
  }
  if (ZelvConvertPixelsDirect(srcLayout, context, count, src, dst, dstLayout, dither ? 1 : 0)) return true;
  uint32_t mid = ZelvLayoutIsGenericPlanar(srcLayout);
  // A source that is its own native form has nowhere to go first, so the destination's native form
  // is tried. If that adds no new layout, no route remains.
  if (mid == srcLayout) {
    mid = ZelvLayoutIsGenericPlanar(dstLayout);
    if (mid == srcLayout || mid == dstLayout) return false;
  }
  // With equal sizes the destination can hold the intermediate pixels, and the second leg runs in
  // place, which the overlap test permits for equal sizes. 'lab ' to 'PXYZ' would pass through
  // 4-byte 'plab' and need the chunked path.
  if (ZelvLayoutPixelSize(mid) == dstSize) {
    if (!ZelvConvertPixels(src, dst, count, srcLayout, mid, dither, context)) return false;
    return ZelvConvertPixels(dst, dst, count, mid, dstLayout, dither, context);
  }
  return ZelvConvertPixelsInChunks(count, context, src, dst, srcLayout, mid, dstLayout, dither);
}
