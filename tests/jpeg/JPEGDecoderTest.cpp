// The decoder through its C interface over the committed cjpeg-made fixtures
// and damaged copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "jpeg/decoder/JPEGColorConvert.h"
#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/decoder/JPEGInverseDCT.h"
#include "raw/simd/wz_cpu.h"
#include "tests/jpeg/JPEGTestSupport.h"

namespace jpeg_decoder_test {

using namespace jpeg_test;

namespace {

// Offset of the n-th marker segment with this code (its 0xFF byte), or npos.
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t marker, int nth = 0) {
  size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    uint8_t m = b[pos + 1];
    if (m == marker && nth-- == 0) return pos;
    if (m == 0xDA) {
      // Past the scan's entropy data to the next marker.
      size_t p = pos + 2 + (b[pos + 2] << 8 | b[pos + 3]);
      while (p + 1 < b.size() && !(b[p] == 0xFF && b[p + 1] != 0 && (b[p + 1] < 0xD0 || b[p + 1] > 0xD7))) ++p;
      pos = p;
      continue;
    }
    pos += 2 + (b[pos + 2] << 8 | b[pos + 3]);
  }
  return std::string::npos;
}

std::vector<uint8_t> RemoveSegments(std::vector<uint8_t> b, uint8_t marker) {
  for (size_t p; (p = FindMarker(b, marker)) != std::string::npos;)
    b.erase(b.begin() + long(p), b.begin() + long(p + 2 + (b[p + 2] << 8 | b[p + 3])));
  return b;
}

std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> s = {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

std::vector<uint8_t> InsertAfterSOI(std::vector<uint8_t> b, const std::vector<uint8_t>& segment) {
  b.insert(b.begin() + 2, segment.begin(), segment.end());
  return b;
}

int32_t HeaderResult(const std::vector<uint8_t>& bytes) { return Decode(bytes).result; }

// Records every callback of a tiled-content writer; refuses a chosen tile.
struct RecordingWriter : NXJPEG::TiledContentWriter {
  Image image;
  int begins = 0, buffers = 0, puts = 0, ends = 0;
  int refuseTile = -1;
  std::vector<NXJPEGRect> rects;
  bool BeginContent(uint16_t, uint16_t) override { return ++begins, true; }
  bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) override {
    if (buffers++ == refuseTile) return false;
    rects.push_back(rect);
    *content = Interleaved(image);
    for (auto& p : content->planes)
      if (p) p += size_t(rect.firstRow) * content->rowStep;
    return true;
  }
  bool PutTile(NXJPEGRect, NXJPEGImageContent) override { return ++puts, true; }
  void EndContent() override { ++ends; }
};

NXJPEGDecoder* Open(const std::vector<uint8_t>& bytes, NXJPEGDecodeOptions options = {{1, 1}}, bool tolerate = true,
                    const NXJPEGWarningHandler* handler = nullptr) {
  nxjpeg_ensure_lib_init();
  NXJPEGDecoder* d = nullptr;
  EXPECT_EQ(NXJPEGDecoderCreateUsingData({bytes.data(), uint32_t(bytes.size())}, options, tolerate, handler, &d), 0);
  return d;
}

// The whole image in RGB, warnings to `handler`: ReadContent's result (the
// header must read).
int32_t DecodeWarningTo(const std::vector<uint8_t>& bytes, NXJPEG::WarningHandler& handler) {
  NXJPEGDecoder* d = Open(bytes, {{1, 1}}, true, &handler.ref);
  NXJPEGHeader h;
  const int32_t header = NXJPEGDecoderReadHeader(d, nullptr, &h);
  EXPECT_EQ(header, 0);
  int32_t result = header;
  if (header == 0) {
    Image image{h.width, h.height, 3, std::vector<uint8_t>(size_t(h.width) * h.height * 3)};
    result = NXJPEGDecoderReadContent(d, 1, Interleaved(image));
  }
  NXJPEGDecoderRelease(d);
  return result;
}

}  // namespace

TEST(JPEGInterface, LibraryOptionsAndNullArguments) {
  nxjpeg_ensure_lib_init();
  EXPECT_EQ(NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr}), 0);
  EXPECT_EQ(NXJPEGDecodeOptionsInitDefault(nullptr), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGEncodeOptionsInitDefault(nullptr), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGRotateOptionsInitDefault(nullptr), kNXJPEG_BadArgument);

  NXJPEGEncodeOptions encode;
  std::memset(&encode, 0xAB, sizeof encode);
  ASSERT_EQ(NXJPEGEncodeOptionsInitDefault(&encode), 0);
  EXPECT_EQ(encode.quality, 8);
  EXPECT_EQ(encode.encodingMode, 0);
  EXPECT_EQ(encode.huffmanTableMode, 0);
  EXPECT_EQ(encode.qualityParams.quantTables[0][0], 0xABAB);  // left as it was
  NXJPEGRotateOptions rotate;
  std::memset(&rotate, 0xCD, sizeof rotate);
  ASSERT_EQ(NXJPEGRotateOptionsInitDefault(&rotate), 0);
  EXPECT_EQ(rotate.rotation, 1);
  EXPECT_EQ(rotate.encodeOptions.quality, 8);
  EXPECT_EQ(uint32_t(rotate.reserved), 0xCDCDCDCDu);

  NXJPEGHeader h;
  NXJPEGRect rect;
  uint8_t more;
  uint32_t count;
  EXPECT_EQ(NXJPEGDecoderReadHeader(nullptr, nullptr, &h), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderReadHeaderAndEncodedParams(nullptr, nullptr, &h, nullptr), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetOutColorSpace(nullptr, 1), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetUpsamplingMethod(nullptr, 0), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderReadContent(nullptr, 1, NXJPEGImageContent{}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderReadTiledContent(nullptr, 1, NXJPEGTiledContentWriter{}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderGetNextTileInfo(nullptr, &rect), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderHasMoreTiles(nullptr, &more), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderReadNextTile(nullptr, NXJPEGImageContent{}), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGGetUnusedCacheBytesCount(nullptr), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderGetWarningCount(nullptr, &count), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderRelease(nullptr), 0);
  NXJPEGDecodeOptions options = {{1, 1}};
  EXPECT_EQ(NXJPEGDecoderCreateUsingData({nullptr, 0}, options, 1, nullptr, nullptr), kNXJPEG_BadArgument);

  auto bytes = Fixture("baseline_420.jpg");
  NXJPEGDecoder* d = Open(bytes);
  EXPECT_EQ(NXJPEGDecoderReadHeader(d, nullptr, nullptr), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetOutColorSpace(d, 3), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetOutColorSpace(d, 8), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetUpsamplingMethod(d, 1), kNXJPEG_BadArgument);
  EXPECT_EQ(NXJPEGDecoderSetUpsamplingMethod(d, 212), 0);
  ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
  // Fewer planes than RGB needs, or a missing plane, is refused before decoding.
  Image small{h.width, h.height, 2, std::vector<uint8_t>(size_t(h.width) * h.height * 2)};
  EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, Interleaved(small)), kNXJPEG_BadArgument);
  NXJPEGDecoderRelease(d);

  d = Open(bytes);
  Image rgb{64, 48, 3, std::vector<uint8_t>(64 * 48 * 3)};
  NXJPEGImageContent content = Interleaved(rgb);
  content.planes[2] = nullptr;
  EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, content), kNXJPEG_BadArgument);
  NXJPEGDecoderRelease(d);
}

