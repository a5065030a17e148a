/*
 * Turns colour profiles into runnable transforms: profile tags become chains of engine steps,
 * source chain first, then PCS adjustments, then the destination chain. ZelvMakeEngineTransform
 * describes a request by a key, returns a matching transform from the context's pool when there is
 * one, and otherwise builds, simplifies and prepares a new chain, unless black preservation takes
 * the request over. Prepare must follow simplification, because it stores pointers to the steps'
 * kernel records and folds leading tables into byte lookups. The matrix-form getters recast the
 * finished chain as compact records and return false when its shape does not fit.
 */
#include "color/engine/steps/ZelvEngineTransform.h"

#include <cstring>
#include <vector>

#include "color/engine/blackpreserve/ZelvBlackPreserving.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvTagSteps.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

using zelv_source::F;
using zelv_source::kNoLayout;

using zelv_source::Bad;

bool Has(ZelvProfile& p, uint32_t tag) { return p.HasTag(tag); }

// Colorants and curves count as a model only when all six tags are present and the PCS is XYZ; a
// Lab profile carrying them is still read through its table tags.
bool IsMatrixModel(ZelvProfile& p) {
  return ZelvColorSpaceChannels(p.ColorSpace()) == 3 && p.Header().pcs == F("XYZ ") && Has(p, F("rXYZ")) &&
         Has(p, F("gXYZ")) && Has(p, F("bXYZ")) && Has(p, F("rTRC")) && Has(p, F("gTRC")) && Has(p, F("bTRC"));
}

bool IsDataSpace(uint32_t s) {
  switch (s) {
    case F("Lab "):
    case F("XYZ "):
    case F("RGB "):
    case F("CMYK"):
    case F("GRAY"):
    case F("YCbr"): return true;
    default: break;
  }
  const uint32_t n = ZelvColorSpaceChannels(s);
  // The low three bytes spell CLR, so this accepts the generic n-channel spaces, whose first
  // character varies with the channel count.
  return n >= 2 && n <= 15 && (s & 0x00FFFFFFu) == 0x00434C52u;
}

void SetIlluminant(ZelvProfile& p, int32_t white[3]) {
  for (int i = 0; i < 3; ++i) white[i] = p.Header().illuminant[i];
}

// Gives the white in s15Fixed16, where 65536 is 1.0. For a display profile whose white has Y of at
// most 1.0, the header illuminant is used instead.
void MediaWhite(ZelvProfile& p, int32_t white[3]) {
  double xyz[3];
  p.MediaWhitePoint(xyz);
  for (int i = 0; i < 3; ++i) white[i] = ZelvToS15Fixed16(xyz[i]);
  if (p.DeviceClass() == F("mntr") && white[1] <= 65536) SetIlluminant(p, white);
}

// Native layouts beyond the primaries: two source alternates and the float
// destination layout, by colour space.
void Alternates(uint32_t space, uint32_t& alt1, uint32_t& alt2, uint32_t& floatOut) {
  alt1 = alt2 = floatOut = kNoLayout;
  switch (space) {
    case F("3CLR"):
    case F("YCbr"): alt1 = F("pabc"); return;
    case F("4CLR"): alt1 = F("abcd"); return;
    case F("2CLR"): alt1 = F("2clr"); return;
    case F("CMYK"): alt1 = F("cmyk"); return;
    case F("GRAY"):
      alt1 = F("g8k0");
      alt2 = F("gfk0");
      floatOut = F("gfk0");
      return;
    case F("Lab "): alt1 = F("plab"); return;
    case F("RGB "):
      alt1 = F("prgb");
      alt2 = F("fRGB");
      floatOut = F("fRGB");
      return;
    case F("XYZ "):
      alt1 = F("fXYZ");
      floatOut = F("fXYZ");
      return;
    default: break;
  }
  const uint32_t n = ZelvColorSpaceChannels(space);
  // The first character is the channel count as one digit, with letters from 10 on: 7 channels
  // give '7' and 12 give 'C', each followed by clr.
  if (n >= 5 && n <= 15) alt1 = (F("0clr") & 0x00FFFFFFu) | (uint32_t(n < 10 ? '0' + n : 'A' + n - 10) << 24);
}

// Kernel codes for reading and writing one colour space; 0 means there is no such form, and
// ApplyNative tests the native code for it.
struct Codes {
  uint32_t generic, native, floatIn, genericOut, floatOut;
};

// CMYK and 4CLR share native code 26 because the ink inversion of CMYK bytes already sits in the
// lookup tables that Prepare fills. The generic codes read no such tables, so there the two spaces
// differ.
Codes CodesOf(uint32_t space) {
  switch (space) {
    case F("GRAY"): return {38, 23, 55, 65, 82};
    case F("2CLR"): return {39, 24, 0, 66, 0};
    case F("3CLR"):
    case F("Lab "):
    case F("YCbr"): return {40, 25, 56, 67, 0};
    case F("RGB "): return {40, 25, 56, 67, 83};
    case F("4CLR"): return {41, 26, 0, 68, 0};
    case F("CMYK"): return {53, 26, 0, 80, 0};
    case F("XYZ "): return {54, 0, 57, 81, 84};
    default: break;
  }
  const uint32_t n = ZelvColorSpaceChannels(space);
  // Codes run consecutively with the channel count: 5 channels give 42, 27 and 69, and 15 give 52,
  // 37 and 79.
  if (n >= 5 && n <= 15) return {42 + (n - 5), 27 + (n - 5), 0, 69 + (n - 5), 0};
  return {0, 0, 0, 0, 0};
}

