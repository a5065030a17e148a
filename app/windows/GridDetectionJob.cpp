#include "app/windows/GridDetectionJob.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/windows/CalibrationSink.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "calibration/profiles/cvcalibinit2/spare_task.h"

namespace kst {

namespace {

struct GridDetectorRelease {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};

// One colour's refinement of the detection's corners: whether it was
// made, the corners, whether from a mosaic's samples (of pixels of points),
// and the corners with those refined again past a clip at white.
struct PlaneRefinement {
  bool refined = false, fromSamples = false, pointPixels = false, restored = false;
  std::vector<grid_detector_point> corners, again;
};

void RefinePlane(grid_detector* d, int plane, int refineWindow, const std::vector<grid_detector_point>& points,
                 PlaneRefinement& r) {
  r.corners.resize(points.size());
  r.refined = grid_detector_refine_points(d, plane, refineWindow, points.data(), uint32_t(points.size()),
                                          r.corners.data()) != 0;
  if (!r.refined) return;
  r.fromSamples = grid_detector_refined_from_samples(d) != 0;
  r.pointPixels = grid_detector_refined_from_point_pixels(d) != 0;
  r.again = r.corners;
  r.restored = grid_detector_restored_points(d, uint32_t(r.again.size()), r.again.data()) != 0;
}

}  // namespace

ChartFind FindChartCorners(const cv::Mat& image, int columns, int rows, int squareSize, int blockSize,
                           int thresholdOffset, int refineWindow, bool linear, CornerSet& set,
                           const std::function<void(double)>& progress, double* refineMs,
                           const std::function<bool()>& stop, int colourColumns, int colourRows,
                           const std::function<void(std::function<void()>)>& spare) {
  const auto report = [&](double x) {
    if (progress) progress(x);
  };
  set.Clear();
  set.extraPoints.clear();
  if (image.empty() || columns < 1 || rows < 1) return ChartFind::kNothing;
  std::unique_ptr<grid_detector, GridDetectorRelease> d(grid_detector_create());
  if (!d || !grid_detector_set_gamma(d.get(), linear ? 1.0 : kEncodedImageGamma) ||
      (stop && !grid_detector_set_stop(d.get(), stop)) || (spare && !grid_detector_set_spare(d.get(), spare)) ||
      (!linear && !grid_detector_set_colour_blocks(d.get(), colourColumns, colourRows)))
    return ChartFind::kNothing;
  const int32_t ran =
      grid_detector_detect(d.get(), image, columns, rows, squareSize, blockSize, thresholdOffset, refineWindow);
  if (stop && stop()) return ChartFind::kNothing;
  report(0.7);
  grid_detector_info info{};
  if (!ran || !grid_detector_get_info(d.get(), &info)) return ChartFind::kNothing;

  std::vector<grid_detector_point> points;
  ChartFind found = ChartFind::kPartial;
  if (info.found) {
    const int A = info.columns, B = info.rows;
    points.reserve(size_t(std::max(A, 0)) * size_t(std::max(B, 0)));
    for (int j = 0; j < B; ++j)
      for (int k = 0; k < A; ++k) {
        grid_detector_point corner, ideal;
        if (!grid_detector_corner_at(d.get(), j, k, &corner) || !grid_detector_ideal_point(d.get(), j, k, &ideal))
          continue;
        points.push_back(corner);
        set.extraPoints.push_back({double(ideal.x), double(ideal.y), 1});
      }
    set.SetCornerPoints(CornerSet::kGrey, points.data(), points.size());
    // The outline indexes the whole grid: only a grid without a skipped
    // corner has one, anything less counts as a partial find.
    if (A > 0 && B > 0 && points.size() == size_t(A) * size_t(B)) {
      const PointList& c = set.corners;
      set.outline = {c[0], c[size_t(A - 1)], c[size_t(A) * size_t(B) - 1], c[size_t(B - 1) * size_t(A)]};
      found = ChartFind::kWhole;
    } else {
      set.extraPoints.clear();
    }
  } else {
    uint32_t n = 0;
    if (grid_detector_corner_count(d.get(), &n) && n > 0) {
      points.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        grid_detector_point corner;
        if (grid_detector_corner_by_index(d.get(), i, &corner)) points.push_back(corner);
      }
      set.SetCornerPoints(CornerSet::kGrey, points.data(), points.size());
    }
  }
  if (points.empty() && found == ChartFind::kPartial) return ChartFind::kPartial;

