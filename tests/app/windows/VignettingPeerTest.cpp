// The vignette model as a user meets it in the written profile, read back
// by Python's XML parser rather than by our code.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/VignettingFit.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(KESTRIN_BINARY_DIR) + "/app/calibrate_charts/calibrate_charts";

// Prints how many profiles the file holds, how many of them carry a
// perspective model and how many a vignette model.
constexpr const char* kCountModels = R"(
import sys, xml.etree.ElementTree as ET
local = lambda tag: tag.rsplit('}', 1)[-1]
tags = [local(e.tag) for e in ET.parse(sys.argv[1]).iter()]
print(tags.count('ProfileName'), tags.count('PerspectiveModel'), tags.count('VignetteModel'))
)";

// The sample photographs (uneven light, the board far from the corners)
// carry no usable fall-off: fitted anyway, the model's gain went negative
// at the frame corner. The profile goes without one and both the JSON line
// and the messages say why.
TEST(VignettingPeerTest, SampleChartsGetNoVignetteModelAndSayWhy) {
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "vignetting-sample-charts";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string lcp = (dir / "out.lcp").string();
  std::vector<std::string> args = {kProgram, "--squares-x", "10", "--squares-y", "7", "--square-size", "72",
                                   "--out",  lcp};
  std::vector<std::string> images;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRIN_TEST_DATA) / "charts"))
    if (entry.path().extension() == ".jpg") images.push_back(entry.path().string());
  std::sort(images.begin(), images.end());
  ASSERT_EQ(images.size(), 13u);
  args.insert(args.end(), images.begin(), images.end());
  const std::string log = (dir / "log.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram(args, log), 0) << kestrin_test::Slurp(log);
  const std::string output = kestrin_test::Slurp(log);
  const std::string json = output.substr(output.rfind("\n{") + 1);
  const std::string reason = kst::kVignettingNotFittedReason;
  EXPECT_NE(json.find("\"vignetting\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"vignette_status\": \"" + reason + "\"}"), std::string::npos) << json;
  EXPECT_NE(output.find("calibrate_charts: " + reason + "\n"), std::string::npos) << output;

  const std::string counts = (dir / "counts.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kCountModels, lcp}, counts), 0)
      << kestrin_test::Slurp(counts);
  EXPECT_EQ(kestrin_test::Slurp(counts), "1 1 0\n");
}

}  // namespace
