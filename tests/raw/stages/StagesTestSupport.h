// Test support for the adjustment stages: float images from sample lists,
// and running a pipe from one image through stages into another.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace raw_stages_test {

// Sets the engine's thread limit for one scope.
using raw_pipe_test::ThreadLimit;

// A planar buffer over the area with the samples (plane after plane).
template <typename T>
dng_pixel_buffer PlanarBuffer(const dng_int_rect& area, uint32 planes, uint32 type, T* samples) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(area.Width());
  buffer.fPlaneStep = int32(area.Width() * area.Height());
  buffer.fPixelType = type;
  buffer.fPixelSize = sizeof(T);
  buffer.fData = samples;
  return buffer;
}

template <typename T>
std::unique_ptr<wz_image> MakeImage(const dng_int_rect& area, uint32 planes, uint32 type, std::vector<T> samples) {
  auto image = std::make_unique<wz_image>(area, planes, type, gDefaultDNGAllocator);
  image->Put(PlanarBuffer(area, planes, type, samples.data()));
  return image;
}

template <typename T>
std::vector<T> ReadImage(const dng_image& image) {
  std::vector<T> samples(size_t(image.Width()) * image.Height() * image.Planes());
  dng_pixel_buffer buffer = PlanarBuffer(image.Bounds(), image.Planes(), image.PixelType(), samples.data());
  image.Get(buffer);
  return samples;
}

// Source image -> the appended stages -> a new image over dstArea with the
// given planes, on 16-bit (kind 1) or float (kind 2) tiles.
inline std::unique_ptr<wz_image> RunPipeInto(const dng_image& src, const dng_int_rect& dstArea, uint32 dstPlanes,
                                             uint32 kind, const std::function<void(dng_host&, wz_pipe&)>& append,
                                             uint32 tileSize = 32) {
  auto dst = std::make_unique<wz_image>(dstArea, dstPlanes, src.PixelType(), gDefaultDNGAllocator);
  wz_host host;
  wz_pipe pipe;
  AppendStage_GetImage(pipe, src);
  append(host, pipe);
  pipe.AppendStage(new wz_stage_put_image(dst.get(), false), true);
  if (tileSize) pipe.SetFixedTileSize(tileSize);
  pipe.PrepareAndRun(host, dstArea, kind);
  return dst;
}

// The same over the source's bounds.
inline std::unique_ptr<wz_image> RunPipe(const dng_image& src, uint32 dstPlanes, uint32 kind,
                                         const std::function<void(dng_host&, wz_pipe&)>& append, uint32 tileSize = 32) {
  return RunPipeInto(src, src.Bounds(), dstPlanes, kind, append, tileSize);
}

// A camera whose matrix maps D50 to ones, with the given neutral: the
// neutral renders as white in linear ProPhoto RGB. Negative: wz_negative or
// a test's kind of it.
template <typename Negative = wz_negative>
std::unique_ptr<Negative> Camera(wz_host& host, const dng_vector& neutral) {
  auto n = std::make_unique<Negative>(host);
  const uint32 channels = neutral.Count();
  n->SetColorChannels(channels);
  n->SetLinearResponseLimit(1.0);
  const dng_vector_3 d50 = dng_xyz_D50();
  dng_matrix m(channels, 3);
  for (uint32 i = 0; i < channels; ++i) m[i][std::min(i, 2u)] = 1.0 / d50[std::min(i, 2u)];
  auto p = std::make_unique<dng_camera_profile>();
  p->SetColorMatrix1(m);
  p->SetCalibrationIlluminant1(21);
  n->AddCameraProfile(std::move(p));
  n->SetCameraNeutral(neutral);
  return n;
}

}  // namespace raw_stages_test
