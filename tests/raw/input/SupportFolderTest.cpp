/*
 * Checks, under a temporary XDG_DATA_HOME, that user support folders are found, made on request,
 * and refused for an unknown kind or without an initialized file system.
 */
#include <gtest/gtest.h>

#include <memory>

#include "raw/input/wz_support_folder.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin::test::ScopedEnv;

TEST(SupportFolderTest, UserFoldersAreFoundOrMadeByKind) {
  kestrin_test::TempFolder temp("kestrin-support");
  ScopedEnv data("XDG_DATA_HOME", temp / "data");
  wz_file_system_initialize();
  EXPECT_EQ(GetSupportFolder(wz_support_lens_profiles, false, true), nullptr);
  // The second argument asks for the folder to be made. The lookup before finds nothing, this call
  // creates it, and a later plain lookup then succeeds.
  const std::unique_ptr<wz_directory> made = GetSupportFolder(wz_support_lens_profiles, true, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Path(), temp / "data/Kestrin/Kelbo/Brenvar/DiduRavavers/");
  ASSERT_NE(GetSupportFolder(wz_support_lens_profiles, false, true), nullptr);
  // Making one kind of folder must not bring another into being.
  EXPECT_EQ(GetSupportFolder(wz_support_lens_profile_defaults, false, true), nullptr);
  EXPECT_EQ(GetSupportFolder(10, true, true), nullptr);
  EXPECT_STREQ(wz_support_folder_name(wz_support_settings), "Settings");
  EXPECT_STREQ(wz_support_folder_name(wz_support_output_adjust_presets), "OutputAdjustPresets");
  wz_file_system_terminate();
  // Without a file system there is no folder, and no failure either.
  EXPECT_EQ(GetSupportFolder(wz_support_lens_profiles, true, true), nullptr);
}

}  // namespace
