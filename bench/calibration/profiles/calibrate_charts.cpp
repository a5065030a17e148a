// Calibration harness: makes a lens profile from chart photographs the way
// the profile generator does (grid detection per image, the group's
// geometric, chromatic and vignetting fits, writing or appending the ".lcp"),
// runs OpenCV's own calibration on the same corners for comparison, and
// prints one JSON line with the figures.
//
//   calibrate_charts --squares-x N --squares-y M --square-size S [--fisheye]
//                    [--out FILE.lcp] [--make T] [--model T] [--lens T]
//                    [--profile-name T] IMAGE...

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "calibration/profiles/VesmarRobustSolver.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "xmp/XMP.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Carries one calibration from the command line to a JSON line on standard output, with messages
// kept on standard error. Detected corner sets are copied into a run object, which fits geometry
// first, then the colour channels, and then gives its centre, focal lengths and poses to the
// vignetting fit. The lists of found images and of run images share their index, and corners are
// stored row by row everywhere, so both orders must be kept. Exit codes are 0 for success, 1 for a
// failure, 2 for bad usage and 3 for a profile file that does not match.
double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Zero in the three chart numbers means "not given": PositiveInt never returns it, so Parse can
// test for it after the loop.
struct Options {
    int squaresX = 0, squaresY = 0, squareSize = 0;
    bool fisheye = false;
    std::string out;
    std::string make = "Unknown", model = "Unknown camera", lens = "Unknown lens", profileName = "Chart calibration";
    std::vector<std::string> images;
};

// Callers rely on this not returning: PositiveInt and Parse go straight on to use the value they
// have just checked.
[[noreturn]] void Usage(const char* message) {
    std::fprintf(stderr,
                 "calibrate_charts: %s\nusage: calibrate_charts --squares-x N --squares-y M --square-size S "
                 "[--fisheye] [--out FILE.lcp] [--make T] [--model T] [--lens T] [--profile-name T] IMAGE...\n",
                 message);
    std::exit(2);
}

