// The lens-profile manager: its life cycle, the caches that spare the
// catalogue (answers of "nothing" included), the per-shot nodes, and
// lookups and evictions from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_cache.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_interpolator.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"

namespace lens_profile_manager_test {

using namespace raw_lens_test;
using raw_stages_test::ScaleWarp;
namespace fs = std::filesystem;

namespace {

wz_lens_profile_match_key KeyFor(const char* model) {
  wz_lens_profile_match_key key;
  key.fExifMake.Set("Canon");
  key.fExifModel.Set(model);
  key.fCameraModelName.Set(model);
  key.fLens.fLensName.Set("EF24-70mm f/2.8L USM");
  key.fLens.fLensID.Set("230");
  key.fSensorFormatFactor = 1.6;
  key.ComputeFingerprint();
  return key;
}

// Another make's camera and lens: no installed profile fits.
wz_lens_profile_match_key UnfitKey() {
  wz_lens_profile_match_key key = KeyFor("Nikon D3");
  key.fExifMake.Set("Nikon");
  key.fLens.fLensName.Set("AF-S 50mm f/1.4G");
  key.fLens.fLensID.Set("");
  key.ComputeFingerprint();
  return key;
}

wz_lens_profile_id IdNamed(const char* name) {
  wz_lens_profile_id id;
  id.fName.Set(name);
  return id;
}

wz_auto_ca_key CAKey(uint32 n) {
  wz_auto_ca_key key;
  for (int i = 0; i < 4; ++i) key.fID.data[i] = uint8(n >> (8 * i));
  key.fHash = key.fID.FoldTo32();
  return key;
}

wz_lens_profile Zoom(real64 k1) {
  wz_lens_profile profile;
  profile.SetInfo(BasicInfo());
  profile.AppendNode(DistortionNode(24.0, k1));
  profile.AppendNode(DistortionNode(70.0, k1));
  return profile;
}

wz_lens_profile_interpolator_key ShotKey(wz_lens_profile& profile, real64 focalLength) {
  wz_lens_profile_interpolator_key key(profile);
  key.fFocalLength = focalLength;
  key.fFocusDistance = 3.0;
  key.fApertureValue = 6.0;
  key.fPlaneCount = 3;
  key.ComputeFingerprint();
  return key;
}

class LensProfileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wz_file_system_initialize();
    fs::create_directories(fTemp / "user");
    kestrin_test::WriteFile(fTemp / "user/Canon 5D.lcp", PacketStart() + ElementItem(BasicFields()) + PacketEnd());
    fUser = wz_new_directory_for_path(fTemp / "user");
    fManager = std::make_unique<wz_lens_profile_manager>(
        std::make_unique<wz_lens_profile_db>(wz_file_system::Get(), fUser.get(), nullptr));
  }
  void TearDown() override {
    fManager.reset();
    wz_file_system_terminate();
  }

  kestrin_test::TempFolder fTemp{"kestrin-lensmanager"};
  std::unique_ptr<wz_directory> fUser;
  std::unique_ptr<wz_lens_profile_manager> fManager;
};

TEST(LensProfileManagerLifeCycle, MisuseIsAProgramError) {
  EXPECT_FALSE(wz_lens_profile_manager::Exists());
  EXPECT_EQ(DngErrorOf(wz_lens_profile_manager::Get), dng_error_program);
  EXPECT_EQ(DngErrorOf(wz_lens_profile_manager::Terminate), dng_error_program);
  wz_lens_profile_manager::Initialize();
  EXPECT_EQ(DngErrorOf(wz_lens_profile_manager::Initialize), dng_error_program);
  EXPECT_NE(wz_lens_profile_manager::Get(), nullptr);
  // Without a file system there is no catalogue: every lookup answers nothing.
  EXPECT_TRUE(wz_lens_profile_manager::Get()->FindProfileForKey(KeyFor("Canon EOS 5D")).fName.IsEmpty());
  EXPECT_EQ(wz_lens_profile_manager::Get()->LoadProfile(IdNamed("Bench profile")), nullptr);
  wz_lens_profile_manager::Terminate();
  EXPECT_FALSE(wz_lens_profile_manager::Exists());
  EXPECT_EQ(DngErrorOf(wz_lens_profile_manager::Terminate), dng_error_program);
}

