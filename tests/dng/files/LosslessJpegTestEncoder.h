// A small lossless JPEG writer for tests and benchmarks: fixed Huffman
// tables, any predictor, point transform, restart intervals and the legacy
// reading of category 16, so that decoder cases can be built exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lj_test {

// Encode uses these for both the header and the scan. The pointTransform only lowers the start
// value and fills its SOS field; samples are not shifted here, so the caller passes them already
// reduced. With precision 16 and pointTransform 2 the start value is 1 << 13 = 8192.
struct Options {
  uint32_t precision = 16;
  uint32_t predictor = 1;
  uint32_t pointTransform = 0;
  uint32_t restartRows = 0;  // restart interval in rows, 0 for none
  bool legacy16 = false;     // category 16 followed by 16 bits
  bool longCodes = false;    // category 0 in 1 bit, the others in 9
  bool dqt = false;          // a DQT segment between SOF3 and SOS
  bool app = false;          // an APP1 segment before SOF3
};

// Gathers bits highest first and appends each full byte to fOut. Encode pushes restart markers
// straight into Bytes(), which works only after Flush, when no partial byte is pending.
class BitWriter {
 public:
  explicit BitWriter(bool stuff = true) : fStuff(stuff) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      fByte = static_cast<uint8_t>((fByte << 1) | ((bits >> i) & 1));
      if (++fCount == 8) Emit();
    }
  }
  // Pads with one bits to a whole byte.
  void Flush() {
    while (fCount) Put(1, 1);
  }
  std::string& Bytes() { return fOut; }

 private:
  void Emit() {
    fOut.push_back(static_cast<char>(fByte));
    // In scan data 0xFF introduces a marker, so a zero byte after it tells the decoder that it is
    // data.
    if (fByte == 0xFF && fStuff) fOut.push_back('\0');
    fByte = 0;
    fCount = 0;
  }
  bool fStuff;
  std::string fOut;
  uint8_t fByte = 0;
  int fCount = 0;
};

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xFF));
}

// Code lengths per category 0..16.
inline std::vector<int> CodeLengths(bool longCodes) {
  // Seventeen 5-bit codes take the values 0 to 16, which leaves the all-ones code unused as JPEG
  // requires.
  std::vector<int> lengths(17, 5);
  if (longCodes) {
    lengths.assign(17, 9);
    lengths[0] = 1;
  }
  return lengths;
}

// Canonical codes for categories 0..16 in category order.
inline std::vector<uint32_t> Codes(const std::vector<int>& lengths) {
  std::vector<uint32_t> codes(17);
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int c = 0; c < 17; ++c) {
      // Codes of one length count up, then the shift below moves on to the next length. With
      // longCodes category 0 gets 0, and 1 shifted eight times gives 256 for category 1 and 271
      // for category 16.
      if (lengths[c] == l) codes[c] = code++;
    }
    code <<= 1;
  }
  return codes;
}

inline std::string Header(uint32_t precision, uint32_t height, uint32_t width, uint32_t components,
                          const std::vector<int>& lengths, uint32_t predictor, uint32_t pt, uint32_t restartInterval,
                          const Options& o, uint8_t firstSampling = 0x11) {
  std::string s("\xFF\xD8", 2);
  if (o.app) {
    s += std::string("\xFF\xE1", 2);
    Put16(s, 6);
    s += "abcd";
  }
  s += std::string("\xFF\xC3", 2);
  Put16(s, 8 + 3 * components);
  s.push_back(static_cast<char>(precision));
  Put16(s, height);
  Put16(s, width);
  s.push_back(static_cast<char>(components));
  for (uint32_t c = 0; c < components; ++c) {
    s.push_back(static_cast<char>(c));
    s.push_back(static_cast<char>(c == 0 ? firstSampling : 0x11));
    s.push_back(0);
  }
  if (o.dqt) {
    // The explicit count keeps the embedded zero bytes. 0x43 is 67: 2 length bytes, 1 id byte and
    // 64 entries.
    s += std::string("\xFF\xDB\x00\x43\x00", 5);
    s += std::string(64, '\x01');
  }
  s += std::string("\xFF\xC4", 2);
  Put16(s, 2 + 17 + 17);
  s.push_back(0);
  for (int l = 1; l <= 16; ++l) {
    int n = 0;
    for (int c = 0; c < 17; ++c) n += lengths[c] == l;
    s.push_back(static_cast<char>(n));
  }
  // Same order as in Codes, by length and then by category: the decoder rebuilds the codes from
  // the counts and this order alone.
  for (int l = 1; l <= 16; ++l) {
    for (int c = 0; c < 17; ++c) {
      if (lengths[c] == l) s.push_back(static_cast<char>(c));
    }
  }
  if (restartInterval) {
    s += std::string("\xFF\xDD\x00\x04", 4);
    Put16(s, restartInterval);
  }
  s += std::string("\xFF\xDA", 2);
  Put16(s, 6 + 2 * components);
  s.push_back(static_cast<char>(components));
  for (uint32_t c = 0; c < components; ++c) {
    s.push_back(static_cast<char>(c));
    s.push_back(0);
  }
  s.push_back(static_cast<char>(predictor));
  s.push_back(0);
  s.push_back(static_cast<char>(pt));
  return s;
}

