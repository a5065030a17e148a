// The DCT encoder's engine: set-up, quantisation tables, Huffman codes,
// markers, the bit writer, restarts and the row step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "jpeg/dct/DCTEncoder.h"
#include "jpeg/encoder/JPEGHuffmanEncode.h"

namespace dct_impl {

namespace {

// Maps a zigzag position to its row-order index, row times 8 plus column: position 2 gives 8,
// which is row 1, column 0. Tables and quantised blocks are kept in zigzag order, transform data
// in row order, and this array is the bridge between them.
const uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                              41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                              30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A base table: listed values, then one value repeated to 64 entries.
struct BaseTable {
  // Must hold no more than 64 values, because Expand copies it into a 64-entry array without a
  // bound of its own.
  std::initializer_list<uint8_t> head;
  uint8_t tail;
};

void Expand(const BaseTable& t, uint8_t out[64]) {
  int i = 0;
  for (uint8_t v : t.head) out[i++] = v;
  while (i < 64) out[i++] = t.tail;
}

// The base and cap tables are in zigzag order, since SetUp pairs entry j with kNatural[j]. Entry 0
// is therefore the DC step, and the repeated tail covers the highest frequencies.
const BaseTable kLSmall = {
    {16, 11, 11, 11, 12, 11, 16, 12, 12, 16, 23, 15, 13, 15, 23, 27, 20, 16, 16, 20, 27, 31, 25, 25, 27, 25, 25,
     31, 40, 31, 35, 34, 34, 35, 31, 40, 40, 47, 49, 52, 49, 47, 40, 63, 63, 68, 68, 63, 63, 92, 90, 90, 90, 92},
    103};
const BaseTable kLCoarse = {
    {16, 11, 11, 17, 12, 17, 27, 16, 16, 27, 34, 26, 21, 26, 34, 42, 35, 34, 34, 35, 42, 56, 48, 48, 48,
     48, 48, 56, 72, 59, 59, 59, 59, 59, 59, 72, 76, 72, 72, 72, 72, 72, 76, 88, 88, 88, 88, 88, 88},
    103};
const BaseTable kCFullSmall = {{17, 18, 18, 32, 29, 32, 60, 40, 40, 60, 88, 70, 58, 70, 88}, 103};
const BaseTable kCFullCoarse = {{17, 22, 22, 48, 30, 48, 88, 48, 48, 88, 103, 88, 88, 88}, 103};
const BaseTable kCSubSmall = {
    {17, 15, 15, 17, 19, 17, 21, 18, 18, 21, 27, 22, 26, 22, 27, 34, 27, 29, 29, 27, 34, 50, 34, 34, 37, 34, 34,
     50, 64, 46, 40, 40, 40, 40, 46, 64, 57, 61, 52, 52, 52, 61, 57, 70, 70, 64, 64, 70, 70, 88, 88, 84, 88, 88},
    103};
const BaseTable kCSubCoarse = {{17, 17, 17, 22, 19, 22, 35, 22, 22, 35, 49,  35, 29, 35, 49, 64, 49, 39,
                                39, 49, 64, 88, 64, 60, 48, 60, 64, 88, 103, 88, 80, 76, 76, 80, 88},
                               103};
// Caps bound only the step stored in dqt and divisor, not the dead zone in threshold. They tighten
// towards high frequencies, so a coefficient that survives the dead zone is still coded with a
// fine step.
const BaseTable kLumaCaps = {{255, 120, 120, 112, 110, 112, 95, 68, 68, 95, 66, 47, 47, 47, 66, 39, 28, 28,
                              28,  28,  39,  34,  23,  23,  23, 23, 23, 34, 17, 12, 12, 12, 12, 12, 12, 17},
                             12};
const BaseTable kChromaCaps = {{255, 59, 59, 52, 38, 52, 34, 24, 24, 34, 20, 14, 14, 14, 20, 20, 14, 14,
                                14,  14, 20, 17, 12, 12, 12, 12, 12, 17, 17, 12, 12, 12, 12, 12, 12, 17},
                               12};

// Codes from counts and symbols after the checks a table must pass.
void BuildCodes(dct_encoder& e, const HuffTableDef& table, bool isDC, HuffCodes& out, bool runs = false) {
  // Codes still free at the current length. Each length doubles them and takes away the codes
  // used; at least one must remain, which also keeps the all-ones code unassigned. Counts 0, 1, 5
  // leave 2, 3 and 1, and a sixth code of length 3 would fail.
  long space = 1;
  int total = 0;
  for (int len = 0; len < 16; ++len) {
    space = 2 * space - table.counts[len];
    total += table.counts[len];
    if (space <= 0) e.Fail("Over-committed Huffman spec.");
  }
  // DC has the 12 categories 0 to 11. AC has at most 16 run lengths times the 11 sizes 0 to 10,
  // which is 176.
  const int limit = isDC ? 12 : 176;
  if (total > limit || total > int(table.symbols.size())) e.Fail("Code table over %ld entries", limit);
  for (int i = 0; i < total; ++i) {
    const int s = table.symbols[size_t(i)];
    if (isDC && s > 11) e.Fail("Unusable DC codeword mag. cat. >= %ld in HuffTables", 12);
    // Size 0 normally exists only as end of block (0x00) and sixteen zeros (0xF0). With runs set,
    // the other n0 symbols pass too, because progressive scans use them for end-of-band runs.
    if (!isDC && ((s & 15) > 10 || (!runs && (s & 15) == 0 && s != 0x00 && s != 0xF0)))
      e.Fail("Unusable AC codeword %ld in HuffTables", s);
  }
  std::memcpy(out.counts, table.counts, 16);
  out.symbols.assign(table.symbols.begin(), table.symbols.begin() + total);
  // A length of zero marks a symbol without a code. The block coders test for it before writing,
  // so lengths left from an earlier table must be wiped.
  std::memset(out.length, 0, sizeof(out.length));
  uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < table.counts[len - 1]; ++i, ++k) {
      // Codes count upwards within a length and are doubled on moving to the next. With counts 0,
      // 1, 5 the one 2-bit code is 00, and the 3-bit codes run from 010 to 110.
      out.code[out.symbols[size_t(k)]] = uint16_t(code++);
      out.length[out.symbols[size_t(k)]] = uint8_t(len);
    }
    code <<= 1;
  }
}

}  // namespace