// These are the layouts whose bytes may index the input tables directly. The default case matches
// every layout ending in clr, whatever its first character.
bool IsNativeEightBit(uint32_t layout) {
  switch (layout) {
    case F("abcd"):
    case F("cmyk"):
    case F("g8k0"):
    case F("pabc"):
    case F("plab"):
    case F("prgb"): return true;
    default: return (layout & 0x00FFFFFFu) == (F("0clr") & 0x00FFFFFFu);
  }
}

bool IsFloatLayout(uint32_t layout) { return layout == F("fRGB") || layout == F("fXYZ") || layout == F("gfk0"); }

}  // namespace

// Picks the tag that supplies the steps for one direction, or throws when the profile has none.
// Direction 0 leads to the PCS, 1 leads from it, and 2 or more is a link or abstract profile,
// which uses only the first table whatever the intent. ZelvProfileChainKey and
// ZelvMakeProfileChain both call this, so the key describes the data the chain is really built
// from.
uint32_t ZelvChooseTag(int32_t intent, bool floatTags, ZelvProfile& p, int direction) {
  if (intent < 0 || intent > 3) intent = 0;
  if (direction >= 2) {
    if (floatTags && Has(p, F("D2B0"))) return F("D2B0");
    if (Has(p, F("A2B0"))) return F("A2B0");
    Bad();
  }
  static const char* const kD2B[4] = {"D2B0", "D2B1", "D2B2", "D2B3"};
  static const char* const kB2D[4] = {"B2D0", "B2D1", "B2D2", "B2D3"};
  // Intents 1 and 3 read the same integer table; the absolute part of intent 3 is added later as
  // white scaling in ZelvMakeEngineTransform. The float tags have a separate fourth table instead.
  static const uint32_t kA2B[4] = {F("A2B0"), F("A2B1"), F("A2B2"), F("A2B1")};
  static const uint32_t kB2A[4] = {F("B2A0"), F("B2A1"), F("B2A2"), F("B2A1")};
  // Packs the first character into the top byte, the order the tag comparisons elsewhere rely on.
  auto four = [](const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
  };
  const uint32_t chosen =
      floatTags ? four(direction == 0 ? kD2B[intent] : kB2D[intent]) : (direction == 0 ? kA2B[intent] : kB2A[intent]);
  if (Has(p, chosen)) return chosen;
  const uint32_t t0 = direction == 0 ? F("A2B0") : F("B2A0");
  const uint32_t t1 = direction == 0 ? F("A2B1") : F("B2A1");
  const uint32_t t2 = direction == 0 ? F("A2B2") : F("B2A2");
  // The order of fallbacks matters: table 0 first, then the matrix or gray curve model, and only
  // then tables 1 and 2. A profile asked for A2B2 that has just A2B1 and a full matrix model
  // therefore yields rXYZ, not A2B1.
  if (Has(p, t0)) return t0;
  if (IsMatrixModel(p)) return F("rXYZ");
  if (p.ColorSpace() == F("GRAY") && Has(p, F("kTRC"))) return F("kTRC");
  if (Has(p, t1)) return t1;
  if (Has(p, t2)) return t2;
  Bad();
}

// Digests what determines a profile's chain: class, spaces, illuminant and the data of the chosen
// tag. Intent is not hashed itself, so two intents that resolve to the same tag give the same key
// and can share a transform. The media white is left out because the transform key holds the
// absolute whites separately.
void ZelvProfileChainKey(ZelvProfile& p, int direction, int32_t intent, bool floatTags, uint8_t key[16]) {
  ZelvMD5 sum;
  const uint32_t words[3] = {p.DeviceClass(), p.ColorSpace(), p.Header().pcs};
  sum.Update(words, sizeof words);
  int32_t illuminant[3];
  SetIlluminant(p, illuminant);
  uint8_t be[12];
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) be[4 * i + b] = uint8_t(uint32_t(illuminant[i]) >> (24 - 8 * b));
  sum.Update(be, 12);
  const uint32_t tag = ZelvChooseTag(intent, floatTags, p, direction);
  // rXYZ stands for the whole matrix model, so all six of its tags must enter the digest;
  // otherwise profiles differing only in a curve or in another colorant would share a key.
  if (tag == F("rXYZ")) {
    for (uint32_t t : {F("rXYZ"), F("gXYZ"), F("bXYZ"), F("rTRC"), F("gTRC"), F("bTRC")}) {
      uint8_t d[16];
      p.TagDigest(t, d);
      sum.Update(d, 16);
    }
  } else {
    uint8_t d[16];
    p.TagDigest(tag, d);
    sum.Update(d, 16);
  }
  std::memcpy(key, sum.Final(), 16);
}

