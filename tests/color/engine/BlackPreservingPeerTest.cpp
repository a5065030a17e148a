// Black-preserving transforms on libgs-common's CMYK profiles: pure black
// ink stays pure through 'ppok' and 'pall' (pure primaries too through
// 'pall'), neutral RGB prints with black ink only through 'gr2k', and the
// black levels follow LittleCMS's black-preserving intent.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

namespace {

const std::string kGhostscript = "/usr/share/color/icc/ghostscript/";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Pair {
  ZelvProfile* source = nullptr;
  ZelvProfile* destination = nullptr;
  std::vector<uint8_t> sourceBytes, destinationBytes;
  Pair(ZelvGlobals* context, const std::string& s, const std::string& d)
      : sourceBytes(ReadBytes(kGhostscript + s)), destinationBytes(ReadBytes(kGhostscript + d)) {
    EXPECT_FALSE(sourceBytes.empty() || destinationBytes.empty()) << "libgs-common's profiles are missing";
    EXPECT_EQ(ZelvMakeProfileFromMemory(context, &source, sourceBytes.data(), uint32_t(sourceBytes.size())), 0u);
    EXPECT_EQ(
        ZelvMakeProfileFromMemory(context, &destination, destinationBytes.data(), uint32_t(destinationBytes.size())),
        0u);
  }
};

// 'CMYK' words of an ink (0x8000 none).
uint16_t Word(double ink) { return uint16_t(32768.0 * (1.0 - ink) + 0.5); }

}  // namespace