// Takes a row-order index and returns the transform's scale for it with 16 fraction bits; index 0
// gives 4 * 65536 = 262144. Quantise divides by twice the divisor, so the factor removed is 8
// times the row and column scales.
int64_t ScaleFactor(int natural) {
  auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16.0); };
  return std::llround(4.0 * s(natural >> 3) * s(natural & 7) * 65536.0);
}

}  // namespace dct_impl

using namespace dct_impl;

// Turns the caller's parameters into tables and buffers. Dimensions, sampling factors, transform
// and q16 must be set first, and it must run before the first Step. The order inside matters: the
// maxima decide the table sets, and these decide which quantisers and codes are built.
void dct_encoder::SetUp() {
  int blocks = 0;
  for (int i = 0; i < colors; ++i) {
    if (comp[i].h < 1 || comp[i].h > 4 || comp[i].v < 1 || comp[i].v > 4) Fail("Sampling not [1..4]");
    // Blocks in one interleaved MCU, summed over the components: 2x2, 1x1 and 1x1 make 6.
    blocks += comp[i].h * comp[i].v;
  }
  if (blocks > 10) Fail("Sum(HSamples * VSamples) > 10 limit");

  // A request of 1 is settled by the colour count: 2 for four colours, 1 for three, otherwise 0.
  // Later code relies on the settled value, and WriteHeaders stores it in the file.
  if (transform == 1)
    transform = colors == 4 ? 2 : colors == 3 ? 1 : 0;
  else if (transform == 2 && colors != 4)
    Fail("Unusable ColorTransform=%ld", transform);
  else if (transform != 0 && transform != 2)
    Fail("Unusable ColorTransform=%ld", transform);

  // Stays 0 when the layout matches no case below. Only horizontal factors are compared, so
  // vertical sampling does not affect the choice.
  modeCode = 0;
  if (colors >= 3 && comp[1].h == 1 && comp[2].h == 1) {
    if (comp[0].h == 1 && transform)
      modeCode = colors == 3 ? 2 : 4;
    else if (comp[0].h == 2 && colors == 3)
      modeCode = transform ? 3 : 1;
    else if (comp[0].h == 2 && colors == 4 && comp[3].h == 2 && transform)
      modeCode = 5;
  }
  // Needs both a colour transform and a recognised layout; otherwise the request is dropped
  // silently, and the header flag with it.
  highPrecision = highPrecision && transform && modeCode;

  hmax = vmax = 1;
  for (int i = 0; i < colors; ++i) {
    hmax = std::max(hmax, comp[i].h);
    vmax = std::max(vmax, comp[i].v);
  }
  quantTables = 1;
  for (int i = 0; i < colors; ++i) {
    // With a transform, components 1 and 2 take the second set, so a fourth component shares set 0
    // with the first. Without one, the second set goes to components sampled below the maximum.
    const bool second = transform ? (i == 1 || i == 2) : (comp[i].h < hmax || comp[i].v < vmax);
    comp[i].set = second ? 1 : 0;
    if (second) quantTables = 2;
  }

  // Quantisation: uncapped quantisers for the dead zone, capped DQT values for the step.
  const bool subsampled = hmax + vmax >= 3;
  for (int t = 0; t < quantTables; ++t) {
    uint8_t base[64], caps[64];
    Expand(t == 0       ? (coarse ? kLCoarse : kLSmall)
           : subsampled ? (coarse ? kCSubCoarse : kCSubSmall)
                        : (coarse ? kCFullCoarse : kCFullSmall),
           base);
    Expand(t == 0 ? kLumaCaps : kChromaCaps, caps);
    for (int j = 0; j < 64; ++j) {
      const int64_t b = base[j];
      // q16 is a factor with 16 fraction bits, 65536 meaning 1. Above 1 the DC step grows only
      // half as fast: at factor 2 a DC base of 16 becomes 24, while an AC base of 11 becomes 22.
      int64_t q = (j > 0 || q16 <= 65536) ? (b * q16 + 32768) >> 16 : b + ((b * (q16 - 65536) + 65536) >> 17);
      if (q <= 0) q = 1;
      if (q > ceiling) q = ceiling;
      // The step and the dead zone part here. At factor 1 and a ceiling of 85, the last luma entry
      // goes from 103 to q = 85 and d = 12: coefficients below 42.5 in size become zero, yet one
      // of 48 is coded as 4. The cap also guarantees that d fits the byte in dqt.
      const int64_t d = std::min<int64_t>(q, caps[j]);
      dqt[t][j] = uint8_t(d);
      const int64_t s = ScaleFactor(kNatural[j]);
      divisor[t][j] = s * d;
      threshold[t][j] = s * q;
    }
  }

  // The class is even, so adding t picks the neighbouring table for the second set: q16 = 65536
  // gives tables 2 and 3. Only AC has a further pair, 8 and 9, for q16 below 2048.
  const int klass = q16 <= 8191 ? 6 : q16 <= 49151 ? 4 : q16 >= 95232 ? 0 : 2;
  for (int t = 0; t < quantTables; ++t) {
    dcClass[t] = klass + t;
    acClass[t] = (q16 < 2048 ? 8 : klass) + t;
    BuildCodes(*this, BuiltInDC(dcClass[t]), true, dc[t]);
    BuildCodes(*this, BuiltInAC(acClass[t]), false, ac[t]);
  }

  // Rounds up to whole MCUs. With 100 columns and hmax 2 there are 7 MCUs; a component with h = 1
  // then has 50 image columns and 56 padded ones.
  mcuColumns = (columns + 8 * hmax - 1) / (8 * hmax);
  mcuRows = (rows + 8 * vmax - 1) / (8 * vmax);
  for (int i = 0; i < colors; ++i) {
    Component& c = comp[i];
    c.imageColumns = (columns * c.h + hmax - 1) / hmax;
    c.paddedColumns = mcuColumns * 8 * c.h;
    // Converted rows keep the full image width for every component; only the plane has the
    // component's own, padded size.
    c.rows.assign(size_t(8) * vmax * size_t(columns), 0);
    c.plane.assign(size_t(8) * c.v * size_t(c.paddedColumns), 0);
  }
  rowBuffer.assign(size_t(bytesPerRow), 0);

  // Y from 19595, 38470, 7471 (16 fraction bits); Cb and Cr likewise.
  for (int v = 0; v < 256; ++v) {
    // The Y weights add up to exactly 65536, so white stays at 255 without overshoot. The weights
    // of Cb and of Cr each add up to zero, so grey input gives no colour difference. Changing one
    // weight means balancing the others.
    yTab[0][v] = 19595 * v;
    yTab[1][v] = 38470 * v;
    yTab[2][v] = 7471 * v;
    cbTab[0][v] = -11059 * v;
    cbTab[1][v] = -21709 * v;
    cbTab[2][v] = 32768 * v;
    crTab[0][v] = 32768 * v;
    crTab[1][v] = -27439 * v;
    crTab[2][v] = -5329 * v;
  }
  // Starting with a full interval keeps Restart from acting before the first MCU.
  restartCounter = restartInterval;
}

