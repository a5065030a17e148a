/*
 * Turns a text table of lens-design samples into a camera profile by linear least squares. Reading
 * fills one column per quantity, ComputeRadii converts these to radii in focal-length units, and
 * the fits work on those radii, so the three stages must run in that order, as BuildProfile does.
 * Green is the reference: red and blue are fitted as shifts against it and vignetting as a
 * function of its radius. Bad files and undetermined fits end in exceptions, and each fit hands
 * its caller a newly allocated model to own.
 */
#include "calibration/profiles/PointFileFit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>

#include "calibration/models/CalibrationException.h"
#include "calibration/models/models/ls_matrix.h"
#include "calibration/profiles/NumberText.h"

using kelbo_pmt::ls_matrix_nr;
using kelbo_pmt::ls_svd_solve;
using kelbo_pmt::ls_vector_nr;

namespace {

constexpr std::int32_t kReadFailed = 7;
// Lens-design tables are a few hundred lines; anything this large is not one.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
// One line as a 1024-byte line buffer holds it.
constexpr std::size_t kLineCapacity = 1023;

[[noreturn]] void fail() { throw CalibrationException(kReadFailed); }

// Splits like repeated fgets with a 1024-byte buffer: a line ends after its
// line feed or after 1023 characters, whichever comes first.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    // The line feed stays at the end of its line. A run of 1500 characters without one becomes two
    // lines of 1023 and 477, each counted and parsed separately.
    while (end < text.size() && end - pos < kLineCapacity) {
      if (text[end++] == '\n') break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// Strips spaces (character 32 only) at both ends.
std::string strip_spaces(const std::string& line) {
  // Carriage returns, line feeds and tabs survive, so a line holding just its line feed is not
  // empty afterwards.
  std::size_t a = 0, b = line.size();
  while (a < b && line[a] == ' ') ++a;
  while (b > a && line[b - 1] == ' ') --b;
  return line.substr(a, b - a);
}

// Up to `count` numbers from the start of the line, as "%lf %lf ..." reads
// them; non-finite values end the reading. Returns how many were read.
int read_numbers(const std::string& line, double* out, int count) {
  // Text after the last wanted number is not looked at. When fewer are found, the entries already
  // read stay in out.
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int i = 0; i < count; ++i) {
    double v = 0.0;
    const char* next = number_text::read_real(p, end, &v);
    if (next == nullptr || !std::isfinite(v)) return i;
    out[i] = v;
    p = next;
  }
  return count;
}

bool read_integer(const std::string& line, long* out) {
  // strtol reports overflow only through errno and never clears it, so an old error would
  // otherwise reject a good number. The explicit range test matters where long has 64 bits.
  // Trailing text is accepted: "1abc" reads as 1.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(line.c_str(), &end, 10);
  if (end == line.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = v;
  return true;
}

struct residual_stats {
  float mean;
  float stddev;
};

// Mean absolute error (stored in single precision) and the spread about it.
residual_stats stats_of(const std::vector<double>& errors) {
  // Needs at least one error, otherwise it divides zero by zero; the fits ensure that by calling
  // solve first, which refuses an empty matrix. Errors 1 and 3 give mean 2 and spread sqrt(5 - 4)
  // = 1.
  double sum = 0.0, sum2 = 0.0;
  for (double e : errors) {
    sum += e;
    sum2 += e * e;
  }
  const double n = double(errors.size());
  const float mean = float(sum / n);
  return {mean, float(std::sqrt(std::fabs(sum2 / n - double(mean) * double(mean))))};
}

// x^k for odd or even powers.
double power(double x, int k) {
  double r = 1.0;
  for (int i = 0; i < k; ++i) r *= x;
  return r;
}

// A fit is determined only when the samples hold at least as many distinct
// arguments as it has terms and its columns are independent to working
// precision; otherwise any "solution" is one of infinitely many and is
// refused like a fit without samples.
void require_determined(const std::vector<double>& arguments, const ls_matrix_nr& A) {
  // Every column is an odd or even power that vanishes at 0: a sample at the
  // centre adds nothing, and -r says what r says.
  std::vector<double> distinct;
  // Arguments 0, 0.5, -0.5 and 1 leave two distinct magnitudes, too few for three terms.
  for (double a : arguments)
    if (a != 0.0) distinct.push_back(std::fabs(a));
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // The size tests come before the decomposition, so it never receives an empty matrix.
  if (distinct.size() < A.cols || A.rows == 0 || A.cols == 0) throw kelbo_pmt::ls_program_error();
  ls_matrix_nr u, v;
  ls_vector_nr w;
  kelbo_pmt::ls_svd(A, u, w, v);
  double largest = 0.0, smallest = std::numeric_limits<double>::infinity();
  for (unsigned i = 0; i < w.size; ++i) {
    largest = std::max(largest, w(i));
    smallest = std::min(smallest, w(i));
  }
  // The limit scales with the largest singular value. For 20 samples, 3 terms and a largest value
  // of 1 it is about 4.4e-15; a smallest value at or below it marks columns that are practically
  // dependent. The negated comparison also refuses nan.
  const double tolerance = double(std::max(A.rows, A.cols)) * std::numeric_limits<double>::epsilon() * largest;
  if (!(smallest > tolerance)) throw kelbo_pmt::ls_program_error();
}

// Coefficients are stored in single precision: a determined fit whose values
// do not survive that is refused rather than written as inf or nan.
void require_finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || !std::isfinite(float(v))) throw kelbo_pmt::ls_program_error();
}

