// The raw engine's negative: a DNG negative that also keeps a pyramid of its
// stage-3 image (level 0 the image itself, levels 1 to 5 each a 2 x 2 box
// reduction of the one before, made on first request), with the crop area
// and scale factor at each level.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "dng/files/dng_negative.h"

inline constexpr uint32 kWZPyramidLevels = 6;

class wz_negative : public dng_negative {
 public:
  // Memory full (100005) when it cannot be had.
  static std::unique_ptr<wz_negative> Make(dng_host& host);
  explicit wz_negative(dng_host& host);
  ~wz_negative() override;

  // The level's image, made with the host (and its area tasks) on first
  // request; none for a level out of range, without a stage-3 image, or
  // where a halving leaves no pixel.
  const dng_image* PyramidImage(uint32 level);
  // Replaces the stage-3 image and drops the levels made from the old one.
  void SetStage3Image(std::unique_ptr<dng_image> image);
  // Whether the level's image exists now (level 0: the stage-3 image).
  bool HasPyramidLevel(uint32 level) const;
  // The level's bounds, whether made yet or not; empty where PyramidImage
  // gives none.
  dng_int_rect GetPyramidLevelBounds(uint32 level) const;
  // Level 0: the default crop area, never beyond the stage-3 image; levels
  // 1 to 5: the whole level.
  dng_int_rect CropAreaForLevel(uint32 level) const;
  // How many level pixels stand for one final pixel: the geometric mean of
  // the crop-to-final ratios. Bad format (100006) for a final size of 0.
  real64 LevelScaleFactor(uint32 level) const;

  bool IsColor() const { return ColorChannels() > 1; }

 private:
  dng_host& fHost;
  mutable std::mutex fPyramidLock;
  // The stage-3 image the levels were made from; [0] is unused.
  const dng_image* fLevelsSource = nullptr;
  std::array<std::unique_ptr<dng_image>, kWZPyramidLevels> fLevels;
};

// The 2 x 2 box means of an image (odd last rows and columns are dropped),
// on the host's area tasks: integers rounded half up, reals exact sums
// times one quarter. None when a side would be 0.
std::unique_ptr<dng_image> wz_halve_image(dng_host& host, const dng_image& source);