TEST(JPEGInterface, HeaderReportsSizeComponentsColourSpaceAndTables) {
  struct Case {
    const char* file;
    int width, height, components, colorSpace, frameKind;
  } cases[] = {
      {"baseline_420.jpg", 64, 48, 3, 1, 1},
      {"grey.jpg", 37, 29, 1, 2, 1},
      {"progressive_420.jpg", 64, 48, 3, 1, 3},
      {"cmyk_plain.jpg", 24, 16, 4, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = Fixture(c.file);
    NXJPEGDecoder* d = Open(bytes);
    NXJPEGHeader h;
    NXJPEGEncodedParams params;
    std::memset(&params, 0xEE, sizeof params);
    ASSERT_EQ(NXJPEGDecoderReadHeaderAndEncodedParams(d, nullptr, &h, &params), 0);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.componentCount, c.components);
    EXPECT_EQ(h.colorSpace, c.colorSpace);
    EXPECT_EQ(params.componentCount, c.components);
    EXPECT_EQ(params.frameKind, c.frameKind);
    EXPECT_NE(params.quantTables[0][0], 0xEEEE);
    // A second call answers from what was read.
    NXJPEGHeader again;
    ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &again), 0);
    EXPECT_EQ(std::memcmp(&h, &again, sizeof h), 0);
    NXJPEGDecoderRelease(d);
  }
  // Automatic colour space on a four-component frame is CMYK.
  auto bytes = Fixture("cmyk_plain.jpg");
  NXJPEGDecoder* d = Open(bytes);
  NXJPEGHeader h;
  ASSERT_EQ(NXJPEGDecoderSetOutColorSpace(d, 0), 0);
  ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
  EXPECT_EQ(h.colorSpace, 4);
  NXJPEGDecoderRelease(d);
}

TEST(JPEGMarkers, DamagedHeadersGiveTheirCodes) {
  auto base = Fixture("baseline_420.jpg");
  auto grey = Fixture("grey.jpg");
  auto progressive = Fixture("progressive_420.jpg");
  size_t sof = FindMarker(base, 0xC0), dqt = FindMarker(base, 0xDB), dht = FindMarker(base, 0xC4);
  size_t sos = FindMarker(base, 0xDA);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(dht, std::string::npos);
  auto patch = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t expected;
  } cases[] = {
      {"arithmetic coding", Fixture("arithmetic_420.jpg"), kNXJPEG_NoScan},
      {"lossless frame", patch(base, sof + 1, {0xC3}), kNXJPEG_NoScan},
      {"arithmetic frame", patch(base, sof + 1, {0xC9}), kNXJPEG_NoScan},
      {"12-bit samples", patch(base, sof + 4, {12}), kNXJPEG_NoScan},
      {"9-bit samples", patch(base, sof + 4, {9}), kNXJPEG_BadFrameHeader},
      {"zero width", patch(base, sof + 7, {0, 0}), kNXJPEG_NoScan},
      {"no components", patch(base, sof + 9, {0}), kNXJPEG_BadComponentCount},
      {"sampling 3x1 and 2x1", patch(base, sof + 11, {0x31, 2, 2, 0x21}), kNXJPEG_BadSampling},
      {"sampling factor 0", patch(base, sof + 11, {0x02}), kNXJPEG_BadFrameHeader},
      {"table selector 4", patch(base, sof + 12, {4}), kNXJPEG_BadFrameHeader},
      {"quantisation precision 2", patch(base, dqt + 4, {0x20}), kNXJPEG_BadQuantPrecision},
      {"quantisation id 5", patch(base, dqt + 4, {0x05}), kNXJPEG_BadQuantTableId},
      {"Huffman class 2", patch(base, dht + 4, {0x20}), kNXJPEG_BadHuffmanTable},
      // Two codes of length 1 and one more of length 1 cannot all exist.
      {"over-subscribed Huffman lengths", patch(base, dht + 5, {3}), kNXJPEG_BadHuffmanTable},
      {"segment length below 2", patch(base, dqt + 2, {0, 1}), kNXJPEG_CorruptData},
      {"scan component not in frame", patch(base, sos + 5, {9}), kNXJPEG_BadScanHeader},
      {"scan before Huffman tables", RemoveSegments(base, 0xC4), kNXJPEG_ScanBeforeHuffman},
      {"scan before quantisation tables", RemoveSegments(base, 0xDB), kNXJPEG_ScanBeforeQuant},
      {"scan before frame", RemoveSegments(base, 0xC0), kNXJPEG_ScanBeforeFrame},
      {"no scan", std::vector<uint8_t>(base.begin(), base.begin() + long(sos)), kNXJPEG_NoScan},
      {"only garbage", std::vector<uint8_t>(100, 0x42), kNXJPEG_NoScan},
      {"grey frame, 2 ok", grey, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HeaderResult(c.bytes), c.expected);
  }

  // A DQT with a 16-bit table is accepted.
  std::vector<uint8_t> q16 = {0x11};
  for (int i = 0; i < 64; ++i) q16.insert(q16.end(), {0, uint8_t(i + 1)});
  EXPECT_EQ(HeaderResult(InsertAfterSOI(base, Segment(0xDB, q16))), 0);

  // Progressive AC bands of two components, and DC scans reaching into AC.
  size_t psos = FindMarker(progressive, 0xDA);
  size_t acScan = psos;
  for (int n = 0; acScan != std::string::npos; ++n) {
    acScan = FindMarker(progressive, 0xDA, n);
    if (acScan != std::string::npos && progressive[acScan + 4] == 1 && progressive[acScan + 8] > 0) break;
  }
  ASSERT_NE(acScan, std::string::npos);
  EXPECT_EQ(Decode(patch(progressive, psos + 4 + 1 + 2 * progressive[psos + 4] + 1, {5})).result,
            kNXJPEG_BadScanHeader);
  std::vector<uint8_t> twoComponentBand = progressive;
  twoComponentBand[acScan + 4] = 2;  // the rest of the segment no longer fits: short or bad
  EXPECT_EQ(Decode(twoComponentBand).result, kNXJPEG_BadScanHeader);
}

TEST(JPEGMarkers, EndlessScansAreRefused) {
  // The last scan of a progressive file repeated far beyond any real file's count.
  auto base = Fixture("progressive_420.jpg");
  size_t last = 0;
  for (int n = 0; FindMarker(base, 0xDA, n) != std::string::npos; ++n) last = FindMarker(base, 0xDA, n);
  std::vector<uint8_t> scan(base.begin() + long(last), base.end() - 2);
  std::vector<uint8_t> many(base.begin(), base.end() - 2);
  for (int i = 0; i < 1100; ++i) many.insert(many.end(), scan.begin(), scan.end());
  many.insert(many.end(), {0xFF, 0xD9});
  EXPECT_EQ(Decode(many, 1).result, kNXJPEG_BadScanHeader);
  many.resize(base.size() - 2 + 500 * scan.size());
  many.insert(many.end(), {0xFF, 0xD9});
  EXPECT_EQ(Decode(many, 1).result, 0);
}

TEST(JPEGMarkers, FileStartingWithGarbageIsReadFromItsSOI) {
  auto base = Fixture("grey.jpg");
  std::vector<uint8_t> prefixed = {0x12, 0x34, 0xFF, 0x00, 0x55};
  prefixed.insert(prefixed.end(), base.begin(), base.end());
  DecodeResult a = Decode(base), b = Decode(prefixed);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
}

