// Colour samples for local corrections that select pixels by colour: for a
// picked point, the mean colour around it and the colour spread inside an
// ellipse around it, read from colour-converted images of the pyramid
// levels. Answers are remembered for the life of the render.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_color_spec;
class dng_host;
class dng_image;
class dng_matrix;
class dng_negative;
class wz_pipe;

// Per channel (mean, spread); the spread is a sharpness (larger accepts less).
struct wz_color_mask_sample {
  real32 fMean[3];
  real32 fSpread[3];
  bool operator==(const wz_color_mask_sample&) const = default;
};
wz_color_mask_sample wz_color_mask_default_sample();

struct wz_color_mask_key {
  dng_int_rect fRect;
  real64 fRadius = 0.0;
};
// By the rectangle's bottom-right corner, then its top-left, then the radius.
bool wz_color_mask_key_less(const wz_color_mask_key& a, const wz_color_mask_key& b);

struct wz_color_mask_ellipse {
  real64 fCenterV = 0.0, fCenterH = 0.0;
  real64 fRadiusV = 0.0, fRadiusH = 0.0;
};

// Where a requested rectangle and radius fall on the pyramid levels (the
// negative's geometric transform for the settings).
class wz_color_mask_geometry {
 public:
  virtual ~wz_color_mask_geometry() = default;
  virtual dng_point_real64 Point(const dng_int_rect& rect) const = 0;  // on level 0
  virtual wz_color_mask_ellipse Ellipse(const dng_int_rect& rect, real64 radius, uint32 level) const = 0;
};

class wz_color_mask_data {
 public:
  // Up to six level images (level 0 first), colour-converted and encoded,
  // as floats or as 16-bit codes read as code / 65535.
  wz_color_mask_data(std::vector<std::shared_ptr<const dng_image>> levels,
                     std::unique_ptr<wz_color_mask_geometry> geometry);

  // Safe from several threads: two may compute one sample at once, and the
  // first to store it wins.
  wz_color_mask_sample GetSample(const dng_int_rect& rect, real64 radius);
  wz_color_mask_sample ComputeSample(const dng_int_rect& rect, real64 radius) const;

  // Samples computed so far (cache misses).
  uint32 ComputedCount() const { return fComputed.load(); }

 private:
  struct KeyLess {
    bool operator()(const wz_color_mask_key& a, const wz_color_mask_key& b) const {
      return wz_color_mask_key_less(a, b);
    }
  };

  std::vector<std::shared_ptr<const dng_image>> fLevels;
  std::unique_ptr<wz_color_mask_geometry> fGeometry;
  std::mutex fMutex;
  std::map<wz_color_mask_key, wz_color_mask_sample, KeyLess> fCache;
  mutable std::atomic<uint32> fComputed{0};
};

// Forwards to the colour-spread kernel: a float buffer whose rows hold the
// channels one after another (planeStep apart, or 0 for one channel).
void wz_color_mask_spread(const real32* buffer, uint32 rows, uint32 cols, int32 rowStep, int32 planeStep,
                          real32 radiusV, real32 radiusH, real32 offsetV, real32 offsetH, const real32* means,
                          real32* spreads);

// Appends the colour stages of a level image: camera colour to linear RGB by
// the plane count (grey repeated; three or four channels through the camera
// stage of the colour spec and calibration), brightened by a positive exposure in
// stops, then the Lab lightness encoding.
void wz_color_mask_pipe(wz_pipe& pipe, dng_host& host, const dng_negative& negative, const dng_color_spec* spec,
                        const dng_matrix& calibration, uint32 planes, real64 exposure);
