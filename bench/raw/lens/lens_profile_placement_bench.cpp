// 24 MP (6000 x 4000): a pincushion lens with an off-centre principal point
// photographed in five chart views, fitted by the calibration program into
// a ".lcp" and applied by the render's lens-profile warp. Times building
// the warp, and reports where the warp's optical centre lies against the
// profile's centre and the true principal point, and how straight the
// corrected chart lines are (root mean square, before and after).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_warp.h"
#include "tests/raw/lens/LensChartSupport.h"
#include "tests/support/TempFolder.h"

namespace lens_profile_placement_bench {

namespace {

// The board's inner corners, 15 across and 10 down. A board of 16 x 11 squares has exactly these
// corners, so they must change together with the squares passed to the calibration program below.
constexpr int kW = 6000, kH = 4000, kColumns = 15, kRows = 10;
// The point the charts are rendered around, about 55 pixels right of and 31 above the middle of
// the frame (3000, 2000). A warp that simply assumed the middle would show up as roughly 64 pixels
// in centre_from_truth_px.
constexpr double kTrueCx = 3055.3, kTrueCy = 1968.6;

std::vector<chart_render::Render> Views() {
  std::vector<chart_render::Render> views;
  // Every view shares one lens and one distance and differs only in its rotation, so the tilts are
  // what give the fit its perspective.
  for (const cv::Vec3d& rvec : {cv::Vec3d(0.3, 0, 0), cv::Vec3d(0, 0.3, 0), cv::Vec3d(-0.3, 0.2, 0),
                                cv::Vec3d(0.2, -0.3, 0.4), cv::Vec3d(-0.35, -0.2, -0.3)}) {
    chart_render::Params p;
    p.width = kW;
    p.height = kH;
    p.columns = kColumns;
    p.rows = kRows;
    p.focal = 0.9 * kW;
    p.cx = kTrueCx;
    p.cy = kTrueCy;
    p.k1 = 0.09;
    p.k2 = 0.015;
    p.rvec = rvec;
    p.tvec = cv::Vec3d(0, 0, 17);
    p.supersample = 2;
    views.push_back(chart_render::render(p));
  }
  return views;
}

void BM_ProfilePlacement24MP(benchmark::State& state) {
  kestrin_test::TempFolder temp("kestrin-lens-placement");
  // Set before the profile is written and looked up, since both must use the same temporary
  // folder. The 1 replaces a value the environment already has.
  setenv("XDG_DATA_HOME", temp.Path().c_str(), 1);
  const std::vector<chart_render::Render> views = Views();
  std::string log;
  if (!raw_lens_test::WriteChartProfile(KESTRIN_CALIBRATE_CHARTS, temp.Path(), views,
                                        {"--no-chromatic", "--model", "2", "--squares-x", "16", "--squares-y", "11"},
                                        &log)) {
    state.SkipWithError(("the calibration program failed: " + log).c_str());
    return;
  }
  wz_host host;
  const std::unique_ptr<wz_negative> negative = raw_lens_test::ChartNegative(host, kW, kH);
  const wz_adjust_params settings = raw_lens_test::ProfileSettings(100, 0);
  std::unique_ptr<wz_lens_profile_warp> warp;
  // The warp is declared outside the loop so that the last one built is still there to be measured
  // afterwards, untimed.
  for (auto _ : state) {
    warp = MakeDiduRavaverWarp(*negative, settings, false);
    benchmark::DoNotOptimize(warp.get());
  }
  const std::unique_ptr<wz_lens_profile> profile = settings.fLensProfile.FindProfile(*negative);
  if (!warp || !profile) {
    state.SkipWithError("no lens-profile warp");
  } else {
    const wz_lens_profile_common& model = profile->Nodes().at(0).fDistortion.fCommon;
    // The profile stores its centre as fractions of the image, so they are scaled to pixels before
    // the comparison: 0.51 of 6000 is column 3060.
    const cv::Point2d written(model.fImageXCenter * profile->Info().fImageWidth,
                              model.fImageYCenter * profile->Info().fImageLength);
    const cv::Point2d centre = raw_lens_test::FixedPoint(*warp, kW, kH);
    double before = 0, after = 0;
    for (const chart_render::Render& view : views) {
      // Both lists keep the order of the view's corners, because the straightness measure is given
      // only the column and row counts to find the lines by.
      std::vector<cv::Point2d> raw, corrected;
      for (const auto& corner : view.truth) {
        raw.push_back(corner[1]);
        corrected.push_back(raw_lens_test::Corrected(*warp, corner[1], kW, kH));
      }
      // The largest value over the five views is kept, so the counters report the worst view and
      // not an average.
      before = std::max(before, raw_lens_test::GridLineRms(raw, kColumns, kRows));
      after = std::max(after, raw_lens_test::GridLineRms(corrected, kColumns, kRows));
    }
    state.counters["centre_from_profile_px"] = cv::norm(centre - written);
    state.counters["centre_from_truth_px"] = std::hypot(centre.x - kTrueCx, centre.y - kTrueCy);
    state.counters["line_rms_before_px"] = before;
    state.counters["line_rms_after_px"] = after;
  }
  // The manager goes before the file system, the same order in which the manager benchmark takes
  // its own down.
  wz_lens_profile_manager::Terminate();
  wz_file_system_terminate();
}

}  // namespace

// A fixed count also spares the trial runs the library otherwise makes to choose one, each of
// which would render five charts and run the calibration program again.
BENCHMARK(BM_ProfilePlacement24MP)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace lens_profile_placement_bench

KESTRIN_BENCH_MAIN()
