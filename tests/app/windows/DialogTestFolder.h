// Test support of the application's file dialogs: headless dialogs and
// message boxes over a private folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/files/CFileFilter.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "platform/WinCommDlg.h"
#include "platform/WinFile.h"
#include "platform/WinUser.h"

namespace kst::test {

class DialogTestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTRIN_HEADLESS", "1", 1);
    KestrinResetDialogs();
    KestrinHeadlessTakeMessageBoxes();
    // Alerts go to the platform's message boxes, whose answers tests queue.
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    char pattern[] = "/tmp/kestrin-app-dialogs-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    Tarvo::SetDesktopHost(nullptr);
    KestrinResetDialogs();
    KestrinHeadlessTakeMessageBoxes();
    std::filesystem::remove_all(folder_);
  }
  std::string MakeFile(const std::string& name) const {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  static void Answer(const std::string& path) { KestrinHeadlessQueueDialogAnswer(KestrinNativeToPath(path)); }
  static void Cancel() { KestrinHeadlessQueueDialogAnswer(std::nullopt); }
  static std::string Utf8(const std::u16string& text) {
    std::string out;
    KestrinPathToNative(text, out);
    return out;
  }
  // The texts of the message boxes shown since the last call.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const KestrinMessageBoxCall& box : KestrinHeadlessTakeMessageBoxes()) texts.push_back(Utf8(box.text));
    return texts;
  }
  // A filter of one type and one extension, as the application makes them.
  static Tarvo::CFileFilter Filter(const char* name, const char* extension) {
    const std::uint32_t code = Tarvo::TextToCode(Tarvo::CString(extension));
    return Tarvo::CFileFilter(Tarvo::CString(name), code, Tarvo::CFileFilter::kAnyCreator, code);
  }

  std::string folder_;
};

}  // namespace kst::test
