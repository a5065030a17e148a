// Transforms between two profiles: intent and option gating, identical
// profiles as a no-op, black levels, gray inversion, and the legs.
#include "color/engine/gamut/ZelvGamutTables.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineTransform.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// MakeProfileTransform and PlainLeg fill this by position, and the last eight fields are all bool.
// A field added or moved here shifts the later values without a compile error, so both
// initialisers must change with it.
struct Leg {
  ZelvProfile* source;
  ZelvProfile* destination;
  int32_t intent;
  uint32_t engine, engineOption;
  uint16_t sourceBlack, destinationBlack;
  bool kprs, ppok, pall, gr2k, ovrn, fppf, rndr, rle;
};

// Builds one engine transform and returns a reference the caller owns. A null destination is
// allowed and also turns off both gray inversion checks.
ZelvTransform* MakeLeg(const Leg& leg) {
  // Only the engine's own builder exists: an external engine is refused
  // where the options are set.
  if (leg.engine != 0) ThrowZelvException(kUnknownCMS);
  ZelvGlobals* context = leg.source->Context();
  ZelvBuildRequest r;
  r.source = leg.source;
  r.destination = leg.destination;
  r.intent = leg.intent;
  r.sourceBlack = leg.sourceBlack;
  r.destinationBlack = leg.destinationBlack;
  r.pureKFix = leg.kprs;
  r.kOnly = leg.ppok;
  r.allPrimaries = leg.pall;
  r.grayToK = leg.gr2k;
  r.overRange = leg.ovrn;
  r.floatTags = leg.fppf;
  r.videoRouting = leg.rndr;
  r.runLength = leg.rle;
  ZelvHold<ZelvTransform> t(ZelvMakeEngineTransform(context, r));
  // An inverted gray source is flipped before the leg and an inverted gray destination after it,
  // so the leg itself sees both in the usual direction. Concatenation retains its parts, which
  // lets the holds here drop theirs.
  if (leg.destination && ZelvDetectGrayInversion(*leg.source)) {
    ZelvHold<ZelvTransform> invert(ZelvInvertGrayTransform::Make(context));
    t.Reset(ZelvConcatenate(invert.Get(), t.Get()));
  }
  if (leg.destination && ZelvDetectGrayInversion(*leg.destination)) {
    ZelvHold<ZelvTransform> invert(ZelvInvertGrayTransform::Make(context));
    t.Reset(ZelvConcatenate(t.Get(), invert.Get()));
  }
  return t.Take();
}

// A leg with no options but run-length reuse and no black points.
Leg PlainLeg(ZelvProfile* source, ZelvProfile* destination, int32_t intent, uint32_t engine, uint32_t option) {
  return Leg{source, destination, intent, engine, option, 0, 0, false, false, false, false, false, false, false, true};
}

// A gamut test from `source`: into Lab, black points matched where the
// intent or 'kptc' asks, then the destination's Lab gamut table.
ZelvTransform* MakeGamutTest(ZelvProfile* source, ZelvProfile* destination, int32_t intent,
                             const ZelvTransformOptions& o) {
  ZelvGlobals* context = source->Context();
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(context));
  ZelvTransformOptions plain;
  plain.engine = o.engine;
  plain.engineOption = o.engineOption;
  // The source reaches Lab under the original intent. Only the engine choice is carried over,
  // because black scaling is added separately below.
  ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(source, lab.Get(), intent, plain, 0));
  uint16_t b1 = 0, b2 = 0;
  // With 'kptc', source black under the asked intent is matched to destination black. Without it,
  // intents 0 and 2 match the destination's black under that intent to its black under intent 1.
  // In both cases 0 and 2 end as 1, which the tail then uses. Intents 1 and 3 without 'kptc' leave
  // both blacks at 0.
  if (o.kptc) {
    b1 = ZelvComputeSourceBlackPoint(*source, intent);
    if (intent == 0 || intent == 2) intent = 1;
    b2 = ZelvComputeDestinationBlackPoint(*destination, intent);
  } else if (intent == 0 || intent == 2) {
    b1 = ZelvComputeDestinationBlackPoint(*destination, intent);
    intent = 1;
    b2 = ZelvComputeDestinationBlackPoint(*destination, intent);
  }
  // Equal blacks need no scaling. Otherwise a Lab to Lab leg, whose only job is to move b1 to b2,
  // is put between the two halves.
  if (b1 != b2) {
    Leg scale = PlainLeg(lab.Get(), lab.Get(), 1, 0, 0);
    scale.sourceBlack = b1;
    scale.destinationBlack = b2;
    ZelvHold<ZelvTransform> s(MakeLeg(scale));
    t.Reset(ZelvConcatenate(t.Get(), s.Get()));
  }
  ZelvHold<ZelvTransform> tail(ZelvMakeGamutTestTail(lab.Get(), destination, intent, o.engine, o.engineOption));
  return ZelvConcatenate(t.Get(), tail.Get());
}

}  // namespace

// Sends Lab into the destination and back with no black points, then hands that round trip to the
// table builder. Colours the destination cannot hold come back changed, which is what such a loop
// reveals.
ZelvTransform* ZelvMakeGamutTestTail(ZelvProfile* lab, ZelvProfile* destination, int32_t intent, uint32_t engine,
                                     uint32_t option) {
  if (!lab || !destination) ThrowZelvException(kParm);
  ZelvHold<ZelvTransform> in(MakeLeg(PlainLeg(lab, destination, intent, engine, option)));
  ZelvHold<ZelvTransform> out(MakeLeg(PlainLeg(destination, lab, intent, engine, option)));
  ZelvHold<ZelvTransform> loop(ZelvConcatenate(in.Get(), out.Get()));
  return ZelvMakeLabGamutFromLoop(loop.Get());
}

