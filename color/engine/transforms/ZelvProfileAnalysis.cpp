/*
 * Compares RGB profiles by what they do to colours and not by their bytes. One route samples a
 * profile's device-to-PCS chain and reduces it to a gamma per channel, primaries, white and black,
 * which are then matched against known chromaticities. The other runs two transforms over the same
 * grid of samples and compares the results within tolerances. The sRGB and ColorMatch tests try
 * the transform route first and fall back to the model. Models and verdicts are stored in each
 * profile's analysis cache, so the sampling is not repeated once it has succeeded.
 */
#include "color/engine/transforms/ZelvProfileAnalysis.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineSteps.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// Checks that a simplified device-to-PCS chain fits the model's slots
// (curves, matrix, curves, grid, curves, matrix, curves, matrix) and tells
// whether it is a plain matrix/shaper (nothing past the first matrix).
bool ChainFitsModel(const ZelvStepChain& chain) {
  // The curve slots are named by position: before the first matrix, after it, after the grid and
  // after the second matrix.
  enum Slot { kCurvesA, kCurvesB, kCurvesC, kCurvesD, kCount };
  bool matrix1 = false, grid = false, matrix2 = false, matrix3 = false;
  bool curves[kCount][4] = {};
  bool plain = true;
  for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) {
    switch (s->StepKind()) {
      case ICCEngineStep::kMatrix:
        // A matrix takes the first slot only while no grid has been passed. After a grid it counts
        // as the second, even if the first slot was left empty.
        if (!matrix1 && !grid) {
          matrix1 = true;
        } else if (!matrix2) {
          matrix2 = true;
          plain = false;
        } else if (!matrix3) {
          matrix3 = true;
        } else {
          ThrowZelvException(kGeneral);
        }
        break;
      case ICCEngineStep::kGrid:
      case ICCEngineStep::kCopy:
        if (grid || matrix2) ThrowZelvException(kGeneral);
        grid = true;
        plain = false;
        break;
      case ICCEngineStep::kSmallTable:
      case ICCEngineStep::kLargeTable: {
        const uint32_t c = static_cast<ICCStep1DTable*>(s)->Channel();
        // The steps already passed decide the slot. Each slot takes one curve per channel, for
        // channels 0 to 3, and nothing may follow the third matrix. Three curves and then a matrix
        // is plain, while a matrix and then curves is not.
        const int slot = matrix3 ? -1 : matrix2 ? kCurvesD : grid ? kCurvesC : matrix1 ? kCurvesB : kCurvesA;
        if (c > 3 || slot < 0 || curves[slot][c]) ThrowZelvException(kGeneral);
        curves[slot][c] = true;
        if (slot != kCurvesA) plain = false;
        break;
      }
      default: ThrowZelvException(kGeneral);
    }
  }
  return plain;
}

ZelvMatrix34 Diagonal(const double d[3]) {
  ZelvMatrix34 m;
  ZelvMatrixZero(m);
  for (int i = 0; i < 3; ++i) m.at(i, i) = d[i];
  return m;
}

}  // namespace

