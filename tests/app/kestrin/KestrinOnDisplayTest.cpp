// The program as a user meets it on a display: it starts into its main
// window, each menu of the bar opens from the keyboard, and chart files
// dragged from another program are taken and added to the project.
// gtest first: the X headers define None, Bool and the like.
#include <gtest/gtest.h>
// The X headers next, before what includes them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/Xdotool.h"
#include "tests/x11/X11Png.h"
#include "tests/x11/X11Settle.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kArtifacts = fs::path(KESTRIN_BINARY_DIR) / "artifacts" / "kestrin";

std::string PercentEncoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

using kestrin_test::Xdotool;

void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::vector<std::uint32_t> Grab(Display* display, int x, int y, int w, int h) {
  return x11_test::ScreenPixels(display, x, y, w, h);
}

// Pixels dark enough to be text or lines, not the face colour of an empty
// pane.
int DarkPixels(const std::vector<std::uint32_t>& pixels) {
  int dark = 0;
  for (std::uint32_t p : pixels)
    if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
  return dark;
}

class KestrinOnDisplay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    root_ = fs::temp_directory_path() / ("kestrin-program-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* sub : {"home", "data", "config", "cache", "runtime", "charts"})
      fs::create_directories(root_ / sub);
    // A runtime folder of its own: a start that found another instance's
    // lock there would hand its files over to that one and quit.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (display_) XCloseDisplay(display_);
    fs::remove_all(root_);
  }

  // The program with the user's folders of its own; with arguments, the
  // process is returned and not kept as the one the test ends.
  pid_t Start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      for (const char* name :
           {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=", "KESTRIN_HEADLESS="})
        if (entry.rfind(name, 0) == 0) goto skip;
      env.push_back(entry);
    skip:;
    }
    env.push_back("HOME=" + (root_ / "home").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
    env.push_back("KESTRIN_HEADLESS=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KESTRIN_PROGRAM;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    if (args.empty()) pid_ = pid;
    return pid;
  }

  // The window's title once it is `title` (at most 30 s), else the last.
  std::string WaitForTitle(::Window window, const std::string& title) {
    std::string now;
    for (int i = 0; i < 300; ++i) {
      now = kestrin_test::XdotoolOutput({"getwindowname", std::to_string(window)});
      while (!now.empty() && now.back() == '\n') now.pop_back();
      if (now == title) break;
      Wait(100);
    }
    return now;
  }

  // Near-black pixels: enabled text, which disabled text (grey) lacks.
  static int BlackPixels(const std::vector<std::uint32_t>& pixels) {
    int black = 0;
    for (std::uint32_t p : pixels) black += ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
    return black;
  }

  // Pure white pixels: the face of an enabled text field.
  static int WhitePixels(const std::vector<std::uint32_t>& pixels) {
    int white = 0;
    for (std::uint32_t p : pixels) white += p == 0xFFFFFF;
    return white;
  }

  // The main window's X window, once the window manager shows it.
  ::Window FindMainWindow() {
    const std::string id =
        kestrin_test::XdotoolOutput({"search", "--sync", "--onlyvisible", "--name", "Kelbo Kestrin - Untitled"}, 60);
    if (id.empty()) return 0;
    return ::Window(std::stoul(id.substr(0, id.find('\n'))));
  }

  // The window's top left corner on the screen.
  void Place(::Window window, int& x, int& y) {
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  }

  // The screen once nothing on it has changed for a while.
  bool Settled() {
    return x11_test::WaitForSettledScreen(display_, 0, 0, DisplayWidth(display_, 0), DisplayHeight(display_, 0));
  }

  void Shot(const char* name) {
    EXPECT_TRUE(x11_test::WriteScreenPng(display_, 0, 0, DisplayWidth(display_, 0), DisplayHeight(display_, 0),
                                         kArtifacts / name));
  }

  Atom A(const char* name) { return XInternAtom(display_, name, False); }

  void Send(::Window target, const char* type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    const long l[5] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
    XSendEvent(display_, target, False, NoEventMask, &e);
    XFlush(display_);
  }

  // Serves the file list until `wanted` comes back (at most 10 s).
  bool Serve(::Window source, const char* wanted, const std::string& list, XClientMessageEvent& got) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.time = r.time;
          if (r.target == A("text/uri-list") && r.property) {
            XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            reply.xselection.property = r.property;
          }
          XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
          XFlush(display_);
        } else if (e.type == ClientMessage && e.xclient.message_type == A(wanted) &&
                   ::Window(e.xclient.window) == source) {
          got = e.xclient;
          return true;
        }
      }
      Wait(10);
    }
    return false;
  }

  fs::path root_;
  Display* display_ = nullptr;
  pid_t pid_ = 0;
};

