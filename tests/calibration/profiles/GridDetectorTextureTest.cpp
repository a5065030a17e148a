// The grid detector on photographs that binarise into thousands of small
// squares linked corner to corner (fine textures over gradients, the raw
// fixtures' test frame, walls of tiles and bricks, strewn quadrangles,
// foliage): the search ends with nothing found, after the first schedule
// where no group held half a board joined as a board is, after the first
// binarisation where that left thousands of quadrangles (before cleaning a
// group, with no partial set), after the first
// dilation count where that left almost none, and its work grows with the
// image, not with the squares' groups; a board under the same
// textures is still found, among thousands of quadrangles too (at 24 MP,
// smaller than the bricks of a wall, a small part of the frame), and so is
// a blurred board that only a later binarisation finds; a stop test ends a
// search at its next step, within a group's cleaning too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "tools/chart_render/ChartRender.h"
#include "tools/chart_render/TexturedScenes.h"

namespace grid_detector_texture_test {

namespace {

struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};
using Detector = std::unique_ptr<grid_detector, DetectorDeleter>;

// The calibration command's block for a 9 x 6 chart and its offset.
constexpr int32_t kBlock = 21;
constexpr int32_t kOffset = 10;

struct Outcome {
  bool ran = false, found = false;
  uint32_t corners = 0;
  cvcalibinit2_work work;
};

Outcome detect(const cv::Mat& image, int32_t block = kBlock, const std::function<bool()>& stop = {}) {
  Detector d(grid_detector_create());
  Outcome o;
  if (stop) {
    EXPECT_EQ(grid_detector_set_stop(d.get(), stop), 1);
  }
  o.ran = grid_detector_detect(d.get(), image, 9, 6, 1, block, kOffset, 11) == 1;
  o.work = cvcalibinit2_last_work();
  grid_detector_info info{};
  grid_detector_get_info(d.get(), &info);
  o.found = info.found == 1;
  grid_detector_corner_count(d.get(), &o.corners);
  return o;
}

// The scenes take at most 1.3 hull points a pixel. Cleaning groups of
// thousands of squares whole, one square a step, took tens of thousands a
// pixel at 320 x 240 and grew with the cube of the groups.
constexpr double kMostHullPointsPerPixel = 8;

// The search's work that its own choices could make grow faster than the
// image: the contours it traces, the quadrangles it links and the hull
// points of cleaning groups. From 320 x 240 to 1280 x 960 it may grow at
// most half as much again as the pixels do; a scene's squares keep their
// size in pixels, so a search whose work followed the groups' sizes rather
// than the squares would grow with their square.
double searchWork(const cvcalibinit2_work& w) { return double(w.contours + w.quads + w.hull_points); }
constexpr double kMostGrowthOverPixels = 1.5;
// Below a contour in a thousand pixels there is no work to grow from: a
// smooth scene's few outlines at 320 x 240 come and go with its edges.
constexpr double kLeastWorkPerPixel = 1e-3;

// The first schedule's binarisations: four dilation counts by three blocks.
// A scene none of whose groups held half the board's corners, joined corner
// to corner as a checkerboard's squares are, ends there; the wider schedule
// after them completes boards that lost a few squares, and costs eight
// times as much. A brick wall's groups hold as many corners as a hard
// board's, joined side by side.
constexpr int32_t kFirstSchedule = 12;

// Scenes whose first binarisation leaves thousands of quadrangles at
// 2560 x 1920 (tens of times the board's dark squares, none joined as a
// quarter of the board is) end after it: there each binarisation costs
// more than a chart photograph's whole detection. Below that size they
// leave fewer and run the first schedule. Smooth scenes, whose first
// dilation count's three blocks leave next to no quadrangle, end after
// those three at every size.
int32_t binarisationsRun(chart_render::Scene scene, const cv::Size& size) {
  using chart_render::Scene;
  if (scene == Scene::kRawFrameGradient || scene == Scene::kFaintTexture || scene == Scene::kFineWeave) return 3;
  const bool many =
      scene == Scene::kBusyTiles || scene == Scene::kBricks || scene == Scene::kRandomQuads || scene == Scene::kFoliage;
  return many && size.width >= 2560 ? 1 : kFirstSchedule;
}

TEST(GridDetectorTexture, TexturedScenesEndWithNothingFoundAndWorkInProportion) {
  const cv::Size sizes[] = {{320, 240}, {640, 480}, {1280, 960}, {2560, 1920}};
  for (const chart_render::SceneInfo& s : chart_render::textured_scenes()) {
    double first = 0;
    for (const cv::Size& size : sizes) {
      SCOPED_TRACE(s.name + " " + std::to_string(size.width) + " x " + std::to_string(size.height));
      const Outcome o = detect(chart_render::textured_scene(s.scene, size.width, size.height));
      ASSERT_TRUE(o.ran);
      EXPECT_FALSE(o.found);
      EXPECT_EQ(cvcalibinit2_last_status().code, 0);
      const double pixels = double(size.area());
      EXPECT_LE(double(o.work.hull_points), kMostHullPointsPerPixel * pixels) << o.work.hull_points;
      EXPECT_LE(double(o.work.quads), pixels);
      EXPECT_EQ(o.work.binarisations, binarisationsRun(s.scene, size)) << o.corners;
      if (binarisationsRun(s.scene, size) == 1) {
        // A brick wall's groups at 2560 x 1920 were cleaned, hundreds of
        // steps, for a partial set of no board.
        EXPECT_EQ(o.work.cleaning_steps, 0);
        EXPECT_EQ(o.corners, 0u);
      }
      if (first == 0)
        first = std::max(searchWork(o.work) / pixels, kLeastWorkPerPixel);
      else
        EXPECT_LE(searchWork(o.work) / pixels, kMostGrowthOverPixels * first) << searchWork(o.work);
    }
  }
}

TEST(GridDetectorTexture, TwentyFourMegapixelRawFrameGradientEnds) {
  // A window for squares of about 60 pixels, as photographs of this size
  // show a chart: the search runs on the image reduced four times.
  const Outcome o = detect(chart_render::textured_scene(chart_render::Scene::kRawFrameGradient, 6000, 4000), 63);
  ASSERT_TRUE(o.ran);
  EXPECT_FALSE(o.found);
  EXPECT_LE(double(o.work.hull_points), kMostHullPointsPerPixel * 6000 * 4000);
  EXPECT_EQ(o.work.binarisations, 3);
}

// The render with `scene` around the board: the render is kept within the
// board's outline grown by half, the scene shows elsewhere.
cv::Mat inScene(const chart_render::Render& r, chart_render::Scene scene) {
  std::vector<cv::Point2f> truth;
  for (const auto& t : r.truth) truth.emplace_back(t[1]);
  std::vector<cv::Point2f> hull;
  cv::convexHull(truth, hull);
  cv::Point2f centre(0, 0);
  for (const cv::Point2f& p : hull) centre += p;
  centre *= 1.0f / float(hull.size());
  std::vector<cv::Point> grown;
  for (const cv::Point2f& p : hull) grown.emplace_back(centre + (p - centre) * 1.5f);
  cv::Mat mask = cv::Mat::zeros(r.image.size(), CV_8UC1);
  cv::fillConvexPoly(mask, grown, cv::Scalar(255));
  cv::Mat image = chart_render::textured_scene(scene, r.image.cols, r.image.rows);
  r.image.copyTo(image, mask);
  return chart_render::with_texture(image, 1);
}

// How far the detection's corner farthest from its nearest true green
// corner lies from it (infinite when a corner cannot be read).
double farthestFromTruth(const grid_detector* d, const chart_render::Render& r) {
  double worst = 0;
  for (uint32_t i = 0; i < r.truth.size(); ++i) {
    grid_detector_point c;
    if (grid_detector_corner_by_index(d, i, &c) != 1) return HUGE_VAL;
    double nearest = 1e9;
    for (const auto& t : r.truth) nearest = std::min(nearest, cv::norm(cv::Point2d(c) - t[1]));
    worst = std::max(worst, nearest);
  }
  return worst;
}

// Boards in every scene with the test's block, and in scenes whose first
// binarisation leaves thousands of quadrangles with the command's: at
// 24 MP, where the search of a scene without a board ends after that
// binarisation; at 2560 x 1920 in front of a brick wall, its squares
// smaller than the bricks, which are the largest outlines by far and none
// of whose groups is joined as a board is; and far off at 24 MP, the board
// a three-hundredth of the frame and down to a thousandth (squares of 19
// pixels), its squares no larger than most of the texture's outlines. A
// search that judged that binarisation on its largest outlines alone lost
// the board in front of the wall, and far off among the strewn
// quadrangles and the foliage. The 24 MP views are rendered at a sample a
// pixel (their edges stepped): their corners lie within a pixel of the
// truth.
TEST(GridDetectorTexture, BoardsInTexturedScenesAreFound) {
  using chart_render::Scene;
  const struct {
    int width, height;
    double focal, distance;
    int32_t block;
    int supersample;
    double most_off;
    std::vector<Scene> scenes;  // empty: every scene
  } views[] = {
      {640, 480, 700, 22, kBlock, 4, 0.5, {}},
      {1024, 768, 1120, 22, kBlock, 4, 0.5, {}},
      {2560, 1920, 600, 22, 31, 2, 0.5, {Scene::kBricks}},
      {6000, 4000, 3000, 22, 31, 1, 1.0, {Scene::kBusyTiles, Scene::kBricks}},
      {6000, 4000, 3000, 90, 31, 1, 1.0, {Scene::kBusyTiles, Scene::kBricks, Scene::kRandomQuads, Scene::kFoliage}},
      {6000, 4000, 3000, 160, 31, 1, 1.0, {Scene::kBusyTiles, Scene::kRandomQuads, Scene::kFoliage}}};
  for (const auto& v : views) {
    chart_render::Params p;
    p.width = v.width;
    p.height = v.height;
    p.focal = v.focal;
    p.rvec = {0.15, -0.2, 0.05};
    p.tvec = {0.2, 0.1, v.distance};
    p.blur = 0.7;
    p.noise = 1;
    p.supersample = v.supersample;
    const chart_render::Render r = chart_render::render(p);
    for (const chart_render::SceneInfo& s : chart_render::textured_scenes()) {
      if (!v.scenes.empty() && std::find(v.scenes.begin(), v.scenes.end(), s.scene) == v.scenes.end()) continue;
      SCOPED_TRACE(s.name + ", " + std::to_string(v.width) + " wide, " + std::to_string(int(v.distance)) +
                   " squares off");
      Detector d(grid_detector_create());
      ASSERT_EQ(grid_detector_detect(d.get(), inScene(r, s.scene), 9, 6, 1, v.block, kOffset, 11), 1);
      grid_detector_info info{};
      grid_detector_get_info(d.get(), &info);
      ASSERT_EQ(info.found, 1);
      EXPECT_LT(farthestFromTruth(d.get(), r), v.most_off);
    }
  }
}

// A raw camera's view of an 11 x 8 board under a lens blur of a pixel and
// its demosaicing's softening, in the frame of its sensor: blur joins the
// squares at their corners, the first binarisations leave a few of them
// (fewer than the board's dark squares, a tenth of its corners joined).
chart_render::Render blurredRawBoard() {
  chart_render::Params p;
  p.width = 2256;
  p.height = 1684;
  p.columns = 11;
  p.rows = 8;
  p.focal = 2290.75;
  p.cx = 1157.42;
  p.cy = 856.01;
  p.k1 = 0.13825;
  p.k2 = -0.032248;
  p.p1 = 7.8516e-4;
  p.p2 = -4.079e-6;
  p.rvec = {0.49112, 0.46273, -0.27290};
  p.tvec = {-3.10903, 3.34524, 35.86556};
  p.falloff = {-0.31514, 0.06102, 0};
  p.optical_blur = 1.1;
  p.blur = 0.5;
  p.noise = 1.985;
  p.supersample = 4;
  p.seed = 182975491;
  return chart_render::render(p);
}

// Only the third dilation count finds that board. A search that ended where
// the first blocks showed no quarter of the board lost it.
TEST(GridDetectorTexture, ABlurredBoardThatOnlyALaterBinarisationFindsIsFound) {
  const chart_render::Render r = blurredRawBoard();
  Detector d(grid_detector_create());
  ASSERT_EQ(grid_detector_detect(d.get(), r.image, 11, 8, 1, 31, kOffset, 11), 1);
  grid_detector_info info{};
  grid_detector_get_info(d.get(), &info);
  ASSERT_EQ(info.found, 1);
  EXPECT_GT(cvcalibinit2_last_work().binarisations, 3) << "the board no longer needs a later binarisation";
  EXPECT_LT(farthestFromTruth(d.get(), r), 0.5);
}

TEST(GridDetectorTexture, AStopEndsTheSearchAtItsNextStep) {
  const cv::Mat scene = chart_render::textured_scene(chart_render::Scene::kRawFrameGradient, 640, 480);
  int asked = 0;
  const Outcome stopped = detect(scene, kBlock, [&] { return ++asked >= 3; });
  ASSERT_TRUE(stopped.ran);
  EXPECT_FALSE(stopped.found);
  EXPECT_EQ(stopped.corners, 0u);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(cvcalibinit2_last_status().code, kCalibInitStopped);
  EXPECT_LE(stopped.work.binarisations, 3);

  // A test that never stops asks at every binarisation and changes nothing.
  asked = 0;
  const Outcome whole = detect(scene, kBlock, [&] {
    ++asked;
    return false;
  });
  const Outcome plain = detect(scene);
  EXPECT_GE(asked, whole.work.binarisations);
  EXPECT_EQ(whole.corners, plain.corners);
  EXPECT_EQ(whole.work.hull_points, plain.work.hull_points);
  EXPECT_EQ(cvcalibinit2_last_status().code, 0);
}

// A texture's groups are cut down to the board one quadrangle a step, each
// step a few hulls of the group: a stop asked for once the first step is
// done ends the search before the second. A brick wall's groups reach half
// the board, so its search goes on to clean them.
TEST(GridDetectorTexture, AStopEndsTheCleaningOfAGroupAtItsNextStep) {
  const cv::Mat scene = chart_render::textured_scene(chart_render::Scene::kBricks, 640, 480);
  const Outcome plain = detect(scene);
  ASSERT_GE(plain.work.cleaning_steps, 2) << "the scene leaves no group to clean";
  int64_t firstSeen = -1;
  const Outcome stopped = detect(scene, kBlock, [&] {
    const int64_t steps = cvcalibinit2_last_work().cleaning_steps;
    if (steps > 0 && firstSeen < 0) firstSeen = steps;
    return steps > 0;
  });
  EXPECT_EQ(cvcalibinit2_last_status().code, kCalibInitStopped);
  EXPECT_FALSE(stopped.found);
  EXPECT_EQ(firstSeen, 1) << "the stop was first asked after " << firstSeen << " cleaning steps, not between them";
  EXPECT_EQ(stopped.work.cleaning_steps, 1) << "the cleaning went on after the stop";
}

// Hands the search's tasks to `threads` threads of its own (0: keeps them
// unrun), or runs each as it is handed over.
class SparePool {
 public:
  explicit SparePool(int threads, bool atOnce = false) : atOnce_(atOnce) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([this] {
        for (;;) {
          std::function<void()> task;
          {
            std::unique_lock<std::mutex> guard(lock_);
            queued_.wait(guard, [this] { return ending_ || !tasks_.empty(); });
            if (ending_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
          }
          task();
        }
      });
  }
  ~SparePool() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ending_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  std::function<void(std::function<void()>)> spare() {
    return [this](std::function<void()> task) {
      if (atOnce_) return task();
      {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
      }
      queued_.notify_one();
    };
  }

