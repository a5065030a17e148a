// An ICC profile from memory made into transforms in both directions against
// a small matrix/TRC profile (and alone, for links and abstract profiles), at
// every intent, clipped and unclipped, with black-point compensation, then
// applied to a few pixels. Damaged lookup tables, curves and multi-process
// elements must end in a status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/transforms/ZelvTransform.h"

namespace transform_fuzz {

namespace {

// The array reference takes four characters and the NUL; a literal of another length does not
// compile.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

bool Expected(ZelvStatus s) {
  return s == 0 || s == F("bPro") || s == F("uPro") || s == F("uPac") || s == F("parm") || s == F("bCat");
}

// Big-endian, as ICC files are: 0x02100000 at 8 puts 02 10 00 00 in bytes 8 to 11. The vector must
// already reach at + 4, since nothing here grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A version 2 RGB display profile: D50 colorants and gamma 2.2.
std::vector<uint8_t> MatrixProfile() {
  const uint32_t sigs[6] = {F("rXYZ"), F("gXYZ"), F("bXYZ"), F("rTRC"), F("gTRC"), F("bTRC")};
  const double xyz[3][3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
  // A 128-byte header, a 4-byte tag count and six 12-byte table entries make 204 bytes, so the
  // first tag's data start at offset 204.
  std::vector<uint8_t> b(132 + 12 * 6, 0);
  Put32(b, 8, 0x02100000);
  Put32(b, 12, F("mntr"));
  Put32(b, 16, F("RGB "));
  Put32(b, 20, F("XYZ "));
  Put32(b, 36, F("acsp"));
  // The D50 illuminant in 16.16 fixed point: 0xF6D6 is 63190 / 65536, about 0.9642, and 0x10000 is
  // 1.0.
  Put32(b, 68, 0xF6D6);
  Put32(b, 72, 0x10000);
  Put32(b, 76, 0xD32D);
  Put32(b, 128, 6);
  for (int i = 0; i < 6; ++i) {
    // Taken before the resize, so it is the offset of the new tag: 204, 224, 244, then 264, 280,
    // 296.
    const size_t at = b.size();
    Put32(b, 132 + 12 * i, sigs[i]);
    Put32(b, 136 + 12 * i, uint32_t(at));
    if (i < 3) {
      b.resize(at + 20, 0);
      Put32(b, at, F("XYZ "));
      // Adding 0.5 before the cutting cast rounds to nearest, which holds because no colorant is
      // negative: 0.4361 * 65536 = 28580.25 gives 28580.
      for (int k = 0; k < 3; ++k) Put32(b, at + 8 + 4 * k, uint32_t(int32_t(xyz[i][k] * 65536.0 + 0.5)));
      Put32(b, 140 + 12 * i, 20);
    } else {
      // The curve holds 14 bytes, the size its table entry records; the two of padding keep the
      // next offset a multiple of four.
      b.resize(at + 16, 0);
      Put32(b, at, F("curv"));
      Put32(b, at + 8, 1);
      // With a count of 1 the curve is a single 8.8 fixed-point gamma: 0x0233 is 563 / 256, about
      // 2.199.
      b[at + 12] = 0x02;
      b[at + 13] = 0x33;
      Put32(b, 140 + 12 * i, 14);
    }
  }
  // Written last, because the total (312) is known once all the tags are in.
  Put32(b, 0, uint32_t(b.size()));
  return b;
}

void Exercise(ZelvGlobals* context, ZelvProfile* source, ZelvProfile* destination, int32_t intent,
              const uint32_t* options) {
  ZelvTransform* t = nullptr;
  const ZelvStatus s = ZelvMakeTransform(context, &t, source, destination, intent, options);
  if (!Expected(s)) std::abort();
  // A refused pair is a normal result and leaves nothing to apply or release.
  if (!t) return;
  // 16-bit words of every source layout size, in range and beyond.
  uint16_t in[64];
  // The largest value, 63 * 1031 = 64953, still fits in 16 bits, so the words rise without
  // wrapping.
  for (int i = 0; i < 64; ++i) in[i] = uint16_t(i * 1031);
  alignas(16) uint8_t out[1024];
  for (uint32_t layout : {t->NativeSource(0), t->NativeSource(1), F("fRGB")}) {
    if (layout == 0xFFFFFFFFu) continue;
    for (uint32_t to : {t->NativeDestination(0), F("prgb")})
      if (!Expected(ZelvApplyTransformRun(context, t, in, out, 4, layout, to, nullptr))) std::abort();
  }
  ZelvRelease(context, t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::vector<uint8_t> matrix = MatrixProfile();
  // Option lists start with the number of key and value pairs that follow: one pair here, two in
  // unclipped below.
  const uint32_t off[] = {1, F("MPS "), 0};
  ZelvGlobals* context = nullptr;
  if (ZelvInitializeWithOptions(&context, nullptr, off) != 0) std::abort();
  ZelvProfile* fuzzed = nullptr;
  ZelvProfile* rgb = nullptr;
  static const uint8_t kNothing[1] = {};
  const ZelvStatus made = ZelvMakeProfileFromMemory(context, &fuzzed, data ? data : kNothing, uint32_t(size));
  if (made != 0 && made != F("bPro")) std::abort();
  // The built profile does not depend on the input, so any failure to load it aborts.
  if (ZelvMakeProfileFromMemory(context, &rgb, matrix.data(), uint32_t(matrix.size())) != 0) std::abort();
  if (fuzzed) {
    const uint32_t unclipped[] = {2, F("ovrn"), 1, F("fppf"), 1};
    for (int32_t intent = 0; intent <= 3; ++intent) {
      Exercise(context, fuzzed, rgb, intent, nullptr);
      Exercise(context, rgb, fuzzed, intent, nullptr);
    }
    Exercise(context, fuzzed, rgb, 0, unclipped);
    Exercise(context, rgb, fuzzed, 3, unclipped);
    const uint32_t compensate[] = {1, F("kptc"), 1};
    Exercise(context, fuzzed, rgb, 1, compensate);
    Exercise(context, rgb, fuzzed, 0, compensate);
    Exercise(context, fuzzed, nullptr, 0, nullptr);
    ZelvRelease(context, fuzzed);
  }
  ZelvRelease(context, rgb);
  ZelvTerminate(context);
  return 0;
}

}  // namespace transform_fuzz
