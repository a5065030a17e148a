#include <gtest/gtest.h>

#include "raw/input/wz_default_manager.h"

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
  params.fProcessVersion = wz_process_version(0x05000000u);
  manager->ApplyDefaults(params, wz_defaults_raw);
  EXPECT_EQ(upgrades, 1);
  EXPECT_EQ(params.fProcessVersion.Code(), wz_process_version::kCurrent);
  EXPECT_EQ(params.Get(wz_Brightness), wz_adjust_param_default(wz_Brightness, wz_defaults_raw));
  uint32_t lookups = 0, found = 7;
  manager->CacheCounters(lookups, found);
  EXPECT_EQ(lookups, 2u);
  EXPECT_EQ(found, 0u);  // no saved defaults yet

  wz_default_manager::Terminate();
  EXPECT_EQ(wz_default_manager::Get(), nullptr);
  wz_default_manager::Terminate();  // nothing left to end
}

}  // namespace
