// Stages for pipe tests and benchmarks: a synthetic source, float and 16-bit
// transforms, and a sink that captures what reaches it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/pipe/wz_thread.h"

namespace raw_pipe_test {

// Sets the engine's thread limit for one scope.
class ThreadLimit {
 public:
  explicit ThreadLimit(uint32 n) { wz_set_bench_thread_maximum(n); }
  ~ThreadLimit() { wz_set_bench_thread_maximum(0); }
};

// A sample for any position, also outside the image, so that margins of
// neighbourhood stages have data.
inline uint16_t SyntheticSample(int64_t row, int64_t col, uint32_t plane) {
  uint64_t x = uint64_t(row) * 0x9E3779B97F4A7C15ull ^ uint64_t(col) * 0xC2B2AE3D27D4EB4Full ^ (uint64_t(plane) << 59);
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return uint16_t(x);
}

// 16-bit unsigned source of SyntheticSample.
class SourceStage : public wz_pipe_stage {
 public:
  explicit SourceStage(uint32_t planes = 3) {
    fSupports16 = true;
    fSupportsSigned16 = true;
    fDstPlanes = planes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    const uint16_t flip = buffer.IsSigned() ? 0x8000 : 0;
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < fDstPlanes; ++p) {
        uint16_t* row = buffer.fBuffer.DirtyPixel_T<uint16_t>(r, area.l, p);
        for (int32 c = area.l; c < area.r; ++c) row[c - area.l] = SyntheticSample(r, c, p) ^ flip;
      }
  }
};

// Float only, in place: v * gain - offset, which may leave 0..1.
class GainStage : public wz_pipe_stage {
 public:
  GainStage(float gain, float offset, int32 rangeMode, uint32_t planes = 3) : fGain(gain), fOffset(offset) {
    fSupports32 = true;
    fRangeMode = rangeMode;
    fDstPlanes = planes;
  }
  void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) override {
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < fDstPlanes; ++p) {
        float* row = buffer.fBuffer.DirtyPixel_T<float>(r, area.l, p);
        for (uint32 c = 0; c < area.Width(); ++c) row[c] = row[c] * fGain - fOffset;
      }
  }

 private:
  float fGain, fOffset;
};

// 16-bit signed only, source to destination: the mean of each 3 x 3
// neighbourhood, so tiles read a margin of one pixel.
class BoxStage : public wz_pipe_stage {
 public:
  explicit BoxStage(uint32_t planes = 3) {
    fSupports16 = true;
    fSupportsSigned16 = true;
    fSupportsUnsigned16 = false;
    fInPlace = false;
    fDstPlanes = planes;
  }
  dng_int_rect SrcArea(const dng_int_rect& a) override { return dng_int_rect(a.t - 1, a.l - 1, a.b + 1, a.r + 1); }
  void Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override {
    if (!src.IsSigned() || !dst.IsSigned()) dng_throw_program_error("box stage given unsigned samples");
    const dng_int_rect area = dst.Area();
    const int32 n = int32(area.Width());
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < fDstPlanes; ++p) {
        const int16_t* rows[3] = {src.fBuffer.ConstPixel_T<int16_t>(r - 1, area.l - 1, p),
                                  src.fBuffer.ConstPixel_T<int16_t>(r, area.l - 1, p),
                                  src.fBuffer.ConstPixel_T<int16_t>(r + 1, area.l - 1, p)};
        int16_t* out = dst.fBuffer.DirtyPixel_T<int16_t>(r, area.l, p);
        for (int32 c = 0; c < n; ++c) {
          int32 sum = 0;
          for (const int16_t* row : rows) sum += row[c] + row[c + 1] + row[c + 2];
          // Rounded to nearest, halves away from zero, in integers.
          out[c] = int16_t(sum >= 0 ? (sum + 4) / 9 : -((4 - sum) / 9));
        }
      }
  }
};