TEST(JPEGMarkers, LongApplicationSegmentsReachTheHandlerWhole) {
  // An EXIF-like APP1 of 20 KB holding a thumbnail's markers: the segment must
  // be copied whole, and its markers never taken for the image's.
  auto base = Fixture("baseline_420.jpg");
  auto thumb = Fixture("grey.jpg");
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  while (body.size() < 20000) body.insert(body.end(), thumb.begin(), thumb.end());
  auto bytes = InsertAfterSOI(base, Segment(0xE1, body));

  struct Keeper : NXJPEG::MetaDataHandler {
    std::vector<uint8_t> kept;
    bool complete = false;
    int delivered = 0, offered = 0;
    bool supply = true;
    void GetBuffer(uint8_t kind, uint32_t length, void** buffer) override {
      ++offered;
      if (kind == 1 && supply) {
        kept.resize(length);
        *buffer = kept.data();
      }
    }
    void Deliver(uint8_t kind, uint32_t, void*, bool whole) override {
      EXPECT_EQ(kind, 1);
      ++delivered;
      complete = whole;
    }
  };
  for (bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "caching reader" : "uncached reader");
    nxjpeg_ensure_lib_init();
    MemoryReader reader;
    reader.bytes = bytes;
    NXJPEGDecoder* d = nullptr;
    NXJPEGDecodeOptions options = {{1, 1}};
    ASSERT_EQ(
        (cached ? NXJPEGDecoderCreate : NXJPEGDecoderCreateUsingUncachedReader)(reader.ref, options, 1, nullptr, &d),
        0);
    Keeper keeper;
    NXJPEGHeader h;
    ASSERT_EQ(NXJPEGDecoderReadHeader(d, &keeper.ref, &h), 0);
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 48);
    EXPECT_EQ(keeper.delivered, 1);
    EXPECT_TRUE(keeper.complete);
    EXPECT_EQ(keeper.kept, body);
    Image image{64, 48, 3, std::vector<uint8_t>(64 * 48 * 3)};
    EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, Interleaved(image)), 0);
    EXPECT_EQ(image.pixels, Decode(base, 1).image.pixels);
    NXJPEGDecoderRelease(d);
  }
  // With no buffer supplied, the segment is skipped and never delivered.
  NXJPEGDecoder* d = Open(bytes);
  Keeper refusing;
  refusing.supply = false;
  NXJPEGHeader h;
  ASSERT_EQ(NXJPEGDecoderReadHeader(d, &refusing.ref, &h), 0);
  EXPECT_GE(refusing.offered, 1);
  EXPECT_EQ(refusing.delivered, 0);
  EXPECT_EQ(h.width, 64);
  NXJPEGDecoderRelease(d);

  // A segment the file ends inside is delivered as incomplete and is a
  // warning: tolerated, the parse goes on (and here finds no image); strict,
  // it stops there.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 10000);
  for (const bool tolerate : {true, false}) {
    NXJPEGDecoder* c = Open(cut, {{1, 1}}, tolerate);
    Keeper keeper;
    EXPECT_EQ(NXJPEGDecoderReadHeader(c, &keeper.ref, &h), tolerate ? kNXJPEG_NoScan : kNXJPEG_Truncated);
    EXPECT_EQ(keeper.delivered, 1);
    EXPECT_FALSE(keeper.complete);
    uint32_t warnings = 0;
    NXJPEGDecoderGetWarningCount(c, &warnings);
    EXPECT_EQ(warnings, 1u);
    NXJPEGDecoderRelease(c);
  }
}

TEST(JPEGMarkers, ColourTransformFlagFollowsEveryAPP14) {
  auto plain = Fixture("cmyk_plain.jpg");
  auto ycck = Fixture("cmyk_ycck.jpg");
  DecodeResult native = Decode(plain, 7);
  ASSERT_EQ(native.result, 0);
  // Same scans, so the native samples agree; only the conversion differs.
  EXPECT_EQ(Decode(ycck, 7).image.pixels, native.image.pixels);
  EXPECT_EQ(Decode(plain, 4).image.pixels, native.image.pixels);
  DecodeResult ycckCMYK = Decode(ycck, 4);
  EXPECT_NE(ycckCMYK.image.pixels, native.image.pixels);

  // YCCK: C, M, Y are the complements of the first three as YCbCr, K as stored.
  {
    auto n = native.image;
    int x = 5, y = 7;
    EXPECT_EQ(ycckCMYK.image.at(x, y, 3), n.at(x, y, 3));
    int Y = (n.at(x, y, 0) - 128) * 8, cr = (n.at(x, y, 2) - 128) * 8;
    int r = std::clamp(((Y + 1024) * 65536 + 91881 * cr + 0x3FFFF) >> 19, 0, 255);
    EXPECT_NEAR(ycckCMYK.image.at(x, y, 0), 255 - r, 1);
  }
  // A later APP14 with transform 1 clears the flag, whatever encoder wrote
  // it; one of 11 bytes is no such segment and leaves the flag as it was.
  std::vector<uint8_t> transform1 = {'O', 't', 'h', 'e', 'r', 0, 100, 0, 0, 0, 0, 1};
  size_t sof = FindMarker(plain, 0xC0);
  auto later = plain;
  auto seg = Segment(0xEE, transform1);
  later.insert(later.begin() + long(sof), seg.begin(), seg.end());
  EXPECT_EQ(Decode(later, 4).image.pixels, ycckCMYK.image.pixels);
  auto shortSeg = Segment(0xEE, std::vector<uint8_t>(transform1.begin(), transform1.begin() + 11));
  auto shortAPP = plain;
  shortAPP.insert(shortAPP.begin() + long(sof), shortSeg.begin(), shortSeg.end());
  EXPECT_EQ(Decode(shortAPP, 4).image.pixels, native.image.pixels);
  // Three components marked untransformed by another encoder are RGB.
  auto rgb = Fixture("rgb_app14.jpg");
  EXPECT_EQ(Decode(rgb, 1).image.pixels, Decode(rgb, 7).image.pixels);
  // With no APP14 at all four components are plain CMYK.
  auto bare = plain;
  const size_t app14 = FindMarker(bare, 0xEE);
  bare.erase(bare.begin() + long(app14), bare.begin() + long(app14 + 16));
  EXPECT_EQ(Decode(bare, 4).image.pixels, native.image.pixels);
}

TEST(JPEGScans, TruncatedDataDecodesTolerantlyAndFailsStrictly) {
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg", "restart_420.jpg"}) {
    SCOPED_TRACE(file);
    auto full = Fixture(file);
    DecodeResult whole = Decode(full, 1);
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.warnings, 0u);
    // Cut inside the entropy data of the second scan (or the only one).
    size_t first = FindMarker(full, 0xDA), second = FindMarker(full, 0xDA, 1);
    size_t end = second == std::string::npos ? full.size() : FindMarker(full, 0xDA, 2);
    size_t from = second == std::string::npos ? first : second;
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(from + (end - from) * 2 / 3));
    DecodeResult tolerant = Decode(cut, 1);
    EXPECT_EQ(tolerant.result, 0);
    EXPECT_GE(tolerant.warnings, 1u);
    EXPECT_NE(tolerant.image.pixels, whole.image.pixels);
    if (std::string(file) == "baseline_420.jpg") {
      // The rows decoded before the cut are intact.
      EXPECT_TRUE(std::equal(whole.image.pixels.begin(), whole.image.pixels.begin() + 64 * 16 * 3,
                             tolerant.image.pixels.begin()));
    }
    DecodeResult strict = Decode(cut, 1, false, false);
    EXPECT_EQ(strict.result, kNXJPEG_EntropyFailed);
    // A warning handler that says stop fails like the strict decoder.
    nxjpeg_ensure_lib_init();
    struct Stop : NXJPEG::WarningHandler {
      int asked = 0;
      bool Warn(int32_t code) override {
        EXPECT_EQ(code, kNXJPEG_Truncated);
        ++asked;
        return false;
      }
    } stop;
    EXPECT_NE(DecodeWarningTo(cut, stop), 0);
    EXPECT_GE(stop.asked, 1);
  }
}

