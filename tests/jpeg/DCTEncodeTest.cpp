// The separate DCT encoder through its stream interface: refused parameters,
// the colour-transform choices, JFIF and marker segments, quality settings,
// edge blocks, restarts, errors reported through the handle.
#include <gtest/gtest.h>

#include <thread>

#include "jpeg/dct/DCTEncoder.h"
#include "tests/jpeg/DCTEncodeTestSupport.h"
#include "tests/jpeg/JPEGEncoderTestSupport.h"

using namespace jpeg_test;

namespace {

// Both ends of the range are included. The restart markers, for instance, are the eight codes from
// 0xD0 to 0xD7.
int Count(const std::vector<uint8_t>& markers, uint8_t lo, uint8_t hi) {
  int n = 0;
  for (uint8_t m : markers) n += m >= lo && m <= hi;
  return n;
}

}  // namespace

TEST(DCTEncode, OpenRefusesWhatCannotBeEncoded) {
  Image picture = Picture(16, 8, 3);
  DCTSink sink;
  // Every case edits a fresh copy of these accepted parameters, so a refusal can be put down to
  // the one change made.
  const dct_encode_params good = DCTParams(picture, 1.0);
  EXPECT_EQ(dct_encode_open(nullptr, &good), nullptr);
  EXPECT_EQ(dct_encode_open(&sink.stream, nullptr), nullptr);
  struct Case {
    const char* name;
    void (*edit)(dct_encode_params&);
  } cases[] = {
      {"colours 0", [](dct_encode_params& p) { p.colors = 0; }},
      {"colours 5", [](dct_encode_params& p) { p.colors = 5; }},
      {"width 0", [](dct_encode_params& p) { p.columns = 0; }},
      {"height 65536", [](dct_encode_params& p) { p.rows = 65536; }},
      {"negative width", [](dct_encode_params& p) { p.columns = -8; }},
      {"transform 5",
       [](dct_encode_params& p) {
         // The transform field is looked at under choice 1, so the choice has to be set along with
         // the bad value.
         p.color_choice = 1;
         p.color_transform = 5;
       }},
      {"transform 2 with three colours",
       [](dct_encode_params& p) {
         // Transform 2 stands for YCCK, which needs four colours; this picture has three.
         p.color_choice = 1;
         p.color_transform = 2;
       }},
      {"JFIF thumbnail past 65535",
       [](dct_encode_params& p) {
         // Densities other than zero are needed for a JFIF segment to be written at all; with
         // zeros the thumbnail length would not come into play.
         p.x_density = p.y_density = 72;
         // Any pointer that is not null will do. The refusal must come from the length alone,
         // before a byte of the thumbnail is read, as there are not 65520 bytes behind this
         // address.
         p.thumb_data = reinterpret_cast<const uint8_t*>(&p);
         p.thumb_length = 65520;
       }},
      {"marker data missing", [](dct_encode_params& p) { p.marker_length = 4; }},
      {"progressive process without a script", [](dct_encode_params& p) { p.process = 2; }},
      {"process 3", [](dct_encode_params& p) { p.process = 3; }},
      {"quality not a number", [](dct_encode_params& p) { p.quality = std::nan(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dct_encode_params p = good;
    c.edit(p);
    EXPECT_EQ(dct_encode_open(&sink.stream, &p), nullptr);
  }
  // The thumbnail that just fits is taken.
  std::vector<uint8_t> big(65519, 7);
  dct_encode_params p = good;
  p.x_density = p.y_density = 72;
  p.thumb_data = big.data();
  // A JFIF segment holds 2 length bytes, 14 header bytes and the thumbnail: 16 + 65519 = 65535,
  // the most its 16-bit length can express. One byte more is the refused case above.
  p.thumb_length = uint16_t(big.size());
  dct_stream* h = dct_encode_open(&sink.stream, &p);
  ASSERT_NE(h, nullptr);
  // The handle is closed without any image data or a finish; here opening alone is tested.
  dct_encode_close(h);
}

TEST(DCTEncode, ColourChoicesJFIFAndMarkersShapeTheHeaders) {
  Image rgb = Picture(24, 8, 3);
  // A complete comment segment, marker and length included: the length 5 counts its own two bytes
  // and the three letters. The caller supplies the framing, and it appears as 0xFE in the marker
  // list.
  const uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
  const uint8_t thumb[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    int16_t choice;
    uint8_t transformField;
    bool subsample, densities, thumbnail;
    // Each triple is component number, sampling factors and quantisation table, so {1, 0x22, 0} is
    // the first component at 2 x 2 with table 0.
    std::vector<uint8_t> components;  // SOF triples
    uint8_t transform;                // APP14 transform byte
    bool jfif;
  } cases[] = {
      {"default choice", 0, 0, true, true, false, {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}, 1, true},
      {"choice 2 drops sub-sampling and transform",
       2,
       1,
       true,
       true,
       false,
       {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0},
       0,
       true},
      {"choice 1 follows the field", 1, 0, true, true, false, {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}, 0, false},
      {"choice 1 with a thumbnail writes JFIF", 1, 1, false, true, true, {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}, 1, true},
      {"choice 3 without thumbnail", 3, 1, false, true, false, {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0}, 0, false},
      {"densities zero: no JFIF even with a thumbnail",
       0,
       1,
       false,
       false,
       true,
       {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dct_encode_params p = DCTParams(rgb, 0.5, c.subsample);
    p.color_choice = c.choice;
    p.color_transform = c.transformField;
    // Left out, the densities keep what DCTParams set, which the last row relies on to get no JFIF
    // segment in spite of its thumbnail.
    if (c.densities) {
      p.jfif_units = 1;
      p.x_density = 300;
      p.y_density = 150;
    }
    if (c.thumbnail) {
      p.thumb_width = 2;
      p.thumb_height = 1;
      p.thumb_data = thumb;
      p.thumb_length = sizeof(thumb);
    }
    p.marker_data = comment;
    p.marker_length = sizeof(comment);
    DCTResult r = DCTEncode(rgb, p);
    ASSERT_TRUE(r.opened);
    ASSERT_FALSE(r.failed) << r.message;
    // The expected order is start, comment, APP14, quantisation tables, frame, restart interval,
    // Huffman tables, scan, end. A JFIF segment, where there is one, must come directly after the
    // start marker, hence the insertion at position 1.
    std::vector<uint8_t> expected = {0xD8, 0xFE, 0xEE, 0xDB, 0xC0, 0xDD, 0xC4, 0xDA, 0xD9};
    if (c.jfif) expected.insert(expected.begin() + 1, 0xE0);
    EXPECT_EQ(MarkerList(r.bytes), expected);
    auto s = Segments(r.bytes);
    const Segment* sof = Find(s, 0xC0);
    ASSERT_NE(sof, nullptr);
    // The first six bytes of the frame header are precision, two each for height and width, and
    // the component count; the triples begin after them.
    EXPECT_EQ(std::vector<uint8_t>(sof->body.begin() + 6, sof->body.end()), c.components);
    const Segment* app14 = Find(s, 0xEE);
    ASSERT_EQ(app14->body.size(), 12u);
    EXPECT_EQ(app14->body[11], c.transform);
    EXPECT_EQ(app14->body[7], c.subsample ? 0x80 : 0x00);  // the blend field, passed equal to subsample
    if (c.jfif) {
      // The name with its closing zero, version 1.2, unit 1, then both densities with the high
      // byte first: 300 is 1 * 256 + 44, 150 is 0 and 150. Width and height of the thumbnail
      // follow, and are zero when there is none.
      std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 2, 1, 1, 44, 0, 150};
      jfif.push_back(c.thumbnail ? 2 : 0);
      jfif.push_back(c.thumbnail ? 1 : 0);
      if (c.thumbnail) jfif.insert(jfif.end(), thumb, thumb + sizeof(thumb));
      EXPECT_EQ(Find(s, 0xE0)->body, jfif);
    }
    DecodeResult back = Decode(r.bytes, 7);
    EXPECT_EQ(back.result, 0);
  }
}

TEST(DCTEncode, QualityFactorChoosesTablesCeilingAndPrecision) {
  // The comments in the table give the quality times 65536: 3.0 is 196608, and 0.025 is 1638 after
  // dropping the fraction. Those integers select the table class, the ceiling and the precision.
  struct Case {
    const char* name;
    double quality;
    int columns, colors;
    uint8_t lumaDC;       // first DQT value
    uint8_t lumaZig3;     // fourth zigzag value (11 small, 17 coarse at QF 1)
    int maxDQT;           // no DQT value above this
    uint8_t dcCounts[3];  // first code-length counts of DC table set 0
    uint8_t hpFlag;       // APP14 flag bits
  } cases[] = {
      // 196608: class 0, coarse tables, ceiling 93; the DC grows at half rate.
      {"QF 3", 3.0, 64, 1, 32, 51, 93, {0, 3, 1}, 0},
      // 65536 and wide: coarse tables at nominal strength.
      {"QF 1, 1300 wide", 1.0, 1300, 1, 16, 17, 85, {0, 1, 5}, 0},
      {"QF 1, narrow", 1.0, 64, 1, 16, 11, 85, {0, 1, 5}, 0},
      // 1638: DC class 6 and AC class 8, high precision with three colours.
      {"QF 0.025", 0.025, 64, 3, 1, 1, 85, {0, 0, 6}, 0x40},
      {"QF 0.025 grey has no high precision", 0.025, 64, 1, 1, 1, 85, {0, 0, 6}, 0},
      {"negative QF counts as 0", -4.0, 64, 1, 1, 1, 85, {0, 0, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture = Picture(c.columns, 8, c.colors);
    DCTResult r = DCTEncode(picture, DCTParams(picture, c.quality));
    ASSERT_FALSE(r.failed) << r.message;
    auto s = Segments(r.bytes);
    const Segment* dqt = Find(s, 0xDB);
    // Byte 0 of the segment is the table's identifier, so the first quantiser is at 1 and the
    // fourth in zigzag order at 4.
    EXPECT_EQ(dqt->body[1], c.lumaDC);
    EXPECT_EQ(dqt->body[4], c.lumaZig3);
    for (size_t i = 1; i < dqt->body.size(); ++i) {
      // A table takes 65 bytes, an identifier and 64 values. Positions 0, 65, 130 and so on hold
      // identifiers and must not be measured against the ceiling.
      if (i % 65 != 0) {
        EXPECT_LE(dqt->body[i], c.maxDQT) << i;
      }
    }
    const Segment* dht = Find(s, 0xC4);
    // Class 0 and number 0, the first DC table. The sixteen counts of codes per length follow it,
    // of which the first three suffice to tell the table sets apart.
    EXPECT_EQ(dht->body[0], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(dht->body.begin() + 1, dht->body.begin() + 4),
              std::vector<uint8_t>(c.dcCounts, c.dcCounts + 3));
    EXPECT_EQ(Find(s, 0xEE)->body[7], c.hpFlag);
    EXPECT_EQ(Decode(r.bytes, c.colors == 1 ? 2 : 1).result, 0);
  }
}

TEST(DCTEncode, EdgeBlocksRestartsAndTinyImages) {
  // One grey pixel: one block of that value, interval 1 and no RST.
  Image dot{1, 1, 1, {77}};
  DCTResult r = DCTEncode(dot, DCTParams(dot, 0.1));
  ASSERT_FALSE(r.failed);
  auto markers = MarkerList(r.bytes);
  EXPECT_EQ(Count(markers, 0xD0, 0xD7), 0);
  // The restart interval is counted in MCUs and set to one MCU row, here a single block. As there
  // is no second row, no restart marker follows.
  EXPECT_EQ(Find(Segments(r.bytes), 0xDD)->body, (std::vector<uint8_t>{0, 1}));
  DecodeResult back = Decode(r.bytes, 2);
  ASSERT_EQ(back.result, 0);
  // The flat block has nothing but a DC value, and at this quality the grey level comes back
  // exactly.
  EXPECT_EQ(back.image.pixels, std::vector<uint8_t>{77});

  // Width 20 with sub-sampling: the second luminance block of the last MCU is
  // wholly outside; the picture still decodes close to the source.
  struct Case {
    int width, height, channels;
    bool subsample;
  } cases[] = {{20, 19, 3, true}, {17, 9, 1, false}, {33, 40, 3, false}, {9, 31, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Image picture = Picture(c.width, c.height, c.channels, 5);
    r = DCTEncode(picture, DCTParams(picture, 0.05, c.subsample));
    ASSERT_FALSE(r.failed) << r.message;
    // The height is rounded up to whole MCU rows, 16 lines each with sub-sampling and 8 without.
    // 19 lines with sub-sampling make (19 + 15) / 16 = 2 rows.
    const int mcuRows = (c.height + (c.subsample ? 15 : 7)) / (c.subsample ? 16 : 8);
    // Restart markers stand between rows, so there is one fewer than there are rows: 33 x 40
    // without sub-sampling has 5 rows and 4 markers.
    EXPECT_EQ(Count(MarkerList(r.bytes), 0xD0, 0xD7), mcuRows - 1);
    back = Decode(r.bytes, c.channels == 1 ? 2 : 1);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.warnings, 0u);
    // Sub-sampling throws away colour detail before coding, so those pictures are held to a lower
    // figure.
    EXPECT_GT(Compare(back.image, picture, c.channels).psnr, c.subsample ? 27.0 : 38.0);
  }
}

TEST(DCTEncode, BlendAveragesPairsAndSelectionTakesTheFirst) {
  // Two colours without transform: the second is halved in both directions.
  for (bool blend : {true, false}) {
    SCOPED_TRACE(blend);
    Image pairs{16, 16, 2, std::vector<uint8_t>(16 * 16 * 2)};
    for (int i = 0; i < 16 * 16; ++i) {
      pairs.pixels[size_t(i) * 2] = 100;
      // The width is even, so the parity of the index is the parity of the column: the second
      // colour alternates between 10 and 13 along each row and is constant down each column.
      pairs.pixels[size_t(i) * 2 + 1] = (i % 2) ? 13 : 10;
    }
    dct_encode_params p = DCTParams(pairs, 0.025, true);
    p.blend = blend;
    // Choice 3 keeps the colours untransformed, so the decoded second channel can be compared with
    // the source values directly.
    p.color_choice = 3;
    DCTResult r = DCTEncode(pairs, p);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(FrameComponents(r.bytes), (std::vector<uint8_t>{1, 0x22, 0, 2, 0x11, 1}));
    DecodeResult back = Decode(r.bytes, 7);
    ASSERT_EQ(back.result, 0);
    ASSERT_EQ(back.image.channels, 2);
    // Averaging 10 and 13 gives 11.5, which comes out as 12; taking the first of each pair gives
    // 10.
    EXPECT_EQ(back.image.at(5, 5, 1), blend ? 12 : 10);
    EXPECT_EQ(back.image.at(5, 5, 0), 100);
  }
}

TEST(DCTEncode, FailuresAreReportedThroughTheHandle) {
  Image picture = Picture(64, 32, 3);
  // One row fewer than announced: the handle reports it and there is no EOI.
  DCTResult r = DCTEncode(picture, DCTParams(picture, 1.0), picture.height - 1);
  EXPECT_TRUE(r.failed);
  EXPECT_STREQ(r.message.c_str(), "Premature close before EOI");
  EXPECT_NE(MarkerList(r.bytes).back(), 0xD9);

  // A failing sink: the next completed MCU row fails, later bytes are swallowed.
  {
    DCTSink sink;
    dct_encode_params p = DCTParams(picture, 1.0);
    // A small buffer makes the encoder turn to the sink soon, so the failure arises while rows are
    // still being written.
    sink.stream.count = sink.stream.size = 64;  // flushes early
    dct_stream* h = dct_encode_open(&sink.stream, &p);
    ASSERT_NE(h, nullptr);
    // Set after opening, so the handle exists and the failure has to be reported through it.
    sink.failNext = true;
    const size_t rowBytes = size_t(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
      // The write claims every byte even after the sink has failed. A caller cannot learn of the
      // failure from the count and has to look at the error flag.
      EXPECT_EQ(dct_encode_write(picture.pixels.data() + y * rowBytes, 1, rowBytes, h), rowBytes);
    }
    EXPECT_TRUE(h->error);
    EXPECT_STREQ(dct_encode_message(h), "Target error prevents output");
    // Finishing and closing are still called after an error, since the handle has to be released
    // in either case.
    dct_encode_finish(h);
    dct_encode_close(h);
  }

  // A coefficient too large for the coarse tables' AC sizes.
  Image checker{32, 32, 1, std::vector<uint8_t>(32 * 32)};
  // Alternating black and white pixels are the strongest contrast at the highest frequency, which
  // gives the large AC coefficients wanted here.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checker.pixels[size_t(y) * 32 + x] = ((x + y) & 1) ? 255 : 0;
  r = DCTEncode(checker, DCTParams(checker, 3.0));
  EXPECT_TRUE(r.failed);
  EXPECT_STREQ(r.message.c_str(), "Event with no Huffcode in the spec");

  // Bytes past the image: the write stops at the first one it cannot take.
  Image small = Picture(8, 2, 1);
  DCTSink sink;
  dct_encode_params p = DCTParams(small, 1.0);
  dct_stream* h = dct_encode_open(&sink.stream, &p);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> more(small.pixels);
  // Five surplus bytes of value 9 follow the 16 of the image, and the count returned must be 16.
  more.insert(more.end(), 5, 9);
  EXPECT_EQ(dct_encode_write(more.data(), 1, more.size(), h), small.pixels.size());
  // The single-byte call reports a full image with -1.
  EXPECT_EQ(dct_encode_putc(3, h), -1);
  dct_encode_finish(h);
  // Surplus data is turned away without marking the handle as failed, so finishing still completes
  // the stream with its end marker.
  EXPECT_FALSE(h->error);
  // The last bytes may still be waiting in the stream's buffer, so it is drained before the
  // markers are read.
  sink.Drain();
  dct_encode_close(h);
  EXPECT_EQ(MarkerList(sink.bytes).back(), 0xD9);
}

TEST(DCTEncode, EncodersOnSeveralThreadsKeepTheirOwnState) {
  Image a = Picture(120, 80, 3, 1), b = Picture(96, 64, 1, 2);
  Image bad = Picture(16, 16, 3, 3);
  // The reference streams are made on this thread before any other starts, so they cannot be
  // affected by parallel work.
  DCTResult ra = DCTEncode(a, DCTParams(a, 0.5, true)), rb = DCTEncode(b, DCTParams(b, 0.2));
  // Sized beforehand: each thread assigns to its own element, so the vector never reallocates
  // under them and no lock is needed.
  std::vector<DCTResult> results(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      // `t` is captured by value because the loop goes on changing its own. The numbers spread two
      // good pictures and one that breaks off after 5 of 16 rows over six threads, so failing and
      // succeeding encoders run side by side.
      if (t % 3 == 0)
        results[size_t(t)] = DCTEncode(a, DCTParams(a, 0.5, true));
      else if (t % 3 == 1)
        results[size_t(t)] = DCTEncode(b, DCTParams(b, 0.2));
      else
        results[size_t(t)] = DCTEncode(bad, DCTParams(bad, 0.5), 5);
    });
  // All threads are joined before the results are read.
  for (auto& t : threads) t.join();
  for (int t = 0; t < 6; ++t) {
    SCOPED_TRACE(t);
    if (t % 3 == 2) {
      EXPECT_TRUE(results[size_t(t)].failed);
      EXPECT_EQ(results[size_t(t)].message, "Premature close before EOI");
    } else {
      EXPECT_FALSE(results[size_t(t)].failed);
      // The bytes must match exactly; tables or error state shared between encoders could show up
      // as a difference here.
      EXPECT_EQ(results[size_t(t)].bytes, (t % 3 == 0 ? ra : rb).bytes);
    }
  }
}

TEST(DCTEncode, MessageFormatter) {
  struct Case {
    const char* format;
    long value;
    const char* expected;
  } cases[] = {
      {"Unusable ColorTransform=%ld", 5, "Unusable ColorTransform=5"},
      {"%d", -42, "-42"},
      {"%D|%U", 7, "7|7"},
      {"%04x", 255, "00FF"},
      {"%X", 0xBEEF, "BEEF"},
      {"[%5d]", -3, "[   -3]"},
      {"[%05d]", -3, "[-0003]"},
      {"%hu", 9, "9"},
      {"100%q", 1, "100%q"},
      {"end%", 1, "end%"},
  };
  for (const Case& c : cases) {
    char out[256];
    // There is one value for the whole format, so a format with two conversions prints it twice,
    // as in "7|7". Hex digits are upper case whichever letter asks for them. With zero padding the
    // sign comes first and counts towards the width: -3 in five places is "-0003". An unknown
    // conversion or a percent sign at the end is copied as it stands.
    dct_impl::Format(out, sizeof(out), c.format, c.value);
    EXPECT_STREQ(out, c.expected) << c.format;
  }
}

TEST(DCTEncode, FourColoursAreCodedAsYCCK) {
  Image cmyk = Picture(40, 24, 4, 9);
  for (bool subsample : {false, true}) {
    SCOPED_TRACE(subsample);
    dct_encode_params p = DCTParams(cmyk, 0.1, subsample);
    // The default choice must arrive at YCCK by itself, from the four colours.
    p.color_choice = 0;
    DCTResult r = DCTEncode(cmyk, p);
    ASSERT_FALSE(r.failed) << r.message;
    auto s = Segments(r.bytes);
    EXPECT_EQ(Find(s, 0xEE)->body[11], 2);  // YCCK
    // The fourth component is treated like luminance: it keeps full resolution and uses table 0,
    // while the second and third are reduced when sub-sampling.
    EXPECT_EQ(FrameComponents(r.bytes), subsample
                                            ? (std::vector<uint8_t>{1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 4, 0x22, 0})
                                            : (std::vector<uint8_t>{1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1, 4, 0x11, 0}));
    DecodeResult back = Decode(r.bytes, 4);
    ASSERT_EQ(back.result, 0);
    EXPECT_GT(Compare(back.image, cmyk, 4).psnr, subsample ? 28.0 : 38.0);
  }
}

TEST(DCTEncode, OptimisedTablesCodeTheSameBlocksInFewerBytes) {
  Image checker{32, 32, 1, std::vector<uint8_t>(32 * 32)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checker.pixels[size_t(y) * 32 + x] = ((x + y) & 1) ? 255 : 0;
  struct Case {
    Image picture;
    double quality;
    bool subsample;
  } cases[] = {
      {Picture(20, 19, 3, 5), 0.05, true}, {Picture(17, 9, 1, 5), 0.5, false}, {Picture(203, 157, 3), 1.0, true},
      {Picture(33, 40, 3, 5), 0.3, false}, {Picture(45, 33, 4, 5), 0.5, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << "x" << c.picture.channels);
    dct_encode_params p = DCTParams(c.picture, c.quality, c.subsample);
    if (c.picture.channels == 4) p.color_choice = 0;
    DCTResult plain = DCTEncode(c.picture, p);
    // Nothing but this setting changes between the two runs, so any difference in the bytes comes
    // from the Huffman tables.
    p.optimise = 1;
    DCTResult optimised = DCTEncode(c.picture, p);
    ASSERT_FALSE(plain.failed) << plain.message;
    ASSERT_FALSE(optimised.failed) << optimised.message;
    // The same segments and restarts; tables built for the picture.
    EXPECT_EQ(MarkerList(optimised.bytes), MarkerList(plain.bytes));
    EXPECT_LT(optimised.bytes.size(), plain.bytes.size());
    const int32_t code = c.picture.channels == 1 ? 2 : 7;
    DecodeResult a = Decode(plain.bytes, code, false, false), b = Decode(optimised.bytes, code, false, false);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.warnings, 0u);
    // Huffman coding loses nothing, so other tables must lead to identical pixels, not merely to
    // similar ones.
    EXPECT_EQ(a.image.pixels, b.image.pixels);
  }
  // Detail the coarse built-in tables cannot carry fits tables of its own.
  dct_encode_params p = DCTParams(checker, 3.0);
  p.optimise = 1;
  // The same picture and quality fail with "Event with no Huffcode in the spec" when the built-in
  // tables are used.
  DCTResult r = DCTEncode(checker, p);
  ASSERT_FALSE(r.failed) << r.message;
  DecodeResult back = Decode(r.bytes, 2, false, false);
  ASSERT_EQ(back.result, 0);
  // The limit is low because quality 3 quantises very coarsely; it is enough to show that the
  // pattern has survived.
  EXPECT_GT(Compare(back.image, checker, 1).psnr, 10.0);
  // A short image still fails without EOI.
  Image picture = Picture(64, 32, 3);
  p = DCTParams(picture, 1.0);
  p.optimise = 1;
  r = DCTEncode(picture, p, picture.height - 1);
  EXPECT_TRUE(r.failed);
  EXPECT_STREQ(r.message.c_str(), "Premature close before EOI");
}

TEST(DCTEncode, ProgressiveScriptsWriteTheirScansOverTheSameBlocks) {
  struct Case {
    int channels;
    bool subsample;
    // Indexed by script number minus 1, so the grey picture needs 3, 4, 6 and 5 scans for scripts
    // 1 to 4.
    int scans[4];  // per script
  } cases[] = {
      {1, false, {3, 4, 6, 5}}, {3, true, {7, 10, 14, 13}}, {3, false, {7, 10, 14, 13}}, {4, true, {9, 13, 18, 17}}};
  for (const Case& c : cases) {
    Image picture = Picture(45, 37, c.channels, 3);
    dct_encode_params p = DCTParams(picture, 0.5, c.subsample);
    if (c.channels == 4) p.color_choice = 0;
    p.optimise = 1;
    // A sequential run with the same quality and sampling supplies the reference, so the
    // comparison leaves out the loss from quantising.
    DCTResult sequential = DCTEncode(picture, p);
    ASSERT_FALSE(sequential.failed) << sequential.message;
    const int32_t code = c.channels == 1 ? 2 : 7;
    DecodeResult reference = Decode(sequential.bytes, code, false, false);
    ASSERT_EQ(reference.result, 0);
    for (int script = 1; script <= 4; ++script) {
      SCOPED_TRACE(testing::Message() << c.channels << " colours, script " << script);
      p.process = 2;
      p.progressive_script = script;
      DCTResult r = DCTEncode(picture, p);
      ASSERT_FALSE(r.failed) << r.message;
      std::vector<uint8_t> markers = MarkerList(r.bytes);
      EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC2), 1);
      // One table segment serves all the scans of the file, and there is no restart interval,
      // unlike in the sequential streams above.
      EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC4), 1);
      EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDA), c.scans[script - 1]);
      EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDD), 0);
      DecodeResult back = Decode(r.bytes, code, false, false);
      ASSERT_EQ(back.result, 0);
      EXPECT_EQ(back.warnings, 0u);
      // Compared with the decoded sequential stream and not with the source; a scan with wrong or
      // missing refinement bits would push the difference past 2.
      EXPECT_LE(Compare(back.image, reference.image, back.image.channels).maxAbs, 2);
    }
  }
  // No script for two colours, nor outside 1 to 4.
  Image two{16, 16, 2, std::vector<uint8_t>(16 * 16 * 2, 9)};
  dct_encode_params p = DCTParams(two, 0.5);
  p.color_choice = 3;
  p.process = 2;
  p.progressive_script = 1;
  DCTSink sink;
  EXPECT_EQ(dct_encode_open(&sink.stream, &p), nullptr);
  // A grey picture has scripts of its own, so here the script number alone is to blame for the
  // refusal.
  Image grey = Picture(16, 16, 1);
  p = DCTParams(grey, 0.5);
  p.process = 2;
  for (int script : {0, 5}) {
    p.progressive_script = script;
    EXPECT_EQ(dct_encode_open(&sink.stream, &p), nullptr) << script;
  }
}