TEST(BlackPreservingPeer, PureBlackStaysPureBlack) {
  const struct {
    const char* source;
    const char* destination;
    uint32_t option;
  } cases[] = {{"default_cmyk.icc", "ps_cmyk.icc", F("ppok")},
               {"ps_cmyk.icc", "default_cmyk.icc", F("ppok")},
               {"default_cmyk.icc", "ps_cmyk.icc", F("pall")},
               {"ps_cmyk.icc", "default_cmyk.icc", F("pall")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination + (c.option == F("pall") ? " pall" : " ppok"));
    Context context;
    Pair pair(context, c.source, c.destination);
    ZelvTransform* t = nullptr;
    const uint32_t options[] = {1, c.option, 1};
    ASSERT_EQ(ZelvMakeTransform(context, &t, pair.source, pair.destination, 1, options), 0u);
    ZelvHold<ZelvTransform> hold(t);
    // The same request shares the transform; the plain one is another.
    ZelvTransform* again = nullptr;
    ASSERT_EQ(ZelvMakeTransform(context, &again, pair.source, pair.destination, 1, options), 0u);
    ZelvHold<ZelvTransform> holdAgain(again);
    EXPECT_EQ(again, t);

    // Every black level (between grid nodes as well) keeps C = M = Y = 0,
    // and more black ink never comes out lighter.
    std::vector<uint16_t> in, out;
    for (int k = 0; k <= 255; ++k) in.insert(in.end(), {0x8000, 0x8000, 0x8000, Word(k / 255.0)});
    const bool all = c.option == F("pall");
    if (all)
      for (int ink = 0; ink < 3; ++ink)
        for (int v = 0; v <= 255; v += 5) {
          uint16_t px[4] = {0x8000, 0x8000, 0x8000, 0x8000};
          px[ink] = Word(v / 255.0);
          in.insert(in.end(), px, px + 4);
        }
    const uint32_t n = uint32_t(in.size() / 4);
    out.resize(in.size());
    t->ApplyRun(in.data(), out.data(), n, F("CMYK"), F("CMYK"), 0);
    uint16_t previous = 0x8000;
    for (uint32_t i = 0; i < n; ++i) {
      const int keep = i < 256 ? 3 : int((i - 256) / 52);  // the ink that may be used
      for (int ch = 0; ch < 4; ++ch) {
        // Paper through 'pall' meets four pulls at once and may keep a trace
        // of ink far below one 8-bit step.
        if (ch == keep) continue;
        ASSERT_GE(out[4 * i + ch], 0x8000 - 2) << "pixel " << i << " ink " << ch;
        ASSERT_LE(out[4 * i + ch], 0x8000) << "pixel " << i << " ink " << ch;
      }
      if (i < 256) {
        ASSERT_LE(out[4 * i + 3], previous) << i;
        previous = out[4 * i + 3];
      }
    }
    EXPECT_LT(out[4 * 255 + 3], 0x4000);  // full black prints dark

    // The black levels follow LittleCMS's black-ink-preserving intent.
    cmsHPROFILE ls = cmsOpenProfileFromMem(pair.sourceBytes.data(), cmsUInt32Number(pair.sourceBytes.size()));
    cmsHPROFILE ld = cmsOpenProfileFromMem(pair.destinationBytes.data(), cmsUInt32Number(pair.destinationBytes.size()));
    cmsHTRANSFORM peer =
        cmsCreateTransform(ls, TYPE_CMYK_16, ld, TYPE_CMYK_16, INTENT_PRESERVE_K_ONLY_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(peer, nullptr);
    int largest = 0;
    for (int k = 0; k <= 255; ++k) {
      const cmsUInt16Number px[4] = {0, 0, 0, cmsUInt16Number(k * 257)};
      cmsUInt16Number theirs[4];
      cmsDoTransform(peer, px, theirs, 1);
      EXPECT_EQ(theirs[0] | theirs[1] | theirs[2], 0) << k;
      const int ours = int((32768 - out[4 * k + 3]) * 65535.0 / 32768.0 + 0.5);
      largest = std::max(largest, std::abs(ours - int(theirs[3])));
    }
    cmsDeleteTransform(peer);
    cmsCloseProfile(ls);
    cmsCloseProfile(ld);
    std::printf("largest black-ink difference from the peer: %.1f %%\n", largest * 100.0 / 65535);
    EXPECT_LT(largest, 65535 * 8 / 100);
    pair.source->Release();
    pair.destination->Release();
  }
}

TEST(BlackPreservingPeer, NeutralRGBPrintsWithBlackOnly) {
  for (const char* destination : {"default_cmyk.icc", "ps_cmyk.icc"}) {
    SCOPED_TRACE(destination);
    Context context;
    Pair pair(context, "default_rgb.icc", destination);
    ZelvTransform* t = nullptr;
    const uint32_t options[] = {1, F("gr2k"), 1};
    ASSERT_EQ(ZelvMakeTransform(context, &t, pair.source, pair.destination, 1, options), 0u);
    ZelvHold<ZelvTransform> hold(t);
    ZelvTransform* plain = nullptr;
    ASSERT_EQ(ZelvMakeTransform(context, &plain, pair.source, pair.destination, 1, nullptr), 0u);
    ZelvHold<ZelvTransform> holdPlain(plain);
    EXPECT_NE(plain, t);

    std::vector<uint8_t> in, out(256 * 4), plainOut(256 * 4);
    for (int v = 0; v <= 255; ++v) in.insert(in.end(), {0, uint8_t(v), uint8_t(v), uint8_t(v)});
    t->ApplyRun(in.data(), out.data(), 256, F("prgb"), F("cmyk"), 0);
    plain->ApplyRun(in.data(), plainOut.data(), 256, F("prgb"), F("cmyk"), 0);
    int plainUsesCMY = 0;
    for (int v = 0; v <= 255; ++v) {
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(out[4 * v + ch], 255) << "gray " << v << " ink " << ch;
      }
      if (v > 0) {
        ASSERT_GE(out[4 * v + 3], out[4 * (v - 1) + 3]) << v;  // lighter gray, less black ink
      }
      plainUsesCMY += plainOut[4 * v] < 250;
    }
    EXPECT_LT(out[3], 40);      // black prints dark
    EXPECT_GT(out[1023], 250);  // white prints no ink
    std::printf("%s: the plain transform puts cyan on %d of 256 grays\n", destination, plainUsesCMY);
    pair.source->Release();
    pair.destination->Release();
  }
}