// The check must come first, because an SVD solver can return an answer for a deficient system
// too. arguments are the plain radii or angles behind the rows of A, not the powers stored in it.
ls_vector_nr solve(const ls_matrix_nr& A, const std::vector<double>& b, const std::vector<double>& arguments) {
  require_determined(arguments, A);
  return ls_svd_solve(A, ls_vector_nr(b));
}

}  // namespace

// Clears what a file supplies but keeps the path. The derived radius columns are left too;
// ComputeRadii resizes and overwrites them.
void PointFileFit::Reset() {
  fFisheye = false;
  fLensName.clear();
  fHeader.clear();
  fFocalLength = fFNumber = fFocusDistance = fApertureValue = 0.0;
  fHeights.clear();
  fGreenDistortion.clear();
  fRedDistortion.clear();
  fBlueDistortion.clear();
  fIllumination.clear();
}

// Returns false only for an empty path; other failures throw. The old data is cleared before the
// file is opened, so after an exception the members may be empty or partly filled. Lines are
// counted without comments: 0 header, 1 lens name, 2 lens type, 3 optics, from 4 on samples.
bool PointFileFit::ReadPointFile() {
  if (fPath.empty()) return false;
  Reset();
  std::string text;
  {
    std::ifstream in(fPath, std::ios::in | std::ios::binary);
    if (!in) fail();
    char buffer[65536];
    // The last, short read fails but still delivers bytes, which the gcount test keeps: a
    // 70000-byte file arrives as 65536 and 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      text.append(buffer, std::size_t(in.gcount()));
      // Testing after each block stops a huge file early instead of loading it whole.
      if (text.size() > kMaxFileBytes) fail();
    }
    if (in.bad()) fail();
  }  // closed before any exception leaves

  std::size_t counted = 0;
  for (const std::string& raw : split_lines(text)) {
    const std::string line = strip_spaces(raw);
    // Skipped before counting, so a comment may stand between any two lines without shifting their
    // meaning.
    if (!line.empty() && line[0] == '#') continue;
    const std::size_t index = counted++;
    if (index == 0) {
      if (line.empty()) fail();
      fHeader = line;
    } else if (index == 1) {
      if (line.empty()) fail();
      // Cuts the line ending in either style: "Lens A\r\n" becomes "Lens A". The header above
      // keeps its ending.
      std::string name = line.substr(0, line.find('\r'));
      fLensName = name.substr(0, name.find('\n'));
    } else if (index == 2) {
      long type = 0;
      if (!read_integer(line, &type)) fail();
      fFisheye = type != 0;
    } else if (index == 3) {
      double optics[3];
      if (read_numbers(line, optics, 3) != 3) fail();
      // Every radius is a height over the focal length; a negative f-number
      // is no aperture (zero stands for an unknown one).
      if (!(optics[0] > 0.0) || optics[1] < 0.0) fail();
      fFocalLength = optics[0];
      fFNumber = optics[1];
      fFocusDistance = optics[2];
      // Aperture value is twice the base-2 logarithm of the f-number, so 4 gives about 4. The
      // divisor is rounded to single precision, which shifts the last digits. An unknown f-number
      // gives 0 and avoids the logarithm of zero.
      fApertureValue = fFNumber > 0.0 ? 2.0 * std::log(fFNumber) / double(float(std::log(2.0))) : 0.0;
    } else {
      double s[5];
      // The columns are height, green, red and blue distortion in percent, and relative
      // illumination.
      const bool good = !line.empty() && read_numbers(line, s, 5) == 5;
      if (!good) {
        // The first sample must parse, so a successful read holds at least one. Later an
        // unreadable line, a blank one included, just ends the table, whereas a readable line with
        // bad illumination still fails the file.
        if (index == 4) fail();
        break;  // the samples end here; the rest is ignored
      }
      // Relative illumination is a fraction of the centre's: above 1 or not
      // positive it is not a measurement.
      if (!(s[4] > 0.0 && s[4] <= 1.0)) fail();
      fHeights.push_back(s[0]);
      fGreenDistortion.push_back(s[1]);
      fRedDistortion.push_back(s[2]);
      fBlueDistortion.push_back(s[3]);
      fIllumination.push_back(s[4]);
    }
  }
  return true;
}

