// Test support: the raw engine started with the user's folders moved aside,
// and the checkerboard charts of the preview tests made by their generator.
#pragma once

#include <memory>
#include <string>

#include "app/windows/ImageReadTask.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_engine.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/TXMPMeta.hpp"

namespace kestrin_test {

class PreviewImages {
 public:
  explicit PreviewImages(int width = 512, int height = 384) : fImages("kestrin-preview") {
    TXMPMeta<std::string>::Initialize();
    wz_engine_initialize(nullptr, false, false, 0);
    fMade = RunProgram({kSystemPython, KESTRIN_SOURCE_DIR "/tests/data/app/windows/make_preview_images.py",
                        fImages.Path().string(), std::to_string(width), std::to_string(height)}) == 0;
  }
  ~PreviewImages() {
    wz_engine_terminate();
    TXMPMeta<std::string>::Terminate();
  }
  PreviewImages(const PreviewImages&) = delete;
  PreviewImages& operator=(const PreviewImages&) = delete;

  bool Made() const { return fMade; }
  std::string operator/(const std::string& name) const { return fImages / name; }

  // The file read whole, as the full read does it.
  static std::shared_ptr<wz_negative> Read(const std::string& path) {
    return kst::ReadImageFile(nullptr, nullptr, path, 0, false, kst::kImageReadStreamBuffer);
  }

 private:
  FreshUserFolders fUser;
  TempFolder fImages;
  bool fMade = false;
};

}  // namespace kestrin_test
