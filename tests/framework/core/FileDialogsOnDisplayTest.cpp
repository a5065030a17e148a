// The open dialog on a display: zenity under a virtual X server, driven
// with xdotool as a user would (type the path, press Return). Runs as the
// "x11" test framework_core_dialogs_x11; elsewhere it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/files/COpenFile.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Settle.h"

extern char** environ;

namespace Tarvo {
namespace file_dialogs_on_display_test {
namespace {

// Runs a program with an argument vector; its exit status and output.
int RunProgram(std::vector<std::string> args, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;  // no other child may inherit it
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) < 0) return -1;
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileDialogsOnDisplay, OpenDialogReturnsThePathTheUserTypes) {
  if (!getenv("KESTRIN_X11_DIALOG_TEST")) GTEST_SKIP() << "runs under Xvfb as framework_core_dialogs_x11";
  ASSERT_TRUE(KestrinDialogsOnDisplay());
  char pattern[] = "/tmp/kestrin-x11-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string chosen = folder + "/picked profile.lcp";
  std::ofstream(chosen) << "x";

  // Typing into a window that has just been mapped can lose keys: the user
  // tries again while the dialog stays open, and gives up (quitting, which
  // cancels the dialog) after a few tries rather than leave it hanging.
  const DWORD testThread = GetCurrentThreadId();
  std::thread user([&] {
    const std::string title = "Kestrin dialog test";
    std::string window;
    if (RunProgram({"timeout", "60", "xdotool", "search", "--sync", "--name", title}, &window) != 0) {
      PostThreadMessageW(testThread, WM_QUIT, 0, 0);
      return;
    }
    window = window.substr(0, window.find('\n'));
    // Each key waits for the dialog to have drawn what the one before did.
    for (int attempt = 0; attempt < 5; ++attempt) {
      RunProgram({"timeout", "10", "xdotool", "windowfocus", "--sync", window});
      x11_test::WaitForSettledDisplay();
      RunProgram({"timeout", "10", "xdotool", "key", "--window", window, "ctrl+l"});
      x11_test::WaitForSettledDisplay();
      RunProgram({"timeout", "10", "xdotool", "key", "ctrl+a"});
      RunProgram({"timeout", "10", "xdotool", "type", "--delay", "20", chosen});
      x11_test::WaitForSettledDisplay();
      RunProgram({"timeout", "10", "xdotool", "key", "Return"});
      const bool closed = x11_test::WaitFor(
          [&] {
            return RunProgram({"timeout", "10", "xdotool", "search", "--name", title}) != 0;
          },
          10);
      if (closed) return;
    }
    PostThreadMessageW(testThread, WM_QUIT, 0, 0);
  });
  COpenFile dialog(nullptr, 0, 0);
  dialog.SetTitle(CString("Kestrin dialog test"));
  dialog.SetDirectory(CDirectory(CPathText(CString(folder.c_str()))));
  CFileFilter profiles(CString("Profiles"), CFileFilter::kAnyType, CFileFilter::kAnyCreator, 0);
  profiles.ClearExtensions();
  profiles.AddExtension(TextToCode(CString("lcp")));
  dialog.AddFilter(profiles);
  CDirectory chosenFolder;
  CString name;
  const bool picked = dialog.Run(chosenFolder, name);
  user.join();
  EXPECT_TRUE(picked);
  EXPECT_EQ(chosenFolder.GetPath().ToUTF8String(), folder + "/");
  EXPECT_EQ(name.ToUTF8String(), "picked profile.lcp");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace file_dialogs_on_display_test
}  // namespace Tarvo
