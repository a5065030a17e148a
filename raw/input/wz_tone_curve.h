// The user's point curves of the development settings: four channels
// (master, red, green, blue) of integer control points on a 0..255 grid.
#pragma once

#include <cstdint>

struct wz_point_curve {
  static constexpr int32_t kMaxPoints = 16;
  struct point {
    int32_t y = 0;  // output first: the stored order
    int32_t x = 0;
  };

  int32_t fCount = 0;
  point fPoint[kMaxPoints] = {};

  void SetNull();
  void SetLinear();
  bool IsNull() const;
  bool IsValid() const;
  bool operator==(const wz_point_curve& other) const;
  bool operator!=(const wz_point_curve& other) const { return !(*this == other); }
};

struct wz_tone_curve {
  static constexpr int32_t kChannels = 4;
  wz_point_curve fChannel[kChannels];

  wz_tone_curve() { SetNull(); }
  void SetNull();
  void SetLinear();
  void SetInvalid();
  bool IsNull() const;
  bool IsValid() const;
  bool operator==(const wz_tone_curve& other) const;
  bool operator!=(const wz_tone_curve& other) const { return !(*this == other); }

  // Program error for a channel outside 0..3.
  const wz_point_curve& ChannelToCurve(int32_t channel) const;
  wz_point_curve& ChannelToCurve(int32_t channel);
};

// The built-in curves: 0 linear, 1 "Medium Contrast", 2 "Strong Contrast"
// (master channel; the colour channels stay linear). Later indices name the
// user's curve presets, which are not loaded here: false for them.
bool wz_named_tone_curve(wz_tone_curve& curve, int32_t index);
const char* wz_named_tone_curve_name(int32_t index);
