/*
 * Checks the life cycle of the three lens managers, the starting state of the model support
 * manager, and the pixel density worked out from a sensor format. The managers are process-wide,
 * so each test that starts one also ends it and leaves the next test a clean start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/pipe/wz_sensor_format.h"
#include "tests/support/ErrorCode.h"

TEST(LensManagers, InitializeAndTerminateRefuseTheWrongOrder) {
  struct Case {
    void (*initialize)();
    void (*terminate)();
  };
  const Case cases[] = {
      {wz_lens_profile_manager::Initialize, wz_lens_profile_manager::Terminate},
      {wz_lens_profile_default_manager::Initialize, wz_lens_profile_default_manager::Terminate},
      {wz_model_support_manager::Initialize, wz_model_support_manager::Terminate},
  };
  for (const Case& c : cases) {
    // Terminate without a live manager and a second Initialize are both program errors. The last
    // call repeats the first check after a full cycle.
    EXPECT_EQ(DngErrorOf(c.terminate), dng_error_program);
    EXPECT_EQ(DngErrorOf(c.initialize), 0);
    EXPECT_EQ(DngErrorOf(c.initialize), dng_error_program);
    EXPECT_EQ(DngErrorOf(c.terminate), 0);
    EXPECT_EQ(DngErrorOf(c.terminate), dng_error_program);
  }
}

TEST(LensManagers, ModelSupportStartsFlaggedAndEmpty) {
  wz_model_support_manager::Initialize();
  wz_model_support_manager& m = *wz_model_support_manager::Get();
  EXPECT_STREQ(m.Mutex().MutexName(), "wz_model_support_manager");
  EXPECT_EQ(m.Mutex().MutexLevel(), 48);
  EXPECT_TRUE(m.Flag());
  {
    // The record is read under the manager's own mutex. The block releases the lock before
    // Terminate ends the manager that owns it.
    dng_scoped_mutex_lock lock(&m.Mutex());
    EXPECT_TRUE(m.Record().fFlag);
    EXPECT_TRUE(m.Record().fList.empty());
  }
  wz_model_support_manager::Terminate();
}

TEST(LensManagers, PixelsPerMillimetreFromTheSensorFormat) {
  // 0 and 47 are the ends of the accepted index range, and -1 and 48 below lie just outside. The
  // density is the image diagonal in pixels, about 7211 here, over the format's diagonal.
  for (int32 index : {0, 17, 47}) {
    const wz_sensor_format& format = wz_sensor_format_get(index);
    EXPECT_DOUBLE_EQ(wz_lens_pixels_per_millimetre(index, 6000, 4000), std::hypot(6000.0, 4000.0) / format.fDiagonal);
  }
  for (int32 index : {-1, 48}) {
    EXPECT_EQ(DngErrorOf([&] { wz_lens_pixels_per_millimetre(index, 6000, 4000); }), dng_error_program) << index;
  }
}
