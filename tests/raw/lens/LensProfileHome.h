// A test whose lens profiles live in a private data folder: XDG_DATA_HOME
// points at a fresh temporary folder for the test, and the profile manager
// and file system the test started are ended before it is given back.
#pragma once

#include <gtest/gtest.h>

#include "raw/lens/wz_lens_managers.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/TempFolder.h"

namespace raw_lens_test {

class LensProfileHome : public ::testing::Test {
 protected:
  explicit LensProfileHome(const char* prefix) : fTemp(prefix), fDataHome("XDG_DATA_HOME", fTemp.Path().string()) {}
  void TearDown() override {
    if (wz_lens_profile_manager::Exists()) wz_lens_profile_manager::Terminate();
    wz_file_system_terminate();
  }

  kestrin_test::TempFolder fTemp;

 private:
  kestrin::test::ScopedEnv fDataHome;
};

}  // namespace raw_lens_test
