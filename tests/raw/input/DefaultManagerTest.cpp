/*
 * Follows the one process-wide default manager from before its start until after its end, and
 * checks the settings a negative begins with. Both tests start and end the same static manager,
 * and the first expects none at the outset, so each must leave it terminated. Defaults depend on a
 * kind, raw or rendered, which reaches the manager directly in one test and through the negative
 * in the other.
 */
#include <gtest/gtest.h>

#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

namespace {

TEST(DefaultManager, LifetimeRecordDefaultsAndUpgradeHook) {
  EXPECT_EQ(wz_default_manager::Get(), nullptr);
  wz_default_manager::Initialize();
  wz_default_manager* manager = wz_default_manager::Get();
  ASSERT_NE(manager, nullptr);
  wz_default_manager::Initialize();  // a second start keeps the one manager
  EXPECT_EQ(wz_default_manager::Get(), manager);

  const wz_default_record fresh = manager->Record();
  EXPECT_EQ(fresh.fNegativeCachePath, "");
  EXPECT_EQ(fresh.fNegativeCacheMaximumSize, 1.0);
  EXPECT_EQ(fresh.fNegativeCacheLargePreviewSize, 1024);
  wz_default_record changed{"/var/cache/negatives", 2.5, 2048};
  manager->SetRecord(changed);
  EXPECT_EQ(manager->Record(), changed);

  wz_adjust_params params;
  manager->ApplyDefaults(params, wz_defaults_rendered);
  EXPECT_EQ(params.Get(wz_Brightness), wz_adjust_param_default(wz_Brightness, wz_defaults_rendered));
  int upgrades = 0;
  manager->SetUpgradeHook([&upgrades](wz_adjust_params& p) {
    ++upgrades;
    p.fProcessVersion = wz_process_version(wz_process_version::kCurrent);
  });
  // A code other than the current one makes ApplyDefaults call the hook, which has to bring the
  // version up to date.
  params.fProcessVersion = wz_process_version(0x05000000u);
  manager->ApplyDefaults(params, wz_defaults_raw);
  EXPECT_EQ(upgrades, 1);
  EXPECT_EQ(params.fProcessVersion.Code(), wz_process_version::kCurrent);
  EXPECT_EQ(params.Get(wz_Brightness), wz_adjust_param_default(wz_Brightness, wz_defaults_raw));
  // found starts at 7 so that the 0 expected below must have been written by the call. The two
  // ApplyDefaults calls above account for the two look-ups.
  uint32_t lookups = 0, found = 7;
  manager->CacheCounters(lookups, found);
  EXPECT_EQ(lookups, 2u);
  EXPECT_EQ(found, 0u);  // no saved defaults yet

  wz_default_manager::Terminate();
  EXPECT_EQ(wz_default_manager::Get(), nullptr);
  wz_default_manager::Terminate();  // nothing left to end
}

// Raw files once started from the rendered defaults and rendered files from
// the raw ones (the look-up kind, 1 raw and 2 rendered, was passed as the
// defaults kind, 0 raw and 1 rendered).
TEST(DefaultManager, ARenderStartsFromItsNegativesKindOfDefaults) {
  wz_host host;
  wz_negative negative(host);
  // The first pass runs without a manager: SettingsFor is static and must give the same defaults
  // then.
  for (const bool running : {false, true}) {
    if (running) wz_default_manager::Initialize();
    for (const bool rendered : {false, true}) {
      negative.SetRendered(rendered);
      const int32_t kind = rendered ? wz_defaults_rendered : wz_defaults_raw;
      const wz_params settings = wz_default_manager::SettingsFor(negative);
      EXPECT_EQ(settings.fAdjust.Get(wz_Sharpness), wz_adjust_param_default(wz_Sharpness, kind)) << rendered;
      // The literal values catch a swap of the two kinds that the comparison above, which uses the
      // same constants, could miss.
      EXPECT_EQ(settings.fAdjust.Get(wz_Sharpness), rendered ? 0 : 25) << rendered;
    }
  }
  wz_default_manager::Terminate();
}

}  // namespace
