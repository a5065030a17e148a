// The cost of straightening a fisheye photograph's corners on the chart,
// per corner of an image: the grey and channel lists alone, and with the
// colours' lists of a raw photograph, whose ideal chart is filled from the
// mosaic's samples after each lens blur tried. The second less the first
// is what the colours' scales cost a corner.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/windows/ChartCalibration.h"
#include "app/windows/FisheyeCornerFit.h"
#include "tools/chart_render/HoldOutSets.h"
#include "xmp/XMP.hpp"

namespace fisheye_corner_fit_bench {

namespace {

// Five views of a bent fisheye, linear light, the boards out to some 270 px
// off the axis of an 800 x 600 frame, as RGGB mosaics filled as a raw
// reader fills them (each colour's missing pixels the mean of its nearest
// samples: OpenCV's bilinear demosaic).
chart_render::HoldOutSet MosaicSet() {
  chart_render::HoldOutSet set{"fisheye-mosaic", {}, {}, {}};
  chart_render::Params& p = set.camera;
  p.width = 800;
  p.height = 600;
  p.focal = 340;
  p.cx = 402;
  p.cy = 297;
  p.fisheye = true;
  p.fisheye_k = {-0.045, 0.006, 0, 0};
  p.supersample = 16;
  p.noise = 1;
  p.channel_scale = {1.0008, 1.0, 0.9993};
  p.falloff = {-0.12, 0.01, 0};
  p.optical_blur = 0.5;
  p.output = chart_render::Params::Output::kLinear8;
  p.seed = 21;
  const double far = 7, x = 3.2, y = 2.0;
  set.rvecs = {{0.3, 0.25, 0.05}, {-0.3, 0.25, -0.1}, {0.25, -0.3, 0.1}, {-0.25, -0.3, -0.05}, {0.05, 0.1, 1.2}};
  set.tvecs = {{-x, -y, far}, {x, -y, far}, {-x, y, far}, {x, y, far}, {0, 0, far}};
  return set;
}

// The set's first fit, as the calibration has it before it refits the
// corners.
struct Fitted {
  std::vector<cv::Mat> photographs;
  std::unique_ptr<kst::ChartCalibration> calibration;
  bool ok = false;

  Fitted() {
    const chart_render::HoldOutSet set = MosaicSet();
    for (const chart_render::Render& view : chart_render::render_set(set)) {
      cv::Mat mosaic(view.image.size(), CV_8U), filled;
      for (int y = 0; y < mosaic.rows; ++y)
        for (int x = 0; x < mosaic.cols; ++x) {
          // RGGB: red at (even, even), blue at (odd, odd); planes B, G, R.
          const int plane = (x + y) % 2 == 1 ? 1 : y % 2 == 0 ? 2 : 0;
          mosaic.at<uint8_t>(y, x) = view.image.at<cv::Vec3b>(y, x)[plane];
        }
      cv::cvtColor(mosaic, filled, cv::COLOR_BayerBG2BGR);
      photographs.push_back(filled);
    }
    kst::ChartCalibrationOptions options;
    options.raw = options.linear = true;
    options.setting.NumberInRow = set.camera.columns + 1;
    options.setting.NumberInColumn = set.camera.rows + 1;
    options.setting.PhysicalDimension = 72;
    options.setting.LensType = 1;
    options.setting.FisheyeLensModelType = FisheyeCameraCalibration::kTwoFisheyeRadial;
    calibration = std::make_unique<kst::ChartCalibration>(options);
    kst::ChartCalibrationResult result;
    calibration->DetectGrids(
        photographs.size(),
        [this](size_t i, cv::Mat& image) -> int32_t {
          image = photographs[i];
          return 0;
        },
        result);
    ok = result.found == photographs.size() && calibration->Initialise(result) &&
         calibration->Calibration()->Calibrate(0, false) == kCalibrationSuccess;
    if (!ok) return;
    for (const CornerSet& image : Run().images) ok = ok && image.mosaicChannels;
  }

  FisheyeCameraCalibration& Run() const { return static_cast<FisheyeCameraCalibration&>(*calibration->Calibration()); }
  const cv::Mat& Photograph(size_t image) const { return photographs[calibration->FoundImages()[image]]; }
};

const Fitted& Set() {
  static const Fitted fitted;
  return fitted;
}

// Arg 0: the grey and channel lists alone; 1: with the mosaic colours'.
void BM_FisheyeCornerFit(benchmark::State& state) {
  const Fitted& fitted = Set();
  if (!fitted.ok) {
    state.SkipWithError("the mosaic set was not found and fitted as a raw photograph's");
    return;
  }
  const bool colours = state.range(0) != 0;
  const FisheyeCameraCalibration first = fitted.Run();
  size_t corners = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FisheyeCameraCalibration run = first;
    state.ResumeTiming();
    for (size_t i = 0; i < run.images.size(); ++i) {
      const kst::FisheyeCornerRefit refit = kst::RefitFisheyeCorners(run, i, fitted.Photograph(i), true, 11, colours);
      benchmark::DoNotOptimize(refit.refined);
      corners += run.chart.corners.size();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(corners));
  state.SetLabel(colours ? "with the mosaic colours' lists" : "grey and channel lists");
}
BENCHMARK(BM_FisheyeCornerFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace fisheye_corner_fit_bench

int main(int argc, char** argv) {
  SXMPMeta::Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SXMPMeta::Terminate();
  return 0;
}