ZelvTransform* ZelvMakeGamutLoop(ZelvProfile* profile, int32_t intent) {
  if (!profile) ThrowZelvException(kParm);
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(profile->Context()));
  ZelvHold<ZelvTransform> in(MakeLeg(PlainLeg(lab.Get(), profile, intent, 0, 0)));
  ZelvHold<ZelvTransform> out(MakeLeg(PlainLeg(profile, lab.Get(), intent, 0, 0)));
  return ZelvConcatenate(in.Get(), out.Get());
}

// Nonzero only when both conditions hold: intent 0 or 2, and a profile of major version 3 or
// later. A version 2 profile gives 0 for any intent.
uint16_t ZelvReferenceMediumBlack(ZelvProfile& profile, int32_t intent) {
  return (intent == 0 || intent == 2) && profile.Header().MajorVersion() >= 3 ? 0x404 : 0;
}

// Runs device values 0 and 1 through the profile's device-to-PCS steps with intent 1 and compares
// the results. Inversion means that 1 comes out darker than 0; equal results count as not
// inverted.
bool ZelvDetectGrayInversion(ZelvProfile& profile) {
  if (profile.ColorSpace() != F("GRAY") || profile.DeviceClass() == F("mntr") || profile.Header().MajorVersion() > 2)
    return false;
  uint32_t pcs = 0;
  int32_t white[3];
  ZelvStepChain chain = ZelvMakeProfileChain(profile, kZelvDeviceToPCS, 1, pcs, white, false, false);
  float px[2][16] = {{0.0f}, {1.0f}};
  for (auto& p : px)
    for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) s->Apply(p, 1, 16);
  // Lightness (Lab) or luminance (XYZ): either orders the two grays.
  const int c = pcs == F("Lab ") ? 0 : 1;
  return px[1][c] < px[0][c];
}

ZelvTransform* ZelvMakeProfileTransform(ZelvProfile* source, ZelvProfile* destination, int32_t intent,
                                        const ZelvTransformOptions& options, uint32_t gamutTest) {
  // A gamut test answers for the destination's gamut: without one there is
  // nothing to test against.
  if (gamutTest > 1 || (gamutTest == 1 && !destination)) ThrowZelvException(kParm);
  ZelvTransformOptions o = options;
  // The header's intent is substituted before the range check, so an out-of-range value in the
  // profile is refused just like one from the caller.
  if (intent == -1) intent = int32_t(source->Header().renderingIntent);
  if (intent < 0 || intent > 3) ThrowZelvException(kParm);
  const uint32_t ss = source->ColorSpace();
  const uint32_t ds = destination ? destination->ColorSpace() : 0;
  // Gating works on the copy `o`. 'kprs' needs a CMYK source and a destination that is not CMYK,
  // 'ppok' and 'pall' need CMYK on both sides, and 'gr2k' needs a source that is not CMYK. So
  // 'kprs', 'gr2k' and the CMYK pair options exclude one another, and whichever of 'kprs', 'ppok'
  // or 'pall' survives switches 'kptc' on.
  if (intent == 3 || !destination) {
    o.kptc = o.kprs = o.ppok = o.pall = false;
  } else {
    o.kprs = o.kprs && ss == F("CMYK") && source->Header().pcs == F("Lab ") &&
             (ds == F("RGB ") || ds == F("XYZ ") || ds == F("GRAY"));
    if (o.kprs) o.kptc = true;
    const bool cmykPair = ss == F("CMYK") && ds == F("CMYK");
    o.ppok = o.ppok && cmykPair;
    o.pall = o.pall && cmykPair;
    if (o.ppok || o.pall) o.kptc = true;
  }
  o.gr2k = o.gr2k && destination && ss != F("CMYK") && ds == F("CMYK");
  // These options belong to the engine's own builder, so they override the requested engine. This
  // must come before the leg is filled, since MakeLeg throws for a nonzero engine.
  if (o.ppok || o.pall || o.gr2k) {
    o.engine = o.engineOption = 0;
    o.ovrn = false;
  }
  Leg leg{source, destination, intent, o.engine, o.engineOption, 0,     0,    false,
          false,  false,       false,  o.ovrn,   o.fppf,         false, o.rle};
  if (!destination) {
    leg.ovrn = leg.fppf = false;
    leg.rle = true;
    return MakeLeg(leg);
  }
  // Tested before the gamut branch, with gamutTest passed on as the kind: 0 gives a plain copy, 1
  // gives a constant answer, as a profile's colours lie in its own gamut.
  if (destination->SameContent(*source))
    return ZelvNOPTransform::Make(source->Context(), gamutTest, ss, ZelvIsReferenceXYZ(*source));
  if (gamutTest == 1) return MakeGamutTest(source, destination, intent, o);
  leg.kprs = o.kprs;
  leg.ppok = o.ppok;
  leg.pall = o.pall;
  leg.gr2k = o.gr2k;
  leg.rndr = o.rndr;
  // Without 'kptc' the blacks depend only on version and intent. With intent 0, a version 4 source
  // and a version 2 destination give 0x404 and 0.
  if (!o.kptc) {
    leg.kprs = false;
    leg.sourceBlack = ZelvReferenceMediumBlack(*source, intent);
    leg.destinationBlack = ZelvReferenceMediumBlack(*destination, intent);
    return MakeLeg(leg);
  }
  // Only the engine's own builder exists, so the black points always go into
  // one leg (an external engine would need a Lab round trip between them).
  leg.sourceBlack = ZelvComputeSourceBlackPoint(*source, intent);
  leg.destinationBlack = ZelvComputeDestinationBlackPoint(*destination, intent);
  return MakeLeg(leg);
}
