/*
 * Starts and stops the engine in one process and compares which services run before, during and
 * after. Now() gathers the state of the services into one value, which the tests compare with
 * everything, nothing or a chosen mixture. The fixture makes each test begin with nothing running
 * and shuts the engine down afterwards. The tests also cover settings that must return to their
 * defaults, refused second starts and a start that fails part way.
 */
#include <gtest/gtest.h>

#include <string>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_default_manager.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/pipe/wz_engine.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_fingerprint_cache.h"
#include "raw/pipe/wz_scratch.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/pipe/wz_zelv_context.h"
#include "tests/support/ErrorCode.h"

namespace {

// Every service the start-up starts, as one picture.
struct services {
  bool fileSystem, xmp, zelv, defaults, lens, lensDefaults, modelSupport, fingerprints, scratch, retouch, results;
  // The defaulted comparison covers every flag, so one EXPECT_EQ catches a service that is missing
  // as well as one left running.
  bool operator==(const services&) const = default;
};

// The values are matched to the fields by position, so this list must keep the order of the
// declaration.
services Now() {
  return {wz_file_system::Get() != nullptr,
          dng_xmp_toolkit::IsInitialized(),
          wz_zelv_context() != nullptr,
          wz_default_manager::Get() != nullptr,
          wz_lens_profile_manager::Exists(),
          wz_lens_profile_default_manager::Exists(),
          wz_model_support_manager::Get() != nullptr,
          wz_fingerprint_cache_exists(),
          wz_scratch_running(),
          wz_retouch_cache_exists(),
          wz_stage_result_cache_get() != nullptr};
}

// Each field needs its own true here; a field added without one would silently become false, which
// is also how kNone gets its values.
constexpr services kAll{true, true, true, true, true, true, true, true, true, true, true};
constexpr services kNone{};

class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other suites of this program may have left services running that the
    // engine would then leave alone.
    dng_xmp_toolkit::TerminateSDK();
    wz_default_manager::Terminate();
    wz_fingerprint_cache_stop();
    wz_file_system_terminate();
    // A fatal failure in SetUp keeps the test body from running on top of leftover services.
    ASSERT_EQ(Now(), kNone);
  }
  // Runs after tests that already stopped the engine too, which relies on a repeated shut-down
  // being harmless.
  void TearDown() override { wz_engine_terminate(); }
};

TEST_F(EngineStart, StartsAndStopsTwiceInOneProcess) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The third argument sets the negative cache switch, and a final 0 selects the default tile
    // budget. The second round shows that shut-down leaves nothing behind that blocks a new start.
    wz_engine_initialize(nullptr, false, true, 0);
    EXPECT_TRUE(wz_engine_running());
    EXPECT_EQ(Now(), kAll);
    EXPECT_EQ(wz_tile_budget(), kWZDefaultTileBudget);
    EXPECT_EQ(wz_retouch_cache_budget(), kWZRetouchCacheDefaultBudget);
    EXPECT_EQ(wz_stage_result_cache_get()->Limit(), kWZStageResultCacheDefaultLimit);
    EXPECT_TRUE(wz_engine_negative_cache_switch());
    wz_engine_terminate();
    EXPECT_FALSE(wz_engine_running());
    EXPECT_EQ(Now(), kNone);
    // A repeated shut-down finds nothing to stop and throws nothing.
    EXPECT_NO_THROW(wz_engine_terminate());
  }
}

TEST_F(EngineStart, ReadingStartStartsTheSameServicesWithoutTheNegativeCache) {
  wz_engine_initialize_for_reading(nullptr, false, 131072);
  EXPECT_TRUE(wz_engine_running());
  EXPECT_EQ(Now(), kAll);
  EXPECT_EQ(wz_tile_budget(), 131072u);
  EXPECT_FALSE(wz_engine_negative_cache_switch());
  // Both kinds of start share one running state, so a normal start is refused after a reading
  // start.
  EXPECT_EQ(DngErrorOf([] { wz_engine_initialize(nullptr, false, false, 0); }), dng_error_program);
  wz_engine_terminate();
  EXPECT_EQ(Now(), kNone);
  EXPECT_EQ(wz_tile_budget(), kWZDefaultTileBudget);
}

TEST_F(EngineStart, SecondStartWithoutStopIsAProgramErrorAndKeepsTheEngine) {
  wz_engine_initialize(nullptr, false, false, 0);
  EXPECT_EQ(DngErrorOf([] { wz_engine_initialize(nullptr, false, false, 0); }), dng_error_program);
  EXPECT_TRUE(wz_engine_running());
  EXPECT_EQ(Now(), kAll);
  EXPECT_FALSE(wz_engine_negative_cache_switch());
}

TEST_F(EngineStart, ShutDownAfterAHalfStartStopsOnlyWhatStarted) {
  // A lens-profile manager that someone else made stops the start half way.
  wz_lens_profile_manager::Initialize();
  EXPECT_EQ(DngErrorOf([] { wz_engine_initialize(nullptr, true, true, 0); }), dng_error_program);
  EXPECT_FALSE(wz_engine_running());
  EXPECT_TRUE(wz_default_manager::Get() != nullptr);  // the steps before it are done
  EXPECT_FALSE(wz_scratch_running());                 // and those after it are not

  // The engine does not count as running after the failed start, yet this call still has to stop
  // the services that were started.
  EXPECT_NO_THROW(wz_engine_terminate());
  services left = kNone;
  left.lens = true;  // not the engine's to stop
  EXPECT_EQ(Now(), left);
  // The test made this manager and must remove it, or the next start would fail at the same step.
  wz_lens_profile_manager::Terminate();

  wz_engine_initialize(nullptr, false, true, 0);
  EXPECT_EQ(Now(), kAll);
}

TEST_F(EngineStart, ScratchBlockSizeLastsUntilShutDown) {
  wz_engine_initialize(nullptr, false, true, 131072);
  EXPECT_EQ(wz_tile_budget(), 131072u);
  wz_engine_terminate();
  EXPECT_EQ(wz_tile_budget(), kWZDefaultTileBudget);
}

TEST_F(EngineStart, ExtraNamespacesAndCreatorTool) {
  // The pair of null pointers ends the list.
  const dng_xmp_namespace extra[] = {{"http://example.com/kestrin-test/1.0/", "kstt"}, {nullptr, nullptr}};
  wz_engine_initialize(extra, false, true, 0);
  dng_xmp_toolkit xmp;
  xmp.MakeMeta();
  // Setting a property in the extra namespace shows that its registration reached the toolkit.
  EXPECT_NO_THROW(xmp.Set("http://example.com/kestrin-test/1.0/", "Probe", "1"));
  EXPECT_TRUE(xmp.HasNameSpace("http://example.com/kestrin-test/1.0/"));
  EXPECT_STREQ(kWZCreatorTool, "Kestrin 7.2 (Linux)");
}

}  // namespace