TEST_F(LensProfileManagerTest, SecondLookupsOfKeysAndIdsSearchNothing) {
  wz_lens_profile_manager& m = *fManager;
  // Both answers, "this profile" and "none", are kept.
  struct Lookup {
    const char* what;
    std::function<bool()> call;  // true when the lookup found something
    bool found;
  };
  const Lookup lookups[] = {
      {"a fitting match key", [&] { return m.FindProfileForKey(KeyFor("Canon EOS 5D")).fName.NotEmpty(); }, true},
      {"a key nothing fits", [&] { return m.FindProfileForKey(UnfitKey()).fName.NotEmpty(); }, false},
      {"an installed id",
       [&] {
         wz_lens_profile_id full;
         return m.ResolveProfileId(IdNamed("Bench profile"), full) && full.fFileName.Matches("Canon 5D.lcp", true) &&
                !full.fDigest.IsNull();
       },
       true},
      {"an unknown id", [&] { return m.LoadProfile(IdNamed("No such profile")) != nullptr; }, false},
  };
  for (const Lookup& l : lookups) {
    const uint64 before = m.DatabaseSearches();
    EXPECT_EQ(l.call(), l.found) << l.what;
    EXPECT_EQ(m.DatabaseSearches(), before + 1) << l.what;
    EXPECT_EQ(l.call(), l.found) << l.what;
    EXPECT_EQ(m.DatabaseSearches(), before + 1) << l.what;
  }

  // The id's cached position serves the loads too.
  const uint64 before = m.DatabaseSearches();
  const std::unique_ptr<wz_lens_profile> profile = m.LoadProfile(IdNamed("Bench profile"));
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Nodes().size(), 1u);
  wz_lens_profile_info info;
  EXPECT_TRUE(m.GetProfileInfo(IdNamed("Bench profile"), info));
  EXPECT_STREQ(info.fLensPrettyName.Get(), "Canon EF 24-70mm");
  EXPECT_EQ(m.DatabaseSearches(), before);
  // No name, no lookup.
  EXPECT_FALSE(m.GetProfileInfo(wz_lens_profile_id(), info));

  // The installed profile is a raw one: it suits raw keys only.
  wz_lens_profile_match_key rendered = KeyFor("Canon EOS 5D");
  rendered.fIsRaw = false;
  EXPECT_TRUE(m.ProfileSuitsKey(IdNamed("Bench profile"), KeyFor("Canon EOS 5D")));
  EXPECT_FALSE(m.ProfileSuitsKey(IdNamed("Bench profile"), rendered));
  EXPECT_FALSE(m.ProfileSuitsKey(IdNamed("No such profile"), KeyFor("Canon EOS 5D")));
  EXPECT_FALSE(ProfileSuitsKey(IdNamed("Bench profile"), KeyFor("Canon EOS 5D")));  // no running manager
}

