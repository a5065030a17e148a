// The separate DCT encoder's working record: set-up, quantisation and
// Huffman tables, the pixel path and the block coder.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg/dct/dct_encode.h"

namespace dct_impl {

// An encoder failure; its message is already in the state's buffer.
struct Failure {};

// Formats one message with the encoder's own small formatter and throws.
[[noreturn]] void Raise(char* buffer, const char* format, long value = 0);
// The formatter: %d %u %x (also upper case), an optional 0 flag and width,
// l and h size letters skipped; other characters after % are copied with it.
void Format(char* out, size_t size, const char* format, long value);

struct HuffTableDef {
  uint8_t counts[16];
  std::vector<uint8_t> symbols;
};
const HuffTableDef& BuiltInDC(int n);  // 0..7
const HuffTableDef& BuiltInAC(int n);  // 0..9

struct HuffCodes {
  uint8_t counts[16] = {};
  std::vector<uint8_t> symbols;
  uint16_t code[256] = {};
  uint8_t length[256] = {};
};

struct Component {
  int h = 1, v = 1;
  int set = 0;  // quantisation and Huffman table set
  int predictor = 0;
  int imageColumns = 0;  // samples of the image in one row of this component
  int paddedColumns = 0;
  std::vector<int32_t> rows;   // converted full-resolution rows of one MCU row (8 fraction bits)
  std::vector<int16_t> plane;  // 8 x V rows of down-sampled, level-shifted samples
};

}  // namespace dct_impl

struct dct_encoder {
  char* message = nullptr;  // the owning state's buffer
  dct_stream* output = nullptr;
  int mode = 0;

  std::vector<uint8_t> markers;  // JFIF segment and the caller's marker data
  std::vector<uint8_t> rowBuffer;

  int columns = 0, rows = 0, colors = 0, bytesPerRow = 0, process = 0;
  int transform = 0;
  bool blend = false, subsample = false;
  int restartInterval = 0, restartCounter = 0, restartNumber = 0;

  int32_t q16 = 0;
  bool coarse = false, highPrecision = false;
  int ceiling = 85;
  int quantTables = 1;

  dct_impl::Component comp[4];
  int hmax = 1, vmax = 1, mcuColumns = 0, mcuRows = 0, modeCode = 0;

  uint8_t dqt[2][64] = {};      // zigzag order
  int64_t divisor[2][64] = {};  // zigzag order, transform scale folded in
  int64_t threshold[2][64] = {};
  dct_impl::HuffCodes dc[2], ac[4];  // AC sets 2 and 3: refinement scans
  int dcClass[2] = {}, acClass[2] = {};

  uint32_t bitBuffer = 0;
  int freeBits = 8;  // free bits in the current byte
  long bytesWritten = 0;

  // Optimised tables: every quantised block is held (zigzag order, in
  // coding order per component) while the symbols are counted; the scan is
  // coded from them at the end of the image.
  bool optimise = false;
  std::vector<int16_t> held[4];
  uint32_t dcCounts[2][257] = {}, acCounts[4][257] = {};
  int script = 0;  // progressive process: the built-in scan script, 1 to 4
  // Data study: statistics, and the image as a decoder would rebuild it
  // written to the output instead of JPEG data.
  bool dataStudy = false;
  std::vector<uint8_t> rebuilt[4];  // one MCU row of each component, paddedColumns wide

  int phase = 0;
  int rowsTaken = 0;
  int rowsInMcuRow = 0;
  int mcuRowsDone = 0;
  bool jfif = false;

  // Colour tables: 16 fraction bits.
  int32_t yTab[3][256] = {}, cbTab[3][256] = {}, crTab[3][256] = {};

  void SetUp();
  int Step(const uint8_t* row);  // -1 once the image is complete
  void WriteHeaders();
  void ConvertRow(const uint8_t* row);
  void CodeMcuRow();
  void BuildPlane(int c);
  void EncodeBlock(int16_t* samples, int c, bool beyondEdge);
  int Quantise(int16_t* samples, int c, bool beyondEdge, int coef[64]);
  void CodeBlock(const int coef[64], int last, int c);
  void CountBlock(const int coef[64], int last, int c);
  void RebuildBlock(const int coef[64], int c, int blockColumn, int blockRow);
  void WriteRebuiltRows(int count);
  void Restart(bool markers);
  void BuildOptimisedTables();
  void CodeHeldScan();
  void WriteHuffmanTables();
  void WriteScanHeader();
  // Progressive process: the script's scan words, then every scan counted,
  // the tables built and the scans coded from the held blocks.
  int ScriptWords(uint32_t words[50]) const;
  void WriteProgressiveScans();
  void CodeProgressiveScan(uint32_t word, bool emit);
  int16_t* HeldBlock(int c, int blockColumn, int blockRow);
  void ProgressiveSymbol(bool emit, bool isDC, int set, int symbol);
  void EndOfBandRun(bool emit, int set, uint32_t& run, std::vector<uint8_t>* bits);
  void PutBits(uint32_t bits, int count);
  void PadByte();
  void PutMarker(uint8_t code);
  void PutByte(int b);
  void Put16(int v) {
    PutByte((v >> 8) & 0xFF);
    PutByte(v & 0xFF);
  }
  [[noreturn]] void Fail(const char* format, long value = 0) { dct_impl::Raise(message, format, value); }
};
