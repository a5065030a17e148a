#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_denoise_params.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/stages/wz_stage_defringe.h"
#include "raw/stages/wz_stage_denoise.h"
#include "raw/stages/wz_stage_exposure.h"
#include "raw/stages/wz_stage_hsl_tuner.h"
#include "raw/stages/wz_stage_local_contrast.h"
#include "raw/stages/wz_stage_moire.h"
#include "raw/stages/wz_stage_post_crop_vignette.h"
#include "raw/stages/wz_stage_rank.h"
#include "raw/stages/wz_stage_rgb_tone.h"
#include "raw/stages/wz_stage_sharpen.h"
#include "raw/stages/wz_stage_split_tone.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"
#include "raw/stages/wz_stage_warp.h"
#include "raw/stages/wz_stage_warp_aware_vignette.h"
#include "raw/stages/wz_stage_warp_mask.h"
#include "raw/stages/wz_stage_wavelet.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace render_test {

using raw_stages_test::ReadImage;

namespace {

// A negative that hands renders the local corrections it is given, and a
// flat clarity image when asked to have one.
class LocalNegative : public wz_negative {
 public:
  explicit LocalNegative(dng_host& host) : wz_negative(host) {}
  void SetLocalCorrections(std::shared_ptr<wz_local_correction_object> object) { fObject = std::move(object); }
  bool fClarity = false;
  std::unique_ptr<dng_image> ClarityImage(dng_host&, const wz_params&) override {
    if (!fClarity) return nullptr;
    return raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, 8, 12), 1, ttShort,
                                              std::vector<uint16>(8 * 12, 0.45 * 65535));
  }
  bool MakeLocalCorrections(dng_host&, const wz_params&, std::shared_ptr<wz_local_correction_object>& object, bool,
                            uint32) override {
    object = fObject;
    return object != nullptr;
  }
  // How often renders asked for the tone-map mask.
  int fMaskRequests = 0;
  wz_tone_map_mask MakeToneMapMask(dng_host& host, const wz_params& params, uint32 level) override {
    ++fMaskRequests;
    return wz_negative::MakeToneMapMask(host, params, level);
  }

 private:
  std::shared_ptr<wz_local_correction_object> fObject;
};

// A demosaiced three-channel negative whose camera matrix maps D50 to ones
// and whose neutral is white: a grey ground with a brighter square in the
// middle and a dark one at the top left.
// Channels 1, 3 or 4 (the fourth a second green); a tint scales the bright
// square's channels and noise adds a fixed pattern of that amplitude.
struct Tint {
  double channel[3] = {1.0, 1.0, 1.0};
  double noise = 0.0;
};
std::unique_ptr<LocalNegative> Negative(wz_host& host, int32 rows, int32 cols, double bright = 0.6, double dark = 0.02,
                                        uint32 channels = 3, const Tint& tint = {}) {
  std::unique_ptr<LocalNegative> n;
  if (channels == 1) {
    n = std::make_unique<LocalNegative>(host);
    n->SetColorChannels(1);
  } else {
    dng_vector neutral(channels);
    for (uint32 i = 0; i < channels; ++i) neutral[i] = 1.0;
    n = raw_stages_test::Camera<LocalNegative>(host, neutral);
  }
  // Plain arithmetic in the loop: these unoptimised test sources made a
  // call of every std::abs and std::clamp, millions of them a frame.
  std::vector<uint16> samples(size_t(rows) * cols * channels);
  for (uint32 p = 0; p < channels; ++p) {
    const double square = bright * tint.channel[p % 3];
    for (int32 r = 0; r < rows; ++r) {
      const bool middleRow = r - rows / 2 < rows / 6 && rows / 2 - r < rows / 6, topRow = r < rows / 6;
      uint16* out = &samples[(size_t(p) * rows + r) * cols];
      for (int32 c = 0; c < cols; ++c) {
        double v = 0.18;
        if (middleRow && c - cols / 2 < cols / 6 && cols / 2 - c < cols / 6) v = square;
        if (topRow && c < cols / 6) v = dark;
        v += tint.noise * (((r * 7919 + c * 104729 + p * 31) % 17) / 8.0 - 1.0);
        out[c] = uint16((v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v) * 65535);
      }
    }
  }
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), channels, ttShort, samples));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(cols), 1), dng_unsigned_rational(uint32(rows), 1));
  return n;
}

struct Rendered {
  std::vector<uint8> samples;
  int32 rows, cols;
  uint32 planes;
  uint8 At(int32 r, int32 c, uint32 p) const { return samples[(size_t(p) * rows + r) * cols + c]; }
};

Rendered Read8(const dng_image& image) {
  return {ReadImage<uint8>(image), int32(image.Height()), int32(image.Width()), image.Planes()};
}

// Settings with a crop of the frame's middle columns, turned by the angle.
wz_params TurnedCrop(double angle, double top = 0.0, double bottom = 1.0) {
  wz_params settings;
  settings.fCrop.fHasCrop = true;
  settings.fCrop.fTop = top;
  settings.fCrop.fBottom = bottom;
  settings.fCrop.fLeft = 0.25;
  settings.fCrop.fRight = 0.75;
  settings.fCrop.fAngle = angle;
  return settings;
}

template <class T>
bool HasStage(const wz_pipe& pipe) {
  for (uint32 i = 0; i < pipe.StageCount(); ++i)
    if (dynamic_cast<const T*>(pipe.Stage(i))) return true;
  return false;
}

// A render at the full output size (of the crop, when there is one) into 8
// bits on a given number of threads, its prepared pipe shown to the caller
// first.
Rendered RenderThrough(wz_host& host, wz_negative& negative, const wz_params& settings, const dng_int_point& size,
                       uint32 threads, const std::function<void(const wz_pipe&)>& inspect = {}, uint32 options = 0,
                       uint32 planes = 3) {
  raw_pipe_test::ThreadLimit limit(threads);
  auto image = host.MakeImage(dng_int_rect(0, 0, size.v, size.h), planes, ttByte);
  wz_stage_put_image put(image.get(), true);
  wz_render render(negative, put);
  uint32 level = 0;
  dng_matrix crop = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  if (settings.fCrop.fHasCrop) crop = settings.fCrop.UnitCropMatrix(negative.AspectRatio());
  render.SetupAt(host, settings, size, size, level, &crop, options, 0);
  if (inspect) inspect(*render.Pipe());
  render.Run(host, image->Bounds());
  return Read8(*image);
}

}  // namespace

// Default settings into 8-bit sRGB of a requested size, for grey, three-
// and four-channel negatives and in the older process: the bounds asked
// for, neutral greys, the regions where they belong, and the same pixels
// from one thread and from many.
TEST(Render, DefaultDevelopAtSize) {
  struct Case {
    uint32 channels, process;
  };
  for (const Case& k :
       {Case{3, wz_process_version::kCurrent}, Case{3, 0x05070000}, Case{1, wz_process_version::kCurrent},
        Case{4, wz_process_version::kCurrent}, Case{4, 0x05070000}}) {
    SCOPED_TRACE(testing::Message() << k.channels << " channels, process " << std::hex << k.process);
    wz_host host;
    auto negative = Negative(host, 240, 360, 0.6, 0.02, k.channels);
    wz_params settings;
    settings.fAdjust.fProcessVersion = wz_process_version(k.process);
    std::vector<uint8> first;
    for (uint32 threads : {1u, 8u}) {
      raw_pipe_test::ThreadLimit limit(threads);
      std::unique_ptr<dng_image> image = wz_render_to_new_image_of_size(host, *negative, settings, {60, 90}, 0);
      ASSERT_EQ(image->Bounds(), dng_int_rect(0, 0, 60, 90));
      ASSERT_EQ(image->Planes(), 3u);
      ASSERT_EQ(image->PixelType(), uint32(ttByte));
      const Rendered out = Read8(*image);
      for (auto [r, c] : {std::pair{30, 45}, {50, 10}, {3, 3}})
        for (uint32 p = 1; p < 3; ++p) EXPECT_NEAR(out.At(r, c, p), out.At(r, c, 0), 2) << r << "," << c;
      const int32 ground = out.At(50, 10, 1), bright = out.At(30, 45, 1), dark = out.At(3, 3, 1);
      EXPECT_GT(bright, ground + 40);
      EXPECT_LT(dark, ground - 40);
      EXPECT_GT(ground, 60);
      EXPECT_LT(bright, 255);
      if (first.empty())
        first = out.samples;
      else
        EXPECT_EQ(out.samples, first);
    }
  }
}

