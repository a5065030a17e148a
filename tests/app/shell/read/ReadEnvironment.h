// Test support: the raw engine and the image caches started for a test
// suite, with the user's folders moved aside, and the import images made by
// their generator.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shell/read/FilterCache.h"
#include "app/shell/read/MetadataCache.h"
#include "raw/pipe/wz_engine.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/TXMPMeta.hpp"

namespace kestrin_test {

class ReadEnvironment {
 public:
  ReadEnvironment() : fImages("kestrin-import") {
    TXMPMeta<std::string>::Initialize();
    wz_engine_initialize(nullptr, false, false, 0);
    kst::FilterCache::Create();
    kst::MetadataCache::Create();
    fMade = RunProgram({kSystemPython, KESTRIN_SOURCE_DIR "/tests/data/app/shell/make_import_images.py",
                        fImages.Path().string()}) == 0;
  }
  ~ReadEnvironment() {
    kst::MetadataCache::Destroy();
    kst::FilterCache::Destroy();
    wz_engine_terminate();
    TXMPMeta<std::string>::Terminate();
  }
  bool Made() const { return fMade; }
  std::string operator/(const std::string& name) const { return fImages / name; }
  const TempFolder& Images() const { return fImages; }

 private:
  FreshUserFolders fUser;
  TempFolder fImages;
  bool fMade = false;
};

}  // namespace kestrin_test