// Files cut short at several points of their scans, as they are and with
// an end-of-image marker appended after the cut: every one decodes with the
// truncation warning, and fails when strict. The appended marker makes no
// difference: the zero bits fed while it waits are missing data too.
TEST(JPEGScans, CutFilesWarnWithOrWithoutAnAppendedEndMarker) {
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg", "restart_420.jpg", "optimised_444.jpg"}) {
    const auto full = Fixture(file);
    const size_t first = FindMarker(full, 0xDA), end = full.size() - 2;
    for (int tenths : {2, 5, 9})
      for (bool marker : {false, true}) {
        SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(tenths) + "/10 of its scans" +
                     (marker ? ", end marker appended" : ""));
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(first + (end - first) * size_t(tenths) / 10));
        if (marker) cut.insert(cut.end(), {0xFF, 0xD9});
        struct Count : NXJPEG::WarningHandler {
          int truncated = 0, others = 0;
          bool Warn(int32_t code) override {
            ++(code == kNXJPEG_Truncated ? truncated : others);
            return true;
          }
        } count;
        EXPECT_EQ(DecodeWarningTo(cut, count), 0);
        EXPECT_EQ(count.truncated, 1);
        const DecodeResult strict = Decode(cut, 1, false, false);
        EXPECT_TRUE(strict.result == kNXJPEG_EntropyFailed || strict.result == kNXJPEG_Truncated) << strict.result;
      }
  }
}

TEST(JPEGScans, RestartMarkersOutOfSequenceOrMissing) {
  auto base = Fixture("restart_420.jpg");
  DecodeResult reference = Decode(base, 1);
  ASSERT_EQ(reference.result, 0);
  size_t sos = FindMarker(base, 0xDA);
  std::vector<size_t> restarts;
  for (size_t p = sos + 2; p + 1 < base.size(); ++p)
    if (base[p] == 0xFF && base[p + 1] >= 0xD0 && base[p + 1] <= 0xD7) restarts.push_back(p);
  ASSERT_GE(restarts.size(), 3u);

  auto renumbered = base;
  for (size_t p : restarts) renumbered[p + 1] = 0xD5;
  EXPECT_EQ(Decode(renumbered, 1).image.pixels, reference.image.pixels);

  // A missing marker: the search skips to the next one and decoding goes on.
  auto missing = base;
  missing.erase(missing.begin() + long(restarts[1]), missing.begin() + long(restarts[1] + 2));
  DecodeResult skipped = Decode(missing, 1);
  EXPECT_EQ(skipped.result, 0);
  EXPECT_TRUE(std::equal(reference.image.pixels.begin(), reference.image.pixels.begin() + 48 * 3,
                         skipped.image.pixels.begin()));

  // Every marker from the second on replaced by garbage: the search meets
  // EOI and the rest of the scan decodes from zero-filled data.
  auto gone = base;
  for (size_t i = 1; i < restarts.size(); ++i) gone[restarts[i]] = gone[restarts[i] + 1] = 0x12;
  EXPECT_EQ(Decode(gone, 1).result, 0);
}

TEST(JPEGScans, CorruptACCodeEndsTheBlockWhenTolerated) {
  // One 8×8 grey block whose tables hold a single one-bit code each ("0"):
  // DC difference 0, then an AC code "1" that no table holds.
  std::vector<uint8_t> b = {0xFF, 0xD8};
  std::vector<uint8_t> dqt(65, 1);
  dqt[0] = 0;
  auto append = [&](const std::vector<uint8_t>& s) { b.insert(b.end(), s.begin(), s.end()); };
  append(Segment(0xDB, dqt));
  append(Segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}));
  std::vector<uint8_t> dc = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  std::vector<uint8_t> ac = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  append(Segment(0xC4, dc));
  append(Segment(0xC4, ac));
  append(Segment(0xDA, {1, 1, 0x00, 0, 63, 0}));
  append({0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9});
  DecodeResult tolerant = Decode(b, 2);
  ASSERT_EQ(tolerant.result, 0);
  EXPECT_EQ(tolerant.warnings, 1u);
  EXPECT_TRUE(
      std::all_of(tolerant.image.pixels.begin(), tolerant.image.pixels.end(), [](uint8_t v) { return v == 128; }));
  EXPECT_EQ(Decode(b, 2, false, false).result, kNXJPEG_EntropyFailed);
  // Right before a marker the same bits end the block without a warning.
  auto atMarker = b;
  atMarker.erase(atMarker.end() - 17, atMarker.end() - 2);
  DecodeResult quiet = Decode(atMarker, 2, false, false);
  EXPECT_EQ(quiet.result, 0);
}

TEST(JPEGScans, InverseTransformMatchesTheExactOne) {
  // Random sparse blocks against the textbook double-precision IDCT.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  int64_t qi[64];
  for (int p = 0; p < 64; ++p)
    qi[p] = int64_t(std::lround(NXJPEG::Impl::kAANScale[p >> 3] * NXJPEG::Impl::kAANScale[p & 7] * 65536.0));
  int worst = 0, worstSIMD = 0;
  for (int trial = 0; trial < 500; ++trial) {
    int16_t block[64] = {};
    int count = 1 + int(next() % 64);
    block[0] = int16_t(int(next() % 1600) - 800);
    for (int k = 1; k < count; ++k)
      if (next() % 3 == 0) block[NXJPEG::Impl::kZigZag[k]] = int16_t(int(next() % 200) - 100);
    int16_t out[64], simd[64];
    NXJPEG::Impl::InverseDCT(block, qi, out, 8, count);
    NXJPEG::Impl::InverseDCTSSE2(block, qi, simd, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
            s += cu * cv * block[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                 std::cos((2 * y + 1) * v * M_PI / 16);
          }
        int exact = int(std::lround(std::clamp(2.0 * s, -1024.0, 1023.0)));  // 8 × s / 4
        worst = std::max(worst, std::abs(exact - out[y * 8 + x]));
        worstSIMD = std::max(worstSIMD, std::abs(std::min(exact, 1016) - simd[y * 8 + x]));
      }
  }
  // In sample units (÷ 8) the transform stays within one level.
  EXPECT_LE(worst, 8);
  EXPECT_LE(worstSIMD, 16);

  int16_t dcOnly[64] = {37};
  int16_t flat[64];
  NXJPEG::Impl::InverseDCT(dcOnly, qi, flat, 8, 64);
  EXPECT_TRUE(std::all_of(flat, flat + 64, [&](int16_t v) { return v == flat[0]; }));
  EXPECT_EQ(flat[0], 37);
}