// Fills the model for any supported profile. The result tells whether the model describes the
// profile exactly, which takes RGB data, an XYZ PCS, a plain chain and primaries that can be
// inverted. An unsuitable profile throws kBadProfile, and a chain that doesn't fit the slots
// throws kGeneral.
bool EstimateRGBModel(ZelvProfile& p, ZelvRGBModel& model) {
  ZelvProfile::AnalysisCache& cache = p.Analysis();
  if (cache.modelComputed) {
    std::memcpy(&model, cache.model, sizeof model);
    return cache.modelExact;
  }
  const uint32_t space = p.ColorSpace(), pcsSpace = p.Header().pcs;
  if ((space != F("RGB ") && space != F("XYZ ") && space != F("YCbr") && space != F("3CLR")) ||
      (pcsSpace != F("XYZ ") && pcsSpace != F("Lab ")))
    ThrowZelvException(kBadProfile);
  ZelvGlobals* context = p.Context();
  uint32_t pcs = 0;
  int32_t pcsWhite[3];
  ZelvStepChain chain = ZelvMakeProfileChain(p, kZelvDeviceToPCS, 1, pcs, pcsWhite, false, false);
  ZelvSimplifyChain(space, pcs, false, false, chain);
  const bool plain = ChainFitsModel(chain);
  bool exact = space == F("RGB ") && pcs != F("Lab ") && plain;
  // Appended only after the chain was checked, so that this extra conversion doesn't count against
  // the profile's own structure.
  if (pcs == F("Lab ")) chain.Append(ZelvMakeLabToXYZ(context, pcsWhite, false));

  // Device values through the chain, as XYZ (1.0 for the PCS white's Y).
  auto evaluate = [&](std::vector<float>& px) {
    // Every pixel takes 16 floats and is converted in place, with colour in the first three and
    // zeros in the rest at the start.
    const uint32_t count = uint32_t(px.size() / 16);
    for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) s->Apply(px.data(), count, 16);
  };
  std::vector<float> fixed(5 * 16, 0.0f);
  // The order is white, black, red, green, blue. Later code relies on it: xyz[0] is white, xyz[1]
  // is black and xyz[2 + c] is primary c.
  const double points[5][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) fixed[16 * i + c] = float(points[i][c]);
  evaluate(fixed);
  // Encoded XYZ reaches 1 + 32767/32768 at a float value of 1.0, so an encoded 32768/65535 becomes
  // exactly 1.0.
  const double scale = 65535.0 / 32768.0;
  double xyz[5][3];
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) xyz[i][c] = fixed[16 * i + c] * scale;

  for (int channel = 0; channel < 3; ++channel) {
    std::vector<float> ramp(256 * 16, 0.0f);
    for (int k = 0; k < 256; ++k) ramp[16 * k + channel] = float(k / 255.0);
    evaluate(ramp);
    double d[3], length = 0;
    for (int c = 0; c < 3; ++c) {
      // d is the line in XYZ from this channel at zero to this channel at full, with the other two
      // at zero.
      d[c] = double(ramp[16 * 255 + c]) - ramp[c];
      length += d[c] * d[c];
    }
    double t[256];
    for (int k = 0; k < 256; ++k) {
      double dot = 0;
      for (int c = 0; c < 3; ++c) dot += (double(ramp[16 * k + c]) - ramp[c]) * d[c];
      // Projecting each sample onto that line turns three coordinates into one response from 0 to
      // 1. The last sample gives length / length = 1. A channel that changes nothing has length 0
      // and gets a flat zero curve instead of a division by zero.
      t[k] = length > 0 ? ZelvClamp(0.0, dot / length, 1.0) : 0.0;
    }
    model.gamma[channel] = EstimateGamma(t, exact);
  }

  // To absolute colorimetry.
  double media[3], white[3];
  p.MediaWhitePoint(media);
  for (int i = 0; i < 3; ++i) white[i] = ZelvFromS15Fixed16(pcsWhite[i]);
  for (int i = 0; i < 3; ++i)
    if (!(media[i] > 0) || !(white[i] > 0)) ThrowZelvException(kBadProfile);
  // The white entries are divisors here, which is why zero and negative values were refused just
  // above.
  const double ratio[3] = {media[0] / white[0], media[1] / white[1], media[2] / white[2]};
  ZelvMatrix34 adapt = Diagonal(ratio);
  // The tag must hold exactly 8 header bytes and nine big-endian 32-bit fixed-point numbers, 44
  // bytes in all. The bytes 00 01 00 00 read as 65536, which is 1.0.
  if (p.HasTag(F("chad")) && p.TagSize(F("chad")) == 44 && p.TagType(F("chad")) == F("sf32")) {
    uint8_t b[36];
    p.ReadBytes(p.TagOffset(F("chad")) + 8, 36, b);
    ZelvMatrix34 chad;
    ZelvMatrixZero(chad);
    for (int i = 0; i < 9; ++i)
      chad.at(i / 3, i % 3) = ZelvFromS15Fixed16(int32_t(uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 |
                                                         uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3]));
    // The tag's matrix adapts colours towards the PCS white, so its inverse is needed to go back
    // to the measured ones.
    if (!ZelvMatrixInvert(chad)) ThrowZelvException(kBadProfile);
    adapt = ZelvMatrixMultiply(chad, adapt);
  } else if (p.Header().MajorVersion() == 2) {
    // A version 2 profile without a usable tag gets a Bradford adaptation from the PCS white to
    // the media white in place of the plain scaling. Later versions keep the scaling.
    if (!ZelvBradfordAdaptation(white, media, adapt)) ThrowZelvException(kBadProfile);
  }
  for (auto& v : xyz) ZelvMatrixApply(adapt, v);
  // Y of white is copied first because the loop below divides xyz[0] in place as well. Afterwards
  // white has a Y of 1.
  const double y = xyz[0][1];
  if (!(y > 0)) ThrowZelvException(kBadProfile);
  for (auto& v : xyz)
    for (double& c : v) c /= y;
  for (double& c : xyz[1]) c = c < 0 ? 0 : c;

  ZelvMatrix34 m;
  ZelvMatrixZero(m);
  // Column c holds primary c with the black level taken out.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(r, c) = xyz[2 + c][r] - xyz[1][r];
  ZelvMatrix34 inverse = m;
  if (!ZelvMatrixInvert(inverse)) {
    exact = false;
  } else {
    // Solves for the amounts of the three primaries that make up black, then adds them to the
    // columns, so on an additive device the columns sum to white. With 0.5 on the diagonal and
    // black at 0.01 throughout, s is 0.02 and each diagonal entry becomes 0.51.
    double s[3] = {xyz[1][0], xyz[1][1], xyz[1][2]};
    ZelvMatrixApply(inverse, s);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.at(r, c) *= 1 + s[r];
  }
  double* primaries[3] = {model.red, model.green, model.blue};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) primaries[c][r] = m.at(r, c);
  for (int c = 0; c < 3; ++c) {
    model.white[c] = xyz[0][c];
    model.black[c] = xyz[1][c];
  }
  std::memcpy(cache.model, &model, sizeof model);
  cache.modelExact = exact;
  // Set last, so an exception on the way leaves the cache marked as empty.
  cache.modelComputed = true;
  return exact;
}