// Reports no failure itself: the stream's error and end flags are examined later by the callers,
// for example after each MCU row.
void dct_encoder::PutByte(int b) {
  dct_stream_put(b, output);
  ++bytesWritten;
}

void dct_encoder::PutBits(uint32_t bits, int count) {
  // Most significant first; a 0xFF byte of entropy data is followed by 0x00.
  while (count > 0) {
    // Fills the current byte as far as it goes and carries the rest over. With 3 bits free, the
    // five bits 10110 put 101 into this byte and 10 into the next. Bits of the argument above
    // count are masked off.
    const int take = std::min(count, freeBits);
    count -= take;
    bitBuffer = (bitBuffer << take) | ((bits >> count) & ((1u << take) - 1));
    freeBits -= take;
    if (freeBits == 0) {
      PutByte(int(bitBuffer & 0xFF));
      if ((bitBuffer & 0xFF) == 0xFF) PutByte(0);
      bitBuffer = 0;
      freeBits = 8;
    }
  }
}

// Fills the open byte with ones; with 3 bits free it writes 111. Going through PutBits means that
// a padded byte of 0xFF still gets its zero byte. Does nothing on a byte boundary.
void dct_encoder::PadByte() {
  if (freeBits != 8) PutBits((1u << freeBits) - 1, freeBits);
}

// Ends the entropy data on a byte boundary first. The marker then goes through PutByte, since
// PutBits would add a zero after 0xFF and turn the marker into data.
void dct_encoder::PutMarker(uint8_t code) {
  if (dataStudy) Fail("Marker output during data study");
  PadByte();
  PutByte(0xFF);
  PutByte(code);
}

// Mode 1 writes only the tables after the start marker, and mode 2 everything except the tables.
// When optimising, Huffman tables and scan header are held back, because the codes are known only
// after the last row; Step writes them then.
void dct_encoder::WriteHeaders() {
  PutMarker(0xD8);
  if (mode != 1)
    for (uint8_t b : markers) PutByte(b);
  if (mode != 1) {
    // The length 14 counts everything after the two marker bytes. The last byte is the transform
    // as SetUp settled it, which a decoder needs to undo the colour conversion.
    const uint8_t app14[16] = {0xFF, 0xEE, 0,   14,
                               'K',  'e',  'l', 'b',
                               'o',  0,    100, uint8_t((blend ? 0x80 : 0) | (highPrecision ? 0x40 : 0)),
                               0,    0,    0,   uint8_t(transform)};
    for (uint8_t b : app14) PutByte(b);
  }
  if (mode != 2) {
    PutMarker(0xDB);
    // Two length bytes, then for each table one id byte and 64 steps: 67 for one table, 132 for
    // two.
    Put16(2 + 65 * quantTables);
    for (int t = 0; t < quantTables; ++t) {
      PutByte(t);
      for (int j = 0; j < 64; ++j) PutByte(dqt[t][j]);
    }
  }
  if (mode != 1) {
    // The process number selects the frame type: 0 gives the baseline marker 0xC0, 2 the
    // progressive marker 0xC2.
    PutMarker(uint8_t(0xC0 + process));
    Put16(8 + 3 * colors);
    PutByte(8);
    Put16(rows);
    Put16(columns);
    PutByte(colors);
    for (int i = 0; i < colors; ++i) {
      // Component ids start at 1; the scan headers must use the same ids.
      PutByte(i + 1);
      PutByte(comp[i].h * 16 + comp[i].v);
      PutByte(comp[i].set);
    }
    if (restartInterval) {
      PutMarker(0xDD);
      Put16(4);
      Put16(restartInterval);
    }
  }
  if (mode != 2 && !optimise) WriteHuffmanTables();
  if (mode != 1 && !optimise) WriteScanHeader();
}