TEST(JPEGScans, ShortBlocksGiveTheFullTransformsResults) {
  // Blocks that end within the first ten coefficients take a shorter form
  // of the integer transform, and with SSE2 one in 32-bit lanes (SSE4.1
  // multiplications where the processor has them); all must
  // give what the full one gives, for small, limit-sized and extreme inputs
  // and fine and coarse 16-bit factors.
  uint32_t state = 4242;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int64_t scale : {int64_t(1), int64_t(255), int64_t(65535)}) {
    int64_t qi[64];
    for (int p = 0; p < 64; ++p)
      qi[p] = int64_t(double(scale) * NXJPEG::Impl::kAANScale[p >> 3] * NXJPEG::Impl::kAANScale[p & 7] * 65536.0 + 0.5);
    NXJPEG::Impl::NarrowQuant narrow;
    NXJPEG::Impl::MakeNarrowQuant(qi, narrow);
    for (int trial = 0; trial < 3000; ++trial) {
      const int count = 2 + trial % 9;
      int16_t block[64] = {};
      for (int k = 0; k < count; ++k) {
        const uint32_t r = next();
        const int at = NXJPEG::Impl::kZigZag[k], limit = narrow.limit[at], sign = r & 64 ? 1 : -1;
        block[at] = int16_t(r % 6 == 0   ? 0
                            : r % 6 == 1 ? int(r >> 8) % 64 - 32
                            : r % 6 == 2 ? 32767
                            : r % 6 == 3 ? -32768
                            : r % 6 == 4 ? sign * limit
                                         : sign * int((r >> 8) % uint32_t(limit + 1)));
      }
      int16_t shortForm[64], lanes[64], lanesSSE41[64], full[64];
      NXJPEG::Impl::InverseDCT(block, qi, shortForm, 8, count);
      NXJPEG::Impl::InverseDCT4SSE2(block, qi, lanes, 8, narrow);
      NXJPEG::Impl::InverseDCT4SSE2(block, qi, lanesSSE41, 8, narrow, true);
      NXJPEG::Impl::InverseDCT(block, qi, full, 8, 64);
      ASSERT_TRUE(std::equal(full, full + 64, shortForm)) << "trial " << trial << " scale " << scale;
      ASSERT_TRUE(std::equal(full, full + 64, lanes)) << "lanes, trial " << trial << " scale " << scale;
      ASSERT_TRUE(std::equal(full, full + 64, lanesSSE41)) << "SSE4.1, trial " << trial << " scale " << scale;
    }
  }
}

TEST(JPEGScans, NarrowColumnPassGivesTheWideResults) {
  // The column pass rounded to 16 bits, before the row pass's saturation can
  // hide a difference. Tables from the smallest factors to 16-bit ones too
  // large for the narrow pass at some positions or in the first row; blocks
  // within the limits, at them, just past them and at the ends of the
  // 16-bit range. The SSE4.1 forms (where the processor has it) give the
  // same again.
  uint32_t state = 777;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  auto table = [](auto factor) {
    std::array<int64_t, 64> qi;
    for (int p = 0; p < 64; ++p)
      qi[p] =
          int64_t(double(factor(p)) * NXJPEG::Impl::kAANScale[p >> 3] * NXJPEG::Impl::kAANScale[p & 7] * 65536.0 + 0.5);
    return qi;
  };
  const std::vector<std::array<int64_t, 64>> tables = {
      table([](int) { return 1; }), table([](int) { return 255; }), table([&](int) { return 1 + int(next() % 255); }),
      table([&](int p) { return p < 8 ? 9000 : int(next() % 65536); }), table([](int) { return 65535; })};
  for (const auto& qi : tables) {
    NXJPEG::Impl::NarrowQuant narrow;
    NXJPEG::Impl::MakeNarrowQuant(qi.data(), narrow);
    for (int trial = 0; trial < 4000; ++trial) {
      int16_t block[64];
      for (int p = 0; p < 64; ++p) {
        const int limit = p < 8 ? 32767 : narrow.limit[p];
        const int pick = int(next() % 8), sign = next() % 2 ? 1 : -1;
        const int within = limit ? int(next() % uint32_t(limit + 1)) : 0;
        int v = pick < 3 ? 0 : pick < 6 ? within : pick == 6 ? limit : limit + 1;
        if (trial % 2 == 0 && p >= 8) v = std::min(v, limit);  // half the blocks take the narrow pass
        block[p] = int16_t(std::clamp(sign * v, -32768, 32767));
      }
      // The largest sums: every input at its limit, the signs by row.
      if (trial % 4 == 0)
        for (int p = 8, signs = int(next()); p < 64; ++p)
          block[p] = int16_t(signs >> (p >> 3) & 1 ? narrow.limit[p] : -narrow.limit[p]);
      if (trial % 97 == 0) block[8 + int(next() % 56)] = next() % 2 ? 32767 : -32768;
      // Columns 4-7, rows 4-7 or both all zero, as in most blocks of photographs.
      for (int p = 0; p < 64; ++p)
        if ((trial % 7 == 1 && p % 8 >= 4) || (trial % 7 == 2 && p >= 32) ||
            (trial % 7 == 3 && (p % 8 >= 4 || p >= 32)))
          block[p] = 0;
      int16_t wide[64], narrowOut[64], multiplied[64];
      NXJPEG::Impl::RoundedColumns(block, qi.data(), nullptr, wide);
      NXJPEG::Impl::RoundedColumns(block, qi.data(), &narrow, narrowOut);
      NXJPEG::Impl::RoundedColumns(block, qi.data(), &narrow, multiplied, true);
      ASSERT_TRUE(std::equal(wide, wide + 64, narrowOut)) << "trial " << trial << " table " << qi[1];
      ASSERT_TRUE(std::equal(wide, wide + 64, multiplied)) << "SSE4.1, trial " << trial << " table " << qi[1];
      // The whole transform, rows too, from either column pass.
      int16_t samples[64], samplesSSE41[64];
      NXJPEG::Impl::InverseDCTSSE2(block, qi.data(), samples, 8, &narrow);
      NXJPEG::Impl::InverseDCTSSE2(block, qi.data(), samplesSSE41, 8, &narrow, true);
      ASSERT_TRUE(std::equal(samples, samples + 64, samplesSSE41)) << "trial " << trial << " table " << qi[1];
    }
  }
}

// A grey plane's samples back from the 11-bit domain, rounded and clamped,
// whatever the row's length and however far a damaged block's samples lie
// outside the domain.
TEST(JPEGOutput, GreyRowsGiveEachSamplesRoundedClampedValue) {
  std::vector<int16_t> samples;
  for (int v : {-32768, -32767, -1029, -1028, -1027, -1024, -5, -4, -3, 0, 4, 5, 1016, 1019, 1020, 32764, 32765, 32767})
    samples.push_back(int16_t(v));
  for (int v = -1100; v <= 1100; v += 7) samples.push_back(int16_t(v));
  for (int count : {1, 7, 8, 9, 17, int(samples.size())}) {
    std::vector<uint8_t> grey(size_t(count), 77);
    const int16_t* rows[4] = {samples.data(), nullptr, nullptr, nullptr};
    NXJPEG::Impl::ConvertTarget target{{grey.data(), nullptr, nullptr, nullptr}, 1};
    NXJPEG::Impl::ConvertRow(2, 1, false, rows, count, target, true, false);
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(int(grey[size_t(i)]), std::clamp(((samples[size_t(i)] + 3) >> 3) + 128, 0, 255))
          << count << " " << samples[size_t(i)];
  }
}

TEST(JPEGOutput, UpsamplingMethods) {
  int16_t row[2] = {10, 20}, out[4];
  NXJPEG::Impl::UpsampleRow(row, 2, out, 2, 211);
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{10, 15, 20, 20}));
  NXJPEG::Impl::UpsampleRow(row, 2, out, 2, 0);
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{10, 10, 20, 20}));
  int16_t ramp[3] = {0, 40, 100}, smooth[6];
  NXJPEG::Impl::UpsampleRow(ramp, 3, smooth, 2, 212);
  // Only the middle sample has neighbours rising on both sides: e = min(60, 80) / 4.
  EXPECT_EQ(std::vector<int16_t>(smooth, smooth + 6), (std::vector<int16_t>{0, 0, 25, 55, 100, 100}));
  int16_t three[2] = {5, 9}, tripled[6];
  NXJPEG::Impl::UpsampleRow(three, 2, tripled, 3, 211);
  EXPECT_EQ(std::vector<int16_t>(tripled, tripled + 6), (std::vector<int16_t>{5, 5, 5, 9, 9, 9}));

  // Smooth upsampling changes the picture only slightly.
  auto bytes = Fixture("baseline_422.jpg");
  DecodeResult plain = Decode(bytes, 1);
  NXJPEGDecoder* d = Open(bytes);
  NXJPEGHeader h;
  ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
  ASSERT_EQ(NXJPEGDecoderSetUpsamplingMethod(d, 211), 0);
  Image linear{h.width, h.height, 3, std::vector<uint8_t>(size_t(h.width) * h.height * 3)};
  ASSERT_EQ(NXJPEGDecoderReadContent(d, 1, Interleaved(linear)), 0);
  NXJPEGDecoderRelease(d);
  EXPECT_NE(linear.pixels, plain.image.pixels);
  EXPECT_GT(Compare(linear, plain.image, 3).psnr, 30.0);
}

