#include "app/windows/ChartCalibration.h"

#include "app/windows/FisheyeCornerFit.h"
#include "app/windows/GridDetectionJob.h"
#include "app/windows/ParallelImages.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/OpenCVMemoryManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/profiles/CalibrationHost.h"
#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/CodedChromaScale.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/TCameraProfiles.h"

namespace kst {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Fraction of a square's side kept clear of its edges by the samples,
// where blur and the corner fit's residuals mix in the neighbours.
constexpr float kEdgeClearance = 0.15f;
// Depth of the band of white margin sampled around the board, in squares.
constexpr double kMarginDepth = 0.5;

// Whether the photographs' chart contrast is that of values linear in
// light: the median over the images of their dark-to-light ratio.
bool LooksLinear(std::vector<double> ratios) {
  ratios.erase(std::remove_if(ratios.begin(), ratios.end(), [](double r) { return !std::isfinite(r); }), ratios.end());
  if (ratios.empty()) return false;
  std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
  return ratios[ratios.size() / 2] < kLinearDarkToLight;
}

// Half side of the saddle fit's window the detection uses for a group.
int RefineWindow(const Setting& s) {
  const int half = (s.ImageDimension + 1) / 2;
  return half < 11 ? (half | 1) : 11;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// std::round to the last bit, sign of zero included, without a call for
// the values of pixel positions: a truncation, its exact remainder, and a
// step away from zero from a half on.
double RoundHalfAway(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return std::round(v);  // 2^52: integral already, or not a number
  const double t = double(static_cast<long long>(v));
  const double f = v - t;
  return std::copysign(f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t, v);
}

// Squares beyond the outermost inner corners that the samples' reach is
// taken to: they stop at one and a half (the outer squares, then the
// margin); the rest is room for perspective, which stretches the squares
// nearer the camera, and the lens's distortion.
constexpr double kReachSquares = 2.5;

}  // namespace

std::vector<std::array<int32_t, 2>> ChartSampleReach(const PointList& corners, int columns, int rows, int width,
                                                     int height) {
  std::vector<std::array<int32_t, 2>> reach(size_t(std::max(height, 0)), {0, std::max(width, 0)});
  if (columns < 2 || rows < 2 || corners.size() != size_t(columns) * size_t(rows) || width <= 0 || height <= 0)
    return reach;
  const auto at = [&](int r, int c) {
    const HomogeneousPoint& p = corners[size_t(r) * size_t(columns) + size_t(c)];
    return cv::Point2d(p.x / p.w, p.y / p.w);
  };
  // The boundary corners carried outwards along the grid's own steps.
  std::vector<cv::Point2f> reached;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const bool top = r == 0, bottom = r == rows - 1, left = c == 0, right = c == columns - 1;
      if (!(top || bottom || left || right)) continue;
      const cv::Point2d p = at(r, c);
      const cv::Point2d down = top ? p - at(1, c) : bottom ? p - at(rows - 2, c) : cv::Point2d();
      const cv::Point2d across = left ? p - at(r, 1) : right ? p - at(r, columns - 2) : cv::Point2d();
      for (const cv::Point2d& q :
           {p + kReachSquares * down, p + kReachSquares * across, p + kReachSquares * (down + across)}) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return reach;
        reached.emplace_back(float(q.x), float(q.y));
      }
    }
  // Widened by the bilinear samples' neighbours and a hundredth of the
  // frame.
  const float pad = 2.0f + 0.01f * float(std::max(width, height));
  std::vector<cv::Point2f> hull, widened;
  cv::convexHull(reached, hull);
  for (const cv::Point2f& p : hull)
    for (const cv::Point2f d : {cv::Point2f(-pad, 0), cv::Point2f(pad, 0), cv::Point2f(0, -pad), cv::Point2f(0, pad)})
      widened.push_back(p + d);
  cv::convexHull(widened, hull);
  // Each row's span: the hull's edges across it, at the row and one
  // below, so that a sample's lower neighbour row is within too.
  std::vector<double> lo(size_t(height), INFINITY), hi(size_t(height), -INFINITY);
  for (size_t e = 0; e < hull.size(); ++e) {
    const cv::Point2d a = hull[e], b = hull[(e + 1) % hull.size()];
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const int first = std::max(0, int(std::floor(y0)) - 1), last = std::min(height - 1, int(std::ceil(y1)) + 1);
    for (int y = first; y <= last; ++y) {
      const double yc = std::clamp(double(y), y0, y1);
      const double x = b.y == a.y ? std::min(a.x, b.x) : a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
      const double x2 = b.y == a.y ? std::max(a.x, b.x) : x;
      lo[size_t(y)] = std::min(lo[size_t(y)], std::min(x, x2));
      hi[size_t(y)] = std::max(hi[size_t(y)], std::max(x, x2));
    }
  }
  for (int y = 0; y < height; ++y) {
    if (!(lo[size_t(y)] <= hi[size_t(y)])) {
      reach[size_t(y)] = {0, 0};
      continue;
    }
    const int32_t first = int32_t(std::clamp(std::floor(lo[size_t(y)]) - 1, 0.0, double(width)));
    const int32_t end = int32_t(std::clamp(std::ceil(hi[size_t(y)]) + 2, 0.0, double(width)));
    reach[size_t(y)] = {first, std::max(first, end)};
  }
  return reach;
}

void ChartCalibrationOptions::ReadColourCoding(const std::vector<std::string>& paths) {
  const ImagesColourCoding coding = ColourCodingOfImages(paths);
  colourDifferences = coding.colourDifferences;
  coarseChroma = coding.chromaSubsampled;
  colourColumns = coding.colourColumns;
  colourRows = coding.colourRows;
  ReadCodedColours(paths);
}

void ChartCalibrationOptions::ReadCodedColours(const std::vector<std::string>& paths) {
  readCodedChroma = [paths](size_t i, CodedChromaBlocks& coded) {
    return i < paths.size() && ReadCodedColourDifferences(paths[i], coded);
  };
}

bool DetectChartCorners(const cv::Mat& image, int columns, int rows, int squareSize, int blockSize, int refineWindow,
                        CornerSet& set, double* refineMs, bool linear, int colourColumns, int colourRows) {
  return FindChartCorners(image, columns, rows, squareSize, blockSize, 10, refineWindow, linear, set, {}, refineMs, {},
                          colourColumns, colourRows) == ChartFind::kWhole;
}

void FillProfileFromExif(TCameraProfile& profile, const ExifData& e) {
  profile.SetMake(e.Make.ToUTF8String());
  profile.SetModel(e.Model.ToUTF8String());
  profile.SetSerialNumber(e.SerialNumber.ToUTF8String());
  profile.SetLens(e.Lens.ToUTF8String());
  profile.SetLensInfo(e.LensInfo.ToUTF8String());
  profile.SetLensID(e.LensID.ToUTF8String());
  profile.SetUniqueCameraModel(e.Reserved1.ToUTF8String());
  profile.SetMaxApertureValue(e.MaxApertureValue);
  profile.SetExposureProgram(e.ExposureProgram);
  profile.SetExposureTime(e.ExposureTime);
  profile.SetShutterSpeedValue(e.ShutterSpeedValue);
  profile.SetFNumber(e.FNumber);
  profile.SetISO(e.ISOSpeedRatings);
  profile.SetApertureValue(e.ApertureValue);
  profile.SetFocalLength(e.FocalLength);
  profile.SetFocalLengthIn35mmFilm(e.FocalLengthIn35mmFilm);
  profile.SetXResolution(e.ResolutionX);
  profile.SetYResolution(e.ResolutionY);
}