// Needs a positive focal length, which reading guarantees. Height 10 at focal length 50 gives r =
// 0.2; green distortion -2 gives g = 0.196, and red distortion -1.9 gives radius 0.1962, stored as
// a shift of 0.0002.
void PointFileFit::ComputeRadii() {
  const std::size_t n = fHeights.size();
  fRadius.resize(n);
  fGreenRadius.resize(n);
  fRedShift.resize(n);
  fBlueShift.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = fHeights[i] / fFocalLength;
    const double g = (100.0 + fGreenDistortion[i]) / 100.0 * r;
    fRadius[i] = r;
    fGreenRadius[i] = g;
    fRedShift[i] = (100.0 + fRedDistortion[i]) / 100.0 * r - g;
    fBlueShift[i] = (100.0 + fBlueDistortion[i]) / 100.0 * r - g;
  }
}

// Fits g - r = k1 r^3 + k2 r^5 + k3 r^7, which is linear in the coefficients. More than three
// terms are cut to three, and zero terms are refused by solve.
TRadialDistortCameraModel* PointFileFit::FitRadialModel(unsigned terms) const {
  const std::size_t n = fRadius.size();
  const unsigned cols = terms > 3 ? 3 : terms;
  ls_matrix_nr A(unsigned(n), cols);
  std::vector<double> b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = fRadius[i];
    for (unsigned c = 0; c < cols; ++c) A(unsigned(i), c) = power(r, int(3 + 2 * c));
    b[i] = fGreenRadius[i] - r;
  }
  const ls_vector_nr x = solve(A, b, fRadius);
  auto model = std::make_unique<TRadialDistortCameraModel>();
  model->fFocalX = model->fFocalY = 0.0f;
  float* k[3] = {&model->fRadial1, &model->fRadial2, &model->fRadial3};
  for (unsigned c = 0; c < cols; ++c) *k[c] = float(x(c));
  require_finite({model->fRadial1, model->fRadial2, model->fRadial3});
  std::vector<double> e(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = fRadius[i], r2 = r * r;
    // Uses the coefficients as stored in single precision, not the solver's doubles, so the
    // residual describes the model that is handed out.
    e[i] = std::fabs(fGreenRadius[i] -
                     r * (1.0 + model->fRadial1 * r2 + model->fRadial2 * r2 * r2 + model->fRadial3 * r2 * r2 * r2));
  }
  const residual_stats s = stats_of(e);
  model->fResidualMean = s.mean;
  model->fResidualStdDev = s.stddev;
  return model.release();
}