TEST(JPEGOutput, ColourCodesOnThreeAndOneComponents) {
  auto bytes = Fixture("baseline_420.jpg");
  DecodeResult rgb = Decode(bytes, 1), xrgb = Decode(bytes, 6), yuv = Decode(bytes, 5), grey = Decode(bytes, 2);
  ASSERT_EQ(xrgb.result, 0);
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 5) {
      EXPECT_EQ(xrgb.image.at(x, y, 0), 255);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(xrgb.image.at(x, y, c + 1), rgb.image.at(x, y, c));
      EXPECT_EQ(grey.image.at(x, y, 0), yuv.image.at(x, y, 0));
    }
  // CMYK of a three-component frame writes nothing and succeeds.
  DecodeResult none = Decode(bytes, 4, false, true, 0x5A);
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(std::all_of(none.image.pixels.begin(), none.image.pixels.end(), [](uint8_t v) { return v == 0x5A; }));

  auto g = Fixture("grey.jpg");
  DecodeResult g1 = Decode(g, 1), g2 = Decode(g, 2), g6 = Decode(g, 6);
  ASSERT_EQ(g1.result, 0);
  for (int i = 0; i < g2.image.width * g2.image.height; ++i) {
    ASSERT_EQ(g1.image.pixels[3 * i], g2.image.pixels[i]);
    ASSERT_EQ(g1.image.pixels[3 * i + 2], g2.image.pixels[i]);
    ASSERT_EQ(g6.image.pixels[4 * i], 255);
    ASSERT_EQ(g6.image.pixels[4 * i + 3], g2.image.pixels[i]);
  }
}

TEST(JPEGOutput, SIMDAndScalarConversionsAgree) {
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg", "cmyk_ycck.jpg"}) {
    SCOPED_TRACE(file);
    auto bytes = Fixture(file);
    int32_t code = std::string(file).starts_with("cmyk") ? 4 : 1;
    wz_cpu_set_sse2_override(0);
    DecodeResult scalar = Decode(bytes, code);
    wz_cpu_set_sse2_override(1);
    DecodeResult simd = Decode(bytes, code);
    wz_cpu_set_sse2_override(-1);
    ASSERT_EQ(simd.result, 0);
    Difference d = Compare(scalar.image, simd.image, scalar.image.channels);
    EXPECT_LE(d.maxAbs, 2);
  }
}

TEST(JPEGOutput, InterleavedRGBOfHalvedChromaEqualsEveryOtherLayout) {
  // Interleaved RGB of chroma halved across converts without upsampled rows;
  // the pixels must be those a spaced-out layout gets through the general
  // path, on widths with and without a run of 16 left over and with an odd
  // count of runs (AVX2 takes them in pairs). Interleaved blue first, the
  // fast paths' other store order, gives the same pixels with red and blue
  // swapped, chroma halved or not.
  for (const char* file : {"baseline_420.jpg", "baseline_422.jpg", "size_100x60_420.jpg", "progressive_420.jpg",
                           "width_200_420.jpg", "restart_420.jpg", "baseline_444.jpg", "baseline_411.jpg"}) {
    SCOPED_TRACE(file);
    auto bytes = Fixture(file);
    DecodeResult packed = Decode(bytes, 1);
    ASSERT_EQ(packed.result, 0);
    const struct {
      const char* name;
      int channels, red, blue;
    } layouts[] = {{"spaced", 4, 0, 2}, {"blue first", 3, 2, 0}};
    for (const auto& layout : layouts) {
      SCOPED_TRACE(layout.name);
      NXJPEGDecoder* d = Open(bytes);
      NXJPEGHeader h;
      ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
      Image other{h.width, h.height, layout.channels,
                  std::vector<uint8_t>(size_t(h.width) * h.height * layout.channels)};
      NXJPEGImageContent content = Interleaved(other);
      content.planeCount = 3;
      if (layout.red != 0) std::swap(content.planes[0], content.planes[2]);
      ASSERT_EQ(NXJPEGDecoderReadContent(d, 1, content), 0);
      NXJPEGDecoderRelease(d);
      for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
          ASSERT_EQ(packed.image.at(x, y, 0), other.at(x, y, layout.red)) << x << "," << y;
          ASSERT_EQ(packed.image.at(x, y, 1), other.at(x, y, 1)) << x << "," << y;
          ASSERT_EQ(packed.image.at(x, y, 2), other.at(x, y, layout.blue)) << x << "," << y;
        }
    }
  }
}

TEST(JPEGOutput, InterleavedTargetsOfEitherOrderTakeTheHalvedChromaPath) {
  uint8_t row[16] = {};
  const struct {
    std::ptrdiff_t step;
    int red, green, blue;
    NXJPEG::Impl::Interleave order;
  } cases[] = {{3, 0, 1, 2, NXJPEG::Impl::Interleave::kRGB},
               {3, 2, 1, 0, NXJPEG::Impl::Interleave::kBGR},
               {4, 0, 1, 2, NXJPEG::Impl::Interleave::kNone},
               {3, 1, 0, 2, NXJPEG::Impl::Interleave::kNone},
               {3, 2, 0, 1, NXJPEG::Impl::Interleave::kNone}};
  for (const auto& c : cases) {
    NXJPEG::Impl::ConvertTarget t = {{row + c.red, row + c.green, row + c.blue, nullptr}, c.step};
    EXPECT_EQ(NXJPEG::Impl::InterleaveOf(t), c.order) << c.step << c.red << c.green << c.blue;
    EXPECT_EQ(NXJPEG::Impl::HalfChromaToRGB(true, t), c.order != NXJPEG::Impl::Interleave::kNone);
  }
}

TEST(JPEGOutput, EighthSizeAndFullSizeWithoutHeader) {
  auto bytes = Fixture("size_100x60_420.jpg");
  DecodeResult eighth = Decode(bytes, 5, true);
  ASSERT_EQ(eighth.result, 0);
  EXPECT_EQ(eighth.header.width, 14);
  EXPECT_EQ(eighth.header.height, 8);
  // Each reduced luma sample is its block's mean: the full image's 8×8 mean.
  DecodeResult full = Decode(bytes, 5);
  for (int by = 0; by < 7; ++by)
    for (int bx = 0; bx < 12; ++bx) {
      int sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += full.image.at(bx * 8 + x, by * 8 + y, 0);
      EXPECT_NEAR(eighth.image.at(bx, by, 0), sum / 64.0, 1.5);
    }

  // Content without an earlier header call is decoded at full size.
  nxjpeg_ensure_lib_init();
  NXJPEGDecoder* d = Open(bytes, {{8, 8}});
  Image image{100, 60, 3, std::vector<uint8_t>(100 * 60 * 3)};
  ASSERT_EQ(NXJPEGDecoderReadContent(d, 5, Interleaved(image)), 0);
  EXPECT_EQ(image.pixels, full.image.pixels);
  NXJPEGDecoderRelease(d);
}