// Validates the header, then builds the steps for one direction. It also returns the profile's PCS
// and PCS white, which the caller needs to join this chain to another. Header versions outside 2
// to 4 throw before anything is built.
ZelvStepChain ZelvMakeProfileChain(ZelvProfile& p, int direction, int32_t intent, uint32_t& pcs, int32_t pcsWhite[3],
                                   bool overRange, bool floatTags) {
  ZelvGlobals* context = p.Context();
  const uint8_t major = p.Header().MajorVersion();
  if (major < 2 || major > 4) ThrowZelvException(kUnsupportedProfile);
  const uint32_t cls = p.DeviceClass();
  bool ok;
  // A class is only usable in its own role: an abstract or link profile cannot serve as a source
  // or destination device, nor a device profile as a link.
  switch (cls) {
    case F("abst"): ok = direction == kZelvAbstract; break;
    case F("link"): ok = direction == kZelvDeviceLink; break;
    case F("mntr"):
    case F("prtr"):
    case F("scnr"):
    case F("spac"): ok = direction == kZelvDeviceToPCS || direction == kZelvPCSToDevice; break;
    default: ok = false;
  }
  if (!ok) Bad();
  const uint32_t space = p.ColorSpace();
  pcs = p.Header().pcs;
  // An abstract profile maps PCS to PCS, so its colour space field must also be Lab or XYZ.
  if (cls == F("abst") ? (space != F("Lab ") && space != F("XYZ ")) : !IsDataSpace(space)) Bad();
  // In a link the PCS field holds the output device space, so here it is checked as a data space.
  if (cls == F("link") ? !IsDataSpace(pcs) : (pcs != F("Lab ") && pcs != F("XYZ "))) Bad();
  SetIlluminant(p, pcsWhite);
  const uint32_t tag = ZelvChooseTag(intent, floatTags, p, direction);
  // Curve-based models are spread over several tags or hold a bare curve, so they go to their own
  // reader instead of the table readers below.
  if (tag == F("rXYZ") || tag == F("kTRC"))
    return ZelvReadTRCModel(context, p, direction == kZelvPCSToDevice ? 1 : 0, pcs, pcsWhite, overRange,
                            tag == F("kTRC"));
  ZelvTagData data(p, tag);
  if (!data.Data()) Bad();
  const ZelvTagBytes bytes{data.Data(), data.Size()};
  ZelvTagBuild b;
  const bool toDevice = direction == kZelvPCSToDevice;
  // Links and abstracts run forward like a source profile: input is the colour space field, output
  // the PCS field.
  b.inputSpace = toDevice ? pcs : space;
  b.outputSpace = toDevice ? space : pcs;
  for (int i = 0; i < 3; ++i) b.pcsWhite[i] = pcsWhite[i];
  // An abstract profile has a PCS on both sides and a link on neither, which is why the two flags
  // are set independently.
  b.inputIsPCS = direction == kZelvPCSToDevice || direction == kZelvAbstract;
  b.outputIsPCS = direction == kZelvDeviceToPCS || direction == kZelvAbstract;
  b.overRange = overRange;
  // Dropping the last character removes the intent digit, so one comparison covers D2B0 to D2B3.
  const uint32_t t = tag >> 8;
  if (t == (F("D2B0") >> 8) || t == (F("B2D0") >> 8)) return ZelvReadMPETag(context, bytes, b);
  return ZelvReadLutTag(context, bytes, b);
}

// ---- the transform at run time -------------------------------------------------

ZelvEngineTransform::ZelvEngineTransform(ZelvGlobals* context, const ZelvBuildRequest& r, uint32_t sourceSpace,
                                         uint32_t destinationSpace, bool sourceFlat, bool destinationFlat)
    : ZelvTransform(context, &context->EngineTransforms(), 0, sourceSpace, destinationSpace, sourceFlat,
                    destinationFlat, false) {
  // Source alternates fill slots 1 and 2 behind the primary layout in slot 0.
  uint32_t a1, a2, f;
  Alternates(sourceSpace, a1, a2, f);
  nativeSource_[1] = a1;
  nativeSource_[2] = a2;
  Alternates(destinationSpace, a1, a2, f);
  if (f != kNoLayout) {
    if (r.overRange) {
      // An over-range transform makes float its primary destination layout; otherwise float is
      // only an alternate. Spaces without a float layout keep what the base class set.
      nativeDestination_[0] = f;
    } else {
      nativeDestination_[1] = f;
    }
  }
  overRange_ = r.overRange;
  runLength_ = r.runLength;
  // Both ends share one working pixel, so five or more channels on either side widen it to 16
  // floats. Prepare uses the same stride.
  chunkChannels_ = (ZelvColorSpaceChannels(sourceSpace) >= 5 || ZelvColorSpaceChannels(destinationSpace) >= 5) ? 16 : 4;
  std::memset(inputTables_, 0, sizeof inputTables_);
  // The destructor takes this count back, so the two must stay paired.
  ++context->TransformCount();
}

ZelvEngineTransform::~ZelvEngineTransform() { --context_->TransformCount(); }