 private:
  bool atOnce_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

struct Found {
  bool found = false;
  std::vector<grid_detector_point> corners;
  cvcalibinit2_work work;
};

Found detectWith(const cv::Mat& image, int columns, int rows, int32_t block,
                 const std::function<void(std::function<void()>)>& spare) {
  Detector d(grid_detector_create());
  if (spare) {
    EXPECT_EQ(grid_detector_set_spare(d.get(), spare), 1);
  }
  EXPECT_EQ(grid_detector_detect(d.get(), image, columns, rows, 1, block, kOffset, 11), 1);
  Found f;
  f.work = cvcalibinit2_last_work();
  grid_detector_info info{};
  grid_detector_get_info(d.get(), &info);
  f.found = info.found == 1;
  uint32_t n = 0;
  grid_detector_corner_count(d.get(), &n);
  f.corners.resize(n);
  for (uint32_t i = 0; i < n; ++i) grid_detector_corner_by_index(d.get(), i, &f.corners[i]);
  return f;
}

// Binarisations made ahead on spare threads leave the search as it was:
// the same corners to the last bit, the same partial set where there is no
// board, and the same work counted, whether the spare threads make all of
// them, some, none (the search makes them itself) or each as handed over.
TEST(GridDetectorTexture, BinarisationsMadeAheadOnSpareThreadsFindTheSame) {
  const struct {
    const char* what;
    cv::Mat image;
    int columns, rows;
    int32_t block;
  } cases[] = {
      {"a blurred board found at the seventh binarisation", blurredRawBoard().image, 11, 8, 31},
      {"a brick wall, its groups cleaned over the whole first schedule, a partial set kept",
       chart_render::textured_scene(chart_render::Scene::kBricks, 640, 480), 9, 6, kBlock},
      {"a gradient that ends the search after the first dilation count",
       chart_render::textured_scene(chart_render::Scene::kRawFrameGradient, 640, 480), 9, 6, kBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Found alone = detectWith(c.image, c.columns, c.rows, c.block, {});
    ASSERT_GT(alone.work.binarisations, 1);
    const struct {
      int threads;
      bool atOnce;
    } pools[] = {{0, false}, {0, true}, {1, false}, {3, false}};
    for (const auto& p : pools) {
      SCOPED_TRACE(std::to_string(p.threads) + " spare threads" + (p.atOnce ? ", each task run as handed over" : ""));
      SparePool pool(p.threads, p.atOnce);
      const Found spread = detectWith(c.image, c.columns, c.rows, c.block, pool.spare());
      EXPECT_EQ(spread.found, alone.found);
      ASSERT_EQ(spread.corners.size(), alone.corners.size());
      for (size_t i = 0; i < alone.corners.size(); ++i) {
        EXPECT_EQ(spread.corners[i].x, alone.corners[i].x) << i;
        EXPECT_EQ(spread.corners[i].y, alone.corners[i].y) << i;
      }
      const cvcalibinit2_work &a = alone.work, &b = spread.work;
      EXPECT_EQ(std::vector<int64_t>(
                    {b.binarisations, b.nested, b.contours, b.quads, b.corner_visits, b.hull_points, b.cleaning_steps}),
                std::vector<int64_t>({a.binarisations, a.nested, a.contours, a.quads, a.corner_visits, a.hull_points,
                                      a.cleaning_steps}));
    }
  }
}

}  // namespace

}  // namespace grid_detector_texture_test
