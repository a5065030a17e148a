/*
 * Checks the manager that supplies a default lens profile for a camera and lens. It reads settings
 * packets from a folder on the first valid query, keeps those with a valid match key in order, and
 * answers with the first one whose key equals the query. Helpers write matching packets and keys,
 * so a test varies little more than the camera model. The last test covers the shared instance,
 * while the others build managers of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_default.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/LensSettingsPackets.h"
#include "tests/support/TempFolder.h"

using raw_lens_test::SettingsPacket;

namespace {

std::string DefaultAttributes(const std::string& model, const std::string& name, int32 vignetting,
                              const std::string& extra = "") {
  std::string s = "s:DiduRavaverMatchKeyExifMake='Canon' s:DiduRavaverMatchKeyExifModel='" + model +
                  "' s:DiduRavaverMatchKeyLensName='EF24-70mm f/2.8L USM' s:DiduRavaverMatchKeyIsRaw='True' "
                  "s:DiduRavaverName='" +
                  name + "' s:DiduRavaverVignettingScale='" + std::to_string(vignetting) + "' " + extra;
  // An empty model leaves out the camera model name, without which the key is not valid.
  if (!model.empty()) s += " s:DiduRavaverMatchKeyCameraModelName='" + model + "'";
  return s;
}

wz_lens_profile_match_key KeyFor(const char* model, real64 sensorFactor = 0.0) {
  wz_lens_profile_match_key key;
  key.fExifMake.Set("Canon");
  // Make, lens name and both model fields repeat what DefaultAttributes writes, since a difference
  // in any of them could stop the keys from matching.
  key.fExifModel.Set(model);
  key.fCameraModelName.Set(model);
  key.fLens.fLensName.Set("EF24-70mm f/2.8L USM");
  key.fSensorFormatFactor = sensorFactor;
  // Last, because the fingerprint is worked out from the fields set above.
  key.ComputeFingerprint();
  return key;
}

class LensProfileDefaults : public ::testing::Test {
 protected:
  void SetUp() override { wz_file_system_initialize(); }
  void TearDown() override { wz_file_system_terminate(); }

  void Write(const std::string& name, const std::string& attributes) {
    kestrin_test::WriteFile(fTemp / name, SettingsPacket(attributes));
  }
  std::unique_ptr<wz_lens_profile_default_manager> Manager() {
    return std::make_unique<wz_lens_profile_default_manager>(wz_new_directory_for_path(fTemp.Path().string()));
  }

  kestrin_test::TempFolder fTemp{"kestrin-lensdefaults"};
};

TEST_F(LensProfileDefaults, LoadsTheDefaultFilesAndAnswersTheFirstEqualKey) {
  // Files a and c hold the same camera and lens under different names, so the answer tells which
  // one wins. The 1.6 factor here differs from the 1.0 asked for later and must not matter.
  Write("LensDefault_a.xmp",
        DefaultAttributes("Canon EOS 5D", "First", 40, "s:DiduRavaverMatchKeySensorFormatFactor='1.6'"));
  // The file name is matched without regard to case in both the prefix and the extension.
  Write("lensdefault_b.XMP", DefaultAttributes("Canon EOS 6D", "Sixth", 60));
  Write("LensDefault_c.xmp", DefaultAttributes("Canon EOS 5D", "Second", 70));
  // Lacks the LensDefault prefix and is not loaded, so the query for the 7D finds nothing.
  Write("Other.xmp", DefaultAttributes("Canon EOS 7D", "Other", 80));
  // Not a valid key (no camera model name), a non-finite amount, bad XMP.
  Write("LensDefault_d.xmp", DefaultAttributes("", "Nameless", 20));
  Write("LensDefault_e.xmp", DefaultAttributes("Canon EOS R", "Finite", 100, "s:DiduRavaverDistortionScale='inf'"));
  kestrin_test::WriteFile(fTemp / "LensDefault_f.xmp", "<x:xmpmeta");
  // Too large to be read whole: skipped before any byte is read.
  kestrin_test::WriteFile(fTemp / "LensDefault_g.xmp", "");
  // One byte over 64 MiB. Resizing sets the length without writing the contents.
  std::filesystem::resize_file(fTemp / "LensDefault_g.xmp", (uint64(64) << 20) + 1);

  std::unique_ptr<wz_lens_profile_default_manager> manager = Manager();
  wz_lens_profile_default found;
  // An invalid key answers false without loading.
  EXPECT_FALSE(manager->FindDefault(wz_lens_profile_match_key(), found));
  EXPECT_EQ(manager->DefaultCount(), 0u);

  // The sensor format factor is no part of the key's equality.
  ASSERT_TRUE(manager->FindDefault(KeyFor("Canon EOS 5D", 1.0), found));
  EXPECT_STREQ(found.fParams.fId.fName.Get(), "First");
  // 40 is the vignetting amount given to file a, so the whole record came from that file and not
  // from c.
  EXPECT_EQ(found.fParams.fAmount[2], 40);
  ASSERT_TRUE(manager->FindDefault(KeyFor("Canon EOS 6D"), found));
  EXPECT_STREQ(found.fParams.fId.fName.Get(), "Sixth");
  EXPECT_FALSE(manager->FindDefault(KeyFor("Canon EOS 7D"), found));
  ASSERT_TRUE(manager->FindDefault(KeyFor("Canon EOS R"), found));
  // The infinite distortion amount reads as 100, and the rest of the default is kept.
  EXPECT_EQ(found.fParams.fAmount[0], 100);
  // Files a, b, c and e. The duplicate key in c is kept in the list although a answers first.
  EXPECT_EQ(manager->DefaultCount(), 4u);

  // A reload reports the files it could not read.
  EXPECT_FALSE(manager->LoadDefaults());
  EXPECT_EQ(manager->DefaultCount(), 4u);
  manager->ClearDefaults();
  EXPECT_EQ(manager->DefaultCount(), 0u);
}

TEST_F(LensProfileDefaults, NoFolderMeansNoDefaults) {
  // A null folder is allowed: there is nothing to find, and loading reports failure without
  // throwing.
  wz_lens_profile_default_manager manager(nullptr);
  wz_lens_profile_default found;
  EXPECT_FALSE(manager.FindDefault(KeyFor("Canon EOS 5D"), found));
  EXPECT_FALSE(manager.LoadDefaults());
}

TEST(LensProfileDefaultManagerLifeCycle, MisuseIsAProgramError) {
  // The shared instance must not be left over from another test, or the errors expected below
  // would not occur.
  ASSERT_FALSE(wz_lens_profile_default_manager::Exists());
  EXPECT_THROW(wz_lens_profile_default_manager::Get(), dng_exception);
  EXPECT_THROW(wz_lens_profile_default_manager::Terminate(), dng_exception);
  wz_lens_profile_default_manager::Initialize();
  EXPECT_THROW(wz_lens_profile_default_manager::Initialize(), dng_exception);
  EXPECT_NE(wz_lens_profile_default_manager::Get(), nullptr);
  wz_lens_profile_default_manager::Terminate();
  EXPECT_FALSE(wz_lens_profile_default_manager::Exists());
}

}  // namespace