// Tells whether this transform can serve a request with key o. Whites count only under absolute
// scaling and black levels only under black scaling, since otherwise no step depends on them.
bool ZelvEngineTransform::Matches(const Key& o, bool preservation) const {
  const Key& k = key;
  if (k.sourceSpace != o.sourceSpace || k.destinationSpace != o.destinationSpace || k.sourceFlat != o.sourceFlat ||
      k.destinationFlat != o.destinationFlat || k.absoluteWhite != o.absoluteWhite)
    return false;
  if (k.absoluteWhite && (std::memcmp(k.sourceWhite, o.sourceWhite, 12) != 0 ||
                          std::memcmp(k.destinationWhite, o.destinationWhite, 12) != 0))
    return false;
  if (k.blackScaling != o.blackScaling) return false;
  if (k.blackScaling && (k.sourceBlack != o.sourceBlack || k.destinationBlack != o.destinationBlack)) return false;
  if (k.overRange != o.overRange || k.floatTags != o.floatTags || k.videoRouting != o.videoRouting ||
      k.runLength != o.runLength || k.grayToK != o.grayToK || k.pureKFix != o.pureKFix)
    return false;
  if (!ZelvDigestEqual(k.sourceChain, o.sourceChain) || !ZelvDigestEqual(k.destinationChain, o.destinationChain))
    return false;
  // With `preservation` set, the two black preservation options are ignored. The pool lookup in
  // ZelvMakeEngineTransform passes false and so compares them too.
  return preservation || (k.kOnly == o.kOnly && k.allPrimaries == o.allPrimaries);
}

// Readies a finished chain for the kernels. It runs all 256 byte values through the leading
// tables, so that native 8-bit input can skip those steps, then links the kernel records. Changing
// the chain afterwards would leave stale tables and pointers.
void ZelvEngineTransform::Prepare() {
  const uint32_t space = sourceSpace_;
  const uint32_t n = ZelvColorSpaceChannels(space);
  const uint32_t stride = chunkChannels_ == 16 ? 16 : 4;
  std::vector<float> px(size_t(256) * stride, 0.0f);
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t c = 0; c < n && c < 15; ++c) {
      // Scales a byte to 0..32768 with exact ends: 0 gives 0, 128 gives 16448 and 255 gives 32768.
      uint32_t v = (257 * i + 1) >> 1;
      // For a and b, byte 128 must land exactly on the midpoint: 128 * 128 is 16384, or 0.5. Byte
      // 255 then gives 32640, just short of full scale.
      if (space == F("Lab ") && c > 0) v = 128 * i;
      // CMYK bytes enter the chain inverted: 0 gives 32768 and 255 gives 0.
      if (space == F("CMYK")) v = (65536 - 257 * i) >> 1;
      px[i * stride + c] = float(v) * (1.0f / 32768.0f);
    }
  ICCEngineStep* s = chain_.Head();
  // Each table changes a single channel, so one buffer with the same byte value in every channel
  // samples them all at once. The loop leaves `s` at the first step that is not a table.
  for (; s && s->StepKind() == ICCEngineStep::kSmallTable; s = s->Next()) s->Apply(px.data(), 256, stride);
  const Codes codes = CodesOf(space);
  for (uint32_t c = 0; c < n && c < 15; ++c) {
    for (uint32_t i = 0; i < 256; ++i) inputTables_[c][i] = px[i * stride + c];
    nativeInput_.tables[c] = inputTables_[c];
  }
  nativeInput_.code = codes.native;
  genericInput_.code = codes.generic;
  // Over-range float input has its own codes three higher, for instance 59 instead of 56 for RGB.
  floatInput_.code = codes.floatIn ? codes.floatIn + (overRange_ ? 3 : 0) : 0;
  for (ICCEngineStep* t = chain_.Head(); t; t = t->Next()) t->Node().next = t->Next() ? &t->Next()->Node() : nullptr;
  // Generic and float input must run the whole chain from here, because only native 8-bit input
  // passes through the lookup tables.
  firstStep_ = chain_.Head() ? &chain_.Head()->Node() : nullptr;
  // Null when the chain holds nothing but tables, as the lookup has then done all the work.
  firstAfterTables_ = s ? &s->Node() : nullptr;
  const Codes out = CodesOf(destinationSpace_);
  genericOutput_.code = out.genericOut;
  floatOutput_.code = out.floatOut;
}

// Picks the input record and the matching start of the chain together. Starting a native 8-bit
// read at firstStep_ would apply the leading tables twice, and starting a generic read after them
// would lose them.
void ZelvEngineTransform::ApplyNative(const void* source, void* destination, uint32_t count, uint32_t sl, uint32_t dl,
                                      ZelvRunState&) {
  const ZelvUnpackRecord* in = &genericInput_;
  const ZelvOpNode* start = firstStep_;
  // A space without a native code, such as XYZ, falls through to the float or generic reader.
  if (IsNativeEightBit(sl) && nativeInput_.code) {
    in = &nativeInput_;
    start = firstAfterTables_;
  } else if (IsFloatLayout(sl)) {
    in = &floatInput_;
  }
  const ZelvPackRecord* out = IsFloatLayout(dl) ? &floatOutput_ : &genericOutput_;
  const int32_t ps = ZelvLayoutPixelSize(sl), pd = ZelvLayoutPixelSize(dl);
  if (ps < 0 || pd < 0) ThrowZelvException(kUnsupportedPacking);
  // Layout sizes are in bytes while the kernel takes bits, hence the factor 8.
  ZelvSlot<ZelvRunStepsKernel>(103)(source, destination, count, chunkChannels_, uint32_t(ps) * 8, uint32_t(pd) * 8, in,
                                    start, out, runLength_);
}

// ---- building from profiles ---------------------------------------------------------

