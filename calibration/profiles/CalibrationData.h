#pragma once

// Records of a chart calibration: points, the per-image point sets that the
// grid detector fills, and the camera records the fits produce.
//
// Units: image points in pixels of the full image, chart points in points
// (1/72 inch), angles in radians. "Normalised" records divide the centre by
// width and height and both focal lengths by the longer image side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes of the calibration operations (returned, never thrown; the
// calibration failure exception carries the same numbers).
inline constexpr int32_t kCalibrationSuccess = 0;
inline constexpr int32_t kCalibrationNoImages = 2;
// Fewer than three usable images, or fewer than three chart points selected.
inline constexpr int32_t kCalibrationTooFewImages = 3;
// A solver failed or returned values that fail the checks.
inline constexpr int32_t kCalibrationSolverFailed = 4;
inline constexpr int32_t kCalibrationMissingArgument = 5;

struct HomogeneousPoint {
  double x = 0;
  double y = 0;
  double w = 1;
};

// Distance and midpoint of the two points after dividing each by its w.
double homogeneous_point_distance(const HomogeneousPoint& a, const HomogeneousPoint& b);
HomogeneousPoint homogeneous_point_midpoint(const HomogeneousPoint& a, const HomogeneousPoint& b);

using PointList = std::vector<HomogeneousPoint>;

// One chart square of the vignette sampling: corner indices into the grey
// corner list and the sample points inside it, in chart units.
struct SampleCell {
  enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };
  std::array<int32_t, 4> corners{};
  PointList samples;
};

// The point sets of one image, or of the chart.
//
// Lists are addressed by channel: -1 is the grey list, 0..3 the single
// colour channels (0 green, 1 red, 2 blue, 3 a fourth channel).
struct CornerSet {
  static constexpr int kGrey = -1;
  static constexpr int kChannelCount = 4;

  // Copied unchanged by every calibration operation.
  int32_t identifier = -1;
  // Grey corners. When the whole pattern was found: row-major, (columns -
  // 1) per row, exactly as many as the chart has; a partial detection holds
  // fewer, unordered.
  PointList corners;
  // The same corners refined on single colour channels.
  std::array<PointList, kChannelCount> channelCorners;
  // Whether the detector placed those from a mosaic's own samples of each
  // colour rather than from whole planes.
  bool mosaicChannels = false;
  // Whether those samples read an edge in steps (pixels of 3 x 3 points of
  // their area) and were placed so.
  bool pointPixels = false;
  // Channels 0..2 with the corners whose windows held samples clipped at
  // white (a JPEG's coded colour differences beyond 255) refined again on
  // the samples as decoded before the clip, or, in a fisheye view, red's
  // and blue's straightened on their own image scales: the lists only the
  // colours' lateral scales are fitted to; empty where there are none.
  std::array<PointList, 3> restoredColourCorners;
  // Carried along; the calibration neither reads nor writes it.
  PointList extraPoints;
  // The four outer corners of the pattern, only when it was found whole.
  PointList outline;
  // Where the current camera model puts the chart points in this image.
  PointList modelCorners;
  std::array<PointList, kChannelCount> channelModelCorners;
  // Chart set only: the squares sampled for the vignette fit.
  std::vector<SampleCell> sampleCells;
  // Image sets only: where the chart's sample points lie in this image.
  PointList samplePositions;

  // The detected list or model list of a channel; throws std::out_of_range
  // for a channel outside -1..3.
  PointList& Corners(int channel);
  const PointList& Corners(int channel) const;
  PointList& ModelCorners(int channel);
  const PointList& ModelCorners(int channel) const;

  // Number of non-empty channel corner lists.
  int NonEmptyChannelCount() const;

  // Replaces the detected list of a channel by `count` (x, y) pairs of
  // 32-bit floats, as the grid detector hands them out.
  void SetCorners(int channel, const float* xy, size_t count);
  // The same from any point type with x and y members (the detector's
  // points, for one).
  template <typename Point>
  void SetCornerPoints(int channel, const Point* points, size_t count) {
    PointList& list = Corners(channel);
    list.clear();
    list.reserve(points != nullptr ? count : 0);
    for (size_t i = 0; points != nullptr && i < count; ++i)
      list.push_back({static_cast<double>(points[i].x), static_cast<double>(points[i].y), 1});
  }