// Grey spaces give one plane, 16 bits give 16-bit samples, an invalid crop
// renders as no crop at all, and the image's bounds are the area. A
// negative of kind 11 renders as any other.
TEST(Render, ImageKinds) {
  struct Case {
    int32 space, bits;
    bool invalidCrop;
    uint32 planes, type;
  };
  wz_host host;
  auto negative = Negative(host, 120, 180);
  const std::vector<uint8> plain =
      Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {40, 60}, 0)).samples;
  for (const Case& k : {Case{5, 8, false, 3, ttByte}, Case{12, 8, false, 1, ttByte}, Case{8, 16, false, 3, ttShort},
                        Case{10, 16, false, 1, ttShort}, Case{5, 8, true, 3, ttByte}}) {
    wz_params settings;
    settings.fColorSpaceKind = k.space;
    settings.fOutput.fBitDepth = k.bits;
    if (k.invalidCrop) {
      settings.fCrop.fHasCrop = true;
      settings.fCrop.fTop = 0.8;
      settings.fCrop.fBottom = 0.2;
    }
    std::unique_ptr<dng_image> image =
        wz_render_to_new_image(host, *negative, settings, {40, 60}, dng_int_rect(10, 20, 30, 50), 0);
    EXPECT_EQ(image->Bounds(), dng_int_rect(10, 20, 30, 50)) << k.space;
    EXPECT_EQ(image->Planes(), k.planes) << k.space;
    EXPECT_EQ(image->PixelType(), k.type) << k.space;
    if (k.invalidCrop) {
      const Rendered part = Read8(*image);
      for (int32 r = 0; r < 20; ++r)
        for (int32 c = 0; c < 30; ++c) EXPECT_EQ(part.At(r, c, 0), plain[size_t(r + 10) * 60 + c + 20]);
    }
  }
  negative->SetSourceKind(kWZNegativeKindFixedBuffers);
  EXPECT_EQ(Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {40, 60}, 0)).samples, plain);
}

// A valid crop renders its part of the frame at the crop's size; a turned
// one keeps its size and centre (its turn: TurnedCropKeepsLinesStraight).
TEST(Render, Crop) {
  wz_host host;
  auto negative = Negative(host, 120, 180);
  const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {120, 180}, 0));
  for (double left : {0.0, 0.5}) {
    wz_params settings;
    settings.fCrop.fHasCrop = true;
    settings.fCrop.fLeft = left;
    settings.fCrop.fRight = left + 0.5;
    ASSERT_TRUE(settings.fCrop.IsValid());
    ASSERT_EQ(negative->CropSize(settings), dng_int_point(120, 90));
    const Rendered part = Read8(*wz_render_to_new_image_at_crop_size(host, *negative, settings));
    ASSERT_EQ(part.cols, 90);
    const int32 offset = left == 0.0 ? 0 : 90;
    for (int32 r = 0; r < 120; ++r)
      for (int32 c = 0; c < 90; ++c)
        for (uint32 p = 0; p < 3; ++p) ASSERT_NEAR(part.At(r, c, p), plain.At(r, c + offset, p), 1) << r << "," << c;
  }
  const wz_params turned = TurnedCrop(10);
  ASSERT_TRUE(turned.fCrop.IsValid());
  const Rendered part = Read8(*wz_render_to_new_image_at_crop_size(host, *negative, turned));
  ASSERT_EQ(part.cols, 90);
  ASSERT_EQ(part.rows, 120);
  for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(part.At(60, 45, p), plain.At(60, 90, p), 1);
}

// Asked for, clipped highlights turn red and clipped shadows blue (or a
// mask shows them); the ground keeps its grey. A grey output with warning
// colours becomes sRGB.
TEST(Render, ClipWarnings) {
  struct Case {
    uint8 shadowWarning, highlightWarning, highlightMask;
    int32 space;
    uint32 planes;
    std::vector<int32> bright, dark, ground;  // -1: as rendered without warnings
  };
  wz_host host;
  auto negative = Negative(host, 120, 180, 1.0, 0.0);
  const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {120, 180}, 0));
  for (const Case& k : {Case{0, 1, 0, 5, 3, {255, 0, 0}, {-1, -1, -1}, {-1, -1, -1}},
                        Case{1, 0, 0, 5, 3, {-1, -1, -1}, {0, 0, 255}, {-1, -1, -1}},
                        Case{1, 1, 0, 11, 3, {255, 0, 0}, {0, 0, 255}, {-1, -1, -1}},
                        Case{0, 0, 1, 5, 3, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}}) {
    wz_params settings;
    settings.fColorSpaceKind = k.space;
    settings.fOutput.fShadowWarning = k.shadowWarning;
    settings.fOutput.fHighlightWarning = k.highlightWarning;
    settings.fOutput.fHighlightMask = k.highlightMask;
    const Rendered out = Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0));
    ASSERT_EQ(out.planes, k.planes) << k.space;
    for (uint32 p = 0; p < 3; ++p) {
      const auto expect = [&](int32 r, int32 c, int32 want) {
        if (want >= 0) {
          EXPECT_EQ(out.At(r, c, p), want) << r << "," << c << " plane " << p;
        } else if (k.space == 5) {
          EXPECT_EQ(out.At(r, c, p), plain.At(r, c, p)) << r << "," << c << " plane " << p;
        }
      };
      expect(60, 90, k.bright[p]);
      expect(5, 5, k.dark[p]);
      expect(100, 20, k.ground[p]);
    }
  }
}

// A negative whose local corrections render one channel in a box.
class BoxCorrections : public wz_local_correction_object {
 public:
  BoxCorrections(uint32 channel, dng_int_rect box) : fMask(channel, box, 1.0f) {}
  bool IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const override {
    return fMask.IsUniform(channel, area, amount);
  }
  bool RenderMask(uint32 channel, const dng_int_rect& area, dng_pixel_buffer& plane,
                  dng_abort_sniffer* sniffer) const override {
    return fMask.RenderMask(channel, area, plane, sniffer);
  }

 private:
  raw_pipe_test::BoxMask fMask;
};

// Local temperature and local 2012 exposure reach the render through the
// negative's local corrections: pixels change inside the box and stay as
// they were away from it (sharpening spreads an edge by a few pixels).
TEST(Render, LocalCorrectionsChangeOnlyTheirMask) {
  const dng_int_rect box(40, 60, 80, 120);
  for (uint32 channel : {uint32(wz_local_temperature), uint32(wz_local_exposure2012)}) {
    wz_host host;
    auto negative = Negative(host, 120, 180);
    const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {120, 180}, 0));
    negative->SetLocalCorrections(std::make_shared<BoxCorrections>(channel, box));
    wz_params settings;
    wz_local_correction c;
    c.fValues[channel] = channel == wz_local_temperature ? 40.0f : 1.0f;
    settings.fAdjust.fLocal.fList[0].push_back(c);
    const Rendered local = Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0));
    int32 changedInside = 0, changedOutside = 0;
    for (int32 r = 0; r < 120; ++r)
      for (int32 col = 0; col < 180; ++col) {
        const bool inside = box.t <= r && r < box.b && box.l <= col && col < box.r;
        const bool far = r < box.t - 4 || r >= box.b + 4 || col < box.l - 4 || col >= box.r + 4;
        bool changed = false;
        for (uint32 p = 0; p < 3; ++p) changed = changed || std::abs(local.At(r, col, p) - plain.At(r, col, p)) > 1;
        changedInside += inside && changed;
        changedOutside += far && changed;
      }
    EXPECT_EQ(changedInside, int32(box.Height() * box.Width())) << channel;
    EXPECT_EQ(changedOutside, 0) << channel;
  }
}

