// The clipboard shared with other programs: text copied in the program is
// what xclip reads from the CLIPBOARD selection, and what xclip puts there
// is what the program pastes, large text included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"

#include <X11/Xlib.h>

extern char** environ;

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs a program (no shell) while this thread keeps retrieving messages;
// its standard output, and its exit status (-1 when it did not run or
// exit).
std::string OutputWhilePumping(const std::vector<std::string>& args, int& status) {
  status = -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (rc != 0) {
    close(out[0]);
    return {};
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool open = true;
  int waited = 0;
  while (std::chrono::steady_clock::now() < end) {
    char buffer[65536];
    ssize_t n = 0;
    while (open && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (n == 0) open = false;
    Pump();
    if (!open && (waited = waitpid(pid, &status, WNOHANG)) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(out[0]);
  if (waited != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    status = -1;
    return text;
  }
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

std::string XclipOutput(const std::string& target = "") {
  std::vector<std::string> args{"xclip", "-o", "-selection", "clipboard"};
  if (!target.empty()) args.insert(args.end(), {"-t", target});
  int status = 0;
  std::string text = OutputWhilePumping(args, status);
  EXPECT_EQ(status, 0) << "xclip -o " << target;
  return text;
}

// Who owns the CLIPBOARD selection now, as another client sees it.
::Window SelectionOwner() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const ::Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
  XCloseDisplay(display);
  return owner;
}

void Copy(HWND window, const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(block);
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());
}

std::u16string Paste(HWND window) {
  if (!OpenClipboard(window)) return u"<not open>";
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  std::u16string text = block ? std::u16string(static_cast<const char16_t*>(GlobalLock(block))) : u"<none>";
  if (block) GlobalUnlock(block);
  CloseClipboard();
  return text;
}

// A large text of several scripts, lines apart (LF in UTF-8, CR LF in
// the program).
void LargeText(size_t bytes, std::string& utf8, std::u16string& wide) {
  const std::string line8 = "line \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xD0\xB6 \xF0\x9F\x98\x80 ";
  const std::u16string line16 = u"line \u00E4\u00F6\u00FC \u20AC \u0436 \xD83D\xDE00 ";
  for (int i = 0; utf8.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    utf8 += line8 + n + "\n";
    wide += line16 + std::u16string(n.begin(), n.end()) + u"\r\n";
  }
}

TEST(X11Clipboard, TextGoesBothWaysWithOtherPrograms) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinX11ClipboardTestClass";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"kestrin clipboard test", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  // Copied in the program, read by another program.
  Copy(window, u"Gr\u00FC\u00DFe \u20AC\r\nzwei");
  EXPECT_EQ(XclipOutput(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\nzwei");
  EXPECT_EQ(XclipOutput("TEXT"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\nzwei");
  const std::string targets = XclipOutput("TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "TEXT", "TIMESTAMP"})
    EXPECT_NE(targets.find(target), std::string::npos) << target << " in\n" << targets;
  EXPECT_EQ(GetClipboardOwner(), window);

  const std::string folder = testing::TempDir();
  auto put = [&](const std::string& utf8) {
    const std::string path = folder + "/kestrin-clipboard.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
    // xclip keeps serving in the background until someone else takes the
    // selection; its background part takes it after the command returns.
    const ::Window before = SelectionOwner();
    ASSERT_EQ(kestrin_test::RunProgram({"xclip", "-i", "-selection", "clipboard", path}), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SelectionOwner() == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(SelectionOwner(), before);
    std::remove(path.c_str());
  };

  // Put there by another program, pasted in the program.
  put("from \xC3\xA9lsewhere\nsecond line");
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Paste(window), u"from \u00E9lsewhere\r\nsecond line");

  // A megabyte each way, in pieces.
  std::string big8;
  std::u16string big16;
  LargeText(1 << 20, big8, big16);
  put(big8);
  const std::u16string pasted = Paste(window);
  EXPECT_EQ(pasted.size(), big16.size());
  EXPECT_TRUE(pasted == big16);
  Copy(window, big16);
  const std::string read = XclipOutput();
  EXPECT_EQ(read.size(), big8.size());
  EXPECT_TRUE(read == big8);

  // What the program copies last is its own again (and ends the xclip).
  Copy(window, u"last");
  EXPECT_EQ(Paste(window), u"last");
  EXPECT_EQ(XclipOutput(), "last");
  DestroyWindow(window);
  Pump();
}

}  // namespace