  // Empties every list; the identifier stays.
  void Clear();
  // Empties the lists a fit writes (model lists, sample positions).
  void ClearFitted();
};

// The corner lists the main model is fitted to and judged by, of sets
// holding at least `count` corners whose `usable` is true: red, green and
// blue each (their mean has the least noise), without a colour whose
// corners are clearly noisier than green's: it would pull the main model
// and its automatic choice. Each colour's noise comes from the
// three differences between the colours' corners, less the part an affine
// map per image takes (the lateral colour); the grey list alone (-1) where
// images hold fewer than three colour lists.
//
// Corners placed from a mosaic's samples (mosaicChannels) take green alone:
// red's and blue's samples are half as dense as green's, so their variance
// is about twice green's by the mosaic itself and a bound there would keep
// or leave out either colour by the noise's draw, a choice that flips with
// the set and carries that colour's lateral scale into the main model.
//
// With `everyColour` no colour is left out for its noise (a mosaic's still
// takes green alone).
std::vector<int> GeometryLists(const std::vector<CornerSet>& sets, const std::vector<bool>& usable, size_t count,
                               bool everyColour = false);

// The image scale of red's (1) or blue's (2) corners against green's and
// the shift beside it, by least squares of list = scale green + shift over
// the corners `selected` of the images `used` that hold `count` corners in
// both lists (the shift takes the centre a lens's lateral colour scales the
// colours about). False, with scale 1 and no shift, where the lists give
// none, or one more than 1 % from 1: lists that do not match, no lens's.
bool ColourListScale(const std::vector<CornerSet>& sets, const std::vector<size_t>& used,
                     const std::vector<size_t>& selected, size_t count, int list, double& scale, double& shiftX,
                     double& shiftY);

// Red's and blue's corners of the `usable` sets holding `count` corners in
// every colour list, mapped onto green's image scale (ColourListScale over
// all their corners), so that a main model fitted to the colours pooled
// takes green's focal length rather than their mean scale. Each such set's
// colours as read go to restoredColourCorners, the lists the colours' own
// scales are fitted to, where that holds none already. False, changing
// nothing, where no colour list gives a scale.
bool MapColoursOntoGreen(std::vector<CornerSet>& sets, const std::vector<bool>& usable, size_t count);

// List `list`'s share of the brightness: red's (list 1) 0.299, green's (0)
// 0.587, blue's (2) 0.114; 0 for any other list.
double BrightnessShare(int list);

// Red, green and blue corners `k` of `set` (lists 1, 0, 2) at their shares
// of the brightness into `out`; false when a list does not reach `k`.
bool BrightnessMix(const CornerSet& set, size_t k, HomogeneousPoint& out);

size_t corner_set_outline_count(const CornerSet& set);

// Pinhole camera with polynomial distortion. The distortion maps a
// normalised (x, y), r^2 = x^2 + y^2, to
//   x (1 + radial1 r^2 + radial2 r^4 + radial3 r^6) + 2 tangential1 x y + tangential2 (r^2 + 2 x^2)
//   y (1 + radial1 r^2 + radial2 r^4 + radial3 r^6) + tangential1 (r^2 + 2 y^2) + 2 tangential2 x y
// and pixels are centerX + focalX x' + skew y', centerY + focalY y'.
struct LensModelRecord {
  double centerX = 0;
  double centerY = 0;
  double focalX = 1;
  double focalY = 1;
  double skew = 0;
  // 1 in geometric records; the fitted channel scale in chromatic ones.
  double scaleFactor = 1;
  double radial1 = 0;
  double radial2 = 0;
  double radial3 = 0;
  double tangential1 = 0;
  double tangential2 = 0;
};

// In the order of the fisheye bundle adjuster's intrinsics.
struct FisheyeModelRecord {
  double radial1 = 0;
  double radial2 = 0;
  double centerX = 0;
  double centerY = 0;
  double focalX = 0;
  double focalY = 0;
};

// A chart point X (z = 0) lies at R X + t in camera coordinates; R is kept
// as three Euler angles.
struct ImagePose {
  std::array<double, 3> rotation{};
  std::array<double, 3> translation{};
};

// Chart-to-image plane matrix, row-major.
using PlaneMatrix = std::array<double, 9>;
