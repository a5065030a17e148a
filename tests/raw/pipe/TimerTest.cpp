#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "raw/pipe/wz_timer.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace timer_test {

using namespace raw_pipe_test;

// Silent unless the timing flag is set; then one line per timed scope, the
// pipe's runs included, with a name that is printed, never interpreted.
TEST(Timer, ReportsOnlyWhileTimingIsOn) {
  testing::internal::CaptureStderr();
  { const wz_timer quiet("quiet"); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  wz_set_timing(true);
  testing::internal::CaptureStderr();
  {
    const wz_timer t("step %s %n");
    EXPECT_GE(t.Elapsed(), 0.0);
  }
  const dng_int_rect image(0, 0, 16, 16);
  RenderTestPipe(image, 1);
  const std::string out = testing::internal::GetCapturedStderr();
  wz_set_timing(false);
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(^step %s %n: \d+\.\d{3} sec\n)"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nwz_pipe::Run: \d+\.\d{3} sec\n$)"))) << out;
}

}  // namespace timer_test