// Accepts a whole decimal number from 1 to 100000. For "12x" the end pointer stops at the x, and
// for an empty text it does not move, so both are refused. A number too large for long comes back
// as LONG_MAX or LONG_MIN and fails the range test, which also makes the cast to int lossless.
int PositiveInt(const char* text, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v <= 0 || v > 100000) Usage((std::string("bad ") + what).c_str());
    return int(v);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value, so that the loop does not read it again as an option or an
        // image. The next argument is taken whatever it looks like, even with leading dashes.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--squares-x") o.squaresX = PositiveInt(value(), "--squares-x");
        else if (a == "--squares-y") o.squaresY = PositiveInt(value(), "--squares-y");
        else if (a == "--square-size") o.squareSize = PositiveInt(value(), "--square-size");
        else if (a == "--fisheye") o.fisheye = true;
        else if (a == "--out") o.out = value();
        else if (a == "--make") o.make = value();
        else if (a == "--model") o.model = value();
        else if (a == "--lens") o.lens = value();
        else if (a == "--profile-name") o.profileName = value();
        else if (a == "--") { for (++i; i < argc; ++i) o.images.push_back(argv[i]); }
        else if (a.rfind("--", 0) == 0) Usage(("unknown option " + a).c_str());
        else o.images.push_back(a);
    }
    // Only inner corners are used, one fewer than the squares each way. Three squares leave two
    // corners, the least that encloses one cell in MakeChart.
    if (o.squaresX < 3 || o.squaresY < 3) Usage("the chart needs at least 3 squares each way");
    if (o.squareSize == 0) Usage("--square-size is required");
    if (o.images.empty()) Usage("no images");
    return o;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or above would be negative
    // and fall into the control character branch.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string JsonNumber(double v) {
    // JSON has no NaN or infinity. Figures that were not measured start as NAN and come out as
    // null here.
    if (!std::isfinite(v)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Lets unique_ptr release the detector on each of the return paths in Detect.
struct DetectorDeleter {
    void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};

// One found chart image: its pixels (for the vignette samples) and corners.
struct FoundImage {
    cv::Mat pixels;
    CornerSet corners;
};

// Returns true only when every inner corner was found. A chart of 9 x 7 squares has 8 x 6 = 48 of
// them, stored row by row. The set is not touched before the last false return, so a failed
// detection leaves it as it was.
bool Detect(const cv::Mat& image, const Options& o, CornerSet& set) {
    std::unique_ptr<grid_detector, DetectorDeleter> d(grid_detector_create());
    const int columns = o.squaresX - 1, rows = o.squaresY - 1;
    if (!d || !grid_detector_detect(d.get(), image, columns, rows, o.squareSize, 21, 10, 11)) return false;
    grid_detector_info info{};
    if (!grid_detector_get_info(d.get(), &info) || !info.found) return false;
    std::vector<grid_detector_point> points(size_t(columns) * size_t(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (!grid_detector_corner_at(d.get(), r, c, &points[size_t(r * columns + c)])) return false;
    // The grey corners must be set before the outline, which is read from set.corners.
    set.SetCornerPoints(CornerSet::kGrey, points.data(), points.size());
    const size_t last = points.size() - 1;
    // First and last corner of the first row, then of the last row. With 8 columns and 48 points
    // these are 0, 7, 40 and 47.
    set.outline = {set.corners[0], set.corners[size_t(columns - 1)], set.corners[last - size_t(columns) + 1],
                   set.corners[last]};
    // Channel lists: 0 green, 1 red, 2 blue (planes G, R, B of a BGR image).
    const int planes[3] = {1, 2, 0};
    for (int list = 0; list < 3 && image.channels() >= 3; ++list) {
        std::vector<grid_detector_point> refined(points.size());
        // Each colour plane is refined from the grey positions, so all lists keep the same corner
        // order. A plane that cannot be refined just gets no list; the detection still counts.
        if (grid_detector_refine_points(d.get(), planes[list], 0, points.data(), uint32_t(points.size()),
                                        refined.data())) {
            set.SetCornerPoints(list, refined.data(), refined.size());
        }
    }
    return true;
}

// The flat model of the chart in units of the square size, with its origin at the first inner
// corner. The corners follow the same row order as in Detect, because detected and model corners
// are paired by index. With squares of 30, row 1, column 2 lies at (60, 30).
CornerSet MakeChart(const Options& o) {
    CornerSet chart;
    const int columns = o.squaresX - 1, rows = o.squaresY - 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) chart.corners.push_back({double(c * o.squareSize), double(r * o.squareSize), 1});
    const size_t last = chart.corners.size() - 1;
    chart.outline = {chart.corners[0], chart.corners[size_t(columns - 1)], chart.corners[last - size_t(columns) + 1],
                     chart.corners[last]};
    // One vignette sample in the middle of every square between inner corners.
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            SampleCell cell;
            const int32_t i = r * columns + c;
            // Order: this corner, its right neighbour, then the two below. With 8 columns, the
            // cell at row 1, column 2 has corners 10, 11, 18 and 19. FitVignetting derives the
            // width of the grid from this order.
            cell.corners = {i, i + 1, i + columns, i + columns + 1};
            // Exactly one sample per cell: FitVignetting compares the number of projected samples
            // with the number of cells and uses one index for both.
            cell.samples.push_back({(c + 0.5) * o.squareSize, (r + 0.5) * o.squareSize, 1});
            chart.sampleCells.push_back(cell);
        }
    }
    return chart;
}

// Brightness between pixels on a scale of 0 to 1, taken from the green plane, or -1 when the point
// lies outside the image. The pixels must be 8 bit, which is how main loads them.
float Bilinear(const cv::Mat& image, double x, double y) {
    // Written as a negation so that NaN coordinates are refused too. The margin keeps the right
    // and lower neighbours inside: with 100 columns x may reach 98.999, which reads columns 98 and
    // 99.
    if (!(x >= 0 && y >= 0 && x <= image.cols - 1.001 && y <= image.rows - 1.001)) return -1;
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    const int plane = image.channels() >= 3 ? 1 : 0;  // green
    auto at = [&](int yy, int xx) { return double(image.ptr<uint8_t>(yy)[xx * image.channels() + plane]); };
    // Weights the four neighbours by closeness. With fy = 0 and fx = 0.25, values of 100 and 200
    // give 125, returned as 0.49.
    const double v = (1 - fy) * ((1 - fx) * at(y0, x0) + fx * at(y0, x0 + 1)) +
                     fy * ((1 - fx) * at(y0 + 1, x0) + fx * at(y0 + 1, x0 + 1));
    return float(v / 255.0);
}

