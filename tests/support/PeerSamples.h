// Test support: an image a peer wrote (LibRaw's PGM, dcraw's TIFF) as its
// 16-bit samples, read out by numpy so that no reader of ours stands between.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "tests/support/RunProgram.h"

namespace kestrin_test {

inline const std::string kReaderPeers = KESTRIN_SOURCE_DIR "/tests/data/raw/formats/reader_peers.py";

// The samples as little-endian bytes; they pass through `out`, by default
// beside the image.
inline std::string PeerSamples(const std::string& image, const std::string& out = "") {
  const std::string through = out.empty() ? image + ".bin" : out;
  EXPECT_EQ(RunProgram({kSystemPython, kReaderPeers, "samples", image, through}), 0);
  return Slurp(through);
}

inline std::vector<uint16> PeerSampleWords(const std::string& image, const std::string& out = "") {
  const std::string bytes = PeerSamples(image, out);
  std::vector<uint16> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// What LibRaw's identify tells of a file beside its samples: the visible
// area in the raw frame ("Raw inset") and the four channel blacks.
struct LibRawFrame {
  dng_int_rect inset;
  bool placed = false;  // the inset's left and top are known
  std::vector<real64> blacks;
  std::string text;  // all it printed
};

inline LibRawFrame LibRawIdentify(const std::string& path, const std::string& out) {
  LibRawFrame frame;
  EXPECT_EQ(RunProgram({"raw-identify", "-v", path}, out), 0);
  frame.text = Slurp(out);
  const std::string& text = frame.text;
  std::smatch m;
  // The inset's position is left out when LibRaw does not know it.
  if (std::regex_search(text, m,
                        std::regex("Raw inset, width x height: (\\d+) x (\\d+)( left: (\\d+) top: (\\d+))?"))) {
    const int32 w = std::stoi(m[1]), h = std::stoi(m[2]);
    frame.placed = m[3].matched;
    const int32 l = frame.placed ? std::stoi(m[4]) : 0, t = frame.placed ? std::stoi(m[5]) : 0;
    frame.inset = dng_int_rect(t, l, t + h, l + w);
  }
  // Each channel's black: the common "black" and the channel's own.
  real64 common = 0;
  if (std::regex_search(text, m, std::regex("\nblack: (\\d+)"))) common = std::stod(m[1]);
  std::vector<real64> own(4, 0.0);
  if (std::regex_search(text, m, std::regex("cblack\\[0 \\.\\. 3\\]: ([0-9 ]+)"))) {
    std::istringstream in(m[1].str());
    for (real64& v : own) in >> v;
  }
  for (real64 v : own) frame.blacks.push_back(common + v);
  return frame;
}

// LibRaw's visible area and blacks against the negative's crop and blacks
// (the 2 x 2 pattern's four, compared as a set, since LibRaw keeps them by
// colour). The stage-1 image starts at (`top`, `left`) of the file's raw
// frame.
inline void ExpectLibRawFrame(const std::string& path, const std::string& out, const dng_negative& negative,
                              int32 top = 0, int32 left = 0, bool blacks = true) {
  const LibRawFrame frame = LibRawIdentify(path, out);
  const dng_linearization_info* info = negative.GetLinearizationInfo();
  ASSERT_TRUE(info);
  const dng_int_rect& active = info->fActiveArea;
  const int32 t = top + active.t + int32(negative.DefaultCropOriginV().AsReal64());
  const int32 l = left + active.l + int32(negative.DefaultCropOriginH().AsReal64());
  const dng_int_rect crop(t, l, t + int32(negative.DefaultCropSizeV().AsReal64()),
                          l + int32(negative.DefaultCropSizeH().AsReal64()));
  // LibRaw names a visible area for few formats; where it does, it is ours.
  if (frame.placed) {
    EXPECT_EQ(frame.inset, crop) << "LibRaw's visible area:\n" << frame.text;
  } else if (!frame.inset.IsEmpty()) {
    EXPECT_EQ(frame.inset.Size(), crop.Size()) << "LibRaw's visible area:\n" << frame.text;
  }
  if (!blacks) return;
  std::vector<real64> ours;
  for (uint32 k = 0; k < 4; ++k)
    ours.push_back(info->fBlackLevel[(k / 2) % info->fBlackLevelRepeatRows][(k % 2) % info->fBlackLevelRepeatCols][0]);
  std::vector<real64> theirs = frame.blacks;
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs) << "LibRaw's blacks:\n" << frame.text;
}

}  // namespace kestrin_test