// Float work through the 16-bit strips of wz_stage_simple_32: v^2.
class SquareStage : public wz_stage_simple_32 {
 public:
  explicit SquareStage(uint32_t planes = 3) {
    fDstPlanes = planes;
    fRangeMode = wz_range_pinned_in_bounded_out;
  }
  void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) override {
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < fDstPlanes; ++p) {
        float* row = buffer.fBuffer.DirtyPixel_T<float>(r, area.l, p);
        for (uint32 c = 0; c < area.Width(); ++c) row[c] = row[c] * row[c];
      }
  }
};

// 16-bit unsigned sink that copies each tile into an image of the
// destination area; tiles of different threads are disjoint.
class CaptureStage : public wz_pipe_stage {
 public:
  CaptureStage(const dng_int_rect& image, uint32_t planes = 3) : fImage(image) {
    fSupports16 = true;
    fDstPlanes = planes;
    fPixels.assign(size_t(image.Width()) * image.Height() * planes, 0);
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    if (buffer.IsSigned()) dng_throw_program_error("sink given signed samples");
    for (int32 r = area.t; r < area.b; ++r)
      for (uint32 p = 0; p < fDstPlanes; ++p) {
        const uint16_t* row = buffer.fBuffer.ConstPixel_T<uint16_t>(r, area.l, p);
        uint16_t* out = &At(r, area.l, p);
        for (uint32 c = 0; c < area.Width(); ++c) out[size_t(c) * fDstPlanes] = row[c];
      }
    fTiles.fetch_add(1, std::memory_order_relaxed);
  }
  uint16_t& At(int32 r, int32 c, uint32 p) {
    return fPixels[(size_t(r - fImage.t) * fImage.Width() + size_t(c - fImage.l)) * fDstPlanes + p];
  }

  dng_int_rect fImage;
  std::vector<uint16_t> fPixels;
  std::atomic<uint32_t> fTiles{0};
};

// Any-kind stage whose processing is a callback, for probing what the pipe hands over.
class ProbeStage : public wz_pipe_stage {
 public:
  std::function<void(wz_pipe&, uint32, wz_pipe_buffer_16&, const dng_int_rect&)> on16;
  std::function<void(wz_pipe&, uint32, wz_pipe_buffer_32&, const dng_int_rect&)> on32;
  std::function<void(wz_pipe&)> onPrepare;
  void Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point&, const dng_int_rect&, dng_memory_allocator&,
               dng_abort_sniffer*) override {
    if (onPrepare) onPrepare(pipe);
  }
  void Process_16(wz_pipe& pipe, uint32 t, wz_pipe_buffer_16& b, const dng_int_rect& a) override {
    if (on16) on16(pipe, t, b, a);
  }
  void Process_32(wz_pipe& pipe, uint32 t, wz_pipe_buffer_32& b, const dng_int_rect& a) override {
    if (on32) on32(pipe, t, b, a);
  }
};

// Source, float-only stage, signed-only neighbourhood stage, float work in
// 16-bit strips and an unsigned sink: every conversion, flip and buffer
// alternation of the pipe, across tile and strip boundaries. Rendered with
// the engine's workers at the given thread limit; threadsUsed gets the
// pipe's thread count.
inline std::vector<uint16_t> RenderTestPipe(const dng_int_rect& image, uint32 threads, uint32* threadsUsed = nullptr) {
  ThreadLimit limit(threads);
  wz_host host;
  wz_pipe pipe;
  SourceStage source;
  GainStage gain(1.25f, 0.1f, wz_range_any_in_unbounded_out);
  BoxStage box;
  SquareStage square;
  CaptureStage sink(image);
  for (wz_pipe_stage* s : std::initializer_list<wz_pipe_stage*>{&source, &gain, &box, &square, &sink})
    pipe.AppendStage(s, false);
  pipe.PrepareAndRun(host, image);
  if (threadsUsed) *threadsUsed = pipe.ThreadCount();
  return std::move(sink.fPixels);
}

}  // namespace raw_pipe_test