// A vignette preview shows the post-crop vignette on a reduced render: the
// decorative stages after it are left out.
TEST(Render, VignettePreviewReducesTheRender) {
  wz_host host;
  auto negative = Negative(host, 60, 90);
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteAmount"), -30);
  settings.fAdjust.Set(wz_adjust_param_index_of("SplitToningShadowHue"), 220);
  settings.fAdjust.Set(wz_adjust_param_index_of("SplitToningShadowSaturation"), 60);
  for (const bool preview : {false, true}) {
    settings.fVignettePreview[1] = preview ? 1 : 0;
    RenderThrough(host, *negative, settings, {60, 90}, 8, [&](const wz_pipe& pipe) {
      EXPECT_TRUE(HasStage<wz_stage_post_crop_vignette>(pipe));
      EXPECT_EQ(HasStage<wz_stage_SplitTone>(pipe), !preview);
    });
  }
}

// A local moire correction brings the moire stage in, ahead of the camera
// matrix, and leaves pixels away from its mask as they were.
TEST(Render, LocalMoireJoinsTheCameraStages) {
  const dng_int_rect box(30, 50, 70, 110);
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 0.4, 0.7}});
  // The older process: no denoise cache takes the stages into its own pipe;
  // no colour noise reduction spreads the colour the stage moves.
  wz_params settings;
  settings.fAdjust.fProcessVersion = wz_process_version(0x05070000);
  settings.fAdjust.Set(wz_ColorNoiseReduction, 0);
  const Rendered plain = RenderThrough(host, *negative, settings, {120, 180}, 8);
  negative->SetLocalCorrections(std::make_shared<BoxCorrections>(14, box));
  wz_local_correction c;
  c.fValues[14] = 1.0f;
  c.fKinds = 1u << 14;
  settings.fAdjust.fLocal.fList[0].push_back(c);
  const Rendered local = RenderThrough(host, *negative, settings, {120, 180}, 8,
                                       [](const wz_pipe& pipe) { EXPECT_TRUE(HasStage<wz_stage_moire>(pipe)); });
  // The box straddles the tinted square's corner: colour spreads inside it.
  int32 changedInside = 0, changedFar = 0;
  for (int32 r = 0; r < 120; ++r)
    for (int32 col = 0; col < 180; ++col) {
      const bool inside = box.t <= r && r < box.b && box.l <= col && col < box.r;
      const bool far = r < box.t - 4 || r >= box.b + 4 || col < box.l - 4 || col >= box.r + 4;
      bool changed = false;
      for (uint32 p = 0; p < 3; ++p) changed = changed || std::abs(local.At(r, col, p) - plain.At(r, col, p)) > 1;
      changedInside += inside && changed;
      changedFar += far && changed;
    }
  EXPECT_GT(changedInside, 100);
  EXPECT_EQ(changedFar, 0);
}

// Much smaller renders read coarser levels; a request near the full size
// reads level 0 and lets the set-up choose.
TEST(Render, PyramidLevels) {
  wz_host host;
  auto negative = Negative(host, 1024, 1536);
  wz_params settings;
  wz_stage_put_image sink(nullptr, false);
  wz_render render(*negative, sink);
  uint32 level = 0;
  render.SetupAt(host, settings, {1024, 1536}, {1024, 1536}, level, nullptr, kWZRenderOneThread, 0);
  EXPECT_EQ(level, 0u);
  EXPECT_FALSE(render.Geometry().fDownscale);
  EXPECT_NEAR(render.Geometry().fScaleMeasure, 1.0, 1e-9);
  EXPECT_EQ(render.Pipe()->ThreadCount(), 1u);
  level = 0;
  render.SetupAt(host, settings, {1024, 1536}, {8, 12}, level, nullptr, 0, 0);
  EXPECT_EQ(level, 1u);
  EXPECT_GE(render.Geometry().fScaleMeasure, 1.0 / 64);

  // A quarter of the size from level 2; a size above level 1's from level
  // 0. Either way the statistics' level (3, of 192 x 128) is made and no
  // deeper one.
  for (auto [size, read] : {std::pair{384u, 2u}, {1200u, 0u}}) {
    wz_host h;
    auto n = Negative(h, 1024, 1536);
    EXPECT_EQ(wz_plan_render_at_size(*n, settings, size, 1.0, true).fLevel, read) << size;
    std::unique_ptr<dng_image> image = wz_render_negative_at_size(h, *n, settings, size, 1.0, true);
    EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, int32(size * 2 / 3), int32(size)));
    EXPECT_TRUE(n->HasPyramidLevel(3)) << size;
    EXPECT_FALSE(n->HasPyramidLevel(4)) << size;
  }
}

// A full-size render is the same whatever was rendered of the negative
// before it: alone, after a thumbnail and a reduced preview, or after the
// two the other way round; with the camera's white and the automatic one.
TEST(Render, FullSizeWhateverCameBefore) {
  using Before = std::function<void(wz_host&, wz_negative&, const wz_params&)>;
  const Before thumbnail = [](wz_host& h, wz_negative& n, const wz_params& s) {
    wz_render_negative_at_size(h, n, s, 150, 1.0, false);
  };
  const Before preview = [](wz_host& h, wz_negative& n, const wz_params& s) {
    wz_render_to_new_image_of_size(h, n, s, {80, 120}, 0);
  };
  const std::vector<std::vector<Before>> orders = {{}, {thumbnail, preview}, {preview, thumbnail}};
  for (const int32_t white : {int32_t(wz_wb_as_shot), int32_t(wz_wb_auto)}) {
    SCOPED_TRACE(testing::Message() << "white balance " << white);
    wz_params settings;
    settings.fAdjust.fWhiteBalance.fMode = white;
    std::vector<uint8> alone;
    for (const std::vector<Before>& order : orders) {
      SCOPED_TRACE(testing::Message() << order.size() << " renders before");
      wz_host host;
      auto negative = Negative(host, 240, 360, 0.6, 0.02, 3, Tint{{1.1, 1.0, 0.8}, 0.04});
      for (const Before& render : order) render(host, *negative, settings);
      const std::vector<uint8> full =
          Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {240, 360}, 0)).samples;
      if (alone.empty())
        alone = full;
      else
        EXPECT_TRUE(full == alone) << "the render changed with what came before";
    }
  }
}

// A destination larger than the full-size output is an enlargement of it.
TEST(Render, Enlargement) {
  wz_host host;
  auto negative = Negative(host, 60, 90);
  const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {60, 90}, 0));
  auto image = host.MakeImage(dng_int_rect(0, 0, 120, 180), 3, ttByte);
  wz_stage_put_image put(image.get(), true);
  wz_render render(*negative, put);
  uint32 level = 0;
  render.SetupAt(host, wz_params(), {60, 90}, {120, 180}, level, nullptr, 0, 0);
  EXPECT_TRUE(render.Geometry().fUpscale);
  render.Run(host, image->Bounds());
  const Rendered big = Read8(*image);
  for (auto [r, c] : {std::pair{5, 5}, {60, 90}, {110, 20}})
    for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(big.At(r, c, p), plain.At(r / 2, c / 2, p), 2) << r << "," << c;
}