TEST(LensProfileCache, ABucketKeepsItsEightNewestOrMostRecentlyFound) {
  struct key {
    uint32 fHash;
    bool operator==(const key& o) const { return fHash == o.fHash; }
  };
  // 256 buckets of at most 8: keys n · 256 + 3 all fall into bucket 3.
  wz_lens_profile_cache<key, int> cache(8, 8, true);
  const auto k = [](uint32 n) { return key{n * 256 + 3}; };
  cache.Insert(key{7}, 700);
  for (uint32 n = 0; n < 8; ++n) cache.Insert(k(n), int(n));
  int value = -1;
  ASSERT_TRUE(cache.Find(k(0), value));  // the oldest is now the most recent
  EXPECT_EQ(value, 0);
  cache.Insert(k(8), 8);
  EXPECT_FALSE(cache.Find(k(1), value));
  for (uint32 n : {0u, 2u, 8u}) EXPECT_TRUE(cache.Find(k(n), value)) << n;
  EXPECT_TRUE(cache.Find(key{7}, value));  // another bucket keeps its entry
  EXPECT_EQ(cache.Size(), 9u);

  // Without a limit nothing goes; Peek does not reorder.
  wz_lens_profile_cache<key, int> open(1, 0, false);  // raised to 4 buckets
  EXPECT_EQ(open.BucketCount(), 4u);
  for (uint32 n = 0; n < 100; ++n) open.Insert(key{n * 4}, int(n));
  EXPECT_EQ(open.Size(), 100u);
  EXPECT_TRUE(open.Peek(key{0}, value));
  EXPECT_EQ(value, 0);
}

TEST_F(LensProfileManagerTest, NodesAreCachedPerShotOnlyForTheirOwnProfile) {
  wz_lens_profile a = Zoom(-0.1), b = Zoom(-0.2);
  const wz_lens_profile_interpolator_key key = ShotKey(a, 35.0);
  // A key built for a is no key for b: nothing is answered or kept.
  EXPECT_EQ(fManager->NodeForKey(key, b), nullptr);
  EXPECT_EQ(fManager->NodeForKey(key, b), nullptr);

  const std::unique_ptr<wz_lens_profile_node> first = fManager->NodeForKey(key, a);
  ASSERT_NE(first, nullptr);
  EXPECT_LT(first->fDistortion.fRadial[0], 0.0);
  // Now cached: a copy comes back, whichever profile is handed over.
  const std::unique_ptr<wz_lens_profile_node> again = fManager->NodeForKey(key, b);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again.get(), first.get());
  EXPECT_TRUE(*again == *first);

  wz_lens_profile_interpolator_key invalid = key;
  invalid.fPlaneCount = 0;
  EXPECT_EQ(fManager->NodeForKey(invalid, a), nullptr);
}

TEST_F(LensProfileManagerTest, ManyThreadsLookUpAndEvictTogether) {
  // Prepared before it is shared, as profiles are: its digest is known.
  wz_lens_profile zoom = Zoom(-0.1);
  std::vector<wz_lens_profile_interpolator_key> shots;
  for (uint32 i = 0; i < 40; ++i) shots.push_back(ShotKey(zoom, 24.0 + i));
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->Metadata().GetExif()->fModel.Set("Pentax Q");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (uint32 t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (uint32 i = 0; i < 60; ++i) {
        if (fManager->FindProfileForKey(i % 2 ? KeyFor("Canon EOS 5D") : UnfitKey()).fName.IsEmpty() != !(i % 2))
          ++failures;
        wz_lens_profile_id full;
        if (!fManager->ResolveProfileId(IdNamed("Bench profile"), full)) ++failures;
        if (!fManager->NodeForKey(shots[(i + t) % 40], zoom)) ++failures;
        // 480 distinct keys through a store of 200: evictions all along.
        fManager->AddAutoCAWarp(CAKey(t * 1000 + i), ScaleWarp(1.0 + i * 1e-4, 0.0));
        // Another thread may have evicted it already; a warp found is the right one.
        const std::unique_ptr<wz_warp_transform> found = fManager->LookupAutoCAWarp(CAKey(t * 1000 + i / 2));
        if (found && !found->IsEqual(ScaleWarp(1.0 + (i / 2) * 1e-4, 0.0))) ++failures;
        bool overrides = false;
        if (fManager->GetSensorScale(*negative, overrides).h <= 0.0 || !overrides) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fManager->AutoCACacheSize(), 200u);
}

}  // namespace

}  // namespace lens_profile_manager_test