ZelvStepChain ZelvMakeGrayToKChain(ZelvProfile& destination, int32_t intent, bool overRange, uint32_t& pcs,
                                   int32_t white[3], uint16_t& destinationBlack) {
  const uint32_t dpcs = destination.Header().pcs;
  if (destination.ColorSpace() != F("CMYK") || (dpcs != F("Lab ") && dpcs != F("XYZ "))) Bad();
  ZelvGlobals* context = destination.Context();
  // The chain expects Lab whatever the destination's own PCS is, because its black curve is
  // indexed by lightness.
  pcs = F("Lab ");
  SetIlluminant(destination, white);
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(context));
  ZelvTransformOptions plain;
  plain.rle = true;
  {
    // Full black ink alone gives the destination's black level.
    ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(&destination, lab.Get(), intent, plain, 0));
    // Inks are stored inverted in this layout: 0x8000 is no ink and 0 is full ink.
    const uint16_t black[4] = {0x8000, 0x8000, 0x8000, 0};
    uint16_t l[4] = {};
    t->ApplyRun(black, l, 1, F("CMYK"), F("PLAB"), 0);
    // PLAB puts a pad word before L, so lightness is at index 1.
    destinationBlack = l[1];
  }
  // Lightness of every amount of black ink alone, inverted: lightness to ink.
  ZelvTransformOptions wide = plain;
  wide.ovrn = overRange;
  ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(&destination, lab.Get(), intent, wide, 0));
  uint8_t inks[256 * 4] = {};
  for (int i = 0; i < 256; ++i) inks[4 * i + 3] = uint8_t(i);
  uint16_t l[256 * 4] = {};
  t->ApplyRun(inks, l, 256, F("cmyw"), F("PLAB"), 0);
  uint16_t samples[256];
  // Rescales 0..32768 to 0..65535 with rounding: 16384 becomes 32768. The limit matters at the
  // top, since lightness beyond 32768 in an over-range run would wrap in 16 bits.
  for (int i = 0; i < 256; ++i) samples[i] = uint16_t(std::min(65535.0, l[4 * i + 1] * 65535.0 / 32768.0 + 0.5));
  ZelvStepChain chain;
  // Lightness is copied to all four channels first. The tables for C, M and Y then replace it by a
  // constant 0, and the fourth turns it into black ink.
  chain.Append(ZelvNewStep<ICCStep1toNCopy>(context, 4));
  const uint16_t none[2] = {0, 0};
  for (uint32_t c = 0; c < 3; ++c) chain.Append(ZelvMakeSampledTable(context, c, none, 2, false));
  ICCStep1DTable* k = ZelvMakeSampledTable(context, 3, samples, 256, overRange);
  chain.Append(k);
  // Sampled as ink to lightness, the table must run the other way. It is already owned by the
  // chain here, so a throw while inverting still deletes it.
  k->Invert();
  // An ink amount cannot leave 0..1, even when the table was built for over-range input.
  for (uint32_t e = 0; e <= k->LastIndex(); ++e) k->SetValue(e, std::min(std::max(k->GetValue(e), 0.0), 1.0));
  return chain;
}