TFisheyeCameraModel* PointFileFit::FitFisheyeModel(unsigned terms) const {
  const std::size_t n = fRadius.size();
  // One coefficient fewer than terms, at most two: 3 gives 2, 2 gives 1. With 0 or 1 there is no
  // column and solve refuses the fit.
  const unsigned cols = terms == 0 ? 0 : (terms > 3 ? 2 : terms - 1);
  ls_matrix_nr A(unsigned(n), cols);
  std::vector<double> b(n), theta(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The height over the focal length is the tangent of the field angle, so r = 1 means theta =
    // 0.785. The polynomial then describes how far the green radius departs from that angle.
    theta[i] = std::atan(fRadius[i]);
    for (unsigned c = 0; c < cols; ++c) A(unsigned(i), c) = power(theta[i], int(3 + 2 * c));
    b[i] = fGreenRadius[i] - theta[i];
  }
  const ls_vector_nr x = solve(A, b, theta);
  auto model = std::make_unique<TFisheyeCameraModel>();
  model->fFocalX = model->fFocalY = 0.0f;
  if (cols > 0) model->fRadial1 = float(x(0));
  if (cols > 1) model->fRadial2 = float(x(1));
  require_finite({model->fRadial1, model->fRadial2});
  std::vector<double> e(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = theta[i], t2 = t * t;
    e[i] = std::fabs(fGreenRadius[i] - t * (1.0 + model->fRadial1 * t2 + model->fRadial2 * t2 * t2));
  }
  const residual_stats s = stats_of(e);
  model->fResidualMean = s.mean;
  model->fResidualStdDev = s.stddev;
  return model.release();
}

// Fits shift = a0 g + a1 g^3 + a2 g^5 + a3 g^7 and rewrites g + shift as s g (1 + k1 g^2 + ...),
// with s = 1 + a0 and each k the matching a over s. For a0 = 0.001 and a1 = 0.002, s is 1.001 and
// k1 about 0.001998.
TRadialDistortCameraModel* PointFileFit::FitChannelModel(const std::vector<double>& shift, unsigned terms) const {
  const std::size_t n = fGreenRadius.size();
  // The scale takes a column of its own, so three terms need four distinct non-zero green radii,
  // one more than the green radial fit needs.
  const unsigned cols = (terms > 3 ? 3 : terms) + 1;
  ls_matrix_nr A(unsigned(n), cols);
  for (std::size_t i = 0; i < n; ++i) {
    const double g = fGreenRadius[i];
    A(unsigned(i), 0) = g;
    for (unsigned c = 1; c < cols; ++c) A(unsigned(i), c) = power(g, int(1 + 2 * c));
  }
  const ls_vector_nr x = solve(A, shift, fGreenRadius);
  auto model = std::make_unique<TRadialDistortCameraModel>();
  model->fFocalX = model->fFocalY = 0.0f;
  const float s = float(1.0 + x(0));
  model->fScale = s;
  float* k[3] = {&model->fRadial1, &model->fRadial2, &model->fRadial3};
  // A scale of zero gives inf or nan here, which require_finite turns into a refused fit.
  for (unsigned c = 1; c < cols; ++c) *k[c - 1] = float(x(c) / s);
  require_finite({model->fScale, model->fRadial1, model->fRadial2, model->fRadial3});
  std::vector<double> e(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double g = fGreenRadius[i], g2 = g * g;
    const double radius =
        s * g * (1.0 + model->fRadial1 * g2 + model->fRadial2 * g2 * g2 + model->fRadial3 * g2 * g2 * g2);
    e[i] = std::fabs(g + shift[i] - radius);
  }
  const residual_stats st = stats_of(e);
  model->fResidualMean = st.mean;
  model->fResidualStdDev = st.stddev;
  return model.release();
}

TRadialDistortCameraModel* PointFileFit::FitRedModel(unsigned terms) const { return FitChannelModel(fRedShift, terms); }