namespace {

// A profile that is bad or only roughly modelled is simply not alike. Other errors, such as a
// chain that doesn't fit, go on to the caller.
bool LikeModel(ZelvProfile& p, const ZelvRGBChromaticities& reference, bool snapGamma) {
  ZelvRGBModel m;
  try {
    if (!EstimateRGBModel(p, m)) return false;
  } catch (const ZelvException& e) {
    if (e.code == kBadProfile) return false;
    throw;
  }
  // Snaps only when all three gammas are near 2.2: 2.15, 2.2 and 2.28 all become 2.2, but a single
  // 2.35 leaves all three as measured. The cached model isn't touched, since m is a copy.
  if (snapGamma && m.gamma[0] >= 2.1 && m.gamma[0] <= 2.3 && m.gamma[1] >= 2.1 && m.gamma[1] <= 2.3 &&
      m.gamma[2] >= 2.1 && m.gamma[2] <= 2.3)
    m.gamma[0] = m.gamma[1] = m.gamma[2] = 2.2;
  ZelvRGBModel r;
  return ModelFromChromaticities(reference, r) && ModelsMatch(m, r);
}

bool LikeBuiltin(ZelvProfile& p, uint32_t code) {
  ZelvHold<ZelvProfile> builtin(ZelvStandardProfile(p.Context(), code));
  return builtin.Get() && ProfilesConvertAlike(p, *builtin.Get());
}

}  // namespace

bool IsSRGBLike(ZelvProfile& p) {
  if (p.ColorSpace() != F("RGB ")) return false;
  int8_t& cached = p.Analysis().srgbLike;
  if (cached < 0)
    cached = LikeBuiltin(p, F("sRGB")) || LikeModel(p, {2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329}, true);
  return cached != 0;
}

bool IsColorMatchRGBLike(ZelvProfile& p) {
  if (p.ColorSpace() != F("RGB ")) return false;
  // Negative means undecided. The two models below differ only in the blue primary, and matching
  // either one is enough.
  int8_t& cached = p.Analysis().colorMatchLike;
  if (cached < 0)
    cached = LikeBuiltin(p, F("cmat")) ||
             LikeModel(p, {1.8, 0.63, 0.34, 0.295, 0.605, 0.15, 0.075, 0.3457, 0.3585}, false) ||
             LikeModel(p, {1.8, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077, 0.3457, 0.3585}, false);
  return cached != 0;
}

