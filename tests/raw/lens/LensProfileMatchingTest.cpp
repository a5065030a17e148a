/*
 * Checks how a camera and lens key is scored against lens profiles and which installed profile
 * wins. The score tests start from a key and a profile that agree, change a few fields and compare
 * the total, where -1 means the profile does not fit. The Hasselblad test covers lens names that
 * end in "@" and a focal length. The last test runs the whole search over files in a temporary
 * folder, where the score comes first and the file name settles a tie.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_lens_profile_matching.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// Shared by the key and the profile below, so the two agree until a case changes one of them.
constexpr const char* kModel = "Canon EOS 5D Mark II";
constexpr const char* kLens = "EF24-105mm f/4L IS USM";

// Has a lens name but neither a lens ID nor a focal range; cases that need those add them.
wz_lens_profile_match_key RawKey() {
  wz_lens_profile_match_key key;
  key.fExifMake.Set("Canon");
  key.fExifModel.Set(kModel);
  key.fCameraModelName.Set(kModel);
  key.fLens.fLensName.Set(kLens);
  key.fIsRaw = true;
  key.fSensorFormatFactor = 1.0;
  return key;
}

// The image size is filled in because a profile without one is scored differently: it earns 2
// points of its own.
wz_lens_profile_info RawProfile() {
  wz_lens_profile_info info;
  info.fMake.Set("Canon");
  info.fModel.Set(kModel);
  info.fUniqueCameraModel.Set(kModel);
  info.fLens.fLensName.Set(kLens);
  info.fCameraPrettyName.Set(kModel);
  info.fLensPrettyName.Set("Canon EF 24-105mm");
  info.fIsRaw = true;
  info.fSensorFormatFactor = 1.0;
  info.fImageWidth = 5616;
  info.fImageLength = 3744;
  return info;
}

// Whole millimetres for the shortest and longest focal length, then f/4 at both ends, in the order
// of the Exif lens specification.
void SetRange(wz_lens_info& lens, uint32 shortest, uint32 longest) {
  lens.fLensInfo[0] = dng_unsigned_rational(shortest, 1);
  lens.fLensInfo[1] = dng_unsigned_rational(longest, 1);
  lens.fLensInfo[2] = dng_unsigned_rational(4, 1);
  lens.fLensInfo[3] = dng_unsigned_rational(4, 1);
}

// The flags are derived from the key as it stands, so a case must finish its changes to the key
// before this is called.
int32 Score(const wz_lens_profile_match_key& key, const wz_lens_profile_info& profile) {
  return ScoreDiduRavaver(key, profile, wz_lens_match_flags::FromKey(key));
}

TEST(LensProfileMatchingTest, ScoresFollowWhatConfirmsTheLens) {
  // 100 for the name, 1 for the maker name, 3 for make, model and camera
  // model, 1 for a sensor at least as large.
  EXPECT_EQ(Score(RawKey(), RawProfile()), 105);

  // Both edits are plain function pointers, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* what;
    void (*key)(wz_lens_profile_match_key&);
    void (*profile)(wz_lens_profile_info&);
    int32 score;
  };
  // In the sensor cases at the end a larger factor means a smaller sensor: a key of 1.5 gets the
  // point from a profile of 1.0 but not from one of 1.6, and a factor of 0 in the key gets none.
  const Case cases[] = {
      {"a rendered profile for a raw key", [](wz_lens_profile_match_key&) {},
       [](wz_lens_profile_info& p) { p.fIsRaw = false; }, -1},
      {"a raw profile for a rendered key", [](wz_lens_profile_match_key& k) { k.fIsRaw = false; },
       [](wz_lens_profile_info&) {}, -1},
      {"a generic name alone confirms nothing",
       [](wz_lens_profile_match_key& k) { k.fLens.fLensName.Set("70-200mm f/2.8"); },
       [](wz_lens_profile_info& p) { p.fLens.fLensName.Set("70-200mm f/2.8"); }, -1},
      {"another specific name", [](wz_lens_profile_match_key&) {},
       [](wz_lens_profile_info& p) { p.fLens.fLensName.Set("EF24-70mm f/2.8L USM"); }, -1},
      {"a lens ID the profile lacks", [](wz_lens_profile_match_key& k) { k.fLens.fLensID.Set("237"); },
       [](wz_lens_profile_info&) {}, -1},
      {"name and shared ID", [](wz_lens_profile_match_key& k) { k.fLens.fLensID.Set("237"); },
       [](wz_lens_profile_info& p) {
         // The profile's main ID differs and just the alternate one matches, which is enough: 105
         // + 10 = 115.
         p.fLens.fLensID.Set("1");
         p.fLens.fAlternateLensIDs.emplace_back("237");
       },
       115},
      {"ID and range without a name, another camera",
       [](wz_lens_profile_match_key& k) {
         // Without the name its 100 points are gone, but ID and range together still confirm the
         // lens on another camera, for a total of 24.
         k.fLens.fLensName.Clear();
         k.fLens.fLensID.Set("237");
         SetRange(k.fLens, 24, 105);
         k.fExifModel.Set("Canon EOS 6D");
         k.fCameraModelName.Set("Canon EOS 6D");
       },
       [](wz_lens_profile_info& p) {
         p.fLens.fLensID.Set("237");
         SetRange(p.fLens, 24, 105);
       },
       10 + 10 + 1 + 1 + 1 + 1},
      {"a range alone needs the same camera",
       [](wz_lens_profile_match_key& k) {
         // The same other camera as in the case before, but with no lens ID the matching range is
         // no longer enough.
         k.fLens.fLensName.Clear();
         SetRange(k.fLens, 24, 105);
         k.fExifModel.Set("Canon EOS 6D");
         k.fCameraModelName.Set("Canon EOS 6D");
       },
       [](wz_lens_profile_info& p) { SetRange(p.fLens, 24, 105); }, -1},
      {"a range alone on the same camera, any image size",
       [](wz_lens_profile_match_key& k) {
         k.fLens.fLensName.Clear();
         SetRange(k.fLens, 24, 105);
       },
       [](wz_lens_profile_info& p) {
         SetRange(p.fLens, 24, 105);
         // A profile with no image size is meant for any size and earns 2 points, which brings the
         // total to 18.
         p.fImageWidth = p.fImageLength = 0;
       },
       10 + 4 + 1 + 1 + 2},
      {"no lens data: a camera-wide profile, case ignored",
       [](wz_lens_profile_match_key& k) {
         // The key now knows nothing about the lens, so just a profile that names no lens fits;
         // here that scores 4, far below the 105 of a match by name.
         k.fLens.fLensName.Clear();
         k.fExifModel.Set("CANON EOS 5D MARK II");
       },
       [](wz_lens_profile_info& p) { p.fLens.fLensName.Clear(); }, 1 + 1 + 1 + 1},
      {"no lens data: a profile of a lens", [](wz_lens_profile_match_key& k) { k.fLens.fLensName.Clear(); },
       [](wz_lens_profile_info&) {}, -1},
      {"no lens data: another model",
       [](wz_lens_profile_match_key& k) {
         k.fLens.fLensName.Clear();
         k.fExifModel.Set("Canon EOS 6D");
       },
       [](wz_lens_profile_info& p) { p.fLens.fLensName.Clear(); }, -1},
      {"no lens data: another unique camera model",
       [](wz_lens_profile_match_key& k) {
         // The Exif model still agrees here; the camera model name alone is enough to rule the
         // profile out.
         k.fLens.fLensName.Clear();
         k.fCameraModelName.Set("Canon EOS 5D Mark II (modified)");
       },
       [](wz_lens_profile_info& p) { p.fLens.fLensName.Clear(); }, -1},
      {"a larger sensor's profile earns the point", [](wz_lens_profile_match_key& k) { k.fSensorFormatFactor = 1.5; },
       [](wz_lens_profile_info& p) { p.fSensorFormatFactor = 1.0; }, 105},
      {"a smaller sensor's profile does not", [](wz_lens_profile_match_key& k) { k.fSensorFormatFactor = 1.5; },
       [](wz_lens_profile_info& p) { p.fSensorFormatFactor = 1.6; }, 104},
      {"an unknown sensor earns nothing", [](wz_lens_profile_match_key& k) { k.fSensorFormatFactor = 0; },
       [](wz_lens_profile_info&) {}, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pair for each case, so that no change carries over to the next.
    wz_lens_profile_match_key key = RawKey();
    wz_lens_profile_info profile = RawProfile();
    c.key(key);
    c.profile(profile);
    EXPECT_EQ(Score(key, profile), c.score);
  }
}

TEST(LensProfileMatchingTest, HasselbladNamesCarryAPositiveFocalLength) {
  wz_lens_profile_info profile;
  // No image size is set, and the name match depends on that, as the sized copy further down
  // shows.
  profile.fMake.Set("Hasselblad");
  profile.fModel.Set("H3D");
  profile.fLens.fLensName.Set("Lens A");
  profile.fCameraPrettyName.Set("Hasselblad H3D");
  profile.fLensPrettyName.Set("Lens A");
  // After the "@" come digits alone, with no sign, space, unit or leading zero, and the number
  // must be above 0. The last name fails too: 99999999999 does not fit in 32 bits.
  const struct {
    const char* name;
    bool matches;
  } cases[] = {{"Lens A@80", true},   {"lens a@120", true},  {"Lens A@080", false},        {"Lens A@-80", false},
               {"Lens A@+80", false}, {"Lens A@0", false},   {"Lens A@80mm", false},       {"Lens A@", false},
               {"Lens A 80", false},  {"Lens A@ 80", false}, {"Lens A@99999999999", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wz_lens_profile_match_key key;
    // Spelled in capitals unlike the profile's make, so the matches below also show that case is
    // ignored.
    key.fExifMake.Set("HASSELBLAD");
    key.fExifModel.Set("H3D");
    key.fLens.fLensName.Set(c.name);
    EXPECT_EQ(MatchesHasselbladLensName(profile, key), c.matches);
    // The name is the lens's whole confirmation; no image size earns 2.
    if (c.matches) {
      // Adds up to 105, with the 100 points of a name match although the key's name has a suffix
      // the profile's name lacks.
      EXPECT_EQ(Score(key, profile), 100 + 1 + 0 + 1 + 1 + 2);
    }
  }
  wz_lens_profile_match_key key;
  key.fExifMake.Set("Hasselblad");
  key.fLens.fLensName.Set("Lens A@80");
  wz_lens_profile_info sized = profile;
  // The same name and make as a matching pair; the image size alone turns the match down.
  sized.fImageWidth = sized.fImageLength = 100;
  EXPECT_FALSE(MatchesHasselbladLensName(sized, key));
  wz_lens_profile_info other = profile;
  other.fMake.Set("Kelbo");
  EXPECT_FALSE(MatchesHasselbladLensName(other, key));
}

TEST(LensProfileMatchingTest, BestProfileIsTheFirstFileOfTheBestScore) {
  kestrin_test::TempFolder temp("kestrin-lensmatch");
  wz_file_system_initialize();
  using namespace raw_lens_test;
  const std::string same = PacketStart() + ElementItem(BasicFields()) + PacketEnd();
  const ProfileFields otherLens = With(BasicFields(), "Lens", "EF70-200mm f/2.8L USM");
  // Two files with the same content tie on score. b.lcp is written first, so the order of writing
  // would favour the wrong one.
  kestrin_test::WriteFile(temp / "b.lcp", same);
  kestrin_test::WriteFile(temp / "a.lcp", same);
  // Sorts before both others but describes another lens, so taking the first file without regard
  // to score would fail the first search.
  kestrin_test::WriteFile(temp / "0.lcp", PacketStart() + ElementItem(otherLens) + PacketEnd());
  // The database receives a raw pointer, so the folder is declared before it and is destroyed
  // after it.
  const auto folder = wz_new_directory_for_path(temp.Path().string());
  wz_lens_profile_db db(wz_file_system::Get(), folder.get(), nullptr);
  ASSERT_TRUE(db.Refresh());

  wz_lens_profile_match_key key;
  key.fExifMake.Set("Canon");
  key.fExifModel.Set("Canon EOS 5D");
  key.fLens.fLensName.Set("EF24-70mm f/2.8L USM");
  EXPECT_STREQ(db.FindBestProfile(key).fFileName.Get(), "a.lcp");
  key.fLens.fLensName.Set("EF70-200mm f/2.8L USM");
  EXPECT_STREQ(db.FindBestProfile(key).fFileName.Get(), "0.lcp");
  key.fLens.fLensName.Set("EF100mm f/2.8 Macro");
  // No file is for this lens, and an empty name is how the search reports that nothing fits.
  EXPECT_TRUE(db.FindBestProfile(key).fName.IsEmpty());
  wz_file_system_terminate();
}

}  // namespace