  // Planes B, G, R of the image go to the channel lists 2 (blue), 0
  // (green) and 1 (red).
  const int lists[3] = {2, 0, 1};
  const double whole[3] = {0.8, 0.9, 1.0}, partial[3] = {0.78, 0.92, 1.0};
  const auto start = std::chrono::steady_clock::now();
  // A colour's corners refined again where their windows clipped at white,
  // and whether any was: the others as read.
  std::array<std::vector<grid_detector_point>, 3> restored;
  bool anyRestored = false;
  const bool colour = image.channels() >= 3 && !points.empty();
  // With threads to spare, green and red are refined beside blue, each on
  // a copy of the detection; one that no thread has started yet is refined
  // here in its turn, on the detection itself.
  struct Beside {
    spare_task task;
    std::unique_ptr<grid_detector, GridDetectorRelease> detector;
    PlaneRefinement refinement;
  };
  std::array<std::shared_ptr<Beside>, 3> beside;
  if (spare && colour)
    for (int plane = 1; plane < 3; ++plane) {
      auto b = std::make_shared<Beside>();
      b->detector.reset(grid_detector_copy(d.get()));
      if (!b->detector) break;
      beside[size_t(plane)] = b;
      spare([b, plane, refineWindow, points] {
        if (!b->task.claim()) return;
        RefinePlane(b->detector.get(), plane, refineWindow, points, b->refinement);
        b->task.finish();
      });
    }
  for (int plane = 0; plane < 3; ++plane) {
    if (plane == 1 && found == ChartFind::kPartial) report(0.85);
    PlaneRefinement r;
    const std::shared_ptr<Beside>& b = beside[size_t(plane)];
    if (b && !b->task.claim()) {
      // Being refined on a spare thread.
      b->task.wait();
      r = std::move(b->refinement);
    } else if (colour) {
      RefinePlane(d.get(), plane, refineWindow, points, r);
    }
    // A task still queued holds the record, not the copy and its source.
    if (b) b->detector.reset();
    if (r.refined) {
      set.SetCornerPoints(lists[plane], r.corners.data(), r.corners.size());
      set.mosaicChannels = set.mosaicChannels || r.fromSamples;
      set.pointPixels = set.pointPixels || r.pointPixels;
      restored[size_t(plane)] = std::move(r.again);
      anyRestored = r.restored || anyRestored;
    }
    report(found == ChartFind::kWhole ? whole[plane] : partial[plane]);
  }
  // A JPEG's colour differences coded coarser than its brightness: the
  // geometry takes the colours at their shares of the brightness (see
  // ChartCalibration::FitModels), and the colours' saddle fits keep the
  // differences' coding. Where the brightness mix's own lines place a
  // corner, the three colours move together onto it: their mix is then that
  // corner, while their differences (the lateral colour) stay as fitted. On
  // renders of sharp pixels of two cameras the mix's corners scattered 0.031
  // and 0.035 px about the truth at quality 85 (0.020 and 0.027 at 95), so
  // placed 0.022 and 0.029 (0.012 and 0.019).
  if (colourColumns * colourRows > 1 && !linear && found == ChartFind::kWhole && image.channels() >= 3 &&
      set.channelCorners[0].size() == points.size() && set.channelCorners[1].size() == points.size() &&
      set.channelCorners[2].size() == points.size()) {
    std::vector<grid_detector_point> placed(points.size());
    std::vector<uint8_t> moved(points.size());
    if (grid_detector_brightness_points(d.get(), refineWindow, points.data(), uint32_t(points.size()), placed.data(),
                                        moved.data()) > 0)
      for (size_t k = 0; k < points.size(); ++k) {
        if (!moved[k]) continue;
        HomogeneousPoint mix;
        if (!BrightnessMix(set, k, mix)) continue;
        const double dx = placed[k].x - mix.x, dy = placed[k].y - mix.y;
        for (int list = 0; list < 3; ++list) {
          HomogeneousPoint& p = set.channelCorners[size_t(list)][k];
          p = {p.x / p.w + dx, p.y / p.w + dy, 1};
        }
      }
  }
  if (anyRestored && found == ChartFind::kWhole)
    for (int plane = 0; plane < 3; ++plane) {
      PointList& list = set.restoredColourCorners[size_t(lists[plane])];
      list.clear();
      for (const grid_detector_point& p : restored[size_t(plane)]) list.push_back({double(p.x), double(p.y), 1});
    }
  if (refineMs != nullptr)
    *refineMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return found;
}

GridDetectionJob::GridDetectionJob(ParentNode* node, NodeImageLoader load, double progressBase,
                                   Tarvo::CString statusText, CalibrationSink& sink, bool linear)
    : fNode(node),
      fLoad(std::move(load)),
      fProgressBase(progressBase),
      fStatusText(std::move(statusText)),
      fSink(sink),
      fLinear(linear) {}

int32_t GridDetectionJob::Run(CornerSet* record, int32_t blockSize, int32_t thresholdOffset, int32_t refineWindow,
                              bool detect, int32_t across, int32_t down, int32_t squareSize) {
  if (record == nullptr) return 9;
  ReportProgress(0.2);
  if (fNode == nullptr || !fLoad) return 7;
  if (const int32_t code = fLoad(*fNode, fImage)) return code;
  ReportProgress(0.5);
  record->Clear();
  record->extraPoints.clear();
  if (fImage.empty() || !detect) return 9;
  const ChartFind found = FindChartCorners(fImage, across, down, squareSize, blockSize, thresholdOffset, refineWindow,
                                           fLinear, *record, [this](double x) { ReportProgress(x); });
  return found == ChartFind::kNothing ? 9 : 0;
}

void GridDetectionJob::ReportProgress(double fraction) {
  if (fNode == nullptr || fNode->Parent == nullptr) return;
  const size_t c = fNode->Parent->Children.size();
  if (c == 0) return;
  double p = fraction * (1.0 / double(c)) + fProgressBase;
  const int percent = std::min(int(p * 100), 99);
  p = std::min(p, 0.99);
  Tarvo::CString text = fStatusText;
  text += Tarvo::CString::FromUTF8("   " + std::to_string(percent) + "%");
  fSink.PostStatus(1, p, text);
}

}  // namespace kst