TEST(DCTEncode, DataStudyWritesTheRebuiltImageInsteadOfJPEG) {
  struct Case {
    int width, height, channels;
    bool subsample;
    double quality;
  } cases[] = {{45, 37, 3, true, 0.5}, {33, 17, 3, false, 1.0}, {20, 19, 1, false, 0.3}, {24, 16, 4, true, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels);
    Image picture = Picture(c.width, c.height, c.channels, 7);
    dct_encode_params p = DCTParams(picture, c.quality, c.subsample);
    if (c.channels == 4) p.color_choice = 0;
    DCTResult jpeg = DCTEncode(picture, p);
    ASSERT_FALSE(jpeg.failed) << jpeg.message;
    // The JPEG run comes first with the same parameters, so both outputs derive from equally
    // quantised blocks.
    p.data_study = 1;
    DCTResult study = DCTEncode(picture, p);
    ASSERT_FALSE(study.failed) << study.message;
    // Rows of columns × colours bytes, nothing else.
    ASSERT_EQ(study.bytes.size(), picture.pixels.size());
    Image rebuilt{c.width, c.height, c.channels, study.bytes};
    // What a decoder makes of the JPEG stream of the same blocks.
    DecodeResult decoded = Decode(jpeg.bytes, c.channels == 1 ? 2 : c.channels == 4 ? 4 : 1, false, false);
    ASSERT_EQ(decoded.result, 0);
    // Encoder and decoder may round differently on the way back to pixels, so a difference of up
    // to 4 is allowed.
    EXPECT_LE(Compare(rebuilt, decoded.image, c.channels).maxAbs, 4);
    EXPECT_GT(Compare(rebuilt, picture, c.channels).psnr, 25.0);
  }
  // Two colours are coded and rebuilt untransformed; a short image still fails.
  Image two{16, 16, 2, std::vector<uint8_t>(16 * 16 * 2, 9)};
  dct_encode_params p = DCTParams(two, 0.5);
  p.data_study = 1;
  DCTResult r = DCTEncode(two, p);
  ASSERT_FALSE(r.failed) << r.message;
  // Both channels are a flat 9, so this rebuild has to be exact. After that, 15 of the 16 rows are
  // sent to provoke the early end.
  EXPECT_EQ(r.bytes, two.pixels);
  r = DCTEncode(two, p, 15);
  EXPECT_TRUE(r.failed);
  EXPECT_STREQ(r.message.c_str(), "Premature close before EOI");
}