// Spaces and layouts are read from t1 alone, so both transforms must share them. The first sample
// outside tolerance ends the test with false.
bool TransformsConvertAlike(ZelvTransform& t1, ZelvTransform& t2) {
  t1.BeginUse();
  t2.BeginUse();
  // Ends the use of both transforms on every way out, including the early returns and exceptions
  // below.
  struct Unlock {
    ZelvTransform &a, &b;
    ~Unlock() {
      a.EndUse();
      b.EndUse();
    }
  } unlock{t1, t2};
  const uint32_t source = t1.SourceSpace(), destination = t1.DestinationSpace();
  uint32_t inLayout = 0, outLayout = 0, inChannels = 0, outChannels = 0;
  switch (destination) {
    case F("CMYK"): outLayout = F("CMYK"), outChannels = 4; break;
    case F("GRAY"): outLayout = F("G15K"), outChannels = 1; break;
    case F("Lab "): outLayout = F("PLAB"), outChannels = 4; break;
    case F("RGB "): outLayout = F("PRGB"), outChannels = 4; break;
    case F("XYZ "): outLayout = F("PXYZ"), outChannels = 4; break;
    default: return true;  // no tolerance is defined: nothing can differ
  }
  std::vector<uint16_t> samples;
  uint32_t batch = 0;
  switch (source) {
    case F("GRAY"): inLayout = F("g8k0"), inChannels = 1, batch = 256; break;
    case F("Lab "):
    case F("RGB "):
    case F("XYZ "):
      inLayout = source == F("Lab ") ? F("PLAB") : source == F("RGB ") ? F("PRGB") : F("PXYZ");
      // Eleven levels per channel make 1331 pixels, or 11 batches of 121. The loop below converts
      // full batches only, so the batch size must divide the total. Level 5 is 16384, so neutral a
      // and b are on the Lab grid.
      inChannels = 4, batch = 121;
      for (int a = 0; a <= 10; ++a)
        for (int b = 0; b <= 10; ++b)
          for (int c = 0; c <= 10; ++c)
            for (int v : {0, a, b, c}) samples.push_back(uint16_t(v * 32768 / 10));
      break;
    case F("CMYK"):
      // Six levels for four channels make 1296 pixels, or 6 batches of 216.
      inLayout = F("CMYK"), inChannels = 4, batch = 216;
      for (int a = 0; a <= 5; ++a)
        for (int b = 0; b <= 5; ++b)
          for (int c = 0; c <= 5; ++c)
            for (int d = 0; d <= 5; ++d)
              for (int v : {a, b, c, d}) samples.push_back(uint16_t(v * 32768 / 5));
      break;
    default: return false;
  }
  std::vector<uint8_t> gray;
  if (source == F("GRAY"))
    for (int i = 0; i < 256; ++i) gray.push_back(uint8_t(i));
  const uint32_t total = source == F("GRAY") ? 256 : uint32_t(samples.size() / inChannels);
  std::vector<uint16_t> o1(size_t(batch) * outChannels), o2(o1.size());
  for (uint32_t at = 0; at < total; at += batch) {
    const void* in = source == F("GRAY") ? static_cast<const void*>(gray.data() + at)
                                         : static_cast<const void*>(samples.data() + size_t(at) * inChannels);
    t1.ApplyRun(in, o1.data(), batch, inLayout, outLayout, 0);
    t2.ApplyRun(in, o2.data(), batch, inLayout, outLayout, 0);
    for (uint32_t i = 0; i < batch; ++i) {
      const uint16_t* a = &o1[size_t(i) * outChannels];
      const uint16_t* b = &o2[size_t(i) * outChannels];
      auto diff = [&](int c) { return std::abs(int(a[c]) - int(b[c])); };
      switch (destination) {
        case F("CMYK"):
          // 655 is about 2 percent of the 0x8000 full scale.
          for (int c = 0; c < 4; ++c)
            if (diff(c) > 655) return false;
          break;
        case F("RGB "):
          for (int c = 1; c < 4; ++c)
            if (diff(c) > 655) return false;
          break;
        case F("GRAY"):
          if (diff(0) > 655) return false;
          break;
        case F("Lab "): {
          const double dl = diff(1), da = diff(2), db = diff(3);
          // Lightness may differ more than a and b: alone, L passes up to 627 steps, while a or b
          // passes up to 256. Doubles are used because the sum of squares can exceed 32 bits.
          if (dl * dl / 6 + da * da + db * db > 65536) return false;
          break;
        }
        default: break;  // 'PXYZ': no tolerance is defined
      }
    }
  }
  return true;
}

bool ProfilesConvertAlike(ZelvProfile& a, ZelvProfile& b) {
  // Identical content needs no transforms at all.
  if (a.SameContent(b)) return true;
  ZelvGlobals* context = a.Context();
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(context));
  ZelvTransformOptions options;
  options.rle = true;
  {
    // Device to Lab is compared first. The block releases this pair of transforms before the
    // second pair is built.
    ZelvHold<ZelvTransform> ta(ZelvMakeProfileTransform(&a, lab.Get(), 1, options, 0));
    ZelvHold<ZelvTransform> tb(ZelvMakeProfileTransform(&b, lab.Get(), 1, options, 0));
    if (!TransformsConvertAlike(*ta.Get(), *tb.Get())) return false;
  }
  if (!a.CanBeDestination() || !b.CanBeDestination()) return true;
  auto separate = [](ZelvProfile& p) {
    // Two tags at the same offset share one table, so intent 0 then has no table of its own. It is
    // compared only when both profiles have a separate one, and otherwise intent 1 is used.
    return p.HasTag(F("B2A0")) && p.HasTag(F("B2A1")) && p.TagOffset(F("B2A0")) != p.TagOffset(F("B2A1"));
  };
  const int32_t intent = separate(a) && separate(b) ? 0 : 1;
  ZelvHold<ZelvTransform> ta(ZelvMakeProfileTransform(lab.Get(), &a, intent, options, 0));
  ZelvHold<ZelvTransform> tb(ZelvMakeProfileTransform(lab.Get(), &b, intent, options, 0));
  return TransformsConvertAlike(*ta.Get(), *tb.Get());
}