TRadialDistortCameraModel* PointFileFit::FitBlueModel(unsigned terms) const {
  return FitChannelModel(fBlueShift, terms);
}

// Fits illumination - 1 = a1 g^2 + a2 g^4 + a3 g^6. Without a constant term the model is exactly 1
// at the centre, whatever the samples say. maxRelativeError may be null.
TVignetteModel* PointFileFit::FitVignetteModel(unsigned terms, double* maxRelativeError) const {
  const std::size_t n = fGreenRadius.size();
  const unsigned cols = terms > 3 ? 3 : terms;
  ls_matrix_nr A(unsigned(n), cols);
  std::vector<double> b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double g2 = fGreenRadius[i] * fGreenRadius[i];
    for (unsigned c = 0; c < cols; ++c) A(unsigned(i), c) = power(g2, int(c + 1));
    b[i] = fIllumination[i] - 1.0;
  }
  const ls_vector_nr x = solve(A, b, fGreenRadius);
  auto model = std::make_unique<TVignetteModel>();
  model->fFocalX = model->fFocalY = 0.0f;
  double* a[3] = {&model->fParam1, &model->fParam2, &model->fParam3};
  // The fields are doubles but the values are rounded to single precision first, so the errors
  // below are those of the rounded coefficients.
  for (unsigned c = 0; c < cols; ++c) *a[c] = double(float(x(c)));
  require_finite({model->fParam1, model->fParam2, model->fParam3});
  std::vector<double> e(n);
  double worst = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double g2 = fGreenRadius[i] * fGreenRadius[i];
    const double v = fIllumination[i];
    e[i] = std::fabs(v - (1.0 + model->fParam1 * g2 + model->fParam2 * g2 * g2 + model->fParam3 * g2 * g2 * g2));
    // Dividing by the measured value makes dark corners count more: an error of 0.01 at
    // illumination 0.4 is 0.025.
    const double relative = v != 0.0 ? e[i] / v : (e[i] > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
    if (relative > worst) worst = relative;
  }
  model->fResidualMean = stats_of(e).mean;
  if (maxRelativeError) *maxRelativeError = worst;
  return model.release();
}

// Finds the sample between first and last that lies farthest, relative to its own value, from the
// straight line joining them. From (0, 1) to (1, 0.5) the line passes 0.75 at radius 0.5; a value
// of 0.8 there deviates by 0.0625. The two end radii must differ. Neighbouring indices give first
// and deviation 0.
std::size_t PointFileFit::MaxChordDeviation(const std::vector<double>& radius, const std::vector<double>& value,
                                            std::size_t first, std::size_t last, double* deviation) {
  const double xz = radius[first], vz = value[first], xe = radius[last], ve = value[last];
  std::size_t best_index = first;
  double best = 0.0;
  for (std::size_t i = first + 1; i < last; ++i) {
    const double line = ve + (radius[i] - xe) * (ve - vz) / (xe - xz);
    const double off = std::fabs(line - value[i]);
    const double d = value[i] != 0.0 ? off / value[i] : (off > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
    if (d > best) {  // ties keep the first index
      best = d;
      best_index = i;
    }
  }
  if (deviation) *deviation = best;
  return best_index;
}

// Picks the samples that a piecewise linear curve needs to stay within 1% of all of them, by
// splitting each chord at its worst sample until none deviates more.
std::vector<std::size_t> PointFileFit::SplitSegments(const std::vector<double>& radius,
                                                     const std::vector<double>& value, std::size_t first,
                                                     std::size_t last) {
  std::vector<bool> chosen(radius.size(), false);
  chosen[first] = chosen[last] = true;
  // An explicit stack: a long table must not exhaust the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    double deviation = 0.0;
    const std::size_t mid = MaxChordDeviation(radius, value, a, b, &deviation);
    // A deviation above zero comes from a sample strictly between a and b, so both halves are
    // shorter and the loop ends.
    if (deviation > 0.01) {
      chosen[mid] = true;
      pending.push_back({mid, b});
      pending.push_back({a, mid});
    }
  }
  std::vector<std::size_t> indices;
  // Scanning the flags gives ascending indices regardless of the order in which segments were
  // split.
  for (std::size_t i = first; i <= last; ++i)
    if (chosen[i]) indices.push_back(i);
  return indices;
}