void dct_encoder::WriteHuffmanTables() {
  int length = 2;
  // Each set adds two tables of one id byte and 16 counts, plus their symbols. One set with 12 DC
  // and 162 AC symbols gives 2 + 34 + 174 = 210.
  for (int t = 0; t < quantTables; ++t) length += 2 * 17 + int(dc[t].symbols.size() + ac[t].symbols.size());
  PutMarker(0xC4);
  Put16(length);
  for (int cls = 0; cls < 2; ++cls)
    for (int t = 0; t < quantTables; ++t) {
      const HuffCodes& h = cls ? ac[t] : dc[t];
      PutByte(cls << 4 | t);
      for (uint8_t c : h.counts) PutByte(c);
      for (uint8_t s : h.symbols) PutByte(s);
    }
}

// A sequential scan over all components: coefficients 0 to 63 with no successive approximation. DC
// and AC table numbers are the same, as both follow the component's set.
void dct_encoder::WriteScanHeader() {
  PutMarker(0xDA);
  Put16(6 + 2 * colors);
  PutByte(colors);
  for (int i = 0; i < colors; ++i) {
    PutByte(i + 1);
    PutByte(comp[i].set * 16 + comp[i].set);
  }
  PutByte(0);
  PutByte(63);
  PutByte(0);
}

// Takes one image row. Phase 0 is before the first row, 1 while rows arrive, 2 when finished;
// calls after the end do nothing but return -1. Rows are gathered until an MCU row is full, and
// the last row triggers the deferred tables and scans.
int dct_encoder::Step(const uint8_t* row) {
  if (phase == 2) return -1;
  if (phase == 0) {
    if (dataStudy) {
      // Conversions the rebuilt output cannot undo are refused before any row.
      if (transform != 0 && colors < 3) Fail("dctdstrE0");
      for (int i = 0; i < colors; ++i) {
        // Up-sampling repeats samples a whole number of times, so a factor of 2 beside a maximum
        // of 3 is refused.
        if (hmax % comp[i].h || vmax % comp[i].v) Fail("badUpsample");
        rebuilt[i].assign(size_t(8) * comp[i].v * size_t(comp[i].paddedColumns), 0);
      }
    } else {
      WriteHeaders();
    }
    phase = 1;
  }
  ConvertRow(row);
  ++rowsInMcuRow;
  ++rowsTaken;
  // The last MCU row may hold fewer than 8 * vmax rows. The row count is cleared only after the
  // calls below, since WriteRebuiltRows needs it to leave out padding rows.
  if (rowsInMcuRow == 8 * vmax || rowsTaken == rows) {
    CodeMcuRow();
    if (dataStudy) WriteRebuiltRows(rowsInMcuRow);
    rowsInMcuRow = 0;
    ++mcuRowsDone;
    if (output->error) Fail("Target error prevents output");
    if (output->end) Fail("Target EOF prevents output");
  }
  if (rowsTaken < rows) return 0;
  if (dataStudy) {
    // Tables from the statistics; the output holds the rebuilt rows only.
    BuildOptimisedTables();
    phase = 2;
    return -1;
  }
  // Tested before optimise because scripts also work from the held blocks. EncodeBlock holds
  // blocks only when optimise is on, so a script needs that flag as well.
  if (script) {
    WriteProgressiveScans();
  } else if (optimise) {
    BuildOptimisedTables();
    WriteHuffmanTables();
    WriteScanHeader();
    CodeHeldScan();
  }
  PutMarker(0xD9);
  if (freeBits != 8) Fail("dg->unused != 8 after EOI marker");
  phase = 2;
  return -1;
}

// Counts down the restart interval; at its end the DC predictors restart
// (and, when coding, the marker is written).
void dct_encoder::Restart(bool markers) {
  // Called before each MCU. With an interval of 2, the first two calls only count down and the
  // third acts, so markers stand between intervals and none follows the last MCU.
  if (!restartInterval) return;
  if (restartCounter == 0) {
    if (markers) PutMarker(uint8_t(0xD0 + restartNumber));
    restartNumber = (restartNumber + 1) & 7;
    // Happens even when no marker is written, so the counting pass sees the same DC differences as
    // the coding pass.
    for (Component& c : comp) c.predictor = 0;
    restartCounter = restartInterval;
  }
  --restartCounter;
}

void dct_encoder::CodeMcuRow() {
  for (int i = 0; i < colors; ++i) BuildPlane(i);
  for (int m = 0; m < mcuColumns; ++m) {
    // Held or studied images write nothing during the row pass; CodeHeldScan sets the markers
    // later.
    Restart(!optimise && !dataStudy);
    for (int i = 0; i < colors; ++i) {
      Component& c = comp[i];
      for (int by = 0; by < c.v; ++by)
        for (int bx = 0; bx < c.h; ++bx) {
          // Block column across the whole component: with h = 2, the second block of MCU 3 is
          // column 7 and starts at sample 56.
          const int column = m * c.h + bx;
          int16_t block[64];
          const int16_t* src = c.plane.data() + size_t(8 * by) * size_t(c.paddedColumns) + size_t(8 * column);
          for (int r = 0; r < 8; ++r) std::memcpy(block + 8 * r, src + size_t(r) * size_t(c.paddedColumns), 16);
          if (dataStudy) {
            int coef[64] = {};
            const int last = Quantise(block, i, 8 * column >= c.imageColumns, coef);
            CountBlock(coef, last, i);
            RebuildBlock(coef, i, column, by);
            continue;
          }
          // A block counts as beyond the edge when its first column is outside the image. With 50
          // image columns, the block at 48 is still transformed and the one at 56 is not. Only the
          // horizontal position is tested.
          EncodeBlock(block, i, 8 * column >= c.imageColumns);
        }
    }
  }
}

namespace dct_impl {
// Quantise reads the result in row order through kNatural, and the scale it expects is the one
// from ScaleFactor. Changing either side alone would quantise with wrong steps.
void ForwardTransform(const int16_t in[64], int64_t out[64]);
}

