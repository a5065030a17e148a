// Test support: an image a peer wrote (LibRaw's PGM, dcraw's TIFF) as its
// 16-bit samples, read out by numpy so that no reader of ours stands between.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

}  // namespace kestrin_test