// Output sharpening runs at the full output size before the downscale:
// flat ground keeps its value, the bright square's edge gains contrast.
TEST(Render, OutputSharpening) {
  wz_host host;
  auto negative = Negative(host, 240, 360);
  const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {120, 180}, 0));
  wz_params settings;
  settings.fOutput.fSharpen.fEnabled = 1;
  settings.fOutput.fSharpen.fAmount = 2;
  const Rendered sharp = Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0));
  EXPECT_NEAR(sharp.At(100, 20, 1), plain.At(100, 20, 1), 1);
  EXPECT_NEAR(sharp.At(60, 90, 1), plain.At(60, 90, 1), 1);
  int32 plainStep = 0, sharpStep = 0;
  for (int32 c = 50; c < 70; ++c) {
    plainStep = std::max(plainStep, std::abs(plain.At(60, c + 1, 1) - plain.At(60, c, 1)));
    sharpStep = std::max(sharpStep, std::abs(sharp.At(60, c + 1, 1) - sharp.At(60, c, 1)));
  }
  EXPECT_GT(sharpStep, plainStep);
}

// Grain roughens flat ground, the same way on every render of the same
// settings.
TEST(Render, Grain) {
  wz_host host;
  auto negative = Negative(host, 120, 180);
  const Rendered plain = Read8(*wz_render_to_new_image_of_size(host, *negative, wz_params(), {120, 180}, 0));
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("GrainAmount"), 60);
  const Rendered grain = Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0));
  EXPECT_EQ(Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0)).samples, grain.samples);
  int32 changed = 0;
  double sum = 0;
  for (int32 r = 80; r < 120; ++r)
    for (int32 c = 0; c < 40; ++c) {
      changed += grain.At(r, c, 1) != plain.At(r, c, 1);
      sum += grain.At(r, c, 1) - plain.At(r, c, 1);
    }
  EXPECT_GT(changed, 800);
  EXPECT_LT(std::fabs(sum / 1600), 6.0);  // grain, not a shift in brightness
}

// In the older process, with a profile that renders no black of its own,
// Shadows below their default lift the darks by the black-lift curve (whose
// fraction grows from 0 at the default to 1 at Shadows 0); at the default
// nothing is lifted. Shadows above the default deepen the blacks.
TEST(Render, OlderProcessShadows) {
  wz_host host;
  auto negative = Negative(host, 60, 90, 0.6, 0.01);
  const_cast<dng_camera_profile&>(negative->CameraProfileByIndex(0)).SetDefaultBlackRender(1);
  std::vector<int32> dark;
  for (int32 shadows : {0, 2, 5, 20}) {
    wz_params settings;
    settings.fAdjust.fProcessVersion = wz_process_version(0x05070000);
    settings.fAdjust.Set(wz_Shadows, shadows);
    dark.push_back(Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {60, 90}, 0)).At(3, 3, 1));
  }
  EXPECT_GT(dark[0], dark[1]);
  EXPECT_GT(dark[1], dark[2]);
  EXPECT_GT(dark[2], dark[3]);
}

// The tone curve joins the pipe only when it does something: without the
// base and user curves the default 2012 curve is the identity.
TEST(Render, ToneStageOnlyForACurve) {
  wz_host host;
  auto negative = Negative(host, 60, 90);
  wz_stage_put_image sink(nullptr, false);
  for (bool skip : {false, true}) {
    wz_params settings;
    settings.fSkipBaseCurve = settings.fSkipUserCurves = skip;
    wz_render render(*negative, sink);
    uint32 level = 0;
    render.SetupAt(host, settings, {60, 90}, {60, 90}, level, nullptr, 0, 0);
    uint32 tone = 0;
    for (uint32 i = 0; i < render.Pipe()->StageCount(); ++i)
      tone += dynamic_cast<wz_stage_rgb_tone*>(render.Pipe()->Stage(i)) != nullptr;
    EXPECT_EQ(tone, skip ? 0u : 1u);
  }
}

// Bad requests are errors of their own kind before anything runs, and a
// failed set-up leaves the render without a pipe.
TEST(Render, BadRequests) {
  wz_host host;
  auto negative = Negative(host, 60, 90);
  EXPECT_EQ(DngErrorOf([&] {
              wz_render_to_new_image_of_size(host, *negative, wz_params(), {0, 90}, 0);
            }),
            dng_error_bad_format);
  wz_params unknown;
  unknown.fColorSpaceKind = 40;
  wz_stage_put_image sink(nullptr, false);
  wz_render render(*negative, sink);
  uint32 level = 0;
  render.SetupAt(host, wz_params(), {60, 90}, {60, 90}, level, nullptr, 0, 0);
  EXPECT_NE(render.Pipe(), nullptr);
  EXPECT_EQ(DngErrorOf([&] {
              render.SetupAt(host, unknown, {60, 90}, {60, 90}, level, nullptr, 0, 0);
            }),
            dng_error_bad_format);
  EXPECT_EQ(render.Pipe(), nullptr);
  EXPECT_EQ(DngErrorOf([&] { render.Run(host, dng_int_rect(0, 0, 60, 90)); }), dng_error_program);
  wz_host h;
  std::unique_ptr<wz_negative> empty = wz_negative::Make(h);
  EXPECT_NE(DngErrorOf([&] { wz_render_to_new_image_of_size(h, *empty, wz_params(), {10, 10}, 0); }), 0);

  // Settings out of their ranges render or fail with an error, never worse.
  const std::function<void(wz_params&)> odd[] = {
      [](wz_params& p) { p.fOutputSharpen.fAmount1 = NAN; },
      [](wz_params& p) {
        p.fOutputSharpen.fAmount1 = 1.0;
        p.fOutputSharpen.fSigma1 = -INFINITY;
      },
      [](wz_params& p) {
        p.fOutputSharpen.fAmount1 = 1.0;
        p.fOutputSharpen.fSigma2 = NAN;
        p.fOutputSharpen.fBlend = INFINITY;
      },
      [](wz_params& p) { p.fOutput.fOutputKind = -3; },
      [](wz_params& p) { p.fAltColorSpaceKind = 99; },
      [](wz_params& p) { p.fOutput.fScale = NAN; },
      [](wz_params& p) { p.fOutput.fResolution = NAN; },
      [](wz_params& p) { p.fAdjust.Set(wz_Exposure2012, 1 << 30); },
      [](wz_params& p) {
        p.fOutput.fSharpen.fEnabled = 1;
        p.fOutput.fSharpen.fAmount = 99;
      },
  };
  for (const auto& change : odd) {
    wz_params settings;
    change(settings);
    const int32 error = DngErrorOf([&] { wz_render_to_new_image_of_size(host, *negative, settings, {30, 45}, 0); });
    EXPECT_TRUE(error == 0 || error == dng_error_bad_format) << (&change - odd) << " " << error;
  }
}

