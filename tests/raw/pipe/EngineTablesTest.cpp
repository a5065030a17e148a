/*
 * Pins the contents of two fixed engine tables: the named locks with their levels, and the sensor
 * formats with their sizes. Expected rows are written out here and compared by index, so a
 * reordered table fails as well as a changed one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_sensor_format.h"
#include "tests/dng/foundation/DngTestSupport.h"

namespace {

TEST(EngineTables, NamedLocksCarryTheirLevels) {
  struct Case {
    const char* name;
    int32 level;
  } cases[] = {{"gWZNegativeCacheMutex", 13},
               {"gZelvMutex", -1},
               {"gRawDatabaseMutex", -1},
               {"gWZTileMutex", 55},
               {"InitializeMapLinearToNonLinear", -1},
               {"sExternalProfilesMutex", 52},
               {"gParsedCurveMutex", 58},
               {"gUniqueKeyMutex", -1},
               {"gJPEGMutex", 50},
               {"gReadFoveonMutex", 59},
               {"gBrightnessTargetStopsMutex", -1}};
  // Ties the list to the lock count, so a new lock breaks the build until it gets a row here. The
  // loop below indexes both arrays with the same counter.
  static_assert(sizeof(cases) / sizeof(cases[0]) == kWZEngineLockCount);
  for (int i = 0; i < kWZEngineLockCount; ++i) {
    dng_mutex& lock = *wz_engine_locks()[i];
    EXPECT_STREQ(lock.MutexName(), cases[i].name);
    EXPECT_EQ(lock.MutexLevel(), cases[i].level);
    // The lock is released at the end of each pass, so this loop never holds two of them at once.
    dng_scoped_mutex_lock held(lock);
  }
}

TEST(EngineTables, SensorFormats) {
  struct Case {
    int32 index;
    real64 width, height;
    const char* name;
  } cases[] = {{0, 2.4, 1.8, "1/6\""},
               {9, 6.2, 4.65, "PentaxQ"},
               {21, 36.0, 24.0, "35 mm"},
               {44, 36.0, 24.0, "35 mm"},
               {47, 53.7, 40.4, "IQ180"}};
  for (const Case& c : cases) {
    // Formats 21 and 44 share size and name, so only the index tells them apart.
    const wz_sensor_format& f = wz_sensor_format_get(c.index);
    EXPECT_EQ(f.fIndex, c.index);
    EXPECT_EQ(f.fWidth, c.width);
    EXPECT_EQ(f.fHeight, c.height);
    EXPECT_STREQ(f.fName, c.name);
    EXPECT_DOUBLE_EQ(f.fDiagonal, std::hypot(c.width, c.height));
    EXPECT_DOUBLE_EQ(f.fArea, c.width * c.height);
  }
  EXPECT_DOUBLE_EQ(wz_sensor_format_get(21).fCropFactor, 1.0);
  EXPECT_NEAR(wz_sensor_format_get(16).fCropFactor, 1.923, 0.001);  // 4/3"
  // Valid indices run from 0 to 47, and the nearest value on either side is refused. The
  // constructor applies the same upper limit and also refuses a zero width.
  for (int32 bad : {-1, 48}) EXPECT_EQ(DngErrorOf([&] { wz_sensor_format_get(bad); }), 100000);
  EXPECT_EQ(DngErrorOf([] { wz_sensor_format(3, 0.0, 2.0, "flat"); }), 100000);
  EXPECT_EQ(DngErrorOf([] { wz_sensor_format(48, 1.0, 2.0, "past the end"); }), 100000);
}

}  // namespace