// ra is the left sample, rb the one above and rc the one above left. A result may leave the 16-bit
// range, since PutDifference wraps the difference.
inline int32_t Predict(uint32_t predictor, int32_t ra, int32_t rb, int32_t rc) {
  switch (predictor) {
    case 0: return 0;
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
  }
}

inline void PutDifference(BitWriter& w, int32_t diff, const std::vector<int>& lengths,
                          const std::vector<uint32_t>& codes, bool legacy16) {
  int32_t d = diff & 0xFFFF;
  // Differences count modulo 65536, so 65535 becomes -1. 32768 stays positive and has bit length
  // 16, the category that takes no extra bits unless legacy16 is set.
  if (d > 32768) d -= 65536;
  int s = 0;
  for (int32_t a = d < 0 ? -d : d; a; a >>= 1) ++s;
  w.Put(codes[s], lengths[s]);
  if (s == 0) return;
  if (s == 16) {
    if (legacy16) w.Put(0x8000, 16);
    return;
  }
  // A negative value is stored less one in s bits: -3 has s = 2 and writes -4 & 3 = 00, while 3
  // writes 11.
  w.Put(static_cast<uint32_t>(d < 0 ? d - 1 : d) & ((1u << s) - 1), s);
}

// samples: height rows of width x components, components interleaved.
inline std::string Encode(const std::vector<uint16_t>& samples, uint32_t width, uint32_t height, uint32_t components,
                          const Options& o = Options()) {
  const std::vector<int> lengths = CodeLengths(o.longCodes);
  const std::vector<uint32_t> codes = Codes(lengths);
  std::string out =
      Header(o.precision, height, width, components, lengths, o.predictor, o.pointTransform, o.restartRows * width, o);
  BitWriter w;
  uint32_t restart = 0;
  const uint32_t n = components;
  for (uint32_t y = 0; y < height; ++y) {
    const bool first = y == 0 || (o.restartRows && y % o.restartRows == 0);
    if (y && first) {
      // A restart marker has to start on a whole byte. Its number runs from 0 to 7 and then round
      // again.
      w.Flush();
      w.Bytes().push_back('\xFF');
      w.Bytes().push_back(static_cast<char>(0xD0 + restart));
      restart = (restart + 1) & 7;
    }
    const uint16_t* row = samples.data() + size_t(y) * width * n;
    const uint16_t* up = y ? row - size_t(width) * n : nullptr;
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < n; ++c) {
        int32_t pred;
        if (x == 0) {
          // A restart row is predicted like the first row: start value, then left neighbours,
          // nothing from above. So up is not read at y = 0, where it is null.
          pred = first ? 1 << (o.precision - o.pointTransform - 1) : up[c];
        } else if (first) {
          pred = row[(x - 1) * n + c];
        } else {
          pred = Predict(o.predictor, row[(x - 1) * n + c], up[x * n + c], up[(x - 1) * n + c]);
        }
        PutDifference(w, int32_t(row[x * n + c]) - pred, lengths, codes, o.legacy16);
      }
    }
  }
  w.Flush();
  out += w.Bytes();
  out += std::string("\xFF\xD9", 2);
  return out;
}

}  // namespace lj_test
