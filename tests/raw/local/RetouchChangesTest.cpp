// The spot-source fallback and the areas that a changed spot list redraws:
// the classified cases, random edit scripts whose renders differ only
// inside the reported areas, the prerender cache that redraws just those
// areas, and read settings whose spots get their sources from a negative.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_prerender_cache.h"
#include "raw/local/wz_retouch_changes.h"
#include "raw/stages/wz_image_stats.h"
#include "tests/raw/input/SettingsXmpSupport.h"

namespace retouch_changes_test {

namespace {

const dng_int_rect kImage(0, 0, 120, 160);

uint16 Sample(int32 r, int32 c, uint32 p) { return uint16((r * 331 + c * 997 + p * 7919 + (r * c) % 61 * 50) % 60000); }

wz_retouch_area Spot(double v, double h, double radius, int32 type, double sv, double sh, double opacity = 1.0) {
  wz_retouch_area a(dng_point_real64(v, h), radius, type);
  a.SetSource(kWZSourceSetExplicitly, dng_point_real64(sv, sh));
  a.SetOpacity(opacity);
  a.Normalize();
  return a;
}

wz_retouch_list List(const std::vector<wz_retouch_area>& spots) {
  wz_retouch_list l;
  for (const auto& s : spots) l.Append(s);
  return l;
}

class RetouchChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    negative = wz_negative::Make(host);
    negative->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
    std::unique_ptr<dng_image> image = HostMakeImage(host, kImage, 3, ttShort);
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, kImage);
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = kImage.t; r < kImage.b; ++r)
        for (int32 c = kImage.l; c < kImage.r; ++c) *b.DirtyPixel_T<uint16>(r, c, p) = Sample(r, c, p);
    image->Put(b);
    negative->SetStage3Image(std::move(image));
  }

  // One flat grey plane, on which the automatic search succeeds.
  std::unique_ptr<wz_negative> GreyNegative() {
    std::unique_ptr<wz_negative> grey = wz_negative::Make(host);
    grey->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
    std::unique_ptr<dng_image> image = HostMakeImage(host, kImage, 1, ttShort);
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, *image, kImage);
    for (int32 r = kImage.t; r < kImage.b; ++r)
      for (int32 c = kImage.l; c < kImage.r; ++c) *b.DirtyPixel_T<uint16>(r, c, 0) = 20000;
    image->Put(b);
    grey->SetStage3Image(std::move(image));
    return grey;
  }

  std::vector<dng_int_rect> Changed(const wz_retouch_list& a, const wz_retouch_list& b) {
    std::vector<dng_int_rect> out;
    ChangedAreas(a, host, *negative, b, out);
    return out;
  }
  dng_int_rect Bounds(const wz_retouch_area& a) { return a.Bounds(host, *negative, 0); }

  // Every spot in order on the result of the earlier ones.
  std::vector<uint16> Render(const wz_retouch_list& spots) {
    const dng_image& stage3 = *negative->Stage3Image();
    std::unique_ptr<dng_image> image = HostMakeImage(host, kImage, 3, ttShort);
    image->CopyImageArea(stage3, kImage, 0, 3);
    for (uint32 i = 0; i < spots.Count(); ++i) {
      std::unique_ptr<dng_image> source = HostMakeImage(host, kImage, 3, ttShort);
      source->CopyImageArea(*image, kImage, 0, 3);
      spots.Area(i).Apply(host, *negative, *source, *image, kImage);
    }
    return Samples(*image);
  }

  std::vector<uint16> Samples(const dng_image& image) {
    dng_pixel_buffer b;
    const auto block = MakeBufferForImage(b, host, image, kImage);
    image.Get(b);
    std::vector<uint16> out;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = kImage.t; r < kImage.b; ++r)
        for (int32 c = kImage.l; c < kImage.r; ++c) out.push_back(*b.ConstPixel_T<uint16>(r, c, p));
    return out;
  }

  wz_host host;
  std::unique_ptr<wz_negative> negative;
};

const wz_retouch_area kA = Spot(0.2, 0.2, 0.04, kWZSpotClone, 0.2, 0.45);
const wz_retouch_area kB = Spot(0.75, 0.8, 0.04, kWZSpotHeal, 0.3, 0.8);
const wz_retouch_area kC = Spot(0.75, 0.3, 0.04, kWZSpotClone, 0.75, 0.55);