// Returns a transform the caller holds a reference to, either shared from the pool or newly built.
// Requests are normalized before the key is formed, so that equal work gives equal keys.
ZelvTransform* ZelvMakeEngineTransform(ZelvGlobals* context, const ZelvBuildRequest& request) {
  ZelvProfile& src = *request.source;
  const uint32_t cls = src.DeviceClass();
  const bool linkOrAbstract = cls == F("link") || cls == F("abst");
  ZelvBuildRequest r = request;
  int sourceDirection = kZelvDeviceToPCS;
  // These profiles describe a complete conversion alone, so a second profile is an error, and
  // intent and black levels are cleared.
  if (linkOrAbstract) {
    if (r.destination) Bad();
    r.intent = 0;
    r.sourceBlack = r.destinationBlack = 0;
    sourceDirection = cls == F("link") ? kZelvDeviceLink : kZelvAbstract;
  } else if (!r.destination) {
    Bad();
  }
  if (r.intent < 0 || r.intent > 3) r.intent = 0;
  ZelvEngineTransform::Key key{};
  key.sourceSpace = src.ColorSpace();
  key.destinationSpace = r.destination ? r.destination->ColorSpace() : src.Header().pcs;
  key.sourceFlat = ZelvIsReferenceXYZ(src);
  key.destinationFlat = r.destination && ZelvIsReferenceXYZ(*r.destination);
  if (r.intent == 3) {
    MediaWhite(src, key.sourceWhite);
    if (r.destination) {
      MediaWhite(*r.destination, key.destinationWhite);
    } else {
      std::memcpy(key.destinationWhite, key.sourceWhite, 12);
    }
    // D2B3 and B2D3 need no media white scaling, so the illuminant replaces the media white. It
    // then equals the chain's own PCS white, and the white scale step on that side is skipped.
    if (ZelvChooseTag(3, r.floatTags, src, sourceDirection) == F("D2B3")) SetIlluminant(src, key.sourceWhite);
    if (r.destination && ZelvChooseTag(3, r.floatTags, *r.destination, kZelvPCSToDevice) == F("B2D3"))
      SetIlluminant(*r.destination, key.destinationWhite);
    // Equal whites need no absolute handling, and the request is then built like a relative one.
    key.absoluteWhite = std::memcmp(key.sourceWhite, key.destinationWhite, 12) != 0;
  }
  key.blackScaling = r.sourceBlack != r.destinationBlack;
  key.sourceBlack = r.sourceBlack;
  key.destinationBlack = r.destinationBlack;
  key.overRange = r.overRange;
  key.floatTags = r.floatTags;
  key.videoRouting = r.videoRouting;
  key.runLength = r.runLength;
  key.grayToK = r.grayToK;
  key.pureKFix = r.pureKFix;
  key.kOnly = r.kOnly;
  key.allPrimaries = r.allPrimaries;
  ZelvProfileChainKey(src, sourceDirection, r.intent, r.floatTags, key.sourceChain);
  if (r.destination) ZelvProfileChainKey(*r.destination, kZelvPCSToDevice, r.intent, r.floatTags, key.destinationChain);
  // The search comes before any tag is parsed into steps, so a repeated request costs only the
  // digests.
  for (ZelvPooled* p = context->EngineTransforms(); p; p = p->NextInPool()) {
    auto* t = static_cast<ZelvEngineTransform*>(p);
    if (t->Matches(key, false)) {
      t->Retain();
      return t;
    }
  }
  // Black preservation and gray to K derive from the plain transform.
  if (ZelvBlackPreservationApplies(r)) return ZelvMakeBlackPreserving(context, r);
  auto* t = ZelvNew<ZelvEngineTransform>(context->Allocator(), context, r, key.sourceSpace, key.destinationSpace,
                                         bool(key.sourceFlat), bool(key.destinationFlat));
  // Owns the unfinished transform, so that a throw in any later step releases it; the final Take
  // passes it to the caller.
  ZelvHold<ZelvEngineTransform> hold(t);
  t->key = key;
  ZelvStepChain& chain = t->Chain();
  uint32_t sourcePCS = 0;
  int32_t sourceWhite[3];
  chain.Append(
      ZelvMakeProfileChain(src, sourceDirection, r.intent, sourcePCS, sourceWhite, r.overRange, r.floatTags).Take());
  if (r.destination) {
    uint32_t destinationPCS = 0;
    int32_t destinationWhite[3];
    // Gray to black ink only: neutrals carry K and no C, M or Y.
    const bool grayToK =
        r.grayToK && key.sourceSpace == F("GRAY") && key.destinationSpace == F("CMYK") && r.intent != 3;
    bool blackScaling = key.blackScaling;
    // The destination chain is built before the PCS steps, since its PCS and white decide which of
    // them are needed, but it is appended after them.
    ZelvStepChain tail = grayToK ? ZelvMakeGrayToKChain(*r.destination, r.intent, r.overRange, destinationPCS,
                                                        destinationWhite, r.destinationBlack)
                                 : ZelvMakeProfileChain(*r.destination, kZelvPCSToDevice, r.intent, destinationPCS,
                                                        destinationWhite, r.overRange, r.floatTags);
    // ZelvMakeGrayToKChain has replaced the destination black level by the measured one, so the
    // earlier answer no longer holds. The key keeps the level that was requested.
    if (grayToK) blackScaling = r.sourceBlack != r.destinationBlack;
    const bool ov = r.overRange;
    if (key.absoluteWhite) {
      // White scaling works on XYZ components, so a Lab source is converted first and a Lab
      // destination last. Between them, the source's PCS white is taken to its absolute white, and
      // the destination's absolute white to its PCS white. Black scaling plays no part in this
      // branch.
      if (sourcePCS == F("Lab ")) chain.Append(ZelvMakeLabToXYZ(context, sourceWhite, ov).Take());
      if (std::memcmp(sourceWhite, key.sourceWhite, 12) != 0)
        chain.Append(ZelvMakeWhiteScale(context, sourceWhite, key.sourceWhite, ov).Take());
      if (std::memcmp(key.destinationWhite, destinationWhite, 12) != 0)
        chain.Append(ZelvMakeWhiteScale(context, key.destinationWhite, destinationWhite, ov).Take());
      if (destinationPCS == F("Lab ")) chain.Append(ZelvMakeXYZToLab(context, destinationWhite, ov).Take());
    } else {
      uint32_t pcs = sourcePCS;
      int32_t white[3];
      std::memcpy(white, sourceWhite, 12);
      if (blackScaling) {
        chain.Append(
            (pcs == F("Lab ") ? ZelvMakeLabToExtended(context, ov) : ZelvMakeXYZToExtended(context, white, ov)).Take());
        chain.Append(ZelvMakeBlackScale(context, r.destinationBlack, r.sourceBlack, ov).Take());
        chain.Append((destinationPCS == F("Lab ") ? ZelvMakeExtendedToLab(context, ov)
                                                  : ZelvMakeExtendedToXYZ(context, destinationWhite, ov))
                         .Take());
        // The extended steps have already ended in the destination's PCS and white. Recording that
        // makes the conversion below add nothing.
        pcs = destinationPCS;
        std::memcpy(white, destinationWhite, 12);
      }
      if (pcs == F("XYZ ") && destinationPCS == F("XYZ ")) {
        if (std::memcmp(white, destinationWhite, 12) != 0)
          chain.Append(ZelvMakeWhiteScale(context, white, destinationWhite, ov).Take());
      } else if (pcs == F("XYZ ") && destinationPCS == F("Lab ")) {
        // Lab is relative to its white, so leaving XYZ uses the source white and entering XYZ uses
        // the destination white. Lab to Lab needs no step even when the whites differ.
        chain.Append(ZelvMakeXYZToLab(context, white, ov).Take());
      } else if (pcs == F("Lab ") && destinationPCS == F("XYZ ")) {
        chain.Append(ZelvMakeLabToXYZ(context, destinationWhite, ov).Take());
      }
    }
    chain.Append(tail.Take());
  }
  // This must come before Prepare, which records the addresses of the remaining steps and looks
  // for tables only at the head of the chain.
  ZelvSimplifyChain(key.sourceSpace, key.destinationSpace, r.overRange, r.grayToK, chain);
  t->Prepare();
  return hold.Take();
}