ChartCalibration::ChartCalibration(ChartCalibrationOptions options) : fOptions(std::move(options)) {}
ChartCalibration::~ChartCalibration() = default;

int ChartCalibration::SquareSize() const {
  const Setting& s = fOptions.setting;
  // Settings come from files: a size past the pane's range is no chart.
  if (!PrintSizeInRange(s.PhysicalDimension, s.PhysicalDimensionUnit)) return 0;
  return int(ConvertDimension(s.PhysicalDimension, s.PhysicalDimensionUnit, kUnitPoints));
}

namespace {

// The size most of the images have (0 x 0 for one not counted), the first
// met among sizes as common; 0 x 0 when none is counted.
std::pair<int, int> MostCommonSize(const std::vector<std::pair<int, int>>& sizes) {
  std::pair<int, int> best{0, 0};
  size_t bestCount = 0;
  for (const auto& size : sizes) {
    if (size.first == 0 || size == best) continue;
    const size_t n = size_t(std::count(sizes.begin(), sizes.end(), size));
    if (n > bestCount) best = size, bestCount = n;
  }
  return best;
}

}  // namespace

bool ChartCalibration::DetectGrids(size_t count, const CalibrationImageLoader& load, ChartCalibrationResult& result) {
  const Setting& s = fOptions.setting;
  BeginDetection();
  result.images = count;
  const int columns = s.NumberInRow - 1, rows = s.NumberInColumn - 1;
  const int blockSize = s.ImageDimension | 1;
  const int refineWindow = RefineWindow(s);
  // Each image is read and searched on its own thread, holding only its
  // own pixels, as many at once as the memory budget allows; the outcomes
  // join the run in image order afterwards.
  struct Outcome {
    int32_t loadCode = 0;
    std::string damage;
    int width = 0, height = 0;
    // Its header tells another size than the group's: never read.
    bool otherSize = false;
    // It is of another kind than the group's (why): never read.
    std::string leftOut;
    bool found = false;
    CornerSet set;
    double decodeMs = 0, detectMs = 0, refineMs = 0;
  };
  std::vector<Outcome> outcomes(count);
  if (fOptions.imageLeftOut)
    for (size_t i = 0; i < count; ++i) outcomes[i].leftOut = fOptions.imageLeftOut(i);
  // The group's size as the headers tell it, for an image skipped unread.
  std::pair<int, int> otherSizeOf{0, 0};
  ImageBudget budget(fOptions.imageMemory);
  const auto readRate = [&](size_t i) { return fOptions.readBytesPerPixel ? fOptions.readBytesPerPixel(i) : 0; };
  if (fOptions.imageSize) {
    // The group's size is the one most headers tell of images the bound
    // admits (one it does not is refused by its reader, size named): a
    // stray photograph of another size, first or not, does not set it.
    std::vector<std::pair<int, int>> sizes(count);
    for (size_t i = 0; i < count; ++i) {
      int width = 0, height = 0;
      if (!outcomes[i].leftOut.empty() || !fOptions.imageSize(i, width, height)) continue;
      budget.Sized(width, height);
      if (budget.Admits(width, height, readRate(i))) sizes[i] = {width, height};
    }
    const std::pair<int, int> group = MostCommonSize(sizes);
    for (size_t i = 0; i < count; ++i) {
      if (sizes[i].first == 0 || sizes[i] == group) continue;
      outcomes[i].otherSize = true;
      outcomes[i].width = sizes[i].first;
      outcomes[i].height = sizes[i].second;
      otherSizeOf = group;
    }
  }
  // Threads for the reads' rests, one per image thread.
  std::optional<SideThreads> side;
  if (fOptions.splitLoad) side.emplace(ImageThreadCount(fOptions.threads, count));
  ForEachImage(count, fOptions.threads, [&](size_t i) {
    Outcome& o = outcomes[i];
    if (o.otherSize || !o.leftOut.empty()) return;
    ImageBudget::Hold hold(budget, readRate(i));
    cv::Mat image;
    std::function<int32_t()> rest;
    auto start = Clock::now();
    o.loadCode = fOptions.splitLoad ? fOptions.splitLoad(i, image, rest) : load(i, image);
    o.decodeMs = Milliseconds(start);
    if (fOptions.imageDamage) o.damage = fOptions.imageDamage(i);
    if (o.loadCode != 0 || image.empty()) {
      o.loadCode = o.loadCode != 0 ? o.loadCode : 7;
      return;
    }
    hold.Read(image.cols, image.rows);
    o.width = image.cols;
    o.height = image.rows;
    // The rest of the read (the cache file's write, as long as a search on
    // 24 MP) only reads the pixels: it runs on a thread of its own beside
    // the search, and ends before the hold lets the image go.
    std::future<int32_t> restDone;
    if (rest) restDone = side->Run(std::move(rest));
    start = Clock::now();
    const auto [colourColumns, colourRows] = DetectionColourBlocks();
    o.found = DetectChartCorners(image, columns, rows, SquareSize(), blockSize, refineWindow, o.set, &o.refineMs,
                                 fOptions.linear, colourColumns, colourRows);
    o.detectMs = Milliseconds(start) - o.refineMs;
    if (restDone.valid()) {
      const auto restStart = Clock::now();
      const int32_t code = restDone.get();
      o.decodeMs += Milliseconds(restStart);
      if (code != 0) {
        o.loadCode = code;
        o.found = false;
      }
    }
    if (o.found && s.VignettingModel && fOptions.keepSampled) {
      const auto keepStart = Clock::now();
      fOptions.keepSampled(i, image, ChartSampleReach(o.set.corners, columns, rows, image.cols, image.rows));
      o.decodeMs += Milliseconds(keepStart);
    }
  });
  // Among the images read, the size of most of those that show the chart
  // (of most of them where none does) is the group's: one without the
  // chart never makes the photographs that show it "another size".
  {
    std::vector<std::pair<int, int>> found(count), read(count);
    for (size_t i = 0; i < count; ++i) {
      const Outcome& o = outcomes[i];
      if (o.otherSize || !o.leftOut.empty() || o.loadCode != 0) continue;
      read[i] = {o.width, o.height};
      if (o.found) found[i] = read[i];
    }
    std::tie(result.width, result.height) = MostCommonSize(found);
    if (result.width == 0) std::tie(result.width, result.height) = MostCommonSize(read);
  }
  size_t firstRefused = count;
  for (size_t i = 0; i < count; ++i) {
    Outcome& o = outcomes[i];
    result.decodeMs += o.decodeMs;
    std::string image = "image " + std::to_string(i);
    if (fOptions.imageName) image += " (" + fOptions.imageName(i) + ")";
    if (!o.leftOut.empty()) {
      result.messages.push_back(image + " " + o.leftOut);
      continue;
    }
    if (o.otherSize) {
      result.messages.push_back(image + " has another size (" + SizeText(o.width, o.height) + ", the group's " +
                                SizeText(otherSizeOf.first, otherSizeOf.second) + "); skipped");
      continue;
    }
    if (o.loadCode != 0) {
      const std::string why = fOptions.imageFailure ? fOptions.imageFailure(i) : std::string();
      result.messages.push_back(image + " cannot be read" + (why.empty() ? "" : ": " + why));
      continue;
    }
    if (!o.damage.empty()) {
      ++result.damaged;
      result.messages.push_back(image + " " + o.damage);
    }
    if (o.found && (o.width != result.width || o.height != result.height)) {
      result.messages.push_back(image + " has another size (" + SizeText(o.width, o.height) + ", the group's " +
                                SizeText(result.width, result.height) + "); skipped");
      continue;
    }
    result.detectMs += o.detectMs + o.refineMs;
    result.refineMs += o.refineMs;
    if (!o.found) {
      result.messages.push_back("no whole chart in " + image + ": looked for one of " +
                                SizeText(columns + 1, rows + 1) + " squares (" + SizeText(columns, rows) +
                                " inner corners)");
      if (firstRefused == count) firstRefused = i;
      continue;
    }
    AddDetectedImage(std::move(o.set), i);
  }
  // No chart anywhere is most often a count of the chart's inner corners
  // given for its squares: the first refused image is searched once more
  // for a chart one square larger each way, to say so.
  if (fFound.empty() && firstRefused < count) {
    cv::Mat image;
    std::function<int32_t()> rest;
    const int32_t code = fOptions.splitLoad ? fOptions.splitLoad(firstRefused, image, rest) : load(firstRefused, image);
    if (rest) rest();
    CornerSet other;
    if (code == 0 && !image.empty() &&
        DetectChartCorners(image, columns + 1, rows + 1, SquareSize(), blockSize, refineWindow, other, nullptr,
                           fOptions.linear)) {
      std::string name = "image " + std::to_string(firstRefused);
      if (fOptions.imageName) name += " (" + fOptions.imageName(firstRefused) + ")";
      result.messages.push_back(
          name + " shows a chart of " + SizeText(columns + 2, rows + 2) + " squares, not " +
          SizeText(columns + 1, rows + 1) + ": give the chart's squares each way, not its inner corners (a chart of " +
          SizeText(columns + 1, rows + 1) + " inner corners has " + SizeText(columns + 2, rows + 2) + " squares)");
    }
  }
  // A board found whole in some images and not in others may be part of a
  // larger chart, the counts given short of the chart's (the part found
  // need not be the same part in every photograph): the first image found
  // is searched once more for a chart a square larger each way, to say so,
  // and nothing is fitted. Where every image shows the chart asked for, no
  // search is added.
  fLargerChart = false;
  if (fOptions.checkChartCounts && !fFound.empty() && firstRefused < count) {
    cv::Mat image;
    std::function<int32_t()> rest;
    const int32_t code = fOptions.splitLoad ? fOptions.splitLoad(fFound[0], image, rest) : load(fFound[0], image);
    if (rest) rest();
    for (const auto& [wider, taller] : {std::pair{1, 0}, std::pair{0, 1}}) {
      CornerSet larger;
      if (code != 0 || image.empty() ||
          !DetectChartCorners(image, columns + wider, rows + taller, SquareSize(), blockSize, refineWindow, larger,
                              nullptr, fOptions.linear))
        continue;
      std::string name = "image " + std::to_string(fFound[0]);
      if (fOptions.imageName) name += " (" + fOptions.imageName(fFound[0]) + ")";
      result.messages.push_back(name + " shows a chart of at least " +
                                SizeText(columns + 1 + wider, rows + 1 + taller) + " squares, more than the " +
                                SizeText(columns + 1, rows + 1) +
                                " given: give the chart's squares each way; no profile is fitted to a part of it");
      fLargerChart = true;
      break;
    }
  }
  result.found = fFound.size();
  EndDetection(result.width, result.height);
  return true;
}