TEST_F(RetouchChanges, ClassifiedCases) {
  const wz_retouch_list ab = List({kA, kB});
  EXPECT_TRUE(Changed(ab, ab).empty());

  const wz_retouch_list abc = List({kA, kB, kC});
  std::vector<dng_int_rect> got = Changed(ab, abc);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == Bounds(kC));
  got = Changed(abc, ab);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == dng_int_rect_intersection(Bounds(kC), negative->CropAreaForLevel(0)));

  // A swap: one of the two as removed and as added, the other untouched.
  got = Changed(List({kA, kC}), List({kC, kA}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0] == got[1]);
  EXPECT_TRUE(got[0] == Bounds(kA) || got[0] == Bounds(kC));

  // An opacity change under a later spot's source redraws that spot too.
  const wz_retouch_area under = Spot(0.2, 0.45, 0.04, kWZSpotClone, 0.5, 0.45);
  const wz_retouch_area faded = Spot(0.2, 0.45, 0.04, kWZSpotClone, 0.5, 0.45, 0.5);
  got = Changed(List({under, kA}), List({faded, kA}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0] == Bounds(under) && got[2] == Bounds(under));
  EXPECT_TRUE(got[1] == Bounds(kA) && got[3] == Bounds(kA));

  // Spots without a source never appear.
  const wz_retouch_area sourceless(dng_point_real64(0.5, 0.5), 0.05, kWZSpotHeal);
  EXPECT_TRUE(Changed(ab, List({kA, sourceless, kB})).empty());
  EXPECT_TRUE(Changed(List({sourceless}), wz_retouch_list()).empty());
}

TEST_F(RetouchChanges, RandomEditsRenderDifferentlyOnlyInsideTheChangedAreas) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0.1, 0.9), rad(0.02, 0.06);
  const auto random = [&] {
    return Spot(pos(rng), pos(rng), rad(rng), rng() % 2 ? kWZSpotClone : kWZSpotHeal, pos(rng), pos(rng),
                rng() % 3 ? 1.0 : 0.5);
  };
  std::vector<wz_retouch_area> spots{random(), random(), random()};
  std::vector<uint16> before = Render(List(spots));
  // The prerender cache follows the same edits, redrawing only the union
  // of the changed areas; it must show what a fresh one drawing the whole
  // list shows.
  wz_retouch_cache_stop();
  wz_retouch_cache_start();
  std::unique_ptr<dng_image> working = HostMakeImage(host, kImage, 3, ttShort);
  working->CopyImageArea(*negative->Stage3Image(), kImage, 0, 3);
  wz_prerender_cache kept(std::move(working));
  EXPECT_TRUE(kept.Update(host, *negative, List(spots)) == kImage);
  EXPECT_TRUE(kept.Update(host, *negative, List(spots)).IsEmpty());
  std::unique_ptr<dng_image> shown = HostMakeImage(host, kImage, 3, ttShort);
  int partial = 0;
  int differing = 0;
  for (int step = 0; step < 12; ++step) {
    std::vector<wz_retouch_area> next = spots;
    switch (rng() % 4) {
      case 0: next.push_back(random()); break;
      case 1:
        if (!next.empty()) next.erase(next.begin() + long(rng() % next.size()));
        break;
      case 2:
        if (next.size() > 1) std::swap(next[rng() % next.size()], next[rng() % next.size()]);
        break;
      default:
        if (!next.empty()) next[rng() % next.size()].SetOpacity(0.25);
    }
    const std::vector<dng_int_rect> areas = Changed(List(spots), List(next));
    dng_int_rect u;
    for (const dng_int_rect& r : areas) u = dng_int_rect_union(u, r);
    const std::vector<uint16> after = Render(List(next));
    int outside = 0;
    size_t k = 0;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = kImage.t; r < kImage.b; ++r)
        for (int32 c = kImage.l; c < kImage.r; ++c, ++k)
          if (before[k] != after[k]) {
            ++differing;
            outside += !(r >= u.t && r < u.b && c >= u.l && c < u.r);
          }
    EXPECT_EQ(outside, 0) << step;

    const dng_int_rect redrawn = kept.Update(host, *negative, List(next));
    EXPECT_TRUE(redrawn == dng_int_rect_intersection(u, kImage)) << step;
    partial += !redrawn.IsEmpty() && !(redrawn == kImage);
    std::unique_ptr<dng_image> whole = HostMakeImage(host, kImage, 3, ttShort);
    whole->CopyImageArea(*negative->Stage3Image(), kImage, 0, 3);
    wz_prerender_cache fresh(std::move(whole));
    fresh.Update(host, *negative, List(next));
    kept.CopyRetouched(*shown, kImage);
    const std::vector<uint16> incremental = Samples(*shown);
    fresh.CopyRetouched(*shown, kImage);
    EXPECT_TRUE(incremental == Samples(*shown)) << step;
    EXPECT_TRUE(incremental == after) << step;
    spots = next;
    before = after;
  }
  EXPECT_GT(differing, 1000);
  EXPECT_GT(partial, 3);
  wz_retouch_cache_stop();
}

