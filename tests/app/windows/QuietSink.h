// Test support: a calibration sink that shows nothing, keeps the errors the
// command reports and never stops it; asked for another save location or
// whether to append, it declines, so nothing is written over.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/windows/CalibrationSink.h"
#include "app/windows/ZururCommand.h"

namespace kst {

class QuietSink : public CalibrationSink {
 public:
  void PostStatus(int32_t, double, const Tarvo::CString&) override {}
  void SetError(const Tarvo::CString& text) override { errors.push_back(text.ToUTF8String()); }
  bool IsStopRequested() override { return false; }
  void SetCurrentImage(ParentNode*) override {}
  std::recursive_mutex& GetStatusLock() override { return lock; }
  bool AskSaveLocation(const std::string&, std::string&, std::string&) override { return false; }
  int32_t AskAppend(const Tarvo::CString&) override { return 2; }
  std::vector<std::string> errors;
  std::recursive_mutex lock;
};

// A ticked image of the file under `group`, with the metadata read from it.
inline ParentNode* AddTickedImage(ParentNode* group, const std::string& path, ExifData exif) {
  exif.FilePath = Tarvo::CString::FromUTF8(path);
  auto* image = new ParentNode(Tarvo::CString::FromUTF8(std::filesystem::path(path).filename().string()),
                               ParentNode::kImage, exif);
  image->CheckState = ParentNode::kTicked;
  group->Children.push_back(image);
  image->Parent = group;
  return image;
}

// Generate Profiles' command on the tree as the pane runs it, on a thread
// of its own, writing into `folder` without asking; the sink keeps what it
// reported.
// With `ask`, the Save Profile question comes first (and the sink gives the
// profile up).
inline void RunCommandQuietly(ZururCommand& command, ParentNode& root, const std::string& folder, QuietSink& sink,
                              bool ask = false) {
  ZururCommand::RunInputs inputs;
  inputs.profileFolder = folder;
  inputs.promptForLocation = ask;
  std::thread([&] { command.Run(sink, &root, inputs); }).join();
}

}  // namespace kst
