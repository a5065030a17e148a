// The vignetting step's share of a calibration as a user meets it: the
// calibration program, default settings, on rendered sets that score the
// fall-off, its JSON line's vignette_ms against its wall_ms. The sets are
// the 1500 x 1000 one saved as JPEG of quality 90 (4:2:0 colour, as cameras
// write them) and the 16-bit linear one as TIFF, rendered once into a
// temporary folder. The program runs in turns (set after set, round after
// round; one untimed round first), and each set prints every round's
// share, their lowest, median and highest, and the machine's load.
// --vignette_share_rounds=N sets the timed rounds (default 5);
// --vignette_share_keep=DIR renders into DIR and leaves the sets there (to
// profile the program on them); --vignette_share_against=PROGRAM runs that
// build of the calibration program in the same turns (ours, its, ours, ...)
// and prints its shares beside ours.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/BenchMain.h"
#include "tests/app/windows/holdout_run.h"

namespace vignette_share_bench {

namespace {

namespace fs = std::filesystem;

int gRounds = 5;
std::string gKeep;
std::string gAgainst;

struct Set {
  std::string label;
  std::vector<std::string> args;  // the program's, images last
  std::vector<double> shares, againstShares;
  std::vector<double> vignetteMs, againstVignetteMs;
  std::string json;
};

// One of the JSON line's numbers; NAN when absent.
double JsonField(const std::string& json, const std::string& key) {
  const std::string quoted = "\"" + key + "\": ";
  const size_t at = json.find(quoted);
  if (at == std::string::npos) return NAN;
  return std::strtod(json.c_str() + at + quoted.size(), nullptr);
}

Set Render(const chart_render::HoldOutSet& set, const fs::path& dir, const std::string& extension,
           const std::vector<int>& encoding) {
  Set s;
  s.label = set.name + extension;
  fs::create_directories(dir);
  const std::vector<chart_render::Render> views = chart_render::render_set(set);
  s.args = {KESTRIN_CALIBRATE_CHARTS,
            "--squares-x",
            std::to_string(set.camera.columns + 1),
            "--squares-y",
            std::to_string(set.camera.rows + 1),
            "--square-size",
            "72",
            "--out",
            (dir / "profile.lcp").string()};
  for (size_t v = 0; v < views.size(); ++v) {
    s.args.push_back((dir / ("view" + std::to_string(v) + extension)).string());
    cv::imwrite(s.args.back(), views[v].image, encoding);
  }
  return s;
}

// The program's JSON line (its last line of output); empty on failure.
std::string RunOnce(const Set& set) {
  const std::string out = kestrin_test::ProgramOutput(set.args);
  const size_t at = out.rfind("\n{");
  if (at == std::string::npos) return out.rfind('{', 0) == 0 ? out : std::string();
  return out.substr(at + 1);
}

void BM_VignetteShare(benchmark::State& state) {
  const fs::path root = !gKeep.empty()
                            ? fs::path(gKeep)
                            : fs::temp_directory_path() / ("kestrin-vignette-share-" + std::to_string(getpid()));
  const auto cleanUp = [&] {
    if (gKeep.empty()) fs::remove_all(root);
  };
  const std::vector<chart_render::HoldOutSet> sets = holdout::falloff_sets();
  std::vector<Set> runs;
  for (const chart_render::HoldOutSet& set : sets) {
    if (set.name == "falloff-strong-1500-gamma8")
      runs.push_back(Render(set, root / "jpeg", ".jpg", {cv::IMWRITE_JPEG_QUALITY, 90}));
    else if (set.name == "falloff-weak-pincushion-linear16")
      runs.push_back(Render(set, root / "linear", ".tif", {}));
  }
  for (auto _ : state) {
    for (Set& s : runs) RunOnce(s);  // untimed: the files into the page cache, the programs' pages too
    if (!gAgainst.empty())
      for (Set s : runs) {
        s.args[0] = gAgainst;
        RunOnce(s);
      }
    for (int round = 0; round < gRounds; ++round)
      for (Set& s : runs)
        for (int side = 0; side < (gAgainst.empty() ? 1 : 2); ++side) {
          Set run = s;
          if (side == 1) run.args[0] = gAgainst;
          const std::string json = RunOnce(run);
          const double share = JsonField(json, "vignette_ms") / JsonField(json, "wall_ms");
          if (!std::isfinite(share)) {
            state.SkipWithError(("no JSON line from " + run.args[0] + " on " + s.label).c_str());
            cleanUp();
            return;
          }
          if (side == 0) s.json = json;
          (side == 0 ? s.shares : s.againstShares).push_back(share);
          (side == 0 ? s.vignetteMs : s.againstVignetteMs).push_back(JsonField(json, "vignette_ms"));
        }
  }
  cleanUp();
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const auto print = [](const std::string& who, const std::vector<double>& shares, std::vector<double> ms) {
    std::vector<double> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    std::sort(ms.begin(), ms.end());
    std::printf("  %s vignette_ms / wall_ms", who.c_str());
    for (double share : shares) std::printf(" %.1f%%", 100 * share);
    std::printf("; lowest %.1f%%, median %.1f%%, highest %.1f%%; vignette_ms %.0f to %.0f, median %.0f\n",
                100 * sorted.front(), 100 * sorted[sorted.size() / 2], 100 * sorted.back(), ms.front(), ms.back(),
                ms[ms.size() / 2]);
    return sorted[sorted.size() / 2];
  };
  for (Set& s : runs) {
    std::printf("%s (last run: vignette_ms %.0f of wall_ms %.0f, %s)\n", s.label.c_str(),
                JsonField(s.json, "vignette_ms"), JsonField(s.json, "wall_ms"),
                s.json.find("\"vignetting\": true") != std::string::npos ? "fitted" : "no model");
    state.counters[s.label + "_median_share"] = print("ours:   ", s.shares, s.vignetteMs);
    if (!s.againstShares.empty())
      state.counters[s.label + "_against_median_share"] = print("against:", s.againstShares, s.againstVignetteMs);
  }
  std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
BENCHMARK(BM_VignetteShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vignette_share_bench

KESTRIN_BENCH_MAIN(.before = [](int& argc, char** argv) {
  using namespace vignette_share_bench;
  kestrin_bench::TakeFlags(argc, argv, {"--vignette_share_rounds", "--vignette_share_keep", "--vignette_share_against"},
                           [](std::string_view name, const std::string& value) {
                             if (name == "--vignette_share_rounds") gRounds = std::max(1, std::atoi(value.c_str()));
                             if (name == "--vignette_share_keep") gKeep = value;
                             if (name == "--vignette_share_against") gAgainst = value;
                           });
  return -1;
})
