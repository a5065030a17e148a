// Every camera profile Debian ships with rawtherapee-data loads, is valid,
// and has the fingerprint an independent reader computes from the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/RunProgram.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_memory_stream.h"
#include "tests/support/Peers.h"

namespace {

namespace fs = std::filesystem;

const char* const kProfiles = "/usr/share/rawtherapee/dcpprofiles";

// The buffer holds two hex digits for each of the 16 bytes and a closing zero.
std::string Hex(const dng_digest16& d) {
  char text[33];
  d.ToHexText(text);
  return text;
}

TEST(DngCameraProfilePeer, EveryShippedProfileLoadsWithTheReferenceFingerprint) {
  // Has to come first: the directory iterator below throws when the directory does not exist.
  KESTRIN_NEED_PEERS(kProfiles);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kProfiles)) {
    if (entry.path().extension() == ".dcp") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 50u);

  const std::string output = (fs::temp_directory_path() / ("dcp_fp_" + std::to_string(::getpid()))).string();
  std::vector<std::string> args = {kestrin_test::kSystemPython,
                                   KESTRIN_SOURCE_DIR "/tests/data/dng/dcp_fingerprint.py"};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(kestrin_test::RunProgram(args, output), 0) << kestrin_test::Slurp(output);
  std::map<std::string, std::string> reference;
  std::istringstream lines(kestrin_test::Slurp(output));
  std::string line;
  // Each line is a path, a tab and a fingerprint, split at the first tab; lines without a tab are
  // passed over.
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) reference[line.substr(0, tab)] = line.substr(tab + 1);
  }
  fs::remove(output);

  for (const std::string& file : files) {
    dng_file_stream stream(file.c_str());
    dng_camera_profile profile;
    ASSERT_TRUE(profile.ParseExtended(stream)) << file;
    // The profile is judged by its own number of camera channels, taken from the rows of its first
    // colour matrix.
    const uint32 channels = profile.ColorMatrix1().Rows();
    EXPECT_TRUE(profile.IsValid(channels)) << file;
    const std::string fingerprint = Hex(profile.Fingerprint());
    // For a profile the reader left out, operator[] gives an empty string, which no fingerprint
    // equals, so the check fails.
    EXPECT_EQ(fingerprint, reference[file]) << file;

    // Parsing again, and a copy, keep the fingerprint and the colour data.
    dng_file_stream again(file.c_str());
    dng_camera_profile second;
    ASSERT_TRUE(second.ParseExtended(again)) << file;
    EXPECT_TRUE(second.SameColorData(profile)) << file;
    dng_camera_profile copy = profile;
    // Drops any digest that came with the copy, so that the fingerprint is computed anew from the
    // copied fields.
    copy.ClearFingerprint();
    EXPECT_EQ(Hex(copy.Fingerprint()), fingerprint) << file;
  }
}

// Every truncation of a shipped profile fails cleanly.
TEST(DngCameraProfilePeer, TruncatedProfilesFailCleanly) {
  const fs::path path = fs::path(kProfiles) / "Canon EOS 5D Mark III.dcp";
  KESTRIN_NEED_PEERS(kProfiles);
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::string bytes = kestrin_test::Slurp(path.string());
  // Tries about 200 lengths spread over the file, from 0 up to but not including the full size:
  // 50000 bytes give steps of 250. The max keeps the step from being 0, and the loop from never
  // ending, on files under 200 bytes.
  for (size_t length = 0; length < bytes.size(); length += std::max<size_t>(1, bytes.size() / 200)) {
    dng_stream stream(bytes.data(), static_cast<uint32>(length));
    dng_camera_profile profile;
    EXPECT_NO_THROW(profile.ParseExtended(stream)) << length;
  }
}

}  // namespace