void ChartCalibration::BeginDetection() {
  const Setting& s = fOptions.setting;
  if (IsFisheye()) {
    fRun = std::make_unique<FisheyeCameraCalibration>(s.FisheyeLensModelType, s.SensorPixelAspectRatio);
  } else {
    fRun = std::make_unique<RectiPatternCalibration>(s.PerspectiveLensModelType, s.SensorPixelAspectRatio,
                                                     s.PrincipalPoint);
  }
  fRun->coarseChroma = fOptions.coarseChroma;
  fRun->projectSamples = s.VignettingModel;
  fFound.clear();
  fModelImages = 0;
}

void ChartCalibration::AddDetectedImage(CornerSet set, size_t image) {
  set.identifier = int32_t(fRun->images.size());
  fRun->images.push_back(std::move(set));
  fFound.push_back(image);
}

void ChartCalibration::EndDetection(int width, int height) {
  TCameraProfile& profile = fRun->profile;
  profile.SetImageSize(uint32_t(width), uint32_t(height));
  if (fOptions.exif) FillProfileFromExif(profile, *fOptions.exif);
  profile.SetMake(fOptions.make);
  profile.SetModel(fOptions.model);
  profile.SetLens(fOptions.lens);
  profile.SetProfileName(fOptions.profileName);
  // A run that found no chart ends here: its samples (tens of thousands,
  // sorted) would only delay the refusal.
  if (fModelImages == 0 || fModelImages != fRun->images.size()) BuildChartModel(!fRun->images.empty());
}

void ChartCalibration::PrepareChartModel(size_t images) {
  if (!fRun || images == 0) return;
  BuildChartModelFor(true, images);
  if (fBoardRank.empty()) return;
  // The frames OrderSamplesByBoard may meet: the first axis along the
  // longer side, either way on a square board.
  const int C = fOptions.setting.NumberInRow, R = fOptions.setting.NumberInColumn;
  for (const bool swap : {false, true}) {
    if (C != R && swap != (C < R)) continue;
    for (const int sx : {1, -1})
      for (const int sy : {1, -1}) {
        const BoardFrame frame{swap, sx, sy};
        std::vector<size_t>& rank = fFrameRanks[FrameIndex(frame)];
        if (!FrameRanks(frame, rank)) rank.clear();
      }
  }
  fModelImages = images;
}

bool ChartCalibration::FrameRanks(BoardFrame frame, std::vector<size_t>& rank) const {
  rank.clear();
  rank.reserve(fSampleAt.size());
  for (const std::array<double, 2>& at : fSampleAt) {
    const auto it = fBoardRank.find(BoardKeyOf(at, frame));
    if (it == fBoardRank.end()) return false;
    rank.push_back(it->second);
  }
  return true;
}

void ChartCalibration::BuildChartModel(bool samples) { BuildChartModelFor(samples, fRun->images.size()); }