void dct_encoder::EncodeBlock(int16_t* samples, int ci, bool beyondEdge) {
  int coef[64] = {};
  const int last = Quantise(samples, ci, beyondEdge, coef);
  if (!optimise) {
    CodeBlock(coef, last, ci);
    return;
  }
  CountBlock(coef, last, ci);
  // All 64 values are kept, zeros included, so every block has a fixed size and HeldBlock can
  // compute its place. The clamp makes the value fit 16 bits and keeps its negation in range too.
  for (int j = 0; j < 64; ++j) held[ci].push_back(int16_t(std::clamp(coef[j], -32767, 32767)));
}

namespace {
// Number of bits in the magnitude: 0 gives 0, -5 gives 3, 255 gives 8. Zero is handled apart
// because __builtin_clz is undefined for it.
int Category(int v) {
  unsigned m = unsigned(v < 0 ? -v : v);
  return m ? 32 - __builtin_clz(m) : 0;
}
}  // namespace

// Counts the symbols CodeBlock would write for the same block, predictor update included. The two
// must stay in step: a symbol coded but not counted has no code in the optimised table, and coding
// would fail.
void dct_encoder::CountBlock(const int coef[64], int last, int ci) {
  Component& c = comp[ci];
  const int diff = coef[0] - c.predictor;
  c.predictor = coef[0];
  ++dcCounts[c.set][std::min(Category(diff), 255)];
  uint32_t* a = acCounts[c.set];
  int run = 0;
  for (int j = 1; j <= last; ++j) {
    if (!coef[j]) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) ++a[0xF0];
    // The limit of 15 keeps the size inside its four bits, so it cannot spill into the run. Sizes
    // above 10 are still counted, and BuildCodes then refuses the table.
    ++a[(run << 4 | std::min(Category(coef[j]), 15)) & 0xFF];
    run = 0;
  }
  if (last != 63) ++a[0x00];
}

void dct_encoder::BuildOptimisedTables() {
  for (int t = 0; t < quantTables; ++t)
    for (int cls = 0; cls < 2; ++cls) {
      const uint32_t* counts = cls ? acCounts[t] : dcCounts[t];
      NXJPEG::Impl::HuffmanEncodeTable table;
      for (int s = 0; s < 256; ++s) {
        if (counts[s] >= 0x80000000u) Fail("HuffCounts counter >= 2^31");
        table.counts[s] = counts[s];
      }
      table.Optimise();
      HuffTableDef def;
      // Entry n of bits is the number of codes of length n, while counts starts at length 1, hence
      // the offset of one.
      std::memcpy(def.counts, table.bits + 1, 16);
      def.symbols.assign(table.values, table.values + table.valueCount);
      BuildCodes(*this, def, cls == 0, cls ? ac[t] : dc[t]);
    }
}

void dct_encoder::CodeHeldScan() {
  // The row pass has moved the restart state and the predictors on, so they must start afresh for
  // the scan to produce the counted differences.
  restartCounter = restartInterval;
  restartNumber = 0;
  for (Component& c : comp) c.predictor = 0;
  size_t at[4] = {};
  for (int row = 0; row < mcuRows; ++row)
    for (int m = 0; m < mcuColumns; ++m) {
      Restart(true);
      for (int i = 0; i < colors; ++i)
        for (int b = 0; b < comp[i].h * comp[i].v; ++b) {
          int coef[64];
          const int16_t* block = held[i].data() + at[i];
          at[i] += 64;
          int last = 0;
          for (int j = 0; j < 64; ++j) {
            coef[j] = block[j];
            // Position of the last nonzero AC coefficient, or 0 if there is none; CodeBlock
            // decides from it whether to write an end of block.
            if (j && coef[j]) last = j;
          }
          CodeBlock(coef, last, i);
        }
      if (output->error) Fail("Target error prevents output");
      if (output->end) Fail("Target EOF prevents output");
    }
  // Swapping with an empty vector releases the memory, whereas clear would keep the capacity.
  for (std::vector<int16_t>& h : held) std::vector<int16_t>().swap(h);
}

// Returns the zigzag position of the last nonzero coefficient. The caller must pass coef zeroed,
// as skipped entries are not written. It reads the predictor but leaves it alone; CodeBlock or
// CountBlock updates it afterwards.
int dct_encoder::Quantise(int16_t* samples, int ci, bool beyondEdge, int coef[64]) {
  Component& c = comp[ci];
  int last = 0;
  if (beyondEdge) {
    // Wholly outside the image: the previous DC again and no AC.
    coef[0] = c.predictor;
  } else {
    int64_t f[64];
    ForwardTransform(samples, f);
    const int64_t* div = divisor[c.set];
    const int64_t* thr = threshold[c.set];
    last = 63;
    while (last > 0) {
      const int64_t v = f[kNatural[last]];
      // The zero range is half open: a value equal to the threshold is kept, one equal to its
      // negative is dropped.
      if (v < -thr[last] || v >= thr[last]) break;
      --last;
    }
    for (int j = 0; j <= last; ++j) {
      const int64_t v = f[kNatural[j]];
      if (j > 0 && v >= -thr[j] && v < thr[j]) continue;
      // Rounds to nearest with halves away from zero, alike for both signs: 5 times the divisor, a
      // quotient of 2.5, gives 3, and its negative gives -3. DC has no dead zone and always comes
      // here.
      coef[j] = int(v >= 0 ? (v + div[j]) / (2 * div[j]) : (v - div[j]) / (2 * div[j]));
    }
  }
  // A block must end in EOB unless its last coefficient is nonzero.
  while (last > 0 && !coef[last]) --last;
  return last;
}