// ---- matrix forms -------------------------------------------------------------------

namespace {

// A float in 0..1 to an integer in 0..max; NaN counts as out of range and
// gives 0, so it never reaches the conversion.
int32_t Scaled(float v, int32_t max) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return max;
  // The 0.5 rounds to nearest: 0.5 with a maximum of 255 gives 128.
  return int32_t(v * float(max) + 0.5f);
}

using zelv_source::InUse;

// The chain as tables, one integer 3x3 matrix, tables. `before` and
// `after` say where tables may stand.
const ICCStep3by4Matrix* SplitAtMatrix(ICCEngineStep* head, bool before, bool after) {
  const ICCStep3by4Matrix* matrix = nullptr;
  for (ICCEngineStep* s = head; s; s = s->Next()) {
    if (s->StepKind() == ICCEngineStep::kMatrix) {
      // Two matrices cannot be expressed by the fixed records, so the second one ends the attempt.
      if (matrix) return nullptr;
      matrix = static_cast<const ICCStep3by4Matrix*>(s);
    } else if (s->StepKind() != ICCEngineStep::kSmallTable || (matrix ? !after : !before)) {
      return nullptr;
    }
  }
  // The coefficient rounding assumes integers where 1.0 is 2^24, and the records have no room for
  // offsets, so any other matrix is refused.
  if (!matrix || matrix->IsFloat() || matrix->Shift() != 24) return nullptr;
  for (int i = 0; i < 3; ++i)
    if (matrix->FixedOffsets()[i] != 0) return nullptr;
  return matrix;
}

// Rounds the 2^24-scaled coefficients to `drop` fewer bits, carrying the
// rounding error along each row; false when a value leaves 16 bits.
bool Coefficients(const ICCStep3by4Matrix& m, int drop, int16_t out[9]) {
  const int64_t half = int64_t(1) << (drop - 1), mask = ~((int64_t(1) << drop) - 1);
  // Each bound is the largest value that still rounds into 16 bits: 0x7FFF7FF + 0x800 shifted by
  // 12 gives 32767. It limits coefficients to just under 8 for a drop of 12, 2 for 10 and 1 for 9.
  const int64_t bound = drop == 12 ? 0x7FFF800 : drop == 9 ? 0xFFFF00 : 0x1FFFE00;
  for (int r = 0; r < 3; ++r) {
    int64_t s = 0;
    for (int c = 0; c < 3; ++c) {
      s += m.Fixed()[3 * r + c];
      if (s < -bound || s >= bound) return false;
      out[3 * r + c] = int16_t((s + half) >> drop);
      // What rounding left over moves to the next coefficient, keeping the row sum within half a
      // unit. With a drop of 12, two coefficients of 4195840 give 1024 with 1536 left over, then
      // 1025. On a false return, `out` may be partly written.
      s -= (s + half) & mask;
    }
  }
  return true;
}

// Runs the steps from `first` up to (not including) `stop` on float pixels
// of stride 4.
void RunSteps(const ICCEngineStep* first, const ICCEngineStep* stop, std::vector<float>& px) {
  const uint32_t n = uint32_t(px.size() / 4);
  // A null stop runs to the end of the chain, which OutputSamples relies on.
  for (const ICCEngineStep* s = first; s && s != stop; s = s->Next()) s->Apply(px.data(), n, 4);
}

// Tabulates the steps before the matrix for each byte value, scaled to 0..16384: with no tables
// there, 255 gives 16384 and 128 gives 8224.
void InputCurves(const ICCEngineStep* head, const ICCEngineStep* matrix, uint16_t curves[3][256]) {
  std::vector<float> px(256 * 4, 0.0f);
  for (uint32_t i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) px[4 * i + c] = float((257 * i + 1) >> 1) * (1.0f / 32768.0f);
  RunSteps(head, matrix, px);
  for (uint32_t i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) curves[c][i] = uint16_t(Scaled(px[4 * i + c], 32768) >> 1);
}

// Samples the steps after the matrix at 4097 evenly spaced inputs, both ends included: index 2048
// is 0.5 and 4096 is 1.0.
std::vector<float> OutputSamples(const ICCEngineStep* matrix) {
  std::vector<float> px(4097 * 4, 0.0f);
  for (uint32_t i = 0; i <= 4096; ++i)
    for (int c = 0; c < 3; ++c) px[4 * i + c] = float(8 * i) * (1.0f / 32768.0f);
  RunSteps(matrix->Next(), nullptr, px);
  return px;
}

}  // namespace

bool ZelvEngineTransform::CanOptimize() const { return ZelvHasOptimizedForm(const_cast<ZelvEngineTransform*>(this)); }