// Each adjustment stage joins the render when its settings ask for it: the
// picture changes, the same on one thread and on eight, and settings that
// leave the picture alone add none of these stages.
TEST(Render, AdjustmentStagesJoinWhenAsked) {
  constexpr uint32 kOlder = 0x05070000;
  // From 5.7.0.0 on the denoise assembly reduces the noise.
  constexpr uint32 kBeforeDenoise = 0x05000000;
  using Has = bool (*)(const wz_pipe&);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int32>> values;
    uint32 process;
    Tint tint;
    bool clarity;
    std::vector<Has> stages;
  };
  const Tint plain;
  const Tint red{{1.0, 0.3, 0.3}};
  const Tint purple{{0.9, 0.2, 1.0}};
  const Tint noisy{{1.0, 1.0, 1.0}, 0.04};
  const Case cases[] = {
      {"tone map", {{"Shadows2012", 70}}, wz_process_version::kCurrent, plain, false, {HasStage<wz_stage_tone_map>}},
      {"rank and wavelet",
       {{"LuminanceSmoothing", 40}, {"ColorNoiseReduction", 60}},
       kBeforeDenoise,
       noisy,
       false,
       {HasStage<wz_stage_rank>, HasStage<wz_stage_wavelet>}},
      {"denoise",
       {{"LuminanceSmoothing", 50}},
       wz_process_version::kCurrent,
       noisy,
       false,
       {HasStage<wz_denoise_cache_stage>}},
      {"tuner",
       {{"SaturationAdjustmentRed", -80}},
       wz_process_version::kCurrent,
       red,
       false,
       {HasStage<wz_stage_HSLTuner>}},
      {"split tone",
       {{"SplitToningShadowHue", 220}, {"SplitToningShadowSaturation", 60}},
       wz_process_version::kCurrent,
       plain,
       false,
       {HasStage<wz_stage_SplitTone>}},
      {"defringe",
       {{"DefringePurpleAmount", 20}},
       wz_process_version::kCurrent,
       purple,
       false,
       {HasStage<wz_stage_defringe_two_colors>}},
      {"clarity",
       {{"Clarity2012", -70}},
       wz_process_version::kCurrent,
       plain,
       true,
       {HasStage<wz_stage_local_contrast>}},
      {"older clarity", {{"Clarity", 60}}, kOlder, plain, true, {HasStage<wz_stage_local_contrast>}},
      {"lens vignette",
       {{"VignetteAmount", 60}},
       wz_process_version::kCurrent,
       plain,
       false,
       {HasStage<wz_stage_warp_aware_vignette>}},
      {"post-crop vignette",
       {{"PostCropVignetteAmount", -40}},
       wz_process_version::kCurrent,
       plain,
       false,
       {HasStage<wz_stage_post_crop_vignette>}},
      {"post-crop vignette, style 3",
       {{"PostCropVignetteAmount", 40}, {"PostCropVignetteStyle", 3}},
       wz_process_version::kCurrent,
       plain,
       false,
       {HasStage<wz_stage_post_crop_vignette>}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    wz_host host;
    auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, k.tint);
    negative->fClarity = k.clarity;
    wz_params neutral;
    neutral.fAdjust.fProcessVersion = wz_process_version(k.process);
    neutral.fAdjust.Set(wz_ColorNoiseReduction, 0);
    wz_params settings = neutral;
    for (auto [name, value] : k.values) settings.fAdjust.Set(wz_adjust_param_index_of(name), value);
    const Rendered before = RenderThrough(host, *negative, neutral, {120, 180}, 8, [&](const wz_pipe& pipe) {
      for (Has has : k.stages) EXPECT_FALSE(has(pipe));
    });
    const Rendered one = RenderThrough(host, *negative, settings, {120, 180}, 1, [&](const wz_pipe& pipe) {
      for (Has has : k.stages) EXPECT_TRUE(has(pipe));
    });
    const Rendered eight = RenderThrough(host, *negative, settings, {120, 180}, 8);
    EXPECT_EQ(one.samples, eight.samples);
    EXPECT_NE(one.samples, before.samples);
  }
}

// A stored output-sharpening record reaches the stage whole: its second
// step's amount and its tone protection change the picture, as they do in
// the records a device makes.
TEST(Render, StoredOutputSharpeningTakesTheWholeRecord) {
  wz_host host;
  auto negative = Negative(host, 240, 360);
  const auto render = [&](const wz_params& settings) {
    return Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {120, 180}, 0)).samples;
  };
  wz_params first;
  wz_output_sharpen_params& r = first.fOutputSharpen;
  r.fAmount1 = 1.5;
  r.fSigma1 = 0.6;
  r.fThreshold = 4;
  r.fBlend = 0.5;
  r.fSigma2 = 1.0;
  for (auto& group : r.fRamp) {
    const uint8 points[4] = {0, 10, 240, 250};
    std::copy(points, points + 4, group);
  }
  wz_params second = first;
  second.fOutputSharpen.fAmount2 = 1.5;
  wz_params protectedTones = second;
  protectedTones.fOutputSharpen.fRamp[1][1] = 120;
  protectedTones.fOutputSharpen.fRamp[1][2] = 130;
  const auto a = render(first), b = render(second), c = render(protectedTones);
  EXPECT_NE(a, render(wz_params()));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
}

// The tone map takes its mask from the negative, which keeps it for the
// settings that reach it: a second render shares the first one's mask, and
// settings that do not reach it share it too.
TEST(Render, ToneMapTakesTheNegativesMask) {
  wz_host host;
  auto negative = Negative(host, 120, 180);
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("Shadows2012"), 70);
  const Rendered first = RenderThrough(host, *negative, settings, {120, 180}, 1);
  EXPECT_EQ(negative->fMaskRequests, 1);
  const wz_tone_map_mask kept = negative->MakeToneMapMask(host, settings, 0);
  ASSERT_NE(kept.image, nullptr);
  wz_params warmer = settings;
  warmer.fAdjust.Set(wz_adjust_param_index_of("Exposure2012"), 50);
  const wz_tone_map_mask same = negative->MakeToneMapMask(host, warmer, 0);
  EXPECT_EQ(raw_stages_test::ReadImage<real32>(*same.image), raw_stages_test::ReadImage<real32>(*kept.image));
  EXPECT_EQ(RenderThrough(host, *negative, settings, {120, 180}, 8).samples, first.samples);
  EXPECT_EQ(negative->fMaskRequests, 4);
}

// The older processes' noise reduction is for full renders of the picture:
// a negative marked as a preview rendition takes none.
TEST(Render, PreviewRenditionsTakeNoWaveletNoiseReduction) {
  for (const bool preview : {false, true}) {
    wz_host host;
    auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 1.0, 1.0}, 0.04});
    negative->SetIsPreview(preview);
    wz_params settings;
    settings.fAdjust.fProcessVersion = wz_process_version(0x05070000 - 1);
    settings.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 40);
    RenderThrough(host, *negative, settings, {120, 180}, 1,
                  [&](const wz_pipe& pipe) { EXPECT_EQ(HasStage<wz_stage_wavelet>(pipe), !preview) << preview; });
  }
}

// A negative marked as a preview rendition is never rendered at full
// resolution: the luminance sharpening is left out and the RGB sharpening
// runs at half its amount, so its render differs from the plain negative's
// wherever there is sharpness to apply. A reduced render of a plain
// negative sharpens as the preview rendition does.
TEST(Render, PreviewRenditionsSharpenAsReducedRenders) {
  enum { kPlain, kPreview, kReduced };
  for (const int32 sharpness : {0, 25, 100}) {
    SCOPED_TRACE(testing::Message() << "Sharpness " << sharpness);
    real64 amount[3] = {0.0, 0.0, 0.0};
    std::vector<uint8> out[3];
    for (const int kind : {kPlain, kPreview, kReduced}) {
      wz_params settings;
      settings.fAdjust.Set(wz_adjust_param_index_of("Sharpness"), sharpness);
      settings.fOutput.fReducedRender = kind == kReduced;
      wz_host host;
      auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 1.0, 1.0}, 0.04});
      negative->SetIsPreview(kind == kPreview);
      out[kind] = RenderThrough(host, *negative, settings, {120, 180}, 1, [&](const wz_pipe& pipe) {
                    EXPECT_EQ(HasStage<wz_stage_sharpen_2>(pipe), kind == kPlain && sharpness != 0) << kind;
                    for (uint32 i = 0; i < pipe.StageCount(); ++i)
                      if (auto* stage = dynamic_cast<const wz_stage_sharpen_3*>(pipe.Stage(i)))
                        amount[kind] = stage->Plan().effectiveAmount;
                  }).samples;
    }
    EXPECT_DOUBLE_EQ(amount[kPreview], amount[kPlain] * 0.5);
    EXPECT_DOUBLE_EQ(amount[kReduced], amount[kPreview]);
    EXPECT_EQ(out[kReduced], out[kPreview]);
    if (sharpness == 0) {
      EXPECT_EQ(out[kPlain], out[kPreview]);
    } else {
      EXPECT_GT(amount[kPlain], 0.0);
      EXPECT_NE(out[kPlain], out[kPreview]);
    }
  }
}