TEST(JPEGOutput, PullModeTilesAndTheTiledWriter) {
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg", "cmyk_plain.jpg"}) {
    SCOPED_TRACE(file);
    auto bytes = Fixture(file);
    const bool progressive = std::string(file).starts_with("progressive");
    DecodeResult whole = Decode(bytes, 1);
    NXJPEGDecoder* d = Open(bytes);
    NXJPEGHeader h;
    ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
    ASSERT_EQ(NXJPEGDecoderSetOutColorSpace(d, 1), 0);
    Image pulled{h.width, h.height, 3, std::vector<uint8_t>(size_t(h.width) * h.height * 3)};
    uint8_t more = 0;
    int tiles = 0;
    ASSERT_EQ(NXJPEGDecoderHasMoreTiles(d, &more), 0);
    while (more) {
      NXJPEGRect rect;
      ASSERT_EQ(NXJPEGDecoderGetNextTileInfo(d, &rect), 0);
      EXPECT_EQ(rect.columnCount, h.width);
      NXJPEGImageContent tile = Interleaved(pulled);
      for (int c = 0; c < 3; ++c) tile.planes[c] += size_t(rect.firstRow) * tile.rowStep;
      ASSERT_EQ(NXJPEGDecoderReadNextTile(d, tile), 0);
      ++tiles;
      ASSERT_EQ(NXJPEGDecoderHasMoreTiles(d, &more), 0);
      ASSERT_LT(tiles, 100);
    }
    EXPECT_EQ(tiles, progressive || std::string(file).starts_with("cmyk") ? 1 : 3);
    EXPECT_EQ(pulled.pixels, whole.image.pixels);
    NXJPEGDecoderRelease(d);

    RecordingWriter writer;
    writer.image = {h.width, h.height, 3, std::vector<uint8_t>(size_t(h.width) * h.height * 3)};
    NXJPEG::Decoder decoder(bytes.data(), uint32_t(bytes.size()), {{1, 1}}, true);
    decoder.ReadTiledContent(1, writer);
    EXPECT_EQ(writer.image.pixels, whole.image.pixels);
    EXPECT_EQ(writer.begins, 1);
    EXPECT_EQ(writer.ends, 1);
    EXPECT_EQ(writer.puts, writer.buffers);
  }

  // A writer that refuses its third tile: -350, and EndContent still runs.
  auto bytes = Fixture("baseline_420.jpg");
  RecordingWriter refusing;
  refusing.image = {64, 48, 3, std::vector<uint8_t>(64 * 48 * 3)};
  refusing.refuseTile = 2;
  NXJPEGDecoder* d = Open(bytes);
  EXPECT_EQ(NXJPEGDecoderReadTiledContent(d, 1, refusing.ref), kNXJPEG_CallbackRefused);
  EXPECT_EQ(refusing.puts, 2);
  EXPECT_EQ(refusing.ends, 1);
  NXJPEGDecoderRelease(d);

  // Pull mode before any header: no scan.
  NXJPEGDecoder* early = Open(bytes);
  Image image{64, 48, 3, std::vector<uint8_t>(64 * 48 * 3)};
  EXPECT_EQ(NXJPEGDecoderReadNextTile(early, Interleaved(image)), kNXJPEG_NoScan);
  NXJPEGDecoderRelease(early);
}

TEST(JPEGOutput, ChunksRunAsTasksOnTheHostTaskManager) {
  // The library keeps its first registration, so this test registers through
  // a fresh initialisation.
  NXJPEGLibTerminate();
  ASSERT_EQ(NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, DeferringTasks::Build}), 0);
  struct Case {
    const char* file;
    int tasks;
  } cases[] = {
      // 200 wide 4:2:0 over 4 threads: chunks of 192 samples, 12 MCUs and 1.
      {"width_200_420.jpg", 2},
      // 192 wide: the default task manager, nothing reaches the host's.
      {"width_192_420.jpg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = Fixture(c.file);
    DeferringTasks::run = 0;
    DecodeResult tasked = Decode(bytes, 1);
    ASSERT_EQ(tasked.result, 0);
    EXPECT_EQ(DeferringTasks::run, c.tasks);
    DeferringTasks::threads = 1;
    DecodeResult single = Decode(bytes, 1);
    DeferringTasks::threads = 4;
    EXPECT_EQ(tasked.image.pixels, single.image.pixels);
  }
  // Progressive output too, with the whole picture across several chunks.
  auto progressive = Fixture("progressive_420.jpg");
  DecodeResult p = Decode(progressive, 1);
  NXJPEGLibTerminate();
  NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr});
  EXPECT_EQ(p.image.pixels, Decode(progressive, 1).image.pixels);
}

TEST(JPEGDecoder, UncachedReaderMatchesMemory) {
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg", "restart_420.jpg", "grey.jpg"}) {
    SCOPED_TRACE(file);
    auto bytes = Fixture(file);
    DecodeResult memory = Decode(bytes, 1);
    nxjpeg_ensure_lib_init();
    MemoryReader reader;
    reader.bytes = bytes;
    NXJPEGDecoder* d = nullptr;
    ASSERT_EQ(NXJPEGDecoderCreateUsingUncachedReader(reader.ref, {{1, 1}}, 1, nullptr, &d), 0);
    Image image{memory.image.width, memory.image.height, 3, std::vector<uint8_t>(memory.image.pixels.size())};
    EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, Interleaved(image)), 0);
    EXPECT_EQ(image.pixels, memory.image.pixels);
    NXJPEGDecoderRelease(d);
  }
  // Left-over bytes after the image: none but the final EOI.
  auto bytes = Fixture("grey.jpg");
  NXJPEGDecoder* d = Open(bytes);
  NXJPEGHeader h;
  ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
  Image image{h.width, h.height, 1, std::vector<uint8_t>(size_t(h.width) * h.height)};
  ASSERT_EQ(NXJPEGDecoderReadContent(d, 2, Interleaved(image)), 0);
  EXPECT_EQ(NXJPEGGetUnusedCacheBytesCount(d), 0);
  NXJPEGDecoderRelease(d);
}

TEST(JPEGDecoder, MemoryLimitRefusesHugeFramesBeforeAllocating) {
  auto base = Fixture("baseline_420.jpg");
  for (const char* file : {"baseline_420.jpg", "progressive_420.jpg"}) {
    SCOPED_TRACE(file);
    auto bytes = Fixture(file);
    size_t sof = FindMarker(bytes, 0xC0) != std::string::npos ? FindMarker(bytes, 0xC0) : FindMarker(bytes, 0xC2);
    bytes[sof + 5] = bytes[sof + 6] = bytes[sof + 7] = bytes[sof + 8] = 0xFF;  // 65535 × 65535
    NXJPEGDecoder* d = Open(bytes);
    NXJPEGHeader h;
    ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
    EXPECT_EQ(h.width, 65535);
    uint8_t pixel[4];
    NXJPEGImageContent tiny = {{pixel, pixel + 1, pixel + 2, pixel + 3}, 0, 0, 4, {}};
    EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, tiny), kNXJPEG_OutOfMemory);
    NXJPEGDecoderRelease(d);
  }
  NXJPEGDecoder* d = Open(base);
  ASSERT_EQ(NXJPEGDecoderSetMemoryLimit(d, 1000), 0);
  Image image{64, 48, 3, std::vector<uint8_t>(64 * 48 * 3)};
  EXPECT_EQ(NXJPEGDecoderReadContent(d, 1, Interleaved(image)), kNXJPEG_OutOfMemory);
  NXJPEGDecoderRelease(d);
}

