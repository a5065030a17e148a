// The program at rest: the processor time an idle kestrin takes on a
// display, read from /proc/PID/stat over 20 s once its window has shown
// and settled (the aim is under 1 % of a core, in Release and sanitizer
// builds alike):
//   BM_IdleEmptyProject  a start without files: an empty project;
//   BM_IdleTenImages     a start with ten chart JPEGs (made here with
//                        cjpeg), so the lists, the thumbnails and the
//                        preview show them.
// Runs on the display in DISPLAY (tests/x11/run-with-openbox gives one);
// the program gets user folders and a runtime folder of its own, so no
// other kestrin of the user takes its start. The reported time is the
// program's processor time; "cpu_percent" is that over the wall time.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "tests/support/RunProgram.h"

extern char** environ;

namespace idle_bench {

namespace {

// A private folder under the temporary folder, removed with its content.
class Scratch {
 public:
  Scratch() {
    std::string name = (std::filesystem::temp_directory_path() / "kestrin-idle-bench-XXXXXX").string();
    if (mkdtemp(name.data())) fPath = name;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool Made() const { return !fPath.empty(); }
  std::string operator/(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

constexpr int kSettleSeconds = 8;
constexpr int kIdleSeconds = 20;

// utime + stime of a process, in clock ticks; -1 when it is gone.
long long ProcessTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The command name may hold spaces: fields are counted after its ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

// A grey-and-black chart of 1200 x 800 pixels as a JPEG, through cjpeg.
bool MakeChart(const std::string& path, int shift) {
  const int w = 1200, h = 800;
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.reserve(ppm.size() + static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char v = ((x / 100 + y / 100 + shift) & 1) ? char(20) : char(235);
      ppm.append(3, v);
    }
  const std::string raw = path + ".ppm";
  std::ofstream(raw, std::ios::binary) << ppm;
  const int rc = kestrin_test::RunProgram({"cjpeg", "-quality", "85", "-outfile", path, raw});
  std::remove(raw.c_str());
  return rc == 0;
}

// Whether the program has a visible window yet.
bool HasWindow(pid_t pid) {
  const std::string out =
      kestrin_test::ProgramOutput({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
  return out.find_first_of("0123456789") != std::string::npos;
}

void RunIdle(benchmark::State& state, bool withImages) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under tests/x11/run-with-openbox");
    return;
  }
  Scratch folder;
  if (!folder.Made()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<std::string> args{KESTRIN_PROGRAM};
  if (withImages) {
    for (int i = 0; i < 10; ++i) {
      const std::string path = folder / ("chart" + std::to_string(i) + ".jpg");
      if (!MakeChart(path, i)) {
        state.SkipWithError("cjpeg could not make the charts");
        return;
      }
      args.push_back(path);
    }
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("KESTRIN_HEADLESS=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  for (const char* sub : {"home", "data", "config", "cache", "state", "runtime"}) mkdir((folder / sub).c_str(), 0700);
  env.push_back("HOME=" + (folder / "home"));
  env.push_back("XDG_DATA_HOME=" + (folder / "data"));
  env.push_back("XDG_CONFIG_HOME=" + (folder / "config"));
  env.push_back("XDG_CACHE_HOME=" + (folder / "cache"));
  env.push_back("XDG_STATE_HOME=" + (folder / "state"));
  env.push_back("XDG_RUNTIME_DIR=" + (folder / "runtime"));
  env.push_back("KESTRIN_HEADLESS=0");

  for (auto _ : state) {
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "log.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasWindow(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const long long before = ProcessTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const long long after = ProcessTicks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (before < 0 || after < 0) {
      state.SkipWithError("the program ended while idle");
      return;
    }
    const double seconds = double(after - before) / double(sysconf(_SC_CLK_TCK));
    state.SetIterationTime(seconds);
    state.counters["cpu_percent"] = 100.0 * seconds / wall;
    std::printf("idle %s: %.2f s of processor time over %.1f s (%.2f %% of a core)\n",
                withImages ? "with ten images" : "empty project", seconds, wall, 100.0 * seconds / wall);
  }
}

void BM_IdleEmptyProject(benchmark::State& state) { RunIdle(state, false); }
void BM_IdleTenImages(benchmark::State& state) { RunIdle(state, true); }

BENCHMARK(BM_IdleEmptyProject)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTenImages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace idle_bench

KESTRIN_BENCH_MAIN()