// Every process version reduces the noise of a full render one way: the
// older processes (and an unset version, which renders as they do) with the
// wavelet stage, 5.7.0.0 and later with the denoise assembly.
TEST(Render, EveryProcessVersionReducesNoiseOnce) {
  const struct {
    uint32 version;
    bool wavelet;
  } cases[] = {{wz_process_version::kUnset, true},
               {0x05000000, true},
               {0x05070000 - 1, true},
               {0x05070000, false},
               {0x05070001, false},
               {wz_process_version::kCurrent, false}};
  for (const auto& c : cases) {
    wz_host host;
    auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 1.0, 1.0}, 0.04});
    wz_params settings;
    settings.fAdjust.fProcessVersion = wz_process_version(c.version);
    settings.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 40);
    RenderThrough(host, *negative, settings, {120, 180}, 1, [&](const wz_pipe& pipe) {
      EXPECT_EQ(HasStage<wz_stage_wavelet>(pipe), c.wavelet) << std::hex << c.version;
      EXPECT_EQ(HasStage<wz_denoise_cache_stage>(pipe) || HasStage<wz_stage_denoise>(pipe), !c.wavelet)
          << std::hex << c.version;
    });
  }
}

// Noise reduction runs, with everything before it, inside one cached
// result: a second render of the same settings and size computes nothing
// and gives the same picture; other settings take an entry of their own.
TEST(Render, DenoiseSharesItsCachedResult) {
  wz_stage_result_cache_start(0);
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 1.0, 1.0}, 0.04});
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 50);
  wz_stage_result_cache& results = *wz_stage_result_cache_get();
  const Rendered first = RenderThrough(host, *negative, settings, {120, 180}, 8);
  const uint32 computed = results.Total();
  EXPECT_GT(computed, 0u);
  EXPECT_EQ(results.EntryCount(), 1u);
  EXPECT_EQ(RenderThrough(host, *negative, settings, {120, 180}, 1).samples, first.samples);
  EXPECT_EQ(results.Total(), computed);
  EXPECT_EQ(results.EntryCount(), 1u);

  wz_params stronger = settings;
  stronger.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 90);
  EXPECT_NE(RenderThrough(host, *negative, stronger, {120, 180}, 1).samples, first.samples);
  EXPECT_EQ(results.EntryCount(), 2u);
  wz_stage_result_cache_stop();
}

// A turned crop of a chart renders turned: the chart's straight rules come
// out straight at the crop's angle, crossing at the crop's centre.
TEST(Render, TurnedCropKeepsLinesStraight) {
  wz_host host;
  constexpr int32 kRows = 240, kCols = 360;
  auto negative = raw_stages_test::Camera<LocalNegative>(host, dng_vector_3(1.0, 1.0, 1.0));
  std::vector<uint16> samples(size_t(kRows) * kCols * 3, uint16(0.5 * 65535));
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c)
        if (std::abs(2 * r - kRows + 1) < 4 || std::abs(2 * c - kCols + 1) < 4)  // 4 pixels about the centre
          samples[(size_t(p) * kRows + r) * kCols + c] = uint16(0.02 * 65535);
  negative->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, samples));
  negative->SetDefaultCropSize(dng_unsigned_rational(kCols, 1), dng_unsigned_rational(kRows, 1));
  for (double angle : {8.0, -12.0}) {
    SCOPED_TRACE(angle);
    const wz_params turned = TurnedCrop(angle, 0.25, 0.75);
    ASSERT_TRUE(turned.fCrop.IsValid());
    const Rendered out = Read8(*wz_render_to_new_image_at_crop_size(host, *negative, turned));
    // The darkest row of each column near the middle, and the darkest column
    // of each row: centres of the two rules.
    auto centre = [&](bool alongRows, int32 at, int32 from, int32 to) {
      double sum = 0, weight = 0;
      for (int32 i = from; i < to; ++i) {
        const double w = std::max(0, 200 - int32(alongRows ? out.At(i, at, 1) : out.At(at, i, 1)));
        sum += w * i;
        weight += w;
      }
      return weight > 0 ? sum / weight : -1.0;
    };
    const double slope = std::tan(angle * M_PI / 180.0);
    const double r0 = out.rows / 2.0, c0 = out.cols / 2.0;
    for (int32 d : {-30, -15, 15, 30}) {
      const double row = centre(true, int32(c0 + d), int32(r0 - 25), int32(r0 + 25));
      const double col = centre(false, int32(r0 + d), int32(c0 - 25), int32(c0 + 25));
      ASSERT_GT(row, 0);
      ASSERT_GT(col, 0);
      // Both rules turn by the crop's angle (the picture the other way) and
      // stay perpendicular, within a fifth of a pixel.
      EXPECT_NEAR(row - r0 + 0.5, -slope * (d + 0.5), 0.2) << d;
      EXPECT_NEAR(col - c0 + 0.5, slope * (d + 0.5), 0.2) << d;
    }
  }
}

// Asked for, a crop's alpha plane follows the render: opaque where the turned
// crop lies on the picture, clear at corners that reach beyond it, with the
// colour where it is opaque as without the plane.
TEST(Render, CropAlpha) {
  wz_host host;
  auto negative = Negative(host, 120, 180);
  const wz_params turned = TurnedCrop(10);
  ASSERT_TRUE(turned.fCrop.IsValid());
  const dng_int_point size = negative->CropSize(turned);
  const Rendered colour = RenderThrough(host, *negative, turned, size, 8);
  for (uint32 threads : {1u, 8u}) {
    const Rendered alpha = RenderThrough(host, *negative, turned, size, threads, {}, kWZRenderCropAlpha, 4);
    for (auto [r, c] : {std::pair{60, 45}, {20, 45}, {100, 45}}) {
      EXPECT_EQ(alpha.At(r, c, 3), 255) << r << "," << c;
      for (uint32 p = 0; p < 3; ++p) EXPECT_EQ(alpha.At(r, c, p), colour.At(r, c, p)) << r << "," << c;
    }
    // Turned clockwise, the frame's top left and bottom right corners reach
    // beyond the picture; the other two stay on it.
    for (auto [r, c, a] :
         {std::tuple{0, 0, 0}, {size.v - 1, size.h - 1, 0}, {0, size.h - 1, 255}, {size.v - 1, 0, 255}})
      EXPECT_EQ(alpha.At(r, c, 3), a) << r << "," << c;
  }
}

// A tone-map-only render is the tone map's grey picture: the red square
// comes out grey, lighter than the ground, and without the exposure stage.
TEST(Render, ToneMapOnly) {
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 0.3, 0.3}});
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("Shadows2012"), 50);
  settings.fToneMapOnly = 1;
  const Rendered out = RenderThrough(host, *negative, settings, {120, 180}, 8, [](const wz_pipe& pipe) {
    EXPECT_TRUE(HasStage<wz_stage_tone_map>(pipe));
    EXPECT_FALSE(HasStage<wz_stage_exposure>(pipe));
  });
  for (auto [r, c] : {std::pair{60, 90}, {100, 20}})
    for (uint32 p = 1; p < 3; ++p) EXPECT_NEAR(out.At(r, c, p), out.At(r, c, 0), 2) << r << "," << c;
  EXPECT_GT(out.At(60, 90, 0), out.At(100, 20, 0));
}

