/*
 * Checks how a stored lens-profile choice is read from a settings packet, written back, compared
 * and resolved into a profile with three amounts. SettingsPlace turns attribute text into a
 * packet, and what its Writer changes its Reader then sees, so a test can seed old values and look
 * at what is left of them. The plain tests run without an installed profile; those on
 * InstalledProfileTest rely on its "Bench profile" for file names, digests and automatic choices.
 * The last test takes the same data through whole adjust settings, serialised bytes and the
 * opening of an image.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_md5.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "tests/raw/lens/LensSettingsPackets.h"

using raw_lens_test::InstalledProfileTest;
using raw_lens_test::SettingsPlace;

namespace {

// Feeds the settings through an MD5 printer, so a test can check that the fingerprint agrees with
// operator== on which settings are the same.
dng_digest16 FingerprintOf(const wz_lens_profile_settings& settings) {
  dng_md5_printer printer;
  settings.Fingerprint(printer);
  return printer.Result();
}

}  // namespace

// A row holds a packet's attributes and the state expected after Read. The setup numbers are 0 for
// LensDefaults, 1 for Auto and 2 for Custom, matched without regard to case. A missing or unknown
// setup makes Read return false, with no name and amounts of 100 even though the packet names a
// profile.
TEST(LensProfileSettings, ReadCases) {
  struct Case {
    const char* what;
    std::string attributes;
    bool read;
    int32 setup;
    int32 distortion, vignetting;
    const char* name;
  };
  // The trailing space lets further attributes be appended directly. The name has to be there for
  // the amount rows, because without one the stored amounts are not taken, as the LensDefaults row
  // shows with its 40.
  const std::string profile = "s:DiduRavaverName='Bench profile' ";
  const Case cases[] = {
      {"lower-case custom", "s:DiduRavaverSetup='custom' " + profile, true, 2, 100, 100, "Bench profile"},
      {"upper-case auto", "s:DiduRavaverSetup='AUTO' " + profile, true, 1, 100, 100, "Bench profile"},
      {"unknown setup", "s:DiduRavaverSetup='Sometimes' " + profile, false, 0, 100, 100, ""},
      {"no setup", profile, false, 0, 100, 100, ""},
      {"250 ignored, 0 taken",
       "s:DiduRavaverSetup='Custom' " + profile + "s:DiduRavaverDistortionScale='250' s:DiduRavaverVignettingScale='0'",
       true, 2, 100, 0, "Bench profile"},
      {"negative and non-finite amounts ignored",
       "s:DiduRavaverSetup='Custom' " + profile +
           "s:DiduRavaverDistortionScale='-5' s:DiduRavaverVignettingScale='nan'",
       true, 2, 100, 100, "Bench profile"},
      {"no profile name: amounts stay default", "s:DiduRavaverSetup='LensDefaults' s:DiduRavaverDistortionScale='40'",
       true, 0, 100, 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsPlace place(c.attributes);
    wz_lens_profile_settings settings;
    // Gives the setup a known start, so the rows that fail to read can expect 0 afterwards.
    settings.fSetup = 0;
    EXPECT_EQ(settings.Read(place.Reader()), c.read);
    EXPECT_EQ(settings.fSetup, c.setup);
    EXPECT_EQ(settings.DistortionScale(), c.distortion);
    EXPECT_EQ(settings.VignettingScale(), c.vignetting);
    EXPECT_STREQ(settings.Active().fId.fName.Get(), c.name);
    // Reading a Custom choice fills both blocks alike; the round trip in WriteCases counts on this
    // when it builds its expected value.
    if (c.setup == 2) {
      EXPECT_TRUE(settings.fCustom == settings.fResolved);
    }
  }
}

TEST(LensProfileSettings, WriteCases) {
  // Not set: the setup is removed and nothing else is written.
  {
    // Starts with a stored setup, so that "<absent>" below proves a removal and not just that
    // nothing was written.
    SettingsPlace place("s:DiduRavaverSetup='Auto'");
    wz_lens_profile_settings settings;
    settings.Reset();
    // A name is present in the resolved block, so it would show up in the packet if Write did not
    // stop at the unset setup.
    settings.fResolved.fId.fName.Set("Bench profile");
    {
      wzs::wz_params_writer writer = place.Writer();
      settings.Write(writer);
    }
    EXPECT_EQ(place.Text("DiduRavaverSetup"), "<absent>");
    EXPECT_EQ(place.Text("DiduRavaverName"), "<absent>");
    EXPECT_FALSE(place.Reader().Exists("DiduRavaverDistortionScale"));
  }
  // Custom: the active params, an invalid amount removed, no digest while
  // the id has none; reading back gives the same settings.
  SettingsPlace place(
      "s:DiduRavaverChromaticAberrationScale='70' s:DiduRavaverDigest='00112233445566778899AABBCCDDEEFF'");
  wz_lens_profile_settings settings;
  settings.fSetup = wz_lens_profile_settings::kCustom;
  settings.fCustom.fId.fName.Set("Bench profile");
  // Index 0 is distortion, 1 chromatic aberration and 2 vignetting.
  settings.fCustom.fAmount[0] = 35;
  // 260 lies above the limit of 200. The packet already holds 70 for this amount, and that must go
  // too: left in place, it would be read back as if it belonged to these settings.
  settings.fCustom.fAmount[1] = 260;
  {
    wzs::wz_params_writer writer = place.Writer();
    settings.Write(writer);
  }
  EXPECT_EQ(place.Text("DiduRavaverSetup"), "Custom");
  EXPECT_EQ(place.Text("DiduRavaverName"), "Bench profile");
  EXPECT_FALSE(place.Reader().Exists("DiduRavaverFilename"));
  EXPECT_FALSE(place.Reader().Exists("DiduRavaverDigest"));
  EXPECT_FALSE(place.Reader().Exists("DiduRavaverChromaticAberrationScale"));
  int32 value = 0;
  EXPECT_TRUE(place.Reader().GetInt("DiduRavaverDistortionScale", value));
  EXPECT_EQ(value, 35);
  wz_lens_profile_settings back;
  ASSERT_TRUE(back.Read(place.Reader()));
  wz_lens_profile_settings expected = settings;
  // The removed amount reads back as the default, so 35, 260, 100 becomes 35, 100, 100. Both
  // blocks are set because Read fills both for Custom.
  expected.fCustom.fAmount[1] = 100;
  expected.fResolved = expected.fCustom;
  EXPECT_TRUE(back == expected);
  EXPECT_TRUE(FingerprintOf(back) == FingerprintOf(expected));
  // The settings that were written still hold 260 where the ones read back hold 100, so their
  // fingerprints must differ.
  EXPECT_FALSE(FingerprintOf(back) == FingerprintOf(settings));
}

TEST(LensProfileSettings, EqualityFollowsTheSetup) {
  wz_lens_profile_settings a, b;
  a.fCustom.fAmount[0] = 20;
  // The custom block counts only while the setup is Custom.
  EXPECT_TRUE(a == b);
  // With both setups at Custom the same 20 against 100 now makes the two unequal, and
  // DistortionScale takes its value from the custom block.
  a.fSetup = b.fSetup = wz_lens_profile_settings::kCustom;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.DistortionScale(), 20);
  EXPECT_STREQ(DiduRavaverScaleName(2), "DiduRavaverVignettingScale");
  // Asking for the name of an index past the end gives null, whereas the two checks below throw
  // for it.
  EXPECT_EQ(DiduRavaverScaleName(3), nullptr);
  for (int32 index : {-1, 3}) {
    EXPECT_THROW(IsValidDiduRavaverScale(index, 100), dng_exception) << index;
    EXPECT_THROW(CheckDiduRavaverScaleIndex(index), dng_exception) << index;
  }
  // The range includes both ends: 200 passes here and a stored 0 is taken in ReadCases, while 201
  // and -1 are refused.
  EXPECT_TRUE(IsValidDiduRavaverScale(1, 200));
  EXPECT_FALSE(IsValidDiduRavaverScale(1, 201));
  EXPECT_FALSE(IsValidDiduRavaverScale(1, -1));
}

// Only the name is set, so the file name and digest in the packet can come only from the installed
// catalogue. WriteCases is the counterpart: there the profile is not installed and both stay
// absent.
TEST_F(InstalledProfileTest, WritingAKnownIdWritesTheCatalogueFileNameAndDigest) {
  SettingsPlace place;
  wz_lens_profile_params params;
  params.fId.fName.Set("Bench profile");
  wzs::wz_params_writer writer = place.Writer();
  params.Write(writer);
  EXPECT_EQ(place.Text("DiduRavaverFilename"), "Canon 5D.lcp");
  dng_digest16 digest;
  EXPECT_TRUE(place.Reader().GetFingerprint("DiduRavaverDigest", digest));
  EXPECT_TRUE(digest.IsValid());
}

TEST_F(InstalledProfileTest, UpdateForNegativeFreezesChangedChoicesAsCustom) {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // Auto with a stored 50: a fresh automatic choice has 100, so the
  // settings become Custom with that profile and 50.
  SettingsPlace place("s:DiduRavaverSetup='Auto' s:DiduRavaverName='Bench profile' s:DiduRavaverVignettingScale='50'");
  wz_lens_profile_settings settings;
  ASSERT_TRUE(settings.Read(place.Reader()));
  EXPECT_TRUE(settings.CanResolve());
  // The second argument says whether the correction is on. The choice is frozen because its 50
  // differs from the 100 a fresh automatic choice would have; leaving it Auto would lose the
  // user's amount as soon as it was chosen anew.
  settings.UpdateForNegative(negative.get(), true);
  EXPECT_EQ(settings.fSetup, wz_lens_profile_settings::kCustom);
  EXPECT_STREQ(settings.Active().fId.fName.Get(), "Bench profile");
  EXPECT_EQ(settings.VignettingScale(), 50);
  ASSERT_NE(settings.FindProfile(*negative), nullptr);

  // Custom settings are left as they are, and so is anything while the
  // correction is off.
  const wz_lens_profile_settings custom = settings;
  // A second call must change nothing, so updating the same settings repeatedly is harmless.
  settings.UpdateForNegative(negative.get(), true);
  EXPECT_TRUE(settings == custom);
  wz_lens_profile_settings off;
  ASSERT_TRUE(off.Read(place.Reader()));
  const wz_lens_profile_settings before = off;
  off.UpdateForNegative(negative.get(), false);
  // A null negative is accepted and leaves the settings alone, even with the correction on.
  off.UpdateForNegative(nullptr, true);
  EXPECT_TRUE(off == before);

  // A profile that is not installed: no profile, cannot resolve.
  wz_lens_profile_settings missing;
  missing.fSetup = wz_lens_profile_settings::kCustom;
  missing.fCustom.fId.fName.Set("Nowhere");
  EXPECT_FALSE(missing.CanResolve());
  EXPECT_EQ(missing.FindProfile(*negative), nullptr);
}

TEST_F(InstalledProfileTest, LensDefaultsComeFromTheStoredDefaultsOrTheAutomaticChoice) {
  const std::filesystem::path folder = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavaverDefaults";
  std::filesystem::create_directories(folder);
  // Holds the make and lens that both files share; the camera model is added for each file, so the
  // two defaults differ in their key by model alone.
  const std::string key5D =
      "s:DiduRavaverMatchKeyExifMake='Canon' s:DiduRavaverMatchKeyLensName='EF24-70mm f/2.8L USM' "
      "s:DiduRavaverMatchKeyLensID='230' s:DiduRavaverMatchKeyIsRaw='True' ";
  kestrin_test::WriteFile((folder / "LensDefault_5D.xmp").string(),
                          raw_lens_test::SettingsPacket(key5D + "s:DiduRavaverMatchKeyCameraModelName='Canon EOS 5D' "
                                                                "s:DiduRavaverMatchKeyExifModel='Canon EOS 5D' "
                                                                "s:DiduRavaverName='Bench profile' "
                                                                "s:DiduRavaverVignettingScale='30'"));
  kestrin_test::WriteFile(
      (folder / "LensDefault_6D.xmp").string(),
      raw_lens_test::SettingsPacket(key5D + "s:DiduRavaverMatchKeyCameraModelName='Canon EOS 6D' "
                                            "s:DiduRavaverMatchKeyExifModel='Canon EOS 6D' "
                                            "s:DiduRavaverName='Gone' s:DiduRavaverDistortionScale='60'"));
  // Runs after both files are written, so the manager has them on disk when it starts.
  wz_lens_profile_default_manager::Initialize();
  const auto keyFor = [](const char* model) {
    wz_lens_profile_match_key key;
    key.fExifMake.Set("Canon");
    key.fExifModel.Set(model);
    key.fCameraModelName.Set(model);
    key.fLens.fLensName.Set("EF24-70mm f/2.8L USM");
    key.fLens.fLensID.Set("230");
    // Comes last so that the fingerprint is computed from the fields set above.
    key.ComputeFingerprint();
    return key;
  };
  // found and fromDefault report a stored default, not whether a profile was chosen: the third row
  // ends with "Bench profile" while both are false.
  struct Case {
    const char* model;
    bool allowAuto, found, fromDefault;
    const char* name;
    int32 distortion, vignetting;
  };
  const Case cases[] = {
      {"Canon EOS 5D", true, true, true, "Bench profile", 100, 30},
      // The stored profile is not installed: its amounts stay, its id goes.
      {"Canon EOS 6D", true, true, true, "", 60, 100},
      // No stored default: the automatic choice, or nothing.
      {"Canon EOS 5D Mark II", true, false, false, "Bench profile", 100, 100},
      {"Canon EOS 5D Mark II", false, false, false, "", 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.allowAuto);
    wz_lens_profile_settings settings;
    // Starts from Auto so that the change to LensDefaults is visible; it is expected in each row,
    // including the one that finds nothing.
    settings.fSetup = wz_lens_profile_settings::kAuto;
    bool found = false, fromDefault = false;
    EXPECT_TRUE(settings.ResolveFromDefaults(keyFor(c.model), c.allowAuto, found, fromDefault));
    EXPECT_EQ(settings.fSetup, wz_lens_profile_settings::kLensDefaults);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(fromDefault, c.fromDefault);
    EXPECT_STREQ(settings.Active().fId.fName.Get(), c.name);
    EXPECT_EQ(settings.DistortionScale(), c.distortion);
    EXPECT_EQ(settings.VignettingScale(), c.vignetting);
  }
  // Ends the manager before the next test. The checks in the loop are EXPECT and not ASSERT, so a
  // failing row still gets here.
  wz_lens_profile_default_manager::Terminate();
}

namespace {

// Returns the whole packet as a string, so two packets can be compared byte for byte.
std::string Serialized(const wz_xmp& xmp) {
  std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
  return std::string(static_cast<const char*>(block->Buffer()), block->LogicalSize());
}

}  // namespace

// The choice travels in the image's settings packet: read with the other
// settings, written back as it was read, and resolved when an image is
// opened only while lens-profile correction is on.
TEST_F(InstalledProfileTest, TheSettingsPacketCarriesTheChoiceAndTheEnableFlagGatesResolving) {
  SettingsPlace place(
      "s:DiduRavaverEnable='0' s:DiduRavaverSetup='Auto' s:DiduRavaverName='Bench profile' "
      "s:DiduRavaverDistortionScale='40' s:DiduRavaverChromaticAberrationScale='0' s:DiduRavaverVignettingScale='150'");
  wz_params params;
  ASSERT_TRUE(place.xmp.ReadAdjustParams(params.fAdjust));
  // A reference into params, not a copy: the checks after the last CompleteSettings call see its
  // changes through this name. The copy called before keeps the old state.
  const wz_lens_profile_settings& lens = params.fAdjust.fLensProfile;
  EXPECT_EQ(lens.fSetup, wz_lens_profile_settings::kAuto);
  EXPECT_STREQ(lens.Active().fId.fName.Get(), "Bench profile");
  EXPECT_EQ(lens.DistortionScale(), 40);
  EXPECT_EQ(lens.ChromaticAberrationScale(), 0);
  EXPECT_EQ(lens.VignettingScale(), 150);

  // Written into a fresh packet: the same texts, with the catalogue's file
  // name and digest; written again from that packet: the same bytes.
  wz_xmp written(place.host.Allocator());
  written.WriteAdjustParams(params.fAdjust);
  for (const char* key : {"DiduRavaverEnable", "DiduRavaverSetup", "DiduRavaverName", "DiduRavaverDistortionScale",
                          "DiduRavaverChromaticAberrationScale", "DiduRavaverVignettingScale"}) {
    dng_utf8_string text;
    EXPECT_TRUE(wzs::wz_params_reader(written).GetString(key, text)) << key;
    EXPECT_EQ(text.Get(), place.Text(key)) << key;
  }
  EXPECT_TRUE(written.Exists(kXMP_NS_WZS, "DiduRavaverFilename"));
  const std::string bytes = Serialized(written);
  // Parses the serialised bytes into a new packet, so the second writing depends on what was
  // really stored and not on state left in the first one.
  wz_xmp reread(place.host.Allocator());
  reread.Parse(place.host, bytes.data(), static_cast<uint32>(bytes.size()));
  wz_adjust_params again;
  ASSERT_TRUE(reread.ReadAdjustParams(again));
  EXPECT_EQ(again.fLensProfile.fSetup, lens.fSetup);
  EXPECT_STREQ(again.fLensProfile.Active().fId.fName.Get(), "Bench profile");
  EXPECT_EQ(std::vector<int32>(again.fLensProfile.Active().fAmount, again.fLensProfile.Active().fAmount + 3),
            std::vector<int32>({40, 0, 150}));
  wz_xmp rewritten(place.host.Allocator());
  rewritten.WriteAdjustParams(again);
  EXPECT_EQ(Serialized(rewritten), bytes);

  // Opening the image: with the flag 0 (or unset) the choice stays Auto at
  // 40; with the flag 1 the changed Auto choice is frozen as Custom.
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  const wz_lens_profile_settings before = lens;
  for (int32_t flag : {0, kWZUnsetValue}) {
    // Each flag gets its own copy, so a change made for one could not hide in the other's check,
    // and params stays untouched for the final case.
    wz_params off = params;
    off.fAdjust.Set(wz_DiduRavaverEnable, flag);
    negative->CompleteSettings(host, off);
    EXPECT_TRUE(off.fAdjust.fLensProfile == before) << flag;
  }
  // Only the flag changes. The stored 40 is not the 100 of a fresh choice, so the Auto choice
  // becomes Custom and keeps its 40.
  params.fAdjust.Set(wz_DiduRavaverEnable, 1);
  negative->CompleteSettings(host, params);
  EXPECT_EQ(lens.fSetup, wz_lens_profile_settings::kCustom);
  EXPECT_EQ(lens.DistortionScale(), 40);
}