void dct_encoder::CodeBlock(const int coef[64], int last, int ci) {
  Component& c = comp[ci];
  const HuffCodes& d = dc[c.set];
  const HuffCodes& a = ac[c.set];
  auto category = Category;
  int diff = coef[0] - c.predictor;
  c.predictor = coef[0];
  int size = category(diff);
  if (!d.length[size]) Fail("Event with no Huffcode in the spec");
  PutBits(d.code[size], d.length[size]);
  // Negative values are sent as the ones' complement of their magnitude: 5 is sent as 101 and -5
  // as 010, so a leading zero bit tells the decoder the sign.
  if (size) PutBits(uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1), size);
  int run = 0;
  for (int j = 1; j <= last; ++j) {
    const int v = coef[j];
    if (!v) {
      ++run;
      continue;
    }
    // A symbol has four bits for the run, so longer runs are split. 20 zeros before a 3 give 0xF0
    // and then 0x42, for 4 zeros and size 2.
    while (run > 15) {
      if (!a.length[0xF0]) Fail("Event with no Huffcode in the spec");
      PutBits(a.code[0xF0], a.length[0xF0]);
      run -= 16;
    }
    size = category(v);
    const int symbol = run << 4 | size;
    // The size is tested first so that the table index stays below 256; the run is at most 15 by
    // now.
    if (size > 10 || !a.length[symbol]) Fail("Event with no Huffcode in the spec");
    PutBits(a.code[symbol], a.length[symbol]);
    PutBits(uint32_t(v < 0 ? v - 1 : v) & ((1u << size) - 1), size);
    run = 0;
  }
  if (last != 63) {
    if (!a.length[0x00]) Fail("Event with no Huffcode in the spec");
    PutBits(a.code[0x00], a.length[0x00]);
  }
}

// ---------------------------------------------------------------------------
// Progressive process

namespace {

// Scan word: Ss bits 0-7, Se 8-15, Ah 16-18, Al 19-21, component count
// 22-25, first component 26-28, marked scan 29, AC table set 30-31.
constexpr uint32_t Word(int ss, int se, int ah, int al, int count, int first, int table) {
  // CodeProgressiveScan and WriteProgressiveScans unpack these fields with the same shifts, so a
  // change of layout must be made in all three.
  return uint32_t(ss) | uint32_t(se) << 8 | uint32_t(ah) << 16 | uint32_t(al) << 19 | uint32_t(count) << 22 |
         uint32_t(first) << 26 | uint32_t(table) << 30;
}

}  // namespace

