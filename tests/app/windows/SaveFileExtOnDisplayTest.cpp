// The Save As dialog on a display: zenity under a virtual X server with a
// window manager, driven with xdotool as a user would. Runs as the "x11"
// test app_windows_x11; elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/windows/SaveFileExt.h"
#include "framework/core/files/CFileFilter.h"
#include "platform/WinCommDlg.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Settle.h"

namespace kst {
namespace save_file_ext_on_display_test {
namespace {

bool RunUser(const std::vector<std::string>& args) { return kestrin_test::RunProgram(args) == 0; }

TEST(SaveFileExtOnDisplay, ATypedNameGetsTheProfileExtension) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_x11";
  ASSERT_TRUE(KestrinDialogsOnDisplay());
  char pattern[] = "/tmp/kestrin-app-x11-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string title = "Kestrin save test";

  // Keys typed into a window that has just been mapped can get lost: the
  // user tries again while the dialog stays open, and quits (which cancels
  // it) after a few tries rather than leave it hanging.
  const DWORD testThread = GetCurrentThreadId();
  std::thread user([&] {
    const std::string id =
        kestrin_test::ProgramOutput({"timeout", "60", "xdotool", "search", "--sync", "--name", title});
    if (id.empty()) {
      PostThreadMessageW(testThread, WM_QUIT, 0, 0);
      return;
    }
    const std::string window = id.substr(0, id.find('\n'));
    // Each key waits for the dialog to have drawn what the one before did.
    for (int attempt = 0; attempt < 5; ++attempt) {
      RunUser({"timeout", "10", "xdotool", "windowfocus", "--sync", window});
      x11_test::WaitForSettledDisplay();
      RunUser({"timeout", "10", "xdotool", "key", "--window", window, "ctrl+a"});
      RunUser({"timeout", "10", "xdotool", "type", "--delay", "20", folder + "/mylcp"});
      x11_test::WaitForSettledDisplay();
      RunUser({"timeout", "10", "xdotool", "key", "Return"});
      if (x11_test::WaitFor([&] { return !RunUser({"timeout", "10", "xdotool", "search", "--name", title}); }, 10))
        return;  // closed
    }
    PostThreadMessageW(testThread, WM_QUIT, 0, 0);
  });
  SaveFileExt dialog(nullptr, 0, 0);
  dialog.SetTitle(Tarvo::CString::FromUTF8(title));
  dialog.AddFilter(Tarvo::CFileFilter(Tarvo::CString("Camera Lens Profiles (*.lcp)"), Tarvo::CFileFilter::kAnyType,
                                      Tarvo::CFileFilter::kAnyCreator, Tarvo::TextToCode(Tarvo::CString("lcp"))));
  dialog.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(Tarvo::CString::FromUTF8(folder))));
  dialog.SetConfirmReplace(false);
  Tarvo::CDirectory chosen;
  Tarvo::CString name("Lens");
  const bool saved = dialog.Run(Tarvo::CFileFilter(), chosen, name, nullptr);
  user.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(chosen.GetPath().ToUTF8String(), folder + "/");
  EXPECT_EQ(name.ToUTF8String(), "mylcp.lcp");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace save_file_ext_on_display_test
}  // namespace kst