// The render reads its source through the settings' geometric corrections.
// Neutral settings keep the plain level source (no warp, no cache, no
// mask), so renders that feed a calibration are untouched. A correction is
// cached: a second render of equal settings, level and area computes
// nothing, later stages may change without warping again, and one thread
// and eight give the same pixels.
TEST(Render, GeometricCorrectionsAreCachedAtTheSource) {
  wz_host host;
  auto negative = Negative(host, 120, 180);
  wz_params settings;
  // Without noise reduction no other cached result wraps the source.
  settings.fAdjust.Set(wz_adjust_param_index_of("ColorNoiseReduction"), 0);
  settings.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 0);
  auto plainSource = [](const wz_pipe& pipe) {
    EXPECT_NE(dynamic_cast<const wz_stage_get_image*>(pipe.Stage(0)), nullptr);
    EXPECT_FALSE(HasStage<wz_render_perspective_cache_stage>(pipe));
    EXPECT_FALSE(HasStage<wz_stage_warp>(pipe));
    EXPECT_FALSE(HasStage<wz_stage_warp_mask>(pipe));
  };
  wz_stage_result_cache_start(0);
  wz_stage_result_cache& results = *wz_stage_result_cache_get();
  const Rendered neutral = RenderThrough(host, *negative, settings, {120, 180}, 8, plainSource);
  EXPECT_EQ(results.EntryCount(), 0u);

  wz_params corrected = settings;
  corrected.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), 30);
  const Rendered first = RenderThrough(host, *negative, corrected, {120, 180}, 8, [](const wz_pipe& pipe) {
    EXPECT_NE(dynamic_cast<const wz_render_perspective_cache_stage*>(pipe.Stage(0)), nullptr);
    EXPECT_TRUE(HasStage<wz_stage_warp_mask>(pipe));
  });
  EXPECT_NE(first.samples, neutral.samples);
  const uint32 computed = results.Total();
  EXPECT_GT(computed, 0u);
  EXPECT_EQ(results.EntryCount(), 1u);
  EXPECT_EQ(RenderThrough(host, *negative, corrected, {120, 180}, 1).samples, first.samples);
  EXPECT_EQ(results.Total(), computed);
  wz_params contrast = corrected;
  contrast.fAdjust.Set(wz_adjust_param_index_of("Contrast2012"), 40);
  EXPECT_NE(RenderThrough(host, *negative, contrast, {120, 180}, 1).samples, first.samples);
  EXPECT_EQ(results.Total(), computed);
  EXPECT_EQ(results.EntryCount(), 1u);
  wz_stage_result_cache_stop();
  // Computed afresh on one thread, the same pixels as on eight.
  wz_stage_result_cache_start(0);
  EXPECT_EQ(RenderThrough(host, *negative, corrected, {120, 180}, 1).samples, first.samples);
  wz_stage_result_cache_stop();

  // Uncached, the warp runs on the render's float tiles instead of the
  // cache's 16-bit ones: the same picture within a level. The neutral
  // render without a cache is unchanged.
  corrected.fAllowCaching = 0;
  const Rendered uncached = RenderThrough(host, *negative, corrected, {120, 180}, 1,
                                          [](const wz_pipe& pipe) { EXPECT_TRUE(HasStage<wz_stage_warp>(pipe)); });
  int32 worst = 0;
  for (size_t i = 0; i < first.samples.size(); ++i)
    worst = std::max(worst, std::abs(int32(uncached.samples[i]) - int32(first.samples[i])));
  EXPECT_LE(worst, 1);
  EXPECT_EQ(RenderThrough(host, *negative, corrected, {120, 180}, 8).samples, uncached.samples);
  EXPECT_EQ(RenderThrough(host, *negative, settings, {120, 180}, 1, plainSource).samples, neutral.samples);
}

// Noise reduction caches everything before it, the source's warp too: its
// key changes with the correction, so a new correction is never served the
// old picture.
TEST(Render, DenoiseCacheFollowsTheSourceWarp) {
  wz_stage_result_cache_start(0);
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 1.0, 1.0}, 0.04});
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 50);
  settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 40);
  const Rendered first = RenderThrough(host, *negative, settings, {120, 180}, 8);
  wz_params turned = settings;
  turned.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), -40);
  const Rendered second = RenderThrough(host, *negative, turned, {120, 180}, 8);
  EXPECT_EQ(RenderThrough(host, *negative, turned, {120, 180}, 1).samples, second.samples);
  wz_stage_result_cache_stop();
  // A cache that never saw the first correction gives the same picture.
  wz_stage_result_cache_start(0);
  EXPECT_EQ(RenderThrough(host, *negative, turned, {120, 180}, 8).samples, second.samples);
  wz_stage_result_cache_stop();
  EXPECT_NE(second.samples, first.samples);
}

// A reduced level warps by the same correction: a small render from level
// 2 shows the picture a full-level render shows at that size.
TEST(Render, GeometricCorrectionsHoldAtReducedLevels) {
  wz_host host;
  auto negative = Negative(host, 240, 360);
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), -35);
  settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 50);
  const Rendered reduced = Read8(*wz_render_negative_at_size(host, *negative, settings, 90, 1.0, true));
  ASSERT_TRUE(negative->HasPyramidLevel(2));
  const Rendered full = Read8(*wz_render_to_new_image_of_size(host, *negative, settings, {60, 90}, 0));
  ASSERT_EQ(reduced.samples.size(), full.samples.size());
  double sum = 0.0;
  for (size_t i = 0; i < full.samples.size(); ++i) sum += std::abs(int32(reduced.samples[i]) - int32(full.samples[i]));
  const double mean = sum / double(full.samples.size());
  // Unwarped, the reduced picture would be turned and keystoned apart from
  // the full one by far more.
  wz_params neutral;
  const Rendered plain = Read8(*wz_render_negative_at_size(host, *negative, neutral, 90, 1.0, true));
  double apart = 0.0;
  for (size_t i = 0; i < full.samples.size(); ++i) apart += std::abs(int32(plain.samples[i]) - int32(full.samples[i]));
  EXPECT_LT(mean, 2.0);
  EXPECT_GT(apart / double(full.samples.size()), 4.0 * mean);
}

// The output a header asks for is bounded: a default scale of 1000 on a
// 60 x 90 image (a 60,000 x 90,000 render) is refused at once as bad
// format, by the crop-size render and by a set-up alike, while the
// enlargements the bound allows render. A reduced read's demosaic does not
// count against its image.
TEST(Render, HeaderSizesAreBounded) {
  wz_host host;
  auto negative = Negative(host, 60, 90);
  struct Case {
    uint32 scale;
    real64 rawToFull;
    bool refused;
  };
  for (const Case& k : {Case{1000, 1.0, true}, Case{17, 1.0, true}, Case{2, 1.0, false}, Case{16, 1.0, false},
                        Case{40, 0.25, false}, Case{70, 0.25, true}}) {
    SCOPED_TRACE(testing::Message() << "scale " << k.scale << ", raw to full " << k.rawToFull);
    negative->SetDefaultScale(dng_unsigned_rational(k.scale, 1), dng_unsigned_rational(k.scale, 1));
    negative->SetRawToFullScale(k.rawToFull, k.rawToFull);
    const dng_int_point full = negative->CropSize(wz_params());
    EXPECT_EQ(full, dng_int_point(int32(60 * k.scale), int32(90 * k.scale)));
    wz_stage_put_image sink(nullptr, false);
    wz_render render(*negative, sink);
    uint32 level = 0;
    const int32 error = DngErrorOf([&] { render.SetupAt(host, wz_params(), full, {60, 90}, level, nullptr, 0, 0); });
    EXPECT_EQ(error, k.refused ? dng_error_bad_format : 0);
    if (k.refused) {
      EXPECT_EQ(DngErrorOf([&] { wz_render_to_new_image_at_crop_size(host, *negative, wz_params()); }),
                dng_error_bad_format);
    }
  }
  // A destination beyond the side bound is refused whatever the image.
  negative->SetDefaultScale(dng_unsigned_rational(1, 1), dng_unsigned_rational(1, 1));
  negative->SetRawToFullScale(1.0, 1.0);
  wz_stage_put_image sink(nullptr, false);
  wz_render render(*negative, sink);
  uint32 level = 0;
  EXPECT_EQ(DngErrorOf([&] {
              render.SetupAt(host, wz_params(), {60, 90}, {60, kWZRenderMaxSide + 1}, level, nullptr, 0, 0);
            }),
            dng_error_bad_format);
}