namespace {

// A memory manager that keeps the peak of the bytes it has handed out.
struct CountingMemory {
  static inline uint64_t live = 0, peak = 0;
  static void* Allocate(void*, uint32_t bytes, int32_t) {
    auto* p = static_cast<uint64_t*>(std::malloc(size_t(bytes) + 16));
    if (!p) return nullptr;
    p[0] = bytes;
    live += bytes;
    peak = std::max(peak, live);
    return p + 2;
  }
  static void Free(void*, void* pointer, int32_t) {
    if (!pointer) return;
    auto* p = static_cast<uint64_t*>(pointer) - 2;
    live -= p[0];
    std::free(p);
  }
};

}  // namespace

// Decodes `bytes` tolerantly and strictly through the counting allocator:
// the missing data is a warning (a failure when strict), and the decoder's
// own memory stays below four times the file plus `bands` row bands.
void ExpectShortFileWarnsWithin(const std::vector<uint8_t>& bytes, uint64_t bands) {
  nxjpeg_ensure_lib_init();
  NXJPEGLibTerminate();
  ASSERT_EQ(NXJPEGLibInit({nullptr, CountingMemory::Allocate, CountingMemory::Free}, {nullptr, nullptr}), 0);
  for (const bool tolerate : {true, false}) {
    CountingMemory::live = CountingMemory::peak = 0;
    NXJPEGDecoder* d = Open(bytes, {{1, 1}}, tolerate);
    NXJPEGHeader h;
    ASSERT_EQ(NXJPEGDecoderReadHeader(d, nullptr, &h), 0);
    // One output row, written over and over: only the decoder's own memory counts.
    std::vector<uint8_t> row(size_t(h.width) * 3);
    NXJPEGImageContent content = {{row.data(), row.data() + 1, row.data() + 2, nullptr}, 3, 0, 3, {}};
    const int32_t result = NXJPEGDecoderReadContent(d, 1, content);
    uint32_t warnings = 0;
    NXJPEGDecoderGetWarningCount(d, &warnings);
    NXJPEGDecoderRelease(d);
    EXPECT_EQ(CountingMemory::live, 0u);
    const uint64_t band = uint64_t(h.width) * 16 * 3;
    EXPECT_LT(CountingMemory::peak, 4 * bytes.size() + bands * band) << "peak " << CountingMemory::peak;
    EXPECT_GE(warnings, 1u);
    EXPECT_EQ(result, tolerate ? 0 : kNXJPEG_EntropyFailed);
  }
  NXJPEGLibTerminate();
  ASSERT_EQ(NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr}), 0);
}

// A real progressive file of 256 x 192 whose frame claims 4000 x 4000: every
// scan's data ends long before the scan, and the coefficient storage follows
// the data present, not the claim, so the decoder holds less than four times
// the file plus one row band of the image.
TEST(JPEGDecoder, ShortFileClaimingAHugeFrameWarnsAndAllocatesLittle) {
  ExpectShortFileWarnsWithin(Fixture("progressive_claims_4000.jpg"), 1);
}

// A small progressive file whose frame claims 20000 x 20000. Its scans'
// data ends a few MCUs into the first MCU row, where the codes run into the
// next marker without taking a bit: that ends each scan there, so the
// decoder makes only the coefficients of the columns its data reaches, not
// the whole row (for 4:2:0 as large as a row band) nor all 1250 rows. The
// decoder stays within four times the file plus one row band.
TEST(JPEGDecoder, TinyFileClaimingTwentyThousandSquareMakesOnlyTheBlocksItsDataReaches) {
  auto bytes = Fixture("progressive_420.jpg");
  const size_t sof = FindMarker(bytes, 0xC2);
  ASSERT_NE(sof, std::string::npos);
  for (size_t i : {5u, 7u}) bytes[sof + i] = 20000 >> 8, bytes[sof + i + 1] = 20000 & 255;
  ExpectShortFileWarnsWithin(bytes, 1);
}

TEST(JPEGClasses, ExceptionsErrorMappingAndInitialisation) {
  EXPECT_EQ(nxjpeg_result_to_dng_error(0), 0);
  EXPECT_EQ(nxjpeg_result_to_dng_error(-301), 100011);
  EXPECT_EQ(nxjpeg_result_to_dng_error(-103), 100005);
  EXPECT_EQ(nxjpeg_result_to_dng_error(-7), 100006);
  EXPECT_EQ(nxjpeg_result_to_dng_error(-350), 100006);

  std::thread a([] { nxjpeg_ensure_lib_init(); }), b([] { nxjpeg_ensure_lib_init(); });
  a.join();
  b.join();

  // The constructor over a reader only creates; header errors come from ReadHeader.
  MemoryReader reader;
  reader.bytes = {1, 2, 3};
  NXJPEG::Decoder decoder(reader, {{1, 1}}, true);
  EXPECT_NE(decoder.ref, nullptr);
  NXJPEGHeader h;
  try {
    decoder.ReadHeader(h);
    ADD_FAILURE() << "no exception";
  } catch (const NXJPEG::Exception& e) {
    EXPECT_EQ(e.Code(), kNXJPEG_NoScan);
    NXJPEG::Exception copy(e);
    EXPECT_EQ(copy.Code(), kNXJPEG_NoScan);
  }

  reader.bytes = Fixture("grey.jpg");
  reader.position = 0;
  NXJPEG::Decoder good(reader, {{1, 1}}, true);
  EXPECT_EQ(good.ReadHeader(h).width, 37);
}

TEST(JPEGDecoder, CoefficientDeliveryReachesTheContentHandler) {
  struct Counter : NXJPEG::Impl::DecodeContentHandler {
    int blocks = 0, buffered = 0, frames = 0, scans = 0, quantTables = 0, starts = 0, ends = 0;
    void OnStartOfImage() override { ++starts; }
    void OnEndOfImage() override { ++ends; }
    void OnQuantizationTable(int, const uint16_t*, int) override { ++quantTables; }
    void OnFrameHeader(uint16_t, uint16_t, const NXJPEG::Impl::FrameComponent*, int) override { ++frames; }
    void OnScanHeader(const NXJPEG::Impl::ScanRecord&) override { ++scans; }
    void OnBlock(const int16_t*, int, int) override { ++blocks; }
    void OnBufferedBlock(const int16_t*, int, int) override { ++buffered; }
  };
  struct Case {
    const char* file;
    int blocks, buffered;
  } cases[] = {
      // 4 × 3 MCUs of six blocks, decoded as they stream.
      {"baseline_420.jpg", 72, 0},
      // 7 × 4 MCUs; partial MCUs count whole.
      {"size_100x60_420.jpg", 168, 0},
      // Progressive blocks are handed over once, after the last scan.
      {"progressive_420.jpg", 0, 72},
      // Non-interleaved sequential scans: each block as decoded, and again after.
      {"cmyk_plain.jpg", 4 * 3 * 2, 4 * 3 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryReader reader;
    reader.bytes = Fixture(c.file);
    NXJPEG::Impl::JPEGDecoder<NXJPEG::Impl::JPEGStreamReaderCache> decoder(reader.ref, {{1, 1}}, false, nullptr,
                                                                           NXJPEG::Impl::DefaultTaskManager());
    Counter counter;
    decoder.SetContentHandler(&counter);
    ASSERT_EQ(decoder.ReadCoefficients(), 0);
    EXPECT_EQ(counter.blocks, c.blocks);
    EXPECT_EQ(counter.buffered, c.buffered);
    EXPECT_EQ(counter.frames, 1);
    EXPECT_EQ(counter.starts, 1);
    EXPECT_EQ(counter.ends, 1);
    EXPECT_GE(counter.scans, 1);
    EXPECT_GE(counter.quantTables, 1);
    decoder.SetContentHandler(nullptr);
  }
}

}  // namespace jpeg_decoder_test