// The four scripts: one interleaved DC scan (two with successive
// approximation) and per component 2, 3, 4 or 4 AC scans, so 3/7/9, 4/10/13,
// 6/14/18 and 5/13/17 scans for one, three and four colours. First scans
// use the component's AC set, refinement scans the set two above it.
int dct_encoder::ScriptWords(uint32_t words[50]) const {
  struct Ac {
    int ss, se, ah, al;
  };
  static const Ac kScript1[] = {{1, 5, 0, 0}, {6, 63, 0, 0}};
  static const Ac kScript2[] = {{1, 2, 0, 0}, {3, 9, 0, 0}, {10, 63, 0, 0}};
  static const Ac kScript3[] = {{1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {1, 63, 1, 0}};
  static const Ac kScript4[] = {{1, 5, 0, 1}, {6, 63, 0, 1}, {1, 5, 1, 0}, {6, 63, 1, 0}};
  const Ac* ac = script == 1 ? kScript1 : script == 2 ? kScript2 : script == 3 ? kScript3 : kScript4;
  const int acCount = script == 1 ? 2 : script == 2 ? 3 : 4;
  // Only script 3 sends DC without its lowest bit first, and it then needs the extra DC scan added
  // below.
  const int dcShift = script == 3 ? 1 : 0;
  int n = 0;
  words[n++] = Word(0, 0, 0, dcShift, colors, 0, 0);
  for (int k = 0; k < acCount; ++k) {
    // Script 3 refines DC before the last AC refinement, as the data allows.
    if (script == 3 && k == 3) words[n++] = Word(0, 0, 1, 0, colors, 0, 0);
    for (int c = 0; c < colors; ++c)
      words[n++] = Word(ac[k].ss, ac[k].se, ac[k].ah, ac[k].al, 1, c, comp[c].set + (ac[k].ah ? 2 : 0));
  }
  return n;
}

int16_t* dct_encoder::HeldBlock(int c, int blockColumn, int blockRow) {
  const Component& k = comp[c];
  // Blocks are stored MCU by MCU, not row by row. With 2x2 sampling and 7 MCUs per row, block
  // column 5 of row 3 lies in MCU 9 at place 3, so its index is 39.
  const size_t mcu = size_t(blockRow / k.v) * size_t(mcuColumns) + size_t(blockColumn / k.h);
  const size_t index = mcu * size_t(k.h * k.v) + size_t((blockRow % k.v) * k.h + blockColumn % k.h);
  return held[c].data() + index * 64;
}

// Counting and writing share this one path, so both passes of a scan meet the same symbols.
void dct_encoder::ProgressiveSymbol(bool emit, bool isDC, int set, int symbol) {
  if (!emit) {
    ++(isDC ? dcCounts[set] : acCounts[set])[symbol];
    return;
  }
  const HuffCodes& h = isDC ? dc[set] : ac[set];
  if (!h.length[symbol]) Fail("Event with no Huffcode in the spec");
  PutBits(h.code[symbol], h.length[symbol]);
}

// Closes a run of blocks with nothing more to code in the band. A run of 5 gives symbol 0x20 and
// the two extra bits 01. The limit of 32767 keeps the symbol at 0xE0 or below, clear of 0xF0.
// Correction bits saved for those blocks follow the run.
void dct_encoder::EndOfBandRun(bool emit, int set, uint32_t& run, std::vector<uint8_t>* bits) {
  if (!run) return;
  if (run > 32767) Fail("Assert failed");
  const int n = 31 - __builtin_clz(run);
  ProgressiveSymbol(emit, false, set, n << 4);
  if (emit && n) PutBits(run & ((1u << n) - 1), n);
  if (bits) {
    if (emit)
      for (uint8_t b : *bits) PutBits(b, 1);
    bits->clear();
  }
  run = 0;
}

// Runs twice for each scan word, first counting, then writing. Predictors are reset on entry, so
// both passes see the same differences.
void dct_encoder::CodeProgressiveScan(uint32_t word, bool emit) {
  const int ss = int(word & 0xFF), se = int(word >> 8 & 0xFF), ah = int(word >> 16 & 7), al = int(word >> 19 & 7);
  const int count = int(word >> 22 & 15), first = int(word >> 26 & 7), set = int(word >> 30 & 3);
  // DC and AC never share a progressive scan, so a band starting at 0 must also end there.
  if (count < 1 || first + count > colors || (ss == 0 && se != 0) || ss > se || se > 63) Fail("Assert failed");
  for (Component& c : comp) c.predictor = 0;
  if (ss == 0) {
    // DC scans, interleaved in MCU order (one colour: one block per MCU).
    for (int my = 0; my < mcuRows; ++my)
      for (int mx = 0; mx < mcuColumns; ++mx)
        for (int i = first; i < first + count; ++i) {
          Component& c = comp[i];
          for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx) {
              // The arithmetic shift rounds down: -5 is first sent as -3, and the refinement bit 1
              // restores it as -3 * 2 + 1. Refinement bits are raw and use no Huffman symbol.
              const int value = HeldBlock(i, mx * c.h + bx, my * c.v + by)[0] >> al;
              if (ah) {
                if (emit) PutBits(uint32_t(value) & 1, 1);
                continue;
              }
              const int diff = value - c.predictor;
              c.predictor = value;
              const int size = Category(diff);
              if (size > 11) Fail("Event with no Huffcode in the spec");
              ProgressiveSymbol(emit, true, c.set, size);
              if (emit && size) PutBits(uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1), size);
            }
        }
    return;
  }
  // AC scans: one component over its image area, row by row.
  const Component& c = comp[first];
  // A scan of one component leaves out the blocks that only fill up the MCU. With 40 columns and
  // hmax 2, a component with h = 2 has 6 held block columns, but only 5 are coded.
  const int columns = (c.imageColumns + 7) / 8;
  const int rowsOfBlocks = ((rows * c.v + vmax - 1) / vmax + 7) / 8;
  uint32_t run = 0;
  // current collects correction bits of this block that still wait for a symbol; pending holds
  // those of blocks already in the open end-of-band run.
  std::vector<uint8_t> pending, current;
  for (int by = 0; by < rowsOfBlocks; ++by)
    for (int bx = 0; bx < columns; ++bx) {
      const int16_t* block = HeldBlock(first, bx, by);
      int magnitude[64];
      int last = -1;
      for (int k = ss; k <= se; ++k) {
        // AC values are shifted by magnitude, so they round towards zero, unlike DC: -5 shifted by
        // one gives 2.
        magnitude[k] = (block[k] < 0 ? -block[k] : block[k]) >> al;
        // In a refinement scan, a magnitude of exactly 1 means the coefficient becomes nonzero
        // with this bit; last marks the final one of these.
        if (magnitude[k] == 1) last = k;
      }
      int r = 0;
      current.clear();
      for (int k = ss; k <= se; ++k) {
        const int m = magnitude[k];
        if (!m) {
          ++r;
          continue;
        }
        if (ah == 0) {
          EndOfBandRun(emit, set, run, nullptr);
          for (; r > 15; r -= 16) ProgressiveSymbol(emit, false, set, 0xF0);
          const int size = Category(m);
          if (size > 10) Fail("Event with no Huffcode in the spec");
          ProgressiveSymbol(emit, false, set, r << 4 | size);
          if (emit) PutBits(uint32_t(block[k] < 0 ? ~m : m) & ((1u << size) - 1), size);
          r = 0;
          continue;
        }
        // Sixteen zeros are written only while a newly nonzero coefficient still follows; later
        // zeros belong to the end of band. The correction bits gathered so far must follow this
        // symbol directly.
        for (; r > 15 && k <= last; r -= 16) {
          EndOfBandRun(emit, set, run, &pending);
          ProgressiveSymbol(emit, false, set, 0xF0);
          if (emit)
            for (uint8_t b : current) PutBits(b, 1);
          current.clear();
        }
        if (m > 1) {
          // Already significant: the next bit follows the next symbol.
          current.push_back(uint8_t(m & 1));
          continue;
        }
        EndOfBandRun(emit, set, run, &pending);
        // A new coefficient in a refinement scan has size 1. Its sign bit comes next, 1 for
        // positive, and then the correction bits of the coefficients passed on the way.
        ProgressiveSymbol(emit, false, set, r << 4 | 1);
        if (emit) {
          PutBits(block[k] < 0 ? 0 : 1, 1);
          for (uint8_t b : current) PutBits(b, 1);
        }
        current.clear();
        r = 0;
      }
      // Trailing zeros or unsent correction bits put the block into the end-of-band run. A block
      // whose final coefficient was just coded needs neither, and the run stays closed.
      if (r > 0 || !current.empty()) {
        ++run;
        pending.insert(pending.end(), current.begin(), current.end());
        if (run == 32767) EndOfBandRun(emit, set, run, &pending);
      }
      if (emit) {
        if (output->error) Fail("Target error prevents output");
        if (output->end) Fail("Target EOF prevents output");
      }
    }
  // Without this call, a run still open after the last block would be lost.
  EndOfBandRun(emit, set, run, &pending);
}