TEST_F(KestrinOnDisplay, StartsIntoItsMainWindowOpensItsMenusAndTakesDroppedCharts) {
  std::vector<std::string> charts;
  for (const char* name : {"left01.jpg", "left02.jpg", "left03.jpg"}) {
    fs::copy_file(fs::path(KESTRIN_TEST_DATA) / "charts" / name, root_ / "charts" / name);
    charts.push_back((root_ / "charts" / name).string());
  }
  Start();
  const ::Window main = FindMainWindow();
  ASSERT_NE(main, 0u) << "the main window did not appear";
  ASSERT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(main)}));
  int x = 0, y = 0;
  // The left column draws its headings: the Profiles and Images titles.
  const auto columnInk = [&](int height = 400) {
    Place(main, x, y);
    return DarkPixels(Grab(display_, x + 4, y + 90, 240, height));
  };
  x11_test::WaitFor([&] { return columnInk() > 300; });
  EXPECT_TRUE(Settled());
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, main, &attributes));
  const int leftColumn = columnInk();
  Shot("main_window_empty.png");
  // The size rules see the virtual server's 1280 x 800 screen, not the
  // stand-in monitor used without a display.
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_GT(leftColumn, 300) << "the left column is not drawn";
  const std::vector<std::uint32_t> empty = Grab(display_, 0, 0, 400, 400);

  // Each menu opens from the keyboard over the window and closes again.
  for (const char* menu : {"file", "calibration", "help"}) {
    SCOPED_TRACE(menu);
    const std::string key = std::string("alt+") + menu[0];
    const auto corner = [&] { return Grab(display_, 0, 0, 400, 400); };
    ASSERT_TRUE(Xdotool({"key", "--window", std::to_string(main), key}));
    EXPECT_TRUE(x11_test::WaitFor([&] { return corner() != empty; })) << "no menu showed";
    EXPECT_TRUE(Settled());
    Shot((std::string("menu_") + menu + ".png").c_str());
    const std::vector<std::uint32_t> open = corner();
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    EXPECT_TRUE(x11_test::WaitFor([&] { return corner() != open; })) << "the menu stayed open";
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    EXPECT_TRUE(x11_test::WaitFor([&] { return corner() == empty; })) << "the window did not come back as it was";
  }

  // Chart files dragged from this program, which plays the other one: two
  // over the Images list, which hands files from other programs to the
  // window, and one over the preview, where the window takes them itself.
  const ::Window source = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display_, A("XdndSelection"), source, CurrentTime);
  XFlush(display_);
  const struct {
    int x, y;
    std::vector<std::string> files;
  } drops[] = {{x + 120, y + 500, {charts[0], charts[1]}}, {x + 600, y + 300, {charts[2]}}};
  for (const auto& drop : drops) {
    SCOPED_TRACE(drop.x);
    // The whole column, down to the rows of a second group.
    const int before = columnInk(610);
    std::string list;
    for (const std::string& chart : drop.files) list += "file://" + PercentEncoded(chart) + "\r\n";
    Send(main, "XdndEnter", long(source), 5L << 24, long(A("text/uri-list")), 0, 0);
    Send(main, "XdndPosition", long(source), 0, (long(drop.x) << 16) | drop.y, CurrentTime, long(A("XdndActionCopy")));
    XClientMessageEvent status{};
    ASSERT_TRUE(Serve(source, "XdndStatus", list, status)) << "no XdndStatus came back";
    EXPECT_EQ(status.data.l[1] & 1, 1) << "the drop was refused";
    Send(main, "XdndDrop", long(source), 0, CurrentTime, 0, 0);
    XClientMessageEvent finished{};
    ASSERT_TRUE(Serve(source, "XdndFinished", list, finished)) << "no XdndFinished came back";
    // The drop timer adds them a moment later; the program reads them and
    // stays up.
    EXPECT_TRUE(x11_test::WaitFor([&] { return columnInk(610) > before; })) << "no rows came";
    EXPECT_TRUE(Settled());
  }
  Shot("main_window_after_drop.png");
  // The group and its three rows now stand in the Images list.
  EXPECT_GT(columnInk(), leftColumn + 200) << "no rows drawn";
  int exitStatus = 0;
  EXPECT_EQ(waitpid(pid_, &exitStatus, WNOHANG), 0) << "the program ended after the drop";
  XDestroyWindow(display_, source);
}