TEST_F(RetouchChanges, ReadSpotsWithoutSourcesGetThemWhereSettingsMeetTheNegative) {
  // Written as another program may leave them: two spots without a
  // source, one explicit, and a text that is no spot.
  wz_retouch_area centre(dng_point_real64(0.5, 0.5), 0.03, kWZSpotHeal);
  wz_retouch_area corner(dng_point_real64(0.2, 0.9), 0.05, kWZSpotClone);
  const wz_retouch_area set = Spot(0.75, 0.8, 0.04, kWZSpotHeal, 0.3, 0.8);
  wz_adjust_params written{wz_defaults_raw};
  written.fRetouch.fSpots = {centre.ToText(), "centerX = 0.5, not a spot", set.ToText(), corner.ToText()};
  wz_xmp xmp(host.Allocator());
  xmp.WriteAdjustParams(written);
  wz_params settings;
  ASSERT_TRUE(raw_input_test::Parse(host, raw_input_test::Serialize(xmp))->ReadAdjustParams(settings.fAdjust));
  ASSERT_EQ(settings.fAdjust.fRetouch.fSpots.size(), 4u);

  // A flat grey negative, on which the search finds a source (not the
  // fallback toward the middle).
  const std::unique_ptr<wz_negative> grey = GreyNegative();
  grey->CompleteSettings(host, settings);
  const std::vector<std::string>& texts = settings.fAdjust.fRetouch.fSpots;
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "centerX = 0.5, not a spot");
  EXPECT_EQ(texts[2], set.ToText());
  for (size_t i : {size_t(0), size_t(3)}) {
    wz_retouch_area a(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
    ASSERT_TRUE(a.FromText(texts[i].c_str())) << texts[i];
    EXPECT_EQ(a.SourceState(), kWZSourceAutoComputed) << texts[i];
    // The source the search gives for the spot on this negative.
    wz_retouch_area expected = i == 0 ? centre : corner;
    expected.ComputeSource(host, *grey, settings.fAdjust, settings.fCrop);
    EXPECT_EQ(texts[i], expected.ToText());
    EXPECT_FALSE(a.Source().v == a.Center().v && a.Source().h == a.Center().h) << texts[i];
  }
  wz_retouch_area first(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
  ASSERT_TRUE(first.FromText(texts[0].c_str()));
  EXPECT_NEAR(first.Source().v, 0.5, 0.02);
  EXPECT_LT(first.Source().h, 0.45);
  // Completed settings render every spot: none is left without a source.
  wz_retouch_list spots;
  spots.AppendTexts(texts);
  EXPECT_EQ(spots.Count(), 3u);
  for (uint32 i = 0; i < spots.Count(); ++i) EXPECT_NE(spots.Area(i).SourceState(), kWZSourceInvalid);
  // A second pass changes nothing.
  const std::vector<std::string> once = texts;
  grey->CompleteSettings(host, settings);
  EXPECT_EQ(settings.fAdjust.fRetouch.fSpots, once);
}

TEST_F(RetouchChanges, AFailedSearchPlacesTheSourceTowardTheMiddle) {
  // The search takes no two-plane image.
  const std::unique_ptr<wz_negative> empty = wz_negative::Make(host);
  empty->SetDefaultCropSize(dng_unsigned_rational(160, 1), dng_unsigned_rational(120, 1));
  empty->SetStage3Image(HostMakeImage(host, kImage, 2, ttShort));
  const wz_adjust_params adjust{wz_defaults_raw};
  const wz_crop_params crop;
  struct Case {
    double v, h, radius, sv, sh;
  };
  // Nor can it develop the fixture's three planes without a camera's
  // colour set-up: that too is a failed search, not a failed spot.
  for (wz_negative* n : {empty.get(), negative.get()})
    for (const Case& c : {Case{0.5, 0.5, 0.05, 0.3875, 0.3875}, Case{0.2, 0.9, 0.1, 0.425, 0.675}}) {
      wz_retouch_area a(dng_point_real64(c.v, c.h), c.radius, kWZSpotHeal);
      a.ComputeSource(host, *n, adjust, crop);
      EXPECT_EQ(a.SourceState(), kWZSourceAutoComputed);
      EXPECT_NEAR(a.Source().v, c.sv, 1e-9);
      EXPECT_NEAR(a.Source().h, c.sh, 1e-9);
    }
  // With a flat grey image the search succeeds: its first candidate lies
  // straight left of the spot, inside the crop.
  const std::unique_ptr<wz_negative> grey = GreyNegative();
  wz_retouch_area a(dng_point_real64(0.5, 0.5), 0.03, kWZSpotHeal);
  a.ComputeSource(host, *grey, adjust, crop);
  EXPECT_EQ(a.SourceState(), kWZSourceAutoComputed);
  EXPECT_NEAR(a.Source().v, 0.5, 0.02);
  EXPECT_GT(a.Source().h, 0.0);
  EXPECT_LT(a.Source().h, 0.45);
}

}  // namespace

}  // namespace retouch_changes_test