// The six calibration settings turn the colours of a red square and leave
// the grey ground alone; the shadow tint moves the dark square's green
// against red and blue, one way for each sign, in both processes.
TEST(Render, CalibrationAndShadowTint) {
  for (uint32 process : {wz_process_version::kCurrent, 0x05070000u}) {
    SCOPED_TRACE(testing::Message() << "process " << std::hex << process);
    wz_host host;
    auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 0.3, 0.3}});
    negative->SetAnalogBalance(dng_vector_3(1, 0.5, 1));
    wz_params neutral;
    neutral.fAdjust.fProcessVersion = wz_process_version(process);
    const Rendered plain = RenderThrough(host, *negative, neutral, {120, 180}, 8);
    for (const char* name : {"RedHue", "RedSaturation", "GreenHue", "GreenSaturation", "BlueHue", "BlueSaturation"}) {
      SCOPED_TRACE(name);
      wz_params settings = neutral;
      settings.fAdjust.Set(wz_adjust_param_index_of(name), 70);
      const Rendered out = RenderThrough(host, *negative, settings, {120, 180}, 8);
      int32 moved = 0;
      for (uint32 p = 0; p < 3; ++p) {
        moved = std::max(moved, std::abs(out.At(60, 90, p) - plain.At(60, 90, p)));
        EXPECT_NEAR(out.At(100, 20, p), plain.At(100, 20, p), 1);
      }
      EXPECT_GE(moved, 3);
    }
    auto greenExcess = [](const Rendered& r) { return r.At(5, 5, 1) - (r.At(5, 5, 0) + r.At(5, 5, 2)) / 2.0; };
    const real64 base = greenExcess(plain);
    for (int32 tint : {60, -60}) {
      wz_params settings = neutral;
      settings.fAdjust.Set(wz_adjust_param_index_of("ShadowTint"), tint);
      const real64 shift = greenExcess(RenderThrough(host, *negative, settings, {120, 180}, 8)) - base;
      EXPECT_GE(std::fabs(shift), 2.0) << tint;
      EXPECT_LT(shift * tint, 0.0) << tint;  // magenta shadows for a positive tint
    }
  }
}

// The grey conversion renders in the legacy colour mode: saturation and the
// colour tuners take no part in it.
TEST(Render, GrayConversionLeavesSaturationOut) {
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{1.0, 0.3, 0.3}});
  for (bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "grey" : "colour");
    wz_params plain;
    if (gray) plain.fAdjust.fMode[0] = 1;  // ConvertToGrayscale
    wz_params saturated = plain;
    saturated.fAdjust.Set(wz_Saturation, 80);
    saturated.fAdjust.Set(wz_adjust_param_index_of("SaturationAdjustmentRed"), -80);
    const Rendered before = RenderThrough(host, *negative, plain, {120, 180}, 8);
    const Rendered after = RenderThrough(host, *negative, saturated, {120, 180}, 8, [&](const wz_pipe& pipe) {
      EXPECT_EQ(HasStage<wz_stage_HSLTuner>(pipe), !gray);
    });
    EXPECT_EQ(after.samples == before.samples, gray);
  }
}

// The output adjustments act after the development: brightness, contrast,
// the parametric and point curves through one output tone curve, the
// output tuner's vibrance and colour values; at their defaults they add no
// stage and leave the picture alone.
TEST(Render, OutputAdjustments) {
  wz_host host;
  auto negative = Negative(host, 120, 180, 0.6, 0.02, 3, Tint{{0.8, 0.55, 0.45}});
  const wz_params neutral;
  uint32 plainStages = 0;
  const Rendered plain = RenderThrough(host, *negative, neutral, {120, 180}, 8,
                                       [&](const wz_pipe& pipe) { plainStages = pipe.StageCount(); });
  wz_tone_curve lifted;
  lifted.SetLinear();
  lifted.fChannel[0].fCount = 3;
  lifted.fChannel[0].fPoint[0] = {0, 0};
  lifted.fChannel[0].fPoint[1] = {160, 128};
  lifted.fChannel[0].fPoint[2] = {255, 255};
  struct Case {
    const char* name;
    std::function<void(wz_output_options&)> set;
    int32 r, c;    // a grey pixel: the ground, or the dark square
    int32 grey;    // its change: the sign, or 0 for none
    int32 colour;  // the tinted square: 0 kept, 1 changes its colour, -1 loses colour
  };
  const Case cases[] = {
      {"brighter", [](wz_output_options& o) { o.fAdjust[0] = 50; }, 100, 20, +1, 0},
      {"darker", [](wz_output_options& o) { o.fAdjust[0] = -50; }, 100, 20, -1, 0},
      {"contrast", [](wz_output_options& o) { o.fAdjust[1] = 60; }, 5, 5, -1, 0},
      {"parametric lights", [](wz_output_options& o) { o.fAdjust[6] = 80; }, 100, 20, +1, 0},
      {"point curve", [&](wz_output_options& o) { o.fToneCurve = lifted; }, 100, 20, +1, 0},
      {"vibrance", [](wz_output_options& o) { o.fAdjust[3] = -80; }, 100, 20, 0, -1},
      {"saturation", [](wz_output_options& o) { std::fill_n(o.fAdjust + 19, 8, -100); }, 100, 20, 0, 1},
  };
  // The tinted square's colourfulness.
  auto spread = [](const Rendered& r) {
    const int32 c[3] = {r.At(60, 90, 0), r.At(60, 90, 1), r.At(60, 90, 2)};
    return *std::max_element(c, c + 3) - *std::min_element(c, c + 3);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    wz_params settings = neutral;
    k.set(settings.fOutput);
    const Rendered out = RenderThrough(host, *negative, settings, {120, 180}, 8,
                                       [&](const wz_pipe& pipe) { EXPECT_EQ(pipe.StageCount(), plainStages + 1); });
    const int32 change = out.At(k.r, k.c, 1) - plain.At(k.r, k.c, 1);
    if (k.grey == 0)
      EXPECT_NEAR(change, 0, 1);
    else
      EXPECT_GE(change * k.grey, 4);
    if (k.colour < 0) {
      EXPECT_LT(spread(out), spread(plain) - 10);
    }
    if (k.colour > 0) {
      EXPECT_GE(std::abs(spread(out) - spread(plain)), 10);
    }
  }
}

// The sized render into a caller's stage at the caller's size takes the
// level and settings of the sized render: the same pixels as the image it
// makes at that size.
TEST(Render, SizedRenderIntoAStage) {
  wz_host host;
  auto negative = Negative(host, 240, 360);
  const wz_params settings;
  const Rendered image = Read8(*wz_render_negative_at_size(host, *negative, settings, 90, 1.0, false));
  ASSERT_EQ(image.rows, 60);
  ASSERT_EQ(image.cols, 90);
  auto out = host.MakeImage(dng_int_rect(0, 0, 60, 90), 3, ttByte);
  wz_stage_put_image put(out.get(), true);
  wz_render_negative_at_size(host, put, *negative, settings, {60, 90}, 1.0, false);
  EXPECT_EQ(Read8(*out).samples, image.samples);
  EXPECT_EQ(DngErrorOf([&] {
              wz_render_negative_at_size(host, put, *negative, settings, {0, 90}, 1.0, false);
            }),
            dng_error_bad_format);
}

}  // namespace render_test