TPiecewiseLinearVignetteModel* PointFileFit::FitPiecewiseVignetteModel() const {
  // Walk from the outermost sample inwards, keeping a strictly increasing
  // radius and a never-increasing value; a plateau keeps its innermost radius.
  std::vector<double> kept_radius, kept_value;  // built back to front
  for (std::size_t i = fGreenRadius.size(); i-- > 0;) {
    const double g = fGreenRadius[i], v = fIllumination[i];
    if (g < 0.0 || v < 0.0 || v > 1.0) continue;
    if (!kept_radius.empty()) {
      // Drops a sample that is not farther in, or is darker than the last one kept. Radii 0, 0.3,
      // 0.6, 1 with values 1, 0.9, 0.95, 0.5 lose the one at 0.3, since 0.9 is below 0.95.
      if (g >= kept_radius.back() || v < kept_value.back()) continue;
      if (v == kept_value.back()) {
        kept_radius.back() = g;
        continue;
      }
    }
    kept_radius.push_back(g);
    kept_value.push_back(v);
  }
  auto model = std::make_unique<TPiecewiseLinearVignetteModel>();
  // With nothing kept the model has no points; going on would make size() - 1 wrap round.
  if (kept_radius.empty()) return model.release();
  std::vector<double> radius(kept_radius.rbegin(), kept_radius.rend());
  std::vector<double> value(kept_value.rbegin(), kept_value.rend());
  for (std::size_t i : SplitSegments(radius, value, 0, radius.size() - 1)) {
    // fPoints is a flat list of radius and value in turn, from the centre outwards.
    model->fPoints.push_back(radius[i]);
    model->fPoints.push_back(value[i]);
  }
  return model.release();
}

// All fits finish before profile is touched, so an exception from reading or fitting leaves it as
// it was and the smart pointers free the models already made. An empty path gives false.
bool PointFileFit::BuildProfile(TDiduRavaver& profile, const TCameraProfile& identity) {
  if (!ReadPointFile()) return false;
  ComputeRadii();
  std::unique_ptr<TGenericCameraModel> green(fFisheye ? static_cast<TGenericCameraModel*>(FitFisheyeModel(3))
                                                      : FitRadialModel(3));
  std::unique_ptr<TGenericCameraModel> red(FitRedModel(3));
  std::unique_ptr<TGenericCameraModel> blue(FitBlueModel(3));
  // The green and geometric slots each take over a pointer, so they need separate objects.
  std::unique_ptr<TGenericCameraModel> geometric(green->Clone());
  double worst = 0.0;
  std::unique_ptr<TVignetteModel> vignette(FitVignetteModel(3, &worst));
  std::unique_ptr<TPiecewiseLinearVignetteModel> piecewise;
  // The piecewise curve is built only when the polynomial misses some sample by more than 2%;
  // otherwise a null pointer is passed on. The polynomial is set in both cases.
  if (worst > 0.02) piecewise.reset(FitPiecewiseVignetteModel());
  profile.SetGreenModel(green.release());
  profile.SetRedGreenModel(red.release());
  profile.SetBlueGreenModel(blue.release());
  profile.SetGeometricModel(geometric.release());
  profile.SetVignetteModel(vignette.release());
  profile.SetPiecewiseVignetteModel(piecewise.release());

  profile.SetMake(identity.Make());
  profile.SetCameraPrettyName(identity.Make());
  profile.SetLens(identity.Lens());
  profile.SetLensInfo(identity.LensInfo());
  profile.SetLensID(identity.LensID());
  // This name comes from the table, while the other lens fields are copied from identity.
  profile.SetLensPrettyName(fLensName);
  profile.SetFocalLength(float(fFocalLength));
  profile.SetApertureValue(float(fApertureValue));
  profile.SetRawProfile(true);
  profile.SetFocusDistance(float(fFocusDistance));
  return true;
}