void ChartCalibration::BuildChartModelFor(bool samples, size_t images) {
  fModelImages = 0;
  for (std::vector<size_t>& rank : fFrameRanks) rank.clear();
  RandomSequenceScope sequence(fRandom);
  CornerSet& chart = fRun->chart;
  chart.Clear();
  fSampleKinds.clear();
  fSampleAt.clear();
  fBoardRank.clear();
  const int C = fOptions.setting.NumberInRow, R = fOptions.setting.NumberInColumn;
  const double s = SquareSize();
  if (C < 3 || R < 3 || C > kMaxSquareCount || R > kMaxSquareCount || !(s > 0)) return;
  for (int j = 0; j <= R - 2; ++j)
    for (int i = 0; i <= C - 2; ++i) chart.corners.push_back({i * s, j * s, 1});
  chart.outline = {{0, 0, 1}, {(C - 2) * s, 0, 1}, {(C - 2) * s, (R - 2) * s, 1}, {0, (R - 2) * s, 1}};
  if (!samples) return;

  // Sample budget of about 15000 samples over the group.
  const long e = long(R - 2) * long(C - 2) * long(std::max<size_t>(images, 1)) / 2;
  long k = e > 0 ? 15000 / e : 2;
  k = std::max(k, 2L);
  while (k * e > 21000 && k >= 2) --k;
  k = std::max(k, 2L);

  auto cornerIndex = [&](int a, int b) {
    a = std::clamp(a, 0, R - 2);
    b = std::clamp(b, 0, C - 2);
    return int32_t((C - 1) * a + b);
  };
  // A cell spanning [x0, x0 + w] x [y0, y0 + h] in chart units, its
  // corrections taken from the inner corners around square (a, b).
  // The samples lie on the same n x n lattice in every cell, which the
  // board's turns and mirrorings map onto itself: the chart entered either
  // way round samples the same places of the paper.
  const int n = std::max(1, int(std::lround(std::sqrt(double(k)))));
  auto addCell = [&](int a, int b, double x0, double y0, double w, double h, SampleKind kind) {
    SampleCell cell;
    cell.corners = {cornerIndex(a, b), cornerIndex(a, b + 1), cornerIndex(a + 1, b), cornerIndex(a + 1, b + 1)};
    for (int q = 0; q < n; ++q)
      for (int p = 0; p < n; ++p) {
        const double u = (p + 0.5) / n, v = (q + 0.5) / n;
        const double x = x0 + w * (kEdgeClearance + (1 - 2 * kEdgeClearance) * u);
        const double y = y0 + h * (kEdgeClearance + (1 - 2 * kEdgeClearance) * v);
        cell.samples.push_back({x, y, 1});
        fSampleKinds.push_back(kind);
        fSampleAt.push_back({x / s - 0.5 * (C - 2), y / s - 0.5 * (R - 2)});
      }
    chart.sampleCells.push_back(std::move(cell));
  };
  // Every square of the board, the outer ones (between the outermost
  // inner corners and the board's edge) included, so that the samples
  // reach the frame's edges wherever the chart does.
  for (int a = -1; a <= R - 2; ++a)
    for (int b = -1; b <= C - 2; ++b)
      addCell(a, b, b * s, a * s, s, s, ((a + b) % 2 + 2) % 2 == 0 ? kParityEven : kParityOdd);
  // The white margin around the board, in pieces one square long.
  const double m = kMarginDepth * s;
  for (int b = -2; b <= C - 1; ++b) {
    const double x0 = b < -1 ? -s - m : b > C - 2 ? (C - 1) * s : b * s;
    const double w = (b < -1 || b > C - 2) ? m : s;
    addCell(-1, b, x0, -s - m, w, m, kMargin);
    addCell(R - 2, b, x0, (R - 1) * s, w, m, kMargin);
  }
  for (int a = -1; a <= R - 2; ++a) {
    addCell(a, -1, -s - m, a * s, m, s, kMargin);
    addCell(a, C - 2, (C - 1) * s, a * s, m, s, kMargin);
  }
  // The board's own order of the samples, and their kinds in it.
  std::vector<BoardKey> keys;
  for (const auto& at : fSampleAt) keys.push_back(BoardKeyOf(at, {C < R, 1, 1}));
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<SampleKind> kinds;
  for (size_t r = 0; r < order.size(); ++r) {
    fBoardRank.emplace(keys[order[r]], r);
    kinds.push_back(fSampleKinds[order[r]]);
  }
  if (fBoardRank.size() == keys.size())
    fSampleKinds.swap(kinds);
  else
    fBoardRank.clear();
}

ChartCalibration::BoardKey ChartCalibration::BoardKeyOf(const std::array<double, 2>& at, BoardFrame frame) {
  const double u = frame.sx * (frame.swap ? at[1] : at[0]), v = frame.sy * (frame.swap ? at[0] : at[1]);
  // Thousandths of a square, offset so that no lattice point lands on a
  // rounding boundary.
  return {std::llround(v * 1000 + 0.3183), std::llround(u * 1000 + 0.3183)};
}

