// Placements kept across a restart: one run of this test program lays out
// a window, moves, maximises or zooms it to full screen, hides it and
// stores its placement under the user's configuration folder; a second run
// lays out the same window, applies the stored placement and shows it.
// The runs are this program again, started with a filter for the two
// phases and a temporary HOME and XDG_CONFIG_HOME.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

extern char** environ;

namespace Tarvo {
namespace {

constexpr const char* kCaseVariable = "KESTRIN_PLACEMENT_CASE";
const CRectL kMonitor{0, 0, 1280, 1024};

std::filesystem::path StoreFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path folder = config && *config ? std::filesystem::path(config)
                                 : home            ? std::filesystem::path(home) / ".config"
                                                   : std::filesystem::path();
  return folder / "kestrin" / "window-placements.bin";
}

// The document window of a layout: 400 x 300 of content, centred across
// and a third of the way down the main monitor's work area.
CLayoutItem DocumentLayout() {
  CLayoutItem item("CWindow");
  item.width = 400;
  item.height = 300;
  item.Set("window_style", kWin_Document)
      .Set("window_can_size", "true")
      .Set("window_can_zoom", "true")
      .Set("window_position_x", -50)
      .Set("window_position_y", -33);
  return item;
}

class PlacedWindow : public CWindow {
 public:
  PlacedWindow() : CWindow(nullptr, DocumentLayout()) {}
  CRectL Content() const {
    CRectL r;
    GetContentRect(r);
    return r;
  }
};

void UseOneMonitor() {
  const RECT monitor{kMonitor.left, kMonitor.top, kMonitor.right, kMonitor.bottom};
  const RECT work{0, 0, 1280, 984};
  KestrinHeadlessSetMonitors(&monitor, &work, 1);
}

// Runs this program's phase in a child process; answers its exit status.
int RunPhase(const std::string& phase, const std::string& folder, const std::string& which) {
  const std::string filter = "--gtest_filter=PlacementRestartPhase.DISABLED_" + phase;
  std::vector<std::string> args = {"/proc/self/exe", filter, "--gtest_also_run_disabled_tests"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        entry.rfind(std::string(kCaseVariable) + "=", 0) == 0 || entry.rfind("KESTRIN_HEADLESS=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + folder);
  env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  env.push_back("KESTRIN_HEADLESS=1");
  env.push_back(std::string(kCaseVariable) + "=" + which);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The phase's report goes to a file, shown when the phase fails.
  const std::string log = folder + "/" + phase + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) {
    std::ifstream in(log);
    ADD_FAILURE() << phase << " failed:\n" << std::string(std::istreambuf_iterator<char>(in), {});
  }
  return code;
}

TEST(PlacementRestartTest, PlacementsSurviveARestart) {
  for (const char* which : {"moved", "maximised", "full screen"}) {
    SCOPED_TRACE(which);
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-placement-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    EXPECT_EQ(RunPhase("Save", folder, which), 0);
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(folder) / "config" / "kestrin" / "window-placements.bin"));
    EXPECT_EQ(RunPhase("Restore", folder, which), 0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

// ------------------------------------------------------ the two phases

using PlacementRestartPhase = test::HeadlessTest;

std::string Case() {
  const char* which = std::getenv(kCaseVariable);
  return which ? which : "";
}

TEST_F(PlacementRestartPhase, DISABLED_Save) {
  UseOneMonitor();
  PlacedWindow window;
  window.CreateNative();
  window.Show();
  // The layout's placement: the frame (408 x 330) centred across the work
  // area less its 2-pixel slop, a third of the way down.
  ASSERT_EQ(window.Content(), (CRectL{440, 243, 840, 543}));
  const std::string which = Case();
  if (which == "moved") {
    window.MoveContentTo(CPointL{321, 234});
  } else if (which == "maximised") {
    window.Maximize();
    ASSERT_TRUE(IsZoomed(window.GetHandle()));
  } else if (which == "full screen") {
    window.EnterFullScreen(true);
    ASSERT_TRUE(window.IsFullScreen());
  } else {
    FAIL() << "unknown case " << which;
  }
  window.Hide();
  CMemoryContainer stream;
  window.GetPlacement().WriteToStream(stream);
  std::filesystem::create_directories(StoreFile().parent_path());
  std::ofstream out(StoreFile(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(stream.GetMemory()), std::streamsize(stream.GetSize()));
  ASSERT_TRUE(out.good());
}

TEST_F(PlacementRestartPhase, DISABLED_Restore) {
  UseOneMonitor();
  std::ifstream in(StoreFile(), std::ios::binary);
  ASSERT_TRUE(in.good()) << StoreFile();
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CMemoryContainer stream;
  stream.WriteBytes(bytes.data(), std::uint32_t(bytes.size()));
  stream.SetReadPosition(0);
  CWindowPlacement placement;
  placement.ReadFromStream(stream);

  PlacedWindow window;
  window.SetPlacement(placement);
  window.CreateNative();
  window.Show();
  const std::string which = Case();
  if (which == "moved") {
    EXPECT_EQ(placement.state, kWinState_Normal);
    EXPECT_EQ(window.Content(), (CRectL{321, 234, 721, 534}));
  } else if (which == "maximised") {
    EXPECT_EQ(placement.state, kWinState_Maximized);
    EXPECT_TRUE(IsZoomed(window.GetHandle()));
    // Restoring goes back to where the layout put it.
    window.ShowRestored();
    EXPECT_EQ(window.Content(), (CRectL{440, 243, 840, 543}));
  } else if (which == "full screen") {
    EXPECT_EQ(placement.state, kWinState_FullScreen);
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_EQ(window.Content(), kMonitor);
    window.ExitFullScreen();
    EXPECT_EQ(window.Content(), (CRectL{440, 243, 840, 543}));
  } else {
    FAIL() << "unknown case " << which;
  }
}

}  // namespace
}  // namespace Tarvo