bool ZelvEngineTransform::GetXYZToRGBMatrixForm(ZelvXYZtoRGBMatrixRecord& record) {
  if (sourceSpace_ != F("XYZ ") || destinationSpace_ != F("RGB ")) return false;
  InUse use(*this);
  // The matrix must come first.
  if (!chain_.Head() || chain_.Head()->StepKind() != ICCEngineStep::kMatrix) return false;
  const ICCStep3by4Matrix* m = SplitAtMatrix(chain_.Head(), false, true);
  // Dropping 12 bits stores 1.0 as 4096 and leaves room for the coefficients above 1 that XYZ to
  // RGB matrices usually have.
  if (!m || !Coefficients(*m, 12, record.matrix)) return false;
  const std::vector<float> px = OutputSamples(m);
  for (uint32_t i = 0; i <= 4096; ++i)
    for (int c = 0; c < 3; ++c) record.curves[c][i] = uint8_t(Scaled(px[4 * i + c], 255));
  record.pad = 0;
  return true;
}

bool ZelvEngineTransform::GetRGBToXYZMatrixForm(ZelvRGBtoXYZMatrixRecord& record) {
  if (sourceSpace_ != F("RGB ") || destinationSpace_ != F("XYZ ")) return false;
  InUse use(*this);
  const ICCStep3by4Matrix* m = SplitAtMatrix(chain_.Head(), true, false);
  // Dropping 9 bits gives the finest scale, but 1.0 would be 32768 and does not fit, so such a
  // matrix yields no record.
  if (!m || !Coefficients(*m, 9, record.matrix)) return false;
  InputCurves(chain_.Head(), m, record.curves);
  return true;
}

// Over-range transforms are refused because these curves clip to 0..1; GetRGBToRGBOverRangeForm
// handles them.
bool ZelvEngineTransform::GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord& record) {
  if (sourceSpace_ != F("RGB ") || destinationSpace_ != F("RGB ") || overRange_) return false;
  InUse use(*this);
  const ICCStep3by4Matrix* m = SplitAtMatrix(chain_.Head(), true, true);
  // Dropping 10 bits stores 1.0 as 16384.
  if (!m || !Coefficients(*m, 10, record.matrix)) return false;
  InputCurves(chain_.Head(), m, record.curves);
  const std::vector<float> px = OutputSamples(m);
  for (uint32_t i = 0; i <= 4096; ++i)
    for (int c = 0; c < 3; ++c) {
      record.out8[c][i] = uint8_t(Scaled(px[4 * i + c], 255));
      record.out16[c][i] = uint16_t(Scaled(px[4 * i + c], 65535));
    }
  record.pad = 0;
  return true;
}

bool ZelvEngineTransform::GetRGBToRGBOverRangeForm(ZelvOverRangeMatrixRecord& record) {
  if (sourceSpace_ != F("RGB ") || destinationSpace_ != F("RGB ") || !overRange_) return false;
  InUse use(*this);
  std::memset(&record, 0, sizeof record);
  // Starts from gamma 1 on both sides and an identity matrix. Simplification removes identity
  // steps, so a curve or matrix absent from the chain must read as one.
  for (ZelvOverRangeMatrixRecord::Curves* side : {&record.in, &record.out})
    for (int c = 0; c < 3; ++c) {
      side->type[c] = 1;
      side->parameters[c][0] = 1.0f;
      side->parameters[c][1] = 1.0f;
    }
  for (int r = 0; r < 3; ++r) record.matrix[r][r] = 1.0f;
  const ICCStep3by4Matrix* matrix = nullptr;
  bool seen[2][3] = {};
  for (ICCEngineStep* s = chain_.Head(); s; s = s->Next()) {
    if (s->StepKind() == ICCEngineStep::kMatrix) {
      if (matrix) return false;
      matrix = static_cast<const ICCStep3by4Matrix*>(s);
      // The fourth column carries the offsets, which this float record can hold, unlike the
      // integer ones.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) record.matrix[r][c] = float(matrix->Matrix().at(r, c));
      continue;
    }
    if (s->StepKind() != ICCEngineStep::kSmallTable) return false;
    const auto* table = static_cast<const ICCStep1DTable*>(s);
    const uint32_t channel = table->Channel();
    // Tables before the matrix are input curves and those after it output curves. Without a
    // matrix, they all count as input curves.
    const int side = matrix ? 1 : 0;
    // The record holds one curve per channel and side, so a second table on the same channel
    // cannot be expressed.
    if (channel > 2 || seen[side][channel]) return false;
    seen[side][channel] = true;
    ZelvOverRangeMatrixRecord::Curves& curves = side ? record.out : record.in;
    const int32_t type = table->Type();
    curves.type[channel] = type;
    if (type >= 1 && type <= 4) {
      for (int i = 0; i < 7; ++i) curves.parameters[channel][i] = table->Parameters()[i];
      // The eighth slot holds twice the curve's value at 0 rather than the table's own eighth
      // parameter: a value of 0.02 at 0 gives 0.04.
      curves.parameters[channel][7] = float(2.0 * table->Evaluate(0.0));
    } else if (type == 5) {
      // Dividing by 2047 places the first sample at 0 and the last exactly at 1.
      for (int k = 0; k < 2048; ++k) curves.samples[channel][k] = float(table->Evaluate(k / 2047.0));
    }
  }
  return true;
}