void ChartCalibration::OrderSamplesByBoard() {
  if (fBoardRank.empty()) return;
  const int C = fOptions.setting.NumberInRow, R = fOptions.setting.NumberInColumn;
  // Every image's ranks are settled before any image is reordered: an
  // image that cannot be ordered leaves all as they were.
  std::vector<const std::vector<size_t>*> rankOf(fRun->images.size(), nullptr);
  for (size_t i = 0; i < fRun->images.size(); ++i) {
    const PointList& positions = fRun->images[i].samplePositions;
    if (positions.empty()) continue;
    if (positions.size() != fSampleAt.size()) return;
    // Which way the board's axes run in this image: the image offsets of
    // the samples weighted by each chart coordinate.
    double mean[2] = {0, 0}, count = 0;
    for (const HomogeneousPoint& p : positions)
      if (std::isfinite(p.x / p.w) && std::isfinite(p.y / p.w)) mean[0] += p.x / p.w, mean[1] += p.y / p.w, ++count;
    if (count == 0) return;
    mean[0] /= count;
    mean[1] /= count;
    double axis[2][2] = {{0, 0}, {0, 0}};  // chart x, chart y -> image direction
    for (size_t k = 0; k < positions.size(); ++k) {
      const double x = positions[k].x / positions[k].w - mean[0], y = positions[k].y / positions[k].w - mean[1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      for (int c = 0; c < 2; ++c) axis[c][0] += fSampleAt[k][size_t(c)] * x, axis[c][1] += fSampleAt[k][size_t(c)] * y;
    }
    // The frame whose first axis runs along the board's longer side (on a
    // square board, the side nearer the image's rows) to the right, its
    // second downwards: the same physical frame however the chart was
    // entered or found.
    BoardFrame frame{C < R, 1, 1};
    if (C == R) frame.swap = std::fabs(axis[1][0]) > std::fabs(axis[0][0]);
    const double* along = axis[frame.swap ? 1 : 0];
    const double* across = axis[frame.swap ? 0 : 1];
    frame.sx = along[0] < 0 ? -1 : 1;
    frame.sy = across[1] < 0 ? -1 : 1;
    // Each of the eight frames gives its own ranks, made when first met
    // unless made ahead.
    std::vector<size_t>& rank = fFrameRanks[FrameIndex(frame)];
    if (rank.empty() && !FrameRanks(frame, rank)) {
      rank.clear();
      return;
    }
    rankOf[i] = &rank;
  }
  // One list is reordered into at a time, and takes over the storage of
  // the one it replaces for the next.
  PointList to;
  for (size_t i = 0; i < fRun->images.size(); ++i) {
    if (rankOf[i] == nullptr) continue;
    PointList& positions = fRun->images[i].samplePositions;
    const std::vector<size_t>& rank = *rankOf[i];
    to.assign(positions.size(), {NAN, NAN, 1});
    // Positions to an eighth of a pixel: their last bits come from the
    // geometric solve's start, and the vignetting fit would feel them.
    for (size_t k = 0; k < positions.size(); ++k) {
      const HomogeneousPoint& p = positions[k];
      to[rank[k]] = {RoundHalfAway(p.x / p.w * 8) / 8, RoundHalfAway(p.y / p.w * 8) / 8, 1};
    }
    positions.swap(to);
  }
}

void ChartCalibration::DropDarkSquares(size_t image, int32_t slot, PointSamples& taken) {
  const auto kindOf = [&](size_t k) { return k < fSampleKinds.size() ? int(fSampleKinds[k]) : -1; };
  double sums[2] = {0, 0};
  size_t counts[2] = {0, 0};
  for (const auto& [k, sample] : taken.samples) {
    const int kind = kindOf(k);
    if (kind < 0 || kind == kMargin || sample.image != slot) continue;
    sums[kind] += sample.value;
    ++counts[kind];
  }
  if (counts[0] == 0 || counts[1] == 0) return;
  // The board may be found turned by half a turn, so each image decides
  // for itself which of its squares are the light ones.
  const int dark = sums[0] / double(counts[0]) < sums[1] / double(counts[1]) ? kParityEven : kParityOdd;
  const double means[2] = {sums[0] / double(counts[0]), sums[1] / double(counts[1])};
  if (image < fDarkToLight.size() && means[1 - dark] > 0) fDarkToLight[image] = means[dark] / means[1 - dark];
  std::erase_if(taken.samples, [&](const auto& s) { return kindOf(s.first) == dark && s.second.image == slot; });
}

bool ChartCalibration::Initialise(ChartCalibrationResult& result) {
  if (fLargerChart) {
    result.status = kChartCalibrationFitFailed;
    return false;
  }
  fRun->runState = PatternCalibration::kStateInitialising;
  const int32_t code = fRun->Initialise();
  if (code != kCalibrationSuccess) {
    result.status = kChartCalibrationFitFailed;
    result.code = code;
    std::string why = CalibrationFailureReason(code);
    if (code == 3 && result.found < 3) why += "; it was found in " + std::to_string(result.found);
    result.messages.push_back("Generate lens profile failed (code " + std::to_string(code) + ")" +
                              (why.empty() ? std::string() : " because " + why));
    result.notices.push_back(
        {"$$$/Project/ZururCommand/GenerateProfileFailed/Message=Generate lens profile failed", code});
    return false;
  }
  fRun->runState = PatternCalibration::kStateInitialised;
  return true;
}

bool ChartCalibration::RefitFisheye(const CalibrationImageLoader& load,
                                    const std::function<int32_t(int32_t mode)>& calibrate,
                                    const std::vector<bool>& colourCorners) {
  auto& run = static_cast<FisheyeCameraCalibration&>(*fRun);
  // A refit the solver rejects leaves the first fit and its corners.
  const FisheyeCameraCalibration first = run;
  const int refineWindow = RefineWindow(fOptions.setting);
  const bool linear = fOptions.raw || fOptions.linear;
  std::vector<size_t> refined(fFound.size(), 0), recovered(fFound.size(), 0);
  ImageBudget budget(fOptions.imageMemory);
  ForEachImage(fFound.size(), fOptions.threads, [&](size_t i) {
    if (!run.IsImageUsable(i)) return;
    ImageBudget::Hold hold(budget, fOptions.readBytesPerPixel ? fOptions.readBytesPerPixel(fFound[i]) : 0);
    cv::Mat image;
    if (load(fFound[i], image) != 0 || image.empty()) return;
    hold.Read(image.cols, image.rows);
    const FisheyeCornerRefit refit =
        RefitFisheyeCorners(run, i, image, linear, refineWindow, i < colourCorners.size() && colourCorners[i]);
    refined[i] = refit.refined;
    recovered[i] = refit.recovered;
  });
  size_t total = 0, lost = 0;
  for (size_t i = 0; i < refined.size(); ++i) {
    total += refined[i];
    lost += recovered[i];
  }
  // The automatic model choice was made on the detection's corners: with
  // the corners it lost, whose pixels of miss swamp the held-out residuals
  // the candidates differ by, and with the saddle fit's noise, which hid a
  // second radial term that the corners laid on their ideals show (a sweep
  // camera's small boards: its TIFFs' field 0.070 to 0.035 px). Placed
  // again, the choice is made once more.
  if (total > 0 || lost > 0) {
    run.fisheyeModelOption = fOptions.setting.FisheyeLensModelType;
    run.pixelAspectOption = fOptions.setting.SensorPixelAspectRatio;
  }
  if (total > 0 && calibrate(0) != kCalibrationSuccess) {
    run = first;
    return false;
  }
  return lost > 0;
}

namespace {
std::atomic<uint64_t> gCodedChromaMeasures{0};
}  // namespace

uint64_t CodedChromaMeasures() { return gCodedChromaMeasures.load(); }

bool ChartCalibration::MeasuresCodedChroma() const {
  return fOptions.setting.ChromaticModel && !fOptions.raw && !fOptions.linear && fOptions.colourDifferences &&
         fOptions.coarseChroma && fOptions.readCodedChroma && fOptions.colourColumns == 2 && fOptions.colourRows == 2;
}

bool ChartCalibration::MeasureCodedChroma(const CalibrationImageLoader& load) {
  RectiPatternCalibration& run = *fRun;
  run.codedChromaSet = false;
  if (!MeasuresCodedChroma()) return false;
  // The colours' scales are about the centre of the fit that placed green.
  const bool fisheye = IsFisheye();
  const double cx =
      fisheye ? static_cast<FisheyeCameraCalibration&>(run).fisheyeGreen.centerX : run.chromaticGreen.centerX;
  const double cy =
      fisheye ? static_cast<FisheyeCameraCalibration&>(run).fisheyeGreen.centerY : run.chromaticGreen.centerY;
  // The views are read on the calibration's threads, as many at once as
  // its memory bound admits, and join in image order.
  const size_t count = std::min(run.images.size(), fFound.size());
  // The measure's inputs as bytes: equal keys give equal measures.
  std::string key;
  const auto add = [&key](const auto& value) { AppendKeyBytes(key, value); };
  if (fOptions.keptCodedChroma && fOptions.imageIdentity) {
    add(cx);
    add(cy);
    add(fisheye);
    for (size_t i = 0; i < count && !key.empty(); ++i) {
      const std::string identity = fOptions.imageIdentity(fFound[i]);
      if (identity.empty()) {
        key.clear();
        break;
      }
      add(identity.size());
      key += identity;
      const bool usable = run.IsImageUsable(i);
      add(usable);
      add(run.images[i].outline.size());
      for (const HomogeneousPoint& p : run.images[i].outline) {
        add(p.x);
        add(p.y);
        add(p.w);
      }
    }
    std::lock_guard guard(fOptions.keptCodedChroma->lock);
    if (!key.empty() && key == fOptions.keptCodedChroma->key) {
      run.codedChroma = fOptions.keptCodedChroma->scales;
      run.codedChromaErrors = fOptions.keptCodedChroma->errors;
      run.codedChromaSet = true;
      return true;
    }
  }
  ++gCodedChromaMeasures;
  std::vector<CodedChromaSamples> views(count);
  std::atomic<bool> failed{false};
  ImageBudget budget(fOptions.imageMemory);
  ForEachImage(count, fOptions.threads, [&](size_t i) {
    const PointList& outline = run.images[i].outline;
    if (failed || !run.IsImageUsable(i) || outline.size() != 4) return;
    std::vector<cv::Point2d> corners;
    for (const HomogeneousPoint& p : outline) corners.emplace_back(p.x / p.w, p.y / p.w);
    // The indices as the file holds them: taken back from the decoded
    // pixels, about one in twelve of two-level steps named a neighbour
    // and the low frequencies came out a sixth to a third short. A file
    // whose coding cannot be read leaves the corners' scales.
    CodedChromaBlocks coded;
    if (!fOptions.readCodedChroma(fFound[i], coded)) {
      failed = true;
      return;
    }
    ImageBudget::Hold hold(budget, fOptions.readBytesPerPixel ? fOptions.readBytesPerPixel(fFound[i]) : 0);
    cv::Mat image;
    if (load(fFound[i], image) != 0 || image.empty()) {
      failed = true;
      return;
    }
    hold.Read(image.cols, image.rows);
    // A fisheye's views leave the shifts' higher terms out: with them three
    // sweep seeds' fisheye JPEGs had blue's median scale error worse on two
    // (at quality 95 9.0e-6 became 1.4e-5 on one), where rectilinear frames
    // of 16 MP and more gained most (0.20 to 0.25 px of colour map became
    // 0.03 on one camera).
    if (!AddCodedChromaView(image, coded, cx, cy, corners, views[i], !fisheye)) failed = true;
  });
  if (failed) return false;
  if (!FitCodedChromaDifferences(views, run.codedChroma, run.codedChromaErrors)) return false;
  run.codedChromaSet = true;
  if (!key.empty()) {
    std::lock_guard guard(fOptions.keptCodedChroma->lock);
    fOptions.keptCodedChroma->key = std::move(key);
    fOptions.keptCodedChroma->scales = run.codedChroma;
    fOptions.keptCodedChroma->errors = run.codedChromaErrors;
  }
  return true;
}

bool ChartCalibration::FitModels(const CalibrationImageLoader& load, ChartCalibrationResult& result) {
  // Image blocks kept for the next image serve the vignetting samples'
  // reads; after them the group needs no more images.
  struct ReleaseBlocks {
    ~ReleaseBlocks() { ReleaseKeptOpenCVBlocks(); }
  } releaseBlocks;
  RandomSequenceScope sequence(fRandom);
  const Setting& s = fOptions.setting;
  fRun->chromaticFitted = 0;
  fRun->vignetteFitted = 0;
  // Photographs encoded for display take every colour. A JPEG whose colour
  // differences are coded coarser than its brightness takes them at their
  // shares of the brightness, the one mix its coding keeps whole: every
  // colour's corners carry the differences' coding error, which the mix
  // cancels (on two sweep seeds the JPEG sets' median field error fell by a
  // fifth to a half). Taken alike or by their noise, its colours moved sets
  // both ways. Any other JPEG, linear images and mosaics keep the colours by
  // their noise; a fisheye's fit takes its own.
  if (!IsFisheye()) {
    const bool encoded = !(fOptions.raw || fOptions.linear);
    const bool coarse = encoded && fOptions.colourDifferences && fOptions.coarseChroma;
    fRun->everyColour = encoded && (!fOptions.colourDifferences || coarse);
    fRun->brightnessWeights = coarse;
  }
  // A lens's lateral colour scales red's and blue's images about its
  // centre: pooled with green as read, the main model takes the colours'
  // mean scale as its focal length. The fits see red and blue on green's
  // scale, the colours' own scales fitted to their corners as read, which
  // the images get back once the fits are done. Photographs of every colour
  // at every pixel only: a mosaic's main model takes green alone, and a
  // fisheye's fit takes each colour's scale out of its own. Not JPEGs: their
  // focal error fell (0.022 to 0.006 % at quality 85 on a sweep seed), but
  // their median field error moved both ways over two seeds (0.029 to 0.025
  // px on one, 0.041 to 0.048 on the other), their coded colour differences
  // not each colour's own corners.
  struct ColoursAsRead {
    std::vector<CornerSet>* images = nullptr;
    std::vector<std::array<PointList, 2>> colours;  // red's and blue's; green is never moved
    std::vector<std::array<PointList, 3>> restored;
    void Restore() {
      if (!images) return;
      for (size_t i = 0; i < images->size() && i < colours.size(); ++i) {
        CornerSet& set = (*images)[i];
        for (size_t list = 1; list < 3; ++list) set.channelCorners[list] = std::move(colours[i][list - 1]);
        set.restoredColourCorners = std::move(restored[i]);
      }
      images = nullptr;
    }
    ~ColoursAsRead() { Restore(); }
  } coloursAsRead;
  bool wholeColours = !IsFisheye() && !fOptions.colourDifferences;
  for (const CornerSet& set : fRun->images) wholeColours = wholeColours && !set.mosaicChannels;
  if (wholeColours) {
    for (const CornerSet& set : fRun->images) {
      coloursAsRead.colours.push_back({set.channelCorners[1], set.channelCorners[2]});
      coloursAsRead.restored.push_back(set.restoredColourCorners);
    }
    coloursAsRead.images = &fRun->images;
    if (!MapColoursOntoGreen(fRun->images, fRun->usable, fRun->chart.corners.size())) coloursAsRead.Restore();
  }
  const auto calibrate = [&](int32_t mode) {
    return fOptions.calibrate ? fOptions.calibrate(*fRun, mode) : fRun->Calibrate(mode, false);
  };
  const auto start = Clock::now();
  const int32_t G = calibrate(0);
  // Corners the detection lost pulled the first fit, and the patches it
  // centred, towards them: found again, they are straightened once more
  // about the fit they no longer pull.
  // Views whose colours the detection refined again past a clip at white
  // keep those for the colours' scales; the others' colours are
  // straightened for them.
  if (G == kCalibrationSuccess && IsFisheye()) {
    std::vector<bool> colourCorners(fRun->images.size());
    for (size_t i = 0; i < colourCorners.size(); ++i)
      colourCorners[i] = fRun->images[i].restoredColourCorners[0].empty();
    if (RefitFisheye(load, calibrate, colourCorners)) RefitFisheye(load, calibrate, colourCorners);
  }
  result.geometricMs = Milliseconds(start);
  int32_t C = -1;
  if (G == kCalibrationSuccess && s.ChromaticModel) {
    const auto chromaticStart = Clock::now();
    C = calibrate(1);
    // A 4:2:0 JPEG's corners keep too little of the colour shifts its
    // coding quantised away: a colour difference whose corners lost them
    // takes its scale from the coded coefficients, the fit run again.
    if (C == kCalibrationSuccess && MeasureCodedChroma(load)) C = calibrate(1);
    result.chromaticMs = Milliseconds(chromaticStart);
    fRun->chromaticFitted = C == kCalibrationSuccess ? 1 : 0;
    // The colours' scales are known only now: a main model fitted to their
    // brightness mix takes green's focal length before the fall-off is
    // fitted about it.
    if (fRun->chromaticFitted) fRun->MainModelOntoGreen();
    if (C != kCalibrationSuccess) {
      result.messages.push_back("The chromatic aberration model optimization failed (code " + std::to_string(C) + ")");
      result.notices.push_back(
          {"$$$/Project/ZururCommand/ChromaticOptimizationFailed/Message=The chromatic "
           "aberration model optimization failed",
           C});
    }
  }
  coloursAsRead.Restore();
  if (G != kCalibrationSuccess) {
    result.status = kChartCalibrationFitFailed;
    result.code = G;
    result.messages.push_back(
        s.ChromaticModel ? "The geometric distortion and the chromatic aberration model optimization "
                           "failed (code " +
                               std::to_string(G) + ")"
                         : "The geometric distortion model optimization failed (code " + std::to_string(G) + ")");
    result.notices.push_back(
        {s.ChromaticModel ? "$$$/Project/ZururCommand/GeometricChromaticOptimizationFailed/Message=The geometric "
                            "distortion and the chromatic aberration model optimization failed"
                          : "$$$/Project/ZururCommand/GeometricOptimizationFailed/Message=The geometric distortion "
                            "model optimization failed",
         G});
    result.fitMs = Milliseconds(start);
    return false;
  }
  result.chromatic = fRun->chromaticFitted != 0;
  if (s.VignettingModel) {
    const CalibrationImageLoader byRunIndex = [&](size_t i, cv::Mat& image) -> int32_t {
      return i < fFound.size() ? load(fFound[i], image) : 7;
    };
    const auto vignetteStart = Clock::now();
    fDarkToLight.assign(fRun->images.size(), std::nan(""));
    OrderSamplesByBoard();
    result.vignette =
        fOptions.fitVignetting
            ? fOptions.fitVignetting(*fRun)
            : FitVignetting(
                  *fRun, byRunIndex, s.VignetteModelType, fOptions.raw || fOptions.linear,
                  [this](size_t i, int32_t slot, PointSamples& taken) { DropDarkSquares(i, slot, taken); },
                  fOptions.threads, fOptions.imageMemory, fOptions.vignetteProgress,
                  [this](size_t i) -> double {
                    return fOptions.readBytesPerPixel && i < fFound.size() ? fOptions.readBytesPerPixel(fFound[i]) : 0;
                  },
                  [this](size_t i, const std::function<void(const ImageRows&)>& use) {
                    return fOptions.viewImage && i < fFound.size() && fOptions.viewImage(fFound[i], use);
                  });
    result.vignetteMs = Milliseconds(vignetteStart);
    // 8-bit values are fitted as encoded for display, and the samples
    // alone cannot tell that from linear values seen through a stronger
    // fall-off; the chart's contrast can.
    if (result.vignette.status == 0 && !fOptions.fitVignetting && !(fOptions.raw || fOptions.linear) &&
        LooksLinear(fDarkToLight)) {
      fRun->vignetteFitted = 0;
      result.vignette.status = 6;
    }
    switch (result.vignette.status) {
      case 0:
        result.vignetting = true;
        if (fRun->vignetteError > 0.1f)
          result.messages.push_back(
              "The vignetting model has been successfully generated -- but it does not "
              "seem to fit the image data well.");
        if (fRun->vignetteError > 0.1f)
          result.notices.push_back(
              {"$$$/Project/ZururCommand/VignettingModelError/Message=The vignetting model has been successfully "
               "generated -- but it does not seem to fit the image data well. Please double-check your calibration "
               "procedures or re-run the calibration steps by excluding any outlier images.",
               0});
        break;
      case 1: break;  // the profile goes without a vignette model
      case 5:
      case 6:
      case 7: {
        // The profile goes without a vignette model; the window says why
        // where the run ends, as the command line does.
        const int32_t why = result.vignette.status;
        result.vignetteStatus = why == 6   ? kVignettingLinearReason
                                : why == 7 ? kVignettingRisesReason
                                           : kVignettingNotFittedReason;
        result.messages.push_back(result.vignetteStatus);
        result.notices.push_back(
            {why == 6 ? "$$$/Project/ZururCommand/VignettingLinearImages/Message=The profile was written without a "
                        "vignetting model: the 8-bit photographs look linear in light, not encoded for display, and "
                        "the fall-off cannot be measured through the response of 8-bit photographs. Calibrate the "
                        "vignetting from 16-bit or raw images, or from photographs encoded for display."
             : why == 7
                 ? "$$$/Project/ZururCommand/VignettingRises/Message=The profile was written without a vignetting "
                   "model: the fitted fall-off rises again toward the frame's corners, which no lens's does. Fit "
                   "fewer fall-off terms, or photograph an evenly lit white target or a board reaching the corners."
                 : "$$$/Project/ZururCommand/VignettingNotFitted/Message=The profile was written without a "
                   "vignetting model: the photographs do not show the corner fall-off. Photograph an evenly lit "
                   "white target or a board reaching the corners to calibrate the vignetting.",
             0});
        break;
      }
      case 3:
        result.status = kChartCalibrationFitFailed;
        result.code = result.vignette.loadCode;
        result.messages.push_back("Collect vignette samples failed");
        result.notices.push_back(
            {"$$$/Project/ZururCommand/CollecVignetteSamplesFailed/Message=Collect vignette samples failed",
             result.vignette.loadCode});
        result.fitMs = Milliseconds(start);
        return false;
      default:
        result.status = kChartCalibrationFitFailed;
        result.messages.push_back("The vignetting model calibration failed");
        result.notices.push_back({"The vignetting model calibration failed", 0});
        result.fitMs = Milliseconds(start);
        return false;
    }
  }
  bool poor = fRun->HasResidualAbove(-1, double(0.01f));
  for (int channel : {1, 0, 2})
    if (!poor && s.ChromaticModel) poor = fRun->HasResidualAbove(channel, double(0.01f));
  if (poor) {
    result.messages.push_back(
        "The distortion model has been successfully generated, but it does not seem to fit "
        "the image data well.");
    result.notices.push_back(
        {"$$$/Project/ZururCommand/DistortionModelError/Message=The distortion model has been successfully "
         "generated, but it does not seem to fit the image data well. Please choose an alternate fisheye or "
         "rectilinear lens model, or re-run the calibration steps  by excluding any outlier images.",
         0});
  }
  fRun->runState = PatternCalibration::kStateFitted;
  result.fitMs = Milliseconds(start);

  if (IsFisheye()) {
    result.model = std::to_string(static_cast<FisheyeCameraCalibration&>(*fRun).fisheyeModelOption + 1);
  } else {
    static const char* const kNames[] = {"1", "2", "3", "5"};
    const int32_t m = fRun->modelOption;
    result.model = m >= 0 && m <= 3 ? kNames[m] : "";
  }
  if (result.vignetting) {
    float params[3] = {0, 0, 0};
    const auto& c = fRun->vignette.Coefficients();
    const uint32_t count = std::min<uint32_t>(fRun->vignette.Count(), 3);
    for (uint32_t n = 0; n < count && n + 1 < c.size(); ++n) params[n] = c[n + 1];
    float converted[3];
    LensProfileWriter::ConvertVignetteParams(params, count, float(fRun->ImageXCenter()), float(fRun->ImageYCenter()),
                                             float(fRun->FocalLengthX()), float(fRun->FocalLengthY()),
                                             float(result.width), float(result.height), converted);
    for (int n = 0; n < 3; ++n) result.vignetteParams[n] = converted[n];
  }
  return true;
}

bool ChartCalibration::WriteProfile(ChartCalibrationResult& result) {
  const std::string& out = fOptions.out;
  if (out.empty()) return true;
  std::string content, error;
  bool exists = false;
  auto fail = [&](int32_t status, std::string message) {
    result.status = status;
    result.messages.push_back(std::move(message));
    return false;
  };
  // Another run appending to the same file waits for this one's read,
  // append and rename, and appends to what it wrote.
  const LensProfileWriter::ProfileFileLock lock(out);
  if (!lock.Held()) return fail(kChartCalibrationWriteFailed, lock.Error());
  if (!LensProfileWriter::ReadProfileFile(out, &content, &exists, &error))
    return fail(kChartCalibrationWriteFailed, error);
  if (exists && !content.empty() &&
      !CameraProfileXMP::MatchesPacketProfiles(fRun->profile, content, fOptions.raw, IsFisheye()))
    return fail(kChartCalibrationInconsistentFile,
                out + " holds profiles of another camera, lens, image size, source or lens type; not appending");
  if (!AppendProfile(content, fRun->profile))
    return fail(kChartCalibrationWriteFailed, "the profile could not be written");
  if (!LensProfileWriter::WriteFileAtomically(out, content, &error)) return fail(kChartCalibrationWriteFailed, error);
  result.lcp = out;
  // The file must read back: every profile in it, this one last.
  std::string back;
  result.profilesInFile = -1;
  if (LensProfileWriter::ReadProfileFile(out, &back, &exists, &error)) {
    TCameraProfiles* profiles = TCameraProfiles::Instance();
    auto lock = profiles->Lock();
    if (profiles->ReadFromPacket(back.data(), back.size()))
      result.profilesInFile = long(profiles->CurrentList().size());
  }
  if (result.profilesInFile <= 0) return fail(kChartCalibrationWriteFailed, out + " does not read back");
  return true;
}

bool ChartCalibration::AppendProfile(std::string& content, const TCameraProfile& profile) const {
  if (!fRun) return false;
  const Setting& s = fOptions.setting;
  CalibrationRunSettings settings;
  settings.lensType = IsFisheye() ? kLensTypeFisheye : kLensTypeRectilinear;
  settings.fitChromatic = s.ChromaticModel ? 1 : 0;
  settings.fitVignetting = s.VignettingModel ? 1 : 0;
  settings.rawSource = fOptions.raw ? 1 : 0;
  settings.modelOption = s.PerspectiveLensModelType;
  settings.fisheyeModelOption = s.FisheyeLensModelType;
  settings.pixelAspectOption = s.SensorPixelAspectRatio;
  settings.principalPointOption = s.PrincipalPoint;
  CalibrationChartSettings chart;
  chart.squaresPerRow = s.NumberInRow;
  chart.squareRows = s.NumberInColumn;
  chart.squareSize = SquareSize();
  return IsFisheye() ? LensProfileWriter::WriteFisheyeProfile(
                           content, static_cast<const FisheyeCameraCalibration&>(*fRun), profile, settings, &chart)
                     : LensProfileWriter::WriteRectiProfile(content, *fRun, profile, settings, &chart);
}

ChartCalibrationResult ChartCalibration::Run(size_t count, const CalibrationImageLoader& load) {
  ChartCalibrationResult result;
  DetectGrids(count, load, result);
  if (!Initialise(result)) return result;
  if (!FitModels(load, result)) return result;
  WriteProfile(result);
  return result;
}

namespace {

double RmsPx(const RectiPatternCalibration& run, int firstChannel, int endChannel) {
  double squares = 0;
  size_t count = 0;
  for (size_t i = 0; i < run.images.size(); ++i) {
    if (!run.IsImageUsable(i)) continue;
    const CornerSet& s = run.images[i];
    for (int c = firstChannel; c < endChannel; ++c) {
      const PointList& found = s.Corners(c);
      const PointList& model = s.ModelCorners(c);
      for (size_t n = 0; n < found.size() && n < model.size(); ++n) {
        const double d = homogeneous_point_distance(found[n], model[n]);
        squares += d * d;
        ++count;
      }
    }
  }
  return count > 0 ? std::sqrt(squares / double(count)) : std::nan("");
}

}  // namespace

double ReprojectionRmsPx(const RectiPatternCalibration& run) { return RmsPx(run, CornerSet::kGrey, 0); }

double ChannelReprojectionRmsPx(const RectiPatternCalibration& run) { return RmsPx(run, 0, 3); }

const char* CalibrationFailureReasonKey(int32_t code) {
  switch (code) {
    case 2: return "$$$/Project/ZururCommand/CalibrationNoImages/Message=there were no source calibration images.";
    case 3:
      return "$$$/Project/ZururCommand/CalibrationNotEnoughValidImages/Message=a minimum of three images with good "
             "grid "
             "detection are required.\nPlease make sure that you have specified the Checkerboard Info so that it "
             "matches the calibration chart exactly.\nTo specify the Screen Dimension (Pixels) value, use the Ruler "
             "Tool at the bottom of the image preview.";
    case 4:
      return "$$$/Project/ZururCommand/CalibrationSolverFailed/Message=the camera model solver failed to find a "
             "solution.\nMake sure the checkerboard detection is ok and there are enough position and orientation "
             "variations of the camera in the images.";
    case 5: return "$$$/Project/ZururCommand/CalibrationBadParams/Message=invalid program parameters were encountered.";
    case 6: return "$$$/Project/ZururCommand/CalibrationNotImplemented/Message=it is not implemented.";
    case 7: return "$$$/Project/ZururCommand/CalibrationBadFileRead/Message=file reading errors occurred.";
    case 8: return "$$$/Project/ZururCommand/CalibrationBadFileWrite/Message=file writing errors occurred.";
    case 10:
      return "$$$/Project/ZururCommand/CalibrationBadCacheWrite/Message=cache writing errors occurred.\nMake sure path "
             "and permission of the cache folder are ok.";
    case 11:
      return "$$$/Project/ZururCommand/CalibrationOutOfMemory/Message=out of memory.\nPlease select fewer images or "
             "restart the application.";
    default: return nullptr;
  }
}

std::string CalibrationFailureReason(int32_t code) {
  // The window's words send its user to its chart settings and its ruler;
  // the command's name what the fit lacked.
  if (code == 3)
    return "a profile needs the whole chart found in at least three photographs, taken from different places";
  const char* key = CalibrationFailureReasonKey(code);
  if (key == nullptr) return std::string();
  std::string words(key);
  words.erase(0, words.find('=') + 1);
  std::replace(words.begin(), words.end(), '\n', ' ');
  return words;
}

}  // namespace kst
