/*
 * Reduces a plane of log2 samples to a record of statistics, and holds small helpers for making
 * and reading images. Build checks the image, reads its samples and passes them to
 * BuildFromSamples, which cleans and sorts them; the percentiles, the dropping of repeated
 * highlights and the reuse of costly terms all depend on that sorted order. Slow per-sample
 * functions run in pieces through ForRanges into arrays of terms, which one thread then adds up in
 * order. This keeps the floating-point sums independent of how the work was split.
 */
#include "raw/stages/wz_image_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_stats_level.h"
#include "raw/pipe/wz_color_triples.h"

namespace {

constexpr real64 kPi = 3.14159265358979323846;

// These turn a share of n sorted samples into an index, held at the last one: for n = 250 and q =
// 0.99 the product is 247.5, so Lower gives 247 and Upper 248. n must not be 0, or n - 1 wraps
// around.
size_t Lower(size_t n, real64 q) { return std::min(n - 1, size_t(std::floor(real64(n) * q))); }
size_t Upper(size_t n, real64 q) { return std::min(n - 1, size_t(std::ceil(real64(n) * q))); }
size_t Nearest(size_t n, real64 q) { return std::min(n - 1, size_t(std::lround(real64(n) * q))); }

// Undoes log2(linear + floor), with black held at 0: for a floor of 1/4096, v = -12 gives 0 and v
// = 0 gives 4095/4096.
real64 Linear(real64 v, real64 floor) { return std::max(std::exp2(std::clamp(v, -120.0, 120.0)) - floor, 0.0); }

// Below this share of the squared mean the spread is rounding noise: a
// constant image must give zero moments, not 0 / 0.
bool NoSpread(real64 m2, real64 mean) {
  const real64 scale = std::max(std::fabs(mean), 1.0) * 1e-12;
  return m2 <= scale * scale;
}

// Floats (no NaNs) ordered by their bits: three counting passes instead of
// a comparison sort, an image's worth of samples being sorted before every
// first render. Equal values are indistinguishable, so the order is the
// one a comparison sort gives.
void SortSamples(std::vector<real32>& samples) {
  const size_t n = samples.size();
  if (n < 4096) {
    std::sort(samples.begin(), samples.end());
    return;
  }
  constexpr uint32 kBits = 11, kBuckets = 1u << kBits, kPasses = 3;
  std::vector<uint32> keys(n), other(n);
  std::vector<size_t> counts(size_t(kPasses) * kBuckets, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint32 bits = std::bit_cast<uint32>(samples[i]);
    // Makes unsigned order equal to float order: negatives are inverted because their bits grow
    // with magnitude, positives get the top bit to land above them. -2 becomes 0x3FFFFFFF, -1
    // becomes 0x407FFFFF and 1 becomes 0xBF800000.
    const uint32 key = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    keys[i] = key;
    // The digits of all three passes can be counted at once, because moving keys around does not
    // change how often a digit occurs. Three digits of 11 bits cover the 32-bit key.
    for (uint32 p = 0; p < kPasses; ++p) ++counts[p * kBuckets + ((key >> (p * kBits)) & (kBuckets - 1))];
  }
  for (uint32 p = 0; p < kPasses; ++p) {
    size_t* count = counts.data() + size_t(p) * kBuckets;
    const uint32 shift = p * kBits;
    // A digit every key shares moves nothing.
    if (count[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;
    size_t start = 0;
    // Turns the counts into the first output slot of each bucket: counts 3, 0, 2 become 0, 3, 3.
    for (uint32 b = 0; b < kBuckets; ++b) start += std::exchange(count[b], start);
    // Keys go out in the order they come in, so keys with the same digit keep the order of the
    // earlier, lower digits. The sort depends on this.
    for (size_t i = 0; i < n; ++i) other[count[(keys[i] >> shift) & (kBuckets - 1)]++] = keys[i];
    // After the swap the newest order is in keys, whether or not later passes are skipped.
    keys.swap(other);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32 key = keys[i];
    samples[i] = std::bit_cast<real32>((key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key);
  }
}

// Calls fn (begin, end) over pieces of [begin, end) on the host's worker
// threads, or once on this thread without a host or for a short range.
class RangeTask : public dng_area_task {
 public:
  // Holds fn by reference, so the function must outlive the task. Indexes are laid out as the
  // columns of a one-row area, counted from fBegin.
  RangeTask(size_t begin, const std::function<void(size_t, size_t)>& fn) : fBegin(begin), fFn(fn) {
    fMinTaskArea = kPiece;
    fMaxTileSize = dng_int_point(1, int32(kPiece));
  }
  void Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) override {
    fFn(fBegin + size_t(tile.l), fBegin + size_t(tile.r));
  }
  static constexpr uint32 kPiece = 1u << 14;

 private:
  size_t fBegin;
  const std::function<void(size_t, size_t)>& fFn;
};

void ForRanges(dng_host* host, size_t begin, size_t end, const std::function<void(size_t, size_t)>& fn) {
  // Up to 65536 items stay on this thread. Above that fn may run on several threads at once, so it
  // may write only to slots of its own range.
  if (!host || end - begin <= 4 * RangeTask::kPiece) {
    fn(begin, end);
    return;
  }
  RangeTask task(begin, fn);
  host->PerformAreaTask(task, dng_int_rect(0, 0, 1, int32(end - begin)));
}

// Terms of a sum made on the worker threads a block at a time, then added
// here in sample order, so that the sum is the one a single loop gives.
constexpr size_t kTermBlock = size_t(1) << 18;

}  // namespace

void DampHistogramSpikes(const uint32* src, uint32* dst, uint32 bins, uint32 radius) {
  FlattenHistogramPeaks(src, dst, bins, radius);
}

uint32 ImagePipeDepth(const dng_image& image) { return image.PixelType() == ttFloat ? 2 : 1; }

std::unique_ptr<dng_memory_block> MakeBufferForImage(dng_pixel_buffer& buffer, dng_host& host, const dng_image& image,
                                                     const dng_int_rect& area) {
  const uint64 count = uint64(area.Width()) * area.Height();
  std::unique_ptr<dng_memory_block> block = host.Allocate(count * image.Planes() * image.PixelSize());
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = image.Planes();
  buffer.fColStep = 1;
  // Steps count samples, not bytes, and there is no padding: an area 100 wide and 50 high has a
  // row step of 100 and a plane step of 5000.
  buffer.fRowStep = int32(area.Width());
  buffer.fPlaneStep = int32(count);
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = image.PixelSize();
  buffer.fData = block->Buffer();
  return block;
}

std::unique_ptr<dng_image> HostMakeImage(dng_host& host, const dng_int_rect& bounds, uint32 planes, uint32 pixelType) {
  return host.MakeImage(bounds, planes, pixelType);
}

std::unique_ptr<dng_image> MakeImageLike(dng_host& host, const dng_image& image) {
  return host.MakeImage(image.Bounds(), image.Planes(), image.PixelType());
}

std::vector<real32> ReadFloatSamples(const dng_image& image, const dng_int_rect& area) {
  std::vector<real32> samples(size_t(area.Width()) * area.Height());
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(area.Width());
  buffer.fPlaneStep = int32(samples.size());
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = sizeof(real32);
  buffer.fData = samples.data();
  image.Get(buffer);
  return samples;
}

bool IsStage3Float(const dng_negative& negative) {
  return negative.Stage3Image() && negative.Stage3Image()->PixelType() == ttFloat;
}

void wz_image_stats::Build(dng_host& host, const dng_image& image, real64 floor) {
  // Clearing comes before the checks, so that a rejected image leaves the default record and not
  // the figures of an earlier one.
  Reset();
  if (image.Planes() != 1) dng_throw_program_error("wz_image_stats::Build supports only monochrome images.");
  const dng_int_rect bounds = image.Bounds();
  if (bounds.IsEmpty()) dng_throw_program_error("wz_image_stats::Build does not support empty images.");
  if (image.PixelType() != ttFloat) dng_throw_program_error("wz_image_stats::Build reads float images only.");
  BuildFromSamples(ReadFloatSamples(image, bounds), floor, &host);
}

void wz_image_stats::BuildFromSamples(std::vector<real32> samples, real64 floor, dng_host* host) {
  Reset();
  if (samples.empty()) dng_throw_program_error("wz_image_stats::Build does not support empty images.");
  const real64 logFloor = std::log2(floor);
  for (real32& v : samples) {
    // A NaN has to go before the clamp, which would let it through, and before the sort, which has
    // no order for it.
    if (std::isnan(v)) v = real32(logFloor);
    v = std::clamp(v, -128.0f, 128.0f);
  }
  const size_t count = samples.size();

  real64 sum = 0.0, sumNonPositive = 0.0;
  for (real32 v : samples) {
    sum += v;
    sumNonPositive += std::min(real64(v), 0.0);
  }
  // From here on the samples are in ascending order and equal values lie next to each other.
  SortSamples(samples);
  fMean = sum / count;
  fMeanNonPositive = sumNonPositive / count;
  fMin = samples[0];
  fAll0001 = samples[Lower(count, 0.0001)];
  fAll005 = samples[Lower(count, 0.005)];
  fAll01 = samples[Lower(count, 0.01)];
  fMedian = samples[Nearest(count, 0.5)];
  fAll99 = samples[Upper(count, 0.99)];
  fAll995 = samples[Upper(count, 0.995)];
  fAll9999 = samples[Upper(count, 0.9999)];
  fMax = samples[count - 1];

  // A run of one value (clipped highlights) counts once above the
  // threshold; everything at or below one stop over the floor is left out.
  const real64 runLimit = std::max(fAll99 - 0.5, fAll01 + (fAll99 - fAll01) / 2.0);
  std::vector<real64> kept;
  kept.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const real64 v = samples[i];
    if (v < logFloor + 1.0) continue;
    // With the 1 % and 99 % points at -8 and 0 the limit is -0.5: a thousand samples at 0 are kept
    // once, a thousand at -3 all stay. If the two points are less than a stop apart, their
    // midpoint is the limit instead.
    if (i == 0 || samples[i] != samples[i - 1] || v < runLimit) kept.push_back(v);
  }
  // An image that is black throughout still gets one kept value, so that the divisions by n and
  // the indexes below hold.
  if (kept.empty()) kept.push_back(logFloor);
  const size_t n = kept.size();

  real64 keptSum = 0.0;
  for (real64 v : kept) keptSum += v;
  fKeptMean = keptSum / n;
  // For an odd n both indexes are the same element (n = 5 gives 2 and 2); for an even n the two
  // middle ones are averaged (n = 4 gives 1 and 2).
  fKeptMedian = (kept[(n - 1) / 2] + kept[n / 2]) / 2.0;
  fKeptMin = kept[0];
  fP0001 = kept[Lower(n, 0.0001)];
  fP005 = kept[Lower(n, 0.005)];
  fP01 = kept[Lower(n, 0.01)];
  fP99 = kept[Lower(n, 0.99)];
  fP995 = kept[Lower(n, 0.995)];
  fP9999 = kept[Lower(n, 0.9999)];
  fKeptMax = kept[n - 1];

  real64 m2 = 0.0, m3 = 0.0, m4 = 0.0;
  for (real64 v : kept) {
    const real64 d = v - fKeptMean;
    const real64 d2 = d * d;
    m2 += d2;
    m3 += d2 * d;
    m4 += d2 * d2;
  }
  m2 /= n;
  m3 /= n;
  m4 /= n;
  if (NoSpread(m2, fKeptMean)) {
    fVariance = fStdDev = fSkewness = fKurtosis = 0.0;
  } else {
    fVariance = m2;
    fStdDev = std::sqrt(m2);
    fSkewness = m3 / std::pow(m2, 1.5);
    // The 3 taken off is the value of a normal distribution, which therefore scores 0.
    fKurtosis = m4 / (m2 * m2) - 3.0;
  }

  // The perceptual mean: kept values between the 0.01 % and 99.99 % points
  // stretched linearly onto 0..1, averaged in sRGB and mapped back.
  const size_t loIndex = Lower(n, 0.0001), hiIndex = Lower(n, 0.9999);
  const real64 linLo = Linear(kept[loIndex], floor), linHi = Linear(kept[hiIndex], floor);
  const dng_1d_function& srgb = dng_space_sRGB::Get().GammaFunction();
  // With both points at the same linear value the stretch would divide by zero; the kept mean
  // stands in then.
  if (linHi - linLo > 0.0) {
    // The values are sorted: a repeated one repeats its term.
    real64 encoded = 0.0;
    std::vector<real64> terms(std::min(hiIndex - loIndex + 1, kTermBlock));
    for (size_t start = loIndex; start <= hiIndex; start += kTermBlock) {
      const size_t stop = std::min(hiIndex + 1, start + kTermBlock);
      ForRanges(host, start, stop, [&](size_t begin, size_t end) {
        real64 term = 0.0;
        for (size_t i = begin; i < end; ++i) {
          // Each piece works out its first term itself, even for a repeated value, because the
          // term before it may belong to another thread.
          if (i == begin || kept[i] != kept[i - 1]) {
            const real64 t = (Linear(kept[i], floor) - linLo) / (linHi - linLo);
            term = srgb.Evaluate(std::clamp(t, 0.0, 1.0));
          }
          terms[i - start] = term;
        }
      });
      for (size_t i = start; i < stop; ++i) encoded += terms[i - start];
    }
    encoded /= real64(hiIndex - loIndex + 1);
    const real64 x = linLo + srgb.EvaluateInverse(encoded) * (linHi - linLo);
    // Adding the floor back returns to the scale of the samples, the reverse of Linear.
    fPerceptualMean = std::log2(std::clamp(x, 0.0, std::exp2(120.0)) + floor);
  } else {
    fPerceptualMean = fKeptMean;
  }

  uint32 histogram[256] = {};
  real64 spread = 0.0, gammaSum = 0.0;
  const size_t block = std::min(count, kTermBlock);
  std::vector<real64> gammas(block), aways(block);
  std::vector<uint8> bins(block);
  // This second pass covers all samples, clipped runs included, unlike the moments and the
  // perceptual mean above.
  for (size_t start = 0; start < count; start += kTermBlock) {
    const size_t stop = std::min(count, start + kTermBlock);
    ForRanges(host, start, stop, [&](size_t begin, size_t end) {
      real64 g = 0.0, away = 0.0;
      uint8 bin = 0;
      for (size_t i = begin; i < end; ++i) {
        if (i == begin || samples[i] != samples[i - 1]) {
          const real64 v = samples[i];
          g = std::pow(std::clamp(Linear(v, floor), 0.0, 1.0), 1.0 / 2.2);
          bin = uint8(std::lround(255.0 * g));
          const real64 d = v - fMean;
          // Grows from 0 at the mean toward 1 far from it, in either direction: a sample 2 stops
          // away counts 1 - exp(-1), about 0.63.
          away = 1.0 - std::exp(-d * d / 4.0);
        }
        gammas[i - start] = g;
        aways[i - start] = away;
        bins[i - start] = bin;
      }
    });
    // Bins are counted here and not in the workers, which would otherwise write to the same
    // histogram entries at once.
    for (size_t i = 0; i < stop - start; ++i) {
      ++histogram[bins[i]];
      gammaSum += gammas[i];
      spread += aways[i];
    }
  }
  uint32 damped[256];
  DampHistogramSpikes(histogram, damped, 256, 7);
  real64 dark = 0.0, total = 0.0;
  // The end bins, 0 and 255, are left out of both sums, so pure black and clipped white do not
  // weigh in.
  for (uint32 i = 1; i < 255; ++i) {
    // The sine is near 0 at both ends and near 1 in the middle, so 1 - w counts bin 1 at about
    // 0.99 and bin 127 at almost nothing. The result is the share of samples near either end.
    const real64 w = std::clamp(std::sin(i * kPi / 255.0), 0.0, 1.0);
    dark += (1.0 - w) * damped[i];
    total += damped[i];
  }
  fDarkWeight = total > 0.0 ? dark / total : 0.0;
  fSpread = spread / count;
  fGammaMean = gammaSum / count;
  fFloor = floor;
}

real64 wz_image_stats::ContrastKey() const { return MiddleGreyKey(fP0001, fMean, fP9999); }

void wz_image_stats::Shift(real64 offset) {
  fMean += offset;
  fPerceptualMean += offset;
  // An offset in stops moves every sample alike and keeps their ranks, so each percentile moves by
  // the same amount. fFloor is not changed.
  for (real64* v : {&fMin, &fAll0001, &fAll005, &fAll01, &fMedian, &fAll99, &fAll995, &fAll9999, &fMax, &fKeptMin,
                    &fP0001, &fP005, &fP01, &fP99, &fP995, &fP9999, &fKeptMax})
    *v += offset;
}