// The vignetting fit on square-centre samples, with the geometric fit's
// optical centre and focal lengths; offsets are normalised so that the
// farthest image corner lies at radius 1 (what the run writer expects).
// `project` places the chart's sample points in image i.
bool FitVignetting(RectiPatternCalibration& run, const std::vector<FoundImage>& found,
                   const std::function<bool(size_t i, CornerSet& set)>& project) {
    // The focal lengths are fractions of the longer side L, the centre is a fraction of width and
    // height. So fx * L and cx * W are pixels.
    const double W = run.profile.ImageWidth(), H = run.profile.ImageLength(), L = std::max(W, H);
    const double cx = run.ImageXCenter(), cy = run.ImageYCenter(), fx = run.FocalLengthX(), fy = run.FocalLengthY();
    // Distance from the centre to the farther edge, in focal lengths. For 1500 x 1000 with a
    // centre of 0.5 and focal lengths of 1, dx is 0.5, dy is 0.333 and rmax is 0.601. Dividing by
    // rmax puts the corners at (0.832, 0.555), which has length 1.
    const double dx = W * std::max(cx, 1 - cx) / (fx * L), dy = H * std::max(cy, 1 - cy) / (fy * L);
    const double rmax = std::sqrt(dx * dx + dy * dy);
    // A focal length of zero or a NaN from the geometric fit ends here, before it can spread into
    // the samples.
    if (!(rmax > 0) || !std::isfinite(rmax)) return false;
    Vignetting::ImageRecords records;
    const size_t cells = run.chart.sampleCells.size();
    // One group per chart cell. Each image adds its view of the same square to the same group, and
    // differences inside a group carry the fall-off.
    Vignetting::SampleGroups groups(cells);
    // A board whose colour parity differs from the first image's was found
    // turned by half a turn (the corner order starts nearest the image
    // origin): its cells are matched in reverse order.
    int referencePhase = -1;
    for (size_t i = 0; i < found.size(); ++i) {
        // Images without a usable fit or a pose are passed over. The test on poses also protects
        // the callbacks, which index poses with i.
        if (!run.IsImageUsable(i) || i >= run.poses.size()) continue;
        CornerSet& set = run.images[i];
        if (!project(i, set) || set.samplePositions.size() != cells) continue;
        std::vector<Vignetting::VignetteSample> samples(cells);
        // Marks the cells whose centre falls inside the picture; the others keep an empty sample
        // that must not be used.
        std::vector<bool> have(cells, false);
        double sums[2] = {0, 0};
        size_t counts[2] = {0, 0};
        // Corners 0 and 2 of a cell are one chart row apart, which gives the corner columns; cells
        // are one fewer. For 8 corner columns this is 8 - 0 - 1 = 7.
        const int cellColumns = run.chart.sampleCells.empty() ? 1
                                : run.chart.sampleCells[0].corners[2] - run.chart.sampleCells[0].corners[0] - 1;
        for (size_t k = 0; k < cells; ++k) {
            const HomogeneousPoint& p = set.samplePositions[k];
            const float value = Bilinear(found[i].pixels, p.x, p.y);
            if (value < 0) continue;
            const double x = (p.x - cx * W) / (fx * L) / rmax, y = (p.y - cy * H) / (fy * L) / rmax;
            // The first field is the index that this image's record will get. The record is only
            // appended further down, once the image is accepted, so a rejected image leaves no gap
            // and its samples are dropped with it.
            samples[k] = {int32_t(records.size()), 0, float(x), float(y), value};
            have[k] = true;
            // Colour of the square as on a chessboard, row plus column modulo 2. With 7 cells per
            // row, cell 7 is row 1, column 0 and has parity 1; cell 8 has parity 0 like cell 0.
            const size_t parity = (k / size_t(cellColumns) + k % size_t(cellColumns)) % 2;
            sums[parity] += value;
            ++counts[parity];
        }
        // Without samples of both colours their means cannot be compared, and the division below
        // would be by zero.
        if (counts[0] == 0 || counts[1] == 0) continue;
        // The phase is the parity of the brighter squares. The first image that gets this far sets
        // the reference for all later ones.
        const int phase = sums[0] / double(counts[0]) > sums[1] / double(counts[1]) ? 0 : 1;
        if (referencePhase < 0) referencePhase = phase;
        const bool reversed = phase != referencePhase;
        records.push_back({int32_t(i), float(W), float(H)});
        for (size_t k = 0; k < cells; ++k) {
            // Half a turn maps cell k to cells - 1 - k. On a grid of 7 x 4 cells, cell 0 goes to
            // cell 27, whose parity is 1, so the colours agree again.
            if (have[k]) groups[reversed ? cells - 1 - k : k].push_back(samples[k]);
        }
    }
    // Dark squares carry little signal; groups seen once say nothing.
    Vignetting::SampleGroups kept;
    for (auto& g : groups) {
        if (g.size() < 2) continue;
        double mean = 0;
        for (const auto& s : g) mean += s.value;
        // The limit applies to the mean of the group, not to single samples: 0.25 and 0.31 average
        // 0.28, and the whole group is dropped. Moving the group out is fine because groups is not
        // read again.
        if (mean / double(g.size()) >= 0.3) kept.push_back(std::move(g));
    }
    // Fall-off shows only between different views of a square, so at least two images are needed,
    // and eight groups to support the fit.
    if (records.size() < 2 || kept.size() < 8) return false;
    Vignetting::VesmarRobustSolver solver(false, 3, 0.02f);
    solver.SetSamples(records, kept);
    if (!solver.Solve()) return false;
    float error = 0;
    const Vignetting::ImagingModel& model = solver.GetModel(&error);
    // A model of another kind gives a null pointer here and counts as a failed fit.
    const auto* fitted = dynamic_cast<const Vignetting::PolynomialVignette*>(&model.Vignette());
    if (fitted == nullptr) return false;
    // The result is copied into the run because the solver ends with this function. These fields
    // are written only here, after the last failure return.
    run.vignette = *fitted;
    run.vignetteError = error;
    run.vignetteFitted = 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // The toolkit has to be running before profiles are read or written; Terminate at the end of
    // main pairs with this call.
    if (!SXMPMeta::Initialize()) {
        std::fprintf(stderr, "calibrate_charts: the XMP toolkit did not start\n");
        return 1;
    }

    std::vector<FoundImage> found;
    int width = 0, height = 0;
    double detectMs = 0;
    for (const std::string& path : o.images) {
        // IMREAD_COLOR gives 8-bit pixels in B, G, R order, even for grey or 16-bit files. Detect
        // and Bilinear both depend on that layout.
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        if (image.empty()) {
            std::fprintf(stderr, "calibrate_charts: cannot read %s\n", path.c_str());
            continue;
        }
        // The first readable image fixes the size for the whole run, whether or not a chart is
        // found in it, since the profile holds a single image size.
        if (width == 0) {
            width = image.cols;
            height = image.rows;
        } else if (image.cols != width || image.rows != height) {
            std::fprintf(stderr, "calibrate_charts: %s has another size; skipped\n", path.c_str());
            continue;
        }
        FoundImage f;
        // Only the detection is timed, without reading the file. Failed detections count as well.
        const auto start = Clock::now();
        const bool ok = Detect(image, o, f.corners);
        detectMs += Milliseconds(start);
        if (!ok) {
            std::fprintf(stderr, "calibrate_charts: no whole chart in %s\n", path.c_str());
            continue;
        }
        // The identifier equals the position in found, so it is set before the image is appended.
        f.corners.identifier = int32_t(found.size());
        // This shares the pixel buffer rather than copying it. It stays valid because image is a
        // new object on each pass of the loop.
        f.pixels = image;
        found.push_back(std::move(f));
    }

    CalibrationRunSettings settings;
    settings.lensType = o.fisheye ? kLensTypeFisheye : kLensTypeRectilinear;
    settings.fitChromatic = 1;
    settings.fitVignetting = 1;
    // Held through the base class so that the steps below serve both lens types. The later casts
    // to FisheyeCameraCalibration are valid only because the same o.fisheye flag picks the type
    // here.
    std::unique_ptr<RectiPatternCalibration> run;
    if (o.fisheye) {
        run = std::make_unique<FisheyeCameraCalibration>(settings.fisheyeModelOption, settings.pixelAspectOption);
    } else {
        run = std::make_unique<RectiPatternCalibration>(settings.modelOption, settings.pixelAspectOption,
                                                        settings.principalPointOption);
    }
    run->profile.SetImageSize(uint32_t(width), uint32_t(height));
    run->profile.SetMake(o.make);
    run->profile.SetModel(o.model);
    run->profile.SetLens(o.lens);
    run->profile.SetProfileName(o.profileName);
    run->chart = MakeChart(o);
    // Keep the order of found: FitVignetting reads found[i].pixels for run.images[i].
    for (const FoundImage& f : found) run->images.push_back(f.corners);

    const auto fitStart = Clock::now();
    int32_t code = run->Initialise();
    // Geometry comes first, as the vignetting fit needs its centre, focal lengths and poses.
    if (code == kCalibrationSuccess) code = run->Calibrate(0, false);
    bool chromatic = false, vignette = false;
    if (code == kCalibrationSuccess) {
        // Failure of the chromatic or the vignetting fit does not change code. The profile is
        // still written, and the JSON line reports false for that part.
        chromatic = run->Calibrate(1, false) == kCalibrationSuccess;
        run->chromaticFitted = chromatic ? 1 : 0;
        if (o.fisheye) {
            auto& f = static_cast<FisheyeCameraCalibration&>(*run);
            // The callback hides which lens model projects the samples, so one FitVignetting
            // serves both.
            vignette = FitVignetting(*run, found, [&](size_t i, CornerSet& set) {
                return f.ProjectVignetteSamples(set, f.chart, f.fisheyeGeometric, f.poses[i]);
            });
        } else {
            RectiPatternCalibration& r = *run;
            vignette = FitVignetting(*run, found, [&](size_t i, CornerSet& set) {
                return r.ProjectVignetteSamples(set, r.chart, r.geometric, r.poses[i]);
            });
        }
    }
    const double fitMs = Milliseconds(fitStart);

    // Our reprojection error per point, over the usable images.
    double ours = NAN;
    if (code == kCalibrationSuccess) {
        double squares = 0;
        size_t count = 0;
        for (size_t i = 0; i < run->images.size(); ++i) {
            if (!run->IsImageUsable(i)) continue;
            const CornerSet& s = run->images[i];
            // Stops at the shorter list, since a corner without a model position has no error. The
            // figure is per point: distances of 0.3 and 0.4 give sqrt(0.25 / 2) = 0.354.
            for (size_t k = 0; k < s.corners.size() && k < s.modelCorners.size(); ++k) {
                const double d = homogeneous_point_distance(s.corners[k], s.modelCorners[k]);
                squares += d * d;
                ++count;
            }
        }
        if (count > 0) ours = std::sqrt(squares / double(count));
    }

    // OpenCV's calibration on the same corners.
    double opencvRms = NAN;
    if (found.size() >= 3) {
        std::vector<std::vector<cv::Point3f>> object;
        std::vector<std::vector<cv::Point2f>> image;
        for (const FoundImage& f : found) {
            std::vector<cv::Point3f> obj;
            std::vector<cv::Point2f> img;
            for (size_t k = 0; k < f.corners.corners.size(); ++k) {
                // Chart and detected corners pair up by index; the board is flat, so Z is 0.
                const HomogeneousPoint& c = run->chart.corners[k];
                obj.emplace_back(float(c.x), float(c.y), 0.0f);
                img.emplace_back(float(f.corners.corners[k].x), float(f.corners.corners[k].y));
            }
            object.push_back(std::move(obj));
            image.push_back(std::move(img));
        }
        try {
            // Both start empty and no guess flag is passed, so OpenCV finds its own starting
            // values, independent of our fit.
            cv::Mat K, dist;
            std::vector<cv::Mat> rvecs, tvecs;
            if (o.fisheye) {
                std::vector<std::vector<cv::Point3d>> object64;
                std::vector<std::vector<cv::Point2d>> image64;
                for (size_t i = 0; i < object.size(); ++i) {
                    object64.emplace_back(object[i].begin(), object[i].end());
                    image64.emplace_back(image[i].begin(), image[i].end());
                }
                opencvRms = cv::fisheye::calibrate(object64, image64, cv::Size(width, height), K, dist, rvecs, tvecs,
                                                   cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW);
            } else {
                opencvRms = cv::calibrateCamera(object, image, cv::Size(width, height), K, dist, rvecs, tvecs);
            }
        } catch (const cv::Exception& e) {
            // A failed comparison leaves the figure at NAN and does not affect the exit code.
            std::fprintf(stderr, "calibrate_charts: OpenCV calibration failed: %s\n", e.what());
        }
    }

    // Writing or appending the profile.
    std::string lcp;
    // -1 means that nothing was read back, which the JSON line shows as null.
    long profilesInFile = -1;
    int exitCode = code == kCalibrationSuccess ? 0 : 1;
    if (code != kCalibrationSuccess) {
        std::fprintf(stderr, "calibrate_charts: the fit failed with code %d\n", code);
    } else if (!o.out.empty()) {
        std::string content, error;
        bool exists = false;
        if (!LensProfileWriter::ReadProfileFile(o.out, &content, &exists, &error)) {
            std::fprintf(stderr, "calibrate_charts: %s\n", error.c_str());
            exitCode = 1;
        } else if (exists && !content.empty() &&
                   !CameraProfileXMP::MatchesPacketProfiles(run->profile, content, settings.rawSource != 0,
                                                             o.fisheye)) {
            std::fprintf(stderr,
                         "calibrate_charts: %s holds profiles of another camera, lens, image size, source or lens "
                         "type; not appending\n",
                         o.out.c_str());
            // A code of its own, so that a caller can tell a refusal from a failure. The existing
            // file is left as it is.
            exitCode = 3;
        } else {
            CalibrationChartSettings chart;
            // The settings count squares, not inner corners, so the options go in without
            // subtracting one.
            chart.squaresPerRow = o.squaresX;
            chart.squareRows = o.squaresY;
            chart.squareSize = o.squareSize;
            // The writer receives the present content of the file and leaves the new one in the
            // same string. The file itself is replaced only afterwards, so a failure here does not
            // touch it.
            const bool written =
                o.fisheye ? LensProfileWriter::WriteFisheyeProfile(content, static_cast<FisheyeCameraCalibration&>(*run),
                                                                   run->profile, settings, &chart)
                          : LensProfileWriter::WriteRectiProfile(content, *run, run->profile, settings, &chart);
            if (!written) {
                std::fprintf(stderr, "calibrate_charts: the profile could not be written\n");
                exitCode = 1;
            } else if (!LensProfileWriter::WriteFileAtomically(o.out, content, &error)) {
                std::fprintf(stderr, "calibrate_charts: %s\n", error.c_str());
                exitCode = 1;
            } else {
                lcp = o.out;
                // The file must read back: every profile in it, this one last.
                std::string back;
                if (LensProfileWriter::ReadProfileFile(o.out, &back, &exists, &error)) {
                    TCameraProfiles* profiles = TCameraProfiles::Instance();
                    profiles->ReadFromPacket(back.data(), back.size());
                    // Held while the list is read and released at the end of this block.
                    auto lock = profiles->Lock();
                    profilesInFile = long(profiles->CurrentList().size());
                }
                // Catches both cases: -1 when the file could not be read, and 0 when it was read
                // but held no profile.
                if (profilesInFile <= 0) {
                    std::fprintf(stderr, "calibrate_charts: %s does not read back\n", o.out.c_str());
                    exitCode = 1;
                }
            }
        }
    }

    double focal = NAN, cx = NAN, cy = NAN, k[3] = {NAN, NAN, NAN};
    if (code == kCalibrationSuccess) {
        if (o.fisheye) {
            const auto& f = static_cast<FisheyeCameraCalibration&>(*run).fisheyeGeometric;
            focal = f.focalX;
            cx = f.centerX;
            cy = f.centerY;
            k[0] = f.radial1;
            k[1] = f.radial2;
            // Two radial terms are reported for fisheye; the zero keeps the array in the JSON line
            // at three entries.
            k[2] = 0;
        } else {
            const LensModelRecord& g = run->geometric;
            focal = g.focalX;
            cx = g.centerX;
            cy = g.centerY;
            k[0] = g.radial1;
            k[1] = g.radial2;
            k[2] = g.radial3;
        }
    }
    // Printed after failures too, with null for what is unknown, so a reader gets a line either
    // way. The c_str() pointers stay valid because their temporary strings live until the call
    // ends.
    std::printf(
        "{\"images\": %zu, \"found\": %zu, \"detect_ms_per_image\": %s, \"fit_ms\": %s, \"rms_px\": %s, "
        "\"opencv_rms_px\": %s, \"focal_px\": %s, \"center_px\": [%s, %s], \"k\": [%s, %s, %s], "
        "\"chromatic\": %s, \"vignetting\": %s, \"lcp\": %s, \"lcp_profiles\": %s}\n",
        o.images.size(), found.size(), JsonNumber(o.images.empty() ? 0 : detectMs / double(o.images.size())).c_str(),
        JsonNumber(fitMs).c_str(), JsonNumber(ours).c_str(), JsonNumber(opencvRms).c_str(), JsonNumber(focal).c_str(),
        JsonNumber(cx).c_str(), JsonNumber(cy).c_str(), JsonNumber(k[0]).c_str(), JsonNumber(k[1]).c_str(),
        JsonNumber(k[2]).c_str(), chromatic ? "true" : "false", vignette ? "true" : "false",
        lcp.empty() ? "null" : JsonString(lcp).c_str(),
        profilesInFile < 0 ? "null" : std::to_string(profilesInFile).c_str());
    SXMPMeta::Terminate();
    return exitCode;
}