// File > Close Project leaves the window without a project; a second start
// with a photograph hands it over to the first, which makes the project as
// File > New Project does: the untitled title, Creator and Website enabled,
// and Generate Profiles enabled for the image it now holds.
TEST_F(KestrinOnDisplay, ASecondStartAfterCloseProjectMakesAWholeUntitledProject) {
  const std::string chart = (root_ / "charts" / "left01.jpg").string();
  fs::copy_file(fs::path(KESTRIN_TEST_DATA) / "charts" / "left01.jpg", chart);
  Start();
  const ::Window main = FindMainWindow();
  ASSERT_NE(main, 0u) << "the main window did not appear";
  ASSERT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(main)}));
  const std::string untitled = kestrin_test::XdotoolOutput({"getwindowname", std::to_string(main)});
  int x = 0, y = 0;
  // The bar above the panes: the Creator and Website fields, then the
  // Generate Profiles button.
  const auto fields = [&] {
    Place(main, x, y);
    return WhitePixels(Grab(display_, x + 60, y + 30, 360, 30));
  };
  const auto button = [&] {
    Place(main, x, y);
    return BlackPixels(Grab(display_, x + 840, y + 36, 130, 22));
  };
  x11_test::WaitFor([&] { return fields() > 2000; });
  EXPECT_TRUE(Settled());
  const int startFields = fields();
  EXPECT_GT(startFields, 2000) << "the new project's fields are not enabled";

  ASSERT_TRUE(Xdotool({"key", "--window", std::to_string(main), "ctrl+shift+w"}));
  EXPECT_EQ(WaitForTitle(main, "Kelbo Kestrin"), "Kelbo Kestrin");
  x11_test::WaitFor([&] { return fields() < startFields / 10; });
  EXPECT_TRUE(Settled());
  Shot("closed_project.png");
  EXPECT_LT(fields(), startFields / 10) << "the fields stay enabled without a project";
  const int closedButton = button();

  const pid_t second = Start({chart});
  int status = -1;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start did not hand over";
  std::string want = untitled;
  while (!want.empty() && want.back() == '\n') want.pop_back();
  EXPECT_EQ(WaitForTitle(main, want), want);
  x11_test::WaitFor([&] { return fields() > startFields * 9 / 10 && button() > closedButton + 30; });
  EXPECT_TRUE(Settled());
  Shot("second_start_after_close.png");
  EXPECT_GT(fields(), startFields * 9 / 10) << "Creator and Website stay disabled";
  EXPECT_GT(button(), closedButton + 30) << "Generate Profiles stays disabled";
  EXPECT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "the first program ended";
}

}  // namespace