void dct_encoder::WriteProgressiveScans() {
  uint32_t words[50];
  const int n = ScriptWords(words);
  // The row pass counted sequential symbols; the scans count their own.
  std::memset(dcCounts, 0, sizeof(dcCounts));
  std::memset(acCounts, 0, sizeof(acCounts));
  bool usedAC[4] = {};
  for (int i = 0; i < n; ++i) {
    // Scans sharing a table set add to the same counters, so a single table per set serves all of
    // them. Every scan must therefore be counted before any table is built.
    CodeProgressiveScan(words[i], false);
    if (words[i] & 0xFF) usedAC[words[i] >> 30] = true;
  }
  // Tables built from the counts; DHT holds every table the scans use.
  HuffCodes* tables[8] = {};
  int ids[8] = {};
  int count = 0;
  for (int cls = 0; cls < 2; ++cls)
    for (int t = 0; t < (cls ? 4 : quantTables); ++t) {
      // Sets without a scan, such as the refinement sets in scripts 1 and 2, get no table and no
      // entry in the marker.
      if (cls && !usedAC[t]) continue;
      NXJPEG::Impl::HuffmanEncodeTable table;
      const uint32_t* counts = cls ? acCounts[t] : dcCounts[t];
      for (int s = 0; s < 256; ++s) {
        if (counts[s] >= 0x80000000u) Fail("HuffCounts counter >= 2^31");
        table.counts[s] = counts[s];
      }
      table.Optimise();
      HuffTableDef def;
      std::memcpy(def.counts, table.bits + 1, 16);
      def.symbols.assign(table.values, table.values + table.valueCount);
      HuffCodes& out = cls ? ac[t] : dc[t];
      BuildCodes(*this, def, cls == 0, out, true);
      tables[count] = &out;
      ids[count++] = cls << 4 | t;
    }
  int length = 2;
  for (int i = 0; i < count; ++i) length += 17 + int(tables[i]->symbols.size());
  PutMarker(0xC4);
  Put16(length);
  for (int i = 0; i < count; ++i) {
    PutByte(ids[i]);
    for (uint8_t c : tables[i]->counts) PutByte(c);
    for (uint8_t s : tables[i]->symbols) PutByte(s);
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t w = words[i];
    const int first = int(w >> 26 & 7), count = int(w >> 22 & 15);
    PutMarker(0xDA);
    Put16(6 + 2 * count);
    PutByte(count);
    for (int c = first; c < first + count; ++c) {
      PutByte(c + 1);
      // An AC scan names its table in the low four bits, a DC scan in the high four.
      PutByte((w & 0xFF) ? int(w >> 30) : comp[c].set << 4);
    }
    PutByte(int(w & 0xFF));
    PutByte(int(w >> 8 & 0xFF));
    PutByte(int(w >> 16 & 7) << 4 | int(w >> 19 & 7));
    CodeProgressiveScan(w, true);
  }
  for (std::vector<int16_t>& h : held) std::vector<int16_t>().swap(h);
}

// ---------------------------------------------------------------------------
// Data study

// Dequantised and inverse-transformed as a decoder does it (the exact
// transform, rounded), level-shifted back into 0..255.
void dct_encoder::RebuildBlock(const int coef[64], int ci, int blockColumn, int blockRow) {
  static const auto kBasis = [] {
    // Weights of the 8-point inverse transform, computed once on first use. The vertical pass
    // below uses them first, then the horizontal one.
    std::array<std::array<double, 8>, 8> b{};
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u)
        b[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * x + 1) * u * M_PI / 16.0);
    return b;
  }();
  const Component& c = comp[ci];
  double f[64] = {};
  // Multiplies by the step written in dqt, not by the dead-zone quantiser, since the step is all a
  // decoder knows.
  for (int j = 0; j < 64; ++j) f[kNatural[j]] = double(coef[j]) * double(dqt[c.set][j]);
  double rowsPass[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int v = 0; v < 8; ++v) sum += kBasis[y][v] * f[v * 8 + u];
      rowsPass[y * 8 + u] = sum;
    }
  uint8_t* out = rebuilt[ci].data() + size_t(8 * blockRow) * size_t(c.paddedColumns) + size_t(8 * blockColumn);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int u = 0; u < 8; ++u) sum += kBasis[x][u] * rowsPass[y * 8 + u];
      // Adds back the level shift of 128, and clamps because quantisation error can push a sample
      // outside the byte range.
      out[size_t(y) * size_t(c.paddedColumns) + size_t(x)] = uint8_t(std::clamp(std::lround(sum + 128.0), 0L, 255L));
    }
}

// The MCU row's image rows, up-sampled by repetition and converted back to
// the input's layout (YCbCr to RGB with 1.402, 0.34414, 0.71414 and 1.772).
void dct_encoder::WriteRebuiltRows(int count) {
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < columns; ++x) {
      int s[4] = {};
      for (int i = 0; i < colors; ++i) {
        const Component& c = comp[i];
        // Picks the sample covering this pixel: with h = 1 and hmax = 2, pixels 4 and 5 both read
        // sample 2. Columns and rows of padding are never reached.
        s[i] = rebuilt[i][size_t(y * c.v / vmax) * size_t(c.paddedColumns) + size_t(x * c.h / hmax)];
      }
      if (transform != 0) {
        const double yy = s[0], cb = s[1] - 128.0, cr = s[2] - 128.0;
        const double rgb[3] = {yy + 1.402 * cr, yy - 0.34414 * cb - 0.71414 * cr, yy + 1.772 * cb};
        for (int k = 0; k < 3; ++k) {
          const int v = int(std::clamp(std::lround(rgb[k]), 0L, 255L));
          // With transform 2 the first three colours are stored inverted, so they are turned round
          // here, while the fourth passes through unchanged.
          s[k] = transform == 2 ? 255 - v : v;
        }
      }
      for (int i = 0; i < colors; ++i) PutByte(s[i]);
    }
  if (output->error) Fail("Target error prevents output");
  if (output->end) Fail("Target EOF prevents output");
}
