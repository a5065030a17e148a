#include "calibration/models/CalibrationException.h"

#include <gtest/gtest.h>

TEST(CalibrationExceptionTest, CodeSurvivesCopyAndWhatIsTheBaseText) {
  try {
    throw CalibrationException(11);
  } catch (const CalibrationException& caught) {
    const CalibrationException e = caught;  // the copy must keep the code
    EXPECT_EQ(e.GetCode(), 11);
    EXPECT_TRUE(e.GetMessage().empty());
    EXPECT_STREQ(e.what(), std::exception().what());
  }
}
