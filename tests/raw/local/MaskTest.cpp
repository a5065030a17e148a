/*
 * Tests masks as data: how they are written to XMP and read back, how values from a file are
 * limited, and how masks are ordered and fingerprinted. The fixture offers two ways in. RoundTrip
 * takes a mask through the writer, a serialised packet, the parser and the reader; ReadFields lets
 * a test write raw fields, broken ones included, and reads them straight from the packet. Both end
 * in ReadMask, whose result must be looked at together with the holder, because a name of no mask
 * succeeds and leaves nothing held. Order and fingerprint are two separate measures of sameness,
 * and the tests show where they differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_fingerprint_structured_writer.h"
#include "raw/local/wz_mask_clip.h"
#include "raw/local/wz_mask_ellipse.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_mask_polygon.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

const char* const kNS = kXMP_NS_WZS;

class Masks : public ::testing::Test {
 protected:
  // The XMP toolkit must be running before the first packet is made. It is started only if it is
  // not yet initialized, so another suite in the same process may have done so already.
  static void SetUpTestSuite() {
    if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  }

  // The mask written under "Mask" and read back through a serialised packet.
  wz_mask_ref RoundTrip(const wz_mask& mask, bool* ok = nullptr) {
    wz_xmp xmp(host.Allocator());
    {
      wz_xmp_structured_writer w(xmp, kNS, "Mask");
      WriteMask(mask, w);
    }
    std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
    // Parsing into a second packet makes sure that the mask comes from the serialised text alone
    // and not from properties still held by the first.
    wz_xmp back(host.Allocator());
    back.Parse(host, static_cast<const char*>(block->Buffer()), block->LogicalSize());
    wz_xmp_structured_reader rd(back, kNS, "Mask");
    wz_mask_ref holder;
    const bool read = ReadMask(holder, rd, kWZMaskAnyKind);
    // ok may be null. The holder is returned either way, so a caller that expects a mask has to
    // check it too.
    if (ok) *ok = read;
    return holder;
  }

  // A packet whose "Mask" property holds the given fields, and the read.
  bool ReadFields(const std::function<void(wz_structured_writer&)>& fields, wz_mask_ref& holder,
                  uint32 kind = kWZMaskAnyKind) {
    // Each call starts a new packet, so no field of an earlier call can be read again.
    packet = std::make_unique<wz_xmp>(host.Allocator());
    {
      wz_xmp_structured_writer w(*packet, kNS, "Mask");
      fields(w);
    }
    wz_xmp_structured_reader rd(*packet, kNS, "Mask");
    return ReadMask(holder, rd, kind);
  }

  dng_host host;
  // Declared after host and so destroyed before it, since the packet was made with the host's
  // allocator.
  std::unique_ptr<wz_xmp> packet;
};

dng_string_list List(std::initializer_list<const char*> items) {
  dng_string_list l;
  for (const char* i : items) l.Append(dng_utf8_string(i));
  return l;
}

// Takes v before h, while the text of a dab command has h first: Dab(0.25, 0.5, ...) is written as
// "d 0.500000 0.250000".
wz_paint_dab Dab(real64 v, real64 h, real32 radius, real32 flow, real32 cw, uint8 range) {
  wz_paint_dab d;
  d.v = v;
  d.h = h;
  d.radius = radius;
  d.flow = flow;
  d.centerWeight = cw;
  d.range = range;
  return d;
}

// The stroke's radius, flow and centre weight are the state the dab list starts from, so a dab
// that differs from them costs extra commands when written. The returned reference owns the mask.
wz_mask_ref Paint(real64 radius, real64 flow, real64 cw, std::initializer_list<wz_paint_dab> dabs) {
  auto* m = new wz_mask_paint;
  m->SetStroke(radius, flow, cw);
  for (const wz_paint_dab& d : dabs) m->Append(d);
  return wz_mask_ref(m);
}

TEST_F(Masks, DabCommandsAreWrittenOnlyWhenTheStateChanges) {
  const wz_mask_ref plain =
      Paint(0.05, 0.5, 0.25, {Dab(0.25, 0.5, 0.05f, 0.5f, 0.25f, 0), Dab(0.3, 0.6, 0.05f, 0.5f, 0.25f, 0)});
  wz_xmp xmp(host.Allocator());
  {
    wz_xmp_structured_writer w(xmp, kNS, "Plain");
    WriteMask(*plain, w);
  }
  dng_string_list list;
  ASSERT_TRUE(xmp.GetStringList(kNS, "Plain/wzs:Dabs", list));
  // Both dabs match the stroke's settings and have no range, so two position commands are all that
  // is written.
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_STREQ(list[0].Get(), "d 0.500000 0.250000");
  EXPECT_STREQ(list[1].Get(), "d 0.600000 0.300000");
  dng_utf8_string flow;
  ASSERT_TRUE(xmp.GetString(kNS, "Plain/wzs:Flow", flow));
  // The working flow of 0.5 goes into the file in its stored form, about 0.888889.
  EXPECT_STREQ(flow.Get(), "0.888889");

  // Range on, a new radius and flow, range off again.
  const wz_mask_ref toggled = Paint(0.05, 1.0, 0.0,
                                    {Dab(0.1, 0.2, 0.05f, 1.0f, 0.0f, 1), Dab(0.1, 0.3, 0.08f, -0.5f, 0.0f, 1),
                                     Dab(0.1, 0.4, 0.08f, -0.5f, 0.75f, 0)});
  {
    wz_xmp_structured_writer w(xmp, kNS, "Toggled");
    WriteMask(*toggled, w);
  }
  dng_string_list t;
  ASSERT_TRUE(xmp.GetStringList(kNS, "Toggled/wzs:Dabs", t));
  std::vector<std::string> items;
  for (uint32 i = 0; i < t.Count(); ++i) items.push_back(t[i].Get());
  // Range dabs are written as M with their position, and a bare m comes before the return to d.
  // Only what changed stands in between: radius and flow before the second dab, centre weight
  // before the third. The second dab needs no new command for range, which is still on.
  EXPECT_EQ(items, (std::vector<std::string>{"M 0.200000 0.100000", "r 0.080000", "f -0.8889", "M 0.300000 0.100000",
                                             "h 0.7500", "m", "d 0.400000 0.100000"}));
  bool ok = false;
  const wz_mask_ref back = RoundTrip(*toggled, &ok);
  ASSERT_TRUE(ok);
  const auto& dabs = static_cast<const wz_mask_paint&>(*back).Dabs();
  ASSERT_EQ(dabs.size(), 3u);
  // The range flag has to survive the text, on for the first dab and off again after the m.
  EXPECT_EQ(dabs[0].range, 1);
  EXPECT_EQ(dabs[2].range, 0);
  EXPECT_FLOAT_EQ(dabs[1].radius, 0.08f);
  EXPECT_NEAR(dabs[1].flow, -0.5f, 1e-4);  // stored with four decimals
  EXPECT_FLOAT_EQ(dabs[2].centerWeight, 0.75f);
}

TEST_F(Masks, FlowIsStoredInItsOwnForm) {
  EXPECT_NEAR(wz_mask_paint::StoredFlow(0.5), 0.888889, 1e-6);
  EXPECT_NEAR(wz_mask_paint::WorkingFlow(0.888889), 0.5, 1e-6);
  // Full flow is the same in both forms, to the last bit.
  EXPECT_EQ(wz_mask_paint::WorkingFlow(1.0), 1.0);
  // The sign passes through the conversion, so an erasing flow stays an erasing one.
  EXPECT_NEAR(wz_mask_paint::WorkingFlow(-0.8889), -0.5, 1e-4);
  bool ok = false;
  const wz_mask_ref back = RoundTrip(*Paint(0.02, 0.5, 0.0, {Dab(0.5, 0.5, 0.02f, 0.5f, 0.0f, 0)}), &ok);
  ASSERT_TRUE(ok);
  // The tolerance leaves room for the six decimals of the text.
  EXPECT_NEAR(static_cast<const wz_mask_paint&>(*back).Flow(), 0.5, 5e-7);
}

TEST_F(Masks, DabCommandsOutOfRangeOrUnreadableArePassedOver) {
  wz_mask_ref holder;
  ASSERT_TRUE(ReadFields(
      [](wz_structured_writer& w) {
        w.SetText("What", "Mask/Paint");
        w.SetReal("Flow", 1.0);
        w.SetReal("Radius", 0.1);
        w.SetStringList("Dabs",
                        List({"r 0", "d 0.1 0.2", "r -2", "h 1.5", "f 2", "d 0.3", "x 1 2", "d nan 0.5", "", "s",
                              "d 0.5 0.5", "r 1e300", "f -0.8889", "d 0.6 0.6"}),
                        false);
      },
      holder));
  // Of the fourteen commands three give dabs: "d 0.1 0.2", "d 0.5 0.5" and "d 0.6 0.6". The radii
  // 0 and -2, the centre weight 1.5 and the flow 2 are out of range and leave the state alone, so
  // the first dab still has the stroke's radius 0.1 and flow 1. A position with one number or with
  // nan is dropped, and so are the unknown x and the empty item.
  const auto& dabs = static_cast<const wz_mask_paint&>(*holder).Dabs();
  ASSERT_EQ(dabs.size(), 3u);
  EXPECT_FLOAT_EQ(dabs[0].radius, 0.1f);
  EXPECT_EQ(dabs[0].centerWeight, 0.0f);
  EXPECT_EQ(dabs[0].flow, 1.0f);
  EXPECT_EQ(dabs[0].range, 0);
  EXPECT_EQ(dabs[1].range, 1);  // from "s"
  // The first number of a position is h and the second v.
  EXPECT_EQ(dabs[0].h, 0.1);
  EXPECT_EQ(dabs[0].v, 0.2);
  // A huge radius is brought to the limit, never to an infinite float.
  EXPECT_EQ(dabs[2].radius, real32(kWZMaskCoordinateLimit));
  EXPECT_NEAR(dabs[2].flow, -0.5f, 1e-4);
}

TEST_F(Masks, RequiredFieldsAndKinds) {
  auto ellipse = [](bool alpha) {
    // alpha is captured by value because the inner function is called after the outer one has
    // returned.
    return [alpha](wz_structured_writer& w) {
      // The odd spelling is deliberate: the kind is found whatever the case of its letters.
      w.SetText("What", "mask/ELLIPSE");
      for (const char* n : {"X", "Y", "SizeX", "SizeY", "CenterValue", "PerimeterValue"}) w.SetReal(n, 0.25);
      if (alpha) w.SetReal("Alpha", 0.5);
    };
  };
  wz_mask_ref holder;
  EXPECT_TRUE(ReadFields(ellipse(true), holder));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Kind(), uint32(kWZMaskEllipse));
  holder.Reset();
  // The six other fields are there; Alpha alone is missing, and that is enough to fail.
  EXPECT_FALSE(ReadFields(ellipse(false), holder));
  // A complete ellipse is refused when only paint masks are asked for.
  EXPECT_FALSE(ReadFields(ellipse(true), holder, kWZMaskPaint));
  // Without What there is no kind to read, and the result is false. That differs from an unknown
  // name, which succeeds below.
  EXPECT_FALSE(ReadFields([](wz_structured_writer& w) { w.SetReal("X", 1.0); }, holder));
  // A paint mask without its dab list.
  EXPECT_FALSE(ReadFields(
      [](wz_structured_writer& w) {
        w.SetText("What", "Mask/Paint");
        w.SetReal("Flow", 1.0);
        w.SetReal("Radius", 0.1);
      },
      holder));
  // Nor one whose dabs are all unreadable: it would be written without any
  // list and not read back.
  EXPECT_FALSE(ReadFields(
      [](wz_structured_writer& w) {
        w.SetText("What", "Mask/Paint");
        w.SetReal("Flow", 1.0);
        w.SetReal("Radius", 0.1);
        w.SetStringList("Dabs", List({"d 1e300 nan", "r 0.2", "d 0.3"}), false);
      },
      holder));
  // A name of no mask: success with nothing held.
  holder.Reset();
  EXPECT_TRUE(ReadFields([](wz_structured_writer& w) { w.SetText("What", "Mask/Combine"); }, holder));
  EXPECT_FALSE(holder);
  EXPECT_TRUE(ReadFields([](wz_structured_writer& w) { w.SetText("What", "Mask/Something"); }, holder));
  EXPECT_FALSE(holder);
}

TEST_F(Masks, MaskValueIsLimitedAndEraseMeansNothing) {
  auto gradient = [](const char* value, const char* erase) {
    // The pointers are captured by value; they point to string literals, which live as long as the
    // program.
    return [=](wz_structured_writer& w) {
      w.SetText("What", "Mask/Gradient");
      for (const char* n : {"ZeroX", "ZeroY", "FullX"}) w.SetReal(n, 0.0);
      w.SetReal("FullY", 1.0);
      if (value) w.SetText("MaskValue", value);
      if (erase) w.SetText("Erase", erase);
    };
  };
  // MaskValue is limited to -1 to 1 and wins when both fields are present. Erase counts only
  // without it: true gives 0, while false or no field at all gives 1.
  const struct {
    const char* value;
    const char* erase;
    real64 expected;
  } cases[] = {{"3", nullptr, 1.0},    {"-7", nullptr, -1.0},   {"0.25", "true", 0.25},
               {nullptr, "true", 0.0}, {nullptr, "false", 1.0}, {nullptr, nullptr, 1.0}};
  for (const auto& c : cases) {
    wz_mask_ref holder;
    ASSERT_TRUE(ReadFields(gradient(c.value, c.erase), holder));
    EXPECT_EQ(holder->MaskValue(), c.expected) << (c.value ? c.value : "-") << (c.erase ? c.erase : "-");
  }
}

TEST_F(Masks, HugeOrBrokenCoordinatesFromAFileStayDefined) {
  wz_mask_ref holder;
  ASSERT_TRUE(ReadFields(
      [](wz_structured_writer& w) {
        w.SetText("What", "Mask/Ellipse");
        w.SetReal("X", 1e300);
        w.SetReal("Y", -1e300);
        w.SetReal("SizeX", -5.0);
        w.SetReal("SizeY", 1e300);
        w.SetReal("Alpha", 3.0);
        w.SetReal("CenterValue", 0.0);
        w.SetReal("PerimeterValue", 0.0);
      },
      holder));
  const wz_ellipse& e = static_cast<const wz_mask_ellipse&>(*holder).Ellipse();
  // Exact comparison is right here, because an out-of-range value is replaced by the limit itself.
  // The negative size becomes 0, and the tilt of 3 becomes 1.
  EXPECT_EQ(e.CenterH(), kWZMaskCoordinateLimit);
  EXPECT_EQ(e.CenterV(), -kWZMaskCoordinateLimit);
  EXPECT_EQ(e.RadiusH(), 0.0);
  EXPECT_EQ(e.RadiusV(), kWZMaskCoordinateLimit);
  EXPECT_EQ(e.Tilt(), 1.0);
  // Not-a-number is no number: the field is missing.
  EXPECT_FALSE(ReadFields(
      [](wz_structured_writer& w) {
        w.SetText("What", "Mask/Gradient");
        w.SetText("ZeroX", "nan");
        for (const char* n : {"ZeroY", "FullX", "FullY"}) w.SetReal(n, 0.0);
      },
      holder));
}

TEST_F(Masks, AnAlphaOnlyDifferenceIsEqualInOrderButNotInFingerprint) {
  auto make = [](real64 alpha) {
    auto* m = new wz_mask_ellipse;
    m->SetEllipse(wz_ellipse(0.5, 0.4, 0.1, 0.2, alpha));
    return wz_mask_ref(m);
  };
  const wz_mask_ref a = make(0.1), b = make(-0.3);
  // The order ignores the tilt, so a result of 0 does not prove that two masks are the same; code
  // that needs this has to compare fingerprints.
  EXPECT_EQ(wz_compare_masks(*a, *b), 0);
  EXPECT_NE(a->Fingerprint(), b->Fingerprint());
  // Neither MaskValue nor the label change the fingerprint; the label can be
  // asked for.
  const wz_mask_ref c(a->Clone());
  // c is a clone, so the changes here do not reach a, whose fingerprint is the measure below.
  c->SetMaskValue(0.5);
  c->SetLabel(dng_utf8_string("left eye"));
  EXPECT_EQ(c->Fingerprint(), a->Fingerprint());
  // The clone differs from a in MaskValue and label only, so at least one of them takes part in
  // the order although neither is in the fingerprint.
  EXPECT_NE(wz_compare_masks(*a, *c), 0);
  // One printer for each digest; the flag passed along decides whether the label goes in.
  dng_md5_printer with, without;
  c->AddToFingerprint(with, true);
  c->AddToFingerprint(without, false);
  EXPECT_NE(with.Result(), without.Result());
}

TEST_F(Masks, EveryKindAndANestedClipRoundTrip) {
  auto* polygon = new wz_mask_polygon;
  for (int i = 0; i < 4; ++i) polygon->Append(dng_point_real64(0.125 * i, 0.25 + 0.0625 * i));
  auto* ellipse = new wz_mask_ellipse;
  ellipse->SetEllipse(wz_ellipse(0.5, 0.25, 0.125, 0.0625, -0.375));
  ellipse->SetValues(0.75, 0.125);
  auto* gradient = new wz_mask_gradient;
  gradient->SetPoints(dng_point_real64(0.125, 0.25), dng_point_real64(0.875, 0.5));
  gradient->SetMaskValue(-0.5);
  // Values whose six-decimal texts are exact; the flow is stored once only.
  const wz_mask_ref paint =
      Paint(0.03125, 1.0, 0.5, {Dab(0.25, 0.5, 0.03125f, 1.0f, 0.5f, 0), Dab(0.375, 0.5, 0.0625f, 1.0f, 0.25f, 1)});
  auto* inner = new wz_mask_clip;
  // The clip gets clones because the originals are put into references of their own further down.
  inner->SetMasks(wz_mask_ref(ellipse->Clone()), wz_mask_ref(gradient->Clone()));
  auto* outer = new wz_mask_clip;
  outer->SetMasks(paint, wz_mask_ref(inner));
  auto* maskOnly = new wz_mask_clip;
  // A clip with only one of its masks set has to come back as well.
  maskOnly->SetMasks(wz_mask_ref(polygon->Clone()), wz_mask_ref());
  // The raw pointers from above get their owners here. Each is handed to a single new reference,
  // while paint is already one and is shared with the outer clip.
  const wz_mask_ref all[] = {wz_mask_ref(polygon),  wz_mask_ref(ellipse), paint,
                             wz_mask_ref(gradient), wz_mask_ref(outer),   wz_mask_ref(maskOnly)};
  for (const wz_mask_ref& m : all) {
    SCOPED_TRACE(wz_mask_kind_name(m->Kind()));
    bool ok = false;
    const wz_mask_ref back = RoundTrip(*m, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(back);
    EXPECT_EQ(wz_compare_masks(*back, *m), 0);
    // Needed beside the order, which ignores an ellipse's tilt: a lost alpha of -0.375 would show
    // only here. It holds because the texts give the same values back exactly.
    EXPECT_EQ(back->Fingerprint(), m->Fingerprint());
    EXPECT_EQ(back->MaskValue(), m->MaskValue());
  }
}

TEST_F(Masks, RandomMasksSortConsistently) {
  std::mt19937 random(23102);
  std::uniform_int_distribution<int> small(0, 2);
  // Just 0, 0.25 and 0.5 can come out, so masks often agree in some fields and the later ones have
  // to decide the order.
  auto value = [&] { return small(random) * 0.25; };
  std::vector<wz_mask_ref> masks;
  for (int i = 0; i < 60; ++i) {
    switch (i % 5) {
      case 0: {
        auto* m = new wz_mask_polygon;
        // Runs at least once, which gives one to three points.
        for (int k = small(random); k >= 0; --k) m->Append(dng_point_real64(value(), value()));
        masks.emplace_back(m);
        break;
      }
      case 1: {
        auto* m = new wz_mask_ellipse;
        m->SetEllipse(wz_ellipse(value(), value(), value(), value(), value()));
        masks.emplace_back(m);
        break;
      }
      case 2:
        masks.push_back(
            Paint(0.1, 1.0, 0.0, {Dab(value(), value(), 0.1f, float(value()), 0.0f, uint8(small(random) & 1))}));
        break;
      case 3: {
        auto* m = new wz_mask_gradient;
        m->SetPoints(dng_point_real64(value(), value()), dng_point_real64(value(), value()));
        masks.emplace_back(m);
        break;
      }
      default: {
        auto* m = new wz_mask_clip;
        // Each round adds one mask, so i - 1 and i - 2 are the gradient and the paint mask made
        // just before. Each is left out about one time in three, which also gives clips with one
        // mask or none.
        m->SetMasks(small(random) ? masks[size_t(i - 1)] : wz_mask_ref(),
                    small(random) ? masks[size_t(i - 2)] : wz_mask_ref());
        masks.emplace_back(m);
      }
    }
    masks.back()->SetMaskValue(value());
  }
  for (const wz_mask_ref& a : masks) {
    EXPECT_EQ(wz_compare_masks(*a, *a), 0);
    // Swapping the two masks must give exactly the negated result. The assertion ends the test
    // before the sort, for which an inconsistent order would be undefined behaviour.
    for (const wz_mask_ref& b : masks) ASSERT_EQ(wz_compare_masks(*a, *b), -wz_compare_masks(*b, *a));
  }
  std::sort(masks.begin(), masks.end(),
            [](const wz_mask_ref& a, const wz_mask_ref& b) { return wz_compare_masks(*a, *b) < 0; });
  // All pairs are compared and not only neighbours, because an order that is not transitive can
  // look right from one mask to the next.
  for (size_t i = 0; i < masks.size(); ++i)
    for (size_t j = i + 1; j < masks.size(); ++j) ASSERT_LE(wz_compare_masks(*masks[i], *masks[j]), 0) << i << " " << j;
}

TEST_F(Masks, PaintPrefixesAndRangeDabs) {
  const wz_mask_ref p = Paint(0.1, 1.0, 0.0, {Dab(0.1, 0.1, 0.1f, 1.0f, 0.0f, 0)});
  const wz_mask_ref q = Paint(0.1, 1.0, 0.0, {Dab(0.1, 0.1, 0.1f, 1.0f, 0.0f, 0), Dab(0.2, 0.2, 0.1f, 1.0f, 0.0f, 1)});
  const auto& pp = static_cast<const wz_mask_paint&>(*p);
  const auto& qq = static_cast<const wz_mask_paint&>(*q);
  EXPECT_TRUE(pp.IsPrefixOf(qq));
  EXPECT_FALSE(qq.IsPrefixOf(pp));
  // A prefix has to be shorter than the whole, so a mask is none of its own.
  EXPECT_FALSE(pp.IsPrefixOf(pp));
  EXPECT_FALSE(pp.HasRangeDabs());
  EXPECT_TRUE(qq.HasRangeDabs());
  // The digest of the first dabs is the prefix's.
  dng_md5_printer part, whole;
  // Both masks have the same stroke settings, so the digests can agree only if the total number of
  // dabs, 2 against 1, stays out of the partial one.
  qq.AddDabsToFingerprint(part, false, 0, 1);
  pp.AddToFingerprint(whole, false);
  EXPECT_EQ(part.Result(), whole.Result());
}

TEST_F(Masks, ClipsDeriveOnlyWhenBothSubMasksDo) {
  auto* clip = new wz_mask_clip;
  // Two paint masks without dabs: neither has anything to derive.
  clip->SetMasks(Paint(0.1, 1.0, 0.0, {}), Paint(0.1, 1.0, 0.0, {}));
  const wz_mask_ref holder(clip);
  EXPECT_EQ(holder->Derive(0), nullptr);
  // A clip over two empty masks counts as empty, and so does one that was never given any.
  EXPECT_TRUE(holder->IsEmpty());
  EXPECT_TRUE(wz_mask_clip().IsEmpty());
}

TEST_F(Masks, ASharedMasksFingerprintIsOneValueOnEveryThread) {
  const wz_mask_ref shared =
      Paint(0.1, 1.0, 0.0, {Dab(0.1, 0.2, 0.1f, 1.0f, 0.0f, 0), Dab(0.3, 0.4, 0.1f, 1.0f, 0.0f, 0)});
  dng_md5_printer printer;
  // The expected digest comes from AddToFingerprint with a printer of its own, so the first calls
  // of Fingerprint on this mask are made by the threads, possibly at the same time.
  shared->AddToFingerprint(printer, false);
  const dng_digest16 expected = printer.Result();
  // Sized before the threads start: each one writes only its own element and the vector never
  // moves.
  std::vector<dng_digest16> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value because the loop goes on changing it, and copy gives each thread a
    // reference of its own to the one shared mask.
    threads.emplace_back([&, t, copy = shared] { seen[t] = copy->Fingerprint(); });
  }
  // The elements of seen may be read only once all threads have been joined.
  for (std::thread& t : threads) t.join();
  for (const dng_digest16& d : seen) EXPECT_EQ(d, expected);
}

}  // namespace
