// The checkerboard search in one image of a group for the calibration
// command: the image is loaded, its inner corners found (the whole pattern
// with its chart positions and outline, or what part of it was found),
// refined on each colour plane, and the progress posted as this image's
// share of the group.
#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "calibration/profiles/CalibrationData.h"
#include "framework/core/text/CString.h"

namespace kst {

class CalibrationSink;
struct ParentNode;

// Loads an image node's pixels (8-bit BGR): 0, or the failure code (7
// unreadable, 10 the cache could not be written, 11 out of memory, ...).
using NodeImageLoader = std::function<int32_t(ParentNode& node, cv::Mat& image)>;

enum class ChartFind : int32_t { kNothing = 0, kWhole = 1, kPartial = 2 };

// Response assumed for images not linear in light.
inline constexpr double kEncodedImageGamma = 2.2;

// The corners of a chart of `columns` x `rows` inner corners in `image`,
// into `set` (cleared first): a whole pattern row-major with its chart
// positions (in `set.extraPoints`) and its outline (first and last corner of
// the first row, then last and first of the last row), a partial one
// without either. Channel lists 0 green, 1 red, 2 blue hold the colour
// refinements that succeeded. Unless `linear`, values are taken as encoded
// for display (gamma 2.2). `progress` (may be empty) hears the share of
// this image done. `stop` (may be empty) is asked between the search's
// steps; once it answers true the search ends and nothing is found.
// `colourColumns` x `colourRows` pixels share one coded colour difference
// (a JPEG's 4:2:0 colour: 2 x 2): a colour's corners whose windows hold
// samples clipped at white are then refined on those samples as decoded
// before the clip (see grid_detector_set_colour_blocks). `spare` (may be
// empty) takes parts of the search to run on threads with nothing else to
// do (see grid_detector_set_spare).
ChartFind FindChartCorners(const cv::Mat& image, int columns, int rows, int squareSize, int blockSize,
                           int thresholdOffset, int refineWindow, bool linear, CornerSet& set,
                           const std::function<void(double)>& progress = {}, double* refineMs = nullptr,
                           const std::function<bool()>& stop = {}, int colourColumns = 1, int colourRows = 1,
                           const std::function<void(std::function<void()>)>& spare = {});

class GridDetectionJob {
 public:
  // `progressBase` is the share of the group done before this image.
  GridDetectionJob(ParentNode* node, NodeImageLoader load, double progressBase, Tarvo::CString statusText,
                   CalibrationSink& sink, bool linear);

  // 0 on success (a partial pattern too), 9 when nothing was found or no
  // record is given, else the loader's code.
  int32_t Run(CornerSet* record, int32_t blockSize, int32_t thresholdOffset, int32_t refineWindow, bool detect,
              int32_t across, int32_t down, int32_t squareSize);

  int ImageWidth() const { return fImage.cols; }
  int ImageHeight() const { return fImage.rows; }

 private:
  void ReportProgress(double fraction);

  ParentNode* fNode;
  NodeImageLoader fLoad;
  double fProgressBase;
  Tarvo::CString fStatusText;
  CalibrationSink& fSink;
  bool fLinear;
  cv::Mat fImage;
};

}  // namespace kst
