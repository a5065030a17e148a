// The automatic lateral-CA cache: least recently used out of 200, copies
// in and out, and the lens-profile manager offering it to the stages while
// it exists.
#include <gtest/gtest.h>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/lens/wz_auto_ca_warp_cache.h"
#include "raw/lens/wz_lens_managers.h"
#include "tests/raw/stages/ScaleWarp.h"

using raw_stages_test::ScaleWarp;

namespace {

wz_auto_ca_key Key(uint32 n) {
  wz_auto_ca_key key;
  key.fID.data[0] = uint8(n);
  key.fID.data[1] = uint8(n >> 8);
  key.fHash = key.fID.FoldTo32();
  return key;
}

bool Holds(wz_auto_ca_warp_cache& cache, uint32 n) {
  const std::unique_ptr<wz_warp_transform> warp = cache.Lookup(Key(n));
  return warp && warp->IsEqual(ScaleWarp(1.0 + n * 1e-3, 0.0));
}

}  // namespace

TEST(AutoCAWarpCache, KeepsTheMostRecentlyUsed200) {
  wz_auto_ca_warp_cache cache;
  EXPECT_EQ(cache.Lookup(Key(0)), nullptr);
  for (uint32 n = 0; n < 200; ++n) cache.Add(Key(n), ScaleWarp(1.0 + n * 1e-3, 0.0));
  EXPECT_EQ(cache.Size(), 200u);
  EXPECT_TRUE(Holds(cache, 0));  // now the most recent
  cache.Add(Key(200), ScaleWarp(1.2, 0.0));
  EXPECT_EQ(cache.Size(), 200u);
  EXPECT_FALSE(Holds(cache, 1));  // the least recently used went
  EXPECT_TRUE(Holds(cache, 0));
  EXPECT_TRUE(Holds(cache, 2));

  // Adding a key again replaces its warp without growing the cache.
  cache.Add(Key(2), ScaleWarp(2.0, 0.0));
  EXPECT_EQ(cache.Size(), 200u);
  EXPECT_TRUE(cache.Lookup(Key(2))->IsEqual(ScaleWarp(2.0, 0.0)));

  // What comes out is a copy of what was kept, never the kept one.
  const std::unique_ptr<wz_warp_transform> a = cache.Lookup(Key(0)), b = cache.Lookup(Key(0));
  EXPECT_NE(a.get(), b.get());
}

TEST(AutoCAWarpCache, TheLensProfileManagerOffersItWhileItExists) {
  EXPECT_EQ(wz_installed_lens_corrections(), nullptr);
  wz_lens_profile_manager::Initialize();
  wz_lens_profile_manager* manager = wz_lens_profile_manager::Get();
  EXPECT_EQ(wz_installed_lens_corrections(), manager);
  AddAutoCAWarp(Key(5), ScaleWarp(0.9, 0.1));
  EXPECT_EQ(manager->AutoCACacheSize(), 1u);
  const std::unique_ptr<wz_warp_transform> found = LookupAutoCAWarp(Key(5));
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->IsEqual(ScaleWarp(0.9, 0.1)));
  EXPECT_EQ(LookupAutoCAWarp(Key(6)), nullptr);

  wz_host host;
  wz_negative negative(host);
  EXPECT_EQ(LensProfileWarp(host, negative, wz_params(), false), nullptr);

  wz_lens_profile_manager::Terminate();
  EXPECT_EQ(wz_installed_lens_corrections(), nullptr);
  EXPECT_EQ(LookupAutoCAWarp(Key(5)), nullptr);
  AddAutoCAWarp(Key(5), ScaleWarp(0.9, 0.1));  // nothing to keep it in: no effect
}
