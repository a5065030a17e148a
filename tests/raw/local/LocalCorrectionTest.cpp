/*
 * Tests local corrections from single records up to whole channels and their XMP form. Records go
 * into two lists by kind, and rendering, the constant check and the fingerprints all work from
 * those lists, so the tests can hold one against another. Many cases use a mask that is 1
 * everywhere, which turns the expected sample into plain arithmetic on the records' values. The
 * settings tests write a packet, read it back and look at what survives, and the last test shares
 * one context between threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/support/ErrorCode.h"
#include "xmp/XMP_NamespaceTable.h"

namespace local_correction_test {

namespace {

using namespace raw_local_test;

const dng_int_rect kBounds(0, 0, 128, 192);
// The two channels stand for the two ways of combining records: values at index 0 add up, values
// at index 7 are screened.
constexpr uint32 kExposure = 0, kToningSaturation = 7;

// 1 everywhere: the ramp is past its full line over the whole image.
wz_mask_ref Everywhere() { return Gradient(-1.0, 0.5, -0.5, 0.5); }

// The default mask is made anew for each call, so records built this way don't share one.
wz_local_correction_record Correction(uint32 index, float value, wz_mask_ref mask = Everywhere()) {
  wz_local_correction_record c;
  c.SetValue(index, value);
  c.AddMask(std::move(mask));
  return c;
}

struct Channels {
  wz_local_render_context context{kBounds, 1.5, 0};
  dng_memory_allocator allocator;
  // Renders the whole area even though one sample is returned. The planes are made with 9, a value
  // no test expects, so a sample that RenderChannel fails to write shows up.
  float Render(const wz_local_correction_lists& lists, uint32 index, int32 row, int32 col, bool* drew = nullptr) {
    FloatPlanes p(kBounds, 1, 9.0f);
    const bool d = RenderChannel(index, kBounds, p.buffer, context, lists, nullptr, allocator);
    if (drew) *drew = d;
    return p.At(row, col);
  }
};

TEST(LocalCorrection, ToningChannelsFollowHueAndSaturation) {
  wz_local_correction_record c;
  c.SetValue(6, 48.75f);
  EXPECT_TRUE(c.IsUnset(kWZLocalToningA));
  // ToningA stays unset while only the hue (index 6) is known; setting the saturation fills in
  // both toning channels.
  c.SetValue(kToningSaturation, 0.5f);
  EXPECT_FLOAT_EQ(c.Value(kWZLocalToningA), 1.9375f * 0.5f / std::sqrt(3.50390625f));
  EXPECT_NEAR(c.Value(kWZLocalToningB), 0.0f, 1e-7f);
  // A quarter turn from 48.75 moves the whole amount, about 0.5175, from ToningA to ToningB. The
  // saturation set earlier still applies.
  c.SetValue(6, 138.75f);
  EXPECT_NEAR(c.Value(kWZLocalToningA), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.Value(kWZLocalToningB), 1.9375f * 0.5f / std::sqrt(3.50390625f));
  EXPECT_THROW(c.SetValue(20, 0.0f), dng_exception);
}

TEST(LocalCorrection, NeutralAndNoOp) {
  wz_local_correction_record c = Correction(kExposure, 0.5f);
  EXPECT_FALSE(c.IsNeutralFor(kExposure));
  EXPECT_TRUE(c.IsNeutralFor(1));
  EXPECT_FLOAT_EQ(c.EffectiveValue(kExposure), 0.5f);
  c.SetAmount(0.0f);
  EXPECT_TRUE(c.IsNoOp());
  // The amount scales the value and may exceed 1: 0.5 x 1.5 = 0.75.
  c.SetAmount(1.5f);
  EXPECT_FLOAT_EQ(c.EffectiveValue(kExposure), 0.75f);
  // Being inactive wins over the amount of 1.5 that is still set.
  c.SetActive(false);
  EXPECT_TRUE(c.IsNoOp());
  EXPECT_EQ(c.EffectiveValue(kExposure), 0.0f);
}

TEST(LocalCorrection, ChannelsSumOrScreen) {
  Channels ch;
  wz_local_correction_lists lists;
  lists.ListByKind(0).push_back(Correction(kExposure, 0.5f));
  lists.ListByKind(1).push_back(Correction(kExposure, 0.5f));
  lists.ListByKind(0).push_back(Correction(kToningSaturation, 0.5f));
  lists.ListByKind(1).push_back(Correction(kToningSaturation, 0.5f));
  EXPECT_FLOAT_EQ(ch.Render(lists, kExposure, 64, 96), 1.0f);
  // Screening adds a share of what is left up to 1: 0.5 + (1 - 0.5) x 0.5 = 0.75, where the
  // exposure above reaches 0.5 + 0.5 = 1.
  EXPECT_FLOAT_EQ(ch.Render(lists, kToningSaturation, 64, 96), 0.75f);
  real32 v = 0.0f;
  ASSERT_TRUE(ConstantChannelOver(ch.context, kBounds, kExposure, lists, v));
  EXPECT_FLOAT_EQ(v, 1.0f);
  ASSERT_TRUE(ConstantChannelOver(ch.context, kBounds, kToningSaturation, lists, v));
  EXPECT_FLOAT_EQ(v, 0.75f);
  // A negative screen contribution moves toward -1; the lists screen in
  // order: 0.5, then -0.5 + 0.5 x 0.5, then 0.5 - 0.25 x 0.5.
  lists.ListByKind(0).push_back(Correction(kToningSaturation, -0.5f));
  // The new record comes before the one in list 1 although it was pushed later. Taken in the order
  // of pushing, the result would be -0.5 + 0.75 x 0.5 = -0.125.
  EXPECT_FLOAT_EQ(ch.Render(lists, kToningSaturation, 64, 96), 0.375f);
  // A channel no correction sets renders 0 and reports nothing drawn.
  bool drew = true;
  // Nothing drawn still means written: the sample is 0, not the 9 the planes began with.
  EXPECT_EQ(ch.Render(lists, 2, 10, 10, &drew), 0.0f);
  EXPECT_FALSE(drew);
}

TEST(LocalCorrection, NoOpCorrectionsChangeNothing) {
  Channels ch;
  wz_local_correction_lists lists;
  lists.ListByKind(0).push_back(Correction(kExposure, 0.25f));
  const float before = ch.Render(lists, kExposure, 5, 5);
  const dng_digest16 print = lists.ChannelFingerprint(kExposure);
  for (int kind = 0; kind < 2; ++kind) {
    wz_local_correction_lists more = lists;
    wz_local_correction_record c = Correction(kExposure, 0.5f);
    if (kind == 0)
      c.SetAmount(0.0f);
    else
      c.SetActive(false);
    more.ListByKind(1).push_back(c);
    EXPECT_EQ(ch.Render(more, kExposure, 5, 5), before);
    EXPECT_EQ(more.ChannelFingerprint(kExposure), print);
    // No record here sets this channel, yet its fingerprint is expected to change with the added
    // record. Different fingerprints therefore don't prove different pixels.
    EXPECT_NE(more.ChannelFingerprint(kWZLocalToningA), lists.ChannelFingerprint(kWZLocalToningA));
  }
  // The selected correction is left out of rendering and fingerprints.
  wz_local_correction_lists selected = lists;
  selected.ListByKind(0).push_back(Correction(kExposure, 0.5f));
  // The leading 1 turns the selection on and the last 1 is the position in the list, so the 0.5
  // just pushed is left out. With a leading 0, as below, it counts again: 0.25 + 0.5 = 0.75.
  selected.SetSelection({1, 0, 1});
  EXPECT_EQ(ch.Render(selected, kExposure, 5, 5), before);
  EXPECT_EQ(selected.ChannelFingerprint(kExposure), print);
  selected.SetSelection({0, 0, 1});
  EXPECT_FLOAT_EQ(ch.Render(selected, kExposure, 5, 5), 0.75f);
}

// The check goes one way: ConstantChannelOver may decline an area, but where it claims a constant,
// every rendered sample must match it.
TEST(LocalCorrection, ConstantAgreesWithRendering) {
  Channels ch;
  wz_local_correction_lists lists;
  lists.ListByKind(0).push_back(Correction(kExposure, 0.5f, Paint({{0.3, 0.3, 0.1f, 1.0f, 0.2f}})));
  lists.ListByKind(0).push_back(Correction(kExposure, -0.25f, Paint({{0.6, 0.7, 0.15f, 0.6f, 0.0f}})));
  lists.ListByKind(1).push_back(Correction(kExposure, 0.75f, Gradient(0.2, 0.5, 0.6, 0.6)));
  lists.ListByKind(1).push_back(Correction(13, 0.5f, Gradient(0.8, 0.5, 0.5, 0.5)));
  lists.ListByKind(0).push_back(Correction(13, -0.5f, Paint({{0.5, 0.5, 0.2f, 1.0f, 0.0f}})));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32> pos(0, 120), size(1, 40);
  int constants = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const uint32 index = trial % 2 ? kExposure : 13;
    // Top is at most 120 and left lies between 60 and 180, so with sizes of at least 1 the clipped
    // areas are never empty.
    const int32 t = pos(rng), l = pos(rng) + 60;
    const dng_int_rect area(t, l, std::min(t + size(rng), 128), std::min(l + size(rng), 192));
    real32 v = 0.0f;
    if (!ConstantChannelOver(ch.context, area, index, lists, v)) continue;
    ++constants;
    FloatPlanes p(area, 1, 9.0f);
    RenderChannel(index, area, p.buffer, ch.context, lists, nullptr, ch.allocator);
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) ASSERT_NEAR(p.At(r, c), v, 1e-6f) << trial;
  }
  // Without this, a ConstantChannelOver that always declined would pass with nothing compared.
  EXPECT_GT(constants, 30);
}

TEST(LocalCorrection, ServesTheRendersMaskSource) {
  wz_local_correction_lists lists;
  lists.ListByKind(0).push_back(Correction(16, 0.5f, Paint({{0.5, 0.5, 0.1f, 1.0f, 0.0f}})));
  auto context = std::make_shared<wz_local_render_context>(kBounds, 1.5, 0);
  const wz_local_correction_channels channels(lists, context);
  // Starts at -1 so that the 0 expected for the untouched corner must have been written by the
  // call.
  real32 amount = -1.0f;
  EXPECT_TRUE(channels.IsUniform(16, dng_int_rect(0, 0, 8, 8), amount));
  EXPECT_EQ(amount, 0.0f);
  EXPECT_FALSE(channels.IsUniform(16, kBounds, amount));
  FloatPlanes p(kBounds, 1);
  EXPECT_TRUE(channels.RenderMask(16, kBounds, p.buffer, nullptr));
  // Row 64, column 96 is the dab's centre, where the mask is 1 and the sample equals the record's
  // value.
  EXPECT_FLOAT_EQ(p.At(64, 96), 0.5f);
}

class CorrectionSettings : public ::testing::Test {
 protected:
  // The toolkit is shared by the whole process, so another suite may already have started it.
  static void SetUpTestSuite() {
    if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  }
  // The list of the packet whose "Corrections" array the function writes.
  wz_local_correction_list Read(const std::function<void(wz_structured_writer&)>& write) {
    wz_xmp xmp(host.Allocator());
    {
      wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "Corrections");
      write(w);
    }
    // Going through the serialised text and a second packet tests what a parser sees, not the tree
    // the writer left in memory.
    std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
    wz_xmp again(host.Allocator());
    again.Parse(host, static_cast<const char*>(block->Buffer()), block->LogicalSize());
    wz_xmp_structured_reader r(again, kXMP_NS_WZS, "Corrections");
    wz_local_correction_list list;
    EXPECT_TRUE(ReadCorrections(list, r));
    return list;
  }
  // Writes one array item; positions start at 1. The returned pops stay in named locals because
  // their lifetime keeps each level open, and they are destroyed in reverse order, innermost
  // first.
  static void Item(wz_structured_writer& w, uint32 i, const char* what,
                   const std::function<void(wz_structured_writer&)>& fields, bool masks = true) {
    const std::unique_ptr<wz_structured_pop> item = w.BeginArrayItem(i);
    w.SetText("What", what);
    fields(w);
    if (!masks) return;
    const std::unique_ptr<wz_structured_pop> array = w.BeginArray("CorrectionMasks");
    const std::unique_ptr<wz_structured_pop> m = w.BeginArrayItem(1);
    WriteMask(*Everywhere(), w);
  }
  dng_host host;
};

TEST_F(CorrectionSettings, RoundTrip) {
  wz_local_correction_list list;
  wz_local_correction_record a = Correction(kExposure, -0.5f);
  a.SetValue(6, 200.0f);
  a.SetValue(kToningSaturation, 0.25f);
  a.SetAmount(1.5f);
  a.AddMask(Paint({{0.25, 0.5, 0.05f, 1.0f, 0.5f, true}}));
  list.push_back(a);
  wz_local_correction_record b = Correction(17, 1.0f);
  b.SetActive(false);
  list.push_back(b);
  const wz_local_correction_list back = Read([&](wz_structured_writer& w) { EXPECT_TRUE(WriteCorrections(list, w)); });
  EXPECT_TRUE(back == list);
  // A channel that was never set must come back as unset, not as a value of 0.
  EXPECT_TRUE(back[0].IsUnset(1));
  EXPECT_FLOAT_EQ(back[0].Value(kWZLocalToningA), a.Value(kWZLocalToningA));
  EXPECT_EQ(ChannelFingerprint(back, kExposure, -1), ChannelFingerprint(list, kExposure, -1));
}

TEST_F(CorrectionSettings, ReadingRules) {
  const wz_local_correction_list list = Read([](wz_structured_writer& w) {
    Item(w, 1, "Correction", [](wz_structured_writer& f) {
      f.SetReal("LocalToningLuminance", 0.25);
      f.SetReal("LocalExposure", 1.5);
      f.SetReal("LocalToningSaturation", -0.1);
      f.SetReal("LocalToningHue", 400.0);
      f.SetReal("CorrectionAmount", 2.5);
    });
    Item(w, 2, "correction", [](wz_structured_writer& f) { f.SetReal("LocalExposure", 0.5); });
    Item(w, 3, "Correction", [](wz_structured_writer& f) {
      f.SetReal("LocalBrightness", 0.5);
      f.SetReal("LocalToningLuminance", 0.25);
      f.SetText("CorrectionActive", "false");
    });
  });
  ASSERT_EQ(list.size(), 2u);
  // Out-of-range fields are dropped one by one, not clamped, and the record survives: exposure 1.5
  // and saturation -0.1 stay unset and the amount 2.5 leaves the default 1. The hue of 400 is
  // kept.
  EXPECT_FLOAT_EQ(list[0].Value(5), 0.25f);
  EXPECT_TRUE(list[0].IsUnset(kExposure));
  EXPECT_TRUE(list[0].IsUnset(kToningSaturation));
  EXPECT_FLOAT_EQ(list[0].Value(6), 400.0f);
  EXPECT_EQ(list[0].Amount(), 1.0f);
  EXPECT_EQ(list[0].Masks().size(), 1u);
  // LocalBrightness and LocalToningLuminance both feed index 5; with both present, brightness
  // wins.
  EXPECT_FLOAT_EQ(list[1].Value(5), 0.5f);
  EXPECT_FALSE(list[1].Active());

  const wz_local_correction_list lower = Read([](wz_structured_writer& w) {
    Item(w, 1, "correction", [](wz_structured_writer& f) { f.SetReal("LocalExposure", 0.5); });
  });
  // The match on What is case-sensitive. An unknown item is skipped without failing the read,
  // which is why item 3 above was still reached.
  EXPECT_TRUE(lower.empty());
}

// Unlike an out-of-range number, a mask that can't be read fails the whole read with an exception.
TEST_F(CorrectionSettings, BrokenMasksAreABadFormat) {
  wz_xmp xmp(host.Allocator());
  {
    wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "Corrections");
    const std::unique_ptr<wz_structured_pop> item = w.BeginArrayItem(1);
    w.SetText("What", "Correction");
    const std::unique_ptr<wz_structured_pop> array = w.BeginArray("CorrectionMasks");
    const std::unique_ptr<wz_structured_pop> m = w.BeginArrayItem(1);
    w.SetText("What", "Mask/Paint");  // no dabs
  }
  wz_xmp_structured_reader r(xmp, kXMP_NS_WZS, "Corrections");
  wz_local_correction_list list;
  EXPECT_EQ(DngErrorOf([&] { ReadCorrections(list, r); }), dng_error_bad_format);
}

}  // namespace

namespace {

// Tiles rendered on several threads at once give what one whole-area
// render gives: dabs depend only on the pixel position, ramps also on
// the rounding of their per-area coefficients.
TEST(LocalCorrection, TilesOnThreadsEqualOneRender) {
  wz_local_correction_lists lists;
  std::vector<Dab> stroke;
  // The stroke runs from (0.3, 0.1) to (0.69, 0.88), across many tile borders, and dabs 6, 13, 20,
  // 27 and 34 have -0.5 in place of 0.6.
  for (int i = 0; i < 40; ++i)
    stroke.push_back({0.3 + 0.01 * i, 0.1 + 0.02 * i, 0.06f, i % 7 == 6 ? -0.5f : 0.6f, 0.4f});
  lists.ListByKind(0).push_back(Correction(kExposure, 0.5f, Paint(stroke)));
  lists.ListByKind(1).push_back(Correction(kExposure, -0.25f, Gradient(0.2, 0.5, 0.7, 0.6)));
  const wz_local_render_context context(kBounds, 1.5, 0);
  dng_memory_allocator allocator;
  FloatPlanes whole(kBounds, 1);
  ASSERT_TRUE(RenderChannel(kExposure, kBounds, whole.buffer, context, lists, nullptr, allocator));
  std::vector<std::unique_ptr<FloatPlanes>> tiles;
  // Steps of 32 and 48 divide 128 x 192 exactly into 16 tiles, so none needs clipping; other
  // bounds would need it.
  for (int32 t = 0; t < kBounds.b; t += 32)
    for (int32 l = 0; l < kBounds.r; l += 48)
      tiles.push_back(std::make_unique<FloatPlanes>(dng_int_rect(t, l, t + 32, l + 48), 1));
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int k = 0; k < 8; ++k)
    pool.emplace_back([&] {
      // fetch_add returns the old count, so each tile goes to one thread and no two write the same
      // planes. The context, lists and allocator are shared without a lock.
      for (size_t i; (i = next.fetch_add(1)) < tiles.size();)
        RenderChannel(kExposure, tiles[i]->buffer.fArea, tiles[i]->buffer, context, lists, nullptr, allocator);
    });
  // The tiles may be read only after every thread has been joined.
  for (std::thread& t : pool) t.join();
  for (const auto& tile : tiles) {
    const dng_int_rect& a = tile->buffer.fArea;
    for (int32 r = a.t; r < a.b; ++r)
      for (int32 c = a.l; c < a.r; ++c) ASSERT_NEAR(tile->At(r, c), whole.At(r, c), 1e-6f) << r << "," << c;
  }
}

}  // namespace

}  // namespace local_correction_test
